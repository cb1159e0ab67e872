/*
 * Drives an overlay widget on virtual time. Each slot builds its own Fixture, whose overlay wraps
 * a push button as content and counts calls of its close callback. The slot then clicks, presses
 * keys or advances the fake clock, and reads the panel's geometry, scale and opacity and the close
 * count. closePaths is table-driven: its how string picks the gesture and its closes column the
 * expected count.
 */
#include "FakeScheduler.h"
#include "TestMain.h"
#include "store/AppStoreOverlayView.h"
#include "theme/CircleButton.h"

#include <QKeyEvent>
#include <QPushButton>

// The overlay container over a plain content view: its three ways of asking to close (the
// close button, a click beside the panel, Escape with its auto-repeats), clicks inside the
// panel, other keys, and the panel's entrance.
class StoreOverlayTest : public QObject {
    Q_OBJECT

    struct Fixture {
        // Declared first, so it is built before the overlay and outlives it; advancing it is what
        // moves the panel's entrance along.
        FakeScheduler clock;
        // Parent of the overlay; destroying it takes the overlay, and the content now inside the
        // panel, with it.
        QWidget host;
        QPushButton *content = new QPushButton(QStringLiteral("content"));
        int closes = 0;
        // The callback captures this, so a Fixture must stay where it was built; each slot makes
        // one as a local and never copies it.
        AppStoreOverlayView *overlay = new AppStoreOverlayView(content, [this] { ++closes; }, &host);
        Fixture()
        {
            // Content that takes all the space offered.
            content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
            // The expected geometries follow from this size: the panel is 1000 - 2*40 = 920 wide
            // and 700 - 64 - 40 = 596 high, and the 24-wide close button sits at (1000 - 24) / 2 =
            // 488.
            host.resize(1000, 700);
            overlay->setGeometry(host.rect());
            host.show();
        }
    };

    static bool sendKey(QWidget *to, Qt::Key key, bool autoRepeat)
    {
        // A new event starts out accepted and QWidget's default key handling ignores it, so the
        // result tells whether the receiver kept the key.
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, QString(), autoRepeat);
        QCoreApplication::sendEvent(to, &event);
        return event.isAccepted();
    }

private Q_SLOTS:
    void layoutAndEntrance()
    {
        Fixture f;
        QCOMPARE(f.overlay->panel()->geometry(), QRect(40, 64, 920, 596));
        QCOMPARE(f.overlay->closeButton()->geometry(), QRect(488, 20, 24, 24));
        QCOMPARE(f.overlay->closeButton()->buttonImage(), QStringLiteral("btn_close"));
        QCOMPARE(f.content->parentWidget(), f.overlay->panel());
        QCOMPARE(f.content->geometry(), f.overlay->panel()->rect());

        // Before the entrance ends the panel is small and clear; the button shows already.
        QVERIFY(f.overlay->isPanelVisible());
        QCOMPARE(f.overlay->panelScale(), AppStoreOverlayView::hiddenScale);
        QCOMPARE(f.overlay->panelOpacity(), 0.0);
        QVERIFY(f.overlay->closeButton()->isVisible());
        f.clock.advance(AppStoreOverlayView::entranceMs / 2);
        QVERIFY(f.overlay->panelOpacity() > 0.5 && f.overlay->panelOpacity() < 1.0);
        QVERIFY(f.overlay->panelScale() > AppStoreOverlayView::hiddenScale && f.overlay->panelScale() < 1.0);
        // A second full entranceMs lands well past the end, so the checks do not rest on the exact
        // last tick.
        f.clock.advance(AppStoreOverlayView::entranceMs);
        QCOMPARE(f.overlay->panelScale(), 1.0);
        QCOMPARE(f.overlay->panelOpacity(), 1.0);
        QVERIFY(!f.overlay->panel()->graphicsEffect());
        QCOMPARE(f.closes, 0);
    }

    void closePaths_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("closes");
        QTest::newRow("close button") << "button" << 1;
        QTest::newRow("backdrop corner") << "click:5,5" << 1;
        // x 20 lies in the 40-wide gap left of the panel.
        QTest::newRow("panel's side margin") << "click:20,300" << 1;
        // y 680 is below the panel, which ends at 64 + 596 = 660.
        QTest::newRow("panel's bottom margin") << "click:500,680" << 1;
        // y 30 is above the panel's top at 64, and x 100 is far left of the close button's 488 to
        // 511.
        QTest::newRow("empty part of the close row") << "click:100,30" << 1;
        QTest::newRow("inside the panel") << "panel" << 0;
        QTest::newRow("the content's own control") << "content" << 0;
        QTest::newRow("escape") << "escape" << 1;
        // Each auto-repeat counts as another close request, so one press and two repeats give 3.
        QTest::newRow("escape held: down and two repeats") << "escape+repeats" << 3;
    }
    void closePaths()
    {
        QFETCH(QString, how);
        QFETCH(int, closes);
        Fixture f;
        f.clock.advance(AppStoreOverlayView::entranceMs);
        if (how == "button") {
            QTest::mouseClick(f.overlay->closeButton(), Qt::LeftButton, {}, f.overlay->closeButton()->rect().center());
        } else if (how.startsWith("click:")) {
            const QStringList xy = how.mid(6).split(',');
            const QPoint at(xy[0].toInt(), xy[1].toInt());
            // The point must hit no child, so the click lands on the overlay itself rather than
            // the panel or the button.
            QCOMPARE(f.overlay->childAt(at), nullptr);
            QTest::mouseClick(f.overlay, Qt::LeftButton, {}, at);
        } else if (how == "panel") {
            // A spot of the panel the content leaves: the panel keeps the press.
            f.content->setMaximumSize(100, 30);
            QTest::mousePress(f.overlay->panel(), Qt::LeftButton, {}, QPoint(5, 5));
            QTest::mouseRelease(f.overlay->panel(), Qt::LeftButton, {}, QPoint(5, 5));
        } else if (how == "content") {
            int clicked = 0;
            connect(f.content, &QPushButton::clicked, f.content, [&] { ++clicked; });
            // The button gets its own click, and the close count stays 0.
            QTest::mouseClick(f.content, Qt::LeftButton);
            QCOMPARE(clicked, 1);
        } else {
            // Every remaining row is an Escape row; the press must be accepted.
            QVERIFY(sendKey(f.overlay, Qt::Key_Escape, false));
            if (how.endsWith("repeats")) {
                QVERIFY(sendKey(f.overlay, Qt::Key_Escape, true));
                QVERIFY(sendKey(f.overlay, Qt::Key_Escape, true));
            }
        }
        QCOMPARE(f.closes, closes);
    }

    void otherKeysTravelOn()
    {
        // The entrance is not advanced here: Escape closes while the panel is still appearing.
        Fixture f;
        for (Qt::Key key : {Qt::Key_A, Qt::Key_Return, Qt::Key_Space})
            QVERIFY(!sendKey(f.overlay, key, false));
        // From the content, Escape reaches the overlay when the content leaves it.
        f.content->setFocus();
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // Sent to the content; the close count of 1 shows the ignored press travelled up through
        // the panel to the overlay.
        QApplication::sendEvent(f.content, &escape);
        QCOMPARE(f.closes, 1);
    }
};

TAVO_TEST_MAIN(StoreOverlayTest)
#include "tst_storeoverlay.moc"
