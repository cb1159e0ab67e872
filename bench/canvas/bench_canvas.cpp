// The canvas under load: a canvas window of 1920 x 1080 (offscreen unless a display is set)
// opened over a store of 50 categories of 20 tasks (1,000 task cards in the real category
// columns), next to the same for a store of 5 categories, driven by synthesised events as a user
// would drive it:
// - first frame: from making the canvas to the first painted frame that shows every column (the
//   columns are fetched off the main thread, as when the canvas opens);
// - pan step: one wheel event and the repaint it causes, 240 steps across the columns;
// - zoom step: one pinch step and its repaint, during gestures between 0.75 and 0.3;
// - final pass: the end of such a gesture (visible columns drawn afresh) and its repaint;
// - idle: CPU share of one core while the shown canvas is left alone; then with its prompt bar
//   focused (its caret blinking), as after the tutorial and after every task; then with a task's
//   workspace (its generated document in a web view) open beside the focused bar;
// - memory: resident growth from the seeded store before the canvas to after the pans and zooms.
// The canvas is given a web view manager (its window readied for web views) as the program
// gives it one, unless web content is off for this process (as root without the opt-in).
// Times are GUI-thread wall times. Bars: pan p95 <= 8 ms, zoom p95 <= 16 ms, final pass <= 50
// ms, first frame <= 500 ms, idle < 1 % (< 2 % with the bar focused, with or without a
// workspace), memory growth <= 150 MB.
#include "CanvasBench.h"
#include "canvas/CanvasAIOverlayView.h"
#include "canvas/CanvasOverlays.h"
#include "canvas/CanvasPerformanceMonitor.h"
#include "canvas/CanvasSearchFieldView.h"
#include "canvas/CanvasThreadingManager.h"
#include "canvas/EnhancedCanvasView.h"
#include "canvas/EnhancedCanvasViewController.h"
#include "canvas/Notifications.h"
#include "canvas/CanvasProxyContainer.h"
#include "canvas/CategoryViewWrapper.h"
#include "canvas/TaskWorkspacePlacer.h"
#include "categories/CategoryDetailArea.h"
#include "categories/CategoryDetailMode.h"
#include "categories/CategoryView.h"
#include "chat/ChatCoordinator.h"
#include "chat/ChatViewModel.h"
#include "model/AIStepTransformer.h"
#include "model/CategoryData.h"
#include "model/ChatMessageData.h"
#include "model/SharedModelContainer.h"
#include "model/TaskData.h"
#include "Platform/Log.h"
#include "Platform/NotificationCenter.h"
#include "Platform/Store/ModelContainer.h"
#include "Platform/Store/ModelContext.h"
#include "Platform/ProcessServices.h"
#include "shell/ApplicationSetup.h"
#include "windows/CanvasCoordinator.h"
#include "workspace/TaskWorkspaceView.h"
#include "workspace/WebView.h"
#include "workspace/WebViewCoordinator.h"
#include "workspace/WebViewManager.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QNativeGestureEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEngineView>
#include <QWheelEvent>
#include <map>
#include <memory>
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

// The coordinator as a canvas at rest uses it: no first-run tutorial (an app is installed), a
// task's workspace chats over the store's messages, nothing is ever sent.
class RestingCoordinator : public CanvasCoordinator {
public:
    class Chat : public ChatCoordinator {
    public:
        ModelContext *context = nullptr;
        std::map<TaskData *, std::unique_ptr<ChatViewModel>> chats;

        QString transcriptInput() const override { return {}; }
        void setTranscriptInput(const QString &) override {}
        bool isInitializing() const override { return false; }
        void submitTranscript(const QString &, std::function<void(const QString &)>) override {}
        bool isCanvasVisible() const override { return true; }
        AudioManagerService *audioService() const override { return nullptr; }
        ChatViewModel *chatViewModel(TaskData *task) override
        {
            std::unique_ptr<ChatViewModel> &chat = chats[task];
            if (!chat)
                chat = std::make_unique<ChatViewModel>(context, task);
            return chat.get();
        }
        void handleChatMessage(const QString &, TaskData *, const QString &, bool) override {}
        void stopStreaming(TaskData *) override {}
    };
    Chat chat;

    AudioManagerService *audioService() const override { return nullptr; }
    void submitQuery(const QString &, const QString &, bool) override {}
    bool hasInstalledApps() override { return true; }
    ChatCoordinator *chatCoordinator() override { return &chat; }
};

struct Figures {
    double firstFrameMs = 0;
    double panP50 = 0, panP95 = 0;
    double zoomP50 = 0, zoomP95 = 0;
    double finalMax = 0;
    double idlePercent = 0;
    // -1: that state could not be reached (see the notes printed).
    double idleFocusedPercent = -1;
    double idleWorkspacePercent = -1;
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

// CPU share of one core over one turn of the prompt bar's placeholder (20 s, its flip counted
// once), after 2.5 s (longer than both loops' idle rule) for what came before to settle.
double idlePercent()
{
    wait(2500);
    const double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    wait(CanvasSearchFieldView::rotationIntervalMs);
    return 100.0 * (cpuSeconds() - cpu0) / (wall.nsecsElapsed() / 1e9);
}

// Focuses the prompt bar as the program does after the tutorial, in the activated window;
// whether its editor has the keyboard.
bool focusPromptBar(EnhancedCanvasViewController &controller)
{
    QWidget *window = controller.view()->window();
    window->activateWindow();
    QElapsedTimer t;
    t.start();
    while (!window->isActiveWindow() && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    NotificationCenter::defaultCenter().post(CanvasNotifications::focusCanvasAIOverlay);
    wait(500);
    CanvasAIOverlayView *bar = controller.overlays()->canvasAIOverlayView();
    QWidget *focused = QApplication::focusWidget();
    return bar && focused && (focused == bar->searchField() || bar->searchField()->isAncestorOf(focused));
}

// Opens the task's workspace in the first column, as a tap on its card does, and waits for its
// document to load and the redraws after the load to pass; whether it came.
bool openWorkspace(EnhancedCanvasViewController &controller, const QString &taskTitle)
{
    EnhancedCanvasView *canvas = controller.enhancedCanvasView();
    CategoryView *column = nullptr;
    CanvasComponentPtr leftmost;
    for (const CanvasComponentPtr &c : canvas->components()) {
        auto *container = qgraphicsitem_cast<CanvasProxyContainer *>(canvas->componentView(c->id()));
        auto *wrapper = container ? qobject_cast<CategoryViewWrapper *>(container->content()) : nullptr;
        auto *view = wrapper ? qobject_cast<CategoryView *>(wrapper->content()) : nullptr;
        if (view && (!leftmost || c->frame().x() < leftmost->frame().x())) {
            leftmost = c;
            column = view;
        }
    }
    if (!column)
        return false;
    controller.setScale(1.0);
    controller.bringIntoView(leftmost->frame());
    TaskData *task = nullptr;
    for (TaskData *t : column->categoryTasks())
        task = t->title() == taskTitle ? t : task;
    if (!task)
        return false;
    column->detailMode()->handleTaskTap(task);
    QElapsedTimer t;
    t.start();
    TaskWorkspaceView *workspace = nullptr;
    while (t.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        TaskWebContentView *placeholder = column->detailArea()->webContent(task->id());
        workspace = placeholder ? controller.taskWorkspacePlacer()->workspace(placeholder) : nullptr;
        QWebEngineView *web = workspace && workspace->webView() ? workspace->webView()->coordinator()->currentWebView() : nullptr;
        if (web && workspace->isVisible() && !web->page()->isLoading() && web->url().isValid() && !web->url().isEmpty()) {
            // Past the redraws that follow a load: the workspace at rest.
            wait(int(std::end(WebView::redrawDelaysMs)[-1]) + 500);
            return true;
        }
    }
    return false;
}

Figures measure(int columns, WebViewManager *webViews)
{
    Figures f;
    ModelConfiguration configuration;
    configuration.inMemory = true;
    ModelContainer store(ModelStore::schema(), configuration);
    TaskData *first = seedStore(store.mainContext(), columns);
    // The first task's answer is a generated document, shown when its workspace opens.
    ChatMessageData::withHtmlContent(QStringLiteral("<!doctype html><html><body style='margin:0;background:#2a7ae2'><h1>Plan</h1>"
                                                    "<p>Three venues are free that week.</p></body></html>"),
                                     QDateTime::currentDateTimeUtc(), first);
    store.mainContext()->save();
    const QString firstTitle = first->title();
    const double rssBefore = residentMb();
    auto context = std::make_shared<ModelContext>(&store);
    RestingCoordinator coordinator;
    coordinator.chat.context = context.get();

    QElapsedTimer open;
    open.start();
    EnhancedCanvasViewController controller;
    CanvasServices services;
    services.webViews = webViews;
    controller.setServices(services);
    EnhancedCanvasView *canvas = controller.enhancedCanvasView();
    PaintCounter counter;
    canvas->viewport()->installEventFilter(&counter);
    QWidget *window = controller.view();
    window->resize(1920, 1080);
    window->show();
    controller.setup(context, &coordinator);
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

    f.idlePercent = idlePercent();
    f.memoryMb = residentMb() - rssBefore;
    if (focusPromptBar(controller)) {
        f.idleFocusedPercent = idlePercent();
        // The tap on the card leaves the bar; the program focuses it again after every task.
        if (webViews && webViews->webContentAllowed() && openWorkspace(controller, firstTitle) && focusPromptBar(controller))
            f.idleWorkspacePercent = idlePercent();
    }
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
    // The web engine set up as the program sets it up.
    WebViewManager::registerSchemes();
    const bool webContent = ApplicationSetup::prepareWebEngine().webContentAllowed();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    CanvasBench::quietStart();
    // Web data in a folder of the run's own.
    QTemporaryDir webData;
    WebViewManager::Options options{webData.path()};
    options.webContent = webContent;
    WebViewManager webViews(options);
    const Figures small = measure(5, &webViews);
    const Figures large = measure(50, &webViews);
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
    row("idle, bar focused, % of one core", small.idleFocusedPercent, large.idleFocusedPercent, "<= 2");
    row("idle, bar focused, workspace open, %", small.idleWorkspacePercent, large.idleWorkspacePercent, "<= 2");
    row("resident memory growth, MB", small.memoryMb, large.memoryMb, "<= 150");
    std::printf("  web content %s; web views draw %s\n", webContent ? "on" : "off (no workspace row)",
                webContent ? (WebViewManager::webViewsDrawInSoftware() ? "in software" : "through OpenGL") : "nowhere");
    if (small.idleFocusedPercent < 0 || large.idleFocusedPercent < 0)
        std::printf("  the prompt bar did not take the keyboard: no focused rows (-1)\n");
    else if (webContent && (small.idleWorkspacePercent < 0 || large.idleWorkspacePercent < 0))
        std::printf("  the workspace did not open with its document: no workspace row (-1)\n");
    std::printf("  pan steps that painted: %d/%d and %d/%d\n", small.pansPainted, small.pans, large.pansPainted, large.pans);
    std::printf("  pan steps that drew a column afresh: %d/%d and %d/%d\n", small.pansRedrawing, small.pans, large.pansRedrawing, large.pans);
    std::printf("  zoom steps that drew a column afresh: %d/%d and %d/%d\n", small.zoomsRedrawing, small.zooms, large.zoomsRedrawing,
                large.zooms);
    std::printf("  ratio 50/5: first frame %.1f, pan p95 %.1f, zoom p95 %.1f, final %.1f, memory %.1f\n",
                large.firstFrameMs / small.firstFrameMs, large.panP95 / small.panP95, large.zoomP95 / small.zoomP95,
                large.finalMax / small.finalMax, large.memoryMb / std::max(0.01, small.memoryMb));
    return 0;
}
