#pragma once

#include <QString>

// Notifications of the task workspace.
// The values are the names on NotificationCenter; each is declared here once.
namespace WorkspaceNotifications {
inline const QString resetToHome = QStringLiteral("resetToHome");
} // namespace WorkspaceNotifications
