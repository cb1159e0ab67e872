#pragma once
#include "Controller/session/McpSessionToolRuntime.h"

#include <functional>
#include <vector>

class AnalyticsService;
class AppInfo;
class ApplicationActivation;
class AudioManagerService;
class Auth0Manager;
class AuthenticationManager;
class Haptics;
class MCPClientManager;
class MCPConfigManager;
class PipedreamConnectService;
class ProfileService;
class RemoteImageLoader;
class RemoteService;
class Scheduler;
class Settings;
class ToolRepository;
class ToolRuntime;
class WebViewManager;

// The composition root's services: every process-wide object of the program. Each is created
// here in dependency order, installed where its class answers shared() or instance(), handed
// to the objects main() builds, and ended here in the reverse order, after the windows and the
// coordinator have gone and while the QApplication still exists. Main thread.
//
// The program's termination steps are not the root's: they reach into the coordinator, which
// ends before the root, so main() sets and clears them around the event loop.
class AppServices {
public:
    // The platform's: the information list (the application's names come from it), the
    // settings, the scheduler and haptics. After the QApplication exists.
    AppServices();
    // Ends everything in the reverse order of creation, after the deletions left for later.
    ~AppServices();
    AppServices(const AppServices &) = delete;
    AppServices &operator=(const AppServices &) = delete;

    // The rest, once the application is named and is the primary instance: analytics, the
    // account services, the tool runtime with its client manager, tool repository and
    // configuration writer, the web view manager, the image loader, the integration service,
    // the activation relay and the audio service. Once.
    void start();

    RemoteService *remote() const { return m_remote; }
    Auth0Manager *auth0() const { return m_auth0; }
    AuthenticationManager *authentication() const { return m_authentication; }
    ProfileService *profiles() const { return m_profiles; }
    McpSessionToolRuntime *sessionToolRuntime() { return &m_sessionToolRuntime; }
    PipedreamConnectService *connect() const { return m_connect; }
    AudioManagerService *audio() const { return m_audio; }
    RemoteImageLoader *images() const { return m_images; }
    WebViewManager *webViews() const { return m_webViews; }

private:
    template<class T>
    T *own(T *service, void (*install)(T *));

    // What ends each service, in the order of creation; run backwards.
    std::vector<std::function<void()>> m_endings;
    bool m_started = false;
    ToolRuntime *m_toolRuntime = nullptr;
    RemoteService *m_remote = nullptr;
    Auth0Manager *m_auth0 = nullptr;
    AuthenticationManager *m_authentication = nullptr;
    ProfileService *m_profiles = nullptr;
    PipedreamConnectService *m_connect = nullptr;
    AudioManagerService *m_audio = nullptr;
    RemoteImageLoader *m_images = nullptr;
    WebViewManager *m_webViews = nullptr;
    // Stateless and installed nowhere: it only forwards to the installed client manager and
    // tool repository.
    McpSessionToolRuntime m_sessionToolRuntime;
};
