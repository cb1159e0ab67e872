// Signing in as another user on a machine where an earlier user connected apps: the assistant
// of the user signed in is offered that user's apps only, and the earlier user's come back
// when that user signs in again.
#include "Controller/mcp/FutureDelivery.h"
#include "Controller/mcp/Notifications.h"
#include "Controller/mcp/ToolRepository.h"
#include "Controller/mcp/ToolServices.h"
#include "CoordinatorFixture.h"
#include "NotificationSpy.h"
#include "TestMain.h"
#include "app/ProductServices.h"
#include "integrations/PipedreamConnectService.h"
#include "mcp/MCPConfigManager.h"

#include <QFile>

namespace {
template<typename T>
T await(QObject *context, QFuture<T> future)
{
    std::optional<T> answer;
    FutureDelivery::deliver<T>(context, future, [&](const T &value) { answer = value; },
                               [](const QString &error) { qWarning("failed: %s", qPrintable(error)); });
    if (!QTest::qWaitFor([&] { return answer.has_value(); }, 20000))
        qWarning("no answer");
    return answer.value_or(T());
}

PipedreamConfig platform()
{
    PipedreamConfig config;
    config.mcpServerURL = QStringLiteral("https://apps.example/mcp");
    return config;
}
}

class TestSignInServers : public QObject {
    Q_OBJECT

    ToolServices m_tools;
    MCPConfigManager m_config{m_tools.runtime()};
    QString m_user;
    PipedreamConnectService m_connect{platform(), [this] { return m_user; }};

    // The coordinator's start after a sign-in of m_user; answers the apps the assistant is
    // offered then.
    QStringList signIn(MainViewModel &vm)
    {
        std::optional<QString> error;
        vm.initializeServices([&](const QString &e) { error = e; });
        if (!QTest::qWaitFor([&] { return error.has_value(); }, 20000) || !error->isEmpty())
            return {QStringLiteral("the start-up did not finish: ") + error.value_or(QString())};
        return await(this, m_tools.tools().availableClientNames());
    }

private Q_SLOTS:
    void onlyTheSignedInUsersAppsAreOffered()
    {
        QFile::remove(m_config.configFilePath());
        auto add = [&](const QString &name, const QString &user, const QString &slug) {
            await(this, m_config.addServer(name, m_connect.mcpServerURL() + QLatin1Char('/') + user + QLatin1Char('/') + slug)
                            .then([] { return true; }));
        };
        add(QStringLiteral("Slack"), QStringLiteral("ann"), QStringLiteral("slack"));
        add(QStringLiteral("Notion"), QStringLiteral("ann"), QStringLiteral("notion"));
        add(QStringLiteral("Gmail"), QStringLiteral("bob"), QStringLiteral("gmail"));

        CoordinatorFixture f;
        ProductStartupServices startup(m_config, m_tools.tools(), m_connect);
        MainViewModel::Services s;
        s.audioService = &f.audio;
        s.toolRuntime = &f.tools;
        s.windows = &f.windows;
        s.startup = &startup;
        s.makeKeyboardMonitor = [] { return new KeyboardEventMonitor(std::vector<ModifierEventSource *>{}, nullptr); };
        MainViewModel vm(&f.container, s);
        NotificationSpy spy;

        // No user id to go by: nothing is taken away.
        QCOMPARE(signIn(vm), (QStringList{QStringLiteral("Gmail"), QStringLiteral("Notion"), QStringLiteral("Perplexity"), QStringLiteral("Slack")}));
        QCOMPARE(spy.count(McpNotifications::MCPConfigChanged), 0);

        m_user = QStringLiteral("bob");
        QCOMPARE(signIn(vm), (QStringList{QStringLiteral("Gmail"), QStringLiteral("Perplexity")}));
        // The tool runtime hears of it and stops what it ran of the apps taken away.
        QCOMPARE(spy.count(McpNotifications::MCPConfigChanged), 1);

        m_user = QStringLiteral("ann");
        QCOMPARE(signIn(vm), (QStringList{QStringLiteral("Notion"), QStringLiteral("Perplexity"), QStringLiteral("Slack")}));
        QCOMPARE(spy.count(McpNotifications::MCPConfigChanged), 2);
    }
};

TAVO_TEST_MAIN(TestSignInServers)
#include "tst_signinservers.moc"
