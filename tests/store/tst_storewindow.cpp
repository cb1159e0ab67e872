#include "FakeScheduler.h"
#include "PipedreamStandin.h"
#include "RecordingAnalyticsClient.h"
#include "TestMain.h"
#include "Platform/Log.h"
#include "Platform/Store/ModelContainer.h"
#include "analytics/AnalyticsService.h"
#include "integrations/AppStoreCatalogLoader.h"
#include "integrations/AppStoreViewModel.h"
#include "integrations/PipedreamConnectService.h"
#include "mcp/MCPConfigManager.h"
#include "Controller/mcp/ToolRuntime.h"
#include "Controller/mcp/ToolServices.h"
#include "integrations/ApplicationActivation.h"
#include "widgets/RemoteImageLoader.h"
#include "model/SharedModelContainer.h"
#include "model/SwiftDataService.h"
#include "store/AppStoreSearchViewModel.h"
#include "store/AppStoreView.h"
#include "store/AppStoreWindowManager.h"

#include <QLabel>
#include <QScreen>
#include <QSemaphore>

// The store window on a real X screen: its fit to the screen and its minimum size, the close
// event's source, the content kept across a close, and what a clean-up leaves (nothing, also
// for a window dropped before its content steps ran).
class StoreWindowTest : public QObject {
    Q_OBJECT

    RecordingAnalyticsClient m_analytics;
    PipedreamStandin m_platform;
    // The store's services besides the connect client, as the program's root makes them; they
    // outlive the container.
    ToolServices m_tools;
    MCPConfigManager m_config{m_tools.runtime()};
    ApplicationActivation m_activation;
    RemoteImageLoader m_images{RemoteImageLoader::defaultCacheDir()};
    std::unique_ptr<ModelContainer> m_container;
    // The connect client configured for the stand-in, with nobody signed in.
    std::unique_ptr<PipedreamConnectService> m_connect;
    StoreServices services() { return {m_connect.get(), &m_config, &m_activation, &m_images}; }

    QStringList storeEvents() const
    {
        QStringList out;
        for (const auto &call : m_analytics.events(QStringLiteral("app_store_interaction")))
            out << call.properties.value("action").toString() + ":" + call.properties.value("source").toString();
        return out;
    }
    int catalogRequests()
    {
        int n = 0;
        for (const auto &request : m_platform.server().requests())
            n += m_platform.routeOf(request) == PipedreamStandin::Route::Catalog;
        return n;
    }
    static int storeViewsAlive()
    {
        int n = 0;
        for (QWidget *w : QApplication::allWidgets())
            n += qobject_cast<AppStoreView *>(w) != nullptr;
        return n;
    }
    static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    // Both content steps: the placeholder on one turn, the store on the next.
    static void runContentSteps(FakeScheduler &clock)
    {
        clock.runTurn();
        clock.runTurn();
    }
    // Runs the load in virtual time until the model has published its first result and the
    // stand-in has seen `requests` catalog reads in all.
    void loadCatalog(FakeScheduler &clock, AppStoreViewModel *model, int requests = 1)
    {
        QTRY_VERIFY_WITH_TIMEOUT((clock.advance(AppStoreCatalogLoader::kPagePauseMs), model->isInitialLoadComplete() && catalogRequests() >= requests),
                                 10000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        Log::setSink([](const QString &) {});
        AnalyticsService::instance().setClient(&m_analytics);
        QVERIFY(m_platform.start());
        m_platform.setCatalogSize(3);
        m_platform.exportEnvironment();
        m_connect = std::make_unique<PipedreamConnectService>(PipedreamConfig::load(), [] { return QString(); });
    }
    void cleanupTestCase()
    {
        AnalyticsService::instance().setClient(nullptr);
        Log::setSink(nullptr);
    }
    void init()
    {
        m_analytics.clear();
        m_platform.server().clearRequests();
        m_container = std::make_unique<ModelContainer>(ModelStore::schema(), ModelConfiguration{QString(), true});
    }

    void fitsTheScreenAndKeepsItsMinimumSize()
    {
        FakeScheduler clock;
        AppStoreWindowManager manager(m_container.get(), services(), std::make_unique<SwiftDataService>(m_container.get()));
        manager.createWindow();
        QWidget *window = manager.window();
        QVERIFY(window);
        const QRect fitted = AppStoreWindowManager::fittedFrame(QGuiApplication::primaryScreen()->availableGeometry());
        QCOMPARE(fitted.size(), QSize(1880, 1040));
        QCOMPARE(window->geometry(), fitted);
        QCOMPARE(window->minimumSize(), QSize(800, 500));
        QVERIFY(window->windowTitle().isEmpty());
        QVERIFY(!window->isVisible());

        // The placeholder first, then the store; a second createWindow changes nothing.
        clock.runTurn();
        QWidget *placeholder = manager.placeholder();
        QVERIFY(placeholder);
        QVERIFY(placeholder->findChild<QLabel *>()->text() == AppStoreWindowManager::loadingText);
        QVERIFY(!manager.viewModel());
        clock.runTurn();
        QVERIFY(manager.storeView());
        AppStoreViewModel *model = manager.viewModel();
        QVERIFY(model);
        window->setGeometry(100, 100, 900, 600);
        manager.createWindow();
        QCOMPARE(manager.window(), window);
        QCOMPARE(manager.viewModel(), model);
        QCOMPARE(window->geometry(), QRect(100, 100, 900, 600));

        // Shown, it goes back to the screen's area 0.2 s later, animated.
        manager.show();
        QVERIFY(window->isVisible());
        clock.advance(AppStoreWindowManager::fitDelayMs - 1);
        QCOMPARE(window->geometry(), QRect(100, 100, 900, 600));
        clock.advance(AppStoreWindowManager::fitAnimationMs / 2 + 1);
        const QRect midway = window->geometry();
        QVERIFY2(midway != fitted && midway.width() > 900, qPrintable(QString::number(midway.width())));
        clock.advance(AppStoreWindowManager::fitAnimationMs);
        QTRY_COMPARE(window->geometry(), fitted);

        // Moved by the user while shown, a second show brings it back without a second fade.
        window->setGeometry(300, 200, 1000, 700);
        manager.show();
        QVERIFY(!manager.isAnimating());
        clock.advance(AppStoreWindowManager::fitDelayMs + AppStoreWindowManager::fitAnimationMs + 20);
        QTRY_COMPARE(window->geometry(), fitted);

        window->resize(300, 200);
        QTRY_VERIFY(window->width() >= 800 && window->height() >= 500);
        loadCatalog(clock, model);
        QCOMPARE(model->allApps().size(), 3);
    }

    void closingKeepsTheStoreAndReportsTheCloseButton()
    {
        FakeScheduler clock;
        AppStoreWindowManager manager(m_container.get(), services());
        manager.createWindow();
        runContentSteps(clock);
        AppStoreViewModel *model = manager.viewModel();
        AppStoreView *view = manager.storeView();
        QVERIFY(model && view);
        loadCatalog(clock, model);
        const int reads = catalogRequests();
        manager.show();
        clock.advance(BaseWindowManager::fadeDurationMs);
        view->selectTab(2);
        view->openSearch();
        view->searchViewModel()->setSearchText(QStringLiteral("app"));
        m_analytics.clear();

        QVERIFY(manager.window()->close());
        QVERIFY(!manager.window()->isVisible());
        QCOMPARE(storeEvents(), QStringList{"close:close_button"});

        // Shown again: the same window, view model, tab and search.
        manager.show();
        clock.advance(BaseWindowManager::fadeDurationMs);
        QVERIFY(manager.window()->isVisible());
        QCOMPARE(manager.viewModel(), model);
        QCOMPARE(manager.storeView(), view);
        QCOMPARE(view->selectedTab(), 2);
        QCOMPARE(view->searchViewModel()->searchText(), QStringLiteral("app"));

        // Hidden and shown by the manager: the same again, and no close reported.
        manager.hide();
        clock.advance(BaseWindowManager::fadeDurationMs);
        QVERIFY(!manager.window()->isVisible());
        manager.show();
        clock.advance(BaseWindowManager::fadeDurationMs);
        QCOMPARE(manager.storeView(), view);
        QCOMPARE(view->selectedTab(), 2);
        QCOMPARE(storeEvents(), QStringList{"close:close_button"});
        QCOMPARE(catalogRequests(), reads);
    }

    // At sign-out the window is built, hidden and cleaned up in one step: its content steps
    // come later and must build nothing for the window that has gone.
    void cleanupLeavesNothing()
    {
        FakeScheduler clock;
        AppStoreWindowManager manager(m_container.get(), services(), std::make_unique<SwiftDataService>(m_container.get()));
        manager.createWindow();
        manager.BaseWindowManager::hide();
        manager.cleanup();
        QCOMPARE(storeEvents(), QStringList{"close:close_button"});
        QVERIFY(!manager.window());
        runContentSteps(clock);
        QVERIFY(!manager.placeholder());
        QVERIFY(!manager.viewModel());
        QCOMPARE(storeViewsAlive(), 0);
        clock.advance(1000);
        flushDeletes();
        QCoreApplication::processEvents();
        QCOMPARE(catalogRequests(), 0);

        // A window with its store, cleaned up: the content goes with it.
        manager.createWindow();
        runContentSteps(clock);
        AppStoreViewModel *first = manager.viewModel();
        QVERIFY(first);
        loadCatalog(clock, first);
        const int reads = catalogRequests();
        QPointer<AppStoreViewModel> firstGuard(first);
        manager.show();
        clock.advance(BaseWindowManager::fadeDurationMs);
        manager.cleanup();
        flushDeletes();
        QVERIFY(!firstGuard);
        QCOMPARE(storeViewsAlive(), 0);

        // Opened again: the placeholder, then a new store that loads from the start.
        manager.createWindow();
        clock.runTurn();
        QVERIFY(manager.placeholder());
        clock.runTurn();
        QVERIFY(manager.viewModel());
        loadCatalog(clock, manager.viewModel(), reads + 1);
    }

    // Closed while its load waits for the tool runtime: the answer arrives for a view model
    // that has gone and is dropped.
    void cleanupWhileTheLoadStarts()
    {
        FakeScheduler clock;
        AppStoreWindowManager manager(m_container.get(), services());
        manager.createWindow();
        runContentSteps(clock);
        QPointer<AppStoreViewModel> model(manager.viewModel());
        QVERIFY(model);
        // The runtime is kept busy until the view model has gone.
        QSemaphore gate;
        m_tools.runtime().post([&gate] { gate.acquire(); });
        clock.runPending(); // the load asks the runtime for the configuration
        manager.cleanup();
        flushDeletes();
        QVERIFY(!model);
        gate.release();
        // The runtime answers one call at a time: once this one is back, so is the first.
        bool answered = false;
        m_config.printConfig().then(qApp, [&answered] { answered = true; });
        QTRY_VERIFY_WITH_TIMEOUT(answered, 10000);
        QCoreApplication::processEvents();
        clock.advance(1000);
        QCOMPARE(catalogRequests(), 0);
    }
};

TAVO_TEST_MAIN(StoreWindowTest)
#include "tst_storewindow.moc"
