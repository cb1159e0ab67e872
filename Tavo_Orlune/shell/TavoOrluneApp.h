#pragma once
#include "shell/AppDelegate.h"
#include "shell/SignInWindow.h"

#include <QObject>
#include <memory>

class BackgroundVisibilityManager;

// The application entry: the application delegate, the nebula switch and the sign-in window,
// whose content follows the sign-in status. Signed in, the sign-in window keeps what it shows
// until the canvas has come in over it ("EnhancedCanvasViewDidAppear"), or at the latest
// canvasWaitMs later, so that no bare desktop shows between the two; and while the keys typed
// for the canvas are being handed over (PendingKeyboardFocus), until that ends.
class TavoOrluneApp : public QObject {
    Q_OBJECT
public:
    static constexpr int canvasWaitMs = 3000;

    TavoOrluneApp(const AppDelegate::Services &services, const SignInWindow::Services &signInServices,
                  QObject *parent = nullptr);
    ~TavoOrluneApp() override;

    // Runs the launch sequence and shows the sign-in window of the current status.
    void launch();

    AppDelegate *appDelegate() const { return m_appDelegate.get(); }
    BackgroundVisibilityManager *bgManager() const { return m_bgManager; }
    SignInWindow *signInWindow() const { return m_signInWindow.get(); }
    // Chooses the sign-in window's content for the current status (and shows or hides it).
    void rootContent();

private:
    void letSignInWindowGo();
    void stopWaitingForCanvas();

    SignInState *m_authManager;
    BackgroundVisibilityManager *m_bgManager;
    std::unique_ptr<AppDelegate> m_appDelegate;
    std::unique_ptr<SignInWindow> m_signInWindow;
    // Signed in, the sign-in window goes once no keys are being handed over.
    bool m_letGoWaits = false;
    // The bound on the sign-in card's wait for the canvas; 0 while it waits for nothing.
    quint64 m_canvasWaitBound = 0;
};
