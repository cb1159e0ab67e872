/*
 * Keeps one WebSocket connection per session id and turns what arrives on it into the chunks of a
 * MessageStream, while the client's own frames (access token, time, tool registration, user
 * messages, tool responses, stop) go out as compact JSON text. Each Connection record sits in
 * m_sockets; the socket's signal handlers hold only a weak pointer to it, so a record that has
 * been replaced or closed no longer reacts to its socket. Sends made before the socket opens wait
 * in the record and are flushed on connect or failed when it ends. Closing, overflow, failure and
 * refusal all mark the record ended and fail what waits. performInitializationSequence marks a
 * session initialized only while the connection it started on is still the current one.
 */
#include "Controller/session/WebSocketManager.h"
#include "Controller/mcp/ToolKey.h"

#include "Platform/AppInfo.h"
#include "Platform/Log.h"
#include "Platform/OutsideAddress.h"
#include "Controller/session/LoopDeadline.h"
#include "Controller/session/MessageStream.h"
#include "Platform/Scheduler.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QStringDecoder>
#include <QWebSocket>
#include <atomic>

namespace {
// Read once per socket in connect, so setMaxMessageBytes affects only connections created
// afterwards.
std::atomic<qint64> g_maxMessageBytes{WebSocketManager::kMaxMessageBytes};
// A connection that has not opened by then (time the event loop ran) is given up, so nothing
// waits on it for ever.
constexpr qint64 kOpenTimeoutMs = 20000;
// A peer that never answers our close frame is dropped after this.
constexpr qint64 kCloseTimeoutMs = 5000;
}

// Per-session record; socket is a QPointer so it reads null once the QWebSocket has been deleted
// by its stateChanged handler.
struct WebSocketManager::Connection {
    QPointer<QWebSocket> socket;
    std::shared_ptr<MessageStream> stream;
    struct Pending {
        QString text;
        std::function<void(bool, const QString &)> done;
    };
    // Sends issued while the socket is still opening, in call order.
    QList<Pending> pending;
    bool ended = false; // closed, failed or dropped
    // Deadline for the opening handshake; it is stopped as soon as the socket reports connected.
    LoopDeadline opening;

    // The list is swapped out before any callback runs, so a callback that sends again or triggers
    // another failure sees an empty list rather than the one being iterated.
    void failPending(const QString &why)
    {
        const auto waiting = std::exchange(pending, {});
        for (const auto &p : waiting)
            if (p.done)
                p.done(false, why);
    }
};

WebSocketManager::WebSocketManager(QObject *parent)
    : QObject(parent)
{
}

// Queued sends are dropped without calling their callbacks, then every socket still alive is
// aborted; the sockets are children of this object.
WebSocketManager::~WebSocketManager()
{
    for (const auto &c : std::as_const(m_sockets)) {
        c->ended = true;
        c->pending.clear();
        if (c->socket) {
            c->socket->abort();
        }
    }
}

void WebSocketManager::setMaxMessageBytes(qint64 bytes)
{
    g_maxMessageBytes.store(bytes);
}

QUrl WebSocketManager::serviceSocketURL()
{
    return QUrl(AppInfo::instance().configured(QStringLiteral("TavoAssistantSocketURL"), "TAVO_ASSISTANT_SOCKET_URL"));
}

// Replaces any connection for the id: the old one is closed first, so its waiting sends fail and
// its stream finishes before the new record takes its place.
void WebSocketManager::connect(const QString &sessionId, const QUrl &url)
{
    // Removing and closing before inserting keeps at most one record per session id.
    if (auto old = m_sockets.take(sessionId))
        close(old);
    // A new connection has not been through its own opening sequence yet.
    m_initializedSessions.remove(sessionId);

    auto c = std::make_shared<Connection>();
    c->stream = std::make_shared<MessageStream>();
    // The first message is the access token: never over plain ws to another machine.
    if (!OutsideAddress::check(url, QStringLiteral("assistant socket"))) {
        c->ended = true;
        c->stream->finish();
        m_sockets.insert(sessionId, c);
        return;
    }
    // Parented to the manager, so it is deleted with it if it is still around.
    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    c->socket = socket;
    socket->setMaxAllowedIncomingMessageSize(quint64(g_maxMessageBytes.load()));
    socket->setMaxAllowedIncomingFrameSize(quint64(g_maxMessageBytes.load()));
    // The handlers live as long as the socket, which can outlive its record, for instance during
    // close's wait for the peer; a failed lock means the signal is ignored.
    const std::weak_ptr<Connection> weak = c;

    QObject::connect(socket, &QWebSocket::connected, socket, [weak] {
        auto conn = weak.lock();
        if (!conn)
            return;
        conn->opening.stop();
        // Queued sends go out in their original order now that the socket is connected.
        const auto waiting = std::exchange(conn->pending, {});
        for (const auto &p : waiting)
            send(conn, p.text, p.done);
    });
    // The receive loop: every text message, and every binary message that is valid UTF-8,
    // becomes one chunk of the stream, in order.
    QObject::connect(socket, &QWebSocket::textMessageReceived, socket, [weak](const QString &text) {
        if (auto conn = weak.lock())
            receive(conn, text);
    });
    QObject::connect(socket, &QWebSocket::binaryMessageReceived, socket, [weak](const QByteArray &bytes) {
        auto conn = weak.lock();
        if (!conn)
            return;
        // A fresh stateless decoder per message: any invalid byte drops the whole message, and
        // nothing is carried over into the next one.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder.decode(bytes);
        if (decoder.hasError())
            return; // not UTF-8 text: dropped
        receive(conn, text);
    });
    // Reaching UnconnectedState covers failure, abort, a completed close and the open timeout
    // alike; each ends the record, fails waiting sends with the socket's error text and finishes
    // the stream.
    QObject::connect(socket, &QWebSocket::stateChanged, socket, [weak, socket](QAbstractSocket::SocketState state) {
        if (state != QAbstractSocket::UnconnectedState)
            return;
        if (auto conn = weak.lock()) {
            conn->ended = true;
            conn->failPending(socket->errorString());
            conn->stream->finish();
        }
        // The socket is deleted even when its record is gone, since this handler does not depend
        // on the lock.
        socket->deleteLater();
    });
    // If neither connected nor unconnected after 20 s of event-loop time, the socket is aborted,
    // which drives it to UnconnectedState and through the handler above.
    c->opening.start(kOpenTimeoutMs, socket, [socket] {
        if (socket->state() != QAbstractSocket::ConnectedState && socket->state() != QAbstractSocket::UnconnectedState)
            socket->abort();
    });

    // Inserted before open so that sends issued right after connect find the record and queue.
    m_sockets.insert(sessionId, c);
    socket->open(url);
}

// Only the transition into overflow acts: if a message pushes the stream past its limit, the
// connection ends once; later messages that arrive before the abort find wasOverflowed true and
// return.
void WebSocketManager::receive(const std::shared_ptr<Connection> &c, const QString &text)
{
    Log::debug(QStringLiteral("📦 [WebSocket] Raw message: ") + Log::content(text, 2000));
    const bool wasOverflowed = c->stream->isOverflowed();
    c->stream->add(text);
    if (wasOverflowed || !c->stream->isOverflowed())
        return;
    // Nobody read that much: the answer cannot be whole any more, and the service is not read
    // further.
    Log::line(QStringLiteral("⚠️ [WebSocket] Closing a connection whose unread messages passed %1 bytes").arg(MessageStream::maxQueuedBytes()));
    // The stream is not finished here; that happens when the aborted socket reaches
    // UnconnectedState.
    c->ended = true;
    c->failPending(QStringLiteral("connection closed"));
    // On the next turn: the socket is still delivering this message.
    if (QWebSocket *socket = c->socket)
        MainQueue::post(socket, [socket] { socket->abort(); });
}

// The stream is finished first so readers see the end at once; a connected socket gets a
// going-away close with a 5 s abort fallback, and any other state is aborted straight away.
void WebSocketManager::close(const std::shared_ptr<Connection> &c)
{
    c->ended = true;
    c->failPending(QStringLiteral("connection closed"));
    c->stream->finish();
    if (QWebSocket *socket = c->socket) {
        if (socket->state() == QAbstractSocket::ConnectedState) {
            socket->close(QWebSocketProtocol::CloseCodeGoingAway);
            Scheduler::instance().singleShot(kCloseTimeoutMs, socket, [socket] { socket->abort(); });
        } else {
            socket->abort();
        }
    }
}

void WebSocketManager::disconnect(const QString &sessionId)
{
    if (auto c = m_sockets.take(sessionId))
        close(c);
    // Initialization is forgotten even when no connection existed for the id.
    m_initializedSessions.remove(sessionId);
}

std::shared_ptr<MessageStream> WebSocketManager::messageStream(const QString &sessionId) const
{
    const auto c = m_sockets.value(sessionId);
    return c ? c->stream : nullptr;
}

// True for any stored record, ended or refused ones included; isUsable is the check for a live
// socket.
bool WebSocketManager::isConnected(const QString &sessionId) const
{
    return m_sockets.contains(sessionId);
}

bool WebSocketManager::isInitialized(const QString &sessionId) const
{
    return m_initializedSessions.contains(sessionId);
}

bool WebSocketManager::isUsable(const QString &sessionId) const
{
    const auto c = m_sockets.value(sessionId);
    // Needs a record that is not ended, whose socket still exists and whose stream has not ended.
    return c && !c->ended && c->socket && !c->stream->isEnded();
}

// Three outcomes: immediate failure on an ended or socketless record, queueing while not
// connected, or handing the text to the socket; success only means the socket took the text.
void WebSocketManager::send(const std::shared_ptr<Connection> &c, const QString &text,
                            std::function<void(bool, const QString &)> done)
{
    if (c->ended || !c->socket) {
        if (done)
            done(false, QStringLiteral("connection closed"));
        return;
    }
    if (c->socket->state() != QAbstractSocket::ConnectedState) {
        c->pending.append({text, std::move(done)});
        return;
    }
    c->socket->sendTextMessage(text);
    if (done)
        done(true, QString());
}

void WebSocketManager::sendText(const QString &sessionId, const QString &text,
                                std::function<void(bool, const QString &)> done)
{
    // Callers in this file check that the session has a record before reaching this.
    send(m_sockets.value(sessionId), text, std::move(done));
}

// Runs the token send, then 50 ms later the time notification, then 100 ms after that finish; with
// no token it starts at the 50 ms wait.
void WebSocketManager::performInitializationSequence(const QString &sessionId, const std::optional<QString> &accessToken,
                                                     QObject *context, Done done)
{
    Log::line(QStringLiteral("🔄 [WebSocket] Starting proper initialization sequence for session ") + sessionId);
    // Only the connection this sequence opened may be marked initialized by it.
    const std::weak_ptr<Connection> started = m_sockets.value(sessionId);
    // done runs only while the context object still exists.
    QPointer<QObject> caller(context);
    auto finish = [this, sessionId, started, caller, done] {
        const auto current = m_sockets.value(sessionId);
        if (current && current == started.lock()) {
            m_initializedSessions.insert(sessionId);
            Log::line(QStringLiteral("✅ [WebSocket] Proper initialization sequence completed for session ") + sessionId);
            Q_EMIT sessionInitialized(sessionId);
        }
        if (caller && done)
            done();
    };
    auto sendTime = [this, sessionId, finish] {
        Scheduler::instance().singleShot(50, this, [this, sessionId, finish] {
            Log::line(QStringLiteral("⏰ [WebSocket] Sending current time (2/2)"));
            sendTimeNotification(sessionId, [this, finish] { Scheduler::instance().singleShot(100, this, finish); });
        });
    };
    if (accessToken) {
        Log::line(QStringLiteral("🔑 [WebSocket] Sending access token (1/2)"));
        // sendTime follows the token whether its send succeeded or failed; only the log line
        // differs.
        sendAccessToken(*accessToken, sessionId, sendTime);
    } else {
        Log::line(QStringLiteral("[WebSocket] Warning: No access token available to send over websocket."));
        sendTime();
    }
}

void WebSocketManager::sendAccessToken(const QString &token, const QString &sessionId, Done done)
{
    Log::line(QStringLiteral("[WebSocket] Sending accesstoken for session ") + sessionId);
    // The existence check comes first because sendText expects a record to be present.
    if (!m_sockets.contains(sessionId)) {
        Log::line(QStringLiteral("❌ [WebSocket] Cannot send access token - socket for session ") + sessionId + QStringLiteral(" is nil"));
        if (done)
            done();
        return;
    }
    sendText(sessionId, token, [sessionId, done](bool ok, const QString &error) {
        if (ok)
            Log::line(QStringLiteral("✅ [WebSocket] Access token sent as plain string for session ") + sessionId);
        else
            Log::line(QStringLiteral("❌ [WebSocket] Send access token error for session ") + sessionId + QStringLiteral(": ") + error);
        if (done)
            done();
    });
}

void WebSocketManager::sendTimeNotification(const QString &sessionId, Done done)
{
    // The clock comes from Scheduler, so tests can control the time that is sent.
    sendJSON(timeNotification(sessionId, Scheduler::instance().now(), QTimeZone::systemTimeZone(), QLocale()), sessionId,
             std::move(done));
}

// Tools whose name and client give the same ToolKey collapse into one entry, the later one
// replacing the earlier; a tool without a schema gets defaultInputSchema.
void WebSocketManager::registerClientTools(const QList<SessionClientTool> &tools, const QString &sessionId)
{
    QJsonObject available;
    for (const SessionClientTool &t : tools) {
        const QJsonValue schema = t.tool.inputSchema ? convertValueToJSON(*t.tool.inputSchema) : QJsonValue(defaultInputSchema());
        const QString key = ToolKey::make(t.tool.name, t.clientName);
        Log::line(QStringLiteral("📋 [WebSocket] Tool '") + t.tool.name + QStringLiteral("' from client '") + t.clientName
                  + QStringLiteral("' -> '") + key + QStringLiteral("' (direct mapping)"));
        available.insert(key, QJsonObject{{QStringLiteral("Description"), t.tool.description}, {QStringLiteral("JsonSchema"), schema}});
    }
    sendJSON(QJsonObject{{QStringLiteral("msgtype"), QStringLiteral("registertool")},
                         {QStringLiteral("available_tools"), available},
                         {QStringLiteral("session_id"), sessionId}},
             sessionId);
}

void WebSocketManager::sendUserMessage(const QString &message, const QString &sessionId, bool htmlOutput)
{
    sendJSON(QJsonObject{{QStringLiteral("msgtype"), QStringLiteral("user")},
                         {QStringLiteral("message"), message},
                         {QStringLiteral("session_id"), sessionId},
                         {QStringLiteral("html_output"), htmlOutput}},
             sessionId);
}

// Each response carries data as JSON null when it has none.
void WebSocketManager::sendToolResponses(const QList<SessionToolResponse> &responses, const QString &sessionId)
{
    QJsonArray list;
    for (int i = 0; i < responses.size(); ++i) {
        const SessionToolResponse &r = responses.at(i);
        Log::line(QStringLiteral("🔧 Tool Response [%1]:").arg(i));
        Log::line(QStringLiteral("  id: ") + r.id);
        Log::line(QStringLiteral("  content: ") + Log::content(r.content));
        Log::line(QStringLiteral("  data: ") + (r.data ? Log::content(*r.data) : QStringLiteral("nil")));
        list.append(QJsonObject{{QStringLiteral("id"), r.id},
                                {QStringLiteral("content"), r.content},
                                {QStringLiteral("data"), r.data ? QJsonValue(*r.data) : QJsonValue(QJsonValue::Null)}});
    }
    sendJSON(QJsonObject{{QStringLiteral("msgtype"), QStringLiteral("tool")},
                         {QStringLiteral("session_id"), sessionId},
                         {QStringLiteral("toolcall_responses"), list}},
             sessionId);
}

void WebSocketManager::sendStop(const QString &sessionId)
{
    Log::line(QStringLiteral("🛑 [WebSocket] Sending stop event for session ") + sessionId);
    sendJSON(QJsonObject{{QStringLiteral("msgtype"), QStringLiteral("stop")}, {QStringLiteral("session_id"), sessionId}}, sessionId);
}

// done runs after a missing record, a failed send or a completed send; queued sends dropped by the
// destructor never reach it.
void WebSocketManager::sendJSON(const QJsonObject &object, const QString &sessionId, Done done)
{
    if (!m_sockets.contains(sessionId)) {
        Log::line(QStringLiteral("❌ [WebSocket] Cannot send - socket for session ") + sessionId + QStringLiteral(" is nil"));
        if (done)
            done();
        return;
    }
    // Qt's JSON writer cannot fail on an object, so no frame ever needs the fallback form.
    const QString text = QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
    sendText(sessionId, text, [sessionId, done](bool ok, const QString &error) {
        if (!ok)
            Log::line(QStringLiteral("❌ [WebSocket] Send error for session ") + sessionId + QStringLiteral(": ") + error);
        if (done)
            done();
    });
}

// Recursive conversion; a null list or object pointer becomes an empty array or object.
QJsonValue WebSocketManager::convertValueToJSON(const SessionToolValue &value)
{
    struct Visitor {
        QJsonValue operator()(std::monostate) const { return QJsonValue(QJsonValue::Null); }
        QJsonValue operator()(bool b) const { return b; }
        QJsonValue operator()(qint64 i) const { return i; }
        QJsonValue operator()(double d) const { return d; }
        QJsonValue operator()(const QString &s) const { return s; }
        QJsonValue operator()(const SessionToolValue::Binary &b) const
        {
            // The bytes themselves never go to the service.
            return QJsonObject{{QStringLiteral("mimeType"), b.mimeType ? QJsonValue(*b.mimeType) : QJsonValue(QJsonValue::Null)},
                               {QStringLiteral("data"), QStringLiteral("<binary data>")}};
        }
        QJsonValue operator()(const std::shared_ptr<SessionToolValue::List> &l) const
        {
            QJsonArray a;
            if (l)
                for (const auto &v : *l)
                    a.append(convertValueToJSON(v));
            return a;
        }
        QJsonValue operator()(const std::shared_ptr<SessionToolValue::Object> &o) const
        {
            QJsonObject j;
            if (o)
                for (auto it = o->cbegin(); it != o->cend(); ++it)
                    j.insert(it.key(), convertValueToJSON(it.value()));
            return j;
        }
    };
    return std::visit(Visitor{}, value.value);
}

QJsonObject WebSocketManager::defaultInputSchema()
{
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("object")},
                       {QStringLiteral("properties"), QJsonObject()},
                       {QStringLiteral("required"), QJsonArray()},
                       {QStringLiteral("additionalProperties"), false},
                       {QStringLiteral("$schema"), QStringLiteral("http://json-schema.org/draft-07/schema#")}};
}

// Integer division truncates toward zero, so the sign comes from offsetSeconds: 19800 gives hours
// 5, minutes 30, "UTC+0530"; -12600 gives hours -3, minutes -30, "UTC-0330"; -1800 gives hours 0,
// minutes -30, "UTC-0030".
QString WebSocketManager::offsetText(int offsetSeconds)
{
    const int hours = offsetSeconds / 3600;
    const int minutes = (offsetSeconds - hours * 3600) / 60;
    // Any offset behind UTC is "-", a half hour behind included.
    return QString::asprintf("UTC%c%02d%02d", offsetSeconds < 0 ? '-' : '+', std::abs(hours), std::abs(minutes));
}

QJsonObject WebSocketManager::timeNotification(const QString &sessionId, const QDateTime &now, const QTimeZone &zone,
                                               const QLocale &locale)
{
    const QDateTime utc = now.toUTC();
    // Taken at this UTC instant, so daylight saving in force at that moment is included.
    const int offset = zone.offsetFromUtc(utc);
    const QDateTime local = utc.toTimeZone(zone);
    // timezone_offset is whole hours truncated toward zero: 19800 s sends 5 and -12600 s sends -3,
    // while local_time keeps the full offset.
    return QJsonObject{
        {QStringLiteral("msgtype"), QStringLiteral("time_notification")},
        {QStringLiteral("time"), utc.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"))},
        {QStringLiteral("local_time"), locale.toString(local, QStringLiteral("dddd, dd MMM yyyy HH:mm:ss")) + u' ' + offsetText(offset)},
        {QStringLiteral("timezone"), QString::fromUtf8(zone.id())},
        {QStringLiteral("timezone_offset"), offset / 3600},
        {QStringLiteral("session_id"), sessionId},
    };
}
