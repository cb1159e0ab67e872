// A task's workspace end to end: the coordinator sends the task's message with the mini-app
// switch on to the assistant stand-in, the answer's generated document is stored, and the
// workspace (over a store context of its own, as the canvas has) shows it in the isolated
// document profile. Opens web pages, so it runs under Xvfb and outside AddressSanitizer.
#include "AssistantStandin.h"
#include "CoordinatorFixture.h"
#include "ManualAnimationDriver.h"
#include "ScreenWait.h"
#include "StandinHttpServer.h"
#include "TestMain.h"
#include "chat/EmbeddedChatView.h"
#include "model/AppIconData.h"
#include "model/ChatMessageData.h"
#include "model/TaskData.h"
#include "workspace/BottomMenuContainerView.h"
#include "workspace/BottomMenuView.h"
#include "workspace/HomeButton.h"
#include "workspace/SideChatView.h"
#include "workspace/TaskWorkspaceView.h"
#include "workspace/TaskWorkspaceViewModel.h"
#include "workspace/WebView.h"
#include "workspace/WebViewCoordinator.h"
#include "workspace/WebViewManager.h"
#include "workspace/WorkspacePage.h"
#include "Platform/ProcessServices.h"

#include <QGraphicsScene>
#include <QPointer>
#include <QGraphicsView>
#include <QScreen>
#include <QTemporaryDir>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace {
constexpr int kTimeoutMs = 20000;

QWebEngineView *shownView(TaskWorkspaceView &workspace)
{
    return workspace.webView() ? workspace.webView()->coordinator()->currentWebView() : nullptr;
}

// The colour on screen at a point of the widget's window.
QColor colourOnScreen(QWidget *widget, const QPoint &at)
{
    const QPoint inWindow = widget->mapTo(widget->window(), at);
    return widget->screen()->grabWindow(widget->window()->winId(), inWindow.x(), inWindow.y(), 1, 1).toImage().pixelColor(0, 0);
}

// Mostly of that colour (red or green): the page may be drawn over the translucent panel.
bool isColour(const QColor &c, Qt::GlobalColor expected)
{
    if (expected == Qt::red)
        return c.red() > 200 && c.green() < 130 && c.blue() < 130;
    return c.green() > 200 && c.red() < 130 && c.blue() < 130;
}

// Waits for the screen to show that colour at a point of the widget: the reading that showed
// it, or the last one taken when none did.
ScreenWait::Reading<QColor> colourComes(QWidget *widget, const QPoint &at, Qt::GlobalColor expected)
{
    return ScreenWait::until([&] { return colourOnScreen(widget, at); }, [&](const QColor &c) { return isColour(c, expected); }, kTimeoutMs);
}
} // namespace

class TestWorkspaceEndToEnd : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    StandinHttpServer m_pages;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(m_pages.start() != 0);
        StandinHttpServer::Reply start;
        start.body = "<!doctype html><html><head><title>start</title></head><body>start</body></html>";
        start.contentType = "text/html; charset=utf-8";
        m_pages.on("GET", "/start", start);
        StandinHttpServer::Reply red;
        red.body = "<!doctype html><html><head><title>red</title></head><body style='margin:0;background:#ff0000'></body></html>";
        red.contentType = "text/html; charset=utf-8";
        m_pages.on("GET", "/red", red);
    }

    // The dock's home button switches from an app's page to the task's document: at rest the
    // document alone is in the workspace, on screen too, and nothing of the page is left. The
    // workspace lies over a graphics view as on the canvas, where a fresh view's first frames
    // often never reached the screen and the old content stayed in its place.
    void homeSwitchFromAPageLeavesOnlyTheDocument()
    {
        CoordinatorFixture c;
        c.make();
        WebViewManager manager({m_dir.filePath("switch")});
        ModelContext *context = c.context();
        const QDateTime now = QDateTime::currentDateTimeUtc();
        auto *task = new TaskData(QUuid::createUuid(), QStringLiteral("Trip"), std::nullopt, std::nullopt, now, false,
                                  std::nullopt, std::nullopt, StreamStatus::Idle, true);
        context->insert(task);
        const QString red = m_pages.baseUrl().resolved(QUrl("/red")).toString();
        auto *app = new AppIconData(QUuid::createUuid(), QStringLiteral("Red"), QStringLiteral("#000000"), QString(), red);
        context->insert(app);
        task->appendApp(app);
        ChatMessageData::withHtmlContent(QStringLiteral("<!doctype html><html><head><title>doc</title></head>"
                                                        "<body style='margin:0;background:#00ff00'></body></html>"),
                                         now, task);
        context->save();
        {
            // As on the canvas: a child of a graphics view's viewport, over the scene.
            QGraphicsScene scene;
            scene.addRect(QRectF(0, 0, 3000, 3000), QPen(Qt::NoPen), QBrush(Qt::white));
            QGraphicsView canvas(&scene);
            canvas.resize(1500, 1050);
            canvas.show();
            QVERIFY(QTest::qWaitForWindowExposed(&canvas));
            TaskWorkspaceView workspace(red, task, context, c.vm.get(), &manager, canvas.viewport());
            workspace.setGeometry(QRect(QPoint(20, 20), workspace.sizeHint()));
            workspace.show();
            const QPoint inContent(200, 200);
            // The user picks the app at once: the document's view goes while it is still loading.
            workspace.viewModel()->setSelectedApp(app);
            QTRY_VERIFY_WITH_TIMEOUT(shownView(workspace) && shownView(workspace)->title() == u"red", kTimeoutMs);
            const ScreenWait::Reading<QColor> red = colourComes(&workspace, inContent, Qt::red);
            QVERIFY2(red.passed, qPrintable(red.value.name()));

            // The fade to the document runs on frames of our own.
            ManualAnimationDriver frames;
            QTest::mouseClick(workspace.dock()->row()->homeButton(), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(shownView(workspace) && shownView(workspace)->title() == u"doc", kTimeoutMs);
            frames.advanceBy(TaskWorkspaceView::crossFadeMs + 16);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(!workspace.crossFade());
            const ScreenWait::Reading<QColor> green = colourComes(&workspace, inContent, Qt::green);
            QVERIFY2(green.passed, qPrintable(green.value.name()));
            QList<QWebEngineView *> visible;
            for (QWebEngineView *web : workspace.findChildren<QWebEngineView *>())
                if (web->isVisible())
                    visible << web;
            QCOMPARE(visible, QList<QWebEngineView *>{shownView(workspace)});
        }
        manager.shutdown();
    }

    // A new content cross-fades: the old one, as it was drawn, fades out over the new one over
    // 0.3 s, and at rest only the new one is there. The panel's soft shadow falls on the canvas
    // around it without taking the canvas's clicks.
    void contentCrossFadesAndThePanelCastsItsShadow()
    {
        CoordinatorFixture c;
        c.make();
        WebViewManager manager({m_dir.filePath("fade")});
        ModelContext *context = c.context();
        const QDateTime now = QDateTime::currentDateTimeUtc();
        auto *task = new TaskData(QUuid::createUuid(), QStringLiteral("Trip"), std::nullopt, std::nullopt, now, false,
                                  std::nullopt, std::nullopt, StreamStatus::Idle, true);
        context->insert(task);
        context->save();
        const QString red = m_pages.baseUrl().resolved(QUrl("/red")).toString();
        {
            QGraphicsScene scene;
            scene.addRect(QRectF(0, 0, 3000, 3000), QPen(Qt::NoPen), QBrush(Qt::white));
            QGraphicsView canvas(&scene);
            canvas.setFrameShape(QFrame::NoFrame);
            canvas.resize(1500, 1050);
            canvas.show();
            QVERIFY(QTest::qWaitForWindowExposed(&canvas));
            TaskWorkspaceView workspace(red, task, context, c.vm.get(), &manager, canvas.viewport());
            workspace.setGeometry(QRect(QPoint(40, 20), workspace.sizeHint()));
            workspace.show();
            const QPoint inContent(200, 200);
            const ScreenWait::Reading<QColor> red = colourComes(&workspace, inContent, Qt::red);
            QVERIFY2(red.passed, qPrintable(red.value.name()));
            QVERIFY(!workspace.crossFade());

            // The shadow lies beneath the panel, reaches past its bottom edge and darkens the
            // canvas there a little; a click there is still the canvas's.
            QWidget *shadow = workspace.panelShadow();
            QVERIFY(shadow && shadow->isVisible());
            QVERIFY(shadow->geometry().contains(workspace.geometry()));
            QVERIFY(shadow->geometry().bottom() > workspace.geometry().bottom() + 20);
            const QList<QWidget *> stack = canvas.viewport()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
            QVERIFY(stack.indexOf(shadow) < stack.indexOf(&workspace));
            const QPoint below(workspace.geometry().center().x(), workspace.geometry().bottom() + 12);
            const QColor shade = canvas.viewport()->grab(QRect(below, QSize(1, 1))).toImage().pixelColor(0, 0);
            QVERIFY2(shade.red() < 252 && shade.red() > 200 && shade.red() == shade.blue(), qPrintable(shade.name()));
            QVERIFY(!canvas.viewport()->childAt(below));

            ManualAnimationDriver frames;
            ChatMessageData::withHtmlContent(QStringLiteral("<!doctype html><html><head><title>doc</title></head>"
                                                            "<body style='margin:0;background:#00ff00'></body></html>"),
                                             now, task);
            context->save();
            QTRY_VERIFY_WITH_TIMEOUT(workspace.shownIdentity().startsWith(QStringLiteral("html-")), kTimeoutMs);
            QPointer<QWidget> fade = workspace.crossFade();
            QVERIFY(fade && fade->isVisible());
            // The old page, as it was last drawn, is what fades.
            const QColor old = fade->grab(QRect(inContent, QSize(1, 1))).toImage().pixelColor(0, 0);
            QVERIFY2(isColour(old, Qt::red), qPrintable(old.name()));
            frames.advanceBy(TaskWorkspaceView::crossFadeMs / 2);
            QVERIFY(fade);
            const int halfway = fade->grab(QRect(inContent, QSize(1, 1))).toImage().pixelColor(0, 0).alpha();
            QVERIFY2(halfway > 64 && halfway < 192, qPrintable(QString::number(halfway)));
            frames.advanceBy(TaskWorkspaceView::crossFadeMs / 2 + 16);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(!fade);
            QVERIFY(!workspace.crossFade());
            QList<WebView *> visible;
            for (WebView *view : workspace.findChildren<WebView *>())
                if (view->isVisible())
                    visible << view;
            QCOMPARE(visible, QList<WebView *>{workspace.webView()});
            const ScreenWait::Reading<QColor> green = colourComes(&workspace, inContent, Qt::green);
            QVERIFY2(green.passed, qPrintable(green.value.name()));
        }
        manager.shutdown();
    }

    void workspaceWithoutTaskShowsItsStartPage()
    {
        CoordinatorFixture c;
        c.make();
        WebViewManager manager({m_dir.filePath("plain")});
        {
            TaskWorkspaceView workspace(m_pages.baseUrl().resolved(QUrl("/start")).toString(), nullptr, c.context(), c.vm.get(),
                                        &manager);
            workspace.resize(workspace.sizeHint());
            workspace.show();
            QVERIFY(workspace.sideChat()->placeholder());
            QVERIFY(!workspace.sideChat()->chat());
            QTRY_VERIFY_WITH_TIMEOUT(shownView(workspace) && shownView(workspace)->title() == u"start", kTimeoutMs);
            QCOMPARE(shownView(workspace)->page()->profile(), manager.webProfile());
        }
        manager.shutdown();
    }

    void generatedDocumentShowsInItsTaskWorkspace()
    {
        AssistantStandin service;
        service.start();
        qputenv("TAVO_ASSISTANT_SOCKET_URL", service.url().toString().toUtf8());
        CoordinatorFixture c;
        c.make();
        WebViewManager manager({m_dir.filePath("documents")});
        TaskData *task = c.vm->createTask(QStringLiteral("Plan a trip"), QStringLiteral("All Tasks"), true);
        QVERIFY(task);
        ModelContext canvasContext(&c.container);
        TaskData *canvasTask = canvasContext.fetch<TaskData>(Predicate::equal(QStringLiteral("id"), task->id())).value(0);
        QVERIFY(canvasTask);

        auto workspace = std::make_unique<TaskWorkspaceView>(m_pages.baseUrl().resolved(QUrl("/start")).toString(), canvasTask,
                                                             &canvasContext, c.vm.get(), &manager);
        workspace->resize(workspace->sizeHint());
        workspace->show();
        QVERIFY(workspace->sideChat()->chat());
        QTRY_VERIFY_WITH_TIMEOUT(shownView(*workspace) && shownView(*workspace)->title() == u"start", kTimeoutMs);

        service.queueReply(
            {AssistantStandin::text("[{\"a\":\"ST_OF_MSG_STR Here is your plan. HTML_DOCUMENT_START<!doctype html><html><head>"
                                    "<title>Generated plan</title></head><body><h1>Day one</h1></body></html>"
                                    "HTML_DOCUMENT_END ED_OF_MSG_STR\"}"),
             AssistantStandin::text(",{\"done\":1}]"), AssistantStandin::text("END_OF_MESSAGE")});
        c.vm->handleChatMessage(QStringLiteral("Make me a plan page"), task, QStringLiteral("chat"), true);
        QTRY_COMPARE_WITH_TIMEOUT(task->streamStatus(), StreamStatus::Completed, kTimeoutMs);
        const QList<QJsonObject> users = service.json(service.connectionCount() - 1, QStringLiteral("user"));
        QVERIFY(!users.isEmpty());
        QVERIFY(users.last().value("html_output").toBool()); // the mini-app switch

        QTRY_VERIFY_WITH_TIMEOUT(workspace->shownIdentity().startsWith(QStringLiteral("html-")), kTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(shownView(*workspace) && shownView(*workspace)->title() == u"Generated plan", kTimeoutMs);
        auto *page = qobject_cast<WorkspacePage *>(shownView(*workspace)->page());
        QVERIFY(page);
        QCOMPARE(page->kind(), WorkspacePage::Kind::Document);
        QCOMPARE(page->profile(), manager.documentProfile());
        QVERIFY(page->profile() != manager.webProfile());
        QVERIFY(page->profile()->isOffTheRecord());
        QCOMPARE(page->url().scheme(), QString::fromLatin1(WebViewManager::documentScheme()));

        workspace.reset();
        manager.shutdown();
        qunsetenv("TAVO_ASSISTANT_SOCKET_URL");
    }
};

// The document scheme must be known before the application object exists.
int main(int argc, char *argv[])
{
    // No composition root here: process-wide services are made on first use.
    ProcessServices::useDefaults();
    WebViewManager::registerSchemes();
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    TestWorkspaceEndToEnd tc;
    return Prerequisite::exitCode(QTest::qExec(&tc, argc, argv));
}

#include "tst_workspace_e2e.moc"
