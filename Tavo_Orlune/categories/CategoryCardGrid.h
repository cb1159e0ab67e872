#pragma once
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QUuid>
#include <functional>

class EmptyTaskCardView;
class ModelContext;
class QWidget;
class TaskCardView;
class TaskData;

// A category column's grid: one card per listed task, in the order given, followed by the
// add-task card, six 224-point columns to a row below the header. A card is made once per
// task and kept while the task is listed. The column says what is listed, places the grid and
// owns this. Main thread only.
class CategoryCardGrid : public QObject {
    Q_OBJECT
public:
    // What the cards' taps do.
    struct Actions {
        std::function<void(TaskData *)> tapTask;
        std::function<void(TaskData *)> deleteTask;
        std::function<void()> addTask;
    };

    CategoryCardGrid(QWidget *column, ModelContext *modelContext, Actions actions);

    // Brings the cards up to these tasks, in this order.
    void sync(const QList<TaskData *> &tasks);
    // Places the cards and the add-task card below a header of that height.
    void layOut(int headerHeight);
    // The cards and the add-task card.
    int itemCount() const { return int(m_cardOrder.size()) + 1; }
    QRect gridRect(int headerHeight) const;

    QList<TaskCardView *> cardViews() const;
    EmptyTaskCardView *emptyCard() const { return m_emptyCard; }

private:
    QWidget *m_column;
    QPointer<ModelContext> m_modelContext;
    Actions m_actions;
    QHash<QUuid, QPointer<TaskCardView>> m_cards;
    QList<QPointer<TaskCardView>> m_cardOrder;
    EmptyTaskCardView *m_emptyCard;
};
