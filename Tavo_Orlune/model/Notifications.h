#pragma once

#include "Platform/PayloadValue.h"

#include <QString>
#include <QVariantMap>
#include <optional>

// Notifications of the model's services.
// The values are the names on NotificationCenter; each is declared here once.
namespace ModelNotifications {
inline const QString TaskAppsUpdated = QStringLiteral("TaskAppsUpdated");

// "taskId" (the task's UUID text) and "appCount" (how many apps it has now), both required.
struct TaskAppsUpdatedPayload {
    static QString name() { return TaskAppsUpdated; }

    QString taskId;
    int appCount = 0;

    QVariantMap toUserInfo() const { return {{QStringLiteral("taskId"), taskId}, {QStringLiteral("appCount"), appCount}}; }
    static std::optional<TaskAppsUpdatedPayload> fromUserInfo(const QVariantMap &info)
    {
        const auto taskId = PayloadValue::text(info.value(QStringLiteral("taskId")));
        const auto appCount = PayloadValue::number(info.value(QStringLiteral("appCount")));
        if (!taskId || !appCount)
            return std::nullopt;
        return TaskAppsUpdatedPayload{*taskId, int(*appCount)};
    }
};
} // namespace ModelNotifications
