#pragma once

#include <QString>

// Notifications of the canvas.
// The values are the names on NotificationCenter; each is declared here once.
namespace CanvasNotifications {
inline const QString focusCanvasAIOverlay = QStringLiteral("focusCanvasAIOverlay");
inline const QString canvasGeneralClick = QStringLiteral("canvasGeneralClick");
} // namespace CanvasNotifications
