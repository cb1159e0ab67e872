#include "StandinHttpServer.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <memory>

namespace {
// Gives the text used both in route keys and in Request::method. Methods not listed become
// "UNKNOWN", so only a "*" route, an "UNKNOWN" route or the fallback can answer them.
QByteArray methodName(QHttpServerRequest::Method m)
{
    switch (m) {
    case QHttpServerRequest::Method::Get: return "GET";
    case QHttpServerRequest::Method::Put: return "PUT";
    case QHttpServerRequest::Method::Delete: return "DELETE";
    case QHttpServerRequest::Method::Post: return "POST";
    case QHttpServerRequest::Method::Head: return "HEAD";
    case QHttpServerRequest::Method::Options: return "OPTIONS";
    case QHttpServerRequest::Method::Patch: return "PATCH";
    case QHttpServerRequest::Method::Connect: return "CONNECT";
    case QHttpServerRequest::Method::Trace: return "TRACE";
    default: return "UNKNOWN";
    }
}
}

// Linear and case-insensitive, and the first match wins. An absent header and an empty value both
// give an empty array.
QByteArray StandinHttpServer::Request::header(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

StandinHttpServer::StandinHttpServer(QObject *parent)
    : QAbstractHttpServer(parent)
{
}

quint16 StandinHttpServer::start()
{
    // Port 0 lets the system choose a free port. On failure listen answers 0, which is stored too,
    // so baseUrl then carries port 0.
    m_port = listen(QHostAddress::LocalHost, 0);
    return m_port;
}

QUrl StandinHttpServer::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port));
}

void StandinHttpServer::on(const QByteArray &method, const QString &path, Handler handler)
{
    // A single space joins method and path. Registering the same pair again replaces the earlier
    // handler. Matching uses only the URL path, so query strings are ignored.
    m_routes.insert(QString::fromLatin1(method) + u' ' + path, std::move(handler));
}

void StandinHttpServer::on(const QByteArray &method, const QString &path, const Reply &reply)
{
    // The reply is copied into the lambda, so every matching request gets the same answer.
    on(method, path, [reply](const Request &) { return reply; });
}

// The path must match exactly; results keep arrival order.
QList<StandinHttpServer::Request> StandinHttpServer::requestsTo(const QString &path) const
{
    QList<Request> out;
    for (const auto &r : m_requests)
        if (r.path == path)
            out.append(r);
    return out;
}

bool StandinHttpServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    Request rec;
    rec.method = methodName(request.method());
    rec.url = request.url();
    rec.path = request.url().path();
    rec.headers = request.headers();
    rec.body = request.body();
    // Recorded before routing, so requests that get no reply or a 404 still appear in requests().
    m_requests.append(rec);
    Q_EMIT requestReceived(rec);

    Handler handler = m_routes.value(QString::fromLatin1(rec.method) + u' ' + rec.path);
    if (!handler)
        handler = m_routes.value(QStringLiteral("* ") + rec.path);
    Reply reply;
    if (handler)
        reply = handler(rec);
    else if (m_fallback)
        reply = m_fallback(rec);
    else
        reply = Reply{404, {}, "text/plain", {}, 0, false};
    // Claims the request as handled but writes nothing, so the connection stays open until the
    // client gives up.
    if (reply.noReply)
        return true;

    // Written by hand: Content-Length announces the whole body, but only the first cutBodyAt bytes
    // follow before the disconnect. For example, a 100-byte body with cutBodyAt 40 announces 100
    // and sends 40. reply.headers are not sent on this path.
    if (reply.cutBodyAt >= 0) {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " Status\r\nContent-Length: "
                        + QByteArray::number(reply.body.size()) + "\r\n";
        if (!reply.contentType.isEmpty())
            head += "Content-Type: " + reply.contentType + "\r\n";
        socket->write(head + "\r\n" + reply.body.left(reply.cutBodyAt));
        socket->disconnectFromHost();
        return true;
    }
    // Shared, so the responder outlives this call when the send is deferred, and the lambda stays
    // copyable for the timer.
    auto responder = std::make_shared<QHttpServerResponder>(makeResponder(request, socket));
    auto send = [responder, reply] {
        QList<QPair<QByteArray, QByteArray>> headers;
        if (!reply.contentType.isEmpty())
            headers.append({QByteArrayLiteral("Content-Type"), reply.contentType});
        // Content-Type comes first, then the reply's own headers, all written after
        // Content-Length.
        headers += reply.headers;
        responder->writeStatusLine(QHttpServerResponder::StatusCode(reply.status));
        responder->writeHeader(QByteArrayLiteral("Content-Length"), QByteArray::number(reply.body.size()));
        for (const auto &h : headers)
            responder->writeHeader(h.first, h.second);
        responder->writeBody(reply.body);
    };
    if (reply.delayMs > 0) {
        // The client may close the socket before the timer fires; the guard then turns into null
        // and nothing is sent. The timer is also tied to this server's lifetime.
        QPointer<QTcpSocket> guard(socket);
        QTimer::singleShot(reply.delayMs, this, [guard, send] {
            if (guard)
                send();
        });
    } else {
        send();
    }
    return true;
}

void StandinHttpServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
}
