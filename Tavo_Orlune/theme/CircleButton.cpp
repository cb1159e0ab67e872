/*
 * Implements a QAbstractButton that paints a filled, bordered circle holding either a tinted asset
 * icon or a child widget, with an optional caption pill beneath. Geometry flows from diameter()
 * and captionSize() into sizeHint(), circleRect(), iconRect() and captionRect(), which paintEvent,
 * hitButton and placeCustomImageView all share. Hovering moves m_hoverProgress through a 300 ms
 * eased animation. For a labelled button that progress drives labelScale and the caption's scale;
 * an unlabelled button gets a HoverScaleEffectModifier at 1.1 instead. The shadow and the tinted
 * icon are kept as images and rebuilt only after a resize or a change of pixel size.
 */
#include "theme/CircleButton.h"
#include "theme/Animations.h"
#include "Platform/Assets.h"
#include "theme/Color.h"
#include "theme/Fonts.h"
#include "theme/HoverScaleEffectModifier.h"
#include "theme/ImageBlur.h"
#include "theme/Sizes.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace {
// The shadow image is padded by three times the radius (45) on each side, blurred with half of it
// (7.5), and drawn 15 below the circle.
constexpr qreal kShadowRadius = 15;
constexpr qreal kShadowOffsetY = 15;
}

CircleButton::CircleButton(const QString &buttonImage, QWidget *customImageView, const std::optional<QString> &label,
                           std::optional<qreal> size, std::function<void()> action, QWidget *parent)
    : QAbstractButton(parent)
    , m_buttonImage(buttonImage)
    , m_customImageView(customImageView)
    , m_label(label)
    , m_size(size)
    , m_action(std::move(action))
    , m_hoverAnimation(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_Hover, true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    // Without a label, assistive tools hear the asset name; with neither, no name is set.
    if (m_label)
        setAccessibleName(*m_label);
    else if (!m_buttonImage.isEmpty())
        setAccessibleName(m_buttonImage);
    // The child is reparented into the button and let mouse events through, so presses reach the
    // button and its hitButton test.
    if (m_customImageView) {
        m_customImageView->setParent(this);
        m_customImageView->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    }
    m_hoverAnimation->setDuration(300);
    m_hoverAnimation->setEasingCurve(Animations::easeInOut());
    // Only a labelled button scales itself, so only then does the child widget need to move on
    // each frame.
    connect(m_hoverAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_hoverProgress = v.toReal();
        if (m_label)
            placeCustomImageView();
        update();
    });
    // A labelled button draws its own scale in paintEvent; an unlabelled one is scaled by the
    // effect instead.
    if (!m_label)
        m_hoverModifier = HoverScaleEffectModifier::apply(this, 1.1);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
    // The button starts at its preferred size even before any layout sizes it.
    resize(sizeHint());
}

qreal CircleButton::diameter() const
{
    if (m_size)
        return *m_size;
    // An explicit size wins over both defaults.
    return m_label ? Sizes::labeledIconButtonSize : Sizes::iconButtonSize;
}

QSizeF CircleButton::captionSize() const
{
    if (!m_label)
        return {};
    const QFontMetricsF fm(Fonts::emphasisFont());
    // The caption pill is the text's width plus spacingM on each side, and the font height plus
    // spacingS above and below.
    return QSizeF(fm.horizontalAdvance(*m_label) + 2 * Sizes::spacingM, fm.height() + 2 * Sizes::spacingS);
}

QSize CircleButton::sizeHint() const
{
    const qreal d = diameter();
    if (!m_label)
        return QSizeF(d, d).toSize();
    const QSizeF caption = captionSize();
    // The width is the wider of circle and caption; the height is the circle, then a spacingL gap,
    // then the caption.
    return QSizeF(std::max(d, caption.width()), d + Sizes::spacingL + caption.height()).toSize();
}

QRectF CircleButton::circleRect() const
{
    const qreal d = diameter();
    if (!m_label) {
        // The circle keeps an aspect ratio of 1 and fits the space it is given.
        const qreal s = std::min<qreal>({d, qreal(width()), qreal(height())});
        return QRectF((width() - s) / 2, (height() - s) / 2, s, s);
    }
    const QSizeF caption = captionSize();
    // The circle and caption are centred as one block. If the widget is shorter than the block,
    // top stays at 0 and the caption runs past the bottom.
    const qreal top = std::max<qreal>(0, (height() - (d + Sizes::spacingL + caption.height())) / 2);
    return QRectF((width() - d) / 2, top, d, d);
}

QRectF CircleButton::iconRect() const
{
    const QRectF c = circleRect();
    // Half the circle's size, sharing its centre: a 56 circle at (0, 0) gives a 28 square at (14,
    // 14).
    return QRectF(c.center() - QPointF(c.width() / 4, c.height() / 4), c.size() / 2);
}

QRectF CircleButton::captionRect() const
{
    if (!m_label)
        return {};
    const QSizeF caption = captionSize();
    const QRectF c = circleRect();
    // The caption is centred across the whole widget, not just the circle, and sits spacingL below
    // the circle.
    return QRectF(width() / 2.0 - caption.width() / 2, c.bottom() + Sizes::spacingL, caption.width(), caption.height());
}

void CircleButton::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    placeCustomImageView();
    // The shadow's size follows the circle's, so it is dropped here and rebuilt on the next paint.
    m_shadow = QImage();
}

void CircleButton::placeCustomImageView()
{
    if (!m_customImageView)
        return;
    // The picture inside the circle follows the button's own scale about its centre.
    const QPointF centre = QRectF(rect()).center();
    const qreal s = labelScale();
    const QRectF circle = circleRect();
    // This is the same scaling about the widget centre that paintEvent applies. With centre (50,
    // 50), a circle at (22, 0) of size 56 and s = 0.98, it gives (22.56, 1) at 54.88, which
    // toAlignedRect rounds outward.
    const QRect r = QRectF(centre + (circle.topLeft() - centre) * s, circle.size() * s).toAlignedRect();
    // Animation frames that leave the rectangle unchanged skip rebuilding the mask.
    if (m_customImageView->geometry() == r)
        return;
    m_customImageView->setGeometry(r);
    // The elliptical mask clips the child to the circle.
    m_customImageView->setMask(QRegion(QRect(QPoint(0, 0), r.size()), QRegion::Ellipse));
}

bool CircleButton::hitButton(const QPoint &pos) const
{
    // Only the circle's rectangle and, with a label, the caption's rectangle accept presses; the
    // rest of the widget does not.
    if (circleRect().contains(pos))
        return true;
    return m_label && captionRect().contains(pos);
}

void CircleButton::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    setHovered(true);
}

void CircleButton::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    setHovered(false);
}

void CircleButton::setHovered(bool hovered)
{
    if (hovered == m_isHovered)
        return;
    m_isHovered = hovered;
    // The animation restarts from the current progress, so leaving halfway through the ease-in
    // reverses smoothly instead of jumping.
    m_hoverAnimation->stop();
    m_hoverAnimation->setStartValue(m_hoverProgress);
    m_hoverAnimation->setEndValue(hovered ? 1.0 : 0.0);
    m_hoverAnimation->start();
}

void CircleButton::setPaintOpacity(qreal opacity)
{
    if (opacity == m_paintOpacity)
        return;
    m_paintOpacity = opacity;
    update();
}

void CircleButton::paintEvent(QPaintEvent *)
{
    // A fully faded button skips painting altogether.
    if (m_paintOpacity <= 0)
        return;
    QPainter p(this);
    p.setOpacity(m_paintOpacity);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The scale is applied about the widget centre, matching placeCustomImageView.
    if (const qreal s = labelScale(); s != 1.0) {
        const QPointF centre = QRectF(rect()).center();
        p.translate(centre);
        p.scale(s, s);
        p.translate(-centre);
    }
    const QRectF circle = circleRect();
    const qreal dpr = devicePixelRatioF();

    if (m_label) {
        if (m_shadow.isNull()) {
            // Padding of 45 leaves room for the blur to spread beyond the circle before the image
            // edge cuts it off.
            const int pad = int(kShadowRadius * 3);
            QImage img(((circle.size() + QSizeF(2 * pad, 2 * pad)) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
            img.setDevicePixelRatio(dpr);
            img.fill(Qt::transparent);
            QPainter ip(&img);
            ip.setRenderHint(QPainter::Antialiasing);
            ip.setPen(Qt::NoPen);
            // The shadow is 6 % black before blurring.
            ip.setBrush(QColor(0, 0, 0, int(0.06 * 255)));
            ip.drawEllipse(QRectF(pad, pad, circle.width(), circle.height()));
            ip.end();
            m_shadow = ImageBlur::blurred(img, kShadowRadius / 2);
        }
        const qreal pad = kShadowRadius * 3;
        // The padding is undone and the shadow shifted down by kShadowOffsetY.
        p.drawImage(circle.topLeft() + QPointF(-pad, -pad + kShadowOffsetY), m_shadow);
    }

    p.setPen(Qt::NoPen);
    p.setBrush(Color::controlFill());
    p.drawEllipse(circle);
    p.setPen(QPen(Color::glassBorder(), 1));
    p.setBrush(Qt::NoBrush);
    // Inset by half a pixel, the one-pixel border lies wholly inside the filled circle.
    p.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));

    if (!m_customImageView && !m_buttonImage.isEmpty()) {
        const QRectF icon = iconRect();
        const QSize px = (icon.size() * dpr).toSize();
        // The cache is checked by pixel size, so a new size or device pixel ratio loads and tints
        // the asset again.
        if (m_tintedIcon.size() != px) {
            const QPixmap src = Assets::pixmap(m_buttonImage, icon.size().toSize(), dpr);
            m_tintedIcon = QImage();
            if (!src.isNull()) {
                // Template image: only the picture's shape counts, in the foreground colour.
                QImage tinted = src.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
                QPainter tp(&tinted);
                // SourceIn keeps the picture's alpha and replaces every colour with the
                // foreground, making the icon a template.
                tp.setCompositionMode(QPainter::CompositionMode_SourceIn);
                tp.fillRect(tinted.rect(), Color::controlForeground());
                tp.end();
                m_tintedIcon = tinted;
                m_tintedIcon.setDevicePixelRatio(src.devicePixelRatio());
            }
        }
        if (!m_tintedIcon.isNull()) {
            // The icon's logical size is fitted into the icon frame, keeping its proportions, and
            // centred there.
            const QSizeF natural = QSizeF(m_tintedIcon.size()) / m_tintedIcon.devicePixelRatio();
            const QSizeF fitted = natural.scaled(icon.size(), Qt::KeepAspectRatio);
            p.drawImage(QRectF(icon.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted), m_tintedIcon);
        }
    }

    if (m_label) {
        const QRectF caption = captionRect();
        // The caption grows from 95 % at rest to full size under the pointer, scaled about its own
        // centre.
        const qreal s = 0.95 + 0.05 * m_hoverProgress;
        p.save();
        p.translate(caption.center());
        p.scale(s, s);
        p.translate(-caption.center());
        QPainterPath pill;
        pill.addRoundedRect(caption, Sizes::cornerRadiusSmall, Sizes::cornerRadiusSmall);
        QColor fill = Color::controlFill();
        // The pill fill keeps 80 % of the control fill's alpha and its border 30 % of the glass
        // border's, so the pill is lighter than the circle.
        fill.setAlphaF(fill.alphaF() * 0.8f);
        p.fillPath(pill, fill);
        QColor border = Color::glassBorder();
        border.setAlphaF(border.alphaF() * 0.3f);
        p.setPen(QPen(border, 1));
        p.drawPath(pill);
        p.setFont(Fonts::emphasisFont());
        p.setPen(Color::textPrimary());
        p.drawText(caption, Qt::AlignCenter | Qt::TextSingleLine, *m_label);
        p.restore();
    }
}
