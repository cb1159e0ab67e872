#include "CoordinatorFixture.h"
#include "CanvasColumns.h"
#include "ControlOverlaps.h"
#include "FakeScheduler.h"
#include "ManualAnimationDriver.h"
#include "PainterWarnings.h"
#include "ScreenWait.h"
#include "StandinHttpServer.h"
#include "TestMain.h"
#include "CanvasTestServices.h"
#include "canvas/EnhancedCanvasView.h"
#include "canvas/EnhancedCanvasViewController.h"
#include "canvas/TaskWorkspacePlacer.h"
#include "categories/CategoryDetailArea.h"
#include "categories/CategoryDetailMode.h"
#include "categories/CategoryView.h"
#include "categories/TaskWebContentView.h"
#include "chat/ChatInputPanel.h"
#include "chat/ChatMessageList.h"
#include "chat/ChatView.h"
#include "chat/ChatViewModel.h"
#include "chat/EmbeddedChatView.h"
#include "chat/MessageBubbleView.h"
#include "chat/MessageContentView.h"
#include "answers/AnswerTextView.h"
#include "model/ChatMessageData.h"
#include "model/AIStepTransformer.h"
#include "model/AppIconData.h"
#include "model/CategoryData.h"
#include "model/MigrationService.h"
#include "model/SharedModelContainer.h"
#include "model/TaskData.h"
#include "workspace/AppIconButton.h"
#include "workspace/BottomMenuContainerView.h"
#include "workspace/BottomMenuView.h"
#include "workspace/HomeButton.h"
#include "workspace/SideChatView.h"
#include "workspace/WebView.h"
#include "workspace/TaskWorkspaceView.h"
#include "Platform/Log.h"
#include "Platform/Settings.h"
#include "Platform/NotificationCenter.h"
#include "Platform/Store/ModelContainer.h"
#include "Platform/Store/ModelContext.h"
#include "categories/Notifications.h"

#include <QDir>
#include <QNativeGestureEvent>
#include <QPainterPath>
#include <QScopeGuard>
#include <QScreen>
#include <QPointer>
#include <QTextEdit>
#include <QWebEngineView>
#include <QWheelEvent>

namespace {
// WebEngine wants to share its GL contexts with the widgets; set before the application exists.
[[maybe_unused]] const bool sharedContexts = [] {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}();

// Where the placeholder lies in the view: the column's view frame plus the placeholder's place
// in the column, both scaled by the canvas.
QRect expectedFrame(EnhancedCanvasView *canvas, const CanvasComponent &column, TaskWebContentView *placeholder)
{
    const qreal s = canvas->scale();
    const QPointF inColumn = placeholder->mapTo(placeholder->window(), QPointF(0, 0));
    return QRectF(canvas->viewFrame(column).topLeft() + inColumn * s, QSizeF(placeholder->size()) * s).toAlignedRect();
}

bool near(const QRect &a, const QRect &b)
{
    return qAbs(a.left() - b.left()) <= 1 && qAbs(a.top() - b.top()) <= 1 && qAbs(a.width() - b.width()) <= 1
        && qAbs(a.height() - b.height()) <= 1;
}

// A category at the given place on the canvas with one task whose app opens the address.
CategoryData *categoryWithTask(ModelContext &context, const QString &title, QPointF at, const QString &appUrl, const QString &icon)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    auto *category = new CategoryData(QUuid::createUuid(), title, now, at.x(), at.y());
    context.insert(category);
    auto *task = new TaskData(QUuid::createUuid(), title + QStringLiteral(" trip"), QStringLiteral("Plan"), std::nullopt, now, false,
                              std::nullopt, std::nullopt, StreamStatus::Idle, std::nullopt);
    context.insert(task);
    task->setCategory(category);
    auto *app = new AppIconData(QUuid::createUuid(), QStringLiteral("App"), QStringLiteral("#336699"), icon, appUrl);
    context.insert(app);
    task->setApps({app});
    return category;
}

// Shows the controller's canvas window at the screen's corner, 1900 x 1060, over the context;
// false when the window does not come up.
bool showCanvas(EnhancedCanvasViewController &controller, const std::shared_ptr<ModelContext> &context, CanvasCoordinator *coordinator)
{
    QWidget *window = controller.view();
    window->resize(1900, 1060);
    window->move(0, 0);
    window->show();
    if (!QTest::qWaitForWindowExposed(window))
        return false;
    controller.setServices(canvasTestServices(CanvasWebPages::with));
    controller.setup(context, coordinator);
    return true;
}

// The column the canvas shows for the category, once it is there; null when it never comes.
CategoryView *columnOf(EnhancedCanvasView *canvas, const CategoryData *category, FakeScheduler &clock, CanvasComponentPtr *component)
{
    const bool found = QTest::qWaitFor([&] {
        clock.runPending();
        for (const CanvasComponentPtr &c : canvas->components()) {
            if (c->type().isCategoryView() && c->type().category().id == category->id())
                *component = c;
        }
        return bool(*component);
    });
    return found ? columnView(canvas, *component) : nullptr;
}

// A canvas window (1900 x 1060 at the screen's corner) with one column whose task, a question
// with its finished answer in the chat and an app whose page is plain green, is open in its
// workspace at scale 1; time and animations run on the test's clock.
struct OpenWorkspace {
    StandinHttpServer server;
    FakeScheduler clock;
    ManualAnimationDriver frames;
    CoordinatorFixture c;
    std::shared_ptr<ModelContext> context;
    EnhancedCanvasViewController controller;
    QWidget *window = nullptr;
    EnhancedCanvasView *canvas = nullptr;
    CanvasComponentPtr component;
    CategoryView *column = nullptr;
    TaskData *task = nullptr;
    TaskWorkspaceView *workspace = nullptr;

    OpenWorkspace() { Settings::instance().setValue(CanvasOverlays::kHasShownCanvasTutorial, true); }
    ~OpenWorkspace() { Settings::instance().remove(CanvasOverlays::kHasShownCanvasTutorial); }

    // Fails the test when something on the way does not come.
    void open()
    {
        StandinHttpServer::Reply page;
        page.contentType = "text/html";
        page.body = "<!doctype html><html><head><title>app</title></head><body style='margin:0;background:#00ff00'></body></html>";
        server.on("GET", QStringLiteral("/app"), page);
        QVERIFY(server.start());
        c.make();
        context = std::make_shared<ModelContext>(&c.container);
        CategoryData *work = categoryWithTask(*context, QStringLiteral("Work"), {40, 40},
                                              server.baseUrl().resolved(QUrl(QStringLiteral("/app"))).toString(), QStringLiteral("asana_logo"));
        TaskData *stored = work->tasks().value(0);
        QVERIFY(stored);
        const QDateTime at = QDateTime::currentDateTimeUtc();
        ChatMessageData::withUserTextMessage(QStringLiteral("user"), QStringLiteral("Find a venue for the offsite"), at, stored);
        ChatMessageData *answer = ChatMessageData::withAiActionTitle(QStringLiteral("ai"), std::nullopt, AIReplyStatus::FinishedSuccessfully,
                                                                     std::nullopt, at.addSecs(1), stored);
        answer->setAiFinalReplyText(QStringLiteral("Three venues are free that week: the boathouse by the lake, the old mill "
                                                   "with its garden, and the library's long room. The mill takes forty people."));
        context->save();

        window = controller.view();
        QVERIFY(showCanvas(controller, context, c.vm->canvasCoordinator()));
        canvas = controller.enhancedCanvasView();
        QVERIFY(columnOf(canvas, work, clock, &component));
        controller.setScale(1.0);
        controller.setOffset(QPointF(0, 0));
        controller.applyTransform();
        column = columnOf(canvas, work, clock, &component);
        QVERIFY(column);
        task = column->categoryTasks().value(0);
        QVERIFY(task);
        column->detailMode()->handleTaskTap(task);
        clock.advance(CategoryView::detailDelayMs);
        frames.advanceBy(1500);
        workspace = qobject_cast<TaskWorkspaceView *>(controller.taskWorkspacePlacer()->workspace(column->detailArea()->webContent(task->id())));
        QVERIFY(workspace);
        QVERIFY(workspace->isVisible());
        settle();
        QVERIFY(answerCard());
    }

    // The app selected a tenth of a second after showing, the chat's springs at rest.
    void settle()
    {
        for (int i = 0; i < 20; ++i) {
            clock.advance(100);
            frames.advanceBy(100);
            QCoreApplication::processEvents();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The answer's card in the side chat; null while the chat does not show it.
    AIMessageContentView *answerCard() const
    {
        EmbeddedChatView *chat = workspace->sideChat()->chat();
        ChatMessageList *list = chat ? chat->chatView()->messageList() : nullptr;
        for (int r = 0; list && r < list->rowCount(); ++r)
            if (MessageBubbleView *row = list->rowWidget(r); row && row->contentView()->aiContent())
                return row->contentView()->aiContent();
        return nullptr;
    }

    // What is wrong with the workspace's inside at the canvas's scale now; empty when nothing.
    // The side chat, its answer and input, the dock and the content show at the column's scale
    // (the placeholder's height at that scale), inside the panel, none over another; the
    // answer shows whole with its Copy row above the input.
    QStringList insideFaults() const
    {
        QStringList faults;
        const qreal s = canvas->scale();
        TaskWebContentView *placeholder = column->detailArea()->webContent(task->id());
        AIMessageContentView *answer = answerCard();
        EmbeddedChatView *chat = workspace->sideChat()->chat();
        if (!placeholder || !answer || !chat || !workspace->webView())
            return {QStringLiteral("the workspace, its chat's answer or its content is missing")};
        const QRect panel = workspace->rect();
        // Each shows at the column's scale, within a pixel or two of rounding.
        const QList<QWidget *> scaled{chat, answer, answer->answerView(), chat->inputPanel(), workspace->dock(), workspace->dock()->row()->homeButton()};
        for (QWidget *w : scaled) {
            const QRect shown = shownRect(w, workspace);
            if (qAbs(shown.height() - w->height() * s) > 2 || qAbs(shown.width() - w->width() * s) > 2)
                faults << QStringLiteral("%1 shows %2x%3 for %4x%5 at scale %6")
                              .arg(QString::fromLatin1(w->metaObject()->className()))
                              .arg(shown.width()).arg(shown.height()).arg(w->width()).arg(w->height()).arg(s);
            if (!panel.contains(shown))
                faults << QStringLiteral("%1 lies outside the panel").arg(QString::fromLatin1(w->metaObject()->className()));
        }
        const QRect content = shownRect(workspace->webView(), workspace);
        if (qAbs(content.height() - TaskWorkspaceView::contentHeight * s) > 2)
            faults << QStringLiteral("the content is %1 high at scale %2").arg(content.height()).arg(s);
        if (qAbs(workspace->height() - placeholder->height() * s) > 2)
            faults << QStringLiteral("the panel is %1 high for a column at scale %2").arg(workspace->height()).arg(s);
        // Nothing inside over anything else: the chat's texts and buttons, its answer and input,
        // the content, the dock.
        faults << overlappingControls(workspace, {workspace->webView(), workspace->dock(), answer->answerView(), chat->inputPanel()});
        // The answer whole in the chat's list, its Copy row above the input.
        const QRect list = shownRect(chat->chatView()->messageList()->viewport(), workspace);
        const QRect card = shownRect(answer, workspace);
        if (!list.contains(card))
            faults << QStringLiteral("the answer is cut: %1,%2 %3x%4 in a list at %5,%6 %7x%8")
                          .arg(card.x()).arg(card.y()).arg(card.width()).arg(card.height())
                          .arg(list.x()).arg(list.y()).arg(list.width()).arg(list.height());
        if (shownRect(answer->copyButton(), workspace).bottom() >= shownRect(chat->inputPanel(), workspace).top())
            faults << QStringLiteral("the answer's Copy row lies under the input");
        return faults;
    }

    // The answer's text as it shows: its height in the panel's pixels.
    int answerTextHeight() const
    {
        AIMessageContentView *answer = answerCard();
        return answer ? shownRect(answer->answerView(), workspace).height() : 0;
    }
};
}

// A task opened in a column's detail mode shows its workspace as a native view over the
// column's web content placeholder; the workspace follows the canvas through a pan and a
// pinch, makes way below the engine's smallest zoom, is replaced when the address changes and
// goes when the task is closed.
class TestCanvasTaskWorkspace : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { AIStepTransformer::registerTransformer(); }

    void workspaceFollowsItsPlaceholder()
    {
        StandinHttpServer server;
        StandinHttpServer::Reply page;
        page.contentType = "text/html";
        page.body = "<!doctype html><html><head><title>app</title></head><body>app</body></html>";
        server.on("GET", QStringLiteral("/app"), page);
        server.on("GET", QStringLiteral("/other"), page);
        QVERIFY(server.start());
        const QString appUrl = server.baseUrl().resolved(QUrl(QStringLiteral("/app"))).toString();
        const QString otherUrl = server.baseUrl().resolved(QUrl(QStringLiteral("/other"))).toString();

        FakeScheduler clock;
        ManualAnimationDriver frames;
        CoordinatorFixture c;
        c.make();
        auto context = std::make_shared<ModelContext>(&c.container);
        CategoryData *category = categoryWithTask(*context, QStringLiteral("Work"), {400, 100}, appUrl, QStringLiteral("globe"));
        context->save();

        EnhancedCanvasViewController controller;
        QWidget *window = controller.view();
        window->resize(1400, 900);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        controller.setServices(canvasTestServices(CanvasWebPages::with));
        controller.setup(context, c.vm->canvasCoordinator());
        EnhancedCanvasView *canvas = controller.enhancedCanvasView();
        CanvasComponentPtr component;
        QVERIFY(columnOf(canvas, category, clock, &component));
        controller.setScale(0.5);
        controller.setOffset(QPointF(0, 0));
        canvas->setViewport(controller.viewport());
        CategoryView *column = columnOf(canvas, category, clock, &component);
        QVERIFY(column);
        TaskData *shownTask = column->categoryTasks().value(0);
        QVERIFY(shownTask);

        // Detail mode opens 0.3 s after the tap; the workspace comes once the row has faded in.
        column->detailMode()->handleTaskTap(shownTask);
        clock.advance(CategoryView::detailDelayMs);
        TaskWebContentView *placeholder = column->detailArea()->webContent(shownTask->id());
        QVERIFY(placeholder);
        TaskWorkspacePlacer *placer = controller.taskWorkspacePlacer();
        QVERIFY(!placer->workspace(placeholder));
        frames.advanceBy(1500);
        QPointer<QWidget> first = placer->workspace(placeholder);
        auto *workspace = qobject_cast<TaskWorkspaceView *>(first.data());
        QVERIFY(workspace);
        QCOMPARE(workspace->parentWidget(), canvas->viewport());
        QVERIFY(workspace->isVisible());
        QVERIFY(workspace->shownIdentity().contains(appUrl));
        QVERIFY(near(workspace->geometry(), expectedFrame(canvas, *component, placeholder)));

        // Nothing of the canvas beneath shows inside the workspace (here a strongly coloured card
        // of another column lying under it): the panel is opaque.
        auto *under = canvas->scene()->addRect(canvas->mapToScene(workspace->geometry()).boundingRect(), Qt::NoPen, QColor(255, 0, 255));
        under->setZValue(1000);
        const QImage shown = canvas->viewport()->grab().toImage();
        delete under;
        const QRect inside = workspace->geometry().adjusted(TaskWorkspaceView::panelCornerRadius, TaskWorkspaceView::panelCornerRadius,
                                                            -TaskWorkspaceView::panelCornerRadius, -TaskWorkspaceView::panelCornerRadius);
        int tinted = 0;
        for (int y = inside.top(); y <= inside.bottom(); y += 4)
            for (int x = inside.left(); x <= inside.right(); x += 4) {
                const QColor c = shown.pixelColor(x, y);
                tinted += c.red() - c.green() > 40 && c.blue() - c.green() > 40;
            }
        QCOMPARE(tinted, 0);

        // A pan on empty canvas moves the workspace with the column.
        QWidget *surface = canvas->viewport();
        QWheelEvent pan(QPointF(20, 20), surface->mapToGlobal(QPointF(20, 20)), QPoint(-40, -60), QPoint(), Qt::NoButton,
                        Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(surface, &pan);
        QVERIFY(canvas->offset() != QPointF(0, 0));
        QVERIFY(near(workspace->geometry(), expectedFrame(canvas, *component, placeholder)));

        // Every other change of the viewport moves it as well: keyboard and toolbar zoom steps,
        // zoom to detail, the scroll notifications, a resized window, a dragged column.
        auto follows = [&] {
            return workspace->isVisible() && near(workspace->geometry(), expectedFrame(canvas, *component, placeholder));
        };
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));

        // Escape while the workspace's chat field is typed in is the field's: the canvas window
        // stays. Without a field in use, Escape is the canvas's again.
        QTextEdit *field = workspace->sideChat()->chat()->inputPanel()->editor();
        field->setFocus();
        QVERIFY(field->hasFocus());
        QCOMPARE(canvas->focusedContentEditor(), field);
        QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
        QVERIFY(!window->isMinimized());
        canvas->setFocus();
        QVERIFY(!canvas->focusedContentEditor());
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(window->windowHandle(), Qt::Key_Minus, Qt::ControlModifier);
            QVERIFY2(follows(), qPrintable(QStringLiteral("after zoom-out step %1").arg(i + 1)));
        }
        QVERIFY(canvas->scale() < 0.4);
        QTest::keyClick(window->windowHandle(), Qt::Key_Equal, Qt::ControlModifier);
        QVERIFY2(follows(), "after a zoom-in step");
        controller.zoomStep(false);
        QVERIFY2(follows(), "after a toolbar zoom step");
        controller.zoomToDetail();
        QVERIFY2(follows(), "after zoom to detail");
        NotificationCenter::defaultCenter().post(CategoriesNotifications::canvasScrollDelta, {}, {{QStringLiteral("dx"), 30}, {QStringLiteral("dy"), -20}});
        QVERIFY2(follows(), "after a scroll delta");
        NotificationCenter::defaultCenter().post(CategoriesNotifications::canvasScrollToCategory, {},
                                                 {{QStringLiteral("x"), 400.0}, {QStringLiteral("y"), 100.0}});
        QVERIFY2(follows(), "after a scroll to the category");
        window->resize(1300, 860);
        QCoreApplication::processEvents();
        QVERIFY2(follows(), "after a window resize");
        const QPointF grip = canvas->viewFrame(*component).topLeft() + QPointF(60, 10);
        QTest::mousePress(surface, Qt::LeftButton, {}, grip.toPoint());
        QTest::mouseMove(surface, (grip + QPointF(40, 30)).toPoint());
        QTest::mouseMove(surface, (grip + QPointF(80, 60)).toPoint());
        QVERIFY2(follows(), "while the column is dragged");
        QTest::mouseRelease(surface, Qt::LeftButton, {}, (grip + QPointF(80, 60)).toPoint());
        QVERIFY2(follows(), "after the column was dragged");
        controller.setScale(0.5);
        controller.setOffset(QPointF(0, 0));
        controller.applyTransform();
        QVERIFY(follows());

        // A pinch below the engine's smallest zoom hides it; back at 0.4 it returns, zoomed.
        QNativeGestureEvent pinch(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, QPointF(), QPointF(),
                                  surface->mapToGlobal(QPointF()), 0.2 / 0.5 - 1, QPointF());
        QCoreApplication::sendEvent(surface, &pinch);
        QVERIFY(qAbs(canvas->scale() - 0.2) < 1e-9);
        QVERIFY(!workspace->isVisible());
        QNativeGestureEvent back(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, QPointF(), QPointF(),
                                 surface->mapToGlobal(QPointF()), 1.0, QPointF());
        QCoreApplication::sendEvent(surface, &back);
        QVERIFY(qAbs(canvas->scale() - 0.4) < 1e-9);
        QVERIFY(workspace->isVisible());
        QVERIFY(near(workspace->geometry(), expectedFrame(canvas, *component, placeholder)));
        for (QWebEngineView *web : workspace->findChildren<QWebEngineView *>())
            QCOMPARE(web->zoomFactor(), 0.4);

        // A new address of the first app is a new workspace.
        shownTask->apps().first()->setAppLink(otherUrl);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!first);
        auto *second = qobject_cast<TaskWorkspaceView *>(placer->workspace(placeholder));
        QVERIFY(second);
        QVERIFY(second->shownIdentity().contains(otherUrl));
        QVERIFY(second->isVisible());

        // Closing the task takes the workspace with it.
        QPointer<QWidget> last = second;
        column->detailMode()->closeTaskDetail(shownTask);
        frames.advanceBy(32);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!last); // a native view cannot fade: it goes as the fade starts
        QVERIFY(!placer->workspace(placeholder));
        clock.advance(CategoryView::fadeOutMs + CategoryView::closeSettleMs);
        QVERIFY(!column->detailArea()->webContent(shownTask->id()));
    }

    // An open workspace at rest on the canvas, with another column lying beneath it, saved as
    // open_workspace.png in the test's working folder: its pictures are drawn, no painter
    // complains, one page fills the content and nothing of the other column shows in the panel.
    void openWorkspaceAtRest()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs the X display of the test command");
        PainterWarnings warnings;
        StandinHttpServer server;
        StandinHttpServer::Reply page;
        page.contentType = "text/html";
        page.body = "<!doctype html><html><head><title>app</title></head><body style='margin:0;background:#00ff00'></body></html>";
        server.on("GET", QStringLiteral("/app"), page);
        QVERIFY(server.start());
        const QString appUrl = server.baseUrl().resolved(QUrl(QStringLiteral("/app"))).toString();

        FakeScheduler clock;
        ManualAnimationDriver frames;
        CoordinatorFixture c;
        c.make();
        auto context = std::make_shared<ModelContext>(&c.container);
        CategoryData *work = categoryWithTask(*context, QStringLiteral("Work"), {40, 40}, appUrl, QStringLiteral("asana_logo"));
        CategoryData *home = categoryWithTask(*context, QStringLiteral("Home"), {300, 400}, appUrl, QStringLiteral("asana_logo"));
        context->save();
        // The first-run tutorial would lie over everything, and the first canvas of a version
        // lays the columns out afresh, which would take Home from under the workspace.
        Settings::instance().setValue(CanvasOverlays::kHasShownCanvasTutorial, true);
        Settings::instance().setValue(EnhancedCanvasViewController::kLastMigratedAppVersion, MigrationService::currentAppVersion());
        auto forget = qScopeGuard([] {
            Settings::instance().remove(CanvasOverlays::kHasShownCanvasTutorial);
            Settings::instance().remove(EnhancedCanvasViewController::kLastMigratedAppVersion);
        });

        EnhancedCanvasViewController controller;
        QWidget *window = controller.view();
        QVERIFY(showCanvas(controller, context, c.vm->canvasCoordinator()));
        EnhancedCanvasView *canvas = controller.enhancedCanvasView();
        CanvasComponentPtr workComponent;
        CanvasComponentPtr homeComponent;
        QVERIFY(columnOf(canvas, work, clock, &workComponent));
        QVERIFY(columnOf(canvas, home, clock, &homeComponent));
        controller.setScale(1.0);
        controller.setOffset(QPointF(0, 0));
        canvas->setViewport(controller.viewport());
        CategoryView *column = columnOf(canvas, work, clock, &workComponent);
        QVERIFY(column);
        TaskData *task = column->categoryTasks().value(0);
        QVERIFY(task);
        column->detailMode()->handleTaskTap(task);
        clock.advance(CategoryView::detailDelayMs);
        frames.advanceBy(1500);
        auto *workspace = qobject_cast<TaskWorkspaceView *>(controller.taskWorkspacePlacer()->workspace(column->detailArea()->webContent(task->id())));
        QVERIFY(workspace);
        QVERIFY(workspace->isVisible());
        // The app is selected a tenth of a second after showing, its picture checked a moment later.
        clock.advance(1000);
        frames.advanceBy(1000);
        QVERIFY(workspace->webView());
        auto onScreen = [window](const QPoint &at) {
            return window->screen()->grabWindow(0, at.x(), at.y(), 1, 1).toImage().pixelColor(0, 0);
        };
        const QRect content(workspace->webView()->mapToGlobal(QPoint(0, 0)), workspace->webView()->size());
        // The web view's redraws after a load run on the virtual clock.
        const ScreenWait::Reading<QColor> shownPage = ScreenWait::until(
            [&] {
                clock.advance(100);
                return onScreen(content.center());
            },
            [](const QColor &colour) { return colour == QColor(0, 255, 0); }, 20000);
        QVERIFY2(shownPage.passed, qPrintable(shownPage.value.name()));
        frames.advanceBy(1000);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the ended fade

        // At rest: no fade left, one web view.
        QVERIFY(!workspace->crossFade());
        QList<WebView *> shown;
        for (WebView *view : workspace->findChildren<WebView *>())
            if (view->isVisible())
                shown << view;
        QCOMPARE(shown, QList<WebView *>{workspace->webView()});

        const QPixmap shot = window->screen()->grabWindow(0);
        QVERIFY(!shot.isNull());
        const QString path = QDir::current().filePath(QStringLiteral("open_workspace.png"));
        QVERIFY(shot.save(path));
        const QImage image = shot.toImage();

        // The column's placeholder is as tall as the workspace wants to be at scale 1, and at the
        // canvas's scale the panel holds the content whole with the dock under it.
        QCOMPARE(column->detailArea()->webContent(task->id())->height(), workspace->sizeHint().height());
        const QRect panelOnScreen(workspace->mapToGlobal(QPoint(0, 0)), workspace->size());
        const QRect dockInPanel = shownRect(workspace->dock(), workspace);
        const QRect dockOnScreen(workspace->mapToGlobal(dockInPanel.topLeft()), dockInPanel.size());
        QVERIFY2(panelOnScreen.contains(content), qPrintable(QStringLiteral("content %1 px high").arg(content.height())));
        QVERIFY(panelOnScreen.contains(dockOnScreen));
        QVERIFY(dockOnScreen.top() > content.bottom());

        // The page fills the content where it shows, the dock region included: a second
        // content would show its own colours there.
        const int r = TaskWorkspaceView::contentCornerRadius;
        const QRect inner = content.adjusted(r, r, -r, -r).intersected(shot.rect());
        QVERIFY(inner.height() > 200);
        int foreign = 0;
        for (int y = inner.top(); y <= inner.bottom(); y += 8)
            for (int x = inner.left(); x <= inner.right(); x += 8)
                foreign += image.pixelColor(x, y) != QColor(0, 255, 0);
        QCOMPARE(foreign, 0);

        // The dock's pictures are there and drawn: every tile differs from the dock's ground.
        BottomMenuView *row = workspace->dock()->row();
        QCOMPARE(row->appButtons().size(), 1);
        QCOMPARE(row->appButtons().first()->pictureName(), QStringLiteral("asana_logo"));
        const QImage dock = workspace->dock()->grab().toImage();
        const QColor ground = dock.pixelColor(dock.width() / 2, 3);
        QList<QWidget *> tiles{row->homeButton()};
        for (AppIconButton *b : row->appButtons())
            tiles << b;
        for (QWidget *tile : std::as_const(tiles)) {
            const QRect r(tile->mapTo(workspace->dock(), QPoint(8, 8)) * dock.devicePixelRatio(), QSize(24, 24));
            int differing = 0;
            for (int y = r.top(); y <= r.bottom(); y += 2)
                for (int x = r.left(); x <= r.right(); x += 2)
                    differing += dock.pixelColor(x, y) != ground;
            QVERIFY2(differing > 40, tile->metaObject()->className());
        }
        QVERIFY(workspace->sideChat()->chat());

        // Nothing of the other column beneath shows in the panel: the viewport drawn with and
        // without that column is the same there.
        const QRect panel = workspace->geometry();
        QVERIFY(panel.intersects(canvas->viewFrame(*homeComponent).toAlignedRect()));
        const QImage with = canvas->viewport()->grab(panel).toImage();
        QGraphicsItem *homeItem = canvas->componentView(homeComponent->id());
        QVERIFY(homeItem);
        homeItem->setVisible(false);
        const QImage without = canvas->viewport()->grab(panel).toImage();
        homeItem->setVisible(true);
        const QRect contentInPanel(workspace->webView()->mapTo(workspace, QPoint(0, 0)), workspace->webView()->size());
        // Inside the panel's rounded shape; its corners are the canvas's.
        QPainterPath shape;
        shape.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(panel.size())).adjusted(1, 1, -1, -1), TaskWorkspaceView::panelCornerRadius,
                             TaskWorkspaceView::panelCornerRadius);
        int changed = 0;
        for (int y = 0; y < with.height(); y += 2)
            for (int x = 0; x < with.width(); x += 2)
                changed += shape.contains(QPointF(x, y)) && !contentInPanel.contains(x, y) && with.pixel(x, y) != without.pixel(x, y);
        QCOMPARE(changed, 0);

        QVERIFY2(warnings.seen().isEmpty(), warnings.summary().constData());
    }

    // The workspace's inside at three zoom levels, saved as open_workspace_<percent>.png in the
    // test's working folder: the side chat (its text, answer and input), the dock and the
    // content scale with the column, nothing inside lies over anything else, the answer shows
    // whole above the input, the chat draws its text, and no painter complains.
    void insideAtThreeZoomLevels()
    {
        PainterWarnings warnings;
        OpenWorkspace w;
        w.open();
        if (QTest::currentTestFailed())
            return;
        int textAtOne = 0;
        for (const qreal s : {1.0, 0.75, 0.56}) {
            const QString level = QString::number(qRound(s * 100));
            w.controller.setScale(s);
            w.controller.applyTransform();
            w.settle();
            QVERIFY(qFuzzyCompare(w.canvas->scale(), s));
            if (s == 1.0)
                textAtOne = w.answerTextHeight();
            QVERIFY(textAtOne > 20);
            const QStringList faults = w.insideFaults();
            QVERIFY2(faults.isEmpty(), qPrintable(level + QStringLiteral(" %: ") + faults.join(QLatin1Char('\n'))));
            QVERIFY2(qAbs(w.answerTextHeight() - textAtOne * s) <= 2,
                     qPrintable(QStringLiteral("%1 %: the answer's text is %2 px high, %3 px at 100 %").arg(level).arg(w.answerTextHeight()).arg(textAtOne)));

            // The chat draws its answer where it shows: dark text on the light card.
            const QRect answer = shownRect(w.answerCard()->answerView(), w.workspace);
            const QImage drawn = w.workspace->grab(answer).toImage();
            int ink = 0;
            for (int y = 0; y < drawn.height(); ++y)
                for (int x = 0; x < drawn.width(); ++x)
                    ink += qGray(drawn.pixel(x, y)) < 110;
            QVERIFY2(ink > 20 * s * s, qPrintable(QStringLiteral("%1 %: %2 dark pixels in the answer").arg(level).arg(ink)));

            if (QGuiApplication::platformName() == QLatin1String("xcb")) {
                const QPixmap shot = w.window->screen()->grabWindow(0);
                QVERIFY(shot.save(QDir::current().filePath(QStringLiteral("open_workspace_%1.png").arg(level))));
            }
        }
        QVERIFY2(warnings.seen().isEmpty(), warnings.summary().constData());
    }

    // Six zoom-out steps by the keyboard take the side chat's text down with the column, its
    // field still takes a click and keys, and six steps in bring it back; a toolbar step, a zoom by the wheel, a pinch and zoom to
    // detail keep the inside at the column's scale too.
    void insideFollowsEveryZoom()
    {
        OpenWorkspace w;
        w.open();
        if (QTest::currentTestFailed())
            return;
        w.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.window));
        w.canvas->setFocus();
        // Opening the task zoomed to it: from 100 % again.
        w.controller.setScale(1.0);
        w.controller.applyTransform();
        w.settle();
        const int before = w.answerTextHeight();
        QVERIFY(before > 20);
        for (int i = 0; i < 6; ++i)
            QTest::keyClick(w.window->windowHandle(), Qt::Key_Minus, Qt::ControlModifier);
        w.settle();
        const qreal out = w.canvas->scale();
        QVERIFY(out < 0.6);
        QVERIFY2(qAbs(w.answerTextHeight() - before * out) <= 2,
                 qPrintable(QStringLiteral("the answer's text is %1 px high at %2, %3 px at 100 %").arg(w.answerTextHeight()).arg(out).arg(before)));
        QStringList faults = w.insideFaults();
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));

        // The chat's field, small as it is now, takes a click where it shows and then the keys.
        QTextEdit *field = w.workspace->sideChat()->chat()->inputPanel()->editor();
        QWidget *surface = w.canvas->viewport();
        const QPoint fieldCentre = shownRect(field, surface).center();
        QWidget *under = surface->childAt(fieldCentre);
        QVERIFY(under);
        QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(surface, fieldCentre));
        QVERIFY(field->hasFocus());
        QCOMPARE(w.canvas->focusedContentEditor(), field);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Book it"));
        QCOMPARE(field->toPlainText(), QStringLiteral("Book it"));
        w.canvas->setFocus();
        QVERIFY(!w.canvas->focusedContentEditor());

        for (int i = 0; i < 6; ++i)
            QTest::keyClick(w.window->windowHandle(), Qt::Key_Equal, Qt::ControlModifier);
        w.settle();
        QVERIFY(qFuzzyCompare(w.canvas->scale(), 1.0));
        QVERIFY(qAbs(w.answerTextHeight() - before) <= 1);

        w.controller.zoomStep(false);
        w.settle();
        faults = w.insideFaults();
        QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("after a toolbar step: ") + faults.join(QLatin1Char('\n'))));

        const qreal beforeWheel = w.canvas->scale();
        QWheelEvent wheel(QPointF(20, 20), surface->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, -240), Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(surface, &wheel);
        w.settle();
        QVERIFY(w.canvas->scale() < beforeWheel);
        faults = w.insideFaults();
        QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("after a wheel zoom: ") + faults.join(QLatin1Char('\n'))));

        const qreal beforePinch = w.canvas->scale();
        QNativeGestureEvent pinch(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, QPointF(20, 20), QPointF(20, 20),
                                  surface->mapToGlobal(QPointF(20, 20)), -0.1, QPointF());
        QCoreApplication::sendEvent(surface, &pinch);
        w.settle();
        QVERIFY(w.canvas->scale() < beforePinch);
        faults = w.insideFaults();
        QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("after a pinch: ") + faults.join(QLatin1Char('\n'))));

        w.controller.zoomToDetail();
        w.settle();
        faults = w.insideFaults();
        QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("after zoom to detail: ") + faults.join(QLatin1Char('\n'))));
    }
};

TAVO_TEST_MAIN(TestCanvasTaskWorkspace)
#include "tst_canvas_task_workspace.moc"
