#pragma once
// Pixels of an X display's screen read through an X connection of their own: a test's own
// connection (QScreen) shows the display it started on, not one it started for a program.
#include <QByteArray>
#include <QList>
#include <QPoint>

namespace DisplayPixels {
// The greys of the screen's pixels at those points; empty when the display cannot be read.
QList<int> greys(const QByteArray &display, const QList<QPoint> &points);
}
