#pragma once
#include "shell/CoordinatorStartupServices.h"
#include "shell/CoordinatorWindows.h"
#include "canvas/CanvasServices.h"

class MCPConfigManager;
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

// The tool runtime's start-up: the default MCP server and the tool repository.
class ProductStartupServices : public CoordinatorStartupServices {
public:
    // Not owned; they outlive this object.
    ProductStartupServices(MCPConfigManager &config, ToolRepository &tools) : m_config(config), m_tools(tools) {}
    void addPerplexityServerIfNeeded(QObject *context, std::function<void(const QString &error)> done) override;
    void initializeToolRepository(QObject *context, std::function<void(const QString &error)> done) override;

private:
    MCPConfigManager &m_config;
    ToolRepository &m_tools;
};
