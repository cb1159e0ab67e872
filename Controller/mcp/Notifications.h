#pragma once

#include <QString>

// Notifications of the tool runtime, and the one it follows from the integration store.
// The values are the names on NotificationCenter; each is declared here once.
namespace McpNotifications {
inline const QString MCPClientToolsDiscovered = QStringLiteral("MCPClientToolsDiscovered");
inline const QString MCPConfigChanged = QStringLiteral("MCPConfigChanged");
} // namespace McpNotifications
