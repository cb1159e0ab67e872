#include "categories/CategoryView.h"

#include "categories/CardDropDelegate.h"
#include "categories/CategoryColumnActions.h"
#include "categories/CategoryControlsComponent.h"
#include "categories/CategoryTitleFade.h"
#include "categories/CategoryViewDetailRow.h"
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
#include <QScreen>

namespace {

// The frame of a rectangle of the column in the coordinates of the window that shows it: through
// the canvas scene and its view when the column is hosted in a graphics proxy.
QRectF defaultFrameOf(const QWidget *column, const QRectF &localRect)
{
    const QWidget *top = column->window();
    const QRectF inTop(QPointF(column->mapTo(top, localRect.topLeft().toPoint())), localRect.size());
    if (QGraphicsProxyWidget *proxy = top->graphicsProxyWidget()) {
        if (QGraphicsScene *scene = proxy->scene(); scene && !scene->views().isEmpty()) {
            QGraphicsView *view = scene->views().first();
            const QRectF inView = view->mapFromScene(proxy->mapToScene(inTop)).boundingRect();
            const QPoint origin = view->viewport()->mapTo(view->window(), QPoint(0, 0));
            return inView.translated(origin);
        }
    }
    return inTop;
}

std::optional<QRectF> defaultWindowFrame(const QWidget *column)
{
    const QWidget *top = column->window();
    if (QGraphicsProxyWidget *proxy = top->graphicsProxyWidget()) {
        if (QGraphicsScene *scene = proxy->scene(); scene && !scene->views().isEmpty())
            return QRectF(scene->views().first()->window()->rect());
    }
    if (top->isWindow() && top->isVisible())
        return QRectF(top->rect());
    if (QScreen *screen = QGuiApplication::primaryScreen())
        return QRectF(screen->geometry());
    return std::nullopt;
}

}

CategoryView::CategoryView(const CategoryModel &category, std::shared_ptr<CategoryColumnActions> actions, ModelContext *modelContext,
                           QWidget *parent)
    : QWidget(parent)
    , m_category(category)
    , m_actions(std::move(actions))
    , m_modelContext(modelContext)
    , m_currentPosition(category.position)
    , m_dropDelegate(std::make_unique<CardDropDelegate>(category.id, m_actions))
    , m_title(new CategoryTitleFade(this))
    , m_controls(new CategoryControlsComponent(this))
    , m_emptyCard(new EmptyTaskCardView([this] { addNewTask(); }, this))
    , m_areaPresence(new PaintedAnimation(0.0, this))
    , m_detail(new CategoryDetailMode(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAcceptDrops(true);
    // Children inherit an opaque text colour whatever the host's palette says.
    QPalette palette = this->palette();
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, textColour(Color::textPrimary()));
    setPalette(palette);

    titleLabel()->installEventFilter(this);
    QPalette editorPalette = titleEditor()->palette();
    editorPalette.setColor(QPalette::Base, Qt::transparent);
    editorPalette.setColor(QPalette::Text, textColour(Color::textPrimary()));
    titleEditor()->setPalette(editorPalette);
    titleEditor()->installEventFilter(this);
    connect(m_title->editing(), &PaintedAnimation::valueChanged, this, &CategoryView::placeTitle);
    connect(m_areaPresence, &PaintedAnimation::valueChanged, this, &CategoryView::placeDetailRows);
    connect(m_areaPresence, &PaintedAnimation::finished, this, [this] {
        if (!m_areaShown)
            dropLeavingRows();
    });
    connect(titleEditor(), &QLineEdit::textEdited, this, [this](const QString &text) { m_editingTitle = text; });
    connect(titleEditor(), &QLineEdit::returnPressed, this, &CategoryView::commitTitleEdit);

    m_controls->setOnDeleteCategory([this] { requestDeleteCategory(); });
    connect(m_controls, &CategoryControlsComponent::searchTextChanged, this, &CategoryView::setSearchText);

    // A rename the store refused goes back to the stored title here too.
    if (m_actions) {
        QPointer<CategoryView> self(this);
        m_actions->observeFailures(this, [self] {
            if (self)
                self->adoptStoredTitle();
        });
    }
    m_frameOf = defaultFrameOf;
    m_windowFrame = [this] { return defaultWindowFrame(this); };

    // The query: this category's tasks, oldest first. It reads only the category link and the
    // creation date, so edits of a task's answer never refetch it.
    Predicate predicate = Predicate::equal(QStringLiteral("id"), QUuid()); // matches nothing
    if (m_modelContext) {
        try {
            const QList<CategoryData *> found = m_modelContext->fetch<CategoryData>(Predicate::equal(QStringLiteral("id"), category.id), {}, 1);
            if (!found.isEmpty())
                predicate = Predicate::equal(QStringLiteral("category"), found.first());
        } catch (const StoreError &error) {
            Log::line(QStringLiteral("❌ [CategoryView] Failed to look up category: ") + error.localizedDescription());
        }
        m_categoryTasks = new FetchedResults(
            m_modelContext, FetchDescriptor::of<TaskData>(predicate, {{QStringLiteral("createdAt"), true}}), this);
        connect(m_categoryTasks, &FetchedResults::resultsChanged, this, &CategoryView::scheduleRefresh);
    }
    applyTitle();
    refresh();
}

CategoryView::~CategoryView()
{
    removeNotificationObservers();
    m_detailRows.clear();
    m_leavingRows.clear();
}

const Spring &CategoryView::defaultAnimation()
{
    // A critically damped spring of 0.55 s, the platform's own default.
    static const Spring s{0.55, 1.0};
    return s;
}

QColor CategoryView::textColour(const QColor &requested)
{
    if (!requested.isValid() || requested.alpha() == 0)
        return Color::textPrimary();
    return requested;
}

// Tasks

QList<TaskData *> CategoryView::categoryTasks() const
{
    return m_categoryTasks ? m_categoryTasks->results<TaskData>() : QList<TaskData *>();
}

QList<TaskData *> CategoryView::filterTasks(const QList<TaskData *> &tasks, const QString &searchText)
{
    if (searchText.trimmed().isEmpty())
        return tasks;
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
    for (TaskData *task : categoryTasks()) {
        if (task->streamStatus() == StreamStatus::Streaming)
            return true;
    }
    return false;
}

int CategoryView::runningTasksCount() const
{
    int n = 0;
    for (TaskData *task : categoryTasks())
        n += task->streamStatus() == StreamStatus::Streaming ? 1 : 0;
    return n;
}

void CategoryView::setSearchText(const QString &text)
{
    if (m_searchText == text)
        return;
    m_searchText = text;
    m_controls->setSearchText(text);
    refresh();
}
// Actions

PromptRequest CategoryView::deleteCategoryAlert(const QString &title, bool hasRunningTasks, int runningTasksCount, int taskCount)
{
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
    if (isAllTasksCategory() || m_showDeleteConfirmation)
        return;
    m_showDeleteConfirmation = true;
    const PromptRequest request = deleteCategoryAlert(m_category.title, hasRunningTasks(), runningTasksCount(), int(categoryTasks().size()));
    const bool offersDelete = request.buttons.size() > 1;
    // Inside the canvas the column is no window of its own: the alert stands alone then.
    QWidget *parent = window()->graphicsProxyWidget() ? nullptr : this;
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
    m_showDeleteConfirmation = false;
    if (isAllTasksCategory())
        return;
    if (m_actions)
        m_actions->deleteCategory(m_category.id);
}

void CategoryView::notificationTapped()
{
    Log::line(QStringLiteral("Notification button tapped for category: ") + m_category.title);
}

void CategoryView::addNewTask()
{
    NotificationCenter::defaultCenter().post(CategoriesNotifications::FocusCanvasAIOverlayWithCategoryPayload{m_category.title});
    Log::line(QStringLiteral("Add new task tapped for category: ") + m_category.title);
}

void CategoryView::deleteTask(TaskData *task)
{
    if (!task)
        return;
    const QPointer<TaskData> guard(task);
    const QUuid taskId = task->id();
    for (const QPointer<TaskData> &open : m_detail->openTasks()) {
        if (open && open->id() == taskId) {
            removeFromDetail(task);
            break;
        }
    }
    // An answer still streaming into the task is stopped first, through the coordinator, so it
    // never writes into a deleted task. The stored status is asked, not a card's cached copy.
    if (task->streamStatus() == StreamStatus::Streaming) {
        TaskCardBehaviours::stopStream(task);
        if (!guard)
            return;
        task->setStreamStatus(StreamStatus::Failed);
    }
    if (!m_modelContext)
        return;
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
    for (AppIconData *app : task->apps()) {
        if (app)
            app->removeTask(task);
    }
    task->setApps({});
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
    return m_dropDelegate->performDrop(data);
}

void CategoryView::dragEnterEvent(QDragEnterEvent *event)
{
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
        event->accept(gridRect());
        return;
    }
    event->ignore();
}

void CategoryView::dropEvent(QDropEvent *event)
{
    if (!gridRect().contains(event->position().toPoint()) || !performDrop(event->mimeData())) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

// Events

bool CategoryView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == titleLabel() && event->type() == QEvent::MouseButtonDblClick) {
        startTitleEdit();
        return true;
    }
    if (watched == titleEditor()) {
        switch (event->type()) {
        case QEvent::KeyPress:
            if (handleTitleKeyPress(static_cast<QKeyEvent *>(event)))
                return true;
            break;
        case QEvent::FocusIn:
            m_titleFieldFocused = true;
            break;
        case QEvent::FocusOut:
            if (m_titleFieldFocused) {
                m_titleFieldFocused = false;
                commitTitleEdit();
            }
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CategoryView::mousePressEvent(QMouseEvent *event)
{
    m_tapPressed = true;
    event->accept();
}

void CategoryView::mouseReleaseEvent(QMouseEvent *event)
{
    // A tap on the column that no inner control took ends the title edit.
    if (m_tapPressed && m_isEditingTitle)
        commitTitleEdit();
    m_tapPressed = false;
    event->accept();
}

void CategoryView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    QPointer<CategoryView> self(this);
    MainQueue::post(this, [self] {
        if (self)
            self->setupNotificationObservers();
    });
}

void CategoryView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    removeNotificationObservers();
    pruneDetailFrames();
}

void CategoryView::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    measureDetailRows();
}
