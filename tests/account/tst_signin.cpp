#include "SignInStandins.h"
#include "BrowserHook.h"
#include "Platform/Identity/CrashReporter.h"
#include "Platform/Identity/HostedLoginClient.h"
#include "IdentityStandin.h"
#include "InMemoryCredentialsStore.h"
#include "LogCapture.h"
#include "Platform/Log.h"
#include "NotificationSpy.h"
#include "RecordingAnalyticsClient.h"
#include "TestMain.h"
#include "account/Auth0Manager.h"
#include "account/AuthenticationManager.h"
#include "account/RemoteService.h"
#include "analytics/AnalyticsService.h"
#include "account/Notifications.h"

using Endpoint = AccountApiStandin::Endpoint;
using Status = AuthenticationStatus;

namespace {
// Decodes the literal as UTF-8, so expected log lines that carry emoji such as ❌ and 📦 compare
// equal to the captured text.
QString S(const char *text)
{
    return QString::fromUtf8(text);
}
// Matches a whole captured line exactly, not a substring, so a log line with any extra text around
// it does not count.
bool logged(const QString &line)
{
    return LogCapture::lines().contains(line);
}
}

// The signed-in identity and the sign-in state machine against the identity-service and
// account API stand-ins, with the credentials store in memory.
class SignInTest : public QObject {
    Q_OBJECT
    SignInStandins m_s;
    // Installed on the `AnalyticsService` singleton for the whole test case and cleared in `init`,
    // so the counts and `value(0)` lookups refer to the current test only.
    RecordingAnalyticsClient m_analytics;

    // Credentials the stand-in knows, as a first login would leave them.
    Credentials issuedCredentials(int expiresIn)
    {
        // With `expiresIn` of 0 the issued credentials are already expired, so a manager started
        // on them must refresh once. The value is reset to 3600 afterwards so later logins in the
        // same test get a normal lifetime.
        m_s.idp->expiresIn = expiresIn;
        // The callback writes through a reference, so `out` must outlive the wait; `qWaitFor` runs
        // the event loop for up to 10 seconds until it is set.
        std::optional<CredentialsResult> out;
        m_s.client->startWebLogin({}, this, [&](const CredentialsResult &r) { out = r; });
        // Both a timeout and a failed result end the whole run through `qFatal`, since every
        // caller needs real credentials to go on.
        if (!QTest::qWaitFor([&] { return out.has_value(); }, 10000) || !out->ok())
            qFatal("no credentials");
        m_s.idp->expiresIn = 3600;
        return *out->credentials;
    }
    std::optional<QString> token(Auth0Manager &auth)
    {
        // The outer optional tells whether the callback answered at all; the inner one is the
        // answer, which may itself be no token. A single optional could not tell "not answered
        // yet" from "answered with nothing".
        std::optional<std::optional<QString>> out;
        auth.getValidAccessToken(this, [&](std::optional<QString> t) { out = t; });
        if (!QTest::qWaitFor([&] { return out.has_value(); }, 10000))
            qFatal("no token answer");
        return *out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Log capture lasts for the whole test case; `cleanupTestCase` detaches the sink again
        // with `Log::setSink(nullptr)`.
        LogCapture::start();
        AnalyticsService::instance().setClient(&m_analytics);
    }
    void cleanupTestCase()
    {
        AnalyticsService::instance().setClient(nullptr);
        Log::setSink(nullptr);
    }
    void init()
    {
        QVERIFY(m_s.start(this));
        m_analytics.clear();
        LogCapture::clear();
    }
    void cleanup()
    {
        m_s.stop();
    }

    void firstStartWithAnEmptyStore()
    {
        Auth0Manager auth(m_s.client, m_s.store, S("https://api.example.test"));
        AuthenticationManager manager(&auth, m_s.remote);
        QVERIFY(manager.isInitializing());
        QTRY_VERIFY(auth.isCredentialCheckComplete());
        QVERIFY(!auth.isAuthenticated());
        QVERIFY(!auth.credentials());
        QVERIFY(!manager.isInitializing());
        QCOMPARE(manager.authStatus(), Status::notAuthenticated);
        // With an empty store there is nothing to validate, so no account request is made and the
        // start logs nothing tagged `[Auth0Manager]`.
        QCOMPARE(m_s.api->count(Endpoint::CreateAuthUser), 0);
        QVERIFY(LogCapture::lines().filter(S("[Auth0Manager]")).isEmpty());

        // Without credentials the token request answers with no token and logs the failed
        // fallback. Storing null credentials logs an error and leaves the write count at 0.
        QCOMPARE(token(auth), std::nullopt);
        QVERIFY(logged(S("❌ [Auth0Manager] No in-memory credentials available as fallback")));
        auth.storeCredentials();
        QVERIFY(logged(S("❌ [Auth0Manager] Failed to store credentials. Credentials null")));
        QCOMPARE(m_s.store->writes, 0);
    }

    void storedCredentialsAreRenewedAtStart_data()
    {
        QTest::addColumn<bool>("active");
        QTest::addColumn<Status>("status");
        // An account reply with `is_active` true ends in `completed`; with false it ends in
        // `needsOnboarding`.
        QTest::newRow("active account") << true << Status::completed;
        QTest::newRow("inactive account") << false << Status::needsOnboarding;
    }
    void storedCredentialsAreRenewedAtStart()
    {
        QFETCH(bool, active);
        QFETCH(Status, status);
        // Expired credentials saved under the "credentials" key force exactly one refresh at
        // start, checked through `refreshes`.
        const Credentials expired = issuedCredentials(0);
        m_s.store->entries.insert(S("credentials"), expired.encode());
        m_s.api->setReply(Endpoint::CreateAuthUser, 200,
                        active ? R"({"id": "user-1", "email": "server@example.com", "is_active": true})"
                               : R"({"id": "user-1", "email": "server@example.com", "is_active": false})");

        Auth0Manager auth(m_s.client, m_s.store, S("https://api.example.test"));
        // Each entry records whether the credential check had completed when
        // `isAuthenticatedChanged` fired. The first entry must be false.
        QList<bool> order; // isAuthenticated turns true before the check completes
        connect(&auth, &Auth0Manager::isAuthenticatedChanged, this, [&] { order << auth.isCredentialCheckComplete(); });
        AuthenticationManager manager(&auth, m_s.remote);
        QTRY_VERIFY(!manager.isInitializing());
        QCOMPARE(order.value(0), false);
        QCOMPARE(manager.authStatus(), status);
        QCOMPARE(m_s.idp->refreshes, 1);
        QCOMPARE(*auth.userProfile(), (UserInfo{S("google-oauth2|1001"), S("Ada Lovelace"), S("ada@example.com"), S("https://example.com/ada.png")}));

        QCOMPARE(m_s.api->count(Endpoint::CreateAuthUser), 1);
        QCOMPARE(m_s.api->lastBody(Endpoint::CreateAuthUser),
                 (QJsonObject{{S("auth_id"), S("google-oauth2|1001")}, {S("email"), S("ada@example.com")}}));
        // The account request carries the refreshed access token, not the expired one that was
        // stored.
        QCOMPARE(m_s.api->lastHeader(Endpoint::CreateAuthUser, "Authorization"), "Bearer " + m_s.idp->lastAccessToken.toUtf8());
        QCOMPARE(manager.userEmail(), std::optional<QString>(S("server@example.com")));
        // The store is rewritten after the status settles, hence the retrying compare; the saved
        // access token must be the refreshed one.
        QTRY_COMPARE(Credentials::decode(m_s.store->entries.value(S("credentials")))->accessToken, m_s.idp->lastAccessToken);
        // The first analytics call identifies the user by the auth id taken from the token's `sub`
        // claim.
        QTRY_COMPARE(m_analytics.calls().value(0).kind, S("identify"));
        QCOMPARE(m_analytics.calls().value(0).event, S("google-oauth2|1001"));
    }

    void firstLoginWhoseAccountCheckFailsStoresNothing()
    {
        NotificationSpy spy;
        Auth0Manager auth(m_s.client, m_s.store, S("https://api.example.test"));
        AuthenticationManager manager(&auth, m_s.remote);
        QTRY_VERIFY(!manager.isInitializing());

        m_s.api->setReply(Endpoint::CreateAuthUser, 500, "down");
        // The invitation code set before login goes into the account request's body and is still
        // pending after the request fails.
        manager.setPendingInvitationCode(S("INV-1"));
        auth.loginWithGoogle();
        QVERIFY(auth.isLoadingGoogle());
        QTRY_VERIFY(manager.error());
        QVERIFY(!auth.isLoadingGoogle());
        // Authenticated yet `notAuthenticated`: the credentials are held only in memory, as the
        // fallback log line shows, and the account check failed.
        QVERIFY(auth.isAuthenticated());
        QCOMPARE(manager.authStatus(), Status::notAuthenticated);
        QCOMPARE(m_s.api->lastBody(Endpoint::CreateAuthUser).value(S("invitation_code")).toString(), S("INV-1"));
        QCOMPARE(manager.pendingInvitationCode(), std::optional<QString>(S("INV-1")));
        QVERIFY(logged(S("📦 [Auth0Manager] Falling back to in-memory credentials (first sign-in)")));
        QVERIFY(logged(S("[AuthManager] Error validating user in server: serverError(\"Server returned status code 500\")")));
        // The 50 ms wait gives a late store write time to show up; none may happen while the
        // account check fails.
        QTest::qWait(50);
        QVERIFY(m_s.store->entries.isEmpty());
        QCOMPARE(m_s.store->writes, 0);

        QTRY_COMPARE(m_analytics.count(S("authentication_success")), 1);
        QCOMPARE(m_analytics.count(S("authentication_started")), 1);
        QVERIFY(m_analytics.lastProperties(S("authentication_success")).contains(S("duration_seconds")));
        QVariantMap report;
        // Takes the last `error_occurred` event from `AuthenticationManager`. `has_email` is false
        // because no account reply supplied an address.
        for (const auto &e : m_analytics.events(S("error_occurred")))
            if (e.properties.value(S("context")) == S("AuthenticationManager"))
                report = e.properties;
        QCOMPARE(report.value(S("operation")).toString(), S("validateRemoteUser"));
        QCOMPARE(report.value(S("invitation_code")).toString(), S("INV-1"));
        QCOMPARE(report.value(S("has_access_token")).toBool(), true);
        QCOMPARE(report.value(S("has_email")).toBool(), false);

        // A new login starts a new check; this time the account is there.
        m_s.api->setReply(Endpoint::CreateAuthUser, 200, R"({"id": "user-1", "email": "ada@example.com", "is_active": true})");
        // The second login makes a second account request; on success the pending code is cleared
        // and the credentials are written once.
        auth.loginWithGoogle();
        QTRY_COMPARE(manager.authStatus(), Status::completed);
        QCOMPARE(m_s.api->count(Endpoint::CreateAuthUser), 2);
        QVERIFY(!manager.pendingInvitationCode());
        QTRY_COMPARE(m_s.store->writes, 1);
    }

    void profileClaimsFallBack()
    {
        // No `AuthenticationManager` here, so no account check runs; only the profile built from
        // token claims is examined.
        Auth0Manager auth(m_s.client, m_s.store, QString());
        QTRY_VERIFY(auth.isCredentialCheckComplete());
        auth.loginWithGoogle();
        QTRY_VERIFY(auth.isAuthenticated());
        // A later token without email or picture keeps the previous profile's values.
        m_s.idp->claims = QJsonObject{{S("sub"), S("google-oauth2|1001")}, {S("name"), S("Ada King")}};
        auth.loginWithGoogle();
        QTRY_COMPARE(auth.userProfile()->name, S("Ada King"));
        QCOMPARE(auth.userProfile()->email, S("ada@example.com"));
        QCOMPARE(auth.userProfile()->picture, S("https://example.com/ada.png"));

        // No profile before and no claims: empty fields, and the missing e-mail is logged.
        Auth0Manager fresh(m_s.client, m_s.store, QString());
        QTRY_VERIFY(fresh.isCredentialCheckComplete());
        m_s.idp->claims = QJsonObject{};
        LogCapture::clear();
        m_analytics.clear();
        fresh.loginWithGoogle();
        QTRY_VERIFY(fresh.isAuthenticated());
        QCOMPARE(*fresh.userProfile(), UserInfo{});
        QVERIFY(logged(S("[Auth0Manager] No email found in JWT or previous profile")));
        QTRY_VERIFY(std::any_of(m_analytics.calls().cbegin(), m_analytics.calls().cend(),
                                [](const auto &c) { return c.kind == S("identify") && c.event.isEmpty(); }));
    }

    void undecodableIdTokenAtStartSignsOut()
    {
        Credentials broken = issuedCredentials(3600);
        // The stored credentials are otherwise valid; only the unparseable identity token makes
        // the start sign out and drop the credentials.
        broken.idToken = S("not-a-jwt");
        m_s.store->entries.insert(S("credentials"), broken.encode());
        Auth0Manager auth(m_s.client, m_s.store, QString());
        AuthenticationManager manager(&auth, m_s.remote);
        QTRY_VERIFY(auth.isCredentialCheckComplete());
        QVERIFY(!auth.isAuthenticated());
        QVERIFY(!auth.credentials());
        QVERIFY(logged(S("[Auth0Manager] Failed to decode JWT")));
        QTRY_VERIFY(!manager.isInitializing());
        QCOMPARE(manager.authStatus(), Status::notAuthenticated);
    }

    void logoutClearsTheStoreThenPosts()
    {
        // Credentials already in the store sign the user in at start, and the account check
        // completes the status.
        m_s.store->entries.insert(S("credentials"), issuedCredentials(3600).encode());
        Auth0Manager auth(m_s.client, m_s.store, QString());
        AuthenticationManager manager(&auth, m_s.remote);
        QTRY_COMPARE(manager.authStatus(), Status::completed);
        NotificationSpy spy;
        bool storeEmptyWhenPosted = false;
        QObject context;
        // The observer samples the store at the moment the notification is posted, proving the
        // store is cleared before `logoutCompleted` goes out.
        NotificationCenter::defaultCenter().addObserver(AccountNotifications::logoutCompleted, &context,
                                                        [&](const Notification &) { storeEmptyWhenPosted = m_s.store->entries.isEmpty(); });
        // While signed in, crash reports carry a user identifier; logout must clear it.
        QVERIFY(!CrashReporter::userIdentifier().isEmpty());
        auth.logout();
        QTRY_COMPARE(spy.count(AccountNotifications::logoutCompleted), 1);
        QVERIFY(storeEmptyWhenPosted);
        QCOMPARE(CrashReporter::userIdentifier(), QString()); // a later crash report names nobody
        QCOMPARE(m_s.idp->logouts, 1);
        QVERIFY(!auth.isAuthenticated());
        QVERIFY(!auth.userProfile());
        QVERIFY(!auth.credentials());
        QVERIFY(auth.isCredentialCheckComplete());
        // Logout does not change `authStatus`; it stays `completed`.
        QCOMPARE(manager.authStatus(), Status::completed); // the application delegate sets it
        QCOMPARE(token(auth), std::nullopt);

        // A logout that never comes back leaves the user signed in.
        auth.loginWithGoogle();
        QTRY_VERIFY(auth.isAuthenticated());
        // With the browser no longer following and the client's time limits changed, the logout
        // never completes and ends in an error. The user stays authenticated and no second
        // notification is posted.
        m_s.browser->setFollow(false);
        m_s.client->setTimeLimits(300000, 200);
        auth.logout();
        QTRY_VERIFY(auth.error());
        QVERIFY(auth.isAuthenticated());
        QCOMPARE(spy.count(AccountNotifications::logoutCompleted), 1);
        // Exactly one log line starts with the "Logout failed: " prefix.
        QVERIFY(LogCapture::lines().filter(QRegularExpression(S("^Logout failed: "))).size() == 1);
    }

    void onboardingNeedsTheAccountCheckFirst()
    {
        Auth0Manager auth(m_s.client, m_s.store, QString());
        AuthenticationManager manager(&auth, m_s.remote);
        QTRY_VERIFY(!manager.isInitializing());
        // A failed account check leaves the manager without the server's e-mail, so onboarding is
        // refused as `unauthorized` before any profile request is sent.
        m_s.api->setReply(Endpoint::CreateAuthUser, 500, "");
        auth.loginWithGoogle();
        QTRY_VERIFY(manager.error());
        // The held tokens are copied so every log line can be checked for not containing either of
        // them.
        const Credentials held = *auth.credentials();
        LogCapture::clear();
        m_analytics.clear();

        std::optional<std::optional<RemoteError>> out;
        manager.completeOnboarding(S("Ada"), S("L"), S(""), S(""), S(""), this, [&](const std::optional<RemoteError> &e) { out = e; });
        QTRY_VERIFY(out);
        QCOMPARE(out->value().kind(), RemoteError::Kind::unauthorized);
        QVERIFY(logged(S("[AuthManager] Missing required credentials or email")));
        QVERIFY(logged(S("[AuthManager] Access Token: present")));
        QVERIFY(logged(S("[AuthManager] ID Token: present")));
        for (const auto &line : LogCapture::lines()) // never a token itself
            QVERIFY(!line.contains(held.accessToken) && !line.contains(held.idToken));
        const QVariantMap report = m_analytics.lastProperties(S("error_occurred"));
        QCOMPARE(report.value(S("operation")).toString(), S("completeOnboarding"));
        QCOMPARE(report.value(S("has_email")).toBool(), false);
        QCOMPARE(m_s.api->count(Endpoint::CreateProfile), 0);

        // After the account check the answers go out with the server's e-mail address.
        m_s.api->setReply(Endpoint::CreateAuthUser, 200, R"({"id": "u", "email": "server@example.com", "is_active": false})");
        // An inactive account reply gives `needsOnboarding` and an e-mail address. Onboarding then
        // sends that server address and the `auth_id` from the profile, without changing the
        // status.
        auth.loginWithGoogle();
        QTRY_COMPARE(manager.authStatus(), Status::needsOnboarding);
        out.reset();
        manager.completeOnboarding(S("Ada"), S("L"), S("Engines"), S("in/ada"), S("@ada"), this,
                                   [&](const std::optional<RemoteError> &e) { out = e; });
        QTRY_VERIFY(out);
        QVERIFY(!out->has_value());
        QCOMPARE(m_s.api->lastBody(Endpoint::CreateProfile).value(S("email")).toString(), S("server@example.com"));
        QCOMPARE(m_s.api->lastBody(Endpoint::CreateProfile).value(S("auth_id")).toString(), S("google-oauth2|1001"));
        QCOMPARE(manager.authStatus(), Status::needsOnboarding); // the onboarding screen moves on
    }
};

// The `.moc` include after this line is required because the `Q_OBJECT` class is declared in this
// `.cpp` file.
TAVO_TEST_MAIN(SignInTest)
#include "tst_signin.moc"
