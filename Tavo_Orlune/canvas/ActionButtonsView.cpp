/*
 * Builds a transparent, margin-free row of two vertically centred widgets: the profile picture,
 * which runs onShowProfile, and a 56-pixel circle button that posts the canvas store overlay
 * notification.
 */
#include "canvas/ActionButtonsView.h"
#include "canvas/ProfilePictureView.h"
#include "theme/CircleButton.h"
#include "theme/Sizes.h"
#include "Platform/NotificationCenter.h"
#include "canvas/Notifications.h"

#include <QHBoxLayout>

ActionButtonsView::ActionButtonsView(std::function<void()> onShowProfile, Auth0Manager *identity, RemoteImageLoader *images,
                                     QWidget *parent)
    : QWidget(parent)
{
    // Translucent, so the canvas behind shows between and around the buttons.
    setAttribute(Qt::WA_TranslucentBackground);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(int(Sizes::spacingXL));
    // onShowProfile moves into the picture view; this view keeps no copy.
    m_profilePicture = new ProfilePictureView(std::move(onShowProfile), identity, images, this);
    m_appStoreButton = new CircleButton(QStringLiteral("btn_appstore"), nullptr, QStringLiteral("App Store"), 56, [] {
        NotificationCenter::defaultCenter().post(CanvasNotifications::showCanvasAppStoreOverlay);
    }, this);
    m_appStoreButton->setObjectName(QStringLiteral("appStoreButton"));
    row->addWidget(m_profilePicture, 0, Qt::AlignVCenter);
    row->addWidget(m_appStoreButton, 0, Qt::AlignVCenter);
}
