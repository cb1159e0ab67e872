#pragma once
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

// Where a column that the user asks for at a point of the canvas goes: at that point when it
// overlaps no other column there, else at the nearest place beside a column, at the same
// height, that overlaps none. Columns are translucent; one laid over another showed both at once,
// the new one's title and cards mixed up with the older one's.
class ColumnPlacement {
public:
    // Kept between a moved column and the one it made way for, in canvas units.
    static constexpr qreal gap = 100;

    // The top-left corner for a column of that size asked for at wanted, among the frames of
    // the columns already there.
    static QPointF freeOrigin(const QPointF &wanted, const QSizeF &size, const QList<QRectF> &columns);
};
