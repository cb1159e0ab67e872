#pragma once
#include "shell/CoordinatorWindows.h"
#include "chat/ChatCoordinator.h"
#include "chat/ToolClientLookup.h"
#include "onboarding/ProfileCoordinator.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class AccessTokenProvider;
class AudioManagerService;
class CanvasCoordinator;
class ChatRoad;
class ChatViewModel;
class ControlManager;
class CoordinatorStartupServices;
class KeyboardEventMonitor;
class ModelContainer;
class ModelContext;
class SessionToolRuntime;
class SwiftDataService;
class TaskData;
class WindowRouter;

// The application-wide coordinator: owns the window router (with the window managers), the
// keyboard monitor, the session facade and the chat road (one chat state per open task chat);
// makes tasks, runs the start-up services and signs out, and serves the screens' ports (the
// canvas's through an object of its own, canvasCoordinator()). One instance, made at launch and
// kept for the life of the process; everything runs on the main thread.
class MainViewModel : public ChatCoordinator, public ProfileCoordinator {
    Q_OBJECT
public:
    // What the coordinator is built with besides the model container.
    struct Services {
        AudioManagerService *audioService = nullptr;            // required: the recorder
        SessionToolRuntime *toolRuntime = nullptr;             // the sessions' tool runtime
        AccessTokenProvider *tokenProvider = nullptr;          // none: sessions get no token
        ToolClientLookup toolClients;                          // none: tool calls name no app
        CoordinatorWindowFactory *windows = nullptr;           // none: no windows
        CoordinatorStartupServices *startup = nullptr;         // none: nothing to start
        std::function<KeyboardEventMonitor *()> makeKeyboardMonitor; // none: the real monitor
    };

    MainViewModel(ModelContainer *container, const Services &services, QObject *parent = nullptr);
    ~MainViewModel() override;

    // State the screens read.
    bool isCanvasVisible() const override;
    bool isInitializing() const override { return m_isInitializing; }
    QString transcriptInput() const override { return m_transcriptInput; }
    void setTranscriptInput(const QString &text) override;

    ModelContainer *modelContainer() const { return m_container; }
    ControlManager *controlManager() const { return m_controlManager; }
    AudioManagerService *audioService() const override { return m_audioService; }
    KeyboardEventMonitor *keyboardMonitor() const { return m_keyboardMonitor; }
    // The chat road: every task chat's state, its queries and its session.
    ChatRoad *chatRoad() const { return m_chatRoad; }
    // The window and hot-key routing, with the window managers.
    WindowRouter *windowRouter() const { return m_windowRouter.get(); }

    bool hasInstalledApps();
    // The canvas's port: these calls, the chat port and the profile port; a child of the
    // coordinator.
    CanvasCoordinator *canvasCoordinator() const { return m_canvasPort; }

    // The chat views' port, served by the chat road.
    void handleChatMessage(const QString &message, TaskData *task, const QString &source, bool htmlOutput) override;
    void stopStreaming(TaskData *task) override;
    ChatViewModel *chatViewModel(TaskData *task) override;

    // Task creation.
    TaskData *createTask(const QString &text, const QString &categoryTitle, bool miniAppEnabled);
    void submitQuery(const QString &query, const QString &categoryTitle, bool miniAppEnabled);
    void submitTranscript(const QString &categoryTitle, std::function<void(const QString &)> onClose) override;

    // The start-up services after sign-in; done gets an empty error on success.
    void initializeServices(std::function<void(const QString &error)> done = {});

    // Sign-out.
    void logoutCleanup(std::function<void()> done = {});
    // The profile screen's Logout: runs what the application gave (its own sign-out road).
    void signOut() override;
    void setSignOutAction(std::function<void()> action) { m_signOutAction = std::move(action); }

private:
    ModelContext *mainContext() const;
    void resetStreamingTasksOnStartup();
    void showPanelForTask(const QString &taskId);
    void postOpenChatForTask(const QString &taskId);
    void postAutoExpandTask(const QString &taskId, const QString &categoryTitle);
    void setInitializing(bool initializing);

    // In construction order.
    CanvasCoordinator *m_canvasPort;
    ModelContainer *m_container;
    // The coordinator's own database service (its context saves itself).
    std::unique_ptr<SwiftDataService> m_databaseService;
    AudioManagerService *m_audioService;
    KeyboardEventMonitor *m_keyboardMonitor = nullptr;
    ControlManager *m_controlManager = nullptr;
    // A child, so that the chat states go with the coordinator's other children, after the windows.
    ChatRoad *m_chatRoad = nullptr;
    std::unique_ptr<WindowRouter> m_windowRouter;

    CoordinatorWindowFactory *m_windows;
    CoordinatorStartupServices *m_startup;

    bool m_isInitializing = true;
    QString m_transcriptInput;
    std::function<void()> m_signOutAction;
};
