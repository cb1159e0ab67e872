/*
 * Sends the account API's three POST requests and turns each reply into a RemoteResult for the
 * caller's callback. Every public operation first moves itself onto the thread that owns this
 * object and builds the endpoint from the base URL, failing at once with invalidResponse when no
 * endpoint can be built. AccountHttp::send then hands back an Outcome whose kind separates
 * non-HTTP replies and transport failures from HTTP statuses. Each status is mapped to a value or
 * a RemoteError, and only failures caused by a non-success status are reported through
 * AnalyticsService. The two static decoders turn success bodies into the reply structs.
 */
#include "account/RemoteService.h"
#include "account/AccountHttp.h"
#include "Platform/Log.h"
#include "analytics/AnalyticsService.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QStringDecoder>
#include <QThread>

using AccountHttp::Outcome;

namespace {
// The whole exchange may take at most this long, however slowly the reply trickles in.
constexpr qint64 kResourceTimeoutMs = 300000;
// Context name under which every failure here is reported to analytics.
const QString kContext = QStringLiteral("RemoteService");

// Sends a status-based failure to usage analytics together with the caller's properties, such as
// the operation name and status code.
void report(const RemoteError &error, const QVariantMap &properties)
{
    AnalyticsService::instance().trackError(error, kContext, properties);
}

// A result with no value, so ok() is false and the caller reads the error.
template <typename T>
RemoteResult<T> failure(const RemoteError &error)
{
    return {std::nullopt, error};
}

// Any JSON text: an object, an array or a bare value.
std::optional<QJsonValue> parseAnyJson(const QByteArray &body, QString *error)
{
    QJsonParseError parseError;
    // A body holding a JSON object or array parses here directly.
    QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error == QJsonParseError::NoError)
        return doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
    // A bare value (true, "text", 3) is JSON too; the document type cannot hold one alone.
    const QJsonDocument wrapped = QJsonDocument::fromJson('[' + body + ']');
    // Example: a body of true fails the first parse, but [true] gives a one-element array, so true
    // is returned. A body of 1,2 gives two elements and is rejected, as is an empty body, which
    // wraps to an empty array.
    if (wrapped.isArray() && wrapped.array().size() == 1)
        return wrapped.array().first();
    // The message reports the error of the first, unwrapped parse, not the wrapped one.
    if (error)
        *error = QStringLiteral("The reply is not valid JSON: ") + parseError.errorString();
    return std::nullopt;
}

// The server's "detail" text of a 400 or 409 reply, or the fallback.
QString detailOf(const QByteArray &body, const QString &fallback)
{
    QJsonObject object;
    // No error text is wanted here: a body that is not an object, or that lacks a string detail,
    // just yields the fallback.
    if (AccountHttp::parseObject(body, object, nullptr)) {
        const QJsonValue detail = object.value(QStringLiteral("detail"));
        if (detail.isString())
            return detail.toString();
    }
    return fallback;
}

std::optional<QString> utf8Text(const QByteArray &body)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(body);
    // Bodies that are not valid UTF-8 give no text, so the caller logs nothing for them.
    if (decoder.hasError())
        return std::nullopt;
    return text;
}
}

// The network manager is a child of this object, so it lives on this object's thread and is
// deleted with it.
RemoteService::RemoteService(const QString &baseURL, QObject *parent)
    : QObject(parent)
    , m_baseURL(baseURL)
    , m_network(new QNetworkAccessManager(this))
{
}

std::optional<AuthUserResponse> RemoteService::decodeAuthUser(const QByteArray &body, QString *error)
{
    QJsonObject o;
    AuthUserResponse r;
    // Each reader runs only if the ones before it succeeded, so the first missing or mistyped key
    // ends the decode with nullopt; extra keys are never looked at.
    if (!AccountHttp::parseObject(body, o, error) || !AccountHttp::readString(o, QStringLiteral("id"), r.id, error)
        || !AccountHttp::readString(o, QStringLiteral("email"), r.email, error)
        || !AccountHttp::readBool(o, QStringLiteral("is_active"), r.is_active, error))
        return std::nullopt;
    return r;
}

std::optional<UserResponse> RemoteService::decodeUserResponse(const QByteArray &body, QString *error)
{
    QJsonObject o;
    UserResponse r;
    using namespace AccountHttp;
    // Same chain as decodeAuthUser; twitter is read with readOptionalString, and every other key
    // goes through a required reader.
    if (!parseObject(body, o, error) || !readString(o, QStringLiteral("id"), r.id, error)
        || !readString(o, QStringLiteral("email"), r.email, error)
        || !readString(o, QStringLiteral("first_name"), r.first_name, error)
        || !readString(o, QStringLiteral("last_name"), r.last_name, error)
        || !readString(o, QStringLiteral("company_name"), r.company_name, error)
        || !readString(o, QStringLiteral("linkedin"), r.linkedin, error)
        || !readOptionalString(o, QStringLiteral("twitter"), r.twitter, error)
        || !readBool(o, QStringLiteral("is_active"), r.is_active, error))
        return std::nullopt;
    return r;
}

void RemoteService::validateInvitationCode(const QString &code, QObject *context, Callback<bool> done)
{
    // Calls from another thread re-post themselves to this object's thread with copies of the
    // arguments and return at once. The request is only built and sent on the thread that owns the
    // network manager.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [=, this] { validateInvitationCode(code, context, done); });
        return;
    }
    const auto url = AccountHttp::endpoint(m_baseURL, QStringLiteral("/api/auth/invitation/validate"));
    // A failure to build the endpoint from the base URL is answered as invalidResponse, through
    // AccountHttp::later instead of a direct call to done.
    if (!url) {
        AccountHttp::later(context, [done] { done(failure<bool>(RemoteError::invalidResponse())); });
        return;
    }
    // No access token is sent for this check; the body carries just the code.
    const AccountHttp::Request request{"POST", *url, std::nullopt, QJsonObject{{QStringLiteral("invitation_code"), code}},
                                       kResourceTimeoutMs};
    AccountHttp::send(*m_network, request, context, [done](const Outcome &o) {
        // Non-HTTP replies map to invalidResponse, and transport failures map to networkError with
        // the transport's text; neither reaches analytics.
        if (o.kind == Outcome::Kind::NotHttp)
            return done(failure<bool>(RemoteError::invalidResponse()));
        if (o.kind == Outcome::Kind::Transport)
            return done(failure<bool>(RemoteError::networkError(o.error)));
        // Any status other than 200, including 201 or 204, is a serverError carrying that status.
        if (o.status != 200) {
            const RemoteError error = RemoteError::serverError(o.status);
            report(error, {{QStringLiteral("operation"), QStringLiteral("validateInvitationCode")},
                           {QStringLiteral("status_code"), o.status}});
            return done(failure<bool>(error));
        }
        QString parseError;
        const auto json = parseAnyJson(o.body, &parseError);
        // A 200 body that is not JSON is answered as a networkError carrying the parse text, and
        // is not reported.
        if (!json)
            return done(failure<bool>(RemoteError::networkError(parseError)));
        // toObject() yields an empty object for an array or a bare value, so valid is then
        // undefined and the isObject check decides.
        const QJsonValue valid = json->toObject().value(QStringLiteral("is_valid"));
        if (json->isObject() && valid.isBool()) {
            Log::line(QStringLiteral("[RemoteService] Invitation code validation result: ")
                      + (valid.toBool() ? QStringLiteral("true") : QStringLiteral("false")));
            return done({valid.toBool(), std::nullopt});
        }
        // A 200 reply that is not an object, or whose is_valid is missing or not a boolean, is
        // taken as valid: e.g. {} or [] answers true.
        Log::line(QStringLiteral("[RemoteService] Invitation code validation successful (no explicit valid field)"));
        done({true, std::nullopt});
    });
}

void RemoteService::createAuthUser(const QString &authId, const QString &email, const QString &accessToken,
                                   const std::optional<QString> &invitationCode, QObject *context,
                                   Callback<AuthUserResponse> done)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [=, this] { createAuthUser(authId, email, accessToken, invitationCode, context, done); });
        return;
    }
    const auto url = AccountHttp::endpoint(m_baseURL, QStringLiteral("/api/auth/create"));
    if (!url) {
        AccountHttp::later(context, [done] { done(failure<AuthUserResponse>(RemoteError::invalidResponse())); });
        return;
    }
    // invitation_code is added only when one is given; otherwise the key is absent rather than
    // null.
    QJsonObject body{{QStringLiteral("auth_id"), authId}, {QStringLiteral("email"), email}};
    if (invitationCode)
        body.insert(QStringLiteral("invitation_code"), *invitationCode);
    // The access token goes with the request; how it is attached is left to AccountHttp.
    const AccountHttp::Request request{"POST", *url, accessToken, body, kResourceTimeoutMs};
    AccountHttp::send(*m_network, request, context, [done](const Outcome &o) {
        using R = AuthUserResponse;
        if (o.kind == Outcome::Kind::NotHttp)
            return done(failure<R>(RemoteError::invalidResponse()));
        if (o.kind == Outcome::Kind::Transport)
            return done(failure<R>(RemoteError::networkError(o.error)));
        // Shared report properties for every status-based failure below.
        const QVariantMap reportBase{{QStringLiteral("operation"), QStringLiteral("createAuthUser")},
                                     {QStringLiteral("status_code"), o.status}};
        switch (o.status) {
        // Both 200 and 201 count as success. A body that does not decode becomes a networkError
        // with the decoder's text and is not reported.
        case 200:
        case 201: {
            QString decodeError;
            const auto user = decodeAuthUser(o.body, &decodeError);
            if (!user)
                return done(failure<R>(RemoteError::networkError(decodeError)));
            Log::line(QStringLiteral("[RemoteService] Successfully retrieved/created user"));
            return done({*user, std::nullopt});
        }
        case 400:
        case 409: {
            // The server's detail string becomes the error text; e.g. a 409 whose body has no
            // string detail uses "Conflict error without detail".
            const QString detail = detailOf(o.body, o.status == 400 ? QStringLiteral("Bad request error without detail")
                                                                    : QStringLiteral("Conflict error without detail"));
            const RemoteError error = o.status == 400 ? RemoteError::badRequest(detail) : RemoteError::conflict(detail);
            // The detail is also reported as server_message, on top of the operation and status.
            QVariantMap properties = reportBase;
            properties.insert(QStringLiteral("server_message"), detail);
            report(error, properties);
            return done(failure<R>(error));
        }
        // Any other status, such as 401 or 500, is a serverError and is reported with the base
        // properties only.
        default: {
            const RemoteError error = RemoteError::serverError(o.status);
            report(error, reportBase);
            return done(failure<R>(error));
        }
        }
    });
}

void RemoteService::updateUserProfile(const QString &authId, const QString &email, const QString &firstName,
                                      const QString &lastName, const QString &companyName, const QString &linkedin,
                                      const QString &twitter, const QString &accessToken, QObject *context,
                                      Callback<UserResponse> done)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [=, this] {
            updateUserProfile(authId, email, firstName, lastName, companyName, linkedin, twitter, accessToken, context, done);
        });
        return;
    }
    const auto url = AccountHttp::endpoint(m_baseURL, QStringLiteral("/api/profile/create"));
    if (!url) {
        AccountHttp::later(context, [done] { done(failure<UserResponse>(RemoteError::invalidResponse())); });
        return;
    }
    // All seven fields always go in the body; twitter is sent as a string even though the reply
    // may omit it.
    const QJsonObject body{{QStringLiteral("auth_id"), authId},         {QStringLiteral("email"), email},
                           {QStringLiteral("first_name"), firstName},   {QStringLiteral("last_name"), lastName},
                           {QStringLiteral("company_name"), companyName}, {QStringLiteral("linkedin"), linkedin},
                           {QStringLiteral("twitter"), twitter}};
    const AccountHttp::Request request{"POST", *url, accessToken, body, kResourceTimeoutMs};
    AccountHttp::send(*m_network, request, context, [done](const Outcome &o) {
        using R = UserResponse;
        // Every failure after the request went out passes here and is logged once more.
        const auto fail = [&done](const RemoteError &error) {
            // A networkError logs its message text; every other kind logs its case text.
            if (error.kind() == RemoteError::Kind::networkError)
                Log::line(QStringLiteral("[RemoteService] Network error: ") + error.text());
            else
                Log::line(QStringLiteral("[RemoteService] RemoteError: ") + error.caseText());
            done(failure<R>(error));
        };
        if (o.kind == Outcome::Kind::NotHttp) {
            Log::line(QStringLiteral("[RemoteService] invalidResponse"));
            return fail(RemoteError::invalidResponse());
        }
        if (o.kind == Outcome::Kind::Transport)
            return fail(RemoteError::networkError(o.error));
        const QVariantMap reportBase{{QStringLiteral("operation"), QStringLiteral("updateUserProfile")},
                                     {QStringLiteral("status_code"), o.status}};
        switch (o.status) {
        case 200:
        case 201: {
            QString decodeError;
            const auto user = decodeUserResponse(o.body, &decodeError);
            if (!user)
                return fail(RemoteError::networkError(decodeError));
            Log::line(QStringLiteral("[RemoteService] Successfully updated user profile"));
            return done({*user, std::nullopt});
        }
        // Both 401 and 403 become the same unauthorized error; only the log line tells them apart.
        case 401:
        case 403: {
            Log::line(o.status == 401 ? QStringLiteral("[RemoteService] Unauthorized error - Access token may be invalid")
                                      : QStringLiteral("[RemoteService] Forbidden error - Access token may be invalid or expired"));
            const RemoteError error = RemoteError::unauthorized();
            report(error, reportBase);
            return fail(error);
        }
        // 400 and 409 skip the body log and, unlike in createAuthUser, end as a plain serverError
        // below.
        case 400:
        case 409:
            break;
        default:
            // Other statuses log the body, shortened by Log::truncated, when it is valid UTF-8.
            if (const auto text = utf8Text(o.body))
                Log::line(QStringLiteral("[RemoteService] Server error: ") + Log::truncated(*text));
            break;
        }
        // Every status that did not return above ends here; e.g. a 409 becomes serverError(409),
        // is reported and goes through fail.
        const RemoteError error = RemoteError::serverError(o.status);
        report(error, reportBase);
        fail(error);
    });
}
