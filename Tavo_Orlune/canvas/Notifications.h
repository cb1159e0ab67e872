#pragma once

#include <QString>

// Notifications of the canvas and its welcome screen.
// The values are the names on NotificationCenter; each is declared here once.
namespace CanvasNotifications {
inline const QString focusCanvasAIOverlay = QStringLiteral("focusCanvasAIOverlay");
inline const QString canvasGeneralClick = QStringLiteral("canvasGeneralClick");
inline const QString canvasInsertSearchText = QStringLiteral("canvasInsertSearchText");
inline const QString showCanvasAppStoreOverlay = QStringLiteral("showCanvasAppStoreOverlay");
inline const QString showCanvasProfileOverlay = QStringLiteral("showCanvasProfileOverlay");
} // namespace CanvasNotifications
