#pragma once

#include <QString>

// Notifications of the welcome screen and the task workspace.
// The values are the names on NotificationCenter; each is declared here once.
namespace WorkspaceNotifications {
inline const QString canvasInsertSearchText = QStringLiteral("canvasInsertSearchText");
inline const QString showCanvasAppStoreOverlay = QStringLiteral("showCanvasAppStoreOverlay");
inline const QString showCanvasProfileOverlay = QStringLiteral("showCanvasProfileOverlay");
inline const QString resetToHome = QStringLiteral("resetToHome");
} // namespace WorkspaceNotifications
