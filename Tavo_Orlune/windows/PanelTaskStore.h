#pragma once
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class ChatCoordinator;
class FetchedResults;
class ModelContext;
class TaskData;

// The floating panel's tasks in the store: the live list of every task (newest first), the
// look-up of a task by its id text, and the panel's two writes: a new task in "All Tasks"
// (posting "taskCreated") and a deletion, the task's answer stopped first (posting
// "taskDeleted"). Main thread only.
class PanelTaskStore : public QObject {
    Q_OBJECT
public:
    // coordinator: stops a deleted task's answer; may be none. Both are held weakly.
    PanelTaskStore(ModelContext *context, ChatCoordinator *coordinator, QObject *parent = nullptr);

    bool hasContext() const { return !m_context.isNull(); }
    // Every task not deleted, newest first, as the live query holds them.
    QList<TaskData *> tasks() const;
    // The listed task with that id text (upper-case UUID), or none.
    TaskData *listedTask(const QString &taskId) const;
    // The task with that id text read from the store (one not listed yet), or none; a failed
    // read is logged with the attempt's number.
    TaskData *storedTask(const QString &taskId, int attempt) const;

    // A saved task "New Task <n>" (n: the tasks there are, plus one) in the category
    // "All Tasks" when there is one; none without a context.
    TaskData *createTask();
    // Stops the task's streaming answer, removes the task and saves; false (and no
    // notification) when there is no context or the save failed.
    bool deleteTask(TaskData *task);

Q_SIGNALS:
    // The live list changed.
    void tasksChanged();

private:
    QPointer<ModelContext> m_context;
    QPointer<ChatCoordinator> m_coordinator;
    FetchedResults *m_tasks;
};
