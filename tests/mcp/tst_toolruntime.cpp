#include "Controller/mcp/MCPClientManager.h"
#include "Controller/mcp/ToolKey.h"
#include "Controller/mcp/McpClient.h"
#include "Controller/session/McpSessionToolRuntime.h"
#include "Controller/session/WebSocketManager.h"
#include "LogCapture.h"
#include "McpTestSupport.h"
#include "Platform/Log.h"
#include "Platform/NotificationCenter.h"
#include "TestMain.h"
#include "Controller/mcp/ToolRepository.h"
#include "Controller/mcp/ToolRuntime.h"
#include "Controller/mcp/ToolServices.h"
#include "Platform/UuidText.h"
#include "mcp/MCPConfigManager.h"
#include "Controller/mcp/Notifications.h"
#include "Platform/Notifications.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>

using namespace McpTestSupport;

namespace {
// Empties the capture into one newline-joined string, so each call sees only the lines written
// since the previous one.
QString takeLog()
{
    return LogCapture::take().join(QLatin1Char('\n'));
}
}

// The client manager and the tool repository against real servers: server-everything as a
// local server behind socat on 127.0.0.1:4000, a scripted server the same way, and
// server-everything in its SSE mode behind the real mcp-remote proxy.
class ToolRuntimeTest : public QObject {
    Q_OBJECT

    QList<Notification> m_notes;
    // The tool runtime, its client manager and repository, and the configuration writer, as
    // the program's root makes them; one set for every case.
    ToolServices m_tools;
    // Writes and edits entries for the same runtime the manager uses; addServer and removeServer
    // go through it.
    MCPConfigManager m_config{m_tools.runtime()};
    MCPClientManager &manager() { return m_tools.clients(); }
    ToolRepository &repository() { return m_tools.tools(); }

    static QJsonObject localEntry(const QString &script, const QStringList &scriptArgs = {})
    {
        const QString exec = QStringLiteral("EXEC:%1 %2 %3").arg(node(), script, scriptArgs.join(u' ')).trimmed();
        return QJsonObject{{QStringLiteral("command"), QStandardPaths::findExecutable(QStringLiteral("socat"))},
                           {QStringLiteral("args"), QJsonArray{QStringLiteral("TCP-LISTEN:4000,bind=127.0.0.1,reuseaddr"), exec}}};
    }

    // Writes the servers under "McpServers" at the path the configuration manager reads, creating
    // the folder. Truncate drops any earlier contents, so entries left out of servers disappear. A
    // failed QVERIFY here returns only from this helper, not from the calling case.
    void writeConfig(const QJsonObject &servers)
    {
        const QString path = McpConfigLocation::configFilePath();
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QJsonDocument(QJsonObject{{QStringLiteral("McpServers"), servers}}).toJson());
    }

    // The reference server in stdio mode, the scripted server, and "broken", whose command exits
    // at once with a failure status, so any start of it fails.
    QJsonObject standardServers()
    {
        return QJsonObject{
            {QStringLiteral("everything"), localEntry(serverEverything(), {QStringLiteral("stdio")})},
            {QStringLiteral("scripted"), localEntry(scriptedServer())},
            {QStringLiteral("broken"), QJsonObject{{QStringLiteral("command"), QStringLiteral("/bin/false")}, {QStringLiteral("args"), QJsonArray()}}},
        };
    }

    // Waits up to 40000 ms by default, enough for a first call that also has to start its server.
    ToolResponse request(const QVariantMap &call, int timeoutMs = 40000) { return await(manager().handleToolRequest(call), timeoutMs); }

    // args is added only when it is valid, so call(key) sends no "args" entry at all, which
    // differs from sending an empty map.
    static QVariantMap call(const QString &key, const QVariant &args = {}, const QVariant &id = QStringLiteral("call-1"))
    {
        QVariantMap m{{QStringLiteral("id"), id}, {QStringLiteral("name"), key}};
        if (args.isValid())
            m.insert(QStringLiteral("args"), args);
        return m;
    }

    // The manager's thread posts its notifications before it answers: once the answer is in,
    // they wait in this thread's queue.
    static void deliverNotifications() { QCoreApplication::sendPostedEvents(); }

    // Returns the "event" values, in arrival order, of the notifications with this name whose
    // client_name matches, e.g. ["attempted", "succeeded"] for one start.
    QStringList events(const QString &name, const QString &client)
    {
        QStringList out;
        for (const auto &n : m_notes)
            if (n.name == name && n.userInfo.value(QStringLiteral("client_name")) == client)
                out << n.userInfo.value(QStringLiteral("event")).toString();
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        TAVO_REQUIRE(QFileInfo::exists(serverEverything()), QStringLiteral("the npm test programs (run the test command)"));
        TAVO_REQUIRE(Prerequisite::hasProgram(QStringLiteral("socat")), QStringLiteral("socat"));
        // The observers stay registered for the whole run and append every init, config-reload and
        // tools-discovered notification to m_notes.
        for (const QString &name : {PlatformNotifications::MCPClientInitEvent, PlatformNotifications::MCPConfigReloadEvent, McpNotifications::MCPClientToolsDiscovered})
            NotificationCenter::defaultCenter().addObserver(name, this, [this](const Notification &n) { m_notes << n; });
    }

    void init()
    {
        // Clients are closed before the file is rewritten, so no server of an older entry is still
        // running or holding port 4000 when the reload happens.
        await(manager().closeAllClients());
        writeConfig(standardServers());
        await(manager().reloadConfiguration());
        // The socat of the previous case may still hold port 4000 for a moment after it is closed.
        QVERIFY(waitForFreePort(MCPClientManager::kLocalPort));
        deliverNotifications(); // the previous test's, before they are forgotten
        m_notes.clear();
    }

    void cleanup()
    {
        // boundedToolCall shortens the call time bound, so it is reset here whichever case ran.
        McpClient::setToolCallTimeoutMs(60000);
        // Once quitStopsEveryServer has ended the runtime's thread there is nothing left to close,
        // and that case checks for leftover children itself.
        if (!m_tools.runtime().thread()->isRunning())
            return;
        await(manager().closeAllClients());
        QVERIFY2(noChildLeft(), "a child process was left behind");
    }

    // The key a tool is offered under, built by the session channel and read back by the
    // runtime and the chat.
    void toolKeys_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("client");
        QTest::addColumn<QString>("key");
        // The tool name and the "-_-" separator are kept. In the client name, each code point
        // other than an ASCII letter, a digit, "_" or "-" becomes one "_", e.g. "My Server.beta"
        // gives "My_Server_beta".
        QTest::newRow("plain") << "t" << "everything" << "t-_-everything";
        QTest::newRow("space and dot") << "t" << "My Server.beta" << "t-_-My_Server_beta";
        QTest::newRow("spaces and points") << "search" << "My Server 2.0" << "search-_-My_Server_2_0";
        QTest::newRow("kept as is") << "get_item" << "abc-XYZ_09" << "get_item-_-abc-XYZ_09";
        QTest::newRow("accented letter") << "t" << "Café" << "t-_-Caf_";
        // Two CJK code points give two underscores.
        QTest::newRow("CJK") << "t" << "日本" << "t-_-__";
        // One "_" per code point, also outside the basic plane.
        QTest::newRow("emoji") << "t" << QStringLiteral("go \U0001F680!") << "t-_-go___";
        QTest::newRow("emoji is one code point") << "t" << "🚀 Rocket" << "t-_-__Rocket";
        QTest::newRow("emoji sequence, one _ per code point") << "t" << "👩‍💻" << "t-_-___";
        QTest::newRow("tool name unchanged") << "a.b c" << "x" << "a.b c-_-x";
        // An empty client name still gives the separator, with nothing after it.
        QTest::newRow("empty client") << "t" << "" << "t-_-";
    }

    void toolKeys()
    {
        QFETCH(QString, tool);
        QFETCH(QString, client);
        QFETCH(QString, key);
        // Checks the round trip: split returns the tool name unchanged but the sanitized client
        // name, so "My Server.beta" comes back as "My_Server_beta".
        QCOMPARE(ToolKey::make(tool, client), key);
        QCOMPARE(ToolKey::toolPart(key), tool);
        const auto parts = ToolKey::split(key);
        QVERIFY(parts);
        QCOMPARE(parts->tool, tool);
        QCOMPARE(parts->client, ToolKey::clientPart(client));
    }

    // Keys the runtime cannot split: without a separator the key is the tool's name; with
    // two, the chat still reads the tool part before the first.
    void toolKeysWithoutOneSeparator_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("toolPart");
        QTest::newRow("none") << "search" << "search";
        QTest::newRow("two") << "a-_-b-_-c" << "a";
    }

    void toolKeysWithoutOneSeparator()
    {
        QFETCH(QString, key);
        QFETCH(QString, toolPart);
        // split succeeds only with exactly one separator, while toolPart always returns what comes
        // before the first one, or the whole key when there is none.
        QVERIFY(!ToolKey::split(key));
        QCOMPARE(ToolKey::toolPart(key), toolPart);
    }

    // One result mixes text, images, a resource, an unknown type and an image without data, to
    // show how each assembly sorts them.
    void resultAssembly()
    {
        mcp::CallToolResult result;
        result.content << mcp::Content::makeText(QStringLiteral("  first"));
        result.content << mcp::Content::fromJson(QJsonObject{{QStringLiteral("type"), QStringLiteral("image")}, {QStringLiteral("data"), QStringLiteral("AAAA")}, {QStringLiteral("mimeType"), QStringLiteral("image/png")}});
        result.content << mcp::Content::fromJson(QJsonObject{{QStringLiteral("type"), QStringLiteral("resource")},
                                                             {QStringLiteral("resource"), QJsonObject{{QStringLiteral("uri"), QStringLiteral("file:///a.txt")}, {QStringLiteral("mimeType"), QStringLiteral("text/plain")}, {QStringLiteral("text"), QStringLiteral("body")}}}});
        result.content << mcp::Content::fromJson(QJsonObject{{QStringLiteral("type"), QStringLiteral("audio")}});
        result.content << mcp::Content::fromJson(QJsonObject{{QStringLiteral("type"), QStringLiteral("image")}, {QStringLiteral("mimeType"), QStringLiteral("image/jpeg")}});
        result.content << mcp::Content::makeText(QStringLiteral("last\n"));
        // isError does not change how the result is assembled or answered.
        result.isError = true; // answered like a success
        const ToolResponse r = MCPClientManager::assembleResponse(QStringLiteral("x"), result);
        QCOMPARE(r.id, QStringLiteral("x"));
        // The text parts are trimmed ("  first" gives "first", "last\n" gives "last"), a resource
        // shows only its URI and MIME type, the audio part becomes a placeholder, and the images
        // leave the content.
        QCOMPARE(r.content, QStringLiteral("first\nresource file:///a.txt (text/plain)\n[unknown content type]\nlast"));
        // The images go to data as "[image <mime>]" lines in their order, including the one that
        // has no data.
        QCOMPARE(r.data, std::optional<QString>(QStringLiteral("[image image/png]\n[image image/jpeg]")));
        // resultText keeps every part in place and untrimmed, and adds the resource's text after a
        // colon.
        QCOMPARE(MCPClientManager::resultText(result),
                 QStringLiteral("  first\n[image image/png]\nresource file:///a.txt (text/plain):body\n[unknown content type]\n[image image/jpeg]\nlast\n"));
        // With no image parts, data stays empty instead of holding an empty string.
        QCOMPARE(MCPClientManager::assembleResponse(QStringLiteral("y"), {}).data, std::nullopt);
    }

    void lazyStartAndDiscovery()
    {
        // Initializing the repository reads the configuration but starts no process; the first
        // getTools is what starts "everything".
        await(repository().initialize());
        QVERIFY2(descendants().isEmpty(), "a server was started before it was used");
        const auto tools = await(manager().getTools({QStringLiteral("everything")}));
        QCOMPARE(tools.keys(), QStringList{QStringLiteral("everything")});
        QVERIFY(std::any_of(tools.first().begin(), tools.first().end(), [](const mcp::Tool &t) { return t.name == QLatin1String("echo"); }));
        // Three notifications, in order: init attempted, init succeeded with no error_message, and
        // tools discovered. QTRY is used because they arrive through this thread's event queue.
        QTRY_COMPARE(m_notes.size(), 3);
        QCOMPARE(m_notes[0].name, PlatformNotifications::MCPClientInitEvent);
        QCOMPARE(m_notes[0].userInfo.value(QStringLiteral("event")).toString(), QStringLiteral("attempted"));
        QCOMPARE(m_notes[1].userInfo.value(QStringLiteral("event")).toString(), QStringLiteral("succeeded"));
        QVERIFY(!m_notes[1].userInfo.contains(QStringLiteral("error_message")));
        QCOMPARE(m_notes[2].name, McpNotifications::MCPClientToolsDiscovered);
        // The tools-discovered notification names its server under "clientName", while the init
        // events use "client_name".
        QCOMPARE(m_notes[2].userInfo.value(QStringLiteral("clientName")).toString(), QStringLiteral("everything"));

        // The repository follows: the tools are listed under their server.
        QTRY_COMPARE(await(repository().clientName(QStringLiteral("echo"))), std::optional<QString>(QStringLiteral("everything")));
        // Asking for both spellings returns no more tools than the one server has.
        const auto clientTools = await(repository().getClientTools({QStringLiteral("everything"), QStringLiteral("Everything")}));
        QCOMPARE(clientTools.size(), tools.first().size());
        QCOMPARE(clientTools.first().clientName, QStringLiteral("everything"));
        // clientName looks up plain tool names only; a full key gives no server.
        QCOMPARE(await(repository().clientName(QStringLiteral("echo-_-everything"))), std::nullopt);
        // Every configured entry is listed, whether started or not, "broken" included.
        QCOMPARE(await(repository().availableClientNames()),
                 (QStringList{QStringLiteral("broken"), QStringLiteral("everything"), QStringLiteral("scripted")}));
        // A second start request finds it running.
        await(manager().getTools({QStringLiteral("everything")}));
        // Still the two events of the first start: a request for a server that is already running
        // posts no new init event.
        QCOMPARE(events(PlatformNotifications::MCPClientInitEvent, QStringLiteral("everything")).size(), 2);
    }

    void toolRequests()
    {
        // The key is split into tool "echo" and client "everything"; plain text gives content and
        // leaves data empty.
        ToolResponse r = request(call(QStringLiteral("echo-_-everything"), QVariantMap{{QStringLiteral("message"), QStringLiteral("hi")}}));
        QCOMPARE(r.id, QStringLiteral("call-1"));
        QCOMPARE(r.content, QStringLiteral("Echo: hi"));
        QCOMPARE(r.data, std::nullopt);

        // The tiny-image tool answers with an image and text, so data holds the image line and
        // content is not empty.
        r = request(call(QStringLiteral("get-tiny-image-_-everything"), QVariantMap{}));
        QCOMPARE(r.data, std::optional<QString>(QStringLiteral("[image image/png]")));
        QVERIFY(!r.content.isEmpty());

        // The client part matched without regard to case.
        r = request(call(QStringLiteral("echo-_-EVERYTHING"), QVariantMap{{QStringLiteral("message"), QStringLiteral("case")}}));
        QCOMPARE(r.content, QStringLiteral("Echo: case"));

        // A plain tool name goes to the server the repository names for it.
        QTRY_COMPARE(await(repository().clientName(QStringLiteral("echo"))), std::optional<QString>(QStringLiteral("everything")));
        r = request(call(QStringLiteral("echo"), QVariantMap{{QStringLiteral("message"), QStringLiteral("plain")}}));
        QCOMPARE(r.content, QStringLiteral("Echo: plain"));

        // Arguments that are not an object: the tool is called without any, and the server's
        // error-marked answer comes back as text.
        r = request(call(QStringLiteral("echo-_-everything"), QVariantList{1, 2}));
        QVERIFY2(r.content.contains(QStringLiteral("message")), qPrintable(r.content));
        QCOMPARE(r.data, std::nullopt);

        // With no id, a new UUID is used as the answer's id; the name is still required.
        r = request(QVariantMap{});
        QCOMPARE(r.content, QStringLiteral("Missing tool name"));
        QVERIFY(UuidText::parse(r.id).has_value());
        // A number is taken as neither an id nor a name, so this answers exactly like the empty
        // map, with a new UUID.
        r = request(QVariantMap{{QStringLiteral("id"), 7}, {QStringLiteral("name"), 42}});
        QCOMPARE(r.content, QStringLiteral("Missing tool name"));
        QVERIFY(UuidText::parse(r.id).has_value());

        // A key with one separator reports only its tool part ("nope"); a key with two separators,
        // or a plain name, is reported whole.
        QCOMPARE(request(call(QStringLiteral("nope-_-ghost"))).content, QStringLiteral("Tool \"nope\" not found"));
        QCOMPARE(request(call(QStringLiteral("a-_-b-_-c"))).content, QStringLiteral("Tool \"a-_-b-_-c\" not found"));
        QCOMPARE(request(call(QStringLiteral("unknown-plain-tool"))).content, QStringLiteral("Tool \"unknown-plain-tool\" not found"));

        // A server that cannot start: a clear answer, soon, naming the server.
        QElapsedTimer timer;
        timer.start();
        // The broken entry's failure comes back as the answer's text, well inside the 40000 ms
        // wait, with the events attempted and failed.
        r = request(call(QStringLiteral("x-_-broken")));
        QVERIFY2(r.content.startsWith(QStringLiteral("Failed to initialize client: ")) && r.content.contains(QStringLiteral("'broken'")), qPrintable(r.content));
        QVERIFY(timer.elapsed() < 9000);
        QCOMPARE(events(PlatformNotifications::MCPClientInitEvent, QStringLiteral("broken")), (QStringList{QStringLiteral("attempted"), QStringLiteral("failed")}));

        // A direct call by plain name answers text; an unknown tool fails.
        QCOMPARE(await(manager().callTool(QStringLiteral("echo"), QJsonObject{{QStringLiteral("message"), QStringLiteral("direct")}})), QStringLiteral("Echo: direct"));
        QCOMPARE(failureOf(manager().callTool(QStringLiteral("nope"), std::nullopt)), QStringLiteral("No client found for tool: nope"));
    }

    // Content reaches the log only with debug logging on; an "env" value never does.
    void privateContentStaysOutOfTheLog()
    {
        // The scoped capture collects this case's lines; the guard turns debug logging off again
        // even when a check fails.
        LogCapture::Scope capture;
        auto restore = qScopeGuard([] { Log::setDebugEnabled(false); });
        QJsonObject servers = standardServers();
        QJsonObject entry = localEntry(scriptedServer());
        // The scripted entry carries an "env" value that must never appear in the log, whether
        // debug logging is on or off.
        entry.insert(QStringLiteral("env"), QJsonObject{{QStringLiteral("API_TOKEN"), QStringLiteral("env-secret-7f3a")}});
        servers.insert(QStringLiteral("scripted"), entry);
        // The same steps run with debug off and then on, each time from a freshly written file.
        for (const bool debug : {false, true}) {
            Log::setDebugEnabled(debug);
            writeConfig(servers);
            // Drops everything logged so far, so the log read below covers only this pass.
            takeLog();
            // Saving the configuration logs it.
            await(m_config.addServer(QStringLiteral("Far"), QStringLiteral("https://far.example/sse?key=address-secret-91")));
            await(manager().reloadConfiguration());
            const ToolResponse r = request(call(QStringLiteral("echo-_-everything"), QVariantMap{{QStringLiteral("message"), QStringLiteral("result-secret-c2d4")}}));
            QCOMPARE(r.content, QStringLiteral("Echo: result-secret-c2d4"));
            // Sending the answer on a session socket is a second way the result text could reach
            // the log.
            WebSocketManager sockets;
            sockets.sendToolResponses({SessionToolResponse{r.id, r.content, r.data}}, QStringLiteral("SESSION"));
            // Starting the scripted server makes the manager handle its entry, which holds the env
            // value.
            QCOMPARE(request(call(QStringLiteral("fast-_-scripted"))).content, QStringLiteral("fast"));
            const QString log = takeLog();
            // "Config has" shows that the configuration was logged, so the absence of the env
            // value means something.
            QVERIFY(log.contains(QStringLiteral("Config has")));
            QVERIFY2(!log.contains(QStringLiteral("env-secret-7f3a")), qPrintable(log));
            // The echoed result text and the address key appear exactly when debug logging is on.
            QCOMPARE(log.contains(QStringLiteral("result-secret-c2d4")), debug);
            QCOMPARE(log.contains(QStringLiteral("address-secret-91")), debug);
            // Closing at the end of the pass makes the second pass start and log the servers
            // again.
            await(manager().closeAllClients());
            QVERIFY(noChildLeft());
        }
    }

    // A server gets the user's environment and its entry's "env", never the application's own
    // keys and settings.
    void childEnvironment()
    {
        // A key variable and a TAVO_ setting are put into the test's own environment, and the
        // guard removes them when the case ends.
        qputenv("GROQ_API_KEY", "groq-key-secret");
        qputenv("TAVO_TEST_SETTING", "tavo-setting");
        auto restore = qScopeGuard([] {
            qunsetenv("GROQ_API_KEY");
            qunsetenv("TAVO_TEST_SETTING");
        });
        QJsonObject servers = standardServers();
        QJsonObject entry = localEntry(scriptedServer());
        entry.insert(QStringLiteral("env"), QJsonObject{{QStringLiteral("ENTRY_VALUE"), QStringLiteral("from the entry")}});
        servers.insert(QStringLiteral("scripted"), entry);
        writeConfig(servers);
        await(manager().reloadConfiguration());
        // The scripted env tool answers with its process's environment as the text of a JSON
        // object.
        const ToolResponse r = request(call(QStringLiteral("env-_-scripted")));
        const QJsonObject env = QJsonDocument::fromJson(r.content.toUtf8()).object();
        QVERIFY2(!env.isEmpty(), qPrintable(r.content));
        QCOMPARE(env.value(QLatin1String("ENTRY_VALUE")).toString(), QStringLiteral("from the entry"));
        // PATH shows the user's environment is passed on; the loop then rejects the key variable
        // set above and any TAVO_-prefixed name.
        QVERIFY(env.contains(QLatin1String("PATH")));
        for (const QString &name : env.keys())
            QVERIFY2(name != QLatin1String("GROQ_API_KEY") && !name.startsWith(QLatin1String("TAVO_")), qPrintable(name));
    }

    // Another program on the local port never gets a tool call.
    void squatterOnThePort()
    {
        // It listens already: no server is started, and the answer says why.
        QTcpServer squatter;
        // kLocalPort is 4000, the port each socat entry listens on; holding it first means the
        // manager must refuse to start.
        QVERIFY(squatter.listen(QHostAddress(QStringLiteral("127.0.0.1")), MCPClientManager::kLocalPort));
        ToolResponse r = request(call(QStringLiteral("echo-_-everything"), QVariantMap{{QStringLiteral("message"), QStringLiteral("x")}}));
        QVERIFY2(r.content.contains(QStringLiteral("port 4000 is in use by another program")), qPrintable(r.content));
        // No child was started, so the answer came from a check made before any start.
        QVERIFY(descendants().isEmpty());
        squatter.close();

        // It takes the port after the server started and forges the handshake: refused.
        QJsonObject servers = standardServers();
        // The sleeper's command never listens on the port, which lets the squatter take 4000 after
        // the process has started.
        servers.insert(QStringLiteral("sleeper"), QJsonObject{{QStringLiteral("command"), QStringLiteral("/bin/sleep")},
                                                              {QStringLiteral("args"), QJsonArray{QStringLiteral("30")}}});
        writeConfig(servers);
        await(manager().reloadConfiguration());
        QStringList methods;
        QList<QTcpSocket *> peers;
        // Every connection is kept in peers, every method is recorded, and only "initialize" gets
        // an answer: a well-formed result on one line.
        connect(&squatter, &QTcpServer::newConnection, this, [&] {
            QTcpSocket *peer = squatter.nextPendingConnection();
            peers << peer;
            connect(peer, &QTcpSocket::readyRead, this, [peer, &methods] {
                while (peer->canReadLine()) {
                    const QJsonObject m = QJsonDocument::fromJson(peer->readLine()).object();
                    methods << m.value(QLatin1String("method")).toString();
                    if (m.value(QLatin1String("method")) == QLatin1String("initialize"))
                        peer->write(QJsonDocument(QJsonObject{
                            {QStringLiteral("jsonrpc"), QStringLiteral("2.0")}, {QStringLiteral("id"), m.value(QLatin1String("id"))},
                            {QStringLiteral("result"), QJsonObject{{QStringLiteral("protocolVersion"), QStringLiteral("2025-06-18")},
                                                                   {QStringLiteral("capabilities"), QJsonObject()},
                                                                   {QStringLiteral("serverInfo"), QJsonObject{{QStringLiteral("name"), QStringLiteral("forged")}}}}}})
                                        .toJson(QJsonDocument::Compact) + '\n');
                }
            });
        });
        // The request is left running while the next steps place the squatter.
        auto pending = manager().handleToolRequest(call(QStringLiteral("echo-_-sleeper"), QVariantMap{}));
        // The sleeper process is up before the squatter listens, so the forged answer arrives
        // during this start.
        QTRY_VERIFY(!descendants().isEmpty());
        QVERIFY(squatter.listen(QHostAddress(QStringLiteral("127.0.0.1")), MCPClientManager::kLocalPort));
        r = await(pending, 40000);
        QVERIFY2(r.content.contains(QStringLiteral("the program answering on port 4000 is not the started server")), qPrintable(r.content));
        QVERIFY(methods.contains(QStringLiteral("initialize")));
        // The manager stops after the handshake: no tools/list or tools/call ever reaches the
        // forged peer.
        QVERIFY2(!methods.contains(QStringLiteral("tools/list")) && !methods.contains(QStringLiteral("tools/call")), qPrintable(methods.join(u',')));
        QVERIFY2(noChildLeft(), "the started server was left running");
        // The sockets were taken from the squatter and are deleted here, before the squatter goes
        // out of scope.
        qDeleteAll(peers);
    }

    // Three requests are issued before any of them is answered, so all three ask for the same
    // server while it is not running.
    void concurrentStartsLaunchOneServer()
    {
        QList<QFuture<ToolResponse>> calls;
        for (int i = 0; i < 3; ++i)
            calls << manager().handleToolRequest(call(QStringLiteral("echo-_-everything"), QVariantMap{{QStringLiteral("message"), QString::number(i)}}));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(await(calls[i], 40000).content, QStringLiteral("Echo: %1").arg(i));
        deliverNotifications();
        // Only one attempted and succeeded pair shows that all three calls shared a single start.
        QCOMPARE(events(PlatformNotifications::MCPClientInitEvent, QStringLiteral("everything")), (QStringList{QStringLiteral("attempted"), QStringLiteral("succeeded")}));
    }

    // After every client is closed, the same key starts the server again and the call still
    // succeeds.
    void validKeyAfterCloseAll()
    {
        QCOMPARE(request(call(QStringLiteral("echo-_-everything"), QVariantMap{{QStringLiteral("message"), QStringLiteral("1")}})).content, QStringLiteral("Echo: 1"));
        await(manager().closeAllClients());
        QVERIFY(noChildLeft());
        QCOMPARE(request(call(QStringLiteral("echo-_-everything"), QVariantMap{{QStringLiteral("message"), QStringLiteral("2")}})).content, QStringLiteral("Echo: 2"));
    }

    void boundedToolCall()
    {
        // A 1500 ms bound makes the hang tool fail quickly; cleanup puts the bound back to 60000
        // ms.
        McpClient::setToolCallTimeoutMs(1500);
        QElapsedTimer timer;
        timer.start();
        const ToolResponse hung = request(call(QStringLiteral("hang-_-scripted")));
        QVERIFY2(hung.content.startsWith(QStringLiteral("Error: Tool 'hang' on server 'scripted' gave no answer")), qPrintable(hung.content));
        // The server stays usable for the next call.
        QCOMPARE(request(call(QStringLiteral("fast-_-scripted"))).content, QStringLiteral("fast"));
        // A server that dies fails its call at once; its next use starts it again.
        timer.restart();
        QVERIFY(request(call(QStringLiteral("exit-_-scripted"))).content.startsWith(QStringLiteral("Error: ")));
        // Less than 1400 ms, which is under the 1500 ms bound, shows that the exit of the server
        // ended the call, not the time bound.
        QVERIFY(timer.elapsed() < 1400);
        QCOMPARE(request(call(QStringLiteral("fast-_-scripted"))).content, QStringLiteral("fast"));
        deliverNotifications();
        // Two attempted and succeeded pairs: the start of the first fast call, and the new start
        // after the exit.
        QCOMPARE(events(PlatformNotifications::MCPClientInitEvent, QStringLiteral("scripted")),
                 (QStringList{QStringLiteral("attempted"), QStringLiteral("succeeded"), QStringLiteral("attempted"), QStringLiteral("succeeded")}));
    }

    void remoteServerThroughProxy()
    {
        // A local NpmProgram here, not m_sse, so its lifetime ends with this case.
        NpmProgram sse;
        const quint16 port = freePort();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PORT"), QString::number(port));
        QVERIFY(sse.startProgram(node(), {serverEverything(), QStringLiteral("sse")}, env));
        QVERIFY(sse.waitForOutput(QStringLiteral("Server is running on port")));
        QJsonObject servers = standardServers();
        // An entry whose command is "mcp-remote" runs through the proxy. The name "Remote Apps"
        // becomes "Remote_Apps" in the key.
        servers.insert(QStringLiteral("Remote Apps"), QJsonObject{{QStringLiteral("command"), QStringLiteral("mcp-remote")},
                                                                  {QStringLiteral("args"), QJsonArray{QStringLiteral("http://127.0.0.1:%1/sse").arg(port), QStringLiteral("--transport"), QStringLiteral("sse-first")}}});
        writeConfig(servers);
        // 60000 ms for the first call, which also has to start the proxy and complete its
        // handshake.
        const ToolResponse r = request(call(QStringLiteral("echo-_-Remote_Apps"), QVariantMap{{QStringLiteral("message"), QStringLiteral("far")}}), 60000);
        QCOMPARE(r.content, QStringLiteral("Echo: far"));
        // No config-reload notification names "Remote Apps", so this call did not go through the
        // reload posted for unknown names.
        QCOMPARE(events(PlatformNotifications::MCPConfigReloadEvent, QStringLiteral("Remote Apps")), QStringList());
        await(manager().closeAllClients());
        sse.stop();
    }

    void unlistedServerReloads()
    {
        await(manager().closeAllClients());
        // An unknown name gives one init "attempted" and a reload attempted and succeeded, then
        // the failure, because the reloaded file still lacks it.
        QCOMPARE(failureOf(manager().ensureClientInitialized(QStringLiteral("ghost"))), QStringLiteral("No configuration found for client: ghost"));
        deliverNotifications();
        QCOMPARE(events(PlatformNotifications::MCPClientInitEvent, QStringLiteral("ghost")), QStringList{QStringLiteral("attempted")});
        QCOMPARE(events(PlatformNotifications::MCPConfigReloadEvent, QStringLiteral("ghost")), (QStringList{QStringLiteral("attempted"), QStringLiteral("succeeded")}));
    }

    void sessionChannelView()
    {
        await(repository().initialize());
        // McpSessionToolRuntime answers through callbacks tied to a context object. "pending" is a
        // sentinel that the callbacks overwrite; an empty string means success.
        McpSessionToolRuntime runtime(manager(), repository());
        QString initError = QStringLiteral("pending");
        runtime.initialize(this, [&](const QString &e) { initError = e; });
        QTRY_COMPARE(initError, QString());

        QList<SessionClientTool> tools;
        QString error = QStringLiteral("pending");
        runtime.getTools({QStringLiteral("everything")}, this, [&](const QList<SessionClientTool> &t, const QString &e) {
            tools = t;
            error = e;
        });
        QTRY_VERIFY_WITH_TIMEOUT(error != QLatin1String("pending"), 40000);
        QCOMPARE(error, QString());
        const auto echo = std::find_if(tools.begin(), tools.end(), [](const SessionClientTool &t) { return t.tool.name == QLatin1String("echo"); });
        QVERIFY(echo != tools.end());
        QCOMPARE(echo->clientName, QStringLiteral("everything"));
        QVERIFY(echo->tool.inputSchema.has_value());
        // toJson turns the tool's input schema back into JSON, which for echo is an object schema.
        const QJsonValue schema = McpSessionToolRuntime::toJson(*echo->tool.inputSchema);
        QCOMPARE(schema.toObject().value(QLatin1String("type")).toString(), QStringLiteral("object"));

        std::optional<SessionToolResponse> response;
        runtime.handleToolRequest(call(QStringLiteral("echo-_-everything"), QVariantMap{{QStringLiteral("message"), QStringLiteral("s")}}), this,
                                  [&](const SessionToolResponse &r) { response = r; });
        QTRY_VERIFY_WITH_TIMEOUT(response.has_value(), 20000);
        QCOMPARE(response->content, QStringLiteral("Echo: s"));

        QString result, callError = QStringLiteral("pending");
        QTRY_COMPARE(await(repository().clientName(QStringLiteral("get-sum"))), std::optional<QString>(QStringLiteral("everything")));
        // The integer 2 and the number 0.5 must reach the server as their JSON types for get-sum
        // to answer with 2.5.
        runtime.callTool(QStringLiteral("get-sum"), {{QStringLiteral("a"), SessionToolValue::integer(2)}, {QStringLiteral("b"), SessionToolValue::number(0.5)}}, this,
                         [&](const QString &r, const QString &e) { result = r; callError = e; });
        QTRY_VERIFY_WITH_TIMEOUT(callError != QLatin1String("pending"), 20000);
        QCOMPARE(callError, QString());
        QVERIFY2(result.contains(QStringLiteral("2.5")), qPrintable(result));

        bool closed = false;
        // Closing through the session runtime must also end every child.
        runtime.closeAllClients(this, [&] { closed = true; });
        QTRY_VERIFY_WITH_TIMEOUT(closed, 20000);
        QVERIFY(noChildLeft());
    }

    // A caller (a session, the coordinator) deleted while its tool call still runs on a slow
    // server gets nothing, on whichever side of the answer the deletion falls.
    void deletedCallerGetsNothing()
    {
        // The first request starts the scripted server, so every slow call below finds it running.
        McpSessionToolRuntime runtime(manager(), repository());
        QCOMPARE(request(call(QStringLiteral("fast-_-scripted"))).content, QStringLiteral("fast")); // the server is up
        int late = 0;
        // The deletion falls right away and then at delays clustered around 300 ms, so it lands
        // both before and after the slow answer.
        for (int delayMs : {0, 100, 250, 290, 300, 310, 350}) {
            auto *caller = new QObject;
            // alive is shared with the callbacks and becomes false only after the caller is
            // deleted, so any callback that runs afterwards counts as late.
            auto alive = std::make_shared<bool>(true);
            runtime.handleToolRequest(call(QStringLiteral("slow-_-scripted")), caller, [&late, alive](const SessionToolResponse &) {
                if (!*alive)
                    ++late;
            });
            runtime.getTools({QStringLiteral("scripted")}, caller, [&late, alive](const QList<SessionClientTool> &, const QString &) {
                if (!*alive)
                    ++late;
            });
            if (delayMs)
                QTest::qWait(delayMs);
            delete caller;
            *alive = false;
        }
        // Gives the remaining slow answers time to arrive; none of them may reach a deleted
        // caller.
        QTest::qWait(600);
        QCOMPARE(late, 0);

        // A caller that stays gets its answer.
        QObject kept;
        std::optional<SessionToolResponse> response;
        runtime.handleToolRequest(call(QStringLiteral("slow-_-scripted")), &kept, [&](const SessionToolResponse &r) { response = r; });
        QTRY_VERIFY_WITH_TIMEOUT(response.has_value(), 10000);
        QCOMPARE(response->content, QStringLiteral("slow"));
    }

    void repositoryFollowsConfigChanges()
    {
        await(repository().initialize());
        await(manager().getTools({QStringLiteral("everything")}));
        QTRY_COMPARE(await(repository().clientName(QStringLiteral("echo"))), std::optional<QString>(QStringLiteral("everything")));

        // Posting MCPConfigChanged is what makes the manager and the repository read the edited
        // file.
        await(m_config.addServer(QStringLiteral("Added"), QStringLiteral("https://apps.example/added")));
        NotificationCenter::defaultCenter().post(McpNotifications::MCPConfigChanged);
        QTRY_VERIFY(await(manager().getClientNames()).contains(QStringLiteral("Added")));
        QVERIFY(await(repository().availableClientNames()).contains(QStringLiteral("Added")));

        // A removed entry (an uninstalled app) stops its running server: its tools are gone
        // and the assistant's call on it reaches nothing.
        QVERIFY(!descendants().isEmpty());
        await(m_config.removeServer(QStringLiteral("everything")));
        NotificationCenter::defaultCenter().post(McpNotifications::MCPConfigChanged);
        QTRY_COMPARE(await(repository().clientName(QStringLiteral("echo"))), std::nullopt);
        QVERIFY(!await(repository().availableClientNames()).contains(QStringLiteral("everything")));
        QVERIFY2(noChildLeft(), "the removed server still runs");
        // With the entry gone, the key's client part no longer names a server, and the answer
        // reports the tool part as not found.
        QCOMPARE(request(call(QStringLiteral("echo-_-everything"), QVariantMap{{QStringLiteral("message"), QStringLiteral("x")}})).content,
                 QStringLiteral("Tool \"echo\" not found"));
        QVERIFY(!await(manager().getClientNames()).contains(QStringLiteral("everything")));
    }

    // The same name now names another server (after a sign-in, another user's app of the
    // same name): the running server stops and its tools go; the next use starts the server
    // the entry names now.
    void serverWhoseEntryChangesStops()
    {
        await(repository().initialize());
        await(manager().getTools({QStringLiteral("everything")}));
        QTRY_COMPARE(await(repository().clientName(QStringLiteral("echo"))), std::optional<QString>(QStringLiteral("everything")));
        QJsonObject servers = standardServers();
        // Same name, new entry: "everything" now runs the scripted server.
        servers.insert(QStringLiteral("everything"), localEntry(scriptedServer()));
        writeConfig(servers);
        NotificationCenter::defaultCenter().post(McpNotifications::MCPConfigChanged);
        QTRY_COMPARE(await(repository().clientName(QStringLiteral("echo"))), std::nullopt);
        QVERIFY2(noChildLeft(), "the server of the earlier entry still runs");
        // The old socat must release port 4000 before the new entry can start.
        QVERIFY(waitForFreePort(MCPClientManager::kLocalPort));
        const auto tools = await(manager().getTools({QStringLiteral("everything")}), 40000);
        // The scripted server offers a single tool, "first", which shows that the new entry was
        // started rather than the old one.
        QCOMPARE(tools.value(QStringLiteral("everything")).size(), 1);
        QCOMPARE(tools.value(QStringLiteral("everything")).first().name, QStringLiteral("first"));
    }

    // A server whose entry is removed or changed while it starts does not become usable when
    // the start completes.
    void serverRemovedWhileItStarts_data()
    {
        QTest::addColumn<bool>("changed");
        QTest::newRow("removed") << false;
        QTest::newRow("changed") << true;
    }
    void serverRemovedWhileItStarts()
    {
        QFETCH(bool, changed);
        await(repository().initialize());
        auto tools = manager().getTools({QStringLiteral("everything")});
        // The start has begun (its process is up) but not finished.
        QTRY_VERIFY_WITH_TIMEOUT(!descendants().isEmpty(), 20000);
        QVERIFY(!tools.isFinished());
        if (changed) {
            QJsonObject servers = standardServers();
            // "other" as a script argument makes the entry differ from the standard scripted one.
            servers.insert(QStringLiteral("everything"), localEntry(scriptedServer(), {QStringLiteral("other")}));
            writeConfig(servers);
        } else {
            await(m_config.removeServer(QStringLiteral("everything")));
        }
        NotificationCenter::defaultCenter().post(McpNotifications::MCPConfigChanged);
        // The pending start fails with this message instead of completing, and its process is
        // stopped.
        QCOMPARE(failureOf(tools, 40000), QStringLiteral("Client 'everything' was closed while it started"));
        QVERIFY2(noChildLeft(), "the server of the earlier entry still runs");
        if (!changed)
            QCOMPARE(request(call(QStringLiteral("echo-_-everything"))).content, QStringLiteral("Tool \"echo\" not found"));
    }
    // Last: it ends the runtime's thread, as the application's quit does.
    void quitStopsEveryServer()
    {
        await(manager().getTools({QStringLiteral("everything")}));
        QVERIFY(!descendants().isEmpty());
        // shutdown ends the runtime's thread and every server it started; cleanup then skips its
        // own close.
        m_tools.runtime().shutdown();
        QVERIFY(!m_tools.runtime().thread()->isRunning());
        QVERIFY2(noChildLeft(), "a server outlived the quit");
    }
};

TAVO_TEST_MAIN(ToolRuntimeTest)
#include "tst_toolruntime.moc"
