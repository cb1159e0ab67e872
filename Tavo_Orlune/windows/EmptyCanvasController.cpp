/*
 * Supplies a placeholder canvas: a parentless container widget holding one child that fills itself
 * with the application background, plus a zoom scale and pan offset that the window manager
 * drives. `setup` only stores the model context and coordinator. Zoom and reset change the numbers
 * and repaint, but the painted fill never reads them, so the view looks the same at every scale.
 */
#include "windows/EmptyCanvasController.h"
#include "theme/Color.h"
#include "Platform/Store/ModelContext.h"

#include <QCursor>
#include <QMenu>
#include <QPainter>
#include <QWidget>

namespace {
class PlainCanvas : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Color::appBackground());
    }
};
}

CanvasControllerInterface::~CanvasControllerInterface() = default;

// `m_view` starts with no parent, so it is not shown until the window manager puts it in its
// window's layout. The plain canvas is its child and is deleted with it.
EmptyCanvasController::EmptyCanvasController()
    : m_view(new QWidget)
{
    m_canvasView = new PlainCanvas(m_view);
    m_canvasView->setObjectName(QStringLiteral("canvasView"));
}

EmptyCanvasController::~EmptyCanvasController()
{
    delete m_view; // no-op when the window already took and deleted it
}

void EmptyCanvasController::setup(std::shared_ptr<ModelContext> modelContext, CanvasCoordinator *coordinator)
{
    m_modelContext = std::move(modelContext);
    m_coordinator = coordinator;
}

// If the old scale is 0 the division below would be by zero, so the offset is left as it is.
void EmptyCanvasController::adjustOffsetForZoom(qreal oldScale, qreal newScale)
{
    // Keep the point at the centre of the view fixed.
    if (!m_view || oldScale == 0)
        return;
    const QPointF c(m_view->width() / 2.0, m_view->height() / 2.0);
    // The canvas point under the centre is (c - offset) / oldScale, and the offset is chosen so
    // the same point lands there at the new scale. Example: an 800×600 view gives c = (400, 300);
    // with offset (0, 0), a scale going from 1 to 2 gives offset (400, 300) - 2·(400, 300) =
    // (-400, -300).
    m_offset = c - newScale * ((c - m_offset) / oldScale);
}

// Only schedules a repaint of the canvas child; no transform is set on any widget.
void EmptyCanvasController::applyTransform()
{
    if (m_canvasView)
        m_canvasView->update();
}

void EmptyCanvasController::resetView()
{
    m_scale = defaultScale;
    m_offset = QPointF();
    applyTransform();
}

// The menu has no parent and no actions.
QMenu *EmptyCanvasController::makeAddComponentMenu()
{
    return new QMenu(QStringLiteral("Add Component"));
}

// The menu pops up at the mouse pointer, and only while the view still exists.
void EmptyCanvasController::showAddComponentMenu(QMenu *menu)
{
    if (menu && m_view)
        menu->popup(QCursor::pos());
}
