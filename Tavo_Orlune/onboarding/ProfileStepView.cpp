/*
 * Builds the profile card column: a close button above a frosted card that holds the title, the
 * avatar with its loading mark, a swappable content area, a note and the Logout pill. The content
 * area is rebuilt from the view model's loading, error and profile signals into one of four views,
 * each created with the current showCard. setShowCard drives every entry of parts() through
 * ProfileEntrance with its own delay and spring, and forwards the flag to the rows or the status
 * frame shown. Card hover runs two animations whose values, m_lift and m_outline, scale the card,
 * thicken its outline and blend the rest and hover shadow images that the host paints through
 * paintCardShadow.
 */
#include "onboarding/ProfileStepView.h"
#include "onboarding/EmptyProfileView.h"
#include "onboarding/ProfileEntrance.h"
#include "onboarding/ProfileErrorView.h"
#include "onboarding/ProfileFieldsView.h"
#include "onboarding/ProfileDisplayField.h"
#include "onboarding/ProfileLoadingView.h"
#include "onboarding/ProfilePillButton.h"
#include "account/Auth0Manager.h"
#include "account/ProfileViewModel.h"
#include "theme/Color.h"
#include "theme/Fonts.h"
#include "theme/Animations.h"
#include "theme/BackdropBlur.h"
#include "theme/ImageBlur.h"
#include "theme/Materials.h"
#include "theme/ScaleEffect.h"
#include "theme/TemplateImage.h"
#include "widgets/LoadingCheckmark.h"
#include "widgets/RemoteImageLoader.h"
#include "Platform/Assets.h"
#include "Platform/Scheduler.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace {
// Shared by the card's painted shape and its shadow image so the two outlines coincide.
constexpr qreal cardRadius = 30;
// Channel names of their own keep the hover scales apart from the entrance channel on the same
// ScaleEffect.
const QString kCardHover = QStringLiteral("cardHover");
const QString kLogoutHover = QStringLiteral("logoutHover");

QLabel *textLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Plain text keeps any markup characters in the text literal.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setAlignment(Qt::AlignHCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}
}

// The frosted card: its outline and shadow deepen while the pointer is over it.
class ProfileStepView::Card : public QWidget {
public:
    explicit Card(ProfileStepView *owner)
        : QWidget(owner)
        , m_owner(owner)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_Hover);
        m_backdrop = new BackdropBlur(this);
    }
    const BackdropBlur *backdrop() const { return m_backdrop; }

protected:
    bool event(QEvent *e) override
    {
        // The hover flag is written on the next turn, as the design has it.
        if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave) {
            const bool hovered = e->type() == QEvent::HoverEnter;
            // The post runs on a later turn, so the owner is guarded against deletion in between.
            QPointer<ProfileStepView> owner(m_owner);
            MainQueue::post(this, [owner, hovered] {
                if (owner)
                    owner->setCardHovered(hovered);
            });
        }
        // The event still goes to QWidget, so normal hover handling is kept.
        return QWidget::event(e);
    }
    // A click on the card never reaches the backdrop behind it.
    void mousePressEvent(QMouseEvent *e) override { e->accept(); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal outline = m_owner->m_outline;
        // Inset by 1 so that a stroke up to 1.5 wide, centred on the path, stays inside the
        // widget.
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        QPainterPath shape;
        shape.addRoundedRect(r, cardRadius, cardRadius);
        // The material: what lies beneath, blurred, under its thin veil.
        m_backdrop->paint(p, shape);
        p.fillPath(shape, Materials::ultraThin());
        QColor stroke(Qt::white);
        // At rest the stroke is white at 0.64 alpha and 1 wide; fully hovered, 0.72 alpha and 1.5
        // wide.
        stroke.setAlphaF(0.8 * (0.8 + 0.1 * outline));
        p.setPen(QPen(stroke, 1.0 + 0.5 * outline));
        p.drawPath(shape);
    }

private:
    ProfileStepView *m_owner;
    BackdropBlur *m_backdrop;
};

// The round picture, or the grey symbol, with a white hairline.
class ProfileStepView::Avatar : public QWidget {
public:
    explicit Avatar(ProfileStepView *owner, QWidget *parent)
        : QWidget(parent)
        , m_owner(owner)
    {
        setFixedSize(avatarSize, avatarSize);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        QWidget::showEvent(event);
        // Every time the avatar comes on screen the picture is fetched again.
        if (const auto url = m_owner->pictureUrl())
            m_owner->loadProfileImage(*url);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        const QRectF r(rect());
        // A picture fetched earlier is ignored once the identity no longer gives a usable URL, so
        // the symbol shows instead.
        const QImage image = m_owner->pictureUrl() ? m_owner->m_cachedImage : QImage();
        if (image.isNull()) {
            TemplateImage::draw(p, QStringLiteral("person.crop.circle.fill"), r, QColor(Qt::gray));
        } else {
            Assets::drawInCircle(p, image, r);
        }
        p.setPen(QPen(Qt::white, 1));
        // The half-pixel inset keeps the 1-wide hairline inside the avatar's bounds.
        p.drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
    }

private:
    ProfileStepView *m_owner;
};

ProfileStepView::ProfileStepView(ProfileViewModel *profileViewModel, std::function<void()> onClose, std::function<void()> signOut,
                                 Auth0Manager *identity, RemoteImageLoader *images, QWidget *parent)
    : QWidget(parent)
    , m_profileViewModel(profileViewModel)
    , m_onClose(std::move(onClose))
    , m_signOut(std::move(signOut))
    , m_identity(identity)
    , m_images(images)
{
    setObjectName(QStringLiteral("profileStepView"));
    setAttribute(Qt::WA_TranslucentBackground);
    setMaximumWidth(maxWidth);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 20, 0, 20);
    outer->setSpacing(8);

    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("profileCloseButton"));
    close->setAutoRaise(true);
    close->setIcon(Assets::icon(QStringLiteral("ic_close")));
    close->setIconSize(QSize(32, 32));
    close->setFixedSize(32, 32);
    close->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    close->setCursor(Qt::PointingHandCursor);
    connect(close, &QToolButton::clicked, this, [this] {
        if (m_onClose)
            m_onClose();
    });
    m_closeButton = close;
    outer->addWidget(close, 0, Qt::AlignHCenter);
    outer->addSpacing(16 - 8);

    m_card = new Card(this);
    m_card->setObjectName(QStringLiteral("profileCard"));
    // The card's lift (scale and shadow) follows the hover over 0.3 s, its outline over 0.2 s.
    m_liftAnimation = new QVariantAnimation(this);
    m_liftAnimation->setDuration(300);
    m_liftAnimation->setEasingCurve(Animations::easeInOut());
    connect(m_liftAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_lift = v.toDouble();
        // The scale goes from 1 at lift 0 to hoveredCardScale at lift 1, proportionally in
        // between.
        ScaleEffect::of(m_card)->setScale(kCardHover, 1.0 + (hoveredCardScale - 1.0) * m_lift);
        ScaleEffect::releaseIfIdle(m_card);
        // The shadow reaches past this view's edges: its host draws it.
        if (QWidget *host = parentWidget())
            host->update(geometry().adjusted(-shadowReach, -shadowReach, shadowReach, shadowReach));
    });
    m_outlineAnimation = new QVariantAnimation(this);
    m_outlineAnimation->setDuration(200);
    m_outlineAnimation->setEasingCurve(Animations::easeInOut());
    connect(m_outlineAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_outline = v.toDouble();
        // The outline only changes the card's stroke, so repainting the card is enough.
        m_card->update();
    });
    auto *column = new QVBoxLayout(m_card);
    // The 28-wide sides leave the content the 408 − 2 × 28 width that ProfileStatusFrame::widest
    // assumes.
    column->setContentsMargins(28, 36, 28, 28);
    column->setSpacing(8);
    outer->addWidget(m_card);

    auto *header = new QHBoxLayout;
    // Equal 32-wide spacers on both sides keep the title centred between the stretches.
    header->addSpacing(32);
    header->addStretch(1);
    m_title = textLabel(tr("Profile"), Fonts::headlineFont(), Color::textPrimary(), m_card);
    header->addWidget(m_title);
    header->addStretch(1);
    header->addSpacing(32);
    column->addLayout(header);
    column->addSpacing(20);

    m_avatarGroup = new QWidget(m_card);
    m_avatarGroup->setAttribute(Qt::WA_TranslucentBackground);
    m_avatarGroup->setFixedSize(avatarSize, avatarSize);
    m_avatar = new Avatar(this, m_avatarGroup);
    m_loadingMark = new LoadingCheckmark(pictureUrl().has_value(), 0, m_avatarGroup);
    // Clicks pass through the mark to the avatar beneath it.
    m_loadingMark->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Centred 8 pt right of the picture's centre.
    m_loadingMark->move((avatarSize - m_loadingMark->width()) / 2 + 8, (avatarSize - m_loadingMark->height()) / 2);
    column->addWidget(m_avatarGroup, 0, Qt::AlignHCenter);
    column->addSpacing(43);

    m_contentArea = new QVBoxLayout;
    m_contentArea->setSpacing(16);
    column->addLayout(m_contentArea);

    QColor noteColor = Color::textPrimary();
    noteColor.setAlphaF(0.6);
    column->addSpacing(20);
    m_note = textLabel(tr("Profile editing coming soon."), Fonts::smallFont(), noteColor, m_card);
    column->addWidget(m_note, 0, Qt::AlignHCenter);
    column->addSpacing(4);
    m_logoutButton = new ProfilePillButton(tr("Logout"), [this] { performLogout(); }, m_card);
    m_logoutButton->setObjectName(QStringLiteral("logoutButton"));
    // The filter gives the Logout button an immediate hover flag, unlike the card's posted one.
    m_logoutButton->installEventFilter(this);
    m_logoutAnimation = new QVariantAnimation(this);
    m_logoutAnimation->setDuration(200);
    m_logoutAnimation->setEasingCurve(Animations::easeInOut());
    connect(m_logoutAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_logoutScale = v.toDouble();
        ScaleEffect::of(m_logoutButton)->setScale(kLogoutHover, m_logoutScale);
        ScaleEffect::releaseIfIdle(m_logoutButton);
    });
    column->addWidget(m_logoutButton, 0, Qt::AlignHCenter);

    // Without a model no signals are connected and the content stays the empty view.
    if (m_profileViewModel) {
        connect(m_profileViewModel, &ProfileViewModel::isLoadingChanged, this, &ProfileStepView::rebuildContent);
        connect(m_profileViewModel, &ProfileViewModel::errorMessageChanged, this, &ProfileStepView::rebuildContent);
        connect(m_profileViewModel, &ProfileViewModel::userProfileChanged, this, &ProfileStepView::rebuildContent);
    }
    // First build, before any model signal, so the area is never blank.
    rebuildContent();

    // Created hidden: every part waits in its hidden look for showCard.
    for (const Part &part : parts())
        ProfileEntrance::hide(part.widget, part.hidden);
}

QList<ProfileStepView::Part> ProfileStepView::parts() const
{
    using Look = ProfileEntrance::Look;
    // The card's hidden look keeps full opacity and only shrinks to 0.9, while every other part
    // fades from 0; delays stagger from 0 ms for the card to 1200 ms for Logout, each counted from
    // the setShowCard call.
    return {
        {m_card, Look{0.9, 1.0, {}}, Spring{0.7, 0.8}, 0},
        {m_closeButton, Look{0.5, 0.0, {}}, Spring{0.4, 0.8}, 100},
        {m_title, Look{0.8, 0.0, {}}, Spring{0.5, 0.8}, 150},
        {m_avatarGroup, Look{0.3, 0.0, {}}, Spring{0.6, 0.7}, 200},
        {m_note, Look{1.0, 0.0, {}}, Spring{0.4, 1.0}, 1000},
        {m_logoutButton, Look{0.8, 0.0, {}}, Spring{0.4, 0.8}, 1200},
    };
}

std::optional<QUrl> ProfileStepView::pictureUrl() const
{
    if (!m_identity)
        return std::nullopt;
    const auto profile = m_identity->userProfile();
    if (!profile)
        return std::nullopt;
    const QUrl url(profile->picture.trimmed(), QUrl::StrictMode);
    const bool web = url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http");
    if (profile->picture.trimmed().isEmpty() || !url.isValid() || !web || url.host().isEmpty())
        return std::nullopt;
    return url;
}

ProfileStepView::Content ProfileStepView::contentFor(const ProfileViewModel &model)
{
    return contentFor(model.isLoading(), model.errorMessage().has_value(), model.userProfile().has_value());
}

ProfileStepView::Content ProfileStepView::contentFor(bool isLoading, bool hasError, bool hasProfile)
{
    // Loading takes precedence over an error, and an error over a profile: loading with an error
    // set still shows the loading view.
    if (isLoading)
        return Content::loading;
    if (hasError)
        return Content::error;
    return hasProfile ? Content::fields : Content::empty;
}

void ProfileStepView::rebuildContent()
{
    const Content content = m_profileViewModel ? contentFor(*m_profileViewModel) : Content::empty;
    if (m_contentView) {
        // The old view is hidden at once so it stops drawing, while its deletion waits for the
        // event loop.
        m_contentArea->removeWidget(m_contentView);
        m_contentView->hide();
        m_contentView->deleteLater();
        m_contentView = nullptr;
    }
    m_content = content;
    switch (content) {
    case Content::loading:
        m_contentView = new ProfileLoadingView(m_showCard, m_card);
        break;
    case Content::error: {
        QPointer<ProfileViewModel> model = m_profileViewModel;
        m_contentView = new ProfileErrorView(m_profileViewModel->errorMessageText(), m_showCard, [model] {
            // Started on a later turn, as a task of its own.
            if (model)
                MainQueue::post(model, [model] {
                    if (model)
                        model->refreshProfile();
                });
        }, m_card);
        break;
    }
    case Content::fields:
        // Dereferencing is sound here because fields is chosen only when a profile is present.
        m_contentView = new ProfileFieldsView(*m_profileViewModel->userProfile(), m_showCard, m_card);
        break;
    case Content::empty:
        m_contentView = new EmptyProfileView(m_showCard, m_card);
        break;
    }
    // The new view was built with the current m_showCard, so it appears already matching the
    // card's state.
    m_contentView->setObjectName(QStringLiteral("profileContent"));
    m_contentArea->addWidget(m_contentView, 0, Qt::AlignHCenter);
}

void ProfileStepView::setShowCard(bool showCard)
{
    // Repeating the current value returns early and does not restart the staggered moves.
    if (m_showCard == showCard)
        return;
    m_showCard = showCard;
    // Hiding runs the same animations towards the hidden looks.
    for (const Part &part : parts())
        ProfileEntrance::animate(part.widget, showCard, part.delayMs, part.spring, part.hidden);
    // Each field row gets the flag, and so does a status frame; any other kind of view gets
    // nothing.
    if (auto *fields = qobject_cast<ProfileFieldsView *>(m_contentView)) {
        for (ProfileDisplayField *row : fields->rows())
            row->setShowCard(showCard);
    } else if (auto *status = qobject_cast<ProfileStatusFrame *>(m_contentView)) {
        status->setShowCard(showCard);
    }
}

void ProfileStepView::setCardHovered(bool hovered)
{
    if (m_cardHovered == hovered)
        return;
    m_cardHovered = hovered;
    // Both animations restart from their current values with the full duration: lift at 0.4 when
    // the pointer leaves runs 0.4 → 0 over 300 ms.
    for (QVariantAnimation *animation : {m_liftAnimation, m_outlineAnimation}) {
        animation->stop();
        animation->setStartValue(animation == m_liftAnimation ? m_lift : m_outline);
        animation->setEndValue(hovered ? 1.0 : 0.0);
        animation->start();
    }
}

void ProfileStepView::setLogoutHovered(bool hovered)
{
    if (m_logoutHovered == hovered)
        return;
    m_logoutHovered = hovered;
    m_logoutAnimation->stop();
    m_logoutAnimation->setStartValue(m_logoutScale);
    m_logoutAnimation->setEndValue(hovered ? hoveredLogoutScale : 1.0);
    m_logoutAnimation->start();
}

bool ProfileStepView::eventFilter(QObject *watched, QEvent *event)
{
    // The Logout button's hover flag is written at once.
    if (watched == m_logoutButton && (event->type() == QEvent::Enter || event->type() == QEvent::Leave))
        setLogoutHovered(event->type() == QEvent::Enter);
    // The filter only watches and never consumes the event.
    return QWidget::eventFilter(watched, event);
}

QImage ProfileStepView::cardShadow(bool hovered) const
{
    // One image is cached per hover state, keyed by the card size; a size change drops both.
    QImage &image = hovered ? m_hoverShadow : m_restShadow;
    const QSize size = m_card->size();
    if (!image.isNull() && m_shadowSize == size)
        return image;
    if (m_shadowSize != size) {
        m_restShadow = QImage();
        m_hoverShadow = QImage();
        m_shadowSize = size;
    }
    // Black at 0.1 (0.2 hovered), the design's radius 20 (30) as a blur of half of it.
    const qreal radius = hovered ? 30 : 20;
    // The padding is 1.5 × radius (30 at rest, 45 hovered), so the blur has room around the shape.
    const int pad = int(std::ceil(radius * 1.5));
    QImage shape(size + QSize(2 * pad, 2 * pad), QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    {
        QPainter p(&shape);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(QPointF(pad, pad), QSizeF(size)), cardRadius, cardRadius);
        p.fillPath(path, QColor::fromRgbF(0, 0, 0, hovered ? 0.2 : 0.1));
    }
    // The blur uses half the design radius: 10 at rest, 15 hovered.
    image = ImageBlur::blurred(shape, radius / 2);
    return image;
}

void ProfileStepView::paintCardShadow(QPainter &p) const
{
    // A hidden or zero-sized card would give an empty shadow image, so nothing is drawn.
    if (!m_card->isVisible() || m_card->size().isEmpty())
        return;
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Under the card, following its drawn scale; it deepens (y 10 to 15) as the card lifts.
    const auto *effect = qobject_cast<ScaleEffect *>(m_card->graphicsEffect());
    const qreal scale = effect ? effect->scale() : 1.0;
    // The painter's opacity already carries the host's column fade; the card's own effect
    // multiplies into it.
    const qreal opacity = p.opacity() * (effect ? effect->opacity() : 1.0);
    // The host has translated to this view's position, so the card's geometry places the shadow
    // centre directly.
    const QPointF centre = QRectF(m_card->geometry()).center() + (effect ? effect->offset() : QPointF());
    p.translate(centre);
    p.scale(scale, scale);
    for (bool hovered : {false, true}) {
        // The two images cross-fade on the lift: at 0.25 the rest shadow draws at 0.75 and the
        // hover shadow at 0.25, both shifted down by 10 + 5 × 0.25 = 11.25.
        const qreal weight = hovered ? m_lift : 1.0 - m_lift;
        if (weight <= 0.0)
            continue;
        const QImage shadow = cardShadow(hovered);
        p.setOpacity(weight * opacity);
        // Dividing by the device pixel ratio gives the logical size used to centre the image.
        const QSizeF size = shadow.size() / shadow.devicePixelRatio();
        p.drawImage(QPointF(-size.width() / 2, -size.height() / 2 + 10 + 5 * m_lift), shadow);
    }
    p.restore();
}

void ProfileStepView::loadProfileImage(const QUrl &url)
{
    // Without a loader nothing is fetched and the avatar keeps whatever it has, or the symbol.
    if (!m_images)
        return;
    m_isImageLoading = true;
    m_loadingMark->setLoading(true);
    QPointer<ProfileStepView> self(this);
    m_images->load(url.toString(QUrl::FullyEncoded), this, [self](const QImage &image) {
        if (!self)
            return;
        // A failed fetch, a null image, keeps the previous picture; the loading mark is cleared
        // either way.
        if (!image.isNull())
            self->m_cachedImage = image;
        self->m_isImageLoading = false;
        self->m_loadingMark->setLoading(false);
        self->m_avatar->update();
    }, RemoteImageLoader::Caching::Fresh); // each presentation shows the picture as it is now
}

void ProfileStepView::performLogout()
{
    // The overlay starts to close before the sign-out begins.
    if (m_onClose)
        m_onClose();
    if (m_signOut)
        m_signOut();
}

QWidget *ProfileStepView::card() const
{
    return m_card;
}
