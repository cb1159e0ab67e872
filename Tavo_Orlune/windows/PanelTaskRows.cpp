/*
 * Keeps the list rows and the stack cards in two maps keyed by task id, reusing a row across syncs
 * while its task object and colour match and releasing the rest. m_rowTasks maps every live row of
 * both sets to its task; the event filter and listRows use it to tell rows from other widgets.
 * Taps come from the filter: a left press records the row, and a left release inside that same row
 * posts the tap. Moves with the left button held report scrolling while the panel is expanded.
 */
#include "windows/PanelTaskRows.h"
#include "Platform/Scheduler.h"
#include "Platform/Store/ModelContext.h"
#include "categories/TaskItemView.h"
#include "model/TaskData.h"
#include "windows/FloatingPanelLayout.h"

#include <QMouseEvent>
#include <QVBoxLayout>

PanelTaskRows::PanelTaskRows(ModelContext *context, Actions actions, QVBoxLayout *listLayout, QWidget *stackParent,
                             QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_actions(std::move(actions))
    , m_listLayout(listLayout)
    , m_stackParent(stackParent)
{
}

void PanelTaskRows::watchDrags(QWidget *viewport)
{
    m_viewport = viewport;
    // Held weakly, so a destroyed viewport simply stops matching in the filter.
    viewport->installEventFilter(this);
}

TaskItemView *PanelTaskRows::makeRow(TaskData *task, int gradientIndex, bool collapsed, QWidget *parent)
{
    auto *item = new TaskItemView(task, gradientIndex, collapsed, m_context, parent);
    // Weak, so a row outliving this object ignores its buttons.
    QPointer<PanelTaskRows> self(this);
    item->setOnDeleteTap([self](TaskData *t) {
        if (self)
            self->m_actions.deleteTask(t);
    });
    item->setOnSummaryTap([self](TaskData *t) {
        if (self)
            self->m_actions.viewSummary(t);
    });
    // Each row's mouse events then reach eventFilter, where taps are recognised.
    item->installEventFilter(this);
    m_rowTasks.insert(item, task);
    return item;
}

void PanelTaskRows::releaseRow(QWidget *row)
{
    m_rowTasks.remove(row);
    if (m_pressedRow == row)
        m_pressedRow = nullptr;
    row->hide();
    // Later: a row may be inside its own callback (its delete action) right now.
    row->deleteLater();
}

TaskItemView *PanelTaskRows::takeKeptRow(QHash<QUuid, TaskItemView *> &rows, TaskData *task, int gradientIndex)
{
    TaskItemView *row = rows.take(task->id());
    // A different TaskData object with the same id, or a new colour, means a fresh row.
    if (row && (row->gradientIndex() != gradientIndex || m_rowTasks.value(row) != task)) {
        releaseRow(row);
        row = nullptr;
    }
    return row;
}

void PanelTaskRows::syncList(const QList<TaskData *> &all, bool collapsed)
{
    QHash<QUuid, TaskItemView *> kept;
    for (int i = 0; i < all.size(); ++i) {
        TaskData *task = all[i];
        const int gradient = FloatingPanelLayout::gradientIndex(all, task, i);
        TaskItemView *row = takeKeptRow(m_listRows, task, gradient);
        if (!row)
            row = makeRow(task, gradient, collapsed, m_listLayout->parentWidget());
        // Example, with only these rows in the column: shown A,B,C and all B,A,C; B is moved to 0,
        // after which A and C already sit at 1 and 2 and stay.
        kept.insert(task->id(), row);
        // Moves the row to its place; rows already in place stay untouched.
        if (m_listLayout->indexOf(row) != i)
            m_listLayout->insertWidget(i, row);
        row->show();
    }
    // Rows still here belong to tasks gone from all.
    for (TaskItemView *gone : std::as_const(m_listRows))
        releaseRow(gone);
    m_listRows = kept;
}

void PanelTaskRows::syncStack(const QList<TaskData *> &all, const QList<TaskData *> &visible)
{
    QHash<QUuid, TaskItemView *> kept;
    QList<QWidget *> order;
    for (int i = 0; i < visible.size(); ++i) {
        TaskData *task = visible[i];
        // Coloured by the task's place in the whole list, as its list row is: a card moved by
        // a task added or deleted takes its new colour.
        const int gradient = FloatingPanelLayout::gradientIndex(all, task, i);
        TaskItemView *row = takeKeptRow(m_stackRows, task, gradient);
        // Stack cards are always built collapsed, and setCollapsed never touches them.
        if (!row)
            row = makeRow(task, gradient, true, m_stackParent);
        kept.insert(task->id(), row);
        order.append(row);
        row->show();
    }
    for (TaskItemView *gone : std::as_const(m_stackRows))
        releaseRow(gone);
    m_stackRows = kept;
    // Kept in visible's order, top first, for stackRows().
    m_stackOrder = order;
    // The first card on top.
    for (int i = int(order.size()) - 1; i >= 0; --i)
        order[i]->raise();
}

void PanelTaskRows::setCollapsed(bool collapsed)
{
    for (TaskItemView *row : std::as_const(m_listRows))
        row->setIsPanelCollapsed(collapsed);
}

QWidget *PanelTaskRows::listRow(TaskData *task) const
{
    return task ? m_listRows.value(task->id()) : nullptr;
}

QList<QWidget *> PanelTaskRows::listRows() const
{
    QList<QWidget *> out;
    // Walks the layout for display order; the m_rowTasks check skips items that are not rows,
    // including released rows still in it until deleted.
    for (int i = 0; i < m_listLayout->count(); ++i)
        if (QWidget *w = m_listLayout->itemAt(i)->widget(); w && m_rowTasks.contains(w))
            out.append(w);
    return out;
}

bool PanelTaskRows::eventFilter(QObject *watched, QEvent *event)
{
    auto *widget = qobject_cast<QWidget *>(watched);
    const bool isRow = widget && m_rowTasks.contains(widget);
    const bool isViewport = m_viewport && watched == m_viewport;
    if (!isRow && !isViewport)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton && isRow)
            m_pressedRow = widget;
        break;
    case QEvent::MouseMove:
        // Any left-button move, over a row or the viewport, marks scrolling; it does not clear the
        // press, so releasing inside the pressed row still taps.
        if ((static_cast<QMouseEvent *>(event)->buttons() & Qt::LeftButton) && !m_actions.isCollapsed())
            m_actions.setScrolling(true);
        break;
    case QEvent::MouseButtonRelease: {
        // Every release, of any button, ends scrolling.
        m_actions.setScrolling(false);
        auto *mouse = static_cast<QMouseEvent *>(event);
        // A release outside the row or on another row posts nothing.
        if (isRow && mouse->button() == Qt::LeftButton && m_pressedRow == widget && widget->rect().contains(mouse->position().toPoint())) {
            m_pressedRow = nullptr;
            // The tap may rebuild rows: run it once this event is done.
            QPointer<TaskData> task = m_rowTasks.value(widget);
            QPointer<PanelTaskRows> self(this);
            MainQueue::post(this, [self, task] {
                // Checked again when the posted call runs, since the rows object or the task may
                // be gone or deleted by then.
                if (self && task && !task->isDeleted())
                    self->m_actions.tap(task);
            });
        }
        break;
    }
    default:
        break;
    }
    // Events are never consumed, so rows and the viewport still handle them.
    return QObject::eventFilter(watched, event);
}
