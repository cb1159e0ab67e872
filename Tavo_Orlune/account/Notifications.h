#pragma once

#include <QString>

// Notifications of the signed-in identity.
// The values are the names on NotificationCenter; each is declared here once.
namespace AccountNotifications {
inline const QString logoutCompleted = QStringLiteral("logoutCompleted");
} // namespace AccountNotifications
