#pragma once
#include "Controller/mcp/McpTypes.h"
#include "Controller/session/SessionToolRuntime.h"

class MCPClientManager;
class ToolRepository;

// The session channel's view of the tool runtime, served by a client manager and its tool
// repository. Answers arrive on the thread of the context given with each call, and never
// after that context is gone.
class McpSessionToolRuntime : public SessionToolRuntime {
public:
    // Not owned; both outlive this view.
    McpSessionToolRuntime(MCPClientManager &clients, ToolRepository &tools) : m_clients(clients), m_tools(tools) {}
    void initialize(QObject *context, std::function<void(const QString &error)> done) override;
    void getTools(const QStringList &clientNames, QObject *context,
                  std::function<void(const QList<SessionClientTool> &tools, const QString &error)> done) override;
    void handleToolRequest(const QVariantMap &toolCall, QObject *context,
                           std::function<void(const SessionToolResponse &)> done) override;
    void callTool(const QString &toolName, const QMap<QString, SessionToolValue> &arguments, QObject *context,
                  std::function<void(const QString &result, const QString &error)> done) override;
    void closeAllClients(QObject *context, std::function<void()> done) override;
    void availableClientNames(QObject *context, std::function<void(const QStringList &)> done) override;

    static SessionToolValue toSessionValue(const QJsonValue &value);
    static QJsonValue toJson(const SessionToolValue &value);

private:
    MCPClientManager &m_clients;
    ToolRepository &m_tools;
};
