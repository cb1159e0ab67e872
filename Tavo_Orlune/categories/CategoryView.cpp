// One category column: its task query, its refresh and layout, its category and task actions,
// and the parts it is made of (title editing, grid, detail mode and detail area).
#include "categories/CategoryView.h"

#include "categories/CanvasTaskItemView.h"
#include "categories/CardDropDelegate.h"
#include "categories/CategoryCardGrid.h"
#include "categories/CategoryColumnActions.h"
#include "categories/CategoryColumnLayout.h"
#include "categories/CategoryControlsComponent.h"
#include "categories/CategoryDetailArea.h"
#include "categories/CategoryDetailMode.h"
#include "categories/CategoryTitleEdit.h"
#include "categories/CategoryTitleFade.h"
#include "categories/EmptyTaskCardView.h"
#include "categories/PaintedAnimation.h"
#include "categories/TaskCardBehaviours.h"
#include "model/AppIconData.h"
#include "model/CategoryData.h"
#include "model/TaskData.h"
#include "theme/Color.h"
#include "Platform/Log.h"
#include "Platform/NotificationCenter.h"
#include "Platform/Scheduler.h"
#include "Platform/Store/FetchedResults.h"
#include "Platform/Store/ModelContext.h"
#include "categories/Notifications.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <algorithm>

namespace L = CategoryColumnLayout;

namespace {

// The frame of a rectangle of the column in the coordinates of the window that shows it: through
// the canvas scene and its view when the column is hosted in a graphics proxy.
QRectF defaultFrameOf(const QWidget *column, const QRectF &localRect)
{
    // Only the top-left corner is mapped into the top-level widget, so the size stays as given;
    // toPoint rounds that corner to whole points.
    const QWidget *top = column->window();
    const QRectF inTop(QPointF(column->mapTo(top, localRect.topLeft().toPoint())), localRect.size());
    // When the top-level widget sits in a graphics scene through a proxy, the rectangle goes from
    // proxy to scene to the first view. The bounding rect covers any scale the view applies. The
    // viewport's origin in its window then shifts it into window coordinates.
    if (QGraphicsProxyWidget *proxy = top->graphicsProxyWidget()) {
        if (QGraphicsScene *scene = proxy->scene(); scene && !scene->views().isEmpty()) {
            QGraphicsView *view = scene->views().first();
            const QRectF inView = view->mapFromScene(proxy->mapToScene(inTop)).boundingRect();
            const QPoint origin = view->viewport()->mapTo(view->window(), QPoint(0, 0));
            return inView.translated(origin);
        }
    }
    // With no proxy, or a scene with no views, the top-level coordinates are the answer.
    return inTop;
}

// The first fallback that applies wins. A proxied column gets its first scene view's window.
// Otherwise it gets its own top-level widget if that is a visible window, then the primary screen.
// It gets none only when there is no screen.
std::optional<QRectF> defaultWindowFrame(const QWidget *column)
{
    const QWidget *top = column->window();
    if (QGraphicsProxyWidget *proxy = top->graphicsProxyWidget()) {
        // rect() is local, so this frame always starts at the origin and carries the window's
        // size.
        if (QGraphicsScene *scene = proxy->scene(); scene && !scene->views().isEmpty())
            return QRectF(scene->views().first()->window()->rect());
    }
    // A top-level widget that is hidden, or is not a window at all, falls through to the screen.
    if (top->isWindow() && top->isVisible())
        return QRectF(top->rect());
    if (QScreen *screen = QGuiApplication::primaryScreen())
        return QRectF(screen->geometry());
    return std::nullopt;
}

}

// Members are built in declaration order, so m_detail exists only after m_cardGrid and
// m_detailArea only in the body. The callbacks given to the grid and the detail mode reach both of
// them, so none may fire while construction is still under way.
CategoryView::CategoryView(const CategoryModel &category, std::shared_ptr<CategoryColumnActions> actions, ModelContext *modelContext,
                           QWidget *parent)
    : QWidget(parent)
    , m_category(category)
    , m_actions(std::move(actions))
    , m_modelContext(modelContext)
    , m_currentPosition(category.position)
    , m_dropDelegate(std::make_unique<CardDropDelegate>(category.id, m_actions))
    , m_titleEdit(new CategoryTitleEdit({this, [this] { return m_category.title; }, [this] { return isAllTasksCategory(); },
                                         [this](const QString &title) {
                                             // A committed title is written into the column's own
                                             // copy of the category, then shown by applyTitle,
                                             // which also lays the column out again.
                                             m_category.title = title;
                                             applyTitle();
                                         },
                                         [this] { relayout(); }},
                                        category.id, m_actions))
    , m_controls(new CategoryControlsComponent(this))
    , m_cardGrid(new CategoryCardGrid(this, modelContext, {[this](TaskData *task) { m_detail->handleTaskTap(task); },
                                                           [this](TaskData *task) { deleteTask(task); },
                                                           [this] { addNewTask(); }}))
    , m_detail(new CategoryDetailMode({[this] { return m_currentPosition; }, [this] { return m_category.title; },
                                       [this] { return categoryTasks(); },
                                       [this](CategoryDetailMotion motion) { refreshWith(motion); }, [this] { relayout(); },
                                       [this] { m_detailArea->measureRows(); },
                                       [this] { return m_windowFrame ? m_windowFrame() : std::nullopt; }},
                                      this))
{
    // It is built here, after m_detail, because it is handed m_detail. The detail mode's measuring
    // callback calls into it, so that callback must not run before this line.
    m_detailArea = std::make_unique<CategoryDetailArea>(this, m_detail, modelContext, [this](TaskData *task) { deleteTask(task); },
                                                        [this] { relayout(); });
    // A translucent background lets the rounded, partly transparent fill in paintEvent show the
    // canvas behind it.
    setAttribute(Qt::WA_TranslucentBackground);
    // Drops are accepted for the whole widget, but the drag handlers below turn away any point
    // outside the grid.
    setAcceptDrops(true);
    // Children inherit an opaque text colour whatever the host's palette says.
    QPalette palette = this->palette();
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, textColour(Color::textPrimary()));
    setPalette(palette);

    QLineEdit *editor = m_titleEdit->editor();
    QPalette editorPalette = editor->palette();
    // The editor's base is made transparent so it draws no box of its own over the column's fill;
    // only its text shows.
    editorPalette.setColor(QPalette::Base, Qt::transparent);
    editorPalette.setColor(QPalette::Text, textColour(Color::textPrimary()));
    editor->setPalette(editorPalette);
    // Each step of the title fade's spring moves the controls with the title's right edge.
    connect(m_titleEdit->editing(), &PaintedAnimation::valueChanged, this, &CategoryView::placeTitle);

    // The controls' delete action goes through requestDeleteCategory, which does nothing for the
    // all-tasks column or while an alert is already up.
    m_controls->setOnDeleteCategory([this] { requestDeleteCategory(); });
    connect(m_controls, &CategoryControlsComponent::searchTextChanged, this, &CategoryView::setSearchText);

    // These are the default resolvers; setGeometryResolvers replaces both.
    m_detailArea->setFrameOf(defaultFrameOf);
    m_windowFrame = [this] { return defaultWindowFrame(this); };

    // The query: this category's tasks, oldest first. It reads only the category link and the
    // creation date, so edits of a task's answer never refetch it.
    Predicate predicate = Predicate::equal(QStringLiteral("id"), QUuid()); // matches nothing
    // Without a model context no query is made: m_categoryTasks stays null and categoryTasks()
    // returns an empty list.
    if (m_modelContext) {
        try {
            // The stored category is looked up by id, with a limit of one. If it is not found, or
            // the fetch throws, the predicate stays as first set, and the query is still created
            // with it.
            const QList<CategoryData *> found = m_modelContext->fetch<CategoryData>(Predicate::equal(QStringLiteral("id"), category.id), {}, 1);
            if (!found.isEmpty())
                predicate = Predicate::equal(QStringLiteral("category"), found.first());
        } catch (const StoreError &error) {
            Log::line(QStringLiteral("❌ [CategoryView] Failed to look up category: ") + error.localizedDescription());
        }
        // The query is parented to the column and dies with it. Its change signal only schedules a
        // refresh, so several changes in one turn redraw once.
        m_categoryTasks = new FetchedResults(
            m_modelContext, FetchDescriptor::of<TaskData>(predicate, {{QStringLiteral("createdAt"), true}}), this);
        connect(m_categoryTasks, &FetchedResults::resultsChanged, this, &CategoryView::scheduleRefresh);
    }
    // applyTitle runs first and lays out the title. refresh then syncs the cards and lays out
    // again with the real card count.
    applyTitle();
    refresh();
}

CategoryView::~CategoryView()
{
    // The detail mode's observers are removed here as well as in hideEvent, so they are dropped
    // even if the column is destroyed without being hidden first.
    m_detail->removeNotificationObservers();
}

void CategoryView::setGeometryResolvers(FrameOfWidget frameOf, WindowFrame windowFrame)
{
    // The frame resolver goes to the detail area, which uses it when measuring its rows. The
    // window frame stays here and reaches the detail mode through the callback given in the
    // constructor.
    m_detailArea->setFrameOf(std::move(frameOf));
    m_windowFrame = std::move(windowFrame);
}

void CategoryView::applyTitle()
{
    QLabel *label = m_titleEdit->label();
    label->setText(m_category.title);
    QPalette p = label->palette();
    QColor colour = textColour(Color::textPrimary());
    // The all-tasks title is dimmed to 80 % of its alpha: a fully opaque 255 becomes about 204.
    if (isAllTasksCategory())
        colour.setAlphaF(colour.alphaF() * 0.8f);
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
    // The controls are told again because a retitle can turn the column into, or out of, the
    // all-tasks column.
    m_controls->setIsAllTasksCategory(isAllTasksCategory());
    // The label's width follows its text, so a new title needs a new layout.
    relayout();
}

const Spring &CategoryView::defaultAnimation()
{
    // A critically damped spring of 0.55 s, the platform's own default.
    static const Spring s{0.55, 1.0};
    return s;
}

QColor CategoryView::textColour(const QColor &requested)
{
    // An invalid colour, or one with zero alpha, is replaced; any other alpha, even 1, is kept as
    // requested.
    if (!requested.isValid() || requested.alpha() == 0)
        return Color::textPrimary();
    return requested;
}

// Tasks

QList<TaskData *> CategoryView::categoryTasks() const
{
    // Without a query the column simply has no tasks.
    return m_categoryTasks ? m_categoryTasks->results<TaskData>() : QList<TaskData *>();
}

QList<TaskData *> CategoryView::filterTasks(const QList<TaskData *> &tasks, const QString &searchText)
{
    if (searchText.trimmed().isEmpty())
        return tasks;
    // For example, the search text "Foo" becomes "foo" and matches the title "My foo task". A task
    // with no summary can match only by its title.
    const QString q = searchText.toLower();
    QList<TaskData *> out;
    for (TaskData *task : tasks) {
        const std::optional<QString> summary = task->summary();
        if ((summary && summary->toLower().contains(q)) || task->title().toLower().contains(q))
            out.append(task);
    }
    return out;
}

QList<TaskData *> CategoryView::filteredTasks() const
{
    return filterTasks(categoryTasks(), m_searchText);
}

bool CategoryView::hasRunningTasks() const
{
    // The stored stream status of every task in the query is read, not the filtered ones alone.
    for (TaskData *task : categoryTasks()) {
        if (task->streamStatus() == StreamStatus::Streaming)
            return true;
    }
    return false;
}

int CategoryView::runningTasksCount() const
{
    int n = 0;
    // The same Streaming test as in hasRunningTasks is used, so the alert's count agrees with its
    // choice of text.
    for (TaskData *task : categoryTasks())
        n += task->streamStatus() == StreamStatus::Streaming ? 1 : 0;
    return n;
}

void CategoryView::setSearchText(const QString &text)
{
    // The guard ends the loop if the controls echo the new text back through searchTextChanged,
    // which is connected to this method.
    if (m_searchText == text)
        return;
    m_searchText = text;
    m_controls->setSearchText(text);
    // The refresh runs at once so the grid shows the filtered cards before the next turn.
    refresh();
}
// Actions

PromptRequest CategoryView::deleteCategoryAlert(const QString &title, bool hasRunningTasks, int runningTasksCount, int taskCount)
{
    // For example, with 2 running tasks the text says "because 2 task(s) are currently running"
    // and the only button is Cancel. Otherwise Delete is offered as button 1. Cancel is index 0 in
    // both forms.
    PromptRequest request;
    request.title = QStringLiteral("Delete Category");
    request.style = PromptRequest::Style::Warning;
    if (hasRunningTasks) {
        request.text = QStringLiteral("Cannot delete '") + title + QStringLiteral("' because ") + QString::number(runningTasksCount)
                       + QStringLiteral(" task(s) are currently running.\n\nPlease wait for all tasks to complete before deleting this category.");
        request.buttons = {QStringLiteral("Cancel")};
    } else {
        request.text = QStringLiteral("Are you sure you want to delete '") + title + QStringLiteral("'?\n\nThis will also delete all ")
                       + QString::number(taskCount) + QStringLiteral(" task(s) in this category.\n\nThis action cannot be undone.");
        request.buttons = {QStringLiteral("Cancel"), QStringLiteral("Delete")};
    }
    request.cancelIndex = 0;
    return request;
}

void CategoryView::requestDeleteCategory()
{
    // The flag stops a second alert while one is open; the answer callback clears it.
    if (isAllTasksCategory() || m_showDeleteConfirmation)
        return;
    m_showDeleteConfirmation = true;
    const PromptRequest request = deleteCategoryAlert(m_category.title, hasRunningTasks(), runningTasksCount(), int(categoryTasks().size()));
    // Whether Delete was offered is captured now, so answer 1 counts as Delete only in the
    // two-button form.
    const bool offersDelete = request.buttons.size() > 1;
    // Inside the canvas the column is no window of its own: the alert stands alone then.
    QWidget *parent = window()->graphicsProxyWidget() ? nullptr : this;
    // The answer comes back later, so the column is held by a QPointer and the callback does
    // nothing if the column has gone.
    QPointer<CategoryView> self(this);
    ModalPrompt::askAsync(request, this, [self, offersDelete](int answer) {
        if (!self)
            return;
        self->m_showDeleteConfirmation = false;
        if (offersDelete && answer == 1)
            self->confirmDeleteCategory();
    }, parent);
}

void CategoryView::confirmDeleteCategory()
{
    // The flag is cleared here too, for callers that confirm without going through the alert.
    m_showDeleteConfirmation = false;
    if (isAllTasksCategory())
        return;
    // With no actions object the confirmation does nothing.
    if (m_actions)
        m_actions->deleteCategory(m_category.id);
}

void CategoryView::notificationTapped()
{
    Log::line(QStringLiteral("Notification button tapped for category: ") + m_category.title);
}

void CategoryView::addNewTask()
{
    // Only the category's title is posted, for the canvas's AI overlay; nothing is stored or
    // changed here.
    NotificationCenter::defaultCenter().post(CategoriesNotifications::FocusCanvasAIOverlayWithCategoryPayload{m_category.title});
    Log::line(QStringLiteral("Add new task tapped for category: ") + m_category.title);
}

void CategoryView::deleteTask(TaskData *task)
{
    if (!task)
        return;
    // Stopping the stream may destroy the task. The QPointer shows whether it survived, and the
    // deletion ends if it did not.
    const QPointer<TaskData> guard(task);
    const QUuid taskId = task->id();
    // The task is matched by id among the open tasks and taken out of the detail area first, so no
    // open row still shows it.
    for (const QPointer<TaskData> &open : m_detail->openTasks()) {
        if (open && open->id() == taskId) {
            m_detail->removeFromDetail(task);
            break;
        }
    }
    // An answer still streaming into the task is stopped first, through the coordinator, so it
    // never writes into a deleted task. The stored status is asked, not a card's cached copy.
    if (task->streamStatus() == StreamStatus::Streaming) {
        TaskCardBehaviours::stopStream(task);
        if (!guard)
            return;
        // Marking it Failed leaves no stored task reading as Streaming once it is gone.
        task->setStreamStatus(StreamStatus::Failed);
    }
    // Without a context the task is neither unlinked nor removed; it is only closed in detail and
    // stopped.
    if (!m_modelContext)
        return;
    // The category's task list is rebuilt from a fresh fetch, minus this task by id. If the fetch
    // fails, this is only logged, and the task still loses its category link.
    if (CategoryData *category = task->category()) {
        try {
            QList<TaskData *> tasks = m_modelContext->fetch<TaskData>(Predicate::equal(QStringLiteral("category"), category));
            tasks.removeIf([&taskId](TaskData *t) { return t->id() == taskId; });
            category->setTasks(tasks);
        } catch (const StoreError &error) {
            Log::line(QStringLiteral("Error fetching category tasks: ") + error.localizedDescription());
        }
        task->setCategory(nullptr);
    }
    // Each app drops its link to the task before the task's own app list is cleared.
    for (AppIconData *app : task->apps()) {
        if (app)
            app->removeTask(task);
    }
    task->setApps({});
    // A failing save is only logged; the removal stays pending in the context.
    m_modelContext->remove(task);
    try {
        m_modelContext->save();
    } catch (const StoreError &error) {
        Log::line(QStringLiteral("Error saving task deletion: ") + error.localizedDescription());
    }
}
// Drops

bool CategoryView::performDrop(const QMimeData *data)
{
    // The delegate was made with this column's category id and does the move itself.
    return m_dropDelegate->performDrop(data);
}

void CategoryView::dragEnterEvent(QDragEnterEvent *event)
{
    // Only cards dragged over the grid are taken, and always as a move; the header and the detail
    // area refuse them.
    if (CardDropDelegate::acceptsDrop(event->mimeData()) && gridRect().contains(event->position().toPoint())) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
        return;
    }
    event->ignore();
}

void CategoryView::dragMoveEvent(QDragMoveEvent *event)
{
    if (CardDropDelegate::acceptsDrop(event->mimeData()) && gridRect().contains(event->position().toPoint())) {
        event->setDropAction(Qt::MoveAction);
        // Accepting with the grid rectangle tells Qt that the answer holds anywhere inside it.
        event->accept(gridRect());
        return;
    }
    event->ignore();
}

void CategoryView::dropEvent(QDropEvent *event)
{
    // The drop point is checked again, and the delegate's result decides whether the drop counts
    // as done.
    if (!gridRect().contains(event->position().toPoint()) || !performDrop(event->mimeData())) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

// Events

void CategoryView::mousePressEvent(QMouseEvent *event)
{
    // The press is accepted so the matching release is delivered here.
    m_tapPressed = true;
    event->accept();
}

void CategoryView::mouseReleaseEvent(QMouseEvent *event)
{
    // A tap on the column that no inner control took ends the title edit.
    if (m_tapPressed && m_titleEdit->isEditing())
        m_titleEdit->commit();
    m_tapPressed = false;
    event->accept();
}

void CategoryView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    QPointer<CategoryDetailMode> detail(m_detail);
    // Observers are set up on the next event-loop turn, and only if the detail mode still exists
    // then.
    MainQueue::post(this, [detail] {
        if (detail)
            detail->setupNotificationObservers();
    });
}

void CategoryView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A hidden column stops observing notifications and prunes its stored detail frames.
    m_detail->removeNotificationObservers();
    m_detail->pruneDetailFrames();
}

void CategoryView::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    // A move changes where the rows sit in the window, so they are measured again.
    m_detailArea->measureRows();
}

// Refresh and layout

void CategoryView::scheduleRefresh()
{
    // Many signals in one turn post a single refresh; for example, three stream-status changes
    // lead to one redraw.
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    QPointer<CategoryView> self(this);
    MainQueue::post(this, [self] {
        // A refresh run directly in the meantime clears m_refreshPending, so the posted one then
        // does nothing.
        if (self && self->m_refreshPending)
            self->refresh();
    });
}

void CategoryView::refreshNow()
{
    // The query is refetched now instead of waiting for its change signal, then the column
    // refreshes at once.
    if (m_categoryTasks)
        m_categoryTasks->refetch();
    refresh();
}

void CategoryView::refresh()
{
    refreshWith(CategoryDetailMotion::None);
}

void CategoryView::refreshWith(CategoryDetailMotion motion)
{
    // The flag is cleared first, so any refresh already posted is skipped.
    m_refreshPending = false;
    ++m_refreshCount;
    // Every task in the query is watched, including those the search hides, so an edit can bring a
    // hidden task back into view.
    for (TaskData *task : categoryTasks())
        watchTask(task);
    // The grid gets only the filtered tasks, while the header counts all of them.
    m_cardGrid->sync(filteredTasks());
    m_detailArea->sync(motion);
    updateHeader();
    relayout();
}

void CategoryView::watchTask(TaskData *task)
{
    // Each task pointer is connected once. Its entry is removed when the task is destroyed, so a
    // new task at the same address is watched afresh.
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
    // Title and summary edits only matter while a non-blank search is active.
    auto searchInput = [self] {
        if (self && !self->m_searchText.trimmed().isEmpty())
            self->scheduleRefresh();
    };
    connect(task, &TaskData::titleChanged, this, searchInput);
    connect(task, &TaskData::summaryChanged, this, searchInput);
}

void CategoryView::updateHeader()
{
    const QList<TaskData *> tasks = categoryTasks();
    // The count shown is of all the category's tasks, not the filtered ones.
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
    return m_cardGrid->gridRect(headerHeight());
}

QRect CategoryView::headRect() const
{
    const QRect title = m_titleEdit->label()->geometry();
    const QRect card = m_cardGrid->emptyCard()->geometry();
    // The far corner is the larger right and bottom of the title and the "+" card, plus
    // outerPadding, clipped to the column. For example, rights of 300 and 240 give 300 +
    // outerPadding.
    const QPoint farCorner(std::max(title.right(), card.right()) + L::outerPadding, std::max(title.bottom(), card.bottom()) + L::outerPadding);
    return QRect(QPoint(0, 0), farCorner).intersected(rect());
}

void CategoryView::relayout()
{
    const int header = headerHeight();
    const int titleHeight = QFontMetrics(CategoryTitleFade::titleFont()).height();
    const int rowTop = L::outerPadding + L::headerVerticalPadding;
    const int rowInner = header - 2 * L::headerVerticalPadding;
    const int titleX = L::outerPadding + L::headerLeadingPadding;
    // The editor is at least 360 wide, or its text width plus 24: text 400 wide gives 424.
    const int editorWidth =
        std::max(QFontMetrics(CategoryTitleFade::titleFont()).horizontalAdvance(m_titleEdit->editingText()) + 24, 360);
    const int labelWidth = QFontMetrics(CategoryTitleFade::titleFont()).horizontalAdvance(m_category.title) + 4;
    // Both title widths are capped so the title and the controls fit the content width; the cap
    // never goes below 0.
    const int maxTitle = std::max(0, L::contentWidth - L::headerLeadingPadding - L::headerSpacing - m_controls->width());
    // The title is centred vertically within the header row, inside its vertical padding.
    const int titleY = rowTop + (rowInner - titleHeight) / 2;
    // Both keep their places, so either can fade while the other comes.
    m_titleEdit->label()->setGeometry(titleX, titleY, std::min(labelWidth, maxTitle), titleHeight);
    m_titleEdit->editor()->setGeometry(titleX, titleY, std::min(editorWidth, maxTitle), titleHeight);
    // The controls are placed for the fade's current state, whichever title is showing.
    placeTitle();

    m_cardGrid->layOut(header);

    const int items = m_cardGrid->itemCount();
    // The detail area starts below the card block, its bottom padding and the stack spacing.
    const int areaTop = L::outerPadding + L::cardHeight(items, header) + L::cardBottomPadding + L::stackSpacing;
    const int openRows = m_detailArea->layOut(areaTop);
    int height = L::columnHeight(items, header, openRows, m_detail->showsDetailArea(), CanvasTaskItemView::cardSize.height());
    // A row still seen leaving keeps its room until it has gone.
    if (const std::optional<int> bottom = m_detailArea->leavingRowsBottom())
        height = std::max(height, *bottom + L::outerPadding);
    // The size is set only when it changes, which avoids needless geometry updates for the canvas.
    if (size() != QSize(L::columnWidth, height)) {
        setFixedSize(L::columnWidth, height);
        updateGeometry();
    }
    // Rows are measured after the layout has moved them, so their reported frames are current.
    m_detailArea->measureRows();
    update();
}

void CategoryView::placeTitle()
{
    const qreal editing = m_titleEdit->editorPresence();
    const int header = headerHeight();
    const int rowTop = L::outerPadding + L::headerVerticalPadding;
    const int rowInner = header - 2 * L::headerVerticalPadding;
    // The controls follow the title's right edge from the label's to the editor's.
    const QRect label = m_titleEdit->label()->geometry();
    const QRect editor = m_titleEdit->editor()->geometry();
    // This interpolates by the fade's progress: a label right edge of 100, an editor right edge of
    // 300 and a presence of 0.5 give 200.
    const qreal right = label.right() + editing * (editor.right() - label.right());
    // The +1 is needed because QRect::right() is the last pixel inside the rectangle, not the one
    // after it.
    m_controls->move(qRound(right) + 1 + L::headerSpacing, rowTop + (rowInner - L::headerControlsHeight) / 2);
}

QSize CategoryView::sizeHint() const
{
    // The width is fixed; the height is whatever relayout last set.
    return QSize(L::columnWidth, height());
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
