// Detail mode: opening and closing a column's tasks in its detail area, and the scrolls and
// zooms the canvas makes to show them.
#include "categories/CategoryView.h"
#include "categories/CategoryViewDetailRow.h"
#include "model/TaskData.h"
#include "Platform/Scheduler.h"
#include "Platform/Store/ModelContext.h"
#include "Platform/UuidText.h"
#include "categories/Notifications.h"

#include <cmath>

QList<TaskData *> CategoryView::selectedTasks() const
{
    QList<TaskData *> out;
    for (const QPointer<TaskData> &t : m_selectedTasks) {
        if (t)
            out.append(t);
    }
    return out;
}

void CategoryView::postScrollToCategory()
{
    NotificationCenter::defaultCenter().post(CategoriesNotifications::canvasScrollToCategory, {},
                                             {{QStringLiteral("x"), double(m_currentPosition.x())},
                                              {QStringLiteral("y"), double(m_currentPosition.y())},
                                              {QStringLiteral("dy"), int(scrollDy)}});
}

QVariantMap CategoryView::deltaPayload(const QRectF &w, const QRectF &r)
{
    const double dx = w.center().x() - r.center().x();
    const double dy = w.center().y() - (r.center().y() + detailCentreDrop);
    return {{QStringLiteral("dx"), dx}, {QStringLiteral("dy"), dy}};
}

std::optional<QRectF> CategoryView::windowFrame() const
{
    return m_windowFrame ? m_windowFrame() : std::nullopt;
}

void CategoryView::handleTaskTap(TaskData *task)
{
    if (!task)
        return;
    const QUuid id = task->id();
    bool open = false;
    for (const QPointer<TaskData> &t : std::as_const(m_selectedTasks))
        open = open || (t && t->id() == id);
    if (open) {
        // The canvas may have moved since the row was last measured.
        measureDetailRows();
        auto frame = m_detailFrames.constFind(id);
        if (frame != m_detailFrames.constEnd()) {
            const QRectF w = windowFrame().value_or(QRectF());
            NotificationCenter::defaultCenter().post(CategoriesNotifications::canvasScrollDelta, {}, deltaPayload(w, *frame));
            QPointer<CategoryView> self(this);
            Scheduler::instance().singleShot(zoomDelayMs, this, [self] {
                if (self)
                    self->postZoomToDetail();
            });
        } else {
            postScrollToCategory();
        }
        return;
    }
    if (m_preparingForDetail.contains(id) || m_selectedTasks.size() >= maxOpenTasks)
        return;
    m_preparingForDetail.insert(id);
    QPointer<CategoryView> self(this);
    QPointer<TaskData> guard(task);
    Scheduler::instance().singleShot(detailDelayMs, this, [self, guard, id] {
        if (!self)
            return;
        if (!guard) {
            self->m_preparingForDetail.remove(id);
            return;
        }
        self->openTaskDetail(guard);
    });
}

void CategoryView::openTaskDetail(TaskData *task)
{
    if (!task)
        return;
    // A removal while it waited wins.
    if (!m_preparingForDetail.contains(task->id()))
        return;
    m_selectedTasks.prepend(task);
    m_preparingForDetail.remove(task->id());
    postScrollToCategory();
    refreshWith(DetailMotion::Spring);
}

void CategoryView::closeTaskDetail(TaskData *task)
{
    if (!task)
        return;
    const QUuid id = task->id();
    if (m_preparingForClose.contains(id))
        return;
    m_fadingOutTasks.insert(id);
    m_preparingForClose.insert(id);
    relayout();
    QPointer<CategoryView> self(this);
    Scheduler::instance().singleShot(fadeOutMs, this, [self, id] {
        if (!self)
            return;
        self->m_selectedTasks.removeIf([&id](const QPointer<TaskData> &t) { return !t || t->id() == id; });
        self->m_detailFrames.remove(id);
        self->refreshWith(DetailMotion::Spring);
        Scheduler::instance().singleShot(closeSettleMs, self, [self, id] {
            if (!self)
                return;
            self->m_preparingForClose.remove(id);
            self->m_fadingOutTasks.remove(id);
            self->refresh();
        });
    });
}

void CategoryView::removeFromDetail(TaskData *task)
{
    if (!task)
        return;
    const QUuid id = task->id();
    m_selectedTasks.removeIf([&id](const QPointer<TaskData> &t) { return !t || t->id() == id; });
    m_preparingForClose.remove(id);
    m_fadingOutTasks.remove(id);
    m_preparingForDetail.remove(id);
    m_detailFrames.remove(id);
    refreshWith(DetailMotion::Default);
}

void CategoryView::detailRowAppeared(const QRectF &globalFrame, TaskData *task)
{
    if (!task)
        return;
    m_detailFrames.insert(task->id(), globalFrame);
    if (const std::optional<QRectF> w = windowFrame())
        NotificationCenter::defaultCenter().post(CategoriesNotifications::canvasScrollDelta, {}, deltaPayload(*w, globalFrame));
    QPointer<CategoryView> self(this);
    Scheduler::instance().singleShot(zoomDelayMs, this, [self] {
        if (self)
            self->postZoomToDetail();
    });
}

void CategoryView::detailFrameChanged(const QRectF &n, TaskData *task)
{
    if (!task)
        return;
    const QRectF o = m_detailFrames.value(task->id());
    if (std::abs(n.center().x() - o.center().x()) > 1 || std::abs(n.center().y() - o.center().y()) > 1)
        m_detailFrames.insert(task->id(), n);
}

void CategoryView::postZoomToDetail()
{
    NotificationCenter::defaultCenter().post(CategoriesNotifications::canvasZoomToDetail);
}

void CategoryView::handleAutoExpandTask(const Notification &notification)
{
    const QVariant taskId = notification.userInfo.value(QStringLiteral("taskId"));
    const QVariant title = notification.userInfo.value(QStringLiteral("categoryTitle"));
    if (taskId.typeId() != QMetaType::QString || title.typeId() != QMetaType::QString)
        return;
    if (title.toString() != m_category.title)
        return;
    const std::optional<QUuid> id = UuidText::parse(taskId.toString());
    if (!id)
        return;
    TaskData *found = nullptr;
    for (TaskData *task : categoryTasks()) {
        if (task->id() == *id) {
            found = task;
            break;
        }
    }
    if (!found)
        return;
    QPointer<CategoryView> self(this);
    QPointer<TaskData> guard(found);
    Scheduler::instance().singleShot(detailDelayMs, this, [self, guard] {
        if (self && guard)
            self->handleTaskTap(guard);
    });
}

void CategoryView::setupNotificationObservers()
{
    removeNotificationObservers();
    // Quitting clears the shared web data once for the whole application, not per column.
    QPointer<CategoryView> self(this);
    m_notificationObservers.append(NotificationCenter::defaultCenter().addObserver(
        CategoriesNotifications::autoExpandTask, this, [self](const Notification &n) {
            if (self)
                self->handleAutoExpandTask(n);
        }));
}

void CategoryView::removeNotificationObservers()
{
    for (NotificationCenter::Token token : std::as_const(m_notificationObservers))
        NotificationCenter::defaultCenter().removeObserver(token);
    m_notificationObservers.clear();
}

void CategoryView::pruneDetailFrames()
{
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

void CategoryView::setGeometryResolvers(FrameOfWidget frameOf, WindowFrame windowFrame)
{
    m_frameOf = std::move(frameOf);
    m_windowFrame = std::move(windowFrame);
}

void CategoryView::measureDetailRows()
{
    if (!m_frameOf)
        return;
    for (auto it = m_detailRows.constBegin(); it != m_detailRows.constEnd(); ++it) {
        const std::shared_ptr<DetailRow> &row = it.value();
        if (!row->task || row->rect.isEmpty())
            continue;
        const QRectF frame = m_frameOf(this, QRectF(row->rect));
        if (m_unmeasuredRows.remove(it.key()))
            detailRowAppeared(frame, row->task);
        else
            detailFrameChanged(frame, row->task);
    }
}
