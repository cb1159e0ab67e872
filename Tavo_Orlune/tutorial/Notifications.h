#pragma once

#include <QString>

// Notifications of the canvas help button.
// The values are the names on NotificationCenter; each is declared here once.
namespace TutorialNotifications {
inline const QString showTutorialOverlay = QStringLiteral("showTutorialOverlay");
inline const QString triggerHelpButtonBounce = QStringLiteral("triggerHelpButtonBounce");
} // namespace TutorialNotifications
