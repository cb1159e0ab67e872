#include "workspace/ScaledLayer.h"

#include <QCoreApplication>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsSceneWheelEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <cstdlib>

ScaledLayer::ScaledLayer(QWidget *widget, Backdrop backdrop, QWidget *parent)
    : QGraphicsView(parent)
    , m_backdrop(std::move(backdrop))
{
    auto *scene = new QGraphicsScene(this);
    // One widget that moves and resizes: no index to keep.
    scene->setItemIndexMethod(QGraphicsScene::NoIndex);
    setScene(scene);
    m_proxy = scene->addWidget(widget);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setTransformationAnchor(QGraphicsView::NoAnchor);
    setResizeAnchor(QGraphicsView::NoAnchor);
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    // Opaque: the backdrop fills every point, so nothing beneath is drawn again with the widget.
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // A click on nothing leaves the focus where it was; a widget inside that takes it brings it here.
    setFocusPolicy(Qt::NoFocus);
    connect(scene, &QGraphicsScene::focusItemChanged, this, [this](QGraphicsItem *now, QGraphicsItem *, Qt::FocusReason reason) {
        if (now && !hasFocus())
            setFocus(reason);
    });
}

void ScaledLayer::place(const QRectF &area, qreal scale, const QRect &frame)
{
    m_proxy->setGeometry(area);
    if (scale > 0 && !qFuzzyCompare(transform().m11(), scale))
        setTransform(QTransform::fromScale(scale, scale));
    if (sceneRect() != area)
        setSceneRect(area);
    setGeometry(frame);
}

QWidget *ScaledLayer::focusedWidget(const QGraphicsView *view)
{
    QGraphicsItem *item = view && view->scene() ? view->scene()->focusItem() : nullptr;
    auto *proxy = item ? qobject_cast<QGraphicsProxyWidget *>(item->toGraphicsObject()) : nullptr;
    return proxy && proxy->widget() ? proxy->widget()->focusWidget() : nullptr;
}

void ScaledLayer::showEvent(QShowEvent *event)
{
    QGraphicsView::showEvent(event);
    // The scene polishes and marks its widget on later turns of the event loop: done now, it is
    // drawn with the first frame rather than drawn again a few turns after it.
    QCoreApplication::sendPostedEvents(scene(), QEvent::MetaCall);
}

void ScaledLayer::drawBackground(QPainter *painter, const QRectF &rect)
{
    if (m_backdrop)
        m_backdrop(*painter, rect);
}

void ScaledLayer::mousePressEvent(QMouseEvent *event)
{
    QGraphicsView::mousePressEvent(event);
    m_passingPress = !event->isAccepted();
}

void ScaledLayer::mouseDoubleClickEvent(QMouseEvent *event)
{
    QGraphicsView::mouseDoubleClickEvent(event);
    m_passingPress = !event->isAccepted();
}

void ScaledLayer::mouseMoveEvent(QMouseEvent *event)
{
    if (m_passingPress && event->buttons() != Qt::NoButton) {
        event->ignore();
        return;
    }
    QGraphicsView::mouseMoveEvent(event);
}

void ScaledLayer::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_passingPress) {
        m_passingPress = event->buttons() != Qt::NoButton;
        event->ignore();
        return;
    }
    QGraphicsView::mouseReleaseEvent(event);
}

void ScaledLayer::wheelEvent(QWheelEvent *event)
{
    // To the widget under the pointer only: the view itself has nothing to scroll.
    event->setAccepted(deliverWheelToScene(this, event));
}

bool ScaledLayer::deliverWheelToScene(QGraphicsView *view, QWheelEvent *event)
{
    const QPoint angle = event->angleDelta();
    const bool horizontal = std::abs(angle.x()) > std::abs(angle.y());
    QGraphicsSceneWheelEvent sceneEvent(QEvent::GraphicsSceneWheel);
    sceneEvent.setWidget(view->viewport());
    sceneEvent.setScenePos(view->mapToScene(event->position().toPoint()));
    sceneEvent.setScreenPos(event->globalPosition().toPoint());
    sceneEvent.setButtons(event->buttons());
    sceneEvent.setModifiers(event->modifiers());
    sceneEvent.setDelta(horizontal ? angle.x() : angle.y());
    sceneEvent.setPixelDelta(event->pixelDelta());
    sceneEvent.setPhase(event->phase());
    sceneEvent.setInverted(event->isInverted());
    sceneEvent.setOrientation(horizontal ? Qt::Horizontal : Qt::Vertical);
    sceneEvent.setAccepted(false);
    if (view->scene())
        QCoreApplication::sendEvent(view->scene(), &sceneEvent);
    return sceneEvent.isAccepted();
}
