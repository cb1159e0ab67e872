#pragma once
#include <QObject>
#include <functional>

class CanvasOverlays;
class LocalKeyMonitor;
class QKeyEvent;
class QWidget;

// The canvas's key commands, seen through a monitor of the application's key presses from
// construction on. They act only while the canvas window is the active window. Escape closes
// the topmost layer (the creation popup keeps its own Escape, then the profile, the store, the
// tutorial) and minimises the window when none is up; a text field of a column that is being
// typed in keeps its Escape. Command (Ctrl) with = + - _ 0 d r n h runs its command. Owned by
// the controller. Main thread only.
class CanvasKeyHandler : public QObject {
    Q_OBJECT
public:
    // What the commands read and run of the canvas.
    struct Canvas {
        // The canvas's root view (its window is the canvas window).
        std::function<QWidget *()> view;
        // A text field on the canvas (a column's title editor or search field, a workspace's
        // chat field) is being typed in: it takes its own Escape.
        std::function<bool()> contentEditorFocused;
        // The category creation popup is up (it takes its own Escape).
        std::function<bool()> isCreatingCategory;
        std::function<void(bool zoomIn)> zoomStep;
        std::function<void()> resetView;
        // Asks whether to reset the canvas and its store.
        std::function<void()> askReset;
    };

    // overlays: the layers Escape closes and the commands open.
    CanvasKeyHandler(Canvas canvas, CanvasOverlays *overlays, QObject *parent = nullptr);

    // True: the press is consumed.
    bool handleKeyDown(QKeyEvent &event);
    bool handleCommandKey(QKeyEvent &event);
    void minimizeWindow();
    bool isCanvasWindowActive() const;

private:
    bool handleEscape();

    Canvas m_canvas;
    CanvasOverlays *m_overlays;
    LocalKeyMonitor *m_keyMonitor = nullptr;
};
