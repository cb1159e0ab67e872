/*
 * Checks PipedreamConnectService against a test HTTP server that is started fresh for each test.
 * The server records every request per route and can serve queued replies. Each test builds the
 * service from config(), which points every host at that server, and drives asynchronous calls
 * through await(). It then asserts on the result, the recorded requests (headers, bodies, raw
 * targets) and the captured log lines. A FakeScheduler made in init() lets tests move time forward
 * for token expiry and the request timeout. Data-driven tests pair a _data slot that builds rows
 * with a slot of the same name that fetches one row.
 */
#include "BrowserHook.h"
#include "FakeScheduler.h"
#include "LogCapture.h"
#include "PipedreamStandin.h"
#include "Platform/Log.h"
#include "Platform/UrlOpener.h"
#include "TestMain.h"
#include "integrations/ConnectTokenResponse.h"
#include "integrations/PipedreamConnectService.h"
#include "integrations/TokenResponse.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QScopeGuard>

using Route = PipedreamStandin::Route;
using E = PipedreamConnectError;
// Lets QTest data columns and QFETCH carry these optional types; initTestCase also registers the
// qint64 one at run time.
Q_DECLARE_METATYPE(std::optional<qint64>)
Q_DECLARE_METATYPE(std::optional<PipedreamConnectError>)

namespace {
// Builds a QString from UTF-8 source text, so literals holding non-ASCII characters such as "café"
// or "zoë" keep those characters exactly.
QString S(const char *text)
{
    return QString::fromUtf8(text);
}

// Turns one callback-style service call into a blocking result. It runs call with a local QObject
// as context and a callback that stores the result, then spins the event loop with qWaitFor for up
// to 10 s. A call that never answers aborts the whole run through qFatal rather than failing just
// one test.
template <typename T>
IntegrationResult<T> await(const std::function<void(QObject *, PipedreamConnectService::Callback<T>)> &call)
{
    std::optional<IntegrationResult<T>> out;
    QObject context;
    // The callback captures out by reference; that is valid because qWaitFor keeps this frame
    // alive until the callback has fired or the run aborts.
    call(&context, [&](const IntegrationResult<T> &r) { out = r; });
    if (!QTest::qWaitFor([&] { return out.has_value(); }, 10000))
        qFatal("no answer");
    return *out;
}

// Reduces a failure to its Connect error code, or nullopt for success, so a data row can expect
// "no error" as an empty optional.
std::optional<E> connectError(const std::optional<IntegrationFailure> &failure)
{
    return failure ? failure->connectError() : std::nullopt;
}

// Shorthand for a queued server reply with a status code and body; the body defaults to an empty
// JSON object.
StandinHttpServer::Reply answer(int code, const QByteArray &body = "{}")
{
    return PipedreamStandin::reply(code, body);
}

// Builds an accounts listing body: the entries go under data, and total_count and count both equal
// the entry count, in compact JSON. For two entries page_info is {"total_count":2,"count":2}.
QByteArray listing(const QList<QJsonObject> &entries)
{
    QJsonArray data;
    for (const auto &e : entries)
        data.append(e);
    return QJsonDocument(QJsonObject{{S("page_info"), QJsonObject{{S("total_count"), data.size()}, {S("count"), data.size()}}},
                                     {S("data"), data}})
        .toJson(QJsonDocument::Compact);
}

// JSON for one account with the given id, user and app slug, plus a fixed app name and creation
// time; the malformed-account tests edit this object before listing it.
QJsonObject account(const QString &id, const QString &user = S("user-1"), const QString &slug = S("slack"))
{
    return PipedreamStandin::accountJson({id, user, slug, S("Slack"), S("2026-01-01T12:00:00.000Z")});
}
}

// The Connect client against a stand-in of the integration platform.
class PipedreamConnectTest : public QObject {
    Q_OBJECT
    std::unique_ptr<PipedreamStandin> m_platform;
    std::unique_ptr<FakeScheduler> m_clock;
    // Rebuilt in init() for each test, and replaced by tests that need another configuration. It
    // reads m_user through user() when it makes a request, so changing m_user after construction
    // changes the user id that is sent.
    std::unique_ptr<PipedreamConnectService> m_service;
    // Reset to "user-1" in init(), because several tests overwrite it.
    QString m_user = S("user-1");

    // Points both the API host and the connect-page host at the test server, and copies the
    // server's client id, secret, project id and environment, so every request goes there with
    // matching credentials.
    PipedreamConfig config() const
    {
        PipedreamConfig c;
        c.apiHost = m_platform->baseUrl();
        c.connectPageHost = m_platform->baseUrl();
        c.clientId = m_platform->clientId();
        c.clientSecret = m_platform->clientSecret();
        c.projectId = m_platform->projectId();
        c.environment = m_platform->environment();
        return c;
    }
    // The returned provider reads m_user each time it is called, not when it is created.
    PipedreamConnectService::UserIdProvider user()
    {
        return [this] { return m_user; };
    }

    // The five operations covered by the retry test; run() maps each one to its service call.
    enum class Op { connectToken, status, account, all, remove };
    // Runs one operation; the failure, if any.
    std::optional<IntegrationFailure> run(Op op)
    {
        // Every case passes fixed arguments (slug "slack", or account "apn_000001") and keeps only
        // the failure, so a success gives nullopt.
        auto *s = m_service.get();
        switch (op) {
        case Op::connectToken:
            return await<QString>([&](QObject *c, auto done) { s->createConnectToken(S("slack"), c, done); }).failure;
        case Op::status:
            return await<bool>([&](QObject *c, auto done) { s->checkConnectionStatus(S("slack"), c, done); }).failure;
        case Op::account:
            return await<std::optional<ConnectedAccount>>([&](QObject *c, auto done) { s->getConnectedAccount(S("slack"), c, done); }).failure;
        case Op::all:
            return await<QList<ConnectedAccount>>([&](QObject *c, auto done) { s->getAllConnectedAccounts(c, done); }).failure;
        case Op::remove:
            return await<bool>([&](QObject *c, auto done) { s->deleteConnectedAccount(S("apn_000001"), c, done); }).failure;
        }
        // Reached only for a value outside the enum, since every case returns.
        return std::nullopt;
    }
    // Blocking wrapper for checkConnectionStatus with any slug; accountFor below does the same for
    // getConnectedAccount.
    IntegrationResult<bool> status(const QString &slug)
    {
        return await<bool>([&](QObject *c, auto done) { m_service->checkConnectionStatus(slug, c, done); });
    }
    IntegrationResult<std::optional<ConnectedAccount>> accountFor(const QString &slug)
    {
        return await<std::optional<ConnectedAccount>>([&](QObject *c, auto done) { m_service->getConnectedAccount(slug, c, done); });
    }

private Q_SLOTS:
    // Starts log capture once for the whole run; init() clears the captured lines before each
    // test.
    void initTestCase()
    {
        LogCapture::start();
        qRegisterMetaType<std::optional<qint64>>();
    }
    // Builds a fresh clock, server and service before each test, so recorded requests, queued
    // replies and cached tokens never carry over between tests. If the server cannot start,
    // QVERIFY ends the test before the service is made.
    void init()
    {
        LogCapture::clear();
        m_clock = std::make_unique<FakeScheduler>();
        m_platform = std::make_unique<PipedreamStandin>();
        QVERIFY(m_platform->start());
        m_user = S("user-1");
        m_service = std::make_unique<PipedreamConnectService>(config(), user());
    }
    // Destroys the service before the server it talks to, and the clock last, the reverse of
    // init().
    void cleanup()
    {
        m_service.reset();
        m_platform.reset();
        m_clock.reset();
    }

    // Each row gives the token lifetime the server reports, how far the clock moves between two
    // status checks, and how many token grants that should take. Without expires_in the lifetime
    // is an hour, 3600 s. Reuse stops once expiry is 300 s or less ahead, so 3299 s later still
    // reuses (301 s left) but 3300 s later asks again (300 s left). A 300 s token is already
    // inside the margin when granted, so even 0 s later it is replaced.
    void tokenIsReusedUntilFiveMinutesBeforeExpiry_data()
    {
        QTest::addColumn<std::optional<qint64>>("lifetime");
        QTest::addColumn<int>("laterSeconds");
        QTest::addColumn<int>("tokenRequests");
        QTest::newRow("no expires_in: an hour, reused at 3299 s") << std::optional<qint64>() << 3299 << 1;
        QTest::newRow("no expires_in: expiry exactly 300 s ahead is not reused") << std::optional<qint64>() << 3300 << 2;
        QTest::newRow("7200 s, reused at 6899 s") << std::optional<qint64>(7200) << 6899 << 1;
        QTest::newRow("300 s is never reused") << std::optional<qint64>(300) << 0 << 2;
    }
    void tokenIsReusedUntilFiveMinutesBeforeExpiry()
    {
        QFETCH(std::optional<qint64>, lifetime);
        QFETCH(int, laterSeconds);
        QFETCH(int, tokenRequests);
        m_platform->setTokenLifetime(lifetime);
        QVERIFY(!run(Op::status));
        // advance takes milliseconds, so seconds are scaled by 1000; the qint64 cast keeps the
        // product wide.
        m_clock->advance(qint64(laterSeconds) * 1000);
        QVERIFY(!run(Op::status));
        QCOMPARE(m_platform->count(Route::Token), tokenRequests);
        // Both status checks reach the accounts route whether or not the token was reused; only
        // the token count varies between rows.
        QCOMPARE(m_platform->count(Route::Accounts), 2);

        // The grant: a compact JSON body and one header, no bearer and no environment.
        const auto grant = m_platform->requests(Route::Token).first();
        QCOMPARE(grant.header("Content-Type"), QByteArray("application/json"));
        QVERIFY(grant.header("Authorization").isEmpty());
        QVERIFY(grant.header("X-PD-Environment").isEmpty());
        // No space anywhere in the body shows it was written as compact JSON.
        QVERIFY(!grant.body.contains(' '));
        // Comparing whole objects also proves there are no extra keys in the grant.
        QCOMPARE(QJsonDocument::fromJson(grant.body).object(),
                 (QJsonObject{{S("grant_type"), S("client_credentials")}, {S("client_id"), m_platform->clientId()},
                              {S("client_secret"), m_platform->clientSecret()}}));
        // The token itself never reaches the log.
        for (const QString &line : LogCapture::lines())
            QVERIFY2(!line.contains(S("pd_at_")), qPrintable(line));
    }

    // failureKind is -1 for the success row, where it is not checked. 201 counts as success like
    // 200. Camel-case keys, an expires_in sent as text, and a non-JSON body are decoding failures,
    // while 401 and 500 are connect failures.
    void tokenRequestAnswers_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("failureKind");
        QTest::newRow("201 is a success") << 201 << QByteArray(R"({"access_token":"t1","token_type":"Bearer"})") << true << -1;
        QTest::newRow("401 fails, not repeated") << 401 << QByteArray("{}") << false << int(IntegrationFailure::Kind::connect);
        QTest::newRow("500") << 500 << QByteArray("oops") << false << int(IntegrationFailure::Kind::connect);
        QTest::newRow("keys spelled like the properties")
            << 200 << QByteArray(R"({"accessToken":"t","tokenType":"Bearer"})") << false << int(IntegrationFailure::Kind::decoding);
        QTest::newRow("expires_in as text")
            << 200 << QByteArray(R"({"access_token":"t","token_type":"Bearer","expires_in":"3600"})") << false
            << int(IntegrationFailure::Kind::decoding);
        QTest::newRow("not JSON") << 200 << QByteArray("<html>") << false << int(IntegrationFailure::Kind::decoding);
    }
    void tokenRequestAnswers()
    {
        QFETCH(int, code);
        QFETCH(QByteArray, body);
        QFETCH(bool, ok);
        QFETCH(int, failureKind);
        m_platform->queueReply(Route::Token, answer(code, body));
        // getAccessToken is called on its own, with no API request after it, so only the token
        // route is exercised.
        const auto r = await<QString>([&](QObject *c, auto done) { m_service->getAccessToken(c, done); });
        QCOMPARE(r.ok(), ok);
        // Exactly one grant request even after a 401 or 500: a failed grant is not repeated.
        QCOMPARE(m_platform->count(Route::Token), 1);
        // A token is cached only when the grant succeeds.
        QCOMPARE(m_service->accessToken().has_value(), ok);
        if (ok)
            return;
        QCOMPARE(int(r.failure->kind()), failureKind);
        // Only connect failures are checked for text here; decoding failures are checked by kind
        // alone.
        if (r.failure->kind() == IntegrationFailure::Kind::connect)
            QCOMPARE(r.failure->localizedDescription(), S("Failed to authenticate with Pipedream"));
    }

    // Each of the five operations gives two rows: one 401 then success, and two 401s, which end in
    // that operation's own error. The route column names where the 401 replies are queued for that
    // operation.
    void unauthorizedIsRetriedOnceWithAFreshToken_data()
    {
        QTest::addColumn<int>("op");
        QTest::addColumn<int>("route");
        QTest::addColumn<int>("unauthorizedReplies");
        QTest::addColumn<std::optional<PipedreamConnectError>>("expected");
        const struct {
            const char *name;
            Op op;
            Route route;
            E error;
        } ops[] = {{"connect token", Op::connectToken, Route::ConnectToken, E::tokenGenerationFailed},
                   {"connection status", Op::status, Route::Accounts, E::connectionCheckFailed},
                   {"account by app", Op::account, Route::Accounts, E::connectionCheckFailed},
                   {"all accounts", Op::all, Route::Accounts, E::connectionCheckFailed},
                   {"delete", Op::remove, Route::DeleteAccount, E::accountDeletionFailed}};
        for (const auto &o : ops) {
            QTest::addRow("%s: 401 then success", o.name) << int(o.op) << int(o.route) << 1 << std::optional<E>();
            QTest::addRow("%s: 401 twice", o.name) << int(o.op) << int(o.route) << 2 << std::optional<E>(o.error);
        }
    }
    void unauthorizedIsRetriedOnceWithAFreshToken()
    {
        QFETCH(int, op);
        QFETCH(int, route);
        QFETCH(int, unauthorizedReplies);
        QFETCH(std::optional<PipedreamConnectError>, expected);
        // An account exists for the user, so the success paths have something to find; deleting
        // "apn_000001" succeeds because it is the first account added.
        m_platform->addAccount(m_user, S("slack"));
        // The test relies on queued replies being served first, in order, so only the first one or
        // two requests get a 401 and later ones get the server's own answer.
        for (int i = 0; i < unauthorizedReplies; ++i)
            m_platform->queueReply(Route(route), answer(401, R"({"error":"unauthorized"})"));
        const auto failure = run(Op(op));
        QCOMPARE(connectError(failure), expected);
        QCOMPARE(failure.has_value(), expected.has_value());
        // Both rows expect two calls to the route and two grants: one repeat with a fresh token,
        // and no third attempt after a second 401.
        QCOMPARE(m_platform->count(Route(route)), 2);
        QCOMPARE(m_platform->count(Route::Token), 2);
        // The repetition carries the new token.
        const auto sent = m_platform->requests(Route(route));
        // The server numbers tokens in the order it issues them, so pd_at_2 on the repeat shows a
        // new grant was made rather than the cached token being reused.
        QCOMPARE(sent.at(0).header("Authorization"), QByteArray("Bearer pd_at_1"));
        QCOMPARE(sent.at(1).header("Authorization"), QByteArray("Bearer pd_at_2"));
    }

    // After revokeTokens the server rejects the cached token. The second check still succeeds, and
    // the cached token afterwards is the second one issued.
    void expiredTokenAtThePlatformIsReplaced()
    {
        QVERIFY(!run(Op::status));
        m_platform->revokeTokens();
        QVERIFY(!run(Op::status));
        QCOMPARE(m_service->accessToken(), std::optional<QString>(S("pd_at_2")));
    }

    // Rows: a user id containing "|", and an empty user id, which the request still carries as
    // external_user_id.
    void connectTokenRequest_data()
    {
        QTest::addColumn<QString>("user");
        QTest::newRow("signed in") << S("google-oauth2|1234");
        QTest::newRow("nobody signed in: an empty id is still sent") << QString();
    }
    void connectTokenRequest()
    {
        QFETCH(QString, user);
        // Set after the service exists; the request must still carry this value, because the
        // provider is read at call time.
        m_user = user;
        const auto r = await<QString>([&](QObject *c, auto done) { m_service->createConnectToken(S("google_sheets"), c, done); });
        QVERIFY(r.ok());
        QCOMPARE(*r.value, S("ctok_00000001"));
        const auto sent = m_platform->requests(Route::ConnectToken).first();
        // rawTarget is the request target exactly as sent, so this checks the path including the
        // project id with no decoding in between.
        QCOMPARE(PipedreamStandin::rawTarget(sent), S("/v1/connect/proj_Ab12Cd3/tokens"));
        QCOMPARE(QJsonDocument::fromJson(sent.body).object(), (QJsonObject{{S("external_user_id"), user}, {S("app"), S("google_sheets")}}));
        QCOMPARE(sent.header("X-PD-Environment"), QByteArray("production"));
        // Content type, bearer, environment: in this order.
        QList<QByteArray> order;
        for (const auto &h : sent.headers)
            if (h.first.compare("Content-Type", Qt::CaseInsensitive) == 0 || h.first.compare("Authorization", Qt::CaseInsensitive) == 0
                || h.first.compare("X-PD-Environment", Qt::CaseInsensitive) == 0)
                order << h.first.toLower();
        QCOMPARE(order, (QList<QByteArray>{"content-type", "authorization", "x-pd-environment"}));
    }

    // query is the exact expected query string: token, then connectLink=true, then app. Non-ASCII
    // is sent as UTF-8 percent-encoding: é becomes %C3%A9, and a separate combining accent becomes
    // %CC%81, so the slug is not normalised. Delimiters &, =, # and space are escaped. A token
    // containing +, / and = is escaped as well.
    void connectLinkEncodesItsValues_data()
    {
        QTest::addColumn<QString>("slug");
        QTest::addColumn<QByteArray>("tokenReply");
        QTest::addColumn<QString>("query");
        // An empty tokenReply means no reply is queued, so the server's own connect token
        // ctok_00000001 is used.
        QTest::newRow("usual values are unchanged") << S("google_sheets-2") << QByteArray()
                                                    << S("token=ctok_00000001&connectLink=true&app=google_sheets-2");
        QTest::newRow("a letter with a mark") << S("café") << QByteArray() << S("token=ctok_00000001&connectLink=true&app=caf%C3%A9");
        QTest::newRow("a combining mark") << S("cafe\u0301") << QByteArray() << S("token=ctok_00000001&connectLink=true&app=cafe%CC%81");
        QTest::newRow("delimiters in the slug") << S("a&b=c#d e") << QByteArray()
                                                << S("token=ctok_00000001&connectLink=true&app=a%26b%3Dc%23d%20e");
        QTest::newRow("a token with + / =") << S("slack") << QByteArray(R"({"token":"ab+c/d=="})")
                                            << S("token=ab%2Bc%2Fd%3D%3D&connectLink=true&app=slack");
    }
    void connectLinkEncodesItsValues()
    {
        QFETCH(QString, slug);
        QFETCH(QByteArray, tokenReply);
        QFETCH(QString, query);
        if (!tokenReply.isEmpty())
            m_platform->queueReply(Route::ConnectToken, answer(200, tokenReply));
        const auto r = await<QString>([&](QObject *c, auto done) { m_service->generateConnectLink(slug, c, done); });
        QVERIFY(r.ok());
        // The link is the connect page under the configured page host, followed by the query.
        QCOMPARE(*r.value, m_platform->baseUrl() + S("/_static/connect.html?") + query);
        // A strict parse accepts the link, so nothing left unescaped breaks URL syntax.
        QVERIFY(QUrl(*r.value, QUrl::StrictMode).isValid());
    }

    // The address of a connected app's server: the user id and the slug are one path segment
    // each whatever they hold; an address that needs no escaping keeps its exact text, which
    // stored configuration entries rely on.
    void appServerAddressEncodesItsSegments_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("slug");
        QTest::addColumn<QString>("path");
        QTest::newRow("plain values unchanged") << S("user-1") << S("google_sheets") << S("/user-1/google_sheets");
        // Characters allowed inside a path segment (@, :, ~, and sub-delimiters such as & and =)
        // are kept as literal text.
        QTest::newRow("segment-safe punctuation unchanged")
            << S("ada@example.com:7~a.b_c!$&'()*+,;=") << S("slack") << S("/ada@example.com:7~a.b_c!$&'()*+,;=/slack");
        QTest::newRow("a provider prefix with a bar") << S("oauth2|1234") << S("slack") << S("/oauth2%7C1234/slack");
        QTest::newRow("delimiters stay inside their segment") << S("a/b?c#d") << S("x/y") << S("/a%2Fb%3Fc%23d/x%2Fy");
        QTest::newRow("percent, space, brackets and quotes") << S("50% a[1]\"<>`{}^\\") << S("slack")
                                                             << S("/50%25%20a%5B1%5D%22%3C%3E%60%7B%7D%5E%5C/slack");
        QTest::newRow("non-ASCII as UTF-8") << S("zoë") << S("café") << S("/zo%C3%AB/caf%C3%A9");
        // An empty user id leaves an empty first segment, which produces the double slash.
        QTest::newRow("no signed-in user: two slashes") << QString() << S("slack") << S("//slack");
    }
    void appServerAddressEncodesItsSegments()
    {
        QFETCH(QString, user);
        QFETCH(QString, slug);
        QFETCH(QString, path);
        PipedreamConfig c = config();
        // Only string building is tested, so the host never has to resolve; the .invalid top-level
        // name is reserved and never does.
        c.mcpServerURL = S("https://mcp.tavo.invalid");
        m_user = user;
        // A separate service built from the changed configuration, so m_service is left untouched.
        const PipedreamConnectService service(c, this->user());
        const QString address = service.appServerURL(slug);
        QCOMPARE(address, c.mcpServerURL + path);
        // A strict parser reads it back as exactly two segments: the user id and the slug.
        const QUrl url(address, QUrl::StrictMode);
        QVERIFY(url.isValid());
        QCOMPARE(url.path(QUrl::FullyEncoded), path);
        // Splitting "/a/b" on "/" gives an empty first part and then two segments, hence a size of
        // 3.
        const QStringList segments = url.path(QUrl::FullyEncoded).split(QLatin1Char('/'));
        QCOMPARE(segments.size(), 3);
        // toLatin1 is enough because a fully encoded path is plain ASCII; decoding must give back
        // the original user id and slug.
        QCOMPARE(QUrl::fromPercentEncoding(segments.at(1).toLatin1()), user);
        QCOMPARE(QUrl::fromPercentEncoding(segments.at(2).toLatin1()), slug);
    }

    // Runs the connect flow end to end. BrowserHook receives each page the service opens; on the
    // connect page it submits the completion form to the server, which then records the user as
    // connected to the slug. Status is false before and true after, the lookup returns that user's
    // account for the slug, and no error message remains.
    void connectingInTheBrowserConnectsTheAccount()
    {
        const QString slug = S("café");
        BrowserHook browser;
        browser.onPage = [&](const QUrl &url, const QByteArray &body) {
            if (url.path() == QLatin1String("/_static/connect.html"))
                browser.submitForm(m_platform->completionUrl(), PipedreamStandin::completionForm(body));
        };
        QCOMPARE(*status(slug).value, false);
        std::optional<bool> opened;
        QObject context;
        // The callback reports only whether the page was opened; connecting happens later, when
        // the form is submitted.
        m_service->openConnectLink(slug, &context, [&](bool o) { opened = o; });
        QVERIFY(QTest::qWaitFor([&] { return opened.has_value(); }, 10000));
        QVERIFY(*opened);
        QCOMPARE(browser.opened().size(), 1);
        // The form submission finishes on its own schedule, so the test waits on the server's
        // state rather than on the callback.
        QVERIFY(QTest::qWaitFor([&] { return m_platform->isConnected(m_user, slug); }, 10000));

        QCOMPARE(*status(slug).value, true);
        const auto found = accountFor(slug);
        QVERIFY(found.ok() && found.value->has_value());
        QCOMPARE((*found.value)->externalId, m_user);
        QCOMPARE((*found.value)->app.name, slug);
        QVERIFY(!m_service->errorMessage());
    }

    // A 500 on the token grant makes openConnectLink report false without opening any page. The
    // error message puts the link-failure prefix before the authentication error text.
    void openConnectLinkReportsAFailedToken()
    {
        BrowserHook browser;
        m_platform->queueReply(Route::Token, answer(500, "down"));
        std::optional<bool> opened;
        QObject context;
        m_service->openConnectLink(S("slack"), &context, [&](bool o) { opened = o; });
        QVERIFY(QTest::qWaitFor([&] { return opened.has_value(); }, 10000));
        QVERIFY(!*opened);
        QVERIFY(browser.opened().isEmpty());
        QCOMPARE(m_service->errorMessage(), std::optional<QString>(S("Failed to generate connect link: Failed to authenticate with Pipedream")));
    }

    // A browser that does not take the page is reported as such, not with an older error.
    void openConnectLinkReportsABrowserThatFailed()
    {
        // This first call fails at the token step, so an older error message is in place before
        // the browser failure.
        m_platform->queueReply(Route::Token, answer(500, "down"));
        std::optional<bool> opened;
        QObject context;
        m_service->openConnectLink(S("slack"), &context, [&](bool o) { opened = o; });
        QVERIFY(QTest::qWaitFor([&] { return opened.has_value(); }, 10000));
        QVERIFY(m_service->errorMessage()->startsWith(S("Failed to generate connect link: ")));

        int asked = 0;
        // Replaces the URL opener with one that counts calls and refuses every page.
        UrlOpener::setHandler([&](const QUrl &) {
            ++asked;
            return false;
        });
        opened.reset();
        m_service->openConnectLink(S("slack"), &context, [&](bool o) { opened = o; });
        QVERIFY(QTest::qWaitFor([&] { return opened.has_value(); }, 10000));
        // Cleared right after the wait, so later tests use the default opener.
        UrlOpener::setHandler({});
        QVERIFY(!*opened);
        // The handler was installed after the first call, so both counted attempts belong to the
        // second call.
        QCOMPARE(asked, 2);
        // The message now names the browser failure, replacing the earlier token error.
        QCOMPARE(m_service->errorMessage(), std::optional<QString>(S("Failed to open the connect page in your browser")));
    }

    // A connect page host using plain http to a host that is not this machine cannot form a link.
    // The call reports false, opens nothing, and the message ends with the invalid-response text.
    void openConnectLinkWithoutAUsablePage()
    {
        PipedreamConfig c = config();
        c.connectPageHost = S("http://connect.example.com"); // plain http off this machine
        m_service = std::make_unique<PipedreamConnectService>(c, user());
        BrowserHook browser;
        std::optional<bool> opened;
        // The service itself serves as the context object for the callback.
        m_service->openConnectLink(S("slack"), m_service.get(), [&](bool o) { opened = o; });
        QVERIFY(QTest::qWaitFor([&] { return opened.has_value(); }, 10000));
        QVERIFY(!*opened);
        QVERIFY(browser.opened().isEmpty());
        QCOMPARE(m_service->errorMessage(), std::optional<QString>(S("Failed to generate connect link: Invalid response from Pipedream")));
    }

    // Only a whole-number total_count decides the result: 0 is false and 2 is true. Text, a
    // Boolean, 1.5, a missing page_info, a non-JSON body and a 404 all read as "not connected"
    // with no error. 204 and 500 fail with connectionCheckFailed.
    void connectionStatusReplies_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<std::optional<PipedreamConnectError>>("error");
        const std::optional<E> none;
        QTest::newRow("total 0") << 200 << QByteArray(R"({"page_info":{"total_count":0}})") << false << none;
        QTest::newRow("total 2") << 200 << QByteArray(R"({"page_info":{"total_count":2}})") << true << none;
        QTest::newRow("total as text") << 200 << QByteArray(R"({"page_info":{"total_count":"2"}})") << false << none;
        QTest::newRow("total as Boolean") << 200 << QByteArray(R"({"page_info":{"total_count":true}})") << false << none;
        QTest::newRow("total not whole") << 200 << QByteArray(R"({"page_info":{"total_count":1.5}})") << false << none;
        QTest::newRow("no page_info") << 200 << QByteArray(R"({"data":[{}]})") << false << none;
        QTest::newRow("not JSON") << 200 << QByteArray("<html>") << false << none;
        QTest::newRow("404") << 404 << QByteArray("{}") << false << none;
        QTest::newRow("204 is unexpected") << 204 << QByteArray() << false << std::optional<E>(E::connectionCheckFailed);
        QTest::newRow("500") << 500 << QByteArray("{}") << false << std::optional<E>(E::connectionCheckFailed);
    }
    void connectionStatusReplies()
    {
        QFETCH(int, code);
        QFETCH(QByteArray, body);
        QFETCH(bool, connected);
        QFETCH(std::optional<PipedreamConnectError>, error);
        m_platform->queueReply(Route::Accounts, answer(code, body));
        const auto r = status(S("slack"));
        QCOMPARE(connectError(r.failure), error);
        // The Boolean value is checked only for rows that expect no error.
        if (!error)
            QCOMPARE(*r.value, connected);
    }

    // An account of another user under another app must not be returned. The query carries
    // external_user_id with "|" escaped as %7C, followed by the app slug.
    void accountsByApp()
    {
        m_user = S("google-oauth2|42");
        const QString id = m_platform->addAccount(m_user, S("slack"), S("Slack"));
        m_platform->addAccount(S("someone-else"), S("notion"));
        const auto found = accountFor(S("slack"));
        QVERIFY(found.ok() && found.value->has_value());
        QCOMPARE((*found.value)->id, id);
        QCOMPARE((*found.value)->app, (ConnectedAccount::AppInfo{S("app_slack"), S("Slack")}));
        QCOMPARE((*found.value)->createdAt, S("2026-01-01T12:00:00.000Z"));
        QCOMPARE(PipedreamStandin::rawTarget(m_platform->requests(Route::Accounts).last()),
                 S("/v1/connect/proj_Ab12Cd3/accounts?external_user_id=google-oauth2%7C42&app=slack"));
        QCOMPARE(*status(S("slack")).value, true);
        QCOMPARE(*status(S("notion")).value, false);

        // Cleared so that only the lines from the next lookup remain.
        LogCapture::clear();
        const auto missing = accountFor(S("notion"));
        QVERIFY(missing.ok() && !missing.value->has_value());
        // An empty listing logs exactly these two lines and returns success with no account.
        QCOMPARE(LogCapture::lines(), (QStringList{S("✅ Parsed JSON successfully, found 0 accounts"), S("ℹ️ No accounts found in response")}));
    }

    // The account JSON is the user's data: the log shows it only with debug logging on.
    void malformedAccountIsNone_data()
    {
        QTest::addColumn<bool>("debugLog");
        QTest::newRow("debug logging off") << false;
        QTest::newRow("debug logging on") << true;
    }
    // The first listed account lacks created_at and so fails to decode. The test expects no
    // account at all, rather than the valid second one.
    void malformedAccountIsNone()
    {
        QFETCH(bool, debugLog);
        Log::setDebugEnabled(debugLog);
        // The scope guard turns debug logging back off even when a check returns early.
        auto restore = qScopeGuard([] { Log::setDebugEnabled(false); });
        QJsonObject broken = account(S("apn_1"));
        broken.remove(S("created_at"));
        m_platform->queueReply(Route::Accounts, answer(200, listing({broken, account(S("apn_2"))})));
        const auto r = accountFor(S("slack"));
        QVERIFY(r.ok() && !r.value->has_value());
        QCOMPARE(LogCapture::lines().value(0), S("✅ Parsed JSON successfully, found 2 accounts"));
        QStringList members;
        for (const QString &line : LogCapture::lines())
            if (line.startsWith(S("  - ")))
                members << line;
        // One "  - " line per key of the broken object, which lacks created_at, so the count
        // follows its remaining keys.
        QCOMPARE(members.size(), broken.size());
        if (debugLog) {
            // With debug logging on, the raw JSON comes right after the count line, and the real
            // id value is shown.
            QCOMPARE(LogCapture::lines().value(1), S("[debug] 🔍 Raw account JSON structure:"));
            QVERIFY(LogCapture::lines().value(2).contains(S("\"id\": \"apn_1\"")));
            QVERIFY(members.contains(S("  - id: apn_1")));
            QVERIFY(members.contains(S("  - name: <null>")));
        } else {
            // With debug logging off, the id value appears nowhere in the log; "apn_1" has 5
            // characters, so its member line reads "<5 characters>".
            QVERIFY2(!LogCapture::lines().join(QLatin1Char('\n')).contains(S("apn_1")), qPrintable(LogCapture::lines().join(QLatin1Char('\n'))));
            QVERIFY(members.contains(S("  - id: <5 characters>")));
        }
    }

    // logged is the single expected log line; an empty logged means no line at all, as for a body
    // that is not valid UTF-8.
    void accountListingFailures_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("all");
        QTest::addColumn<QString>("logged");
        QTest::newRow("one app, 500") << 500 << QByteArray("boom") << false << S("❌ Error response: boom");
        QTest::newRow("all apps, 502") << 502 << QByteArray("bad gateway") << true << S("❌ Get all accounts error response: bad gateway");
        QTest::newRow("body not UTF-8 is not logged") << 500 << QByteArray("\xff\xfe") << false << QString();
    }
    void accountListingFailures()
    {
        QFETCH(int, code);
        QFETCH(QByteArray, body);
        QFETCH(bool, all);
        QFETCH(QString, logged);
        m_platform->queueReply(Route::Accounts, answer(code, body));
        // all picks the listing of every account; otherwise the single-app lookup is used.
        const auto failure = all ? run(Op::all) : accountFor(S("slack")).failure;
        QCOMPARE(connectError(failure), std::optional<E>(E::connectionCheckFailed));
        QCOMPARE(LogCapture::lines(), logged.isEmpty() ? QStringList() : QStringList{logged});
    }

    // The middle account's app lacks a name, so it does not decode. The listing returns the other
    // two in their original order. The all-accounts query carries only external_user_id, with no
    // app.
    void allAccountsSkipsWhatDoesNotDecode()
    {
        QJsonObject broken = account(S("apn_2"));
        broken.insert(S("app"), QJsonObject{{S("id"), S("app_x")}});
        m_platform->queueReply(Route::Accounts, answer(200, listing({account(S("apn_1")), broken, account(S("apn_3"))})));
        const auto r = await<QList<ConnectedAccount>>([&](QObject *c, auto done) { m_service->getAllConnectedAccounts(c, done); });
        QVERIFY(r.ok());
        QCOMPARE(r.value->size(), 2);
        QCOMPARE(r.value->at(0).id, S("apn_1"));
        QCOMPARE(r.value->at(1).id, S("apn_3"));
        QCOMPARE(PipedreamStandin::rawTarget(m_platform->requests(Route::Accounts).last()),
                 S("/v1/connect/proj_Ab12Cd3/accounts?external_user_id=user-1"));
    }

    void deletion_data()
    {
        QTest::addColumn<QString>("accountId");
        QTest::addColumn<StandinHttpServer::Reply>("reply");
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("result"); // 1 true, 0 false, -1 failure
        QTest::addColumn<std::optional<PipedreamConnectError>>("error");
        const std::optional<E> none;
        // A status of -1 means no reply is queued, so the server answers from its own accounts.
        const StandinHttpServer::Reply platform{-1, {}, {}, {}, 0, false};
        const QString base = S("/v1/connect/proj_Ab12Cd3/accounts/");
        QTest::newRow("known account") << S("apn_000001") << platform << base + S("apn_000001") << 1 << none;
        QTest::newRow("unknown account") << S("apn_999999") << platform << base + S("apn_999999") << 0 << none;
        // /, ? and # are escaped so the id stays one segment; the dots stay, because ".." inside a
        // longer segment is not a dot segment.
        QTest::newRow("an id with / ? # stays one segment")
            << S("apn/../x?y#z") << platform << base + S("apn%2F..%2Fx%3Fy%23z") << 0 << none;
        QTest::newRow("200 is deleted too") << S("apn_1") << answer(200, "{}") << base + S("apn_1") << 1 << none;
        QTest::newRow("500") << S("apn_1") << answer(500, "broken") << base + S("apn_1") << -1 << std::optional<E>(E::accountDeletionFailed);
        // An empty id or ".." cannot form a segment of its own, so no request is sent and
        // invalidResponse is reported.
        QTest::newRow("an empty id forms no address") << QString() << platform << QString() << -1 << std::optional<E>(E::invalidResponse);
        QTest::newRow("a dot segment forms no address") << S("..") << platform << QString() << -1 << std::optional<E>(E::invalidResponse);
    }
    void deletion()
    {
        QFETCH(QString, accountId);
        QFETCH(StandinHttpServer::Reply, reply);
        QFETCH(QString, target);
        QFETCH(int, result);
        QFETCH(std::optional<PipedreamConnectError>, error);
        m_platform->addAccount(m_user, S("slack"));
        // Only rows with a real status queue a reply.
        if (reply.status > 0)
            m_platform->queueReply(Route::DeleteAccount, reply);
        const auto r = await<bool>([&](QObject *c, auto done) { m_service->deleteConnectedAccount(accountId, c, done); });
        QCOMPARE(connectError(r.failure), error);
        if (result >= 0)
            QCOMPARE(*r.value, bool(result));
        const auto sent = m_platform->requests(Route::DeleteAccount);
        // Rows with no target expect no delete request at all.
        QCOMPARE(sent.size(), target.isEmpty() ? 0 : 1);
        if (!target.isEmpty()) {
            QCOMPARE(PipedreamStandin::rawTarget(sent.first()), target);
            // The delete request carries no body.
            QVERIFY(sent.first().body.isEmpty());
        }
        // A failed delete logs the reply body as its last line.
        if (error == E::accountDeletionFailed)
            QCOMPARE(LogCapture::lines().last(), S("❌ Delete error response: broken"));
    }

    void transportFailures_data()
    {
        QTest::addColumn<StandinHttpServer::Reply>("reply");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        // noReply makes the server accept the request and never answer, so only the client timeout
        // ends it.
        StandinHttpServer::Reply silent;
        silent.noReply = true;
        QTest::newRow("no answer within 60 s") << silent << int(QNetworkReply::TimeoutError) << S("The request timed out.");
        // One byte over kMaxReplyBytes; the exchange is cancelled and reported with
        // OperationCanceledError and the limit in its text.
        QTest::newRow("a reply over the size cap")
            << answer(200, QByteArray(PipedreamConnectService::kMaxReplyBytes + 1, ' ')) << int(QNetworkReply::OperationCanceledError)
            << S("The reply is larger than %1 bytes").arg(PipedreamConnectService::kMaxReplyBytes);
    }
    void transportFailures()
    {
        QFETCH(StandinHttpServer::Reply, reply);
        QFETCH(int, code);
        QFETCH(QString, text);
        m_platform->queueReply(Route::Accounts, reply);
        std::optional<IntegrationResult<bool>> out;
        QObject context;
        m_service->checkConnectionStatus(S("slack"), &context, [&](const IntegrationResult<bool> &r) { out = r; });
        // Waits until the server has seen the request, or the answer has already arrived, before
        // moving the clock.
        QVERIFY(QTest::qWaitFor([&] { return out.has_value() || m_platform->count(Route::Accounts) == 1; }, 10000));
        // A timeout ends the exchange within the timer's turn; the answer is then posted to the
        // caller's thread.
        m_clock->advance(IntegrationHttp::kTimeoutMs - 1);
        // Delivers anything already posted to this thread, so a premature timeout answer would
        // show up here.
        QCoreApplication::sendPostedEvents();
        if (reply.noReply) {
            QVERIFY(!out);
            // The final millisecond reaches kTimeoutMs and triggers the timeout.
            m_clock->advance(1);
        }
        QVERIFY(QTest::qWaitFor([&] { return out.has_value(); }, 10000));
        QVERIFY(out->failure);
        QCOMPARE(out->failure->kind(), IntegrationFailure::Kind::transport);
        QCOMPARE(out->failure->transportCode(), code);
        QCOMPARE(out->failure->localizedDescription(), text);
    }

    // A plain-http API host that is not this machine leaves the service unconfigured. A status
    // check then fails with authenticationFailed, and no request reaches the server.
    void addressesOffThisMachineMustBeHttps()
    {
        PipedreamConfig c = config();
        c.apiHost = S("http://api.example.com");
        m_service = std::make_unique<PipedreamConnectService>(c, user());
        QVERIFY(!m_service->isConfigured());
        QCOMPARE(connectError(run(Op::status)), std::optional<E>(E::authenticationFailed));
        QVERIFY(m_platform->server().requests().isEmpty());
        // The refusal is logged by the one address rule, with the scheme and host only.
        QVERIFY2(LogCapture::lines().contains(S("🚫 [Transport] Refused the integration platform address http://api.example.com: only https or wss, "
                                    "or plain http or ws to a loopback host")),
                 qPrintable(LogCapture::lines().join(QLatin1Char('\n'))));

        c = config();
        // The unchanged config() is accepted, while clearing only the client secret makes the
        // service unconfigured.
        QVERIFY(PipedreamConnectService(c, user()).isConfigured());
        c.clientSecret.clear();
        QVERIFY(!PipedreamConnectService(c, user()).isConfigured());
    }

    // exportEnvironment sets the server's values in the process environment; the test then adds a
    // trailing "//" to the API URL and sets the environment to a single space. load() drops the
    // trailing slashes before appending /v1 and /v1/apps, and falls back to "production" for the
    // blank environment.
    void configurationComesFromTheEnvironment()
    {
        m_platform->exportEnvironment();
        qputenv("TAVO_PIPEDREAM_API_URL", (m_platform->baseUrl() + S("//")).toUtf8());
        qputenv("TAVO_PIPEDREAM_ENVIRONMENT", " ");
        const PipedreamConfig c = PipedreamConfig::load();
        QCOMPARE(c.apiBaseURL(), m_platform->baseUrl() + S("/v1"));
        QCOMPARE(c.catalogURL(), m_platform->baseUrl() + S("/v1/apps"));
        QCOMPARE(c.clientSecret, m_platform->clientSecret());
        QCOMPARE(c.projectId, m_platform->projectId());
        QCOMPARE(c.catalogApiKey, m_platform->catalogKey());
        QCOMPARE(c.environment, S("production"));
        QVERIFY(PipedreamConnectService(c, user()).isConfigured());
        // Unsets every variable so later tests read no leftover configuration.
        for (const char *name : {"TAVO_PIPEDREAM_API_URL", "TAVO_PIPEDREAM_CONNECT_URL", "TAVO_PIPEDREAM_CLIENT_ID",
                                 "TAVO_PIPEDREAM_CLIENT_SECRET", "TAVO_PIPEDREAM_PROJECT_ID", "TAVO_PIPEDREAM_ENVIRONMENT",
                                 "TAVO_PIPEDREAM_CATALOG_KEY"})
            qunsetenv(name);
    }

    // field is the decoded value as text: expires_in or "none", the connect token, or an account's
    // five fields joined by spaces. Missing required keys, wrong types, a null id, an array
    // instead of an object, and truncated JSON all fail. Extra keys at any level and an empty
    // created_at are accepted.
    void recordsDecodeStrictly_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("field"); // the decoded value that matters
        QTest::newRow("token without expires_in") << S("token") << QByteArray(R"({"access_token":"a","token_type":"Bearer"})") << true << S("none");
        QTest::newRow("token, expires_in null") << S("token") << QByteArray(R"({"access_token":"a","token_type":"Bearer","expires_in":null})") << true << S("none");
        QTest::newRow("token, expires_in 3600") << S("token") << QByteArray(R"({"access_token":"a","token_type":"Bearer","expires_in":3600})") << true << S("3600");
        QTest::newRow("token, no token_type") << S("token") << QByteArray(R"({"access_token":"a"})") << false << QString();
        QTest::newRow("token, access_token a number") << S("token") << QByteArray(R"({"access_token":1,"token_type":"Bearer"})") << false << QString();
        QTest::newRow("connect token with more fields") << S("connect") << QByteArray(R"({"token":"ctok","expires_at":"x","connect_link_url":"y"})") << true << S("ctok");
        QTest::newRow("connect token without token") << S("connect") << QByteArray(R"({"expires_at":"x"})") << false << QString();
        QTest::newRow("connect token, a list") << S("connect") << QByteArray(R"([{"token":"ctok"}])") << false << QString();
        QTest::newRow("account with extra keys at both levels")
            << S("account") << QByteArray(R"({"id":"apn_1","external_id":"u","app":{"id":"app_1","name":"Slack","x":1},"created_at":"t","healthy":true})")
            << true << S("apn_1 u app_1 Slack t");
        QTest::newRow("account, created_at empty text")
            << S("account") << QByteArray(R"({"id":"apn_1","external_id":"u","app":{"id":"app_1","name":"Slack"},"created_at":""})") << true
            << S("apn_1 u app_1 Slack ");
        QTest::newRow("account without created_at")
            << S("account") << QByteArray(R"({"id":"apn_1","external_id":"u","app":{"id":"app_1","name":"Slack"}})") << false << QString();
        QTest::newRow("account, app without name")
            << S("account") << QByteArray(R"({"id":"apn_1","external_id":"u","app":{"id":"app_1"},"created_at":"t"})") << false << QString();
        QTest::newRow("account, id null")
            << S("account") << QByteArray(R"({"id":null,"external_id":"u","app":{"id":"app_1","name":"S"},"created_at":"t"})") << false << QString();
        QTest::newRow("account, truncated") << S("account") << QByteArray("{\"id\":\"apn_1\",\"exter") << false << QString();
    }
    void recordsDecodeStrictly()
    {
        QFETCH(QString, record);
        QFETCH(QByteArray, json);
        QFETCH(bool, ok);
        QFETCH(QString, field);
        QString error;
        QString value;
        bool decoded = false;
        if (record == QLatin1String("token")) {
            const auto r = TokenResponse::decode(json, &error);
            decoded = r.has_value();
            if (r)
                value = r->expiresIn ? QString::number(*r->expiresIn) : S("none");
        } else if (record == QLatin1String("connect")) {
            const auto r = ConnectTokenResponse::decode(json, &error);
            decoded = r.has_value();
            if (r)
                value = r->token;
        } else {
            const auto r = ConnectedAccount::decode(json, &error);
            decoded = r.has_value();
            if (r)
                value = QStringList{r->id, r->externalId, r->app.id, r->app.name, r->createdAt}.join(u' ');
        }
        QCOMPARE(decoded, ok);
        QCOMPARE(value, field);
        // An error text is set exactly when decoding fails.
        QCOMPARE(error.isEmpty(), ok);
    }

    // Each of the five errors must give the same text through errorDescription and through a
    // connect failure. Equality between failures is checked against every entry of the table, so
    // it holds only for the same error.
    void errorTexts()
    {
        const QList<QPair<E, const char *>> table{{E::authenticationFailed, "Failed to authenticate with Pipedream"},
                                                  {E::tokenGenerationFailed, "Failed to generate connect token"},
                                                  {E::connectionCheckFailed, "Failed to check connection status"},
                                                  {E::invalidResponse, "Invalid response from Pipedream"},
                                                  {E::accountDeletionFailed, "Failed to delete connected account"}};
        for (const auto &[error, text] : table) {
            QCOMPARE(errorDescription(error), S(text));
            const IntegrationFailure failure = IntegrationFailure::connect(error);
            QCOMPARE(failure.localizedDescription(), S(text));
            // The failure keeps which step failed: it equals only the failure of the same step.
            QVERIFY(failure.kind() == IntegrationFailure::Kind::connect);
            QVERIFY(failure.connectError() == error);
            for (const auto &other : table)
                QCOMPARE(failure == IntegrationFailure::connect(other.first), other.first == error);
        }
    }
};

TAVO_TEST_MAIN(PipedreamConnectTest)
#include "tst_pipedreamconnect.moc"
