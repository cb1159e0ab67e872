#include "AssistantStandin.h"
#include "BrowserHook.h"
#include "McpEndpointStandin.h"
#include "McpTestSupport.h"
#include "NpmProgram.h"
#include "PipedreamStandin.h"
#include "Platform/Log.h"
#include "Platform/Store/ModelContainer.h"
#include "Platform/Store/ModelContext.h"
#include "QueryRecorder.h"
#include "TestMain.h"
#include "Controller/mcp/MCPClientManager.h"
#include "Controller/mcp/ToolRepository.h"
#include "Controller/mcp/ToolServices.h"
#include "Controller/session/ControlManager.h"
#include "Controller/session/McpSessionToolRuntime.h"
#include "Controller/session/Session.h"
#include "Controller/session/SessionManager.h"
#include "integrations/AppStoreInstaller.h"
#include "integrations/AppStoreViewModel.h"
#include "integrations/ApplicationActivation.h"
#include "integrations/PipedreamAPIService.h"
#include "integrations/PipedreamConnectService.h"
#include "mcp/MCPConfigManager.h"
#include "model/AIStepTransformer.h"
#include "model/SharedModelContainer.h"
#include "model/SwiftDataService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

using namespace McpTestSupport;

// A user connects an app in the store and the assistant uses its tools: the store's install
// and browser connection against the platform stand-in, the server entry it writes, the tool
// runtime's reload, and a query whose tool call runs through the real mcp-remote proxy to
// server-everything (SSE mode) behind the stand-in of the per-user MCP endpoints.
class AppConnectEndToEndTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Log lines go to a sink that drops them, so the run's output holds only test results.
    void initTestCase() { Log::setSink([](const QString &) {}); }

    void connectedAppServesTheAssistant()
    {
        // The server-everything script must be on disk; the message says what provides it.
        TAVO_REQUIRE(QFile::exists(serverEverything()), QStringLiteral("the npm test programs (run the test command)"));
        AIStepTransformer::registerTransformer();

        // The app's MCP server, reached only through the endpoint of a connected account.
        PipedreamStandin platform;
        QVERIFY(platform.start());
        NpmProgram sse;
        // The program takes its port from the PORT variable, so a free port is picked and passed
        // in a copy of the system environment.
        const quint16 ssePort = freePort();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PORT"), QString::number(ssePort));
        QVERIFY(sse.startProgram(node(), {serverEverything(), QStringLiteral("sse")}, env));
        QVERIFY(sse.waitForOutput(QStringLiteral("Server is running on port")));
        // Forwarding is gated by platform.isConnected for the requested user and slug, so the
        // app's server is reachable only after the browser step connects user-7 to "everything".
        McpEndpointStandin endpoints(ssePort, [&](const QString &user, const QString &slug) { return platform.isConnected(user, slug); });
        QVERIFY(endpoints.start());

        // The tool runtime and the store's services, as the program's root makes them.
        ToolServices toolServices;
        MCPConfigManager mcpConfig(toolServices.runtime());
        ApplicationActivation activation;

        // Start-up of the tool runtime with no servers yet.
        QVERIFY(QDir().mkpath(QFileInfo(mcpConfig.configFilePath()).path()));
        QFile config(mcpConfig.configFilePath());
        QVERIFY(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
        config.write("{\"McpServers\": {}}");
        config.close();
        await(toolServices.tools().initialize());

        // The store with one catalog app.
        platform.setCatalogSize(1);
        platform.setCatalogEntry(0, QJsonObject{{QStringLiteral("id"), QStringLiteral("app_evry")}, {QStringLiteral("name_slug"), QStringLiteral("everything")},
                                                {QStringLiteral("name"), QStringLiteral("Everything")}, {QStringLiteral("auth_type"), QStringLiteral("oauth")},
                                                {QStringLiteral("description"), QStringLiteral("Every MCP feature.")},
                                                {QStringLiteral("img_src"), QStringLiteral("https://assets.invalid/everything.png")},
                                                {QStringLiteral("custom_fields_json"), QStringLiteral("[]")},
                                                {QStringLiteral("categories"), QJsonArray{QStringLiteral("Developer Tools")}},
                                                {QStringLiteral("featured_weight"), 0}});
        QTemporaryDir dir;
        ModelConfiguration configuration;
        configuration.filePath = dir.filePath(QStringLiteral("default.store"));
        ModelContainer store(ModelStore::schema(), configuration);
        ModelContext context(&store);
        PipedreamConfig c;
        c.apiHost = c.connectPageHost = platform.baseUrl();
        c.clientId = platform.clientId();
        c.clientSecret = platform.clientSecret();
        c.projectId = platform.projectId();
        c.environment = platform.environment();
        c.mcpServerURL = endpoints.baseUrl();
        // The user provider always answers "user-7", the id the connection checks and the endpoint
        // path use.
        PipedreamConnectService connect(c, [] { return QStringLiteral("user-7"); });
        auto model = std::make_unique<AppStoreViewModel>(
            &context, StoreServices{&connect, &mcpConfig, &activation, nullptr}, nullptr, new PipedreamAPIService(platform.baseUrl() + QStringLiteral("/v1/apps"), platform.catalogKey()));
        // The view model starts its catalog load on its own; this wait ends once the one catalog
        // app is listed.
        QTRY_VERIFY_WITH_TIMEOUT(model->isInitialLoadComplete(), 20000);
        QCOMPARE(model->allApps().size(), 1);
        AppStoreData *app = model->allApps().first();

        // Install, "Authenticate", the browser, back to the application.
        BrowserHook browser;
        // Plays the user in the browser: when the connect page opens, its form is submitted to the
        // platform's completion URL, which marks the account connected.
        browser.onPage = [&](const QUrl &url, const QByteArray &body) {
            if (url.path() == QLatin1String("/_static/connect.html"))
                browser.submitForm(platform.completionUrl(), PipedreamStandin::completionForm(body));
        };
        // The account is not connected yet, so the install raises the auth popup, and
        // authenticatePendingApp opens the connect page.
        model->toggleInstallation(app);
        QTRY_VERIFY_WITH_TIMEOUT(model->showAuthPopup(), 20000);
        model->authenticatePendingApp();
        QTRY_VERIFY_WITH_TIMEOUT(platform.isConnected(QStringLiteral("user-7"), QStringLiteral("everything")), 20000);
        // The return to the application starts the account check that sets mcpInstalled and writes
        // the server entry.
        activation.announce();
        QTRY_VERIFY_WITH_TIMEOUT(app->mcpInstalled(), 20000);
        QCOMPARE(model->errorMessage(), QStringLiteral("Everything has been successfully authenticated!"));
        // The runtime reloads after the entry is written; polling availableClientNames waits for
        // that reload instead of relying on its timing.
        QTRY_VERIFY_WITH_TIMEOUT(await(toolServices.tools().availableClientNames()).contains(QStringLiteral("Everything")), 20000);

        // Child processes before the query; the app's proxy adds to this list, and the uninstall
        // must bring it back to exactly this.
        const QList<qint64> programsBeforeTheApp = descendants();

        // The assistant asks for the app's tools and calls one.
        AssistantStandin service;
        QVERIFY(service.start() > 0);
        qputenv("TAVO_ASSISTANT_SOCKET_URL", service.url().toString().toUtf8());
        {
            McpSessionToolRuntime toolRuntime(toolServices.clients(), toolServices.tools());
            ControlManager control(&toolRuntime);
            const QString id = control.createSession(std::nullopt, QStringLiteral("tok"));
            Session *session = control.sessionManager()->session(id);
            QTRY_VERIFY_WITH_TIMEOUT(session->isReady(), 10000);
            // First reply: the assistant selects the Everything client and issues one tool call,
            // C1, to echo-_-Everything; the session runs it through the proxy and returns the
            // result.
            service.queueReply({AssistantStandin::text(QStringLiteral("MCP_REQUEST:{\"output\":\"trivial\",\"selected_clients\":[\"Everything\"]}")),
                                AssistantStandin::text(QStringLiteral("[{\"toolcall\":[{\"id\":\"C1\",\"name\":\"echo-_-Everything\",\"args\":{\"message\":\"from the store\"}}]}]")),
                                AssistantStandin::text(QStringLiteral("END_OF_MESSAGE"))});
            // Second reply answers the tool result and ends the query, which the recorder logs as
            // the "out:done" event.
            service.queueReply({AssistantStandin::text(QStringLiteral("[{\"a\":\"ST_OF_MSG_STRdoneED_OF_MSG_STR\"},{\"x\":0}]")),
                                AssistantStandin::text(QStringLiteral("END_OF_MESSAGE"))});
            QueryRecorder rec;
            control.processCommand(QStringLiteral("use the app"), id, false, rec.callbacks(), rec.onFinished());
            QTRY_COMPARE_WITH_TIMEOUT(rec.finished, 1, 90000);
            QCOMPARE(rec.events, (QStringList{"out:TOOL_CALL_START:echo-_-Everything", "out:done", "end"}));
            // The registertool message sent to the assistant must list the app's tool; on failure
            // the whole tool list is printed.
            const QJsonObject tools = service.json(0, QStringLiteral("registertool")).first().value(QStringLiteral("available_tools")).toObject();
            QVERIFY2(tools.contains(QStringLiteral("echo-_-Everything")), qPrintable(QJsonDocument(tools).toJson()));
            // Exactly one response, the echo server's answer to C1, proving the call reached
            // server-everything.
            const QJsonArray responses = service.json(0, QStringLiteral("tool")).first().value(QStringLiteral("toolcall_responses")).toArray();
            QCOMPARE(responses.size(), 1);
            QCOMPARE(responses.at(0).toObject().value(QStringLiteral("content")).toString(), QStringLiteral("Echo: from the store"));
            // The request passed through the per-user endpoint rather than straight to the SSE
            // port.
            QVERIFY(endpoints.endpointRequests().contains(QStringLiteral("user-7/everything")));

            // Uninstalling the app stops its proxy at once: the assistant's next call on it
            // reaches nothing, and the app's account is no longer used.
            QVERIFY(descendants() != programsBeforeTheApp);
            bool uninstalled = false;
            model->installer().uninstallApp(app, [&] { uninstalled = true; });
            QTRY_VERIFY_WITH_TIMEOUT(uninstalled, 20000);
            // The uninstall stops the proxy: the process list returns to the one taken before the
            // query.
            QTRY_COMPARE_WITH_TIMEOUT(descendants(), programsBeforeTheApp, 20000);
            // A direct tool call after the uninstall finds no tool instead of reaching the stopped
            // proxy.
            const ToolResponse after = await(toolServices.clients().handleToolRequest(
                {{QStringLiteral("id"), QStringLiteral("C2")}, {QStringLiteral("name"), QStringLiteral("echo-_-Everything")},
                 {QStringLiteral("args"), QVariantMap{{QStringLiteral("message"), QStringLiteral("again")}}}}));
            QCOMPARE(after.content, QStringLiteral("Tool \"echo\" not found"));

            bool closed = false;
            control.closeSession(id, [&] { closed = true; });
            QTRY_VERIFY_WITH_TIMEOUT(closed, 10000);
        }
        // Teardown runs in order: the view model first, then every MCP client, then the SSE
        // program.
        model.reset();
        await(toolServices.clients().closeAllClients());
        sse.stop();
    }
};

TAVO_TEST_MAIN(AppConnectEndToEndTest)
#include "tst_appconnect_e2e.moc"
