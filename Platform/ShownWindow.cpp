/*
 * Walks up from a widget to the top-level window that draws it, hopping through graphics proxies
 * to the window of a visible view of their scene.
 */
#include "Platform/ShownWindow.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QWidget>

namespace ShownWindow {

QWidget *of(const QWidget *widget)
{
    // (Scenes in scenes are few; the bound only keeps a proxy cycle from looping.)
    for (int depth = 0; widget && depth < 8; ++depth) {
        QWidget *top = widget->window();
        const QGraphicsProxyWidget *proxy = top->graphicsProxyWidget();
        if (!proxy)
            return top;
        if (!proxy->isVisible() || !proxy->scene())
            return nullptr;
        // Cleared first, so a scene with no visible view ends the loop and answers none.
        widget = nullptr;
        for (QGraphicsView *view : proxy->scene()->views()) {
            if (view->isVisible()) {
                widget = view;
                break;
            }
        }
    }
    return nullptr;
}

}
