#include "Platform/AppPaths.h"
#include "Platform/Log.h"
#include "Controller/mcp/MCPProcessClient.h"
#include "Controller/mcp/McpClient.h"
#include "LogCapture.h"
#include "McpTestSupport.h"
#include "Controller/mcp/RemoteMCPClient.h"
#include "Controller/mcp/ToolRuntime.h"
#include "TestMain.h"

#include <QScopeGuard>
#include <QTemporaryDir>

using namespace McpTestSupport;

namespace {
// True when LogCapture::count reports at least one occurrence of text among the captured lines; a
// capture that has been cleared gives false.
bool logHas(const QString &text)
{
    return LogCapture::count(text) > 0;
}

}

// The remote client end to end: the real proxy (mcp-remote, installed by the build into
// Resources/Scripts) in front of the reference "everything" server in its SSE mode, and in
// front of a server that speaks only streamable HTTP (the proxy falls back to it), on
// 127.0.0.1.
class RemoteClientTest : public QObject {
    Q_OBJECT
    // Tracks the proxies as the program's runtime does.
    ToolRuntime m_runtime;

    // The running test server. Both start helpers replace it, which destroys any earlier
    // NpmProgram, and cleanup resets it after every case.
    std::unique_ptr<NpmProgram> m_sse;
    // Port handed to the server through PORT and read back by proxyArgs;
    // failedHandshakeStopsTheProxy sets it without starting anything.
    quint16 m_port = 0;

    // Succeeds only after the server has printed its ready line, so the proxy never tries to
    // connect before the server is listening.
    bool startSseServer()
    {
        m_sse = std::make_unique<NpmProgram>();
        m_port = freePort();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PORT"), QString::number(m_port));
        return m_sse->startProgram(node(), {serverEverything(), QStringLiteral("sse")}, env)
            && m_sse->waitForOutput(QStringLiteral("Server is running on port"));
    }

    // Same steps as startSseServer, but for the server that speaks only streamable HTTP, which
    // prints a different ready line; it reuses m_sse so cleanup stops either kind.
    bool startStreamableServer()
    {
        m_sse = std::make_unique<NpmProgram>();
        m_port = freePort();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PORT"), QString::number(m_port));
        return m_sse->startProgram(node(), {streamableServer()}, env)
            && m_sse->waitForOutput(QStringLiteral("listening on port"));
    }

    QStringList proxyArgs(const QString &path = QStringLiteral("/sse")) const
    {
        return {QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path), QStringLiteral("--transport"), QStringLiteral("sse-first")};
    }

private Q_SLOTS:
    // Log capture starts before any client exists, so the later cases can search lines written
    // from creation onward; a missing proxy script or a node binary that is not executable fails
    // the test at once.
    void initTestCase()
    {
        LogCapture::start();
        TAVO_REQUIRE(QFileInfo::exists(serverEverything()), QStringLiteral("the npm test programs (run the test command)"));
        QVERIFY2(QFileInfo::exists(MCPProcessClient::proxyPath()), qPrintable(MCPProcessClient::proxyPath()));
        QVERIFY(QFileInfo(MCPProcessClient::nodePath()).isExecutable());
    }

    // Runs after every case: the server is destroyed first, so the check that follows only finds
    // children the client failed to stop.
    void cleanup()
    {
        m_sse.reset();
        QVERIFY2(noChildLeft(), "a child process was left behind");
    }

    // The same run goes against the SSE server at "/sse" and against the streamable-only server at
    // "/mcp".
    void endToEnd_data()
    {
        QTest::addColumn<bool>("streamableOnly");
        QTest::newRow("SSE server") << false;
        QTest::newRow("streamable HTTP only server") << true;
    }

    void endToEnd()
    {
        QFETCH(bool, streamableOnly);
        QVERIFY(streamableOnly ? startStreamableServer() : startSseServer());
        // Creation gets a 60000 ms bound, longer than the default step wait used for the calls
        // that follow.
        auto created = step<std::shared_ptr<RemoteMCPClient>>([&](auto cb) {
            RemoteMCPClient::create(&m_runtime, QStringLiteral("mcp-remote"), proxyArgs(streamableOnly ? QStringLiteral("/mcp") : QStringLiteral("/sse")),
                                    std::nullopt, cb);
        }, 60000);
        QVERIFY2(created.ok(), qPrintable(created.errorMessage()));
        auto client = created.value();
        // Both data rows expect the same name and version, so the identity the client reports does
        // not depend on the server behind the proxy.
        QCOMPARE(client->name(), RemoteMCPClient::kClientName);
        QCOMPARE(client->version(), QStringLiteral("0.1.0"));
        // The proxy is introduced with the application's name and version.
        QVERIFY(logHas(QStringLiteral("[MCP_DEBUG] 📱 Creating MCP client with name: 'Tavo Orlune', version: '")));

        auto tools = step<QList<mcp::Tool>>([&](auto cb) { client->listTools(cb); });
        QVERIFY2(tools.ok(), qPrintable(tools.errorMessage()));
        // Finding the reference server's echo tool shows that listTools crossed the proxy; the
        // call below shows that arguments travel out and text comes back.
        QVERIFY(std::any_of(tools.value().begin(), tools.value().end(), [](const mcp::Tool &t) { return t.name == QLatin1String("echo"); }));
        auto echo = step<mcp::CallToolResult>([&](auto cb) {
            client->callTool(QStringLiteral("echo"), QJsonObject{{QStringLiteral("message"), QStringLiteral("through the proxy")}}, cb);
        });
        QVERIFY2(echo.ok(), qPrintable(echo.errorMessage()));
        // content.value(0) gives a default Content when the list is empty, so an empty answer
        // fails the comparison instead of reading out of range.
        QCOMPARE(echo.value().content.value(0).text, QStringLiteral("Echo: through the proxy"));

        // The proxy keeps its tokens in a private folder of the application.
        QCOMPARE(QFileInfo(MCPProcessClient::proxyConfigDir()).permissions() & 0x0077, QFileDevice::Permissions());

        // disconnect takes a plain callback, so it is wrapped to complete the McpCallback<void>
        // with an empty result, which step reads as success.
        auto done = step<void>([&](McpCallback<void> cb) { client->disconnect([cb] { cb({}); }); });
        QVERIFY(done.ok());
        // This log line comes from the process client under the remote client, so it shows that
        // the proxy process itself was shut down.
        QVERIFY(logHas(QStringLiteral("[MCP_DEBUG] ✅ MCP process client shutdown complete")));
        // A second shutdown only logs.
        auto again = step<void>([&](McpCallback<void> cb) { client->disconnect([cb] { cb({}); }); });
        // The client is already stopped here, yet disconnect must still call back; otherwise step
        // would wait until its time bound.
        QVERIFY(again.ok());
    }

    // The proxy prints the address it connects to on its standard error; an address may carry
    // a key in its query and the user's id in its path. Only debug logging lets it into the log.
    void proxyAddressesStayOutOfTheLog_data()
    {
        // Each row sets debug logging and expects the address pieces in the log exactly when it is
        // on.
        QTest::addColumn<bool>("debug");
        QTest::newRow("debug logging off") << false;
        QTest::newRow("debug logging on") << true;
    }
    void proxyAddressesStayOutOfTheLog()
    {
        QFETCH(bool, debug);
        // Debug logging is a process-wide switch, so the scope guard turns it off again even when
        // a check fails and returns early.
        Log::setDebugEnabled(debug);
        auto restore = qScopeGuard([] { Log::setDebugEnabled(false); });
        QVERIFY(startStreamableServer());
        // Drops earlier lines, including the server's start-up output, so only this client's lines
        // are judged.
        LogCapture::clear();
        const QString address = QStringLiteral("http://127.0.0.1:%1/mcp/user-4711/notion?api_key=K3Y-S3CRET").arg(m_port);
        auto created = step<std::shared_ptr<RemoteMCPClient>>([&](auto cb) {
            RemoteMCPClient::create(&m_runtime, QStringLiteral("mcp-remote"), {address, QStringLiteral("--transport"), QStringLiteral("http-first")},
                                    std::nullopt, cb);
        }, 60000);
        QVERIFY2(created.ok(), qPrintable(created.errorMessage()));
        auto done = step<void>([&](McpCallback<void> cb) { created.value()->disconnect([cb] { cb({}); }); });
        QVERIFY(done.ok());

        const QStringList log = LogCapture::lines();
        // Proxy output reaches the log under the "[mcp-remote] " prefix; its connecting line must
        // be there in both rows, so the proxy output is logged even while the address is held
        // back.
        const QStringList proxyLines = log.filter(QStringLiteral("[mcp-remote] "));
        QVERIFY2(!proxyLines.filter(QStringLiteral("Connecting to remote server")).isEmpty(), qPrintable(log.join('\n')));
        // With debug off, a single line holding the key, the path's user id or the host and port
        // fails the comparison; with it on, each must appear somewhere.
        for (const QString &secret : {QStringLiteral("K3Y-S3CRET"), QStringLiteral("user-4711"), QStringLiteral("127.0.0.1:%1").arg(m_port)})
            QCOMPARE(!log.filter(secret).isEmpty(), debug);
    }

    // The address (a key in its query, the user's id in its path) and the other arguments (a
    // header with a key) reach the proxy through its environment: every local user can read a
    // process's command line.
    void proxyCommandLinesCarryNoArguments()
    {
        QVERIFY(startStreamableServer());
        const QString address = QStringLiteral("http://127.0.0.1:%1/mcp/user-4711/notion?api_key=K3Y-S3CRET").arg(m_port);
        auto created = step<std::shared_ptr<RemoteMCPClient>>([&](auto cb) {
            // A "--header" argument is added so that three kinds of secret values travel to the
            // proxy: the query key, the user id in the path and the header value.
            RemoteMCPClient::create(&m_runtime, QStringLiteral("mcp-remote"),
                                    {address, QStringLiteral("--transport"), QStringLiteral("http-first"), QStringLiteral("--header"),
                                     QStringLiteral("X-Api-Key:H3ADER-S3CRET")},
                                    std::nullopt, cb);
        }, 60000);
        QVERIFY2(created.ok(), qPrintable(created.errorMessage()));
        auto client = created.value();
        auto tools = step<QList<mcp::Tool>>([&](auto cb) { client->listTools(cb); });
        QVERIFY2(tools.ok(), qPrintable(tools.errorMessage()));

        // Reads a process's argument vector from the Linux /proc file system; the entries are
        // NUL-separated, and a process that cannot be read gives an empty array.
        const auto commandLine = [](qint64 pid) {
            QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        // The proxy's pid is reached through the client's process client and the QProcess it
        // wraps.
        const qint64 proxy = client->processClient()->process()->process()->processId();
        // After dropping the first entry, the command line must be exactly the launcher path and
        // the proxy script. The final empty entry comes from the trailing NUL, so any extra
        // argument makes the list longer and fails the comparison.
        QCOMPARE(commandLine(proxy).split('\0').mid(1),
                 (QList<QByteArray>{MCPProcessClient::launcherPath().toUtf8(), MCPProcessClient::proxyPath().toUtf8(), QByteArray()}));
        // descendants covers every process under the test, so the loop also checks anything the
        // proxy starts.
        const QList<qint64> processes = descendants();
        QVERIFY(processes.contains(proxy));
        for (const qint64 pid : processes) {
            const QByteArray line = commandLine(pid);
            for (const QByteArray &secret : {QByteArray("K3Y-S3CRET"), QByteArray("user-4711"), QByteArray("H3ADER-S3CRET"),
                                            QByteArray("127.0.0.1:") + QByteArray::number(m_port)})
                QVERIFY2(!line.contains(secret), line.constData());
        }

        auto done = step<void>([&](McpCallback<void> cb) { client->disconnect([cb] { cb({}); }); });
        QVERIFY(done.ok());
    }

    void serverDiesMidCall()
    {
        // The proxy does not notice a dead server behind it, so the call's time bound is what
        // ends the wait; it is shortened here from its 60 s.
        McpClient::setToolCallTimeoutMs(4000);
        auto restore = qScopeGuard([] { McpClient::setToolCallTimeoutMs(60000); });
        QVERIFY(startSseServer());
        auto created = step<std::shared_ptr<RemoteMCPClient>>([&](auto cb) {
            RemoteMCPClient::create(&m_runtime, QStringLiteral("mcp-remote"), proxyArgs(), std::nullopt, cb);
        });
        QVERIFY2(created.ok(), qPrintable(created.errorMessage()));
        auto client = created.value();
        std::optional<McpResult<mcp::CallToolResult>> call;
        // The long-running tool is asked for 60 s in 5 steps, so it is still busy when the server
        // is stopped.
        client->callTool(QStringLiteral("trigger-long-running-operation"),
                         QJsonObject{{QStringLiteral("duration"), 60}, {QStringLiteral("steps"), 5}},
                         [&](McpResult<mcp::CallToolResult> r) { call.emplace(std::move(r)); });
        // After one second the call must still be pending, which shows that the answer that
        // follows is caused by the stop.
        QTest::qWait(1000);
        QVERIFY(!call.has_value());
        QElapsedTimer timer;
        // The timer starts just before the stop, so the elapsed bound measures only the wait after
        // the server is gone.
        timer.start();
        m_sse->stop();
        QTRY_VERIFY_WITH_TIMEOUT(call.has_value(), 20000);
        QVERIFY(!call->ok());
        // The timeout code together with less than 10000 ms elapsed shows that the 4000 ms bound
        // ended the call, not the 60 s default.
        QCOMPARE(call->error().code(), McpClient::kTimeoutCode);
        QVERIFY(timer.elapsed() < 10000);
        auto done = step<void>([&](McpCallback<void> cb) { client->disconnect([cb] { cb({}); }); });
        QVERIFY(done.ok());
    }

    void missingResourcesFailCleanly()
    {
        QTemporaryDir empty;
        // Pointing the resource folder at an empty directory makes the lookup of Node and the
        // proxy fail; it is unset before any check, so a failing check cannot leave it set for
        // later cases.
        qputenv("TAVO_RESOURCE_DIR", empty.path().toUtf8());
        auto created = step<std::shared_ptr<RemoteMCPClient>>([&](auto cb) {
            RemoteMCPClient::create(&m_runtime, QStringLiteral("mcp-remote"), {QStringLiteral("https://example.invalid/sse")}, std::nullopt, cb);
        });
        qunsetenv("TAVO_RESOURCE_DIR");
        QVERIFY(!created.ok());
        QCOMPARE(created.error().message(), QStringLiteral("Missing Node.js binary or proxy.js"));
    }

    void failedHandshakeStopsTheProxy()
    {
        // Nothing listens at the address: the proxy cannot connect, and it is not left running.
        m_port = freePort();
        auto created = step<std::shared_ptr<RemoteMCPClient>>([&](auto cb) {
            RemoteMCPClient::create(&m_runtime, QStringLiteral("mcp-remote"), proxyArgs(), std::nullopt, cb);
        }, 60000);
        QVERIFY(!created.ok());
    }
};

// Uses the project's test main for this class; the moc include below supplies the Q_OBJECT code
// for a class that is defined in a .cpp file.
TAVO_TEST_MAIN(RemoteClientTest)
#include "tst_remoteclient.moc"
