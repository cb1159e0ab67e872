/*
 * Builds the floating panel's main view: a task list shown as a scrolling list when expanded or as
 * a stack of cards when collapsed, an optional embedded chat for the selected task above it, and a
 * header of round buttons on top. State lives in FloatingPanelState and in Settings (collapsed,
 * show-chat and selected task id). Their change signals re-sync the rows, stack, empty card, chat
 * and header, then ask PanelLayoutMotion for new target geometry; PanelLayoutMotion calls
 * `applyLayout` on each step. Timed sequences run through `after()`, and `animated()` picks the
 * spring for layout changes made inside it. The first show restores the persisted state and
 * installs the notification handlers.
 */
#include "windows/FloatingPanelView.h"
#include "windows/FloatingPanelState.h"
#include "Platform/Log.h"
#include "Platform/Store/ModelContext.h"
#include "Platform/NotificationCenter.h"
#include "windows/PanelNotificationManager.h"
#include "Platform/Scheduler.h"
#include "Platform/Settings.h"
#include "Platform/UuidText.h"
#include "windows/WindowPlacement.h"
#include "chat/EmbeddedChatView.h"
#include "model/TaskData.h"
#include "categories/TaskItemView.h"
#include "analytics/AnalyticsService.h"
#include "chat/ChatCoordinator.h"
#include "theme/CircleButton.h"
#include "theme/ScaleEffect.h"
#include "theme/Sizes.h"
#include "windows/EmptyStateCard.h"
#include "windows/PanelHeaderGroup.h"
#include "windows/PanelTaskRows.h"
#include "windows/PanelTaskStore.h"
#include "windows/Notifications.h"

#include <QHBoxLayout>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>

namespace {
// Vertical pieces of the view, summed bottom-up by `contentSize` and `applyLayout`.
constexpr double kBottomPadding = 8;
constexpr double kSpacing = 8;
constexpr double kHeaderHeight = 32;
constexpr double kChatTopPadding = 12;
constexpr double kChatHeight = 600;
constexpr double kStackPadding = 12;
// Keys under which the stack placement, the entrance and the chat exit each set their own scale
// and opacity on a widget's ScaleEffect.
const QString kStackChannel = QStringLiteral("stack");
const QString kEntranceChannel = QStringLiteral("entrance");
const QString kExitChannel = QStringLiteral("exit");

void post(const QString &name)
{
    NotificationCenter::defaultCenter().post(name);
}

Settings &settings()
{
    return Settings::instance();
}

// Dereferences the task, so callers pass a non-null one.
QString idText(const TaskData *task)
{
    return UuidText::toText(task->id());
}

// The view's height for a list area of that height, with or without the chat above it.
QSize contentSize(double listHeight, bool withChat)
{
    // Example: a 200-pixel list without chat gives 8 + 200 + 8 + 32 = 248. With chat it adds 8 +
    // 12 + 600, for 868.
    double h = kBottomPadding + listHeight + kSpacing + kHeaderHeight;
    if (withChat)
        h += kSpacing + kChatTopPadding + kChatHeight;
    // Rounding up keeps a fractional height from cutting off the last pixel.
    return QSize(int(Sizes::panelWidth), int(std::ceil(h)));
}
}

const Spring &FloatingPanelView::panelSpring()
{
    // A function-level static, so the pointer `animated()` stores in `m_transaction` points at a
    // spring that lives as long as the program.
    static const Spring s{0.3, 0.8};
    return s;
}

const Spring &FloatingPanelView::chatExitSpring()
{
    static const Spring s{0.25, 0.85};
    return s;
}

FloatingPanelView::FloatingPanelView(ModelContext *modelContext, ChatCoordinator *mainViewModel, QWidget *parent)
    : QWidget(parent)
    , m_modelContext(modelContext)
    , m_mainViewModel(mainViewModel)
    , m_store(new PanelTaskStore(modelContext, mainViewModel, this))
    , m_viewState(new FloatingPanelState(this))
    , m_screenHeight([]() -> std::optional<double> {
        const auto frames = WindowPlacement::mainScreenFrames();
        if (!frames)
            return std::nullopt;
        return frames->available.height();
    })
    , m_layout(new PanelLayoutMotion([this] { applyLayout(); }, this))
    , m_entrance(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("FloatingPanelView"));
    setAttribute(Qt::WA_TranslucentBackground);

    m_listArea = new PanelListArea(this);
    m_listArea->setObjectName(QStringLiteral("FloatingPanelListArea"));
    m_scroll = new QScrollArea(m_listArea);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Both scroll bars are off; the rows are scrolled by dragging, which `watchDrags` watches on
    // the viewport.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    m_scroll->setAttribute(Qt::WA_TranslucentBackground);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto *listContent = new QWidget;
    listContent->setAutoFillBackground(false);
    auto *listLayout = new QVBoxLayout(listContent);
    listLayout->setContentsMargins(16, 3, 16, 3);
    listLayout->setSpacing(int(Sizes::spacingM));
    listLayout->addStretch(1);
    m_scroll->setWidget(listContent);
    listContent->setAutoFillBackground(false); // setWidget() turned it on
    // The row actions can be called after this view is gone; the guarded pointer turns those calls
    // into no-ops.
    QPointer<FloatingPanelView> self(this);
    PanelTaskRows::Actions rowActions;
    rowActions.deleteTask = [self](TaskData *task) {
        if (self)
            self->deleteTask(task);
    };
    rowActions.viewSummary = [self](TaskData *task) {
        if (self)
            self->viewSummary(task);
    };
    rowActions.tap = [self](TaskData *task) {
        if (self)
            self->handleTaskTap(task);
    };
    rowActions.setScrolling = [self](bool scrolling) {
        if (self)
            self->m_viewState->setIsScrolling(scrolling);
    };
    // A deleted view reports not collapsed.
    rowActions.isCollapsed = [self] { return self && self->m_viewState->isCollapsed(); };
    m_rows = new PanelTaskRows(modelContext, std::move(rowActions), listLayout, m_listArea, this);
    m_rows->watchDrags(m_scroll->viewport());

    buildHeader();

    connect(m_entrance, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        // The entrance value maps scale 0.8→1.0 and opacity 0→1. For example, 0.5 gives scale 0.9
        // and opacity 0.5. The clamp holds opacity in 0..1 if the value runs past its ends.
        m_entranceValue = value.toDouble();
        ScaleEffect *effect = ScaleEffect::of(m_listArea);
        effect->setScale(kEntranceChannel, 0.8 + 0.2 * m_entranceValue);
        effect->setOpacity(kEntranceChannel, std::clamp(m_entranceValue, 0.0, 1.0));
    });
    connect(m_entrance, &QVariantAnimation::finished, this, [this] {
        // At rest the list area draws without an effect: the rows' own effects would not
        // repaint through one on their parent.
        if (m_entranceValue >= 1.0)
            m_listArea->setGraphicsEffect(nullptr);
    });
    // The list area starts small and invisible until the first entrance runs.
    ScaleEffect::of(m_listArea)->setScale(kEntranceChannel, 0.8);
    ScaleEffect::of(m_listArea)->setOpacity(kEntranceChannel, 0.0);

    // The rows are synced before the stack, card and header so those read the current row widgets,
    // and the layout target is computed last.
    connect(m_store, &PanelTaskStore::tasksChanged, this, [this] {
        syncRows();
        syncStack();
        syncEmptyCard();
        syncHeader();
        requestLayout();
        // A task added or removed changes the height the view needs without any transition:
        // the window follows now (it would otherwise keep the old height until the next
        // collapse or chat, cutting the list or leaving it under empty space).
        postPanelSizeUpdate();
    });
    connect(m_viewState, &FloatingPanelState::isCollapsedChanged, this, [this](bool collapsed) {
        // The signal carries only the new value, so the previous one is kept here to tell expand
        // from collapse.
        const bool was = m_lastCollapsed;
        m_lastCollapsed = collapsed;
        m_rows->setCollapsed(collapsed);
        syncStack();
        syncChat();
        syncEmptyCard();
        syncHeader();
        requestLayout();
        handleCollapsedChange(was, collapsed);
    });
    connect(m_viewState, &FloatingPanelState::selectedTaskChanged, this, [this] {
        syncStack();
        syncChat();
        requestLayout();
    });
    // The entrance runs forward when the panel starts appearing and backward when it disappears.
    connect(m_viewState, &FloatingPanelState::isAnimatingChanged, this, &FloatingPanelView::runEntrance);
    connect(m_viewState, &FloatingPanelState::chatExitingAnimationChanged, this, [this](bool exiting) {
        if (!m_chatView)
            return;
        if (!exiting) {
            // At rest without an effect, which would stop the chat's own parts repainting.
            if (qobject_cast<ScaleEffect *>(m_chatView->graphicsEffect())) {
                ScaleEffect *effect = ScaleEffect::of(m_chatView);
                effect->setScale(kExitChannel, 1.0);
                effect->setOpacity(kExitChannel, 1.0);
                // The exit channel is reset to full size and opacity first, so `releaseIfIdle` can
                // drop the effect.
                ScaleEffect::releaseIfIdle(m_chatView);
            }
            return;
        }
        ScaleEffect *effect = ScaleEffect::of(m_chatView);
        effect->setScale(kExitChannel, exiting ? 0.9 : 1.0);
        effect->setOpacity(kExitChannel, exiting ? 0.0 : 1.0);
    });
    // Any write of the show-chat key re-syncs the chat, including this view's own writes. This is
    // how `showChat()` and `closeChat()` actually add and remove the chat widget.
    connect(&settings(), &Settings::valueChanged, this, [this](const QString &key) {
        if (key == showChatKey) {
            syncChat();
            syncHeader();
            requestLayout();
        }
    });

    // The initial sync builds the widgets for the tasks already stored, before any state change
    // arrives.
    syncRows();
    syncStack();
    syncEmptyCard();
    syncHeader();
    requestLayout();
}

FloatingPanelView::~FloatingPanelView()
{
    // Unhooks the manager's notification handlers before the view goes.
    if (m_notificationManager)
        m_notificationManager->teardown();
}

ChatCoordinator *FloatingPanelView::mainViewModel() const
{
    return m_mainViewModel;
}

void FloatingPanelView::setScreenHeightProvider(ScreenHeightProvider provider)
{
    // A new provider changes the expanded panel height, so the layout target is recomputed.
    m_screenHeight = std::move(provider);
    requestLayout();
}

// ---------------------------------------------------------------------------------------------
// Reading

QList<TaskData *> FloatingPanelView::tasks() const
{
    return m_store->tasks();
}

QList<TaskData *> FloatingPanelView::visibleTasks() const
{
    return FloatingPanelLayout::visibleTasks(tasks(), m_viewState->selectedTask());
}

double FloatingPanelView::panelHeight() const
{
    const int n = int(tasks().size());
    // The screen height is asked for only when there are tasks; with none the layout gets nullopt.
    return FloatingPanelLayout::panelHeight(n, n > 0 && m_screenHeight ? m_screenHeight() : std::nullopt);
}

double FloatingPanelView::collapsedListHeight() const
{
    // The collapsed list height depends on how many tasks are visible and how many exist.
    return FloatingPanelLayout::collapsedListHeight(m_viewState->isCollapsed(), int(visibleTasks().size()), int(tasks().size()));
}

bool FloatingPanelView::persistedShowChat() const
{
    return settings().boolValue(showChatKey, false);
}

bool FloatingPanelView::isChatOpen() const
{
    // The chat counts as open only when all three hold: the panel is collapsed, a task is selected
    // and the show-chat setting is true.
    return m_viewState->isCollapsed() && m_viewState->selectedTask() && persistedShowChat();
}

QString FloatingPanelView::collapseButtonImage() const
{
    // No tasks means no collapse button at all. While the chat is shown the button closes it.
    // Otherwise it reads expand when collapsed and collapse when expanded, matching the three
    // branches of `handleCollapseButton`.
    if (tasks().isEmpty())
        return {};
    if (persistedShowChat())
        return QStringLiteral("btn_collapse");
    if (m_viewState->isCollapsed())
        return QStringLiteral("btn_expand");
    return QStringLiteral("btn_collapse");
}

// ---------------------------------------------------------------------------------------------
// State and transitions

void FloatingPanelView::animated(const Spring &spring, const std::function<void()> &fn)
{
    // Layout requests made while `fn` runs read `m_transaction` and move with this spring. Nested
    // calls restore the outer spring afterwards. Work scheduled from inside `fn` runs later and
    // gets no spring unless it wraps itself again.
    const Spring *previous = m_transaction;
    m_transaction = &spring;
    fn();
    m_transaction = previous;
}

void FloatingPanelView::after(double seconds, std::function<void()> fn)
{
    // Seconds become whole milliseconds; for example, 0.35 becomes 350.
    Scheduler::instance().singleShot(qint64(std::llround(seconds * 1000.0)), this, std::move(fn));
}

void FloatingPanelView::postPanelSizeUpdate()
{
    post(WindowsNotifications::panelSizeShouldUpdate);
}

// A stored id that no longer matches a listed task leaves no task selected, and the control-button
// flag is then left as it was.
void FloatingPanelView::restorePersistedState()
{
    m_viewState->setIsCollapsed(settings().boolValue(collapsedKey, false));
    m_viewState->setPersistedShowChat(settings().boolValue(showChatKey, false));
    const QString storedId = settings().stringValue(selectedTaskIdKey);
    m_viewState->setPersistedSelectedTaskId(storedId);
    if (!storedId.isEmpty()) {
        m_viewState->setSelectedTask(m_store->listedTask(storedId));
        if (m_viewState->selectedTask())
            m_viewState->setHideControlButton(settings().boolValue(showChatKey, false));
    }
}

void FloatingPanelView::setupNotifications()
{
    // A manager left from an earlier appearance would answer every notification twice.
    if (m_notificationManager) {
        m_notificationManager->teardown();
        m_notificationManager->deleteLater();
    }
    auto *manager = new PanelNotificationManager(this);
    manager->onAppear = [this] {
        restorePersistedState();
        m_viewState->setIsAnimating(true);
    };
    manager->onDisappear = [this] { m_viewState->setIsAnimating(false); };
    manager->onOpenChat = [this](const QString &taskId) {
        // Opening is pushed to a later turn of the main queue, so the size update is posted before
        // the chat opens.
        MainQueue::post(this, [this, taskId] {
            postPanelSizeUpdate();
            openChatForTask(taskId);
        });
    };
    manager->setup();
    m_notificationManager = manager;
}

void FloatingPanelView::toggleCollapsed()
{
    // Flipping and persisting happen under the panel spring. The size update waits 0.35 s so the
    // window resizes after the motion has run.
    animated(panelSpring(), [this] {
        const bool collapsed = !m_viewState->isCollapsed();
        m_viewState->setIsCollapsed(collapsed);
        settings().setValue(collapsedKey, collapsed);
    });
    after(0.35, [this] { postPanelSizeUpdate(); });
}

void FloatingPanelView::expandFromCollapsed()
{
    // Clearing show-chat first removes the chat through the settings handler, and the expand
    // follows 0.2 s later.
    settings().setValue(showChatKey, false);
    after(0.2, [this] { toggleCollapsed(); });
}

void FloatingPanelView::openChat(double delaySeconds)
{
    // Collapsing happens at once, and under a spring only when the caller wraps it, as
    // `openChatAnimated` does. The chat itself appears after the delay, under the panel spring.
    m_viewState->setIsCollapsed(true);
    settings().setValue(collapsedKey, true);
    after(delaySeconds, [this] { animated(panelSpring(), [this] { showChat(); }); });
}

void FloatingPanelView::openChatAnimated(double delaySeconds)
{
    animated(panelSpring(), [this, delaySeconds] { openChat(delaySeconds); });
}

void FloatingPanelView::showChat()
{
    // Writing the setting is what creates the chat widget, through the settings handler.
    m_viewState->setHideControlButton(true);
    settings().setValue(showChatKey, true);
}

void FloatingPanelView::closeChat(std::function<void()> completion)
{
    // Clearing the setting removes the chat at once. Then the exit flag is set, cleared 0.15 s
    // later together with the control-button flag, and the completion runs 0.05 s after that, 0.2
    // s from the start. The size update comes at 0.4 s.
    settings().setValue(showChatKey, false);
    animated(chatExitSpring(), [this] { m_viewState->setChatExitingAnimation(true); });
    after(0.15, [this, completion = std::move(completion)] {
        m_viewState->setChatExitingAnimation(false);
        m_viewState->setHideControlButton(false);
        after(0.05, [completion] {
            if (completion)
                completion();
        });
    });
    after(0.4, [this] { postPanelSizeUpdate(); });
}

void FloatingPanelView::clearSelection()
{
    m_viewState->setSelectedTask(nullptr);
    settings().setValue(selectedTaskIdKey, QString());
}

void FloatingPanelView::clearSelectionAndChat()
{
    // With show-chat cleared before the selection, the settings handler sees the chat closed while
    // the task is still selected.
    settings().setValue(showChatKey, false);
    m_viewState->setSelectedTask(nullptr);
    settings().setValue(selectedTaskIdKey, QString());
}

void FloatingPanelView::selectTask(TaskData *task)
{
    m_viewState->setSelectedTask(task);
    // Persists the selection by id so `restorePersistedState` can find the task again; callers
    // pass a non-null task.
    settings().setValue(selectedTaskIdKey, idText(task));
}

void FloatingPanelView::reopenChat(TaskData *task)
{
    if (!task)
        return;
    selectTask(task);
    openChatAnimated(0.1);
}

void FloatingPanelView::selectTaskAndOpenChat(TaskData *task)
{
    if (!task)
        return;
    selectTask(task);
    // With a chat already shown, it is closed first and the newly selected task is reopened in the
    // close's completion. The guarded pointer turns the reopen into a no-op if the task is deleted
    // in between.
    if (persistedShowChat()) {
        QPointer<TaskData> guarded(task);
        closeChat([this, guarded] { reopenChat(guarded); });
    } else {
        openChatAnimated(0.1);
    }
    after(0.3, [this] { postPanelSizeUpdate(); });
}

void FloatingPanelView::openChatForTask(const QString &taskId)
{
    // A task already in the list opens at once; otherwise the lookup is retried from 0.1 s on.
    if (TaskData *task = m_store->listedTask(taskId)) {
        selectTaskAndOpenChat(task);
        return;
    }
    auto attempts = std::make_shared<int>(0);
    after(0.1, [this, taskId, attempts] { retryOpenChat(taskId, attempts); });
}

void FloatingPanelView::retryOpenChat(const QString &taskId, std::shared_ptr<int> attempts)
{
    // The counter is shared by every retry for this id. After failed attempt n the next waits n ×
    // 0.2 s: 0.2 s, then 0.4 s, and so on, until `openChatAttempts` attempts have failed and the
    // failure is logged.
    const int n = ++*attempts;
    if (TaskData *task = m_store->listedTask(taskId)) {
        selectTaskAndOpenChat(task);
        return;
    }
    // The stored lookup is given the attempt number.
    if (TaskData *task = m_store->storedTask(taskId, n)) {
        selectTaskAndOpenChat(task);
        return;
    }
    if (n < openChatAttempts)
        after(n * 0.2, [this, taskId, attempts] { retryOpenChat(taskId, attempts); });
    else
        Log::line(QStringLiteral("🔴 Failed to fetch task after %1 attempts - task ID: ").arg(openChatAttempts) + taskId);
}

void FloatingPanelView::handleCollapsedChange(bool wasCollapsed, bool isCollapsed)
{
    // Expanding while the chat is shown closes it and then drops the selection. Every collapse
    // change ends in a size update 0.35 s later.
    if (wasCollapsed && !isCollapsed && persistedShowChat())
        closeChat([this] { clearSelection(); });
    after(0.35, [this] { postPanelSizeUpdate(); });
}

// ---------------------------------------------------------------------------------------------
// The task list's actions

TaskData *FloatingPanelView::createNewTask()
{
    return m_store->createTask();
}

void FloatingPanelView::deleteTask(TaskData *task)
{
    // A null task or a store without a model context makes this a no-op.
    if (!task || !m_store->hasContext())
        return;
    TaskData *selected = m_viewState->selectedTask();
    // Ids are compared rather than pointers, and the selection and chat are cleared under the
    // panel spring before the store deletes the task.
    if (selected && selected->id() == task->id())
        animated(panelSpring(), [this] { clearSelectionAndChat(); });
    m_store->deleteTask(task);
}

void FloatingPanelView::viewSummary(TaskData *task)
{
    if (!task)
        return;
    AnalyticsService::instance().trackButtonTap(QStringLiteral("view_summary"),
                                              {{QStringLiteral("screen_name"), QStringLiteral("floating_panel")},
                                               {QStringLiteral("task_id"), idText(task)},
                                               {QStringLiteral("panel_collapsed"), m_viewState->isCollapsed()}});
    selectTask(task);
    // A shown chat is closed before opening one for the newly selected task.
    if (persistedShowChat())
        closeChat([this] { openChatAnimated(0.2); });
    else
        openChatAnimated(0.2);
}

void FloatingPanelView::handleTaskTap(TaskData *task)
{
    if (!task)
        return;
    AnalyticsService::instance().trackButtonTap(QStringLiteral("select_task"),
                                              {{QStringLiteral("screen_name"), QStringLiteral("floating_panel")},
                                               {QStringLiteral("task_id"), idText(task)},
                                               {QStringLiteral("panel_collapsed"), m_viewState->isCollapsed()}});
    openTaskFromList(task);
}

void FloatingPanelView::openTaskFromList(TaskData *task)
{
    // While collapsed, a tap only expands the panel; the task is neither selected nor opened.
    if (m_viewState->isCollapsed()) {
        toggleCollapsed();
        return;
    }
    selectTask(task);
    if (persistedShowChat())
        closeChat([this] { openChatAnimated(0.2); });
    else
        openChatAnimated(0.2);
}

void FloatingPanelView::handleCollapseButton()
{
    const QVariantMap screen{{QStringLiteral("screen_name"), QStringLiteral("floating_panel")}};
    // The three branches match the three images from `collapseButtonImage()`: close the chat,
    // expand, or collapse.
    if (persistedShowChat()) {
        AnalyticsService::instance().trackButtonTap(QStringLiteral("close_chat"), screen);
        closeChat();
    } else if (m_viewState->isCollapsed()) {
        AnalyticsService::instance().trackButtonTap(QStringLiteral("expand_panel"), screen);
        // Static for the same reason as `panelSpring`: `animated()` keeps a pointer to it.
        static const Spring expandSpring{0.3, 0.7};
        animated(expandSpring, [this] { expandFromCollapsed(); });
    } else {
        AnalyticsService::instance().trackButtonTap(QStringLiteral("collapse_panel"), screen);
        toggleCollapsed();
    }
}

void FloatingPanelView::handleCanvasButton()
{
    // Whether the canvas is already visible decides which of the two canvas notifications goes
    // out; the panel-visibility notification is posted in both cases.
    if (m_mainViewModel && m_mainViewModel->isCanvasVisible())
        post(WindowsNotifications::showCanvasWindowFromPanel);
    else
        post(WindowsNotifications::toggleCanvasWindow);
    post(WindowsNotifications::togglePanelVisibilityForCanvas);
}

void FloatingPanelView::requestTranscriptWindow()
{
    post(WindowsNotifications::toggleTranscriptWindow);
}

// ---------------------------------------------------------------------------------------------
// Content

void FloatingPanelView::buildHeader()
{
    // The left group holds the add and canvas buttons. The right group holds minimise, and
    // `syncHeader` later adds the collapse button to it.
    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("FloatingPanelHeader"));
    auto *row = new QHBoxLayout(m_header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(int(Sizes::spacingM));
    QPointer<FloatingPanelView> self(this);
    auto *left = new PanelHeaderGroup(kHeaderHeight, m_header);
    // The add button asks for the transcript window; it does not create a task here.
    left->addButton(new CircleButton(QStringLiteral("btn_add"), nullptr, std::nullopt, std::nullopt, [self] {
        if (self)
            self->requestTranscriptWindow();
    }));
    left->addButton(new CircleButton(QStringLiteral("btn_canvas"), nullptr, std::nullopt, std::nullopt, [self] {
        if (self)
            self->handleCanvasButton();
    }));
    auto *right = new PanelHeaderGroup(kHeaderHeight, m_header);
    right->addButton(new CircleButton(QStringLiteral("btn_minimize"), nullptr, std::nullopt, std::nullopt, [] {
        post(WindowsNotifications::togglePanelVisibility);
    }));
    m_rightGroup = right;
    row->addWidget(left);
    row->addWidget(right);
}

void FloatingPanelView::syncHeader()
{
    const QString image = collapseButtonImage();
    // Rebuilds only when the image changed, or when an image is wanted but the button is gone.
    // Example: collapsed without chat shows "btn_expand", and opening the chat switches it to
    // "btn_collapse".
    if (image == m_collapseImage && (m_collapseButton || image.isEmpty()))
        return;
    m_collapseImage = image;
    if (m_collapseButton) {
        m_collapseButton->hide(); // gone from the header now, deleted once this turn is over
        m_collapseButton->deleteLater();
    }
    m_collapseButton = nullptr;
    if (!image.isEmpty()) {
        QPointer<FloatingPanelView> self(this);
        auto *button = new CircleButton(image, nullptr, std::nullopt, std::nullopt, [self] {
            if (self)
                self->handleCollapseButton();
        });
        button->setObjectName(QStringLiteral("FloatingPanelCollapseButton"));
        m_rightGroup->addButton(button);
        button->show(); // in the same turn as the old one leaves
        m_collapseButton = button;
    }
    // The sizes are recomputed and laid out again so the header is re-centred for its new width.
    m_rightGroup->adjustSize();
    m_header->adjustSize();
    applyLayout();
}

void FloatingPanelView::syncRows()
{
    m_rows->syncList(tasks(), m_viewState->isCollapsed());
}

void FloatingPanelView::syncStack()
{
    // Stack cards exist only while collapsed; expanded, the stack is synced to empty.
    m_rows->syncStack(tasks(), m_viewState->isCollapsed() ? visibleTasks() : QList<TaskData *>{});
}

void FloatingPanelView::syncEmptyCard()
{
    const bool empty = tasks().isEmpty();
    // Once tasks exist the empty card is removed, and the scroll area shows only when expanded.
    if (!empty) {
        if (m_emptyCard) {
            m_emptyCard->hide();
            m_emptyCard->deleteLater();
        }
        m_emptyCard = nullptr;
        m_scroll->setVisible(!m_viewState->isCollapsed());
        return;
    }
    m_scroll->setVisible(false);
    // While the list stays empty the card is built once and kept.
    if (m_emptyCard)
        return;
    QPointer<FloatingPanelView> self(this);
    auto onAdd = [self] {
        if (self)
            self->requestTranscriptWindow();
    };
    auto onCanvas = [self] {
        if (self)
            self->handleCanvasButton();
    };
    m_emptyCard = new EmptyStateCard(m_mainViewModel, onAdd, onCanvas, m_listArea);
    m_emptyCard->setObjectName(QStringLiteral("FloatingPanelEmptyStateCard"));
    m_emptyCard->show();
}

void FloatingPanelView::syncChat()
{
    TaskData *selected = m_viewState->selectedTask();
    const bool open = isChatOpen();
    // The same task's open chat is kept as it is; any other change replaces or removes it.
    if (open && m_chatView && m_chatTask == selected)
        return;
    if (m_chatView) {
        // The closing chat shrinks and fades (when the close is animated), then goes.
        QWidget *leaving = m_chatView;
        // The field is cleared at once so a new chat can be built in the same turn while the old
        // one fades.
        m_chatView = nullptr;
        m_chatTask = nullptr;
        auto *fade = new QVariantAnimation(leaving);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        chatExitSpring().apply(fade);
        connect(fade, &QVariantAnimation::valueChanged, leaving, [leaving](const QVariant &v) {
            ScaleEffect *effect = ScaleEffect::of(leaving);
            effect->setScale(kExitChannel, 1.0 - 0.1 * v.toDouble());
            effect->setOpacity(kExitChannel, 1.0 - v.toDouble());
        });
        // The fade is a child of the leaving chat, so both go when the chat is deleted at the end
        // of the fade.
        connect(fade, &QVariantAnimation::finished, leaving, &QObject::deleteLater);
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    }
    // With the chat closed or nothing selected, only the fade-out happens.
    if (!open || !selected)
        return;
    QPointer<FloatingPanelView> self(this);
    auto onAddTask = [self] {
        if (self)
            self->createNewTask();
    };
    auto onCollapsePanel = [self] {
        if (self)
            self->closeChat([self] {
                if (self)
                    self->clearSelection();
            });
    };
    m_chatView = new EmbeddedChatView(m_mainViewModel, selected, QStringLiteral("panel"), onAddTask, onCollapsePanel, this);
    m_chatView->setObjectName(QStringLiteral("FloatingPanelChat"));
    m_chatTask = selected;
    m_chatView->show();
    m_chatView->raise();
    // The chat is raised over the list area, and the header over the chat.
    m_header->raise();
}

QWidget *FloatingPanelView::listRow(TaskData *task) const
{
    return m_rows->listRow(task);
}

QList<QWidget *> FloatingPanelView::listRows() const
{
    return m_rows->listRows();
}

QList<QWidget *> FloatingPanelView::stackRows() const
{
    return m_rows->stackRows();
}

// ---------------------------------------------------------------------------------------------
// Layout

PanelLayoutMotion::Params FloatingPanelView::targetLayout() const
{
    PanelLayoutMotion::Params params;
    const bool collapsed = m_viewState->isCollapsed();
    // Collapsed, the list uses the stack's height; expanded, it uses the whole panel height. The
    // backdrop is 50 pixels when collapsed, or 0.65 of the panel height when expanded (a 400-pixel
    // panel gives 260).
    params.listHeight = collapsed ? collapsedListHeight() : panelHeight();
    params.backdropHeight = collapsed ? 50.0 : 0.65 * panelHeight();
    const QList<QWidget *> &stack = m_rows->stackRows();
    const int n = int(stack.size());
    for (int i = 0; i < n; ++i) {
        const FloatingPanelLayout::StackPlacement placement = FloatingPanelLayout::stackOffsetAndScale(i, n);
        // Each stack row gets the offset and scale for its index. The last row is drawn at 0.9
        // opacity and the others at full.
        params.rows.insert(stack[i], PanelLayoutMotion::Row{placement.offset, placement.scale, i == n - 1 ? 0.9 : 1.0});
    }
    return params;
}

void FloatingPanelView::requestLayout()
{
    // Hidden, the layout takes its target at once.
    m_layout->moveTo(targetLayout(), isVisible() ? m_transaction : nullptr);
    // The size hint follows the new target, so the parent is told to read it again.
    updateGeometry();
}

QSize FloatingPanelView::sizeHint() const
{
    // Sized for the resting layout, with the chat counted only when it is open.
    return contentSize(targetLayout().listHeight, isChatOpen());
}

QSize FloatingPanelView::minimumSizeHint() const
{
    // Mid-move the list area may still be taller than at rest, with the header and a chat
    // that has just come in above it.
    return contentSize(std::max(m_layout->current().listHeight, targetLayout().listHeight), isChatOpen() || m_chatView);
}

void FloatingPanelView::applyLayout()
{
    const double w = width();
    const double h = height();
    const PanelLayoutMotion::Params &current = m_layout->current();
    const double listHeight = current.listHeight;
    // Layout runs bottom-up. Example: height 900 with a 200-pixel list gives list top 692 and 684
    // above it. A chat then spans 84..684, and the header sits from 32 to 64.
    const double listTop = h - kBottomPadding - listHeight;
    const double listX = (w - Sizes::panelWidth) / 2;
    // The list area reaches up to the top so stacked cards may overflow it; its own part is
    // the bottom listHeight.
    m_listArea->setGeometry(QRectF(listX, 0, Sizes::panelWidth, h - kBottomPadding).toAlignedRect());
    // The list area's own rectangle and backdrop come from the motion's current values, not its
    // target.
    m_listArea->contentRect = QRectF(0, listTop, Sizes::panelWidth, listHeight);
    m_listArea->backdropHeight = current.backdropHeight;
    double above = listTop - kSpacing;
    if (m_chatView) {
        const double chatTop = above - kChatHeight;
        m_chatView->setGeometry(QRectF((w - Sizes::panelContentWidth) / 2, chatTop, Sizes::panelContentWidth, kChatHeight).toAlignedRect());
        above = chatTop - kChatTopPadding - kSpacing;
    }
    const QSize headerSize = m_header->sizeHint();
    m_header->setGeometry(QRectF((w - headerSize.width()) / 2, above - kHeaderHeight, headerSize.width(), kHeaderHeight).toAlignedRect());
    m_header->raise();
    layoutListArea();
    m_listArea->update();
}

void FloatingPanelView::layoutListArea()
{
    const QRectF content = m_listArea->contentRect;
    const bool collapsed = m_viewState->isCollapsed();
    m_scroll->setGeometry(content.toAlignedRect());
    m_scroll->setVisible(!collapsed && !tasks().isEmpty());
    if (m_emptyCard) {
        const QSize size = m_emptyCard->sizeHint().isValid() ? m_emptyCard->sizeHint() : m_emptyCard->size();
        const double x = content.center().x() - size.width() / 2.0;
        // The empty card is centred when expanded, and stands on the padded bottom when collapsed.
        const double y = collapsed ? content.bottom() - kStackPadding - size.height() : content.center().y() - size.height() / 2.0;
        m_emptyCard->setGeometry(QRectF(x, y, size.width(), size.height()).toAlignedRect());
    }
    // The stack: cards in a column (gap 12) standing on the bottom of the padded frame, each
    // moved down by its offset and scaled about its centre.
    const double rowWidth = Sizes::panelWidth - 2 * kStackPadding;
    const QList<QWidget *> &stack = m_rows->stackRows();
    QList<double> heights;
    double total = 0;
    for (QWidget *row : stack) {
        const int hint = row->sizeHint().height();
        // A row with no positive height hint is laid out at `rowHeight`.
        const double rh = hint > 0 ? hint : rowHeight;
        heights.append(rh);
        total += rh;
    }
    // The column height is the row heights plus one gap between each pair. For example, three rows
    // of 60 pixels take 180 plus two gaps.
    total += Sizes::spacingM * std::max(0, int(stack.size()) - 1);
    double y = content.bottom() - kStackPadding - total;
    for (int i = 0; i < stack.size(); ++i) {
        QWidget *row = stack[i];
        // A row missing from the motion's current values gets a default Row.
        const PanelLayoutMotion::Row params = m_layout->current().rows.value(row, PanelLayoutMotion::Row{});
        row->setGeometry(QRectF(kStackPadding, y + params.offset, rowWidth, heights[i]).toAlignedRect());
        // A card at full size and opacity draws without an effect.
        if (row->graphicsEffect() || !qFuzzyCompare(params.scale, 1.0) || !qFuzzyCompare(params.opacity, 1.0)) {
            ScaleEffect *effect = ScaleEffect::of(row);
            effect->setScale(kStackChannel, params.scale);
            effect->setOpacity(kStackChannel, params.opacity);
            ScaleEffect::releaseIfIdle(row);
        }
        // Stack cards show only while collapsed; the scroll list covers the expanded state.
        row->setVisible(collapsed);
        y += heights[i] + Sizes::spacingM;
    }
    const QPainterPath bodies = hideWhatFrontCardsCover(stack);
    // The union of the card bodies is handed to the list area only while collapsed.
    m_listArea->cardBodies = collapsed ? bodies : QPainterPath();
}

QPainterPath FloatingPanelView::hideWhatFrontCardsCover(const QList<QWidget *> &stack) const
{
    // The cards' bodies are materials over the panel, not see-through fills over each other: a
    // card behind draws nothing where a card in front of it lies, in their drawn (scaled) places.
    QList<QPainterPath> front; // the bodies of the cards in front, in the list area's coordinates
    // Rows are taken in stack order. The first row has nothing in front of it and loses any mask,
    // and each later row is masked by every body before it.
    for (QWidget *row : stack) {
        const qreal s = m_layout->current().rows.value(row, PanelLayoutMotion::Row{}).scale;
        const QPointF c = QRectF(row->geometry()).center();
        // From the row's own coordinates to where the row is drawn, scaled about its centre.
        const QTransform drawn = QTransform::fromTranslate(row->x() - c.x(), row->y() - c.y()) * QTransform::fromScale(s, s)
                                 * QTransform::fromTranslate(c.x(), c.y());
        if (front.isEmpty()) {
            row->clearMask();
        } else {
            // The front bodies are in list-area coordinates, so the inverse brings them into this
            // row's own coordinates before they are subtracted.
            const QTransform local = drawn.inverted();
            QRegion shown(row->rect());
            for (const QPainterPath &body : std::as_const(front))
                shown -= QRegion(local.map(body).toFillPolygon().toPolygon());
            row->setMask(shown);
        }
        const auto *item = qobject_cast<TaskItemView *>(row);
        QPainterPath body;
        // For a task item only its card child counts as the body, so the rest of the row covers
        // nothing.
        body.addRoundedRect(QRectF(item ? item->card()->geometry() : row->rect()), Sizes::cornerRadiusMedium, Sizes::cornerRadiusMedium);
        front.append(drawn.map(body));
    }
    QPainterPath all;
    for (const QPainterPath &body : std::as_const(front))
        all = all.united(body);
    return all;
}

void FloatingPanelView::runEntrance(bool visible)
{
    // Starting from the current value lets an entrance reversed halfway run back from where it
    // stands without a jump.
    m_entrance->stop();
    m_entrance->setStartValue(m_entranceValue);
    m_entrance->setEndValue(visible ? 1.0 : 0.0);
    panelSpring().apply(m_entrance);
    m_entrance->start();
}

void FloatingPanelView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyLayout();
}

void FloatingPanelView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Later shows skip this part; after the first show, appearing is handled by the notification
    // manager's `onAppear`.
    if (m_appeared)
        return;
    m_appeared = true;
    restorePersistedState();
    setupNotifications();
    m_viewState->setIsAnimating(true);
}
