/*
 * Drives the onboarding container through both of its steps against the identity service and
 * account API that m_s runs, checking focus, when Next is enabled, the profile request body, error
 * lines, analytics events and late answers after Back or deletion. Each test first calls signIn,
 * which builds an Auth0Manager and an AuthenticationManager on m_s's client, store and remote and
 * logs in until the status is needsOnboarding. The helpers type, clickNext, stepOf and toStepTwo
 * act on whatever step view the container currently shows, so step 2 is reached only through the
 * real Next path. Analytics go to m_analytics for the whole run and are cleared after sign-in, so
 * only onboarding events are counted.
 */
#include "SignInStandins.h"
#include "BrowserHook.h"
#include "FakeScheduler.h"
#include "ManualAnimationDriver.h"
#include "Platform/Identity/HostedLoginClient.h"
#include "IdentityStandin.h"
#include "InMemoryCredentialsStore.h"
#include "RecordingAnalyticsClient.h"
#include "TestMain.h"
#include "account/Auth0Manager.h"
#include "account/AuthenticationManager.h"
#include "account/RemoteService.h"
#include "onboarding/IconTextField.h"
#include "onboarding/OnboardingContainerView.h"
#include "onboarding/OnboardingStepView.h"
#include "onboarding/OnboardingViewModel.h"
#include "onboarding/PersonalInfoStepView.h"
#include "onboarding/ProfessionalInfoStepView.h"
#include "analytics/AnalyticsService.h"
#include "widgets/WindowUtils.h"
#include "theme/ScaleEffect.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPointer>

using Endpoint = AccountApiStandin::Endpoint;

namespace {
QString S(const char *text)
{
    return QString::fromUtf8(text);
}
// The account API's answer to an accepted profile.
const QByteArray kAccepted = R"({"id": "u", "email": "server@example.com", "first_name": "Ada", "last_name": "L",)"
                             R"( "company_name": "Engines", "linkedin": "", "twitter": null, "is_active": true})";
}

// The onboarding form on the real sign-in services, against the identity-service and account
// API stand-ins: both steps, their wiring, and the completion of the profile.
class OnboardingContainerTest : public QObject {
    Q_OBJECT
    SignInStandins m_s;
    // Created by signIn with this test object as parent, and deleted explicitly in cleanup, so
    // every test row starts with no signed-in manager; stays null in a test that never calls
    // signIn.
    Auth0Manager *m_auth = nullptr;
    // Built on m_auth and m_s.remote, so cleanup deletes it before m_auth.
    AuthenticationManager *m_manager = nullptr;
    RecordingAnalyticsClient m_analytics;

    // Signs in a user whose account still needs onboarding.
    void signIn(const QString &email)
    {
        // The e-mail claim becomes the form's prefilled, read-only e-mail; the picture claim
        // points at the account API's own server, so any picture download the step frame makes
        // stays local.
        m_s.idp->claims.insert(S("email"), email);
        m_s.idp->claims.insert(S("picture"), m_s.api->baseUrl() + S("/picture.png"));
        // is_active false is what leaves the account needing onboarding; the reply's e-mail
        // differs from the claim, which lets walkThroughBothStepsToCompleted prove that the
        // account's e-mail is the one sent.
        m_s.api->setReply(Endpoint::CreateAuthUser, 200, R"({"id": "u", "email": "server@example.com", "is_active": false})");
        m_auth = new Auth0Manager(m_s.client, m_s.store, QString(), this);
        m_manager = new AuthenticationManager(m_auth, m_s.remote, this);
        // Login starts only after initialization ends, and the wait continues until the manager
        // reports needsOnboarding.
        QTRY_VERIFY(!m_manager->isInitializing());
        m_auth->loginWithGoogle();
        QTRY_COMPARE(m_manager->authStatus(), AuthenticationStatus::needsOnboarding);
        // Drops the events sign-in produced, so tests see only the onboarding's own events.
        m_analytics.clear();
    }
    // Select-all makes the typed text replace the field's content; for empty text keyClicks types
    // nothing, so Backspace deletes the selection, e.g. a field holding "in/ada" ends empty.
    static void type(IconTextField *field, const QString &text)
    {
        field->lineEdit()->setFocus();
        field->lineEdit()->selectAll();
        QTest::keyClicks(field->lineEdit(), text);
        if (text.isEmpty())
            QTest::keyClick(field->lineEdit(), Qt::Key_Backspace);
    }
    // A real mouse click on the button named nextButton, so a disabled Next ignores it, as it
    // would for a user.
    static void clickNext(QWidget *step)
    {
        QTest::mouseClick(step->findChild<QAbstractButton *>(S("nextButton")), Qt::LeftButton);
    }
    // qobject_cast yields null when no step view is shown or it has another type, so callers check
    // the result.
    template <typename T>
    static T *stepOf(OnboardingContainerView &container)
    {
        return qobject_cast<T *>(container.currentStepView());
    }
    // Fills step 1 and moves on to step 2.
    ProfessionalInfoStepView *toStepTwo(OnboardingContainerView &container)
    {
        auto *personal = stepOf<PersonalInfoStepView>(container);
        type(personal->firstNameField(), S("Ada"));
        type(personal->lastNameField(), S("Lovelace"));
        clickNext(personal);
        // Lets queued events run so the container has swapped in step 2 before its view is read;
        // returns null if the step did not change.
        QCoreApplication::processEvents();
        return stepOf<ProfessionalInfoStepView>(container);
    }

private Q_SLOTS:
    // Installed once for the whole test case and removed in cleanupTestCase.
    void initTestCase() { AnalyticsService::instance().setClient(&m_analytics); }
    void cleanupTestCase() { AnalyticsService::instance().setClient(nullptr); }
    void init()
    {
        QVERIFY(m_s.start(this));
        m_analytics.clear();
    }
    void cleanup()
    {
        // A test that sets a terminator capturing a local counter by reference must not leave it
        // installed for later tests, where it would outlive that local.
        WindowUtils::setTerminator({});
        delete m_manager;
        delete m_auth;
        // Stopped only after both managers are gone, so neither is left holding the stopped
        // services.
        m_s.stop();
        m_manager = nullptr;
        m_auth = nullptr;
    }

    void walkThroughBothStepsToCompleted()
    {
        signIn(S("ada@example.com"));
        OnboardingContainerView container(m_manager, m_auth);
        container.show();
        container.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&container));

        auto *personal = stepOf<PersonalInfoStepView>(container);
        QVERIFY(personal);
        QCOMPARE(personal->emailField()->text(), S("ada@example.com"));
        QVERIFY(personal->emailField()->isReadOnly());
        // Step 1 puts focus in the first-name field on its own; QTRY waits for it.
        QTRY_VERIFY(personal->firstNameField()->isFocused());
        QVERIFY(!personal->frame()->isNextEnabled());
        type(personal->firstNameField(), S("Ada"));
        // A last name of only spaces counts as empty and keeps Next disabled.
        type(personal->lastNameField(), S("   "));
        QVERIFY(!personal->frame()->isNextEnabled());
        type(personal->lastNameField(), S("Lovelace"));
        QVERIFY(personal->frame()->isNextEnabled());
        clickNext(personal);
        QCOMPARE(container.viewModel()->currentStep(), 2);

        auto *professional = stepOf<ProfessionalInfoStepView>(container);
        QVERIFY(professional);
        QTRY_VERIFY(professional->companyField()->isFocused());
        QVERIFY(!professional->frame()->isNextEnabled());
        type(professional->companyField(), S("Analytical Engines"));
        type(professional->linkedinField(), S("in/ada"));
        type(professional->linkedinField(), QString()); // cleared: absent, sent as the empty text
        type(professional->xField(), S("@ada"));
        // Clearing the field leaves no LinkedIn value in the view model, yet the request body
        // below carries the empty text.
        QCOMPARE(container.viewModel()->user().linkedin, std::nullopt);
        QVERIFY(professional->frame()->isNextEnabled());

        QList<AuthenticationStatus> statuses;
        // Recording every status change proves the completion produces exactly one change,
        // straight to completed.
        connect(m_manager, &AuthenticationManager::authStatusChanged, this, [&](AuthenticationStatus s) { statuses << s; });
        // Return in the last field of the last step acts as Finish and starts the profile request;
        // while it runs Next is disabled.
        QTest::keyClick(professional->xField()->lineEdit(), Qt::Key_Return);
        QVERIFY(professional->isCompleting());
        QVERIFY(!professional->frame()->isNextEnabled());
        QTRY_COMPARE(statuses, QList<AuthenticationStatus>{AuthenticationStatus::completed});
        QCOMPARE(m_s.api->count(Endpoint::CreateProfile), 1);
        const QJsonObject body = m_s.api->lastBody(Endpoint::CreateProfile);
        QCOMPARE(body.value(S("first_name")).toString(), S("Ada"));
        QCOMPARE(body.value(S("last_name")).toString(), S("Lovelace"));
        QCOMPARE(body.value(S("company_name")).toString(), S("Analytical Engines"));
        QCOMPARE(body.value(S("linkedin")).toString(), QString());
        QCOMPARE(body.value(S("twitter")).toString(), S("@ada"));
        QCOMPARE(body.value(S("email")).toString(), S("server@example.com")); // the account's, not the form's
        // The step stays at 2 after completion.
        QCOMPARE(container.viewModel()->currentStep(), 2);
        QVERIFY(professional->errorLines().isEmpty());
        QVERIFY(!professional->isCompleting());
        // The container ends the onboarding without moving the view model on.
        QCOMPARE(m_analytics.count(S("onboarding_completed")), 0);
        QCOMPARE(m_analytics.count(S("onboarding_step_completed")), 1);
    }

    // Moving between steps cross-fades the two cards over 0.3 s, each scaled from or to 0.95;
    // the old one takes no input while it goes and is removed at the end.
    void stepsCrossFadeWithTheirScale()
    {
        // With the manual driver, animations move only when advanceBy is called, so midway values
        // can be read exactly.
        ManualAnimationDriver clock;
        signIn(S("ada@example.com"));
        OnboardingContainerView container(m_manager, m_auth);
        container.show();
        container.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&container));
        // Advancing 300 ms first lets any running animation on step 1 finish, so it starts the
        // cross-fade with no effect installed.
        clock.advanceBy(300);
        // A QPointer turns null when step 1 is deleted at the end of the fade, which the final
        // QTRY waits for.
        QPointer<QWidget> personal = container.currentStepView();
        QVERIFY(!personal->graphicsEffect());

        QWidget *professional = toStepTwo(container);
        QVERIFY(professional && personal && personal->isVisible());
        // Halfway through the 300 ms fade both scales lie strictly between 0.95 and 1 and the
        // outgoing opacity between 0.2 and 0.8.
        clock.advanceBy(150);
        const qreal going = ScaleEffect::of(personal)->scale(), coming = ScaleEffect::of(professional)->scale();
        QVERIFY2(going > 0.95 && going < 1.0 && coming > 0.95 && coming < 1.0,
                 qPrintable(QString("%1 %2").arg(going).arg(coming)));
        QVERIFY(ScaleEffect::of(personal)->opacity() > 0.2 && ScaleEffect::of(personal)->opacity() < 0.8);
        QVERIFY(personal->testAttribute(Qt::WA_TransparentForMouseEvents));
        QVERIFY(!professional->testAttribute(Qt::WA_TransparentForMouseEvents));
        // 150 plus 160 ms passes the 300 ms end, so the outgoing view is removed and the incoming
        // one loses its effect.
        clock.advanceBy(160);
        QTRY_VERIFY(!personal);
        QVERIFY(!professional->graphicsEffect());
    }

    // Status 0 stands for the row in which the account API no longer answers at all.
    void failedCompletionShowsItsText_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        QTest::newRow("401") << 401 << S("Authentication failed. Please try logging in again.");
        QTest::newRow("403") << 403 << S("Authentication failed. Please try logging in again.");
        QTest::newRow("500") << 500 << S("Server error: Server returned status code 500");
        QTest::newRow("409 carries no detail here") << 409 << S("Server error: Server returned status code 409");
        // Only the prefix is checked, since the text after "Network error: " comes from the failed
        // request.
        QTest::newRow("no network") << 0 << S("Network error: ");
    }
    void failedCompletionShowsItsText()
    {
        QFETCH(int, status);
        QFETCH(QString, text);
        signIn(S("ada@example.com"));
        OnboardingContainerView container(m_manager, m_auth);
        container.show();
        auto *professional = toStepTwo(container);
        QVERIFY(professional);
        type(professional->companyField(), S("Engines"));
        // Every other row answers with a detail in markup; for 409 the expected text shows the
        // detail is not used on this path.
        if (status)
            m_s.api->setReply(Endpoint::CreateProfile, status, R"({"detail": "<b>taken</b>"})");
        else
            delete std::exchange(m_s.api, nullptr); // nobody answers any more
        m_analytics.clear();
        clickNext(professional);
        // Completion ends whether the request fails or never gets an answer; the status stays
        // needsOnboarding.
        QTRY_VERIFY(!professional->isCompleting());
        QCOMPARE(m_manager->authStatus(), AuthenticationStatus::needsOnboarding);
        QCOMPARE(professional->errorLines().size(), 1);
        QVERIFY2(professional->errorLines().first().startsWith(text), qPrintable(professional->errorLines().first()));
        QVERIFY(professional->frame()->isNextEnabled()); // the user may try again
        // The analytics report carries exactly the text shown and the step number 2.
        const QVariantMap report = m_analytics.lastProperties(S("onboarding_step_validation_error"));
        QCOMPARE(report.value(S("error_message")).toString(), professional->errorLines().first());
        QCOMPARE(report.value(S("step_number")).toInt(), 2);

        // Emptying the company puts its rule above the failure; a valid Next clears both.
        type(professional->companyField(), QString());
        // Order is the field rule first, then the earlier request failure, which errorMessage
        // still holds.
        QCOMPARE(professional->errorLines(), (QStringList{S("Company name is required"), professional->errorMessage().value()}));
        type(professional->companyField(), S("Engines"));
        // With no server left there is nothing to retry against.
        if (!status)
            return;
        m_s.api->setReply(Endpoint::CreateProfile, 200, kAccepted);
        clickNext(professional);
        // A valid Next clears both lines at once, before the answer arrives.
        QVERIFY(professional->errorLines().isEmpty());
        QTRY_COMPARE(m_manager->authStatus(), AuthenticationStatus::completed);
    }

    // Back while the profile is on its way: step 1 returns, and the accepted profile still
    // ends the onboarding; a refused one is still reported.
    void completionSurvivesBack_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("accepted") << 200;
        QTest::newRow("refused") << 500;
    }
    // Back is clicked while the profile request is pending; the request still reaches the API once
    // and its outcome still applies.
    void completionSurvivesBack()
    {
        QFETCH(int, status);
        signIn(S("ada@example.com"));
        OnboardingContainerView container(m_manager, m_auth);
        container.show();
        QPointer<ProfessionalInfoStepView> professional = toStepTwo(container);
        type(professional->companyField(), S("Engines"));
        // Both rows send kAccepted as the body; only the status decides between completion and a
        // reported error.
        m_s.api->setReply(Endpoint::CreateProfile, status, kAccepted, 400);
        clickNext(professional);
        QTest::mouseClick(professional->findChild<QAbstractButton *>(S("backButton")), Qt::LeftButton);
        QCOMPARE(container.viewModel()->currentStep(), 1);
        // Step 2's view is deleted once the transition back ends; the outcome checks below run
        // with step 1 shown.
        QTRY_VERIFY(!professional);
        auto *personal = stepOf<PersonalInfoStepView>(container);
        QVERIFY(personal);
        QCOMPARE(personal->firstNameField()->text(), S("Ada")); // values kept, no error line
        QVERIFY(personal->errorLine().isEmpty());
        // Cleared here so the refused row counts only the failure event that arrives after Back.
        m_analytics.clear();

        QTRY_COMPARE(m_s.api->count(Endpoint::CreateProfile), 1);
        if (status == 200) {
            QTRY_COMPARE(m_manager->authStatus(), AuthenticationStatus::completed);
        } else {
            QTRY_COMPARE(m_analytics.count(S("onboarding_step_validation_error")), 1);
            QCOMPARE(m_manager->authStatus(), AuthenticationStatus::needsOnboarding);
            QCOMPARE(m_analytics.lastProperties(S("onboarding_step_validation_error")).value(S("error_message")).toString(),
                     S("Server error: Server returned status code 500"));
        }
    }

    // Deletes the container while its profile request is pending; after the server has seen the
    // request, a further 500 ms wait shows the late answer leaves the status at needsOnboarding.
    void containerGoneBeforeTheAnswer()
    {
        signIn(S("ada@example.com"));
        auto *container = new OnboardingContainerView(m_manager, m_auth);
        container->show();
        auto *professional = toStepTwo(*container);
        type(professional->companyField(), S("Engines"));
        m_s.api->setReply(Endpoint::CreateProfile, 200, kAccepted, 300);
        clickNext(professional);
        delete container;
        QTRY_COMPARE(m_s.api->count(Endpoint::CreateProfile), 1);
        QTest::qWait(500); // the answer finds nobody and changes nothing
        QCOMPARE(m_manager->authStatus(), AuthenticationStatus::needsOnboarding);
    }

    // A sign-in e-mail that fails the form's rules stays editable, so the form can be finished.
    void unusableSignInEmailIsEditable()
    {
        // An e-mail at localhost fails the form's rule, so the field is editable instead of
        // read-only.
        signIn(S("ada@localhost"));
        OnboardingContainerView container(m_manager, m_auth);
        container.show();
        auto *personal = stepOf<PersonalInfoStepView>(container);
        QVERIFY(!personal->emailField()->isReadOnly());
        type(personal->firstNameField(), S("Ada"));
        type(personal->lastNameField(), S("Lovelace"));
        // First and last name are valid, but the e-mail rule alone keeps Next disabled.
        QVERIFY(!personal->frame()->isNextEnabled());
        // Calling next directly bypasses the disabled button; the check runs again, shows the rule
        // and reports it.
        personal->next(); // the action checks again and shows the rule
        QCOMPARE(personal->errorLine(), S("Please enter a valid email address"));
        QCOMPARE(m_analytics.lastProperties(S("onboarding_step_validation_error")).value(S("error_message")).toString(),
                 S("Please enter a valid email address"));
        type(personal->emailField(), S("ada@example.com"));
        QVERIFY(personal->errorLine().isEmpty());
        QVERIFY(personal->frame()->isNextEnabled());
        clickNext(personal);
        QCOMPARE(container.viewModel()->currentStep(), 2);
    }

    void closeQuitsFromEitherStep_data()
    {
        QTest::addColumn<int>("step");
        QTest::newRow("step 1") << 1;
        QTest::newRow("step 2") << 2;
    }
    void closeQuitsFromEitherStep()
    {
        QFETCH(int, step);
        signIn(S("ada@example.com"));
        int quits = 0;
        // Counts termination requests instead of quitting the test run; cleanup removes this
        // terminator.
        WindowUtils::setTerminator([&] { ++quits; });
        OnboardingContainerView container(m_manager, m_auth);
        container.show();
        // The static_cast gives both branches of the conditional the common type QWidget*.
        QWidget *view = step == 2 ? static_cast<QWidget *>(toStepTwo(container)) : container.currentStepView();
        m_analytics.clear();
        QTest::mouseClick(view->findChild<QAbstractButton *>(S("closeButton")), Qt::LeftButton);
        // Close emits only the abandoned event, tagged with the step it was pressed on.
        QCOMPARE(m_analytics.eventNames(), QStringList{S("onboarding_abandoned")});
        QCOMPARE(m_analytics.lastProperties(S("onboarding_abandoned")).value(S("abandoned_at_step")).toInt(), step);
        QVERIFY(!container.isVisible());
        QTRY_COMPARE(quits, 1);
    }

    // Moving before step 1 leaves no step view; moving on again rebuilds the personal step.
    void otherStepsShowNothing()
    {
        signIn(S("ada@example.com"));
        OnboardingContainerView container(m_manager, m_auth);
        container.show();
        container.viewModel()->previousStep();
        QVERIFY(!container.currentStepView());
        container.viewModel()->nextStep();
        QVERIFY(qobject_cast<PersonalInfoStepView *>(container.currentStepView()));
    }
};

TAVO_TEST_MAIN(OnboardingContainerTest)
#include "tst_onboardingcontainer.moc"
