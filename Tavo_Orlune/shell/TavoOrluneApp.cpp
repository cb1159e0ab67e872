/*
 * Picks the sign-in window's step from the delegate's auth status and hides the window once the
 * user is signed in. rootContent runs after launch and again on every sign-in content or nebula
 * change. When sign-in completes while the window is up, the window waits for the canvas to report
 * it appeared, or for canvasWaitMs, whichever comes first. Even then it goes only once
 * PendingKeyboardFocus reports the keyboard handover is over.
 */
#include "shell/TavoOrluneApp.h"
#include "widgets/BackgroundVisibilityManager.h"
#include "Platform/KeyMonitor/PendingKeyboardFocus.h"
#include "Platform/NotificationCenter.h"
#include "Platform/Scheduler.h"
#include "Platform/Settings.h"
#include "windows/Notifications.h"

TavoOrluneApp::TavoOrluneApp(const AppDelegate::Services &services, const SignInWindow::Services &signInServices,
                             QObject *parent)
    : QObject(parent)
    , m_authManager(services.authManager)
    , m_bgManager(new BackgroundVisibilityManager(this))
    , m_appDelegate(std::make_unique<AppDelegate>(services))
    , m_signInWindow(std::make_unique<SignInWindow>(m_bgManager, signInServices))
{
    connect(m_appDelegate.get(), &AppDelegate::signInContentChanged, this, &TavoOrluneApp::rootContent);
    connect(m_bgManager, &BackgroundVisibilityManager::showNebulaChanged, this, &TavoOrluneApp::rootContent);
    // A nonzero m_canvasWaitBound means the timer is pending. The canvas appearing matters only
    // then.
    NotificationCenter::defaultCenter().addObserver(WindowsNotifications::EnhancedCanvasViewDidAppear, this, [this](const Notification &) {
        if (m_canvasWaitBound)
            letSignInWindowGo();
    });
}

TavoOrluneApp::~TavoOrluneApp()
{
    // The observer and any pending timer go first, so neither calls back into a destroyed object.
    NotificationCenter::defaultCenter().removeObservers(this);
    stopWaitingForCanvas();
}

void TavoOrluneApp::launch()
{
    m_appDelegate->applicationDidFinishLaunching();
    rootContent();
}

void TavoOrluneApp::rootContent()
{
    using Status = SignInState::Status;
    const Status status = m_appDelegate->authStatus();
    SignInWindow::Content content = SignInWindow::Content::None;
    bool signedIn = false;
    // While auth is initializing, the step stays None and the user counts as not signed in. On the
    // first call the window is therefore styled and shown with no screen, only the nebula if
    // enabled.
    if (!m_appDelegate->isAuthInitializing()) {
        switch (status) {
        case Status::notAuthenticated:
            content = Settings::instance().boolValue(QStringLiteral("hasSeenIntro"), false) ? SignInWindow::Content::Invitation
                                                                                          : SignInWindow::Content::Intro;
            break;
        case Status::needsOnboarding:
            // Onboarding is shown only when profileEmail() yields a value; otherwise the
            // invitation screen is shown.
            content = m_authManager && m_authManager->profileEmail() ? SignInWindow::Content::Onboarding
                                                                     : SignInWindow::Content::Invitation;
            break;
        case Status::authenticated:
        case Status::completed:
            signedIn = true;
            break;
        }
    }
    // The timer is armed once: later calls while waiting neither rearm it nor change the screen.
    if (signedIn && m_signInWindow->isVisible()) {
        if (!m_canvasWaitBound)
            m_canvasWaitBound = Scheduler::instance().singleShot(canvasWaitMs, this, [this] {
                m_canvasWaitBound = 0;
                letSignInWindowGo();
            });
        return;
    }
    // Any other outcome cancels a pending wait. Clearing m_letGoWaits also turns an already queued
    // let-go into a no-op, so a sign-out during the handover keeps the window.
    stopWaitingForCanvas();
    m_letGoWaits = false;
    m_signInWindow->setNebulaVisible(m_bgManager->showNebula() && !signedIn);
    const bool changed = content != m_signInWindow->content();
    m_signInWindow->setContent(content);
    // The window calls run on a later main-queue turn and are skipped if the window is gone by
    // then.
    QPointer<SignInWindow> window(m_signInWindow.get());
    if (signedIn) {
        MainQueue::post(window, [window] {
            if (window)
                window->hideSignInWindow();
        });
    } else if (changed || !m_signInWindow->isVisible()) {
        MainQueue::post(window, [window] {
            if (window)
                window->styleSignInWindow();
        });
    }
}

void TavoOrluneApp::letSignInWindowGo()
{
    // Both the timer and the canvas notification lead here. Cancelling makes the other one do
    // nothing.
    stopWaitingForCanvas();
    // The sign-in window has the keyboard until the window system hands it to the canvas (or
    // to the transcript panel opened over it): what is typed meanwhile reaches it and is handed
    // on. Gone sooner, it left those keys to nobody while a stopped or busy window manager had
    // not given the canvas the keyboard yet, and the task typed at once was lost.
    m_letGoWaits = true;
    PendingKeyboardFocus::whenOver(this, [this] {
        // std::exchange makes the body run at most once, and not at all if rootContent cleared the
        // flag meanwhile.
        if (!std::exchange(m_letGoWaits, false))
            return;
        m_signInWindow->setNebulaVisible(false);
        m_signInWindow->setContent(SignInWindow::Content::None);
        m_signInWindow->hideSignInWindow();
    });
}

void TavoOrluneApp::stopWaitingForCanvas()
{
    // The bound is zeroed before it is cancelled, so a second call finds nothing to cancel.
    if (m_canvasWaitBound)
        Scheduler::instance().cancel(std::exchange(m_canvasWaitBound, 0));
}
