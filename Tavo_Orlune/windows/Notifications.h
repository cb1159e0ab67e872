/*
 * Names each window notification once as a string constant and gives the three task notifications
 * a typed payload that turns into a user-info map and back. The payload template takes the address
 * of a name constant, so each alias is its own type that knows its notification's name through
 * name(). All three still share one taskId field and one encoding.
 */
#pragma once

#include "Platform/PayloadValue.h"

#include <QString>
#include <QVariantMap>
#include <optional>

// Notifications of the windows (panel, flower, canvas) and the requests they follow.
// The values are the names on NotificationCenter; each is declared here once.
namespace WindowsNotifications {
// The string value, capitals included, is the name matched on the notification center, so posters
// and observers must both use these constants for a match.
inline const QString togglePanelVisibility = QStringLiteral("togglePanelVisibility");
inline const QString togglePanelVisibilityForCanvas = QStringLiteral("togglePanelVisibilityForCanvas");
inline const QString toggleCanvasWindow = QStringLiteral("toggleCanvasWindow");
inline const QString showCanvasWindowFromPanel = QStringLiteral("showCanvasWindowFromPanel");
inline const QString toggleTranscriptWindow = QStringLiteral("toggleTranscriptWindow");
inline const QString panelSizeShouldUpdate = QStringLiteral("panelSizeShouldUpdate");
inline const QString openChatForTask = QStringLiteral("openChatForTask");
inline const QString PanelViewWillAppear = QStringLiteral("PanelViewWillAppear");
inline const QString PanelViewDidDisappear = QStringLiteral("PanelViewDidDisappear");
inline const QString taskCreated = QStringLiteral("taskCreated");
inline const QString taskDeleted = QStringLiteral("taskDeleted");
inline const QString showCanvasWindow = QStringLiteral("showCanvasWindow");
inline const QString toggleTranscriptWindowFromFlower = QStringLiteral("toggleTranscriptWindowFromFlower");
inline const QString startFlowerRecording = QStringLiteral("startFlowerRecording");
inline const QString stopFlowerRecording = QStringLiteral("stopFlowerRecording");
inline const QString FlowerRecordingDidEnd = QStringLiteral("FlowerRecordingDidEnd");
inline const QString EnhancedCanvasViewWillAppear = QStringLiteral("EnhancedCanvasViewWillAppear");
inline const QString EnhancedCanvasViewDidAppear = QStringLiteral("EnhancedCanvasViewDidAppear");
inline const QString EnhancedCanvasViewDidDisappear = QStringLiteral("EnhancedCanvasViewDidDisappear");
inline const QString canvasWindowDidEnterFullScreen = QStringLiteral("canvasWindowDidEnterFullScreen");

// "taskId": a task's UUID text, required.
template <const QString *Name>
struct TaskIdPayload {
    static QString name() { return *Name; }

    QString taskId;

    // The map holds the single key taskId, the same key fromUserInfo reads back.
    QVariantMap toUserInfo() const { return {{QStringLiteral("taskId"), taskId}}; }
    static std::optional<TaskIdPayload> fromUserInfo(const QVariantMap &info)
    {
        const auto taskId = PayloadValue::text(info.value(QStringLiteral("taskId")));
        // Whatever PayloadValue::text rejects gives no payload at all; the text is not checked
        // here to be a valid UUID.
        if (!taskId)
            return std::nullopt;
        return TaskIdPayload{*taskId};
    }
};
using OpenChatForTaskPayload = TaskIdPayload<&openChatForTask>;
using TaskCreatedPayload = TaskIdPayload<&taskCreated>;
using TaskDeletedPayload = TaskIdPayload<&taskDeleted>;
} // namespace WindowsNotifications
