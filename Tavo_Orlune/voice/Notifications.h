#pragma once

#include "Platform/PayloadValue.h"

#include <QString>
#include <QVariantMap>
#include <optional>

// Notifications of the recorder and the transcript panel.
// The values are the names on NotificationCenter; each is declared here once.
namespace VoiceNotifications {
inline const QString TranscriptionCompleted = QStringLiteral("TranscriptionCompleted");
inline const QString TranscriptViewWillAppear = QStringLiteral("TranscriptViewWillAppear");
inline const QString TranscriptViewDidDisappear = QStringLiteral("TranscriptViewDidDisappear");
inline const QString transcriptHeightChanged = QStringLiteral("transcriptHeightChanged");

// "source": who asked for the recording ("FlowerWindow", "ChatWindow" …); nothing when it is
// missing or not text.
struct TranscriptionCompletedPayload {
    static QString name() { return TranscriptionCompleted; }

    std::optional<QString> source;

    QVariantMap toUserInfo() const { return source ? QVariantMap{{QStringLiteral("source"), *source}} : QVariantMap(); }
    static std::optional<TranscriptionCompletedPayload> fromUserInfo(const QVariantMap &info)
    {
        return TranscriptionCompletedPayload{PayloadValue::text(info.value(QStringLiteral("source")))};
    }
};
} // namespace VoiceNotifications
