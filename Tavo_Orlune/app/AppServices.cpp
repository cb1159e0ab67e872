#include "app/AppServices.h"

#include "Platform/AppInfo.h"
#include "Platform/Haptics.h"
#include "Platform/Scheduler.h"
#include "Platform/Settings.h"
#include "Controller/mcp/ToolRuntime.h"
#include "Controller/mcp/ToolServices.h"
#include "Controller/session/McpSessionToolRuntime.h"
#include "account/AccountHttp.h"
#include "account/Auth0Manager.h"
#include "account/AuthenticationManager.h"
#include "account/ProfileService.h"
#include "account/RemoteService.h"
#include "analytics/AnalyticsService.h"
#include "chat/ToolClientLookup.h"
#include "integrations/ApplicationActivation.h"
#include "integrations/PipedreamConnectService.h"
#include "mcp/MCPConfigManager.h"
#include "model/SharedModelContainer.h"
#include "voice/AudioManagerService.h"
#include "widgets/RemoteImageLoader.h"
#include "workspace/WebViewManager.h"

#include <QCoreApplication>

template<class T>
T *AppServices::own(T *service)
{
    m_endings.push_back([service] { delete service; });
    return service;
}

template<class T>
T *AppServices::own(T *service, void (*install)(T *))
{
    install(service);
    m_endings.push_back([service, install] {
        install(nullptr);
        delete service;
    });
    return service;
}

AppServices::AppServices()
{
    own(new AppInfo, &AppInfo::setInstance);
    own(new Settings, &Settings::setInstance);
    own<Scheduler>(new RealScheduler, &Scheduler::setInstance);
    m_haptics = own(new Haptics);
}

AppServices::~AppServices()
{
    // Deletions the coordinator's ending left for later run now, while every service they may
    // reach is whole. Left pending, they would run in whatever nested loop a service's ending
    // spins (Qt Multimedia's audio source spins one when destroyed), with that service and the
    // ones ended before it gone. Nothing on the stack holds them here, past the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    while (!m_endings.empty()) {
        const std::function<void()> end = std::move(m_endings.back());
        m_endings.pop_back();
        end();
    }
}

void AppServices::start()
{
    Q_ASSERT(!m_started);
    m_started = true;
    own(new AnalyticsService, &AnalyticsService::setInstance);

    m_remote = own(new RemoteService(AccountHttp::configuredBaseURL()));
    m_auth0 = own(Auth0Manager::create());
    m_authentication = own(new AuthenticationManager(m_auth0, m_remote));
    // The canvas welcome screen preloads the profile when it shows, signed in.
    m_profiles = own(new ProfileService(AccountHttp::configuredBaseURL(), m_auth0));

    // The client manager and the tool repository end in one step on the runtime's thread, then
    // the runtime (see ToolServices).
    m_tools = own(new ToolServices);
    // Quitting stops the MCP servers at once; the thread itself ends with the runtime. The
    // connection goes before the runtime does.
    auto *stopAtQuit = new QObject;
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, stopAtQuit,
                     [runtime = &m_tools->runtime()] { runtime->stopProcesses(); }, Qt::DirectConnection);
    m_endings.push_back([stopAtQuit] { delete stopAtQuit; });
    m_sessionToolRuntime = std::make_unique<McpSessionToolRuntime>(m_tools->clients(), m_tools->tools());
    m_mcpConfig = own(new MCPConfigManager(m_tools->runtime()));

    WebViewManager *webViews = m_webViews = own(new WebViewManager(WebViewManager::defaultOptions()));
    // Website data but cookies does not outlive a run.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, webViews, [webViews] { webViews->clearWebsiteData(); });
    m_images = own(new RemoteImageLoader(RemoteImageLoader::defaultCacheDir()));
    m_connect = own(PipedreamConnectService::create(m_auth0));
    m_activation = own(new ApplicationActivation);
    m_audio = own(AudioManagerService::create());
}

ModelContainer *AppServices::openStore()
{
    Q_ASSERT(m_started && !m_container);
    // Made after every service, so that it ends first: what lives with it (the store's awaited
    // connections) uses them.
    m_container = own(ModelStore::openWithRecovery(ModelStore::defaultStorePath()));
    return m_container;
}

StoreServices AppServices::store() const
{
    return {m_connect, m_mcpConfig, m_activation, m_images};
}

CanvasServices AppServices::canvas() const
{
    CanvasServices services;
    services.identity = m_auth0;
    services.profiles = m_profiles;
    services.store = store();
    services.images = m_images;
    services.webViews = m_webViews;
    services.haptics = m_haptics;
    return services;
}

ToolClientLookup AppServices::toolClients() const
{
    return ToolClientLookup::overRepository(m_tools->tools());
}
