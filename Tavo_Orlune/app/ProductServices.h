#pragma once
#include "shell/CoordinatorStartupServices.h"
#include "shell/CoordinatorWindows.h"
#include "canvas/CanvasServices.h"

class MCPConfigManager;
class PipedreamConnectService;
class ToolRepository;

// The coordinator's window managers: the flower, the floating panel, the canvas, the store
// window and the transcript panel.
class ProductWindowFactory : public CoordinatorWindowFactory {
public:
    // The canvas's services (the store's among them); they outlive the factory.
    explicit ProductWindowFactory(const CanvasServices &canvas);
    std::unique_ptr<PanelWindowPort> makePanel(ModelContainer *container) override;
    std::unique_ptr<FlowerWindowPort> makeFlower(AudioManagerService *audioService) override;
    std::unique_ptr<CanvasWindowPort> makeCanvas(ModelContainer *container) override;
    std::unique_ptr<StoreWindowPort> makeStore(ModelContainer *container) override;
    std::unique_ptr<WindowPort> makeTranscript(MainViewModel *mainViewModel, AudioManagerService *audioService,
                                               ModelContainer *container) override;

private:
    CanvasServices m_canvas;
};

// The tool runtime's start-up: the signed-in user's servers, the default MCP server and the
// tool repository.
class ProductStartupServices : public CoordinatorStartupServices {
public:
    // Not owned; they outlive this object. connect names the user signed in and the base of
    // the addresses the store writes.
    ProductStartupServices(MCPConfigManager &config, ToolRepository &tools, PipedreamConnectService &connect)
        : m_config(config), m_tools(tools), m_connect(connect)
    {
    }
    // A change of the configuration is announced ("MCPConfigChanged") before done: the tool
    // runtime stops the servers it took away before anything else asks it for tools.
    void keepSignedInUsersServers(QObject *context, std::function<void(const QString &error)> done) override;
    void addPerplexityServerIfNeeded(QObject *context, std::function<void(const QString &error)> done) override;
    void initializeToolRepository(QObject *context, std::function<void(const QString &error)> done) override;

private:
    MCPConfigManager &m_config;
    ToolRepository &m_tools;
    PipedreamConnectService &m_connect;
};
