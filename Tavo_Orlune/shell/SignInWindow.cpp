/*
 * Hosts the current sign-in step's screen over a nebula background. When setContent changes the
 * step, it puts in a fresh intro, invitation or onboarding view and defers deletion of the old
 * one. styleSignInWindow makes the window frameless, topmost and translucent over its whole screen
 * and fades its opacity from 0 to 1; hideSignInWindow stops that fade and hides. The service
 * pointers are handed to the screens, and the audio service goes only to the intro.
 */
#include "shell/SignInWindow.h"
#include "widgets/BackgroundVisibilityManager.h"
#include "onboarding/IntroView.h"
#include "onboarding/InvitationView.h"
#include "onboarding/OnboardingContainerView.h"
#include "theme/NebulaBackgroundView.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVariantAnimation>
#include <QVBoxLayout>

SignInWindow::SignInWindow(BackgroundVisibilityManager *bgManager, const Services &services, QWidget *parent)
    : QWidget(parent), m_bgManager(bgManager), m_services(services)
{
    // This check exists only in debug builds.
    Q_ASSERT(services.authentication && services.identity && services.remote && services.audio);
    setWindowTitle(QStringLiteral("Tavo Orlune"));
    m_nebula = new NebulaBackgroundView(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The nebula is not added to the layout. It is kept underneath by lower() and sized by hand in
    // setNebulaVisible and styleSignInWindow.
    m_nebula->lower();
    resize(960, 640);
}

SignInWindow::~SignInWindow() = default;

void SignInWindow::setContent(Content content)
{
    // Nothing changes when the step is the same and its screen exists, or when the step stays
    // None. For example, setContent(Intro) twice keeps the first IntroView.
    if (content == m_content && (m_screen || content == Content::None))
        return;
    // m_content must be set before the screen is built, because placeholderText reads it for the
    // accessible name.
    m_content = content;
    QWidget *old = m_screen;
    m_screen = nullptr;
    const InvitationView::Services invitation{m_services.authentication, m_services.identity, m_services.remote};
    switch (content) {
    case Content::Intro:
        m_screen = new IntroView(m_bgManager, *m_services.audio, invitation, this);
        break;
    case Content::Invitation:
        m_screen = new InvitationView(m_bgManager, invitation, this);
        break;
    case Content::Onboarding:
        m_screen = new OnboardingContainerView(m_services.authentication, m_services.identity, this);
        break;
    case Content::None:
        break;
    }
    if (m_screen) {
        m_screen->setAccessibleName(placeholderText());
        layout()->addWidget(m_screen);
        m_screen->show();
    }
    // The old screen may be the one whose button led here: it goes on a later turn. Hiding it
    // first may announce a change that calls back in here; the new screen is already in place.
    if (old) {
        old->hide();
        old->deleteLater();
    }
}

QString SignInWindow::placeholderText() const
{
    switch (m_content) {
    case Content::Intro:
        return QStringLiteral("Welcome to Tavo Orlune");
    case Content::Invitation:
        return QStringLiteral("Enter your invitation code");
    case Content::Onboarding:
        return QStringLiteral("Tell us about yourself");
    case Content::None:
        break;
    }
    return {};
}

void SignInWindow::setNebulaVisible(bool visible)
{
    m_nebula->setVisible(visible);
    // The geometry is reset on each call to follow the window's current size.
    m_nebula->setGeometry(rect());
}

void SignInWindow::styleSignInWindow()
{
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    // The primary screen is used while the window has no screen of its own yet.
    QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (s)
        setGeometry(s->geometry());
    m_nebula->setGeometry(rect());
    // Opacity is set to zero before show(), so the window first appears transparent and the fade
    // brings it in.
    setWindowOpacity(0.0);
    show();
    raise();
    // Any earlier fade is deleted, so repeated calls never leave two animations writing the
    // opacity.
    delete m_fade;
    m_fade = new QVariantAnimation(this);
    m_fade->setDuration(300);
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    m_fade->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { setWindowOpacity(v.toDouble()); });
    m_fade->start();
}

void SignInWindow::hideSignInWindow()
{
    // Stopping leaves the opacity wherever the fade had reached. The next styleSignInWindow resets
    // it to zero.
    if (m_fade)
        m_fade->stop();
    hide();
}
