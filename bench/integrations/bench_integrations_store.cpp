// The store's view model over 3,000 apps (the platform stand-in's generated catalog, on a thread
// of its own so that only the view model's work lands on the main thread):
//   open:    a store of 3,000 stored rows opened by a new view model (fetch, sort, organise),
//            from construction to a complete first load; budget 150 ms.
//   mirror:  a full mirror of the catalog into an empty store, with the longest single stretch
//            the main thread spent in one event (its longest stall); budget 50 ms.
//   install: a burst of 50 installs through replaceAppInAllLists on the loaded lists; budget
//            16 ms each.
#include "TimingApplication.h"
#include "PipedreamStandin.h"
#include "Platform/Log.h"
#include "Platform/Store/ModelContainer.h"
#include "Platform/Store/ModelContext.h"
#include "Controller/mcp/ToolServices.h"
#include "integrations/AppStoreCatalogLoader.h"
#include "integrations/AppStoreViewModel.h"
#include "integrations/ApplicationActivation.h"
#include "mcp/MCPConfigManager.h"
#include "integrations/PipedreamAPIService.h"
#include "integrations/PipedreamConnectService.h"
#include "model/AIStepTransformer.h"
#include "model/SharedModelContainer.h"
#include "Platform/ProcessServices.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

template <typename Ready>
bool waitFor(Ready ready, int timeoutMs = 120000)
{
    QElapsedTimer t;
    t.start();
    while (!ready()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0.0 : values.at(values.size() / 2);
}

std::unique_ptr<ModelContainer> openStore(const QString &path)
{
    ModelConfiguration configuration;
    configuration.filePath = path;
    return std::make_unique<ModelContainer>(ModelStore::schema(), configuration);
}
}

int main(int argc, char *argv[])
{
    // No composition root here: the ambient services are made on first use, the store's here.
    ProcessServices::useDefaults();
    TimingApplication app(argc, argv);
    Log::setSink([](const QString &) {});
    AIStepTransformer::registerTransformer();
    // The store's connect client; nothing here connects an app.
    PipedreamConnectService connect(PipedreamConfig::load(), [] { return QString(); });
    ToolServices tools;
    MCPConfigManager mcpConfig(tools.runtime());
    ApplicationActivation activation;
    const StoreServices services{&connect, &mcpConfig, &activation, nullptr};

    QThread platformThread;
    platformThread.start();
    PipedreamStandin *platform = nullptr;
    QObject anchor;
    anchor.moveToThread(&platformThread);
    QMetaObject::invokeMethod(&anchor, [&] {
        platform = new PipedreamStandin;
        platform->start();
    }, Qt::BlockingQueuedConnection);
    const auto catalog = [&] { return new PipedreamAPIService(platform->baseUrl() + QStringLiteral("/v1/apps"), platform->catalogKey()); };

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("default.store"));

    // Mirror: an empty store filled from the catalog, page by page.
    {
        auto store = openStore(path);
        ModelContext context(store.get());
        QElapsedTimer wall;
        wall.start();
        app.takeLongestNs();
        AppStoreViewModel model(&context, services, nullptr, catalog());
        if (!waitFor([&] { return model.isInitialLoadComplete(); }) || model.allApps().size() != 3000) {
            std::printf("mirror: the load failed (%lld apps): %s\n", static_cast<long long>(model.allApps().size()),
                        qPrintable(model.errorMessage().value_or(QString())));
            return 1;
        }
        const double longest = app.takeLongestNs() / 1e6;
        std::printf("mirror:  3000 apps in %d pages, %8.1f ms total; longest main-thread stall %6.2f ms (budget 50 ms: %s)\n",
                    model.catalogLoader().batchesLoaded(), wall.nsecsElapsed() / 1e6, longest, longest <= 50.0 ? "within" : "OVER");
    }

    // Open: a new view model over the 3,000 stored rows, five times.
    QList<double> opens;
    for (int run = 0; run < 5; ++run) {
        auto store = openStore(path);
        ModelContext context(store.get());
        QElapsedTimer wall;
        wall.start();
        auto model = std::make_unique<AppStoreViewModel>(&context, services, nullptr, catalog());
        if (!waitFor([&] { return model->isInitialLoadComplete(); }) || model->allApps().size() != 3000) {
            std::printf("open: the load failed\n");
            return 1;
        }
        opens << wall.nsecsElapsed() / 1e6;
        model.reset(); // the background refresh ends with it
    }
    const double openWorst = *std::max_element(opens.begin(), opens.end());
    std::printf("open:    3000 stored rows, median %6.2f ms, worst %6.2f ms of 5 (budget 150 ms: %s)\n", median(opens), openWorst,
                openWorst <= 150.0 ? "within" : "OVER");

    // Install burst: 50 rows flagged installed and swapped into the loaded lists.
    {
        auto store = openStore(path);
        ModelContext context(store.get());
        AppStoreViewModel model(&context, services, nullptr, catalog());
        if (!waitFor([&] { return model.isInitialLoadComplete(); })) {
            std::printf("install: the load failed\n");
            return 1;
        }
        QList<double> each;
        const QList<AppStoreData *> rows = model.allApps();
        for (int i = 0; i < 50; ++i) {
            AppStoreData *row = rows.at((i * 61) % rows.size());
            QElapsedTimer t;
            t.start();
            row->setIsInstalled(true);
            row->setMcpInstalled(true);
            model.replaceAppInAllLists(row);
            each << t.nsecsElapsed() / 1e6;
        }
        const double worst = *std::max_element(each.begin(), each.end());
        std::printf("install: 50 installs, median %6.3f ms, worst %6.3f ms each (budget 16 ms: %s); %lld installed\n", median(each),
                    worst, worst <= 16.0 ? "within" : "OVER", static_cast<long long>(model.installedApps().size()));
    }

    QMetaObject::invokeMethod(&anchor, [&] { delete platform; }, Qt::BlockingQueuedConnection);
    platformThread.quit();
    platformThread.wait();
    return 0;
}
