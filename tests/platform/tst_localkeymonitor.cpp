// The application-wide key monitor sees a window's key presses before its widgets do, but not
// those an open menu takes: Escape that closes a menu must close only the menu.
#include "Platform/KeyMonitor/LocalKeyMonitor.h"
#include "TestMain.h"

#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>
#include <QWidget>

class TestLocalKeyMonitor : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void menusKeepTheirKeys()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *menuBar = new QMenuBar;
        QMenu *edit = menuBar->addMenu(QStringLiteral("Edit"));
        edit->addAction(QStringLiteral("Undo"));
        layout->setMenuBar(menuBar);
        auto *field = new QLineEdit;
        layout->addWidget(field);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        field->setFocus();

        int seen = 0;
        LocalKeyMonitor monitor([&](QKeyEvent &event) {
            ++seen;
            return LocalKeyMonitor::isEscape(event);
        });

        // A press in the window: the monitor sees it first and takes it.
        QTest::keyClick(window.windowHandle(), Qt::Key_Escape);
        QCOMPARE(seen, 1);

        // The menu opened from the menu bar: Escape closes it, and the monitor never sees it.
        QTest::mouseClick(menuBar, Qt::LeftButton, {}, menuBar->actionGeometry(edit->menuAction()).center());
        QTRY_VERIFY(edit->isVisible());
        QTest::keyClick(edit->windowHandle(), Qt::Key_Escape);
        QCOMPARE(seen, 1);
        QTRY_VERIFY(!edit->isVisible());

        // Back in the field, the monitor sees the keys again.
        field->setFocus();
        QTest::keyClick(window.windowHandle(), Qt::Key_A);
        QCOMPARE(seen, 2);
        QCOMPARE(field->text(), QStringLiteral("a"));
    }
};

TAVO_TEST_MAIN(TestLocalKeyMonitor)
#include "tst_localkeymonitor.moc"
