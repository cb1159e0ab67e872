#pragma once

#include <QString>

// The tool runtime's start-up events (posted by Controller/mcp), which analytics counts; declared
// here because analytics builds on Platform alone.
// The values are the names on NotificationCenter; each is declared here once.
namespace PlatformNotifications {
inline const QString MCPClientInitEvent = QStringLiteral("MCPClientInitEvent");
inline const QString MCPConfigReloadEvent = QStringLiteral("MCPConfigReloadEvent");
} // namespace PlatformNotifications
