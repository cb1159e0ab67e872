#include "FakeScheduler.h"
#include "ManualAnimationDriver.h"
#include "Platform/NotificationCenter.h"
#include "Platform/Settings.h"
#include "TestMain.h"
#include "onboarding/IntroView.h"
#include "widgets/BackgroundVisibilityManager.h"
#include "theme/NebulaBackgroundView.h"
#include "theme/ScaleEffect.h"
#include "widgets/FlowerAnimationView.h"
#include "theme/Notifications.h"

#include <QAbstractButton>
#include <QSignalSpy>

namespace {
const QString kHasSeenIntro = QStringLiteral("hasSeenIntro");
}

// The intro's start, its reveal timings in virtual time, "Get Started" and "Close".
class TestIntroView : public QObject {
    Q_OBJECT
    std::unique_ptr<FakeScheduler> scheduler;
    BackgroundVisibilityManager bgManager;
    std::unique_ptr<IntroView> view;
    QWidget *invitation = nullptr;
    int terminations = 0;

    void makeView()
    {
        IntroView::Parts parts;
        parts.makeInvitation = [this](QWidget *parent) { return invitation = new QWidget(parent); };
        parts.terminate = [this] { ++terminations; };
        view = std::make_unique<IntroView>(&bgManager, parts);
        view->resize(1000, 800);
        view->show();
        view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(view.get()));
    }
    // Hidden elements are drawn at 1.5 and transparent; revealed ones settle at 1 and opaque.
    static bool looksRevealed(QWidget *w) { return ScaleEffect::of(w)->opacity() > 0.99; }

private Q_SLOTS:
    void init()
    {
        scheduler = std::make_unique<FakeScheduler>();
        Settings::instance().remove(kHasSeenIntro);
        bgManager.setShowNebula(false);
        terminations = 0;
        invitation = nullptr;
    }
    void cleanup()
    {
        view.reset();
        scheduler.reset();
    }

    void revealFollowsTheNebulaInVirtualTime_data()
    {
        QTest::addColumn<int>("ms");
        QTest::addColumn<int>("stage");
        QTest::newRow("just started") << 0 << -1;
        QTest::newRow("landing") << 1999 << -1;
        QTest::newRow("title") << 2000 << 0;
        QTest::newRow("subtitle") << 2250 << 1;
        QTest::newRow("line 3") << 2500 << 2;
        QTest::newRow("line 4") << 2749 << 2;
        QTest::newRow("line 4 due") << 2750 << 3;
        QTest::newRow("Get Started") << 3000 << 4;
        QTest::newRow("Close") << 3250 << 5;
        QTest::newRow("later") << 10000 << 5;
    }
    void revealFollowsTheNebulaInVirtualTime()
    {
        QFETCH(int, ms);
        QFETCH(int, stage);
        makeView();
        scheduler->advance(5000);
        QCOMPARE(view->animationsStarted(), false);
        QCOMPARE(view->currentStage(), -1);
        QCOMPARE(view->flowerLanded(), false);

        NotificationCenter::defaultCenter().post(ThemeNotifications::NebulaAnimationFinished);
        QVERIFY(view->nebulaFinished());
        QVERIFY(view->animationsStarted());
        QCOMPARE(view->flowerLanded(), false); // the sequence starts on the next turn
        scheduler->runPending();
        QVERIFY(view->flowerLanded());

        scheduler->advance(ms);
        QCOMPARE(view->currentStage(), stage);
        for (int k = 0; k < IntroView::stageCount; ++k)
            QCOMPARE(view->isRevealed(k), k <= stage);

        // A later notification never restarts the sequence.
        NotificationCenter::defaultCenter().post(ThemeNotifications::NebulaAnimationFinished);
        scheduler->runPending();
        QCOMPARE(view->currentStage(), stage);
    }

    void revealedElementsSettleVisible()
    {
        makeView();
        NotificationCenter::defaultCenter().post(ThemeNotifications::NebulaAnimationFinished);
        scheduler->advance(3250);
        QVERIFY(!looksRevealed(view->closeButton()));
        QTRY_VERIFY(looksRevealed(view->closeButton()));
        QTRY_VERIFY(ScaleEffect::of(view->flower())->opacity() > 0.5);
        QVERIFY(ScaleEffect::of(view->flower())->scale() < 2.5);
        QVERIFY(looksRevealed(view->getStartedButton()));
    }

    // The flower is drawn whole: its widget reaches as far as the petals at the intro's scale
    // (a disc of 360) and nothing around it cuts it; it sits where the column leaves room.
    void flowerIsDrawnWhole()
    {
        makeView();
        NotificationCenter::defaultCenter().post(ThemeNotifications::NebulaAnimationFinished);
        scheduler->advance(3250);
        QWidget *flower = view->flower();
        QVERIFY(flower->width() >= 360 && flower->height() >= 360);
        // No parent cuts it: each one around it holds its whole rectangle.
        for (QWidget *w = flower; w->parentWidget() && w != view.get(); w = w->parentWidget()) {
            const QRect inParent(flower->mapTo(w->parentWidget(), QPoint(0, 0)), flower->size());
            QVERIFY2(w->parentWidget()->rect().contains(inParent), qPrintable(w->parentWidget()->metaObject()->className()));
        }
        // Centred across the window, above the title.
        const QRect onWindow(flower->mapTo(view.get(), QPoint(0, 0)), flower->size());
        QVERIFY2(qAbs(onWindow.center().x() - view->width() / 2) <= 2,
                 qPrintable(QString("%1,%2 %3x%4 in %5").arg(onWindow.x()).arg(onWindow.y()).arg(onWindow.width()).arg(onWindow.height()).arg(view->width())));
        QVERIFY(onWindow.top() >= 0);
        // It never takes a click meant for the buttons.
        QVERIFY(flower->testAttribute(Qt::WA_TransparentForMouseEvents));
    }

    void getStartedRecordsTheIntroAndShowsTheInvitation_data()
    {
        QTest::addColumn<bool>("byReturn");
        QTest::newRow("click") << false;
        QTest::newRow("Return during the landing") << true;
    }
    void getStartedRecordsTheIntroAndShowsTheInvitation()
    {
        QFETCH(bool, byReturn);
        ManualAnimationDriver clock;
        makeView();
        NotificationCenter::defaultCenter().post(ThemeNotifications::NebulaAnimationFinished);
        scheduler->advance(500);
        if (byReturn)
            QTest::keyClick(view->windowHandle(), Qt::Key_Return);
        else
            view->getStartedButton()->click();

        QCOMPARE(Settings::instance().boolValue(kHasSeenIntro), true);
        QVERIFY(view->showInvitationView());
        QVERIFY(bgManager.showNebula());
        QVERIFY(invitation && invitation->isVisible());
        // The two cross over in place for 0.3 s, faded and scaled from 0.95.
        clock.advanceBy(150);
        QVERIFY(view->getStartedButton()->isVisible());
        const qreal incoming = ScaleEffect::of(invitation)->scale();
        QVERIFY2(incoming > 0.95 && incoming < 1.0, qPrintable(QString::number(incoming)));
        QVERIFY(ScaleEffect::of(invitation)->opacity() > 0.2 && ScaleEffect::of(invitation)->opacity() < 0.8);
        clock.advanceBy(160);
        QVERIFY(!view->getStartedButton()->isVisible());
        QVERIFY(invitation->isVisible());
        QVERIFY(!invitation->graphicsEffect()); // at rest, drawn straight
        // The remaining reveal blocks still run, out of sight.
        scheduler->advance(5000);
        QCOMPARE(view->currentStage(), 5);
        // Return now belongs to the invitation screen.
        QTest::keyClick(view->windowHandle(), Qt::Key_Return);
        QCOMPARE(terminations, 0);
    }

    // An element not yet revealed is invisible, and a click where an invisible button lies
    // does nothing; once revealed the button takes it.
    void buttonsTakeNoClickBeforeTheirReveal_data()
    {
        QTest::addColumn<int>("stage");
        QTest::newRow("Get Started") << 4;
        QTest::newRow("Close") << 5;
    }
    void buttonsTakeNoClickBeforeTheirReveal()
    {
        QFETCH(int, stage);
        makeView();
        NotificationCenter::defaultCenter().post(ThemeNotifications::NebulaAnimationFinished);
        scheduler->runPending();
        scheduler->advance(IntroView::firstRevealMs + IntroView::revealStepMs * stage - 1);
        QCOMPARE(view->currentStage(), stage - 1);
        QAbstractButton *button = stage == 4 ? view->getStartedButton() : view->closeButton();
        const QPoint at = button->mapTo(view.get(), button->rect().center());
        QSignalSpy clicks(button, &QAbstractButton::clicked);
        QTest::mouseClick(view->windowHandle(), Qt::LeftButton, {}, at);
        QCOMPARE(clicks.count(), 0);
        QVERIFY(!view->showInvitationView() && !view->isClosing());

        scheduler->advance(1);
        QTest::mouseClick(view->windowHandle(), Qt::LeftButton, {}, at);
        QCOMPARE(clicks.count(), 1);
        QVERIFY(stage == 4 ? view->showInvitationView() : view->isClosing());
    }

    void closeQuitsAfterTheShrinkAndKeepsTheIntroForNextTime()
    {
        makeView();
        NotificationCenter::defaultCenter().post(ThemeNotifications::NebulaAnimationFinished);
        scheduler->advance(4000);
        view->closeButton()->click();
        QVERIFY(view->isClosing());
        scheduler->advance(IntroView::closeMs - 1);
        QCOMPARE(terminations, 0);
        scheduler->advance(1);
        QCOMPARE(terminations, 1);
        QVERIFY(!Settings::instance().contains(kHasSeenIntro));
        QVERIFY(!view->showInvitationView());
    }

    // Runs last: once a nebula has finished, it has finished for the whole process.
    void anIntroShownAfterTheNebulaFinishedStartsAtOnce()
    {
        NebulaBackgroundView nebula;
        nebula.resize(200, 200);
        nebula.show();
        QVERIFY(QTest::qWaitForWindowExposed(&nebula));
        scheduler->advance(1500);
        QVERIFY(NebulaBackgroundView::hasFinished());

        makeView(); // no notification will come again
        QVERIFY(view->nebulaFinished());
        scheduler->runPending();
        QVERIFY(view->flowerLanded());
        scheduler->advance(3250);
        QCOMPARE(view->currentStage(), 5);
    }
};

TAVO_TEST_MAIN(TestIntroView)
#include "tst_introview.moc"
