#pragma once
// The store the canvas benchmarks open: columns side by side, each with its tasks.
#include "canvas/EnhancedCanvasView.h"
#include "model/CategoryData.h"
#include "model/TaskData.h"
#include "Platform/Store/ModelContext.h"

#include <QDateTime>
#include <QUuid>

namespace CanvasBenchStore {
constexpr int cardsPerColumn = 20;

// The store as a user with many categories has it: columns side by side at the canvas's
// spacing, each with its tasks, oldest first.
inline void seedStore(ModelContext *context, int columns)
{
    const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-1);
    for (int c = 0; c < columns; ++c) {
        auto *category = new CategoryData(QUuid::createUuid(), QStringLiteral("Column %1").arg(c + 1), start.addSecs(c), 60 + 2180 * c, 1540);
        context->insert(category);
        for (int t = 0; t < cardsPerColumn; ++t) {
            auto *task = new TaskData(QUuid::createUuid(), QStringLiteral("Task %1.%2").arg(c + 1).arg(t + 1),
                                      QStringLiteral("What the task found, in a line or two of summary text."), std::nullopt,
                                      start.addSecs(c * 100 + t), false, std::nullopt, std::nullopt, StreamStatus::Idle, std::nullopt);
            context->insert(task);
            task->setCategory(category);
        }
    }
    context->save();
}

inline int shownColumns(const EnhancedCanvasView *canvas)
{
    int n = 0;
    for (const NSCanvasComponentPtr &c : canvas->components())
        n += c->type().isCategoryView() ? 1 : 0;
    return n;
}

}
