/*
 * Keeps one TaskCardView per wanted task in a column, followed by an empty card that adds a task.
 * sync reuses cards by task id and defers deleting the ones no longer listed; layOut then places
 * the cards in list order using CategoryColumnLayout slots. Card callbacks hold a QPointer to the
 * grid, so they do nothing once the grid is gone.
 */
#include "categories/CategoryCardGrid.h"
#include "categories/CategoryColumnLayout.h"
#include "categories/EmptyTaskCardView.h"
#include "categories/TaskCardView.h"
#include "model/TaskData.h"
#include "Platform/Store/ModelContext.h"

namespace L = CategoryColumnLayout;

CategoryCardGrid::CategoryCardGrid(QWidget *column, ModelContext *modelContext, Actions actions)
    : QObject(column)
    , m_column(column)
    , m_modelContext(modelContext)
    , m_actions(std::move(actions))
    , m_emptyCard(new EmptyTaskCardView(m_actions.addTask, column))
{
}

void CategoryCardGrid::sync(const QList<TaskData *> &wanted)
{
    // Built fresh on each sync; whatever is left in m_cards after the loop is stale.
    QHash<QUuid, QPointer<TaskCardView>> kept;
    QList<QPointer<TaskCardView>> order;
    QPointer<CategoryCardGrid> self(this);
    for (TaskData *task : wanted) {
        const QUuid id = task->id();
        QPointer<TaskCardView> card = m_cards.take(id);
        // Same id but a different TaskData object: the old card is dropped and a new one is made.
        if (card && card->task() != task) {
            card->hide();
            card->deleteLater();
            card = nullptr;
        }
        if (!card) {
            card = new TaskCardView(task, m_modelContext, m_column);
            card->setOnSummaryTap([self](TaskData *t) {
                if (self)
                    self->m_actions.tapTask(t);
            });
            card->setOnDeleteTap([self](TaskData *t) {
                if (self)
                    self->m_actions.deleteTask(t);
            });
            // The connection ends with the card, so raw is valid whenever the lambda runs.
            TaskCardView *raw = card;
            connect(card, &TaskCardView::tapped, this, [self, raw] {
                if (self && raw->task())
                    self->m_actions.tapTask(raw->task());
            });
            card->show();
        }
        kept.insert(id, card);
        order.append(card);
    }
    // Cards no longer listed go on a later turn: one may be running its own delete handler.
    for (const QPointer<TaskCardView> &gone : std::as_const(m_cards)) {
        if (gone) {
            gone->hide();
            gone->deleteLater();
        }
    }
    m_cards = kept;
    m_cardOrder = order;
}

void CategoryCardGrid::layOut(int headerHeight)
{
    int index = 0;
    for (const QPointer<TaskCardView> &card : std::as_const(m_cardOrder)) {
        if (card)
            card->setCardGeometry(L::gridItemRect(index, headerHeight));
        ++index;
    }
    // The empty card takes the slot after the last card, even when some cards are gone.
    m_emptyCard->setGeometry(L::gridItemRect(index, headerHeight));
}

QRect CategoryCardGrid::gridRect(int headerHeight) const
{
    return L::gridRect(itemCount(), headerHeight);
}

QList<TaskCardView *> CategoryCardGrid::cardViews() const
{
    QList<TaskCardView *> out;
    for (const QPointer<TaskCardView> &c : m_cardOrder) {
        if (c)
            out.append(c);
    }
    return out;
}
