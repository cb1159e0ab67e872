#pragma once
#include "canvas/CanvasServices.h"
#include "chat/ToolClientLookup.h"
#include "integrations/StoreServices.h"

#include <functional>
#include <memory>
#include <vector>

class ApplicationActivation;
class AudioManagerService;
class Auth0Manager;
class AuthenticationManager;
class Haptics;
class MCPConfigManager;
class McpSessionToolRuntime;
class ModelContainer;
class PipedreamConnectService;
class ProfileService;
class RemoteImageLoader;
class RemoteService;
class ToolServices;
class WebViewManager;

// The composition root: every service of the program. Each is created here in dependency
// order, given its collaborators in its constructor, handed to the objects main() builds, and
// ended here in the reverse order, after the windows and the coordinator have gone and while
// the QApplication still exists. Only the ambient services (the scheduler, the settings, the
// information list and analytics) are also installed where their class answers instance().
// Main thread.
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
    // The model container over the program's store, opened now (which may ask the user about a
    // store it cannot read, or end the process); after start(), once. It ends first of all.
    ModelContainer *openStore();

    Haptics *haptics() const { return m_haptics; }
    RemoteService *remote() const { return m_remote; }
    Auth0Manager *auth0() const { return m_auth0; }
    AuthenticationManager *authentication() const { return m_authentication; }
    ProfileService *profiles() const { return m_profiles; }
    ToolServices *tools() const { return m_tools; }
    // Names the app behind a tool for the chats, through the tool repository.
    ToolClientLookup toolClients() const;
    MCPConfigManager *mcpConfig() const { return m_mcpConfig; }
    McpSessionToolRuntime *sessionToolRuntime() const { return m_sessionToolRuntime.get(); }
    PipedreamConnectService *connect() const { return m_connect; }
    ApplicationActivation *activation() const { return m_activation; }
    AudioManagerService *audio() const { return m_audio; }
    RemoteImageLoader *images() const { return m_images; }
    WebViewManager *webViews() const { return m_webViews; }
    ModelContainer *container() const { return m_container; }
    // What a store surface uses, and what the canvas does.
    StoreServices store() const;
    CanvasServices canvas() const;

private:
    // Deleted in its turn at the end.
    template<class T>
    T *own(T *service);
    // Also installed as its class's instance() until then.
    template<class T>
    T *own(T *service, void (*install)(T *));

    // What ends each service, in the order of creation; run backwards.
    std::vector<std::function<void()>> m_endings;
    bool m_started = false;
    Haptics *m_haptics = nullptr;
    RemoteService *m_remote = nullptr;
    Auth0Manager *m_auth0 = nullptr;
    AuthenticationManager *m_authentication = nullptr;
    ProfileService *m_profiles = nullptr;
    ToolServices *m_tools = nullptr;
    MCPConfigManager *m_mcpConfig = nullptr;
    // Holds nothing: it only forwards to the client manager and the tool repository.
    std::unique_ptr<McpSessionToolRuntime> m_sessionToolRuntime;
    PipedreamConnectService *m_connect = nullptr;
    ApplicationActivation *m_activation = nullptr;
    AudioManagerService *m_audio = nullptr;
    RemoteImageLoader *m_images = nullptr;
    WebViewManager *m_webViews = nullptr;
    ModelContainer *m_container = nullptr;
};
