/*
 * Reads the screen pixels of a named X display at given points, as greys, through a connection
 * opened and closed on each call.
 */
#include "DisplayPixels.h"

#include <QColor>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace DisplayPixels {

QList<int> greys(const QByteArray &display, const QList<QPoint> &points)
{
    ::Display *connection = XOpenDisplay(display.constData());
    if (!connection)
        return {};
    QList<int> out;
    const ::Window root = DefaultRootWindow(connection);
    for (const QPoint &p : points) {
        XImage *image = XGetImage(connection, root, p.x(), p.y(), 1, 1, AllPlanes, ZPixmap);
        if (!image)
            break;
        const unsigned long pixel = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        // Takes 8-bit red, green and blue from bits 16, 8 and 0: 0xFF8000 gives 255, 128 and 0,
        // and a qGray of 151.
        out << qGray(int(pixel >> 16 & 0xff), int(pixel >> 8 & 0xff), int(pixel & 0xff));
    }
    XCloseDisplay(connection);
    // All or nothing: a failed read stops the loop and the list comes back empty.
    return out.size() == points.size() ? out : QList<int>();
}

}
