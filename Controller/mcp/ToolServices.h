#pragma once
#include <memory>

class MCPClientManager;
class ToolRepository;
class ToolRuntime;

// The tool runtime with its client manager and tool repository, made and ended together: the
// composition root's, and a test's own. The repository is the manager's tool index; both live
// on the runtime's thread. Main thread.
class ToolServices {
public:
    // Starts the runtime's thread and makes the manager and the repository for it.
    ToolServices();
    // The repository and the manager end in one step on the runtime's thread, which goes on
    // running: work queued there before (a tool request looks the repository up) runs with
    // both whole, and nothing runs between. Then the runtime stops its processes and its thread.
    ~ToolServices();
    ToolServices(const ToolServices &) = delete;
    ToolServices &operator=(const ToolServices &) = delete;

    ToolRuntime &runtime() const { return *m_runtime; }
    MCPClientManager &clients() const { return *m_clients; }
    ToolRepository &tools() const { return *m_tools; }

private:
    std::unique_ptr<ToolRuntime> m_runtime;
    MCPClientManager *m_clients;
    ToolRepository *m_tools;
};
