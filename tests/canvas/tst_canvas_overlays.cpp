// What sits over the canvas: the store, profile and tutorial overlays with their flags and
// fades, the tutorial's first-run gate, the prompt bar and help button, and the key commands,
// which belong to the canvas window alone.
#include "FakeCanvasCoordinator.h"
#include "FakeScheduler.h"
#include "ManualAnimationDriver.h"
#include "NotificationSpy.h"
#include "PaintCounter.h"
#include "PainterWarnings.h"
#include "VirtualTime.h"
#include "RecordingAnalyticsClient.h"
#include "TestMain.h"
#include "CanvasTestServices.h"
#include "analytics/AnalyticsService.h"
#include "canvas/CanvasAIOverlayView.h"
#include "canvas/CanvasKeyCommand.h"
#include "canvas/CanvasOverlayFade.h"
#include "canvas/CanvasSearchFieldView.h"
#include "canvas/EnhancedCanvasView.h"
#include "canvas/EnhancedCanvasViewController.h"
#include "canvas/EventBlockingContainer.h"
#include "model/AIStepTransformer.h"
#include "model/SharedModelContainer.h"
#include "store/AppStoreOverlayView.h"
#include "store/AppStoreView.h"
#include "theme/BackdropBlur.h"
#include "tutorial/CanvasTutorialOverlayView.h"
#include "theme/NebulaBackgroundView.h"
#include "theme/ScaleEffect.h"
#include "Platform/Log.h"
#include "Platform/ModalPrompt.h"
#include "Platform/NotificationCenter.h"
#include "Platform/Settings.h"
#include "Platform/Store/ModelContainer.h"
#include "Platform/Store/ModelContext.h"
#include "canvas/Notifications.h"
#include "tutorial/Notifications.h"

#include <QAbstractButton>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <QWindow>

namespace {
// Posts with no sender or user info; every notification these tests post needs only its name.
void post(const QString &name)
{
    NotificationCenter::defaultCenter().post(name);
}

// Each call gives a new, empty in-memory store; the step transformer is registered before the
// container is built on the schema.
std::unique_ptr<ModelContainer> memoryStore()
{
    AIStepTransformer::registerTransformer();
    ModelConfiguration configuration;
    configuration.inMemory = true;
    return std::make_unique<ModelContainer>(ModelStore::schema(), configuration);
}

// Log lines of the current test; init empties the list and routes the log into it.
QStringList logLines;

// Counts the key presses that reach a widget, leaving out the modifier keys themselves.
class KeyCounter : public QObject {
public:
    // Key codes, in the order they arrived.
    QList<int> keys;
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Only presses are counted; releases and other events pass untouched.
        if (event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent *>(event)->key();
        // A chord such as Ctrl+R can deliver a press of Control before R, so modifiers are left
        // out and only the main key shows whether the chord got through.
        if (key != Qt::Key_Control && key != Qt::Key_Shift && key != Qt::Key_Alt && key != Qt::Key_Meta)
            keys << key;
        // Returns false every time, so the widget still receives each key; the filter only
        // watches.
        return false;
    }
};
}

// The canvas controller in a window of its own, set up over an in-memory store and a recording
// coordinator, in virtual time, with recorded analytics and answered alerts.
struct OverlayFixture {
    // Declared first: members are built top to bottom and destroyed in reverse, so the clock
    // outlives everything that follows.
    FakeScheduler clock;
    RecordingAnalyticsClient analytics;
    std::unique_ptr<ModelContainer> store = memoryStore();
    std::shared_ptr<ModelContext> context = std::make_shared<ModelContext>(store.get());
    // A recording coordinator; tests set whether apps are installed and read its installed-app
    // checks and submissions.
    FakeCanvasCoordinator coordinator;
    // The host window: the controller's view fills it with zero margins, and key clicks are sent
    // to its native window.
    QWidget window;
    EnhancedCanvasViewController controller;
    // Counts the prompts shown; the responder answers each with Cancel, so no alert goes on to its
    // action.
    int alerts = 0;

    // Unless a test asks for the first run, the tutorial has been seen and stays away.
    explicit OverlayFixture(bool tutorialShownBefore = true, bool installedApps = false)
    {
        // Written before setup; tutorialGate expects no installed-apps check at all when the flag
        // is set.
        if (tutorialShownBefore)
            Settings::instance().setValue(CanvasOverlays::kHasShownCanvasTutorial, true);
        AnalyticsService::instance().setClient(&analytics);
        ModalPrompt::setResponder([this](const PromptRequest &) {
            ++alerts;
            return 1; // Cancel
        });
        coordinator.installedApps = installedApps;
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(controller.view());
        window.resize(1200, 800);
        window.show();
        // Default services, without web pages.
        controller.setServices(canvasTestServices());
        controller.setup(context, &coordinator);
        // Runs the work setup scheduled, so every test starts after it.
        clock.runPending();
    }
    ~OverlayFixture()
    {
        // Both are process-wide and point at members of this fixture, so they are detached before
        // it is destroyed.
        ModalPrompt::setResponder({});
        AnalyticsService::instance().setClient(nullptr);
    }
    bool activate(QWidget *w)
    {
        // Returns whether the window became active; tests check this first because key clicks go
        // to the window's native handle.
        w->activateWindow();
        return QTest::qWaitForWindowActive(w);
    }
    void key(QWidget *w, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Sent to the widget's top-level native window, so the press goes wherever focus is in
        // that window, as a real key would.
        QTest::keyClick(w->windowHandle(), key, modifiers);
    }
    QList<QWidget *> layers()
    {
        QList<QWidget *> out;
        for (QWidget *child : controller.view()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (qobject_cast<EventBlockingContainer *>(child) && !child->isHidden())
                out << child;
        }
        return out;
    }
    QStringList storeEvents() const
    {
        // Each app store event as action:source, for example open:canvas, in the order it was
        // recorded.
        QStringList out;
        for (const auto &call : analytics.events(QStringLiteral("app_store_interaction")))
            out << call.properties.value("action").toString() + ":" + call.properties.value("source").toString();
        return out;
    }
    // Advances by the fade-in time, so layers shown just before are fully in.
    void fade() { clock.advance(CanvasOverlays::overlayFadeInMs); }
};

class TestCanvasOverlays : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // Each test starts with no log lines and with the tutorial flag removed, so only the
        // fixture's argument decides whether the tutorial counts as seen.
        logLines.clear();
        Log::setSink([](const QString &line) { logLines << line; });
        Settings::instance().remove(CanvasOverlays::kHasShownCanvasTutorial);
    }
    void cleanup() { Log::setSink(nullptr); }

    void keyCommandTable_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("kind");
        using K = CanvasKeyCommand::Kind;
        // Each row gives a key, its modifiers and the text the key event carries, plus the kind
        // the table maps them to; Qt reports the Command key on macOS as ControlModifier.
        const int ctrl = Qt::ControlModifier;
        QTest::newRow("Escape") << int(Qt::Key_Escape) << 0 << "" << int(K::escape);
        // Escape is recognised whatever the modifiers, which escapeClosesTheTopmostLayerFirst
        // relies on when it closes a layer with Shift+Escape.
        QTest::newRow("Escape with Shift") << int(Qt::Key_Escape) << int(Qt::ShiftModifier) << "" << int(K::escape);
        QTest::newRow("=") << int(Qt::Key_Equal) << ctrl << "=" << int(K::zoomIn);
        // Shifted keys are matched on the key they produce: + zooms in like =, and _ zooms out
        // like -.
        QTest::newRow("Shift = gives +") << int(Qt::Key_Plus) << ctrl + int(Qt::ShiftModifier) << "+" << int(K::zoomIn);
        QTest::newRow("-") << int(Qt::Key_Minus) << ctrl << "-" << int(K::zoomOut);
        QTest::newRow("_") << int(Qt::Key_Underscore) << ctrl + int(Qt::ShiftModifier) << "_" << int(K::zoomOut);
        QTest::newRow("0") << int(Qt::Key_0) << ctrl << "0" << int(K::resetView);
        QTest::newRow("Shift d, as a control character") << int(Qt::Key_D) << ctrl + int(Qt::ShiftModifier) << "\x04" << int(K::consume);
        // Both D rows are consumed: commandKeysInTheCanvasWindow shows such a key reaching neither
        // the editor nor the scale.
        QTest::newRow("D with Option") << int(Qt::Key_D) << ctrl + int(Qt::AltModifier) << "D" << int(K::consume);
        QTest::newRow("r") << int(Qt::Key_R) << ctrl << "\x12" << int(K::resetAlert);
        QTest::newRow("n") << int(Qt::Key_N) << ctrl << "n" << int(K::focusPrompt);
        // Adding Meta to the command modifier still gives help.
        QTest::newRow("h with Control") << int(Qt::Key_H) << ctrl + int(Qt::MetaModifier) << "h" << int(K::help);
        // Command keys outside the table map to none and are passed on, and so is ) even though it
        // comes from Shift+0; n without the modifier is plain typing.
        QTest::newRow("x is passed on") << int(Qt::Key_X) << ctrl << "x" << int(K::none);
        QTest::newRow("Shift 0 is ) and passed on") << int(Qt::Key_ParenRight) << ctrl + int(Qt::ShiftModifier) << ")" << int(K::none);
        QTest::newRow("n without Command") << int(Qt::Key_N) << 0 << "n" << int(K::none);
    }
    void keyCommandTable()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, text);
        QFETCH(int, kind);
        // A pure mapping, with no window or event involved.
        QCOMPARE(int(CanvasKeyCommand::of(key, Qt::KeyboardModifiers(modifiers), text)), kind);
    }

    // Each row: a key press in the active canvas window while the prompt bar's editor has the
    // focus; whether the editor still receives it and what the canvas did.
    void commandKeysInTheCanvasWindow_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("reachesEditor");
        QTest::addColumn<QString>("effect");
        const int ctrl = Qt::ControlModifier;
        QTest::newRow("zoom in") << int(Qt::Key_Equal) << ctrl << false << "scale:0.825";
        QTest::newRow("zoom out") << int(Qt::Key_Minus) << ctrl << false << "scale:0.681818";
        QTest::newRow("reset view") << int(Qt::Key_0) << ctrl << false << "scale:0.75";
        QTest::newRow("d does nothing") << int(Qt::Key_D) << ctrl + int(Qt::ShiftModifier) << false << "scale:0.75";
        QTest::newRow("reset alert") << int(Qt::Key_R) << ctrl << false << "alert";
        QTest::newRow("focus the bar") << int(Qt::Key_N) << ctrl << false << CanvasNotifications::focusCanvasAIOverlay;
        QTest::newRow("help") << int(Qt::Key_H) << ctrl << false << TutorialNotifications::triggerHelpButtonBounce;
        QTest::newRow("other Command keys pass") << int(Qt::Key_X) << ctrl << true << "scale:0.75";
        QTest::newRow("typing passes") << int(Qt::Key_A) << 0 << true << "scale:0.75";
    }
    void commandKeysInTheCanvasWindow()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, reachesEditor);
        QFETCH(QString, effect);
        // The fixture's scale of 0.75 is the starting point for every scale effect.
        OverlayFixture f;
        QVERIFY(f.activate(&f.window));
        QPlainTextEdit *editor = f.controller.overlays()->canvasAIOverlayView()->searchField()->editor();
        // The editor holds focus, so any key that is passed on would reach it.
        editor->setFocus();
        KeyCounter counter;
        editor->installEventFilter(&counter);
        // Zooms in first, so the reset row's 0.75 is an actual change back from 0.825.
        if (key == Qt::Key_0)
            f.controller.zoomStep(true);
        NotificationSpy spy;
        // Pressed on the canvas window itself; the expected scales match one step of 1.1: 0.75 ×
        // 1.1 = 0.825 in, and 0.75 / 1.1 ≈ 0.681818 out.
        f.key(&f.window, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // Commands are taken before the editor sees them; any other key, typing included, still
        // reaches it.
        QCOMPARE(!counter.keys.isEmpty(), reachesEditor);
        // Scales are compared to six decimals as rounded integers, because the row holds 0.681818
        // and not the full quotient.
        if (effect.startsWith("scale:"))
            QCOMPARE(qRound(f.controller.scale() * 1e6), qRound(effect.mid(6).toDouble() * 1e6));
        else if (effect == "alert")
            QCOMPARE(f.alerts, 1);
        else
            QCOMPARE(spy.count(effect), 1);
        if (effect == TutorialNotifications::triggerHelpButtonBounce) {
            QVERIFY(f.controller.overlays()->isTutorialOverlayVisible());
            QWidget *tutorial = f.controller.overlays()->tutorialOverlayView();
            // Again while the tutorial is up: only the bounce.
            f.key(&f.window, Qt::Key_H, Qt::ControlModifier);
            // A second bounce is posted, the tutorial view is the same object, and there is still
            // one layer.
            QCOMPARE(spy.count(effect), 2);
            QCOMPARE(f.controller.overlays()->tutorialOverlayView(), tutorial);
            QCOMPARE(f.layers().size(), 1);
        }
        // None of these keys minimises the canvas window.
        QVERIFY(!f.window.isMinimized());
    }

    // The key monitor used to act on every window's presses: Escape in another window
    // minimised the canvas, Ctrl+R opened the reset alert, Ctrl+= was swallowed.
    void otherWindowsKeepTheirKeys()
    {
        OverlayFixture f;
        QWidget other;
        auto *field = new QLineEdit(&other);
        other.resize(300, 100);
        other.show();
        // The canvas fixture stays shown, but another window is made active, with a line edit
        // focused in it.
        QVERIFY(f.activate(&other));
        field->setFocus();
        KeyCounter counter;
        field->installEventFilter(&counter);
        const qreal scale = f.controller.scale();
        for (const auto &[key, modifiers] : QList<QPair<Qt::Key, Qt::KeyboardModifiers>>{
                 {Qt::Key_Escape, {}}, {Qt::Key_R, Qt::ControlModifier}, {Qt::Key_Equal, Qt::ControlModifier},
                 {Qt::Key_N, Qt::ControlModifier}, {Qt::Key_H, Qt::ControlModifier}, {Qt::Key_D, Qt::ControlModifier}})
            f.key(&other, key, modifiers);
        // All six presses reach the other window's field, and none has any effect on the canvas:
        // no minimising, alert, zoom, tutorial or canvas analytics.
        QCOMPARE(counter.keys.size(), 6);
        QVERIFY(!f.window.isMinimized());
        QCOMPARE(f.alerts, 0);
        QCOMPARE(f.controller.scale(), scale);
        QVERIFY(!f.controller.overlays()->isTutorialOverlayVisible());
        QVERIFY(f.analytics.events(QStringLiteral("canvas_interaction")).isEmpty());

        // An overlay up on the canvas is not closed by another window's Escape either.
        post(CanvasNotifications::showCanvasAppStoreOverlay);
        // Escape from the other window leaves the store overlay up.
        f.key(&other, Qt::Key_Escape);
        QVERIFY(f.controller.overlays()->isAppStoreOverlayVisible());
    }

    // Once the tutorial has arrived and rests, what moves on it (the nebula's drift, a playing
    // video) repaints the tutorial alone: the canvas beneath is in its picture already, and
    // that picture is not made again.
    void restingTutorialRepaintsNothingBeneathIt()
    {
        // Created before the fixture, so the animations it starts are stepped by hand through
        // frames.
        ManualAnimationDriver frames;
        OverlayFixture f;
        Settings::instance().remove(CanvasOverlays::kHasShownCanvasTutorial);
        post(TutorialNotifications::showTutorialOverlay);
        // Three seconds of virtual time and animation frames let the tutorial arrive and come to
        // rest, where the nebula draws at its rest interval.
        settleVirtualTime(f.clock, frames, 3000);
        QVERIFY(f.controller.overlays()->tutorialOverlayView());
        auto *nebula = f.controller.overlays()->tutorialOverlayView()->findChild<NebulaView *>();
        QVERIFY(nebula && nebula->isVisible());
        QCOMPARE(nebula->frameIntervalMs(), NebulaView::restFrameMs);
        // The canvas view's viewport widget, where the canvas itself paints.
        QWidget *canvas = f.controller.enhancedCanvasView()->viewport();
        PaintCounter counter;
        counter.watch(nebula);
        counter.watch(canvas);
        const QHash<QObject *, int> &paints = counter.paints;
        // The blur captures so far; a new capture would mean the picture of the canvas beneath was
        // taken again.
        const int captures = BackdropBlur::captureCount();
        for (int tick = 0; tick < 3; ++tick) {
            // Three rest intervals, each running timers, animation frames and posted events.
            f.clock.advance(NebulaView::restFrameMs);
            frames.advanceBy(NebulaView::restFrameMs);
            QCoreApplication::processEvents();
        }
        // At least one nebula paint per interval is expected; on failure the message shows the
        // count.
        QVERIFY2(paints.value(nebula) >= 3, qPrintable(QString::number(paints.value(nebula))));
        QCOMPARE(paints.value(canvas), 0);
        QCOMPARE(BackdropBlur::captureCount(), captures);
    }

    void escapeClosesTheTopmostLayerFirst()
    {
        OverlayFixture f;
        Settings::instance().remove(CanvasOverlays::kHasShownCanvasTutorial);
        QVERIFY(f.activate(&f.window));
        // Opened bottom to top (tutorial, store, profile), so after the fade there are three
        // layers, with the profile on top.
        post(TutorialNotifications::showTutorialOverlay);
        post(CanvasNotifications::showCanvasAppStoreOverlay);
        post(CanvasNotifications::showCanvasProfileOverlay);
        f.fade();
        QCOMPARE(f.layers().size(), 3);

        // Escape closes only the topmost layer, the profile; the store's only event is still its
        // opening.
        f.key(&f.window, Qt::Key_Escape);
        QVERIFY(!f.controller.overlays()->isProfileOverlayVisible());
        QVERIFY(f.controller.overlays()->isAppStoreOverlayVisible());
        QVERIFY(f.storeEvents() == QStringList{"open:canvas"});
        // While the profile fades out, Escape is still its own (a repeated dismissal).
        f.key(&f.window, Qt::Key_Escape);
        QVERIFY(f.controller.overlays()->isAppStoreOverlayVisible());
        // The profile's fade-out ends, and the next Escape closes the store, which is now on top.
        f.clock.advance(CanvasOverlays::overlayFadeOutMs);
        f.key(&f.window, Qt::Key_Escape);
        QVERIFY(!f.controller.overlays()->isAppStoreOverlayVisible());
        QCOMPARE(f.storeEvents(), (QStringList{"open:canvas", "close:canvas"}));
        QVERIFY(f.controller.overlays()->isTutorialOverlayVisible());
        // Shift+Escape counts as Escape; it closes the tutorial and marks it as seen.
        f.key(&f.window, Qt::Key_Escape, Qt::ShiftModifier);
        QVERIFY(!f.controller.overlays()->isTutorialOverlayVisible());
        QVERIFY(Settings::instance().boolValue(CanvasOverlays::kHasShownCanvasTutorial));
        QVERIFY(!f.window.isMinimized());
        // Closing layers is not a canvas interaction, so none has been recorded yet.
        QVERIFY(f.analytics.events(QStringLiteral("canvas_interaction")).isEmpty());
        f.clock.advance(CanvasOverlays::overlayFadeOutMs);
        // After the tutorial's fade-out, no layer is left.
        QVERIFY(f.layers().isEmpty());

        // Escape with nothing over the canvas minimises the window and records close, esc_key and
        // minimize.
        f.key(&f.window, Qt::Key_Escape);
        QVERIFY(f.window.isMinimized());
        QCOMPARE(f.analytics.lastProperties(QStringLiteral("canvas_interaction")).value("action").toString(), QStringLiteral("close"));
        QCOMPARE(f.analytics.lastProperties(QStringLiteral("canvas_interaction")).value("source").toString(), QStringLiteral("esc_key"));
        QCOMPARE(f.analytics.lastProperties(QStringLiteral("canvas_interaction")).value("action_type").toString(), QStringLiteral("minimize"));
    }

    void overlaysFadeInAndOut()
    {
        OverlayFixture f;
        post(CanvasNotifications::showCanvasAppStoreOverlay);
        QWidget *store = f.controller.overlays()->appStoreOverlayView();
        QVERIFY(store);
        // The overlay exists at once, fully transparent.
        QCOMPARE(CanvasOverlayFade::opacity(store), 0.0);
        f.clock.advance(150);
        // Halfway through the 300 ms fade-in, the opacity lies strictly between 0 and 1.
        QVERIFY(CanvasOverlayFade::opacity(store) > 0.0 && CanvasOverlayFade::opacity(store) < 1.0);
        f.clock.advance(150);
        // At 300 ms the overlay is fully opaque and its effect is removed, so the layer draws
        // without one.
        QCOMPARE(CanvasOverlayFade::opacity(store), 1.0);
        QVERIFY(!store->graphicsEffect());
        // Above the prompt bar and the help button.
        QCOMPARE(f.controller.view()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly).last(), store);

        f.controller.overlays()->hideAppStoreOverlay();
        // The overlay view stays until the whole fade-out time has passed, and is gone exactly
        // then.
        f.clock.advance(CanvasOverlays::overlayFadeOutMs - 1);
        QCOMPARE(f.controller.overlays()->appStoreOverlayView(), store);
        f.clock.advance(1);
        QVERIFY(!f.controller.overlays()->appStoreOverlayView());
    }

    // A fading layer draws its content, effects inside it included, through one painter: on its
    // last frame (full opacity, the fade not yet over) the opacity effect used to draw the layer
    // without the shared painter, and each widget inside then failed to begin its own ("one
    // painter at a time", "Painter not active", "Unbalanced save/restore").
    void fadingLayerDrawsThroughOnePainter()
    {
        FakeScheduler clock;
        QWidget window;
        window.resize(400, 300);
        // A layer over the whole window holds a card with a scale effect, and inside the card a
        // label with a drop shadow, so effects are nested under the fading layer.
        auto *layer = new QWidget(&window);
        layer->setGeometry(window.rect());
        auto *card = new QWidget(layer);
        card->setGeometry(50, 50, 300, 200);
        card->setAutoFillBackground(true);
        auto *picture = new QLabel(QStringLiteral("picture"), card);
        picture->setGeometry(20, 20, 120, 60);
        picture->setGraphicsEffect(new QGraphicsDropShadowEffect(picture));
        ScaleEffect::of(card)->setScale(QStringLiteral("appear"), 0.9);
        window.show();
        // The window must be exposed before the repaints below can paint.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Collects painter warnings from here on; none may appear.
        PainterWarnings warnings;
        // Repainted halfway, with the fade's effect in place over the nested ones.
        CanvasOverlayFade::fadeIn(layer, 300);
        clock.advance(150);
        window.repaint();
        clock.advance(150);
        QVERIFY(!layer->graphicsEffect()); // fully shown: no effect stays
        CanvasOverlayFade::run(layer, 1.0, 100); // at full opacity until it ends
        // Repainted during the full-opacity run, before it ends.
        window.repaint();
        clock.advance(100);
        QVERIFY(!layer->graphicsEffect());
        // Fading out, repainted halfway at an opacity below 1.
        CanvasOverlayFade::run(layer, 0.0, 200);
        clock.advance(100);
        window.repaint();
        // The summary lists the warnings if any appear.
        QVERIFY2(warnings.seen().isEmpty(), warnings.summary().constData());
    }

    // The hide's completion used to empty the field that by then held a newly shown overlay,
    // which then could never be hidden.
    void reshownDuringItsFadeOutStaysReachable()
    {
        OverlayFixture f;
        QVERIFY(f.activate(&f.window));
        // Shown and faded in, closed with Escape, then shown again 100 ms into its fade-out.
        post(CanvasNotifications::showCanvasAppStoreOverlay);
        f.fade();
        f.key(&f.window, Qt::Key_Escape);
        f.clock.advance(100);
        post(CanvasNotifications::showCanvasAppStoreOverlay);
        QWidget *second = f.controller.overlays()->appStoreOverlayView();
        // Once the first fade-out's time has passed, the field must still hold the second overlay,
        // which is the only layer.
        f.clock.advance(CanvasOverlays::overlayFadeOutMs);
        QCOMPARE(f.controller.overlays()->appStoreOverlayView(), second);
        QCOMPARE(f.layers(), QList<QWidget *>{second});
        f.key(&f.window, Qt::Key_Escape);
        f.clock.advance(CanvasOverlays::overlayFadeOutMs);
        // Runs deferred deletions now, so a widget closed through deleteLater no longer counts.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!f.controller.overlays()->appStoreOverlayView());
        QVERIFY(f.layers().isEmpty());
        // Two full open-and-close pairs: the reshown overlay logs its own opening and closing.
        QCOMPARE(f.storeEvents(), (QStringList{"open:canvas", "close:canvas", "open:canvas", "close:canvas"}));
    }

    void storeOpensOnceAndTheTutorialLeadsToIt()
    {
        OverlayFixture f;
        post(CanvasNotifications::showCanvasAppStoreOverlay);
        post(CanvasNotifications::showCanvasAppStoreOverlay);
        // The second post opens nothing more: one open event and one layer.
        QCOMPARE(f.storeEvents(), QStringList{"open:canvas"});
        QCOMPARE(f.layers().size(), 1);
        // The store itself, in the overlay container; a click beside its panel closes it, and
        // the container's further requests (an Escape held down) change nothing.
        auto *overlay = f.controller.overlays()->appStoreOverlayView()->findChild<AppStoreOverlayView *>();
        // The container holds the store's overlay view, which holds the store view with its view
        // model.
        QVERIFY(overlay);
        auto *storeView = overlay->findChild<AppStoreView *>();
        QVERIFY(storeView && storeView->viewModel());
        // A click at (5, 5), outside the store's panel, closes it.
        QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(f.storeEvents(), (QStringList{"open:canvas", "close:canvas"}));
        // An auto-repeated Escape press (the last argument is true), sent straight to the overlay
        // after it closed.
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(overlay, &repeat);
        QCOMPARE(f.storeEvents(), (QStringList{"open:canvas", "close:canvas"}));
        // Lets the store's fade-out finish before the tutorial part of the test.
        f.clock.advance(CanvasOverlays::overlayFadeOutMs);

        Settings::instance().remove(CanvasOverlays::kHasShownCanvasTutorial);
        post(TutorialNotifications::showTutorialOverlay);
        NotificationSpy spy;
        // Browsing from the tutorial closes it at once and marks it seen, then waits
        // afterTutorialMs before opening the store and asking for the prompt bar's focus together.
        f.controller.overlays()->browseAppsFromTutorial();
        QVERIFY(!f.controller.overlays()->isTutorialOverlayVisible());
        QVERIFY(Settings::instance().boolValue(CanvasOverlays::kHasShownCanvasTutorial));
        f.clock.advance(CanvasOverlays::afterTutorialMs - 1);
        QVERIFY(!f.controller.overlays()->isAppStoreOverlayVisible());
        QCOMPARE(spy.count(CanvasNotifications::focusCanvasAIOverlay), 0);
        f.clock.advance(1);
        QVERIFY(f.controller.overlays()->isAppStoreOverlayVisible());
        QCOMPARE(spy.count(CanvasNotifications::focusCanvasAIOverlay), 1);
        // The store's second opening is recorded with the canvas source as well.
        QCOMPARE(f.storeEvents(), (QStringList{"open:canvas", "close:canvas", "open:canvas"}));
    }

    void storeWithoutAContextOnlyKeepsItsFlag()
    {
        FakeScheduler clock;
        RecordingAnalyticsClient analytics;
        AnalyticsService::instance().setClient(&analytics);
        EnhancedCanvasViewController controller;
        controller.view()->resize(800, 600);
        controller.setServices(canvasTestServices());
        // Set up with no context and no coordinator.
        controller.setup(nullptr, nullptr);
        post(CanvasNotifications::showCanvasAppStoreOverlay);
        // The overlay is recorded as open and counted once in analytics, but no view is made for
        // it.
        QVERIFY(controller.overlays()->isAppStoreOverlayVisible());
        QVERIFY(!controller.overlays()->appStoreOverlayView());
        QCOMPARE(analytics.count("app_store_interaction"), 1);
        // No coordinator: no prompt bar and no tutorial of its own.
        QVERIFY(!controller.overlays()->canvasAIOverlayView());
        // Five seconds pass with no tutorial appearing.
        clock.advance(5000);
        QVERIFY(!controller.overlays()->isTutorialOverlayVisible());
        // Detached by hand, since this test has no fixture destructor to do it.
        AnalyticsService::instance().setClient(nullptr);
    }

    void tutorialGate_data()
    {
        QTest::addColumn<bool>("shownBefore");
        QTest::addColumn<bool>("installedApps");
        QTest::addColumn<bool>("opens");
        // Only a first run with no installed apps opens the tutorial.
        QTest::newRow("first run without apps") << false << false << true;
        QTest::newRow("an installed app") << false << true << false;
        QTest::newRow("dismissed before") << true << false << false;
    }
    void tutorialGate()
    {
        QFETCH(bool, shownBefore);
        QFETCH(bool, installedApps);
        QFETCH(bool, opens);
        OverlayFixture f(shownBefore, installedApps);
        // The coordinator is asked about installed apps only when the tutorial has not been seen.
        QCOMPARE(f.coordinator.installedChecks, shownBefore ? 0 : 1);
        // The tutorial is not up one millisecond before tutorialDelayMs, and its state is settled
        // exactly at it.
        f.clock.advance(CanvasOverlays::tutorialDelayMs - 1);
        QVERIFY(!f.controller.overlays()->isTutorialOverlayVisible());
        f.clock.advance(1);
        QCOMPARE(f.controller.overlays()->isTutorialOverlayVisible(), opens);
        QCOMPARE(f.layers().size(), opens ? 1 : 0);
        if (!opens)
            return;
        NotificationSpy spy;
        // Dismissing it marks it seen; the prompt bar is asked for focus only after
        // afterTutorialMs.
        f.controller.overlays()->dismissTutorialOverlay();
        QVERIFY(Settings::instance().boolValue(CanvasOverlays::kHasShownCanvasTutorial));
        f.clock.advance(CanvasOverlays::afterTutorialMs - 1);
        QCOMPARE(spy.count(CanvasNotifications::focusCanvasAIOverlay), 0);
        f.clock.advance(1);
        QCOMPARE(spy.count(CanvasNotifications::focusCanvasAIOverlay), 1);
    }

    // A new user closes the tutorial and types a task at once: the tutorial still fades out
    // (for seconds on a busy machine), and its Return used to turn a card nobody sees, while
    // the text stayed in the prompt bar unsent.
    void returnWhileTheTutorialFadesOutSendsTheTask_data()
    {
        QTest::addColumn<bool>("byEscape");
        QTest::newRow("closed with Escape") << true;
        QTest::newRow("closed with its button") << false;
    }
    void returnWhileTheTutorialFadesOutSendsTheTask()
    {
        QFETCH(bool, byEscape);
        // A first run, so the tutorial opens after its delay.
        OverlayFixture f(false);
        QVERIFY(f.activate(&f.window));
        f.clock.advance(CanvasOverlays::tutorialDelayMs);
        f.fade();
        auto *tutorial = f.controller.view()->findChild<CanvasTutorialOverlayView *>();
        QVERIFY(tutorial);
        CanvasAIOverlayView *bar = f.controller.overlays()->canvasAIOverlayView();
        // The prompt bar's editor has focus while the tutorial is shown.
        QVERIFY(bar->searchField()->editor()->hasFocus());
        if (byEscape)
            f.key(&f.window, Qt::Key_Escape);
        else
            tutorial->closeTapped(); // acts on the next turn
        // Runs pending work, so both ways of closing have begun before any typing.
        f.clock.runPending();
        QVERIFY(!f.controller.overlays()->isTutorialOverlayVisible());
        // Typed into the window while the tutorial is still fading out.
        QTest::keyClick(f.window.windowHandle(), 'h');
        QTest::keyClick(f.window.windowHandle(), 'i');
        f.key(&f.window, Qt::Key_Return);
        f.clock.runPending();
        // Exactly one submission, holding the typed text, and the editor is emptied after sending.
        QCOMPARE(f.coordinator.submissions.size(), 1);
        QCOMPARE(f.coordinator.submissions.first().query, QStringLiteral("hi"));
        QVERIFY(bar->searchField()->editor()->toPlainText().isEmpty());
        // The Return leaves the tutorial at tutorial3.
        QCOMPARE(tutorial->currentPhase(), CanvasTutorialOverlayView::TutorialPhase::tutorial3);
        // The repeated Escape still goes to the leaving layer: the canvas stays.
        f.key(&f.window, Qt::Key_Escape);
        QVERIFY(!f.window.isMinimized());
    }

    void promptBarAndHelpButtonSitAtTheBottom()
    {
        OverlayFixture f;
        CanvasAIOverlayView *bar = f.controller.overlays()->canvasAIOverlayView();
        QVERIFY(bar);
        QWidget *help = f.controller.overlays()->canvasHelpButtonView();
        QVERIFY(help);
        const QRect root = f.controller.view()->rect();
        // A 100 × 100 button in the bottom-right corner; with the view filling the 1200 × 800
        // window, that is (1100, 700).
        QCOMPARE(help->geometry(), QRect(root.width() - 100, root.height() - 100, 100, 100));
        // The bar's centre x equals the view's centre x, both taken with integer halves.
        QCOMPARE(bar->x() + bar->width() / 2, root.width() / 2);
        // The canvas view lies under both.
        const QList<QWidget *> children = f.controller.view()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
        // A later index among the children means the bar is drawn above the canvas view.
        QVERIFY(children.indexOf(bar) > children.indexOf(f.controller.canvasView()));
        // Hosted once: a second setup keeps them.
        f.controller.setup(f.context, &f.coordinator);
        QCOMPARE(f.controller.overlays()->canvasAIOverlayView(), bar);
        QCOMPARE(f.controller.overlays()->canvasHelpButtonView(), help);
        // The help button opens the tutorial.
        NotificationSpy spy;
        // Clicking the button posts showTutorialOverlay once and opens the tutorial, even though
        // the fixture set the seen flag.
        QTest::mouseClick(help->findChild<QAbstractButton *>(), Qt::LeftButton);
        QCOMPARE(spy.count(TutorialNotifications::showTutorialOverlay), 1);
        QVERIFY(f.controller.overlays()->isTutorialOverlayVisible());
    }
};

TAVO_TEST_MAIN(TestCanvasOverlays)
#include "tst_canvas_overlays.moc"
