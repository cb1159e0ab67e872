// The in-window frosted material: what lies beneath a surface, rendered, blurred and kept;
// made again only when something beneath changes or moves, never while the region is at rest.
#include "FakeScheduler.h"
#include "PaintCounter.h"
#include "TestMain.h"
#include "theme/BackdropBlur.h"

#include <QGraphicsOpacityEffect>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPainter>

namespace {
// Sharp black and white stripes, 4 pt wide: blurred, they become an even grey.
class Stripes : public QWidget {
public:
    using QWidget::QWidget;
    QColor light = Qt::white;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        for (int x = 0; x < width(); x += 8) {
            p.fillRect(x, 0, 4, height(), Qt::black);
            p.fillRect(x + 4, 0, 4, height(), light);
        }
    }
};

// A surface that draws its backdrop (its composed picture when it has one and is asked to) and
// nothing else; a red child of its own on top.
class Surface : public QWidget {
public:
    bool paintsComposed = false;

    explicit Surface(QWidget *parent, BackdropBlur::Extent extent = BackdropBlur::Extent::Shape)
        : QWidget(parent), blur(new BackdropBlur(this, extent))
    {
        auto *own = new QWidget(this);
        own->setGeometry(0, 0, 40, 40);
        own->setAutoFillBackground(true);
        QPalette palette = own->palette();
        palette.setColor(QPalette::Window, Qt::red);
        own->setPalette(palette);
    }
    BackdropBlur *blur;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        if (!paintsComposed || !blur->paintComposed(p, QRectF(rect())))
            blur->paint(p, QRectF(rect()));
    }
};

// A window of stripes with a surface over them, shown.
struct Striped {
    QWidget window;
    Stripes *stripes;
    Surface *surface;
    Striped(QSize size, QRect surfaceGeometry)
        : stripes(new Stripes(&window))
    {
        window.resize(size);
        stripes->setGeometry(QRect(QPoint(), size));
        surface = new Surface(&window);
        surface->setGeometry(surfaceGeometry);
        window.show();
    }
};

// Mean and spread of the grey levels, and the share of red, over an image.
struct Stats {
    double mean = 0, spread = 0, red = 0;
};
Stats stats(const QImage &picture)
{
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    double sum = 0, sum2 = 0, reds = 0;
    int n = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) {
            const QColor c = image.pixelColor(x, y);
            const double g = (c.red() + c.green() + c.blue()) / 3.0;
            sum += g;
            sum2 += g * g;
            reds += c.red() > 200 && c.green() < 80 ? 1 : 0;
            ++n;
        }
    const double mean = sum / n;
    return {mean, std::sqrt(std::max(0.0, sum2 / n - mean * mean)), reds / n};
}

// Stripes that note, while they are painted into a picture of what lies beneath a surface,
// what that surface says it hides of them.
class WatchingStripes : public Stripes {
public:
    using Stripes::Stripes;
    QPointer<QWidget> surface;
    QList<QRegion> hiddenWhileCaptured;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        if (BackdropBlur::isCapturing())
            hiddenWhileCaptured << BackdropBlur::hiddenBy(surface);
        Stripes::paintEvent(event);
    }
};

// An overlay over the stripes, inside a layer of its own size (the layer that keeps clicks
// from the window, which draws no background), whose composed picture is the sharp stripes.
struct ComposedOverlay {
    QWidget window;
    WatchingStripes *stripes;
    QWidget *layer;
    Surface *overlay;
    QWidget *child;
    QSize beneathSize, blurredSize;
    double beneathSpread = 0;
    explicit ComposedOverlay(QSize size)
        : stripes(new WatchingStripes(&window))
        , layer(new QWidget(&window))
    {
        window.resize(size);
        stripes->setGeometry(QRect(QPoint(), size));
        layer->setGeometry(QRect(QPoint(), size));
        overlay = new Surface(layer);
        overlay->setGeometry(layer->rect());
        overlay->blur->setOpaqueShape(10);
        overlay->blur->setComposer([this](const QImage &beneath, const QImage &blurred) {
            beneathSize = beneath.size();
            blurredSize = blurred.size();
            beneathSpread = stats(beneath).spread;
            return beneath;
        });
        stripes->surface = overlay;
        child = new QWidget(overlay);
        child->setGeometry(100, 100, 50, 50);
        window.show();
    }
};

}

class BackdropBlurTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void blursWhatLiesBeneathAndKeepsItAtRest()
    {
        FakeScheduler scheduler;
        Striped striped(QSize(400, 300), QRect(50, 50, 300, 200));
        Stripes *stripes = striped.stripes;
        Surface *surface = striped.surface;
        QVERIFY(QTest::qWaitForWindowExposed(&striped.window));
        QVERIFY(!surface->blur->isReady());
        const int before = BackdropBlur::captureCount();
        scheduler.runPending();
        QVERIFY(surface->blur->isReady());
        QCOMPARE(BackdropBlur::captureCount(), before + 1);
        const Stats blurred = stats(surface->blur->picture().toImage());
        // The stripes (grey levels 0 and 255, spread 127) become an even middle grey; the
        // surface's own red child is not part of what lies beneath it.
        QVERIFY2(blurred.spread < 12 && qAbs(blurred.mean - 127) < 20,
                 qPrintable(QStringLiteral("%1 %2").arg(blurred.mean).arg(blurred.spread)));
        QCOMPARE(blurred.red, 0.0);
        QCOMPARE(surface->blur->picture().size(), surface->size() * surface->devicePixelRatioF());
        // Whole up to its edges and corners: a material never lets what lies beneath it show
        // through along its border.
        const QImage picture = surface->blur->picture().toImage().convertToFormat(QImage::Format_ARGB32);
        const int right = picture.width() - 1;
        const int bottom = picture.height() - 1;
        for (const QPoint &at : {QPoint(0, bottom / 2), QPoint(right, bottom / 2), QPoint(right / 2, 0), QPoint(right / 2, bottom),
                                 QPoint(0, 0), QPoint(right, bottom)})
            QVERIFY2(qAlpha(picture.pixel(at)) >= 250, qPrintable(QStringLiteral("alpha %1 at %2,%3").arg(qAlpha(picture.pixel(at))).arg(at.x()).arg(at.y())));

        // At rest, repaints of the surface cost no new picture.
        for (int i = 0; i < 5; ++i) {
            surface->repaint();
            QCoreApplication::processEvents();
            scheduler.advance(200);
        }
        QCOMPARE(BackdropBlur::captureCount(), before + 1);

        // Something beneath that moves makes it look again; so does the surface moving.
        stripes->move(2, 0);
        scheduler.advance(BackdropBlur::refreshMs);
        QCOMPARE(BackdropBlur::captureCount(), before + 2);
        surface->move(60, 50);
        scheduler.runPending();
        QCOMPARE(BackdropBlur::captureCount(), before + 3);

        // A change it cannot see is told through the window; the new picture shows it.
        stripes->light = Qt::black;
        stripes->update();
        QCoreApplication::processEvents();
        BackdropBlur::contentChanged(stripes);
        scheduler.advance(BackdropBlur::refreshMs);
        QCOMPARE(BackdropBlur::captureCount(), before + 4);
        QVERIFY(stats(surface->blur->picture().toImage()).mean < 20);

        // Hidden, it lets its picture go.
        surface->hide();
        QVERIFY(!surface->blur->isReady());
    }

    // Painted into a shape, the picture is cut to it, and a new picture is cut afresh.
    void paintsIntoAShape()
    {
        FakeScheduler scheduler;
        Striped striped(QSize(300, 200), QRect(0, 0, 300, 200));
        Stripes *stripes = striped.stripes;
        Surface *surface = striped.surface;
        QVERIFY(QTest::qWaitForWindowExposed(&striped.window));
        scheduler.runPending();
        QPainterPath shape;
        shape.addRoundedRect(QRectF(50, 50, 200, 100), 30, 30);
        auto paintShape = [&] {
            QImage image(300, 200, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter p(&image);
            surface->blur->paint(p, shape);
            return image;
        };
        QImage painted = paintShape();
        QCOMPARE(qAlpha(painted.pixel(10, 10)), 0);   // outside
        QCOMPARE(qAlpha(painted.pixel(52, 52)), 0);   // in the rounded corner's cut
        QCOMPARE(qAlpha(painted.pixel(150, 100)), 255);
        QVERIFY(qGray(painted.pixel(150, 100)) > 100);

        stripes->light = Qt::black;
        BackdropBlur::contentChanged(stripes);
        scheduler.advance(BackdropBlur::refreshMs);
        painted = paintShape();
        QVERIFY(qGray(painted.pixel(150, 100)) < 20);
    }

    // A graphics view beneath is watched: a change of its scene is followed (at most every
    // refreshMs), and nothing is done once it rests.
    void followsTheSceneOfAViewBeneath()
    {
        FakeScheduler scheduler;
        QWidget window;
        window.resize(400, 300);
        QGraphicsScene scene(0, 0, 400, 300);
        scene.setBackgroundBrush(Qt::white);
        auto *view = new QGraphicsView(&scene, &window);
        view->setGeometry(0, 0, 400, 300);
        view->setFrameShape(QFrame::NoFrame);
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto *surface = new Surface(&window);
        surface->setGeometry(100, 100, 200, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        scheduler.runPending();
        const int first = BackdropBlur::captureCount();
        QVERIFY(stats(surface->blur->picture().toImage()).mean > 240);

        auto *item = scene.addRect(0, 0, 400, 300, Qt::NoPen, Qt::black);
        QTRY_COMPARE(BackdropBlur::captureCount(), first); // news, not yet a picture
        QCoreApplication::processEvents();
        scheduler.advance(BackdropBlur::refreshMs);
        QCOMPARE(BackdropBlur::captureCount(), first + 1);
        QVERIFY(stats(surface->blur->picture().toImage()).mean < 20);

        // The scene at rest: nothing more.
        for (int i = 0; i < 10; ++i) {
            QCoreApplication::processEvents();
            scheduler.advance(BackdropBlur::refreshMs);
        }
        QCOMPARE(BackdropBlur::captureCount(), first + 1);
        delete item;
    }

    // A surface inside a surface sees the outer one's picture beneath it, and looks again when
    // the outer one makes a new one; a widget excluded from backdrops (a shadow) is left out.
    // A composed picture holds all that lies beneath the overlay, the layer around it included:
    // while it is ready, what repaints inside the overlay repaints nothing beneath that layer.
    void composedPictureKeepsWhatLiesBeneathFromRepainting()
    {
        FakeScheduler scheduler;
        ComposedOverlay f(QSize(400, 300));
        PaintCounter counter;
        counter.watch(f.stripes);
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        QVERIFY(!f.layer->testAttribute(Qt::WA_OpaquePaintEvent));
        scheduler.runPending();
        QVERIFY(f.overlay->blur->isReady());
        QCOMPARE(f.beneathSize, QSize(400, 300) * f.overlay->devicePixelRatioF());
        QCOMPARE(f.blurredSize, f.beneathSize);
        // It sees what the window shows beneath the overlay: the sharp stripes.
        QVERIFY2(f.beneathSpread > 100, qPrintable(QString::number(f.beneathSpread)));
        QImage shown(QSize(400, 300), QImage::Format_ARGB32_Premultiplied);
        shown.fill(Qt::transparent);
        {
            QPainter p(&shown);
            QVERIFY(f.overlay->blur->paintComposed(p, QRectF(0, 0, 400, 300)));
        }
        QVERIFY(stats(shown).spread > 100);
        QVERIFY(f.layer->testAttribute(Qt::WA_OpaquePaintEvent));
        // The overlay itself stays translucent: a fade of its layer must reach all it paints.
        QVERIFY(!f.overlay->testAttribute(Qt::WA_OpaquePaintEvent));

        QCoreApplication::processEvents();
        counter.paints.clear();
        for (int i = 0; i < 3; ++i) {
            f.child->update();
            QCoreApplication::processEvents();
        }
        QCOMPARE(counter.paints.value(f.stripes), 0);

        // A change beneath lets the composed picture go at once: the change shows, painted
        // live, until the next picture.
        const int pictures = BackdropBlur::captureCount();
        BackdropBlur::contentChanged(f.stripes);
        QVERIFY(!f.layer->testAttribute(Qt::WA_OpaquePaintEvent));
        {
            QPainter p(&shown);
            QVERIFY(!f.overlay->blur->paintComposed(p, QRectF(0, 0, 400, 300)));
        }
        f.child->update();
        QCoreApplication::processEvents();
        QVERIFY(counter.paints.value(f.stripes) > 0);
        scheduler.advance(BackdropBlur::refreshMs);
        QCOMPARE(BackdropBlur::captureCount(), pictures + 1);
        QVERIFY(f.layer->testAttribute(Qt::WA_OpaquePaintEvent));

        // Hidden, the overlay lets the layer around it paint as before.
        f.overlay->hide();
        QVERIFY(!f.layer->testAttribute(Qt::WA_OpaquePaintEvent));
    }

    // Under another layer's effect (a fade) a layer is never marked: Qt would paint it straight
    // into the window, past the fade, whenever it updates on its own.
    void noOpaqueLayerInsideAnEffect()
    {
        FakeScheduler scheduler;
        ComposedOverlay f(QSize(400, 300));
        auto *outer = new QWidget(&f.window);
        outer->setGeometry(f.window.rect());
        f.layer->setParent(outer);
        outer->setGraphicsEffect(new QGraphicsOpacityEffect(outer));
        outer->show();
        f.layer->show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        scheduler.runPending();
        QVERIFY(f.overlay->blur->isReady());
        QVERIFY(!f.layer->testAttribute(Qt::WA_OpaquePaintEvent));
    }

    // A frosted card hides what lies beneath its inside once its picture is ready, but never
    // from a picture of what lies beneath it.
    void hidesItsInsideOnceReady_data()
    {
        QTest::addColumn<bool>("layerFills");
        QTest::newRow("the layer fills nothing") << false;
        // The root canvas view in its window: a layer the overlay fills that fills its own.
        QTest::newRow("the layer fills its background") << true;
    }
    void hidesItsInsideOnceReady()
    {
        QFETCH(bool, layerFills);
        FakeScheduler scheduler;
        ComposedOverlay f(QSize(400, 300));
        f.layer->setAutoFillBackground(layerFills);
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        QCOMPARE(BackdropBlur::hiddenBy(f.overlay), QRegion());
        scheduler.runPending();
        QVERIFY(f.overlay->blur->isReady());
        const QRegion hidden = BackdropBlur::hiddenBy(f.overlay);
        QVERIFY(hidden.contains(QPoint(200, 150)));
        QVERIFY(hidden.contains(QPoint(5, 150)));
        QVERIFY(!hidden.contains(QPoint(5, 5))); // a rounded corner
        // The next picture, made while the overlay has one, sees the stripes whole.
        f.stripes->hiddenWhileCaptured.clear();
        f.overlay->blur->invalidate();
        scheduler.advance(BackdropBlur::refreshMs);
        // Rendered once for the picture, the composed one included: a second pass over a large
        // canvas would double the cost of every picture.
        QCOMPARE(f.stripes->hiddenWhileCaptured.size(), 1);
        for (const QRegion &region : std::as_const(f.stripes->hiddenWhileCaptured))
            QCOMPARE(region, QRegion());
        // In the coordinates of a widget beneath it.
        QCOMPARE(BackdropBlur::hiddenBy(f.overlay, f.child), hidden.translated(-f.child->pos()));

        // Grown, it hides only as far as its picture of the old size reaches, until the next.
        f.layer->resize(500, 400);
        f.overlay->resize(500, 400);
        QVERIFY(f.overlay->blur->isReady());
        const QRegion grown = BackdropBlur::hiddenBy(f.overlay);
        QVERIFY(grown.contains(QPoint(200, 150)));
        QVERIFY(!grown.contains(QPoint(450, 150)));
        QVERIFY(!grown.contains(QPoint(200, 350)));
        scheduler.advance(BackdropBlur::refreshMs);
        QVERIFY(BackdropBlur::hiddenBy(f.overlay).contains(QPoint(450, 350)));
        // A surface that names no opaque shape hides nothing.
        Striped striped(QSize(200, 100), QRect(0, 0, 200, 100));
        QVERIFY(QTest::qWaitForWindowExposed(&striped.window));
        scheduler.runPending();
        QVERIFY(striped.surface->blur->isReady());
        QCOMPARE(BackdropBlur::hiddenBy(striped.surface), QRegion());
    }

    // While an overlay's composed picture is ready it is all the overlay shows for its material:
    // a surface inside it sees that picture beneath it, and what lies beneath the overlay is not
    // rendered again for it.
    void innerSurfacesSeeTheComposedPicture()
    {
        FakeScheduler scheduler;
        ComposedOverlay f(QSize(400, 300));
        f.overlay->paintsComposed = true;
        f.overlay->blur->setComposer([](const QImage &beneath, const QImage &) {
            QImage out(beneath.size(), QImage::Format_RGB32);
            out.fill(Qt::blue);
            return out;
        });
        auto *card = new Surface(f.overlay);
        card->setGeometry(100, 100, 200, 100);
        card->show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        scheduler.runPending();
        scheduler.runPending();
        QVERIFY(card->blur->isReady());

        f.stripes->hiddenWhileCaptured.clear();
        const int before = BackdropBlur::captureCount();
        card->blur->invalidate();
        scheduler.advance(BackdropBlur::refreshMs);
        QCOMPARE(BackdropBlur::captureCount(), before + 1);
        QCOMPARE(f.stripes->hiddenWhileCaptured.size(), 0);
        const QImage picture = card->blur->picture().toImage().convertToFormat(QImage::Format_ARGB32);
        const QColor middle = picture.pixelColor(picture.rect().center());
        QVERIFY2(middle.blue() > 200 && middle.red() < 40 && middle.green() < 40, qPrintable(middle.name()));
    }

    // The picture shows the layers around the surface as the screen does: a layer that fills
    // no background lets what lies beneath it show, one that fills its own covers it.
    void layersAreDrawnAsOnScreen_data()
    {
        QTest::addColumn<bool>("layerFills");
        QTest::newRow("the layer fills nothing") << false;
        QTest::newRow("the layer fills green") << true;
    }
    void layersAreDrawnAsOnScreen()
    {
        QFETCH(bool, layerFills);
        FakeScheduler scheduler;
        ComposedOverlay f(QSize(400, 300));
        if (layerFills) {
            f.layer->setAutoFillBackground(true);
            QPalette palette = f.layer->palette();
            palette.setColor(QPalette::Window, Qt::green);
            f.layer->setPalette(palette);
        }
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        scheduler.runPending();
        QVERIFY(f.overlay->blur->isReady());
        const QImage picture = f.overlay->blur->picture().toImage().convertToFormat(QImage::Format_ARGB32);
        const QColor middle = picture.pixelColor(picture.rect().center());
        // The composed picture shows the same: the layer's fill where the screen shows it.
        QImage composed(f.overlay->size(), QImage::Format_ARGB32);
        composed.fill(Qt::transparent);
        {
            QPainter p(&composed);
            QVERIFY(f.overlay->blur->paintComposed(p, QRectF(f.overlay->rect())));
        }
        const QColor composedMiddle = composed.pixelColor(composed.rect().center());
        if (layerFills) {
            QVERIFY2(middle.green() > 200 && middle.red() < 40, qPrintable(middle.name()));
            QVERIFY2(composedMiddle.green() > 200 && composedMiddle.red() < 40, qPrintable(composedMiddle.name()));
        } else {
            // The sharp stripes, black or white.
            QVERIFY2(qGray(composedMiddle.rgb()) < 20 || qGray(composedMiddle.rgb()) > 235, qPrintable(composedMiddle.name()));
            // The stripes, blurred to a middle grey (the window's own background is far lighter).
            const Stats blurred = stats(picture);
            QVERIFY2(blurred.spread < 24 && qAbs(blurred.mean - 127) < 20,
                     qPrintable(QStringLiteral("%1 %2").arg(blurred.mean).arg(blurred.spread)));
        }
    }

    void innerSurfacesFollowTheOuterOne()
    {
        FakeScheduler scheduler;
        Striped striped(QSize(400, 300), QRect(0, 0, 400, 300));
        Surface *outer = striped.surface;
        auto *shadow = new QWidget(outer);
        shadow->setGeometry(90, 90, 220, 120);
        shadow->setAutoFillBackground(true);
        QPalette palette = shadow->palette();
        palette.setColor(QPalette::Window, Qt::red);
        shadow->setPalette(palette);
        BackdropBlur::excludeFromBackdrops(shadow);
        shadow->show();
        auto *inner = new Surface(outer);
        inner->setGeometry(100, 100, 200, 100);
        inner->show();
        QVERIFY(QTest::qWaitForWindowExposed(&striped.window));
        scheduler.runPending();
        scheduler.runPending();
        QVERIFY(inner->blur->isReady());
        QCOMPARE(stats(inner->blur->picture().toImage()).red, 0.0);
        QVERIFY(stats(inner->blur->picture().toImage()).spread < 12);

        const int before = BackdropBlur::captureCount();
        outer->blur->invalidate();
        scheduler.advance(BackdropBlur::refreshMs);
        scheduler.runPending();
        QCOMPARE(BackdropBlur::captureCount(), before + 2);

        // A change inside the outer surface (the nebula behind a card) is news to the inner
        // one only: the outer one never shows what it holds.
        BackdropBlur::contentChanged(shadow);
        scheduler.advance(BackdropBlur::refreshMs);
        scheduler.runPending();
        QCOMPARE(BackdropBlur::captureCount(), before + 3);
    }
};

TAVO_TEST_MAIN(BackdropBlurTest)
#include "tst_backdropblur.moc"
