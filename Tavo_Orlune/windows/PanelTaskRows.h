#pragma once
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUuid>
#include <functional>

class ModelContext;
class QVBoxLayout;
class QWidget;
class TaskData;
class TaskItemView;

// The rows of the floating panel's task list and of its collapsed stack: one task row per task
// in each, kept while its task and its colour stay the same (a change of the list moves, adds
// and drops rows instead of building them again), and what the pointer does on them: a tap on
// a row (press and release on it with the left button) and a drag over the expanded list.
// Owned by the panel view; main thread only.
class PanelTaskRows : public QObject {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(TaskData *)> deleteTask;  // a row's delete button
        std::function<void(TaskData *)> viewSummary; // a row's summary button
        std::function<void(TaskData *)> tap;         // a tap, on the next turn, unless the task went
        std::function<void(bool)> setScrolling;      // a drag over the expanded list (true), a release (false)
        std::function<bool()> isCollapsed;           // the panel is collapsed now
    };

    // listLayout: the list's column, inside the scrolling list; stackParent: what the stack's
    // cards lie in. Neither is owned.
    PanelTaskRows(ModelContext *context, Actions actions, QVBoxLayout *listLayout, QWidget *stackParent,
                  QObject *parent = nullptr);

    // One list row per task of all (newest first), in that order; new ones for a collapsed
    // panel as the flag says.
    void syncList(const QList<TaskData *> &all, bool collapsed);
    // One stack card per task of visible (top first), coloured by its place in all.
    void syncStack(const QList<TaskData *> &all, const QList<TaskData *> &visible);
    // Tells the list rows that the panel collapsed or expanded.
    void setCollapsed(bool collapsed);
    // Presses and drags on the list's viewport count as drags over the list.
    void watchDrags(QWidget *viewport);

    QWidget *listRow(TaskData *task) const;
    // The list rows in the order shown.
    QList<QWidget *> listRows() const;
    const QList<QWidget *> &stackRows() const { return m_stackOrder; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TaskItemView *makeRow(TaskData *task, int gradientIndex, bool collapsed, QWidget *parent);
    void releaseRow(QWidget *row);
    // The row kept for the task in rows, taken out of it; none when there was none or it shows
    // another colour or another object of the task.
    TaskItemView *takeKeptRow(QHash<QUuid, TaskItemView *> &rows, TaskData *task, int gradientIndex);

    QPointer<ModelContext> m_context;
    Actions m_actions;
    QVBoxLayout *m_listLayout;
    QWidget *m_stackParent;
    QPointer<QWidget> m_viewport;
    QHash<QUuid, TaskItemView *> m_listRows;
    QHash<QWidget *, QPointer<TaskData>> m_rowTasks;
    QList<QWidget *> m_stackOrder;
    QHash<QUuid, TaskItemView *> m_stackRows;
    QPointer<QWidget> m_pressedRow;
};
