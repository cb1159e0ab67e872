/*
 * Keeps one workspace widget over each tracked placeholder and creates it on first need through
 * the factory, as a child of the canvas viewport. Signals from the placeholder drive it: a
 * placement change re-places, a placement end drops, an identity change drops and places again,
 * and destruction drops and forgets the placeholder. place only hides a workspace it cannot show,
 * while drop deletes it, so a later place makes a fresh one. Both hashes are keyed by raw pointer
 * with QPointer values, so an entry whose object is gone reads as null.
 */
#include "canvas/TaskWorkspacePlacer.h"

#include "categories/TaskWebContentView.h"
#include "model/TaskData.h"
#include "workspace/TaskWorkspaceView.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsView>

namespace {

// The proxy that shows the widget on a scene: the one of its nearest proxied ancestor.
QGraphicsProxyWidget *proxyOf(const QWidget *widget, const QWidget **proxied)
{
    // Starts at the widget itself and climbs; the first widget that has a proxy is reported
    // through proxied, because the proxy's item coordinates are that widget's coordinates.
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (QGraphicsProxyWidget *proxy = w->graphicsProxyWidget()) {
            *proxied = w;
            return proxy;
        }
    }
    // No embedded ancestor: proxied is left as the caller set it.
    return nullptr;
}

} // namespace

TaskWorkspacePlacer::TaskWorkspacePlacer(QGraphicsView *canvas, Factory factory, QObject *parent)
    : QObject(parent)
    , m_canvas(canvas)
    , m_factory(std::move(factory))
{
}

TaskWorkspacePlacer::~TaskWorkspacePlacer()
{
    // QPointer yields null for a workspace already deleted elsewhere, and deleting null does
    // nothing.
    for (const QPointer<TaskWorkspaceView> &w : std::as_const(m_workspaces))
        delete w.data();
}

void TaskWorkspacePlacer::track(TaskWebContentView *placeholder)
{
    // A second track of the same placeholder is ignored, so its signals are never connected twice.
    if (!placeholder || m_tracked.contains(placeholder))
        return;
    m_tracked.insert(placeholder, placeholder);
    connect(placeholder, &TaskWebContentView::placementChanged, this, [this, placeholder] { place(placeholder); });
    connect(placeholder, &TaskWebContentView::placementEnded, this, [this, placeholder] { drop(placeholder); });
    connect(placeholder, &TaskWebContentView::identityChanged, this, [this, placeholder] { replace(placeholder); });
    // By now the placeholder is only used as a hash key; drop never dereferences it.
    connect(placeholder, &QObject::destroyed, this, [this, placeholder] {
        drop(placeholder);
        m_tracked.remove(placeholder);
    });
    // Placed at once, so it does not wait for its first signal.
    place(placeholder);
}

void TaskWorkspacePlacer::placeAll()
{
    for (const QPointer<TaskWebContentView> &p : std::as_const(m_tracked)) {
        // Skips placeholders that are already deleted but whose destroyed handler has not yet
        // removed them.
        if (p)
            place(p);
    }
}

TaskWorkspaceView *TaskWorkspacePlacer::workspace(TaskWebContentView *placeholder) const
{
    return m_workspaces.value(placeholder);
}

QRect TaskWorkspacePlacer::viewFrame(const TaskWebContentView *placeholder) const
{
    const QWidget *proxied = nullptr;
    QGraphicsProxyWidget *proxy = placeholder ? proxyOf(placeholder, &proxied) : nullptr;
    // Empty when there is no canvas or proxy, or when the proxy sits on another scene.
    if (!m_canvas || !proxy || proxy->scene() != m_canvas->scene())
        return {};
    // Proxy item coordinates are the proxied widget's own.
    const QRectF local(QPointF(placeholder->mapTo(proxied, QPoint(0, 0))), QSizeF(placeholder->size()));
    // Example: a local rect of (10, 20, 200 × 100) on a proxy at scene (100, 0), in a view scaled
    // 0.5 with scene origin at the viewport's top left, becomes (55, 10, 100 × 50).
    return m_canvas->mapFromScene(proxy->mapRectToScene(local)).boundingRect();
}

void TaskWorkspacePlacer::place(TaskWebContentView *placeholder)
{
    if (!m_canvas)
        return;
    const QWidget *proxied = nullptr;
    QGraphicsProxyWidget *proxy = proxyOf(placeholder, &proxied);
    // The horizontal scale of the view transform is taken as the zoom.
    const qreal scale = m_canvas->transform().m11();
    // Hidden rather than deleted, so the same workspace comes back when the placeholder is shown
    // again; an opacity below 1 covers a fade.
    if (!proxy || !proxy->isVisible() || !placeholder->isVisible() || placeholder->paintOpacity() < 1 || scale < minimumZoomFactor) {
        if (TaskWorkspaceView *w = m_workspaces.value(placeholder))
            w->hide();
        return;
    }
    QPointer<TaskWorkspaceView> workspace = m_workspaces.value(placeholder);
    if (!workspace) {
        workspace = m_factory ? m_factory(placeholder, m_canvas->viewport()) : nullptr;
        // A failed factory call stores nothing, so the next place tries again.
        if (!workspace)
            return;
        m_workspaces.insert(placeholder, workspace);
    }
    // Gets the view rectangle, the zoom and the unscaled placeholder size, its size at scale 1.
    workspace->setFrame(viewFrame(placeholder), scale, placeholder->size());
    if (!workspace->isVisible()) {
        workspace->show();
        // Raised only when it first shows, which puts it above the viewport's other children.
        workspace->raise();
    }
}

void TaskWorkspacePlacer::replace(TaskWebContentView *placeholder)
{
    // A new address is a new workspace, not a navigation of the old one.
    drop(placeholder);
    place(placeholder);
}

void TaskWorkspacePlacer::drop(TaskWebContentView *placeholder)
{
    // take removes the entry so the next place builds a new workspace; deleteLater defers the
    // deletion because drop runs from signal handlers.
    if (QPointer<TaskWorkspaceView> w = m_workspaces.take(placeholder)) {
        w->hide();
        w->deleteLater();
    }
}
