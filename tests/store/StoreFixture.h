/*
 * Each test builds a fresh fixture. The constructor clears the shared log list, routes Log output
 * into it and sets the platform address. It then opens a container and registers every logo route
 * before starting the server. Tests create apps with makeApp, which saves each one in the main
 * context. Views are built with services(), so they all reach the one image loader the test
 * inspects. The destructor detaches the sink, but the static list outlives each fixture, so
 * construction must clear it.
 */
#pragma once
#include "FakeAppStoreModel.h"
#include "FakeScheduler.h"
#include "Platform/Log.h"
#include "Platform/Store/ModelContainer.h"
#include "Platform/Store/ModelContext.h"
#include "StandinHttpServer.h"
#include "TestImages.h"
#include "model/AppStoreData.h"
#include "integrations/StoreServices.h"
#include "model/SharedModelContainer.h"
#include "widgets/RemoteImageLoader.h"

#include <QStringList>
#include <memory>
#include <optional>

// Store apps in an in-memory store, the fake store model, a captured console and a logo server
// on 127.0.0.1 serving a square PNG, a 200 x 100 PNG, an HTML error page and a slow logo.
struct StoreFixture {
    // The logos' loader, as the program's root makes it; the views get it through services().
    RemoteImageLoader images{RemoteImageLoader::defaultCacheDir()};
    // Owns the store; context points into it and stays valid only while the container lives.
    std::unique_ptr<ModelContainer> container;
    ModelContext *context = nullptr;
    FakeAppStoreModel model;
    StandinHttpServer logos;

    // A function-local static, so the sink lambda can append to it without capturing the fixture.
    static QStringList &log()
    {
        static QStringList lines;
        return lines;
    }

    StoreFixture()
    {
        log().clear();
        Log::setSink([](const QString &line) { log() << line; });
        // A loopback platform: only then may catalog logos come from the loopback logo server.
        qputenv("TAVO_PIPEDREAM_API_URL", "http://127.0.0.1:9");
        container = std::make_unique<ModelContainer>(ModelStore::schema(), ModelConfiguration{QString(), true});
        context = container->mainContext();
        StandinHttpServer::Reply square;
        square.body = pngBytes(QSize(120, 120), QColor(0x3F, 0x96, 0xF9));
        square.contentType = "image/png";
        StandinHttpServer::Reply wide;
        wide.body = pngBytes(QSize(200, 100), QColor(0xFF, 0x6D, 0x1C));
        wide.contentType = "image/png";
        StandinHttpServer::Reply error;
        error.status = 404;
        error.body = "<html><body><h1>Not Found</h1></body></html>";
        error.contentType = "text/html";
        // Copied from the square reply, so it returns the same picture, only 1500 ms later.
        StandinHttpServer::Reply slow = square;
        slow.delayMs = 1500;
        // The error page's HTML with a 200 status: a successful reply whose body is not an image.
        StandinHttpServer::Reply htmlOk = error;
        htmlOk.status = 200;
        // Five paths share one picture so that different apps can use distinct addresses, each
        // counted on its own.
        for (const QString &p : {QStringLiteral("/logo.png"), QStringLiteral("/logo2.png"), QStringLiteral("/logo3.png"),
                                 QStringLiteral("/logo4.png"), QStringLiteral("/logo5.png")})
            logos.on("GET", p, square);
        logos.on("GET", QStringLiteral("/wide.png"), wide);
        logos.on("GET", QStringLiteral("/missing.png"), error);
        logos.on("GET", QStringLiteral("/page.png"), htmlOk);
        logos.on("GET", QStringLiteral("/slow.png"), slow);
        // Started only after every route is registered.
        logos.start();
    }
    // Detaches the sink so log lines written after the fixture is gone do not land in the list.
    ~StoreFixture() { Log::setSink(nullptr); }

    // Only the fourth service, the image loader, is supplied; the first three are null.
    StoreServices services() { return {nullptr, nullptr, nullptr, &images}; }

    // The server's base URL with the path appended, as in base + "/wide.png".
    QString logoUrl(const QString &path) const { return logos.baseUrl().toString() + path; }
    int requestsTo(const QString &path) const { return int(logos.requestsTo(path).size()); }

    // Every app gets the same developer, description, price, rating and category; pipedreamId and
    // iconURL stay empty unless given.
    AppStoreData *makeApp(const QString &name, std::optional<QString> pipedreamId = std::nullopt,
                          std::optional<QString> iconURL = std::nullopt, const QString &iconName = QString())
    {
        auto *app = new AppStoreData(QUuid::createUuid(), pipedreamId, name, QStringLiteral("Maker"), QStringLiteral("An app"),
                                     iconName, iconURL, QStringLiteral("Free"), 4.5, AppCategory::Productivity, false, false,
                                     QDateTime::currentDateTimeUtc(), 0, std::nullopt, false, false, false, false, std::nullopt);
        // Saved straight away, so the app is stored before any view is built on it.
        context->insert(app);
        context->save();
        return app;
    }

    // Counts the captured lines that begin with prefix; lines that contain it elsewhere are not
    // counted.
    int logCount(const QString &prefix) const
    {
        int n = 0;
        for (const QString &l : log())
            n += l.startsWith(prefix) ? 1 : 0;
        return n;
    }
};
