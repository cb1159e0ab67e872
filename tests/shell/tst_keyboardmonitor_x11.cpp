// The global source on a real X server: keys typed into no window of ours still count.
#include "NotificationSpy.h"
#include "Platform/KeyMonitor/LocalKeyMonitor.h"
#include "Platform/KeyMonitor/PendingKeyboardFocus.h"
#include "Platform/NotificationCenter.h"
#include "Platform/ModifierKeys/LocalModifierEventSource.h"
#include "Platform/ModifierKeys/XInputModifierEventSource.h"
#include "Platform/Scheduler.h"
#include "TestMain.h"
#include "shell/KeyboardEventMonitor.h"
#include "shell/Notifications.h"
#include "widgets/Notifications.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QShortcut>
#include <QWidget>
#include <QStandardPaths>

#include <X11/Xlib.h>
#undef KeyPress
#undef KeyRelease

namespace {
// The desktop's raw key stream, each report handed on lagMs late, with its server time.
class LateSource : public ModifierEventSource {
public:
    static constexpr int lagMs = 500;
    LateSource()
    {
        connect(&m_source, &ModifierEventSource::flagsChanged, this,
                [this](quint64 flags) { later([this, flags] { Q_EMIT flagsChanged(flags); }); });
        connect(&m_source, &ModifierEventSource::otherKeyPressed, this, [this] { later([this] { Q_EMIT otherKeyPressed(); }); });
    }
    bool start() override { return m_source.start(); }
    void stop() override { m_source.stop(); }
    bool isRunning() const override { return m_source.isRunning(); }
    bool isGlobal() const override { return true; }

private:
    void later(std::function<void()> report)
    {
        Scheduler::instance().singleShot(lagMs, this, [this, report, time = m_source.lastEventTime()] {
            m_lastEventTime = time;
            report();
        });
    }

    XInputModifierEventSource m_source;
};

// Counts the Alt key's presses or releases that reach the object it filters.
struct AltEvents : QObject {
    explicit AltEvents(QEvent::Type type) : type(type) {}
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == type && static_cast<QKeyEvent *>(e)->key() == Qt::Key_Alt)
            ++count;
        return false;
    }
    QEvent::Type type;
    int count = 0;
};

// Shows the window and gives it the keyboard, as a click would.
bool showFocused(QWidget &window)
{
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return false;
    QProcess focus;
    focus.start("xdotool", {"windowfocus", "--sync", QString::number(window.winId())});
    return focus.waitForFinished(10000) && QTest::qWaitFor([&] { return window.isActiveWindow(); }, 5000);
}
}

class TestKeyboardMonitorX11 : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void altTwiceWithoutFocus()
    {
        TAVO_REQUIRE(Prerequisite::hasProgram(QStringLiteral("xdotool")), QStringLiteral("xdotool"));
        KeyboardEventMonitor monitor;
        QVERIFY(monitor.isGlobalMonitorActive());
        NotificationSpy spy;
        QProcess xdotool;
        // The event loop must keep running while the keys are typed: the rule times presses
        // as they are read.
        xdotool.start("xdotool", {"key", "--delay", "150", "alt", "alt"});
        QTRY_COMPARE_WITH_TIMEOUT(xdotool.state(), QProcess::NotRunning, 10000);
        QCOMPARE(xdotool.exitCode(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(ShellNotifications::PanelKeyDoubleTap), 1, 5000);

        // Too slow a pair posts nothing.
        xdotool.start("xdotool", {"key", "--delay", "800", "ctrl", "ctrl"});
        QTRY_COMPARE_WITH_TIMEOUT(xdotool.state(), QProcess::NotRunning, 10000);
        QTest::qWait(300);
        QCOMPARE(spy.count(ShellNotifications::TranscriptKeyDoubleTap), 0);
    }

    // With a window of ours focused, each key reaches both the raw desktop stream and the
    // window's own key events. The main thread is blocked while the pair is typed, so both
    // streams arrive late and one after the other: the pair still posts once.
    void focusedBusyWindowCountsEachKeyOnce()
    {
        TAVO_REQUIRE(Prerequisite::hasProgram(QStringLiteral("xdotool")), QStringLiteral("xdotool"));
        KeyboardEventMonitor monitor;
        QVERIFY(monitor.isGlobalMonitorActive());
        QWidget window;
        window.resize(200, 100);
        QVERIFY(showFocused(window));

        AltEvents localAlt(QEvent::KeyRelease);
        window.installEventFilter(&localAlt);

        NotificationSpy spy;
        QProcess xdotool;
        xdotool.start("xdotool", {"key", "--delay", "150", "alt", "alt"});
        QVERIFY(xdotool.waitForFinished(10000)); // blocks the event loop: both streams queue up
        QCOMPARE(xdotool.exitCode(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(localAlt.count, 2, 5000); // the window's own stream was there too
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(ShellNotifications::PanelKeyDoubleTap), 1, 5000);
        QTest::qWait(300);
        QCOMPARE(spy.count(ShellNotifications::PanelKeyDoubleTap), 1);
    }

    // Ctrl with a key that the focused window takes (an application key handler, as the
    // canvas's zoom keys, and a shortcut), pressed afresh each time as one zooms step by step:
    // no tap. The desktop's stream, which sees every key, is handed on late here, as when the
    // main thread reads the window's own key events first: those alone must tell.
    void keysTakenInTheFocusedWindowAreNoTaps()
    {
        TAVO_REQUIRE(Prerequisite::hasProgram(QStringLiteral("xdotool")), QStringLiteral("xdotool"));
        KeyboardEventMonitor monitor({new LocalModifierEventSource, new LateSource}, nullptr);
        QVERIFY(monitor.isGlobalMonitorActive());
        QWidget window;
        window.resize(200, 100);
        int taken = 0;
        LocalKeyMonitor keyHandler([&](QKeyEvent &event) {
            if (event.key() != Qt::Key_Minus)
                return false;
            ++taken;
            return true;
        });
        QShortcut shortcut(QKeySequence(Qt::CTRL | Qt::Key_K), &window);
        connect(&shortcut, &QShortcut::activated, this, [&] { ++taken; });
        QVERIFY(showFocused(window));

        NotificationSpy spy;
        QProcess xdotool;
        int expected = 0;
        for (const char *key : {"ctrl+minus", "ctrl+k"}) {
            xdotool.start("xdotool", {"key", "--delay", "100", key, key});
            QTRY_COMPARE_WITH_TIMEOUT(xdotool.state(), QProcess::NotRunning, 10000);
            QCOMPARE(xdotool.exitCode(), 0);
            expected += 2;
            QTRY_COMPARE_WITH_TIMEOUT(taken, expected, 5000);
            QTest::qWait(LateSource::lagMs + 300);
        }
        QCOMPARE(spy.count(ShellNotifications::TranscriptKeyDoubleTap), 0);

        xdotool.start("xdotool", {"key", "--delay", "200", "ctrl", "ctrl"});
        QTRY_COMPARE_WITH_TIMEOUT(xdotool.state(), QProcess::NotRunning, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(ShellNotifications::TranscriptKeyDoubleTap), 1, 5000);
        QTest::qWait(LateSource::lagMs + 300);
        QCOMPARE(spy.count(ShellNotifications::TranscriptKeyDoubleTap), 1);
    }

    // A window manager's shortcut (Alt+F4, which closes the window) holds the keyboard: the keys
    // typed meanwhile, the Alt release among them, reach neither our window nor the desktop's
    // raw stream. Once another window of ours has the keyboard, a double tap of Ctrl opens the
    // transcript panel alone: Alt is held on neither side.
    void altReleasedWhileAnotherProgramHoldsTheKeyboard()
    {
        TAVO_REQUIRE(Prerequisite::hasProgram(QStringLiteral("xdotool")), QStringLiteral("xdotool"));
        KeyboardEventMonitor monitor;
        QVERIFY(monitor.isGlobalMonitorActive());
        QWidget next;
        QWidget closing;
        next.resize(200, 100);
        closing.resize(200, 100);
        QVERIFY(showFocused(next));
        QVERIFY(showFocused(closing));
        AltEvents altPresses(QEvent::KeyPress);
        closing.installEventFilter(&altPresses);
        NotificationSpy spy;
        const auto xdotool = [](const QStringList &args) {
            QProcess p;
            p.start("xdotool", args);
            return p.waitForFinished(10000) && p.exitCode() == 0;
        };

        QVERIFY(xdotool({"keydown", "alt"}));
        QTRY_COMPARE_WITH_TIMEOUT(altPresses.count, 1, 5000);
        Display *manager = XOpenDisplay(nullptr);
        QVERIFY(manager);
        const auto closeManager = qScopeGuard([manager] { XCloseDisplay(manager); });
        QCOMPARE(XGrabKeyboard(manager, DefaultRootWindow(manager), False, GrabModeAsync, GrabModeAsync, CurrentTime), GrabSuccess);
        XSync(manager, False);
        QVERIFY(xdotool({"key", "F4"}));
        QVERIFY(xdotool({"keyup", "alt"}));
        closing.close();
        XUngrabKeyboard(manager, CurrentTime);
        XSync(manager, False);
        QVERIFY(showFocused(next));

        // (Each key read as it comes, as the program reads them.)
        QProcess taps;
        taps.start("xdotool", {"key", "--delay", "150", "ctrl", "ctrl"});
        QTRY_COMPARE_WITH_TIMEOUT(taps.state(), QProcess::NotRunning, 10000);
        QCOMPARE(taps.exitCode(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(ShellNotifications::TranscriptKeyDoubleTap), 1, 5000);
        QTest::qWait(300);
        QCOMPARE(spy.count(ShellNotifications::PanelKeyDoubleTap), 0);
    }

    // After the sign-in the canvas waits for the keyboard; a double tap of Ctrl opens the
    // transcript panel, which waits for it too, and the task is typed at once. Every key is
    // handed to the newest window alone: two windows waiting at once passed each key back and
    // forth until the stack overflowed. The moved keys are seen once, so the pair of taps is one
    // double tap (the panel opened and closed again), whether the canvas still waits or has
    // the keyboard already.
    void handedKeysReachTheNewestWindowOnce_data()
    {
        QTest::addColumn<bool>("canvasWaits");
        QTest::newRow("canvas still waits") << true;
        QTest::newRow("canvas has the keyboard") << false;
    }
    void handedKeysReachTheNewestWindowOnce()
    {
        QFETCH(bool, canvasWaits);
        TAVO_REQUIRE(Prerequisite::hasProgram(QStringLiteral("xdotool")), QStringLiteral("xdotool"));
        KeyboardEventMonitor monitor;
        QVERIFY(monitor.isGlobalMonitorActive());
        // Each window with a field that has its focus.
        struct Window {
            QWidget window;
            QLineEdit *field = new QLineEdit(&window);
            Window()
            {
                window.resize(200, 100);
                field->setFocus();
            }
        } signIn, canvas, panel;
        QVERIFY(showFocused(canvasWaits ? signIn.window : canvas.window));
        if (canvasWaits) {
            // Shown, never activated: the window system has not handed it the keyboard.
            canvas.window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&canvas.window));
            PendingKeyboardFocus::hold(canvas.window.windowHandle());
        }
        // As the window router does: each double tap shows the panel or hides it again.
        NotificationCenter::defaultCenter().addObserver(ShellNotifications::TranscriptKeyDoubleTap, &panel.window, [&](const Notification &) {
            if (panel.window.isVisible()) {
                panel.window.hide();
                return;
            }
            panel.window.show();
            PendingKeyboardFocus::hold(panel.window.windowHandle());
        });
        NotificationSpy spy;
        QProcess xdotool;
        xdotool.start("xdotool", {"key", "--delay", "150", "ctrl", "ctrl"});
        QVERIFY(xdotool.waitForFinished(10000));
        xdotool.start("xdotool", {"type", "--delay", "40", "task"});
        QVERIFY(xdotool.waitForFinished(10000));
        QTRY_COMPARE_WITH_TIMEOUT(panel.field->text(), QStringLiteral("task"), 5000);
        QTest::qWait(300);
        QCOMPARE(spy.count(ShellNotifications::TranscriptKeyDoubleTap), 1);
        QVERIFY(panel.window.isVisible());
        QCOMPARE(canvas.field->text(), QString());
        QCOMPARE(signIn.field->text(), QString());
    }

    // Typing is not tapping: capitals close together (Shift plays Fn) and a copy then a
    // paste (Ctrl plays Control) post nothing; two bare taps of Shift still do.
    void typingIsNotTapping()
    {
        TAVO_REQUIRE(Prerequisite::hasProgram(QStringLiteral("xdotool")), QStringLiteral("xdotool"));
        KeyboardEventMonitor monitor;
        QVERIFY(monitor.isGlobalMonitorActive());
        NotificationSpy spy;
        const QList<QStringList> typing{{"type", "--delay", "60", "I Am Ada"},
                                        {"key", "--delay", "100", "ctrl+c", "ctrl+v"},
                                        {"key", "--delay", "100", "shift+a", "shift+b"}};
        QProcess xdotool;
        for (const QStringList &args : typing) {
            xdotool.start("xdotool", args);
            QTRY_COMPARE_WITH_TIMEOUT(xdotool.state(), QProcess::NotRunning, 10000);
            QCOMPARE(xdotool.exitCode(), 0);
            QTest::qWait(400);
        }
        QCOMPARE(spy.count(WidgetsNotifications::FlowerKeyDoubleTap), 0);
        QCOMPARE(spy.count(ShellNotifications::TranscriptKeyDoubleTap), 0);

        xdotool.start("xdotool", {"key", "--delay", "200", "shift", "shift"});
        QTRY_COMPARE_WITH_TIMEOUT(xdotool.state(), QProcess::NotRunning, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(WidgetsNotifications::FlowerKeyDoubleTap), 1, 5000);
        QTest::qWait(300);
        QCOMPARE(spy.count(WidgetsNotifications::FlowerKeyDoubleTap), 1);
    }
};

TAVO_TEST_MAIN(TestKeyboardMonitorX11)
#include "tst_keyboardmonitor_x11.moc"
