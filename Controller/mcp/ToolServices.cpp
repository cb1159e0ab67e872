/*
 * Builds the tool runtime first, then the client manager and repository on it; destruction deletes
 * the repository, then the manager, as one job on the runtime's thread.
 */
#include "Controller/mcp/ToolServices.h"

#include "Controller/mcp/MCPClientManager.h"
#include "Controller/mcp/ToolRepository.h"
#include "Controller/mcp/ToolRuntime.h"

ToolServices::ToolServices()
    : m_runtime(std::make_unique<ToolRuntime>())
    , m_clients(MCPClientManager::createOnToolRuntime(*m_runtime))
    , m_tools(ToolRepository::createOnToolRuntime(*m_clients))
{
}

ToolServices::~ToolServices()
{
    m_runtime->runAndWait([clients = m_clients, tools = m_tools] {
        delete tools;
        delete clients;
    });
}
