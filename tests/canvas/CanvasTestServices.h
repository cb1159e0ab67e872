#pragma once
#include "Controller/mcp/ToolRuntime.h"
#include "account/Auth0Manager.h"
#include "canvas/CanvasServices.h"
#include "integrations/ApplicationActivation.h"
#include "integrations/PipedreamConnectService.h"
#include "mcp/MCPConfigManager.h"
#include "widgets/RemoteImageLoader.h"
#include "workspace/WebViewManager.h"

#include <QCoreApplication>

// The services the program hands the canvas, made here as the composition root makes them, one
// set for the test process, kept to its end. Web pages only where a test shows them: the web
// engine starts with its manager.
enum class CanvasWebPages { without, with };
inline CanvasServices canvasTestServices(CanvasWebPages pages = CanvasWebPages::without)
{
    struct Made {
        ToolRuntime *runtime = new ToolRuntime;
        Auth0Manager *identity = Auth0Manager::create();
        StoreServices store{PipedreamConnectService::create(identity), new MCPConfigManager(*runtime), new ApplicationActivation,
                            new RemoteImageLoader(RemoteImageLoader::defaultCacheDir(), QCoreApplication::instance())};
        WebViewManager *webViews = nullptr;
    };
    static Made made;
    CanvasServices services;
    services.store = made.store;
    services.images = made.store.images;
    if (pages == CanvasWebPages::with) {
        if (!made.webViews)
            made.webViews = new WebViewManager(WebViewManager::defaultOptions());
        services.webViews = made.webViews;
    }
    return services;
}
