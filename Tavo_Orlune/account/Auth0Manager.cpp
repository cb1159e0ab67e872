/*
 * Keeps the sign-in state: credentials, a user profile built from the ID token, and flags that the
 * UI watches through change signals. Construction puts a CredentialsManager over the login client
 * and the credentials store, then reads the stored credentials at once. loginWithGoogle runs the
 * hosted web login and keeps the credentials it gets only in memory until storeCredentials saves
 * them. getValidAccessToken asks the store first and falls back to those in-memory credentials.
 * logout clears the server session, then the local state, then the stored entry.
 */
#include "account/Auth0Manager.h"
#include "Platform/AppInfo.h"
#include "Platform/Identity/CrashReporter.h"
#include "Platform/Identity/CredentialsManager.h"
#include "Platform/Identity/HostedLoginClient.h"
#include "Platform/Identity/JwtPayload.h"
#include "Platform/Identity/KeychainCredentialsStore.h"
#include "Platform/Log.h"
#include "Platform/NotificationCenter.h"
#include "Platform/PlistReader.h"
#include "Platform/Scheduler.h"
#include "analytics/AnalyticsService.h"
#include "account/Notifications.h"

#include <QPointer>

namespace {
const QString kGoogle = QStringLiteral("google");
}

// No config is returned unless both ClientId and Domain are strings. Non-empty environment values
// then replace them, and the audience comes from AppInfo::configured.
std::optional<Auth0Config> Auth0Config::load(const QString &resource)
{
    const auto dict = PlistReader::readDictionary(resource);
    if (!dict)
        return std::nullopt;
    const QVariant clientId = dict->value(QStringLiteral("ClientId"));
    const QVariant domain = dict->value(QStringLiteral("Domain"));
    if (clientId.typeId() != QMetaType::QString || domain.typeId() != QMetaType::QString)
        return std::nullopt;
    Auth0Config config;
    config.clientId = clientId.toString();
    config.domain = domain.toString();
    // The deployment (and the tests) fill in the service through the environment.
    if (const QString env = AppInfo::environmentValue("TAVO_IDENTITY_CLIENT_ID").value_or(QString()); !env.isEmpty())
        config.clientId = env;
    if (const QString env = AppInfo::environmentValue("TAVO_IDENTITY_DOMAIN").value_or(QString()); !env.isEmpty())
        config.domain = env;
    config.audience = AppInfo::instance().configured(QStringLiteral("TavoIdentityAudience"), "TAVO_IDENTITY_AUDIENCE");
    return config;
}

struct Auth0Manager::Owned {
    std::unique_ptr<HostedLoginClient> client;
    std::unique_ptr<KeychainCredentialsStore> store;
};

// The process stops when the config cannot be loaded, so a created manager always has a client id
// and domain. The store is named after the bundle identifier, with a fixed name when that is
// empty.
Auth0Manager *Auth0Manager::create()
{
    const auto config = Auth0Config::load();
    if (!config)
        qFatal("Auth0.plist not found or invalid");
    auto owned = std::make_unique<Owned>();
    owned->client = std::make_unique<HostedLoginClient>(config->clientId, config->domain);
    const QString bundleId = AppInfo::instance().string(QStringLiteral("CFBundleIdentifier"));
    owned->store = std::make_unique<KeychainCredentialsStore>(bundleId.isEmpty() ? QStringLiteral("com.tavo.orlune") : bundleId);
    return new Auth0Manager(std::move(owned), *config);
}

Auth0Manager::Auth0Manager(std::unique_ptr<Owned> owned, const Auth0Config &config)
    : m_clientId(config.clientId)
    , m_domain(config.domain)
    , m_audience(config.audience)
    , m_owned(std::move(owned))
{
    init(m_owned->client.get(), m_owned->store.get());
}

// Borrows the client and the store through raw pointers, so both must outlive the manager. The
// client id and domain are read back from the client.
Auth0Manager::Auth0Manager(HostedLoginClient *client, CredentialsStore *store, const QString &audience, QObject *parent)
    : QObject(parent)
    , m_clientId(client->clientId())
    , m_domain(client->domainUrl().toString())
    , m_audience(audience)
{
    init(client, store);
}

Auth0Manager::~Auth0Manager() = default;

void Auth0Manager::init(HostedLoginClient *client, CredentialsStore *store)
{
    m_client = client;
    m_credentialsManager = new CredentialsManager(client, store, QString::fromLatin1(storeKey), this);
    // The credentials manager has to exist before checkStoredCredentials uses it, so the stored
    // check starts last.
    checkStoredCredentials();
}

void Auth0Manager::setAuthenticated(bool value)
{
    m_isAuthenticated = value;
    Q_EMIT isAuthenticatedChanged(value);
}

void Auth0Manager::setCredentials(const std::optional<Credentials> &credentials)
{
    m_credentials = credentials;
    Q_EMIT credentialsChanged();
}

void Auth0Manager::setCheckComplete()
{
    m_isCredentialCheckComplete = true;
    Q_EMIT isCredentialCheckCompleteChanged(true);
}

void Auth0Manager::setLoadingGoogle(bool value)
{
    m_isLoadingGoogle = value;
    Q_EMIT isLoadingGoogleChanged(value);
}

void Auth0Manager::setError(const IdentityError &error)
{
    m_error = error;
    Q_EMIT errorChanged();
}

void Auth0Manager::checkStoredCredentials()
{
    m_credentialsManager->credentials(0, this, [this](const CredentialsResult &result) {
        // On success buildProfile(…, true) signs the user in and completes the check itself. Any
        // failure falls through, so the check still completes, signed out.
        if (result.ok()) {
            setCredentials(result.credentials);
            if (buildProfile(*result.credentials, true))
                return;
        }
        // Nothing usable stored (or an ID token that cannot be read): signed out.
        setAuthenticated(false);
        setCredentials(std::nullopt);
        setCheckComplete();
    });
}

bool Auth0Manager::buildProfile(const Credentials &credentials, bool startupCheck)
{
    const auto payload = JwtPayload::decode(credentials.idToken);
    if (!payload) {
        Log::line(QStringLiteral("[Auth0Manager] Failed to decode JWT"));
        return false;
    }
    const std::optional<UserInfo> previous = m_userProfile;
    // pick prefers the claim in the new token and otherwise keeps that field from the profile
    // built before. A token without "email" therefore keeps the earlier address; with no earlier
    // profile the field is an empty text.
    const auto pick = [&](const char *claim, QString UserInfo::*field) {
        if (auto value = payload->claim(QString::fromLatin1(claim)))
            return *value;
        return previous ? (*previous).*field : QString();
    };
    UserInfo info;
    info.id = pick("sub", &UserInfo::id);
    // The subject goes straight to the crash reporter, while the analytics call is posted to the
    // main queue instead of running here.
    CrashReporter::setUserIdentifier(info.id);
    const QString id = info.id;
    MainQueue::post(this, [id] { AnalyticsService::instance().identifyUser(id); });
    info.email = pick("email", &UserInfo::email);
    info.name = pick("name", &UserInfo::name);
    info.picture = pick("picture", &UserInfo::picture);
    if (info.email.isEmpty())
        Log::line(QStringLiteral("[Auth0Manager] No email found in JWT or previous profile"));
    m_userProfile = info;
    Q_EMIT userProfileChanged();
    setAuthenticated(true);
    // Only the startup check marks the credential check complete here; a later sign-in leaves that
    // flag as it was.
    if (startupCheck)
        setCheckComplete();
    return true;
}

void Auth0Manager::loginWithGoogle()
{
    MainQueue::post(this, [] { AnalyticsService::instance().trackAuthenticationStarted(kGoogle); });
    setLoadingGoogle(true);
    // Monotonic time keeps the duration free of clock changes; it is reported in seconds.
    const qint64 started = Scheduler::instance().monotonicMs();
    const WebLoginOptions options{m_audience, QStringLiteral("google-oauth2"), QStringLiteral("openid profile email")};
    m_client->startWebLogin(options, this, [this, started](const CredentialsResult &result) {
        setLoadingGoogle(false);
        const double duration = (Scheduler::instance().monotonicMs() - started) / 1000.0;
        if (result.ok()) {
            // Kept in memory only: the sign-in state machine stores it once the account is known.
            setCredentials(result.credentials);
            // Success is tracked only when a profile can be built from the ID token. Otherwise no
            // error is set and the user is not signed in.
            if (buildProfile(*result.credentials, false))
                MainQueue::post(this, [duration] { AnalyticsService::instance().trackAuthenticationSuccess(kGoogle, duration); });
            return;
        }
        // Relies on result.error being present whenever result.ok() is false.
        const IdentityError error = *result.error;
        Log::line(QStringLiteral("Google login failed: ") + error.description);
        setError(error);
        MainQueue::post(this, [error, duration] {
            AnalyticsService::instance().trackAuthenticationFailure(kGoogle, error.description, duration);
        });
    });
}

void Auth0Manager::getValidAccessToken(QObject *context, Callback done)
{
    Log::line(QStringLiteral("🔄 [Auth0Manager] Fetching credentials from credentials manager..."));
    QPointer<QObject> caller(context);
    // answer drops the reply when the caller's context has been deleted in the meantime.
    auto answer = [caller, done](std::optional<QString> token) {
        if (caller)
            done(token);
    };
    m_credentialsManager->credentials(0, this, [this, answer](const CredentialsResult &result) {
        if (result.ok()) {
            Log::line(QStringLiteral("✅ [Auth0Manager] Successfully retrieved credentials from store"));
            Log::line(QStringLiteral("[Auth0Manager]   - Expires In: ") + result.credentials->expiresAt.toString(Qt::ISODate));
            // A set read from the store also replaces m_credentials, so a later fallback uses the
            // newest set.
            setCredentials(result.credentials);
            return answer(result.credentials->accessToken);
        }
        Log::line(QStringLiteral("❌ [Auth0Manager] Failed to get valid credentials from store: ") + result.error->description);
        Log::line(QStringLiteral("[Auth0Manager]   - Error Type: ") + result.error->typeName);
        Log::line(QStringLiteral("[Auth0Manager]   - Error Description: ") + result.error->description);
        // Before storeCredentials runs after a sign-in, the store holds nothing, so the in-memory
        // set from the login is used instead; its expiry is not checked here.
        if (m_credentials) {
            Log::line(QStringLiteral("📦 [Auth0Manager] Falling back to in-memory credentials (first sign-in)"));
            Log::line(QStringLiteral("[Auth0Manager]   - Expires In: ") + m_credentials->expiresAt.toString(Qt::ISODate));
            return answer(m_credentials->accessToken);
        }
        Log::line(QStringLiteral("❌ [Auth0Manager] No in-memory credentials available as fallback"));
        answer(std::nullopt);
    });
}

void Auth0Manager::storeCredentials()
{
    if (!m_credentials) {
        Log::line(QStringLiteral("❌ [Auth0Manager] Failed to store credentials. Credentials null"));
        return;
    }
    // The store's answer is ignored.
    m_credentialsManager->store(*m_credentials, this, [](bool) {});
}

void Auth0Manager::logout()
{
    // When clearing the session fails, nothing local changes: the user stays signed in and only
    // the error is set.
    m_client->clearSession(false, this, [this](const std::optional<IdentityError> &error) {
        if (error) {
            Log::line(QStringLiteral("Logout failed: ") + error->description);
            setError(*error);
            return;
        }
        setAuthenticated(false);
        m_userProfile.reset();
        // A crash after sign-out is nobody's: no report may name the user who left.
        CrashReporter::setUserIdentifier(QString());
        Q_EMIT userProfileChanged();
        // Local state is cleared before the stored entry, so watchers see a signed-out manager
        // while the deletion runs.
        setCredentials(std::nullopt);
        // The notification waits for the deletion, so nobody reads the old entry after it.
        m_credentialsManager->clear(this, [](bool) { NotificationCenter::defaultCenter().post(AccountNotifications::logoutCompleted); });
    });
}
