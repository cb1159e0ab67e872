#include "FakeScheduler.h"
#include "LogCapture.h"
#include "ManualAnimationDriver.h"
#include "Platform/Log.h"
#include "SignInFixture.h"
#include "TestMain.h"
#include "onboarding/IconTextField.h"
#include "onboarding/InvitationView.h"
#include "onboarding/LoginView.h"
#include "theme/ScaleEffect.h"
#include "widgets/WindowUtils.h"
#include "Platform/UrlOpener.h"

#include <QLabel>
#include <QPointer>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

using Endpoint = AccountApiStandin::Endpoint;

namespace {
// Every literal, including the non-ASCII code rows, is read as UTF-8 through this helper.
QString S(const char *text)
{
    return QString::fromUtf8(text);
}
}

// The invitation screen and the login screen it hosts, against the account API and identity
// stand-ins.
class TestInvitationView : public QObject {
    Q_OBJECT
    std::unique_ptr<SignInFixture> f;
    std::unique_ptr<InvitationView> view;

    // Set only by the no-connection row of checkFailuresBecomeTexts; when it is null, showView
    // falls back to the fixture's remote service.
    std::unique_ptr<RemoteService> unreachable;

    // The test fails if the window never becomes active, because the key tests send their input to
    // that window.
    void showView(RemoteService *remote = nullptr)
    {
        const InvitationView::Services services{f->auth.get(), f->auth0.get(), remote ? remote : f->remote.get()};
        view = std::make_unique<InvitationView>(&f->bgManager, services);
        view->resize(900, 900);
        view->show();
        view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(view.get()));
    }

private Q_SLOTS:
    // Log capture lasts the whole test case and its sink is removed after the last test; init
    // clears it so that each test sees only its own lines.
    void initTestCase() { LogCapture::start(); }
    void cleanupTestCase() { Log::setSink(nullptr); }
    void init()
    {
        f = std::make_unique<SignInFixture>();
        QVERIFY(f->start());
        // Redirects are not followed, so login clicks are checked only through what the browser
        // records as opened.
        f->browser.setFollow(false);
        LogCapture::clear();
    }
    void cleanup()
    {
        view.reset();
        unreachable.reset();
        // Teardown runs in reverse order of construction, because the view holds pointers to the
        // fixture's managers and remote service.
        f.reset();
    }

    // A code is valid when it has exactly 12 user-perceived characters of any kind, so twelve
    // blanks pass and letter case does not matter.
    void codeRuleCountsUserPerceivedCharacters_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("valid");
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("11") << S("ABCDEFGHIJK") << false;
        QTest::newRow("12") << S("ABCDEFGHIJKL") << true;
        QTest::newRow("13") << S("ABCDEFGHIJKLM") << false;
        QTest::newRow("12 blanks") << S("            ") << true;
        QTest::newRow("mixed case") << S("aBcDeFgHiJkL") << true;
        // 12 characters in 13 UTF-16 units (a combining accent), and in 20 (an emoji sequence).
        QTest::newRow("combining accent") << S("ABCDEFGHIJKe\u0301") << true;
        QTest::newRow("emoji family") << S("ABCDEFGHIJK👩‍👩‍👧") << true;
        // 12 UTF-16 units, only 11 characters.
        QTest::newRow("11 with surrogates") << S("ABCDEFGHI😀X") << false;
    }
    // The rule is checked twice: once through the static isValidCodeForm, and once through the
    // live field, where the same verdict must also enable or disable Continue.
    void codeRuleCountsUserPerceivedCharacters()
    {
        QFETCH(QString, code);
        QFETCH(bool, valid);
        QCOMPARE(InvitationView::isValidCodeForm(code), valid);
        showView();
        view->codeField()->setText(code);
        QCOMPARE(view->isInvitationCodeValid(), valid);
        QCOMPARE(view->continueButton()->isEnabled(), valid);
    }

    // A 200 reply with is_valid false is a rejection and counts as
    // validate_invitation_code_invalid. Every other failure, including a 200 with a non-JSON body
    // and a request that gets no connection, is reported as error_occurred instead, each with its
    // own text.
    void checkFailuresBecomeTexts_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("errorReported");
        QTest::newRow("rejected") << 200 << QByteArray(R"({"is_valid": false})")
                                  << S("Invalid invitation code. Please check and try again.") << false;
        QTest::newRow("500") << 500 << QByteArray("oops") << S("Server error: Server returned status code 500") << true;
        QTest::newRow("401") << 401 << QByteArray() << S("Server error: Server returned status code 401") << true;
        QTest::newRow("200 not JSON") << 200 << QByteArray("<html>")
                                      << S("Network error. Please check your connection and try again.") << true;
        QTest::newRow("no connection") << 0 << QByteArray()
                                       << S("Network error. Please check your connection and try again.") << true;
    }
    void checkFailuresBecomeTexts()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        QFETCH(bool, errorReported);
        if (status == 0)
            unreachable = std::make_unique<RemoteService>(S("http://127.0.0.1:1"));
        else
            f->api.setReply(Endpoint::ValidateInvitation, status, body);
        showView(unreachable.get());
        view->codeField()->setText(S("CODE-1234567"));
        view->continueButton()->click();
        // The click puts Continue into the checking state at once, disabled and reading
        // Checking..., until a reply or a failure arrives.
        QCOMPARE(view->isCheckingInvitationCode(), true);
        QCOMPARE(view->continueButton()->text(), S("Checking..."));
        QVERIFY(!view->continueButton()->isEnabled());

        // Once the check ends, the text is held both as invitationCodeError and on a plain-text
        // label, the typed code stays, Continue works again and no login screen opens.
        QTRY_VERIFY(!view->isCheckingInvitationCode());
        QCOMPARE(view->invitationCodeError(), std::optional<QString>(text));
        QCOMPARE(view->errorLabel()->text(), text);
        QCOMPARE(view->errorLabel()->textFormat(), Qt::PlainText);
        QVERIFY(view->continueButton()->isEnabled());
        QCOMPARE(view->invitationCode(), S("CODE-1234567"));
        QVERIFY(!view->showLoginView());
        QCOMPARE(f->analytics.count(S("validate_invitation_code_request")), 1);
        if (status != 0)
            QCOMPARE(f->api.count(Endpoint::ValidateInvitation), 1);
        QCOMPARE(f->analytics.count(S("validate_invitation_code_invalid")), errorReported ? 0 : 1);
        // Looks through all error_occurred events for one tagged with this screen and the
        // validation operation, so unrelated errors do not count.
        bool reported = false;
        for (const auto &e : f->analytics.events(S("error_occurred")))
            reported |= e.properties.value(S("context")) == S("InvitationView")
                && e.properties.value(S("operation")) == S("validateInvitationCode");
        QCOMPARE(reported, errorReported);

        // Emptying the field keeps the text; any other edit clears it.
        view->codeField()->setText(QString());
        QCOMPARE(view->invitationCodeError(), std::optional<QString>(text));
        view->codeField()->setText(S("C"));
        QCOMPARE(view->invitationCodeError(), std::nullopt);
        QVERIFY(view->errorLabel()->isHidden());
    }

    void theValidatedCodeIsTheCodeThatWasSent()
    {
        // The extra 300 holds the answer back long enough for the edit below to happen first.
        f->api.setReply(Endpoint::ValidateInvitation, 200, R"({"is_valid": true})", 300);
        showView();
        view->codeField()->setText(S("FIRST-CODE-1"));
        view->continueButton()->click();
        QTRY_COMPARE(f->api.count(Endpoint::ValidateInvitation), 1);
        // The user keeps typing while the answer is on its way.
        view->codeField()->setText(S("OTHER-CODE-2"));
        QTRY_VERIFY(view->showLoginView());

        // The request body, the view, the success event and the login view all carry FIRST-CODE-1,
        // never OTHER-CODE-2 from the field.
        QCOMPARE(f->api.lastBody(Endpoint::ValidateInvitation).value(S("invitation_code")).toString(), S("FIRST-CODE-1"));
        QCOMPARE(view->validatedInvitationCode(), std::optional<QString>(S("FIRST-CODE-1")));
        QCOMPARE(f->analytics.lastProperties(S("validate_invitation_code_success")).value(S("invitation_code")).toString(),
                 S("FIRST-CODE-1"));
        QVERIFY(view->loginView());
        QCOMPARE(view->loginView()->validatedInvitationCode(), std::optional<QString>(S("FIRST-CODE-1")));
        QTRY_VERIFY(view->loginView()->isVisible());

        // The login carries that code to the account request.
        view->loginView()->googleButton()->click();
        // The Google button sets the pending code right away; the browser opens later, so that
        // check is a QTRY.
        QCOMPARE(f->auth->pendingInvitationCode(), std::optional<QString>(S("FIRST-CODE-1")));
        QTRY_VERIFY(!f->browser.opened().isEmpty());
    }

    void backKeepsTheCodeAndSignInGoesWithoutOne()
    {
        showView();
        view->codeField()->setText(S("FIRST-CODE-1"));
        view->continueButton()->click();
        QTRY_VERIFY(view->showLoginView()); // no explicit answer counts as valid
        QVERIFY(view->loginView()->backButton());
        QVERIFY(!f->bgManager.showNebula());

        view->loginView()->backButton()->click();
        QTRY_VERIFY(!view->showLoginView());
        // Going back drops the validated code but keeps the typed one, so Continue can be pressed
        // again without retyping.
        QCOMPARE(view->validatedInvitationCode(), std::nullopt);
        QCOMPARE(view->invitationCode(), S("FIRST-CODE-1"));
        QVERIFY(view->continueButton()->isEnabled());

        // A leftover pending code is planted so the test can show that signing in without an
        // invitation clears it instead of sending it with the account request.
        f->auth->setPendingInvitationCode(S("STALE"));
        view->signInButton()->click();
        QVERIFY(view->showLoginView());
        QCOMPARE(view->loginView()->validatedInvitationCode(), std::nullopt);
        QCOMPARE(f->analytics.lastProperties(S("button_tap")).value(S("button_name")).toString(), S("already_have_account"));
        QCOMPARE(f->analytics.lastProperties(S("button_tap")).value(S("screen_name")).toString(), S("invitation_view"));
        view->loginView()->googleButton()->click();
        QCOMPARE(f->auth->pendingInvitationCode(), std::nullopt);
        // Opened twice between two resets, the screen reports its opening once.
        QCOMPARE(f->analytics.count(S("invitation_window_opened")), 1);
        QCOMPARE(f->analytics.count(S("login_window_opened")), 1);
    }

    // The card and the login screen replace each other in place over 0.3 s: the one coming
    // in grows from 0.95 and fades in, the one going out shrinks to 0.95, fades and takes no
    // click; at rest only one shows, drawn straight.
    void cardAndLoginCrossOverInPlace()
    {
        // Animations move only when this driver is advanced, so 150 ms falls in the middle of the
        // 0.3 s crossover and 150 plus 160 falls just after its end.
        ManualAnimationDriver clock;
        showView();
        QWidget *card = view->cardPage();
        view->signInButton()->click();
        // Guarded so that the login view's destruction after the return crossover shows up as a
        // null pointer.
        QPointer<LoginView> login = view->loginView();
        QVERIFY(login && login->isVisible() && card->isVisible());
        QCOMPARE(login->geometry(), card->geometry());
        clock.advanceBy(150);
        QVERIFY(ScaleEffect::of(login)->scale() > 0.95 && ScaleEffect::of(login)->scale() < 1.0);
        QVERIFY(ScaleEffect::of(card)->opacity() > 0.2 && ScaleEffect::of(card)->opacity() < 0.8);
        QVERIFY(card->testAttribute(Qt::WA_TransparentForMouseEvents));
        clock.advanceBy(160);
        QVERIFY(!card->isVisible());
        QVERIFY(!login->graphicsEffect());

        login->backButton()->click();
        QTRY_VERIFY(!view->showLoginView());
        QVERIFY(card->isVisible() && login);
        clock.advanceBy(150);
        QVERIFY(login && login->isVisible());
        QVERIFY(ScaleEffect::of(login)->scale() < 1.0);
        clock.advanceBy(160);
        // QTRY lets the event loop run until the login view is gone.
        QTRY_VERIFY(!login);
        QVERIFY(!card->graphicsEffect());
        QVERIFY(!card->testAttribute(Qt::WA_TransparentForMouseEvents));
        QVERIFY(!f->bgManager.showNebula());
    }

    // Only Return runs Continue. Keypad Enter with a valid code sends nothing, and Return with 11
    // characters sends nothing because Continue is disabled.
    void returnRunsContinueOnlyWhenEnabled_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("requests");
        QTest::newRow("Return, 12") << S("ABCDEFGHIJKL") << int(Qt::Key_Return) << 1;
        QTest::newRow("Return, 11") << S("ABCDEFGHIJK") << int(Qt::Key_Return) << 0;
        QTest::newRow("keypad Enter, 12") << S("ABCDEFGHIJKL") << int(Qt::Key_Enter) << 0;
    }
    void returnRunsContinueOnlyWhenEnabled()
    {
        QFETCH(QString, code);
        QFETCH(int, key);
        QFETCH(int, requests);
        f->api.setReply(Endpoint::ValidateInvitation, 200, R"({"is_valid": false})");
        showView();
        view->codeField()->setText(code);
        // Focus goes to the field's line edit so the key arrives the way it would while the user
        // is typing.
        view->codeField()->lineEdit()->setFocus();
        QTest::keyClick(view->windowHandle(), Qt::Key(key));
        // Continue runs within the key's handling, or not at all.
        QCOMPARE(view->isCheckingInvitationCode(), requests > 0);
        QTRY_COMPARE(f->api.count(Endpoint::ValidateInvitation), requests);
    }

    // The URL opener and the terminator are replaced by recorders so that nothing opens or quits
    // for real; both are given empty handlers at the end.
    void waitlistAndClose()
    {
        QList<QUrl> opened;
        UrlOpener::setHandler([&](const QUrl &url) {
            opened << url;
            return true;
        });
        int quits = 0;
        WindowUtils::setTerminator([&] { ++quits; });
        // The delayed steps of closing run on this scheduler, which is advanced separately from
        // the animation clock.
        FakeScheduler scheduler;
        ManualAnimationDriver clock;
        showView();

        view->waitlistButton()->click();
        QCOMPARE(opened, QList<QUrl>{QUrl(S("https://tavoorlune.app"))});
        QCOMPARE(f->analytics.lastProperties(S("button_tap")).value(S("button_name")).toString(), S("join_wait_list"));

        view->closeButton()->click();
        QVERIFY(view->isClosing());
        // The whole screen shrinks to 0.95 and fades out over 0.25 s.
        clock.advanceBy(125);
        auto *effect = qobject_cast<ScaleEffect *>(view->graphicsEffect());
        QVERIFY(effect);
        QVERIFY2(effect->scale() > 0.95 && effect->scale() < 1.0, qPrintable(QString::number(effect->scale())));
        QVERIFY(effect->opacity() > 0.2 && effect->opacity() < 0.8);
        clock.advanceBy(130);
        // 125 plus 130 ms is past the 250 ms fade, so the effect rests at its end values.
        QCOMPARE(effect->scale(), 0.95);
        QCOMPARE(effect->opacity(), 0.0);
        // The closed event arrives exactly 250 ms after Close (not at 249), and within 300 ms
        // after that the terminator has run once.
        scheduler.advance(249);
        QCOMPARE(f->analytics.count(S("invitation_window_closed")), 0);
        scheduler.advance(1);
        QCOMPARE(f->analytics.count(S("invitation_window_closed")), 1);
        scheduler.advance(300);
        QCOMPARE(quits, 1);
        UrlOpener::setHandler({});
        WindowUtils::setTerminator({});
    }
};

TAVO_TEST_MAIN(TestInvitationView)
#include "tst_invitationview.moc"
