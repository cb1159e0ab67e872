#pragma once

#include <QString>

// Notifications of the recorder and the transcript panel.
// The values are the names on NotificationCenter; each is declared here once.
namespace VoiceNotifications {
inline const QString TranscriptionCompleted = QStringLiteral("TranscriptionCompleted");
inline const QString TranscriptViewWillAppear = QStringLiteral("TranscriptViewWillAppear");
inline const QString TranscriptViewDidDisappear = QStringLiteral("TranscriptViewDidDisappear");
inline const QString transcriptHeightChanged = QStringLiteral("transcriptHeightChanged");
} // namespace VoiceNotifications
