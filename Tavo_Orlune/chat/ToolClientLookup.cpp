#include "chat/ToolClientLookup.h"

#include "Controller/mcp/ToolKey.h"
#include "Controller/mcp/ToolRepository.h"
#include "Platform/Scheduler.h"

#include <QCoreApplication>

void ToolClientLookup::lookUp(const QString &toolName, Reply reply) const
{
    if (m_lookup) {
        m_lookup(toolName, std::move(reply));
        return;
    }
    // Nothing wired: no client, on a later turn as the runtime would answer.
    Scheduler::instance().nextTurn(QCoreApplication::instance(), [reply = std::move(reply)] { reply(std::nullopt); });
}

ToolClientLookup ToolClientLookup::overRepository(ToolRepository &tools)
{
    return ToolClientLookup([&tools](const QString &toolName, Reply reply) {
        // The tool runtime answers on its own thread; the reply comes back on the main thread.
        tools.clientName(toolName).then(QCoreApplication::instance(), [reply](const std::optional<QString> &client) {
            reply(client);
        });
    });
}

QString ToolClientLookup::toolName(const QString &toolKey)
{
    return ToolKey::toolPart(toolKey);
}

QString ToolClientLookup::displayName(const QString &clientName)
{
    if (clientName.isEmpty())
        return clientName;
    // The first user-perceived character may be more than one code unit.
    QString first = clientName.left(clientName.at(0).isHighSurrogate() && clientName.size() > 1 ? 2 : 1);
    return first.toUpper() + clientName.mid(first.size());
}
