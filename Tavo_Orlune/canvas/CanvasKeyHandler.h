#pragma once
#include <QObject>

class CanvasOverlays;
class EnhancedCanvasViewController;
class LocalKeyMonitor;
class QKeyEvent;

// The canvas's key commands, seen through a monitor of the application's key presses from
// construction on. They act only while the canvas window is the active window. Escape closes
// the topmost layer (the creation popup keeps its own Escape, then the profile, the store, the
// tutorial) and minimises the window when none is up; a text field of a column that is being
// typed in keeps its Escape. Command (Ctrl) with = + - _ 0 d r n h runs its command. Owned by
// the controller. Main thread only.
class CanvasKeyHandler : public QObject {
    Q_OBJECT
public:
    CanvasKeyHandler(EnhancedCanvasViewController *controller, CanvasOverlays *overlays);

    // True: the press is consumed.
    bool handleKeyDown(QKeyEvent &event);
    bool handleCommandKey(QKeyEvent &event);
    void minimizeWindow();
    bool isCanvasWindowActive() const;

private:
    bool handleEscape();

    EnhancedCanvasViewController *m_controller;
    CanvasOverlays *m_overlays;
    LocalKeyMonitor *m_keyMonitor = nullptr;
};
