#include "categories/CardShadow.h"

#include "theme/ImageBlur.h"

#include <QCache>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <array>
#include <cmath>

namespace {
QCache<QString, QImage> &cache()
{
    static QCache<QString, QImage> images(CardShadow::cacheLimitBytes);
    return images;
}

int marginFor(qreal radius)
{
    return int(std::ceil(radius * 1.5));
}

// How a tile covers one side of the shadow: split in three with the middle stretched, or, for a
// shape too short to stretch, one piece of the shadow's own length.
struct Axis {
    bool stretched = false;
    int corner = 0; // device pixels of each end piece (stretched only)
    int band = 0;   // device pixels of the middle piece (stretched only)
    int length = 0; // device pixels of the whole tile along the side
    int span = 0;   // device pixels of the whole shadow along the side
    qreal shape = 0; // logical length of the shape inside the tile
    qreal dpr = 1;

    // What the tile depends on along this side: a stretched side only the fraction of a device
    // pixel where the shape ends (in 64ths), a short one the shape's length.
    QString key() const
    {
        return stretched ? QStringLiteral("~%1").arg(qRound(std::fmod(shape * dpr, 1.0) * 64) % 64) : QString::number(shape);
    }

    // One piece: device pixels [from, to) of the tile drawn over logical [at, at + length).
    struct Piece {
        int from = 0, to = 0;
        qreal at = 0, length = 0;
    };
    std::array<Piece, 3> pieces() const
    {
        if (!stretched)
            return {{{0, length, 0, length / dpr}, {}, {}}};
        const qreal end = corner / dpr;
        const qreal whole = span / dpr;
        return {{{0, corner, 0, end}, {corner, corner + band, end, whole - 2 * end}, {corner + band, length, whole - end, end}}};
    }
};

// Past the end pieces the shadow's cross-section no longer changes along the side: an end piece
// holds the margin outside the shape, the rounded corner, and the blur's reach inside it. Two
// pixels more absorb what the blur's resampling spreads beyond its nominal reach. The tile is the
// whole shadow with whole device pixels taken out of its middle, so the far edge keeps the
// fraction of a pixel where it falls at this size and pixel ratio.
Axis axisFor(int shapeLength, qreal cornerRadius, int margin, qreal dpr)
{
    Axis a;
    const int endLogical = 2 * margin + int(std::ceil(cornerRadius)) + 2;
    a.corner = int(std::ceil(endLogical * dpr));
    a.band = std::max(2, int(std::ceil(2 * dpr)));
    a.span = qRound((shapeLength + 2 * margin) * dpr);
    a.stretched = a.span >= 2 * a.corner + a.band;
    a.length = a.stretched ? 2 * a.corner + a.band : a.span;
    a.shape = shapeLength - (a.span - a.length) / dpr;
    a.dpr = dpr;
    return a;
}

QImage makeTile(const Axis &x, const Axis &y, qreal cornerRadius, const QColor &color, qreal radius, int margin, qreal dpr)
{
    QImage source(x.length, y.length, QImage::Format_ARGB32_Premultiplied);
    source.setDevicePixelRatio(dpr);
    source.fill(Qt::transparent);
    QPainter p(&source);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(margin, margin, x.shape, y.shape), cornerRadius, cornerRadius);
    p.fillPath(path, color);
    p.end();
    // The design's shadow radius spreads about twice the blur's standard deviation.
    return ImageBlur::blurred(source, radius / 2);
}

} // namespace

namespace CardShadow {

void paint(QPainter &painter, const QRectF &shape, qreal cornerRadius, const QColor &color, qreal radius, const QPointF &offset)
{
    if (shape.isEmpty() || color.alpha() == 0)
        return;
    const qreal dpr = std::max<qreal>(1.0, painter.device() ? painter.device()->devicePixelRatioF() : 1.0);
    const int margin = marginFor(radius);
    const QSize size = shape.size().toSize();
    const Axis x = axisFor(size.width(), cornerRadius, margin, dpr);
    const Axis y = axisFor(size.height(), cornerRadius, margin, dpr);
    // A side that is stretched shares its tile with every length; a short one keys its own.
    const QString key = QStringLiteral("%1x%2/%3/%4/%5/%6")
                            .arg(x.key(), y.key())
                            .arg(cornerRadius)
                            .arg(color.name(QColor::HexArgb))
                            .arg(radius)
                            .arg(dpr);
    QImage tile;
    if (const QImage *kept = cache().object(key)) {
        tile = *kept;
    } else {
        tile = makeTile(x, y, cornerRadius, color, radius, margin, dpr);
        cache().insert(key, new QImage(tile), tile.sizeInBytes());
    }

    const QPointF origin = shape.topLeft() + offset - QPointF(margin, margin);
    // Whole pieces side by side: no antialiased seams between them. The stretched middles are
    // the same along their length, so the nearest pixel is the exact one; where the tile falls
    // pixel for pixel on the device, so are the corners, wherever the shape lies.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QTransform toDevice = painter.deviceTransform();
    if (toDevice.type() <= QTransform::TxScale && qFuzzyCompare(toDevice.m11(), dpr) && qFuzzyCompare(toDevice.m22(), dpr))
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (const Axis::Piece &px : x.pieces()) {
        if (px.to <= px.from)
            continue;
        for (const Axis::Piece &py : y.pieces()) {
            if (py.to <= py.from)
                continue;
            painter.drawImage(QRectF(origin.x() + px.at, origin.y() + py.at, px.length, py.length), tile,
                              QRectF(px.from, py.from, px.to - px.from, py.to - py.from));
        }
    }
    painter.restore();
}

QMargins reach(qreal radius, const QPointF &offset)
{
    const int margin = marginFor(radius);
    const auto side = [margin](qreal towards) { return std::max(0, int(std::ceil(margin + towards))); };
    return {side(-offset.x()), side(-offset.y()), side(offset.x()), side(offset.y())};
}

int cachedPictures()
{
    return int(cache().count());
}

qsizetype cachedBytes()
{
    return cache().totalCost();
}

} // namespace CardShadow
