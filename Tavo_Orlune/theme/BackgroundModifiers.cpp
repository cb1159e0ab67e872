/*
 * Paints rounded theme backgrounds. Each modifier's background() returns a RoundedBackground, and
 * RoundedBackground::paint hands it to drawRounded. drawRounded lays Materials::regular() under
 * the fill and strokes the border inside the edge. paint keeps a rendered copy in QPixmapCache,
 * keyed by size, device pixel ratio, sub-pixel offset and every look value, and draws directly
 * whenever a copy can't be reused. The login card works differently: it clips a fitted asset
 * picture to the rounded shape, covers it with the material and strokes a one-pixel border.
 */
#include "theme/BackgroundModifiers.h"
#include "Platform/Assets.h"
#include "theme/Color.h"
#include "theme/Materials.h"
#include "theme/Sizes.h"

#include <QPainter>
#include <QPixmapCache>
#include <QPainterPath>

#include <cmath>

namespace {
QPainterPath rounded(const QRectF &rect, qreal radius)
{
    QPainterPath path;
    // The radius is capped at half the shorter side, so a radius of 20 on a rectangle 30 high
    // becomes 15 and the ends turn into clean semicircles rather than overlapping arcs.
    const qreal r = std::min({radius, rect.width() / 2, rect.height() / 2});
    path.addRoundedRect(rect, r, r);
    return path;
}
}

namespace {
void drawRounded(QPainter &painter, const QRectF &rect, const RoundedBackground &b)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = rounded(rect, b.cornerRadius);
    // The material goes down first so that a translucent fill tints it rather than whatever lies
    // behind the panel.
    painter.fillPath(shape, Materials::regular());
    painter.fillPath(shape, b.fill);
    // A pen is centred on its path, so the path moves in by half the line width. For the panel
    // that is 0.5 + 1.5 / 2 = 1.25, and the stroke covers 0.5 to 2.0 from the edge. The radius
    // shrinks by the same inset, which keeps the border concentric with the fill.
    const qreal inset = b.borderInset + b.lineWidth / 2;
    painter.setPen(QPen(b.border, b.lineWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(rounded(rect.adjusted(inset, inset, -inset, -inset), b.cornerRadius - inset));
    painter.restore();
}
}

void RoundedBackground::paint(QPainter &painter, const QRectF &rect) const
{
    // Drawn once into a picture for each size, look and place within a pixel, then copied: a
    // panel's background is painted with every frame that shows a streaming answer, and filling
    // and stroking its antialiased shape cost more than the rest of such a frame. A painter that
    // scales or turns draws the shape itself, as does one too large for the pixmap cache.
    const QTransform &transform = painter.worldTransform();
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // A 1000 × 1000 rectangle at ratio 2 is 4e6 device pixels, over the 2e6 limit, so it is drawn
    // directly. An empty rectangle takes this path too and never reaches the cache.
    if (transform.type() > QTransform::TxTranslate || rect.isEmpty() || rect.width() * rect.height() * dpr * dpr > 2e6) {
        drawRounded(painter, rect, *this);
        return;
    }
    // Where the rectangle starts within a device pixel: the antialiased edges depend on it.
    const QPointF device = transform.map(rect.topLeft()) * dpr;
    // Only the fraction matters here: a device x of 10.3 gives 0.3.
    const QPointF within(device.x() - std::floor(device.x()), device.y() - std::floor(device.y()));
    // A width of 100 at ratio 2 with an offset of 0.3 needs ceil(200.3) = 201 pixels, so the
    // shifted shape still fits.
    const QSize pixels(int(std::ceil(rect.width() * dpr + within.x())), int(std::ceil(rect.height() * dpr + within.y())));
    // The key holds every input the picture depends on, the material's colour included, so a
    // change of appearance or of any look value finds a new entry instead of a stale picture.
    const QString key = QStringLiteral("rounded:%1x%2@%3:%4,%5:%6:%7:%8:%9:%10:%11")
                            .arg(rect.width())
                            .arg(rect.height())
                            .arg(dpr)
                            .arg(within.x())
                            .arg(within.y())
                            .arg(cornerRadius)
                            .arg(fill.rgba64().toArgb32())
                            .arg(border.rgba64().toArgb32())
                            .arg(lineWidth)
                            .arg(borderInset)
                            .arg(QColor(Materials::regular()).rgba());
    QPixmap picture;
    if (!QPixmapCache::find(key, &picture)) {
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        image.setDevicePixelRatio(dpr);
        QPainter p(&image);
        // The shape is drawn at the same sub-pixel offset it will have on screen, so its
        // antialiased edges match a direct draw.
        drawRounded(p, QRectF(within / dpr, rect.size()), *this);
        p.end();
        picture = QPixmap::fromImage(std::move(image));
        QPixmapCache::insert(key, picture);
    }
    // Subtracting the offset puts the pixmap's origin on a whole device pixel, so it copies 1:1
    // without resampling.
    painter.drawPixmap(rect.topLeft() - within / dpr, picture);
}

RoundedBackground CardBackgroundModifier::background()
{
    return {Sizes::cornerRadiusMedium, Color::cardFill(), Color::cardBorder(), 1, 0};
}

RoundedBackground PanelBackgroundModifier::background()
{
    // With width 1.5 and inset 0.5 the stroke spans 0.5 to 2.0 from the edge.
    return {Sizes::cornerRadiusLarge, Color::panelFill(), Color::glassBorder(), 1.5, 0.5};
}

RoundedBackground LoginInputFieldBackgroundModifier::background()
{
    return {Sizes::inputCornerRadius, Color::controlFill(), Color::cardBorder(), 1, 0};
}

RoundedBackground ButtonBackgroundModifier::background()
{
    return {Sizes::cornerRadiusMedium, Color::buttonFill(), Color::cardBorder(), 1, 0};
}

void LoginCardBackgroundModifier::paint(QPainter &painter, const QRectF &rect)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPainterPath shape = rounded(rect, cornerRadius());
    painter.setClipPath(shape);
    const QPixmap picture = Assets::pixmap(QStringLiteral("img_login_bg"), rect.size().toSize(), painter.device()->devicePixelRatioF());
    if (!picture.isNull()) {
        // Fit: the whole picture shows, centred, keeping its proportions.
        const QSizeF fitted = QSizeF(picture.size() / picture.devicePixelRatioF()).scaled(rect.size(), Qt::KeepAspectRatio);
        const QRectF target(rect.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
        painter.drawPixmap(target, picture, QRectF(picture.rect()));
    }
    // The material is painted over the picture while the clip is still on, so it stays inside the
    // rounded shape.
    painter.fillPath(shape, Materials::regular());
    // Clipping ends before the stroke so that the clip path does not cut the border's antialiased
    // outer pixels.
    painter.setClipping(false);
    painter.setPen(QPen(Color::cardBorder(), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(rounded(rect.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius() - 0.5));
    painter.restore();
}
