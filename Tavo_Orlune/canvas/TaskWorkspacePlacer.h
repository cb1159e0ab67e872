#pragma once
#include "canvas/WebComponentView.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <functional>

class QGraphicsView;
class QWidget;
class TaskWebContentView;
class TaskWorkspaceView;

// Shows each open task's workspace over its web content placeholder in a category column.
// The column lives inside a graphics proxy, where web engines do not draw, so the workspace is
// a native child of the canvas view's viewport, placed over the placeholder's view rectangle
// (the viewport clips it) whenever the placeholder or the viewport moves, at the canvas's
// scale with the placeholder's own size as its size at scale 1, so that its inside scales
// with the column. A new address replaces the workspace; a hidden or deleted placeholder
// takes its workspace with it. Below the engine's smallest content zoom (0.25) the workspace
// is hidden and the placeholder's own card shows through. Main thread only.
class TaskWorkspacePlacer : public QObject {
    Q_OBJECT
public:
    // The engine's smallest content zoom, as for the canvas's web components.
    static constexpr qreal minimumZoomFactor = WebComponentView::minimumZoomFactor;

    // Makes the workspace for a placeholder as a child of the given parent.
    using Factory = std::function<TaskWorkspaceView *(TaskWebContentView *placeholder, QWidget *parent)>;

    TaskWorkspacePlacer(QGraphicsView *canvas, Factory factory, QObject *parent = nullptr);
    ~TaskWorkspacePlacer() override;

    // Follows the placeholder from now on, until it is deleted.
    void track(TaskWebContentView *placeholder);
    // Places every workspace for the current viewport.
    void placeAll();

    // The workspace over the placeholder; null while none is shown.
    TaskWorkspaceView *workspace(TaskWebContentView *placeholder) const;
    // The placeholder's rectangle in viewport points; empty when it is not on the scene.
    QRect viewFrame(const TaskWebContentView *placeholder) const;

private:
    void place(TaskWebContentView *placeholder);
    void replace(TaskWebContentView *placeholder);
    void drop(TaskWebContentView *placeholder);

    QPointer<QGraphicsView> m_canvas;
    Factory m_factory;
    QHash<TaskWebContentView *, QPointer<TaskWebContentView>> m_tracked;
    QHash<TaskWebContentView *, QPointer<TaskWorkspaceView>> m_workspaces;
};
