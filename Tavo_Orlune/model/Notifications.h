#pragma once

#include <QString>

// Notifications of the model's services.
// The values are the names on NotificationCenter; each is declared here once.
namespace ModelNotifications {
inline const QString TaskAppsUpdated = QStringLiteral("TaskAppsUpdated");
} // namespace ModelNotifications
