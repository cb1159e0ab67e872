// A frosted overlay over a large canvas: a canvas window of 1920 x 1080 (offscreen unless a
// display is set) over a store of 50 categories of 20 tasks, on which the profile overlay and
// then the tutorial overlay are shown and held, as a user would open them. Their materials blur
// what lies beneath them (the canvas), which is rendered and blurred when they appear and kept
// while it rests.
// - frame: the GUI thread's work for one display frame (16 ms apart) from the moment the
//   overlay is asked for until it has fully arrived (1.5 s), including its pictures;
// - rest: what the overlay costs once it has arrived and nothing beneath it moves: pictures made
//   again, frames painted and the CPU share of one core over 3 s;
// - change: the pictures made again after one change beneath the overlay, and the longest frame
//   that follows (the frame that makes them).
// Bars: frame p95 <= 16 ms; at rest no picture made again (the profile overlay also paints
// nothing; the tutorial's looping video paints its own frames).
// The media library starts once per process, at the first video player (a few hundred ms with
// no plugin registry cached yet, as in this benchmark's fresh home): that start is measured on
// its own before the overlays, not inside the tutorial's frames.
#include "CanvasBench.h"
#include "canvas/EnhancedCanvasViewController.h"
#include "model/AIStepTransformer.h"
#include "model/SharedModelContainer.h"
#include "Platform/Log.h"
#include "Platform/NotificationCenter.h"
#include "Platform/Store/ModelContainer.h"
#include "Platform/Store/ModelContext.h"
#include "theme/BackdropBlur.h"
#include "tutorial/Notifications.h"
#include "canvas/Notifications.h"
#include "Platform/ProcessServices.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMediaPlayer>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sys/resource.h>
#include <thread>

namespace {
using namespace CanvasBench;

// Runs the event loop in display frames 16 ms apart for `ms`, returning each frame's work.
std::vector<double> frames(int ms)
{
    std::vector<double> out;
    QElapsedTimer total;
    total.start();
    while (total.elapsed() < ms) {
        const auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(16);
        QElapsedTimer t;
        t.start();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        out.push_back(t.nsecsElapsed() / 1e6);
        std::this_thread::sleep_until(next);
    }
    return out;
}

struct Figures {
    double p50 = 0, p95 = 0, max = 0;
    int capturesArriving = 0, capturesAtRest = 0, paintsAtRest = 0, capturesOnChange = 0;
    double restPercent = 0, changeMax = 0;
};

Figures hold(const QString &notification, const QWidget *window)
{
    Figures f;
    const int captures0 = BackdropBlur::captureCount();
    NotificationCenter::defaultCenter().post(notification);
    const std::vector<double> arriving = frames(1500);
    f.p50 = percentile(arriving, 0.5);
    f.p95 = percentile(arriving, 0.95);
    f.max = *std::max_element(arriving.begin(), arriving.end());
    frames(1500); // the last entrance springs settle
    f.capturesArriving = BackdropBlur::captureCount() - captures0;

    PaintCounter paints;
    qApp->installEventFilter(&paints);
    const int captures1 = BackdropBlur::captureCount();
    const double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    frames(3000);
    f.restPercent = 100.0 * (cpuSeconds() - cpu0) / (wall.nsecsElapsed() / 1e9);
    f.capturesAtRest = BackdropBlur::captureCount() - captures1;
    f.paintsAtRest = paints.paints;
    qApp->removeEventFilter(&paints);

    // Something beneath changes once (a task's text): every picture over the canvas is made
    // again, in the frames that follow.
    const int captures2 = BackdropBlur::captureCount();
    BackdropBlur::contentChanged(window);
    const std::vector<double> changed = frames(500);
    f.changeMax = *std::max_element(changed.begin(), changed.end());
    f.capturesOnChange = BackdropBlur::captureCount() - captures2;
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
    constexpr int columns = 50;
    ModelConfiguration configuration;
    configuration.inMemory = true;
    ModelContainer store(ModelStore::schema(), configuration);
    seedStore(store.mainContext(), columns);
    auto context = std::make_shared<ModelContext>(&store);

    QElapsedTimer mediaStart;
    mediaStart.start();
    delete new QMediaPlayer;
    const double mediaStartMs = mediaStart.nsecsElapsed() / 1e6;

    EnhancedCanvasViewController controller;
    // Held as the program holds it: in a window of its own background, in a layout without
    // margins, so that the view fills the window below its frame but is not the window.
    QWidget window;
    window.setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(controller.view());
    window.resize(1920, 1080);
    window.show();
    controller.setup(context, nullptr);
    while (shownColumns(controller.enhancedCanvasView()) < columns)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    frames(1500); // heights settle, copies drawn

    const Figures profile = hold(CanvasNotifications::showCanvasProfileOverlay, &window);
    controller.overlays()->hideProfileOverlay();
    frames(1000);
    const Figures tutorial = hold(TutorialNotifications::showTutorialOverlay, &window);

    std::printf("overlay over a canvas of %d columns of %d task cards, 1920x1080 %s:\n", columns, cardsPerColumn,
                qgetenv("QT_QPA_PLATFORM").constData());
    std::printf("  %-40s %12s %12s   %s\n", "", "profile", "tutorial", "bar");
    auto row = [](const char *name, double a, double b, const char *bar) { printRow(40, name, a, b, bar); };
    row("arriving: frame p50, ms", profile.p50, tutorial.p50, "");
    row("arriving: frame p95, ms", profile.p95, tutorial.p95, "<= 16");
    row("arriving: frame max, ms", profile.max, tutorial.max, "");
    row("arriving: backdrop pictures made", profile.capturesArriving, tutorial.capturesArriving, "");
    row("at rest 3 s: backdrop pictures made", profile.capturesAtRest, tutorial.capturesAtRest, "0");
    row("at rest 3 s: paint events", profile.paintsAtRest, tutorial.paintsAtRest, "0 (profile)");
    row("at rest: CPU, % of one core", profile.restPercent, tutorial.restPercent, "");
    row("after a change beneath: pictures made", profile.capturesOnChange, tutorial.capturesOnChange, "");
    row("after a change beneath: frame max, ms", profile.changeMax, tutorial.changeMax, "");
    std::printf("  media library's first start, once per process: %.1f ms\n", mediaStartMs);
    return 0;
}
