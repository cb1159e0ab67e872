// Detail mode: the column's side of it. Which tasks are open, and the scrolls and zooms that
// show them, are kept by CategoryDetailMode; the column measures its detail rows for it.
#include "categories/CategoryView.h"
#include "categories/CategoryDetailMode.h"
#include "categories/CategoryViewDetailRow.h"
#include "Platform/Store/ModelContext.h"

// These methods forward to the detail mode, which keeps the open tasks and their frames; the
// column holds no detail state of its own here.
QList<TaskData *> CategoryView::selectedTasks() const
{
    return m_detail->selectedTasks();
}

void CategoryView::handleTaskTap(TaskData *task)
{
    m_detail->handleTaskTap(task);
}

void CategoryView::closeTaskDetail(TaskData *task)
{
    m_detail->closeTaskDetail(task);
}

void CategoryView::removeFromDetail(TaskData *task)
{
    m_detail->removeFromDetail(task);
}

void CategoryView::detailRowAppeared(const QRectF &globalFrame, TaskData *task)
{
    m_detail->detailRowAppeared(globalFrame, task);
}

void CategoryView::detailFrameChanged(const QRectF &globalFrame, TaskData *task)
{
    m_detail->detailFrameChanged(globalFrame, task);
}

void CategoryView::setupNotificationObservers()
{
    m_detail->setupNotificationObservers();
}

void CategoryView::removeNotificationObservers()
{
    m_detail->removeNotificationObservers();
}

void CategoryView::pruneDetailFrames()
{
    m_detail->pruneDetailFrames();
}

std::optional<QRectF> CategoryView::windowFrame() const
{
    // Without a resolver there is no window frame.
    return m_windowFrame ? m_windowFrame() : std::nullopt;
}

void CategoryView::setGeometryResolvers(FrameOfWidget frameOf, WindowFrame windowFrame)
{
    m_frameOf = std::move(frameOf);
    m_windowFrame = std::move(windowFrame);
}

void CategoryView::measureDetailRows()
{
    // Without a frame resolver no row is measured or reported.
    if (!m_frameOf)
        return;
    for (auto it = m_detailRows.constBegin(); it != m_detailRows.constEnd(); ++it) {
        const std::shared_ptr<DetailRow> &row = it.value();
        // Rows without a task, or not yet given a rectangle, are skipped.
        if (!row->task || row->rect.isEmpty())
            continue;
        const QRectF frame = m_frameOf(this, QRectF(row->rect));
        // A row's first measurement is reported as its appearance, and removing it from the
        // unmeasured set makes that happen only once. Every later measurement is reported as a
        // frame change.
        if (m_unmeasuredRows.remove(it.key()))
            detailRowAppeared(frame, row->task);
        else
            detailFrameChanged(frame, row->task);
    }
}
