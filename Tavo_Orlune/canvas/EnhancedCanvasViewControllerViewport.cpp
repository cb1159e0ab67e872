// Viewport: the scale and offset the canvas is seen at, the zoom steps and the scrolls the
// columns ask for, and the window toolbar's zoom label.
#include "canvas/EnhancedCanvasViewController.h"
#include "canvas/CanvasConstants.h"
#include "canvas/CanvasThreadingManager.h"
#include "canvas/EnhancedCanvasView.h"

#include <QAction>
#include <QLineEdit>
#include <QToolBar>
#include <QWidget>
#include <cmath>

namespace {
// Object name looked up on the window's toolbar actions; updateZoomLevelLabel writes the zoom text
// only when the widget shown for that action is a QLineEdit.
const QString kZoomLevel = QStringLiteral("zoom.level");
}

// Searches every toolbar under the view's top-level window for an action with this object name and
// answers the action with its toolbar widget, which may be null. A null view, or a view that is
// its own window, gets two nulls.
std::pair<QAction *, QWidget *> EnhancedCanvasViewController::toolbarItem(QWidget *view, const QString &identifier)
{
    QWidget *window = view ? view->window() : nullptr;
    if (!window || window == view)
        return {nullptr, nullptr};
    for (QToolBar *toolbar : window->findChildren<QToolBar *>()) {
        for (QAction *action : toolbar->actions()) {
            if (action->objectName() == identifier)
                return {action, toolbar->widgetForAction(action)};
        }
    }
    return {nullptr, nullptr};
}

void EnhancedCanvasViewController::copyViewportToCanvas()
{
    if (m_canvasView)
        m_canvasView->setViewport(m_viewport);
}

void EnhancedCanvasViewController::updateZoomLevelLabel()
{
    const auto [action, widget] = toolbarItem(m_view, kZoomLevel);
    // With no toolbar, no such action, or a widget that is not a line edit, the label is left as
    // it is.
    if (auto *field = qobject_cast<QLineEdit *>(widget))
        field->setText(CanvasViewport::zoomLabel(scale()));
}

void EnhancedCanvasViewController::adjustOffsetForZoom(qreal oldScale, qreal newScale)
{
    // The view's centre is the anchor handed to anchoredOffset, so a zoom step keeps the content
    // under the centre in place.
    const QPointF centre(m_view->width() / 2.0, m_view->height() / 2.0);
    m_viewport.setOffset(CanvasViewport::anchoredOffset(offset(), centre, oldScale, newScale));
}

void EnhancedCanvasViewController::applyTransform()
{
    copyViewportToCanvas();
    m_canvasView->updateComponentFrames(false, scale());
    updateZoomLevelLabel();
    // At or below offMainComponentThreshold components the synchronous frame update above is all;
    // above it the threading manager also gets snapshots of each component's id, frame and z
    // index, and its callback applies the computed frames.
    if (m_components.size() <= CanvasConstants::offMainComponentThreshold)
        return;
    QList<ThreadSafeComponentData> snapshots;
    snapshots.reserve(m_components.size());
    for (const CanvasComponentPtr &c : std::as_const(m_components))
        snapshots.append({c->id(), c->frame(), c->zIndex()});
    QPointer<EnhancedCanvasViewController> self(this);
    // The callback may arrive after the controller is gone; the QPointer check drops it then.
    m_threadingManager->scheduleComponentUpdate(snapshots, scale(), offset(), [self](const CanvasThreadingManager::Frames &frames) {
        if (self && self->m_canvasView)
            self->m_canvasView->applyComputedFrames(frames, self->scale());
    });
}

void EnhancedCanvasViewController::zoomStep(bool zoomIn)
{
    const qreal old = scale();
    // The old scale is kept first because adjustOffsetForZoom needs both the old and the new
    // scale.
    setScale(CanvasViewport::zoomStep(old, zoomIn));
    updateZoomLevelLabel();
    adjustOffsetForZoom(old, scale());
    applyTransform();
}

void EnhancedCanvasViewController::resetView()
{
    setScale(CanvasViewport::defaultScale);
    updateZoomLevelLabel();
    setOffset(defaultOffset());
    copyViewportToCanvas();
    m_canvasView->updateComponentFrames(false, CanvasViewport::defaultScale);
    m_canvasView->updateComponentFrames(true, CanvasViewport::defaultScale);
}

void EnhancedCanvasViewController::scrollToCanvasPoint(qreal x, qreal y, qreal dx, qreal dy)
{
    setOffset(m_viewport.scrolledOffset(QSizeF(m_view->size()), x, y, dx, dy));
    copyViewportToCanvas();
    m_canvasView->updateComponentFrames(false, scale());
}

void EnhancedCanvasViewController::zoomToDetail()
{
    // Already at detailScale, within 0.0001: the offset and the frames are left untouched.
    if (std::abs(scale() - CanvasViewport::detailScale) <= 0.0001)
        return;
    adjustOffsetForZoom(scale(), CanvasViewport::detailScale);
    setScale(CanvasViewport::detailScale);
    updateZoomLevelLabel();
    copyViewportToCanvas();
    m_canvasView->updateComponentFrames(false, scale());
    m_canvasView->updateComponentFrames(true, scale());
}

void EnhancedCanvasViewController::scrollByDelta(const QPointF &delta)
{
    // The delta is added to the offset as it is, without being divided by the scale.
    setOffset(offset() + delta);
    copyViewportToCanvas();
    m_canvasView->updateComponentFrames(false, scale());
}
