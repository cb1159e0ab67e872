/*
 * Builds the three kinds of canvas component type; each factory starts from the private Kind
 * constructor and fills only the fields its kind reads.
 */
#include "canvas/CanvasComponentType.h"

CanvasComponentType CanvasComponentType::webView(const QUrl &url)
{
    CanvasComponentType type(Kind::webView);
    type.m_url = url;
    return type;
}

CanvasComponentType CanvasComponentType::categoryView(const CategoryModel &category, QObject *viewModel)
{
    CanvasComponentType type(Kind::categoryView);
    type.m_category = category;
    // Held through a QPointer, so it reads as null once the view model is destroyed.
    type.m_viewModel = viewModel;
    return type;
}

CanvasComponentType CanvasComponentType::welcomeView()
{
    return CanvasComponentType(Kind::welcomeView);
}
