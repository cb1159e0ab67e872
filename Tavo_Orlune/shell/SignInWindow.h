#pragma once
#include <QWidget>

class AudioManagerService;
class Auth0Manager;
class AuthenticationManager;
class BackgroundVisibilityManager;
class RemoteService;
class QStackedLayout;
class QVariantAnimation;

// The window that brings a user in: a borderless, transparent, floating window over the whole
// screen with the nebula behind the screen of the current sign-in step.
class SignInWindow : public QWidget {
    Q_OBJECT
public:
    enum class Content { None, Intro, Invitation, Onboarding };

    // What the sign-in screens work with; all required, and they outlive the window.
    struct Services {
        AuthenticationManager *authentication = nullptr;
        Auth0Manager *identity = nullptr;
        RemoteService *remote = nullptr;
        AudioManagerService *audio = nullptr; // the intro flower's microphone
    };

    SignInWindow(BackgroundVisibilityManager *bgManager, const Services &services, QWidget *parent = nullptr);
    ~SignInWindow() override;

    Content content() const { return m_content; }
    // Puts in the screen of that step: a new screen each time the step changes; the same step
    // again keeps the screen on show.
    void setContent(Content content);
    QWidget *screenWidget() const { return m_screen; }
    void setNebulaVisible(bool visible);
    // Frameless over its screen, floating, faded in over 0.3 s.
    void styleSignInWindow();
    void hideSignInWindow();
    // The step's name, given to its screen as the accessible name.
    QString placeholderText() const;

private:
    BackgroundVisibilityManager *m_bgManager;
    Services m_services;
    QWidget *m_nebula;
    QWidget *m_screen = nullptr;
    QVariantAnimation *m_fade = nullptr;
    Content m_content = Content::None;
};
