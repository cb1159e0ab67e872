#include "FakeScheduler.h"
#include "ManualAnimationDriver.h"
#include "VirtualTime.h"
#include "TestMain.h"
#include "PainterWarnings.h"
#include "WindowFakes.h"
#include "widgets/FlowerAnimationView.h"
#include "windows/FlowerWindowManager.h"
#include "windows/CanvasWindowManager.h"

#include <QQuickWidget>
#include <QScreen>
#include <QTemporaryDir>
#include <QWindow>

namespace {
// Web engines share their graphics contexts with the widgets; set before the application exists.
[[maybe_unused]] const bool sharedContexts = [] {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}();
}

// The flower and the canvas window on a real X display, captured in one screenshot; the canvas
// window keeping its state on a native window that Qt makes anew.
class TestWindowsScreenshot : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void flowerAndCanvasOnScreen()
    {
        PainterWarnings painterWarnings;
        // Virtual time for the managers' timers and the fades: a loaded machine cannot catch
        // a window half-way, and the test waits only for the X server.
        FakeScheduler clock;
        ManualAnimationDriver frames;
        auto settle = [&](int ms) { settleVirtualTime(clock, frames, ms); };
        ScriptedRecorder audio;
        CanvasWindowManager canvas([] { return std::shared_ptr<ModelContext>(); }); // the empty canvas reads no store
        FlowerWindowManager flower(&audio);
        canvas.show();
        flower.showFlowerWindow();
        settle(1000); // the fades end, and the canvas goes full screen after 0.5 s
        QTRY_VERIFY(flower.window()->isVisible());
        QCOMPARE(flower.window()->windowOpacity(), 1.0);
        QTRY_VERIFY(canvas.window()->isVisible());
        QVERIFY(canvas.window()->isFullScreen());
        // The X server handles one client's requests in order: the raise before the grab.
        flower.window()->raise();
        QCoreApplication::processEvents();

        QScreen *screen = QGuiApplication::primaryScreen();
        QVERIFY(screen);
        const QPixmap shot = screen->grabWindow(0);
        QVERIFY(!shot.isNull());
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("windows.png"));
        QVERIFY(shot.save(path));
        QVERIFY(QFileInfo(path).size() > 0);
        if (const QByteArray keep = qgetenv("TAVO_SCREENSHOT_DIR"); !keep.isEmpty())
            shot.save(QString::fromLocal8Bit(keep) + QStringLiteral("/windows.png"));

        // The flower sits 36 pt above the bottom of the available area, centred.
        const QRect avail = screen->availableGeometry();
        const QRect g = flower.window()->geometry();
        QCOMPARE(g.size(), QSize(240, 240));
        QCOMPARE(g.bottom() + 1, avail.bottom() + 1 - 36);
        QCOMPARE(g.center().x(), avail.center().x());

        flower.hide();
        canvas.hide();
        settle(2000);
        QTRY_VERIFY(!flower.window()->isVisible());
        QTRY_VERIFY(!canvas.window()->isVisible());
        QVERIFY2(painterWarnings.seen().isEmpty(), painterWarnings.summary().constData());
    }

    // A child that draws through Qt Quick (as a web view's content does) coming into the shown,
    // full-screen canvas window, which was not readied for it, makes Qt replace the window's
    // native window: the new one is full screen too, for the window manager as well.
    void canvasKeepsFullScreenOnANewNativeWindow()
    {
        FakeScheduler clock;
        ManualAnimationDriver frames;
        CanvasWindowManager canvas([] { return std::shared_ptr<ModelContext>(); });
        canvas.show();
        settleVirtualTime(clock, frames, 1000);
        QWidget *window = canvas.window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QVERIFY(window->isFullScreen());
        const WId before = window->winId();

        auto *quick = new QQuickWidget(window);
        quick->setGeometry(100, 100, 300, 200);
        quick->show();
        if (window->winId() == before)
            QSKIP("Qt draws Qt Quick in software here: no new native window to keep the state on");
        QVERIFY(window->windowHandle()->windowStates() & Qt::WindowFullScreen);
        settleVirtualTime(clock, frames, 500);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QVERIFY(window->isFullScreen());
        QVERIFY(window->windowHandle()->windowStates() & Qt::WindowFullScreen);
        delete quick;
        canvas.hide();
        settleVirtualTime(clock, frames, 1000);
    }
};

TAVO_TEST_MAIN(TestWindowsScreenshot)
#include "tst_windows_screenshot.moc"
