// The modifier double-tap rule on virtual time, and the application's own key events as a source.
#include "FakeScheduler.h"
#include "Platform/Log.h"
#include "NotificationSpy.h"
#include "TestMain.h"
#include "canvas/CanvasKeyHandler.h"
#include "shell/KeyboardEventMonitor.h"
#include "Platform/ModifierKeys/LocalModifierEventSource.h"
#include "shell/Notifications.h"
#include "widgets/Notifications.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWidget>
#include <optional>
#include <tuple>

namespace {
QStringList g_log;
void captureLog(const QString &line) { g_log.append(line); }

// A source the test drives by hand.
class ScriptedSource : public ModifierEventSource {
public:
    explicit ScriptedSource(bool global) : m_global(global) {}
    bool start() override { m_running = m_canStart; return m_running; }
    void stop() override { m_running = false; }
    bool isRunning() const override { return m_running; }
    bool isGlobal() const override { return m_global; }
    void report(quint64 flags, qint64 serverTime = -1)
    {
        m_lastEventTime = serverTime;
        Q_EMIT flagsChanged(flags);
    }
    void pressOther(qint64 serverTime = -1)
    {
        m_lastEventTime = serverTime;
        Q_EMIT otherKeyPressed();
    }
    bool m_canStart = true;

private:
    bool m_global;
    bool m_running = false;
};

quint64 parseFlags(const QString &keys)
{
    quint64 flags = 0;
    for (QChar c : keys) {
        if (c == u'O') flags |= ModifierFlag::Option;
        if (c == u'C') flags |= ModifierFlag::Command;
        if (c == u'F') flags |= ModifierFlag::Function;
        if (c == u'K') flags |= ModifierFlag::Control;
        if (c == u'S') flags |= 0x20000; // a bit nobody watches (the design's Shift)
        if (c == u'L') flags |= 0x10000; // Caps Lock
    }
    return flags;
}

// Stamps every key event with the test clock's time, as the X server stamps its own: installed
// on the application after every other filter, it sees each event first.
class TestClockStamps : public QObject {
public:
    explicit TestClockStamps(const FakeScheduler &clock) : m_clock(clock) { qApp->installEventFilter(this); }
    ~TestClockStamps() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease || event->type() == QEvent::ShortcutOverride)
            static_cast<QKeyEvent *>(event)->setTimestamp(quint64(m_clock.monotonicMs()));
        return QObject::eventFilter(watched, event);
    }

private:
    const FakeScheduler &m_clock;
};

// A focused widget that takes one key in its own key handler.
class KeyTaker : public QWidget {
public:
    explicit KeyTaker(int key) : m_key(key) { setFocusPolicy(Qt::StrongFocus); }
    int taken = 0;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() != m_key)
            return QWidget::keyPressEvent(event);
        ++taken;
        event->accept();
    }

private:
    int m_key;
};
}

class TestKeyboardMonitor : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { g_log.clear(); Log::setSink(&captureLog); }
    void cleanup() { Log::setSink(nullptr); }

    void doubleTapRule_data();
    void doubleTapRule();
    void tapsAreTimedByTheServersClock_data();
    void tapsAreTimedByTheServersClock();
    void sourcesShareOneState();
    void eachKeyEventCountsOnce_data();
    void eachKeyEventCountsOnce();
    void failedSourceStaysEmpty();
    void applicationKeyEvents();
    void keysTakenByOthersStillCount_data();
    void keysTakenByOthersStillCount();
    void modifierHeldInAClosedWindow();
    void destroyedMonitorPostsNothing();
};

void TestKeyboardMonitor::doubleTapRule_data()
{
    // Each step: "<ms>:<held modifiers>", O Option, C Command, F Function, K Control; an empty
    // set releases everything.
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QStringList>("posted");
    const QStringList none;
    // A tap ends with its release, and the pair's notification comes with the second release.
    QTest::newRow("option 0.2 s apart") << "0:O 40: 200:O 240:" << QStringList{ShellNotifications::PanelKeyDoubleTap};
    QTest::newRow("second press still held") << "0:O 40: 200:O" << none;
    QTest::newRow("exactly 0.05 s") << "0:O 20: 50:O 70:" << none;
    QTest::newRow("exactly 0.3 s") << "0:O 40: 300:O 340:" << none;
    QTest::newRow("0.3 s then a quick pair from there") << "0:O 40: 300:O 340: 500:O 540:"
                                                        << QStringList{ShellNotifications::PanelKeyDoubleTap};
    QTest::newRow("too soon opens a new pair") << "0:O 10: 20:O 30: 220:O 240:" << QStringList{ShellNotifications::PanelKeyDoubleTap};
    QTest::newRow("three presses post once") << "0:O 50: 100:O 150: 200:O 250:" << QStringList{ShellNotifications::PanelKeyDoubleTap};
    QTest::newRow("four presses post twice") << "0:O 50: 100:O 150: 200:O 250: 300:O 350:"
                                             << QStringList{ShellNotifications::PanelKeyDoubleTap, ShellNotifications::PanelKeyDoubleTap};
    QTest::newRow("held without release is one press") << "0:O 200:O 250:O" << none;
    QTest::newRow("command held while option taps twice") << "0:C 10:CO 50:C 200:CO 240:C 260:"
                                                          << QStringList{ShellNotifications::PanelKeyDoubleTap};
    QTest::newRow("option and command together") << "0:OC 40: 200:OC 240:"
                                                 << QStringList{ShellNotifications::PanelKeyDoubleTap, ShellNotifications::commandKeyDoubleTapped};
    QTest::newRow("function") << "0:F 40: 150:F 190:" << QStringList{WidgetsNotifications::FlowerKeyDoubleTap};
    QTest::newRow("control") << "0:K 40: 150:K 190:" << QStringList{ShellNotifications::TranscriptKeyDoubleTap};
    QTest::newRow("command") << "0:C 40: 150:C 190:" << QStringList{ShellNotifications::commandKeyDoubleTapped};
    QTest::newRow("unwatched bits change nothing") << "0:O 40: 100:S 120:L 200:O 240:" << QStringList{ShellNotifications::PanelKeyDoubleTap};
    QTest::newRow("too slow") << "0:K 40: 400:K 440:" << none;
    // "*" is another key going down. Only a modifier that goes down and up alone taps.
    QTest::newRow("two capitals") << "0:F 20:* 60: 150:F 170:* 210:" << none;
    QTest::newRow("a capital, then a bare tap") << "0:F 20:* 60: 150:F 190:" << none;
    QTest::newRow("a bare tap, then a capital") << "0:F 40: 150:F 170:* 210:" << none;
    QTest::newRow("copy then paste") << "0:K 30:* 80: 200:K 230:* 280:" << none;
    QTest::newRow("a key between two taps") << "0:F 40: 100:* 150:F 190:" << QStringList{WidgetsNotifications::FlowerKeyDoubleTap};
    QTest::newRow("a shortcut, then a pair") << "0:K 30:* 80: 500:K 540: 700:K 740:" << QStringList{ShellNotifications::TranscriptKeyDoubleTap};
    QTest::newRow("option held over a key, command taps") << "0:O 20:O* 30:OC 60:O 200:OC 240:O 400:"
                                                          << QStringList{ShellNotifications::commandKeyDoubleTapped};
}

void TestKeyboardMonitor::tapsAreTimedByTheServersClock_data()
{
    // Each step: "<ms handled>@<ms of the server's clock>:<held modifiers>"; "-" for a report
    // without a server time.
    QTest::addColumn<QString>("steps");
    QTest::addColumn<bool>("posted");
    QTest::newRow("handled late, typed 0.2 s apart") << "0@0:O 40@40: 900@200:O 900@240:" << true;
    QTest::newRow("handled together, typed 0.4 s apart") << "0@0:O 10@400: 20@400:O 30@440:" << false;
    QTest::newRow("the server's clock wraps") << "0@4294967200:O 40@4294967240: 200@104:O 240@144:" << true;
    QTest::newRow("two clocks are never compared") << "0@-:O 40@-: 200@200:O 240@240:" << false;
}

void TestKeyboardMonitor::tapsAreTimedByTheServersClock()
{
    QFETCH(QString, steps);
    QFETCH(bool, posted);
    FakeScheduler clock;
    auto *global = new ScriptedSource(true);
    KeyboardEventMonitor monitor({global}, nullptr);
    NotificationSpy spy;
    qint64 now = 0;
    for (const QString &step : steps.split(u' ')) {
        const qsizetype at = step.indexOf(u'@');
        const qsizetype colon = step.indexOf(u':');
        const qint64 handled = step.left(at).toLongLong();
        const QString server = step.mid(at + 1, colon - at - 1);
        clock.advance(handled - now);
        now = handled;
        global->report(parseFlags(step.mid(colon + 1)), server == u"-" ? -1 : server.toLongLong());
    }
    QCOMPARE(spy.count(ShellNotifications::PanelKeyDoubleTap), posted ? 1 : 0);
}

void TestKeyboardMonitor::doubleTapRule()
{
    QFETCH(QString, steps);
    QFETCH(QStringList, posted);
    FakeScheduler clock;
    auto *local = new ScriptedSource(false);
    KeyboardEventMonitor monitor({local}, nullptr);
    NotificationSpy spy;
    qint64 now = 0;
    for (const QString &step : steps.split(u' ')) {
        const qsizetype colon = step.indexOf(u':');
        const qint64 at = step.left(colon).toLongLong();
        clock.advance(at - now);
        now = at;
        const QString keys = step.mid(colon + 1);
        if (keys.endsWith(u'*'))
            local->pressOther();
        else
            local->report(parseFlags(keys));
    }
    QCOMPARE(spy.names(), posted);
    for (const Notification &n : spy.all()) {
        QVERIFY(n.object.isNull());
        QVERIFY(n.userInfo.isEmpty());
    }
}

void TestKeyboardMonitor::sourcesShareOneState()
{
    FakeScheduler clock;
    auto *local = new ScriptedSource(false);
    auto *global = new ScriptedSource(true);
    KeyboardEventMonitor monitor({local, global}, nullptr);
    NotificationSpy spy;
    local->report(ModifierFlag::Option);
    global->report(ModifierFlag::Option); // the same press seen by the other source: no change
    clock.advance(40);
    local->report(0);
    global->report(0);
    clock.advance(160);
    global->report(ModifierFlag::Option);
    local->report(ModifierFlag::Option);
    clock.advance(40);
    global->report(0);
    local->report(0);
    QCOMPARE(spy.names(), QStringList{ShellNotifications::PanelKeyDoubleTap});
    QVERIFY(g_log.contains("Double tap detected for notification: PanelKeyDoubleTap from global"));
}

void TestKeyboardMonitor::eachKeyEventCountsOnce_data()
{
    // Both sources see the same physical key events, each in its own order and delay; each
    // step: "<G global or L local>@<ms of the server's clock>:<held modifiers>", "*" another
    // key going down.
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QStringList>("posted");
    const QStringList none;
    const QStringList panel{ShellNotifications::PanelKeyDoubleTap};
    QTest::newRow("local replays the whole pair late")
        << "G@0:O G@40: G@200:O G@240: L@0:O L@40: L@200:O L@240:" << panel;
    QTest::newRow("global replays the whole pair late")
        << "L@0:O L@40: L@200:O L@240: G@0:O G@40: G@200:O G@240:" << panel;
    QTest::newRow("interleaved, local one event behind")
        << "G@0:O G@40: L@0:O G@200:O L@40: G@240: L@200:O L@240:" << panel;
    QTest::newRow("interleaved, local two events behind")
        << "G@0:O G@40: G@200:O L@0:O G@240: L@40: L@200:O L@240:" << panel;
    QTest::newRow("four taps, local a pair behind")
        << "G@0:O G@40: G@200:O G@240: G@500:O G@540: L@0:O L@40: G@700:O L@200:O G@740: L@240: L@500:O L@540: L@700:O L@740:"
        << QStringList{ShellNotifications::PanelKeyDoubleTap, ShellNotifications::PanelKeyDoubleTap};
    QTest::newRow("half the pair from each source")
        << "G@0:O G@40: L@200:O L@240:" << panel;
    // xdotool presses and releases within one millisecond of the server's clock.
    QTest::newRow("press and release at one time")
        << "G@100:K G@100: L@100:K L@100: G@250:K G@250: L@250:K L@250:" << QStringList{ShellNotifications::TranscriptKeyDoubleTap};
    // A capital typed before the taps reaches the lagging local source while the first tap is
    // held: the letter went down before that press, so the tap stays clean.
    QTest::newRow("a late letter does not spoil a later tap")
        << "G@0:F G@20:F* G@60: G@300:K L@0:F L@20:F* G@340: L@60: G@450:K G@490: L@300:K L@340: L@450:K L@490:"
        << QStringList{ShellNotifications::TranscriptKeyDoubleTap};
    QTest::newRow("a letter within the tap still spoils it")
        << "G@0:K G@20:K* G@40: G@150:K G@190: L@0:K L@20:K* L@40: L@150:K L@190:" << none;
    // A key that only the lagging source saw (the other one never had it) comes after the tap
    // it went down in has ended: that was no tap.
    QTest::newRow("a late key within the first tap, reported after it")
        << "L@0:K L@40: G@0:K G@20:K* G@40: L@150:K L@190: G@150:K G@190:" << none;
    QTest::newRow("a late key within the first tap, reported during the second")
        << "L@0:K L@40: L@150:K G@0:K G@20:K* G@40: L@190: G@150:K G@190:" << none;
    QTest::newRow("a late key from before the first tap")
        << "L@100:K L@140: G@50:* G@100:K G@140: L@250:K L@290:" << QStringList{ShellNotifications::TranscriptKeyDoubleTap};
}

void TestKeyboardMonitor::eachKeyEventCountsOnce()
{
    QFETCH(QString, steps);
    QFETCH(QStringList, posted);
    FakeScheduler clock;
    auto *local = new ScriptedSource(false);
    auto *global = new ScriptedSource(true);
    KeyboardEventMonitor monitor({local, global}, nullptr);
    NotificationSpy spy;
    for (const QString &step : steps.split(u' ')) {
        ScriptedSource *source = step.startsWith(u'G') ? global : local;
        const qsizetype colon = step.indexOf(u':');
        const qint64 server = step.mid(2, colon - 2).toLongLong();
        const QString keys = step.mid(colon + 1);
        clock.advance(5); // the main thread reads them one by one, later than typed
        if (keys.endsWith(u'*'))
            source->pressOther(server);
        else
            source->report(parseFlags(keys), server);
    }
    QCOMPARE(spy.names(), posted);
}

void TestKeyboardMonitor::failedSourceStaysEmpty()
{
    FakeScheduler clock;
    auto *local = new ScriptedSource(false);
    auto *global = new ScriptedSource(true);
    global->m_canStart = false;
    KeyboardEventMonitor monitor({local, global}, nullptr);
    QVERIFY(monitor.isLocalMonitorActive());
    QVERIFY(!monitor.isGlobalMonitorActive());
    NotificationSpy spy;
    global->report(ModifierFlag::Control);
    clock.advance(100);
    global->report(0);
    clock.advance(100);
    global->report(ModifierFlag::Control);
    QCOMPARE(spy.count(ShellNotifications::TranscriptKeyDoubleTap), 0);
}

void TestKeyboardMonitor::applicationKeyEvents()
{
    // The real local source: key events reaching a window of ours. Alt plays Option.
    FakeScheduler clock;
    KeyboardEventMonitor monitor({new LocalModifierEventSource}, nullptr);
    QWidget w;
    w.show();
    NotificationSpy spy;
    QTest::keyPress(&w, Qt::Key_Alt);
    clock.advance(30);
    QTest::keyRelease(&w, Qt::Key_Alt);
    clock.advance(120);
    QTest::keyClick(&w, Qt::Key_A); // an ordinary key in between neither counts nor resets
    QTest::keyPress(&w, Qt::Key_Alt);
    QTest::keyRelease(&w, Qt::Key_Alt);
    QCOMPARE(spy.names(), QStringList{ShellNotifications::PanelKeyDoubleTap});

    // Shift+A twice, Ctrl+C then Ctrl+V: the letters make the presses no taps.
    spy.clear();
    for (auto [modifier, mask, letter] : {std::tuple{Qt::Key_Shift, Qt::ShiftModifier, Qt::Key_A},
                                          std::tuple{Qt::Key_Shift, Qt::ShiftModifier, Qt::Key_B},
                                          std::tuple{Qt::Key_Control, Qt::ControlModifier, Qt::Key_C},
                                          std::tuple{Qt::Key_Control, Qt::ControlModifier, Qt::Key_V}}) {
        clock.advance(100);
        QTest::keyPress(&w, modifier);
        QTest::keyClick(&w, letter, mask);
        QTest::keyRelease(&w, modifier, mask);
    }
    QCOMPARE(spy.all().size(), 0);
    QVERIFY(g_log.contains("Double tap detected for notification: PanelKeyDoubleTap from local"));

    // Super plays Command, Shift plays Function, Ctrl plays Control.
    spy.clear();
    for (Qt::Key key : {Qt::Key_Super_L, Qt::Key_Shift, Qt::Key_Control}) {
        clock.advance(500);
        QTest::keyPress(&w, key);
        QTest::keyRelease(&w, key);
        clock.advance(100);
        QTest::keyPress(&w, key);
        QTest::keyRelease(&w, key);
    }
    QCOMPARE(spy.names(), (QStringList{ShellNotifications::commandKeyDoubleTapped, WidgetsNotifications::FlowerKeyDoubleTap, ShellNotifications::TranscriptKeyDoubleTap}));
}

void TestKeyboardMonitor::keysTakenByOthersStillCount_data()
{
    // Ctrl with a key that something else takes, twice in quick succession, then bare taps.
    QTest::addColumn<QString>("taker");
    QTest::addColumn<int>("key");
    QTest::newRow("the canvas's key commands (Ctrl+Minus zooms out)") << "canvas" << int(Qt::Key_Minus);
    QTest::newRow("a shortcut") << "shortcut" << int(Qt::Key_K);
    QTest::newRow("a menu item's shortcut") << "menu" << int(Qt::Key_L);
    QTest::newRow("the focused widget's key handler") << "widget" << int(Qt::Key_J);
}

void TestKeyboardMonitor::keysTakenByOthersStillCount()
{
    QFETCH(QString, taker);
    QFETCH(int, key);
    FakeScheduler clock;
    clock.advance(1000);
    // Made before the window and its key handlers, as the program makes it.
    KeyboardEventMonitor monitor({new LocalModifierEventSource}, nullptr);

    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *menuBar = new QMenuBar;
    layout->setMenuBar(menuBar);
    QAction *item = menuBar->addMenu(QStringLiteral("Tavo"))->addAction(QStringLiteral("Logout"));
    item->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    auto *shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_K), &window);
    auto *focused = new KeyTaker(Qt::Key_J);
    layout->addWidget(focused);
    QHash<QString, int> taken;
    connect(item, &QAction::triggered, this, [&] { ++taken["menu"]; });
    connect(shortcut, &QShortcut::activated, this, [&] { ++taken["shortcut"]; });
    // The canvas's own key commands, on an application filter made after the monitor's: they
    // see each press first and take it.
    CanvasKeyHandler::Canvas canvas;
    canvas.view = [focused] { return focused; };
    canvas.contentEditorFocused = [] { return false; };
    canvas.isCreatingCategory = [] { return false; };
    canvas.zoomStep = [&](bool) { ++taken["canvas"]; };
    canvas.resetView = [] {};
    canvas.askReset = [] {};
    CanvasKeyHandler canvasKeys(canvas, nullptr);
    TestClockStamps stamps(clock);

    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    focused->setFocus();
    QWindow *handle = window.windowHandle();
    NotificationSpy spy;
    auto tapCtrl = [&](std::optional<Qt::Key> with) {
        QTest::keyPress(handle, Qt::Key_Control);
        clock.advance(20);
        if (with)
            QTest::keyClick(handle, *with, Qt::ControlModifier);
        clock.advance(20);
        QTest::keyRelease(handle, Qt::Key_Control);
        clock.advance(110);
    };
    tapCtrl(Qt::Key(key));
    tapCtrl(Qt::Key(key));
    taken["widget"] = focused->taken;
    QCOMPARE(taken.value(taker), 2);
    // Neither press was a tap: a bare one right after opens a pair, the next one closes it.
    tapCtrl(std::nullopt);
    QCOMPARE(spy.count(ShellNotifications::TranscriptKeyDoubleTap), 0);
    tapCtrl(std::nullopt);
    QCOMPARE(spy.names(), QStringList{ShellNotifications::TranscriptKeyDoubleTap});
}

void TestKeyboardMonitor::modifierHeldInAClosedWindow()
{
    // Alt goes down in a window that closes on it (Alt+F4) and another window takes the
    // keyboard: the Alt release goes elsewhere. Alt is held no longer, and was no tap: a double
    // tap of Alt in the other window opens the panel.
    FakeScheduler clock;
    clock.advance(1000);
    KeyboardEventMonitor monitor({new LocalModifierEventSource}, nullptr);
    TestClockStamps stamps(clock);
    QWidget other;
    QWidget closing;
    other.show();
    closing.show();
    closing.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&closing));
    NotificationSpy spy;
    QTest::keyPress(closing.windowHandle(), Qt::Key_Alt);
    clock.advance(20);
    closing.close();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    clock.advance(500);
    for (int tap = 0; tap < 2; ++tap) {
        QTest::keyPress(other.windowHandle(), Qt::Key_Alt);
        clock.advance(40);
        QTest::keyRelease(other.windowHandle(), Qt::Key_Alt, Qt::AltModifier);
        clock.advance(110);
    }
    QCOMPARE(spy.names(), QStringList{ShellNotifications::PanelKeyDoubleTap});
}

void TestKeyboardMonitor::destroyedMonitorPostsNothing()
{
    FakeScheduler clock;
    auto monitor = std::make_unique<KeyboardEventMonitor>(std::vector<ModifierEventSource *>{new LocalModifierEventSource}, nullptr);
    monitor.reset();
    QWidget w;
    w.show();
    NotificationSpy spy;
    QTest::keyClick(&w, Qt::Key_Alt);
    clock.advance(100);
    QTest::keyClick(&w, Qt::Key_Alt);
    QCOMPARE(spy.all().size(), 0);
}

TAVO_TEST_MAIN(TestKeyboardMonitor)
#include "tst_keyboardmonitor.moc"
