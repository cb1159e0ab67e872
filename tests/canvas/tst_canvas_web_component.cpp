#include "ScreenWait.h"
#include "StandinHttpServer.h"
#include "TestMain.h"
#include "CanvasTestServices.h"
#include "canvas/EnhancedCanvasView.h"
#include "canvas/EnhancedCanvasViewController.h"
#include "canvas/WebComponentView.h"
#include "model/AIStepTransformer.h"
#include "model/SharedModelContainer.h"
#include "Platform/Log.h"
#include "Platform/Store/ModelContainer.h"
#include "Platform/Store/ModelContext.h"
#include "workspace/WebViewManager.h"

#include <QDir>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWebEngineView>
#include <QWheelEvent>
#include <QWindow>

namespace {
// WebEngine wants to share its GL contexts with the widgets; set before the application exists.
[[maybe_unused]] const bool sharedContexts = [] {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}();

const QColor pageColour(0x2a, 0x7a, 0xe2);

bool near(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) <= 24 && qAbs(a.green() - b.green()) <= 24 && qAbs(a.blue() - b.blue()) <= 24;
}

// A page of the page colour served on this machine (with a heading when asked), and an
// in-memory store for the canvas.
struct PageAndStore {
    StandinHttpServer server;
    QUrl url;
    std::unique_ptr<ModelContainer> store;
    std::shared_ptr<ModelContext> context;

    bool start(bool heading)
    {
        StandinHttpServer::Reply page;
        page.contentType = "text/html";
        page.body = QByteArray("<!doctype html><html><body style=\"margin:0;background:#2a7ae2\">")
                    + (heading ? "<h1 style=\"color:white;font:48px sans-serif\">Canvas page</h1>" : "") + "</body></html>";
        server.on("GET", QStringLiteral("/page"), page);
        if (!server.start())
            return false;
        url = server.baseUrl();
        url.setPath(QStringLiteral("/page"));
        AIStepTransformer::registerTransformer();
        ModelConfiguration configuration;
        configuration.inMemory = true;
        store = std::make_unique<ModelContainer>(ModelStore::schema(), configuration);
        context = std::make_shared<ModelContext>(store.get());
        return true;
    }
};

// The colour at a view point of the canvas window as it is on screen, after saving the picture
// beside the test program.
QColor shownColour(QWidget *window, const QPoint &at, const QString &name)
{
    const QImage shot = window->grab().toImage();
    shot.save(QDir(QCoreApplication::applicationDirPath()).filePath(name));
    return shot.pixelColor(at * shot.devicePixelRatio());
}

// Waits for the window to show the page's colour there: the reading that showed it (its picture
// the one saved), or the last one taken.
ScreenWait::Reading<QColor> pageComes(QWidget *window, const QPoint &at, const QString &name, int timeoutMs)
{
    return ScreenWait::until([&] { return shownColour(window, at, name); }, [](const QColor &shown) { return near(shown, pageColour); },
                             timeoutMs);
}
}

// A web component from a local page, shown at two scales: at 0.75 the native page sits on the
// component's view frame with the content zoomed to the scale; below the engine's smallest zoom
// (0.25) the canvas shows a snapshot of it in its place instead. With web content off, the
// component draws why in its place.
class TestCanvasWebComponent : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // With the manager's web content off, a web component makes no native view (so no web
    // engine starts): its holder draws the line saying why and the page's address.
    void withWebContentOffTheHolderSaysWhy()
    {
        QTemporaryDir dir;
        WebViewManager::Options options{dir.path()};
        options.webContent = false;
        WebViewManager manager(options);
        QWidget viewport;
        WebComponentView component(QUrl(QStringLiteral("https://page.example/")), QSizeF(480, 320), &viewport, manager);
        QVERIFY(!component.webView());
        QVERIFY(viewport.findChildren<QWebEngineView *>().isEmpty());
        QCOMPARE(manager.livePageCount(), 0);
        component.place(QRectF(0, 0, 480, 320), 1.0);
        QImage picture(480, 320, QImage::Format_ARGB32);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        component.paint(&painter, nullptr, nullptr);
        painter.end();
        int inked = 0;
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 480; ++x)
                inked += qGray(picture.pixel(x, y)) < 200;
        QVERIFY2(inked > 100, "no text in the holder");
    }

    // The canvas given its web view manager before its window is first shown: its first web
    // page leaves the window's native window as it was (Qt would otherwise make a new one for
    // the page's surface: the screen blinks, and a full-screen window leaves full screen), and
    // the page is drawn in it. Where OpenGL runs on the processor (Xvfb's does), the window
    // composes nothing through it, with or without the page: a repaint as small as a caret
    // blink stays that small instead of composing the whole window.
    void firstPageKeepsTheNativeWindow()
    {
        const QString renderer = WebViewManager::openGLRenderer();
        const QSurface::SurfaceType surface = renderer.isEmpty() || WebViewManager::isSoftwareRenderer(renderer)
            ? QSurface::RasterSurface
            : QSurface::OpenGLSurface;
        Log::setSink([](const QString &) {});
        PageAndStore f;
        QVERIFY(f.start(false));
        EnhancedCanvasViewController controller;
        controller.setServices(canvasTestServices(CanvasWebPages::with));
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(controller.view());
        window.resize(1000, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const WId native = window.winId();
        QCOMPARE(window.windowHandle()->surfaceType(), surface);
        controller.setup(f.context, nullptr);
        EnhancedCanvasView *canvas = controller.enhancedCanvasView();
        canvas->removeAllComponentViews();
        controller.setScale(1.0);
        controller.setOffset(QPointF(0, 0));
        canvas->setViewport(controller.viewport());

        controller.addComponent(CanvasComponentType::webView(f.url), QPointF(100, 100));
        const CanvasComponentPtr component = canvas->components().last();
        auto *web = qgraphicsitem_cast<WebComponentView *>(canvas->componentView(component->id()));
        QVERIFY(web && web->webView());
        QCOMPARE(window.winId(), native);
        QSignalSpy loaded(web->webView(), &QWebEngineView::loadFinished);
        QVERIFY(loaded.wait(60000));
        QCOMPARE(window.winId(), native);
        const QPoint middle = canvas->mapTo(&window, canvas->viewFrame(*component).toAlignedRect().center());
        const ScreenWait::Reading<QColor> shown = pageComes(&window, middle, QStringLiteral("canvas_web_first_page.png"), 20000);
        QVERIFY2(shown.passed, qPrintable(shown.value.name()));
        QCOMPARE(window.winId(), native);
        QCOMPARE(window.windowHandle()->surfaceType(), surface);
        Log::setSink(nullptr);
    }

    void pageFollowsTheCanvasAtTwoScales()
    {
        Log::setSink([](const QString &) {});
        PageAndStore f;
        QVERIFY(f.start(true));
        EnhancedCanvasViewController controller;
        QWidget *window = controller.view();
        window->resize(1000, 800);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        controller.setServices(canvasTestServices(CanvasWebPages::with));
        controller.setup(f.context, nullptr);
        EnhancedCanvasView *canvas = controller.enhancedCanvasView();
        canvas->removeAllComponentViews();
        controller.setScale(0.75);
        controller.setOffset(QPointF(50, 40));
        canvas->setViewport(controller.viewport());

        controller.addComponent(CanvasComponentType::webView(f.url), QPointF(100, 100));
        const CanvasComponentPtr component = canvas->components().last();
        auto *web = qgraphicsitem_cast<WebComponentView *>(canvas->componentView(component->id()));
        QVERIFY(web && web->webView());
        QSignalSpy loaded(web->webView(), &QWebEngineView::loadFinished);
        QVERIFY(loaded.wait(60000));
        QVERIFY(loaded.first().first().toBool());
        QCOMPARE(f.server.requestsTo(QStringLiteral("/page")).size(), 1);

        // A pan moves the page with the canvas.
        QWidget *surface = canvas->viewport();
        QWheelEvent pan(QPointF(900, 700), surface->mapToGlobal(QPointF(900, 700)), QPoint(20, 10), QPoint(), Qt::NoButton,
                        Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(surface, &pan);
        QCOMPARE(canvas->offset(), QPointF(80, 55));
        QRect frame = canvas->viewFrame(*component).toAlignedRect();
        QCOMPARE(frame, QRect(155, 130, 375, 300));
        QCOMPARE(web->webView()->geometry(), frame);
        QCOMPARE(web->webView()->zoomFactor(), 0.75);
        QVERIFY(web->webView()->isVisible());
        const ScreenWait::Reading<QColor> shownPage = pageComes(window, frame.center(), QStringLiteral("canvas_web_scale_075.png"), 20000);
        QVERIFY2(shownPage.passed, qPrintable(shownPage.value.name()));

        // A pinch about the view origin down to 0.2: the snapshot stands in for the page.
        QNativeGestureEvent pinch(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, QPointF(), QPointF(),
                                  surface->mapToGlobal(QPointF()), 0.2 / 0.75 - 1, QPointF());
        QCoreApplication::sendEvent(surface, &pinch);
        QVERIFY(qAbs(canvas->scale() - 0.2) < 1e-9);
        QVERIFY(web->isShowingSnapshot());
        QVERIFY(!web->snapshot().isNull());
        QVERIFY(!web->webView()->isVisible());
        frame = canvas->viewFrame(*component).toAlignedRect();
        const ScreenWait::Reading<QColor> snapshot = pageComes(window, frame.center(), QStringLiteral("canvas_web_scale_020.png"), 5000);
        QVERIFY2(snapshot.passed, qPrintable(snapshot.value.name()));

        // Back above the engine's limit the page itself returns, at the new zoom.
        QNativeGestureEvent back(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, QPointF(), QPointF(),
                                 surface->mapToGlobal(QPointF()), 1.5, QPointF());
        QCoreApplication::sendEvent(surface, &back);
        QVERIFY(qAbs(canvas->scale() - 0.5) < 1e-9);
        QVERIFY(!web->isShowingSnapshot());
        QVERIFY(web->webView()->isVisible());
        QCOMPARE(web->webView()->zoomFactor(), 0.5);
        QCOMPARE(web->webView()->geometry(), canvas->viewFrame(*component).toAlignedRect());
        Log::setSink(nullptr);
    }
};

TAVO_TEST_MAIN(TestCanvasWebComponent)
#include "tst_canvas_web_component.moc"
