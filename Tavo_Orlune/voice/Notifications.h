#pragma once

#include "Platform/PayloadValue.h"

#include <QRect>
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
inline const QString canvasPromptBarPlaced = QStringLiteral("canvasPromptBarPlaced");
// Asks the canvas prompt bar to say again, at once, where it stands (canvasPromptBarPlaced).
inline const QString canvasPromptBarPlacementRequested = QStringLiteral("canvasPromptBarPlacementRequested");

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

// Where the canvas prompt bar stands on screen when raised: "x", "y", "width", "height",
// numbers, in global coordinates, all required; a rectangle without size while the bar is not
// shown. The transcript panel keeps above it.
struct CanvasPromptBarPlacedPayload {
    static QString name() { return canvasPromptBarPlaced; }

    QRect frame;

    QVariantMap toUserInfo() const
    {
        return {{QStringLiteral("x"), frame.x()},
                {QStringLiteral("y"), frame.y()},
                {QStringLiteral("width"), frame.width()},
                {QStringLiteral("height"), frame.height()}};
    }
    static std::optional<CanvasPromptBarPlacedPayload> fromUserInfo(const QVariantMap &info)
    {
        const auto x = PayloadValue::number(info.value(QStringLiteral("x")));
        const auto y = PayloadValue::number(info.value(QStringLiteral("y")));
        const auto w = PayloadValue::number(info.value(QStringLiteral("width")));
        const auto h = PayloadValue::number(info.value(QStringLiteral("height")));
        if (!x || !y || !w || !h)
            return std::nullopt;
        return CanvasPromptBarPlacedPayload{QRectF(*x, *y, *w, *h).toRect()};
    }
};
} // namespace VoiceNotifications
