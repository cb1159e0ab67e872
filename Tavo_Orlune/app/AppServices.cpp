#include "app/AppServices.h"

#include "Platform/AppInfo.h"
#include "Platform/Haptics.h"
#include "Platform/Scheduler.h"
#include "Platform/Settings.h"
#include "Controller/mcp/MCPClientManager.h"
#include "Controller/mcp/ToolRepository.h"
#include "Controller/mcp/ToolRuntime.h"
#include "account/AccountHttp.h"
#include "account/Auth0Manager.h"
#include "account/AuthenticationManager.h"
#include "account/ProfileService.h"
#include "account/RemoteService.h"
#include "analytics/AnalyticsService.h"
#include "integrations/ApplicationActivation.h"
#include "integrations/PipedreamConnectService.h"
#include "mcp/MCPConfigManager.h"
#include "voice/AudioManagerService.h"
#include "widgets/RemoteImageLoader.h"
#include "workspace/WebViewManager.h"

#include <QCoreApplication>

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
    own(new Haptics, &Haptics::setInstance);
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

    m_remote = own(new RemoteService(AccountHttp::configuredBaseURL()), &RemoteService::setShared);
    m_auth0 = own(Auth0Manager::create(), &Auth0Manager::setShared);
    m_authentication = own(new AuthenticationManager(m_auth0, m_remote), &AuthenticationManager::setShared);
    // The canvas welcome screen preloads the profile when it shows, signed in.
    m_profiles = own(new ProfileService(AccountHttp::configuredBaseURL(), m_auth0), &ProfileService::setShared);

    m_toolRuntime = own(new ToolRuntime, &ToolRuntime::setInstance);
    // Quitting stops the MCP servers at once; the thread itself ends with the runtime. The
    // connection goes before the runtime does.
    auto *stopAtQuit = new QObject;
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, stopAtQuit,
                     [runtime = m_toolRuntime] { runtime->stopProcesses(); }, Qt::DirectConnection);
    m_endings.push_back([stopAtQuit] { delete stopAtQuit; });
    MCPClientManager *clients = MCPClientManager::createOnToolRuntime();
    MCPClientManager::setShared(clients);
    ToolRepository *tools = ToolRepository::createOnToolRuntime();
    ToolRepository::setShared(tools);
    // Both end in one step on the runtime's thread, which goes on running: work queued there
    // before it (a tool request looks the repository up) runs with both whole, and nothing runs
    // between taking them out and deleting them.
    m_endings.push_back([runtime = m_toolRuntime, clients, tools] {
        runtime->runAndWait([clients, tools] {
            ToolRepository::setShared(nullptr);
            MCPClientManager::setShared(nullptr);
            delete tools;
            delete clients;
        });
    });
    own(new MCPConfigManager, &MCPConfigManager::setShared);

    WebViewManager *webViews = m_webViews = own(new WebViewManager(WebViewManager::defaultOptions()), &WebViewManager::setShared);
    // Website data but cookies does not outlive a run.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, webViews, [webViews] { webViews->clearWebsiteData(); });
    m_images = own(new RemoteImageLoader(RemoteImageLoader::defaultCacheDir()), &RemoteImageLoader::setShared);
    m_connect = own(PipedreamConnectService::create(m_auth0), &PipedreamConnectService::setShared);
    own(new ApplicationActivation, &ApplicationActivation::setInstance);
    m_audio = own(AudioManagerService::create(), &AudioManagerService::setShared);
}
