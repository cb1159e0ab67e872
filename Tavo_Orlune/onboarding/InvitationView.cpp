/*
 * Builds and drives the invitation-code card. Edits to the code field update a validity flag and
 * may clear the error, and Continue (or Return) sends the code to the remote service. An accepted
 * code is stored and the view crosses over to a freshly built login screen in the same grid cell;
 * a rejected code or a failure shows text under Continue. refresh() is the one place that turns
 * the state flags into the button text, enabled state and error label, so each state change ends
 * with it. The Return-key monitor exists only while the view is shown.
 */
#include "onboarding/InvitationView.h"
#include "Platform/AppInfo.h"
#include "Platform/Assets.h"
#include "onboarding/IconTextField.h"
#include "Platform/KeyMonitor/LocalKeyMonitor.h"
#include "Platform/Log.h"
#include "onboarding/LoginView.h"
#include "Platform/Scheduler.h"
#include "onboarding/SignInControls.h"
#include "Platform/UrlOpener.h"
#include "account/Auth0Manager.h"
#include "account/AuthenticationManager.h"
#include "account/RemoteService.h"
#include "Platform/Graphemes.h"
#include "analytics/AnalyticsService.h"
#include "widgets/BackgroundVisibilityManager.h"
#include "widgets/WindowUtils.h"
#include "theme/Color.h"
#include "theme/Fonts.h"
#include "theme/Animations.h"
#include "theme/ScaleEffect.h"
#include "theme/ScaleFadeTransition.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QGridLayout>
#include <utility>
#include <QUrl>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {
// Screen name attached to the button-tap events sent by signIn and joinWaitlist.
const QString kScreen = QStringLiteral("invitation_view");
// Length of the close fade; a timer of the same length closes the window, so the fade ends as the
// window goes.
constexpr int kCloseMs = 250;
// The card and the login screen replace each other in place, faded and scaled from 0.95.
constexpr int kSwitchMs = 300;
// Also the scale the whole screen shrinks to in close(), so closing and switching shrink by the
// same amount.
constexpr qreal kSwitchScale = 0.95;

// Puts the dimmed text and the link button, 4 px apart, between two stretches so the pair is
// centred; the caller adds the returned layout to its column, which then owns it.
QHBoxLayout *textWithLink(const QString &text, QPushButton *link, QWidget *parent)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(4);
    row->addStretch();
    row->addWidget(SignInControls::label(text, Fonts::fieldFont(), SignInControls::withOpacity(Color::textPrimary(), 0.6),
                                         parent));
    row->addWidget(link);
    row->addStretch();
    return row;
}
}

// The single refresh() after build starts Continue disabled, because no well-formed code has been
// typed yet, and hides the empty error label.
InvitationView::InvitationView(BackgroundVisibilityManager *bgManager, Services services, QWidget *parent)
    : QWidget(parent), m_bgManager(bgManager), m_services(services)
{
    Q_ASSERT_X(bgManager, "InvitationView", "the sign-in window's BackgroundVisibilityManager is required");
    build();
    refresh();
}

InvitationView::~InvitationView() = default;

bool InvitationView::isValidCodeForm(const QString &code)
{
    // Graphemes::count counts user-perceived characters, so a character built from several code
    // units counts once; "ABCD-EFGH-IJ" is 12 and passes, while 11 or 13 fail.
    return !code.isEmpty() && Graphemes::count(code) == codeLength;
}

QString InvitationView::errorText(const RemoteError &error)
{
    // Only network, server and unauthorized errors get their own wording; conflict, bad request
    // and invalid response leave the switch and get the generic message below.
    switch (error.kind()) {
    case RemoteError::Kind::networkError:
        return QStringLiteral("Network error. Please check your connection and try again.");
    case RemoteError::Kind::serverError:
        return QStringLiteral("Server error: ") + error.text();
    case RemoteError::Kind::unauthorized:
        return QStringLiteral("Authentication error. Please try again.");
    case RemoteError::Kind::conflict:
    case RemoteError::Kind::badRequest:
    case RemoteError::Kind::invalidResponse:
        break;
    }
    return QStringLiteral("An unexpected error occurred. Please try again.");
}

QString InvitationView::websiteAddress()
{
    // Both keys are passed to AppInfo; joinWaitlist checks the result, so an empty or malformed
    // value only logs a line.
    return AppInfo::instance().configured(QStringLiteral("TavoWebsiteURL"), "TAVO_WEBSITE_URL");
}

void InvitationView::build()
{
    setAttribute(Qt::WA_TranslucentBackground);
    const QColor primary = Color::textPrimary();

    // Cell 0,0 holds the card page and, later, the login screen on top of each other, which lets
    // them cross-fade in the same place.
    m_stack = new QGridLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);

    m_cardPage = new QWidget(this);
    auto *outer = new QVBoxLayout(m_cardPage);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // The stretches above and below centre the close button and the card vertically.
    outer->addStretch();
    m_closeButton = SignInControls::imageButton(QStringLiteral("ic_close"), 32, m_cardPage);
    outer->addWidget(m_closeButton, 0, Qt::AlignHCenter);
    outer->addSpacing(12);
    // Routed through close(), so a second click during the fade is ignored by m_isClosing.
    connect(m_closeButton, &QPushButton::clicked, this, &InvitationView::close);

    auto *card = new SignInCard(m_cardPage);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(28, 40, 28, 0);
    column->setSpacing(0);
    outer->addWidget(card, 0, Qt::AlignHCenter);
    outer->addStretch();

    auto *logo = new QLabel(card);
    logo->setFixedSize(104, 104);
    logo->setScaledContents(true);
    logo->setPixmap(Assets::pixmap(QStringLiteral("orlune_logo"), QSize(104, 104), devicePixelRatioF()));
    column->addWidget(logo, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    column->addWidget(SignInControls::label(QStringLiteral("Welcome to Tavo"), Fonts::loginTitleFont(), primary, card));
    column->addSpacing(8);
    column->addWidget(SignInControls::label(QStringLiteral("Enter your invitation code to get started"),
                                            Fonts::invitationBodyFont(), SignInControls::withOpacity(primary, 0.7), card));
    column->addSpacing(36);

    m_codeField = new IconTextField(QStringLiteral("ic_invitation"), QStringLiteral("Invitation Code"), card);
    column->addWidget(m_codeField, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    connect(m_codeField, &IconTextField::textChanged, this, &InvitationView::onCodeChanged);

    m_waitlistButton = SignInControls::linkButton(QStringLiteral("Join the Waitlist"), card);
    column->addLayout(textWithLink(QStringLiteral("Don’t have a code?"), m_waitlistButton, card));
    column->addSpacing(40);
    connect(m_waitlistButton, &QPushButton::clicked, this, &InvitationView::joinWaitlist);

    m_continueButton = SignInControls::darkButton(QStringLiteral("Continue with Code"), QSize(296, 48), card);
    column->addWidget(m_continueButton, 0, Qt::AlignHCenter);
    column->addSpacing(12);
    connect(m_continueButton, &QPushButton::clicked, this, &InvitationView::validateCode);

    m_errorLabel = SignInControls::label(QString(), Fonts::system(11, QFont::Medium), SignInControls::errorRed(), card);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setMaximumWidth(296);
    column->addWidget(m_errorLabel, 0, Qt::AlignHCenter);

    m_signInButton = SignInControls::linkButton(QStringLiteral("Sign in"), card);
    column->addSpacing(24);
    column->addLayout(textWithLink(QStringLiteral("Already have an account?"), m_signInButton, card));
    column->addSpacing(40);
    connect(m_signInButton, &QPushButton::clicked, this, &InvitationView::signIn);

    m_stack->addWidget(m_cardPage, 0, 0);
}

QString InvitationView::invitationCode() const
{
    return m_codeField->text();
}

QPushButton *InvitationView::continueButton() const
{
    return m_continueButton;
}

void InvitationView::refresh()
{
    // Turns the flags into what the user sees. For example, a well-formed code while a check runs
    // gives "Checking..." and a disabled button, which keeps a second request from going out.
    m_continueButton->setText(m_isCheckingInvitationCode ? QStringLiteral("Checking...")
                                                         : QStringLiteral("Continue with Code"));
    m_continueButton->setEnabled(m_isInvitationCodeValid && !m_isCheckingInvitationCode);
    m_errorLabel->setText(m_invitationCodeError.value_or(QString()));
    m_errorLabel->setVisible(m_invitationCodeError.has_value());
}

void InvitationView::onCodeChanged(const QString &code)
{
    // Well-formedness only decides whether Continue is enabled; the remote check still decides
    // acceptance.
    m_isInvitationCodeValid = isValidCodeForm(code);
    // An emptied field keeps the error; any other edit clears it.
    if (!code.isEmpty())
        m_invitationCodeError.reset();
    refresh();
}

void InvitationView::validateCode()
{
    const QString code = invitationCode();
    // An empty field or a check already in flight sends nothing. Return reaches here too, but only
    // when Continue is enabled.
    if (code.isEmpty() || m_isCheckingInvitationCode)
        return;
    AnalyticsService::instance().trackEvent(QStringLiteral("validate_invitation_code_request"),
                                          {{QStringLiteral("invitation_code"), code}});
    // Set before the request so refresh disables Continue, shows "Checking..." and hides any
    // earlier error.
    m_isCheckingInvitationCode = true;
    m_invitationCodeError.reset();
    refresh();
    // The answer is about the code that went out, whatever the field holds by then.
    m_services.remoteService->validateInvitationCode(code, this, [this, code](const RemoteResult<bool> &result) {
        // A failed result that carries no error is treated as an invalid response, which errorText
        // turns into the generic message.
        if (result.ok())
            handleValidationResult(code, *result.value);
        else
            handleValidationError(result.error.value_or(RemoteError::invalidResponse()));
    });
}

void InvitationView::handleValidationResult(const QString &sentCode, bool isValid)
{
    // Checking ends in both branches, so Continue becomes enabled again if the field still holds a
    // well-formed code.
    m_isCheckingInvitationCode = false;
    if (isValid) {
        AnalyticsService::instance().trackEvent(QStringLiteral("validate_invitation_code_success"),
                                              {{QStringLiteral("invitation_code"), sentCode}});
        // Stored before the switch so the login screen built in setShowLoginView receives this
        // code.
        m_validatedInvitationCode = sentCode;
        refresh();
        setShowLoginView(true);
    } else {
        AnalyticsService::instance().trackEvent(QStringLiteral("validate_invitation_code_invalid"),
                                              {{QStringLiteral("invitation_code"), sentCode}});
        // Stays until the field is edited to non-empty text or a new check starts.
        m_invitationCodeError = QStringLiteral("Invalid invitation code. Please check and try again.");
        refresh();
    }
}

void InvitationView::handleValidationError(const RemoteError &error)
{
    AnalyticsService::instance().trackError(error, QStringLiteral("InvitationView"),
                                          {{QStringLiteral("operation"), QStringLiteral("validateInvitationCode")}});
    m_isCheckingInvitationCode = false;
    m_invitationCodeError = errorText(error);
    refresh();
}

void InvitationView::setShowLoginView(bool show)
{
    // A call with the current value does nothing, so signIn while the login screen shows builds no
    // second one.
    if (m_showLoginView == show)
        return;
    m_showLoginView = show;
    if (show) {
        // A new login screen each time, with the code as it stands now (or none).
        QPointer<InvitationView> self = this;
        const Services &svc = m_services;
        // The back callback posts backFromLogin through MainQueue instead of calling it directly,
        // and the QPointer skips it once this view is destroyed.
        m_loginView = new LoginView(*svc.authManager, *svc.auth0Manager, m_validatedInvitationCode,
                                    [self] {
                                        if (self)
                                            MainQueue::post(self, [self] { self->backFromLogin(); });
                                    },
                                    m_bgManager, this);
        // Added to the card's cell, so both screens occupy the same place during the cross-fade.
        m_stack->addWidget(m_loginView, 0, 0);
        ScaleFadeTransition::insert(m_loginView, kSwitchScale, kSwitchMs, Animations::easeInOut());
        m_loginView->show();
        QWidget *card = m_cardPage;
        // The card is hidden only at the end of its fade; it stays in the layout and can be shown
        // again on return.
        ScaleFadeTransition::remove(card, kSwitchScale, kSwitchMs, Animations::easeInOut(), [card] { card->hide(); });
    } else {
        // Shown before the fade-in so the transition has a visible widget to draw.
        m_cardPage->show();
        ScaleFadeTransition::insert(m_cardPage, kSwitchScale, kSwitchMs, Animations::easeInOut());
        // std::exchange clears m_loginView at once, so a later switch never reaches the outgoing
        // screen, which is deleted only after its fade.
        if (LoginView *login = std::exchange(m_loginView, nullptr)) {
            QPointer<InvitationView> self = this;
            ScaleFadeTransition::remove(login, kSwitchScale, kSwitchMs, Animations::easeInOut(), [self, login] {
                // The login screen's disappearance shows the nebula; the card hides it again.
                login->hide();
                login->deleteLater();
                // Checked when the fade ends: if the login screen was reopened meanwhile, this
                // view is hidden or the manager is gone, the nebula is left as it is.
                if (self && !self->m_showLoginView && self->m_bgManager && self->isVisible())
                    self->m_bgManager->setShowNebula(false);
            });
        }
    }
}

void InvitationView::backFromLogin()
{
    // Clearing the code first means a login screen opened later through Sign in carries no code.
    m_validatedInvitationCode.reset();
    setShowLoginView(false);
}

void InvitationView::signIn()
{
    // Opens the login screen with whatever accepted code is stored; after backFromLogin that is
    // none.
    setShowLoginView(true);
    AnalyticsService::instance().trackButtonTap(QStringLiteral("already_have_account"),
                                              {{QStringLiteral("screen_name"), kScreen}});
}

void InvitationView::joinWaitlist()
{
    AnalyticsService::instance().trackButtonTap(QStringLiteral("join_wait_list"), {{QStringLiteral("screen_name"), kScreen}});
    // StrictMode rejects malformed text, and a value without scheme or host, such as a bare host
    // name, is refused as well.
    const QUrl url(websiteAddress(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) {
        Log::line(QStringLiteral("Invalid URL for waitlist website"));
        return;
    }
    UrlOpener::open(url);
}

void InvitationView::close()
{
    // Every later call is a no-op, so a double click starts one animation and one timer.
    if (m_isClosing)
        return;
    m_isClosing = true;
    // The whole screen shrinks to 0.95 and fades; the effect exists only for the close, as it
    // renders the screen off-screen.
    auto *animation = new QVariantAnimation(this);
    animation->setDuration(kCloseMs);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setEasingCurve(Animations::easeInOut());
    // t runs from 0 to 1, taking scale from 1.0 to 0.95 and opacity from 1 to 0; halfway, t = 0.5
    // gives scale 0.975 and opacity 0.5.
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        const double t = v.toDouble();
        ScaleEffect::of(this)->setScale(QStringLiteral("invitationClose"), 1.0 - (1.0 - kSwitchScale) * t);
        ScaleEffect::of(this)->setOpacity(QStringLiteral("invitationClose"), 1.0 - t);
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    // The window is closed by this timer, not by the animation's finished signal, after the closed
    // event is tracked.
    Scheduler::instance().singleShot(kCloseMs, this, [] {
        AnalyticsService::instance().trackInvitationWindowClosed();
        WindowUtils::closeWindow(true);
    });
}

void InvitationView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The nebula is hidden here only while the card shows; with the login screen up, that screen's
    // show and hide handle it.
    if (m_bgManager && !m_showLoginView)
        m_bgManager->setShowNebula(false);
    // Tracked at every show, not just the first.
    AnalyticsService::instance().trackInvitationWindowOpened();
    // One monitor per shown period: created here only when missing and deleted in hideEvent.
    if (!m_keyMonitor) {
        QPointer<InvitationView> self = this;
        m_keyMonitor = new LocalKeyMonitor([self](QKeyEvent &key) {
            // Return is Continue's shortcut while the card shows and Continue is enabled.
            if (!self || !LocalKeyMonitor::isReturn(key) || self->m_showLoginView || !self->isVisible()
                || !LocalKeyMonitor::isTypedFor(self) || !self->m_continueButton->isEnabled())
                return false;
            self->validateCode();
            return true;
        }, this);
    }
}

void InvitationView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Deleting on hide stops Return from reaching validateCode while the screen is not shown; the
    // next show builds a new monitor.
    delete m_keyMonitor;
    m_keyMonitor = nullptr;
}
