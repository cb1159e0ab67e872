#pragma once
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

class QNetworkAccessManager;

// Sending one request and reading its one reply, for the clients of our own and partner APIs:
// the inactivity time-out, an optional deadline on the whole exchange, the reply size cap and
// same-origin redirects unless asked otherwise (a credential goes nowhere but where it was
// addressed).
namespace HttpExchange {

// A request with no data moving for this long fails.
constexpr qint64 kTimeoutMs = 60000;

struct Outcome {
    enum class Kind { Http, Transport, NotHttp };
    Kind kind = Kind::NotHttp;
    int status = 0;        // Http
    QByteArray body;       // Http
    int transportCode = 0; // Transport: a QNetworkReply::NetworkError
    QString error;         // Transport: the network layer's text
};

struct Request {
    QByteArray method;
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers; // sent in this order
    std::optional<QByteArray> body;
    qint64 maxReplyBytes = 4 * 1024 * 1024;
    qint64 totalTimeoutMs = kTimeoutMs; // the whole exchange ends within this; 0: no limit
    // Redirects to other origins are followed too; only for a request that carries no
    // credential (a public feed that moved to a download host, say).
    bool redirectsAnywhere = false;
};

// done runs on the context's thread, once, never after the context is gone.
void send(QNetworkAccessManager &network, const Request &request, QObject *context,
          std::function<void(const Outcome &)> done);

} // namespace HttpExchange
