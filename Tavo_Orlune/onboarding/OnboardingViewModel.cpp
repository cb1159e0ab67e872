/*
 * Holds the onboarding user's fields and the current step, validates the two form steps, and
 * reports every step change to the analytics service. Each field setter copies the user, changes
 * one field and passes the copy to setUser, so userChanged fires on every edit, even one that
 * changes nothing. nextStep and previousStep first report the step being left, either its duration
 * or a back event. They then stamp the new step's start time, emit currentStepChanged, and report
 * the entry. stepName gives steps 1 and 2 form names and steps 3 to 9 tutorial names.
 */
#include "onboarding/OnboardingViewModel.h"
#include "Platform/Scheduler.h"
#include "analytics/AnalyticsService.h"
#include "widgets/WindowUtils.h"

#include <QRegularExpression>

namespace {
// Whole-text match; the character classes are ASCII and case-sensitive as written.
const QRegularExpression &emailPattern()
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,64}")));
    return pattern;
}

bool blank(const QString &text)
{
    return text.trimmed().isEmpty();
}
}

// The onboarding start time and the entry into step 1 are recorded here, so step 1's duration in
// nextStep is measured from construction. m_isEmailFromAuth is true only when the e-mail passed in
// satisfies isValidEmail.
OnboardingViewModel::OnboardingViewModel(const QString &email, QObject *parent)
    : QObject(parent)
{
    m_user.email = email;
    m_isEmailFromAuth = isValidEmail(email);
    m_onboardingStartTime = Scheduler::instance().now();
    AnalyticsService::instance().trackOnboardingStarted(email);
    AnalyticsService::instance().trackOnboardingStepEntered(1, stepName(1), email);
    m_stepStartTimes[1] = Scheduler::instance().now();
}

void OnboardingViewModel::setUser(const User &user)
{
    m_user = user;
    Q_EMIT userChanged();
}

void OnboardingViewModel::setEmail(const QString &email)
{
    User user = m_user;
    user.email = email;
    setUser(user);
}

void OnboardingViewModel::setFirstName(const QString &firstName)
{
    User user = m_user;
    user.firstName = firstName;
    setUser(user);
}

void OnboardingViewModel::setLastName(const QString &lastName)
{
    User user = m_user;
    user.lastName = lastName;
    setUser(user);
}

void OnboardingViewModel::setCompany(const std::optional<QString> &company)
{
    User user = m_user;
    user.company = company;
    setUser(user);
}

void OnboardingViewModel::setLinkedin(const std::optional<QString> &linkedin)
{
    User user = m_user;
    user.linkedin = linkedin;
    setUser(user);
}

void OnboardingViewModel::setXHandle(const std::optional<QString> &xHandle)
{
    User user = m_user;
    user.xHandle = xHandle;
    setUser(user);
}

QString OnboardingViewModel::stepName(int step)
{
    if (step == 1)
        return QStringLiteral("personal_info");
    if (step == 2)
        return QStringLiteral("professional_info");
    // Steps 3 to 9 map to tutorial_1 through tutorial_7; for example, step 5 gives tutorial_3.
    if (step >= 3 && step <= 9)
        return QStringLiteral("tutorial_") + QString::number(step - 2);
    return QStringLiteral("unknown");
}

bool OnboardingViewModel::isValidEmail(const QString &email)
{
    const QString trimmed = email.trimmed();
    return !trimmed.isEmpty() && emailPattern().match(trimmed).hasMatch();
}

std::optional<QString> OnboardingViewModel::personalInfoValidationError() const
{
    // The checks run in a fixed order and only the first failure is returned, so a blank e-mail is
    // reported as required rather than as invalid.
    if (blank(m_user.email))
        return QStringLiteral("Email is required");
    if (!isValidEmail(m_user.email))
        return QStringLiteral("Please enter a valid email address");
    if (blank(m_user.firstName))
        return QStringLiteral("First name is required");
    if (blank(m_user.lastName))
        return QStringLiteral("Last name is required");
    return std::nullopt;
}

std::optional<QString> OnboardingViewModel::professionalInfoValidationError() const
{
    // A missing company and a company made only of spaces both fail.
    if (!m_user.company || blank(*m_user.company))
        return QStringLiteral("Company name is required");
    return std::nullopt;
}

double OnboardingViewModel::secondsSince(const QDateTime &start)
{
    // Converts the milliseconds since start into seconds; for example, 1500 ms gives 1.5.
    return start.msecsTo(Scheduler::instance().now()) / 1000.0;
}

void OnboardingViewModel::setCurrentStep(int step)
{
    m_currentStep = step;
    Q_EMIT currentStepChanged(step);
}

void OnboardingViewModel::reportEntered(int step)
{
    if (isTutorialStep(step))
        AnalyticsService::instance().trackTutorialStepEntered(step, stepName(step), m_user.email);
    else
        AnalyticsService::instance().trackOnboardingStepEntered(step, stepName(step), m_user.email);
}

void OnboardingViewModel::nextStep()
{
    AnalyticsService &analytics = AnalyticsService::instance();
    const int current = m_currentStep;
    // A step with no recorded start time sends no completion event, but the move to the next step
    // still happens.
    if (const auto started = m_stepStartTimes.find(current); started != m_stepStartTimes.end()) {
        const double duration = secondsSince(started->second);
        if (isTutorialStep(current))
            analytics.trackTutorialStepCompleted(current, stepName(current), duration, m_user.email);
        else
            analytics.trackOnboardingStepCompleted(current, stepName(current), duration, m_user.email);
    }
    // The next step is simply current + 1; nothing in this method caps it.
    const int next = current + 1;
    m_stepStartTimes[next] = Scheduler::instance().now();
    setCurrentStep(next);
    reportEntered(next);
    // Entering step 3 reports the onboarding as completed, measured from construction, and starts
    // the tutorial clock.
    if (next == 3) {
        if (m_onboardingStartTime)
            analytics.trackOnboardingCompleted(2, secondsSince(*m_onboardingStartTime), m_user.email);
        m_tutorialStartTime = Scheduler::instance().now();
        analytics.trackTutorialStarted(m_user.email);
    }
    // Sent on entering step 9 and measured from the tutorial's start. If no tutorial start time
    // was recorded, nothing is sent.
    if (next == 9 && m_tutorialStartTime)
        analytics.trackTutorialCompleted(7, secondsSince(*m_tutorialStartTime), m_user.email);
}

void OnboardingViewModel::previousStep()
{
    const int current = m_currentStep;
    if (isTutorialStep(current))
        AnalyticsService::instance().trackTutorialStepBack(current, stepName(current), m_user.email);
    else
        AnalyticsService::instance().trackOnboardingStepBack(current, stepName(current), m_user.email);
    const int previous = current - 1;
    // Going back restarts the earlier step's timer, so its next completion event measures only the
    // latest visit.
    m_stepStartTimes[previous] = Scheduler::instance().now();
    setCurrentStep(previous);
    reportEntered(previous);
}

void OnboardingViewModel::trackValidationError(const QString &message)
{
    // Validation errors are reported for non-tutorial steps only.
    if (isTutorialStep(m_currentStep))
        return;
    AnalyticsService::instance().trackOnboardingValidationError(m_currentStep, stepName(), message, m_user.email);
}

void OnboardingViewModel::trackOnboardingAbandonment()
{
    if (m_onboardingStartTime)
        AnalyticsService::instance().trackOnboardingAbandoned(m_currentStep, stepName(), secondsSince(*m_onboardingStartTime),
                                                            m_user.email);
}

void OnboardingViewModel::trackTutorialAbandonment()
{
    if (m_tutorialStartTime)
        AnalyticsService::instance().trackTutorialAbandoned(m_currentStep, stepName(), secondsSince(*m_tutorialStartTime),
                                                          m_user.email);
}

// Records the abandonment for whichever phase the current step belongs to, then closes the window.
// Each tracker sends nothing if its start time was never set.
void OnboardingViewModel::quitOnboarding()
{
    if (isTutorialStep(m_currentStep))
        trackTutorialAbandonment();
    else
        trackOnboardingAbandonment();
    WindowUtils::closeWindow(true);
}
