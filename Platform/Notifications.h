#pragma once

#include "Platform/PayloadValue.h"

#include <QString>
#include <QVariantMap>
#include <optional>

// The tool runtime's start-up events (posted by Controller/mcp), which analytics counts; declared
// here because analytics builds on Platform alone.
// The values are the names on NotificationCenter; each is declared here once.
namespace PlatformNotifications {
inline const QString MCPClientInitEvent = QStringLiteral("MCPClientInitEvent");
inline const QString MCPConfigReloadEvent = QStringLiteral("MCPConfigReloadEvent");

// Both events carry "event" (what happened: "attempted", "succeeded", "failed") and
// "client_name", both text and required, and "error_message" only when there is one.
template <const QString *Name>
struct MCPLifecyclePayload {
    static QString name() { return *Name; }

    QString event;
    QString clientName;
    QVariant errorMessage; // invalid when there is none; passed on whatever its kind

    QVariantMap toUserInfo() const
    {
        QVariantMap info{{QStringLiteral("event"), event}, {QStringLiteral("client_name"), clientName}};
        if (errorMessage.isValid())
            info.insert(QStringLiteral("error_message"), errorMessage);
        return info;
    }
    static std::optional<MCPLifecyclePayload> fromUserInfo(const QVariantMap &info)
    {
        const auto event = PayloadValue::text(info.value(QStringLiteral("event")));
        const auto clientName = PayloadValue::text(info.value(QStringLiteral("client_name")));
        if (!event || !clientName)
            return std::nullopt;
        return MCPLifecyclePayload{*event, *clientName, info.value(QStringLiteral("error_message"))};
    }
};
using MCPClientInitEventPayload = MCPLifecyclePayload<&MCPClientInitEvent>;
using MCPConfigReloadEventPayload = MCPLifecyclePayload<&MCPConfigReloadEvent>;
} // namespace PlatformNotifications
