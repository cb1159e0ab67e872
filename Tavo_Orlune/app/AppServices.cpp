#include "app/AppServices.h"

#include "Platform/AppInfo.h"
#include "Platform/Haptics.h"
#include "Platform/Scheduler.h"
#include "Platform/Settings.h"
#include "Controller/mcp/MCPClientManager.h"
#include "Controller/mcp/ToolRepository.h"
#include "Controller/mcp/ToolRuntime.h"
#include "Controller/session/McpSessionToolRuntime.h"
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

// Objects of the tool runtime's thread end on that thread, before the thread does.
template<class T>
T *AppServices::ownOnToolRuntime(T *service, void (*install)(T *))
{
    install(service);
    ToolRuntime *runtime = m_toolRuntime;
    m_endings.push_back([service, install, runtime] {
        install(nullptr);
        runtime->runAndWait([service] { delete service; });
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
    own(new AnalyticsService, &AnalyticsService::setShared);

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
    ownOnToolRuntime(MCPClientManager::createOnToolRuntime(), &MCPClientManager::setShared);
    ownOnToolRuntime(ToolRepository::createOnToolRuntime(), &ToolRepository::setShared);
    own(new MCPConfigManager, &MCPConfigManager::setShared);
    m_sessionToolRuntime = new McpSessionToolRuntime;
    m_endings.push_back([runtime = m_sessionToolRuntime] { delete runtime; });

    WebViewManager *webViews = m_webViews = own(new WebViewManager(WebViewManager::defaultOptions()), &WebViewManager::setShared);
    // Website data but cookies does not outlive a run.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, webViews, [webViews] { webViews->clearWebsiteData(); });
    m_images = own(new RemoteImageLoader(RemoteImageLoader::defaultCacheDir()), &RemoteImageLoader::setShared);
    m_connect = own(PipedreamConnectService::create(m_auth0), &PipedreamConnectService::setShared);
    own(new ApplicationActivation, &ApplicationActivation::setInstance);
    m_audio = own(AudioManagerService::create(), &AudioManagerService::setShared);
}
