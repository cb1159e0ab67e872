/*
 * Keeps the runtime thread's view of which MCP servers exist and which tools each offers. It
 * copies client and tool tables from the MCPClientManager and derives from them a flat tool list
 * and a map from tool name to server. Each change to m_toolsByClient is followed by joinTools and
 * then buildToolClientMap, so the derived tables stay in step with it. Two notification observers
 * drive updates: a config change compares the configured servers with the known ones, and a
 * tools-discovered notification copies one server's tools from the manager. The QFuture methods at
 * the end run the synchronous methods through runOnToolRuntime on the runtime thread.
 */
#include "Controller/mcp/ToolRepository.h"

#include "Platform/AppPaths.h"
#include "Controller/mcp/MCPClientManager.h"
#include "Platform/NotificationCenter.h"
#include "Platform/Log.h"
#include "Controller/mcp/McpServerConfiguration.h"
#include "Controller/mcp/ToolRuntime.h"
#include "Controller/mcp/Notifications.h"

#include <QFile>
#include <QFileInfo>

// Constructed on the calling thread, then moved, so its QObject affinity is the runtime thread
// where all its fields are touched.
ToolRepository *ToolRepository::createOnToolRuntime(MCPClientManager &clients)
{
    auto *r = new ToolRepository(clients);
    r->moveToThread(clients.runtime().thread());
    return r;
}

ToolRepository::ToolRepository(MCPClientManager &clients)
    : m_manager(clients)
{
    // Becomes the manager's ToolClientIndex, so the manager can look up a tool's server in
    // m_toolClientMap; the destructor clears it so the manager keeps no dangling index.
    m_manager.setToolIndex(this);
}

ToolRepository::~ToolRepository()
{
    m_manager.setToolIndex(nullptr);
}

// An existing file counts as success without its content being read. Error codes: 1 when there is
// no support directory, 513 when the folder cannot be made, 512 when the write fails.
McpResult<void> ToolRepository::ensureConfigExistsNow()
{
    const QString base = McpConfigLocation::applicationSupportDir();
    if (base.isEmpty())
        return MCPError(QStringLiteral("Could not access Application Support directory"), QStringLiteral("ToolRepository"), 1);
    const QString folder = base + QStringLiteral("/TavoOrlune");
    const QString file = folder + QStringLiteral("/config.json");
    if (QFileInfo::exists(file)) {
        Log::line(QStringLiteral("[ToolRepository] MCP config already exists in Application Support"));
        return {};
    }
    Log::line(QStringLiteral("[ToolRepository] Creating MCP config in Application Support directory"));
    if (!AppPaths::ensurePrivateDir(folder))
        return MCPError(QStringLiteral("Could not create the folder %1").arg(folder), QStringLiteral("FileError"), 513);
    // A resource that is missing, unreadable or empty is treated the same way: the empty default
    // text is written instead.
    QByteArray text;
    QFile resource(McpConfigLocation::defaultResourcePath());
    if (resource.open(QIODevice::ReadOnly))
        text = resource.readAll();
    if (!text.isEmpty()) {
        Log::line(QStringLiteral("[ToolRepository] Copying initial config from bundle"));
    } else {
        Log::line(QStringLiteral("[ToolRepository] Creating default empty config"));
        text = McpConfigLocation::emptyDefaultText();
    }
    QString error;
    if (!AppPaths::writePrivateFile(file, text, &error))
        return MCPError(QStringLiteral("Could not write %1: %2").arg(file, error), QStringLiteral("FileError"), 512);
    Log::line(QStringLiteral("✅ [ToolRepository] MCP config initialized in Application Support: %1").arg(file));
    return {};
}

QFuture<void> ToolRepository::ensureConfigExists()
{
    // A failed result reaches the future as an exception holding the MCPError.
    return runOnToolRuntime<void>(m_manager.runtime(), [this](McpCallback<void> done) { done(ensureConfigExistsNow()); });
}

void ToolRepository::setupConfigChangeObserver()
{
    // The observer may run after the repository is gone; the QPointer makes it do nothing then.
    QPointer<ToolRepository> self(this);
    m_configChangeObserver = NotificationCenter::defaultCenter().addObserver(
        McpNotifications::MCPConfigChanged, this, [self](const Notification &) {
            if (!self)
                return;
            Log::line(QStringLiteral("[ToolRepository] Received MCPConfigChanged notification, adding new MCP clients..."));
            // The outcome is only logged; no caller is told.
            auto r = self->updateClientsAfterConfigChangeOnRuntime();
            if (r.ok())
                Log::line(QStringLiteral("[ToolRepository] Successfully updated MCP clients after config change"));
            else
                Log::line(QStringLiteral("[ToolRepository] Failed to update MCP clients after config change: %1").arg(r.error().message()));
        });
}

void ToolRepository::setupToolsDiscoveredObserver()
{
    QPointer<ToolRepository> self(this);
    // The notification carries only the server name; the tools themselves are read from the
    // manager in updateToolsAfterLazyInitialization.
    m_toolsDiscoveredObserver = NotificationCenter::defaultCenter().observe<McpNotifications::MCPClientToolsDiscoveredPayload>(
        this, [self](const McpNotifications::MCPClientToolsDiscoveredPayload &discovered) {
            if (self)
                self->updateToolsAfterLazyInitialization(discovered.clientName);
        });
}

void ToolRepository::initializeOnRuntime(McpCallback<void> done)
{
    // Once initialised, a repeated call answers success at once and reloads nothing; refreshTools
    // is the way to re-read the manager.
    if (m_isInitializedInternal) {
        done({});
        return;
    }
    Log::line(QStringLiteral("🚀 [ToolRepository] Initializing..."));
    // Observers are registered once, however often a failed initialisation is retried.
    if (!m_configChangeObserver)
        setupConfigChangeObserver();
    if (!m_toolsDiscoveredObserver)
        setupToolsDiscoveredObserver();
    // Failing to create the config file is only logged; the manager's result alone decides the
    // outcome.
    auto ensured = ensureConfigExistsNow();
    if (!ensured.ok())
        Log::line(QStringLiteral("[ToolRepository] Failed to ensure MCP config exists: %1").arg(ensured.error().message()));
    QPointer<ToolRepository> self(this);
    m_manager.initializeOnRuntime(false, [self, done](McpResult<void> r) {
        // If the repository was destroyed meanwhile, done still gets the manager's result,
        // including success, and no table is touched.
        if (!r.ok() || !self) {
            done(r);
            return;
        }
        self->m_clients = self->m_manager.getClients();
        Log::line(QStringLiteral("🔧 [ToolRepository] Registered %1 clients (lazy loading enabled)").arg(self->m_clients.size()));
        // The tool tables start empty because servers start on first use; their tools arrive later
        // through updateToolsAfterLazyInitialization, so the map built next is empty too.
        self->m_toolsByClient.clear();
        self->m_tools.clear();
        self->m_isInitializedInternal = true;
        self->buildToolClientMap();
        Log::line(QStringLiteral("📦 [ToolRepository] Ready for lazy tool discovery"));
        done({});
    });
}

McpResult<void> ToolRepository::refreshToolsOnRuntime()
{
    Log::line(QStringLiteral("🔄 [ToolRepository] Refreshing tools from MCP..."));
    // An empty optional means the manager never called back before returning; that case becomes an
    // error instead of leaving the result unset.
    std::optional<McpResult<void>> result;
    // The manager's initialisation is synchronous on this thread.
    m_manager.initializeOnRuntime(false, [&result](McpResult<void> r) { result = r; });
    if (!result || !result->ok()) {
        const MCPError error = result ? result->error() : MCPError(QStringLiteral("The client manager did not answer"));
        Log::line(QStringLiteral("[ToolRepository] Refresh failed: %1").arg(error.message()));
        // Only a failed refresh sets m_initializationError, and a later success leaves it in
        // place; only resetNow clears it.
        m_initializationError = error;
        return error;
    }
    m_clients = m_manager.getClients();
    // Unlike initializeOnRuntime, this copies the manager's current tool tables, so tools of
    // servers already started show up at once.
    m_toolsByClient = m_manager.toolsByClient();
    joinTools();
    m_isInitializedInternal = true;
    buildToolClientMap();
    Log::line(QStringLiteral("[ToolRepository] Refreshed %1 tools").arg(m_tools.size()));
    return {};
}

void ToolRepository::joinTools()
{
    // Rebuilt from nothing in the map's key order, so m_tools is grouped by server name, sorted.
    m_tools.clear();
    for (const auto &list : std::as_const(m_toolsByClient))
        m_tools.append(list);
}

McpResult<void> ToolRepository::updateClientsAfterConfigChangeOnRuntime()
{
    Log::line(QStringLiteral("[ToolRepository] Checking for new MCP clients..."));
    // A configuration that fails to load leaves every table unchanged and returns its error.
    auto loaded = m_manager.loadConfiguration();
    if (!loaded.ok())
        return loaded.error();
    // The manager follows the file first: a server whose entry is gone or changed stops
    // there, whether or not this repository has seen its tools yet.
    const QStringList stopped = m_manager.adoptConfiguration(loaded.value());
    // Servers started on first use are known here only by their tools; they count as current
    // too, so that removing one from the file removes its tools from the map.
    QSet<QString> current(m_clients.keyBegin(), m_clients.keyEnd());
    for (auto it = m_toolsByClient.keyBegin(); it != m_toolsByClient.keyEnd(); ++it)
        current.insert(*it);
    const QSet<QString> configured(loaded.value().keyBegin(), loaded.value().keyEnd());
    // With known {a, b}, configured {b, c} and stopped {b}: added is {c} and removed is {a, b}, so
    // b's tools go until b starts again.
    const QSet<QString> added = configured - current;
    // A changed entry's tools were its earlier server's: they go until its next start.
    const QSet<QString> removed = (current - configured) + QSet<QString>(stopped.begin(), stopped.end());
    if (added.isEmpty() && removed.isEmpty()) {
        Log::line(QStringLiteral("[ToolRepository] No changes in MCP clients"));
        return {};
    }
    for (const QString &name : removed) {
        // Servers known only by their tools have no client object here, so only their tables are
        // dropped; disconnect's completion is ignored.
        if (MCPClientPtr client = m_clients.value(name))
            client->disconnect([] {});
        m_clients.remove(name);
        m_toolsByClient.remove(name);
        Log::line(QStringLiteral("[ToolRepository] Removed client: %1").arg(name));
    }
    if (!added.isEmpty()) {
        // Added servers are only logged: they get no client and no tools here, and appear once
        // they start on demand.
        QStringList names(added.begin(), added.end());
        Log::line(QStringLiteral("[ToolRepository] New clients detected: %1 - will be initialized on demand").arg(mcp::quotedList(names)));
    }
    joinTools();
    buildToolClientMap();
    Log::line(QStringLiteral("[ToolRepository] Updated tool count: %1").arg(m_tools.size()));
    return {};
}

void ToolRepository::buildToolClientMap()
{
    // Cleared first, so the tools of removed servers drop out of the map.
    m_toolClientMap.clear();
    QMap<QString, QStringList> duplicates;
    for (auto it = m_toolsByClient.begin(); it != m_toolsByClient.end(); ++it) {
        for (const mcp::Tool &tool : it.value()) {
            if (m_toolClientMap.contains(tool.name)) {
                // The first server seen for a name enters the duplicates list once, and each later
                // server is appended to it.
                if (!duplicates.contains(tool.name))
                    duplicates.insert(tool.name, {m_toolClientMap.value(tool.name)});
                duplicates[tool.name].append(it.key());
                Log::line(QStringLiteral("⚠️ [ToolRepository] Duplicate tool name '%1' found in clients: %2").arg(tool.name, mcp::quotedList(duplicates[tool.name])));
            }
            // On a duplicate the server later in key order wins, because insert overwrites: with
            // "search" in "alpha" and "beta", the map ends at "beta".
            m_toolClientMap.insert(tool.name, it.key());
            Log::line(QStringLiteral("🔗 [ToolRepository] Mapped tool '%1' -> client '%2'").arg(tool.name, it.key()));
        }
    }
    if (duplicates.isEmpty())
        return;
    Log::line(QStringLiteral("⚠️ [ToolRepository] Summary of duplicate tools:"));
    for (auto it = duplicates.begin(); it != duplicates.end(); ++it) {
        Log::line(QStringLiteral("   • '%1' exists in: %2").arg(it.key(), mcp::quotedList(it.value())));
        Log::line(QStringLiteral("   • Final mapping: '%1' -> '%2'").arg(it.key(), m_toolClientMap.value(it.key(), QStringLiteral("unknown"))));
    }
}

// An exact, case-sensitive lookup of a plain tool name, not a ToolKey key; for a duplicate it
// names the server buildToolClientMap kept.
std::optional<QString> ToolRepository::clientNameNow(const QString &toolName) const
{
    const auto it = m_toolClientMap.find(toolName);
    if (it == m_toolClientMap.end())
        return std::nullopt;
    return it.value();
}

// Only servers whose tools are known here can match, so a configured server that has not started
// yet adds nothing. The output follows server-name order, not the order of clientNames, and each
// tool keeps its server name, so duplicate tool names can still be told apart.
QList<ClientTool> ToolRepository::getClientToolsNow(const QStringList &clientNames) const
{
    Log::line(QStringLiteral("📋 [ToolRepository] Requested clients: %1").arg(mcp::quotedList(clientNames)));
    Log::line(QStringLiteral("📋 [ToolRepository] Available clients: %1").arg(mcp::quotedList(m_toolsByClient.keys())));
    QStringList matched;
    for (auto it = m_toolsByClient.begin(); it != m_toolsByClient.end(); ++it) {
        const bool match = clientNames.contains(it.key());
        Log::line(QStringLiteral("📋 [ToolRepository] Client '%1' exact match: %2").arg(it.key(), match ? QStringLiteral("true") : QStringLiteral("false")));
        if (match)
            matched << it.key();
    }
    Log::line(QStringLiteral("📋 [ToolRepository] Matched clients: %1").arg(mcp::quotedList(matched)));
    QList<ClientTool> out;
    for (const QString &name : matched) {
        for (const mcp::Tool &tool : m_toolsByClient.value(name)) {
            out.append(ClientTool{tool, name});
            Log::line(QStringLiteral("📋 [ToolRepository] Tool '%1' -> Client '%2' (preserved)").arg(tool.name, name));
        }
    }
    Log::line(QStringLiteral("📋 [ToolRepository] Returning %1 client-tools for clients: %2").arg(out.size()).arg(mcp::quotedList(clientNames)));
    return out;
}

QList<mcp::Tool> ToolRepository::getToolsForClientsNow(const QStringList &clientNames) const
{
    QList<mcp::Tool> out;
    for (const ClientTool &ct : getClientToolsNow(clientNames))
        out.append(ct.tool);
    return out;
}

QStringList ToolRepository::availableClientNamesNow() const
{
    // Reads the file on every call, so configured servers are reported whether or not they were
    // ever started.
    auto loaded = m_manager.loadConfiguration();
    QStringList names;
    if (loaded.ok()) {
        names = loaded.value().keys();
    } else {
        Log::line(QStringLiteral("[ToolRepository] Failed to load configuration for client names: %1").arg(loaded.error().message()));
        names = m_toolsByClient.keys();
    }
    std::sort(names.begin(), names.end());
    return names;
}

void ToolRepository::updateTools(const QString &clientName, const QList<mcp::Tool> &tools)
{
    // Replaces the server's whole list instead of merging; an empty list leaves the server as a
    // key with no tools.
    m_toolsByClient.insert(clientName, tools);
    joinTools();
    buildToolClientMap();
    Log::line(QStringLiteral("🔄 [ToolRepository] Updated tools for client '%1': %2 tools").arg(clientName).arg(tools.size()));
}

void ToolRepository::updateToolsAfterLazyInitialization(const QString &clientName)
{
    // The manager's table is the source: a server it no longer lists is not put back here.
    const auto &byClient = m_manager.toolsByClient();
    // Stopped again before this news arrived (its entry was removed): it offers nothing.
    if (!byClient.contains(clientName))
        return;
    m_toolsByClient.insert(clientName, byClient.value(clientName));
    joinTools();
    buildToolClientMap();
    Log::line(QStringLiteral("[ToolRepository] Updated tools for client '%1' after lazy initialization").arg(clientName));
}

void ToolRepository::resetNow()
{
    // Clears the tool tables and the initialised flag, so the next initialize runs in full and
    // registers the config observer again. m_clients, m_toolClientMap and the tools-discovered
    // observer are kept.
    m_tools.clear();
    m_toolsByClient.clear();
    m_isInitializedInternal = false;
    m_initializationError.reset();
    if (m_configChangeObserver) {
        NotificationCenter::defaultCenter().removeObserver(m_configChangeObserver);
        m_configChangeObserver = 0;
    }
}

QFuture<void> ToolRepository::initialize()
{
    // initializeOnRuntime answers through done itself, possibly later; runOnToolRuntime ignores
    // any second call of done.
    return runOnToolRuntime<void>(m_manager.runtime(), [this](McpCallback<void> done) { initializeOnRuntime(done); });
}

QFuture<void> ToolRepository::refreshTools()
{
    return runOnToolRuntime<void>(m_manager.runtime(), [this](McpCallback<void> done) { done(refreshToolsOnRuntime()); });
}

QFuture<void> ToolRepository::updateClientsAfterConfigChange()
{
    return runOnToolRuntime<void>(m_manager.runtime(), [this](McpCallback<void> done) { done(updateClientsAfterConfigChangeOnRuntime()); });
}

QFuture<std::optional<QString>> ToolRepository::clientName(const QString &toolName)
{
    // toolName is copied into the lambda because the work runs later on another thread, while this
    // is captured as a raw pointer, so the repository must outlive the posted work.
    return runOnToolRuntime<std::optional<QString>>(m_manager.runtime(), [this, toolName](McpCallback<std::optional<QString>> done) { done(clientNameNow(toolName)); });
}

QFuture<QStringList> ToolRepository::availableClientNames()
{
    return runOnToolRuntime<QStringList>(m_manager.runtime(), [this](McpCallback<QStringList> done) { done(availableClientNamesNow()); });
}

QFuture<QList<ClientTool>> ToolRepository::getClientTools(const QStringList &clientNames)
{
    return runOnToolRuntime<QList<ClientTool>>(m_manager.runtime(), [this, clientNames](McpCallback<QList<ClientTool>> done) { done(getClientToolsNow(clientNames)); });
}

QFuture<QList<mcp::Tool>> ToolRepository::getToolsForClients(const QStringList &clientNames)
{
    return runOnToolRuntime<QList<mcp::Tool>>(m_manager.runtime(), [this, clientNames](McpCallback<QList<mcp::Tool>> done) { done(getToolsForClientsNow(clientNames)); });
}

QFuture<bool> ToolRepository::isInitialized()
{
    // Read on the runtime thread, so the answer reflects any work posted before it.
    return runOnToolRuntime<bool>(m_manager.runtime(), [this](McpCallback<bool> done) { done(m_isInitializedInternal); });
}

QFuture<void> ToolRepository::reset()
{
    return runOnToolRuntime<void>(m_manager.runtime(), [this](McpCallback<void> done) {
        resetNow();
        done({});
    });
}
