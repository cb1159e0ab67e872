#pragma once

#include <QString>

// Notifications of the nebula backgrounds.
// The values are the names on NotificationCenter; each is declared here once.
namespace ThemeNotifications {
inline const QString NebulaAnimationFinished = QStringLiteral("NebulaAnimationFinished");
inline const QString CanvasNebulaAnimationFinished = QStringLiteral("CanvasNebulaAnimationFinished");
} // namespace ThemeNotifications
