#pragma once

#include <QString>

// Notifications of the keyboard monitor and the coordinator.
// The values are the names on NotificationCenter; each is declared here once.
namespace ShellNotifications {
inline const QString PanelKeyDoubleTap = QStringLiteral("PanelKeyDoubleTap");
inline const QString commandKeyDoubleTapped = QStringLiteral("commandKeyDoubleTapped");
inline const QString TranscriptKeyDoubleTap = QStringLiteral("TranscriptKeyDoubleTap");
inline const QString showFloatingPanel = QStringLiteral("showFloatingPanel");
} // namespace ShellNotifications
