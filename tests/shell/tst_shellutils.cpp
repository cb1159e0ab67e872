// Hiding every window before quitting, the nebula switch, the choice of platform and how the
// web engine may run.
#include "FakeScheduler.h"
#include "Platform/Log.h"
#include "TestMain.h"
#include "widgets/BackgroundVisibilityManager.h"
#include "Platform/WebEnginePolicy.h"
#include "shell/ApplicationSetup.h"
#include "widgets/WindowUtils.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>

#include <QSignalSpy>
#include <QWidget>

#include <unistd.h>

namespace {
// Lines the Log sink received during the current test function, in order. The checks below rely on
// first() and last() being the first and last lines closeWindow writes, so init empties the list
// before each test.
QStringList g_log;
// A plain function, so it can be handed to Log::setSink; it stores each line unchanged.
void captureLog(const QString &line) { g_log.append(line); }
}

// Qt Test runs each private slot as a test function, with init before it and cleanup after it.
class TestShellUtils : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { g_log.clear(); Log::setSink(&captureLog); }
    // Detaches the sink so later Log output does not reach this list. It also empties the
    // terminator, because the lambdas set below capture a local counter by reference and must not
    // be called once their test has returned.
    void cleanup() { Log::setSink(nullptr); WindowUtils::setTerminator({}); }

    // closeWindow(true) hides every window whose title is not exactly the status bar title and
    // logs each one. It then asks the scheduler to run the terminator 300 ms later.
    void closeWindowHidesAllButTheStatusBarWindowThenQuits()
    {
        // The deferred quit runs only when this clock is advanced, so the test decides when 300 ms
        // have passed.
        FakeScheduler clock;
        int quits = 0;
        // Quitting only counts here, so the test process keeps running.
        WindowUtils::setTerminator([&] { ++quits; });
        // The widget titled "hidden" is never shown, yet it is counted among the 4 windows and
        // logged as hidden. The search therefore covers windows that are not visible as well.
        QWidget statusBar, nearlyStatusBar, plain, hidden;
        statusBar.setWindowTitle("NSStatusBarWindow");
        // The trailing space makes the title differ, and the match is exact, so this window is
        // hidden like any other.
        nearlyStatusBar.setWindowTitle("NSStatusBarWindow ");
        plain.setWindowTitle("Tavo Orlune");
        hidden.setWindowTitle("hidden");
        statusBar.show();
        nearlyStatusBar.show();
        plain.show();

        WindowUtils::closeWindow(true);
        QVERIFY(statusBar.isVisible());
        QVERIFY(!nearlyStatusBar.isVisible());
        QVERIFY(!plain.isVisible());
        QCOMPARE(g_log.first(), QString("🔍 closeWindow called - starting window search"));
        QVERIFY(g_log.contains("🪟 Total windows: 4"));
        QVERIFY(g_log.contains("🔄 Hiding window title='hidden'"));
        // The status-bar window is skipped without a log line.
        QVERIFY(!g_log.contains("🔄 Hiding window title='NSStatusBarWindow'"));
        QCOMPARE(g_log.last(), QString("🚪 All windows hidden. Terminating app…"));

        // 299 ms is one short of the delay, so the quit fires only on the next millisecond, and
        // only once.
        clock.advance(299);
        QCOMPARE(quits, 0);
        clock.advance(1);
        QCOMPARE(quits, 1);
    }

    // With no windows the count is 0, but the quit is still scheduled with the same delay.
    void closeWindowWithNoWindowsStillQuits()
    {
        FakeScheduler clock;
        int quits = 0;
        WindowUtils::setTerminator([&] { ++quits; });
        WindowUtils::closeWindow(true);
        QVERIFY(g_log.contains("🪟 Total windows: 0"));
        clock.advance(300);
        QCOMPARE(quits, 1);
    }

    void platformChoice_data()
    {
        // Variables set, as "NAME=value" separated by spaces; the platform asked for.
        QTest::addColumn<QString>("variables");
        QTest::addColumn<QByteArray>("platform");
        // XCB is asked for only when a Wayland session also offers an X display. An empty value
        // leaves the choice to Qt.
        QTest::newRow("wayland session with XWayland") << "WAYLAND_DISPLAY=wayland-0 DISPLAY=:0" << QByteArray("xcb");
        // Any QT_QPA_PLATFORM the user set wins, whatever its value, so no platform is asked for.
        QTest::newRow("user chose wayland") << "WAYLAND_DISPLAY=wayland-0 DISPLAY=:0 QT_QPA_PLATFORM=wayland" << QByteArray();
        QTest::newRow("user chose offscreen") << "WAYLAND_DISPLAY=wayland-0 DISPLAY=:0 QT_QPA_PLATFORM=offscreen" << QByteArray();
        QTest::newRow("wayland without X") << "WAYLAND_DISPLAY=wayland-0" << QByteArray();
        QTest::newRow("x11 session") << "DISPLAY=:0" << QByteArray();
        QTest::newRow("nothing") << "" << QByteArray();
    }
    void platformChoice()
    {
        QFETCH(QString, variables);
        QFETCH(QByteArray, platform);
        // The environment starts empty, not from the system, so the machine running the test
        // cannot change the answer.
        QProcessEnvironment env;
        for (const QString &pair : variables.split(u' ', Qt::SkipEmptyParts))
            env.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
        QCOMPARE(ApplicationSetup::preferredPlatform(env), platform);
    }

    // How the web engine may run, from the effective user and what the environment chose:
    // "-" leaves a variable out; the flags column is what QTWEBENGINE_CHROMIUM_FLAGS must
    // become ("-": left as it is). Qt switches the sandbox off for any value of
    // QTWEBENGINE_DISABLE_SANDBOX, so a value other than "1" is taken out. Deciding again
    // over the environment changed as asked gives the same engine and no further change.
    void webEnginePolicy_data()
    {
        // uid is the effective user (0 is root). dropSwitch says whether
        // QTWEBENGINE_DISABLE_SANDBOX must be removed.
        QTest::addColumn<unsigned>("uid");
        QTest::addColumn<QString>("sandboxSwitch");
        QTest::addColumn<QString>("flags");
        QTest::addColumn<int>("engine");
        QTest::addColumn<bool>("dropSwitch");
        QTest::addColumn<QString>("newFlags");
        using E = WebEnginePolicy::Engine;
        const QString jitless = QStringLiteral("--js-flags=--jitless");
        // Root with nothing set gets no web engine, and nothing is changed.
        QTest::newRow("root: no web engine") << 0u << "-" << "-" << int(E::Off) << false << "-";
        QTest::newRow("root, switch 1: sandbox off, jitless") << 0u << "1" << "-" << int(E::Unsandboxed) << false << jitless;
        // The jitless flag is added after the flags already there, separated by a space.
        QTest::newRow("root, --no-sandbox among the flags") << 0u << "-" << "--disable-gpu --no-sandbox" << int(E::Unsandboxed)
                                                            << false << "--disable-gpu --no-sandbox " + jitless;
        QTest::newRow("root, -no-sandbox") << 0u << "-" << "-no-sandbox" << int(E::Unsandboxed) << false << "-no-sandbox " + jitless;
        // At root, a switch of "0" neither enables the engine nor stays set.
        QTest::newRow("root, switch 0: no web engine") << 0u << "0" << "-" << int(E::Off) << true << "-";
        // An empty switch is dropped too, and the unrelated flags are left as they are.
        QTest::newRow("root, switch empty") << 0u << "" << "--disable-gpu" << int(E::Off) << true << "-";
        QTest::newRow("root, switch true") << 0u << "true" << "-" << int(E::Off) << true << "-";
        // Flags are matched as whole words, so "--no-sandboxing" does not count as --no-sandbox.
        QTest::newRow("root, a flag that only starts alike") << 0u << "-" << "--no-sandboxing --disable-gpu" << int(E::Off) << false
                                                             << "-";
        QTest::newRow("root, an own --js-flags comes before ours")
            << 0u << "1" << "--js-flags=--max-lazy" << int(E::Unsandboxed) << false << "--js-flags=--max-lazy " + jitless;
        // When jitless is present already, chromiumFlags stays null, meaning no change.
        QTest::newRow("root, jitless there already") << 0u << "1" << "--disable-gpu " + jitless << int(E::Unsandboxed) << false << "-";
        QTest::newRow("a user: sandbox on") << 1000u << "-" << "-" << int(E::Sandboxed) << false << "-";
        QTest::newRow("a user, flags without the switch") << 1000u << "-" << "--disable-gpu" << int(E::Sandboxed) << false << "-";
        // A normal user keeps the sandbox, but the "0" is still removed, because Qt would switch
        // the sandbox off for it.
        QTest::newRow("a user, switch 0: sandbox on") << 1000u << "0" << "-" << int(E::Sandboxed) << true << "-";
        QTest::newRow("a user who switched it off") << 1000u << "1" << "-" << int(E::Unsandboxed) << false << jitless;
    }
    void webEnginePolicy()
    {
        QFETCH(unsigned, uid);
        QFETCH(QString, sandboxSwitch);
        QFETCH(QString, flags);
        QFETCH(int, engine);
        QFETCH(bool, dropSwitch);
        QFETCH(QString, newFlags);
        QProcessEnvironment env;
        env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin"));
        if (sandboxSwitch != u"-")
            env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), sandboxSwitch);
        if (flags != u"-")
            env.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), flags);
        const WebEnginePolicy policy = WebEnginePolicy::decide(uid, env);
        QCOMPARE(int(policy.engine), engine);
        QCOMPARE(policy.webContentAllowed(), engine != int(WebEnginePolicy::Engine::Off));
        QCOMPARE(policy.dropSandboxSwitch, dropSwitch);
        // A null chromiumFlags means "leave the variable as it is". It is mapped to "-" so it can
        // be compared with the column.
        QCOMPARE(policy.chromiumFlags.isNull() ? QStringLiteral("-") : policy.chromiumFlags, newFlags);

        // Applies the decision to the environment the way start-up does before deciding again.
        if (policy.dropSandboxSwitch)
            env.remove(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"));
        if (!policy.chromiumFlags.isNull())
            env.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), policy.chromiumFlags);
        const WebEnginePolicy again = WebEnginePolicy::decide(uid, env);
        QCOMPARE(int(again.engine), engine);
        QVERIFY(!again.dropSandboxSwitch);
        QVERIFY(again.chromiumFlags.isNull());
    }

    // The program's own start-up: a sandbox switch other than "1" leaves the environment
    // before the engine could read it (Qt would switch the sandbox off for it), whoever runs
    // the program; the decision answered is the one for the environment left.
    void prepareWebEngineTakesOutASwitchOtherThanOne()
    {
        // Snapshot taken before the variables change. The guard sets each variable back to its
        // earlier value, or unsets it, so later tests in this process do not inherit "0" or the
        // flags.
        const QProcessEnvironment before = QProcessEnvironment::systemEnvironment();
        auto restore = qScopeGuard([&before] {
            for (const char *name : {"QTWEBENGINE_DISABLE_SANDBOX", "QTWEBENGINE_CHROMIUM_FLAGS"}) {
                if (before.contains(QLatin1String(name)))
                    qputenv(name, before.value(QLatin1String(name)).toLocal8Bit());
                else
                    qunsetenv(name);
            }
        });
        // "0" is a switch other than "1", so it must leave the environment.
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "0");
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
        const WebEnginePolicy policy = ApplicationSetup::prepareWebEngine();
        QVERIFY(!qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"));
        // Neither possible outcome touches the flags: root gets no engine, and anyone else keeps
        // the sandbox.
        QCOMPARE(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), QByteArray("--disable-gpu"));
        // The expected engine depends on who runs the test: root gets Off, anyone else gets
        // Sandboxed.
        QCOMPARE(int(policy.engine), int(::geteuid() == 0 ? WebEnginePolicy::Engine::Off : WebEnginePolicy::Engine::Sandboxed));
        // Deciding from the environment as it is now gives the same engine that start-up answered.
        QCOMPARE(int(WebEnginePolicy::ofThisProcess().engine), int(policy.engine));
    }

    // The nebula is shown by default. Setting the same value twice emits showNebulaChanged once,
    // carrying the new value.
    void nebulaSwitch()
    {
        BackgroundVisibilityManager bg;
        QVERIFY(bg.showNebula());
        QSignalSpy changed(&bg, &BackgroundVisibilityManager::showNebulaChanged);
        bg.setShowNebula(false);
        bg.setShowNebula(false);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().first().toBool(), false);
    }
};

TAVO_TEST_MAIN(TestShellUtils)
#include "tst_shellutils.moc"
