/*
 * A floating card with a transcript editor and close and send buttons, bound to a
 * TranscriptCoordinator. Text flows both ways: edits go to setTranscriptInput, and the
 * coordinator's transcriptInputChanged rewrites the editor, guarded by m_updatingEditor so the two
 * do not echo each other. While the coordinator is initializing, a placeholder stands in for the
 * editor and keystrokes are held, to be typed into the editor once it appears. The field's height
 * follows the measured text and animates. placeCard anchors the card to the bottom of the view and
 * applies the entrance's scale and opacity.
 */
#include "voice/TranscriptView.h"

#include "voice/TranscriptCoordinator.h"

#include "Platform/Log.h"
#include "Platform/NotificationCenter.h"
#include "voice/Notifications.h"
#include "Platform/Scheduler.h"
#include "Platform/SpringEasing.h"
#include "theme/Animations.h"
#include "theme/BackgroundModifiers.h"
#include "theme/CircleButton.h"
#include "theme/Color.h"
#include "theme/Fonts.h"
#include "theme/Materials.h"
#include "theme/ScaleEffect.h"
#include "theme/Sizes.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <utility>

namespace {
constexpr qreal kMeasureWidth = Sizes::panelContentWidth - 4 * Sizes::spacingL; // 312
constexpr qreal kLineSpacing = 4;

// Used from eventFilter's paint handling for the field and the placeholder.
void paintRounded(QWidget *w, qreal radius, const QColor &fill)
{
    QPainter p(w);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(w->rect()), radius, radius);
    p.fillPath(path, fill);
}
}

TranscriptView::TranscriptView(TranscriptCoordinator *mainViewModel, std::function<bool()> isVisible,
                               std::function<void(const QString &)> onClose, QWidget *parent)
    : QWidget(parent)
    , m_mainViewModel(mainViewModel)
    , m_isVisible(std::move(isVisible))
    , m_onClose(std::move(onClose))
{
    // The view stays transparent. Only the card, painted in eventFilter, is visible.
    setAttribute(Qt::WA_TranslucentBackground);

    m_card = new QWidget(this);
    m_card->installEventFilter(this);
    auto *cardLayout = new QVBoxLayout(m_card);
    cardLayout->setContentsMargins(Sizes::spacingL, Sizes::spacingL, Sizes::spacingL, Sizes::spacingL);
    cardLayout->setSpacing(Sizes::spacingM);
    // With no size constraint, the layout does not resize the card. placeCard sets the card's
    // geometry from the layout's size hint.
    cardLayout->setSizeConstraint(QLayout::SetNoConstraint);

    // Editor row: the editor in its rounded field, or the start-up placeholder.
    m_field = new QWidget(m_card);
    m_field->installEventFilter(this);
    auto *fieldLayout = new QVBoxLayout(m_field);
    // The 14-pixel top and bottom margins are the 28 that measureTextHeight adds to the text
    // height.
    fieldLayout->setContentsMargins(12, 14, 12, 14);
    m_editor = new QPlainTextEdit(m_field);
    m_editor->setFrameShape(QFrame::NoFrame);
    // No scroll bars, because the field's height follows the text up to kMaxEditorHeight.
    m_editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_editor->setBackgroundVisible(false);
    m_editor->viewport()->setAutoFillBackground(false);
    m_editor->document()->setDocumentMargin(0);
    m_editor->setFont(Fonts::bodyFont());
    QPalette palette = m_editor->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, Color::textSecondary());
    m_editor->setPalette(palette);
    m_editor->installEventFilter(this);
    fieldLayout->addWidget(m_editor);

    m_placeholder = new QLabel(QStringLiteral("Initializing\u2026"), m_card);
    m_placeholder->setTextFormat(Qt::PlainText);
    m_placeholder->setFont(Fonts::bodyFont());
    m_placeholder->setContentsMargins(Sizes::spacingL, 14, Sizes::spacingL, 14);
    m_placeholder->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    QPalette placeholderPalette = m_placeholder->palette();
    placeholderPalette.setColor(QPalette::WindowText, Color::textSecondary());
    m_placeholder->setPalette(placeholderPalette);
    m_placeholder->installEventFilter(this);

    cardLayout->addWidget(m_field);
    cardLayout->addWidget(m_placeholder);

    // Button row: close, then send, at the trailing end.
    auto *buttons = new QWidget(m_card);
    auto *buttonLayout = new QHBoxLayout(buttons);
    buttonLayout->setContentsMargins(6, 0, 6, 6);
    buttonLayout->setSpacing(Sizes::spacingS);
    buttonLayout->addStretch(1);
    // Capturing this is enough here because the button is a child of the view. Send uses a
    // QPointer because sending can close the view.
    m_closeButton = new CircleButton(QStringLiteral("btn_close"), nullptr, std::nullopt, std::nullopt, [this] { close(); }, buttons);
    QPointer<TranscriptView> self(this);
    m_sendButton = new CircleButton(QStringLiteral("btn_send"), nullptr, std::nullopt, std::nullopt, [self] {
        if (self)
            self->send();
    }, buttons);
    buttonLayout->addWidget(m_closeButton);
    buttonLayout->addWidget(m_sendButton);
    cardLayout->addWidget(buttons);

    setCardOpacity(m_animationOpacity);

    // Drives setFieldHeight over 300 ms whenever the transcript changes.
    m_heightAnimation = new QVariantAnimation(this);
    m_heightAnimation->setDuration(300);
    m_heightAnimation->setEasingCurve(Animations::easeInOut());
    connect(m_heightAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { setFieldHeight(v.toReal()); });

    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
        // Programmatic setPlainText calls run with m_updatingEditor set, so they are not written
        // back to the coordinator.
        if (m_updatingEditor || !m_mainViewModel)
            return;
        m_mainViewModel->setTranscriptInput(m_editor->toPlainText());
    });
    if (m_mainViewModel) {
        connect(m_mainViewModel, &TranscriptCoordinator::transcriptInputChanged, this, &TranscriptView::onTranscriptInputChanged);
        connect(m_mainViewModel, &TranscriptCoordinator::isInitializingChanged, this, [this] { updateEditorRow(); });
    }
    // Shows the placeholder or the editor to match the coordinator's state at construction.
    updateEditorRow();
}

TranscriptView::~TranscriptView() = default;

qreal TranscriptView::measureTextHeight(const QString &text)
{
    // Empty text still takes the minimum input height.
    if (text.isEmpty())
        return Sizes::inputMinHeight;
    // Laid out as a text view lays it out: lines break at word boundaries, and a word longer
    // than the width breaks anywhere.
    const QFont font = Fonts::system(16, QFont::Normal);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    qreal textHeight = 0;
    // Each paragraph is laid out on its own, and the line heights add up across all paragraphs.
    for (const QString &paragraph : text.split(u'\n')) {
        QTextLayout layout(paragraph, font);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLeadingIncluded(true);
            line.setLineWidth(kMeasureWidth);
            textHeight += line.height();
            if (textHeight > kMaxEditorHeight)
                break; // capped anyway
        }
        layout.endLayout();
        if (textHeight > kMaxEditorHeight)
            break;
    }
    // Adds the field's 14 + 14 pixel margins. For example, two lines of 20 pixels give 40 + 28 =
    // 68, kept between inputMinHeight and kMaxEditorHeight.
    const qreal height = textHeight + 28;
    if (height <= Sizes::inputMinHeight)
        return Sizes::inputMinHeight;
    return std::min(height, kMaxEditorHeight);
}

void TranscriptView::updateEditorRow()
{
    // No coordinator counts as initializing, so the editor branch below only runs with a
    // coordinator present.
    const bool initializing = !m_mainViewModel || m_mainViewModel->isInitializing();
    m_placeholder->setVisible(initializing);
    m_field->setVisible(!initializing);
    m_sendButton->setEnabled(!initializing);
    const bool wasShown = m_editorShown;
    m_editorShown = !initializing;
    // Acts only on the change from placeholder to editor. Later text changes come through
    // onTranscriptInputChanged.
    if (m_editorShown && !wasShown) {
        // Coming on screen: the current text and its height, without animation or notice.
        m_updatingEditor = true;
        m_editor->setPlainText(m_mainViewModel->transcriptInput());
        m_editor->moveCursor(QTextCursor::End);
        applyLineSpacing();
        m_updatingEditor = false;
        m_heightAnimation->stop();
        m_textEditorHeight = measureTextHeight(m_mainViewModel->transcriptInput());
        setFieldHeight(m_textEditorHeight);
        if (isVisible())
            m_editor->setFocus();
    }
    placeCard();
    // Held keys are typed only after the editor is shown and sized, so they land in its text.
    if (m_editorShown)
        typeHeldKeys();
}

void TranscriptView::focusInput()
{
    if (m_editorShown)
        m_editor->setFocus();
    else
        setFocus();
}

void TranscriptView::keyPressEvent(QKeyEvent *event)
{
    // The panel opens while the coordinator may still be starting up (right after the sign-in):
    // a task typed at once is for the editor that shows a moment later.
    if (m_editorShown || event->key() == Qt::Key_Escape) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Keys beyond kMaxHeldKeys are dropped but still accepted.
    if (m_heldKeys.size() < kMaxHeldKeys)
        m_heldKeys.append({event->key(), event->modifiers(), event->text()});
    event->accept();
}

void TranscriptView::typeHeldKeys()
{
    // Typed as the keys were: Return sends (and may close the panel, deleting this view).
    QPointer<TranscriptView> self(this);
    // The list is emptied before replay, so keys arriving during the replay are not typed twice.
    const QList<HeldKey> keys = std::exchange(m_heldKeys, {});
    for (const HeldKey &held : keys) {
        if (!self || !m_editorShown)
            return;
        QKeyEvent press(QEvent::KeyPress, held.key, held.modifiers, held.text);
        // Sent to the editor, so its event filter sees them: Return sends and Shift+Return inserts
        // a line break.
        QCoreApplication::sendEvent(m_editor, &press);
    }
}

void TranscriptView::onTranscriptInputChanged(const QString &text)
{
    if (!m_editorShown)
        return;
    // The text is replaced only when it differs, which keeps the cursor where it is for edits made
    // in this editor.
    if (m_editor->toPlainText() != text) {
        m_updatingEditor = true;
        m_editor->setPlainText(text);
        m_editor->moveCursor(QTextCursor::End);
        applyLineSpacing();
        m_updatingEditor = false;
    }
    // Animates from the field's current height, so an animation already running continues
    // smoothly.
    const qreal from = m_field->height();
    m_textEditorHeight = measureTextHeight(text);
    m_heightAnimation->stop();
    m_heightAnimation->setStartValue(from);
    m_heightAnimation->setEndValue(m_textEditorHeight);
    m_heightAnimation->start();
    // Posted on every change, even when the measured height stays the same.
    NotificationCenter::defaultCenter().post(VoiceNotifications::transcriptHeightChanged);
}

void TranscriptView::applyLineSpacing()
{
    QTextBlockFormat format;
    // LineDistanceHeight adds 4 pixels between lines instead of setting a fixed line height.
    format.setLineHeight(kLineSpacing, QTextBlockFormat::LineDistanceHeight);
    QTextCursor cursor(m_editor->document());
    cursor.select(QTextCursor::Document);
    cursor.mergeBlockFormat(format);
    // New lines typed later take the same spacing.
    QTextCursor current = m_editor->textCursor();
    // Merging into the editor's own cursor carries the format into blocks created by later typing.
    current.mergeBlockFormat(format);
    m_editor->setTextCursor(current);
}

void TranscriptView::setFieldHeight(qreal height)
{
    m_field->setFixedHeight(qRound(height));
    placeCard();
}

void TranscriptView::placeCard()
{
    if (QLayout *layout = m_card->layout()) {
        // The layout is forced to recompute now, so the size hint below reflects the new field
        // height.
        layout->invalidate();
        layout->activate();
    }
    const QRectF content = QRectF(rect()).adjusted(Sizes::spacingL, Sizes::spacingL, -Sizes::spacingL, -Sizes::spacingL);
    const qreal cardHeight = m_card->layout() ? m_card->layout()->sizeHint().height() : m_card->sizeHint().height();
    // Bottom-anchored inside the view, inset by spacingL. The card grows upward as the field
    // grows.
    QRectF card(content.left(), content.bottom() - cardHeight, content.width(), cardHeight);
    // The entrance scales the whole view about its centre.
    const QPointF centre = QRectF(rect()).center();
    // At a scale of 0.8, the card's top-left moves 20% closer to the centre and its size shrinks
    // to 80%. toAlignedRect rounds outward to whole pixels.
    card = QRectF(centre + (card.topLeft() - centre) * m_animationScale, card.size() * m_animationScale);
    m_card->setGeometry(card.toAlignedRect());
}

void TranscriptView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeCard();
}

void TranscriptView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    focusInput();
    // The entrance runs once for the life of the view, not on every show.
    if (!m_entranceStarted)
        runEntranceAnimation();
}

void TranscriptView::setCardOpacity(qreal opacity)
{
    // At rest the card draws without an effect: its buttons' hover effects then paint directly.
    ScaleEffect::of(m_card)->setOpacity(QStringLiteral("transcriptEntrance"), opacity);
    ScaleEffect::releaseIfIdle(m_card);
}

void TranscriptView::runEntranceAnimation()
{
    // The card starts at 80% scale and fully transparent, and stays that way during the 100 ms
    // delay.
    m_entranceStarted = true;
    m_animationScale = 0.8;
    m_animationOpacity = 0.0;
    setCardOpacity(0.0);
    placeCard();
    QPointer<TranscriptView> self(this);
    Scheduler::instance().singleShot(100, this, [self] {
        if (!self)
            return;
        self->m_entrance = new QVariantAnimation(self);
        self->m_entrance->setStartValue(0.0);
        self->m_entrance->setEndValue(1.0);
        Spring{0.5, 0.7}.apply(self->m_entrance);
        connect(self->m_entrance, &QVariantAnimation::valueChanged, self, [self](const QVariant &v) {
            const qreal p = v.toReal();
            // Progress p maps to a scale of 0.8 + 0.2p, so p = 0.5 gives 0.9. Only the opacity is
            // clamped, so a spring past 1 briefly enlarges the card.
            self->m_animationScale = 0.8 + 0.2 * p;
            self->m_animationOpacity = std::clamp(p, 0.0, 1.0);
            self->setCardOpacity(self->m_animationOpacity);
            self->placeCard();
        });
        connect(self->m_entrance, &QVariantAnimation::finished, self, [self] {
            // The end state is set exactly, whatever value the spring stopped on.
            self->m_animationScale = 1.0;
            self->m_animationOpacity = 1.0;
            self->setCardOpacity(1.0);
            self->placeCard();
        });
        self->m_entrance->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

void TranscriptView::detach()
{
    // Disconnected so coordinator signals no longer reach the view. With both pointers null, send
    // and close then do nothing.
    if (m_mainViewModel)
        m_mainViewModel->disconnect(this);
    m_mainViewModel = nullptr;
    m_onClose = nullptr;
}

void TranscriptView::send()
{
    if (!m_mainViewModel || m_mainViewModel->isInitializing())
        return;
    // The coordinator reads its own text; the view only asks.
    m_mainViewModel->submitTranscript(kSendCategory, m_onClose);
}

void TranscriptView::close()
{
    Log::line(QStringLiteral("Close button tapped in TranscriptView - Triggering window close"));
    // "transcript" is passed to the close callback as its argument.
    if (m_onClose)
        m_onClose(QStringLiteral("transcript"));
}

bool TranscriptView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Paint) {
        if (watched == m_card) {
            const QRectF r = m_card->rect();
            QPainter p(m_card);
            p.setRenderHint(QPainter::Antialiasing);
            QPainterPath path;
            path.addRoundedRect(r, Sizes::cornerRadiusLarge, Sizes::cornerRadiusLarge);
            p.fillPath(path, Materials::ultraThin());
            PanelBackgroundModifier::paint(p, r);
        } else if (watched == m_field || watched == m_placeholder) {
            paintRounded(static_cast<QWidget *>(watched), kEditorCornerRadius, Color::bubbleFill());
        }
        // Returning false lets the watched widget paint its children and its own content over this
        // background.
        return false;
    }
    if (watched == m_editor && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Only Qt::Key_Return is intercepted; keypad Enter goes to the editor unchanged.
        if (key->key() != Qt::Key_Return)
            return false;
        if (key->modifiers() & Qt::ShiftModifier) {
            m_editor->textCursor().insertText(QStringLiteral("\n"));
            m_editor->ensureCursorVisible();
            return true;
        }
        // Return with any modifier other than Shift also sends.
        send();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
