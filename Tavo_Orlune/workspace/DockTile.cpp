/*
 * Paints a dock tile and the selection indicator beneath it, and gives the button size that holds
 * both. paintTile draws the ground colour and a centred picture into an offscreen image, then
 * masks the image with "app_icon_mask" before drawing it at the painter's origin. paintIndicator
 * draws a small rounded bar centred below the tile, faded by the opacity it is given.
 */
#include "workspace/DockTile.h"

#include "Platform/Assets.h"
#include "theme/Color.h"
#include "widgets/SVGMaskModifier.h"

#include <QPainter>
#include <QPainterPath>

namespace DockTile {

QSize buttonSize()
{
    // The height holds the tile, the gap and the bar, so the indicator that paintIndicator draws
    // below the tile still falls inside the button.
    return {tileEdge, tileEdge + spacing + indicatorHeight};
}

namespace {
const QColor &indicatorColor()
{
    static const QColor c = Color::adaptiveColor(Color::hex(u"#272524"), Color::hex(u"#EAE9E3"));
    return c;
}
} // namespace

void paintTile(QPainter &painter, const QString &pictureName, const QColor &ground, int pictureEdge, qreal dpr)
{
    // The tile is drawn offscreen at device pixels so the mask cuts ground and picture together
    // and stays sharp at the given ratio.
    QImage tile(QSize(tileEdge, tileEdge) * dpr, QImage::Format_ARGB32_Premultiplied);
    tile.setDevicePixelRatio(dpr);
    tile.fill(Qt::transparent);
    {
        // The inner scope ends this painter before the image is masked.
        QPainter p(&tile);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF bounds(0, 0, tileEdge, tileEdge);
        p.fillRect(bounds, ground);
        // A pictureEdge of zero or less lets the picture fill the whole tile.
        const qreal edge = pictureEdge > 0 ? pictureEdge : tileEdge;
        Assets::drawFitted(p, pictureName, QRectF(bounds.center() - QPointF(edge / 2, edge / 2), QSizeF(edge, edge)));
    }
    painter.drawImage(QPointF(0, 0), SVGMaskModifier(QStringLiteral("app_icon_mask")).apply(tile));
}

void paintIndicator(QPainter &painter, qreal opacity)
{
    // At zero opacity, as after a fade out, nothing is drawn.
    if (opacity <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The opacity is multiplied by the painter's own, not set over it, and restore() keeps it from
    // reaching later drawing.
    painter.setOpacity(painter.opacity() * opacity);
    painter.setPen(Qt::NoPen);
    painter.setBrush(indicatorColor());
    const QRectF bar((tileEdge - indicatorWidth) / 2.0, tileEdge + spacing, indicatorWidth, indicatorHeight);
    painter.drawRoundedRect(bar, 1, 1);
    painter.restore();
}

} // namespace DockTile
