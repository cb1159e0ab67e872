// What the coordinator sees of the real window managers: a minimised window is not on screen,
// so the roads that toggle it (a double tap, the status menu, the panel's buttons) show it,
// which brings it back, instead of hiding it; a window fading out is still visible, and its
// manager says that it is hiding it.
#include "FakeScheduler.h"
#include "ModelTestSupport.h"
#include "TestMain.h"
#include "app/ProductServices.h"

#include <QApplication>
#include <QWidget>

namespace {
QWidget *topLevelNamed(const QString &name)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == name)
            return w;
    return nullptr;
}
}

class TestWindowPorts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void minimisedIsNotOnScreen()
    {
        FakeScheduler clock;
        auto store = makeMemoryStore();
        ProductWindowFactory factory{CanvasServices{}};
        std::unique_ptr<PanelWindowPort> panel = factory.makePanel(store.get());
        QVERIFY(!panel->isWindowVisible());
        panel->show();
        clock.advance(300);
        QVERIFY(panel->isWindowVisible());
        QWidget *window = topLevelNamed(QStringLiteral("FloatingPanel"));
        QVERIFY(window);
        window->showMinimized();
        QVERIFY(!panel->isWindowVisible());
        panel->show();
        QVERIFY(!window->isMinimized());
        QVERIFY(panel->isWindowVisible());
        panel->cleanup();
    }

    void hidingLastsUntilTheFadeOutEnds_data()
    {
        // Steps: the port's show and hide, and "wait" for a whole fade.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("hiding");
        QTest::newRow("shown") << QStringList{"show", "wait"} << true << false;
        QTest::newRow("fading out") << QStringList{"show", "wait", "hide"} << true << true;
        QTest::newRow("faded out") << QStringList{"show", "wait", "hide", "wait"} << false << false;
        QTest::newRow("shown again while fading out") << QStringList{"show", "wait", "hide", "show"} << true << false;
        QTest::newRow("hidden while fading in") << QStringList{"show", "hide"} << true << true;
        QTest::newRow("fading in") << QStringList{"show"} << true << false;
    }

    void hidingLastsUntilTheFadeOutEnds()
    {
        QFETCH(QStringList, steps);
        QFETCH(bool, visible);
        QFETCH(bool, hiding);
        FakeScheduler clock;
        auto store = makeMemoryStore();
        ProductWindowFactory factory{CanvasServices{}};
        std::unique_ptr<PanelWindowPort> panel = factory.makePanel(store.get());
        for (const QString &step : steps) {
            if (step == "show")
                panel->show();
            else if (step == "hide")
                panel->hide();
            else
                clock.advance(300);
        }
        QCOMPARE(panel->window(), topLevelNamed(QStringLiteral("FloatingPanel")));
        QCOMPARE(panel->window()->isVisible(), visible);
        QCOMPARE(panel->isHiding(), hiding);
        panel->cleanup();
    }
};

TAVO_TEST_MAIN(TestWindowPorts)
#include "tst_windowports.moc"
