#pragma once
// What the canvas benchmarks share: the store they open (columns side by side, each with its
// tasks), their start and their measures.
#include "canvas/EnhancedCanvasView.h"
#include "canvas/EnhancedCanvasViewController.h"
#include "model/CategoryData.h"
#include "model/TaskData.h"
#include "Platform/Store/ModelContext.h"

#include "model/AIStepTransformer.h"
#include "Platform/Log.h"

#include <QDateTime>
#include <QEvent>
#include <QObject>
#include <QUuid>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

namespace CanvasBench {
constexpr int cardsPerColumn = 20;

// Counts paint events of the widgets it watches (installed on the application: all of them).
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// The store as a user with many categories has it: columns side by side at the canvas's
// spacing, each with its tasks, oldest first. Answers the first column's first task.
inline TaskData *seedStore(ModelContext *context, int columns)
{
    TaskData *first = nullptr;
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
            first = first ? first : task;
        }
    }
    context->save();
    return first;
}

inline int shownColumns(const EnhancedCanvasView *canvas)
{
    int n = 0;
    for (const CanvasComponentPtr &c : canvas->components())
        n += c->type().isCategoryView() ? 1 : 0;
    return n;
}

// Before the application object: offscreen unless a display is set.
inline void offscreenUnlessDisplay()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// After it: a quiet log and the store's value types.
inline void quietStart()
{
    Log::setSink([](const QString &) {});
    AIStepTransformer::registerTransformer();
}

inline double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

inline double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * (v.size() - 1) + 0.5))];
}
// One row of a two-column table of figures, with its bar.
inline void printRow(int nameWidth, const char *name, double a, double b, const char *bar)
{
    std::printf("  %-*s %12.2f %12.2f   %s\n", nameWidth, name, a, b, bar);
}
}
