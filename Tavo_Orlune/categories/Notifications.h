#pragma once

#include <QString>

// Notifications of the category columns, and the one that opens a task in a column.
// The values are the names on NotificationCenter; each is declared here once.
namespace CategoriesNotifications {
inline const QString autoExpandTask = QStringLiteral("autoExpandTask");
inline const QString focusCanvasAIOverlayWithCategory = QStringLiteral("focusCanvasAIOverlayWithCategory");
inline const QString categoryDeleted = QStringLiteral("categoryDeleted");
inline const QString canvasScrollToCategory = QStringLiteral("canvasScrollToCategory");
inline const QString canvasScrollDelta = QStringLiteral("canvasScrollDelta");
inline const QString canvasZoomToDetail = QStringLiteral("canvasZoomToDetail");
} // namespace CategoriesNotifications
