#include "mcp/MCPConfigManager.h"
#include "Controller/mcp/McpServerConfiguration.h"
#include "LogCapture.h"
#include "McpTestSupport.h"
#include "TestMain.h"
#include "Controller/mcp/ToolRepository.h"
#include "Controller/mcp/ToolServices.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtConcurrent>

using namespace McpTestSupport;

namespace {
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}
}

// The MCP configuration file: its creation, its exact layout, and every change through the
// application's writer.
class McpConfigTest : public QObject {
    Q_OBJECT

    // The writer and the tool runtime it works on, as the program's root makes them.
    ToolServices m_tools;
    MCPConfigManager m_config{m_tools.runtime()};
    MCPConfigManager &manager() { return m_config; }
    QString path() { return manager().configFilePath(); }
    QString folder() { return QFileInfo(path()).absolutePath(); }
    // The unreadable records kept aside (of both records, or of the one whose path is given).
    QStringList keptUnreadable(const QString &record = QString())
    {
        const QString stem = record.isEmpty() ? QStringLiteral("*") : QFileInfo(record).completeBaseName();
        return QDir(folder()).entryList({stem + QStringLiteral(".unreadable-*.json")}, QDir::Files);
    }
    QSet<QString> names()
    {
        const QStringList keys = manager().loadConfig().value().mcpServers.keys();
        return QSet<QString>(keys.begin(), keys.end());
    }
    QJsonObject setAsideFile() { return QJsonDocument::fromJson(readFile(manager().setAsideServersFilePath())).object(); }

private Q_SLOTS:
    void initTestCase() { LogCapture::start(); }
    void init()
    {
        QFile::remove(path());
        QFile::remove(manager().setAsideServersFilePath());
        for (const QString &kept : keptUnreadable())
            QFile::remove(folder() + QLatin1Char('/') + kept);
        QFile::remove(manager().addedServersFilePath());
        LogCapture::take();
    }

    void allowHttp_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowHttp");
        QTest::newRow("https") << "https://mcp.example.com/abc/sse" << false;
        QTest::newRow("http localhost") << "http://localhost:8080/sse" << false;
        QTest::newRow("http loopback") << "http://127.0.0.1:3001/sse" << false;
        QTest::newRow("http loopback with user") << "http://me@127.0.0.1/sse" << false;
        QTest::newRow("http local network") << "http://192.168.1.20/sse" << true;
        QTest::newRow("http other host") << "http://mcp.example.com/sse" << true;
        // Exact and case-sensitive, on the text as written.
        QTest::newRow("upper-case host") << "http://LOCALHOST/sse" << true;
        QTest::newRow("upper-case scheme") << "HTTP://example.com/sse" << false;
        QTest::newRow("localhost as a prefix") << "http://localhost.example.com/" << true;
        QTest::newRow("not a URL") << "http://exa mple.com/ sse" << false;
        QTest::newRow("no scheme") << "example.com/sse" << false;
    }

    void allowHttp()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowHttp);
        QStringList expected{url, QStringLiteral("--transport"), QStringLiteral("sse-first")};
        if (allowHttp)
            expected << QStringLiteral("--allow-http");
        QCOMPARE(MCPConfigManager::remoteArguments(url), expected);
    }

    void createdWhenMissing()
    {
        // The repository's creation writes the shipped default text as it is.
        QVERIFY(m_tools.tools().ensureConfigExistsNow().ok());
        QCOMPARE(readFile(path()), QByteArray("{\n    \"McpServers\": {}\n}"));
        QCOMPARE(readFile(path()).size(), 24);
        QCOMPARE(QFileInfo(path()).permissions() & 0x7077, QFileDevice::ReadOwner | QFileDevice::WriteOwner); // 0600
        QCOMPARE(QFileInfo(QFileInfo(path()).absolutePath()).permissions() & 0x0077, QFileDevice::Permissions());
        QVERIFY(LogCapture::take().contains(QStringLiteral("[ToolRepository] Copying initial config from bundle")));

        // An existing file, even an invalid one, is left alone.
        writeFile(path(), "not json");
        QVERIFY(m_tools.tools().ensureConfigExistsNow().ok());
        QCOMPARE(readFile(path()), QByteArray("not json"));
        QVERIFY(LogCapture::take().contains(QStringLiteral("[ToolRepository] MCP config already exists in Application Support")));

        // The writer creates a missing file from the same default.
        QFile::remove(path());
        auto installed = await(manager().isServerInstalled(QStringLiteral("Anything")));
        QVERIFY(!installed);
        QCOMPARE(readFile(path()), QByteArray("{\n    \"McpServers\": {}\n}"));
    }

    void layoutAndReplacement()
    {
        await(manager().addServer(QStringLiteral("Slack"), QStringLiteral("https://mcp.example.com/u/slack")));
        await(manager().addServer(QStringLiteral("Local"), QStringLiteral("http://10.0.0.7:9000/sse")));
        const QByteArray expected =
            "{\n"
            "    \"McpServers\": {\n"
            "        \"Local\": {\n"
            "            \"args\": [\n"
            "                \"http://10.0.0.7:9000/sse\",\n"
            "                \"--transport\",\n"
            "                \"sse-first\",\n"
            "                \"--allow-http\"\n"
            "            ],\n"
            "            \"command\": \"mcp-remote\"\n"
            "        },\n"
            "        \"Slack\": {\n"
            "            \"args\": [\n"
            "                \"https://mcp.example.com/u/slack\",\n"
            "                \"--transport\",\n"
            "                \"sse-first\"\n"
            "            ],\n"
            "            \"command\": \"mcp-remote\"\n"
            "        }\n"
            "    }\n"
            "}";
        QCOMPARE(readFile(path()), expected);

        // The same name again replaces the entry whole.
        await(manager().addServer(QStringLiteral("Slack"), QStringLiteral("https://other.example.com/slack")));
        auto config = manager().loadConfig();
        QVERIFY(config.ok());
        QCOMPARE(config.value().mcpServers.size(), 2);
        QCOMPARE(config.value().mcpServers.value(QStringLiteral("Slack")).args.first(), QStringLiteral("https://other.example.com/slack"));

        // Removing an absent name rewrites the same servers; removing one drops it.
        await(manager().removeServer(QStringLiteral("Nobody")));
        QCOMPARE(manager().loadConfig().value().mcpServers.size(), 2);
        await(manager().removeServer(QStringLiteral("Local")));
        QCOMPARE(manager().loadConfig().value().mcpServers.keys(), QStringList{QStringLiteral("Slack")});
        // The runtime reads what the writer wrote.
        auto runtime = McpServerConfigurationCollection::decode(readFile(path()));
        QVERIFY(runtime.ok());
        QCOMPARE(runtime.value().mcpServers.value(QStringLiteral("Slack")).command, QStringLiteral("mcp-remote"));
    }

    void perplexityOnce()
    {
        await(manager().addPerplexityServerIfNeeded());
        QVERIFY(LogCapture::take().contains(QStringLiteral("✅ Added Perplexity server to MCP config")));
        const QByteArray first = readFile(path());
        await(manager().addPerplexityServerIfNeeded());
        QVERIFY(LogCapture::take().contains(QStringLiteral("ℹ️ Perplexity server is already installed")));
        QCOMPARE(readFile(path()), first);
        const MCPServerConfig entry = manager().loadConfig().value().mcpServers.value(QStringLiteral("Perplexity"));
        QCOMPARE(entry.command, QStringLiteral("mcp-remote"));
        QCOMPARE(entry.args, (QStringList{QStringLiteral("https://mcp.pipedream.net/5b2e8d71-0c4a-4f93-9e16-a7d3c08b5f24/perplexity"),
                                          QStringLiteral("--transport"), QStringLiteral("sse-first")}));
    }

    // Signing in as another user: the entries the store wrote for other users (at
    // base/<user>/<app>) leave the configuration, set aside by user, and come back when that
    // user signs in again, replacing the entry another user's app of the same name had.
    // Everything else stays: entries written by hand, the default server, entries elsewhere.
    void otherUsersServersAreSetAsideUntilTheySignInAgain()
    {
        // The store's base may be the default server's too (base/<id>/<name>): that one is
        // nobody's app.
        const QString base = MCPConfigManager::perplexityServerURL().section(QLatin1Char('/'), 0, -3);
        auto app = [&](const QString &user, const QString &slug) { return base + QLatin1Char('/') + user + QLatin1Char('/') + slug; };
        auto keep = [&](const QString &user) { return await(manager().keepServersOfUser(base, user)); };
        await(manager().addServer(QStringLiteral("Slack"), app(QStringLiteral("ann"), QStringLiteral("slack"))));
        await(manager().addServer(QStringLiteral("Notion"), app(QStringLiteral("ann"), QStringLiteral("notion"))));
        await(manager().addServer(QStringLiteral("Gmail"), app(QStringLiteral("bo%40b"), QStringLiteral("gmail"))));
        await(manager().addServer(QStringLiteral("Elsewhere"), QStringLiteral("https://other.example/ann/jira")));
        await(manager().addServer(QStringLiteral("Deeper"), app(QStringLiteral("ann"), QStringLiteral("x/y"))));
        await(manager().addPerplexityServerIfNeeded());
        MCPConfig config = manager().loadConfig().value();
        // By hand, at a store address: another command, or an env.
        config.mcpServers.insert(QStringLiteral("Hand"), MCPServerConfig{QStringLiteral("/opt/proxy"), MCPConfigManager::remoteArguments(app(QStringLiteral("ann"), QStringLiteral("hand"))), std::nullopt});
        config.mcpServers.insert(QStringLiteral("Keyed"), MCPServerConfig{QStringLiteral("mcp-remote"), MCPConfigManager::remoteArguments(app(QStringLiteral("ann"), QStringLiteral("keyed"))),
                                                                         QJsonObject{{QStringLiteral("KEY"), QStringLiteral("k")}}});
        QVERIFY(manager().writeConfig(config, path()).ok());
        const QSet<QString> everyoneElse{QStringLiteral("Deeper"), QStringLiteral("Elsewhere"), QStringLiteral("Hand"), QStringLiteral("Keyed"), QStringLiteral("Perplexity")};

        // Bob signs in: Ann's apps are not his.
        QCOMPARE(keep(QStringLiteral("bo%40b")), true);
        QCOMPARE(names(), everyoneElse + QSet<QString>({QStringLiteral("Gmail")}));
        QCOMPARE(QFileInfo(manager().setAsideServersFilePath()).permissions() & 0x0077, QFileDevice::Permissions());
        QCOMPARE(keep(QStringLiteral("bo%40b")), false); // nothing more to do

        // Bob connects Slack too.
        await(manager().addServer(QStringLiteral("Slack"), app(QStringLiteral("bo%40b"), QStringLiteral("slack"))));

        // Ann signs in again: her apps are back, Bob's are set aside, his Slack for hers.
        QCOMPARE(keep(QStringLiteral("ann")), true);
        QCOMPARE(names(), everyoneElse + QSet<QString>({QStringLiteral("Notion"), QStringLiteral("Slack")}));
        const MCPConfig ann = manager().loadConfig().value();
        QCOMPARE(ann.mcpServers.value(QStringLiteral("Slack")),
                 (MCPServerConfig{QStringLiteral("mcp-remote"), MCPConfigManager::remoteArguments(app(QStringLiteral("ann"), QStringLiteral("slack"))), std::nullopt}));
        QCOMPARE(ann.mcpServers.value(QStringLiteral("Notion")).args.first(), app(QStringLiteral("ann"), QStringLiteral("notion")));
        QCOMPARE(ann.mcpServers.value(QStringLiteral("Keyed")), config.mcpServers.value(QStringLiteral("Keyed")));

        // A name taken by an entry of the user's own meanwhile: the one set aside waits.
        MCPConfig taken = manager().loadConfig().value();
        taken.mcpServers.insert(QStringLiteral("Gmail"), MCPServerConfig{QStringLiteral("/opt/mail"), {}, std::nullopt});
        QVERIFY(manager().writeConfig(taken, path()).ok());
        QCOMPARE(keep(QStringLiteral("bo%40b")), true);
        QCOMPARE(manager().loadConfig().value().mcpServers.value(QStringLiteral("Gmail")).command, QStringLiteral("/opt/mail"));
        QCOMPARE(manager().loadConfig().value().mcpServers.value(QStringLiteral("Slack")).args.first(), app(QStringLiteral("bo%40b"), QStringLiteral("slack")));
        QVERIFY(readFile(manager().setAsideServersFilePath()).contains("gmail"));

        // No base configured, or no user: nothing changes.
        const QByteArray before = readFile(path());
        QCOMPARE(await(manager().keepServersOfUser(QString(), QStringLiteral("ann"))), false);
        QCOMPARE(keep(QString()), false);
        QCOMPARE(readFile(path()), before);
    }

    // A set-aside file that cannot be read holds other users' apps still: the sign-in that
    // sets apps aside keeps it whole under a name of its own, never writes over it.
    // A record beside the configuration that cannot be read may hold what no other file does
    // (other users' apps, which entries the store wrote): it is kept aside, never written over.
    void unreadableRecordIsKept_data()
    {
        QTest::addColumn<bool>("setAside"); // the servers set aside for other users, or the store's record
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("set aside, cut short") << true << QByteArray("{\"ann\": {\"Slack\": [\"https://apps.exa");
        QTest::newRow("set aside, not an object") << true << QByteArray("[\"ann\"]");
        QTest::newRow("set aside, a user of another shape") << true << QByteArray("{\"ann\": [\"Slack\"], \"cy\": {\"Jira\": [\"x\"]}}");
        QTest::newRow("set aside, arguments of another shape") << true << QByteArray("{\"ann\": {\"Slack\": [1]}}");
        QTest::newRow("store's record, cut short") << false << QByteArray("{\"Slack\": [\"-y\", \"mcp-rem");
        QTest::newRow("store's record, arguments of another shape") << false << QByteArray("{\"Slack\": \"https://apps.example\"}");
    }
    void unreadableRecordIsKept()
    {
        QFETCH(bool, setAside);
        QFETCH(QByteArray, bytes);
        const QString base = QStringLiteral("https://apps.example/mcp");
        const QString record = setAside ? manager().setAsideServersFilePath() : manager().addedServersFilePath();
        writeFile(record, bytes);
        if (setAside) {
            await(manager().addServer(QStringLiteral("Gmail"), base + QStringLiteral("/bob/gmail")));
            LogCapture::take();
            QCOMPARE(await(manager().keepServersOfUser(base, QStringLiteral("ann"))), true);
            QCOMPARE(setAsideFile().keys(), QStringList{QStringLiteral("bob")});
        } else {
            LogCapture::take();
            await(manager().addServer(QStringLiteral("Gmail"), base + QStringLiteral("/ann/gmail")));
            QCOMPARE(QJsonDocument::fromJson(readFile(record)).object().keys(), QStringList{QStringLiteral("Gmail")});
        }
        const QStringList kept = keptUnreadable(record);
        QCOMPARE(kept.size(), 1);
        const QString keptPath = folder() + QLatin1Char('/') + kept.first();
        QCOMPARE(readFile(keptPath), bytes);
        QCOMPARE(QFileInfo(keptPath).permissions() & 0x0077, QFileDevice::Permissions());
        const QString what = setAside ? QStringLiteral("the servers set aside for other users") : QStringLiteral("the record of the servers the store added");
        QVERIFY(LogCapture::take().contains(QStringLiteral("[MCPConfigManager] Could not read ") + what + QStringLiteral("; the file is kept as ") + keptPath));
    }

    // An entry at base//slug (the store wrote it while no user id was known) serves nobody: a
    // sign-in removes it, from the configuration and from among those an earlier version set
    // aside, where no sign-in would bring it back.
    void entriesForNoUserAreRemoved()
    {
        const QString base = QStringLiteral("https://apps.example/mcp");
        await(manager().addServer(QStringLiteral("Slack"), base + QStringLiteral("//slack")));
        await(manager().addServer(QStringLiteral("Notion"), base + QStringLiteral("/ann/notion")));
        auto entry = [&](const QString &name, const QString &url) {
            return QJsonObject{{name, QJsonArray::fromStringList(MCPConfigManager::remoteArguments(base + url))}};
        };
        writeFile(manager().setAsideServersFilePath(),
                  QJsonDocument(QJsonObject{{QString(), entry(QStringLiteral("Gmail"), QStringLiteral("//gmail"))},
                                            {QStringLiteral("bob"), entry(QStringLiteral("Jira"), QStringLiteral("/bob/jira"))}})
                      .toJson());
        LogCapture::take();
        QCOMPARE(await(manager().keepServersOfUser(base, QStringLiteral("ann"))), true);
        QVERIFY(names().contains(QStringLiteral("Notion")));
        QVERIFY(!names().contains(QStringLiteral("Slack")));
        QCOMPARE(setAsideFile(), (QJsonObject{{QStringLiteral("bob"), entry(QStringLiteral("Jira"), QStringLiteral("/bob/jira"))}}));
        const QStringList log = LogCapture::take();
        QVERIFY2(log.filter(QStringLiteral(", 2 removed, their addresses naming no user (Gmail, Slack)")).size() == 1, qPrintable(log.join(QLatin1Char('\n'))));

        QCOMPARE(await(manager().keepServersOfUser(base, QStringLiteral("bob"))), true);
        QVERIFY(names().contains(QStringLiteral("Jira")));
        QVERIFY(!names().contains(QStringLiteral("Slack")) && !names().contains(QStringLiteral("Gmail")));
    }

    void entryWithoutArgs()
    {
        const QByteArray broken = "{\"McpServers\": {\"Bad\": {\"command\": \"x\"}}}";
        writeFile(path(), broken);
        QVERIFY(!failureOf(manager().isServerInstalled(QStringLiteral("Bad"))).isEmpty());
        QVERIFY(!failureOf(manager().addServer(QStringLiteral("New"), QStringLiteral("https://a.example/sse"))).isEmpty());
        QVERIFY(!failureOf(manager().removeServer(QStringLiteral("Bad"))).isEmpty());
        QVERIFY(!failureOf(manager().addPerplexityServerIfNeeded()).isEmpty());
        QCOMPARE(readFile(path()), broken); // nothing was written over it
        LogCapture::take();
        await(manager().printConfig());
        const QStringList log = LogCapture::take();
        QVERIFY(std::any_of(log.begin(), log.end(), [](const QString &l) { return l.startsWith(QStringLiteral("Error reading config: ")); }));
        QVERIFY(!McpServerConfigurationCollection::decode(broken).ok());
    }

    void handWrittenEnvIsKept()
    {
        writeFile(path(), "{\"McpServers\": {\"Tools\": {\"command\": \"/opt/tools/server\", \"args\": [],"
                          " \"env\": {\"API_TOKEN\": \"abc\", \"MODE\": \"fast\"}}}}");
        await(manager().addServer(QStringLiteral("Other"), QStringLiteral("https://b.example/sse")));
        await(manager().removeServer(QStringLiteral("Other")));
        auto runtime = McpServerConfigurationCollection::decode(readFile(path()));
        QVERIFY(runtime.ok());
        const auto env = runtime.value().mcpServers.value(QStringLiteral("Tools")).env;
        QVERIFY(env.has_value());
        QCOMPARE(env->value(QStringLiteral("API_TOKEN")), QStringLiteral("abc"));
        QCOMPARE(env->value(QStringLiteral("MODE")), QStringLiteral("fast"));
    }

    void concurrentChangesAreNotLost()
    {
        // Writers on several threads at once: every change survives.
        QList<QFuture<void>> adds;
        QList<QFuture<QFuture<void>>> fromThreads;
        for (int i = 0; i < 10; ++i)
            adds << manager().addServer(QStringLiteral("main-%1").arg(i), QStringLiteral("https://m.example/%1").arg(i));
        for (int i = 0; i < 10; ++i)
            fromThreads << QtConcurrent::run([this, i] {
                return manager().addServer(QStringLiteral("pool-%1").arg(i), QStringLiteral("https://p.example/%1").arg(i));
            });
        for (auto &f : adds)
            await(f);
        for (auto &f : fromThreads)
            await(await(f));
        QCOMPARE(manager().loadConfig().value().mcpServers.size(), 20);
    }

    void runtimeReaderIsStrict_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("readable");
        QTest::newRow("empty table") << QByteArray("{\"McpServers\": {}}") << true;
        QTest::newRow("null env") << QByteArray("{\"McpServers\": {\"a\": {\"command\": \"c\", \"args\": [], \"env\": null}}}") << true;
        QTest::newRow("extra members") << QByteArray("{\"x\": 1, \"McpServers\": {\"a\": {\"command\": \"c\", \"args\": [\"1\"], \"y\": 2}}}") << true;
        QTest::newRow("lower-case key") << QByteArray("{\"mcpServers\": {}}") << false;
        QTest::newRow("args not a list") << QByteArray("{\"McpServers\": {\"a\": {\"command\": \"c\", \"args\": \"x\"}}}") << false;
        QTest::newRow("env not text") << QByteArray("{\"McpServers\": {\"a\": {\"command\": \"c\", \"args\": [], \"env\": {\"K\": 1}}}}") << false;
        QTest::newRow("env a number") << QByteArray("{\"McpServers\": {\"a\": {\"command\": \"c\", \"args\": [], \"env\": 5}}}") << false;
        QTest::newRow("env a list") << QByteArray("{\"McpServers\": {\"a\": {\"command\": \"c\", \"args\": [], \"env\": []}}}") << false;
        QTest::newRow("truncated") << QByteArray("{\"McpServers\": {\"a\": {\"comm") << false;
        QTest::newRow("garbage") << QByteArray("<html>") << false;
    }

    void runtimeReaderIsStrict()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, readable);
        QCOMPARE(McpServerConfigurationCollection::decode(json).ok(), readable);
        // The application reads the file by the same rules.
        QCOMPARE(MCPConfig::decode(json).ok(), readable);
    }

    // Text the file holds as escapes with no UTF-8 form (a lone surrogate half) is written back
    // as the same escape: rewriting the file changes nothing the user wrote.
    void loneSurrogateSurvivesRewrite()
    {
        const QByteArray json = "{\"McpServers\": {\"Tools\": {\"command\": \"/opt/x\", \"args\": [\"a\\ud800b\", \"\\udc01\", \"\\ud83d\\ude00\"],"
                                " \"env\": {\"K\\udfff\": \"v\\ud801\"}}}}";
        const auto first = MCPConfig::decode(json);
        QVERIFY(first.ok());
        const MCPServerConfig tools = first.value().mcpServers.value(QStringLiteral("Tools"));
        QCOMPARE(tools.args.value(0), QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b"));
        const QByteArray written = first.value().encode();
        QVERIFY2(written.contains("a\\ud800b") && written.contains("\\udc01") && written.contains("\\udfff")
                     && written.contains("\\ud801"),
                 written.constData());
        QVERIFY(!written.contains('?'));
        const auto again = MCPConfig::decode(written);
        QVERIFY(again.ok());
        QCOMPARE(again.value().mcpServers, first.value().mcpServers);
        QCOMPARE(again.value().encode(), written);

        // Through the writer: another entry added and removed leaves the entry as it was.
        writeFile(path(), json);
        await(manager().addServer(QStringLiteral("Other"), QStringLiteral("https://b.example/sse")));
        await(manager().removeServer(QStringLiteral("Other")));
        QCOMPARE(manager().loadConfig().value().mcpServers, first.value().mcpServers);
    }
};

TAVO_TEST_MAIN(McpConfigTest)
#include "tst_mcpconfig.moc"
