// The real program under a standard (EWMH) window manager, openbox, on an X display of this
// test's own: the shared test display has no window manager, and one there would change what
// every other test sees. A window manager decides what the user sees: it stacks a focused
// full-screen window above the windows that keep above, and it really minimises a window. Here
// a double tap of Alt over the focused full-screen canvas shows the floating panel above it,
// the canvas keeping the focus and full screen, and a second launch then leaves both as they
// are; Escape minimises the canvas, and both the panel's "Open Canvas" and a second launch
// bring it back, full screen and focused.
#include "ProgramDrive.h"
#include "TestMain.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <functional>

#include <csignal>

using namespace ProgramDrive;

// The panel's "Open Canvas" in its empty state (420 × 448).
constexpr QPoint kOpenCanvas(283, 306);

namespace {
// The window ids a root property lists, bottom to top for the stacking list.
QList<quint64> windowList(const char *property)
{
    const QByteArray value = WindowManagerDisplay::rootProperty(property);
    QList<quint64> ids;
    const qsizetype hash = value.indexOf('#');
    if (hash < 0)
        return ids;
    for (const QByteArray &id : value.mid(hash + 1).split(','))
        ids << id.trimmed().toULongLong(nullptr, 16);
    return ids;
}

// What the window manager says of a window (as xdotool names it) and which window is active,
// read once.
struct WindowState {
    QString window;
    QByteArray properties;
    quint64 active = 0;

    // Full screen, not minimised, and with the focus.
    bool inFront() const
    {
        return !window.isEmpty() && properties.contains("_NET_WM_STATE_FULLSCREEN") && properties.contains("window state: Normal")
               && active == window.toULongLong();
    }
    // For a failure's message.
    QByteArray described() const { return window.toLatin1() + ": " + properties + "active: 0x" + QByteArray::number(active, 16); }
};

WindowState windowState(const QString &window)
{
    if (window.isEmpty())
        return {};
    return {window, WindowManagerDisplay::windowProperties(window, {"_NET_WM_STATE", "WM_STATE"}), windowList("_NET_ACTIVE_WINDOW").value(0)};
}

// Waits until the window is in front; answers the reading that decided.
ScreenWait::Reading<WindowState> waitInFront(const std::function<QString()> &window, int timeoutMs)
{
    return ScreenWait::until([&] { return windowState(window()); }, [](const WindowState &state) { return state.inFront(); }, timeoutMs);
}

// What the program says when a second launch reaches it, and when that opens the canvas.
const QByteArray kAskedAgain("Asked to show the application again");
const QByteArray kDockOpening("Canvas interaction tracked: open - properties: {\"source\":\"dock\"}");

bool minimised(const QString &window)
{
    return WindowManagerDisplay::windowProperties(window, {"WM_STATE"}).contains("window state: Iconic");
}

// Whether the window manager stacks `upper` above `lower`.
bool stackedAbove(const QString &upper, const QString &lower)
{
    const QList<quint64> stack = windowList("_NET_CLIENT_LIST_STACKING");
    const qsizetype u = stack.indexOf(upper.toULongLong()), l = stack.indexOf(lower.toULongLong());
    return u >= 0 && l >= 0 && u > l;
}
}

class TestAppWindowManager : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void canvasAndPanelStayReachable()
    {
        const QString programs = Prerequisite::missingPrograms({"Xvfb", "openbox", "xprop", "xdotool", "curl"});
        TAVO_REQUIRE(programs.isEmpty(), programs);
        ProgramUnderWindowManager run;
        run.start(this, QStringLiteral("user-4"), QStringLiteral("lin@example.com"), QStringLiteral("Lin"));
        if (QTest::currentTestFailed())
            return;
        QProcess &app = run.program.app;
        QByteArray &out = run.program.out;
        const QProcessEnvironment &env = run.env;
        // Found in front at once (looked for again and again, a window being shown can be
        // missed between two looks).
        const auto found = waitInFront([] { return visibleWindowsNamed("Orlune Canvas").value(0); }, 60000);
        QVERIFY2(found.passed, (found.value.described() + out.right(1500)).constData());
        const QString canvas = found.value.window;

        // Two taps of Alt: the panel above the canvas, which keeps the focus and full screen.
        const QString panel = tapUntilWindow({"alt", "alt"}, "Tasks", true);
        QVERIFY2(!panel.isEmpty(), out.constData());
        QVERIFY(ScreenWait::shows([&] { return stackedAbove(panel, canvas); }, 20000));
        const WindowState stillInFront = windowState(canvas);
        QVERIFY2(stillInFront.inFront(), stillInFront.described().constData());

        // A second launch, which the running program takes over.
        auto launchAgain = [&] {
            const qsizetype asked = out.count(kAskedAgain);
            QProcess second;
            second.setProcessEnvironment(env);
            second.start(TAVO_APP_BINARY, {});
            QVERIFY(second.waitForFinished(60000));
            QCOMPARE(second.exitCode(), 0);
            QTRY_VERIFY2_WITH_TIMEOUT(out.count(kAskedAgain) > asked, out.right(1500).constData(), 30000);
        };
        // With the canvas and the panel on screen it shows and hides nothing: the panel stays
        // above the canvas (longer than its fade-out would take), which keeps the focus.
        launchAgain();
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(!ScreenWait::shows([&] { return visibleWindowsNamed("Tasks").isEmpty() || !stackedAbove(panel, canvas); }, 3000),
                 "a second launch hid the floating panel");
        QVERIFY2(!out.contains(kDockOpening), out.right(1500).constData());
        const WindowState afterLaunch = windowState(canvas);
        QVERIFY2(afterLaunch.inFront(), afterLaunch.described().constData());

        // Escape minimises the canvas (again while the prompt bar took the first one); the
        // panel stays, and its "Open Canvas" brings the canvas back.
        auto escapeMinimises = [&] {
            bool done = false;
            for (int tries = 0; tries < 6 && !done; ++tries) {
                QVERIFY(keys(canvas, {"Escape"}));
                done = ScreenWait::shows([&] { return minimised(canvas); }, 3000);
            }
            QVERIFY2(done, "Escape did not minimise the canvas");
        };
        escapeMinimises();
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!visibleWindowsNamed("Tasks").isEmpty());
        QVERIFY(clickAt(panel, kOpenCanvas));
        const auto opened = waitInFront([&] { return canvas; }, 30000);
        QVERIFY2(opened.passed, (opened.value.described() + out.right(1500)).constData());

        // Escape, then a second launch at once (the panel that the canvas's show hid may still
        // be fading out): back again.
        escapeMinimises();
        if (QTest::currentTestFailed())
            return;
        launchAgain();
        if (QTest::currentTestFailed())
            return;
        const auto back = waitInFront([&] { return canvas; }, 30000);
        QVERIFY2(back.passed, (back.value.described() + out.right(1500)).constData());
        QVERIFY(out.contains(kDockOpening));

        ::kill(pid_t(app.processId()), SIGTERM);
        QVERIFY(app.waitForFinished(15000));
        QCOMPARE(app.exitCode(), 0);
    }
};

TAVO_TEST_MAIN(TestAppWindowManager)
#include "tst_app_window_manager.moc"
