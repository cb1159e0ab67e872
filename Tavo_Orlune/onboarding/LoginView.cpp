/*
 * Builds and drives the login screen: a card that shows either the logo with the Google button or
 * an error panel with OK, plus a back button when a return callback is given. Errors published by
 * AuthenticationManager set the message and m_showError, and refresh() mirrors the Google loading
 * state and calls switchCardContent when the content shown lags behind m_showError. The switch
 * grabs the leaving parts into a CardGhost that fades out over the card while the card's height
 * animates and the entering parts fade in. Showing the screen hides the nebula and installs a
 * Return shortcut for Google sign-in; hiding it undoes both.
 */
#include "onboarding/LoginView.h"
#include "Platform/Assets.h"
#include "Platform/Log.h"
#include "Platform/KeyMonitor/LocalKeyMonitor.h"
#include "onboarding/SignInControls.h"
#include "account/Auth0Manager.h"
#include "account/AuthenticationManager.h"
#include "analytics/AnalyticsService.h"
#include "widgets/BackgroundVisibilityManager.h"
#include "widgets/WindowUtils.h"
#include "theme/BackgroundModifiers.h"
#include "theme/Color.h"
#include "theme/Fonts.h"
#include "theme/Animations.h"
#include "theme/ScaleEffect.h"
#include "theme/TavoCircleLoading.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace {
// Named opacity layer used through ScaleEffect for the switch; settle puts it back to 1 and
// releases the effect if idle.
const QString kCardSwitch = QStringLiteral("cardSwitch");
constexpr int kCardSwitchMs = 250;

// The Google button's label: icon (or the loading ring) on the leading side, the text centred,
// over the shared button background.
class GoogleButton : public QPushButton {
public:
    explicit GoogleButton(QWidget *parent) : QPushButton(QStringLiteral("Continue with Google"), parent)
    {
        // 296 x 48 matches the invitation screen's Continue button, so the two screens' main
        // buttons line up.
        setFixedSize(296, 48);
        setFlat(true);
        setFont(Fonts::loginButtonFont());
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // Paints the shared button background and the centred text itself; the flat button's own look
    // is never drawn, and the icon and loading ring are child widgets laid over it.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        ButtonBackgroundModifier::paint(painter, QRectF(rect()));
        painter.setPen(Color::textPrimary());
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

}

// The card's old content while it fades out: pictures of the parts that left, at their places.
class CardGhost : public QWidget {
public:
    // Ignores the mouse, so clicks pass through the ghost to the content below during the fade.
    explicit CardGhost(QWidget *parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
    }
    // at is in card coordinates, because the ghost covers the whole card.
    void add(QPoint at, const QPixmap &picture) { m_parts.append({at, picture}); }
    void setOpacity(qreal opacity)
    {
        m_opacity = opacity;
        update();
    }

protected:
    // Draws every stored picture at one shared opacity, so setOpacity fades all leaving parts
    // together.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setOpacity(m_opacity);
        for (const auto &[at, picture] : m_parts)
            painter.drawPixmap(at, picture);
    }

private:
    QList<std::pair<QPoint, QPixmap>> m_parts;
    qreal m_opacity = 1.0;
};

namespace {

// Paints the shared card background behind the error panel.
class CardBackground : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        CardBackgroundModifier::paint(painter, QRectF(rect()));
    }
};

}

LoginView::LoginView(AuthenticationManager &authManager, Auth0Manager &auth0Manager,
                     std::optional<QString> validatedInvitationCode, std::function<void()> onBackToInvitation,
                     BackgroundVisibilityManager *bgManager, QWidget *parent)
    : QWidget(parent)
    , m_auth(authManager)
    , m_auth0(auth0Manager)
    , m_bgManager(bgManager)
    , m_validatedInvitationCode(std::move(validatedInvitationCode))
    , m_onBackToInvitation(std::move(onBackToInvitation))
{
    Q_ASSERT_X(bgManager, "LoginView", "the sign-in window's BackgroundVisibilityManager is required");
    build();
    // Each published change of the auth error goes through handleAuthError, which ignores an empty
    // error.
    connect(&m_auth, &AuthenticationManager::errorChanged, this, [this] { handleAuthError(m_auth.error()); });
    connect(&m_auth0, &Auth0Manager::isLoadingGoogleChanged, this, [this] { refresh(); });
    // An error already published when the screen is built opens the card at once.
    handleAuthError(m_auth.error());
    // Without an earlier error this is the only refresh, so the Google button and loading ring
    // start in the right state either way.
    refresh();
}

LoginView::~LoginView() = default;

void LoginView::build()
{
    setAttribute(Qt::WA_TranslucentBackground);
    const QColor primary = Color::textPrimary();

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addStretch();

    m_closeButton = SignInControls::imageButton(QStringLiteral("ic_close"), 32, this);
    outer->addWidget(m_closeButton, 0, Qt::AlignHCenter);
    outer->addSpacing(12);
    // Closes the window directly, without the invitation screen's fade.
    connect(m_closeButton, &QPushButton::clicked, this, &LoginView::closeApplication);

    auto *card = new SignInCard(this);
    card->setObjectName(QStringLiteral("loginCard"));
    // 344 is the 296 px content width plus the 28 px margins on both sides.
    card->setFixedWidth(344);
    m_card = card;
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(28, 0, 28, 28);
    column->setSpacing(0);
    outer->addWidget(card, 0, Qt::AlignHCenter);
    outer->addStretch();

    // The back row exists only with a return callback; cardParts adds its spacer to the error
    // content only then.
    if (m_onBackToInvitation) {
        // The back row is 24 pt of space and the 32 pt button. The logo rises 32 pt into it
        // (its top margin is -32 pt), so the button floats at the row's place and the row
        // keeps its own height only while the logo is away (the error card follows it).
        column->addSpacing(24);
        m_backRowSpace = new QWidget(card);
        m_backRowSpace->setFixedHeight(32);
        column->addWidget(m_backRowSpace);
        m_backButton = SignInControls::imageButton(QStringLiteral("btn_back"), 32, card);
        // Placed by hand, outside the column layout, at the left margin below the 24 pt spacing,
        // so it floats over the logo block.
        m_backButton->move(28, 24);
        connect(m_backButton, &QPushButton::clicked, this, [this] {
            if (m_onBackToInvitation)
                m_onBackToInvitation();
        });
    }

    m_logoBlock = new QWidget(card);
    auto *logoColumn = new QVBoxLayout(m_logoBlock);
    // Without a back row the logo block supplies the 32 pt top space itself.
    logoColumn->setContentsMargins(0, m_onBackToInvitation ? 0 : 32, 0, 0);
    logoColumn->setSpacing(0);
    auto *logo = new QLabel(m_logoBlock);
    logo->setObjectName(QStringLiteral("logo"));
    logo->setPixmap(Assets::pixmap(QStringLiteral("orlune_logo"), QSize(144, 144), devicePixelRatioF()));
    logo->setFixedSize(144, 144);
    logo->setScaledContents(true);
    logoColumn->addWidget(logo, 0, Qt::AlignHCenter);
    logoColumn->addSpacing(24);
    logoColumn->addWidget(SignInControls::label(QStringLiteral("Tavo Orlune"), Fonts::loginTitleFont(), primary, m_logoBlock));
    logoColumn->addSpacing(92);
    column->addWidget(m_logoBlock);

    m_errorCard = new CardBackground(card);
    m_errorCard->setFixedSize(296, 327);
    auto *errorColumn = new QVBoxLayout(m_errorCard);
    errorColumn->setContentsMargins(16, 0, 16, 0);
    errorColumn->setSpacing(16);
    errorColumn->addStretch();
    m_errorLabel = SignInControls::label(QString(), Fonts::sectionTitleFont(), SignInControls::withOpacity(primary, 0.7),
                                         m_errorCard);
    m_errorLabel->setWordWrap(true);
    errorColumn->addWidget(m_errorLabel);
    m_okButton = SignInControls::darkButton(QStringLiteral("OK"), QSize(120, 44), m_errorCard);
    errorColumn->addWidget(m_okButton, 0, Qt::AlignHCenter);
    errorColumn->addStretch();
    connect(m_okButton, &QPushButton::clicked, this, &LoginView::dismissError);
    column->addWidget(m_errorCard, 0, Qt::AlignHCenter);

    m_googleButton = new GoogleButton(card);
    auto *googleRow = new QHBoxLayout(m_googleButton);
    googleRow->setContentsMargins(16, 0, 0, 0);
    m_googleIcon = new QLabel(m_googleButton);
    m_googleIcon->setFixedSize(20, 20);
    m_googleIcon->setScaledContents(true);
    m_googleIcon->setPixmap(Assets::pixmap(QStringLiteral("ic_google"), QSize(20, 20), devicePixelRatioF()));
    // The loading ring shares the icon's place; refresh shows exactly one of the two.
    m_loading = new TavoCircleLoading(20, Color::accentBlue(), m_googleButton);
    googleRow->addWidget(m_googleIcon);
    googleRow->addWidget(m_loading);
    googleRow->addStretch();
    connect(m_googleButton, &QPushButton::clicked, this, &LoginView::signInWithGoogle);
    column->addWidget(m_googleButton, 0, Qt::AlignHCenter);
    // While the card's height animates, its content keeps to the top.
    column->addStretch(1);
    // Raised last, because the logo block and the other parts added after it would otherwise cover
    // it.
    if (m_backButton)
        m_backButton->raise();
}

QPushButton *LoginView::okButton() const
{
    return m_okButton;
}

void LoginView::refresh()
{
    // Loading disables the Google button and swaps the icon for the ring; the same enabled state
    // gates the Return shortcut.
    const bool loading = m_auth0.isLoadingGoogle();
    m_googleButton->setEnabled(!loading);
    m_googleIcon->setVisible(!loading);
    m_loading->setVisible(loading);
    m_errorLabel->setVisible(m_errorMessage.has_value());
    m_errorLabel->setText(m_errorMessage.value_or(QString()));
    // Only a mismatch between the content shown and the content wanted starts a switch, so
    // refreshes for loading changes leave the card alone.
    if (m_shownError != m_showError)
        switchCardContent();
}

QList<QWidget *> LoginView::cardParts(bool error) const
{
    // The error content includes the back row's spacer, which keeps the row's height while the
    // logo block that normally overlaps it is hidden.
    if (error)
        return m_backRowSpace ? QList<QWidget *>{m_backRowSpace, m_errorCard} : QList<QWidget *>{m_errorCard};
    return {m_logoBlock, m_googleButton};
}

void LoginView::switchCardContent()
{
    // With DeleteWhenStopped, stopping deletes the animation and its destroyed signal runs settle,
    // so the old ghost is gone and the old incoming parts are opaque before the new switch grabs
    // them.
    if (m_cardAnimation)
        m_cardAnimation->stop(); // finishes the running switch at once
    const bool toError = m_showError;
    m_shownError = toError;
    const QList<QWidget *> leaving = cardParts(!toError);
    const QList<QWidget *> entering = cardParts(toError);
    // A card that is not on screen is not animated; its parts are simply swapped.
    if (!m_card->isVisible()) {
        for (QWidget *w : leaving)
            w->setVisible(false);
        for (QWidget *w : entering)
            w->setVisible(true);
        return;
    }

    // The card changes over 0.25 s: its height moves to the new content's, the old content
    // fades out where it was (drawn from a picture of it) and the new content fades in.
    const int fromHeight = m_card->height();
    auto *ghost = new CardGhost(m_card);
    for (QWidget *w : leaving) {
        // Each leaving part is grabbed before it is hidden; its top-left is in card coordinates,
        // matching the ghost laid over the whole card.
        ghost->add(w->geometry().topLeft(), w->grab());
        w->setVisible(false);
    }
    for (QWidget *w : entering) {
        ScaleEffect::of(w)->setOpacity(kCardSwitch, 0.0);
        w->setVisible(true);
    }
    // Invalidating first lets the size hint count the parts just hidden and shown, which gives the
    // target height.
    m_card->layout()->invalidate();
    const int toHeight = m_card->layout()->totalSizeHint().height();
    // Pinned at the old height so the card does not jump to the new layout before the animation
    // moves it.
    m_card->setFixedHeight(fromHeight);
    ghost->setGeometry(m_card->rect());
    ghost->show();
    ghost->raise();
    if (m_backButton)
        m_backButton->raise();

    auto *animation = new QVariantAnimation(this);
    m_cardAnimation = animation;
    animation->setDuration(kCardSwitchMs);
    animation->setEasingCurve(Animations::easeInOut());
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    QPointer<QWidget> card = m_card;
    QPointer<CardGhost> ghostGuard = ghost;
    // QPointers let the steps below skip any entering part destroyed during the animation.
    QList<QPointer<QWidget>> incoming(entering.begin(), entering.end());
    connect(animation, &QVariantAnimation::valueChanged, ghost, [card, ghost, incoming, fromHeight, toHeight](const QVariant &v) {
        const double t = v.toDouble();
        if (card)
            card->setFixedHeight(int(std::lround(fromHeight + (toHeight - fromHeight) * t)));
        ghost->setOpacity(1.0 - t);
        for (const QPointer<QWidget> &w : incoming)
            if (w)
                ScaleEffect::of(w)->setOpacity(kCardSwitch, t);
    });
    // At the end, or when a newer switch stops this one: the new content at rest.
    const auto settle = [card, ghostGuard, incoming] {
        // Deleting a null pointer does nothing, so settle can run twice, on finished and again on
        // destroyed, without harm.
        delete ghostGuard.data();
        for (const QPointer<QWidget> &w : incoming) {
            if (!w)
                continue;
            ScaleEffect::of(w)->setOpacity(kCardSwitch, 1.0);
            ScaleEffect::releaseIfIdle(w);
        }
        if (card) {
            // Lifts the fixed height so the layout sizes the card again.
            card->setMinimumHeight(0);
            card->setMaximumHeight(QWIDGETSIZE_MAX);
        }
    };
    // Tied to the card as context, so this call is dropped once the card is gone; the destroyed
    // connection below has no context and still runs.
    connect(animation, &QVariantAnimation::finished, card, settle);
    connect(animation, &QObject::destroyed, settle);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void LoginView::signInWithGoogle()
{
    // The code this screen was opened with, or none: a code from an earlier attempt must not
    // travel with this login.
    m_auth.setPendingInvitationCode(m_validatedInvitationCode);
    m_auth0.loginWithGoogle();
}

QString LoginView::errorText(const RemoteError &error)
{
    // Conflict and bad request show the server's own text; every other kind gets the generic line.
    switch (error.kind()) {
    case RemoteError::Kind::conflict:
    case RemoteError::Kind::badRequest:
        return error.text();
    case RemoteError::Kind::networkError:
    case RemoteError::Kind::serverError:
    case RemoteError::Kind::invalidResponse:
    case RemoteError::Kind::unauthorized:
        break;
    }
    return QStringLiteral("Something went wrong. Please try again.");
}

void LoginView::handleAuthError(const std::optional<RemoteError> &error)
{
    // An empty error is ignored, so clearing the error never opens or closes the card by itself.
    if (!error)
        return;
    Log::line(QStringLiteral("[LoginView] Error detected: ") + error->caseText());
    if (error->kind() == RemoteError::Kind::conflict)
        Log::line(QStringLiteral("Conflict: ") + error->text());
    else if (error->kind() == RemoteError::Kind::badRequest)
        Log::line(QStringLiteral("Bad Request: ") + error->text());
    m_errorMessage = errorText(*error);
    // Setting the flag and refreshing is what starts the switch to the error panel.
    m_showError = true;
    refresh();
}

void LoginView::dismissError()
{
    // The card goes back first; clearing the error afterwards publishes an empty error, which
    // handleAuthError ignores.
    m_showError = false;
    refresh();
    // errorMessage keeps its text behind the hidden card.
    m_auth.clearError();
}

void LoginView::closeApplication()
{
    AnalyticsService::instance().trackLoginWindowClosed();
    WindowUtils::closeWindow(true);
}

void LoginView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Hidden while this screen shows and shown again in hideEvent; InvitationView hides it once
    // more after fading back to the card.
    if (m_bgManager)
        m_bgManager->setShowNebula(false);
    AnalyticsService::instance().trackLoginWindowOpened();
    if (!m_keyMonitor) {
        QPointer<LoginView> self = this;
        m_keyMonitor = new LocalKeyMonitor([self](QKeyEvent &key) {
            if (!self || !LocalKeyMonitor::isReturn(key) || !self->isVisible() || !LocalKeyMonitor::isTypedFor(self))
                return false;
            // Return does nothing while the error panel is up or a Google login is loading.
            if (self->m_showError || !self->m_googleButton->isEnabled())
                return false;
            self->signInWithGoogle();
            return true;
        }, this);
    }
}

void LoginView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // The monitor lives only while the screen is shown; the next show creates a new one.
    delete m_keyMonitor;
    m_keyMonitor = nullptr;
    if (m_bgManager)
        m_bgManager->setShowNebula(true);
}
