/*
 * Tracks which of one column's tasks are open in its detail area and moves the canvas toward them.
 * A tap on a closed task marks its id as preparing, then after detailDelayMs prepends it to the
 * open list, asks the canvas to scroll to the column and refreshes with the spring. A tap on an
 * open task measures the rows again, centres that row and zooms after zoomDelayMs. A close marks
 * the task as fading, drops it and its frame after fadeOutMs, and clears the marks after
 * closeSettleMs more. Each delayed step holds the mode and the task by QPointer, so one destroyed
 * meanwhile ends the step.
 */
#include "categories/CategoryDetailMode.h"
#include "categories/CategoryView.h"
#include "model/TaskData.h"
#include "Platform/Scheduler.h"
#include "Platform/Store/ModelContext.h"
#include "Platform/UuidText.h"
#include "categories/Notifications.h"

#include <cmath>

CategoryDetailMode::CategoryDetailMode(Column column, QObject *parent)
    : QObject(parent)
    , m_column(std::move(column))
{
}

// Entries whose task has been deleted are null QPointers and are skipped; the rest keep their
// newest-first order.
QList<TaskData *> CategoryDetailMode::selectedTasks() const
{
    QList<TaskData *> out;
    for (const QPointer<TaskData> &t : m_selectedTasks) {
        if (t)
            out.append(t);
    }
    return out;
}

void CategoryDetailMode::postScrollToCategory()
{
    // The canvas scrolls to the column's position on the canvas, by CategoryView::scrollDy
    // vertically.
    CategoriesNotifications::CanvasScrollToCategoryPayload scroll;
    scroll.x = m_column.position().x();
    scroll.y = m_column.position().y();
    scroll.dy = CategoryView::scrollDy;
    NotificationCenter::defaultCenter().post(scroll);
}

// The move that brings the row's centre, taken detailCentreDrop lower, to the window's centre.
// With a window centre of (600, 400), a row centre of (500, 300) and a drop of 20, the result is
// (100, 80).
CategoriesNotifications::CanvasScrollDeltaPayload CategoryDetailMode::deltaPayload(const QRectF &w, const QRectF &r)
{
    return {w.center().x() - r.center().x(), w.center().y() - (r.center().y() + CategoryView::detailCentreDrop)};
}

void CategoryDetailMode::handleTaskTap(TaskData *task)
{
    if (!task)
        return;
    const QUuid id = task->id();
    bool open = false;
    // Open is decided by id, not by pointer, and deleted entries never match.
    for (const QPointer<TaskData> &t : std::as_const(m_selectedTasks))
        open = open || (t && t->id() == id);
    if (open) {
        // The canvas may have moved since the row was last measured.
        m_column.measureRows();
        auto frame = m_detailFrames.constFind(id);
        // A row with no frame has not been measured yet, so the canvas only scrolls to the column.
        if (frame != m_detailFrames.constEnd()) {
            // Without a window, the delta is taken from an empty rect, whose centre is the origin.
            const QRectF w = m_column.windowFrame().value_or(QRectF());
            NotificationCenter::defaultCenter().post(deltaPayload(w, *frame));
            QPointer<CategoryDetailMode> self(this);
            Scheduler::instance().singleShot(CategoryView::zoomDelayMs, this, [self] {
                if (self)
                    self->postZoomToDetail();
            });
        } else {
            postScrollToCategory();
        }
        return;
    }
    // A second tap while the task waits is ignored, as is any tap once maxOpenTasks are open.
    if (m_preparingForDetail.contains(id) || m_selectedTasks.size() >= CategoryView::maxOpenTasks)
        return;
    m_preparingForDetail.insert(id);
    QPointer<CategoryDetailMode> self(this);
    QPointer<TaskData> guard(task);
    // If the task is deleted during the wait, its preparing mark is dropped here. Otherwise
    // openTaskDetail checks the mark again, since a removal may have cleared it.
    Scheduler::instance().singleShot(CategoryView::detailDelayMs, this, [self, guard, id] {
        if (!self)
            return;
        if (!guard) {
            self->m_preparingForDetail.remove(id);
            return;
        }
        self->openTaskDetail(guard);
    });
}

void CategoryDetailMode::openTaskDetail(TaskData *task)
{
    if (!task)
        return;
    // A removal while it waited wins.
    if (!m_preparingForDetail.contains(task->id()))
        return;
    // Prepended, so the newest open task is first.
    m_selectedTasks.prepend(task);
    m_preparingForDetail.remove(task->id());
    postScrollToCategory();
    m_column.refresh(CategoryDetailMotion::Spring);
}

void CategoryDetailMode::closeTaskDetail(TaskData *task)
{
    if (!task)
        return;
    const QUuid id = task->id();
    // A close already under way ignores further closes of the same task.
    if (m_preparingForClose.contains(id))
        return;
    // The task stays in the open list while it fades, so its row is still laid out and drawn.
    m_fadingOutTasks.insert(id);
    m_preparingForClose.insert(id);
    m_column.relayout();
    QPointer<CategoryDetailMode> self(this);
    // showsDetailArea stays true while preparingForClose holds the id, so the area outlives the
    // fade. After closeSettleMs the marks go and the column refreshes with no motion.
    Scheduler::instance().singleShot(CategoryView::fadeOutMs, this, [self, id] {
        if (!self)
            return;
        self->m_selectedTasks.removeIf([&id](const QPointer<TaskData> &t) { return !t || t->id() == id; });
        self->m_detailFrames.remove(id);
        self->m_column.refresh(CategoryDetailMotion::Spring);
        Scheduler::instance().singleShot(CategoryView::closeSettleMs, self, [self, id] {
            if (!self)
                return;
            self->m_preparingForClose.remove(id);
            self->m_fadingOutTasks.remove(id);
            self->m_column.refresh(CategoryDetailMotion::None);
        });
    });
}

void CategoryDetailMode::removeFromDetail(TaskData *task)
{
    if (!task)
        return;
    const QUuid id = task->id();
    // Drops every trace of the task at once, with no fade. A pending open then finds no mark and
    // does nothing.
    m_selectedTasks.removeIf([&id](const QPointer<TaskData> &t) { return !t || t->id() == id; });
    m_preparingForClose.remove(id);
    m_fadingOutTasks.remove(id);
    m_preparingForDetail.remove(id);
    m_detailFrames.remove(id);
    m_column.refresh(CategoryDetailMotion::Default);
}

void CategoryDetailMode::detailRowAppeared(const QRectF &globalFrame, TaskData *task)
{
    if (!task)
        return;
    // The frame is stored even without a window. The zoom is posted in either case; the centring
    // move is posted only when there is a window.
    m_detailFrames.insert(task->id(), globalFrame);
    if (const std::optional<QRectF> w = m_column.windowFrame())
        NotificationCenter::defaultCenter().post(deltaPayload(*w, globalFrame));
    QPointer<CategoryDetailMode> self(this);
    Scheduler::instance().singleShot(CategoryView::zoomDelayMs, this, [self] {
        if (self)
            self->postZoomToDetail();
    });
}

void CategoryDetailMode::detailFrameChanged(const QRectF &n, TaskData *task)
{
    if (!task)
        return;
    const QRectF o = m_detailFrames.value(task->id());
    // Only a move of more than 1 in either centre coordinate replaces the stored frame. For
    // example, a centre going from (100, 200) to (100.5, 201.5) is stored. A task with no frame is
    // compared with an empty rect at the origin.
    if (std::abs(n.center().x() - o.center().x()) > 1 || std::abs(n.center().y() - o.center().y()) > 1)
        m_detailFrames.insert(task->id(), n);
}

void CategoryDetailMode::postZoomToDetail()
{
    NotificationCenter::defaultCenter().post(CategoriesNotifications::canvasZoomToDetail);
}

void CategoryDetailMode::handleAutoExpandTask(const CategoriesNotifications::AutoExpandTaskPayload &expand)
{
    // Only the column whose title matches acts, and a task id that does not parse is ignored.
    if (expand.categoryTitle != m_column.title())
        return;
    const std::optional<QUuid> id = UuidText::parse(expand.taskId);
    if (!id)
        return;
    TaskData *found = nullptr;
    for (TaskData *task : m_column.tasks()) {
        if (task->id() == *id) {
            found = task;
            break;
        }
    }
    if (!found)
        return;
    QPointer<CategoryDetailMode> self(this);
    QPointer<TaskData> guard(found);
    // After detailDelayMs the task is treated as a tap, so an open task is centred rather than
    // opened twice. A closed one then waits a second detailDelayMs before it opens.
    Scheduler::instance().singleShot(CategoryView::detailDelayMs, this, [self, guard] {
        if (self && guard)
            self->handleTaskTap(guard);
    });
}

void CategoryDetailMode::setupNotificationObservers()
{
    // Removing first means repeated calls keep a single observer.
    removeNotificationObservers();
    // Quitting clears the shared web data once for the whole application, not per column.
    QPointer<CategoryDetailMode> self(this);
    m_notificationObservers.append(NotificationCenter::defaultCenter().observe<CategoriesNotifications::AutoExpandTaskPayload>(
        this, [self](const CategoriesNotifications::AutoExpandTaskPayload &expand) {
            if (self)
                self->handleAutoExpandTask(expand);
        }));
}

void CategoryDetailMode::removeNotificationObservers()
{
    for (NotificationCenter::Token token : std::as_const(m_notificationObservers))
        NotificationCenter::defaultCenter().removeObserver(token);
    m_notificationObservers.clear();
}

void CategoryDetailMode::pruneDetailFrames()
{
    // Frames are kept only for live tasks still in the open list. A fading task is still listed,
    // so it keeps its frame.
    QSet<QUuid> open;
    for (const QPointer<TaskData> &t : std::as_const(m_selectedTasks)) {
        if (t)
            open.insert(t->id());
    }
    for (auto it = m_detailFrames.begin(); it != m_detailFrames.end();) {
        if (open.contains(it.key()))
            ++it;
        else
            it = m_detailFrames.erase(it);
    }
}

void CategoryDetailMode::forgetDeletedTasks()
{
    m_selectedTasks.removeIf([](const QPointer<TaskData> &t) { return !t; });
}
