/*
 * Keeps a category column's detail rows, each an expanded task card, a close button and the task's
 * web content, in step with the detail mode's open tasks, and places and fades them on the column.
 * sync creates rows for newly open tasks, moves rows of closed tasks to m_leavingRows to animate
 * out, and drives the area's presence when the area comes or goes. layOut then gives each open row
 * its rectangle from areaTop downward and returns their count. Placement combines each row's fade
 * opacity and presence with the area's presence into an offset from below and a paint opacity.
 * Dropping leaving rows calls relayout so the column can take back their room.
 */
#include "categories/CategoryDetailArea.h"
#include "categories/CategoryColumnLayout.h"
#include "categories/CategoryDetailMode.h"
#include "categories/CategoryDetailRow.h"
#include "categories/CategoryView.h"
#include "theme/Animations.h"
#include "Platform/Store/ModelContext.h"

#include <algorithm>

namespace L = CategoryColumnLayout;

CategoryDetailArea::CategoryDetailArea(QWidget *column, CategoryDetailMode *mode, ModelContext *modelContext,
                                       std::function<void(TaskData *)> deleteTask, std::function<void()> relayout)
    : m_column(column)
    , m_mode(mode)
    , m_modelContext(modelContext)
    , m_deleteTask(std::move(deleteTask))
    , m_relayout(std::move(relayout))
    , m_areaPresence(new PaintedAnimation(0.0, this))
{
    // Every row's offset and opacity include the area's presence, so each change re-places all
    // rows.
    connect(m_areaPresence, &PaintedAnimation::valueChanged, this, &CategoryDetailArea::placeDetailRows);
    connect(m_areaPresence, &PaintedAnimation::finished, this, [this] {
        // Rows that left with the area are released only once the area's exit has finished.
        if (!m_areaShown)
            dropLeavingRows();
    });
}

CategoryDetailArea::~CategoryDetailArea()
{
    m_detailRows.clear();
    m_leavingRows.clear();
}

void CategoryDetailArea::sync(CategoryDetailMotion motion)
{
    m_motion = motion;
    m_mode->forgetDeletedTasks();
    // Like a transaction: with an animation, what comes or goes moves from or to the bottom edge
    // while it fades. Only the outermost change moves: the whole area when it comes or goes with
    // its rows, otherwise the row itself.
    const bool areaNow = m_mode->showsDetailArea();
    const bool areaEnters = areaNow && !m_areaShown;
    const bool areaLeaves = !areaNow && m_areaShown;
    const bool animated = m_motion != CategoryDetailMotion::None;
    m_areaShown = areaNow;
    if (areaEnters) {
        // Whatever was still leaving belonged to the area that went.
        dropLeavingRows();
        // Resetting to 0 makes the area rise from the bottom edge even if it was part-way through
        // leaving.
        m_areaPresence->setValue(0.0);
        animateRowPresence(m_areaPresence, 1.0);
    }

    QSet<QUuid> open;
    QPointer<CategoryDetailArea> self(this);
    QPointer<CategoryDetailMode> mode(m_mode);
    for (const QPointer<TaskData> &task : m_mode->openTasks()) {
        const QUuid id = task->id();
        open.insert(id);
        // A task open across syncs keeps its existing card and web content.
        if (m_detailRows.contains(id))
            continue;
        auto row = std::make_shared<CategoryDetailRow>();
        row->task = task;
        row->card = new CanvasTaskItemView(task, 0, false, m_modelContext, m_column);
        // Each callback checks its QPointer, so a tap after the area, mode or task has been
        // destroyed does nothing.
        row->card->setOnDeleteTap([self](TaskData *t) {
            if (self)
                self->m_deleteTask(t);
        });
        row->card->setOnSummaryTap([mode](TaskData *t) {
            if (mode)
                mode->handleTaskTap(t);
        });
        QPointer<TaskData> guard(task);
        connect(row->card, &CanvasTaskItemView::tapped, this, [mode, guard] {
            if (mode && guard)
                mode->handleTaskTap(guard);
        });
        row->close = new CircleButton(QStringLiteral("btn_close"), nullptr, std::nullopt, qreal(L::closeButtonSize), [mode, guard] {
            if (mode && guard)
                mode->closeTaskDetail(guard);
        }, m_column);
        row->web = new TaskWebContentView(task, m_column);
        // A task already fading out when its row is made starts invisible.
        row->opacity = new PaintedAnimation(m_mode->fadingOutTasks().contains(id) ? 0.0 : 1.0, this);
        // Inside an entering area a new row starts fully present, because the area carries the
        // move. Otherwise an animated sync starts the row at 0 so it rises by its own height.
        row->presence = new PaintedAnimation(animated && !areaEnters ? 0.0 : 1.0, this);
        CategoryDetailRow *rowData = row.get();
        for (PaintedAnimation *a : {row->opacity, row->presence})
            connect(a, &PaintedAnimation::valueChanged, this, [this, rowData] { placeDetailRow(*rowData); });
        connect(row->presence, &PaintedAnimation::finished, this, [this, rowData] {
            // A row whose presence animation ended at 0 has finished leaving and is released.
            if (rowData->presence->target() <= 0)
                dropLeavingRow(rowData);
        });
        animateRowPresence(row->presence, 1.0);
        row->card->show();
        row->close->show();
        row->web->show();
        m_detailRows.insert(id, row);
        // The next measureRows reports this row as appeared rather than moved.
        m_unmeasuredRows.insert(id);
        Q_EMIT webContentCreated(row->web);
    }
    for (auto it = m_detailRows.begin(); it != m_detailRows.end();) {
        if (open.contains(it.key())) {
            ++it;
            continue;
        }
        std::shared_ptr<CategoryDetailRow> row = it.value();
        m_unmeasuredRows.remove(it.key());
        // erase returns the next entry, so the loop does not advance past it again.
        it = m_detailRows.erase(it);
        // A row whose task is gone, or that goes without an animation, goes at once.
        if (!animated || !row->task)
            continue;
        // m_leavingRows now holds the row's shared pointer, keeping it alive while it animates
        // out.
        m_leavingRows.push_back(row);
        // Nothing is drawn for a task that no longer exists.
        const CategoryDetailRow *raw = row.get();
        // The connection's context is the row's presence animation, so it ends when that animation
        // is destroyed.
        connect(row->task, &QObject::destroyed, row->presence, [this, raw] { dropLeavingRow(raw); });
        // Inside a leaving area the area carries it out.
        if (!areaLeaves)
            animateRowPresence(row->presence, 0.0);
    }
    if (areaLeaves) {
        // Without an animation the area vanishes at once and its leaving rows go with it.
        if (animated) {
            animateRowPresence(m_areaPresence, 0.0);
        } else {
            m_areaPresence->setValue(0.0);
            dropLeavingRows();
        }
    }
    // The motion applies to this sync only.
    m_motion = CategoryDetailMotion::None;
}

void CategoryDetailArea::animateRowPresence(PaintedAnimation *presence, qreal target)
{
    switch (m_motion) {
    case CategoryDetailMotion::None:
        // None sets the value immediately, with no animation.
        presence->setValue(target);
        break;
    case CategoryDetailMotion::Spring:
        presence->animateTo(target, Animations::standardSpring());
        break;
    case CategoryDetailMotion::Default:
        presence->animateTo(target, CategoryView::defaultAnimation());
        break;
    }
}

int CategoryDetailArea::layOut(int areaTop)
{
    int y = areaTop;
    const int cardHeight = CanvasTaskItemView::cardSize.height();
    int openRows = 0;
    for (const QPointer<TaskData> &task : m_mode->openTasks()) {
        // Tasks that are gone, or that have no row yet, take no place and are not counted.
        if (!task)
            continue;
        const std::shared_ptr<CategoryDetailRow> row = m_detailRows.value(task->id());
        if (!row)
            continue;
        ++openRows;
        row->rect = QRect(L::outerPadding, y, L::contentWidth, L::detailRowHeight(cardHeight));
        // A fading row keeps its place while it goes from sight.
        row->opacity->animateTo(m_mode->fadingOutTasks().contains(task->id()) ? 0.0 : 1.0, Animations::standardSpring());
        // Rows stack downward: two rows of height h from areaTop 500 place the second at 500 + h +
        // 72, and the area height becomes 2h + 72.
        y += row->rect.height() + L::detailSpacing;
    }
    // The area's height, which its own move goes by; a leaving area keeps the last one.
    if (openRows > 0)
        m_areaHeight = y - L::detailSpacing - areaTop;
    // Rectangles are set first, so the placement uses the new layout.
    placeDetailRows();
    return openRows;
}

std::optional<int> CategoryDetailArea::leavingRowsBottom() const
{
    std::optional<int> bottom;
    for (const std::shared_ptr<CategoryDetailRow> &row : m_leavingRows) {
        // Only leaving rows that can still be seen count; with none the result is empty.
        if (row->opacity->value() > 0)
            bottom = std::max(bottom.value_or(0), row->rect.bottom() + 1);
    }
    return bottom;
}

void CategoryDetailArea::placeDetailRow(CategoryDetailRow &row)
{
    // Rows that have not been laid out yet have an empty rectangle and are not placed.
    if (!row.card || row.rect.isEmpty())
        return;
    const qreal area = m_areaPresence->value();
    const qreal presence = row.presence->value();
    // A move from the bottom edge goes by the height of what moves: the row's own, or the area's.
    const int dy = qRound((1 - presence) * row.rect.height() + (1 - area) * m_areaHeight);
    // Spring overshoot can push the product past 1, hence the clamp.
    const qreal opacity = std::clamp(row.opacity->value() * presence * area, 0.0, 1.0);
    const int cardHeight = CanvasTaskItemView::cardSize.height();
    const int lineWidth = CanvasTaskItemView::cardSize.width() + L::detailHeaderSpacing + L::closeButtonSize + L::closeButtonTrailing;
    // The line is the card, 20 points of spacing, the 40-point close button and 24 points of
    // trailing space, centred in the row: a card of width w makes a line of w + 84.
    const int lineLeft = row.rect.x() + (row.rect.width() - lineWidth) / 2;
    const int y = row.rect.y() + dy;
    row.card->setCardGeometry(QRect(lineLeft, y, CanvasTaskItemView::cardSize.width(), cardHeight));
    // The close button is centred vertically on the card.
    row.close->setGeometry(lineLeft + CanvasTaskItemView::cardSize.width() + L::detailHeaderSpacing, y + (cardHeight - L::closeButtonSize) / 2,
                           L::closeButtonSize, L::closeButtonSize);
    // The web content starts 16 points below the taller of the card and the close button, at its
    // fixed 952-point height.
    row.web->setGeometry(row.rect.x(), y + std::max(cardHeight, int(L::closeButtonSize)) + L::detailRowSpacing, row.rect.width(),
                         L::webContentHeight);
    row.card->setPaintOpacity(opacity);
    row.close->setPaintOpacity(opacity);
    row.web->setPaintOpacity(opacity);
}

void CategoryDetailArea::placeDetailRows()
{
    // Open and leaving rows are placed the same way, so leaving rows keep moving while they go.
    for (const std::shared_ptr<CategoryDetailRow> &row : std::as_const(m_detailRows))
        placeDetailRow(*row);
    for (const std::shared_ptr<CategoryDetailRow> &row : m_leavingRows)
        placeDetailRow(*row);
}

void CategoryDetailArea::dropLeavingRow(const CategoryDetailRow *row)
{
    const auto it = std::find_if(m_leavingRows.begin(), m_leavingRows.end(), [row](const auto &r) { return r.get() == row; });
    // A row already released, for example by its task's destruction before its animation ended, is
    // ignored.
    if (it == m_leavingRows.end())
        return;
    m_leavingRows.erase(it);
    // The room it kept goes now.
    m_relayout();
}

void CategoryDetailArea::dropLeavingRows()
{
    if (m_leavingRows.empty())
        return;
    m_leavingRows.clear();
    m_relayout();
}

const CategoryDetailRow *CategoryDetailArea::findRow(const QUuid &taskId) const
{
    // Open rows are searched first, then leaving rows by their task's id.
    if (const std::shared_ptr<CategoryDetailRow> row = m_detailRows.value(taskId))
        return row.get();
    for (const std::shared_ptr<CategoryDetailRow> &row : m_leavingRows) {
        if (row->task && row->task->id() == taskId)
            return row.get();
    }
    return nullptr;
}

void CategoryDetailArea::measureRows()
{
    // Nothing is measured until both a frame mapper and the mode are present.
    if (!m_frameOf || !m_mode)
        return;
    for (auto it = m_detailRows.constBegin(); it != m_detailRows.constEnd(); ++it) {
        const std::shared_ptr<CategoryDetailRow> &row = it.value();
        if (!row->task || row->rect.isEmpty())
            continue;
        const QRectF frame = m_frameOf(m_column, QRectF(row->rect));
        // remove succeeds only on the first measurement after a row is created, which the mode
        // receives as an appearance.
        if (m_unmeasuredRows.remove(it.key()))
            m_mode->detailRowAppeared(frame, row->task);
        else
            m_mode->detailFrameChanged(frame, row->task);
    }
}

qreal CategoryDetailArea::detailRowOpacity(const QUuid &taskId) const
{
    const CategoryDetailRow *row = findRow(taskId);
    // An unknown task reads as fully transparent.
    return row ? std::clamp(row->opacity->value() * row->presence->value() * m_areaPresence->value(), 0.0, 1.0) : 0.0;
}

qreal CategoryDetailArea::detailRowOffset(const QUuid &taskId) const
{
    const CategoryDetailRow *row = findRow(taskId);
    if (!row)
        return 0;
    // This is the same offset placeDetailRow applies, left unrounded.
    return (1 - row->presence->value()) * row->rect.height() + (1 - m_areaPresence->value()) * m_areaHeight;
}

bool CategoryDetailArea::isDetailRowLeaving(const QUuid &taskId) const
{
    // A leaving row is one found among the leaving rows with no open row of that id.
    return !m_detailRows.contains(taskId) && findRow(taskId);
}

qreal CategoryDetailArea::detailAreaPresence() const
{
    return m_areaPresence->value();
}

CanvasTaskItemView *CategoryDetailArea::detailCard(const QUuid &taskId) const
{
    const std::shared_ptr<CategoryDetailRow> row = m_detailRows.value(taskId);
    // Only open rows are searched, so a leaving row's card is not returned.
    return row ? row->card : nullptr;
}

TaskWebContentView *CategoryDetailArea::webContent(const QUuid &taskId) const
{
    const std::shared_ptr<CategoryDetailRow> row = m_detailRows.value(taskId);
    return row ? row->web : nullptr;
}

CircleButton *CategoryDetailArea::closeButton(const QUuid &taskId) const
{
    const std::shared_ptr<CategoryDetailRow> row = m_detailRows.value(taskId);
    return row ? row->close : nullptr;
}
