// Store figures: bulk chat inserts, task and chat fetches, and the streaming answer that is
// rewritten and autosaved as it grows.
#include "Platform/Store/ModelContext.h"
#include "model/AIStepTransformer.h"
#include "model/ChatMessageData.h"
#include "model/SharedModelContainer.h"
#include "model/TaskData.h"
#include "Platform/ProcessServices.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

namespace {

// Builds an unsaved, idle task with a fresh UUID named "Task i" and the given creation time. The
// caller inserts it into a context.
TaskData *newTask(int i, const QDateTime &at)
{
    return new TaskData(QUuid::createUuid(), QStringLiteral("Task %1").arg(i), std::nullopt, std::nullopt, at, false,
                        std::nullopt, std::nullopt, StreamStatus::Idle, false);
}

// The label is left-aligned in 58 columns and the value right-aligned. stdout is flushed so each
// figure shows as soon as it is measured, even if a later step hangs.
void print(const char *what, double ms, const QString &extra = {})
{
    std::printf("%-58s %10.1f ms %s\n", what, ms, qPrintable(extra));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    // No composition root here: process-wide services are made on first use.
    ProcessServices::useDefaults();
    QCoreApplication app(argc, argv);
    // The store file lives in a temporary folder that is removed when main returns, so every run
    // starts empty.
    QTemporaryDir dir;
    // Registered before the container is built and before any message is saved.
    AIStepTransformer::registerTransformer();
    ModelConfiguration configuration;
    configuration.filePath = dir.filePath(QStringLiteral("bench.store"));
    ModelContainer store(ModelStore::schema(), configuration);
    // Fixed base time: message i is stamped t0 + i seconds, and task i is created at t0 + i
    // seconds.
    const QDateTime t0(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);

    // 100000 messages over 1000 tasks is 100 per task. Saving every 1000 messages makes 100 saves
    // inside the timed loop.
    constexpr int kTasks = 1000, kMessages = 100000, kBatch = 1000;
    QUuid bigTaskId;
    {
        ModelContext ctx(&store);
        QList<TaskData *> tasks;
        for (int i = 0; i < kTasks; ++i) {
            tasks << newTask(i, t0.addSecs(i));
            ctx.insert(tasks.last());
        }
        // The tasks are saved before the timer starts, so the insert figure covers only the
        // messages.
        ctx.save();
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < kMessages; ++i) {
            // Round robin: message i goes to task i % 1000.
            TaskData *task = tasks[i % kTasks];
            ChatMessageData::withUserTextMessage(QStringLiteral("user"), QStringLiteral("Message %1 with a few words of text").arg(i), t0.addSecs(i), task);
            if ((i + 1) % kBatch == 0)
                ctx.save();
        }
        print("insert 100000 chat messages over 1000 tasks (batches of 1000)", timer.nsecsElapsed() / 1e6,
              QStringLiteral("(%1 us per message)").arg(timer.nsecsElapsed() / 1e3 / kMessages, 0, 'f', 1));

        // The extra task's 500 messages are stamped from t0 + 500 down to t0 + 1, in reverse order
        // of insertion, so a fetch sorted by timestamp cannot simply return them in insertion
        // order.
        TaskData *big = newTask(kTasks, t0);
        ctx.insert(big);
        for (int i = 0; i < 500; ++i)
            ChatMessageData::withUserTextMessage(QStringLiteral("user"), QStringLiteral("Long chat %1").arg(i), t0.addSecs(500 - i), big);
        ctx.save();
        // Only the id outlives this block; the blocks below open fresh contexts, so their fetches
        // read from the store.
        bigTaskId = big->id();
    }

    {
        ModelContext ctx(&store);
        QElapsedTimer timer;
        timer.start();
        // Expects 1001 tasks: the 1000 round-robin tasks plus the big one.
        const QList<TaskData *> tasks = ctx.fetch<TaskData>({}, {{QStringLiteral("createdAt"), false}});
        print("fetch all tasks (fresh context)", timer.nsecsElapsed() / 1e6, QStringLiteral("(%1 tasks)").arg(tasks.size()));

        // A limit of 1 fetches the one task with the saved id; first() assumes that task exists.
        TaskData *big = ctx.fetch<TaskData>(Predicate::equal(QStringLiteral("id"), bigTaskId), {}, 1).first();
        timer.restart();
        const QList<ChatMessageData *> chat = ctx.fetch<ChatMessageData>(Predicate::equal(QStringLiteral("task"), big), {{QStringLiteral("timestamp"), true}});
        print("fetch one task's messages sorted by timestamp", timer.nsecsElapsed() / 1e6, QStringLiteral("(%1 messages)").arg(chat.size()));
        // The identical fetch again, in the same context, measures the cost once the rows are
        // already loaded.
        timer.restart();
        ctx.fetch<ChatMessageData>(Predicate::equal(QStringLiteral("task"), big), {{QStringLiteral("timestamp"), true}});
        print("  the same fetch again (rows already loaded)", timer.nsecsElapsed() / 1e6);
    }

    {
        // A streaming answer: 1000 chunks of 200 bytes, each followed by the coalesced autosave.
        ModelContext ctx(&store);
        // With autosave on, each change schedules a save that runs on a later turn of the event
        // loop.
        ctx.setAutosaveEnabled(true);
        TaskData *task = ctx.fetch<TaskData>(Predicate::equal(QStringLiteral("id"), bigTaskId), {}, 1).first();
        ChatMessageData *answer = ChatMessageData::withAiActionTitle(QStringLiteral("ai"), std::nullopt, AIReplyStatus::InProgress, std::nullopt, t0, task);
        ctx.save();
        // Each chunk is 200 characters (199 letters and a newline), so after 1000 chunks the
        // answer holds 200000 characters.
        const QString chunk = QString(199, QLatin1Char('a')) + QLatin1Char('\n');
        QString text;
        QElapsedTimer timer, step;
        double firstTenth = 0, lastTenth = 0;
        timer.start();
        for (int i = 0; i < 1000; ++i) {
            step.start();
            text += chunk;
            // The whole text so far is set each time, so the cost of each rewrite can grow with
            // the answer's size.
            answer->setAiFinalReplyText(text);
            QCoreApplication::processEvents(); // the autosave runs on this turn
            const double us = step.nsecsElapsed() / 1e3;
            // Steps 0 to 99 cover answers of 200 to 20000 characters; steps 900 to 999 cover
            // 180200 to 200000.
            if (i < 100)
                firstTenth += us;
            else if (i >= 900)
                lastTenth += us;
        }
        // Changes still pending here mean the last autosave did not run within the loop.
        if (ctx.hasChanges())
            std::printf("autosave did not keep up\n");
        print("rewrite a growing answer to 200 KB, 1000 autosaves", timer.nsecsElapsed() / 1e6);
        std::printf("  per rewrite: %.1f us at 0-20 KB, %.1f us at 180-200 KB (size ratio 19; linear cost gives about that ratio)\n",
                    firstTenth / 100, lastTenth / 100);
        // The mean microseconds per rewrite in the last tenth, divided by 190, about the middle of
        // that tenth's 180 to 200 KB range.
        std::printf("  per KB of answer at 180-200 KB: %.2f us\n", lastTenth / 100 / 190.0);
    }
    return 0;
}
