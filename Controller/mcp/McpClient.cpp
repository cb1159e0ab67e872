/*
 * A JSON-RPC 2.0 client for MCP, running over one McpTransport that delivers and sends whole
 * messages. connectTransport wires the transport's signals, opens it, and on "opened" sends
 * initialize, checks the protocol version the server answers with, and then sends the initialized
 * notification. Each request gets the next numeric id and is kept in m_pending, with an optional
 * timeout timer, until onMessage matches an answer to it. Closing or destroying the client, a
 * timeout, or an oversized dropped message fails the waiting callbacks. Failures detected before
 * anything is sent are delivered on a later event-loop turn through later().
 */
#include "Controller/mcp/McpClient.h"

#include "Platform/Log.h"
#include "Controller/mcp/McpTransport.h"
#include "Platform/Scheduler.h"

#include <QAbstractEventDispatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QThread>
#include <atomic>

namespace {
// Our ids are whole numbers of qint64's range: "7" or 7.9 is not the answer to 7, and a number
// outside the range (1e300) answers no request (converting it would be undefined).
std::optional<qint64> requestKey(const QJsonValue &id)
{
    // A string id such as "7" is not a double, so it answers nothing.
    if (!id.isDouble())
        return std::nullopt;
    const double number = id.toDouble();
    constexpr double kLimit = 9223372036854775808.0; // 2^63, exact as a double
    // -2^63 is a valid qint64 and is included, while 2^63 itself is excluded because it would
    // overflow. NaN fails both comparisons and is rejected too.
    if (!(number >= -kLimit && number < kLimit))
        return std::nullopt;
    const qint64 key = qint64(number);
    // The round trip rejects fractions: 7.0 gives 7 and 7.0 == 7, so it is kept, whereas 7.9
    // truncates to 7 and 7.0 != 7.9, so it is rejected.
    if (double(key) != number)
        return std::nullopt;
    return key;
}

QByteArray encode(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}
}

namespace {
// This value is shared by every client in the process and read at each request that passes a
// negative timeout. 60000 means one minute.
std::atomic<int> g_toolCallTimeoutMs{60000};
}

int McpClient::toolCallTimeoutMs()
{
    return g_toolCallTimeoutMs.load();
}

void McpClient::setToolCallTimeoutMs(int ms)
{
    g_toolCallTimeoutMs.store(ms);
}

const QStringList &McpClient::supportedProtocolVersions()
{
    // These are the versions accepted in the server's initialize answer; the version the client
    // sends is kProtocolVersion.
    static const QStringList versions{QStringLiteral("2024-11-05"), QStringLiteral("2025-03-26"),
                                      QStringLiteral("2025-06-18"), QStringLiteral("2025-11-25")};
    return versions;
}

McpClient::McpClient(QString name, QString version, QObject *parent)
    : QObject(parent), m_name(std::move(name)), m_version(std::move(version))
{
}

McpClient::~McpClient()
{
    if (m_transport) {
        // The transport's signals are cut first so that closing it cannot call onClosed on an
        // object that is being destroyed.
        m_transport->disconnect(this);
        m_transport->close();
    }
    // Whoever still waits gets an answer, on a later turn: never from inside a destructor.
    auto pending = std::move(m_pending);
    m_pending.clear();
    for (auto &p : pending) {
        Scheduler::instance().cancel(p.timer);
        auto cb = std::move(p.callback);
        later([cb] { cb(MCPError(QStringLiteral("Client disconnected"))); });
    }
}

void McpClient::later(std::function<void()> fn)
{
    // The thread's event dispatcher outlives any client on it, so the answer is never lost.
    QObject *context = QAbstractEventDispatcher::instance(thread());
    if (!context)
        context = this;
    Scheduler::instance().nextTurn(context, std::move(fn));
}

// A second transport is refused and deleted, and the refusal is deferred like other early
// failures.
void McpClient::connectTransport(McpTransport *transport, McpCallback<QJsonObject> done, int handshakeTimeoutMs)
{
    if (m_transport) {
        later([done] { done(MCPError(QStringLiteral("Client is already connected"))); });
        transport->deleteLater();
        return;
    }
    // The client becomes the transport's parent, so the transport is deleted along with it.
    transport->setParent(this);
    m_transport = transport;
    m_closed = false;
    QPointer<McpClient> self(this);
    // Both openFailed and the initialize answer may try to finish the connection, so this shared
    // flag makes done run exactly once, on whichever comes first.
    auto finished = std::make_shared<bool>(false);
    QObject::connect(transport, &McpTransport::messageReceived, this, &McpClient::onMessage);
    QObject::connect(transport, &McpTransport::messageDropped, this, &McpClient::onMessageDropped);
    QObject::connect(transport, &McpTransport::closed, this, &McpClient::onClosed);
    QObject::connect(transport, &McpTransport::openFailed, this, [this, done, finished](const QString &reason) {
        if (*finished)
            return;
        *finished = true;
        m_closed = true;
        m_closeReason = reason;
        done(MCPError(reason));
    });
    QObject::connect(transport, &McpTransport::opened, this, [this, done, finished, handshakeTimeoutMs] {
        const QJsonObject params{
            {QStringLiteral("protocolVersion"), QString::fromLatin1(kProtocolVersion)},
            {QStringLiteral("capabilities"), QJsonObject()},
            {QStringLiteral("clientInfo"), QJsonObject{{QStringLiteral("name"), m_name}, {QStringLiteral("version"), m_version}}},
        };
        QPointer<McpClient> guard(this);
        // This calls sendRequest directly, skipping request()'s connection check, because the
        // handshake that check waits on is still in progress.
        sendRequest(QStringLiteral("initialize"), params, [guard, done, finished](McpResult<QJsonObject> r) {
            if (*finished)
                return;
            *finished = true;
            if (!r.ok()) {
                done(r.error());
                return;
            }
            const QString version = r.value().value(QLatin1String("protocolVersion")).toString();
            if (!supportedProtocolVersions().contains(version)) {
                // A server speaking an unknown version is disconnected, which also fails anything
                // else it still has pending.
                if (guard)
                    guard->disconnect();
                done(MCPError(QStringLiteral("Server answered with an unsupported protocol version: %1").arg(version)));
                return;
            }
            if (!guard) {
                done(MCPError(QStringLiteral("Client disconnected")));
                return;
            }
            guard->m_serverProtocolVersion = version;
            guard->m_handshakeDone = true;
            // The notification has no id, so no answer is expected and nothing is added to
            // m_pending.
            guard->m_transport->send(encode(QJsonObject{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                                                        {QStringLiteral("method"), QStringLiteral("notifications/initialized")}}));
            done(r.value());
        }, handshakeTimeoutMs);
    });
    transport->open();
}

void McpClient::initialize(McpCallback<QJsonObject> done, int timeoutMs)
{
    const QJsonObject params{
        {QStringLiteral("protocolVersion"), QString::fromLatin1(kProtocolVersion)},
        {QStringLiteral("capabilities"), QJsonObject()},
        {QStringLiteral("clientInfo"), QJsonObject{{QStringLiteral("name"), m_name}, {QStringLiteral("version"), m_version}}},
    };
    // Unlike the handshake in connectTransport, this goes through request() and therefore needs a
    // client that is already connected.
    request(QStringLiteral("initialize"), params, std::move(done), timeoutMs);
}

void McpClient::listTools(std::optional<QString> cursor, McpCallback<mcp::ListToolsResult> done, int timeoutMs)
{
    QJsonObject params;
    if (cursor)
        params.insert(QStringLiteral("cursor"), *cursor);
    request(QStringLiteral("tools/list"), params, [done](McpResult<QJsonObject> r) {
        if (!r.ok()) {
            done(r.error());
            return;
        }
        const QJsonValue tools = r.value().value(QLatin1String("tools"));
        // A missing or non-array "tools" fails the whole call. Entries that mcp::Tool::fromJson
        // rejects are skipped one by one, and a nextCursor is kept only if it is a string.
        if (!tools.isArray()) {
            done(MCPError(QStringLiteral("Invalid tools/list answer: no tool list")));
            return;
        }
        mcp::ListToolsResult result;
        for (const QJsonValue &entry : tools.toArray()) {
            if (auto tool = mcp::Tool::fromJson(entry.toObject()))
                result.tools.append(*tool);
        }
        const QJsonValue next = r.value().value(QLatin1String("nextCursor"));
        if (next.isString())
            result.nextCursor = next.toString();
        done(result);
    }, timeoutMs);
}

void McpClient::callTool(const QString &name, const std::optional<mcp::Arguments> &arguments,
                         McpCallback<mcp::CallToolResult> done, int timeoutMs)
{
    QJsonObject params{{QStringLiteral("name"), name}};
    // With no arguments the "arguments" key is left out altogether rather than sent as an empty
    // object.
    if (arguments)
        params.insert(QStringLiteral("arguments"), *arguments);
    request(QStringLiteral("tools/call"), params, [done](McpResult<QJsonObject> r) {
        if (!r.ok())
            done(r.error());
        else
            done(mcp::CallToolResult::fromJson(r.value()));
    }, timeoutMs);
}

void McpClient::request(const QString &method, const QJsonObject &params, McpCallback<QJsonObject> done, int timeoutMs)
{
    // When the connection is closed, the error carries the close reason, for example "Connection
    // closed: client disconnected" after disconnect(). The callback runs on a later turn, never
    // inside the caller's own call.
    if (!isConnected()) {
        const QString reason = m_closed ? QStringLiteral("Connection closed: %1").arg(m_closeReason)
                                        : QStringLiteral("Client not connected");
        later([done, reason] { done(MCPError(reason)); });
        return;
    }
    sendRequest(method, params, std::move(done), timeoutMs);
}

void McpClient::sendRequest(const QString &method, const QJsonObject &params, McpCallback<QJsonObject> done, int timeoutMs)
{
    // A negative timeout means the shared tool-call timeout, zero means no timer at all, and a
    // positive value arms a timer: 60000 reports "timed out after 60 s".
    if (timeoutMs < 0)
        timeoutMs = toolCallTimeoutMs();
    const qint64 id = m_nextId++;
    QJsonObject message{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")}, {QStringLiteral("id"), id},
                        {QStringLiteral("method"), method}};
    if (!params.isEmpty())
        message.insert(QStringLiteral("params"), params);
    Pending pending{method, std::move(done), 0};
    if (timeoutMs > 0) {
        pending.timer = Scheduler::instance().singleShot(timeoutMs, this, [this, id, method, timeoutMs] {
            auto it = m_pending.find(id);
            // If the answer already arrived, the entry is gone and the timer does nothing.
            // Otherwise the entry is removed before its callback runs, so a late answer is then
            // logged as answering no pending request.
            if (it == m_pending.end())
                return;
            auto cb = std::move(it->callback);
            m_pending.erase(it);
            cb(MCPError(QStringLiteral("Request %1 timed out after %2 s").arg(method).arg(timeoutMs / 1000.0),
                        QStringLiteral("MCPError"), kTimeoutCode));
        });
    }
    m_pending.insert(id, std::move(pending));
    m_transport->send(encode(message));
}

void McpClient::onMessage(const QByteArray &line)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        Log::line(QStringLiteral("⚠️ [MCP] Skipping a line that is not a JSON-RPC message: %1")
                      .arg(Log::content(QString::fromUtf8(line), 200)));
        return;
    }
    const QJsonObject message = doc.object();
    const QJsonValue id = message.value(QLatin1String("id"));
    if (message.contains(QLatin1String("method"))) {
        // A method with a numeric or string id is a request from the server and must be answered;
        // one without an id is a notification.
        if (id.isDouble() || id.isString()) {
            // A ping is answered with an empty result; we offer no capabilities, so no other
            // request of the server's can be served.
            const bool ping = message.value(QLatin1String("method")).toString() == QLatin1String("ping");
            QJsonObject reply{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")}, {QStringLiteral("id"), id}};
            if (ping)
                reply.insert(QStringLiteral("result"), QJsonObject());
            else
                reply.insert(QStringLiteral("error"), QJsonObject{{QStringLiteral("code"), -32601},
                                                                  {QStringLiteral("message"), QStringLiteral("Method not found")}});
            m_transport->send(encode(reply));
        }
        return; // notifications (progress, logging, list changes) need nothing from us
    }
    const std::optional<qint64> key = requestKey(id);
    // Answers are matched only through requestKey, so an id that is not one of this client's whole
    // numbers is logged and dropped.
    auto it = key ? m_pending.find(*key) : m_pending.end();
    if (it == m_pending.end()) {
        Log::line(QStringLiteral("⚠️ [MCP] Skipping an answer to no pending request (id %1)")
                      .arg(Log::truncated(QString::fromUtf8(QJsonDocument(QJsonArray{id}).toJson(QJsonDocument::Compact)), 60)));
        return;
    }
    // The entry is removed and its timer cancelled before the callback runs, so the timer can
    // never fire a second answer for the same id.
    Pending pending = std::move(*it);
    m_pending.erase(it);
    Scheduler::instance().cancel(pending.timer);
    if (message.contains(QLatin1String("error"))) {
        const QJsonObject err = message.value(QLatin1String("error")).toObject();
        // A server error becomes text such as "MCP error -32602: bad params"; any error data the
        // server included is not carried over.
        pending.callback(MCPError(QStringLiteral("MCP error %1: %2")
                                      .arg(err.value(QLatin1String("code")).toInteger())
                                      .arg(err.value(QLatin1String("message")).toString())));
        return;
    }
    const QJsonValue result = message.value(QLatin1String("result"));
    // A result that is missing or is not an object, such as a bare number, fails the request with
    // the name of its method.
    if (!result.isObject()) {
        pending.callback(MCPError(QStringLiteral("Invalid answer to %1: no result").arg(pending.method)));
        return;
    }
    pending.callback(result.toObject());
}

// The transport dropped a message over its cap without parsing it. Its id is looked for where
// JSON-RPC writers put it, at the start or at the end; the request it answers fails. When the id
// cannot be found, every pending request may have been the one, so all fail.
void McpClient::onMessageDropped(const QByteArray &head, const QByteArray &tail)
{
    static const QRegularExpression atStart(QStringLiteral(R"re(^\s*\{\s*(?:"jsonrpc"\s*:\s*"2\.0"\s*,\s*)?"id"\s*:\s*(\d+)\s*[,}])re"), QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression atEnd(QStringLiteral(R"re([,{]\s*"id"\s*:\s*(\d+)\s*(?:,\s*"jsonrpc"\s*:\s*"2\.0"\s*)?\}\s*$)re"), QRegularExpression::UseUnicodePropertiesOption);
    std::optional<qint64> key;
    for (const auto &[re, text] : {std::pair{&atStart, &head}, std::pair{&atEnd, &tail}}) {
        // The patterns match only digits, so a negative or string id is never taken. For example,
        // a head of {"jsonrpc":"2.0","id":12,"result": gives key 12, and the tail is tried only if
        // the head has no match.
        const QRegularExpressionMatch m = re->match(QString::fromLatin1(*text));
        if (m.hasMatch()) {
            bool inRange = false;
            key = m.captured(1).toLongLong(&inRange);
            // The captured digits did not fit a qint64, so no request can be meant, and nothing
            // fails.
            if (!inRange)
                return; // an id beyond any of ours answers no request
            break;
        }
    }
    const MCPError error(QStringLiteral("MCP answer dropped: message too large (over %1 bytes)").arg(McpTransport::kMaxLineBytes));
    if (key) {
        auto it = m_pending.find(*key);
        if (it == m_pending.end())
            return;
        Pending pending = std::move(*it);
        m_pending.erase(it);
        Scheduler::instance().cancel(pending.timer);
        pending.callback(error);
        return;
    }
    // Neither end showed an id, so every waiting request fails.
    failAll(error);
}

void McpClient::onClosed(const QString &reason)
{
    m_closed = true;
    m_closeReason = reason;
    QPointer<McpClient> self(this);
    // A failed callback may destroy this client, so closed is emitted only if it still exists.
    failAll(MCPError(QStringLiteral("Connection closed: %1").arg(reason)));
    if (self)
        Q_EMIT closed(reason);
}

void McpClient::failAll(const MCPError &error)
{
    // The table is moved out before any callback runs, so requests that a callback sends go into a
    // fresh table and are not failed by this loop.
    auto pending = std::move(m_pending);
    m_pending.clear();
    for (auto &p : pending) {
        Scheduler::instance().cancel(p.timer);
        p.callback(error);
    }
}

void McpClient::disconnect()
{
    // The transport's closed signal runs onClosed, which fails what is pending. A reason that is
    // already set, such as one from the transport, is kept.
    if (m_transport && !m_closed)
        m_transport->close(); // onClosed fails what is pending
    m_closed = true;
    if (m_closeReason.isEmpty())
        m_closeReason = QStringLiteral("client disconnected");
}
