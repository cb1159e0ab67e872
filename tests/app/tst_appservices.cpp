// The composition root: every service is the root's, a second root in the same process works,
// and an ambient service used without its root stops the program with the class's name.
// The program runs itself as a child for the cases that must end the process; the child does
// not switch on the test defaults, as the real program does not.
#include "app/AppServices.h"
#include "Controller/mcp/MCPClientManager.h"
#include "Controller/mcp/ToolRepository.h"
#include "Controller/mcp/ToolRuntime.h"
#include "Controller/mcp/ToolResponse.h"
#include "Controller/mcp/ToolServices.h"
#include "Platform/AppInfo.h"
#include "Platform/ProcessServices.h"
#include "Platform/Scheduler.h"
#include "Platform/Settings.h"
#include "account/Auth0Manager.h"
#include "account/AuthenticationManager.h"
#include "account/ProfileService.h"
#include "account/RemoteService.h"
#include "analytics/AnalyticsService.h"
#include "voice/AudioManagerService.h"
#include "workspace/WebViewManager.h"
#include "Prerequisite.h"

#include <QApplication>
#include <QPointer>
#include <QProcess>
#include <QSemaphore>
#include <QThread>
#include <QStandardPaths>
#include <QDeadlineTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <cstdio>

namespace {
const char *const kUseFlag = "--use-without-root";
const char *const kRootFlag = "--root-twice";

int useWithoutRoot(const QByteArray &className)
{
    if (className == "Settings")
        Settings::instance();
    else if (className == "Scheduler")
        Scheduler::instance();
    else if (className == "AppInfo")
        AppInfo::instance();
    else if (className == "AnalyticsService")
        AnalyticsService::instance();
    std::puts("not stopped");
    return 0;
}

bool check(bool condition, const char *what)
{
    if (!condition)
        std::printf("wrong: %s\n", what);
    return condition;
}

// Two roots one after the other, each ended with an account request still waiting for its
// answer, a tool request queued on the runtime's thread, and an object whose deletion was left
// for later; then a service used after the end.
int rootTwice(QApplication &app)
{
    // A server that takes the connection and never answers.
    QTcpServer silent;
    if (!silent.listen(QHostAddress::LocalHost))
        return 2;
    qputenv("TAVO_ACCOUNT_API_URL", QByteArray("http://127.0.0.1:") + QByteArray::number(silent.serverPort()));
    int accepted = 0;
    QObject::connect(&silent, &QTcpServer::newConnection, &silent, [&silent, &accepted] {
        while (QTcpSocket *socket = silent.nextPendingConnection())
            socket->setParent(&silent);
        ++accepted;
    });
    for (int round = 1; round <= 2; ++round) {
        // Declared before the root: these are answered or deleted while the root ends.
        bool answered = false;
        QSemaphore endingBegun;
        QFuture<ToolResponse> toolReply;
        bool leftoverWentFirst = false;
        {
            AppServices root;
            root.start();
            ToolServices &tools = *root.tools();
            bool ok = check(root.auth0() && root.authentication() && root.profiles() && root.remote(), "account services")
                && check(root.audio() && root.mcpConfig() && root.connect() && root.activation(), "other services")
                && check(root.store().connect == root.connect() && root.canvas().store.images == root.images()
                             && root.canvas().haptics == root.haptics(),
                         "what the surfaces are handed")
                && check(tools.clients().thread() == tools.runtime().thread(), "client manager's thread")
                && check(tools.tools().thread() == tools.runtime().thread(), "repository's thread");
            if (!ok)
                return 1;
            root.remote()->validateInvitationCode(QStringLiteral("CODE"), &app,
                                                           [&answered](const RemoteResult<bool> &) { answered = true; });
            const int before = accepted;
            QDeadlineTimer deadline(10000);
            while (accepted == before && !deadline.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            if (!check(accepted > before && !answered, "a waiting request"))
                return 1;
            // The loop's end, as at quit.
            QTimer::singleShot(0, &app, [] { QCoreApplication::quit(); });
            app.exec();
            // The runtime's thread is held until the root's ending is under way (its web view
            // manager has gone), so the tool request behind it runs while the tool services end,
            // as when the user quits during a tool call. It looks the repository up.
            QObject::connect(root.webViews(), &QObject::destroyed, [&endingBegun] { endingBegun.release(); });
            tools.runtime().post([&endingBegun] {
                endingBegun.tryAcquire(1, 10000);
                // Time for the main thread to go on with the ending.
                QThread::msleep(200);
            });
            toolReply = tools.clients().handleToolRequest({{"id", "call-1"}, {"name", "no_such_tool"}});
            // Left for later by an ending past the loop, as the coordinator's windows leave
            // some: it goes while the services are whole, not in a nested loop of a service's
            // ending nor never.
            auto *leftover = new QObject;
            // Whether the audio service is still whole when it goes.
            QObject::connect(leftover, &QObject::destroyed, [&leftoverWentFirst, audio = QPointer<AudioManagerService>(root.audio())] {
                leftoverWentFirst = !audio.isNull();
            });
            leftover->deleteLater();
        }
        if (!check(leftoverWentFirst, "a deletion left for later ran before the services ended"))
            return 1;
        if (!check(toolReply.isFinished() && toolReply.result().content == QStringLiteral("Tool \"no_such_tool\" not found"),
                   "the tool request in flight was answered"))
            return 1;
        std::printf("round %d ended\n", round);
        std::fflush(stdout);
    }
    Settings::instance();
    std::puts("not stopped");
    return 0;
}

struct ChildRun {
    QProcess::ExitStatus status = QProcess::NormalExit;
    int code = 0;
    QString out;
    QString err;
};

ChildRun runChild(const QStringList &arguments)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), arguments);
    ChildRun run;
    if (!child.waitForFinished(60000)) {
        child.kill();
        child.waitForFinished();
        run.err = QStringLiteral("timed out");
        run.code = -1;
        return run;
    }
    run.status = child.exitStatus();
    run.code = child.exitCode();
    run.out = QString::fromLocal8Bit(child.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(child.readAllStandardError());
    return run;
}

bool sanitizerSpoke(const ChildRun &run)
{
    return run.err.contains(QStringLiteral("AddressSanitizer")) || run.err.contains(QStringLiteral("runtime error:"));
}
}

class TestAppServices : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aServiceUsedWithoutItsRootStopsTheProgram_data()
    {
        QTest::addColumn<QString>("className");
        QTest::newRow("platform") << "Settings";
        QTest::newRow("replaceable by tests") << "Scheduler";
        QTest::newRow("information list") << "AppInfo";
        QTest::newRow("analytics") << "AnalyticsService";
    }
    void aServiceUsedWithoutItsRootStopsTheProgram()
    {
        QFETCH(QString, className);
        const ChildRun run = runChild({QString::fromLatin1(kUseFlag), className});
        QVERIFY2(!run.out.contains(QStringLiteral("not stopped")), qPrintable(run.out));
        QCOMPARE(run.status, QProcess::CrashExit);
        QVERIFY2(run.err.contains(className + QStringLiteral(" used before the application created it or after it ended it")),
                 qPrintable(run.err));
        QVERIFY2(!sanitizerSpoke(run), qPrintable(run.err));
    }

    // Each service is the root's; the root ends them all (the tool runtime's objects on its
    // thread, a tool request queued there before them, an account request still waiting, a
    // deletion left for later) without a sanitizer finding, a second root works, and after the
    // end a service is gone, loudly.
    void theRootOwnsEveryServiceAndEndsThemTwice()
    {
        const ChildRun run = runChild({QString::fromLatin1(kRootFlag)});
        QVERIFY2(!sanitizerSpoke(run), qPrintable(run.err));
        const qsizetype first = run.out.indexOf(QStringLiteral("round 1 ended\n"));
        QVERIFY2(first >= 0 && run.out.indexOf(QStringLiteral("round 2 ended\n"), first) > first, qPrintable(run.out + run.err));
        QVERIFY2(!run.out.contains(QStringLiteral("not stopped")), qPrintable(run.out));
        QCOMPARE(run.status, QProcess::CrashExit);
        QVERIFY2(run.err.contains(QStringLiteral("Settings used before the application created it or after it ended it")),
                 qPrintable(run.err));
    }
};

int main(int argc, char *argv[])
{
    QStandardPaths::setTestModeEnabled(true);
    if (argc == 3 && qstrcmp(argv[1], kUseFlag) == 0) {
        QApplication app(argc, argv);
        return useWithoutRoot(argv[2]);
    }
    if (argc == 2 && qstrcmp(argv[1], kRootFlag) == 0) {
        QApplication app(argc, argv);
        QCoreApplication::setOrganizationName(QStringLiteral("TavoOrlune"));
        QCoreApplication::setApplicationName(QStringLiteral("TavoOrlune"));
        return rootTwice(app);
    }
    ProcessServices::useDefaults();
    QApplication app(argc, argv);
    TestAppServices tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return Prerequisite::exitCode(QTest::qExec(&tc, argc, argv));
}

#include "tst_appservices.moc"
