#pragma once

class QWidget;

// Where our floating windows (the panel, the flower, the transcript panel) stand among the
// desktop's windows.
namespace WindowLevel {
// Keeps `window`, a floating tool window that stays on top, above every window of this
// application, the focused full-screen canvas included, without taking the focus from it.
// A standard (EWMH) window manager stacks a focused full-screen window above the keep-above
// ones, but a window transient for the application's window group above every window of the
// group, in that window's layer. On X11 each show of `window` marks it so (transient for the
// root window, the convention for "the whole group"); elsewhere nothing changes. Minimising
// the canvas does not take such a window with it, nor does showing it bring the canvas back.
void floatAboveApplication(QWidget *window);
}
