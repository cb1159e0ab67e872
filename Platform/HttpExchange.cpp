/*
 * Sends one request through a QNetworkAccessManager and reduces its reply to a single Outcome. Up
 * to three limits can end a reply early: a size over the cap (announced or received), the deadline
 * on the whole exchange set through Scheduler, and Qt's inactivity time-out. A shared State
 * records which of the first two aborted, so the finished handler can tell its own aborts from
 * other failures. Whichever sets its flag first wins, and the other then does nothing. The reply
 * deletes itself once finished, and done runs only while the context object lives.
 */
#include "Platform/HttpExchange.h"
#include "Platform/Scheduler.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <memory>

namespace HttpExchange {

void send(QNetworkAccessManager &network, const Request &request, QObject *context,
          std::function<void(const Outcome &)> done)
{
    QNetworkRequest q(request.url);
    // This limit counts time with no data moving, not the length of the whole exchange.
    q.setTransferTimeout(int(kTimeoutMs));
    // NoLessSafeRedirectPolicy follows any redirect except from HTTPS down to HTTP.
    q.setAttribute(QNetworkRequest::RedirectPolicyAttribute, request.redirectsAnywhere ? QNetworkRequest::NoLessSafeRedirectPolicy
                                                                                       : QNetworkRequest::SameOriginRedirectPolicy);
    for (const auto &header : request.headers)
        q.setRawHeader(header.first, header.second);
    QNetworkReply *reply = request.body ? network.sendCustomRequest(q, request.method, *request.body)
                                        : network.sendCustomRequest(q, request.method);

    struct State {
        bool tooBig = false;
        bool timedOut = false;
    };
    // Shared, as the size checks, the deadline and the finished handler each hold it.
    auto state = std::make_shared<State>();
    const qint64 cap = request.maxReplyBytes;
    auto checkSize = [reply, state, cap](qint64 size) {
        // The flags keep abort() to one call and stop an oversize check from relabelling a
        // timed-out reply.
        if (size > cap && !state->tooBig && !state->timedOut) {
            state->tooBig = true;
            reply->abort();
        }
    };
    // Content-Length is checked as soon as headers arrive, so an announced oversize body is
    // refused before it downloads. The downloadProgress check covers a missing or understated
    // header.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, checkSize] {
        bool ok = false;
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
        if (ok)
            checkSize(announced);
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [checkSize](qint64 received, qint64) { checkSize(received); });
    Scheduler::TimerId deadline = 0;
    if (request.totalTimeoutMs > 0) {
        // Sets timedOut only if the size check has not already aborted.
        deadline = Scheduler::instance().singleShot(request.totalTimeoutMs, reply, [reply, state] {
            if (!state->tooBig) {
                state->timedOut = true;
                reply->abort();
            }
        });
    }

    QPointer<QObject> guard(context);
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, guard, done = std::move(done), state, deadline, cap] {
        // deleteLater, not delete, as this runs inside the reply's own signal.
        reply->deleteLater();
        // The exchange is over, so a pending deadline would only abort a finished reply.
        if (deadline)
            Scheduler::instance().cancel(deadline);
        Outcome outcome;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // Order matters: our own aborts first, then Qt's time-out, then any HTTP status. Example:
        // 200 arrives, then the connection drops (RemoteHostClosedError, code 2) → Transport. A
        // 404 carries ContentNotFoundError (203) → Http with its body.
        if (state->tooBig) {
            outcome.kind = Outcome::Kind::Transport;
            outcome.transportCode = QNetworkReply::OperationCanceledError;
            outcome.error = QStringLiteral("The reply is larger than %1 bytes").arg(cap);
        } else if (state->timedOut || reply->error() == QNetworkReply::TimeoutError) {
            outcome.kind = Outcome::Kind::Transport;
            outcome.transportCode = QNetworkReply::TimeoutError;
            outcome.error = QStringLiteral("The request timed out.");
        } else if (status.isValid() && status.toInt() > 0 && !(reply->error() > 0 && reply->error() < 200)) {
            // A status with a complete exchange; connection and proxy failures (codes below
            // 200) mid-body are transport failures whatever status came first.
            outcome.kind = Outcome::Kind::Http;
            outcome.status = status.toInt();
            outcome.body = reply->readAll();
        } else if (reply->error() != QNetworkReply::NoError) {
            outcome.kind = Outcome::Kind::Transport;
            outcome.transportCode = reply->error();
            outcome.error = reply->errorString();
        } else {
            // Neither an error nor an HTTP status came back.
            outcome.kind = Outcome::Kind::NotHttp;
        }
        // The context died meanwhile: the outcome is dropped and done never runs.
        if (guard)
            done(outcome);
    });
}

} // namespace HttpExchange
