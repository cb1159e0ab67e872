/*
 * Adapts the window managers to the coordinator's window ports, and the configuration manager and
 * tool repository to its start-up steps. Each port owns one manager, deletes it when the port
 * goes, and forwards every call to it. The factory builds one manager per window kind and wraps it
 * in its port. Each start-up step turns a configuration or repository future into a call of done
 * through FutureDelivery with the given context: an empty text on success, and on failure done is
 * the error handler.
 */
#include "app/ProductServices.h"
#include "canvas/EnhancedCanvasViewController.h"
#include "shell/MainViewModel.h"
#include "Platform/Store/ModelContext.h"
#include "mcp/MCPConfigManager.h"
#include "model/SwiftDataService.h"
#include "store/AppStoreWindowManager.h"
#include "Controller/mcp/FutureDelivery.h"
#include "Controller/mcp/MCPError.h"
#include "Controller/mcp/Notifications.h"
#include "Controller/mcp/ToolRepository.h"
#include "Platform/Log.h"
#include "Platform/NotificationCenter.h"
#include "Platform/Scheduler.h"
#include "integrations/IntegrationHttp.h"
#include "integrations/PipedreamConnectService.h"
#include "voice/TranscriptView.h"
#include "voice/TranscriptWindowManager.h"
#include "voice/AudioManagerServiceRecorder.h"
#include "windows/FlowerWindowManager.h"
#include "windows/CanvasWindowManager.h"
#include "windows/PanelWindowManager.h"

#include <QFuture>
#include <QWidget>

namespace {
// A minimised window is not one the user sees: the roads that toggle a window show it then,
// which brings it back.
bool onScreen(const QWidget *window)
{
    // A null window also reads as off screen.
    return window && window->isVisible() && !window->isMinimized();
}

// Only the calls every port shares are forwarded here; the subclasses add what their own port type
// declares, and override what their manager does differently.
template<class Port, class Manager>
class ManagerPort : public Port {
public:
    explicit ManagerPort(Manager *manager) : m_manager(manager) {}
    // The port is the manager's owner: the manager made with new in the factory is deleted here,
    // and with it whatever the manager parents.
    ~ManagerPort() override { delete m_manager; }
    bool isWindowVisible() const override { return onScreen(m_manager->window()); }
    QWidget *window() const override { return m_manager->window(); }
    bool isHiding() const override { return m_manager->isHiding(); }
    void show() override { m_manager->show(); }
    void hide() override { m_manager->hide(); }
    // A qualified call, so the base class's hide runs and any hide the manager overrides is
    // skipped.
    void baseHide() override { m_manager->BaseWindowManager::hide(); }
    void cleanup() override { m_manager->cleanup(); }

protected:
    Manager *m_manager;
};

// The flower's visibility is its own flag, not the window's.
class FlowerPort : public ManagerPort<FlowerWindowPort, FlowerWindowManager> {
public:
    using ManagerPort::ManagerPort;
    bool isVisible() const override { return m_manager->isVisible(); }
    // The flower keeps its own visible flag; its own hide clears it.
    void setIsVisible(bool) override {}
    // Unlike the other ports, baseHide runs the flower's own hide, since that is what clears its
    // visible flag.
    void baseHide() override { m_manager->hide(); }
    bool isRecording() const override { return m_manager->isRecording(); }
    void showFlowerWindow() override { m_manager->showFlowerWindow(); }
    void stopRecording() override { m_manager->stopRecording(); }
};

class PanelPort : public ManagerPort<PanelWindowPort, PanelWindowManager> {
public:
    using ManagerPort::ManagerPort;
    void setMainViewModel(MainViewModel *mainViewModel) override { m_manager->setMainViewModel(mainViewModel); }
    void releaseContent() override { m_manager->releaseContent(); }
};

class CanvasPort : public ManagerPort<CanvasWindowPort, CanvasWindowManager> {
public:
    using ManagerPort::ManagerPort;
    void createWindow() override { m_manager->createWindow(); }
    void setMainViewModel(MainViewModel *mainViewModel) override
    {
        // The canvas manager takes the view model's canvas coordinator, not the view model; a null
        // view model clears it.
        m_manager->setCoordinator(mainViewModel ? mainViewModel->canvasCoordinator() : nullptr);
    }
    void setMenuBar(QMenuBar *menuBar) override { m_manager->setMenuBar(menuBar); }
    bool isInFront() const override { return m_manager->isInFront(); }
};

class StorePort : public ManagerPort<StoreWindowPort, AppStoreWindowManager> {
public:
    using ManagerPort::ManagerPort;
    void createWindow() override { m_manager->createWindow(); }
};

class TranscriptPort : public ManagerPort<WindowPort, TranscriptWindowManager> {
public:
    using ManagerPort::ManagerPort;
    // The manager knows whether its panel is on screen, also during the fades.
    bool isWindowVisible() const override { return m_manager->isWindowVisible() && onScreen(m_manager->window()); }
};

// done serves as both ends: the success handler wraps it with an empty text, and the error handler
// is done itself.
void finish(QFuture<void> future, QObject *context, std::function<void(const QString &)> done)
{
    FutureDelivery::deliver<void>(context, future, [done] { done(QString()); }, done);
}
}

ProductWindowFactory::ProductWindowFactory(const CanvasServices &canvas)
    : m_canvas(canvas)
{
}

std::unique_ptr<PanelWindowPort> ProductWindowFactory::makePanel(ModelContainer *container)
{
    return std::make_unique<PanelPort>(new PanelWindowManager(container));
}

std::unique_ptr<FlowerWindowPort> ProductWindowFactory::makeFlower(AudioManagerService *audioService)
{
    // The recorder adapts the audio service for the flower; the service must outlive it.
    auto *recorder = new AudioManagerServiceRecorder(*audioService);
    auto *manager = new FlowerWindowManager(recorder);
    // The recorder exists before the manager that takes it in its constructor, so it is parented
    // afterwards; it then ends with the manager, which the port deletes.
    recorder->setParent(manager);
    return std::make_unique<FlowerPort>(manager);
}

std::unique_ptr<CanvasWindowPort> ProductWindowFactory::makeCanvas(ModelContainer *container)
{
    // Two factories: the first makes a new model context over the container on each call, the
    // second a canvas view controller given the canvas services. The services are captured by
    // value, so the second does not reach back into the factory.
    auto *manager = new CanvasWindowManager(
        [container] { return std::make_shared<ModelContext>(container); },
        [services = m_canvas] {
            auto controller = std::make_unique<EnhancedCanvasViewController>();
            controller->setServices(services);
            return controller;
        });
    return std::make_unique<CanvasPort>(manager);
}

std::unique_ptr<StoreWindowPort> ProductWindowFactory::makeStore(ModelContainer *container)
{
    // The store window's view models share one data service over the container, with a
    // context of its own that saves itself.
    return std::make_unique<StorePort>(new AppStoreWindowManager(container, m_canvas.store, std::make_unique<SwiftDataService>(container)));
}

// The container is not used by the transcript manager.
std::unique_ptr<WindowPort> ProductWindowFactory::makeTranscript(MainViewModel *mainViewModel, AudioManagerService *audioService,
                                                                 ModelContainer *)
{
    return std::make_unique<TranscriptPort>(new TranscriptWindowManager(mainViewModel, audioService));
}

void ProductStartupServices::keepSignedInUsersServers(QObject *context, std::function<void(const QString &)> done)
{
    const QString user = m_connect.externalUserId();
    if (user.isEmpty()) {
        // Without the user's id nothing here can tell whose an entry is: all stay.
        Log::line(QStringLiteral("⚠️ No signed-in user id: the MCP servers stay as they are"));
        // Posted against context, so done runs on a later turn rather than inside this call.
        MainQueue::post(context, [done] { done(QString()); });
        return;
    }
    // The user's id goes into the address as a path segment; the future's bool tells whether the
    // configuration lost any entry.
    FutureDelivery::deliver<bool>(
        context, m_config.keepServersOfUser(m_connect.mcpServerURL(), IntegrationHttp::pathSegment(user)),
        [done](const bool &changed) {
            // An unchanged configuration announces nothing.
            if (changed)
                NotificationCenter::defaultCenter().post(McpNotifications::MCPConfigChanged);
            done(QString());
        },
        done);
}

void ProductStartupServices::addPerplexityServerIfNeeded(QObject *context, std::function<void(const QString &)> done)
{
    finish(m_config.addPerplexityServerIfNeeded(), context, std::move(done));
}

void ProductStartupServices::initializeToolRepository(QObject *context, std::function<void(const QString &)> done)
{
    finish(m_tools.initialize(), context, std::move(done));
}
