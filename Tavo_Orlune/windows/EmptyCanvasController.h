/*
 * Declares the placeholder canvas controller. It keeps a scale, an offset and a full-screen flag
 * that it is told about, and it has no zoom label to update. Its view and canvas child are held
 * through QPointer, so they read as null once they are deleted elsewhere. Two getters expose the
 * full-screen flag and the offset, which the interface itself does not report.
 */
#pragma once
#include "windows/CanvasControllerInterface.h"
#include "windows/CanvasCoordinator.h"

#include <QPointF>
#include <QPointer>

// The canvas window's content until the canvas engine provides its controller: an empty
// canvas in the application's background colour that keeps a zoom scale and an offset.
class EmptyCanvasController : public CanvasControllerInterface {
public:
    // The starting scale, and the scale that `resetView()` returns to.
    static constexpr qreal defaultScale = 0.75;

    EmptyCanvasController();
    ~EmptyCanvasController() override;

    QWidget *view() override { return m_view; }
    QWidget *canvasView() override { return m_canvasView; }
    void setup(std::shared_ptr<ModelContext> modelContext, CanvasCoordinator *coordinator) override;
    qreal scale() const override { return m_scale; }
    void setScale(qreal scale) override { m_scale = scale; }
    void setIsFullscreen(bool fullscreen) override { m_isFullscreen = fullscreen; }
    // Left empty because this controller has no zoom label.
    void updateZoomLevelLabel() override {}
    void adjustOffsetForZoom(qreal oldScale, qreal newScale) override;
    void applyTransform() override;
    void resetView() override;
    QMenu *makeAddComponentMenu() override;
    void showAddComponentMenu(QMenu *menu) override;

    bool isFullscreen() const { return m_isFullscreen; }
    QPointF offset() const { return m_offset; }

private:
    // Guarded pointers: the window's layout can delete the view when it swaps content, and these
    // then read null instead of dangling.
    QPointer<QWidget> m_view;
    QPointer<QWidget> m_canvasView;
    std::shared_ptr<ModelContext> m_modelContext;
    QPointer<CanvasCoordinator> m_coordinator;
    qreal m_scale = defaultScale;
    QPointF m_offset;
    bool m_isFullscreen = false;
};
