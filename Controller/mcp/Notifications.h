#pragma once

#include "Platform/PayloadValue.h"

#include <QString>
#include <QVariantMap>
#include <optional>

// Notifications of the tool runtime, and the one it follows from the integration store.
// The values are the names on NotificationCenter; each is declared here once.
namespace McpNotifications {
inline const QString MCPClientToolsDiscovered = QStringLiteral("MCPClientToolsDiscovered");
inline const QString MCPConfigChanged = QStringLiteral("MCPConfigChanged");

// A client started on demand has listed its tools: "clientName", text, required.
struct MCPClientToolsDiscoveredPayload {
    static QString name() { return MCPClientToolsDiscovered; }

    QString clientName;

    QVariantMap toUserInfo() const { return {{QStringLiteral("clientName"), clientName}}; }
    static std::optional<MCPClientToolsDiscoveredPayload> fromUserInfo(const QVariantMap &info)
    {
        const auto clientName = PayloadValue::text(info.value(QStringLiteral("clientName")));
        if (!clientName)
            return std::nullopt;
        return MCPClientToolsDiscoveredPayload{*clientName};
    }
};
} // namespace McpNotifications
