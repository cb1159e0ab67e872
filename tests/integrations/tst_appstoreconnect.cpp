#include "BrowserHook.h"
#include "Controller/mcp/ToolRuntime.h"
#include "Controller/mcp/ToolServices.h"
#include "FakeScheduler.h"
#include "LogCapture.h"
#include "NotificationSpy.h"
#include "PipedreamStandin.h"
#include "StandinHttpServer.h"
#include "Platform/NotificationCenter.h"
#include "Platform/Store/ModelContainer.h"
#include "Platform/Store/ModelContext.h"
#include "TestMain.h"
#include "integrations/AppStoreInstaller.h"
#include "integrations/AppStoreViewModel.h"
#include "integrations/ApplicationActivation.h"
#include "integrations/PipedreamAPIService.h"
#include "integrations/PipedreamConnectService.h"
#include "mcp/MCPConfigManager.h"
#include "model/AIStepTransformer.h"
#include "model/SharedModelContainer.h"
#include "model/SwiftDataService.h"
#include "Controller/mcp/Notifications.h"
#include "account/Notifications.h"

#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <memory>

using Route = PipedreamStandin::Route;

namespace {
QString S(const char *text)
{
    return QString::fromUtf8(text);
}

const QString kUser = S("user-1");
const QString kMcpBase = S("https://mcp.tavo.invalid");
const QString kAwaiting = S("Please complete the account connection in your browser. We'll verify your connection automatically.");
const QString kNotCompleted = S("Authentication not completed yet. Please complete the process in your browser.");
}

// Installing, connecting in the browser, verifying and uninstalling an app (a store surface's
// AppStoreInstaller), against the platform stand-in, a fake browser and virtual time for the
// 30 s checks.
class AppStoreConnectTest : public QObject {
    Q_OBJECT
    // The tool runtime, the configuration writer and the activation relay, as the program's
    // root makes them; they outlive every store below.
    ToolServices m_tools;
    MCPConfigManager m_config{m_tools.runtime()};
    ApplicationActivation m_activation;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ModelContainer> m_store;
    std::unique_ptr<PipedreamStandin> m_platform;
    std::unique_ptr<FakeScheduler> m_clock;
    std::unique_ptr<PipedreamConnectService> m_connect;
    std::unique_ptr<ModelContext> m_context;
    std::unique_ptr<ModelContext> m_reader;
    std::unique_ptr<AppStoreViewModel> m_model;
    std::unique_ptr<BrowserHook> m_browser;
    std::unique_ptr<NotificationSpy> m_notes;
    bool m_completeInBrowser = true;
    AppStoreData *m_app = nullptr;
    // The signed-in user and the MCP server base the connect client is made with.
    QString m_user;
    QString m_base;

    PipedreamConfig config() const
    {
        PipedreamConfig c;
        c.apiHost = m_platform->baseUrl();
        c.connectPageHost = m_platform->baseUrl();
        c.clientId = m_platform->clientId();
        c.clientSecret = m_platform->clientSecret();
        c.projectId = m_platform->projectId();
        c.environment = m_platform->environment();
        c.mcpServerURL = m_base;
        return c;
    }

    // The surface's operations on one app.
    AppStoreInstaller &installer() const { return m_model->installer(); }
    // A store surface over the test's store, its first load done.
    void openStore()
    {
        m_model = std::make_unique<AppStoreViewModel>(
            m_context.get(), StoreServices{m_connect.get(), &m_config, &m_activation, nullptr}, nullptr, new PipedreamAPIService(m_platform->baseUrl() + S("/v1/apps"), m_platform->catalogKey()));
        m_clock->runPending();
        QVERIFY(QTest::qWaitFor([&] { return m_model->isInitialLoadComplete(); }, 20000));
    }
    // The app's row as stored, read through a context of the test's own.
    AppStoreData *storedApp(const QUuid &id)
    {
        m_reader = std::make_unique<ModelContext>(m_store.get());
        const auto rows = m_reader->fetch<AppStoreData>(Predicate::equal(S("id"), id));
        return rows.isEmpty() ? nullptr : rows.first();
    }
    // Runs an operation to its end.
    template <typename Op>
    void run(Op op)
    {
        bool done = false;
        op([&] { done = true; });
        QVERIFY(QTest::qWaitFor([&] { return done; }, 20000));
    }
    // The later main-queue turns (the notification is posted on one).
    void settle()
    {
        QTest::qWait(0);
        m_clock->runPending();
    }
    std::optional<QStringList> entryArgs(const QString &name)
    {
        const auto config = m_config.loadConfig();
        if (!config.ok() || !config.value().mcpServers.contains(name))
            return std::nullopt;
        return config.value().mcpServers.value(name).args;
    }
    void install()
    {
        run([&](auto done) { installer().toggleInstallation(m_app, done); });
    }
    void authenticate()
    {
        run([&](auto done) { installer().authenticatePendingApp(done); });
    }
    // Waits until a started check has answered (the row is no longer being verified).
    void waitVerified()
    {
        QVERIFY(QTest::qWaitFor([&] { return !m_app->isVerifyingAuth(); }, 20000));
        settle();
    }

    // The program started again with the connect client as it is configured now (the user, the
    // server base): the app's row is read back from the store.
    void restart()
    {
        m_model->databaseService()->context()->save();
        const QUuid id = m_app->id();
        m_model.reset();
        m_app = nullptr;
        m_connect = std::make_unique<PipedreamConnectService>(config(), [this] { return m_user; });
        openStore();
        m_app = m_model->databaseService()->fetchAppStoreItem(id);
        QVERIFY(m_app);
    }

    // Neither the verification delay passing nor a return to the program starts a check of the
    // accounts: the platform has seen no more than the checks counted before.
    void expectNoFurtherCheck(int checks)
    {
        m_clock->advance(3 * PendingAppConnections::kVerificationDelayMs);
        m_activation.announce();
        settle();
        QVERIFY(!m_app->isVerifyingAuth()); // a check would be under way from here on
        QTest::qWait(50);
        QCOMPARE(m_platform->count(Route::Accounts), checks);
    }

private Q_SLOTS:
    void initTestCase()
    {
        LogCapture::start();
        AIStepTransformer::registerTransformer();
    }
    void init()
    {
        LogCapture::clear();
        QFile::remove(m_config.configFilePath());
        QFile::remove(m_config.addedServersFilePath());
        m_user = kUser;
        m_base = kMcpBase;
        m_dir = std::make_unique<QTemporaryDir>();
        ModelConfiguration configuration;
        configuration.filePath = m_dir->filePath(S("default.store"));
        m_store = std::make_unique<ModelContainer>(ModelStore::schema(), configuration);
        m_platform = std::make_unique<PipedreamStandin>();
        QVERIFY(m_platform->start());
        m_platform->setCatalogSize(0);
        m_clock = std::make_unique<FakeScheduler>();
        m_connect = std::make_unique<PipedreamConnectService>(config(), [this] { return m_user; });
        m_context = std::make_unique<ModelContext>(m_store.get());
        openStore();

        m_app = new AppStoreData(QUuid::createUuid(), S("app_slack"), S("Slack"), S("Slack Technologies"), S("Team chat"), QString(),
                                 std::nullopt, S("Free"), 4.0, AppCategory::Communication, false, false,
                                 QDateTime::currentDateTimeUtc(), 0, std::nullopt, false, false, false, false, std::nullopt);
        m_model->databaseService()->context()->insert(m_app);

        m_completeInBrowser = true;
        m_browser = std::make_unique<BrowserHook>();
        m_browser->onPage = [this](const QUrl &url, const QByteArray &body) {
            if (m_completeInBrowser && url.path() == QLatin1String("/_static/connect.html"))
                m_browser->submitForm(m_platform->completionUrl(), PipedreamStandin::completionForm(body));
        };
        m_notes = std::make_unique<NotificationSpy>();
    }
    void cleanup()
    {
        m_notes.reset();
        m_browser.reset();
        m_model.reset();
        m_reader.reset();
        m_context.reset();
        m_connect.reset();
        m_clock.reset();
        m_platform.reset();
        m_store.reset();
        m_dir.reset();
    }

    // The road of a new connection: the popup, the browser, the return to the application.
    void installAndConnectInTheBrowser()
    {
        install();
        QVERIFY(m_app->isInstalled() && !m_app->mcpConnected() && !m_app->mcpInstalled());
        QVERIFY(installer().showAuthPopup());
        QCOMPARE(installer().appPendingAuth(), m_app);
        QVERIFY(installer().hasAuthObserver());
        QVERIFY(installer().appsCurrentlyInstalling().isEmpty());
        QCOMPARE(m_model->installedApps(), QList<AppStoreData *>{m_app});
        QCOMPARE(LogCapture::count(S("App installation tracked: Slack")), 1);

        authenticate();
        QVERIFY(!installer().showAuthPopup());
        QCOMPARE(installer().appPendingAuth(), nullptr);
        QVERIFY(!installer().isProcessingAuth());
        QCOMPARE(installer().appsAwaitingAuth(), QSet<QUuid>{m_app->id()});
        QCOMPARE(m_model->errorMessage(), kAwaiting);
        QCOMPARE(m_browser->opened().size(), 1);
        QVERIFY(QTest::qWaitFor([&] { return m_platform->isConnected(kUser, S("slack")); }, 20000));
        // A second press after the popup closed finds no pending app.
        authenticate();
        QCOMPARE(m_browser->opened().size(), 1);
        QCOMPARE(LogCapture::count(S("App authentication tracked: Slack - action: started ")), 1);

        m_activation.announce();
        settle();
        QVERIFY(QTest::qWaitFor([&] { return m_app->mcpInstalled(); }, 20000));
        settle();
        QVERIFY(m_app->isAuthenticated() && m_app->mcpConnected() && !m_app->isVerifyingAuth());
        QCOMPARE(m_model->errorMessage(), S("Slack has been successfully authenticated!"));
        QVERIFY(installer().appsAwaitingAuth().isEmpty());
        QVERIFY(!installer().hasAuthObserver());
        QCOMPARE(entryArgs(S("Slack")), (QStringList{kMcpBase + S("/user-1/slack"), S("--transport"), S("sse-first")}));
        QCOMPARE(m_notes->count(McpNotifications::MCPConfigChanged), 1);
        QCOMPARE(LogCapture::count(S("App authentication tracked: Slack - action: success")), 1);

        // The timed checks find the app connected before: nothing more happens.
        const int checks = m_platform->count(Route::Accounts);
        m_clock->advance(PendingAppConnections::kVerificationDelayMs);
        waitVerified();
        QCOMPARE(m_platform->count(Route::Accounts), checks + 1);
        m_clock->advance(PendingAppConnections::kVerificationDelayMs);
        settle();
        QCOMPARE(m_platform->count(Route::Accounts), checks + 1);
        QCOMPARE(m_notes->count(McpNotifications::MCPConfigChanged), 1);
        QCOMPARE(LogCapture::count(S("action: success")), 1);
        QCOMPARE(m_model->errorMessage(), S("Slack has been successfully authenticated!"));

        // Uninstalling removes the account, the flags and the entry, and tells the tool runtime,
        // which stops the app's server.
        run([&](auto done) { installer().uninstallApp(m_app, done); });
        QVERIFY(!m_app->isInstalled() && !m_app->mcpInstalled() && !m_app->mcpConnected() && !m_app->isAuthenticated());
        QCOMPARE(entryArgs(S("Slack")), std::nullopt);
        QVERIFY(!m_platform->isConnected(kUser, S("slack")));
        QVERIFY(m_model->installedApps().isEmpty());
        QCOMPARE(m_model->errorMessage(), std::nullopt);
        settle();
        QCOMPARE(m_notes->count(McpNotifications::MCPConfigChanged), 2);
    }

    // A user who has not finished in the browser is told so at 30 s and at 60 s; a later
    // activation finds the connection.
    void timedChecksWhileTheBrowserIsNotDone()
    {
        m_completeInBrowser = false;
        install();
        authenticate();
        const int checks = m_platform->count(Route::Accounts);
        m_clock->advance(PendingAppConnections::kVerificationDelayMs - 1);
        settle();
        QCOMPARE(m_platform->count(Route::Accounts), checks);
        m_clock->advance(1);
        waitVerified();
        QCOMPARE(m_platform->count(Route::Accounts), checks + 1);
        QCOMPARE(m_model->errorMessage(), kNotCompleted);
        m_model->setErrorMessage(std::nullopt);
        m_clock->advance(PendingAppConnections::kVerificationDelayMs);
        waitVerified();
        QCOMPARE(m_platform->count(Route::Accounts), checks + 2);
        QCOMPARE(m_model->errorMessage(), kNotCompleted);
        QCOMPARE(installer().appsAwaitingAuth(), QSet<QUuid>{m_app->id()});
        // The timed checks are over.
        m_platform->addAccount(kUser, S("slack"), S("Slack"));
        m_clock->advance(10 * PendingAppConnections::kVerificationDelayMs);
        settle();
        QCOMPARE(m_platform->count(Route::Accounts), checks + 2);
        QVERIFY(!m_app->isAuthenticated());
        QCOMPARE(m_notes->count(McpNotifications::MCPConfigChanged), 0);

        m_activation.announce();
        settle();
        QVERIFY(QTest::qWaitFor([&] { return m_app->mcpInstalled(); }, 20000));
        settle();
        QVERIFY(m_app->isAuthenticated());
        QVERIFY(entryArgs(S("Slack")).has_value());
        QCOMPARE(m_notes->count(McpNotifications::MCPConfigChanged), 1);
        // Activations after the last awaited app was found check nothing.
        m_activation.announce();
        settle();
        QCOMPARE(m_platform->count(Route::Accounts), checks + 3);
    }

    // A configuration that cannot be written after a verified connection: the app is
    // connected without its entry, no longer awaited, and the tool runtime is told anyway.
    void entryThatCannotBeWritten()
    {
        install();
        authenticate();
        QVERIFY(QTest::qWaitFor([&] { return m_platform->isConnected(kUser, S("slack")); }, 20000));
        const QString path = m_config.configFilePath();
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir().mkpath(path)); // a folder where the file belongs
        // Gone on every way out, or every later case would find no configuration.
        auto folder = qScopeGuard([path] { QDir().rmdir(path); });
        m_activation.announce();
        settle();
        QVERIFY(QTest::qWaitFor([&] { return installer().appsAwaitingAuth().isEmpty(); }, 20000));
        settle();
        folder.dismiss();
        QVERIFY(QDir().rmdir(path));
        QVERIFY(m_app->isAuthenticated() && m_app->mcpConnected() && !m_app->mcpInstalled());
        QVERIFY2(m_model->errorMessage().value_or(QString()).startsWith(S("Authentication successful but failed to add MCP server: ")),
                 qPrintable(m_model->errorMessage().value_or(QString())));
        QCOMPARE(m_notes->count(McpNotifications::MCPConfigChanged), 1);
    }

    // A connect link that cannot be made opens nothing: the store says why and waits for no
    // connection, so no "not completed" text follows.
    void connectLinkThatCannotBeMade_data()
    {
        QTest::addColumn<bool>("fromCard");
        QTest::newRow("popup") << false;
        QTest::newRow("card") << true;
    }
    void connectLinkThatCannotBeMade()
    {
        QFETCH(bool, fromCard);
        install();
        m_platform->queueReply(Route::ConnectToken, PipedreamStandin::reply(500, "{}"));
        if (fromCard) {
            installer().cancelAuthentication();
            run([&](auto done) { installer().connectInstalledApp(m_app, done); });
        } else {
            authenticate();
        }
        const QString failure = m_connect->errorMessage().value_or(QString());
        QVERIFY2(failure.startsWith(S("Failed to generate connect link: ")), qPrintable(failure));
        QCOMPARE(m_model->errorMessage(), failure);
        QVERIFY(m_browser->opened().isEmpty());
        QVERIFY(installer().appsAwaitingAuth().isEmpty());
        QVERIFY(!installer().isProcessingAuth());
        QVERIFY(installer().appsCurrentlyInstalling().isEmpty());
        expectNoFurtherCheck(m_platform->count(Route::Accounts));
        QCOMPARE(m_model->errorMessage(), failure);
    }

    // An account connected before the install (or kept through an uninstall of the entry
    // alone) gets its server entry from the install; an entry that is there stays untouched.
    void installOfAConnectedAppWritesAMissingEntry()
    {
        m_platform->addAccount(kUser, S("slack"), S("Slack"));
        install();
        QVERIFY(m_app->isInstalled() && m_app->mcpConnected() && m_app->mcpInstalled());
        QVERIFY(!installer().showAuthPopup());
        QCOMPARE(m_model->errorMessage(), std::nullopt);
        QCOMPARE(entryArgs(S("Slack")), (QStringList{kMcpBase + S("/user-1/slack"), S("--transport"), S("sse-first")}));
        settle();
        QCOMPARE(m_notes->count(McpNotifications::MCPConfigChanged), 1);

        // A second click uninstalls the entry only (and tells the tool runtime); the next
        // install puts it back.
        install();
        QVERIFY(!m_app->isInstalled() && !m_app->mcpInstalled());
        QCOMPARE(entryArgs(S("Slack")), std::nullopt);
        settle();
        QCOMPARE(m_notes->count(McpNotifications::MCPConfigChanged), 2);
        install();
        QVERIFY(m_app->isInstalled() && m_app->mcpInstalled());
        QVERIFY(entryArgs(S("Slack")).has_value());
        settle();
        QCOMPARE(m_notes->count(McpNotifications::MCPConfigChanged), 3);

        // With the entry in place nothing is written and no one is told.
        m_app->setIsInstalled(false);
        QVERIFY(m_config.addServerNow(S("Slack"), S("https://elsewhere.invalid/x")).ok());
        install();
        QCOMPARE(entryArgs(S("Slack")).value().first(), S("https://elsewhere.invalid/x"));
        settle();
        QCOMPARE(m_notes->count(McpNotifications::MCPConfigChanged), 3);
    }

    // An uninstall asked for while the install still checks the connection waits for it: the
    // install's entry is not written back after the uninstall removed it.
    void uninstallDuringAnInstallWaitsForIt()
    {
        m_platform->addAccount(kUser, S("slack"), S("Slack"));
        bool installed = false;
        bool uninstalled = false;
        installer().toggleInstallation(m_app, [&] { installed = true; });
        installer().uninstallApp(m_app, [&] { uninstalled = installed; });
        QVERIFY(QTest::qWaitFor([&] { return uninstalled; }, 20000));
        settle();
        QVERIFY(!m_app->isInstalled() && !m_app->mcpInstalled() && !m_app->mcpConnected());
        QCOMPARE(entryArgs(S("Slack")), std::nullopt);
        QVERIFY(m_model->installedApps().isEmpty());
        QVERIFY(installer().appsCurrentlyInstalling().isEmpty());
    }

    // Closing the store after "Authenticate" loses no check: the connection completed in the
    // browser becomes an entry at the 30 s check, and a store opened meanwhile shows the wait.
    void checksOutliveTheStoreThatStartedThem()
    {
        install();
        authenticate();
        QVERIFY(QTest::qWaitFor([&] { return m_platform->isConnected(kUser, S("slack")); }, 20000));
        const QUuid id = m_app->id();
        m_model.reset(); // the overlay closed; its rows go with it
        m_app = nullptr;
        openStore();
        QCOMPARE(installer().appsAwaitingAuth(), QSet<QUuid>{id});
        m_clock->advance(PendingAppConnections::kVerificationDelayMs);
        // The entry is in the file before its answer reaches the main thread, where the row's
        // flags are set and the wait ends: waiting for the file alone would race that answer.
        QVERIFY(QTest::qWaitFor([&] { return installer().appsAwaitingAuth().isEmpty(); }, 20000));
        settle();
        QVERIFY(entryArgs(S("Slack")).has_value());
        AppStoreData *row = m_model->databaseService()->fetchAppStoreItem(id);
        QVERIFY(row->isAuthenticated() && row->mcpConnected() && row->mcpInstalled());
        QCOMPARE(m_model->installedApps(), QList<AppStoreData *>{row});
        QCOMPARE(m_model->errorMessage(), S("Slack has been successfully authenticated!"));
        QVERIFY(installer().appsAwaitingAuth().isEmpty());
        QCOMPARE(m_notes->count(McpNotifications::MCPConfigChanged), 1);
    }

    // The waits belong to the signed-in user: after sign-out no check runs.
    void signOutEndsTheWaits()
    {
        m_completeInBrowser = false;
        install();
        authenticate();
        QCOMPARE(installer().appsAwaitingAuth(), QSet<QUuid>{m_app->id()});
        const int checks = m_platform->count(Route::Accounts);
        NotificationCenter::defaultCenter().post(AccountNotifications::logoutCompleted);
        QVERIFY(installer().appsAwaitingAuth().isEmpty());
        QVERIFY(!installer().hasAuthObserver());
        expectNoFurtherCheck(checks);
    }

    // Closing the store while the platform removes the account still uninstalls locally.
    void storeClosedDuringAnUninstallStillUninstalls()
    {
        m_platform->addAccount(kUser, S("slack"), S("Slack"));
        install();
        QVERIFY(entryArgs(S("Slack")).has_value());
        m_app->setIsAuthenticated(true);
        const QUuid id = m_app->id();
        bool done = false;
        installer().uninstallApp(m_app, [&done] { done = true; });
        m_model.reset();
        m_app = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return !entryArgs(S("Slack")).has_value(); }, 20000));
        QVERIFY(!m_platform->isConnected(kUser, S("slack")));
        const AppStoreData *row = storedApp(id);
        QVERIFY(row && !row->isInstalled() && !row->mcpInstalled() && !row->isAuthenticated());
        QVERIFY(!done);
    }

    // An entry of the same name written by hand (its own command and env) is not the store's:
    // neither uninstall path removes it.
    // An entry written by hand under the app's name stays: another command, another address
    // (another server, another app, a deeper path), other arguments or an env.
    void uninstallKeepsAHandWrittenEntry_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QJsonObject>("env"); // empty: none
        QTest::addColumn<bool>("fromCard");
        const QStringList local{S("-y"), S("slack-mcp")};
        const QJsonObject token{{S("SLACK_TOKEN"), S("xoxb-1")}};
        const auto remote = [](const QString &url) { return QStringList{url, S("--transport"), S("sse-first")}; };
        QTest::newRow("another command") << S("npx") << local << token << false;
        QTest::newRow("another command, second click") << S("npx") << local << token << true;
        QTest::newRow("another server") << S("mcp-remote") << remote(S("https://mcp.example.org/user-1/slack")) << QJsonObject() << false;
        QTest::newRow("another app") << S("mcp-remote") << remote(kMcpBase + S("/user-1/notion")) << QJsonObject() << false;
        QTest::newRow("a deeper path") << S("mcp-remote") << remote(kMcpBase + S("/team/user-1/slack")) << QJsonObject() << true;
        QTest::newRow("a query") << S("mcp-remote") << remote(kMcpBase + S("/user-1?x=1/slack")) << QJsonObject() << false;
        QTest::newRow("more arguments") << S("mcp-remote") << (remote(kMcpBase + S("/user-2/slack")) << S("--header") << S("X-Team: 1"))
                                        << QJsonObject() << false;
        QTest::newRow("the store's address with an env") << S("mcp-remote") << remote(kMcpBase + S("/user-2/slack")) << token << true;
    }
    void uninstallKeepsAHandWrittenEntry()
    {
        QFETCH(QString, command);
        QFETCH(QStringList, args);
        QFETCH(QJsonObject, env);
        QFETCH(bool, fromCard);
        auto config = m_config.loadConfig();
        QVERIFY(config.ok());
        MCPConfig edited = config.value();
        const std::optional<QJsonObject> written = env.isEmpty() ? std::nullopt : std::optional(env);
        edited.mcpServers.insert(S("Slack"), MCPServerConfig{command, args, written});
        QVERIFY(m_config.writeConfig(edited, m_config.configFilePath()).ok());
        install();
        QVERIFY(m_app->mcpInstalled());
        if (fromCard)
            install();
        else
            run([&](auto done) { installer().uninstallApp(m_app, done); });
        QVERIFY(!m_app->isInstalled());
        const MCPServerConfig kept = m_config.loadConfig().value().mcpServers.value(S("Slack"));
        QCOMPARE(kept.command, command);
        QCOMPARE(kept.args, args);
        QCOMPARE(kept.env, written);
    }

    // The entry the store wrote is its own whoever is signed in now and whatever the server
    // base: the store recorded what it wrote. An entry written before records were kept is
    // still known by its address.
    void uninstallRemovesTheEntryTheStoreWrote_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("base");
        QTest::addColumn<bool>("recorded");
        QTest::addColumn<bool>("fromCard");
        QTest::newRow("another sign-in") << S("user-2") << kMcpBase << true << false;
        QTest::newRow("another sign-in, second click") << S("user-2") << kMcpBase << true << true;
        QTest::newRow("another server base") << kUser << S("https://mcp2.tavo.invalid") << true << false;
        QTest::newRow("written before records were kept") << kUser << kMcpBase << false << false;
        // Not in the record (an earlier build wrote it, or the record went with another
        // sign-in's uninstall): the address is the store's for the app, whoever's id it holds.
        QTest::newRow("another sign-in, not recorded") << S("user-2") << kMcpBase << false << false;
        QTest::newRow("another sign-in, not recorded, second click") << S("user-2") << kMcpBase << false << true;
        QTest::newRow("signed out, not recorded") << QString() << kMcpBase << false << false;
    }
    void uninstallRemovesTheEntryTheStoreWrote()
    {
        QFETCH(QString, user);
        QFETCH(QString, base);
        QFETCH(bool, recorded);
        QFETCH(bool, fromCard);
        m_platform->addAccount(kUser, S("slack"), S("Slack"));
        install();
        QCOMPARE(entryArgs(S("Slack")), (QStringList{kMcpBase + S("/user-1/slack"), S("--transport"), S("sse-first")}));
        if (!recorded)
            QVERIFY(QFile::remove(m_config.addedServersFilePath()));
        m_user = user;
        m_base = base;
        restart();
        if (fromCard)
            install();
        else
            run([&](auto done) { installer().uninstallApp(m_app, done); });
        QVERIFY(!m_app->isInstalled());
        QCOMPARE(entryArgs(S("Slack")), std::nullopt);
        QCOMPARE(m_model->errorMessage(), std::nullopt);
    }

    // An app uninstalled while the popup for it is up (its install still ran, or another
    // surface uninstalled it): the popup goes, and "Authenticate" connects nothing.
    void anUninstalledAppIsNotConnected_data()
    {
        QTest::addColumn<bool>("elsewhere");
        QTest::newRow("uninstalled during its install") << false;
        QTest::newRow("uninstalled from another surface") << true;
    }
    void anUninstalledAppIsNotConnected()
    {
        QFETCH(bool, elsewhere);
        if (elsewhere) {
            install();
            QVERIFY(installer().showAuthPopup());
            m_model->databaseService()->context()->save();
            // The second click of the other surface's card.
            AppStoreViewModel other(m_context.get(), StoreServices{m_connect.get(), &m_config, &m_activation, nullptr}, nullptr,
                                    new PipedreamAPIService(m_platform->baseUrl() + S("/v1/apps"), m_platform->catalogKey()));
            AppStoreData *there = other.databaseService()->fetchAppStoreItem(m_app->id());
            QVERIFY(there && there->isInstalled());
            run([&](auto done) { other.installer().toggleInstallation(there, done); });
            QVERIFY(!there->isInstalled());
        } else {
            bool installed = false;
            bool uninstalled = false;
            installer().toggleInstallation(m_app, [&] { installed = true; });
            installer().uninstallApp(m_app, [&] { uninstalled = installed; });
            QVERIFY(QTest::qWaitFor([&] { return uninstalled; }, 20000));
            QVERIFY(!m_app->isInstalled());
            QVERIFY(!installer().showAuthPopup());
            QCOMPARE(installer().appPendingAuth(), nullptr);
        }
        authenticate();
        QVERIFY(!installer().showAuthPopup());
        QCOMPARE(installer().appPendingAuth(), nullptr);
        QVERIFY(m_browser->opened().isEmpty());
        QVERIFY(installer().appsAwaitingAuth().isEmpty());
        QCOMPARE(m_platform->count(Route::ConnectToken), 0);
    }

    // A check the platform answers only after sign-out writes nothing from that answer: not the
    // row's connection, not an entry.
    void aCheckAnsweredAfterSignOutWritesNothing_data()
    {
        QTest::addColumn<bool>("timed");
        QTest::newRow("the install's check") << false;
        QTest::newRow("a timed check") << true;
    }
    void aCheckAnsweredAfterSignOutWritesNothing()
    {
        QFETCH(bool, timed);
        const QByteArray connected = R"({"page_info":{"total_count":1,"count":1},"data":[]})";
        StandinHttpServer::Reply late = PipedreamStandin::reply(200, connected);
        late.delayMs = 1500;
        bool done = false;
        if (timed) {
            m_completeInBrowser = false;
            install();
            authenticate();
            m_platform->queueReply(Route::Accounts, late);
            const int checks = m_platform->count(Route::Accounts);
            m_clock->advance(PendingAppConnections::kVerificationDelayMs);
            QVERIFY(QTest::qWaitFor([&] { return m_platform->count(Route::Accounts) > checks; }, 20000));
            NotificationCenter::defaultCenter().post(AccountNotifications::logoutCompleted);
            QVERIFY(QTest::qWaitFor([&] { return !m_app->isVerifyingAuth(); }, 20000));
        } else {
            m_platform->queueReply(Route::Accounts, late);
            installer().toggleInstallation(m_app, [&] { done = true; });
            QVERIFY(QTest::qWaitFor([&] { return m_platform->count(Route::Accounts) > 0; }, 20000));
            NotificationCenter::defaultCenter().post(AccountNotifications::logoutCompleted);
            QVERIFY(QTest::qWaitFor([&] { return done; }, 20000));
            QVERIFY(installer().appsCurrentlyInstalling().isEmpty());
        }
        settle();
        QVERIFY(!m_app->isAuthenticated() && !m_app->mcpConnected() && !m_app->mcpInstalled());
        QCOMPARE(entryArgs(S("Slack")), std::nullopt);
        QCOMPARE(m_notes->count(McpNotifications::MCPConfigChanged), 0);
    }

    // A sign-out while a return to the program checks the awaited apps one after another ends
    // that pass: the apps after the one out were the earlier user's, and none is checked.
    void aSignOutEndsAPassOverAwaitedApps()
    {
        m_completeInBrowser = false;
        auto *notion = new AppStoreData(QUuid::createUuid(), S("app_notion"), S("Notion"), S("Notion Labs"), S("Notes"), QString(),
                                        std::nullopt, S("Free"), 4.0, AppCategory::Productivity, false, false,
                                        QDateTime::currentDateTimeUtc(), 0, std::nullopt, false, false, false, false, std::nullopt);
        m_model->databaseService()->context()->insert(notion);
        for (AppStoreData *app : {m_app, notion}) {
            run([&](auto done) { installer().toggleInstallation(app, done); });
            authenticate();
        }
        QCOMPARE(installer().appsAwaitingAuth().size(), 2);
        // Both are connected by now; the first check's answer comes late.
        m_platform->addAccount(kUser, S("slack"), S("Slack"));
        m_platform->addAccount(kUser, S("notion"), S("Notion"));
        StandinHttpServer::Reply late = PipedreamStandin::reply(200, R"({"page_info":{"total_count":1,"count":1},"data":[]})");
        late.delayMs = 1500;
        m_platform->queueReply(Route::Accounts, late);
        const int checks = m_platform->count(Route::Accounts);
        m_activation.announce();
        settle();
        QVERIFY(QTest::qWaitFor([&] { return m_platform->count(Route::Accounts) > checks; }, 20000));
        NotificationCenter::defaultCenter().post(AccountNotifications::logoutCompleted);
        QVERIFY(QTest::qWaitFor([&] { return !m_app->isVerifyingAuth() && !notion->isVerifyingAuth(); }, 20000));
        settle();
        QTest::qWait(200);
        QCOMPARE(m_platform->count(Route::Accounts), checks + 1);
        QVERIFY(!m_app->isAuthenticated() && !notion->isAuthenticated());
        QCOMPARE(entryArgs(S("Slack")), std::nullopt);
        QCOMPARE(entryArgs(S("Notion")), std::nullopt);
    }

    // A stored row whose slug is "..": its connection gets no entry (the address would name
    // another path of the host).
    void aDotSlugNamesNoServer()
    {
        m_app->setAppSlug(S(".."));
        m_platform->addAccount(kUser, S(".."), S("Slack"));
        install();
        QCOMPARE(entryArgs(S("Slack")), std::nullopt);
        QVERIFY(!m_app->mcpInstalled());
        QCOMPARE(m_model->errorMessage(), S("Failed to install app: The app's slug \"..\" cannot name its server address"));
    }

    // The store closed while the tool runtime still works on an install or an uninstall: the
    // answer finds no view model and is dropped, and the program goes on.
    void storeClosedDuringAnOperation_data()
    {
        QTest::addColumn<bool>("installed");
        QTest::newRow("install") << false;
        QTest::newRow("uninstall") << true;
    }
    void storeClosedDuringAnOperation()
    {
        QFETCH(bool, installed);
        m_app->setIsInstalled(installed);
        // The runtime is kept busy until the view model has gone.
        QSemaphore gate;
        m_tools.runtime().post([&gate] { gate.acquire(); });
        // Released on every way out: a runtime left waiting would hang every later case.
        auto opened = qScopeGuard([&gate] { gate.release(); });
        bool done = false;
        installer().toggleInstallation(m_app, [&done] { done = true; });
        QCOMPARE(installer().appsCurrentlyInstalling(), QSet<QUuid>{m_app->id()});
        m_model.reset();
        opened.dismiss();
        gate.release();
        // The runtime answers one call at a time: once this one is back, so is the first.
        bool answered = false;
        m_config.printConfig().then(qApp, [&answered] { answered = true; });
        QVERIFY(QTest::qWaitFor([&] { return answered; }, 20000));
        settle();
        QVERIFY(!done);
    }
};

TAVO_TEST_MAIN(AppStoreConnectTest)
#include "tst_appstoreconnect.moc"
