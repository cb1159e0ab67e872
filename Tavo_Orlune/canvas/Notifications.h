#pragma once

#include "Platform/PayloadValue.h"

#include <QString>
#include <QVariant>
#include <optional>

// Notifications of the canvas and its welcome screen.
// The values are the names on NotificationCenter; each is declared here once.
namespace CanvasNotifications {
inline const QString focusCanvasAIOverlay = QStringLiteral("focusCanvasAIOverlay");
inline const QString canvasGeneralClick = QStringLiteral("canvasGeneralClick");
inline const QString canvasInsertSearchText = QStringLiteral("canvasInsertSearchText");
inline const QString showCanvasAppStoreOverlay = QStringLiteral("showCanvasAppStoreOverlay");
inline const QString showCanvasProfileOverlay = QStringLiteral("showCanvasProfileOverlay");

// A sample prompt's text for the prompt bar, carried as the notification's object; nothing
// when the object is not text (the bar then only shows itself).
struct CanvasInsertSearchTextPayload {
    static QString name() { return canvasInsertSearchText; }

    std::optional<QString> text;

    QVariant toObject() const { return text ? QVariant(*text) : QVariant(); }
    static std::optional<CanvasInsertSearchTextPayload> fromObject(const QVariant &object)
    {
        return CanvasInsertSearchTextPayload{PayloadValue::text(object)};
    }
};
} // namespace CanvasNotifications
