/*
 * Drives the canvas controller through what reaches it from outside and checks its scale, offset
 * and components against what the canvas view shows. The inputs are notifications posted on the
 * default center, the add-component menu, the canvas window's toolbar items and the reset prompt.
 * Each test builds its own controller over an in-memory store in virtual time: most through
 * CanvasFixture, two through a CanvasWindowManager that makes the controller itself. Log lines go
 * to a list that each test starts empty, and any prompt responder a test sets is cleared after it.
 */
#include "FakeScheduler.h"
#include "VirtualTime.h"
#include "TestMain.h"
#include "CanvasTestServices.h"
#include "canvas/CanvasThreadingManager.h"
#include "canvas/EnhancedCanvasView.h"
#include "canvas/EnhancedCanvasViewController.h"
#include "model/AIStepTransformer.h"
#include "model/AppIconData.h"
#include "model/CategoryData.h"
#include "model/SharedModelContainer.h"
#include "store/AppStoreOverlayView.h"
#include "windows/CanvasWindowManager.h"
#include "Platform/Log.h"
#include "Platform/ModalPrompt.h"
#include "Platform/NotificationCenter.h"
#include "Platform/Store/ModelContainer.h"
#include "Platform/Store/ModelContext.h"
#include "categories/Notifications.h"
#include "tutorial/Notifications.h"
#include "canvas/Notifications.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QToolBar>

namespace {
// Each call gives a new, empty store held only in memory; the step transformer is registered
// first, so it is in place before the container is built on the schema.
std::unique_ptr<ModelContainer> memoryStore()
{
    AIStepTransformer::registerTransformer();
    ModelConfiguration configuration;
    configuration.inMemory = true;
    return std::make_unique<ModelContainer>(ModelStore::schema(), configuration);
}

// Posts with no sender; userInfo defaults to empty, which zoomToDetail relies on.
void post(const QString &name, const QVariantMap &userInfo = {})
{
    NotificationCenter::defaultCenter().post(name, {}, userInfo);
}

// Finds an action by its exact visible text, the first of equal ones; it gives null when no item
// matches.
QAction *menuItem(QMenu *menu, const QString &title)
{
    for (QAction *a : menu->actions()) {
        if (a->text() == title)
            return a;
    }
    return nullptr;
}

// Every log line of the current test, collected by quiet; init empties it, and resetCommand looks
// in it for the success line.
QStringList silence;
void quiet(const QString &line)
{
    silence.append(line);
}
}

// A controller with its root view sized like a canvas window, set up over an in-memory store.
struct CanvasFixture {
    // Declared first, so it is constructed before, and destroyed after, the store, context and
    // controller below.
    FakeScheduler clock;
    // Declared before the context, which is given store.get(); members are destroyed in reverse
    // order, so the context goes first and the store outlives it.
    std::unique_ptr<ModelContainer> store = memoryStore();
    std::shared_ptr<ModelContext> context = std::make_shared<ModelContext>(store.get());
    // Constructed after the context, so it is destroyed before it.
    EnhancedCanvasViewController controller;

    CanvasFixture()
    {
        controller.view()->resize(1000, 800);
        controller.view()->show(); // a hidden widget gets its resize only when shown
        // With web pages, because the menu test adds web components; the shared services make the
        // web view manager once for the whole process.
        controller.setServices(canvasTestServices(CanvasWebPages::with));
        // No coordinator is passed; every check in the tests runs after this setup.
        controller.setup(context, nullptr);
    }
    EnhancedCanvasView *canvas() { return controller.enhancedCanvasView(); }
};

class TestCanvasController : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each test starts with an empty log list and the logger writing into it, so any line in
    // silence comes from that test alone.
    void init()
    {
        silence.clear();
        Log::setSink(&quiet);
    }
    void cleanup()
    {
        // Clears any responder a test installed and detaches the sink set in init, so the next
        // test neither answers prompts the old way nor writes into a list it did not clear.
        ModalPrompt::setResponder({});
        Log::setSink(nullptr);
    }

    void setupShowsTheWelcomeComponentAtTheDefaultViewport()
    {
        CanvasFixture f;
        // There is one component on the canvas, the welcome view, while the controller's own list
        // stays empty: the welcome component is kept on the canvas only.
        QCOMPARE(f.canvas()->components().size(), 1);
        const CanvasComponentPtr welcome = f.canvas()->components().first();
        QCOMPARE(welcome->type().kind(), CanvasComponentType::Kind::welcomeView);
        QCOMPARE(welcome->frame(), QRectF(2330, 540, 1500, 1000));
        QCOMPARE(welcome->zIndex(), 0);
        QCOMPARE(welcome->rotation(), 0.0);
        QVERIFY(f.controller.components().isEmpty());
        QVERIFY(f.canvas()->componentView(welcome->id()));
        // The starting viewport is scale 0.75 at the default offset, and the canvas view holds
        // that same viewport.
        QCOMPARE(f.controller.scale(), 0.75);
        QCOMPARE(f.controller.offset(), EnhancedCanvasViewController::defaultOffset());
        QCOMPARE(f.canvas()->canvasViewport(), f.controller.viewport());
        // There are seven observers after one setup; secondSetupReplacesTheObservers expects the
        // same count after a second setup.
        QCOMPARE(f.controller.notificationObserverCount(), 7);
        QCOMPARE(f.controller.realModelContext(), f.context);
        // The scene is shown through the viewport alone.
        const QRectF expected = f.canvas()->viewFrame(*welcome);
        // Both corners of the welcome frame, mapped from scene to view, must land within 1 pixel
        // of where the viewport places them.
        for (const auto &[scene, view] : {std::pair{welcome->frame().topLeft(), expected.topLeft()},
                                          std::pair{welcome->frame().bottomRight(), expected.bottomRight()}}) {
            const QPointF drawn = f.canvas()->mapFromScene(scene);
            QVERIFY(qAbs(drawn.x() - view.x()) <= 1 && qAbs(drawn.y() - view.y()) <= 1);
        }
    }

    // A second setup replaces the observers instead of adding a second set beside them.
    void secondSetupReplacesTheObservers()
    {
        CanvasFixture f;
        // With two sets of observers, the scroll delta posted below would be applied twice and
        // move the offset by (20, 11) instead of (10, 5.5).
        f.controller.setup(f.context, nullptr);
        QCOMPARE(f.controller.notificationObserverCount(), 7);
        // Counted on the default center itself, so exactly one observer of the scroll delta exists
        // across the whole process.
        QCOMPARE(NotificationCenter::defaultCenter().observerCount(CategoriesNotifications::canvasScrollDelta), 1);
        QCOMPARE(f.canvas()->components().size(), 1);
        const QPointF before = f.controller.offset();
        post(CategoriesNotifications::canvasScrollDelta, {{"dx", 10}, {"dy", 5.5}});
        QCOMPARE(f.controller.offset(), before + QPointF(10, 5.5));
        // The canvas view takes on the same offset the controller now holds.
        QCOMPARE(f.canvas()->offset(), f.controller.offset());
    }

    // Integer and real coordinates must give the same offset, (450, 425). The rows marked false
    // must leave it at (0, 0): a string x with no dy, a delta with no dy, and a string dy.
    void scrollNotifications_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariantMap>("userInfo");
        QTest::addColumn<bool>("moves");
        QTest::addColumn<QPointF>("offset");
        // Scale 0.5 in a 1000 x 800 view.
        QTest::newRow("category, integers") << CategoriesNotifications::canvasScrollToCategory << QVariantMap{{"x", 100}, {"y", 200}, {"dy", 250}} << true
                                            << QPointF(450, 425);
        QTest::newRow("category, reals") << CategoriesNotifications::canvasScrollToCategory << QVariantMap{{"x", 100.0}, {"y", 200.0}, {"dy", 250.0}} << true
                                         << QPointF(450, 425);
        QTest::newRow("category, string x") << CategoriesNotifications::canvasScrollToCategory << QVariantMap{{"x", QStringLiteral("100")}, {"y", 200}}
                                            << false << QPointF();
        QTest::newRow("delta, integers") << CategoriesNotifications::canvasScrollDelta << QVariantMap{{"dx", 10}, {"dy", -20}} << true << QPointF(10, -20);
        QTest::newRow("delta, only dx") << CategoriesNotifications::canvasScrollDelta << QVariantMap{{"dx", 10}} << false << QPointF();
        QTest::newRow("delta, string dy") << CategoriesNotifications::canvasScrollDelta << QVariantMap{{"dx", 10}, {"dy", QStringLiteral("1")}} << false
                                          << QPointF();
    }
    void scrollNotifications()
    {
        QFETCH(QString, name);
        QFETCH(QVariantMap, userInfo);
        QFETCH(bool, moves);
        QFETCH(QPointF, offset);
        CanvasFixture f;
        // Starting from a known point, scale 0.5 and offset (0, 0), makes the expected offsets
        // absolute, and each rejected row must leave exactly (0, 0).
        f.controller.setScale(0.5);
        f.controller.setOffset(QPointF(0, 0));
        NotificationCenter::defaultCenter().post(name, {}, userInfo);
        QCOMPARE(f.controller.offset(), moves ? offset : QPointF(0, 0));
        // No scroll notification changes the scale.
        QCOMPARE(f.controller.scale(), 0.5);
        // Only a move is checked for pushing the new viewport to the canvas; an ignored
        // notification is checked on the offset alone.
        if (moves)
            QCOMPARE(f.canvas()->canvasViewport(), f.controller.viewport());
    }

    void zoomToDetail()
    {
        CanvasFixture f;
        // At a scale just above 0.8, zooming to detail leaves both scale and offset as they were.
        f.controller.setScale(0.80005);
        const QPointF start = f.controller.offset();
        post(CategoriesNotifications::canvasZoomToDetail);
        QCOMPARE(f.controller.scale(), 0.80005);
        QCOMPARE(f.controller.offset(), start);

        // At 0.75 the zoom lands on exactly 0.8 and keeps the canvas point under the 1000 × 800
        // view's centre (500, 400) in place, to within 1e-9.
        f.controller.setScale(0.75);
        const QPointF centre(500, 400);
        const QPointF under = f.controller.viewport().toCanvas(centre);
        post(CategoriesNotifications::canvasZoomToDetail);
        QCOMPARE(f.controller.scale(), 0.8);
        QVERIFY((f.controller.viewport().toView(under) - centre).manhattanLength() < 1e-9);
        QCOMPARE(f.canvas()->canvasViewport(), f.controller.viewport());
    }

    void addComponentMenu()
    {
        CanvasFixture f;
        // The test owns the menu through unique_ptr, and the actions triggered below belong to it,
        // so it lives until the test ends.
        std::unique_ptr<QMenu> menu(f.controller.makeAddComponentMenu());
        QCOMPARE(menu->title(), QStringLiteral("Add Component"));
        QStringList titles;
        // Separators are recorded as "-", so the compared list shows where the menu is split.
        for (QAction *a : menu->actions())
            titles << (a->isSeparator() ? QStringLiteral("-") : a->text());
        QCOMPARE(titles, (QStringList{"WebView", "Category View", "Welcome View", "-", "Use Super+Drag to move categories", "-",
                                      "🧹 Clear All Databases"}));
        // The Super+Drag line is a disabled hint, not a command.
        QVERIFY(!menuItem(menu.get(), QStringLiteral("Use Super+Drag to move categories"))->isEnabled());

        // Two web components at the same point, the canvas view's centre.
        menuItem(menu.get(), QStringLiteral("WebView"))->trigger();
        menuItem(menu.get(), QStringLiteral("WebView"))->trigger();
        // Both web components go into the controller's own list, unlike the welcome component.
        QCOMPARE(f.controller.components().size(), 2);
        // Both get the same 500 × 400 frame: a second add is not offset from the first.
        const QRectF expected(QPointF(500, 400), QSizeF(500, 400));
        for (const CanvasComponentPtr &c : f.controller.components()) {
            QCOMPARE(c->type().kind(), CanvasComponentType::Kind::webView);
            QCOMPARE(c->frame(), expected);
        }
        // The newer web component is the selected one.
        QCOMPARE(f.canvas()->selectedComponentId(), f.controller.components().last()->id());

        // A second welcome component goes on the canvas, not into the controller's list.
        menuItem(menu.get(), QStringLiteral("Welcome View"))->trigger();
        // Four on the canvas: the first welcome component, two web views and the second welcome
        // component.
        QCOMPARE(f.canvas()->components().size(), 4);
        QCOMPARE(f.controller.components().size(), 2);

        // With a column on the canvas, "Category View" does nothing.
        CategoryModel column;
        column.id = QUuid::createUuid();
        column.title = QStringLiteral("Research");
        column.position = QPointF(60, 1540);
        // The column goes into the controller's list even though no view (nullptr) is passed.
        f.controller.addCategoryComponent(column, nullptr);
        menuItem(menu.get(), QStringLiteral("Category View"))->trigger();
        // Still three: the two web views and the column, so the menu item added no second column.
        QCOMPARE(f.controller.components().size(), 3);
        // The next column goes one step to the right of the existing one: 60 + 2180 = 2240, at the
        // same y of 1540.
        QCOMPARE(f.controller.nextCategoryPosition(), QPointF(2240, 1540));

        // Deleting the category removes its column; a UUID as text does not.
        post(CategoriesNotifications::categoryDeleted, {{"categoryId", column.id.toString()}});
        QCOMPARE(f.controller.components().size(), 3);
        // A QUuid value removes the column, leaving the controller with its two web views; the
        // canvas is back to 4, its count before the column was added.
        post(CategoriesNotifications::categoryDeleted, {{"categoryId", column.id}});
        QCOMPARE(f.controller.components().size(), 2);
        QCOMPARE(f.canvas()->components().size(), 4);
    }

    // The window's toolbar items drive the controller: zoom steps keep the centre in place and
    // write the label; reset returns to the start.
    void toolbarZoomsAndResets()
    {
        // The clock comes first, so it exists before the manager and is destroyed after it.
        FakeScheduler clock;
        std::unique_ptr<ModelContainer> store = memoryStore();
        EnhancedCanvasViewController *controller = nullptr;
        // The manager gets two factories. One makes a context over the in-memory store; the other
        // makes the controller with the shared services and records its address in controller for
        // the checks below.
        CanvasWindowManager manager([&store] { return std::make_shared<ModelContext>(store.get()); },
                                      [&controller] {
                                          auto c = std::make_unique<EnhancedCanvasViewController>();
                                          c->setServices(canvasTestServices());
                                          controller = c.get();
                                          return c;
                                      });
        // Once the pending work has run, the controller must exist and show the welcome component.
        clock.runPending();
        QVERIFY(controller);
        QCOMPARE(controller->enhancedCanvasView()->components().size(), 1);
        // The toolbar is a child of the manager's window and takes the window's items by their
        // ids; the zoom label is then found inside the window as the line edit zoomLevelField.
        auto *toolbar = new QToolBar(manager.window());
        for (const char *id : {"zoom.out", "zoom.level", "zoom.in", "reset.view"})
            toolbar->addAction(manager.toolbarItem(QString::fromLatin1(id), toolbar));
        auto *label = manager.window()->findChild<QLineEdit *>(QStringLiteral("zoomLevelField"));
        QVERIFY(label);
        // Items are looked up by object name among the toolbar's child actions, so each item must
        // carry its id as its name.
        auto item = [toolbar](const char *id) { return toolbar->findChild<QAction *>(QString::fromLatin1(id)); };

        const QSizeF viewSize = controller->view()->size();
        const QPointF centre(viewSize.width() / 2, viewSize.height() / 2);
        const QPointF under = controller->viewport().toCanvas(centre);
        // From 75%, the expected labels match a factor of 1.1 per step with the fraction dropped:
        // 0.825 shows 82%, 0.9075 shows 90% and 0.99825 shows 99%. Then comes 100%, and a fifth
        // step stays at 100%.
        const QStringList labels{"82%", "90%", "99%", "100%", "100%"};
        for (const QString &expected : labels) {
            item("zoom.in")->trigger();
            QCOMPARE(label->text(), expected);
            // Each step keeps the canvas point under the view's centre fixed, to within 1e-6, and
            // hands the canvas the controller's viewport.
            QVERIFY((controller->viewport().toView(under) - centre).manhattanLength() < 1e-6);
            QCOMPARE(controller->enhancedCanvasView()->canvasViewport(), controller->viewport());
        }
        // One step out from 100% gives 90%.
        item("zoom.out")->trigger();
        QCOMPARE(label->text(), QStringLiteral("90%"));

        // What is drawn follows the viewport.
        const CanvasComponentPtr welcome = controller->enhancedCanvasView()->components().first();
        const QPointF drawn = controller->enhancedCanvasView()->mapFromScene(welcome->frame().bottomRight());
        const QRectF frame = controller->enhancedCanvasView()->viewFrame(*welcome);
        QVERIFY(qAbs(drawn.x() - frame.right()) <= 1 && qAbs(drawn.y() - frame.bottom()) <= 1);

        // Reset returns to the values after setup: 0.75, the default offset and the 75% label.
        item("reset.view")->trigger();
        QCOMPARE(controller->scale(), 0.75);
        QCOMPARE(controller->offset(), EnhancedCanvasViewController::defaultOffset());
        QCOMPARE(label->text(), QStringLiteral("75%"));
        QCOMPARE(controller->enhancedCanvasView()->canvasViewport(), controller->viewport());
    }

    // Above 20 controller components a viewport change also asks for the exact frames off the
    // main thread; the welcome component does not count.
    void largeCanvasComputesFramesOffMain_data()
    {
        QTest::addColumn<int>("columns");
        QTest::addColumn<bool>("scheduled");
        QTest::newRow("20") << 20 << false;
        QTest::newRow("21") << 21 << true;
    }
    // The view is hidden, so the timing loop stays off and only the debounced frame request is
    // observed.
    void largeCanvasComputesFramesOffMain()
    {
        QFETCH(int, columns);
        QFETCH(bool, scheduled);
        CanvasFixture f;
        f.controller.view()->hide();
        for (int i = 0; i < columns; ++i) {
            CategoryModel column;
            column.id = QUuid::createUuid();
            column.title = QStringLiteral("Column %1").arg(i);
            // Columns are spaced 2180 apart along y = 1540, the same step nextCategoryPosition
            // gives.
            column.position = QPointF(60 + 2180 * i, 1540);
            f.controller.addCategoryComponent(column, nullptr);
        }
        // The columns' height reports land first: the frames compared below are of settled columns.
        for (int turn = 0; turn < 3; ++turn) {
            QCoreApplication::sendPostedEvents();
            f.clock.advance(0);
        }
        // One zoom step changes the viewport; a frame computation is left pending only with more
        // than 20 columns.
        f.controller.zoomStep(true);
        QCOMPARE(f.controller.threadingManager()->hasPendingUpdate(), scheduled);
        // The canvas is hidden: its timing loop does not run.
        QVERIFY(!f.controller.threadingManager()->isTimingMonitorRunning());
        // Advancing by the debounce interval lets a pending request go out.
        f.clock.advance(CanvasThreadingManager::debounceMs);
        if (scheduled) {
            // QTRY_COMPARE runs the event loop until the results arrive: one frame per column, the
            // first equal to the frame the view itself computes.
            QTRY_COMPARE(f.canvas()->computedFrames().size(), columns);
            const CanvasComponentPtr first = f.controller.components().first();
            QCOMPARE(f.canvas()->computedFrames().value(first->id()), f.canvas()->viewFrame(*first));
        } else {
            // A computation would run on the pool and post its frames here.
            drainThreadPool();
            // This is checked only after the pool is drained, so an empty result cannot just be a
            // computation that has not finished.
            QVERIFY(f.canvas()->computedFrames().isEmpty());
        }
    }

    // The timing loop runs only while the canvas window is on screen.
    void timingLoopFollowsTheWindow()
    {
        FakeScheduler clock;
        std::unique_ptr<ModelContainer> store = memoryStore();
        EnhancedCanvasViewController *controller = nullptr;
        CanvasWindowManager manager([&store] { return std::make_shared<ModelContext>(store.get()); },
                                      [&controller] {
                                          auto c = std::make_unique<EnhancedCanvasViewController>();
                                          c->setServices(canvasTestServices());
                                          controller = c.get();
                                          return c;
                                      });
        clock.runPending();
        // There are 21 columns, one more than the count at which largeCanvasComputesFramesOffMain
        // expects frames computed off the main thread.
        for (int i = 0; i < 21; ++i) {
            CategoryModel column;
            column.id = QUuid::createUuid();
            column.position = QPointF(60 + 2180 * i, 1540);
            controller->addCategoryComponent(column, nullptr);
        }
        CanvasThreadingManager *threading = controller->threadingManager();
        controller->zoomStep(true);
        // The manager's window has not been shown yet, so a zoom leaves the loop off.
        QVERIFY(!threading->isTimingMonitorRunning());
        manager.window()->show();
        controller->zoomStep(true);
        // Once the window is shown, the next zoom starts the loop; hiding the window stops it
        // without any further zoom.
        QVERIFY(threading->isTimingMonitorRunning());
        manager.window()->hide();
        QVERIFY(!threading->isTimingMonitorRunning());
    }

    void resetCommand_data()
    {
        // The answer is a button index: 0 is Reset and 1 is Cancel, in the order the prompt lists
        // its buttons.
        QTest::addColumn<int>("answer");
        QTest::newRow("cancel") << 1;
        QTest::newRow("reset") << 0;
    }
    void resetCommand()
    {
        QFETCH(int, answer);
        CanvasFixture f;
        // A saved category named Research and one web view give the reset something to remove, and
        // show what cancelling keeps.
        f.context->insert(new CategoryData(QUuid::createUuid(), QStringLiteral("Research"), QDateTime::currentDateTimeUtc(), 60, 1540));
        f.context->save();
        f.controller.addWebView();
        QStringList titles;
        // Records the prompt's title, text and buttons, then answers with the row's button.
        ModalPrompt::setResponder([&](const PromptRequest &r) {
            titles << r.title << r.text << r.buttons;
            return answer;
        });
        std::unique_ptr<QMenu> menu(f.controller.makeAddComponentMenu());
        menuItem(menu.get(), QStringLiteral("🧹 Clear All Databases"))->trigger();
        QCOMPARE(titles, (QStringList{"Reset Canvas & Database?",
                                      "This will remove all data and reset the canvas. This action cannot be undone.", "Reset",
                                      "Cancel"}));
        // Pending scheduled work runs before the store and canvas are checked.
        f.clock.runPending();

        const QList<CategoryData *> categories = f.context->fetch<CategoryData>();
        // Cancelled: the category and the web view remain, and the canvas still shows the welcome
        // component plus the web view.
        if (answer == 1) {
            QCOMPARE(categories.size(), 1);
            QCOMPARE(categories.first()->title(), QStringLiteral("Research"));
            QCOMPARE(f.controller.components().size(), 1);
            QCOMPARE(f.canvas()->components().size(), 2);
            return;
        }
        // Reset: the store holds only the All Tasks category and 28 app icons, the controller's
        // list is empty, and only a welcome component is on the canvas.
        QCOMPARE(categories.size(), 1);
        QCOMPARE(categories.first()->title(), QStringLiteral("All Tasks"));
        QCOMPARE(f.context->fetch<AppIconData>().size(), 28);
        QVERIFY(f.controller.components().isEmpty());
        QCOMPARE(f.canvas()->components().size(), 1);
        QCOMPARE(f.canvas()->components().first()->type().kind(), CanvasComponentType::Kind::welcomeView);
        // The reset reports its success through the log, which silence caught.
        QVERIFY(silence.contains(QStringLiteral("Successfully reset database and canvas")));
    }

    void overlaysOpenOnceAndCloseOnAPress()
    {
        CanvasFixture f;
        // Posted twice; the second request must not add a second overlay.
        post(CanvasNotifications::showCanvasAppStoreOverlay);
        post(CanvasNotifications::showCanvasAppStoreOverlay);
        QVERIFY(f.controller.overlays()->isAppStoreOverlayVisible());
        QWidget *store = f.controller.overlays()->appStoreOverlayView();
        QVERIFY(store);
        // The overlay fills the root view and is its last direct child, on top of the others.
        QCOMPARE(store->geometry(), f.controller.view()->rect());
        QCOMPARE(f.controller.view()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly).last(), store);
        // A click at (5, 5) of the overlay view closes it at once, though its widget stays for the
        // fade-out.
        QTest::mouseClick(store->findChild<AppStoreOverlayView *>(), Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(!f.controller.overlays()->isAppStoreOverlayVisible());
        f.clock.advance(CanvasOverlays::overlayFadeOutMs); // it fades out first
        // The widget is gone only after the full fade-out time.
        QVERIFY(!f.controller.overlays()->appStoreOverlayView());

        post(CanvasNotifications::showCanvasProfileOverlay);
        // The profile and tutorial overlays can be visible at the same time.
        post(TutorialNotifications::showTutorialOverlay);
        QVERIFY(f.controller.overlays()->isProfileOverlayVisible());
        QVERIFY(f.controller.overlays()->isTutorialOverlayVisible());
    }
};

TAVO_TEST_MAIN(TestCanvasController)
#include "tst_canvas_controller.moc"
