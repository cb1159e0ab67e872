#pragma once
#include "categories/CategoryDetailMotion.h"
#include "Platform/NotificationCenter.h"
#include "categories/Notifications.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QUuid>
#include <QVariantMap>
#include <functional>
#include <optional>

class TaskData;

// A category column's detail mode: which of its tasks are open in the detail area (the newest
// first, at most CategoryView::maxOpenTasks), which are on their way in or fading out, where
// each open row was last seen in the window, and the scrolls and zooms it asks of the canvas to
// show a row. While the column is shown it opens the task an "autoExpandTask" names. The column
// draws and measures the rows, refreshes when this changes what is open, and owns this. Main
// thread only.
class CategoryDetailMode : public QObject {
    Q_OBJECT
public:
    // What the mode asks of its column.
    struct Column {
        // Where the column stands on the canvas, and its category's title and tasks now.
        std::function<QPointF()> position;
        std::function<QString()> title;
        std::function<QList<TaskData *>()> tasks;
        // What is open changed: the column refreshes, its rows moving as told.
        std::function<void(CategoryDetailMotion)> refresh;
        // A row starts to fade: the column lays out again.
        std::function<void()> relayout;
        // The column measures its open rows now (the canvas may have moved since).
        std::function<void()> measureRows;
        // The frame of the window that shows the canvas; none without one.
        std::function<std::optional<QRectF>()> windowFrame;
    };

    CategoryDetailMode(Column column, QObject *parent);

    // The open tasks, newest first: as live tasks, and as the list kept (which may hold tasks
    // deleted since the last refresh).
    QList<TaskData *> selectedTasks() const;
    const QList<QPointer<TaskData>> &openTasks() const { return m_selectedTasks; }
    // Drops the open tasks that have been deleted.
    void forgetDeletedTasks();
    const QSet<QUuid> &preparingForDetail() const { return m_preparingForDetail; }
    const QSet<QUuid> &preparingForClose() const { return m_preparingForClose; }
    const QSet<QUuid> &fadingOutTasks() const { return m_fadingOutTasks; }
    const QHash<QUuid, QRectF> &detailFrames() const { return m_detailFrames; }
    bool showsDetailArea() const { return !m_selectedTasks.isEmpty() || !m_preparingForClose.isEmpty(); }
    int notificationObserverCount() const { return int(m_notificationObservers.size()); }

    void handleTaskTap(TaskData *task);
    void closeTaskDetail(TaskData *task);
    void removeFromDetail(TaskData *task);
    void detailRowAppeared(const QRectF &globalFrame, TaskData *task);
    void detailFrameChanged(const QRectF &globalFrame, TaskData *task);
    void setupNotificationObservers();
    void removeNotificationObservers();
    void pruneDetailFrames();

private:
    void openTaskDetail(TaskData *task);
    void postScrollToCategory();
    void postZoomToDetail();
    void handleAutoExpandTask(const CategoriesNotifications::AutoExpandTaskPayload &expand);
    static CategoriesNotifications::CanvasScrollDeltaPayload deltaPayload(const QRectF &window, const QRectF &row);

    Column m_column;
    QList<QPointer<TaskData>> m_selectedTasks;
    QSet<QUuid> m_preparingForDetail;
    QSet<QUuid> m_preparingForClose;
    QSet<QUuid> m_fadingOutTasks;
    QList<NotificationCenter::Token> m_notificationObservers;
    QHash<QUuid, QRectF> m_detailFrames;
};
