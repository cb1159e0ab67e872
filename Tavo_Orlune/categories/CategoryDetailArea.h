#pragma once
#include "categories/CategoryDetailMotion.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QUuid>
#include <functional>
#include <list>
#include <memory>
#include <optional>

class CanvasTaskItemView;
class CategoryDetailMode;
class CircleButton;
class ModelContext;
class PaintedAnimation;
class QWidget;
class TaskData;
class TaskWebContentView;
struct CategoryDetailRow;

// A category column's detail area: one row per task its detail mode has open (the wide card,
// a close button and the task's web content), drawn on the column below the grid. Rows and the
// area itself come in from, and leave towards, the bottom edge while they fade; a row that
// leaves keeps its room until it has gone. The area measures its rows in the window's
// coordinates for the detail mode. The column lays it out and owns it. Main thread only.
class CategoryDetailArea : public QObject {
    Q_OBJECT
public:
    // The frame of a rectangle of the column in the coordinates of the window that shows it.
    using FrameOfWidget = std::function<QRectF(const QWidget *column, const QRectF &localRect)>;

    // column: where the rows' widgets live. deleteTask: a row card's delete. relayout: a
    // leaving row has gone and its room with it.
    CategoryDetailArea(QWidget *column, CategoryDetailMode *mode, ModelContext *modelContext,
                       std::function<void(TaskData *)> deleteTask, std::function<void()> relayout);
    ~CategoryDetailArea() override;

    // Brings the rows up to the tasks the detail mode has open, moving as told.
    void sync(CategoryDetailMotion motion);
    // Places the open rows from areaTop down, newest first; answers how many there are.
    int layOut(int areaTop);
    // The lowest edge (exclusive) of the leaving rows still seen; none without one.
    std::optional<int> leavingRowsBottom() const;
    // Reports where each open row is now to the detail mode (a new row as appeared).
    void measureRows();
    void setFrameOf(FrameOfWidget frameOf) { m_frameOf = std::move(frameOf); }

    CanvasTaskItemView *detailCard(const QUuid &taskId) const;
    TaskWebContentView *webContent(const QUuid &taskId) const;
    CircleButton *closeButton(const QUuid &taskId) const;
    // The row's opacity as drawn now (0 without a row). A row that is leaving is still drawn,
    // no longer open: detailCard() no longer finds it.
    qreal detailRowOpacity(const QUuid &taskId) const;
    // How far below its place the row is drawn now.
    qreal detailRowOffset(const QUuid &taskId) const;
    bool isDetailRowLeaving(const QUuid &taskId) const;
    // The area's own entrance, 0 (gone) to 1 (in place).
    qreal detailAreaPresence() const;

Q_SIGNALS:
    // An opened task's web content placeholder was made; a host that can show web pages places
    // its own view over it.
    void webContentCreated(TaskWebContentView *content);

private:
    void animateRowPresence(PaintedAnimation *presence, qreal target);
    void placeDetailRow(CategoryDetailRow &row);
    void placeDetailRows();
    void dropLeavingRow(const CategoryDetailRow *row);
    void dropLeavingRows();
    const CategoryDetailRow *findRow(const QUuid &taskId) const;

    QWidget *m_column;
    QPointer<CategoryDetailMode> m_mode;
    QPointer<ModelContext> m_modelContext;
    std::function<void(TaskData *)> m_deleteTask;
    std::function<void()> m_relayout;
    FrameOfWidget m_frameOf;
    QHash<QUuid, std::shared_ptr<CategoryDetailRow>> m_detailRows;
    QSet<QUuid> m_unmeasuredRows;
    // Rows no longer open that are still drawn while they leave.
    std::list<std::shared_ptr<CategoryDetailRow>> m_leavingRows;
    CategoryDetailMotion m_motion = CategoryDetailMotion::None;
    PaintedAnimation *m_areaPresence;
    bool m_areaShown = false;
    int m_areaHeight = 0;
};
