/*
 * Wraps one MCPProcessClient behind MCPClientProtocol. create starts the proxy process and hands a
 * client to done only after the start succeeded; every later call goes straight to that process
 * client. The wrapper owns the process object and releases it when it is destroyed.
 */
#include "Controller/mcp/RemoteMCPClient.h"

#include "Controller/mcp/MCPProcessClient.h"

const QString RemoteMCPClient::kClientName = QStringLiteral("mcp-remote-client");
const QString RemoteMCPClient::kClientVersion = QStringLiteral("0.1.0");

void RemoteMCPClient::create(ToolRuntime *runtime, const QString &command, const QStringList &args,
                             const std::optional<QMap<QString, QString>> &env, McpCallback<std::shared_ptr<RemoteMCPClient>> done)
{
    auto *process = new MCPProcessClient(command, args);
    process->setExtraEnvironment(env);
    process->setRuntime(runtime);
    // A failed start has no wrapper to own the process object, so it is released here and done
    // gets the start's error.
    process->start([process, done](McpResult<void> r) {
        if (!r.ok()) {
            process->deleteLater();
            done(r.error());
            return;
        }
        done(std::shared_ptr<RemoteMCPClient>(new RemoteMCPClient(process)));
    });
}

RemoteMCPClient::~RemoteMCPClient()
{
    // deleteLater rather than delete: the process object is freed on its own thread's event loop,
    // not wherever the last shared_ptr dies.
    m_process->deleteLater();
}

void RemoteMCPClient::listTools(McpCallback<QList<mcp::Tool>> done)
{
    m_process->listTools(std::nullopt, std::move(done));
}

void RemoteMCPClient::callTool(const QString &toolName, const std::optional<mcp::Arguments> &arguments,
                               McpCallback<mcp::CallToolResult> done)
{
    m_process->callTool(toolName, arguments, std::move(done));
}

bool RemoteMCPClient::isAlive() const
{
    return m_process->isConnected();
}

void RemoteMCPClient::disconnect(std::function<void()> done)
{
    m_process->shutdown(std::move(done));
}
