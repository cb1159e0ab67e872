// The canvas under load: a canvas window of 1920 x 1080 (offscreen unless a display is set)
// opened over a store of 50 categories of 20 tasks (1,000 task cards in the real category
// columns), next to the same for a store of 5 categories, driven by synthesised events as a user
// would drive it:
// - first frame: from making the canvas to the first painted frame that shows every column (the
//   columns are fetched off the main thread, as when the canvas opens);
// - pan step: one wheel event and the repaint it causes, 240 steps across the columns;
// - zoom step: one pinch step and its repaint, during gestures between 0.75 and 0.3;
// - final pass: the end of such a gesture (visible columns drawn afresh) and its repaint;
// - idle: CPU share of one core while the shown canvas is left alone;
// - memory: resident growth from the seeded store before the canvas to after the pans and zooms.
// Times are GUI-thread wall times. Bars: pan p95 <= 8 ms, zoom p95 <= 16 ms, final pass <= 50
// ms, first frame <= 500 ms, idle < 1 %, memory growth <= 150 MB.
#include "CanvasBench.h"
#include "canvas/CanvasPerformanceMonitor.h"
#include "canvas/CanvasThreadingManager.h"
#include "canvas/EnhancedCanvasView.h"
#include "canvas/EnhancedCanvasViewController.h"
#include "categories/CategoryView.h"
#include "model/AIStepTransformer.h"
#include "model/CategoryData.h"
#include "model/SharedModelContainer.h"
#include "model/TaskData.h"
#include "Platform/Log.h"
#include "Platform/Store/ModelContainer.h"
#include "Platform/Store/ModelContext.h"
#include "Platform/ProcessServices.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QNativeGestureEvent>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sys/resource.h>
#include <unistd.h>

namespace {
using namespace CanvasBench;

double residentMb()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

double ms(const QElapsedTimer &t)
{
    return t.nsecsElapsed() / 1e6;
}

struct Figures {
    double firstFrameMs = 0;
    double panP50 = 0, panP95 = 0;
    double zoomP50 = 0, zoomP95 = 0;
    double finalMax = 0;
    double idlePercent = 0;
    double memoryMb = 0;
    int pansPainted = 0, pans = 0;
    int pansRedrawing = 0, zoomsRedrawing = 0, zooms = 0;
};

// Counts the paints of category columns: a column's content is painted only when it is drawn
// afresh (its cached rendering refilled), never when a kept rendering is only moved or scaled.
class ColumnDrawCounter : public QObject {
public:
    int draws = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (e->type() == QEvent::Paint && qobject_cast<CategoryView *>(watched))
            ++draws;
        return false;
    }
};

Figures measure(int columns)
{
    Figures f;
    ModelConfiguration configuration;
    configuration.inMemory = true;
    ModelContainer store(ModelStore::schema(), configuration);
    seedStore(store.mainContext(), columns);
    const double rssBefore = residentMb();
    auto context = std::make_shared<ModelContext>(&store);

    QElapsedTimer open;
    open.start();
    EnhancedCanvasViewController controller;
    EnhancedCanvasView *canvas = controller.enhancedCanvasView();
    PaintCounter counter;
    canvas->viewport()->installEventFilter(&counter);
    QWidget *window = controller.view();
    window->resize(1920, 1080);
    window->show();
    controller.setup(context, nullptr);
    // The first frame that shows the store: every column in, and painted.
    int paintsWithColumns = -1;
    while (paintsWithColumns < 0 || counter.paints <= paintsWithColumns) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (paintsWithColumns < 0 && shownColumns(canvas) == columns)
            paintsWithColumns = counter.paints;
    }
    f.firstFrameMs = ms(open);
    wait(300); // column heights settle on later turns

    QWidget *surface = canvas->viewport();
    ColumnDrawCounter columnDraws;
    qApp->installEventFilter(&columnDraws);
    // Pans: left across the columns and back, 60 view points a step.
    std::vector<double> pans;
    for (int i = 0; i < 240; ++i) {
        const int dx = i < 120 ? -40 : 40;
        const int before = counter.paints;
        const int drawsBefore = columnDraws.draws;
        QElapsedTimer t;
        t.start();
        QWheelEvent e(QPointF(960, 540), surface->mapToGlobal(QPointF(960, 540)), QPoint(dx, i % 2 ? 4 : -4), QPoint(), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(surface, &e);
        QCoreApplication::processEvents();
        pans.push_back(ms(t));
        f.pansPainted += counter.paints > before ? 1 : 0;
        f.pansRedrawing += columnDraws.draws > drawsBefore ? 1 : 0;
    }
    f.pans = int(pans.size());
    f.panP50 = percentile(pans, 0.5);
    f.panP95 = percentile(pans, 0.95);

    // Zoom gestures: out from 0.75 to 0.3 and back, each ending with its final pass.
    std::vector<double> zooms;
    auto pinch = [&](Qt::NativeGestureType type, qreal value) {
        QNativeGestureEvent e(type, QPointingDevice::primaryPointingDevice(), 2, QPointF(960, 540), QPointF(960, 540),
                              surface->mapToGlobal(QPointF(960, 540)), value, QPointF());
        QElapsedTimer t;
        t.start();
        QCoreApplication::sendEvent(surface, &e);
        QCoreApplication::processEvents();
        return ms(t);
    };
    for (int gesture = 0; gesture < 6; ++gesture) {
        const bool out = gesture % 2 == 0;
        pinch(Qt::BeginNativeGesture, 0);
        for (int i = 0; i < 30; ++i) {
            const int drawsBefore = columnDraws.draws;
            zooms.push_back(pinch(Qt::ZoomNativeGesture, out ? -0.03 : 0.031));
            f.zoomsRedrawing += columnDraws.draws > drawsBefore ? 1 : 0;
        }
        f.finalMax = std::max(f.finalMax, pinch(Qt::EndNativeGesture, 0));
        wait(50); // the off-main frame results arrive
    }
    qApp->removeEventFilter(&columnDraws);
    f.zooms = int(zooms.size());
    f.zoomP50 = percentile(zooms, 0.5);
    f.zoomP95 = percentile(zooms, 0.95);

    wait(2500); // longer than both loops' idle rule
    const double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    wait(5000);
    f.idlePercent = 100.0 * (cpuSeconds() - cpu0) / (wall.nsecsElapsed() / 1e9);
    f.memoryMb = residentMb() - rssBefore;
    window->hide();
    canvas->viewport()->removeEventFilter(&counter);
    return f;
}
}

int main(int argc, char *argv[])
{
    // No composition root here: process-wide services are made on first use.
    ProcessServices::useDefaults();
    CanvasBench::offscreenUnlessDisplay();
    QApplication app(argc, argv);
    CanvasBench::quietStart();
    const Figures small = measure(5);
    const Figures large = measure(50);
    std::printf("canvas, 1920x1080 %s, welcome + category columns of %d task cards:\n", qgetenv("QT_QPA_PLATFORM").constData(),
                cardsPerColumn);
    std::printf("  %-34s %12s %12s   %s\n", "", "5 columns", "50 columns", "bar (50 columns)");
    auto row = [](const char *name, double a, double b, const char *bar) { printRow(34, name, a, b, bar); };
    row("first frame, ms", small.firstFrameMs, large.firstFrameMs, "<= 500");
    row("pan step p50, ms", small.panP50, large.panP50, "");
    row("pan step p95, ms", small.panP95, large.panP95, "<= 8");
    row("zoom step p50, ms", small.zoomP50, large.zoomP50, "");
    row("zoom step p95, ms", small.zoomP95, large.zoomP95, "<= 16");
    row("final pass after a zoom, max ms", small.finalMax, large.finalMax, "<= 50");
    row("idle, % of one core", small.idlePercent, large.idlePercent, "< 1");
    row("resident memory growth, MB", small.memoryMb, large.memoryMb, "<= 150");
    std::printf("  pan steps that painted: %d/%d and %d/%d\n", small.pansPainted, small.pans, large.pansPainted, large.pans);
    std::printf("  pan steps that drew a column afresh: %d/%d and %d/%d\n", small.pansRedrawing, small.pans, large.pansRedrawing, large.pans);
    std::printf("  zoom steps that drew a column afresh: %d/%d and %d/%d\n", small.zoomsRedrawing, small.zooms, large.zoomsRedrawing,
                large.zooms);
    std::printf("  ratio 50/5: first frame %.1f, pan p95 %.1f, zoom p95 %.1f, final %.1f, memory %.1f\n",
                large.firstFrameMs / small.firstFrameMs, large.panP95 / small.panP95, large.zoomP95 / small.zoomP95,
                large.finalMax / small.finalMax, large.memoryMb / std::max(0.01, small.memoryMb));
    return 0;
}
