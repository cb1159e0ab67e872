/*
 * Manages MCP server clients on the tool runtime's thread. Server entries are read from a config
 * file into m_lazyClientConfigs, and a client is created, handshaken and asked for its tools only
 * when a tool request or getTools first needs it. A start moves through m_starting (waiters for
 * that name) and m_initializingClients, and ends in m_clients, m_toolsByClient and m_tools.
 * m_generation is bumped by initialize and closeAllClients and is checked with the entry in
 * startWanted, so a start that completes afterwards discards its client. The public methods post
 * their *OnRuntime counterparts to the runtime and return futures.
 */
#include "Controller/mcp/MCPClientManager.h"
#include "Controller/mcp/ToolKey.h"

#include "Platform/AppPaths.h"
#include "Controller/mcp/ChildProcesses.h"
#include "Controller/mcp/LocalSockets.h"
#include "Platform/Log.h"
#include "Platform/ManagedProcess.h"
#include "Controller/mcp/McpClient.h"
#include "Platform/NotificationCenter.h"
#include "Controller/mcp/RemoteMCPClient.h"
#include "Platform/Scheduler.h"
#include "Controller/mcp/StandardMCPClient.h"
#include "Controller/mcp/ToolClientIndex.h"
#include "Controller/mcp/ToolRuntime.h"
#include "Platform/UuidText.h"
#include "Controller/mcp/Notifications.h"
#include "Platform/Notifications.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>

namespace {

QString notFound(const QString &toolName)
{
    return QStringLiteral("Tool \"%1\" not found").arg(toolName);
}

// Renders a call or its arguments for the log. Maps become compact JSON objects and lists become
// compact JSON arrays. Anything else falls back to QVariant::toString.
QString describe(const QVariant &value)
{
    const QJsonValue json = QJsonValue::fromVariant(value);
    if (json.isObject())
        return QString::fromUtf8(QJsonDocument(json.toObject()).toJson(QJsonDocument::Compact));
    if (json.isArray())
        return QString::fromUtf8(QJsonDocument(json.toArray()).toJson(QJsonDocument::Compact));
    return value.toString();
}

} // namespace

MCPClientManager *MCPClientManager::createOnToolRuntime(ToolRuntime &runtime)
{
    auto *m = new MCPClientManager(runtime);
    // Moved to the runtime's thread, so its timers, queued slots and *OnRuntime methods run there.
    // Other threads go through the future-returning wrappers.
    m->moveToThread(runtime.thread());
    return m;
}

std::optional<QString> MCPClientManager::indexedClientName(const QString &toolName) const
{
    // Without a tool index, every bare tool name is unresolved.
    return m_toolIndex ? m_toolIndex->clientNameNow(toolName) : std::nullopt;
}

McpResult<QMap<QString, McpServerConfiguration>> MCPClientManager::loadConfiguration() const
{
    const QString path = McpConfigLocation::configFilePath();
    // Each failure returns its own error: code 1 when no config path is available, 2 when the file
    // is missing, and 257 when it cannot be opened. A file that fails to decode passes the
    // decoder's error through.
    if (path.isEmpty())
        return MCPError(QStringLiteral("Could not access Application Support directory"), QStringLiteral("MCPClientManager"), 1);
    QFile file(path);
    if (!file.exists())
        return MCPError(QStringLiteral("MCP config not found at %1").arg(path), QStringLiteral("MCPClientManager"), 2);
    if (!file.open(QIODevice::ReadOnly))
        return MCPError(QStringLiteral("Could not read %1: %2").arg(path, file.errorString()), QStringLiteral("FileError"), 257);
    const QByteArray bytes = file.readAll();
    Log::line(QStringLiteral("📖 [MCPClientManager] Loading config from Application Support: %1").arg(path));
    auto decoded = McpServerConfigurationCollection::decode(bytes);
    if (!decoded.ok())
        return decoded.error();
    // Only the mcpServers map of the decoded collection is returned.
    return decoded.value().mcpServers;
}

McpResult<void> MCPClientManager::reloadConfigurationOnRuntime()
{
    auto loaded = loadConfiguration();
    // A failed load leaves the stored entries and the running clients untouched.
    if (!loaded.ok())
        return loaded.error();
    adoptConfiguration(loaded.value());
    Log::line(QStringLiteral("🔄 [MCPClientManager] Configuration reloaded from disk"));
    return {};
}

QStringList MCPClientManager::adoptConfiguration(const QMap<QString, McpServerConfiguration> &servers)
{
    // What runs was started from the entries adopted until now.
    const QMap<QString, McpServerConfiguration> before = std::exchange(m_lazyClientConfigs, servers);
    // Marked initialized so that a later initialize without forceReset keeps these entries instead
    // of reading the file again.
    m_isManagerInitialized = true;
    QStringList stopped;
    // Only ready clients are compared here. A start still under way checks the new entries itself
    // through startWanted. Example: a and b are running, a's entry is unchanged and b's entry is
    // removed. Then only b is stopped and ["b"] is returned.
    const QStringList running = m_clients.keys();
    for (const QString &name : running) {
        const auto now = servers.constFind(name);
        if (now != servers.constEnd() && before.value(name) == *now)
            continue;
        Log::line(QStringLiteral("🛑 [MCPClientManager] '%1' is %2; stopping it")
                      .arg(name, now == servers.constEnd() ? QStringLiteral("no longer configured") : QStringLiteral("configured anew")));
        const MCPClientPtr client = m_clients.value(name);
        // Removed from the tables before it is disconnected, so no request picks it up while it
        // shuts down. The empty callback means the stop is not awaited.
        forgetClient(name);
        client->disconnect([] {});
        stopped << name;
    }
    return stopped;
}

void MCPClientManager::forgetClient(const QString &name)
{
    m_clients.remove(name);
    m_lazyInitializedClients.remove(name);
    m_toolsByClient.remove(name);
    // m_tools has no marker of the client each tool came from, so it is rebuilt from the
    // per-client lists that remain.
    m_tools.clear();
    for (const auto &tools : std::as_const(m_toolsByClient))
        m_tools.append(tools);
}

bool MCPClientManager::startWanted(const QString &name, quint64 generation, const McpServerConfiguration &config) const
{
    const auto configured = m_lazyClientConfigs.constFind(name);
    // A finished start is kept only if no initialize or closeAllClients ran since it began, and
    // the entry it started from is still configured unchanged.
    return generation == m_generation && configured != m_lazyClientConfigs.constEnd() && *configured == config;
}

void MCPClientManager::initializeOnRuntime(bool forceReset, McpCallback<void> done)
{
    // Without forceReset, a manager that already holds entries answers at once without reading the
    // file.
    if (m_isManagerInitialized && !forceReset) {
        Log::line(QStringLiteral("ℹ️ [MCPClientManager] Already initialized – skipping reinitialization (forceReset = false)"));
        done({});
        return;
    }
    auto loaded = loadConfiguration();
    if (!loaded.ok()) {
        done(loaded.error());
        return;
    }
    // An empty server list counts as success but keeps the current clients and entries.
    if (loaded.value().isEmpty()) {
        done({});
        return;
    }
    // Clients held until now are dropped; their processes must not outlive them.
    const auto dropped = m_clients.values() + m_initializingClients.values();
    for (const MCPClientPtr &client : dropped)
        client->disconnect([] {});
    m_clients.clear();
    m_initializingClients.clear();
    m_toolsByClient.clear();
    m_lazyClientConfigs.clear();
    m_tools.clear();
    m_lazyInitializedClients.clear();
    m_isManagerInitialized = false;
    // After this bump, every start still under way fails startWanted when it completes and
    // disconnects its own client.
    ++m_generation;
    for (auto it = loaded.value().begin(); it != loaded.value().end(); ++it) {
        m_lazyClientConfigs.insert(it.key(), it.value());
        Log::line(QStringLiteral("📋 [MCPClientManager] Stored lazy config for client: %1").arg(it.key()));
    }
    Log::line(QStringLiteral("🪄 [MCPClientManager] Lazy loading enabled - %1 clients will be initialized on demand").arg(m_lazyClientConfigs.size()));
    m_isManagerInitialized = true;
    done({});
}

namespace {
// Analytics reads "error_message" only when there is one.
QVariant errorMessage(const QString &message)
{
    // A null message becomes an invalid QVariant. An empty but non-null message is still sent as a
    // string.
    return message.isNull() ? QVariant() : QVariant(message);
}
}

void MCPClientManager::postInitEvent(const QString &kind, const QString &clientName, const QString &message)
{
    NotificationCenter::defaultCenter().post(PlatformNotifications::MCPClientInitEventPayload{kind, clientName, errorMessage(message)});
}

void MCPClientManager::postReloadEvent(const QString &kind, const QString &clientName, const QString &message)
{
    NotificationCenter::defaultCenter().post(PlatformNotifications::MCPConfigReloadEventPayload{kind, clientName, errorMessage(message)});
}

void MCPClientManager::finishStart(const QString &name)
{
    // The waiters are taken out before they run. A waiter that triggers a new start of the same
    // name then begins a fresh start instead of joining this finished one.
    const auto waiters = m_starting.take(name);
    if (!waiters.isEmpty())
        Log::line(QStringLiteral("✅ [ensureClientInitialized] Client '%1' initialization completed by another task").arg(name));
    for (const auto &waiter : waiters)
        waiter();
}

void MCPClientManager::dropDeadClient(const QString &name)
{
    // Only a client that is held and reports not alive is dropped. A missing client or a live one
    // is left alone.
    const MCPClientPtr client = m_clients.value(name);
    if (!client || client->isAlive())
        return;
    Log::line(QStringLiteral("⚠️ [MCPClientManager] The connection to '%1' has ended; it starts again on this use").arg(name));
    forgetClient(name);
    client->disconnect([] {}); // stops whatever is left of its process
}

void MCPClientManager::ensureClientInitializedOnRuntime(const QString &name, McpCallback<void> done)
{
    // Run first, so that a client whose connection ended is started again by this call instead of
    // being reported as ready.
    dropDeadClient(name);
    if (m_clients.contains(name) || m_lazyInitializedClients.contains(name)) {
        Log::line(QStringLiteral("✅ [ensureClientInitialized] Client '%1' is already initialized").arg(name));
        done({});
        return;
    }
    if (m_starting.contains(name)) {
        // Whatever the other start's outcome, this request goes on; the caller looks the
        // client up afterwards.
        Log::line(QStringLiteral("⏳ [ensureClientInitialized] Client '%1' is currently initializing, waiting...").arg(name));
        // Waiters always receive success. handleToolRequest and callTool look in m_clients
        // afterwards and report a missing client themselves.
        m_starting[name].append([done] { done({}); });
        return;
    }
    postInitEvent(QStringLiteral("attempted"), name);
    // An unknown name triggers one reload of the file. adoptConfiguration may also stop running
    // clients whose entries changed. A failed reload is only logged; the second contains check
    // decides the outcome.
    if (!m_lazyClientConfigs.contains(name)) {
        Log::line(QStringLiteral("⚠️ [ensureClientInitialized] No config found for '%1'. Attempting to reload configuration…").arg(name));
        postReloadEvent(QStringLiteral("attempted"), name);
        auto loaded = loadConfiguration();
        if (loaded.ok()) {
            adoptConfiguration(loaded.value());
            Log::line(QStringLiteral("🔄 [MCPClientManager] Configuration reloaded from disk"));
            postReloadEvent(QStringLiteral("succeeded"), name);
        } else {
            Log::line(QStringLiteral("❌ [ensureClientInitialized] Failed to reload configuration: %1").arg(loaded.error().message()));
            postReloadEvent(QStringLiteral("failed"), name, loaded.error().localizedDescription());
        }
        if (!m_lazyClientConfigs.contains(name)) {
            done(MCPError(QStringLiteral("No configuration found for client: %1").arg(name), QStringLiteral("MCPClientManager"), 3));
            return;
        }
        Log::line(QStringLiteral("✅ [ensureClientInitialized] Found config for '%1' after reload").arg(name));
    }
    Log::line(QStringLiteral("🚀 [ensureClientInitialized] Starting lazy initialization for client: %1").arg(name));
    Log::line(QStringLiteral("🔧 [ensureClientInitialized] Creating client for: %1").arg(name));
    // Marked before the client exists, so that a second request waits instead of launching
    // a second process.
    m_starting.insert(name, {});
    // The generation and the entry are captured so that each asynchronous step can ask startWanted
    // whether this start is still wanted.
    const quint64 generation = m_generation;
    const McpServerConfiguration config = m_lazyClientConfigs.value(name);
    // QPointer lets each callback notice that the manager was deleted. The callback then returns
    // without calling done.
    QPointer<MCPClientManager> self(this);
    createClient(name, config, [self, name, generation, config, done](McpResult<MCPClientPtr> created) {
        if (!self)
            return;
        // Nothing was added to m_initializingClients yet, so only the waiters are released.
        if (!created.ok()) {
            self->finishStart(name);
            done(created.error());
            return;
        }
        MCPClientPtr client = created.value();
        if (!self->startWanted(name, generation, config)) {
            // closeAllClients ran meanwhile, or the server's entry is gone or changed: this
            // client is not wanted any more.
            client->disconnect([] {});
            self->finishStart(name);
            done(MCPError(QStringLiteral("Client '%1' was closed while it started").arg(name)));
            return;
        }
        Log::line(QStringLiteral("✅ [ensureClientInitialized] Client created for: %1").arg(name));
        // Held here during the handshake, so that closeAllClients and initialize can disconnect it
        // before it is ready.
        self->m_initializingClients.insert(name, client);
        Log::line(QStringLiteral("📝 [ensureClientInitialized] Client '%1' added to initializing list").arg(name));
        Log::line(QStringLiteral("🔄 [ensureClientInitialized] Initializing client '%1'...").arg(name));
        // The shared failure path for initialize and listTools. The initializing entry is removed
        // only when the generation still matches, because after a reset that table belongs to
        // newer starts.
        auto fail = [self, name, client, generation, done](const MCPError &error) {
            if (!self)
                return;
            Log::line(QStringLiteral("❌ [ensureClientInitialized] Failed to lazy initialize client '%1': %2").arg(name, error.message()));
            if (generation == self->m_generation)
                self->m_initializingClients.remove(name);
            // A client that failed its start is of no use; its process is stopped.
            client->disconnect([] {});
            self->postInitEvent(QStringLiteral("failed"), name, error.localizedDescription());
            self->finishStart(name);
            done(error);
        };
        // The handshake comes first, then the tool listing. The client is published only after
        // both succeed.
        client->initialize(name, client->version(), [self, name, client, generation, config, done, fail](McpResult<void> init) {
            if (!self)
                return;
            if (!init.ok()) {
                fail(init.error());
                return;
            }
            Log::line(QStringLiteral("✅ [ensureClientInitialized] Client '%1' initialization completed").arg(name));
            Log::line(QStringLiteral("🔍 [ensureClientInitialized] Listing tools for client '%1'...").arg(name));
            client->listTools([self, name, client, generation, config, done, fail](McpResult<QList<mcp::Tool>> listed) {
                if (!self)
                    return;
                if (!listed.ok()) {
                    fail(listed.error());
                    return;
                }
                // Checked again because initialize and listTools are asynchronous, and the
                // configuration may have been reset or changed meanwhile.
                if (!self->startWanted(name, generation, config)) {
                    if (generation == self->m_generation)
                        self->m_initializingClients.remove(name);
                    client->disconnect([] {});
                    self->finishStart(name);
                    done(MCPError(QStringLiteral("Client '%1' was closed while it started").arg(name)));
                    return;
                }
                const QList<mcp::Tool> tools = listed.value();
                Log::line(QStringLiteral("✅ [ensureClientInitialized] Found %1 tools for client '%2'").arg(tools.size()).arg(name));
                // All tables are updated together with no callback in between, so no request sees
                // the client in m_clients without its tools.
                self->m_toolsByClient.insert(name, tools);
                self->m_tools.append(tools);
                self->m_clients.insert(name, client);
                self->m_initializingClients.remove(name);
                self->postInitEvent(QStringLiteral("succeeded"), name);
                self->m_lazyInitializedClients.insert(name);
                Log::line(QStringLiteral("✅ [ensureClientInitialized] Successfully lazy initialized client '%1' with %2 tools").arg(name).arg(tools.size()));
                NotificationCenter::defaultCenter().post(McpNotifications::MCPClientToolsDiscoveredPayload{name});
                // Waiters are released last, once the client and its tools are visible.
                self->finishStart(name);
                done({});
            });
        });
    });
}

void MCPClientManager::createClient(const QString &name, const McpServerConfiguration &config, McpCallback<MCPClientPtr> done)
{
    // A command containing mcp-remote is handed to RemoteMCPClient with its arguments and env. Its
    // result is only converted to the common client pointer.
    if (config.command.contains(QLatin1String("mcp-remote"))) {
        RemoteMCPClient::create(&m_runtime, config.command, config.args, config.env, [done](McpResult<std::shared_ptr<RemoteMCPClient>> r) {
            if (r.ok())
                done(MCPClientPtr(r.value()));
            else
                done(r.error());
        });
        return;
    }
    // A relative command is resolved against the application's executable directory, not against
    // the working directory or PATH. Example: "server" becomes <executableDir>/server.
    const QString path = config.command.startsWith(QLatin1Char('/'))
        ? config.command
        : AppPaths::executableDir() + QLatin1Char('/') + config.command;
    // The server will listen on the fixed port: whatever holds it now would get the tool calls.
    if (!LocalSockets::listeners(kLocalPort).isEmpty()) {
        done(MCPError(QStringLiteral("Could not start the MCP server '%1': port %2 is in use by another program").arg(name).arg(kLocalPort)));
        return;
    }
    // Parented to the manager, so it is deleted with the manager. Output forwarding for both pipes
    // is connected before start, so no early output is missed.
    auto *process = new ManagedProcess(this);
    process->setEnvironment(ChildProcesses::environment(config.env));
    ChildProcesses::forwardOutput(process, QStringLiteral("[%1]").arg(name), true);
    Log::line(QStringLiteral("📂 [%1] Starting local MCP server: %2 (%3 arguments)").arg(name, path).arg(config.args.size()));
    Log::debug(QStringLiteral("📂 [%1] Arguments: %2").arg(name, Log::content(mcp::quotedList(config.args), 500)));
    m_runtime.track(process);
    process->start(path, config.args);
    // waitForStarted blocks the runtime thread for up to 10 s. On failure, the error text is read
    // before the process is deleted.
    if (!process->waitForStarted(10000)) {
        const QString reason = QStringLiteral("Could not start the MCP server '%1' (%2): %3").arg(name, path, process->process()->errorString());
        delete process;
        done(MCPError(reason));
        return;
    }
    Log::line(QStringLiteral("✅ [%1] MCP server process started").arg(name));
    Log::line(QStringLiteral("⏳ [%1] Waiting for MCP server to be ready on :4000…").arg(name));
    // The guard detects a process deleted during the fixed startup delay. The start is then
    // reported as closed instead of connecting.
    QPointer<ManagedProcess> guard(process);
    Scheduler::instance().singleShot(kLocalStartDelayMs, this, [name, guard, done] {
        if (!guard) {
            done(MCPError(QStringLiteral("Client '%1' was closed while it started").arg(name)));
            return;
        }
        // The client connects over loopback to the fixed port and is given the process through the
        // guard.
        done(MCPClientPtr(StandardMCPClient::create(name, QStringLiteral("1.0.0"), QStringLiteral("127.0.0.1"), kLocalPort, guard)));
    });
}

std::optional<QString> MCPClientManager::findOriginalClientName(const QString &sanitizedName, const QMap<QString, MCPClientPtr> &clients) const
{
    // Maps the client part of a tool key back to a configured name. It tries an exact name in
    // clients or entries first, then a candidate whose ToolKey::clientPart equals it, then the
    // same comparison ignoring case.
    if (clients.contains(sanitizedName)) {
        Log::line(QStringLiteral("🔍 [findOriginalClientName] Found exact match in clients: '%1'").arg(sanitizedName));
        return sanitizedName;
    }
    if (m_lazyClientConfigs.contains(sanitizedName)) {
        Log::line(QStringLiteral("🔍 [findOriginalClientName] Found exact match in lazy configs: '%1'").arg(sanitizedName));
        return sanitizedName;
    }
    // Client names come first and entry names are appended without duplicates, so a running client
    // wins when two candidates match.
    QStringList candidates = clients.keys();
    for (const QString &n : m_lazyClientConfigs.keys())
        if (!candidates.contains(n))
            candidates << n;
    for (const QString &candidate : candidates) {
        const QString sanitized = ToolKey::clientPart(candidate);
        Log::line(QStringLiteral("🔍 [findOriginalClientName] Comparing '%1' with sanitized '%2' -> '%3'").arg(sanitizedName, candidate, sanitized));
        if (sanitized == sanitizedName) {
            Log::line(QStringLiteral("🔍 [findOriginalClientName] Found match: '%1'").arg(candidate));
            return candidate;
        }
    }
    const QString lower = sanitizedName.toLower();
    for (const QString &candidate : candidates) {
        const QString sanitized = ToolKey::clientPart(candidate).toLower();
        Log::line(QStringLiteral("🔍 [findOriginalClientName] Case-insensitive comparing '%1' with '%2'").arg(lower, sanitized));
        if (sanitized == lower) {
            Log::line(QStringLiteral("🔍 [findOriginalClientName] Found case-insensitive match: '%1'").arg(candidate));
            return candidate;
        }
    }
    Log::line(QStringLiteral("🔍 [findOriginalClientName] No match found for '%1'").arg(sanitizedName));
    return std::nullopt;
}

ToolResponse MCPClientManager::assembleResponse(const QString &id, const mcp::CallToolResult &result)
{
    QString content, images;
    // Text and resource items go into the content and image notes go into data; each line ends in
    // a newline and both are trimmed. Resources appear only as URI and type here. Example: [text
    // "hi", image of type image/png] gives content "hi" and data "[image image/png]".
    for (const mcp::Content &item : result.content) {
        switch (item.kind) {
        case mcp::Content::Kind::Text:
            content += item.text + QLatin1Char('\n');
            break;
        case mcp::Content::Kind::Image:
            images += QStringLiteral("[image %1]\n").arg(item.mimeType);
            break;
        case mcp::Content::Kind::Resource:
            content += QStringLiteral("resource %1 (%2)\n").arg(item.uri, item.mimeType);
            break;
        case mcp::Content::Kind::Other:
            content += QStringLiteral("[unknown content type]\n");
            break;
        }
    }
    // data stays nullopt when there were no images.
    ToolResponse response{id, content.trimmed(), std::nullopt};
    if (!images.isEmpty())
        response.data = images.trimmed();
    return response;
}

QString MCPClientManager::resultText(const mcp::CallToolResult &result)
{
    QStringList lines;
    // Unlike assembleResponse, everything goes into one string joined by newlines, with no
    // trimming. A resource line carries the resource's text after the colon when it has one.
    for (const mcp::Content &item : result.content) {
        switch (item.kind) {
        case mcp::Content::Kind::Text:
            lines << item.text;
            break;
        case mcp::Content::Kind::Image:
            lines << QStringLiteral("[image %1]").arg(item.mimeType);
            break;
        case mcp::Content::Kind::Resource:
            lines << QStringLiteral("resource %1 (%2):").arg(item.uri, item.mimeType) + item.resourceText.value_or(QString());
            break;
        case mcp::Content::Kind::Other:
            lines << QStringLiteral("[unknown content type]");
            break;
        }
    }
    return lines.join(QLatin1Char('\n'));
}

void MCPClientManager::callClientTool(const MCPClientPtr &client, const QString &clientName, const QString &toolName,
                                      const std::optional<mcp::Arguments> &arguments, McpCallback<mcp::CallToolResult> done)
{
    client->callTool(toolName, arguments, [clientName, toolName, done](McpResult<mcp::CallToolResult> r) {
        // Only the client's timeout error is reworded to name the tool, the server and the limit
        // in seconds; every other result passes through. Example: a 60000 ms limit gives "within
        // 60 s".
        if (!r.ok() && r.error().code() == McpClient::kTimeoutCode) {
            done(MCPError(QStringLiteral("Tool '%1' on server '%2' gave no answer within %3 s")
                              .arg(toolName, clientName).arg(McpClient::toolCallTimeoutMs() / 1000.0)));
            return;
        }
        done(std::move(r));
    });
}

void MCPClientManager::handleToolRequestOnRuntime(const QVariantMap &call, std::function<void(ToolResponse)> done)
{
    Log::line(QStringLiteral("🤖 [MCPClientManager] handleToolRequest, id = %1").arg(call.value(QStringLiteral("id")).toString()));
    Log::debug(QStringLiteral("🤖 [MCPClientManager] call = %1").arg(Log::content(describe(call))));
    const QVariant idValue = call.value(QStringLiteral("id"));
    // A missing or non-string id is replaced with fresh UUID text, so the reply still carries an
    // id.
    const QString id = idValue.typeId() == QMetaType::QString ? idValue.toString() : UuidText::newText();
    const QVariant nameValue = call.value(QStringLiteral("name"));
    // Failures are answered as a ToolResponse whose content is the error text; done always
    // receives a response.
    if (nameValue.typeId() != QMetaType::QString) {
        Log::line(QStringLiteral("❌ [ToolRequest] Missing tool name in call"));
        done(ToolResponse{id, QStringLiteral("Missing tool name"), std::nullopt});
        return;
    }
    const QString key = nameValue.toString();
    Log::line(QStringLiteral("🔍 Incoming tool request: '%1'").arg(key));

    QString toolName = key;
    std::optional<QString> client;
    // A key with the separator is split, and its client part is matched against configured names.
    // A bare tool name is resolved through the tool index instead.
    if (key.contains(ToolKey::separator)) {
        if (const auto parts = ToolKey::split(key)) {
            toolName = parts->tool;
            const QString sanitized = parts->client;
            Log::line(QStringLiteral("🔍 [ToolRequest] Parsed tool name: '%1' from sanitized client: '%2'").arg(toolName, sanitized));
            QStringList clientNames = m_clients.keys();
            Log::line(QStringLiteral("🔍 [ToolRequest] Local clients dictionary has %1 clients: %2").arg(clientNames.size()).arg(mcp::quotedList(clientNames)));
            const QStringList configNames = m_lazyClientConfigs.keys();
            Log::line(QStringLiteral("🔍 [ToolRequest] Lazy configs dictionary has %1 configs: %2").arg(configNames.size()).arg(mcp::quotedList(configNames)));
            client = findOriginalClientName(sanitized, m_clients);
            if (!client) {
                // After closeAllClients the tables are empty: read the file again once, so a
                // valid key is not answered "not found".
                if (reloadConfigurationOnRuntime().ok())
                    client = findOriginalClientName(sanitized, m_clients);
            }
            if (client)
                Log::line(QStringLiteral("🔍 [ToolRequest] Mapped sanitized client '%1' to original client '%2'").arg(sanitized, *client));
            else
                Log::line(QStringLiteral("⚠️ [ToolRequest] Could not find original client name for sanitized name: '%1'").arg(sanitized));
        } else {
            // client stays unset, so the request is answered "not found" below.
            Log::line(QStringLiteral("⚠️ [ToolRequest] Invalid tool name format: '%1'").arg(key));
        }
    } else {
        client = indexedClientName(key);
        Log::line(QStringLiteral("🔍 [ToolRequest] No client suffix found, using repository lookup"));
    }

    std::optional<mcp::Arguments> arguments;
    // args is used only when it converts to a JSON object. Any other shape is logged, and the tool
    // is called with no arguments.
    if (call.contains(QStringLiteral("args"))) {
        const QVariant raw = call.value(QStringLiteral("args"));
        Log::debug(QStringLiteral("🧪 [ToolRequest] Raw args: %1").arg(Log::content(describe(raw))));
        const QJsonValue json = QJsonValue::fromVariant(raw);
        if (json.isObject()) {
            arguments = json.toObject();
            Log::line(QStringLiteral("✅ [ToolRequest] Decoded args: %1 keys").arg(arguments->size()));
        } else {
            Log::line(QStringLiteral("⚠️ [ToolRequest] Failed to decode args"));
        }
    }

    if (!client) {
        Log::line(QStringLiteral("🧨 [ToolRequest] No client mapping found for tool '%1'").arg(toolName));
        done(ToolResponse{id, notFound(toolName), std::nullopt});
        return;
    }
    const QString clientName = *client;
    Log::line(QStringLiteral("🔄 [ToolRequest] Starting lazy initialization for client '%1'").arg(clientName));
    QPointer<MCPClientManager> self(this);
    // Even a running client goes through this call, which also replaces a client whose connection
    // has ended.
    ensureClientInitializedOnRuntime(clientName, [self, id, clientName, toolName, arguments, done](McpResult<void> init) {
        // The request is still answered when the manager is gone, as not found.
        if (!self) {
            done(ToolResponse{id, notFound(toolName), std::nullopt});
            return;
        }
        if (!init.ok()) {
            Log::line(QStringLiteral("❌ [ToolRequest] Failed to initialize client '%1': %2").arg(clientName, init.error().message()));
            done(ToolResponse{id, QStringLiteral("Failed to initialize client: %1").arg(init.error().message()), std::nullopt});
            return;
        }
        Log::line(QStringLiteral("✅ [ToolRequest] Lazy initialization completed for client '%1'").arg(clientName));
        // Looked up again because a request that waited on another start gets success even when
        // that start failed.
        const MCPClientPtr c = self->m_clients.value(clientName);
        if (!c) {
            Log::line(QStringLiteral("❌ [ToolRequest] Client '%1' not found after initialization for tool '%2'").arg(clientName, toolName));
            done(ToolResponse{id, notFound(toolName), std::nullopt});
            return;
        }
        Log::line(QStringLiteral("✅ [ToolRequest] Client '%1' is ready, dispatching tool '%2'").arg(clientName, toolName));
        // A failure becomes reply text beginning with "Error:".
        self->callClientTool(c, clientName, toolName, arguments, [id, clientName, toolName, done](McpResult<mcp::CallToolResult> r) {
            if (!r.ok()) {
                Log::line(QStringLiteral("❌ [ToolRequest] Tool '%1' failed on client '%2': %3").arg(toolName, clientName, r.error().message()));
                done(ToolResponse{id, QStringLiteral("Error: %1").arg(r.error().message()), std::nullopt});
                return;
            }
            done(assembleResponse(id, r.value()));
        });
    });
}

void MCPClientManager::closeAllClientsOnRuntime(std::function<void()> done)
{
    Log::line(QStringLiteral("🤖 [MCPClientManager] Closing all clients, count = %1").arg(m_clients.size() + m_initializingClients.size()));
    // Copies are taken before the tables are cleared, so the clients can still be disconnected
    // afterwards.
    const auto ready = m_clients;
    const auto initializing = m_initializingClients;
    // Empty the tables first: a start that is under way sees the new generation and stops
    // its own client, and nothing is dropped while still connected.
    m_clients.clear();
    m_initializingClients.clear();
    m_toolsByClient.clear();
    m_lazyClientConfigs.clear();
    m_tools.clear();
    m_lazyInitializedClients.clear();
    ++m_generation;
    // Clients are disconnected one at a time, ready ones first, and each waits for the previous
    // disconnect to finish. readyCount marks where the initializing ones begin, for the log.
    QList<std::pair<QString, MCPClientPtr>> order;
    for (auto it = ready.begin(); it != ready.end(); ++it)
        order.append({it.key(), it.value()});
    const qsizetype readyCount = order.size();
    for (auto it = initializing.begin(); it != initializing.end(); ++it)
        order.append({it.key(), it.value()});
    // next holds the step closure and the closure holds next. This keeps the chain alive across
    // asynchronous disconnects until the last step clears it.
    auto next = std::make_shared<std::function<void(qsizetype)>>();
    *next = [order, readyCount, done, next](qsizetype i) {
        if (i >= order.size()) {
            Log::line(QStringLiteral("🧹 [MCPClientManager] Cleaned up all client references"));
            // done is copied out first because clearing *next destroys this closure and everything
            // it captured.
            auto finish = done;
            *next = nullptr; // breaks the cycle; this closure is gone after it
            finish();
            return;
        }
        const QString &name = order[i].first;
        const bool isReady = i < readyCount;
        Log::line(isReady ? QStringLiteral("🔄 [MCPClientManager] Closing client: %1").arg(name)
                          : QStringLiteral("🔄 [MCPClientManager] Closing initializing client: %1").arg(name));
        auto step = *next;
        order[i].second->disconnect([name, isReady, step, i] {
            Log::line(isReady ? QStringLiteral("✅ [MCPClientManager] Closed client: %1").arg(name)
                              : QStringLiteral("✅ [MCPClientManager] Closed initializing client: %1").arg(name));
            step(i + 1);
        });
    };
    (*next)(0);
}

QFuture<void> MCPClientManager::initialize(bool forceReset)
{
    // Each wrapper posts its *OnRuntime counterpart to the tool runtime through runOnToolRuntime
    // and returns a future that done resolves.
    return runOnToolRuntime<void>(m_runtime, [this, forceReset](McpCallback<void> done) { initializeOnRuntime(forceReset, done); });
}

QFuture<void> MCPClientManager::ensureClientInitialized(const QString &name)
{
    return runOnToolRuntime<void>(m_runtime, [this, name](McpCallback<void> done) { ensureClientInitializedOnRuntime(name, done); });
}

QFuture<void> MCPClientManager::reloadConfiguration()
{
    return runOnToolRuntime<void>(m_runtime, [this](McpCallback<void> done) { done(reloadConfigurationOnRuntime()); });
}

QFuture<QMap<QString, QList<mcp::Tool>>> MCPClientManager::getTools(const QStringList &clientNames)
{
    using Result = QMap<QString, QList<mcp::Tool>>;
    // Clients are started one at a time in the given order. The first failure ends the whole
    // request with that error, and tools gathered so far are dropped.
    return runOnToolRuntime<Result>(m_runtime, [this, clientNames](McpCallback<Result> done) {
        Log::line(QStringLiteral("📋 [MCPClientManager] Requesting tools for clients: %1").arg(mcp::quotedList(clientNames)));
        auto result = std::make_shared<Result>();
        auto next = std::make_shared<std::function<void(qsizetype)>>();
        QPointer<MCPClientManager> self(this);
        *next = [self, clientNames, result, done, next](qsizetype i) {
            // A deleted manager ends the chain with an error instead of a partial map.
            if (!self || i >= clientNames.size()) {
                auto finish = done;
                auto answer = *result;
                const bool gone = !self;
                *next = nullptr; // breaks the cycle; this closure is gone after it
                if (gone)
                    finish(MCPError(QStringLiteral("The client manager is gone")));
                else
                    finish(answer);
                return;
            }
            const QString name = clientNames[i];
            auto step = *next;
            self->ensureClientInitializedOnRuntime(name, [self, name, result, done, step, next, i](McpResult<void> r) {
                if (!self)
                    return;
                if (!r.ok()) {
                    Log::line(QStringLiteral("❌ [MCPClientManager] Failed to get tools for '%1': %2").arg(name, r.error().message()));
                    auto finish = done;
                    *next = nullptr;
                    finish(r.error());
                    return;
                }
                // A client that reports success but has no tools recorded gets an empty list
                // rather than an error. This happens, for example, after waiting on a start that
                // failed.
                if (self->m_toolsByClient.contains(name)) {
                    const auto tools = self->m_toolsByClient.value(name);
                    result->insert(name, tools);
                    Log::line(QStringLiteral("✅ [MCPClientManager] Retrieved %1 tools for '%2'").arg(tools.size()).arg(name));
                } else {
                    Log::line(QStringLiteral("⚠️ [MCPClientManager] No tools found for '%1' after initialization").arg(name));
                    result->insert(name, {});
                }
                step(i + 1);
            });
        };
        (*next)(0);
    });
}

QFuture<ToolResponse> MCPClientManager::handleToolRequest(const QVariantMap &call)
{
    return runOnToolRuntime<ToolResponse>(m_runtime, [this, call](McpCallback<ToolResponse> done) {
        // Adapts the plain ToolResponse callback to McpCallback.
        handleToolRequestOnRuntime(call, [done](ToolResponse r) { done(std::move(r)); });
    });
}

QFuture<QString> MCPClientManager::callTool(const QString &toolName, const std::optional<mcp::Arguments> &arguments)
{
    return runOnToolRuntime<QString>(m_runtime, [this, toolName, arguments](McpCallback<QString> done) {
        // Only bare tool names known to the tool index are accepted. Unlike handleToolRequest,
        // there is no key splitting and no reload of the file.
        const auto clientName = indexedClientName(toolName);
        if (!clientName) {
            done(MCPError(QStringLiteral("No client found for tool: %1").arg(toolName)));
            return;
        }
        const QString name = *clientName;
        QPointer<MCPClientManager> self(this);
        ensureClientInitializedOnRuntime(name, [self, name, toolName, arguments, done](McpResult<void> init) {
            if (!init.ok()) {
                done(init.error());
                return;
            }
            // The manager may be gone when this runs, so the lookup is guarded. The tool's content
            // is then flattened to text by resultText.
            const MCPClientPtr client = self ? self->m_clients.value(name) : MCPClientPtr();
            if (!client) {
                done(MCPError(QStringLiteral("Client '%1' not available for tool: %2").arg(name, toolName)));
                return;
            }
            self->callClientTool(client, name, toolName, arguments, [done](McpResult<mcp::CallToolResult> r) {
                if (r.ok())
                    done(resultText(r.value()));
                else
                    done(r.error());
            });
        });
    });
}

QFuture<void> MCPClientManager::closeAllClients()
{
    return runOnToolRuntime<void>(m_runtime, [this](McpCallback<void> done) { closeAllClientsOnRuntime([done] { done({}); }); });
}

QFuture<QStringList> MCPClientManager::getClientNames()
{
    return runOnToolRuntime<QStringList>(m_runtime, [this](McpCallback<QStringList> done) {
        auto answer = [this, done] {
            QStringList names = m_lazyClientConfigs.keys();
            std::sort(names.begin(), names.end());
            done(names);
        };
        // Names come from the configured entries, sorted, not from running clients. An empty table
        // first triggers initialize without reset, which reads the file.
        if (!m_lazyClientConfigs.isEmpty()) {
            answer();
            return;
        }
        initializeOnRuntime(false, [answer, done](McpResult<void> r) {
            if (!r.ok())
                done(r.error());
            else
                answer();
        });
    });
}
