// Refresh and layout: bringing the cards and the detail rows up to date with the store, and
// placing the title, the grid and the detail area.
#include "categories/CategoryView.h"
#include "categories/CategoryColumnLayout.h"
#include "categories/CategoryControlsComponent.h"
#include "categories/CategoryTitleFade.h"
#include "categories/CategoryViewDetailRow.h"
#include "categories/EmptyTaskCardView.h"
#include "categories/TaskCardView.h"
#include "theme/Animations.h"
#include "Platform/Scheduler.h"
#include "Platform/Store/ModelContext.h"
#include "Platform/Store/FetchedResults.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace L = CategoryColumnLayout;

// Coalesces bursts of change signals into one refresh on a later main-thread turn: calls made
// while one is queued add nothing.
void CategoryView::scheduleRefresh()
{
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    // The guard skips the queued step if the view is destroyed first. The flag is checked again
    // because a direct refresh() in between clears it, making the queued one unnecessary.
    QPointer<CategoryView> self(this);
    MainQueue::post(this, [self] {
        if (self && self->m_refreshPending)
            self->refresh();
    });
}

void CategoryView::refreshNow()
{
    // The fetched results are asked to refetch first so that categoryTasks() reads current data,
    // then the refresh runs at once rather than on a later turn.
    if (m_categoryTasks)
        m_categoryTasks->refetch();
    refresh();
}

void CategoryView::refreshWith(DetailMotion motion)
{
    // The motion only applies to this refresh. Resetting it to None means later scheduled
    // refreshes place what comes or goes without animation, while animations already started keep
    // running.
    m_motion = motion;
    refresh();
    m_motion = DetailMotion::None;
}

// Order matters: the task watches, cards and detail rows must exist before relayout() gives them
// geometry and sizes the column.
void CategoryView::refresh()
{
    m_refreshPending = false;
    ++m_refreshCount;
    for (TaskData *task : categoryTasks())
        watchTask(task);
    syncCards();
    syncDetailRows();
    updateHeader();
    relayout();
}

// Each task object is connected once. Its entry leaves the set when it is destroyed, so a new
// object at the same address is watched again.
void CategoryView::watchTask(TaskData *task)
{
    if (m_watchedTasks.contains(task))
        return;
    m_watchedTasks.insert(task);
    QPointer<CategoryView> self(this);
    connect(task, &QObject::destroyed, this, [self, task] {
        if (self)
            self->m_watchedTasks.remove(task);
    });
    // The header counts streaming tasks; the search reads titles and summaries.
    connect(task, &TaskData::streamStatusChanged, this, &CategoryView::scheduleRefresh);
    // Title and summary changes only cause a refresh while a non-blank search is active.
    auto searchInput = [self] {
        if (self && !self->m_searchText.trimmed().isEmpty())
            self->scheduleRefresh();
    };
    connect(task, &TaskData::titleChanged, this, searchInput);
    connect(task, &TaskData::summaryChanged, this, searchInput);
}

// Reconciles the cards with filteredTasks(): take() removes each wanted id from m_cards, so
// whatever is left there afterwards is no longer listed.
void CategoryView::syncCards()
{
    const QList<TaskData *> wanted = filteredTasks();
    QHash<QUuid, QPointer<TaskCardView>> kept;
    QList<QPointer<TaskCardView>> order;
    QPointer<CategoryView> self(this);
    for (TaskData *task : wanted) {
        const QUuid id = task->id();
        QPointer<TaskCardView> card = m_cards.take(id);
        // Same id but a different task object means the card holds a stale task, so it is replaced
        // by a fresh one.
        if (card && card->task() != task) {
            card->hide();
            card->deleteLater();
            card = nullptr;
        }
        if (!card) {
            card = new TaskCardView(task, m_modelContext, this);
            card->setOnSummaryTap([self](TaskData *t) {
                if (self)
                    self->handleTaskTap(t);
            });
            card->setOnDeleteTap([self](TaskData *t) {
                if (self)
                    self->deleteTask(t);
            });
            // The raw pointer is used only inside a connection whose sender is the card itself, so
            // the connection ends with the card.
            TaskCardView *raw = card;
            connect(card, &TaskCardView::tapped, this, [self, raw] {
                if (self && raw->task())
                    self->handleTaskTap(raw->task());
            });
            card->show();
        }
        // The order follows filteredTasks(); relayout() uses a card's position in it as its grid
        // index.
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

void CategoryView::syncDetailRows()
{
    // Deleted tasks are forgotten first so openTasks() below lists only live ones.
    m_detail->forgetDeletedTasks();
    // Like a transaction: with an animation, what comes or goes moves from or to the bottom edge
    // while it fades. Only the outermost change moves: the whole area when it comes or goes with
    // its rows, otherwise the row itself.
    const bool areaNow = showsDetailArea();
    // The enter and leave edges compare the area's current need with what was shown at the last
    // sync.
    const bool areaEnters = areaNow && !m_areaShown;
    const bool areaLeaves = !areaNow && m_areaShown;
    const bool animated = m_motion != DetailMotion::None;
    m_areaShown = areaNow;
    if (areaEnters) {
        // Whatever was still leaving belonged to the area that went.
        dropLeavingRows();
        // The area starts hidden and comes up under the chosen motion. Rows created in this same
        // sync start at full presence (see the presence below), so only the area moves.
        m_areaPresence->setValue(0.0);
        animateRowPresence(m_areaPresence, 1.0);
    }

    QSet<QUuid> open;
    QPointer<CategoryView> self(this);
    for (const QPointer<TaskData> &task : m_detail->openTasks()) {
        const QUuid id = task->id();
        open.insert(id);
        // Rows already open are left as they are; only new ids get widgets.
        if (m_detailRows.contains(id))
            continue;
        auto row = std::make_shared<DetailRow>();
        row->task = task;
        row->card = new CanvasTaskItemView(task, 0, false, m_modelContext, this);
        row->card->setOnDeleteTap([self](TaskData *t) {
            if (self)
                self->deleteTask(t);
        });
        row->card->setOnSummaryTap([self](TaskData *t) {
            if (self)
                self->handleTaskTap(t);
        });
        // The guard makes a tap or close on a row whose task has since been deleted do nothing.
        QPointer<TaskData> guard(task);
        connect(row->card, &CanvasTaskItemView::tapped, this, [self, guard] {
            if (self && guard)
                self->handleTaskTap(guard);
        });
        row->close = new CircleButton(QStringLiteral("btn_close"), nullptr, std::nullopt, qreal(L::closeButtonSize), [self, guard] {
            if (self && guard)
                self->closeTaskDetail(guard);
        }, this);
        row->web = new TaskWebContentView(task, this);
        // A row for a task already fading out starts invisible instead of flashing in.
        row->opacity = new PaintedAnimation(m_detail->fadingOutTasks().contains(id) ? 0.0 : 1.0, this);
        // For example, with Spring motion and an area already shown, the row starts at 0 and rises
        // to 1 from the bottom edge. Without motion, or when the area itself is entering, it
        // starts at 1.
        row->presence = new PaintedAnimation(animated && !areaEnters ? 0.0 : 1.0, this);
        DetailRow *rowData = row.get();
        // Either animation's tick repositions and refades just this row.
        for (PaintedAnimation *a : {row->opacity, row->presence})
            connect(a, &PaintedAnimation::valueChanged, this, [this, rowData] { placeDetailRow(*rowData); });
        // A finished animation toward 0 means the row has fully left. dropLeavingRow() does
        // nothing for a row that is not on the leaving list.
        connect(row->presence, &PaintedAnimation::finished, this, [this, rowData] {
            if (rowData->presence->target() <= 0)
                dropLeavingRow(rowData);
        });
        animateRowPresence(row->presence, 1.0);
        row->card->show();
        row->close->show();
        row->web->show();
        m_detailRows.insert(id, row);
        // The new id is marked so measureDetailRows(), run at the end of relayout(), can measure
        // it.
        m_unmeasuredRows.insert(id);
        Q_EMIT webContentCreated(row->web);
    }
    for (auto it = m_detailRows.begin(); it != m_detailRows.end();) {
        if (open.contains(it.key())) {
            ++it;
            continue;
        }
        // Copying the shared pointer keeps the row alive after it is erased from the open map, so
        // it can move to the leaving list.
        std::shared_ptr<DetailRow> row = it.value();
        m_unmeasuredRows.remove(it.key());
        it = m_detailRows.erase(it);
        // A row whose task is gone, or that goes without an animation, goes at once.
        if (!animated || !row->task)
            continue;
        m_leavingRows.push_back(row);
        // Nothing is drawn for a task that no longer exists.
        const DetailRow *raw = row.get();
        // The connection's context is the row's presence animation, so the connection ends when
        // that animation is destroyed.
        connect(row->task, &QObject::destroyed, row->presence, [this, raw] { dropLeavingRow(raw); });
        // Inside a leaving area the area carries it out.
        if (!areaLeaves)
            animateRowPresence(row->presence, 0.0);
    }
    if (areaLeaves) {
        if (animated) {
            animateRowPresence(m_areaPresence, 0.0);
        } else {
            // With no motion the area vanishes at once and every leaving row goes with it.
            m_areaPresence->setValue(0.0);
            dropLeavingRows();
        }
    }
}

void CategoryView::animateRowPresence(PaintedAnimation *presence, qreal target)
{
    // None jumps straight to the target, while Spring and Default animate toward it.
    switch (m_motion) {
    case DetailMotion::None:
        presence->setValue(target);
        break;
    case DetailMotion::Spring:
        presence->animateTo(target, Animations::standardSpring());
        break;
    case DetailMotion::Default:
        presence->animateTo(target, defaultAnimation());
        break;
    }
}

void CategoryView::placeDetailRow(DetailRow &row)
{
    // A row has an empty rect until relayout() has placed it, so it is not positioned before then.
    if (!row.card || row.rect.isEmpty())
        return;
    const qreal area = m_areaPresence->value();
    const qreal presence = row.presence->value();
    // A move from the bottom edge goes by the height of what moves: the row's own, or the area's.
    const int dy = qRound((1 - presence) * row.rect.height() + (1 - area) * m_areaHeight);
    // The three fades multiply, and the clamp keeps a spring overshoot within 0 to 1.
    const qreal opacity = std::clamp(row.opacity->value() * presence * area, 0.0, 1.0);
    const int cardHeight = CanvasTaskItemView::cardSize.height();
    const int lineWidth = CanvasTaskItemView::cardSize.width() + L::detailHeaderSpacing + L::closeButtonSize + L::closeButtonTrailing;
    // The card, the spacing, the close button and its trailing gap form one line, centred in the
    // row's width.
    const int lineLeft = row.rect.x() + (row.rect.width() - lineWidth) / 2;
    const int y = row.rect.y() + dy;
    row.card->setCardGeometry(QRect(lineLeft, y, CanvasTaskItemView::cardSize.width(), cardHeight));
    row.close->setGeometry(lineLeft + CanvasTaskItemView::cardSize.width() + L::detailHeaderSpacing, y + (cardHeight - L::closeButtonSize) / 2,
                           L::closeButtonSize, L::closeButtonSize);
    // The web content sits below the taller of the card and the close button, across the full row
    // width.
    row.web->setGeometry(row.rect.x(), y + std::max(cardHeight, int(L::closeButtonSize)) + L::detailRowSpacing, row.rect.width(),
                         L::webContentHeight);
    row.card->setPaintOpacity(opacity);
    row.close->setPaintOpacity(opacity);
    row.web->setPaintOpacity(opacity);
}

void CategoryView::placeDetailRows()
{
    for (const std::shared_ptr<DetailRow> &row : std::as_const(m_detailRows))
        placeDetailRow(*row);
    // Leaving rows are placed too, at the rect they had when last laid out.
    for (const std::shared_ptr<DetailRow> &row : m_leavingRows)
        placeDetailRow(*row);
}

void CategoryView::dropLeavingRow(const DetailRow *row)
{
    // Rows are matched by identity, so repeated calls (from a finished animation and from a
    // destroyed task) are harmless.
    const auto it = std::find_if(m_leavingRows.begin(), m_leavingRows.end(), [row](const auto &r) { return r.get() == row; });
    if (it == m_leavingRows.end())
        return;
    m_leavingRows.erase(it);
    // The room it kept goes now.
    relayout();
}

void CategoryView::dropLeavingRows()
{
    // Nothing is relaid out when nothing was leaving.
    if (m_leavingRows.empty())
        return;
    m_leavingRows.clear();
    relayout();
}

const CategoryView::DetailRow *CategoryView::findRow(const QUuid &taskId) const
{
    // Open rows are found by key first. Leaving rows are then matched by their task's id, and a
    // leaving row whose task is gone is never found.
    if (const std::shared_ptr<DetailRow> row = m_detailRows.value(taskId))
        return row.get();
    for (const std::shared_ptr<DetailRow> &row : m_leavingRows) {
        if (row->task && row->task->id() == taskId)
            return row.get();
    }
    return nullptr;
}

void CategoryView::updateHeader()
{
    const QList<TaskData *> tasks = categoryTasks();
    // The count covers all of the category's tasks, not only those the search shows.
    m_controls->setTaskCount(int(tasks.size()));
    m_controls->setHasRunningTasks(hasRunningTasks());
    m_controls->setIsAllTasksCategory(isAllTasksCategory());
}

int CategoryView::headerHeight() const
{
    return L::headerRowHeight(QFontMetrics(CategoryTitleFade::titleFont()).height());
}

QRect CategoryView::gridRect() const
{
    // One slot is added for the empty card that follows the last task card.
    return L::gridRect(int(m_cardOrder.size()) + 1, headerHeight());
}

void CategoryView::relayout()
{
    const int header = headerHeight();
    const int titleHeight = QFontMetrics(CategoryTitleFade::titleFont()).height();
    const int rowTop = L::outerPadding + L::headerVerticalPadding;
    const int rowInner = header - 2 * L::headerVerticalPadding;
    const int titleX = L::outerPadding + L::headerLeadingPadding;
    // The editor is 24 wider than its text and at least 360, while the label is 4 wider than the
    // title. Both are capped at maxTitle.
    const int editorWidth = std::max(QFontMetrics(CategoryTitleFade::titleFont()).horizontalAdvance(m_editingTitle) + 24, 360);
    const int labelWidth = QFontMetrics(CategoryTitleFade::titleFont()).horizontalAdvance(m_category.title) + 4;
    // maxTitle leaves room for the header controls beside the title, and never goes below 0.
    const int maxTitle = std::max(0, L::contentWidth - L::headerLeadingPadding - L::headerSpacing - m_controls->width());
    const int titleY = rowTop + (rowInner - titleHeight) / 2;
    // Both keep their places, so either can fade while the other comes.
    titleLabel()->setGeometry(titleX, titleY, std::min(labelWidth, maxTitle), titleHeight);
    titleEditor()->setGeometry(titleX, titleY, std::min(editorWidth, maxTitle), titleHeight);
    // placeTitle() reads both geometries just set, so it must come after them.
    placeTitle();

    int index = 0;
    for (const QPointer<TaskCardView> &card : std::as_const(m_cardOrder)) {
        if (card)
            card->setCardGeometry(L::gridItemRect(index, header));
        // The index also advances for a destroyed card, so the remaining cards keep their slots.
        ++index;
    }
    // The empty card always takes the slot after the last task card.
    m_emptyCard->setGeometry(L::gridItemRect(index, header));

    const int items = int(m_cardOrder.size()) + 1;
    const int areaTop = L::outerPadding + L::cardHeight(items, header) + L::cardBottomPadding + L::stackSpacing;
    int y = areaTop;
    const int cardHeight = CanvasTaskItemView::cardSize.height();
    int openRows = 0;
    // Rows stack in openTasks() order, each followed by detailSpacing.
    for (const QPointer<TaskData> &task : m_detail->openTasks()) {
        if (!task)
            continue;
        const std::shared_ptr<DetailRow> row = m_detailRows.value(task->id());
        if (!row)
            continue;
        ++openRows;
        row->rect = QRect(L::outerPadding, y, L::contentWidth, L::detailRowHeight(cardHeight));
        // A fading row keeps its place while it goes from sight.
        row->opacity->animateTo(m_detail->fadingOutTasks().contains(task->id()) ? 0.0 : 1.0, Animations::standardSpring());
        y += row->rect.height() + L::detailSpacing;
    }
    // The area's height, which its own move goes by; a leaving area keeps the last one.
    if (openRows > 0)
        m_areaHeight = y - L::detailSpacing - areaTop;
    placeDetailRows();
    int height = L::columnHeight(items, header, openRows, showsDetailArea(), cardHeight);
    // A row still seen leaving keeps its room until it has gone.
    for (const std::shared_ptr<DetailRow> &row : m_leavingRows) {
        if (row->opacity->value() > 0)
            height = std::max(height, row->rect.bottom() + 1 + L::outerPadding);
    }
    // The fixed size is only set when it changes, so geometry updates are not sent on every
    // relayout.
    if (size() != QSize(L::columnWidth, height)) {
        setFixedSize(L::columnWidth, height);
        updateGeometry();
    }
    // Measuring comes last, once every open row has its rect.
    measureDetailRows();
    update();
}

void CategoryView::placeTitle()
{
    const qreal editing = m_title->editing()->value();
    const int header = headerHeight();
    const int rowTop = L::outerPadding + L::headerVerticalPadding;
    const int rowInner = header - 2 * L::headerVerticalPadding;
    // The controls follow the title's right edge from the label's to the editor's.
    const qreal right = titleLabel()->geometry().right() + editing * (titleEditor()->geometry().right() - titleLabel()->geometry().right());
    // The +1 turns QRect::right(), which is left + width - 1, back into the edge just past the
    // title.
    m_controls->move(qRound(right) + 1 + L::headerSpacing, rowTop + (rowInner - L::headerControlsHeight) / 2);
}

qreal CategoryView::detailRowOpacity(const QUuid &taskId) const
{
    const DetailRow *row = findRow(taskId);
    // Same product as placeDetailRow() uses, or 0 when no open or leaving row has that id.
    return row ? std::clamp(row->opacity->value() * row->presence->value() * m_areaPresence->value(), 0.0, 1.0) : 0.0;
}

qreal CategoryView::detailRowOffset(const QUuid &taskId) const
{
    const DetailRow *row = findRow(taskId);
    if (!row)
        return 0;
    // The same downward move as placeDetailRow(), unrounded; 0 when there is no row.
    return (1 - row->presence->value()) * row->rect.height() + (1 - m_areaPresence->value()) * m_areaHeight;
}

bool CategoryView::isDetailRowLeaving(const QUuid &taskId) const
{
    // A row is leaving when it is found only on the leaving list.
    return !m_detailRows.contains(taskId) && findRow(taskId);
}

qreal CategoryView::detailAreaPresence() const
{
    return m_areaPresence->value();
}

qreal CategoryView::titleEditorPresence() const
{
    return m_title->editing()->value();
}

QSize CategoryView::sizeHint() const
{
    // The height is the fixed height relayout() last set.
    return QSize(L::columnWidth, height());
}

QList<TaskCardView *> CategoryView::cardViews() const
{
    QList<TaskCardView *> out;
    // Destroyed cards are skipped, so the list can be shorter than the grid order.
    for (const QPointer<TaskCardView> &c : m_cardOrder) {
        if (c)
            out.append(c);
    }
    return out;
}

CanvasTaskItemView *CategoryView::detailCard(const QUuid &taskId) const
{
    // Only open rows are looked up; a leaving row's widgets give nullptr here, as they do in the
    // two accessors below.
    const std::shared_ptr<DetailRow> row = m_detailRows.value(taskId);
    return row ? row->card : nullptr;
}

TaskWebContentView *CategoryView::webContent(const QUuid &taskId) const
{
    const std::shared_ptr<DetailRow> row = m_detailRows.value(taskId);
    return row ? row->web : nullptr;
}


CircleButton *CategoryView::closeButton(const QUuid &taskId) const
{
    const std::shared_ptr<DetailRow> row = m_detailRows.value(taskId);
    return row ? row->close : nullptr;
}

void CategoryView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), L::columnCornerRadius, L::columnCornerRadius);
    // White at 80 %, further at 30 %, in either appearance.
    p.fillPath(shape, QColor(255, 255, 255, qRound(255 * 0.8 * 0.3)));
}
