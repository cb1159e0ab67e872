#include "canvas/ColumnPlacement.h"

#include <limits>

QPointF ColumnPlacement::freeOrigin(const QPointF &wanted, const QSizeF &size, const QList<QRectF> &columns)
{
    auto overlapsNone = [&](const QPointF &origin) {
        const QRectF frame(origin, size);
        for (const QRectF &column : columns)
            if (frame.intersects(column))
                return false;
        return true;
    };
    if (overlapsNone(wanted))
        return wanted;
    // Beside a column, at the asked height: columns stand side by side. Left of the leftmost
    // one is always free, so one of these is.
    QList<QPointF> candidates;
    for (const QRectF &column : columns)
        candidates << QPointF(column.left() - gap - size.width(), wanted.y()) << QPointF(column.right() + gap, wanted.y());
    QPointF best = wanted;
    qreal bestDistance = std::numeric_limits<qreal>::max();
    for (const QPointF &candidate : std::as_const(candidates)) {
        const QPointF d = candidate - wanted;
        const qreal distance = QPointF::dotProduct(d, d);
        if (distance < bestDistance && overlapsNone(candidate)) {
            best = candidate;
            bestDistance = distance;
        }
    }
    return best;
}
