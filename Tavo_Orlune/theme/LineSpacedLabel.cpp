/*
 * Draws a plain-text, word-wrapped QLabel with a fixed extra gap between lines. layOut is the one
 * layout routine. paintEvent uses it to draw, and textHeight, heightForWidth, sizeHint and
 * minimumSizeHint use it to measure, so measured and painted heights agree. The label reports
 * height-for-width and asks the layout to recompute whenever its width changes.
 */
#include "theme/LineSpacedLabel.h"

#include <QPainter>
#include <QResizeEvent>
#include <QTextLayout>
#include <cmath>

LineSpacedLabel::LineSpacedLabel(const QString &text, qreal lineSpacing, QWidget *parent)
    : QLabel(parent), m_lineSpacing(lineSpacing)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setText(text);
    QSizePolicy policy = sizePolicy();
    // Height-for-width lets a layout ask how tall the wrapped text is at the width it offers.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

qreal LineSpacedLabel::layOut(QTextLayout &layout, qreal width) const
{
    layout.setFont(font());
    QTextOption option(alignment() & Qt::AlignHorizontal_Mask);
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    // The gap is added only between lines: three lines of 20 with a spacing of 4 give 20 + 4 + 20
    // + 4 + 20 = 68.
    for (int n = 0;; ++n) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // A width of at least 1 keeps a zero or negative width from breaking the layout; each word
        // then takes a line.
        line.setLineWidth(std::max<qreal>(width, 1));
        if (n > 0)
            y += m_lineSpacing;
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return y;
}

qreal LineSpacedLabel::textHeight(qreal width) const
{
    QTextLayout layout(text());
    return layOut(layout, width);
}

int LineSpacedLabel::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    // The text gets the width inside the margins, and its height is rounded up before the margins
    // are added back.
    return int(std::ceil(textHeight(width - m.left() - m.right()))) + m.top() + m.bottom();
}

QSize LineSpacedLabel::sizeHint() const
{
    // As wide as the text on one line; a layout narrows it through heightForWidth.
    const QMargins m = contentsMargins();
    const int w = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text()))) + m.left() + m.right();
    return {w, heightForWidth(w)};
}

QSize LineSpacedLabel::minimumSizeHint() const
{
    // No narrower than its widest word; as tall as its lines are at the width it has. Until a
    // layout has given it a width, that of its one line.
    const QMargins m = contentsMargins();
    const QFontMetricsF metrics(font());
    qreal widest = 0;
    // Words are split at spaces only, so text joined by other characters counts as one word.
    for (const QString &word : text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
        widest = std::max(widest, metrics.horizontalAdvance(word));
    // The width never exceeds the one-line width: short text needs no more than that.
    const int w = std::min(int(std::ceil(widest)) + m.left() + m.right(), sizeHint().width());
    // Once the label has been resized, its height is measured at its current width, but never
    // narrower than the widest word.
    const int real = testAttribute(Qt::WA_Resized) ? std::max(width(), w) : sizeHint().width();
    return {w, heightForWidth(real)};
}

void LineSpacedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    // The minimum height follows the width: the layouts ask again.
    if (event->size().width() != event->oldSize().width())
        updateGeometry();
}

void LineSpacedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF area = contentsRect();
    QTextLayout layout(text());
    const qreal height = layOut(layout, area.width());
    qreal top = area.top();
    // The laid-out block is placed vertically by the label's alignment, top by default.
    if (alignment() & Qt::AlignVCenter)
        top += (area.height() - height) / 2;
    else if (alignment() & Qt::AlignBottom)
        top += area.height() - height;
    painter.setPen(palette().color(foregroundRole()));
    layout.draw(&painter, QPointF(area.left(), top));
}
