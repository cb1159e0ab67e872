#pragma once

#include <QString>

// Notifications of the chat, and the one that resets every microphone mode.
// The values are the names on NotificationCenter; each is declared here once.
namespace ChatNotifications {
inline const QString ChatWindowWillClose = QStringLiteral("ChatWindowWillClose");
inline const QString resetMicrophoneMode = QStringLiteral("resetMicrophoneMode");
} // namespace ChatNotifications
