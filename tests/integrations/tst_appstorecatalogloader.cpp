#include "AppStoreFixture.h"
#include "LogCapture.h"
#include "TestMain.h"
#include "integrations/AppStoreCatalogLoader.h"
#include "integrations/CatalogMirror.h"
#include "integrations/IntegrationFailure.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <memory>

using Route = PipedreamStandin::Route;

using namespace StoreTestRows;

// A store surface's catalog load against the platform stand-in and a store file of its own:
// stored rows first, then the catalog page by page mirrored into rows, and the load's progress.
class AppStoreCatalogLoaderTest : public QObject {
    Q_OBJECT
    AppStoreTestServices m_services;
    std::unique_ptr<AppStoreFixture> f;

    // The refresh may have ended before this call, so the spy waits only while empty; missing the
    // 20 s wait stops the whole run.
    static void waitForRefresh(QSignalSpy &finished)
    {
        if (finished.isEmpty() && !finished.wait(20000))
            qFatal("the background refresh did not end");
    }

private Q_SLOTS:
    void initTestCase() { AppStoreFixture::prepareProcess(); }
    void init()
    {
        f = std::make_unique<AppStoreFixture>(m_services.store());
        QVERIFY(f->start());
    }
    void cleanup() { f.reset(); }

    void firstLoadMirrorsTheWholeCatalog()
    {
        AppStoreViewModel *model = f->make();
        QCOMPARE(model->catalogLoader().loadingStatus(), S("Initializing..."));
        QCOMPARE(model->catalogLoader().totalBatches(), 0);
        // The first status is taken by hand because it was set before the connections below could
        // observe it.
        QStringList statuses{model->catalogLoader().loadingStatus()};
        QList<double> progress;
        connect(&model->catalogLoader(), &AppStoreCatalogLoader::loadingStatusChanged, this, [&] { statuses << model->catalogLoader().loadingStatus(); });
        connect(&model->catalogLoader(), &AppStoreCatalogLoader::loadingProgressChanged, this, [&] { progress << model->catalogLoader().loadingProgress(); });
        QVERIFY(QTest::qWaitFor([&] { return model->isInitialLoadComplete(); }, 20000));

        QCOMPARE(statuses, (QStringList{S("Initializing..."), S("Loading local data..."), S("No local data found, fetching from API..."),
                                        S("Loaded 100 apps (batch 1 of 30 complete)"), S("Loaded 200 apps (batch 2 of 30 complete)"),
                                        S("Loaded 250 apps (batch 3 of 30 complete)"), S("Complete! 250 apps loaded")}));
        QCOMPARE(progress.size(), 6);
        // Progress is 0.05 for the local read, 0.1 when fetching starts, then 0.1 + 0.8 × batch /
        // 30 per batch (batch 1 gives about 0.1267), and 1.0 at completion.
        const QList<double> expected{0.05, 0.1, 1 * 0.8 / 30 + 0.1, 2 * 0.8 / 30 + 0.1, 3 * 0.8 / 30 + 0.1, 1.0};
        for (int i = 0; i < expected.size(); ++i)
            QCOMPARE(progress.at(i), expected.at(i));
        QVERIFY(model->catalogLoader().isFreshInstall());
        QVERIFY(!model->catalogLoader().isLoading());
        QCOMPARE(model->catalogLoader().batchesLoaded(), 3);
        QCOMPARE(model->catalogLoader().totalBatches(), 30);
        QCOMPARE(model->errorMessage(), std::nullopt);

        // Position 7 is expected to hold kPerplexityCatalogId; the stored ids are compared after
        // sorting because store order is not defined.
        QStringList wanted = expectedCatalogIds(250);
        wanted[7] = AppStoreViewModel::kPerplexityCatalogId;
        QCOMPARE(catalogIds(model->allApps()), wanted);
        QStringList stored = catalogIds(f->storedRows());
        stored.sort();
        wanted.sort();
        QCOMPARE(stored, wanted);

        // The lists are filled and the hosted server's row is installed and connected.
        QCOMPARE(model->aiApps().size(), 13); // every 22nd app, and Perplexity
        QVERIFY(!model->featuredApps().isEmpty());
        QCOMPARE(names(model->featuredApps()).first(), S("Perplexity"));
        QCOMPARE(names(model->installedApps()), QStringList{S("Perplexity")});
        AppStoreData *perplexity = model->installedApps().first();
        // This row has all four flags set although the case never installs it.
        QVERIFY(perplexity->isInstalled() && perplexity->isAuthenticated() && perplexity->mcpConnected() && perplexity->mcpInstalled());
        QVERIFY(model->utilitiesApps().isEmpty());
    }

    void secondLoadUpdatesWithoutInserting()
    {
        // The first load fills the store; the edits below go through a separate context, so the
        // next view model reads them from the file.
        f->loaded();
        // A stored row keeps what it holds even when the catalog says otherwise, and a row
        // without a catalog id stays listed after the catalog rows.
        ModelContext *editor = f->newContext();
        AppStoreData *renamed = editor->fetch<AppStoreData>(Predicate::equal(S("pipedreamId"), S("app_00003"))).first();
        renamed->setName(S("Renamed by hand"));
        editor->insert(row(S("Local only")));
        editor->save();
        // Counted now, so only the second view model's catalog requests are measured.
        const int requestsBefore = f->platform->count(Route::Catalog);

        AppStoreViewModel *model = f->make();
        QSignalSpy refreshed(&model->catalogLoader(), &AppStoreCatalogLoader::backgroundRefreshFinished);
        QVERIFY(QTest::qWaitFor([&] { return model->isInitialLoadComplete(); }, 20000));
        QVERIFY(!model->catalogLoader().isFreshInstall());
        // The 250 catalog rows plus the local-only row give 251, all read from the store.
        QCOMPARE(model->catalogLoader().loadingStatus(), S("Complete! 251 apps loaded"));
        // Stored rows come first in dictionary order: digit runs by value.
        QCOMPARE(names(model->allApps()).mid(0, 4), (QStringList{S("App 0"), S("App 1"), S("App 2"), S("App 4")}));

        waitForRefresh(refreshed);
        // The background refresh pages the whole catalog again: three requests.
        QCOMPARE(f->platform->count(Route::Catalog), requestsBefore + 3);
        // Still 251 rows, so the refresh updated existing rows and inserted none.
        QCOMPARE(f->storedRows().size(), 251);
        QStringList wanted = expectedCatalogIds(250);
        wanted[7] = AppStoreViewModel::kPerplexityCatalogId;
        // After the refresh, catalog order comes first and the row without a catalog id comes
        // last; its id reads as an empty string.
        wanted << QString();
        QCOMPARE(catalogIds(model->allApps()), wanted);
        // Index 3 is app_00003, whose hand-given name survived the refresh.
        QCOMPARE(model->allApps().at(3)->name(), S("Renamed by hand"));
        QCOMPARE(model->allApps().last()->name(), S("Local only"));
        QCOMPARE(model->catalogLoader().loadingStatus(), S("Loaded 251 apps (batch 3 of 30 complete)"));
        QCOMPARE(model->errorMessage(), std::nullopt);
    }

    void mirroringReusesStoredRowsTheIndexDoesNotKnow()
    {
        AppStoreViewModel *model = f->loaded();
        const QList<AppStoreData *> before = model->allApps();
        std::optional<std::optional<QString>> outcome;
        // An empty index: every catalog id has to be found in the store instead.
        model->catalogLoader().loadAppsInBatches({}, [&](const std::optional<QString> &failure) { outcome = failure; });
        QVERIFY(QTest::qWaitFor([&] { return outcome.has_value(); }, 20000));
        QCOMPARE(*outcome, std::nullopt);
        QCOMPARE(f->storedRows().size(), 250);
        // Still 250 rows and the same row objects in allApps: the mirror reused rows instead of
        // inserting copies.
        QCOMPARE(model->allApps(), before);
    }

    void failedLocalFetchMirrorsNothing()
    {
        f->loaded();
        const int requestsBefore = f->platform->count(Route::Catalog);
        // A data service whose fetch fails; loaded() builds the view model over it.
        UnreadableDataService unreadable(f->store.get());
        AppStoreViewModel *model = f->loaded(&unreadable);
        QCOMPARE(model->errorMessage(), S("Failed to load apps: ") + DatabaseError(DatabaseError::Kind::FetchFailed).localizedDescription());
        QVERIFY(!model->catalogLoader().isFreshInstall());
        QVERIFY(!model->catalogLoader().isLoading());
        // A failed local read still ends the load, with progress at 1.0 and zero apps.
        QCOMPARE(model->catalogLoader().loadingProgress(), 1.0);
        QCOMPARE(model->catalogLoader().loadingStatus(), S("Complete! 0 apps loaded"));
        // The wait gives any catalog request time to arrive; none may.
        QTest::qWait(200);
        QCOMPARE(f->platform->count(Route::Catalog), requestsBefore);
        QCOMPARE(f->storedRows().size(), 250);
        delete f->models.takeLast(); // before the service it uses
    }

    void twoViewModelsLoadingTogetherLeaveOneRowPerCatalogId()
    {
        AppStoreViewModel *window = f->make();
        AppStoreViewModel *overlay = f->make();
        QVERIFY(QTest::qWaitFor([&] { return window->isInitialLoadComplete() && overlay->isInitialLoadComplete(); }, 30000));
        // Each view model pages the 250-app catalog itself, three pages each, six in all.
        QCOMPARE(f->platform->count(Route::Catalog), 6);
        QStringList stored = catalogIds(f->storedRows());
        QCOMPARE(stored.size(), 250);
        // 250 rows with 250 distinct ids, so the two concurrent mirrors inserted no duplicates.
        QCOMPARE(QSet<QString>(stored.begin(), stored.end()).size(), 250);
        // Both surfaces list the same rows, each through its own context.
        QStringList windowIds, overlayIds;
        for (AppStoreData *r : window->allApps())
            windowIds << r->id().toString();
        for (AppStoreData *r : overlay->allApps())
            overlayIds << r->id().toString();
        QCOMPARE(windowIds, overlayIds);
        QCOMPARE(window->allApps().size(), 250);
    }

    void twoContextsMirroringOnePageInOneTurnStoreItOnce()
    {
        // No event-loop turn between the two, so no autosave either: the first context's rows
        // must be in the store by the time the second one looks.
        QList<PipedreamApp> page;
        for (int i = 0; i < 10; ++i)
            page << PipedreamApp::fromJson(f->platform->catalogApp(i).toObject());
        SwiftDataService window(f->store.get()), overlay(f->store.get());
        const QList<AppStoreData *> first = CatalogMirror::mirrorPage(window, page, {});
        const QList<AppStoreData *> second = CatalogMirror::mirrorPage(overlay, page, {});
        // Ten rows, not twenty, and the second context gets rows with the first context's ids.
        QCOMPARE(f->storedRows().size(), 10);
        for (int i = 0; i < 10; ++i)
            QCOMPARE(second.at(i)->id(), first.at(i)->id());
    }

    void failedPageKeepsEarlierPages()
    {
        // Page 1 as the platform would serve it, page 2 fails.
        QJsonArray data;
        for (int i = 0; i < 100; ++i)
            data.append(f->platform->catalogApp(i));
        // The cursor lets the loader request page 2, which the queued 503 then fails.
        const QJsonObject info{{S("total_count"), 250}, {S("count"), 100}, {S("end_cursor"), PipedreamStandin::cursorFor(100)}};
        f->platform->queueReply(Route::Catalog, PipedreamStandin::reply(200, QJsonDocument(QJsonObject{{S("page_info"), info}, {S("data"), data}}).toJson()));
        f->platform->queueReply(Route::Catalog, PipedreamStandin::reply(503, "{}"));

        AppStoreViewModel *model = f->loaded();
        const QString reason = IntegrationFailure::api(PipedreamAPIError::httpError(503)).localizedDescription();
        QCOMPARE(model->errorMessage(), S("Failed to load apps: ") + reason);
        // The first page's 100 apps stay listed and stored, and the load is still reported
        // complete.
        QCOMPARE(model->allApps().size(), 100);
        QCOMPARE(model->catalogLoader().loadingStatus(), S("Complete! 100 apps loaded"));
        QCOMPARE(model->catalogLoader().loadingProgress(), 1.0);
        QCOMPARE(f->storedRows().size(), 100);
    }

    void catalogPagingInACircleEndsTheLoad()
    {
        // The platform's pages hand back cursors a, b, a, b ... for ever.
        for (int i = 0; i < 200; ++i) {
            QJsonArray data;
            for (int j = 0; j < 100; ++j)
                data.append(f->platform->catalogApp((i % 2) * 100 + j));
            const QJsonObject info{{S("total_count"), 3000}, {S("count"), 100}, {S("end_cursor"), i % 2 ? S("b") : S("a")}};
            f->platform->queueReply(Route::Catalog, PipedreamStandin::reply(200, QJsonDocument(QJsonObject{{S("page_info"), info}, {S("data"), data}}).toJson()));
        }
        AppStoreViewModel *model = f->loaded();
        // Cursors come back as a, b, then a again; the third page repeats a cursor, so paging
        // stops after three requests.
        QCOMPARE(f->platform->count(Route::Catalog), 3);
        QCOMPARE(model->errorMessage(),
                 S("Failed to load apps: The catalog returned a page cursor it had returned before; paging stopped after 3 pages"));
        // The third page repeats apps 0–99, so 200 distinct apps are listed.
        QCOMPARE(model->allApps().size(), 200);
        QCOMPARE(model->catalogLoader().loadingStatus(), S("Complete! 200 apps loaded"));
    }

    // Pages of 100, 100 and 40 under a total of 100 (the catalog grew while it was paged):
    // every page is loaded, and nothing is reported as failed.
    void catalogLargerThanItsTotalLoadsEveryPage()
    {
        const QList<int> sizes{100, 100, 40};
        int first = 0;
        for (const int size : sizes) {
            QJsonArray data;
            for (int i = 0; i < size; ++i)
                data.append(f->platform->catalogApp(first + i));
            first += size;
            // Only the full pages carry an end_cursor, so the 40-app page ends the paging.
            QJsonObject info{{S("total_count"), 100}, {S("count"), size}};
            if (size == 100)
                info.insert(S("end_cursor"), PipedreamStandin::cursorFor(first));
            f->platform->queueReply(Route::Catalog, PipedreamStandin::reply(200, QJsonDocument(QJsonObject{{S("page_info"), info}, {S("data"), data}}).toJson()));
        }
        AppStoreViewModel *model = f->loaded();
        QCOMPARE(model->errorMessage(), std::nullopt);
        QCOMPARE(f->platform->count(Route::Catalog), 3);
        // All 240 apps load although total_count said 100.
        QCOMPARE(model->allApps().size(), 240);
        QCOMPARE(f->storedRows().size(), 240);
        QCOMPARE(model->catalogLoader().loadingStatus(), S("Complete! 240 apps loaded"));
    }

    void failedBackgroundRefreshOnlyLogs()
    {
        f->loaded();
        // With rows already stored, the next view model's first catalog request is the background
        // refresh, and it fails with 500.
        f->platform->queueReply(Route::Catalog, PipedreamStandin::reply(500, "{}"));
        AppStoreViewModel *model = f->make();
        QSignalSpy refreshed(&model->catalogLoader(), &AppStoreCatalogLoader::backgroundRefreshFinished);
        QVERIFY(QTest::qWaitFor([&] { return model->isInitialLoadComplete(); }, 20000));
        waitForRefresh(refreshed);
        const QString reason = IntegrationFailure::api(PipedreamAPIError::httpError(500)).localizedDescription();
        // The failure reaches only the log; errorMessage stays empty and the 250 stored rows stay
        // listed.
        QVERIFY(LogCapture::lines().contains(S("Background update failed: ") + reason));
        QCOMPARE(model->errorMessage(), std::nullopt);
        QCOMPARE(model->catalogLoader().loadingStatus(), S("Complete! 250 apps loaded"));
        QCOMPARE(model->allApps().size(), 250);
    }

    void mergeKeepsCatalogOrderThenStoredRows()
    {
        // s1, s2 and s3 carry catalog ids c1 to c3; "local" has none.
        const QList<AppStoreData *> stored = f->loose({row(S("s1"), S("CRM"), 0, S("c1")), row(S("s2"), S("CRM"), 0, S("c2")),
                                                    row(S("local"), S("CRM")), row(S("s3"), S("CRM"), 0, S("c3"))});
        AppStoreData *fresh = f->loose({row(S("new"), S("CRM"), 0, S("c9"))}).first();
        // The catalog lists c2 twice; a row without a catalog id is stored twice.
        const QList<AppStoreData *> merged =
            AppStoreCatalogLoader::mergeApps(QList<AppStoreData *>(stored) << stored.at(2), {stored.at(1), fresh, stored.at(1)});
        QCOMPARE(names(merged), (QStringList{S("s2"), S("new"), S("s1"), S("local"), S("s3")}));
    }
};

TAVO_TEST_MAIN(AppStoreCatalogLoaderTest)
#include "tst_appstorecatalogloader.moc"
