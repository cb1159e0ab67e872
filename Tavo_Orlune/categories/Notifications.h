#pragma once

#include "Platform/PayloadValue.h"

#include <QString>
#include <QUuid>
#include <QVariantMap>
#include <cmath>
#include <limits>
#include <optional>

// Notifications of the category columns, and the one that opens a task in a column.
// The values are the names on NotificationCenter; each is declared here once.
namespace CategoriesNotifications {
inline const QString autoExpandTask = QStringLiteral("autoExpandTask");
inline const QString focusCanvasAIOverlayWithCategory = QStringLiteral("focusCanvasAIOverlayWithCategory");
inline const QString categoryDeleted = QStringLiteral("categoryDeleted");
inline const QString canvasScrollToCategory = QStringLiteral("canvasScrollToCategory");
inline const QString canvasScrollDelta = QStringLiteral("canvasScrollDelta");
inline const QString canvasZoomToDetail = QStringLiteral("canvasZoomToDetail");

// "taskId" (the task's UUID text) and "categoryTitle", both text and required: the column of
// that title opens the task.
struct AutoExpandTaskPayload {
    static QString name() { return autoExpandTask; }

    QString taskId;
    QString categoryTitle;

    QVariantMap toUserInfo() const
    {
        return {{QStringLiteral("taskId"), taskId}, {QStringLiteral("categoryTitle"), categoryTitle}};
    }
    static std::optional<AutoExpandTaskPayload> fromUserInfo(const QVariantMap &info)
    {
        const auto taskId = PayloadValue::text(info.value(QStringLiteral("taskId")));
        const auto title = PayloadValue::text(info.value(QStringLiteral("categoryTitle")));
        if (!taskId || !title)
            return std::nullopt;
        return AutoExpandTaskPayload{*taskId, *title};
    }
};

// "categoryTitle": the column whose new task the prompt bar is to take; nothing when it is
// missing or not text.
struct FocusCanvasAIOverlayWithCategoryPayload {
    static QString name() { return focusCanvasAIOverlayWithCategory; }

    std::optional<QString> categoryTitle;

    QVariantMap toUserInfo() const
    {
        return categoryTitle ? QVariantMap{{QStringLiteral("categoryTitle"), *categoryTitle}} : QVariantMap();
    }
    static std::optional<FocusCanvasAIOverlayWithCategoryPayload> fromUserInfo(const QVariantMap &info)
    {
        return FocusCanvasAIOverlayWithCategoryPayload{PayloadValue::text(info.value(QStringLiteral("categoryTitle")))};
    }
};

// "categoryId": the deleted category's QUuid (never its text), required.
struct CategoryDeletedPayload {
    static QString name() { return categoryDeleted; }

    QUuid categoryId;

    QVariantMap toUserInfo() const { return {{QStringLiteral("categoryId"), QVariant::fromValue(categoryId)}}; }
    static std::optional<CategoryDeletedPayload> fromUserInfo(const QVariantMap &info)
    {
        const auto id = PayloadValue::uuid(info.value(QStringLiteral("categoryId")));
        if (!id)
            return std::nullopt;
        return CategoryDeletedPayload{*id};
    }
};

// "x" and "y", numbers, required; "dx" and "dy", numbers, 0 when missing or not numbers. A
// shift of 0 is left out and a whole one goes as an integer: the column posts "dy" 250 alone.
struct CanvasScrollToCategoryPayload {
    static QString name() { return canvasScrollToCategory; }

    qreal x = 0, y = 0, dx = 0, dy = 0;

    QVariantMap toUserInfo() const
    {
        QVariantMap info{{QStringLiteral("x"), x}, {QStringLiteral("y"), y}};
        insertShift(info, QStringLiteral("dx"), dx);
        insertShift(info, QStringLiteral("dy"), dy);
        return info;
    }
    static void insertShift(QVariantMap &info, const QString &key, qreal value)
    {
        if (value == 0)
            return;
        const bool whole = std::trunc(value) == value && std::abs(value) <= std::numeric_limits<int>::max();
        info.insert(key, whole ? QVariant(int(value)) : QVariant(value));
    }
    static std::optional<CanvasScrollToCategoryPayload> fromUserInfo(const QVariantMap &info)
    {
        const auto x = PayloadValue::number(info.value(QStringLiteral("x")));
        const auto y = PayloadValue::number(info.value(QStringLiteral("y")));
        if (!x || !y)
            return std::nullopt;
        return CanvasScrollToCategoryPayload{*x, *y, PayloadValue::number(info.value(QStringLiteral("dx"))).value_or(0),
                                             PayloadValue::number(info.value(QStringLiteral("dy"))).value_or(0)};
    }
};

// "dx" and "dy", numbers, both required.
struct CanvasScrollDeltaPayload {
    static QString name() { return canvasScrollDelta; }

    qreal dx = 0, dy = 0;

    QVariantMap toUserInfo() const { return {{QStringLiteral("dx"), dx}, {QStringLiteral("dy"), dy}}; }
    static std::optional<CanvasScrollDeltaPayload> fromUserInfo(const QVariantMap &info)
    {
        const auto dx = PayloadValue::number(info.value(QStringLiteral("dx")));
        const auto dy = PayloadValue::number(info.value(QStringLiteral("dy")));
        if (!dx || !dy)
            return std::nullopt;
        return CanvasScrollDeltaPayload{*dx, *dy};
    }
};
} // namespace CategoriesNotifications
