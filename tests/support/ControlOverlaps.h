#pragma once
#include <QAbstractButton>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLabel>
#include <QPolygonF>
#include <QStringList>
#include <QWidget>

// Where a widget under root shows, in root's coordinates: through its parents and, for a widget
// inside a graphics proxy, through the view that shows the proxy's scene (scaled as it draws it).
// Empty when it does not lie under root.
inline QRect shownRect(const QWidget *widget, const QWidget *root)
{
    QPolygonF shape(QRectF(QPointF(0, 0), QSizeF(widget->size())));
    const QWidget *w = widget;
    while (w && w != root) {
        if (QGraphicsProxyWidget *proxy = w->graphicsProxyWidget()) {
            const QList<QGraphicsView *> views = proxy->scene() ? proxy->scene()->views() : QList<QGraphicsView *>();
            if (views.isEmpty())
                return {};
            shape = views.first()->viewportTransform().map(proxy->mapToScene(shape));
            w = views.first()->viewport();
            continue;
        }
        if (w->isWindow())
            return {};
        shape.translate(QPointF(w->pos()));
        w = w->parentWidget();
    }
    return w == root ? shape.boundingRect().toAlignedRect() : QRect();
}

// The widgets under root that it shows: its descendants, and those inside the proxies of the
// graphics views among them.
inline QList<QWidget *> shownWidgets(QWidget *root)
{
    QList<QWidget *> shown;
    for (QWidget *w : root->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(root))
            continue;
        shown << w;
        auto *view = qobject_cast<QGraphicsView *>(w);
        if (!view || !view->scene())
            continue;
        for (QGraphicsItem *item : view->scene()->items()) {
            auto *proxy = qobject_cast<QGraphicsProxyWidget *>(item->toGraphicsObject());
            if (!proxy || !proxy->isVisible() || !proxy->widget())
                continue;
            shown << proxy->widget();
            for (QWidget *inside : proxy->widget()->findChildren<QWidget *>())
                if (inside->isVisibleTo(proxy->widget()))
                    shown << inside;
        }
    }
    return shown;
}

// Texts and buttons under root that are drawn over one another: pairs of visible labels with a
// text and buttons, neither inside the other, whose rectangles meet. A screen at rest shows none.
// `drawnItems` are widgets under root that draw their own texts (cards): they take part too.
// Widgets shown through a graphics view under root (a scaled layer) take part where they show.
inline QStringList overlappingControls(QWidget *root, const QList<QWidget *> &drawnItems = {})
{
    QList<QWidget *> controls = drawnItems;
    for (QWidget *w : shownWidgets(root)) {
        const auto *label = qobject_cast<QLabel *>(w);
        if (!w->size().isEmpty() && !controls.contains(w) && ((label && !label->text().isEmpty()) || qobject_cast<QAbstractButton *>(w)))
            controls << w;
    }
    QStringList found;
    for (int i = 0; i < controls.size(); ++i)
        for (int j = i + 1; j < controls.size(); ++j) {
            QWidget *a = controls[i];
            QWidget *b = controls[j];
            if (a->isAncestorOf(b) || b->isAncestorOf(a))
                continue;
            const QRect ra = shownRect(a, root);
            const QRect rb = shownRect(b, root);
            if (ra.intersects(rb))
                found << QStringLiteral("%1 \"%2\" %3 and %4 \"%5\" %6")
                             .arg(QString::fromLatin1(a->metaObject()->className()), a->objectName())
                             .arg(QStringLiteral("%1,%2 %3x%4").arg(ra.x()).arg(ra.y()).arg(ra.width()).arg(ra.height()))
                             .arg(QString::fromLatin1(b->metaObject()->className()), b->objectName())
                             .arg(QStringLiteral("%1,%2 %3x%4").arg(rb.x()).arg(rb.y()).arg(rb.width()).arg(rb.height()));
        }
    return found;
}
