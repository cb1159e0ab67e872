// The coordinator's construction, launch, task creation, start-up services and sign-out. The
// chat road (ChatRoad) and the window and hot-key routing (WindowRouter) are parts it owns.
#include "shell/MainViewModel.h"
#include "shell/ChatRoad.h"
#include "shell/WindowRouter.h"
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
#include "Platform/Graphemes.h"
#include "model/AppIconData.h"
#include "model/CategoryData.h"
#include "model/TaskData.h"
#include "Controller/session/ControlManager.h"
#include "voice/AudioManagerService.h"
#include "categories/Notifications.h"
#include "shell/Notifications.h"
#include "windows/CanvasCoordinator.h"
#include "windows/Notifications.h"

using namespace CoordinatorHelpers;

namespace {
// Used both to look up an existing default icon and to name a new one, so tasks without apps share
// the first placeholder record the fetch finds rather than each getting a new one.
const QString kPlaceholderIcon = QStringLiteral("app_logo_placeholder_1");

// The coordinator as the canvas sees it.
class CanvasPort final : public CanvasCoordinator {
public:
    // Built first in the coordinator's initializer list, so it only stores the pointer; its
    // forwarding methods run later, once the coordinator is fully built.
    explicit CanvasPort(MainViewModel *coordinator)
        : CanvasCoordinator(coordinator)
        , m_coordinator(coordinator)
    {
    }
    AudioManagerService *audioService() const override { return m_coordinator->audioService(); }
    void submitQuery(const QString &query, const QString &categoryTitle, bool miniAppEnabled) override
    {
        m_coordinator->submitQuery(query, categoryTitle, miniAppEnabled);
    }
    bool hasInstalledApps() override { return m_coordinator->hasInstalledApps(); }
    // Both ports are the coordinator itself, since MainViewModel derives from ChatCoordinator and
    // ProfileCoordinator; the implicit conversion picks the matching base.
    ChatCoordinator *chatCoordinator() override { return m_coordinator; }
    ProfileCoordinator *profileCoordinator() override { return m_coordinator; }

private:
    MainViewModel *m_coordinator; // its parent
};
}

// Order matters: the database service, audio service, keyboard monitor and optional control
// manager come before the chat road, which takes the control manager (possibly null). The window
// managers come next, then the router that owns them. Only after that do the panel and canvas
// learn the coordinator. Last come the reset of leftover streaming tasks and the stream stopper.
MainViewModel::MainViewModel(ModelContainer *container, const Services &services, QObject *parent)
    : ChatCoordinator(parent)
    , m_canvasPort(new CanvasPort(this))
    , m_container(container)
    , m_windows(services.windows)
    , m_startup(services.startup)
{
    // The coordinator's own database service (its context saves itself), for its store queries.
    m_databaseService = std::make_unique<SwiftDataService>(container);
    // Required: logoutCleanup and the window factory use it without a null check.
    m_audioService = services.audioService;
    Q_ASSERT(m_audioService);
    // The injected maker lets a caller supply its own monitor; either way it is reparented so the
    // coordinator deletes it. The default monitor starts listening as soon as it is constructed.
    m_keyboardMonitor = services.makeKeyboardMonitor ? services.makeKeyboardMonitor() : new KeyboardEventMonitor;
    m_keyboardMonitor->setParent(this);
    if (services.toolRuntime) {
        // Without a tool runtime, m_controlManager stays null and the chat road is built with
        // null.
        m_controlManager = new ControlManager(services.toolRuntime, this);
        m_controlManager->setAccessTokenProvider(services.tokenProvider);
    } else {
        Log::line(QStringLiteral("⚠️ [MainViewModel] No tool runtime: tasks cannot reach the assistant in this build"));
    }
    m_chatRoad = new ChatRoad(mainContext(), m_controlManager, services.tokenProvider, services.toolClients, this);
    WindowRouter::Windows windows;
    // Without a factory the router gets an empty Windows and every routing call finds no manager.
    // The canvas window is built at once; the transcript manager is not made here but through a
    // maker the router can call later. That maker uses m_windows unchecked, which holds because it
    // is only set inside this branch.
    if (m_windows) {
        windows.store = m_windows->makeStore(container);
        windows.flower = m_windows->makeFlower(m_audioService);
        windows.panel = m_windows->makePanel(container);
        windows.canvas = m_windows->makeCanvas(container);
        if (windows.canvas)
            windows.canvas->createWindow();
        windows.makeTranscript = [this] { return m_windows->makeTranscript(this, m_audioService, m_container); };
    }
    // Transcript text the router receives goes through setTranscriptInput, so
    // transcriptInputChanged fires only on a real change.
    m_windowRouter = std::make_unique<WindowRouter>(std::move(windows), m_audioService,
                                                    [this](const QString &text) { setTranscriptInput(text); });
    // Signal-to-signal forwarding: the router's visibility change is re-emitted as the
    // coordinator's own isCanvasVisibleChanged.
    connect(m_windowRouter.get(), &WindowRouter::isCanvasVisibleChanged, this, &ChatCoordinator::isCanvasVisibleChanged);
    // Set after the router has taken ownership, so the managers asked here are the ones the router
    // routes to.
    if (PanelWindowPort *panel = m_windowRouter->panelManager())
        panel->setMainViewModel(this);
    if (CanvasWindowPort *canvas = m_windowRouter->canvasManager())
        canvas->setMainViewModel(this);
    // Runs before any chat can start, so every task still marked Streaming is left over from an
    // earlier run.
    resetStreamingTasksOnStartup();
    // A task view deleting a task on its own stops the task's answer through the coordinator,
    // which owns the query, so no stream writes into the deleted task.
    QPointer<MainViewModel> self(this);
    // The QPointer turns the stopper into a no-op once the coordinator is destroyed.
    TaskCardBehaviours::setStreamStopper([self](TaskData *task) {
        if (self)
            self->stopStreaming(task);
    });
}

// Defined here, where WindowRouter and SwiftDataService are complete, because destroying their
// unique_ptr members needs the full types.
MainViewModel::~MainViewModel() = default;

ModelContext *MainViewModel::mainContext() const
{
    return m_container->mainContext();
}

// The equality check keeps bound views from getting a change signal for identical text.
void MainViewModel::setTranscriptInput(const QString &text)
{
    if (m_transcriptInput == text)
        return;
    m_transcriptInput = text;
    Q_EMIT transcriptInputChanged(text);
}

bool MainViewModel::isCanvasVisible() const
{
    return m_windowRouter->isCanvasVisible();
}

void MainViewModel::setInitializing(bool initializing)
{
    if (m_isInitializing == initializing)
        return;
    m_isInitializing = initializing;
    Q_EMIT isInitializingChanged(initializing);
}

// ---------------------------------------------------------------------------------------------
// Launch

void MainViewModel::resetStreamingTasksOnStartup()
{
    // Matches are gathered first and changed afterwards, with one save for all. Example: tasks A
    // Streaming, B Idle, C Streaming give the list [A, C]; both become Failed and the log reports
    // 2. Any StoreError from the fetch or the save is only logged.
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

// Any DatabaseError counts as no installed apps.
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
// The chat views' port

void MainViewModel::handleChatMessage(const QString &message, TaskData *task, const QString &source, bool htmlOutput)
{
    m_chatRoad->handleChatMessage(message, task, source, htmlOutput);
}

void MainViewModel::stopStreaming(TaskData *task)
{
    m_chatRoad->stopStreaming(task);
}

ChatViewModel *MainViewModel::chatViewModel(TaskData *task)
{
    return m_chatRoad->chatViewModel(task);
}

// ---------------------------------------------------------------------------------------------
// Task creation

TaskData *MainViewModel::createTask(const QString &text, const QString &categoryTitle, bool miniAppEnabled)
{
    // Whitespace-only text returns null before any session starts or anything is stored.
    const QString title = text.trimmed();
    if (title.isEmpty())
        return nullptr;
    const QUuid uuid = QUuid::createUuid();
    // The session starts under the text form of the id, and the task's id is parsed back from that
    // same text, so both name the same task.
    const QString idText = UuidText::toText(uuid);

    // The task's session starts in the background while the task is stored.
    m_chatRoad->startSession(idText);

    ModelContext *context = mainContext();
    auto *task = new TaskData(UuidText::parse(idText).value_or(QUuid::createUuid()), title, std::nullopt, std::nullopt,
                              Scheduler::instance().now(), false, std::nullopt, std::nullopt, StreamStatus::Idle,
                              miniAppEnabled);
    // Inserted before the lookups, so the task is already in the context when the category and
    // icon fetches run.
    context->insert(task);

    // A missing category or a failed lookup is not fatal; the task is then stored without a
    // category.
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

    // Only a task with no apps gets the placeholder. An existing placeholder record is reused. If
    // the fetch throws, a new one is made anyway.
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

    // One save commits the task, its category link and any new icon together. On failure the task
    // is removed from the context and the caller gets null.
    try {
        context->save();
    } catch (const StoreError &error) {
        Log::line(QStringLiteral("Failed to save task: ") + error.localizedDescription());
        // Nobody will hear of this task: it must not turn up with a later save either.
        context->remove(task);
        return nullptr;
    }
    // This check after the save only logs; it never changes the returned task.
    if (category) {
        if (CategoryData *kept = task->category())
            Log::line(QStringLiteral("✅ Verified: Task '") + task->title() + QStringLiteral("' still has category '")
                      + kept->title() + QStringLiteral("' after save"));
        else
            Log::line(QStringLiteral("❌ ERROR: Task category became null after save - relationship corruption detected"));
    }
    return task;
}

// Runs create, track, chat, then schedules the auto-expand post 100 ms later instead of posting in
// this call. query_length counts graphemes: "e" followed by a combining accent counts as one.
void MainViewModel::submitQuery(const QString &query, const QString &categoryTitle, bool miniAppEnabled)
{
    TaskData *task = createTask(query, categoryTitle, miniAppEnabled);
    if (!task)
        return;
    const QString taskId = UuidText::toText(task->id());
    analytics().trackUserQuerySubmitted(categoryTitle, {{QStringLiteral("task_id"), taskId},
                                                        {QStringLiteral("query_length"), int(Graphemes::count(query))},
                                                        {QStringLiteral("source"), QStringLiteral("canvas")}});
    m_chatRoad->runTaskWithChat(query, task, miniAppEnabled);
    QPointer<MainViewModel> self(this);
    Scheduler::instance().singleShot(100, this, [self, taskId, categoryTitle] {
        if (self)
            self->postAutoExpandTask(taskId, categoryTitle);
    });
}

void MainViewModel::submitTranscript(const QString &categoryTitle, std::function<void(const QString &)> onClose)
{
    // The input is copied first and that copy is used throughout, so later changes to
    // m_transcriptInput do not affect this submission.
    const QString input = m_transcriptInput;
    TaskData *task = createTask(input, categoryTitle, false);
    if (!task)
        return;
    const QString taskId = UuidText::toText(task->id());
    analytics().trackUserQuerySubmitted(categoryTitle, {{QStringLiteral("task_id"), taskId},
                                                        {QStringLiteral("input_length"), int(Graphemes::count(input))},
                                                        {QStringLiteral("source"), QStringLiteral("transcript")}});
    m_chatRoad->runTaskWithChat(input, task, false);
    // The field keeps the trimmed input afterwards; it is not cleared.
    setTranscriptInput(input.trimmed());
    CanvasWindowPort *canvas = m_windowRouter->canvasManager();
    // The panel is shown only when the canvas is not in front. The chain runs: panel show now, the
    // size update and floating-panel posts after 100 ms, then the open-chat post after another 100
    // ms, about 200 ms after submit.
    const bool canvasInFront = canvas && canvas->isInFront();
    if (!canvasInFront) {
        if (PanelWindowPort *panel = m_windowRouter->panelManager())
            panel->show();
        QPointer<MainViewModel> self(this);
        Scheduler::instance().singleShot(100, this, [self, taskId] {
            if (self)
                self->showPanelForTask(taskId);
        });
    }
    // onClose is called with "auto" whether or not the panel was shown, but never when task
    // creation failed.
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
// Start-up services

void MainViewModel::initializeServices(std::function<void(const QString &)> done)
{
    // Without start-up services there is nothing to wait for: initialization ends at once and done
    // gets an empty error.
    if (!m_startup) {
        setInitializing(false);
        if (done)
            done({});
        return;
    }
    QPointer<MainViewModel> self(this);
    // Called only from the callback below after its self check, so self is dereferenced without a
    // check here.
    auto addDefaultServer = [self, done] {
        self->m_startup->addPerplexityServerIfNeeded(self, [self, done](const QString &error) {
            if (!self)
                return;
            // A failure to add the default server is only logged; the tool repository is still
            // initialized.
            if (!error.isEmpty())
                Log::line(QStringLiteral("Failed to add default Perplexity server: ") + error);
            self->m_startup->initializeToolRepository(self, [self, done](const QString &error) {
                if (!self)
                    return;
                // On a repository error, isInitializing stays true and done still receives the
                // error text.
                if (error.isEmpty())
                    self->setInitializing(false);
                if (done)
                    done(error);
            });
        });
    };
    // First of all: the tool servers that start from here on are the signed-in user's.
    m_startup->keepSignedInUsersServers(this, [self, addDefaultServer](const QString &error) {
        // A failure to set other users' servers aside does not stop the chain; the default server
        // step still runs.
        if (!self)
            return;
        if (!error.isEmpty())
            Log::line(QStringLiteral("⚠️ Could not set other users' MCP servers aside: ") + error);
        addDefaultServer();
    });
}

// ---------------------------------------------------------------------------------------------
// Sign-out

void MainViewModel::signOut()
{
    // Without an action set through setSignOutAction, this only logs.
    if (m_signOutAction)
        m_signOutAction();
    else
        Log::line(QStringLiteral("⚠️ [MainViewModel] Sign-out asked for, but this build has no sign-in"));
}

void MainViewModel::logoutCleanup(std::function<void()> done)
{
    // Recording and transcription are cleared synchronously; everything else waits until the chat
    // road has closed every session.
    if (m_audioService->isRecording())
        m_audioService->cancelRecording(RecordingSource::unknown);
    m_audioService->clearTranscription();
    QPointer<MainViewModel> self(this);
    m_chatRoad->closeAllSessions([self, done] {
        if (self) {
            MainViewModel *m = self;
            // Chat states are dropped before the windows close and are torn down. The canvas is
            // forgotten last, after the transcript input is cleared.
            m->m_chatRoad->dropChats();
            m->m_windowRouter->closeAllWindows(QStringLiteral("auto"));
            Settings::instance().setValue(QStringLiteral("pipedreamExternalUserId"), QString());
            m->m_windowRouter->teardownWindows();
            m->setTranscriptInput(QString());
            m->m_windowRouter->forgetCanvas();
            // Setting initializing back to true means the next sign-in's initializeServices clears
            // it again.
            m->setInitializing(true);
            Log::line(QStringLiteral("✅ [MainViewModel] Logout cleanup completed - all windows closed, sessions terminated, and services reset"));
        }
        // done runs even when the coordinator was destroyed before the sessions closed; only the
        // cleanup steps are skipped.
        if (done)
            done();
    });
}
