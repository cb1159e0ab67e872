#pragma once
#include "Controller/mcp/MCPError.h"
#include "Controller/mcp/McpResult.h"
#include "NpmProgram.h"
#include "Processes.h"

#include <QDir>
#include <QFile>
#include <QFuture>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTest>

#include <memory>
#include <optional>

#include <unistd.h>

// Shared pieces of the tool runtime's tests: the real programs they run, waiting for a
// future on the main thread, and the list of child processes still alive.
namespace McpTestSupport {

inline QString node()
{
    return QStandardPaths::findExecutable(QStringLiteral("node"));
}

inline QString serverEverything()
{
    return NpmProgram::modulePath(QStringLiteral("@modelcontextprotocol/server-everything/dist/index.js"));
}

// An MCP server with only the streamable HTTP transport (POST /mcp), on the reference SDK.
inline QString streamableServer()
{
    return qEnvironmentVariable("TAVO_SOURCE_DIR") + QStringLiteral("/tests/mcp/streamable-server.mjs");
}

inline QString scriptedServer()
{
    return qEnvironmentVariable("TAVO_SOURCE_DIR") + QStringLiteral("/tests/mcp/scripted-server.mjs");
}

// A free TCP port on the loopback address (free when asked; good enough for a test).
inline quint16 freePort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// Waits until nothing listens on the loopback port (another test run on the same machine
// may hold it for a while).
inline bool waitForFreePort(quint16 port, int timeoutMs = 90000)
{
    return QTest::qWaitFor([port] {
        QTcpServer probe;
        return probe.listen(QHostAddress(QStringLiteral("127.0.0.1")), port);
    }, timeoutMs);
}

// The pids of every living descendant of this test process (zombies are not counted).
inline QList<qint64> descendants()
{
    return Processes::descendants(::getpid());
}

inline bool noChildLeft(int timeoutMs = 8000)
{
    return QTest::qWaitFor([] { return descendants().isEmpty(); }, timeoutMs);
}

// Waits on the main thread (its events keep running) and hands back the result; a failed
// future rethrows its MCPError.
template <typename T>
T await(QFuture<T> future, int timeoutMs = 30000)
{
    if (!QTest::qWaitFor([&] { return future.isFinished(); }, timeoutMs))
        throw MCPError(QStringLiteral("test: no answer within %1 ms").arg(timeoutMs));
    if constexpr (std::is_void_v<T>)
        future.waitForFinished();
    else
        return future.result();
}

// The message of the MCPError that a failed future carries, or "" when it succeeded.
template <typename T>
QString failureOf(QFuture<T> future, int timeoutMs = 30000)
{
    try {
        await(future, timeoutMs);
    } catch (const MCPError &e) {
        return e.message();
    }
    return {};
}

// Runs one callback-style step of the runtime's classes and waits for its answer.
template <typename T>
McpResult<T> step(const std::function<void(McpCallback<T>)> &op, int timeoutMs = 30000)
{
    // Shared with the callback: an answer that comes after the wait gave up lands in a live slot.
    const auto result = std::make_shared<std::optional<McpResult<T>>>();
    op([result](McpResult<T> r) { result->emplace(std::move(r)); });
    if (!QTest::qWaitFor([&] { return result->has_value(); }, timeoutMs))
        return MCPError(QStringLiteral("test: no answer within %1 ms").arg(timeoutMs));
    return **result;
}

} // namespace McpTestSupport
