#pragma once
#include <QColor>
#include <QMargins>
#include <QRectF>

class QPainter;

// Soft shadows under rounded shapes for views that paint themselves (no graphics effects inside
// canvas proxies). A shadow is drawn in nine slices from one small blurred tile per corner
// radius, colour, blur and pixel ratio: the corners as they are, the edges stretched along the
// shape. A shape too small to stretch along a side keeps its own picture along that side. The
// tiles live in a process-wide cache bounded in bytes, so shapes that change size every frame
// (a resize, a zoom) neither blur again nor grow it. Main thread only.
namespace CardShadow {
// Paints the shadow of a rounded rectangle shape, moved by offset and blurred by radius.
void paint(QPainter &painter, const QRectF &shape, qreal cornerRadius, const QColor &color, qreal radius, const QPointF &offset);
// How far the shadow of a shape reaches beyond it on each side.
QMargins reach(qreal radius, const QPointF &offset);
// What the cache holds now: its pictures and their bytes.
int cachedPictures();
qsizetype cachedBytes();
// The most bytes the cache keeps.
constexpr qsizetype cacheLimitBytes = 8 * 1024 * 1024;
}
