#pragma once
#include "onboarding/ProfileEntrance.h"

#include <QImage>
#include <QPainter>
#include <QList>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>

class Auth0Manager;
class LoadingCheckmark;
class ProfilePillButton;
class ProfileViewModel;
class QAbstractButton;
class QVBoxLayout;
class QVariantAnimation;
class RemoteImageLoader;

// The profile card of the profile overlay: a close control above a frosted card holding the
// title "Profile", the signed-in user's picture, one content area, the note "Profile editing
// coming soon." and "Logout". The content area shows exactly one view, by priority: loading
// while the view model loads, else the error with "Retry", else the profile's rows, else the
// empty view. The card keeps no profile of its own: it follows the overlay's view model.
//
// Logout closes the overlay first and then signs out (signOut). The picture is downloaded
// each time the avatar comes on screen, from the identity's picture address when it is an http
// or https address; otherwise the grey person symbol shows and nothing is fetched.
class ProfileStepView : public QWidget {
    Q_OBJECT
public:
    enum class Content { loading, error, fields, empty };
    static constexpr int maxWidth = 408;
    static constexpr int avatarSize = 73;

    // identity: whose picture (none: the symbol); images: what fetches it (none: the symbol).
    ProfileStepView(ProfileViewModel *profileViewModel, std::function<void()> onClose, std::function<void()> signOut,
                    Auth0Manager *identity, RemoteImageLoader *images, QWidget *parent = nullptr);

    // The content the view model calls for now.
    static Content contentFor(const ProfileViewModel &model);
    static Content contentFor(bool isLoading, bool hasError, bool hasProfile);
    Content content() const { return m_content; }
    QWidget *contentView() const { return m_contentView; }

    bool showCard() const { return m_showCard; }
    // On, every part arrives along its own animation; off, they leave the same way.
    void setShowCard(bool showCard);
    bool isImageLoading() const { return m_isImageLoading; }
    QImage cachedImage() const { return m_cachedImage; }
    bool cardHovered() const { return m_cardHovered; }
    bool logoutHovered() const { return m_logoutHovered; }
    static constexpr qreal hoveredCardScale = 1.005;
    static constexpr qreal hoveredLogoutScale = 1.05;
    std::optional<QUrl> pictureUrl() const;

    QAbstractButton *closeButton() const { return m_closeButton; }
    ProfilePillButton *logoutButton() const { return m_logoutButton; }
    QWidget *card() const;

    // The card's shadow, in this view's coordinates, for the view that hosts this one to draw:
    // it reaches up to shadowReach past the card's edges, further than this view goes.
    void paintCardShadow(QPainter &painter) const;
    static constexpr int shadowReach = 64;

    void loadProfileImage(const QUrl &url);
    void performLogout();

private:
    // A part of the card with its hidden look and its move, delayed from the showCard change.
    struct Part {
        QWidget *widget;
        ProfileEntrance::Look hidden;
        Spring spring;
        int delayMs;
    };
    QList<Part> parts() const;
    class Avatar;
    class Card;
    void rebuildContent();
    void setCardHovered(bool hovered);
    void setLogoutHovered(bool hovered);
    // The card's shadow at rest or hovered, blurred once per card size.
    QImage cardShadow(bool hovered) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:

    QPointer<ProfileViewModel> m_profileViewModel;
    std::function<void()> m_onClose;
    std::function<void()> m_signOut;
    QPointer<Auth0Manager> m_identity;
    RemoteImageLoader *m_images;
    bool m_showCard = false;
    bool m_isImageLoading = true;
    QImage m_cachedImage;
    bool m_cardHovered = false;
    bool m_logoutHovered = false;
    qreal m_logoutScale = 1.0; // the hover's share of the Logout button's scale
    qreal m_lift = 0;    // scale and shadow: 0 at rest, 1 hovered
    qreal m_outline = 0; // the outline's width and strength, likewise
    QVariantAnimation *m_liftAnimation = nullptr;
    QVariantAnimation *m_outlineAnimation = nullptr;
    QVariantAnimation *m_logoutAnimation = nullptr;
    mutable QImage m_restShadow;
    mutable QImage m_hoverShadow;
    mutable QSize m_shadowSize;
    Content m_content = Content::empty;
    QAbstractButton *m_closeButton = nullptr;
    Card *m_card = nullptr;
    QWidget *m_title = nullptr;
    QWidget *m_avatarGroup = nullptr;
    Avatar *m_avatar = nullptr;
    LoadingCheckmark *m_loadingMark = nullptr;
    QVBoxLayout *m_contentArea = nullptr;
    QWidget *m_contentView = nullptr;
    QWidget *m_note = nullptr;
    ProfilePillButton *m_logoutButton = nullptr;
};
