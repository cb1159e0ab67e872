#include "workspace/ScaledLayer.h"

#include <QChildEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsSceneWheelEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <cstdlib>

namespace {

// Gives a proxy the cursor of the widget under the pointer inside it whenever a widget there
// sets one. The proxy copies a widget's cursor only as the pointer enters it, before the move
// reaches it; a cursor set afterwards goes to the embedded widget's hidden window, and the view
// would go on showing the old one. Watches every widget inside, those added later too.
class CursorFollower : public QObject {
public:
    explicit CursorFollower(QGraphicsProxyWidget *proxy)
        : QObject(proxy)
        , m_proxy(proxy)
    {
    }

    void watch(QWidget *widget)
    {
        widget->installEventFilter(this); // once, however often asked
        for (QWidget *inside : widget->findChildren<QWidget *>())
            inside->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ChildAdded) {
            if (auto *child = qobject_cast<QWidget *>(static_cast<QChildEvent *>(event)->child()))
                watch(child);
        } else if (event->type() == QEvent::CursorChange) {
            follow(static_cast<QWidget *>(watched));
        }
        return false;
    }

private:
    void follow(QWidget *changed)
    {
        QWidget *embedded = m_proxy->widget();
        // Only a change under the pointer shows, and only in the proxy's own window (a popup
        // inside has a proxy or a window of its own).
        if (!embedded || changed->window() != embedded || !changed->underMouse())
            return;
        // What shows is the cursor of the deepest widget under the pointer (it may inherit the
        // changed one's), or of its nearest enabled ancestor, as when the pointer entered it.
        QWidget *under = changed;
        for (bool deeper = true; deeper;) {
            deeper = false;
            for (QObject *child : under->children()) {
                auto *w = qobject_cast<QWidget *>(child);
                if (w && !w->isWindow() && w->isVisible() && w->underMouse()) {
                    under = w;
                    deeper = true;
                    break;
                }
            }
        }
        while (under != embedded && !under->isEnabled())
            under = under->parentWidget();
        const QCursor cursor = under->cursor();
        if (!m_proxy->hasCursor() || m_proxy->cursor() != cursor)
            m_proxy->setCursor(cursor); // the view shows the item's cursor after the move
    }

    QGraphicsProxyWidget *m_proxy;
};

} // namespace

ScaledLayer::ScaledLayer(QWidget *widget, Backdrop backdrop, QWidget *parent)
    : QGraphicsView(parent)
    , m_backdrop(std::move(backdrop))
{
    auto *scene = new QGraphicsScene(this);
    // One widget that moves and resizes: no index to keep.
    scene->setItemIndexMethod(QGraphicsScene::NoIndex);
    setScene(scene);
    m_proxy = scene->addWidget(widget);
    followCursors(m_proxy);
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

void ScaledLayer::followCursors(QGraphicsProxyWidget *proxy)
{
    if (proxy && proxy->widget())
        (new CursorFollower(proxy))->watch(proxy->widget());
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
