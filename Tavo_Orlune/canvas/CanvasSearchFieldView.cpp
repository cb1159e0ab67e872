#include "canvas/CanvasSearchFieldView.h"
#include "canvas/FlipRotationModifier.h"
#include "widgets/SearchViewModel.h"
#include "theme/Color.h"
#include "theme/Fonts.h"
#include "Platform/Scheduler.h"

#include <QAbstractTextDocumentLayout>
#include <QHash>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {
constexpr qreal kCornerRadius = 16;
constexpr int kHorizontalPadding = 8;
constexpr int kVerticalPadding = 8;
constexpr int kTopExtra = 2;
// The text's own inset from the padded editor, left and right.
constexpr int kTextInset = 4;
constexpr int kFlipMs = 600;
}

// Draws the placeholder over the editor while the text is empty: the new text swings up from
// its bottom edge while the old one swings away and fades.
class CanvasSearchFieldView::PlaceholderLayer : public QWidget {
public:
    explicit PlaceholderLayer(QWidget *parent)
        : QWidget(parent)
        , m_flip(new QVariantAnimation(this))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        m_flip->setDuration(kFlipMs);
        m_flip->setStartValue(0.0);
        m_flip->setEndValue(1.0);
        m_flip->setEasingCurve(QEasingCurve::InOutQuad);
        connect(m_flip, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_progress = v.toReal();
            update();
        });
        connect(m_flip, &QVariantAnimation::finished, this, [this] { m_pictures.clear(); });
    }
    void setText(const QString &text, bool animated)
    {
        if (text == m_current)
            return;
        m_previous = m_current;
        m_current = text;
        m_flip->stop();
        m_pictures.clear();
        m_progress = animated && !m_previous.isEmpty() ? 0.0 : 1.0;
        if (m_progress < 1.0)
            m_flip->start();
        update();
    }
    QString text() const { return m_current; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setFont(Fonts::bodyFont());
        // Where the editor's first line stands, so typed text takes the placeholder's place.
        const QRectF line = QRectF(rect()).adjusted(16, kVerticalPadding + kTopExtra, -16, 0);
        const QRectF textRect(line.topLeft(), QSizeF(line.width(), p.fontMetrics().height()));
        if (m_progress >= 1.0 || m_previous.isEmpty()) {
            drawText(p, textRect, m_current);
            return;
        }
        // Text turned in perspective can only be drawn from its glyphs' outlines: about a quarter
        // of a second of processor time per flip, every 20 s while the bar waits. Each text is
        // drawn once as at rest, and its picture is turned instead.
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        auto draw = [&](const QString &text, qreal angle, qreal opacity) {
            p.save();
            p.setTransform(FlipRotationModifier(angle).transform(textRect), true);
            p.setOpacity(opacity);
            p.drawImage(textRect.topLeft(), picture(text, textRect.size()));
            p.restore();
        };
        draw(m_previous, 90 * m_progress, 1.0 - m_progress);
        draw(m_current, -90 * (1.0 - m_progress), 1.0);
    }

private:
    static void drawText(QPainter &p, const QRectF &rect, const QString &text)
    {
        QColor colour = Color::textPrimary();
        colour.setAlphaF(colour.alphaF() * 0.3);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setPen(colour);
        p.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, p.fontMetrics().elidedText(text, Qt::ElideRight, int(rect.width())));
    }
    // The text as drawn at rest, on a clear picture of the text's rectangle, made once a flip.
    const QImage &picture(const QString &text, const QSizeF &size)
    {
        const qreal ratio = devicePixelRatioF();
        const QSize pixels = (size * ratio).toSize();
        QImage &image = m_pictures[text];
        if (image.size() != pixels || image.devicePixelRatio() != ratio) {
            image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            image.fill(Qt::transparent);
            QPainter p(&image);
            p.setFont(Fonts::bodyFont());
            drawText(p, QRectF(QPointF(), size), text);
        }
        return image;
    }

    QVariantAnimation *m_flip;
    QString m_previous;
    QString m_current;
    qreal m_progress = 1.0;
    // The pictures of the texts of the flip under way.
    QHash<QString, QImage> m_pictures;
};

CanvasSearchFieldView::CanvasSearchFieldView(SearchViewModel *viewModel, const QStringList &placeholderOptions, QWidget *parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_placeholderOptions(placeholderOptions.isEmpty() ? QStringList{QString()} : placeholderOptions)
    , m_editor(new QPlainTextEdit(this))
    , m_placeholder(new PlaceholderLayer(this))
{
    setObjectName(QStringLiteral("canvasSearchField"));
    m_editor->setObjectName(QStringLiteral("canvasSearchEditor"));
    m_editor->setFrameShape(QFrame::NoFrame);
    m_editor->setFont(Fonts::bodyFont());
    m_editor->setTabChangesFocus(true);
    // No margin above and below the text: one line fits whole in the 18 px the empty field
    // leaves it. The scroll bar comes with the height cap (setTextEditorHeight).
    m_editor->document()->setDocumentMargin(0);
    m_editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_editor->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Lines wrap at the editor's width, so there is nothing to scroll sideways. When the scroll
    // bar comes with the height cap, the editor narrows before its lines wrap anew, and its
    // cursor-following slid them left under the border by the bar's width; they stay put.
    QScrollBar *sideways = m_editor->horizontalScrollBar();
    connect(sideways, &QScrollBar::valueChanged, this, [sideways](int value) {
        if (value != 0)
            sideways->setValue(0);
    });
    QPalette palette = m_editor->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, Color::textPrimary());
    m_editor->setPalette(palette);
    m_editor->viewport()->setAutoFillBackground(false);
    m_editor->installEventFilter(this);
    setFixedHeight(int(minHeight));

    if (m_viewModel) {
        m_editor->setPlainText(m_viewModel->searchText());
        connect(m_viewModel, &SearchViewModel::searchTextChanged, this, &CanvasSearchFieldView::syncFromModel);
    }
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = m_editor->toPlainText();
        if (m_viewModel && m_viewModel->searchText() != text)
            m_viewModel->setSearchText(text);
        updateHeight(text, availableWidth());
        m_placeholder->setVisible(isPlaceholderShown());
    });
    m_placeholder->setText(placeholderText(), false);
    m_placeholder->setVisible(isPlaceholderShown());
}

CanvasSearchFieldView::~CanvasSearchFieldView()
{
    stopRotation();
}

qreal CanvasSearchFieldView::measureTextHeight(const QString &text, qreal width)
{
    if (text.isEmpty())
        return minHeight;
    // Measured a size larger than the editor draws (14 against 13), with 4 between lines.
    const QFont font = Fonts::system(14, QFont::Medium);
    const qreal lineSpacing = 4;
    const qreal boxWidth = std::max<qreal>(1, width - 8);
    qreal height = 0;
    int lines = 0;
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    for (const QString &paragraph : paragraphs) {
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(boxWidth);
            height += line.height() + line.leading();
            ++lines;
        }
        layout.endLayout();
    }
    if (lines > 1)
        height += lineSpacing * (lines - 1);
    return std::clamp(std::ceil(height) + 8 + 4, minHeight, maxHeight);
}

void CanvasSearchFieldView::setTargetCategory(const QString &title)
{
    if (title == m_targetCategory)
        return;
    m_targetCategory = title;
    placeholderKeyChanged();
}

QString CanvasSearchFieldView::placeholderText() const
{
    if (m_targetCategory == kAllTasks)
        return m_placeholderOptions.at(m_placeholderIndex);
    return QStringLiteral("Add task to ") + m_targetCategory;
}

QString CanvasSearchFieldView::placeholderKey() const
{
    return m_targetCategory == kAllTasks ? QString::number(m_placeholderIndex) : m_targetCategory;
}

bool CanvasSearchFieldView::isPlaceholderShown() const
{
    return !m_viewModel || m_viewModel->searchText().isEmpty();
}

bool CanvasSearchFieldView::handleKeyPress(const QKeyEvent &event)
{
    if (event.key() != Qt::Key_Return || event.modifiers().testFlag(Qt::ShiftModifier))
        return false;
    if (m_viewModel)
        m_viewModel->submitSearch();
    return true;
}

void CanvasSearchFieldView::updateHeight(const QString &text, qreal width)
{
    // Never shorter than the editor's own lines: the measure sets them in a larger font but
    // without the editor's rounding, and two lines came out a pixel short.
    const qreal lines = text == m_editor->toPlainText() ? editorLinesHeight() : 0;
    setTextEditorHeight(std::min(std::max(measureTextHeight(text, width), lines), maxHeight));
}

qreal CanvasSearchFieldView::editorLinesHeight() const
{
    const QAbstractTextDocumentLayout *layout = m_editor->document()->documentLayout();
    qreal lines = 0;
    for (QTextBlock block = m_editor->document()->begin(); block.isValid(); block = block.next())
        lines += layout->blockBoundingRect(block).height();
    // The editor counts a line as shown only with a pixel to spare below it.
    return std::ceil(lines) + 1 + kVerticalPadding * 2 + kTopExtra;
}

void CanvasSearchFieldView::handleAppear(qreal width)
{
    setTextEditorHeight(measureTextHeight(m_viewModel ? m_viewModel->searchText() : QString(), width));
    requestFocus();
    if (m_targetCategory == kAllTasks)
        startRotation();
}

void CanvasSearchFieldView::advancePlaceholder()
{
    m_placeholderIndex = (m_placeholderIndex + 1) % int(m_placeholderOptions.size());
    placeholderKeyChanged();
}

void CanvasSearchFieldView::requestFocus()
{
    m_editor->setFocus(Qt::OtherFocusReason);
}

QSize CanvasSearchFieldView::sizeHint() const
{
    return QSize(200, int(m_textEditorHeight));
}

void CanvasSearchFieldView::startRotation()
{
    // One rotation per shown editor: a second appearance keeps the one already running.
    if (m_rotation)
        return;
    QPointer<CanvasSearchFieldView> self(this);
    m_rotation = Scheduler::instance().repeating(rotationIntervalMs, this, [self] {
        if (self && self->m_viewModel && self->m_viewModel->searchText().isEmpty())
            self->advancePlaceholder();
    });
}

void CanvasSearchFieldView::stopRotation()
{
    if (m_rotation)
        Scheduler::instance().cancel(m_rotation);
    m_rotation = 0;
}

void CanvasSearchFieldView::setTextEditorHeight(qreal height)
{
    if (height == m_textEditorHeight)
        return;
    m_textEditorHeight = height;
    m_editor->setVerticalScrollBarPolicy(height >= maxHeight ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setFixedHeight(int(std::ceil(height)));
    updateGeometry();
    Q_EMIT textEditorHeightChanged(height);
}

void CanvasSearchFieldView::syncFromModel(const QString &text)
{
    if (m_editor->toPlainText() != text) {
        m_editor->setPlainText(text);
        m_editor->moveCursor(QTextCursor::End);
    }
    m_placeholder->setVisible(isPlaceholderShown());
}

void CanvasSearchFieldView::placeholderKeyChanged()
{
    m_placeholder->setText(placeholderText(), isVisible());
}

qreal CanvasSearchFieldView::availableWidth() const
{
    return width();
}

bool CanvasSearchFieldView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_editor) {
        switch (event->type()) {
        case QEvent::KeyPress:
            if (handleKeyPress(*static_cast<QKeyEvent *>(event)))
                return true;
            break;
        case QEvent::FocusIn:
        case QEvent::FocusOut: {
            const bool focused = event->type() == QEvent::FocusIn;
            if (focused != m_isTextFieldFocused) {
                m_isTextFieldFocused = focused;
                update();
                Q_EMIT searchFocusChanged(focused);
            }
            break;
        }
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CanvasSearchFieldView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    handleAppear(availableWidth());
}

void CanvasSearchFieldView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    stopRotation();
}

void CanvasSearchFieldView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const QRect inner = rect().adjusted(kHorizontalPadding + kTextInset, kVerticalPadding + kTopExtra, -kHorizontalPadding - kTextInset,
                                        -kVerticalPadding);
    m_editor->setGeometry(inner);
    m_placeholder->setGeometry(rect());
    m_placeholder->raise();
    if (event->size().width() != event->oldSize().width())
        updateHeight(m_editor->toPlainText(), availableWidth());
}

void CanvasSearchFieldView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal borderWidth = m_isTextFieldFocused ? 2 : 1;
    const QRectF r = QRectF(rect()).adjusted(borderWidth / 2, borderWidth / 2, -borderWidth / 2, -borderWidth / 2);
    QPainterPath path;
    path.addRoundedRect(r, kCornerRadius, kCornerRadius);
    p.fillPath(path, Color::promptBarFill());
    p.setPen(QPen(Color::glassBorder(), borderWidth));
    p.drawPath(path);
}
