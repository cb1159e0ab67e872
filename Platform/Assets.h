#pragma once
#include <QIcon>
#include <QImage>
#include <QRectF>
#include <QPixmap>
#include <QSize>
#include <QString>

class QPainter;

// Named images, looked up by their design names ("btn_close") among the resources under
// ":/assets/" as .svg or .png.
namespace Assets {
bool has(const QString &name);
// The resource path of the image, or empty when there is none.
QString path(const QString &name);
// Rendered at size (device-independent pixels) for the given device pixel ratio. A missing
// name answers a null pixmap and is logged once.
QPixmap pixmap(const QString &name, const QSize &size, qreal devicePixelRatio = 1.0);
QIcon icon(const QString &name);
// Draws the image fitted into rect (aspect ratio kept) and centred, rendered for the painter's
// device pixel ratio and kept like pixmap(); a missing name draws nothing and is logged once.
void drawFitted(QPainter &painter, const QString &name, const QRectF &rect);
// Draws image filling the circle inscribed in rect (aspect ratio kept, centred, the rest cut
// off), as avatars are shown.
void drawInCircle(QPainter &painter, const QImage &image, const QRectF &rect);
}
