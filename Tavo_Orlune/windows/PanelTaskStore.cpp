/*
 * Lists stored tasks through a live fetch sorted on createdAt, finds a task by id either in that
 * list or by a direct store fetch, and creates or deletes tasks. Each change is saved at once, and
 * taskCreated or taskDeleted is posted only after the save succeeds. tasksChanged is re-emitted
 * whenever the fetch's results change.
 */
#include "windows/PanelTaskStore.h"
#include "Platform/Log.h"
#include "Platform/NotificationCenter.h"
#include "Platform/Scheduler.h"
#include "Platform/Store/FetchedResults.h"
#include "Platform/Store/ModelContext.h"
#include "Platform/UuidText.h"
#include "chat/ChatCoordinator.h"
#include "model/CategoryData.h"
#include "model/TaskData.h"
#include "windows/Notifications.h"

PanelTaskStore::PanelTaskStore(ModelContext *context, ChatCoordinator *coordinator, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_coordinator(coordinator)
    , m_tasks(new FetchedResults(context, FetchDescriptor::of<TaskData>({}, {{QStringLiteral("createdAt"), false}}), this))
{
    connect(m_tasks, &FetchedResults::resultsChanged, this, &PanelTaskStore::tasksChanged);
}

QList<TaskData *> PanelTaskStore::tasks() const
{
    QList<TaskData *> out;
    // Objects marked deleted but still in the results are skipped.
    for (TaskData *t : m_tasks->results<TaskData>())
        if (!t->isDeleted())
            out.append(t);
    return out;
}

TaskData *PanelTaskStore::listedTask(const QString &taskId) const
{
    // Compares text forms, so taskId must match UuidText::toText's spelling exactly.
    for (TaskData *t : tasks())
        if (UuidText::toText(t->id()) == taskId)
            return t;
    return nullptr;
}

TaskData *PanelTaskStore::storedTask(const QString &taskId, int attempt) const
{
    const std::optional<QUuid> uuid = UuidText::parse(taskId);
    // Unparseable text or no context gives null without touching the store.
    if (!uuid || !m_context)
        return nullptr;
    try {
        // attempt only labels the log line; a fetch error counts as not found, and with several
        // matches the first wins.
        const QList<TaskData *> found = m_context->fetch<TaskData>(Predicate::equal(QStringLiteral("id"), *uuid));
        if (!found.isEmpty())
            return found.first();
    } catch (const StoreError &error) {
        Log::line(QStringLiteral("🔴 Error fetching task (attempt %1): ").arg(attempt) + error.localizedDescription());
    }
    return nullptr;
}

TaskData *PanelTaskStore::createTask()
{
    if (!m_context)
        return nullptr;
    // Numbered from the listed count: with 3 tasks the new one is New Task 4, so after a deletion
    // a number can repeat.
    const QString title = QStringLiteral("New Task %1").arg(tasks().size() + 1);
    auto *task = new TaskData(QUuid::createUuid(), title, std::nullopt, std::nullopt, Scheduler::instance().now(), false,
                              std::nullopt, std::nullopt, StreamStatus::Idle, false);
    task->setProgress(0.1);
    m_context->insert(task);
    try {
        // A failed or empty lookup leaves the task without a category; it is still saved.
        const QList<CategoryData *> found = m_context->fetch<CategoryData>(Predicate::equal(QStringLiteral("title"), QStringLiteral("All Tasks")));
        if (!found.isEmpty())
            task->setCategory(found.first()); // also lists the task in the category's tasks
        else
            Log::line(QStringLiteral("⚠️ All Tasks category not found, task will be created without category"));
    } catch (const StoreError &error) {
        Log::line(QStringLiteral("❌ Error finding All Tasks category: ") + error.localizedDescription());
    }
    try {
        m_context->save();
    } catch (const StoreError &error) {
        Log::line(QStringLiteral("Error saving new task: ") + error.localizedDescription());
        // The task stays inserted and is returned, but no taskCreated is posted.
        return task;
    }
    // Only logs what the saved task's category is; the result does not change what is returned.
    if (CategoryData *category = task->category())
        Log::line(QStringLiteral("✅ Verified: Task '") + title + QStringLiteral("' still has category '") + category->title()
                  + QStringLiteral("' after save"));
    else
        Log::line(QStringLiteral("❌ ERROR: Task category became null after save - relationship corruption detected"));
    NotificationCenter::defaultCenter().post(WindowsNotifications::TaskCreatedPayload{UuidText::toText(task->id())});
    return task;
}

bool PanelTaskStore::deleteTask(TaskData *task)
{
    if (!task || !m_context)
        return false;
    // Taken before removal so the notification can still carry the id.
    const QString taskId = UuidText::toText(task->id());
    // An answer still streaming into the task is stopped first (its query cancelled), so the
    // stream never writes into a deleted task.
    if (task->streamStatus() == StreamStatus::Streaming && m_coordinator)
        m_coordinator->stopStreaming(task);
    m_context->remove(task);
    try {
        m_context->save();
    } catch (const StoreError &error) {
        Log::line(QStringLiteral("Error saving task deletion: ") + error.localizedDescription());
        // The task is already removed from the context, and any stream stopped, yet nothing is
        // posted.
        return false;
    }
    NotificationCenter::defaultCenter().post(WindowsNotifications::TaskDeletedPayload{taskId});
    return true;
}
