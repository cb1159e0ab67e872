#pragma once

class QWidget;

// The top-level window a widget is drawn in: its own window, or, where that window is held by a
// graphics proxy, the window of a visible view of the proxy's scene (and so on, for a scene in a
// scene). None where such a proxy is hidden or no view shows its scene. The widget's own
// visibility is its caller's to ask.
namespace ShownWindow {
QWidget *of(const QWidget *widget);
}
