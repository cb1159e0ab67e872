#pragma once
// Small helpers shared by the coordinator (MainViewModel) and its parts (ChatRoad, WindowRouter);
// include only from those.
#include "analytics/AnalyticsService.h"
#include "Platform/NotificationCenter.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace CoordinatorHelpers {
inline QVariantMap sourceMap(const QString &caller) { return {{QStringLiteral("source"), caller}}; }

inline AnalyticsService &analytics() { return AnalyticsService::instance(); }

inline void post(const QString &name)
{
    NotificationCenter::defaultCenter().post(name);
}
}
