/*
 * Drives BaseWindowManager's fades on a FakeScheduler clock through a subclass that builds its
 * window at construction and counts the show, hide and positionWindow calls the base dispatches.
 * The tests expect a 300 ms fade each way, a request made during a fade to be held as the pending
 * visibility and replayed through the virtual show() or hide() when the fade ends, a request
 * matching the current state to start nothing, and cleanup() to drop the window, the fade and the
 * pending request so that a late fade end changes nothing. Each test makes its clock before the
 * manager, and only clock.advance moves a fade on.
 */
#include "FakeScheduler.h"
#include "TestMain.h"
#include "widgets/BaseWindowManager.h"

// A manager whose window exists from the start, counting the calls the base dispatches.
class CountingManager : public BaseWindowManager {
public:
    CountingManager() { buildWindow(); }
    // Runs the base's teardown of the window; releaseDuringAFade destroys the manager in the
    // middle of a fade and expects nothing to run afterwards.
    ~CountingManager() override { cleanup(); }
    void buildWindow()
    {
        auto *w = new QWidget;
        w->resize(100, 80);
        // The base takes this widget; releaseDuringAFade expects it to be gone once deferred
        // deletions are processed after the manager is destroyed.
        setWindow(w);
    }
    void show() override
    {
        // Counted before delegating, so replayed calls that come back through this override are
        // counted too.
        ++shows;
        BaseWindowManager::show();
    }
    void hide() override
    {
        ++hides;
        BaseWindowManager::hide();
    }
    // Only counts, so the tests can check that a fade-in positions the window once and an idle
    // show does not.
    void positionWindow() override { ++positions; }
    int shows = 0, hides = 0, positions = 0;
};

class TestBaseWindowManager : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fadesInAndOut()
    {
        FakeScheduler clock;
        CountingManager m;
        m.show();
        QVERIFY(m.isAnimating());
        QVERIFY(m.window()->isVisible());
        QCOMPARE(m.positions, 1);
        // Visible at once but fully transparent: the fade-in starts from opacity 0.
        QCOMPARE(m.window()->windowOpacity(), 0.0);
        clock.advance(150);
        // 150 of the 300 ms is halfway; the open range 0.3 to 0.7 leaves room for an eased curve.
        QVERIFY(m.window()->windowOpacity() > 0.3 && m.window()->windowOpacity() < 0.7);
        clock.advance(150);
        QVERIFY(!m.isAnimating());
        QCOMPARE(m.window()->windowOpacity(), 1.0);

        m.hide();
        QVERIFY(m.isAnimating());
        // A fade-out keeps the window visible; it is hidden only when the opacity reaches 0.
        QVERIFY(m.window()->isVisible());
        clock.advance(300);
        QVERIFY(!m.isAnimating());
        QVERIFY(!m.window()->isVisible());
        QCOMPARE(m.window()->windowOpacity(), 0.0);
    }

    void requestsDuringAFade_data()
    {
        QTest::addColumn<bool>("startShown");
        QTest::addColumn<QString>("during"); // s = show, h = hide, in order
        QTest::addColumn<bool>("endsShown");
        QTest::addColumn<int>("extraShows"); // show() calls replayed
        QTest::newRow("hide during fade-in ends hidden") << false << "h" << false << 0;
        // For "hs" the hide becomes pending and the show then replaces it; when the fade ends the
        // pending show is replayed, which is the one extra show() call.
        QTest::newRow("hide then show during fade-in ends shown") << false << "hs" << true << 1;
        QTest::newRow("show during fade-out fades in again") << true << "s" << true << 1;
        QTest::newRow("show then hide during fade-out ends hidden") << true << "sh" << false << 0;
    }
    void requestsDuringAFade()
    {
        QFETCH(bool, startShown);
        QFETCH(QString, during);
        QFETCH(bool, endsShown);
        QFETCH(int, extraShows);
        FakeScheduler clock;
        CountingManager m;
        if (startShown) {
            m.show();
            clock.advance(300);
            m.hide();
        } else {
            m.show();
        }
        const int showsBefore = m.shows;
        for (QChar c : during) {
            if (c == u's')
                m.show();
            else
                m.hide();
        }
        // Only the last request is held: "hs" leaves true and "sh" leaves false.
        QCOMPARE(m.pendingVisibilityState(), std::optional<bool>(during.endsWith(u's')));
        clock.advance(2000);
        QVERIFY(!m.isAnimating());
        QVERIFY(!m.pendingVisibilityState());
        QCOMPARE(m.window()->isVisible(), endsShown);
        QCOMPARE(m.window()->windowOpacity(), endsShown ? 1.0 : 0.0);
        // The replay goes through the virtual show(): an override's steps run again.
        QCOMPARE(m.shows - showsBefore - int(during.count(u's')), extraShows);
    }

    // A shown window that was minimised (by the user or the window manager) comes back on
    // show, in the other states it had, without a fade.
    void showBringsAMinimisedWindowBack()
    {
        FakeScheduler clock;
        CountingManager m;
        m.show();
        clock.advance(300);
        // Maximised and minimised together, so the test can see that show clears only the
        // minimised flag.
        m.window()->setWindowState(Qt::WindowMaximized | Qt::WindowMinimized);
        QVERIFY(m.window()->isMinimized());
        m.show();
        QVERIFY(!m.window()->isMinimized());
        QVERIFY(m.window()->isMaximized());
        QVERIFY(!m.isAnimating());
        QCOMPARE(m.window()->windowOpacity(), 1.0);
    }

    void idleRequestsLeaveTheQueueAlone()
    {
        FakeScheduler clock;
        CountingManager m;
        m.hide(); // hidden already
        QVERIFY(!m.isAnimating());
        m.show();
        clock.advance(300);
        // At 300 ms the fade is over and the window is visible, so this show starts no fade and
        // does not position again.
        m.show(); // visible already
        QVERIFY(!m.isAnimating());
        QCOMPARE(m.positions, 1);
    }

    void noWindowNoEffect()
    {
        FakeScheduler clock;
        CountingManager m;
        // With the window gone, show must not start a fade, queue a request or call
        // positionWindow.
        m.cleanup();
        QVERIFY(!m.window());
        m.show();
        QVERIFY(!m.isAnimating());
        QVERIFY(!m.pendingVisibilityState());
        QCOMPARE(m.positions, 0);
    }

    void lateCompletionAfterCleanupDoesNothing()
    {
        FakeScheduler clock;
        CountingManager m;
        m.show();
        clock.advance(100);
        // 100 ms into the fade-in, so this hide is held as pending.
        m.hide(); // queued
        m.cleanup();
        QVERIFY(!m.window());
        QVERIFY(!m.isAnimating());
        QVERIFY(!m.pendingVisibilityState());

        // A new window and a new fade start before the old fade would have ended.
        m.buildWindow();
        m.show();
        QPointer<QWidget> fresh = m.window();
        const int hidesBefore = m.hides;
        // The new fade started at 100 ms and ends at 400; the old one would have ended at 300, so
        // at 350 the new fade must still be running.
        clock.advance(250); // the old fade's end passes here
        QVERIFY(m.isAnimating());
        QVERIFY(fresh->isVisible());
        clock.advance(50);
        QVERIFY(!m.isAnimating());
        QVERIFY(fresh->isVisible());
        QCOMPARE(fresh->windowOpacity(), 1.0);
        // The hide queued before cleanup is never replayed.
        QCOMPARE(m.hides, hidesBefore);
    }

    void releaseDuringAFade()
    {
        FakeScheduler clock;
        QPointer<QWidget> window;
        {
            CountingManager m;
            m.show();
            window = m.window();
            clock.advance(100);
        }
        clock.advance(1000); // nothing runs on the released manager
        // The window goes by deferred deletion, so posted DeferredDelete events must be processed
        // before the QPointer can be null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!window);
    }
};

TAVO_TEST_MAIN(TestBaseWindowManager)
#include "tst_base_window_manager.moc"
