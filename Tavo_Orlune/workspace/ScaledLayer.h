#pragma once
#include <QGraphicsView>
#include <functional>

class QGraphicsProxyWidget;

// One widget laid out at its own size and shown at a scale, as the canvas shows its columns: a
// graphics view over a scene in the owner's logical points that holds the widget through a
// proxy. Texts and shapes are drawn through the scaled painter, so they stay sharp at every
// scale, and input reaches the widget mapped back to its own points. The view shows exactly
// the widget's area and never scrolls; beneath the widget it paints the owner's own drawing
// (the backdrop), so it is opaque and the widget's redraws stay inside it. Where the widget
// takes no press or wheel turn, it goes on to the parent, as it would past a plain child. A
// widget inside that takes the keyboard focus, by a click or its own setFocus, brings the
// focus to the view, which hands keys to it. The pointer shows the cursor of the widget under
// it inside, as that widget changes it (followCursors).
class ScaledLayer : public QGraphicsView {
public:
    // Paints the owner's drawing beneath the widget: the painter is in logical points, the
    // rectangle what needs drawing.
    using Backdrop = std::function<void(QPainter &painter, const QRectF &exposed)>;

    // Takes the widget, which has no parent.
    ScaledLayer(QWidget *widget, Backdrop backdrop, QWidget *parent);

    QGraphicsProxyWidget *proxy() const { return m_proxy; }
    // Shows the widget over `area` (logical points, the widget's place and size) at the
    // scale, the view standing at `frame` in the parent's pixels.
    void place(const QRectF &area, qreal scale, const QRect &frame);

    // The focused widget inside a graphics view's scene (a proxied widget's focus child); null
    // when no proxy of that scene has the focus.
    static QWidget *focusedWidget(const QGraphicsView *view);
    // Hands a wheel turn over the view to the scene's items under it, not to the view's scroll
    // bars; true when an item took it.
    static bool deliverWheelToScene(QGraphicsView *view, QWheelEvent *event);
    // Has the proxy take on the cursor a widget inside it sets for itself while the pointer is
    // over it (the pointing hand over a link), so that the view shows it: a proxy takes a
    // widget's cursor only when the pointer enters the widget. Widgets added later count too.
    static void followCursors(QGraphicsProxyWidget *proxy);

protected:
    void showEvent(QShowEvent *event) override;
    void drawBackground(QPainter *painter, const QRectF &rect) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    Backdrop m_backdrop;
    QGraphicsProxyWidget *m_proxy;
    // A press the widget did not take: its moves and release go on to the parent as well.
    bool m_passingPress = false;
};
