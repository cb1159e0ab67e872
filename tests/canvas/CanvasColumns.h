#pragma once
#include "canvas/CanvasProxyContainer.h"
#include "canvas/CategoryViewWrapper.h"
#include "canvas/EnhancedCanvasView.h"
#include "categories/CategoryView.h"

// The wrapper the canvas shows a column's component in; null while it shows none.
inline CategoryViewWrapper *columnWrapper(EnhancedCanvasView *canvas, const CanvasComponentPtr &component)
{
    auto *container = qgraphicsitem_cast<CanvasProxyContainer *>(canvas->componentView(component->id()));
    return container ? qobject_cast<CategoryViewWrapper *>(container->content()) : nullptr;
}

// The column's own view inside that wrapper; null while there is none.
inline CategoryView *columnView(EnhancedCanvasView *canvas, const CanvasComponentPtr &component)
{
    CategoryViewWrapper *wrapper = columnWrapper(canvas, component);
    return wrapper ? qobject_cast<CategoryView *>(wrapper->content()) : nullptr;
}
