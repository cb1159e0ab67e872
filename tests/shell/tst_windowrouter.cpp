// The window and hot-key routing on its own: the routed notifications and their observers.
#include "CoordinatorFixture.h"
#include "FakeScheduler.h"
#include "NotificationSpy.h"
#include "TestMain.h"
#include "chat/Notifications.h"
#include "shell/Notifications.h"
#include "widgets/Notifications.h"
#include "windows/Notifications.h"

namespace {
// The router alone, over the fixture's recorder, recorded analytics and recording windows.
struct RouterFixture : CoordinatorFixture {
    // Receives each text the router hands to the callback given in make().
    QString transcriptText;
    std::unique_ptr<WindowRouter> router;

    // Destroys the router here, while every fixture member it was handed is still alive.
    ~RouterFixture() { router.reset(); }
    // Builds every window from the fixture's recording factory, so calls show up in windows.log.
    // The transcript window is made only when the router asks for it.
    WindowRouter &make()
    {
        WindowRouter::Windows w;
        w.store = windows.makeStore(&container);
        w.flower = windows.makeFlower(&audio);
        w.panel = windows.makePanel(&container);
        w.canvas = windows.makeCanvas(&container);
        w.makeTranscript = [this] { return windows.makeTranscript(nullptr, &audio, &container); };
        // The callback captures this, so the fixture must outlive the router. The destructor
        // ensures that.
        router = std::make_unique<WindowRouter>(std::move(w), &audio, [this](const QString &text) { transcriptText = text; });
        return *router;
    }
};
}

class TestWindowRouter : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void routedNotifications_data();
    void routedNotifications();
    void observersAreRegisteredOnce();
};

// Each row gives a notification, the window call it must cause, and the analytics event and
// "source" property it must record.
void TestWindowRouter::routedNotifications_data()
{
    QTest::addColumn<QString>("notification");
    QTest::addColumn<QString>("windowCall");
    QTest::addColumn<QString>("event");
    QTest::addColumn<QString>("source");
    // The panel the Control double tap opens is typed into at once: it opens as the tap is
    // posted, not on a later turn that the keys typed right after it come before.
    QTest::addColumn<bool>("atOnce");
    // The Option double tap counts as keyboard ("kb"), like the other double taps.
    QTest::newRow("Option double tap") << ShellNotifications::PanelKeyDoubleTap << "panel.show" << "panel_interaction" << "kb" << false;
    // Only this row has atOnce true.
    QTest::newRow("Control double tap") << ShellNotifications::TranscriptKeyDoubleTap << "transcript.show" << "transcription_interaction" << "kb" << true;
    QTest::newRow("fn double tap") << WidgetsNotifications::FlowerKeyDoubleTap << "flower.showFlowerWindow" << "voice_recording" << "kb" << false;
    // The canvas-driven panel toggle is recorded as "auto", while the plain toggle is recorded as
    // "panel".
    QTest::newRow("panel for canvas") << WindowsNotifications::togglePanelVisibilityForCanvas << "panel.show" << "panel_interaction" << "auto" << false;
    QTest::newRow("panel toggle") << WindowsNotifications::togglePanelVisibility << "panel.show" << "panel_interaction" << "panel" << false;
    QTest::newRow("show floating panel") << ShellNotifications::showFloatingPanel << "panel.show" << "panel_interaction" << "auto" << false;
    QTest::newRow("transcript from flower") << WindowsNotifications::toggleTranscriptWindowFromFlower << "transcript.show" << "transcription_interaction" << "flower" << false;
    QTest::newRow("transcript from panel") << WindowsNotifications::toggleTranscriptWindow << "transcript.show" << "transcription_interaction" << "panel" << false;
    QTest::newRow("canvas toggle") << WindowsNotifications::toggleCanvasWindow << "canvas.show" << "canvas_interaction" << "panel" << false;
    QTest::newRow("canvas from panel") << WindowsNotifications::showCanvasWindowFromPanel << "canvas.show" << "canvas_interaction" << "panel" << false;
    QTest::newRow("canvas from flower") << WindowsNotifications::showCanvasWindow << "canvas.show" << "canvas_interaction" << "flower" << false;
}

// Posts one notification to a freshly set-up router, then checks the window call, one analytics
// event and its source.
void TestWindowRouter::routedNotifications()
{
    QFETCH(QString, notification);
    QFETCH(QString, windowCall);
    QFETCH(QString, event);
    QFETCH(QString, source);
    QFETCH(bool, atOnce);
    FakeScheduler clock;
    RouterFixture f;
    WindowRouter &router = f.make();
    router.setupNotificationObservers();
    // setupNotificationObservers registers 16 observers for this router.
    QCOMPARE(router.notificationObservers().size(), 16);
    // Drops the calls made while building the windows, so only calls caused by the post are
    // counted.
    f.windows.log.calls.clear();
    NotificationSpy spy;
    NotificationCenter::defaultCenter().post(notification);
    // Right after the post, only the Control double tap has reached the window. The others wait
    // for the scheduler.
    QCOMPARE(f.windows.log.calls.contains(windowCall), atOnce); // else the work runs after the post returns
    // 100 ms is enough to run every deferred route in these rows.
    clock.advance(100);
    QVERIFY2(f.windows.log.calls.contains(windowCall), qPrintable(f.windows.log.calls.join(',')));
    QCOMPARE(f.analytics.count(event), 1);
    QCOMPARE(f.analytics.lastProperties(event).value("source").toString(), source);
    // The fn double tap also posts startFlowerRecording, exactly once.
    if (notification == WidgetsNotifications::FlowerKeyDoubleTap)
        QCOMPARE(spy.count(WindowsNotifications::startFlowerRecording), 1);
}

// A second setupNotificationObservers adds nothing: one observer per notification, so one post
// gives one panel call.
void TestWindowRouter::observersAreRegisteredOnce()
{
    FakeScheduler clock;
    RouterFixture f;
    WindowRouter &router = f.make();
    router.setupNotificationObservers();
    router.setupNotificationObservers();
    QCOMPARE(NotificationCenter::defaultCenter().observerCount(ShellNotifications::PanelKeyDoubleTap), 1);
    NotificationCenter::defaultCenter().post(ShellNotifications::PanelKeyDoubleTap);
    // Runs the deferred show without advancing the clock.
    clock.runPending();
    QCOMPARE(f.windows.log.calls.filter("panel.").size(), 1);
    // The second double tap closes it again and, with no canvas, resets the microphone mode.
    NotificationSpy spy;
    NotificationCenter::defaultCenter().post(ShellNotifications::PanelKeyDoubleTap);
    clock.advance(10);
    QVERIFY(f.windows.log.calls.contains("panel.baseHide"));
    QCOMPARE(f.analytics.lastProperties("panel_interaction").value("action").toString(), QString("close"));
    QCOMPARE(spy.count(ChatNotifications::resetMicrophoneMode), 1);
    // Tearing the windows down also removes the router's observers.
    router.teardownWindows();
    QCOMPARE(NotificationCenter::defaultCenter().observerCount(ShellNotifications::PanelKeyDoubleTap), 0);
}

TAVO_TEST_MAIN(TestWindowRouter)
#include "tst_windowrouter.moc"
