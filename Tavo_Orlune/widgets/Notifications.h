#pragma once

#include "Platform/PayloadValue.h"

#include <QString>
#include <QVariantMap>
#include <optional>

// Notifications the shared widgets post or follow; the flower's names live here because the
// flower animation below the window folders observes them.
// The values are the names on NotificationCenter; each is declared here once.
namespace WidgetsNotifications {
inline const QString FlowerKeyDoubleTap = QStringLiteral("FlowerKeyDoubleTap");
inline const QString FlowerViewWillAppear = QStringLiteral("FlowerViewWillAppear");
inline const QString FlowerViewDidDisappear = QStringLiteral("FlowerViewDidDisappear");
inline const QString searchTextDidChange = QStringLiteral("searchTextDidChange");

// "searchText": the prompt bar's text after the change, required.
struct SearchTextDidChangePayload {
    static QString name() { return searchTextDidChange; }

    QString searchText;

    QVariantMap toUserInfo() const { return {{QStringLiteral("searchText"), searchText}}; }
    static std::optional<SearchTextDidChangePayload> fromUserInfo(const QVariantMap &info)
    {
        const auto text = PayloadValue::text(info.value(QStringLiteral("searchText")));
        if (!text)
            return std::nullopt;
        return SearchTextDidChangePayload{*text};
    }
};
} // namespace WidgetsNotifications
