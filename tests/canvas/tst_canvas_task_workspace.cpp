#include "CoordinatorFixture.h"
#include "FakeScheduler.h"
#include "ManualAnimationDriver.h"
#include "StandinHttpServer.h"
#include "TestMain.h"
#include "canvas/CategoryViewWrapper.h"
#include "canvas/EnhancedCanvasView.h"
#include "canvas/EnhancedCanvasViewController.h"
#include "canvas/ScalableSwiftUIContainer.h"
#include "canvas/TaskWorkspacePlacer.h"
#include "categories/CategoryView.h"
#include "categories/TaskWebContentView.h"
#include "chat/ChatInputPanel.h"
#include "chat/EmbeddedChatView.h"
#include "model/AIStepTransformer.h"
#include "model/AppIconData.h"
#include "model/CategoryData.h"
#include "model/SharedModelContainer.h"
#include "model/TaskData.h"
#include "workspace/SideChatView.h"
#include "workspace/TaskWorkspaceView.h"
#include "Platform/Log.h"
#include "Platform/NotificationCenter.h"
#include "Platform/Store/ModelContainer.h"
#include "Platform/Store/ModelContext.h"

#include <QNativeGestureEvent>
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
QRect expectedFrame(EnhancedCanvasView *canvas, const NSCanvasComponent &column, TaskWebContentView *placeholder)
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
        auto *category = new CategoryData(QUuid::createUuid(), QStringLiteral("Work"), QDateTime::currentDateTimeUtc(), 400, 100);
        context->insert(category);
        auto *task = new TaskData(QUuid::createUuid(), QStringLiteral("Trip"), QStringLiteral("Plan"), std::nullopt,
                                  QDateTime::currentDateTimeUtc(), false, std::nullopt, std::nullopt, StreamStatus::Idle, std::nullopt);
        context->insert(task);
        task->setCategory(category);
        auto *app = new AppIconData(QUuid::createUuid(), QStringLiteral("App"), QStringLiteral("#336699"), QStringLiteral("globe"), appUrl);
        context->insert(app);
        task->setApps({app});
        context->save();

        EnhancedCanvasViewController controller;
        QWidget *window = controller.view();
        window->resize(1400, 900);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        controller.setup(context, c.vm.get());
        EnhancedCanvasView *canvas = controller.enhancedCanvasView();
        NSCanvasComponentPtr component;
        QTRY_VERIFY([&] {
            clock.runPending();
            for (const NSCanvasComponentPtr &c : canvas->components()) {
                if (c->type().isCategoryView() && c->type().category().id == category->id())
                    component = c;
            }
            return bool(component);
        }());
        controller.setScale(0.5);
        controller.setOffset(QPointF(0, 0));
        canvas->setViewport(controller.viewport());
        auto *container = qgraphicsitem_cast<ScalableSwiftUIContainer *>(canvas->componentView(component->id()));
        QVERIFY(container);
        auto *column = qobject_cast<CategoryView *>(qobject_cast<CategoryViewWrapper *>(container->content())->content());
        QVERIFY(column);
        TaskData *shownTask = column->categoryTasks().value(0);
        QVERIFY(shownTask);

        // Detail mode opens 0.3 s after the tap; the workspace comes once the row has faded in.
        column->handleTaskTap(shownTask);
        clock.advance(CategoryView::detailDelayMs);
        TaskWebContentView *placeholder = column->webContent(shownTask->id());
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
        NotificationCenter::defaultCenter().post(QStringLiteral("canvasScrollDelta"), {}, {{QStringLiteral("dx"), 30}, {QStringLiteral("dy"), -20}});
        QVERIFY2(follows(), "after a scroll delta");
        NotificationCenter::defaultCenter().post(QStringLiteral("canvasScrollToCategory"), {},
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
        column->closeTaskDetail(shownTask);
        frames.advanceBy(32);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!last); // a native view cannot fade: it goes as the fade starts
        QVERIFY(!placer->workspace(placeholder));
        clock.advance(CategoryView::fadeOutMs + CategoryView::closeSettleMs);
        QVERIFY(!column->webContent(shownTask->id()));
    }
};

TAVO_TEST_MAIN(TestCanvasTaskWorkspace)
#include "tst_canvas_task_workspace.moc"
