/*
 * Builds the category-naming card and runs its behaviour. The constructor lays out the input
 * panel, separator and Cancel/Save row inside m_card, wires the field and buttons to nameChanged
 * and confirmName, and sets up the appear and blink animations. nameChanged recolours the field,
 * shows or hides the reserved-name message and enables Save. confirmName either passes the trimmed
 * name to onConfirm or clears the field and starts the blink; endBlink ends the blink and runs
 * nameChanged again. The popup paints the backdrop, shadow and card background itself, while
 * ScaleEffect on m_card scales and fades the content by the same progress.
 */
#include "categories/CategoryCreationPopupView.h"
#include "categories/CategoryPopupButtonStyles.h"
#include "theme/Animations.h"
#include "theme/ScaleEffect.h"
#include "Platform/SpringEasing.h"
#include "theme/Color.h"
#include "theme/Fonts.h"
#include "Platform/KeyMonitor/LocalKeyMonitor.h"
#include "Platform/Scheduler.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVariantAnimation>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {
const QString kReservedMessage = QStringLiteral("'All Tasks' is a reserved name");

// Channel names under which this file sets ScaleEffect values: appear for the card's content,
// blink for the reserved-name message.
const QString kAppearChannel = QStringLiteral("appear");
const QString kBlinkChannel = QStringLiteral("blink");
}

CategoryCreationPopupView::CategoryCreationPopupView(ConfirmAction onConfirm, CancelAction onCancel, const QPointF &position, QWidget *parent)
    : QWidget(parent)
    , m_onConfirm(std::move(onConfirm))
    , m_onCancel(std::move(onCancel))
    , m_position(position)
    , m_card(new QWidget(this))
    , m_appear(new QVariantAnimation(this))
    , m_blink(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("categoryCreationPopup"));
    setAttribute(Qt::WA_TranslucentBackground);
    // cardRect and paintEvent use the same popupWidth by popupHeight, so the card widget sits
    // exactly on the painted card shape.
    m_card->setFixedSize(popupWidth, popupHeight);

    auto *input = new QWidget(m_card);
    input->setObjectName(QStringLiteral("categoryCreationInputPanel"));
    input->setFixedSize(292, 128);
    input->setStyleSheet(QStringLiteral("#categoryCreationInputPanel { background: rgba(255, 252, 250, 153); border: 1px solid white;"
                                        " border-radius: 24px; }"));
    auto *inputStack = new QVBoxLayout(input);
    inputStack->setContentsMargins(16, 16, 16, 16);
    inputStack->setSpacing(12);
    auto *title = new QLabel(QStringLiteral("Create Category"), input);
    title->setTextFormat(Qt::PlainText);
    title->setFont(Fonts::popupTitleFont());
    title->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;").arg(Color::textPrimary().name()));
    inputStack->addWidget(title);

    m_nameField = new QLineEdit(input);
    m_nameField->setPlaceholderText(QStringLiteral("Enter category name"));
    m_nameField->setFont(Fonts::fieldFont());
    // 260 is the 292-point panel less its 16-point margins on each side.
    m_nameField->setFixedSize(260, 48);
    inputStack->addWidget(m_nameField);
    m_reservedMessage = new QLabel(kReservedMessage, input);
    m_reservedMessage->setTextFormat(Qt::PlainText);
    m_reservedMessage->setFont(Fonts::smallFont());
    m_reservedMessage->setStyleSheet(QStringLiteral("color: red; background: transparent; border: none; padding-left: 4px;"));
    // Stays hidden until the nameChanged call at the end of the constructor decides from the
    // current name.
    m_reservedMessage->hide();
    inputStack->addWidget(m_reservedMessage);
    // Keeps the title, field and message packed at the top of the 128-point panel when the message
    // is hidden.
    inputStack->addStretch(1);

    auto *separator = new QWidget(m_card);
    separator->setFixedSize(popupWidth, 1);
    separator->setStyleSheet(QStringLiteral("background: white;"));

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(12, 0, 12, 0);
    buttons->setSpacing(12);
    m_cancelButton = new QPushButton(QStringLiteral("Cancel"), m_card);
    CancelButtonStyle::apply(m_cancelButton);
    m_saveButton = new QPushButton(QStringLiteral("Save"), m_card);
    SaveButtonStyle::apply(m_saveButton);
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_saveButton);

    auto *stack = new QVBoxLayout(m_card);
    stack->setContentsMargins(0, 16, 0, 0);
    stack->setSpacing(0);
    // Before the button row come 16 + 128 + 16 + 1 + 12 = 173 points of the 228-point card.
    stack->addWidget(input, 0, Qt::AlignHCenter);
    stack->addSpacing(16);
    stack->addWidget(separator, 0, Qt::AlignHCenter);
    stack->addSpacing(12);
    stack->addLayout(buttons);
    stack->addStretch(1);

    connect(m_nameField, &QLineEdit::textChanged, this, &CategoryCreationPopupView::nameChanged);
    connect(m_nameField, &QLineEdit::returnPressed, this, &CategoryCreationPopupView::confirmName);
    connect(m_saveButton, &QPushButton::clicked, this, &CategoryCreationPopupView::confirmName);
    connect(m_cancelButton, &QPushButton::clicked, this, [this] {
        if (m_onCancel)
            m_onCancel();
    });
    // The card's background and shadow are the popup's drawing, its content the card's: both
    // follow one progress, so they scale and fade together.
    connect(m_appear, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { setCardProgress(v.toReal()); });
    // The scale effect is handed back once the card has finished appearing.
    connect(m_appear, &QVariantAnimation::finished, this, [this] { ScaleEffect::releaseIfIdle(m_card); });
    // One value per pass: 0 → 3 over the three passes, eased in and out within each.
    m_blink->setStartValue(0.0);
    m_blink->setEndValue(qreal(blinkPasses));
    m_blink->setDuration(blinkPassMs * blinkPasses);
    connect(m_blink, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        if (!m_isBlinking)
            return;
        const qreal t = v.toReal();
        // The clamp keeps the final value t = 3 in the last pass: floor gives 3, min gives 2, so
        // the eased progress is 1 and the even pass ends fully faded. For t = 1.25 the pass is 1
        // (odd), so the opacity is the eased value of 0.25.
        const int pass = std::min(int(std::floor(t)), blinkPasses - 1);
        const qreal eased = Animations::easeInOut().valueForProgress(t - pass);
        // Even passes fade the message out, odd ones bring it back.
        m_messageOpacity = pass % 2 == 0 ? 1 - eased : eased;
        ScaleEffect::of(m_reservedMessage)->setOpacity(kBlinkChannel, m_messageOpacity);
    });
    connect(m_blink, &QVariantAnimation::finished, this, &CategoryCreationPopupView::endBlink);
    // Starts with an empty name, so Save is disabled and the message hidden, and the card is
    // placed at scale 0.1 and fully transparent until shown.
    nameChanged();
    placeCard();
    setCardProgress(0);
}

CategoryCreationPopupView::~CategoryCreationPopupView()
{
    removeKeyMonitor();
}

bool CategoryCreationPopupView::isReservedName(const QString &name)
{
    return name.trimmed().toLower() == QLatin1String("all tasks");
}

bool CategoryCreationPopupView::isReservedName() const
{
    return isReservedName(categoryName());
}

QString CategoryCreationPopupView::categoryName() const
{
    return m_nameField->text();
}

QRect CategoryCreationPopupView::cardRect() const
{
    // Centres the card on m_position: at (500, 400) the rectangle is (338, 286, 324, 228).
    return QRectF(m_position.x() - popupWidth / 2.0, m_position.y() - popupHeight / 2.0, popupWidth, popupHeight).toRect();
}

void CategoryCreationPopupView::placeCard()
{
    m_card->move(cardRect().topLeft());
}

void CategoryCreationPopupView::nameChanged()
{
    const bool reserved = isReservedName();
    const QColor text = reserved ? QColor(Qt::red) : Color::textPrimary();
    m_nameField->setStyleSheet(QStringLiteral("QLineEdit { color: %1; background: rgba(255, 252, 250, 204); border: 1px solid white;"
                                              " border-radius: 16px; padding: 0 16px; }")
                                   .arg(text.name()));
    // Typing during the blink ends it; the clearing itself keeps the message up until it has blinked.
    if (m_isBlinking && !categoryName().isEmpty())
        endBlink();
    // While blinking the field has been cleared, so the name is no longer reserved; m_isBlinking
    // alone keeps the message up.
    m_reservedMessage->setVisible(reserved || m_isBlinking);
    // Save needs a name that is not blank after trimming and not reserved.
    m_saveButton->setEnabled(!categoryName().trimmed().isEmpty() && !reserved);
}

void CategoryCreationPopupView::confirmName()
{
    const QString trimmed = categoryName().trimmed();
    // A blank or whitespace-only name does nothing at all.
    if (trimmed.isEmpty())
        return;
    // The reserved name never reaches onConfirm. It clears the field and blinks the message
    // instead.
    if (isReservedName(trimmed)) {
        blinkReservedMessage();
        return;
    }
    if (m_onConfirm)
        m_onConfirm(trimmed);
}

void CategoryCreationPopupView::blinkReservedMessage()
{
    // Stopping first makes a repeated reserved submit restart the blink from 0.
    m_blink->stop();
    // The flag is set before clear(), because clear() runs nameChanged through textChanged. With
    // the flag already true and the field empty, nameChanged leaves the blink running and keeps
    // the message visible.
    m_isBlinking = true;
    m_nameField->clear();
    m_blink->start();
}

void CategoryCreationPopupView::endBlink()
{
    // Both the blink's finished signal and typing can call this, and only the first call does
    // anything.
    if (!m_isBlinking)
        return;
    m_isBlinking = false;
    m_blink->stop();
    m_messageOpacity = 1;
    ScaleEffect::of(m_reservedMessage)->setOpacity(kBlinkChannel, 1);
    ScaleEffect::releaseIfIdle(m_reservedMessage);
    // Runs with m_isBlinking false, so the message now shows only if the name is reserved.
    nameChanged();
}

void CategoryCreationPopupView::setCardProgress(qreal progress)
{
    // The spring may overshoot: the scale follows it, the opacity stops at 1.
    m_cardScale = hiddenCardScale + (1 - hiddenCardScale) * progress;
    m_cardOpacity = std::clamp(progress, 0.0, 1.0);
    ScaleEffect *effect = ScaleEffect::of(m_card);
    effect->setScale(kAppearChannel, m_cardScale);
    effect->setOpacity(kAppearChannel, m_cardOpacity);
    // The margins cover the painted shadow, which at scale 1 reaches 10 points around the card and
    // 14 below it.
    update(cardRect().adjusted(-16, -16, 16, 20));
}

bool CategoryCreationPopupView::handleKeyDown(QKeyEvent &event)
{
    // Only the presses of the window the popup is shown in are the popup's.
    if (!isVisible() || !LocalKeyMonitor::isTypedFor(this))
        return false;
    if (LocalKeyMonitor::isEscape(event)) {
        if (m_onCancel)
            m_onCancel();
        return true;
    }
    // Return with a blank name is not consumed. Return with the reserved name is consumed and
    // starts the blink.
    if (LocalKeyMonitor::isReturn(event) && !categoryName().trimmed().isEmpty()) {
        confirmName();
        return true;
    }
    return false;
}

void CategoryCreationPopupView::installKeyMonitor()
{
    // Repeated shows install one monitor only.
    if (m_keyMonitor)
        return;
    QPointer<CategoryCreationPopupView> self(this);
    // The QPointer makes the callback return false once the popup is destroyed.
    m_keyMonitor = new LocalKeyMonitor([self](QKeyEvent &event) { return self && self->handleKeyDown(event); }, this);
}

void CategoryCreationPopupView::removeKeyMonitor()
{
    if (!m_keyMonitor)
        return;
    m_keyMonitor->remove();
    m_keyMonitor->deleteLater();
    m_keyMonitor = nullptr;
}

void CategoryCreationPopupView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    installKeyMonitor();
    // The spring runs only if it is not already running and the card is not yet opaque, so showing
    // an already appeared card again does not replay it.
    if (m_appear->state() != QAbstractAnimation::Running && m_cardOpacity < 1) {
        m_appear->setStartValue(0.0);
        m_appear->setEndValue(1.0);
        Spring{0.4, 0.8}.apply(m_appear);
        m_appear->start();
    }
    QPointer<CategoryCreationPopupView> self(this);
    // Focus is given after focusDelayMs and skipped if the popup is gone by then.
    Scheduler::instance().singleShot(focusDelayMs, this, [self] {
        if (self)
            self->m_nameField->setFocus(Qt::OtherFocusReason);
    });
}

void CategoryCreationPopupView::hideEvent(QHideEvent *event)
{
    // The monitor is removed on hide, so keys pressed while the popup is hidden are not taken.
    removeKeyMonitor();
    QWidget::hideEvent(event);
}

void CategoryCreationPopupView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The card's place depends only on m_position, so a resize just re-applies it.
    placeCard();
}

void CategoryCreationPopupView::mousePressEvent(QMouseEvent *event)
{
    // Every press is accepted so none passes through the backdrop. Presses on the card that no
    // child takes do nothing, and those outside it cancel.
    event->accept();
    if (!cardRect().contains(event->position().toPoint()) && m_onCancel)
        m_onCancel();
}

void CategoryCreationPopupView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Dims the whole hosting view behind the card.
    painter.fillRect(rect(), QColor(0, 0, 0, 26));
    const QPointF centre = QRectF(cardRect()).center();
    // Scales about the card's centre, so the card grows in place rather than from the view's
    // origin.
    painter.translate(centre);
    painter.scale(m_cardScale, m_cardScale);
    painter.translate(-centre);
    painter.setOpacity(m_cardOpacity);
    // The half-point inset puts the 1-point white outline on whole pixels.
    const QRectF card = QRectF(cardRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(card, 36, 36);
    // A soft shadow under the card, painted: no graphics effects over the canvas.
    for (int i = 1; i <= 5; ++i) {
        QPainterPath ring;
        // Each ring is 2 points wider all round and 4 points lower. Near the card up to five rings
        // overlap, so the shadow darkens toward the card's edge.
        ring.addRoundedRect(card.translated(0, 4).adjusted(-2 * i, -2 * i, 2 * i, 2 * i), 36 + 2 * i, 36 + 2 * i);
        painter.fillPath(ring, QColor(0, 0, 0, 5));
    }
    painter.fillPath(shape, QColor::fromRgbF(0.86, 0.85, 0.82));
    painter.setPen(QPen(Qt::white, 1));
    painter.drawPath(shape);
}
