/*
 * Tests CanvasWindowManager with a recording controller and a fake coordinator on a FakeScheduler
 * clock. makeManager gives the manager two factories: one makes a ModelContext over a store shared
 * by all managers of this test object and counts its calls, the other makes a FakeCanvasController
 * and keeps a raw pointer to it in m_controller. The tests follow the window through construction,
 * show, full screen, hide, minimise, close and cleanup, checking the notifications posted, the
 * usage events recorded and the calls the manager makes on the controller, then zoom clamping and
 * the toolbar actions.
 */
#include "FakeCanvasCoordinator.h"
#include "FakeScheduler.h"
#include "ModelTestSupport.h"
#include "NotificationSpy.h"
#include "TestMain.h"
#include "WindowSystemKeys.h"
#include "WindowFakes.h"
#include "windows/CanvasWindowManager.h"
#include "windows/Notifications.h"

#include <QAction>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QMenu>
#include <QWidget>

// A controller that records what the window asks of it.
class FakeCanvasController : public CanvasControllerInterface {
public:
    // The canvas is a child of the view, so deleting the view deletes it too.
    FakeCanvasController()
        : m_view(new QWidget)
        , m_canvas(new QWidget(m_view))
    {
    }
    // The manager puts the view inside its window, so the window may delete it first; the QPointer
    // is then null and the delete does nothing.
    ~FakeCanvasController() override { delete m_view; }
    QWidget *view() override { return m_view; }
    QWidget *canvasView() override { return m_canvas; }
    // Each call is recorded with its context and coordinator, so the tests can count setups and
    // compare the contexts.
    void setup(std::shared_ptr<ModelContext> context, CanvasCoordinator *coordinator) override
    {
        setups.append({context, coordinator});
    }
    qreal scale() const override { return m_scale; }
    void setScale(qreal s) override { m_scale = s; }
    void setIsFullscreen(bool f) override { fullscreen = f; }
    void updateZoomLevelLabel() override { calls << QStringLiteral("label"); }
    // Both scales go into the record, so zoomClamps can check the old and new values passed.
    void adjustOffsetForZoom(qreal o, qreal n) override { calls << QStringLiteral("offset %1 %2").arg(o).arg(n); }
    void applyTransform() override { calls << QStringLiteral("transform"); }
    void resetView() override { calls << QStringLiteral("reset"); }
    QMenu *makeAddComponentMenu() override { return nullptr; }
    void showAddComponentMenu(QMenu *) override { calls << QStringLiteral("menu"); }

    struct Setup {
        std::shared_ptr<ModelContext> context;
        CanvasCoordinator *coordinator;
    };
    QList<Setup> setups;
    QStringList calls;
    bool fullscreen = false;
    // Public so zoomClamps can set the starting scale without going through setScale.
    qreal m_scale = 0.75;

private:
    QPointer<QWidget> m_view;
    QPointer<QWidget> m_canvas;
};

class TestCanvasWindow : public QObject {
    Q_OBJECT

    FakeCanvasController *m_controller = nullptr;
    int m_contexts = 0;
    std::unique_ptr<ModelContainer> m_store; // the contexts' store, made with the first manager

    std::unique_ptr<CanvasWindowManager> makeManager()
    {
        // Reset per manager, so the count covers only the contexts this manager asked for.
        m_contexts = 0;
        if (!m_store)
            m_store = makeMemoryStore();
        return std::make_unique<CanvasWindowManager>(
            [this] {
                ++m_contexts;
                return std::make_shared<ModelContext>(m_store.get());
            },
            [this] {
                auto c = std::make_unique<FakeCanvasController>();
                // Points at the newest controller; the manager owns it through the returned
                // unique_ptr, so it is valid only while that manager lives.
                m_controller = c.get();
                return c;
            });
    }

private Q_SLOTS:
    void buildsItsWindowAndSetsUpTheController()
    {
        FakeScheduler clock;
        auto canvas = makeManager();
        QVERIFY(canvas->window());
        QCOMPARE(canvas->window()->windowTitle(), QStringLiteral("Orlune Canvas"));
        // The minimum is 1300 by 760 and the initial width is at least that.
        QCOMPARE(canvas->window()->minimumSize(), QSize(1300, 760));
        QVERIFY(canvas->window()->width() >= 1300);
        QCOMPARE(m_controller->view()->parentWidget(), canvas->window());
        QVERIFY(m_controller->setups.isEmpty());

        FakeCanvasCoordinator coordinator;
        clock.runPending(); // the model context arrives on the next turn
        QCOMPARE(m_controller->setups.size(), 1);
        QVERIFY(m_controller->setups[0].context);
        // The first setup comes before any coordinator is set, so it carries null.
        QCOMPARE(m_controller->setups[0].coordinator, nullptr);
        canvas->setCoordinator(&coordinator);
        clock.runPending();
        QCOMPARE(m_controller->setups.size(), 2);
        QCOMPARE(m_controller->setups[1].coordinator, &coordinator);
        // Setting a coordinator makes a fresh context instead of reusing the first, so two
        // contexts were made in all.
        QVERIFY(m_controller->setups[1].context != m_controller->setups[0].context);
        QCOMPARE(m_contexts, 2);
    }

    void showGoesFullScreenAndHideLeavesIt()
    {
        FakeScheduler clock;
        NotificationSpy spy;
        auto canvas = makeManager();
        clock.runPending();
        canvas->show();
        // WillAppear is posted synchronously by show.
        QCOMPARE(spy.count(WindowsNotifications::EnhancedCanvasViewWillAppear), 1);
        QVERIFY(canvas->window()->isVisible());
        // Full screen from the start: never shown windowed first.
        QVERIFY(canvas->window()->isFullScreen());
        // In once faded in.
        clock.advance(299);
        QCOMPARE(spy.count(WindowsNotifications::EnhancedCanvasViewDidAppear), 0);
        clock.advance(1);
        // DidAppear comes exactly at 300 ms, the end of the fade-in.
        QCOMPARE(spy.count(WindowsNotifications::EnhancedCanvasViewDidAppear), 1);
        clock.advance(200);
        QVERIFY(canvas->window()->isFullScreen());
        QVERIFY(m_controller->fullscreen);
        // By 500 ms the controller has been told of full screen and the notification has been
        // posted once.
        QCOMPARE(spy.count(WindowsNotifications::canvasWindowDidEnterFullScreen), 1);
        // The canvas view fills the controller's view.
        QCOMPARE(m_controller->canvasView()->geometry(), m_controller->view()->rect());

        // Shown again while visible: no fade, no full-screen change.
        canvas->show();
        // WillAppear is posted on every show, even one that finds the window visible.
        QCOMPARE(spy.count(WindowsNotifications::EnhancedCanvasViewWillAppear), 2);
        QVERIFY(!canvas->isAnimating());
        clock.advance(300);
        QCOMPARE(spy.count(WindowsNotifications::EnhancedCanvasViewDidAppear), 1);

        canvas->hide();
        // Full screen is left at once on hide, before any fade.
        QVERIFY(!canvas->window()->isFullScreen());
        QVERIFY(!m_controller->fullscreen);
        clock.advance(299);
        QVERIFY(!canvas->isAnimating());
        QCOMPARE(spy.count(WindowsNotifications::EnhancedCanvasViewDidDisappear), 0);
        clock.advance(1);
        // The fade-out starts 300 ms after hide: idle at 299, animating at 300, the moment
        // DidDisappear is posted.
        QVERIFY(canvas->isAnimating());
        QCOMPARE(spy.count(WindowsNotifications::EnhancedCanvasViewDidDisappear), 1);
        clock.advance(300);
        // The fade that started at 300 ms ends at 600 and hides the window.
        QVERIFY(!canvas->window()->isVisible());

        // Hiding a hidden window still says so, 0.3 s later.
        canvas->hide();
        clock.advance(300);
        QCOMPARE(spy.count(WindowsNotifications::EnhancedCanvasViewDidDisappear), 2);
        // The full-screen notification stays at one across the whole sequence.
        QCOMPARE(spy.count(WindowsNotifications::canvasWindowDidEnterFullScreen), 1);
    }

    // In front means seen: shown in full screen while the application is active. Escape
    // minimises the canvas and leaves its full-screen state set; minimised, it is not in front.
    // Keys typed right after the canvas was shown, before the window system hands it the
    // keyboard, reached the window that had it (the sign-in window): the task's first letters
    // went there. They reach the canvas's focus widget, in the order typed.
    void keysTypedBeforeTheCanvasHasTheFocusReachIt()
    {
        FakeScheduler clock;
        auto canvas = makeManager();
        clock.runPending();
        QWidget signIn;
        auto *code = new QLineEdit(&signIn);
        signIn.show();
        signIn.activateWindow();
        // Waits for real activation, so the sign-in window holds the keyboard when the canvas is
        // shown.
        QVERIFY(QTest::qWaitForWindowActive(&signIn));
        code->setFocus();
        // The bar lives in the controller's view and takes the focus there, so it is the canvas's
        // focus widget.
        auto *bar = new QLineEdit(m_controller->view());
        bar->setFocus();
        canvas->show();
        // The activation has not come yet: the keys still reach the sign-in window.
        QCOMPARE(QGuiApplication::focusWindow(), signIn.windowHandle());
        // Delivered to the sign-in window's handle, as the window system would send them while it
        // still has the focus.
        WindowSystemKeys::type(signIn.windowHandle(), Qt::Key_F, QStringLiteral("F"));
        WindowSystemKeys::type(signIn.windowHandle(), Qt::Key_I, QStringLiteral("i"));
        QVERIFY(code->text().isEmpty());
        QCOMPARE(bar->text(), QStringLiteral("Fi"));
    }

    void minimisedCanvasIsNotInFront()
    {
        FakeScheduler clock;
        auto canvas = makeManager();
        clock.runPending();
        // Never shown yet, so not in front.
        QVERIFY(!canvas->isInFront());
        canvas->show();
        clock.advance(500);
        QVERIFY(canvas->window()->isFullScreen());
        canvas->window()->activateWindow();
        // Application activation arrives asynchronously, so QTRY waits for it.
        QTRY_COMPARE(QGuiApplication::applicationState(), Qt::ApplicationActive);
        QVERIFY(canvas->isInFront());
        canvas->window()->showMinimized();
        // Minimising keeps the full-screen and visible flags, so isInFront cannot rely on them
        // alone.
        QVERIFY(canvas->window()->isFullScreen());
        QVERIFY(canvas->window()->isVisible());
        QVERIFY(!canvas->isInFront());
        canvas->window()->showFullScreen();
        QVERIFY(canvas->isInFront());
        canvas->hide();
        clock.advance(1000);
        // After the hide's delay and fade-out the window is hidden and no longer in front.
        QVERIFY(!canvas->isInFront());
    }

    // Escape minimises the canvas; every road that shows it again (the panel's buttons, the
    // flower's, the status menu, a second launch) comes through show(), which brings it back
    // full screen and in front, without a fade or a second full-screen switch.
    void showBringsAMinimisedCanvasBack()
    {
        FakeScheduler clock;
        NotificationSpy spy;
        auto canvas = makeManager();
        clock.runPending();
        canvas->show();
        clock.advance(500);
        canvas->window()->showMinimized();
        QVERIFY(canvas->window()->isMinimized());
        canvas->show();
        QVERIFY(!canvas->window()->isMinimized());
        QVERIFY(canvas->window()->isFullScreen());
        // Restoring a minimised canvas starts no fade.
        QVERIFY(!canvas->isAnimating());
        QTRY_VERIFY(canvas->window()->isActiveWindow());
        // Each show posts WillAppear, but the full-screen switch happened only once.
        QCOMPARE(spy.count(WindowsNotifications::EnhancedCanvasViewWillAppear), 2);
        QCOMPARE(spy.count(WindowsNotifications::canvasWindowDidEnterFullScreen), 1);
        // Activation arrives asynchronously, so QTRY waits for it.
        QTRY_VERIFY(canvas->isInFront());
    }

    void showSoonAfterHideEndsShown()
    {
        FakeScheduler clock;
        auto canvas = makeManager();
        canvas->show();
        clock.advance(1000);
        canvas->hide();
        clock.advance(100);
        // Hide at 1000 ms and show at 1100, before the fade-out would start at 1300.
        canvas->show(); // before the delayed hide step
        clock.advance(2000);
        QVERIFY(canvas->window()->isVisible());
        QCOMPARE(canvas->window()->windowOpacity(), 1.0);

        canvas->hide();
        // Hidden at 3100 ms; by 3500 the fade-out started at 3400 is running.
        clock.advance(400); // now fading out
        QVERIFY(canvas->isAnimating());
        canvas->show();
        clock.advance(2000);
        QVERIFY(canvas->window()->isVisible());
        // A show during the fade-out ends visible and back in full screen.
        QVERIFY(canvas->window()->isFullScreen());
    }

    void hideBeforeTheFullScreenSwitchCancelsIt()
    {
        FakeScheduler clock;
        auto canvas = makeManager();
        canvas->show();
        clock.advance(100);
        canvas->hide();
        clock.advance(2000);
        QVERIFY(!canvas->window()->isVisible());
        // Hidden at 100 ms, long before the 500 ms mark where showGoesFullScreenAndHideLeavesIt
        // sees the full-screen notification.
        QVERIFY(!canvas->window()->isFullScreen());
    }

    void zoomClamps_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<bool>("in");
        QTest::addColumn<double>("result");
        // Zooming in multiplies by 1.1: 0.75 × 1.1 = 0.825.
        QTest::newRow("in from 0.75") << 0.75 << true << 0.825;
        QTest::newRow("in at the top") << 1.0 << true << 1.0;
        // 0.95 × 1.1 = 1.045 is above the 1.0 ceiling, so the result is 1.0.
        QTest::newRow("in near the top") << 0.95 << true << 1.0;
        QTest::newRow("out from 0.75") << 0.75 << false << 0.75 / 1.1;
        QTest::newRow("out at the bottom") << 0.2 << false << 0.2;
        // 0.21 / 1.1 ≈ 0.191 is below the 0.2 floor, so the result is 0.2.
        QTest::newRow("out near the bottom") << 0.21 << false << 0.2;
    }
    void zoomClamps()
    {
        QFETCH(double, start);
        QFETCH(bool, in);
        QFETCH(double, result);
        FakeScheduler clock;
        auto canvas = makeManager();
        // Set directly, so the only controller calls recorded are the zoom's.
        m_controller->m_scale = start;
        in ? canvas->zoomIn() : canvas->zoomOut();
        // An absolute tolerance, because 0.75 × 1.1 and 0.75 / 1.1 are not exact in binary.
        QVERIFY(qAbs(m_controller->scale() - result) < 1e-12);
        // The three updates run in order, also when the scale stays.
        QCOMPARE(m_controller->calls.size(), 3);
        QCOMPARE(m_controller->calls[0], QStringLiteral("label"));
        // The old scale, then the new one; at a limit both numbers are the same.
        QCOMPARE(m_controller->calls[1], QStringLiteral("offset %1 %2").arg(start).arg(m_controller->scale()));
        QCOMPARE(m_controller->calls[2], QStringLiteral("transform"));
    }

    void closeButtonHidesAndTheWindowSurvives()
    {
        FakeScheduler clock;
        RecordingUsageEvents usage;
        auto canvas = makeManager();
        canvas->show();
        clock.advance(1000);
        QPointer<QWidget> w = canvas->window();
        // Closing the window acts as the close button: it records one usage event naming the
        // action and its source.
        w->close();
        QCOMPARE(usage.events().size(), 1);
        QCOMPARE(usage.events()[0].event, QStringLiteral("canvas_interaction"));
        QCOMPARE(usage.events()[0].properties.value("action").toString(), QStringLiteral("close"));
        QCOMPARE(usage.events()[0].properties.value("source").toString(), QStringLiteral("close_button"));
        clock.advance(1000);
        // The window survives the close and is only hidden.
        QVERIFY(w);
        QVERIFY(!w->isVisible());
        canvas->show();
        clock.advance(300);
        // The same widget comes back on the next show.
        QVERIFY(w->isVisible());
    }

    void cleanupAndRebuild()
    {
        FakeScheduler clock;
        NotificationSpy spy;
        RecordingUsageEvents usage;
        auto canvas = makeManager();
        canvas->show();
        clock.advance(1000);
        canvas->cleanup();
        // cleanup destroys the window at once.
        QVERIFY(!canvas->window());
        clock.advance(1000);
        // cleanup posts DidDisappear once, although no hide was asked for.
        QCOMPARE(spy.count(WindowsNotifications::EnhancedCanvasViewDidDisappear), 1);
        QVERIFY(usage.events().isEmpty()); // no "close" of a button nobody pressed
        canvas->show();
        // show rebuilds a window after cleanup.
        QVERIFY(canvas->window());
        clock.advance(1000);
        QVERIFY(canvas->window()->isVisible());
    }

    void toolbarVocabulary()
    {
        FakeScheduler clock;
        auto canvas = makeManager();
        // Eight default identifiers.
        QCOMPARE(CanvasWindowManager::toolbarDefaultItemIdentifiers().size(), 8);
        QCOMPARE(CanvasWindowManager::toolbarAllowedItemIdentifiers().first(), QStringLiteral("add.component"));
        QObject owner;
        // toolbarItem builds a QAction with the given owner for a known identifier and returns
        // null for an unknown one.
        QAction *zoomIn = canvas->toolbarItem(QStringLiteral("zoom.in"), &owner);
        QVERIFY(zoomIn);
        QCOMPARE(zoomIn->text(), QStringLiteral("Zoom In"));
        QCOMPARE(zoomIn->toolTip(), QStringLiteral("Zoom In Canvas"));
        zoomIn->trigger();
        // Triggering zoom in runs the zoom's update sequence, whose first call is the label.
        QCOMPARE(m_controller->calls.first(), QStringLiteral("label"));
        QVERIFY(canvas->toolbarItem(QStringLiteral("zoom.level"), &owner));
        QVERIFY(!canvas->toolbarItem(QStringLiteral("nope"), &owner));
    }
};

TAVO_TEST_MAIN(TestCanvasWindow)
#include "tst_canvas_window.moc"
