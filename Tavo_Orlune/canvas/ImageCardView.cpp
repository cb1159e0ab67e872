/*
 * Paints and drives one welcome-screen sample card: a rounded picture with its title and subtitle
 * over the lower part, grown about its centre by a hover animation. Pointer moves and leaves call
 * setHovering, which restarts m_hoverAnimation from the current scale; each animation step stores
 * m_scale, repaints and emits scaleChanged. A left press inside cardRect sets m_pressed, and a
 * release inside it then runs the tap callback. paintEvent first measures both texts with
 * drawLines and then draws them, so their heights decide where they sit above the bottom padding.
 */
#include "canvas/ImageCardView.h"
#include "canvas/MouseTrackingView.h"
#include "theme/Fonts.h"
#include "theme/Sizes.h"
#include "Platform/Assets.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QVariantAnimation>

namespace {
// Each text is cut to this many lines; when more would follow, drawLines ends the last one in an
// ellipsis.
constexpr int maxLines = 2;
constexpr qreal lineSpacing = 2;
// Inset of the texts from the card's left, right and bottom edges.
constexpr qreal textPadding = 20;
// Drawn at twice the card's size, so it stays sharp on the canvas up to full zoom.
constexpr qreal pictureScale = 2.0;
}

ImageCardView::ImageCardView(const QString &title, const QString &subtitle, const QString &imageName, std::function<void()> onTap,
                             QWidget *parent)
    : QWidget(parent)
    , m_title(title)
    , m_subtitle(subtitle)
    , m_imageName(imageName)
    , m_onTap(std::move(onTap))
    , m_hoverAnimation(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    // The card plus the margin on every side: 224 + 24 by 290 + 24 gives a fixed 248 × 314 widget.
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
    m_hoverAnimation->setDuration(hoverMs);
    m_hoverAnimation->setEasingCurve(QEasingCurve::OutQuad);
    connect(m_hoverAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_scale = value.toReal();
        update();
        Q_EMIT scaleChanged();
    });
    // Loaded once here; when the pixmap is null, paintEvent draws only the translucent white fill.
    m_picture = Assets::pixmap(m_imageName, cardSize, pictureScale);
    // The tracker covers only the card rectangle, so m_mouseLocation gets moves inside the card,
    // in the card's own coordinates.
    auto *tracking = new MouseTrackingView([this](const QPointF &point) { m_mouseLocation = point; }, this);
    tracking->setGeometry(cardRect());
}

QRectF ImageCardView::scaledCardRect() const
{
    const QRectF card(cardRect());
    const QSizeF size = card.size() * m_scale;
    // Example: at scale 1.1 the card becomes 246.4 × 319, centred at (124, 157), so its left edge
    // lies at x = 0.8.
    return QRectF(card.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

void ImageCardView::setHovering(bool hovering)
{
    // A move that gives the same answer does nothing, so the animation is not restarted on every
    // pointer move.
    if (m_isHovering == hovering)
        return;
    m_isHovering = hovering;
    // Either way the last pointer position becomes the card's centre.
    m_mouseLocation = QPointF(cardSize.width() * 0.5, cardSize.height() * 0.5);
    m_hoverAnimation->stop();
    // Starting from the current m_scale, not from 1 or hoverScale, lets a reversal midway continue
    // from where the card is drawn now.
    m_hoverAnimation->setStartValue(m_scale);
    m_hoverAnimation->setEndValue(hovering ? hoverScale : 1.0);
    m_hoverAnimation->start();
}

void ImageCardView::mouseMoveEvent(QMouseEvent *event)
{
    // Hover is tested against the unscaled card, not the grown one.
    setHovering(cardRect().contains(event->position().toPoint()));
    QWidget::mouseMoveEvent(event);
}

void ImageCardView::leaveEvent(QEvent *event)
{
    setHovering(false);
    QWidget::leaveEvent(event);
}

void ImageCardView::mousePressEvent(QMouseEvent *event)
{
    // Presses with other buttons, or in the margin, are ignored so they reach the widgets below.
    if (event->button() != Qt::LeftButton || !cardRect().contains(event->position().toPoint())) {
        event->ignore();
        return;
    }
    m_pressed = true;
    event->accept();
}

void ImageCardView::mouseReleaseEvent(QMouseEvent *event)
{
    // A tap needs a left press and a left release both inside the card; releasing outside it
    // clears m_pressed without running onTap.
    const bool tap = m_pressed && event->button() == Qt::LeftButton && cardRect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (tap && m_onTap)
        m_onTap();
}

qreal ImageCardView::drawLines(QPainter &painter, const QString &text, const QFont &font, const QColor &color, const QRectF &rect,
                               bool draw)
{
    // Lines wrap at rect's width, at word boundaries or inside a long word. The returned height is
    // the sum of the line heights plus lineSpacing between lines; with draw false it only measures
    // and does not touch the painter.
    QTextLayout layout(text, font);
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    QList<QTextLine> lines;
    while (lines.size() < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(rect.width());
        if (!lines.isEmpty())
            y += lineSpacing;
        line.setPosition(QPointF(0, y));
        y += line.height();
        lines << line;
    }
    layout.endLayout();
    // Empty text gives no lines and a height of 0.
    if (!draw || lines.isEmpty())
        return y;
    painter.setPen(color);
    // The last line shown ends in an ellipsis when the text goes on.
    const QTextLine &last = lines.last();
    // True when the last laid-out line ends before the text does, so the text would need more than
    // maxLines lines.
    const bool cut = last.textStart() + last.textLength() < text.size();
    // Every line except a cut last one is drawn from the layout; the cut line is drawn below as
    // elided text instead.
    for (int i = 0; i < lines.size() - (cut ? 1 : 0); ++i)
        lines[i].draw(&painter, rect.topLeft());
    if (cut) {
        QFontMetricsF metrics(font);
        // The rest of the text from the last line's start, with its whitespace collapsed, is
        // elided to the width; its baseline is that line's top plus the font's ascent.
        const QString rest = text.mid(last.textStart()).simplified();
        painter.setFont(font);
        painter.drawText(QPointF(rect.left(), rect.top() + last.y() + metrics.ascent()),
                         metrics.elidedText(rest, Qt::ElideRight, rect.width()));
    }
    return y;
}

void ImageCardView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    const QRectF card(cardRect());
    // Scales about the card's centre, matching scaledCardRect.
    p.translate(card.center());
    p.scale(m_scale, m_scale);
    p.translate(-card.center());

    QPainterPath shape;
    shape.addRoundedRect(card, cornerRadius, cornerRadius);
    p.save();
    p.setClipPath(shape);
    // Seen only where the picture is transparent.
    p.fillRect(card, QColor(255, 255, 255, 204));
    if (!m_picture.isNull()) {
        // Scaled to fill, aspect kept, centred.
        const QSizeF picture = QSizeF(m_picture.size()) / m_picture.devicePixelRatio();
        // Example: a 300 × 300 picture gets max(0.747, 0.967) = 0.967 and is drawn 290 × 290, and
        // the clip cuts off the sides.
        const qreal fill = std::max(card.width() / picture.width(), card.height() / picture.height());
        const QSizeF drawn = picture * fill;
        p.drawPixmap(QRectF(card.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn), m_picture,
                     QRectF(m_picture.rect()));
    }

    // The texts sit over the lower part: title, 8 apart, subtitle, 20 from the bottom.
    const qreal width = card.width() - 2 * textPadding;
    const QFont &titleFont = Fonts::welcomePromptFont();
    const QFont &subtitleFont = Fonts::welcomeCardFont();
    // Both texts are measured first in a 1000-point-tall rect, so only maxLines limits their
    // height.
    const qreal subtitleHeight = drawLines(p, m_subtitle, subtitleFont, Qt::white, QRectF(0, 0, width, 1000), false);
    const qreal titleHeight = drawLines(p, m_title, titleFont, Qt::white, QRectF(0, 0, width, 1000), false);
    const qreal bottom = card.bottom() - textPadding;
    const qreal subtitleTop = bottom - subtitleHeight;
    // The layout runs upward from the bottom, so a shorter subtitle moves the title down.
    const qreal titleTop = subtitleTop - Sizes::spacingS - titleHeight;
    drawLines(p, m_title, titleFont, Qt::white, QRectF(card.left() + textPadding, titleTop, width, titleHeight), true);
    QColor dim(Qt::white);
    dim.setAlphaF(0.8);
    drawLines(p, m_subtitle, subtitleFont, dim, QRectF(card.left() + textPadding, subtitleTop, width, subtitleHeight), true);
    p.restore();

    // Drawn after restore, so outside the clip, but the hover scale set before save still applies
    // to the outline.
    p.setPen(QPen(Qt::white, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
}
