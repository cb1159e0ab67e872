#pragma once
#include "canvas/CanvasServices.h"
#include "integrations/PipedreamConnectService.h"
#include "widgets/RemoteImageLoader.h"
#include "workspace/WebViewManager.h"

// The services the program hands the canvas, from this test process's defaults. Web pages only
// where a test shows them: the web engine starts with its manager.
enum class CanvasWebPages { without, with };
inline CanvasServices canvasTestServices(CanvasWebPages pages = CanvasWebPages::without)
{
    CanvasServices services;
    services.connect = &PipedreamConnectService::shared();
    services.images = &RemoteImageLoader::shared();
    if (pages == CanvasWebPages::with)
        services.webViews = &WebViewManager::shared();
    return services;
}
