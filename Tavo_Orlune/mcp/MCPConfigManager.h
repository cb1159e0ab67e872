#pragma once
#include "mcp/MCPConfig.h"

#include <QFuture>
#include <QMap>
#include <QString>
#include <QStringList>

class ToolRuntime;

// The application's writer of the MCP configuration file (~/.local/share/TavoOrlune/config.json).
// The composition root makes the one that serves every caller. The asynchronous operations
// run one at a time on the tool runtime's thread, so two changes never overwrite each other;
// attach continuations with future.then(context, ...) / onFailed(context, ...) to get the answer
// on the caller's thread.
// A missing file is first created from the shipped default configuration (empty when there is
// none). The synchronous "Now" forms do the same work on the calling thread.
class MCPConfigManager {
public:
    // Its asynchronous operations run on this runtime's thread (not owned; it outlives the
    // manager).
    explicit MCPConfigManager(ToolRuntime &runtime) : m_runtime(runtime) {}

    // The addresses the store writes for one app: the server base, one path segment (the id of
    // whoever was signed in, the empty one included) and the app's slug segment.
    struct AppServerPattern {
        QString base;
        QString slugSegment;
        bool matches(const QString &url) const;
    };
    // The user segment of an entry the store wrote under base (the proxy command, no env, the
    // proxy's arguments for an address base/<user segment>/<slug segment>); none for any other
    // entry, the default server's among them.
    static std::optional<QString> storeEntryUser(const QString &base, const MCPServerConfig &entry);

    const QString configFileName = QStringLiteral("config.json");
    const QString appName = QStringLiteral("TavoOrlune");

    // Sets the entry of name to the proxy command for url (replacing one of the same name), and
    // records what it wrote (addedServersFilePath) so that removeAddedServer knows it later.
    QFuture<void> addServer(const QString &name, const QString &url);
    QFuture<void> addPerplexityServerIfNeeded();
    // Removes the entry of name when there is one; the file is rewritten either way.
    QFuture<void> removeServer(const QString &name);
    // Removes the entry of name only when it is one addServer wrote: the proxy command, no env,
    // and either the arguments addServer recorded when it wrote the entry (whatever sign-in or
    // server base that was) or the arguments of an address of the app's pattern, for any user
    // (an entry the record does not know: written by an earlier build, or under another
    // sign-in). An entry written by hand under the same name (another command, another
    // address, other arguments, an env) stays. The file is rewritten only when the entry goes;
    // the record of name goes either way.
    QFuture<void> removeAddedServer(const QString &name, const AppServerPattern &pattern);
    QFuture<bool> isServerInstalled(const QString &name);
    // At sign-in: the entries the store wrote under base for users other than userSegment (a
    // path segment, as in the entries' addresses) leave the configuration, set aside by user
    // (setAsideServersFilePath), and those set aside for userSegment come back, so that the
    // assistant of the user signed in is offered only that user's apps. An entry set aside
    // whose name another entry has taken meanwhile stays set aside. An entry the store wrote
    // for no user (base//slug, while no user id was known) serves nobody: it is removed, from
    // the configuration and from among those set aside. A set-aside file that cannot be read is
    // kept whole beside it (set-aside-servers.unreadable-<time>.json), never written over.
    // Answers whether the configuration changed; with an empty base or userSegment it changes
    // nothing.
    QFuture<bool> keepServersOfUser(const QString &base, const QString &userSegment);
    // Logs the path and the configuration; never fails.
    QFuture<void> printConfig();

    QString configFilePath() const;
    // Beside the configuration: what addServer wrote under each name ({name: [arguments]}).
    QString addedServersFilePath() const;
    // Beside the configuration: the entries set aside for each user
    // ({user segment: {name: [arguments]}}, each the proxy command).
    QString setAsideServersFilePath() const;
    std::optional<MCPConfig> loadDefaultConfig() const;
    McpResult<void> writeConfig(const MCPConfig &config, const QString &path) const;
    McpResult<MCPConfig> loadConfig() const;

    McpResult<void> addServerNow(const QString &name, const QString &url);
    McpResult<void> addPerplexityServerIfNeededNow();
    McpResult<void> removeServerNow(const QString &name);
    McpResult<void> removeAddedServerNow(const QString &name, const AppServerPattern &pattern);
    McpResult<bool> isServerInstalledNow(const QString &name);
    McpResult<bool> keepServersOfUserNow(const QString &base, const QString &userSegment);
    void printConfigNow();

    // The proxy's arguments for a server URL: the URL, "--transport", "sse-first", and
    // "--allow-http" for plain http to a host other than localhost and 127.0.0.1.
    static QStringList remoteArguments(const QString &url);
    static QString perplexityServerURL();

private:
    ToolRuntime &m_runtime;
    McpResult<void> save(const MCPConfig &config);
    // The record of addedServersFilePath; one that cannot be read is first moved to a name of its own.
    McpResult<QMap<QString, QStringList>> addedServers() const;
    McpResult<void> saveAddedServers(const QMap<QString, QStringList> &added) const;
    using SetAside = QMap<QString, QMap<QString, QStringList>>;
    // The set-aside file; one that cannot be read is first moved to a name of its own.
    McpResult<SetAside> setAsideServers() const;
    McpResult<void> saveSetAsideServers(const SetAside &aside) const;
};
