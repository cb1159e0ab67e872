// The coordinator's construction, launch, task creation and sign-out. The chat road and the
// window and hot-key routing live beside it in MainViewModelChatRoad.cpp and
// MainViewModelWindows.cpp.
#include "shell/MainViewModel.h"
#include "model/SwiftDataService.h"
#include "categories/TaskCardBehaviours.h"
#include "shell/CoordinatorHelpers.h"
#include "shell/CoordinatorStartupServices.h"
#include "shell/KeyboardEventMonitor.h"
#include "Platform/Log.h"
#include "Platform/Store/ModelContainer.h"
#include "Platform/Store/ModelContext.h"
#include "Platform/Scheduler.h"
#include "Platform/Settings.h"
#include "Platform/Store/StoreError.h"
#include "Platform/UuidText.h"
#include "chat/ChatViewModel.h"
#include "Platform/Graphemes.h"
#include "model/AppIconData.h"
#include "model/CategoryData.h"
#include "model/TaskData.h"
#include "Controller/session/AccessTokenProvider.h"
#include "Controller/session/ControlManager.h"
#include "voice/AudioManagerService.h"
#include "categories/Notifications.h"
#include "shell/Notifications.h"
#include "windows/Notifications.h"

using namespace CoordinatorHelpers;

namespace {
const QString kPlaceholderIcon = QStringLiteral("app_logo_placeholder_1");
}

MainViewModel::MainViewModel(ModelContainer *container, const Services &services, QObject *parent)
    : ChatCoordinator(parent)
    , m_container(container)
    , m_windows(services.windows)
    , m_startup(services.startup)
    , m_tokenProvider(services.tokenProvider)
{
    // The coordinator's own database service (its context saves itself), for its store queries.
    m_databaseService = std::make_unique<SwiftDataService>(container);
    m_audioService = services.audioService;
    Q_ASSERT(m_audioService);
    m_keyboardMonitor = services.makeKeyboardMonitor ? services.makeKeyboardMonitor() : new KeyboardEventMonitor;
    m_keyboardMonitor->setParent(this);
    if (services.toolRuntime) {
        m_controlManager = new ControlManager(services.toolRuntime, this);
        m_controlManager->setAccessTokenProvider(services.tokenProvider);
    } else {
        Log::line(QStringLiteral("⚠️ [MainViewModel] No tool runtime: tasks cannot reach the assistant in this build"));
    }
    if (m_windows) {
        m_appStoreManager = m_windows->makeStore(container);
        m_flowerManager = m_windows->makeFlower(m_audioService);
        m_panelManager = m_windows->makePanel(container);
        m_canvasManager = m_windows->makeCanvas(container);
        if (m_canvasManager)
            m_canvasManager->createWindow();
        if (m_panelManager)
            m_panelManager->setMainViewModel(this);
        if (m_canvasManager)
            m_canvasManager->setMainViewModel(this);
    }
    resetStreamingTasksOnStartup();
    // A task view deleting a task on its own stops the task's answer through the coordinator,
    // which owns the query, so no stream writes into the deleted task.
    QPointer<MainViewModel> self(this);
    TaskCardBehaviours::setStreamStopper([self](TaskData *task) {
        if (self)
            self->stopStreaming(task);
    });
}

MainViewModel::~MainViewModel()
{
    for (NotificationCenter::Token token : std::as_const(m_notificationObservers))
        NotificationCenter::defaultCenter().removeObserver(token);
}

ModelContext *MainViewModel::mainContext() const
{
    return m_container->mainContext();
}

void MainViewModel::setTranscriptInput(const QString &text)
{
    if (m_transcriptInput == text)
        return;
    m_transcriptInput = text;
    Q_EMIT transcriptInputChanged(text);
}

void MainViewModel::setCanvasVisible(bool visible)
{
    if (m_isCanvasVisible == visible)
        return;
    m_isCanvasVisible = visible;
    Q_EMIT isCanvasVisibleChanged(visible);
}

void MainViewModel::setInitializing(bool initializing)
{
    if (m_isInitializing == initializing)
        return;
    m_isInitializing = initializing;
    Q_EMIT isInitializingChanged(initializing);
}

WindowPort *MainViewModel::transcriptManager()
{
    if (!m_transcriptManagerMade && m_windows) {
        m_transcriptManagerMade = true;
        m_transcriptManager = m_windows->makeTranscript(this, m_audioService, m_container);
    }
    return m_transcriptManager.get();
}

// ---------------------------------------------------------------------------------------------
// Launch

void MainViewModel::resetStreamingTasksOnStartup()
{
    try {
        QList<TaskData *> streaming;
        for (TaskData *task : mainContext()->fetch<TaskData>()) {
            if (task->streamStatus() == StreamStatus::Streaming)
                streaming.append(task);
        }
        if (streaming.isEmpty()) {
            Log::line(QStringLiteral("ℹ️ [MainViewModel] No streaming tasks found on app restart"));
            return;
        }
        Log::line(QStringLiteral("🔄 [MainViewModel] Found %1 streaming tasks on app restart, marking as failed")
                      .arg(streaming.size()));
        for (TaskData *task : std::as_const(streaming)) {
            task->setStreamStatus(StreamStatus::Failed);
            Log::line(QStringLiteral("❌ [MainViewModel] Reset task '") + task->title()
                      + QStringLiteral("' from streaming to failed"));
        }
        mainContext()->save();
        Log::line(QStringLiteral("✅ [MainViewModel] Successfully reset %1 streaming tasks to failed status")
                      .arg(streaming.size()));
    } catch (const StoreError &error) {
        Log::line(QStringLiteral("⚠️ [MainViewModel] Failed to reset streaming tasks on startup: ")
                  + error.localizedDescription());
    }
}

bool MainViewModel::hasInstalledApps()
{
    try {
        return !m_databaseService->fetchAppStoreItems({{QStringLiteral("name"), true}},
                                                      Predicate::equal(QStringLiteral("isInstalled"), true))
                    .isEmpty();
    } catch (const DatabaseError &) {
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Task creation

TaskData *MainViewModel::createTask(const QString &text, const QString &categoryTitle, bool miniAppEnabled)
{
    const QString title = text.trimmed();
    if (title.isEmpty())
        return nullptr;
    const QUuid uuid = QUuid::createUuid();
    const QString idText = UuidText::toText(uuid);

    // The task's session starts in the background while the task is stored.
    if (m_controlManager) {
        QPointer<MainViewModel> self(this);
        withAccessToken([self, idText](const std::optional<QString> &token) {
            if (self && self->m_controlManager)
                self->m_controlManager->createSession(idText, token);
        });
    }

    ModelContext *context = mainContext();
    auto *task = new TaskData(UuidText::parse(idText).value_or(QUuid::createUuid()), title, std::nullopt, std::nullopt,
                              Scheduler::instance().now(), false, std::nullopt, std::nullopt, StreamStatus::Idle,
                              miniAppEnabled);
    context->insert(task);

    CategoryData *category = nullptr;
    try {
        const QList<CategoryData *> found = context->fetch<CategoryData>(Predicate::equal(QStringLiteral("title"), categoryTitle));
        if (found.isEmpty())
            Log::line(QStringLiteral("⚠️ ") + categoryTitle + QStringLiteral(" category not found, task will be created without category"));
        else
            category = found.first();
    } catch (const StoreError &error) {
        Log::line(QStringLiteral("Error finding ") + categoryTitle + QStringLiteral(" category: ") + error.localizedDescription());
    }
    if (category)
        task->setCategory(category); // also lists the task in the category's tasks

    if (task->apps().isEmpty()) {
        auto makeDefaultIcon = [context] {
            auto *icon = new AppIconData(QUuid::createUuid(), QStringLiteral("Default"), QStringLiteral("#6366F1"),
                                         kPlaceholderIcon, std::nullopt);
            context->insert(icon);
            return icon;
        };
        try {
            const QList<AppIconData *> icons = context->fetch<AppIconData>(Predicate::equal(QStringLiteral("iconName"), kPlaceholderIcon));
            if (!icons.isEmpty()) {
                task->setApps({icons.first()});
                Log::line(QStringLiteral("✅ Assigned existing default app icon to task"));
            } else {
                task->setApps({makeDefaultIcon()});
                Log::line(QStringLiteral("✅ Created and assigned new default app icon to task"));
            }
        } catch (const StoreError &error) {
            Log::line(QStringLiteral("Error finding default app icon: ") + error.localizedDescription());
            task->setApps({makeDefaultIcon()});
            Log::line(QStringLiteral("✅ Created fallback default app icon for task"));
        }
    }

    try {
        context->save();
    } catch (const StoreError &error) {
        Log::line(QStringLiteral("Failed to save task: ") + error.localizedDescription());
        // Nobody will hear of this task: it must not turn up with a later save either.
        context->remove(task);
        return nullptr;
    }
    if (category) {
        if (CategoryData *kept = task->category())
            Log::line(QStringLiteral("✅ Verified: Task '") + task->title() + QStringLiteral("' still has category '")
                      + kept->title() + QStringLiteral("' after save"));
        else
            Log::line(QStringLiteral("❌ ERROR: Task category became null after save - relationship corruption detected"));
    }
    return task;
}

void MainViewModel::submitQuery(const QString &query, const QString &categoryTitle, bool miniAppEnabled)
{
    TaskData *task = createTask(query, categoryTitle, miniAppEnabled);
    if (!task)
        return;
    const QString taskId = UuidText::toText(task->id());
    analytics().trackUserQuerySubmitted(categoryTitle, {{QStringLiteral("task_id"), taskId},
                                                        {QStringLiteral("query_length"), int(Graphemes::count(query))},
                                                        {QStringLiteral("source"), QStringLiteral("canvas")}});
    runTaskWithChat(query, task, miniAppEnabled);
    QPointer<MainViewModel> self(this);
    Scheduler::instance().singleShot(100, this, [self, taskId, categoryTitle] {
        if (self)
            self->postAutoExpandTask(taskId, categoryTitle);
    });
}

void MainViewModel::submitTranscript(const QString &categoryTitle, std::function<void(const QString &)> onClose)
{
    const QString input = m_transcriptInput;
    TaskData *task = createTask(input, categoryTitle, false);
    if (!task)
        return;
    const QString taskId = UuidText::toText(task->id());
    analytics().trackUserQuerySubmitted(categoryTitle, {{QStringLiteral("task_id"), taskId},
                                                        {QStringLiteral("input_length"), int(Graphemes::count(input))},
                                                        {QStringLiteral("source"), QStringLiteral("transcript")}});
    runTaskWithChat(input, task, false);
    setTranscriptInput(input.trimmed());
    const bool canvasInFront = m_canvasManager && m_canvasManager->isInFront();
    if (!canvasInFront) {
        if (m_panelManager)
            m_panelManager->show();
        QPointer<MainViewModel> self(this);
        Scheduler::instance().singleShot(100, this, [self, taskId] {
            if (self)
                self->showPanelForTask(taskId);
        });
    }
    if (onClose)
        onClose(QStringLiteral("auto"));
}

void MainViewModel::showPanelForTask(const QString &taskId)
{
    post(WindowsNotifications::panelSizeShouldUpdate);
    post(ShellNotifications::showFloatingPanel);
    QPointer<MainViewModel> self(this);
    Scheduler::instance().singleShot(100, this, [self, taskId] {
        if (self)
            self->postOpenChatForTask(taskId);
    });
}

void MainViewModel::postOpenChatForTask(const QString &taskId)
{
    NotificationCenter::defaultCenter().post(WindowsNotifications::OpenChatForTaskPayload{taskId});
}

void MainViewModel::postAutoExpandTask(const QString &taskId, const QString &categoryTitle)
{
    NotificationCenter::defaultCenter().post(CategoriesNotifications::AutoExpandTaskPayload{taskId, categoryTitle});
}

// ---------------------------------------------------------------------------------------------
// Sign-out

void MainViewModel::signOut()
{
    if (m_signOutAction)
        m_signOutAction();
    else
        Log::line(QStringLiteral("⚠️ [MainViewModel] Sign-out asked for, but this build has no sign-in"));
}

void MainViewModel::logoutCleanup(std::function<void()> done)
{
    if (m_audioService->isRecording())
        m_audioService->cancelRecording(RecordingSource::unknown);
    m_audioService->clearTranscription();
    QPointer<MainViewModel> self(this);
    closeAllSessions([self, done] {
        if (self) {
            MainViewModel *m = self;
            const QHash<QUuid, ChatViewModel *> chats = std::exchange(m->m_chatViewModels, {});
            for (ChatViewModel *chat : chats)
                chat->deleteLater();
            const QString autoCaller = QStringLiteral("auto");
            m->hidePanel(autoCaller);
            m->hideFlower(autoCaller);
            analytics().trackCanvasInteraction(QStringLiteral("close"), sourceMap(autoCaller));
            if (m->m_canvasManager)
                m->m_canvasManager->hide();
            m->storeAction(autoCaller, false);
            m->transcriptAction(autoCaller, false);
            Settings::instance().setValue(QStringLiteral("pipedreamExternalUserId"), QString());
            m->teardownWindows();
            m->setTranscriptInput(QString());
            m->setCanvasVisible(false);
            m->setInitializing(true);
            Log::line(QStringLiteral("✅ [MainViewModel] Logout cleanup completed - all windows closed, sessions terminated, and services reset"));
        }
        if (done)
            done();
    });
}
