/*
 * Keeps the MCP server configuration file in the per-user application support folder, along with
 * two records beside it: the servers the store added, and the store servers set aside for other
 * users. The synchronous *Now methods do all file work, and each public QFuture method queues its
 * *Now counterpart on m_runtime. Any read of a missing configuration first writes the shipped
 * default, so later saves always edit a real file. An entry counts as the store's only when it
 * runs kProxyCommand with exactly the arguments remoteArguments builds for its address, and its
 * address base/<user>/<slug> ties it to a user. keepServersOfUserNow moves such entries between
 * the configuration and the set-aside record when the signed-in user changes.
 */
#include "mcp/MCPConfigManager.h"

#include "Platform/AppInfo.h"
#include "Platform/AppPaths.h"
#include "Platform/Log.h"
#include "Controller/mcp/McpServerConfiguration.h"
#include "Controller/mcp/ToolRuntime.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <functional>

namespace {

// The raw scheme and host of a URL: QUrl lowercases both, and the rule compares them exactly.
void rawSchemeAndHost(const QString &url, QString *scheme, QString *host)
{
    const qsizetype colon = url.indexOf(QLatin1Char(':'));
    *scheme = colon < 0 ? QString() : url.left(colon);
    host->clear();
    // Without "//" right after the colon there is no authority, so the host stays empty, as for
    // "mailto:x".
    if (colon < 0 || url.mid(colon + 1, 2) != QLatin1String("//"))
        return;
    QString authority = url.mid(colon + 3);
    // The authority ends at the first '/', '?' or '#'.
    const qsizetype end = authority.indexOf(QRegularExpression(QStringLiteral("[/?#]")));
    if (end >= 0)
        authority.truncate(end);
    // Everything up to and including the last '@' is user info and is dropped.
    const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
    if (at >= 0)
        authority.remove(0, at + 1);
    // A bracketed IPv6 literal keeps its brackets, and the colons inside are not taken for a port:
    // "[::1]:80" gives "[::1]". Without a closing bracket the whole authority is the host.
    if (authority.startsWith(QLatin1Char('['))) {
        const qsizetype close = authority.indexOf(QLatin1Char(']'));
        *host = close < 0 ? authority : authority.left(close + 1);
        return;
    }
    // The first colon outside brackets starts the port, which is cut off.
    const qsizetype portColon = authority.indexOf(QLatin1Char(':'));
    *host = portColon < 0 ? authority : authority.left(portColon);
}

// {name: [arguments]}: what the files beside the configuration keep of entries. A member of
// another shape is left out, and whole, when given, turns false.
QMap<QString, QStringList> argumentLists(const QJsonObject &object, bool *whole = nullptr)
{
    QMap<QString, QStringList> lists;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QJsonArray array = it->toArray();
        // An empty array counts as all strings, because std::all_of is true on an empty range.
        const bool strings = it->isArray() && std::all_of(array.begin(), array.end(), [](const QJsonValue &arg) { return arg.isString(); });
        // The flag is only ever cleared here, never set, so callers must start it at true.
        if (!strings && whole)
            *whole = false;
        if (!it->isArray())
            continue;
        QStringList args;
        for (const QJsonValue &arg : array)
            args.append(arg.toString());
        lists.insert(it.key(), args);
    }
    return lists;
}

// This is the inverse of argumentLists for well-formed lists: each name maps to a JSON array of
// strings.
QJsonObject argumentListsJson(const QMap<QString, QStringList> &lists)
{
    QJsonObject object;
    for (auto it = lists.begin(); it != lists.end(); ++it)
        object.insert(it.key(), QJsonArray::fromStringList(it.value()));
    return object;
}

// A record beside the configuration, read whole. A missing one is empty. One that cannot be read,
// or whose members are not of the shape `readMember` takes (it returns false), may still hold
// what no other file does: it is kept under a name of its own beside it, never written over,
// and counts as empty.
McpResult<void> readRecord(const QString &path, const QString &what, const std::function<bool(const QString &, const QJsonValue &)> &readMember)
{
    // A missing file is a success, readMember is never called, and the caller's collection stays
    // empty.
    if (!QFileInfo::exists(path))
        return {};
    bool whole = false;
    {
        QFile file(path);
        QJsonParseError error{};
        const QJsonDocument document = file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll(), &error) : QJsonDocument();
        // The record is whole only if the file opened, parsed without error and holds an object at
        // its top. A file that cannot be opened yields a null document and so fails here.
        whole = document.isObject() && error.error == QJsonParseError::NoError;
        const QJsonObject object = document.object();
        // Reading stops at the first member readMember rejects; members read before it are already
        // in the caller's collection.
        for (auto it = object.begin(); whole && it != object.end(); ++it)
            whole = readMember(it.key(), *it);
    }
    if (whole)
        return {};
    const QFileInfo info(path);
    // The kept name is "<folder>/<base name>.unreadable-<UTC yyyyMMdd-HHmmss>.json", for example
    // "added-servers.unreadable-….json".
    const QString stem = info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".unreadable-")
        + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString kept = stem + QStringLiteral(".json");
    // Two files set aside within the same second get "-2", "-3" and so on before ".json".
    for (int n = 2; QFileInfo::exists(kept); ++n)
        kept = stem + QStringLiteral("-%1.json").arg(n);
    // If the rename fails, the file stays in place, so every later read fails the same way until
    // it can be moved.
    if (!QFile::rename(path, kept))
        return MCPError(QStringLiteral("Could not read %1, nor keep it aside as %2").arg(path, kept), QStringLiteral("FileError"), 512);
    // The kept copy is restricted to its owner; a failure to set the permissions is ignored.
    QFile::setPermissions(kept, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    Log::line(QStringLiteral("[MCPConfigManager] Could not read ") + what + QStringLiteral("; the file is kept as ") + kept);
    return {};
}

McpResult<void> writeObject(const QString &path, const QJsonObject &object)
{
    QString error;
    // The folder is created private if needed before the file is written.
    if (!AppPaths::ensurePrivateDir(QFileInfo(path).absolutePath()) || !AppPaths::writePrivateFile(path, QJsonDocument(object).toJson(), &error))
        return MCPError(QStringLiteral("Could not write %1: %2").arg(path, error), QStringLiteral("FileError"), 512);
    return {};
}

// The user and slug segments of an address base/<user>/<slug>: one segment each, the user's
// possibly empty, nothing after the slug.
std::optional<std::pair<QString, QString>> appServerSegments(const QString &base, const QString &url)
{
    // The base plus "/" must be a prefix, so a base "…/s" does not match "…/sx/u/a". An empty base
    // is rejected outright. Example: base B and "B/u1/a" give ("u1", "a"); "B//a" gives ("", "a");
    // "B/u1/a/x" and "B/u1" give nothing.
    const QString head = base + QLatin1Char('/');
    if (base.isEmpty() || !url.startsWith(head))
        return std::nullopt;
    const QString rest = url.mid(head.size());
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    // Exactly one slash may follow the user segment, and no query or fragment is allowed. The slug
    // may still be empty, as in "B/u1/".
    if (slash < 0 || rest.indexOf(QLatin1Char('/'), slash + 1) >= 0 || rest.contains(QLatin1Char('?')) || rest.contains(QLatin1Char('#')))
        return std::nullopt;
    return std::pair{rest.left(slash), rest.mid(slash + 1)};
}

// This is the command every store-written entry runs, with the arguments from remoteArguments.
const QString kProxyCommand = QStringLiteral("mcp-remote");

} // namespace

// The path is empty when no application support folder is known. loadConfig treats that as an
// error, and the two record paths below then come out empty too.
QString MCPConfigManager::configFilePath() const
{
    const QString base = AppPaths::applicationSupportDir();
    if (base.isEmpty())
        return {};
    return base + QLatin1Char('/') + appName + QLatin1Char('/') + configFileName;
}

QString MCPConfigManager::addedServersFilePath() const
{
    const QString config = configFilePath();
    return config.isEmpty() ? QString() : QFileInfo(config).absolutePath() + QStringLiteral("/added-servers.json");
}

QString MCPConfigManager::setAsideServersFilePath() const
{
    const QString config = configFilePath();
    return config.isEmpty() ? QString() : QFileInfo(config).absolutePath() + QStringLiteral("/set-aside-servers.json");
}

// Each member is wrapped in a one-member object, so argumentLists' flag judges that member alone.
McpResult<QMap<QString, QStringList>> MCPConfigManager::addedServers() const
{
    QMap<QString, QStringList> added;
    auto read = readRecord(addedServersFilePath(), QStringLiteral("the record of the servers the store added"),
                           [&added](const QString &name, const QJsonValue &args) {
                               bool whole = true;
                               added.insert(argumentLists(QJsonObject{{name, args}}, &whole));
                               return whole;
                           });
    if (!read.ok())
        return read.error();
    // When readRecord has moved an unreadable file aside, the file no longer exists. Any members
    // collected before the rejection are then dropped, and the result is empty.
    return QFileInfo::exists(addedServersFilePath()) ? added : QMap<QString, QStringList>();
}

McpResult<void> MCPConfigManager::saveAddedServers(const QMap<QString, QStringList> &added) const
{
    return writeObject(addedServersFilePath(), argumentListsJson(added));
}

// The record maps a user segment to {name: arguments} for that user's apps.
McpResult<MCPConfigManager::SetAside> MCPConfigManager::setAsideServers() const
{
    // Its entries are other users' apps: one that cannot be read may still be read out of it.
    SetAside aside;
    auto read = readRecord(setAsideServersFilePath(), QStringLiteral("the servers set aside for other users"),
                           [&aside](const QString &user, const QJsonValue &entries) {
                               // A value that is not an object fails here, even though toObject
                               // would quietly give an empty map.
                               bool whole = entries.isObject();
                               aside.insert(user, argumentLists(entries.toObject(), &whole));
                               return whole;
                           });
    if (!read.ok())
        return read.error();
    return QFileInfo::exists(setAsideServersFilePath()) ? aside : SetAside();
}

// Users left with no entries are dropped, so a user emptied by keepServersOfUserNow disappears
// from the file.
McpResult<void> MCPConfigManager::saveSetAsideServers(const SetAside &aside) const
{
    QJsonObject object;
    for (auto it = aside.begin(); it != aside.end(); ++it)
        if (!it->isEmpty())
            object.insert(it.key(), argumentListsJson(it.value()));
    return writeObject(setAsideServersFilePath(), object);
}

QStringList MCPConfigManager::remoteArguments(const QString &url)
{
    QStringList args{url, QStringLiteral("--transport"), QStringLiteral("sse-first")};
    const QUrl parsed(url, QUrl::StrictMode);
    // An address that fails strict parsing, or has no scheme, gets the three base arguments.
    if (!parsed.isValid() || parsed.scheme().isEmpty())
        return args;
    QString scheme, host;
    rawSchemeAndHost(url, &scheme, &host);
    if (scheme == QLatin1String("http") && host != QLatin1String("localhost") && host != QLatin1String("127.0.0.1"))
        args.append(QStringLiteral("--allow-http"));
    return args;
}

QString MCPConfigManager::perplexityServerURL()
{
    // A non-empty configured value, from the setting or the TAVO_MCP_PERPLEXITY_URL variable,
    // takes precedence over the fixed address.
    const QString configured = AppInfo::instance().configured(QStringLiteral("MCPPerplexityServerURL"), "TAVO_MCP_PERPLEXITY_URL");
    if (!configured.isEmpty())
        return configured;
    return QStringLiteral("https://mcp.pipedream.net/5b2e8d71-0c4a-4f93-9e16-a7d3c08b5f24/perplexity");
}

std::optional<MCPConfig> MCPConfigManager::loadDefaultConfig() const
{
    // Only the shipped resource: no copy of the configuration is ever kept beside the
    // installation, where another user of a shared installation could read it.
    QFile resource(McpConfigLocation::defaultResourcePath());
    // A resource that cannot be opened or decoded gives none, and loadConfig then starts from an
    // empty MCPConfig.
    if (!resource.open(QIODevice::ReadOnly))
        return std::nullopt;
    auto decoded = MCPConfig::decode(resource.readAll());
    if (!decoded.ok())
        return std::nullopt;
    return decoded.value();
}

McpResult<void> MCPConfigManager::writeConfig(const MCPConfig &config, const QString &path) const
{
    const QByteArray bytes = config.encode();
    const QString dir = QFileInfo(path).absolutePath();
    // A folder failure is reported as 513 and a write failure as 512.
    if (!AppPaths::ensurePrivateDir(dir))
        return MCPError(QStringLiteral("Could not create the folder %1").arg(dir), QStringLiteral("FileError"), 513);
    QString error;
    if (!AppPaths::writePrivateFile(path, bytes, &error))
        return MCPError(QStringLiteral("Could not write %1: %2").arg(path, error), QStringLiteral("FileError"), 512);
    return {};
}

McpResult<MCPConfig> MCPConfigManager::loadConfig() const
{
    const QString path = configFilePath();
    if (path.isEmpty())
        return MCPError(QStringLiteral("Could not access Application Support directory"), QStringLiteral("MCPConfigManager"), 1);
    QFile file(path);
    // An existing file that fails to decode is returned as that error, with no fallback to the
    // default. Every *Now method that loads the configuration then fails too.
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly))
            return MCPError(QStringLiteral("Could not read %1: %2").arg(path, file.errorString()), QStringLiteral("FileError"), 257);
        return MCPConfig::decode(file.readAll());
    }
    // The first read creates the file from the default, so the configuration exists on disk from
    // then on.
    MCPConfig config = loadDefaultConfig().value_or(MCPConfig{});
    auto written = writeConfig(config, path);
    if (!written.ok())
        return written.error();
    return config;
}

McpResult<void> MCPConfigManager::save(const MCPConfig &config)
{
    auto written = writeConfig(config, configFilePath());
    if (!written.ok())
        return written;
    // Printing reads the file back through loadConfig, so the log shows what was actually written.
    printConfigNow();
    return {};
}

McpResult<void> MCPConfigManager::addServerNow(const QString &name, const QString &url)
{
    auto loaded = loadConfig();
    if (!loaded.ok())
        return loaded.error();
    MCPConfig config = loaded.value();
    const QStringList args = remoteArguments(url);
    // Recorded first: an entry in the file is never without its record.
    auto record = addedServers();
    if (!record.ok())
        return record.error();
    QMap<QString, QStringList> added = record.value();
    added.insert(name, args);
    // If the record cannot be saved, the configuration is untouched. If the configuration save
    // then fails, the record names a server without an entry, and removeAddedServerNow later
    // clears it.
    if (auto recorded = saveAddedServers(added); !recorded.ok())
        return recorded;
    // Any existing entry under the same name is replaced.
    config.mcpServers.insert(name, MCPServerConfig{kProxyCommand, args, std::nullopt});
    return save(config);
}

// The file is rewritten even when the name is absent. The added-servers record is left as it is.
McpResult<void> MCPConfigManager::removeServerNow(const QString &name)
{
    auto loaded = loadConfig();
    if (!loaded.ok())
        return loaded.error();
    MCPConfig config = loaded.value();
    config.mcpServers.remove(name);
    return save(config);
}

bool MCPConfigManager::AppServerPattern::matches(const QString &url) const
{
    // Exactly one segment between the base and the slug: the user id, whichever it was.
    const auto segments = appServerSegments(base, url);
    // The slug must equal slugSegment exactly.
    return segments && segments->second == slugSegment;
}

std::optional<QString> MCPConfigManager::storeEntryUser(const QString &base, const MCPServerConfig &entry)
{
    // The entry is not the store's if it has an environment, uses another command, or has
    // arguments other than what remoteArguments makes for its first one. The fixed address from
    // perplexityServerURL is never tied to a user either.
    if (entry.command != kProxyCommand || entry.env || entry.args.isEmpty() || entry.args != remoteArguments(entry.args.first())
        || entry.args.first() == perplexityServerURL())
        return std::nullopt;
    const auto segments = appServerSegments(base, entry.args.first());
    // An empty slug does not count. For example, an entry for "base/u1/a" gives "u1", and one for
    // "base//a" gives an empty user.
    if (!segments || segments->second.isEmpty())
        return std::nullopt;
    return segments->first;
}

McpResult<bool> MCPConfigManager::keepServersOfUserNow(const QString &base, const QString &userSegment)
{
    // An empty base or user returns false at once, without touching any file.
    if (base.isEmpty() || userSegment.isEmpty())
        return false;
    auto loaded = loadConfig();
    if (!loaded.ok())
        return loaded.error();
    MCPConfig config = loaded.value();
    auto read = setAsideServers();
    if (!read.ok())
        return read.error();
    SetAside aside = read.value();
    // An entry at base//slug was written while no user id was known (the profile not read
    // yet): the maker's web app serves no user's connections there, so it can work for nobody,
    // and the account it names at the platform is not the signed-in user's. It is removed, from
    // the configuration and from among those set aside (where an earlier version put it, and no
    // sign-in would ever bring it back).
    QStringList setAside;
    // Entries set aside under the empty user are taken out and listed as removed. removedAside
    // counts them, so that changed below reflects only what left the configuration.
    QStringList removed = aside.take(QString()).keys();
    const qsizetype removedAside = removed.size();
    for (auto it = config.mcpServers.begin(); it != config.mcpServers.end();) {
        const std::optional<QString> user = storeEntryUser(base, *it);
        // Entries that are not the store's, and the signed-in user's own entries, stay where they
        // are.
        if (!user || *user == userSegment) {
            ++it;
            continue;
        }
        if (user->isEmpty()) {
            removed << it.key();
        } else {
            // An earlier entry set aside for that user under the same name is overwritten.
            aside[*user].insert(it.key(), it->args);
            setAside << it.key();
        }
        it = config.mcpServers.erase(it);
    }
    QStringList back;
    QStringList waiting;
    bool restored = false;
    // This copy is taken before any entries are removed from the set-aside record below.
    const QMap<QString, QStringList> mine = aside.value(userSegment);
    for (auto it = mine.begin(); it != mine.end(); ++it) {
        const MCPServerConfig entry{kProxyCommand, it.value(), std::nullopt};
        const auto current = config.mcpServers.constFind(it.key());
        if (current == config.mcpServers.constEnd()) {
            config.mcpServers.insert(it.key(), entry);
            restored = true;
        } else if (*current != entry) {
            waiting << it.key();
            continue;
        }
        back << it.key(); // an equal entry there already: only the copy set aside goes
    }
    // With nothing to move, restore or remove, nothing is written and false is returned.
    if (setAside.isEmpty() && back.isEmpty() && removed.isEmpty())
        return false;
    // Example: user "u2", the configuration holds "a" at base/u1/a and "b" at base//b, and the
    // set-aside record holds u2:{c}. Then "a" goes aside under u1, "b" is removed and "c" is
    // restored, so changed is true.
    const bool changed = !setAside.isEmpty() || restored || removed.size() > removedAside;
    // Each entry is in one file or the other at every moment, in both for a while: set aside
    // before it leaves the configuration, and out of the set-aside file after it is back.
    if (!setAside.isEmpty() || removedAside > 0)
        if (auto saved = saveSetAsideServers(aside); !saved.ok())
            return saved.error();
    if (changed)
        if (auto saved = save(config); !saved.ok())
            return saved.error();
    // The set-aside copies are dropped only after the configuration holding them has been saved. A
    // user emptied this way vanishes from the file.
    if (!back.isEmpty()) {
        for (const QString &name : std::as_const(back))
            aside[userSegment].remove(name);
        if (auto saved = saveSetAsideServers(aside); !saved.ok())
            return saved.error();
    }
    Log::line(QStringLiteral("[MCPConfigManager] Signed-in user's apps: %1 set aside for other users (%2), %3 back (%4)%5")
                  .arg(setAside.size())
                  .arg(setAside.join(QStringLiteral(", ")))
                  .arg(back.size())
                  .arg(back.join(QStringLiteral(", ")),
                       waiting.isEmpty() ? QString() : QStringLiteral(", %1 waiting for its name (%2)").arg(waiting.size()).arg(waiting.join(QStringLiteral(", "))))
              + (removed.isEmpty() ? QString()
                                   : QStringLiteral(", %1 removed, their addresses naming no user (%2)").arg(removed.size()).arg(removed.join(QStringLiteral(", ")))));
    // True means the configuration file was rewritten.
    return changed;
}

McpResult<void> MCPConfigManager::removeAddedServerNow(const QString &name, const AppServerPattern &pattern)
{
    auto loaded = loadConfig();
    if (!loaded.ok())
        return loaded.error();
    MCPConfig config = loaded.value();
    auto record = addedServers();
    if (!record.ok())
        return record.error();
    QMap<QString, QStringList> added = record.value();
    // The name is taken out of the record either way, so the save below drops it.
    const std::optional<QStringList> recorded = added.contains(name) ? std::optional(added.take(name)) : std::nullopt;
    const auto entry = config.mcpServers.constFind(name);
    // The entry is removed only if it looks store-written: the proxy command, no environment, and
    // either the recorded arguments or an address matching the pattern with the exact
    // remoteArguments. A missing record (nullopt) never equals the arguments.
    const bool written = entry != config.mcpServers.constEnd() && entry->command == kProxyCommand && !entry->env
        && (entry->args == recorded
            || (!entry->args.isEmpty() && pattern.matches(entry->args.first()) && entry->args == remoteArguments(entry->args.first())));
    if (written) {
        config.mcpServers.remove(name);
        if (auto saved = save(config); !saved.ok())
            return saved;
    }
    // Whatever is under the name now is not the store's: its record goes.
    if (recorded)
        return saveAddedServers(added);
    return {};
}

McpResult<bool> MCPConfigManager::isServerInstalledNow(const QString &name)
{
    auto loaded = loadConfig();
    if (!loaded.ok())
        return loaded.error();
    // The check is by name only, and loading may create the configuration file.
    return loaded.value().mcpServers.contains(name);
}

McpResult<void> MCPConfigManager::addPerplexityServerIfNeededNow()
{
    const QString name = QStringLiteral("Perplexity");
    auto installed = isServerInstalledNow(name);
    if (!installed.ok())
        return installed.error();
    // Any entry under this name, even one the user wrote, prevents the add.
    if (installed.value()) {
        Log::line(QStringLiteral("ℹ️ Perplexity server is already installed"));
        return {};
    }
    auto added = addServerNow(name, perplexityServerURL());
    if (!added.ok())
        return added;
    Log::line(QStringLiteral("✅ Added Perplexity server to MCP config"));
    return {};
}

void MCPConfigManager::printConfigNow()
{
    // Errors are logged rather than returned, so save never fails because of printing.
    const QString path = configFilePath();
    auto loaded = loadConfig();
    if (!loaded.ok()) {
        Log::line(QStringLiteral("Error reading config: %1").arg(loaded.error().localizedDescription()));
        return;
    }
    Log::line(QStringLiteral("Config file path: %1").arg(path));
    // Names only: arguments carry addresses and "env" carries keys. Even debug logging shows
    // the names of the variables, never their values.
    const auto &servers = loaded.value().mcpServers;
    Log::line(QStringLiteral("Config has %1 servers: %2").arg(servers.size()).arg(servers.keys().join(QStringLiteral(", "))));
    for (auto it = servers.begin(); it != servers.end(); ++it) {
        const QStringList envNames = it->env ? it->env->keys() : QStringList();
        Log::debug(QStringLiteral("  %1: %2 %3 (env: %4)")
                       .arg(it.key(), it->command, Log::content(it->args.join(QLatin1Char(' ')), 500), envNames.join(QStringLiteral(", "))));
    }
}

QFuture<void> MCPConfigManager::addServer(const QString &name, const QString &url)
{
    // Each public method captures this and runs its *Now counterpart on m_runtime, resolving the
    // future with its result. The manager must therefore outlive the work it has queued.
    return runOnToolRuntime<void>(m_runtime, [this, name, url](McpCallback<void> done) { done(addServerNow(name, url)); });
}

QFuture<void> MCPConfigManager::addPerplexityServerIfNeeded()
{
    return runOnToolRuntime<void>(m_runtime, [this](McpCallback<void> done) { done(addPerplexityServerIfNeededNow()); });
}

QFuture<void> MCPConfigManager::removeServer(const QString &name)
{
    return runOnToolRuntime<void>(m_runtime, [this, name](McpCallback<void> done) { done(removeServerNow(name)); });
}

QFuture<void> MCPConfigManager::removeAddedServer(const QString &name, const AppServerPattern &pattern)
{
    return runOnToolRuntime<void>(m_runtime, [this, name, pattern](McpCallback<void> done) { done(removeAddedServerNow(name, pattern)); });
}

QFuture<bool> MCPConfigManager::keepServersOfUser(const QString &base, const QString &userSegment)
{
    return runOnToolRuntime<bool>(m_runtime, [this, base, userSegment](McpCallback<bool> done) { done(keepServersOfUserNow(base, userSegment)); });
}

QFuture<bool> MCPConfigManager::isServerInstalled(const QString &name)
{
    return runOnToolRuntime<bool>(m_runtime, [this, name](McpCallback<bool> done) { done(isServerInstalledNow(name)); });
}

QFuture<void> MCPConfigManager::printConfig()
{
    // The future always resolves as a success, because printConfigNow logs its own errors.
    return runOnToolRuntime<void>(m_runtime, [this](McpCallback<void> done) {
        printConfigNow();
        done({});
    });
}
