#include "LogCapture.h"
#include "ManualAnimationDriver.h"
#include "Platform/Log.h"
#include "SignInFixture.h"
#include "TestMain.h"
#include "WindowSystemKeys.h"
#include "Platform/KeyMonitor/PendingKeyboardFocus.h"
#include "onboarding/LoginView.h"
#include "theme/ScaleEffect.h"

#include <QLabel>
#include <QPushButton>

using Endpoint = AccountApiStandin::Endpoint;

namespace {
QString S(const char *text)
{
    return QString::fromUtf8(text);
}
}

// The login screen through a whole sign-in: the browser follows the identity stand-in's
// redirects, and the account API stand-in answers the account request.
class TestLoginView : public QObject {
    Q_OBJECT
    std::unique_ptr<SignInFixture> f;

private Q_SLOTS:
    void initTestCase() { LogCapture::start(); }
    void cleanupTestCase() { Log::setSink(nullptr); }
    void init()
    {
        f = std::make_unique<SignInFixture>();
        QVERIFY(f->start());
        LogCapture::clear();
    }
    void cleanup() { f.reset(); }

    void accountFailuresShowInTheCard_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("line");
        QTest::newRow("409 with detail") << 409 << QByteArray(R"({"detail": "<b>Already</b> registered"})")
                                         << S("<b>Already</b> registered") << S("Conflict: <b>Already</b> registered");
        QTest::newRow("400 without detail") << 400 << QByteArray("{}") << S("Bad request error without detail")
                                            << S("Bad Request: Bad request error without detail");
        QTest::newRow("400 with detail") << 400 << QByteArray(R"({"detail": "Code used"})") << S("Code used")
                                         << S("Bad Request: Code used");
        QTest::newRow("500") << 500 << QByteArray("down") << S("Something went wrong. Please try again.") << QString();
        QTest::newRow("undecodable reply") << 200 << QByteArray("[]") << S("Something went wrong. Please try again.")
                                           << QString();
    }
    void accountFailuresShowInTheCard()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        QFETCH(QString, line);
        f->api.setReply(Endpoint::CreateAuthUser, status, body);
        LoginView view(*f->auth, *f->auth0, S("CODE-1234567"), {}, &f->bgManager);
        view.resize(600, 900);
        view.show();
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        QVERIFY(!view.backButton());
        QVERIFY(!f->bgManager.showNebula());

        // Return starts the login, exactly as the button does.
        QTest::keyClick(view.windowHandle(), Qt::Key_Return);
        QVERIFY(f->auth0->isLoadingGoogle());
        QVERIFY(!view.googleButton()->isEnabled());
        QTest::keyClick(view.windowHandle(), Qt::Key_Return); // ignored while the login runs
        QTRY_VERIFY(view.showError());
        QCOMPARE(f->idp.codeExchanges, 1);
        QCOMPARE(f->api.lastBody(Endpoint::CreateAuthUser).value(S("invitation_code")).toString(), S("CODE-1234567"));

        QCOMPARE(view.errorMessage(), std::optional<QString>(text));
        QCOMPARE(view.errorLabel()->text(), text);
        QCOMPARE(view.errorLabel()->textFormat(), Qt::PlainText);
        QVERIFY(view.errorLabel()->isVisible());
        QVERIFY(!view.googleButton()->isVisible());
        if (!line.isEmpty())
            QVERIFY2(LogCapture::lines().contains(line), qPrintable(LogCapture::lines().join('\n')));
        QVERIFY(LogCapture::lines().filter(S("[LoginView] Error detected: ")).size() == 1);

        // Return does nothing while the card shows; OK hides it and clears the published error.
        QTest::keyClick(view.windowHandle(), Qt::Key_Return);
        QCOMPARE(f->idp.codeExchanges, 1);
        view.okButton()->click();
        QVERIFY(!view.showError());
        QVERIFY(!f->auth->error());
        QVERIFY(view.googleButton()->isVisible());
        QVERIFY(view.googleButton()->isEnabled());
        QCOMPARE(view.errorMessage(), std::optional<QString>(text));

        // A new attempt sends the code again.
        f->api.setReply(Endpoint::CreateAuthUser, 200, R"({"id": "u1", "email": "ada@example.com", "is_active": false})");
        view.googleButton()->click();
        QTRY_COMPARE(f->auth->authStatus(), AuthenticationStatus::needsOnboarding);
        QCOMPARE(f->api.count(Endpoint::CreateAuthUser), 2);
        QCOMPARE(f->api.lastBody(Endpoint::CreateAuthUser).value(S("invitation_code")).toString(), S("CODE-1234567"));

        view.hide();
        QVERIFY(f->bgManager.showNebula());
    }

    // Signed in, the sign-in window stays while the keys typed for the canvas or the transcript
    // panel are handed to it: a Return typed for the panel reached the login's Return handler
    // too, which saw its own window still active and signed in once more.
    void aReturnTypedForAnotherWindowDoesNotLogIn()
    {
        LoginView view(*f->auth, *f->auth0, S("CODE-1234567"), {}, &f->bgManager);
        view.resize(600, 900);
        QWidget panel;
        panel.resize(200, 100);
        panel.show();
        view.show();
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        PendingKeyboardFocus::hold(panel.windowHandle());
        QCOMPARE(PendingKeyboardFocus::target(), panel.windowHandle());
        WindowSystemKeys::type(view.windowHandle(), Qt::Key_Return, QStringLiteral("\r"));
        QVERIFY(!f->auth0->isLoadingGoogle());
        QVERIFY(view.googleButton()->isEnabled());
        panel.hide();
        WindowSystemKeys::type(view.windowHandle(), Qt::Key_Return, QStringLiteral("\r"));
        QVERIFY(f->auth0->isLoadingGoogle());
    }

    void anAbandonedLoginShowsNoCard()
    {
        f->idp.authorizeError = S("access_denied");
        LoginView view(*f->auth, *f->auth0, std::nullopt, [] {}, &f->bgManager);
        view.show();
        view.googleButton()->click();
        QVERIFY(view.googleButton()->isHidden() == false);
        QTRY_VERIFY(!f->auth0->isLoadingGoogle());
        QVERIFY(f->auth0->error());
        QVERIFY(view.googleButton()->isEnabled());
        QVERIFY(!view.showError());
        QVERIFY(view.backButton());
    }

    // With a back row (24 pt of space and the 32 pt button) the logo rises 32 pt into the row:
    // it starts where the button does, and the card is 8 pt shorter than without the row,
    // where the logo has 32 pt above it. With the error card the row keeps its own height.
    void theLogoRisesIntoTheBackRow()
    {
        LoginView plain(*f->auth, *f->auth0, std::nullopt, {}, &f->bgManager);
        LoginView withBack(*f->auth, *f->auth0, std::nullopt, [] {}, &f->bgManager);
        for (LoginView *v : {&plain, &withBack}) {
            v->resize(600, 900);
            v->show();
            QVERIFY(QTest::qWaitForWindowExposed(v));
        }
        auto logoTop = [](LoginView &v) {
            auto *logo = v.findChild<QLabel *>(S("logo"));
            return logo->mapTo(v.card(), QPoint(0, 0)).y();
        };
        QCOMPARE(logoTop(plain), 32);
        QCOMPARE(logoTop(withBack), 24);
        QCOMPARE(withBack.backButton()->geometry().topLeft(), QPoint(28, 24));
        QCOMPARE(withBack.card()->height(), plain.card()->height() - 8);

        withBack.handleAuthError(RemoteError::conflict(S("Taken")));
        QTRY_COMPARE(withBack.card()->height(), 24 + 32 + 327 + 28);
        QCOMPARE(withBack.okButton()->parentWidget()->mapTo(withBack.card(), QPoint(0, 0)).y(), 24 + 32);
    }

    // Between the logo with the Google button and the error card, the card changes over
    // 0.25 s: its height moves, the new content fades in and the old fades out.
    void theCardSwitchAnimatesOverAQuarterSecond()
    {
        ManualAnimationDriver clock;
        LoginView view(*f->auth, *f->auth0, std::nullopt, [] {}, &f->bgManager);
        view.resize(600, 900);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const int logoHeight = view.card()->height();
        const int errorHeight = 24 + 32 + 327 + 28;
        QWidget *errorCard = view.okButton()->parentWidget();

        view.handleAuthError(RemoteError::conflict(S("Taken")));
        QVERIFY(errorCard->isVisible());
        QVERIFY(!view.googleButton()->isVisible());
        clock.advanceBy(125);
        const int midway = view.card()->height();
        QVERIFY2(midway > logoHeight && midway < errorHeight, qPrintable(QString::number(midway)));
        const qreal opacity = ScaleEffect::of(errorCard)->opacity();
        QVERIFY2(opacity > 0.2 && opacity < 0.8, qPrintable(QString::number(opacity)));
        // The old content is a picture over the card, which takes no click.
        auto pictures = [&] {
            int n = 0;
            for (QWidget *w : view.card()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
                n += w->testAttribute(Qt::WA_TransparentForMouseEvents) && w->isVisible();
            return n;
        };
        QCOMPARE(pictures(), 1);
        clock.advanceBy(130);
        QCOMPARE(view.card()->height(), errorHeight);
        QVERIFY(!errorCard->graphicsEffect());
        QCOMPARE(pictures(), 0);

        view.dismissError();
        clock.advanceBy(125);
        QVERIFY(view.card()->height() < errorHeight && view.card()->height() > logoHeight);
        clock.advanceBy(130);
        QCOMPARE(view.card()->height(), logoHeight);
        QVERIFY(view.googleButton()->isVisible() && !view.googleButton()->graphicsEffect());
    }

    void anErrorPresentAtBuildOpensTheCard()
    {
        f->api.setReply(Endpoint::CreateAuthUser, 409, "{}");
        f->auth0->loginWithGoogle();
        QTRY_VERIFY(f->auth->error());
        LoginView view(*f->auth, *f->auth0, std::nullopt, {}, &f->bgManager);
        QVERIFY(view.showError());
        QCOMPARE(view.errorMessage(), std::optional<QString>(S("Conflict error without detail")));
    }
};

TAVO_TEST_MAIN(TestLoginView)
#include "tst_loginview.moc"
