/*
 * Helpers that build, send and decode one JSON exchange with the account API. endpoint checks an
 * address built from configuredBaseURL. send wraps a Request into an HttpExchange with the JSON
 * content type, the bearer header and a reply cap. parseObject and the read functions then decode
 * the reply, each writing a text into error when one is given.
 */
#include "account/AccountHttp.h"
#include "Platform/AppInfo.h"
#include "Platform/OutsideAddress.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkAccessManager>

namespace AccountHttp {

QString configuredBaseURL()
{
    QString base = AppInfo::instance().configured(QStringLiteral("TavoAccountAPIURL"), "TAVO_ACCOUNT_API_URL").trimmed();
    // Example: a base ending in "v1//" ends in "v1" afterwards, so endpoint(base, "/me") joins the
    // two with a single slash.
    while (base.endsWith(u'/'))
        base.chop(1);
    return base;
}

std::optional<QUrl> endpoint(const QString &baseURL, const QString &path)
{
    // In StrictMode a malformed base or path gives an invalid URL instead of one repaired by
    // guessing; the address check then refuses or accepts it.
    const QUrl url(baseURL + path, QUrl::StrictMode);
    if (!OutsideAddress::check(url, QStringLiteral("account API")))
        return std::nullopt;
    return url;
}

QByteArray bearer(const QString &token)
{
    const QString prefix = QStringLiteral("Bearer ");
    // Example: "Bearer abc" and "abc" both give "Bearer abc". Only one leading prefix is removed,
    // and the match is case-sensitive.
    const QString bare = token.startsWith(prefix) ? token.mid(prefix.size()) : token;
    return prefix.toUtf8() + bare.toUtf8();
}

void later(QObject *context, std::function<void()> fn)
{
    // The call is queued, so fn runs on a later event-loop turn even when later is called on the
    // context's own thread.
    QMetaObject::invokeMethod(context, std::move(fn), Qt::QueuedConnection);
}

void send(QNetworkAccessManager &network, const Request &request, QObject *context,
          std::function<void(const Outcome &)> done)
{
    HttpExchange::Request exchange;
    exchange.method = request.method;
    exchange.url = request.url;
    exchange.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
    // The bearer token and the body go to the account API's own origin only (same-origin
    // redirects).
    if (request.token)
        exchange.headers.append({QByteArrayLiteral("Authorization"), bearer(*request.token)});
    if (request.body)
        exchange.body = QJsonDocument(*request.body).toJson(QJsonDocument::Compact);
    // Replies of the account API are small JSON objects; anything bigger is not one.
    exchange.maxReplyBytes = 4 * 1024 * 1024;
    exchange.totalTimeoutMs = request.totalTimeoutMs;
    HttpExchange::send(network, exchange, context, std::move(done));
}

bool parseObject(const QByteArray &body, QJsonObject &out, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        if (error)
            *error = QStringLiteral("The reply is not valid JSON: ") + parseError.errorString();
        return false;
    }
    if (!doc.isObject()) {
        if (error)
            *error = QStringLiteral("The reply is not a JSON object");
        return false;
    }
    out = doc.object();
    return true;
}

namespace {
bool missing(const QJsonObject &object, const QString &key, QString *error)
{
    // Returns true when the key is absent or null, the opposite sense of the read functions'
    // result.
    if (object.contains(key) && !object.value(key).isNull())
        return false;
    if (error)
        *error = QStringLiteral("The reply lacks the key \"%1\"").arg(key);
    return true;
}
bool wrongType(const QString &key, const char *expected, QString *error)
{
    if (error)
        *error = QStringLiteral("The reply's \"%1\" is not %2").arg(key, QLatin1String(expected));
    // Always false, so a read function can return this result directly.
    return false;
}
}

bool readString(const QJsonObject &object, const QString &key, QString &out, QString *error)
{
    if (missing(object, key, error))
        return false;
    const QJsonValue v = object.value(key);
    if (!v.isString())
        return wrongType(key, "a string", error);
    out = v.toString();
    return true;
}

bool readBool(const QJsonObject &object, const QString &key, bool &out, QString *error)
{
    if (missing(object, key, error))
        return false;
    const QJsonValue v = object.value(key);
    if (!v.isBool())
        return wrongType(key, "a Boolean", error);
    out = v.toBool();
    return true;
}

bool readOptionalString(const QJsonObject &object, const QString &key, std::optional<QString> &out, QString *error)
{
    const QJsonValue v = object.value(key);
    // isUndefined covers an absent key, because QJsonObject::value answers undefined for a key it
    // does not hold.
    if (v.isUndefined() || v.isNull()) {
        out.reset();
        return true;
    }
    if (!v.isString())
        return wrongType(key, "a string", error);
    out = v.toString();
    return true;
}

} // namespace AccountHttp
