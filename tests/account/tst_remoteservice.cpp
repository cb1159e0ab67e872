#include "AccountApiStandin.h"
#include "LogCapture.h"
#include "Platform/Log.h"
#include "RecordingAnalyticsClient.h"
#include "TestMain.h"
#include "account/RemoteService.h"
#include "analytics/AnalyticsService.h"

using Endpoint = AccountApiStandin::Endpoint;
using Kind = RemoteError::Kind;
// Lets the error kind travel through QTest data columns and QFETCH.
Q_DECLARE_METATYPE(RemoteError::Kind)

namespace {
QString S(const char *text)
{
    return QString::fromUtf8(text);
}
// Keeps only lines this service tagged, so logging from other components does not disturb the
// exact list comparisons.
QStringList remoteLines()
{
    QStringList out;
    for (const auto &l : LogCapture::lines())
        if (l.startsWith(S("[RemoteService]")))
            out << l;
    return out;
}

// Runs call with a local context object and a callback that stores the result, then spins the
// event loop for up to ten seconds. A missing answer ends the run with qFatal. The context exists
// only for the duration of this call.
template <typename T>
RemoteResult<T> await(const std::function<void(QObject *, RemoteService::Callback<T>)> &call)
{
    std::optional<RemoteResult<T>> out;
    QObject context;
    call(&context, [&](const RemoteResult<T> &r) { out = r; });
    if (!QTest::qWaitFor([&] { return out.has_value(); }, 10000))
        qFatal("no answer");
    return *out;
}
}

// The account API client against a stand-in of the account API.
class RemoteServiceTest : public QObject {
    Q_OBJECT
    AccountApiStandin *m_api = nullptr;
    RemoteService *m_service = nullptr;
    RecordingAnalyticsClient m_analytics;

    RemoteResult<bool> validate(const QString &code)
    {
        // The generic lambda parameter lets one form accept the service's callback type for each
        // result type.
        return await<bool>([&](QObject *c, auto done) { m_service->validateInvitationCode(code, c, done); });
    }
    RemoteResult<AuthUserResponse> createUser(const QString &token, std::optional<QString> code = std::nullopt)
    {
        return await<AuthUserResponse>([&](QObject *c, auto done) {
            m_service->createAuthUser(S("auth0|1"), S("ada@example.com"), token, code, c, done);
        });
    }
    RemoteResult<UserResponse> updateProfile()
    {
        return await<UserResponse>([&](QObject *c, auto done) {
            m_service->updateUserProfile(S("auth0|1"), S("ada@example.com"), S("Ada"), S("Lovelace"), S(""), S(""),
                                         S("@ada"), S("tok"), c, done);
        });
    }
    // The one error report of the operation, or an empty map.
    QVariantMap report() const
    {
        const auto list = m_analytics.events(S("error_occurred"));
        // Returns an empty map both when no event was recorded and when more than one was, so a
        // duplicate report makes the field checks fail.
        return list.size() == 1 ? list.first().properties : QVariantMap();
    }

private Q_SLOTS:
    void initTestCase()
    {
        LogCapture::start();
        // Installed once for the run; init clears its recorded events before each test.
        AnalyticsService::instance().setClient(&m_analytics);
    }
    void cleanupTestCase()
    {
        AnalyticsService::instance().setClient(nullptr);
        Log::setSink(nullptr);
    }
    void init()
    {
        m_api = new AccountApiStandin(this);
        QVERIFY(m_api->start());
        m_service = new RemoteService(m_api->baseUrl(), this);
        m_analytics.clear();
        LogCapture::clear();
    }
    void cleanup()
    {
        delete m_service;
        delete m_api;
    }

    void invitationCheck_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("expected"); // 1 true, 0 false, -1 error
        // errorKind is read only when expected is -1. Success rows fill it with networkError,
        // which the test never checks for them.
        QTest::addColumn<RemoteError::Kind>("errorKind");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("reported");
        const QString explicitLine = S("[RemoteService] Invitation code validation result: ");
        const QString implicitLine = S("[RemoteService] Invitation code validation successful (no explicit valid field)");
        QTest::newRow("true") << 200 << QByteArray(R"({"is_valid": true})") << 1 << Kind::networkError << explicitLine + S("true") << false;
        QTest::newRow("false") << 200 << QByteArray(R"({"is_valid": false})") << 0 << Kind::networkError << explicitLine + S("false") << false;
        // Any 200 reply without a Boolean is_valid counts as valid and logs the implicit line.
        // This covers an empty object, a string or number value, an array and a bare value.
        QTest::newRow("empty object") << 200 << QByteArray("{}") << 1 << Kind::networkError << implicitLine << false;
        QTest::newRow("not a Boolean") << 200 << QByteArray(R"({"is_valid": "false"})") << 1 << Kind::networkError << implicitLine << false;
        QTest::newRow("number is not a Boolean") << 200 << QByteArray(R"({"is_valid": 0})") << 1 << Kind::networkError << implicitLine << false;
        QTest::newRow("array") << 200 << QByteArray("[false]") << 1 << Kind::networkError << implicitLine << false;
        QTest::newRow("bare value") << 200 << QByteArray("false") << 1 << Kind::networkError << implicitLine << false;
        // A body that is not JSON fails as a network error and is not reported.
        QTest::newRow("not JSON") << 200 << QByteArray("<html>ok</html>") << -1 << Kind::networkError << QString() << false;
        // Only 200 is success for this call; 201 is a server error.
        QTest::newRow("201") << 201 << QByteArray(R"({"is_valid": true})") << -1 << Kind::serverError << QString() << true;
        QTest::newRow("400") << 400 << QByteArray(R"({"detail": "bad"})") << -1 << Kind::serverError << QString() << true;
        QTest::newRow("401") << 401 << QByteArray() << -1 << Kind::serverError << QString() << true;
        QTest::newRow("500") << 500 << QByteArray("oops") << -1 << Kind::serverError << QString() << true;
    }
    void invitationCheck()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, expected);
        QFETCH(RemoteError::Kind, errorKind);
        QFETCH(QString, line);
        QFETCH(bool, reported);
        m_api->setReply(Endpoint::ValidateInvitation, status, body);
        const auto result = validate(S("CODE-1"));

        QCOMPARE(m_api->count(Endpoint::ValidateInvitation), 1);
        QCOMPARE(m_api->lastBody(Endpoint::ValidateInvitation), (QJsonObject{{S("invitation_code"), S("CODE-1")}}));
        // Checking an invitation code sends no Authorization header at all.
        QVERIFY(m_api->lastHeader(Endpoint::ValidateInvitation, "Authorization").isEmpty());
        QCOMPARE(m_api->lastHeader(Endpoint::ValidateInvitation, "Content-Type"), QByteArray("application/json"));
        if (expected >= 0) {
            QVERIFY(result.ok());
            QCOMPARE(*result.value, expected == 1);
            QCOMPARE(remoteLines(), QStringList{line});
        } else {
            QVERIFY(!result.ok());
            QCOMPARE(result.error->kind(), errorKind);
            // Only the server-error kind has a fixed text, built from the status, e.g. 400 gives
            // "Server returned status code 400".
            if (errorKind == Kind::serverError)
                QCOMPARE(result.error->text(), S("Server returned status code ") + QString::number(status));
        }
        if (reported) {
            const QVariantMap r = report();
            QCOMPARE(r.value(S("operation")).toString(), S("validateInvitationCode"));
            // status_code must be stored as an int, not as a string or another numeric type.
            QCOMPARE(r.value(S("status_code")).typeId(), QMetaType::Int);
            QCOMPARE(r.value(S("status_code")).toInt(), status);
            QCOMPARE(r.value(S("context")).toString(), S("RemoteService"));
            QCOMPARE(r.value(S("error_type")).toString(), S("RemoteError"));
            // The report's message must equal the error's description.
            QCOMPARE(r.value(S("error_message")).toString(), result.error->description());
        } else {
            QVERIFY(m_analytics.events().isEmpty());
        }
    }

    void accountCreationSendsItsBodyAndOneBearer_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<bool>("withCode");
        // A leading "Bearer " is removed once and added back once. So "Bearer Bearer abc" keeps
        // its inner prefix, and "Bearerabc", which lacks the blank, is treated as a bare token.
        QTest::newRow("bare token") << S("abc") << QByteArray("Bearer abc") << false;
        QTest::newRow("prefixed token") << S("Bearer abc") << QByteArray("Bearer abc") << true;
        QTest::newRow("only one prefix removed") << S("Bearer Bearer abc") << QByteArray("Bearer Bearer abc") << false;
        QTest::newRow("prefix without blank kept") << S("Bearerabc") << QByteArray("Bearer Bearerabc") << false;
    }
    void accountCreationSendsItsBodyAndOneBearer()
    {
        QFETCH(QString, token);
        QFETCH(QByteArray, header);
        QFETCH(bool, withCode);
        const auto result = createUser(token, withCode ? std::optional<QString>(S("INV-9")) : std::nullopt);
        QVERIFY(result.ok());
        QCOMPARE(result.value->id, S("user-1"));
        QCOMPARE(result.value->email, S("ada@example.com"));
        QVERIFY(result.value->is_active);
        QCOMPARE(m_api->lastHeader(Endpoint::CreateAuthUser, "Authorization"), header);
        QCOMPARE(m_api->lastHeader(Endpoint::CreateAuthUser, "Content-Type"), QByteArray("application/json"));
        QJsonObject expected{{S("auth_id"), S("auth0|1")}, {S("email"), S("ada@example.com")}};
        // invitation_code appears in the body only when a code is passed.
        if (withCode)
            expected.insert(S("invitation_code"), S("INV-9"));
        QCOMPARE(m_api->lastBody(Endpoint::CreateAuthUser), expected);
        QCOMPARE(remoteLines(), QStringList{S("[RemoteService] Successfully retrieved/created user")});
    }

    void accountCreationReplies_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("errorKind"); // -1: success
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("reported");
        const QByteArray user = R"({"id": "u2", "email": "b@example.com", "is_active": false, "extra": 1})";
        // Here 201 is a success, unlike the invitation check, and extra keys in the reply are
        // ignored.
        QTest::newRow("201 as 200") << 201 << user << -1 << QString() << false;
        // id, email and a Boolean is_active are required. A missing key or a wrong type fails as a
        // network error without a report.
        QTest::newRow("missing is_active") << 200 << QByteArray(R"({"id": "u2", "email": "b@example.com"})") << int(Kind::networkError) << QString() << false;
        QTest::newRow("is_active not Boolean") << 200 << QByteArray(R"({"id": "u2", "email": "b@example.com", "is_active": "yes"})") << int(Kind::networkError) << QString() << false;
        QTest::newRow("id null") << 200 << QByteArray(R"({"id": null, "email": "b@example.com", "is_active": true})") << int(Kind::networkError) << QString() << false;
        QTest::newRow("409 detail") << 409 << QByteArray(R"({"detail": "User exists"})") << int(Kind::conflict) << S("User exists") << true;
        // A detail that is not a string, or a body that is not JSON, falls back to the fixed
        // conflict text.
        QTest::newRow("409 detail is a list") << 409 << QByteArray(R"({"detail": ["x"]})") << int(Kind::conflict) << S("Conflict error without detail") << true;
        QTest::newRow("409 not JSON") << 409 << QByteArray("conflict!") << int(Kind::conflict) << S("Conflict error without detail") << true;
        QTest::newRow("400 detail") << 400 << QByteArray(R"({"detail": "Invalid invitation code"})") << int(Kind::badRequest) << S("Invalid invitation code") << true;
        QTest::newRow("400 without detail") << 400 << QByteArray("{}") << int(Kind::badRequest) << S("Bad request error without detail") << true;
        // Other statuses, 401 included, are plain server errors on this endpoint.
        QTest::newRow("401") << 401 << QByteArray() << int(Kind::serverError) << S("Server returned status code 401") << true;
        QTest::newRow("503") << 503 << QByteArray() << int(Kind::serverError) << S("Server returned status code 503") << true;
    }
    void accountCreationReplies()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, errorKind);
        QFETCH(QString, text);
        QFETCH(bool, reported);
        m_api->setReply(Endpoint::CreateAuthUser, status, body);
        const auto result = createUser(S("tok"));
        if (errorKind < 0) {
            QVERIFY(result.ok());
            QCOMPARE(result.value->id, S("u2"));
            QVERIFY(!result.value->is_active);
        } else {
            QVERIFY(!result.ok());
            QCOMPARE(int(result.error->kind()), errorKind);
            // An empty text means the row does not check the error text.
            if (!text.isEmpty())
                QCOMPARE(result.error->text(), text);
        }
        if (!reported) {
            QVERIFY(m_analytics.events().isEmpty());
            return;
        }
        const QVariantMap r = report();
        QCOMPARE(r.value(S("operation")).toString(), S("createAuthUser"));
        QCOMPARE(r.value(S("status_code")).toInt(), status);
        // Only 400 and 409 carry the server's detail into the report as server_message.
        if (status == 400 || status == 409)
            QCOMPARE(r.value(S("server_message")).toString(), text);
        else
            QVERIFY(!r.contains(S("server_message")));
    }

    void profileCreation_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("errorKind"); // -1: success
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("reported");
        // twitter is optional in the reply but linkedin is required: its absence fails with a
        // network error that names the key.
        const QByteArray noTwitter = R"({"id": "u", "email": "e", "first_name": "A", "last_name": "L", "company_name": "", "linkedin": "", "is_active": true})";
        const QByteArray noLinkedin = R"({"id": "u", "email": "e", "first_name": "A", "last_name": "L", "company_name": "", "twitter": "t", "is_active": true})";
        QTest::newRow("twitter missing") << 200 << noTwitter << -1 << QStringList{S("[RemoteService] Successfully updated user profile")} << false;
        QTest::newRow("linkedin missing") << 200 << noLinkedin << int(Kind::networkError)
                                          << QStringList{S("[RemoteService] Network error: The reply lacks the key \"linkedin\"")} << false;
        // 401 and 403 both map to unauthorized here, but each logs a different first line.
        QTest::newRow("401") << 401 << QByteArray() << int(Kind::unauthorized)
                             << QStringList{S("[RemoteService] Unauthorized error - Access token may be invalid"), S("[RemoteService] RemoteError: unauthorized")} << true;
        QTest::newRow("403") << 403 << QByteArray() << int(Kind::unauthorized)
                             << QStringList{S("[RemoteService] Forbidden error - Access token may be invalid or expired"), S("[RemoteService] RemoteError: unauthorized")} << true;
        // On this endpoint 409 gets no conflict handling and is an ordinary server error.
        QTest::newRow("409 is a plain server error") << 409 << QByteArray(R"({"detail": "x"})") << int(Kind::serverError)
                                                     << QStringList{S("[RemoteService] RemoteError: serverError(\"Server returned status code 409\")")} << true;
        // A readable body is logged as a server-error line before the error itself. Bytes that are
        // not valid UTF-8 produce no such line.
        QTest::newRow("500 with text") << 500 << QByteArray("database down") << int(Kind::serverError)
                                       << QStringList{S("[RemoteService] Server error: database down"), S("[RemoteService] RemoteError: serverError(\"Server returned status code 500\")")} << true;
        QTest::newRow("500 not UTF-8") << 500 << QByteArray("\xff\xfe\xfd") << int(Kind::serverError)
                                       << QStringList{S("[RemoteService] RemoteError: serverError(\"Server returned status code 500\")")} << true;
    }
    void profileCreation()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, errorKind);
        QFETCH(QStringList, lines);
        QFETCH(bool, reported);
        m_api->setReply(Endpoint::CreateProfile, status, body);
        const auto result = updateProfile();
        // All seven keys, empty texts included.
        QCOMPARE(m_api->lastBody(Endpoint::CreateProfile),
                 (QJsonObject{{S("auth_id"), S("auth0|1")}, {S("email"), S("ada@example.com")}, {S("first_name"), S("Ada")},
                              {S("last_name"), S("Lovelace")}, {S("company_name"), S("")}, {S("linkedin"), S("")}, {S("twitter"), S("@ada")}}));
        // The token is passed without a prefix and must carry exactly one.
        QCOMPARE(m_api->lastHeader(Endpoint::CreateProfile, "Authorization"), QByteArray("Bearer tok"));
        if (errorKind < 0) {
            QVERIFY(result.ok());
            // An absent twitter key yields an empty optional, not an empty string.
            QVERIFY(!result.value->twitter.has_value());
        } else {
            QVERIFY(!result.ok());
            QCOMPARE(int(result.error->kind()), errorKind);
        }
        // The whole list must match, so a missing or extra log line fails the row.
        QCOMPARE(remoteLines(), lines);
        if (reported) {
            QCOMPARE(report().value(S("operation")).toString(), S("updateUserProfile"));
            QCOMPARE(report().value(S("status_code")).toInt(), status);
        } else {
            QVERIFY(m_analytics.events().isEmpty());
        }
    }

    // A request with the bearer token follows no redirect to another origin (307 would resend
    // the header and the body there).
    void credentialsStayWithTheirOrigin()
    {
        // A second server on another port counts as a different origin.
        StandinHttpServer elsewhere;
        QVERIFY(elsewhere.start());
        const QByteArray target = elsewhere.baseUrl().toString().toUtf8() + AccountApiStandin::path(Endpoint::CreateAuthUser).toUtf8();
        StandinHttpServer::Reply redirect;
        redirect.status = 307;
        redirect.contentType = "text/plain";
        // The Location points to the same user-creation path on the other server.
        redirect.headers = {{QByteArrayLiteral("Location"), target}};
        m_api->server().on(AccountApiStandin::method(Endpoint::CreateAuthUser), AccountApiStandin::path(Endpoint::CreateAuthUser), redirect);
        const auto result = createUser(S("secret-token"), std::nullopt);
        QVERIFY(!result.ok());
        QCOMPARE(m_api->count(Endpoint::CreateAuthUser), 1);
        QCOMPARE(elsewhere.requests().size(), 0);
    }

    void unusableAddressesAndTransportFailures()
    {
        // No address configured, or plain http to another host: nothing is sent, nothing reported.
        for (const QString &base : {QString(), S("http://example.com"), S("not a url")}) {
            RemoteService service(base);
            const auto r = await<bool>([&](QObject *c, auto done) { service.validateInvitationCode(S("x"), c, done); });
            QVERIFY(!r.ok());
            // All three addresses fail with invalidResponse before any request is made.
            QCOMPARE(r.error->kind(), Kind::invalidResponse);
        }
        QCOMPARE(m_api->server().requests().size(), 0);

        // A closed port: a network error, not reported.
        const QString base = m_api->baseUrl();
        delete m_api;
        m_api = nullptr;
        RemoteService service(base);
        // Cleared again so only this call's lines are checked.
        LogCapture::clear();
        const auto r = await<UserResponse>([&](QObject *c, auto done) {
            service.updateUserProfile(S("a"), S("e"), S(""), S(""), S(""), S(""), S(""), S("t"), c, done);
        });
        QVERIFY(!r.ok());
        QCOMPARE(r.error->kind(), Kind::networkError);
        // Only the first tagged line is checked, and only by prefix, because the rest of the line
        // comes from the transport error.
        QVERIFY(remoteLines().value(0).startsWith(S("[RemoteService] Network error: ")));
        QVERIFY(m_analytics.events().isEmpty());
    }
};

TAVO_TEST_MAIN(RemoteServiceTest)
#include "tst_remoteservice.moc"
