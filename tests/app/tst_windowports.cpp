// What the coordinator sees of the real window managers: a minimised window is not on screen,
// so the roads that toggle it (a double tap, the status menu, the panel's buttons) show it,
// which brings it back, instead of hiding it.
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
};

TAVO_TEST_MAIN(TestWindowPorts)
#include "tst_windowports.moc"
