#pragma once

#include <QString>

// Notifications the shared widgets post or follow; the flower's names live here because the
// flower animation below the window folders observes them.
// The values are the names on NotificationCenter; each is declared here once.
namespace WidgetsNotifications {
inline const QString FlowerKeyDoubleTap = QStringLiteral("FlowerKeyDoubleTap");
inline const QString FlowerViewWillAppear = QStringLiteral("FlowerViewWillAppear");
inline const QString FlowerViewDidDisappear = QStringLiteral("FlowerViewDidDisappear");
inline const QString searchTextDidChange = QStringLiteral("searchTextDidChange");
} // namespace WidgetsNotifications
