/*
 * Works with the integration platform's Connect API for the signed-in user. It obtains and caches
 * a client-credentials token, creates connect tokens and browser links, checks and lists the
 * user's connected accounts, and deletes them. Every API call goes through send, which first gets
 * a token from obtainToken and then builds the project-scoped address with the bearer token and
 * the environment header. Each public method wraps its callback with deliverTo and passes it to a
 * private twin that takes an isRetry flag. On a 401 the twin clears the cached token and calls
 * itself once with isRetry set, so a stale token gets one fresh attempt.
 */
#include "integrations/PipedreamConnectService.h"

#include "Platform/Log.h"
#include "Platform/Scheduler.h"
#include "Platform/Settings.h"
#include "Platform/UrlOpener.h"
#include "account/Auth0Manager.h"
#include "integrations/ConnectTokenResponse.h"
#include "integrations/TokenResponse.h"
#include "model/StrictJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <cmath>

namespace {
using Http = IntegrationHttp::Outcome;

// A token lifetime beyond a year is not believed (and would overflow the date arithmetic).
constexpr qint64 kMaxTokenLifetimeSeconds = 366LL * 24 * 3600;
// Used when the token reply has no expires_in: one hour.
constexpr qint64 kDefaultTokenLifetimeSeconds = 3600;
// The limit on the characters of any logged body or JSON text.
constexpr int kMaxLoggedChars = 2000;

// Wraps a Connect error as a failed result of any value type.
template <typename T>
IntegrationResult<T> connectFailure(PipedreamConnectError error)
{
    return IntegrationResult<T>::failed(IntegrationFailure::connect(error));
}

bool isSuccess(int status)
{
    return status >= 200 && status <= 299;
}

// The entries of a listing's "data" when the body is an object whose "data" is a list of
// objects; anything else has no entries to offer.
std::optional<QJsonArray> accountEntries(const QByteArray &body)
{
    // A parse error, a body that is not an object, a "data" that is not a list, or any one entry
    // that is not an object makes the whole listing unusable. The result is then nullopt, never a
    // partial list.
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parse);
    if (parse.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonValue data = doc.object().value(QStringLiteral("data"));
    if (!data.isArray())
        return std::nullopt;
    const QJsonArray entries = data.toArray();
    for (const QJsonValue &entry : entries)
        if (!entry.isObject())
            return std::nullopt;
    return entries;
}

// Renders a JSON value as text for logging. Numbers use 17 significant digits, so a double prints
// exactly; arrays and objects become compact JSON; an undefined value becomes empty text.
QString valueText(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::Null: return QStringLiteral("<null>");
    case QJsonValue::Bool: return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: return QString::number(v.toDouble(), 'g', 17);
    case QJsonValue::String: return v.toString();
    case QJsonValue::Array: return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object: return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Undefined: break;
    }
    return {};
}

// One line per member of an account that did not decode, so the mismatch can be seen; the
// values (the user's ids, names, credentials' metadata) only with debug logging on.
void logMembers(const QJsonObject &entry)
{
    // The keys are always written; each value goes through Log::content with a limit of 200
    // characters.
    for (auto it = entry.begin(); it != entry.end(); ++it)
        Log::line(QStringLiteral("  - ") + it.key() + QStringLiteral(": ") + Log::content(valueText(it.value()), 200));
}

void logErrorBody(const QString &prefix, const QByteArray &body)
{
    // When utf8Text yields no text, nothing is logged; otherwise the text is cut to
    // kMaxLoggedChars.
    if (const auto text = IntegrationHttp::utf8Text(body))
        Log::line(prefix + Log::truncated(*text, kMaxLoggedChars));
}

std::optional<ConnectedAccount> decodeEntry(const QJsonObject &entry)
{
    // ConnectedAccount::fromJson reports a mismatch by throwing StrictJson::Error. The error is
    // caught here, the entry's members are logged, and the entry counts as not decoded.
    try {
        return ConnectedAccount::fromJson(entry);
    } catch (const StrictJson::Error &) {
        logMembers(entry);
        return std::nullopt;
    }
}

// total_count counts only as a JSON integer above zero (not a text, not a Boolean).
bool hasConnectedAccounts(const QByteArray &body)
{
    // A malformed body, a missing page_info or a total that is not a number reads as not
    // connected, never as a failure. For example, a total_count of 1 is connected, while 0, 1.5
    // and "1" are not.
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parse);
    if (parse.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    const QJsonValue pageInfo = doc.object().value(QStringLiteral("page_info"));
    if (!pageInfo.isObject())
        return false;
    const QJsonValue total = pageInfo.toObject().value(QStringLiteral("total_count"));
    if (!total.isDouble())
        return false;
    const double value = total.toDouble();
    return value == std::floor(value) && value > 0;
}
}

// The user id is read from the sign-in manager's profile each time it is needed; with no profile,
// the id is empty. The manager pointer is captured as is, so the manager must outlive the service.
PipedreamConnectService *PipedreamConnectService::create(Auth0Manager *auth0)
{
    return new PipedreamConnectService(PipedreamConfig::load(), [auth0] {
        const std::optional<UserInfo> profile = auth0->userProfile();
        return profile ? profile->id : QString();
    });
}

// The configuration is normalized again here, so a configuration built by hand gets the same
// trimming as a loaded one.
PipedreamConnectService::PipedreamConnectService(const PipedreamConfig &config, UserIdProvider externalUserId, QObject *parent)
    : QObject(parent)
    , m_config(config.normalized())
    , m_externalUserId(std::move(externalUserId))
    , m_network(new QNetworkAccessManager(this))
{
}

PipedreamConnectService::~PipedreamConnectService() = default;

// Needs the client id, secret and project id, plus usable API and connect page addresses. The
// catalog key and the MCP server address play no part.
bool PipedreamConnectService::isConfigured() const
{
    return !m_config.clientId.isEmpty() && !m_config.clientSecret.isEmpty() && !m_config.projectId.isEmpty()
        && IntegrationHttp::usableUrl(m_config.apiBaseURL()) && IntegrationHttp::usableUrl(m_config.connectPageHost);
}

// Both the user id and the slug go through pathSegment, so each stays one path segment under the
// MCP server base.
QString PipedreamConnectService::appServerURL(const QString &appSlug) const
{
    return mcpServerURL() + QLatin1Char('/') + IntegrationHttp::pathSegment(externalUserId()) + QLatin1Char('/')
        + IntegrationHttp::pathSegment(appSlug);
}

QString PipedreamConnectService::externalUserId() const
{
    // A service built without a provider reports an empty id.
    return m_externalUserId ? m_externalUserId() : QString();
}

QString PipedreamConnectService::storedExternalUserId() const
{
    // Kept in the persistent settings under storedExternalUserIdKey, apart from the
    // provider-backed id that the requests use.
    return Settings::instance().stringValue(QString::fromLatin1(storedExternalUserIdKey));
}

void PipedreamConnectService::setStoredExternalUserId(const QString &value)
{
    Settings::instance().setValue(QString::fromLatin1(storedExternalUserIdKey), value);
}

void PipedreamConnectService::clearToken()
{
    // Signals only when a token was actually dropped, so clearing an empty cache stays silent.
    const bool had = m_accessToken.has_value();
    m_accessToken.reset();
    m_tokenExpirationDate.reset();
    if (had)
        Q_EMIT accessTokenChanged();
}

void PipedreamConnectService::setToken(const QString &token, const QDateTime &expiry)
{
    m_accessToken = token;
    m_tokenExpirationDate = expiry;
    Q_EMIT accessTokenChanged();
}

void PipedreamConnectService::setErrorMessage(const QString &text)
{
    m_errorMessage = text;
    Q_EMIT errorMessageChanged();
}

void PipedreamConnectService::getAccessToken(QObject *context, Callback<QString> done)
{
    // Shares obtainToken's cache with every API call, so the token it returns is the one the
    // requests carry.
    obtainToken(deliverTo(context ? context : this, std::move(done)));
}

void PipedreamConnectService::obtainToken(Callback<QString> done)
{
    const QDateTime now = Scheduler::instance().now();
    // The cached token is reused only while its expiry lies more than tokenExpirationBuffer
    // seconds ahead. A token closer to expiry is fetched again before any request goes out.
    if (m_accessToken && m_tokenExpirationDate
        && now.addMSecs(qint64(tokenExpirationBuffer * 1000)) < *m_tokenExpirationDate) {
        done(IntegrationResult<QString>::success(*m_accessToken));
        return;
    }
    // Emptied before anything is sent, so that a failed request leaves no token behind.
    clearToken();

    // An unusable API address is reported as authenticationFailed, the same as a refused request.
    const auto url = IntegrationHttp::usableUrl(m_config.apiBaseURL() + QStringLiteral("/oauth/token"));
    if (!url) {
        done(connectFailure<QString>(PipedreamConnectError::authenticationFailed));
        return;
    }
    IntegrationHttp::Request request;
    request.method = "POST";
    request.url = *url;
    request.headers = {{"Content-Type", "application/json"}};
    // The client credentials travel in the JSON body, not in a header.
    request.body = QJsonDocument(QJsonObject{{QStringLiteral("grant_type"), QStringLiteral("client_credentials")},
                                             {QStringLiteral("client_id"), m_config.clientId},
                                             {QStringLiteral("client_secret"), m_config.clientSecret}})
                       .toJson(QJsonDocument::Compact);
    request.maxReplyBytes = kMaxReplyBytes;
    // Two calls made while no token is cached each send their own token request; each reply stores
    // its token in turn, so the last reply's token stays cached.
    IntegrationHttp::send(*m_network, request, this, [this, done](const Http &outcome) {
        if (outcome.kind == Http::Kind::Transport) {
            done(IntegrationResult<QString>::failed(IntegrationFailure::transport(outcome.transportCode, outcome.error)));
            return;
        }
        // A reply that is not HTTP and any non-2xx status both read as authenticationFailed. Only
        // transport failures keep their own code.
        if (outcome.kind == Http::Kind::NotHttp || !isSuccess(outcome.status)) {
            done(connectFailure<QString>(PipedreamConnectError::authenticationFailed));
            return;
        }
        QString error;
        const auto token = TokenResponse::decode(outcome.body, &error);
        if (!token) {
            done(IntegrationResult<QString>::failed(IntegrationFailure::decoding(error)));
            return;
        }
        // A missing expires_in means one hour, and anything over 366 days is cut to 366 days. The
        // expiry is counted from when the reply arrives.
        const qint64 lifetime = qMin(token->expiresIn.value_or(kDefaultTokenLifetimeSeconds), kMaxTokenLifetimeSeconds);
        setToken(token->accessToken, Scheduler::instance().now().addSecs(lifetime));
        done(IntegrationResult<QString>::success(token->accessToken));
    });
}

void PipedreamConnectService::send(const Call &call, Callback<Reply> done)
{
    // The token comes first: if it cannot be had, the call ends with that failure and nothing more
    // is sent.
    obtainToken([this, call, done](const IntegrationResult<QString> &token) {
        if (!token.ok()) {
            done(IntegrationResult<Reply>::failed(*token.failure));
            return;
        }
        // The project id is percent-encoded, but call.path is appended as given, so callers encode
        // their own path parts, as deleteAccount does with the account id.
        QString address = m_config.apiBaseURL() + QStringLiteral("/connect/") + IntegrationHttp::encoded(m_config.projectId) + call.path;
        // call.query is appended without further encoding; accountsQuery encodes its values
        // itself.
        if (!call.query.isEmpty())
            address += u'?' + call.query;
        const auto url = IntegrationHttp::usableUrl(address);
        if (!url) {
            done(connectFailure<Reply>(PipedreamConnectError::invalidResponse));
            return;
        }
        IntegrationHttp::Request request;
        request.method = call.method;
        request.url = *url;
        // Content-Type is sent only when there is a body.
        if (call.body) {
            request.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
            request.body = QJsonDocument(*call.body).toJson(QJsonDocument::Compact);
        }
        request.headers.append(qMakePair(QByteArray("Authorization"), "Bearer " + token.value->toUtf8()));
        request.headers.append(qMakePair(QByteArray("X-PD-Environment"), m_config.environment.toUtf8()));
        request.maxReplyBytes = kMaxReplyBytes;
        // send does not judge the status. A reply that is not HTTP is passed on as status 0 with
        // no body, and every HTTP status, errors included, comes back as a success that carries
        // status and body for the caller to interpret.
        IntegrationHttp::send(*m_network, request, this, [done](const Http &outcome) {
            switch (outcome.kind) {
            case Http::Kind::Transport:
                done(IntegrationResult<Reply>::failed(IntegrationFailure::transport(outcome.transportCode, outcome.error)));
                return;
            case Http::Kind::NotHttp:
                done(IntegrationResult<Reply>::success(Reply{0, {}}));
                return;
            case Http::Kind::Http:
                done(IntegrationResult<Reply>::success(Reply{outcome.status, outcome.body}));
                return;
            }
        });
    });
}

QString PipedreamConnectService::accountsQuery(const std::optional<QString> &appSlug) const
{
    // Always names the external user. With a slug, the listing is narrowed to that app, and both
    // values are percent-encoded.
    QString query = QStringLiteral("external_user_id=") + IntegrationHttp::encoded(externalUserId());
    if (appSlug)
        query += QStringLiteral("&app=") + IntegrationHttp::encoded(*appSlug);
    return query;
}

void PipedreamConnectService::createConnectToken(const QString &appSlug, QObject *context, Callback<QString> done, bool isRetry)
{
    // A caller that passes isRetry as true gives up the one retry after a 401.
    connectToken(appSlug, isRetry, deliverTo(context ? context : this, std::move(done)));
}

void PipedreamConnectService::connectToken(const QString &appSlug, bool isRetry, Callback<QString> done)
{
    // Asks for a connect token for this user and app. A 2xx reply must decode as
    // ConnectTokenResponse; status 0 is invalidResponse; other statuses fail as
    // tokenGenerationFailed.
    const Call call{"POST", QStringLiteral("/tokens"), {},
                    QJsonObject{{QStringLiteral("external_user_id"), externalUserId()}, {QStringLiteral("app"), appSlug}}};
    send(call, [this, appSlug, isRetry, done](const IntegrationResult<Reply> &r) {
        if (!r.ok())
            return done(IntegrationResult<QString>::failed(*r.failure));
        const Reply &reply = *r.value;
        if (reply.status == 0)
            return done(connectFailure<QString>(PipedreamConnectError::invalidResponse));
        if (isSuccess(reply.status)) {
            QString error;
            const auto token = ConnectTokenResponse::decode(reply.body, &error);
            if (!token)
                return done(IntegrationResult<QString>::failed(IntegrationFailure::decoding(error)));
            return done(IntegrationResult<QString>::success(token->token));
        }
        // A 401 on the first try drops the cached token and retries once with isRetry set, so a
        // second 401 fails instead of looping.
        if (reply.status == 401 && !isRetry) {
            clearToken();
            return connectToken(appSlug, true, done);
        }
        done(connectFailure<QString>(PipedreamConnectError::tokenGenerationFailed));
    });
}

std::optional<QString> PipedreamConnectService::connectLink(const QString &connectToken, const QString &appSlug) const
{
    // The token and the slug are percent-encoded into the hosted page's query; a result that
    // usableUrl rejects gives nullopt.
    const QString text = m_config.connectPageHost + QStringLiteral("/_static/connect.html?token=") + IntegrationHttp::encoded(connectToken)
        + QStringLiteral("&connectLink=true&app=") + IntegrationHttp::encoded(appSlug);
    if (!IntegrationHttp::usableUrl(text))
        return std::nullopt;
    return text;
}

void PipedreamConnectService::generateConnectLink(const QString &appSlug, QObject *context, Callback<QString> done)
{
    link(appSlug, deliverTo(context ? context : this, std::move(done)));
}

void PipedreamConnectService::link(const QString &appSlug, Callback<QString> done)
{
    connectToken(appSlug, false, [this, appSlug, done](const IntegrationResult<QString> &token) {
        // Token failures pass through unchanged, and a link that cannot be formed becomes
        // invalidResponse.
        if (!token.ok())
            return done(token);
        const auto text = connectLink(*token.value, appSlug);
        if (!text)
            return done(connectFailure<QString>(PipedreamConnectError::invalidResponse));
        done(IntegrationResult<QString>::success(*text));
    });
}

void PipedreamConnectService::openConnectLink(const QString &appSlug, QObject *context, std::function<void(bool)> done)
{
    // Unlike the other entry points, the answer here is a plain bool, queued by hand instead of
    // through deliverTo. A missing done, or a context already gone, means nothing is delivered.
    QPointer<QObject> guard(context ? context : this);
    // Answered on a later turn, like every other operation, even when it fails at once.
    auto report = [guard, done](bool opened) {
        if (!guard || !done)
            return;
        // Queued to the context and checked again there, because the context may be destroyed
        // before the queued call runs.
        QMetaObject::invokeMethod(guard.data(), [guard, done, opened] {
            if (guard)
                done(opened);
        }, Qt::QueuedConnection);
    };
    link(appSlug, [this, report](const IntegrationResult<QString> &r) {
        if (!r.ok()) {
            // A failure also leaves its reason in errorMessage for the surfaces that show it.
            setErrorMessage(QStringLiteral("Failed to generate connect link: ") + r.failure->localizedDescription());
            return report(false);
        }
        // A link that QUrl rejects in strict mode is not handed to the browser.
        const QUrl url(*r.value, QUrl::StrictMode);
        if (!url.isValid()) {
            setErrorMessage(QStringLiteral("Failed to generate connect link: the link is not a valid address"));
            return report(false);
        }
        // A browser that did not take the page is asked once more, as the desktop may have
        // been busy starting it.
        bool opened = UrlOpener::open(url);
        if (!opened)
            opened = UrlOpener::open(url);
        // Every failure says its own reason: an older error text would name another one.
        if (!opened)
            setErrorMessage(QStringLiteral("Failed to open the connect page in your browser"));
        report(opened);
    });
}

void PipedreamConnectService::checkConnectionStatus(const QString &appSlug, QObject *context, Callback<bool> done, bool isRetry)
{
    connectionStatus(appSlug, isRetry, deliverTo(context ? context : this, std::move(done)));
}

void PipedreamConnectService::connectionStatus(const QString &appSlug, bool isRetry, Callback<bool> done)
{
    // Only status 200 is judged by total_count, and a 404 means not connected. Any other status, a
    // 204 included, fails as connectionCheckFailed after the one retry on 401.
    send(Call{"GET", QStringLiteral("/accounts"), accountsQuery(appSlug), std::nullopt},
         [this, appSlug, isRetry, done](const IntegrationResult<Reply> &r) {
             if (!r.ok())
                 return done(IntegrationResult<bool>::failed(*r.failure));
             const Reply &reply = *r.value;
             if (reply.status == 0)
                 return done(connectFailure<bool>(PipedreamConnectError::invalidResponse));
             if (reply.status == 200)
                 return done(IntegrationResult<bool>::success(hasConnectedAccounts(reply.body)));
             if (reply.status == 404)
                 return done(IntegrationResult<bool>::success(false));
             if (reply.status == 401 && !isRetry) {
                 clearToken();
                 return connectionStatus(appSlug, true, done);
             }
             done(connectFailure<bool>(PipedreamConnectError::connectionCheckFailed));
         });
}

void PipedreamConnectService::getConnectedAccount(const QString &appSlug, QObject *context,
                                                  Callback<std::optional<ConnectedAccount>> done, bool isRetry)
{
    connectedAccount(appSlug, isRetry, deliverTo(context ? context : this, std::move(done)));
}

void PipedreamConnectService::connectedAccount(const QString &appSlug, bool isRetry, Callback<std::optional<ConnectedAccount>> done)
{
    using Result = IntegrationResult<std::optional<ConnectedAccount>>;
    // Only the first listed account is decoded. A listing that is not a list of objects, an empty
    // listing, a 404 and a first entry that fails to decode all answer nullopt.
    send(Call{"GET", QStringLiteral("/accounts"), accountsQuery(appSlug), std::nullopt},
         [this, appSlug, isRetry, done](const IntegrationResult<Reply> &r) {
             if (!r.ok())
                 return done(Result::failed(*r.failure));
             const Reply &reply = *r.value;
             if (reply.status == 0)
                 return done(connectFailure<std::optional<ConnectedAccount>>(PipedreamConnectError::invalidResponse));
             if (reply.status == 200) {
                 const auto entries = accountEntries(reply.body);
                 if (!entries)
                     return done(Result::success(std::nullopt));
                 Log::line(QStringLiteral("✅ Parsed JSON successfully, found %1 accounts").arg(entries->size()));
                 if (entries->isEmpty()) {
                     Log::line(QStringLiteral("ℹ️ No accounts found in response"));
                     return done(Result::success(std::nullopt));
                 }
                 const QJsonObject first = entries->first().toObject();
                 // The account as the platform sent it is the user's data: debug logging only.
                 Log::debug(QStringLiteral("🔍 Raw account JSON structure:"));
                 Log::debug(Log::truncated(QString::fromUtf8(QJsonDocument(first).toJson(QJsonDocument::Indented)).trimmed(), kMaxLoggedChars));
                 return done(Result::success(decodeEntry(first)));
             }
             if (reply.status == 404)
                 return done(Result::success(std::nullopt));
             if (reply.status == 401 && !isRetry) {
                 clearToken();
                 return connectedAccount(appSlug, true, done);
             }
             // Before failing, the error body is logged with its own prefix.
             logErrorBody(QStringLiteral("❌ Error response: "), reply.body);
             done(connectFailure<std::optional<ConnectedAccount>>(PipedreamConnectError::connectionCheckFailed));
         });
}

void PipedreamConnectService::getAllConnectedAccounts(QObject *context, Callback<QList<ConnectedAccount>> done, bool isRetry)
{
    allAccounts(isRetry, deliverTo(context ? context : this, std::move(done)));
}

void PipedreamConnectService::allAccounts(bool isRetry, Callback<QList<ConnectedAccount>> done)
{
    using Result = IntegrationResult<QList<ConnectedAccount>>;
    // Lists every account of the user, without an app filter. Entries that fail to decode are
    // skipped, their members logged, and do not fail the call. An unusable listing gives an empty
    // list, the same as a 404.
    send(Call{"GET", QStringLiteral("/accounts"), accountsQuery(std::nullopt), std::nullopt},
         [this, isRetry, done](const IntegrationResult<Reply> &r) {
             if (!r.ok())
                 return done(Result::failed(*r.failure));
             const Reply &reply = *r.value;
             if (reply.status == 0)
                 return done(connectFailure<QList<ConnectedAccount>>(PipedreamConnectError::invalidResponse));
             if (reply.status == 200) {
                 QList<ConnectedAccount> accounts;
                 if (const auto entries = accountEntries(reply.body)) {
                     for (const QJsonValue &entry : *entries)
                         if (auto account = decodeEntry(entry.toObject()))
                             accounts.append(*account);
                 }
                 return done(Result::success(accounts));
             }
             if (reply.status == 404)
                 return done(Result::success({}));
             if (reply.status == 401 && !isRetry) {
                 clearToken();
                 return allAccounts(true, done);
             }
             logErrorBody(QStringLiteral("❌ Get all accounts error response: "), reply.body);
             done(connectFailure<QList<ConnectedAccount>>(PipedreamConnectError::connectionCheckFailed));
         });
}

void PipedreamConnectService::deleteConnectedAccount(const QString &accountId, QObject *context, Callback<bool> done, bool isRetry)
{
    deleteAccount(accountId, isRetry, deliverTo(context ? context : this, std::move(done)));
}

void PipedreamConnectService::deleteAccount(const QString &accountId, bool isRetry, Callback<bool> done)
{
    // An id that names no single account (nothing, or a dot segment that would climb the
    // path) forms no deletion address.
    if (accountId.isEmpty() || accountId == QLatin1String(".") || accountId == QLatin1String("..")) {
        Log::line(QStringLiteral("❌ Invalid account id for delete"));
        done(connectFailure<bool>(PipedreamConnectError::invalidResponse));
        return;
    }
    // The account id is percent-encoded into the path; the method is DELETE and there is no body.
    send(Call{"DELETE", QStringLiteral("/accounts/") + IntegrationHttp::encoded(accountId), {}, std::nullopt},
         [this, accountId, isRetry, done](const IntegrationResult<Reply> &r) {
             if (!r.ok())
                 return done(IntegrationResult<bool>::failed(*r.failure));
             const Reply &reply = *r.value;
             if (reply.status == 0) {
                 Log::line(QStringLiteral("❌ Invalid HTTP response for delete"));
                 return done(connectFailure<bool>(PipedreamConnectError::invalidResponse));
             }
             // 200 and 204 mean deleted, while 404 answers false, so a caller can tell "nothing to
             // delete" apart from a failure. Any other status fails as accountDeletionFailed.
             if (reply.status == 200 || reply.status == 204)
                 return done(IntegrationResult<bool>::success(true));
             if (reply.status == 404)
                 return done(IntegrationResult<bool>::success(false));
             if (reply.status == 401 && !isRetry) {
                 clearToken();
                 return deleteAccount(accountId, true, done);
             }
             logErrorBody(QStringLiteral("❌ Delete error response: "), reply.body);
             done(connectFailure<bool>(PipedreamConnectError::accountDeletionFailed));
         });
}
