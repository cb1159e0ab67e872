// The task workspace without a web engine: the content choice over small message fixtures,
// the live queries over a context of the workspace's own, the reactions on virtual time, the
// dock's taps and "resetToHome", the side chat, and the content shown as text while web
// content is off.
#include "CoordinatorFixture.h"
#include "FakeScheduler.h"
#include "ManualAnimationDriver.h"
#include "NotificationSpy.h"
#include "Platform/UrlOpener.h"
#include "Processes.h"
#include "StandinHttpServer.h"
#include "TestMain.h"
#include "answers/AnswerTextView.h"
#include "categories/CardShadow.h"
#include "chat/EmbeddedChatView.h"
#include "model/AppIconData.h"
#include "model/ChatMessageData.h"
#include "model/TaskData.h"
#include "model/WebURL.h"
#include "workspace/AppIconButton.h"
#include "workspace/BottomMenuContainerView.h"
#include "workspace/BottomMenuView.h"
#include "workspace/DockTile.h"
#include "workspace/HomeButton.h"
#include "workspace/ScaledLayer.h"
#include "workspace/SideChatView.h"
#include "workspace/TaskWorkspaceView.h"
#include "workspace/TaskWorkspaceViewModel.h"
#include "workspace/WebContentTextView.h"
#include "workspace/WebView.h"
#include "workspace/WebViewManager.h"
#include "workspace/WorkspaceContent.h"
#include "theme/Fonts.h"
#include "theme/ScaleEffect.h"
#include "workspace/Notifications.h"

#include <QAbstractTextDocumentLayout>
#include <QGraphicsEffect>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QWebEngineView>
#include <cmath>

namespace {

// One message of a fixture: "ai:<status>:<reply text>" (status done, error, running or none)
// or "html:<document>".
struct Fixture {
    ModelContainer container{ModelStore::schema(), ModelConfiguration{QString(), true}};
    ModelContext *context = container.mainContext();
    TaskData *task = nullptr;
    QDateTime clock = QDateTime(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC);

    Fixture()
    {
        task = new TaskData(QUuid::createUuid(), QStringLiteral("Plan a trip"), std::nullopt, std::nullopt, clock, false,
                            std::nullopt, std::nullopt, StreamStatus::Idle, true);
        context->insert(task);
        context->save();
    }
    ChatMessageData *add(const QString &line)
    {
        clock = clock.addSecs(1);
        const QString kind = line.section(QLatin1Char(':'), 0, 0);
        if (kind == u"html")
            return ChatMessageData::withHtmlContent(line.section(QLatin1Char(':'), 1, -1), clock, task);
        const QString status = line.section(QLatin1Char(':'), 1, 1);
        std::optional<AIReplyStatus> s;
        if (status == u"done")
            s = AIReplyStatus::FinishedSuccessfully;
        else if (status == u"error")
            s = AIReplyStatus::FinishedWithError;
        else if (status == u"running")
            s = AIReplyStatus::InProgress;
        ChatMessageData *m = ChatMessageData::withAiActionTitle(QStringLiteral("ai"), std::nullopt, s, std::nullopt, clock, task);
        m->setAiFinalReplyText(line.section(QLatin1Char(':'), 2, -1));
        return m;
    }
    AppIconData *app(const QString &name, const std::optional<QString> &link, const QString &icon = QString())
    {
        auto *a = new AppIconData(QUuid::createUuid(), name, QStringLiteral("#000000"), icon, link);
        context->insert(a);
        return a;
    }
};

// A shown dock holding app A of the two apps A and B, in virtual time and animation frames.
struct DockScene {
    FakeScheduler clock;
    ManualAnimationDriver frames;
    Fixture f;
    AppIconData *a = f.app(QStringLiteral("A"), QStringLiteral("https://a.example/"));
    AppIconData *b = f.app(QStringLiteral("B"), QStringLiteral("https://b.example/"));
    BottomMenuContainerView dock{QList<AppIconData *>{a}, nullptr};
    bool show()
    {
        dock.show();
        return QTest::qWaitForWindowExposed(&dock);
    }
};

QString describe(const std::optional<WebView::Content> &content)
{
    if (!content)
        return QStringLiteral("none");
    return content->kind == WebView::Content::Kind::Html ? "html:" + content->html : "url:" + content->url.toString();
}

} // namespace

class TestWorkspace : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // What the workspace shows for the task's assistant messages (oldest first in the table),
    // an optional selected app and the fallback address.
    void contentChoice_data()
    {
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QString>("appLink"); // "-" for no selected app
        QTest::addColumn<QString>("currentUrl");
        QTest::addColumn<QString>("expected");
        const QString home = QStringLiteral("https://home.example/");
        QTest::newRow("nothing: the fallback") << QStringList{} << "-" << home << "url:" + home;
        QTest::newRow("last of three addresses")
            << QStringList{"ai:done:see https://a.example/1, https://b.example/2 and https://c.example/3."} << "-" << home
            << "url:https://c.example/3";
        QTest::newRow("newest finished reply without address hides older ones")
            << QStringList{"ai:done:https://old.example/", "ai:done:no link here"} << "-" << home << "url:" + home;
        QTest::newRow("running and status-less replies are passed over")
            << QStringList{"ai:done:https://done.example/", "ai:none:https://none.example/", "ai:running:https://run.example/"}
            << "-" << home << "url:https://done.example/";
        QTest::newRow("a reply ended by an error counts") << QStringList{"ai:error:https://err.example/"} << "-" << home
                                                          << "url:https://err.example/";
        QTest::newRow("refused address: the fallback") << QStringList{"ai:done:ftp://files.example/x"} << "-" << home << "url:" + home;
        QTest::newRow("the document wins over addresses")
            << QStringList{"html:<p>doc</p>", "ai:done:https://a.example/"} << "-" << home << "html:<p>doc</p>";
        QTest::newRow("an empty document is passed over")
            << QStringList{"html:<p>old</p>", "html:"} << "-" << home << "html:<p>old</p>";
        QTest::newRow("app with a valid link hides the document")
            << QStringList{"html:<p>doc</p>", "ai:done:https://a.example/"} << "https://app.example/" << home
            << "url:https://app.example/";
        QTest::newRow("app with an invalid link: the answer's address")
            << QStringList{"html:<p>doc</p>", "ai:done:https://a.example/"} << "mailto:x@example.com" << home
            << "url:https://a.example/";
        QTest::newRow("app with an invalid link and no address: the fallback")
            << QStringList{"html:<p>doc</p>"} << "www.app.example" << home << "url:" + home;
        QTest::newRow("an empty fallback shows nothing") << QStringList{} << "-" << QString() << "none";
    }
    void contentChoice()
    {
        QFETCH(QStringList, messages);
        QFETCH(QString, appLink);
        QFETCH(QString, currentUrl);
        QFETCH(QString, expected);
        Fixture f;
        QList<ChatMessageData *> newestFirst;
        for (const QString &m : messages)
            newestFirst.prepend(f.add(m));
        AppIconData *app = appLink == u"-" ? nullptr : f.app(QStringLiteral("App"), appLink);
        const QString effective =
            WorkspaceContent::effectiveURLString(app, WorkspaceContent::extractedURLs(newestFirst), currentUrl);
        const auto content = WorkspaceContent::currentContent(app, WorkspaceContent::latestHTMLContent(newestFirst), effective);
        QCOMPARE(describe(content), expected);
    }

    void identityFollowsWhatIsShown()
    {
        using WorkspaceContent::contentIdentity;
        const auto doc = WebView::Content::fromHtml(QStringLiteral("<p>a</p>"));
        QCOMPARE(contentIdentity(std::nullopt), QStringLiteral("none"));
        QCOMPARE(contentIdentity(WebView::Content::fromUrl(QUrl("https://a.example/x"))), QStringLiteral("url-https://a.example/x"));
        QVERIFY(contentIdentity(doc).startsWith(QStringLiteral("html-")));
        QCOMPARE(contentIdentity(WebView::Content::fromHtml(QStringLiteral("<p>a</p>"))), contentIdentity(doc));
        QVERIFY(contentIdentity(WebView::Content::fromHtml(QStringLiteral("<p>b</p>"))) != contentIdentity(doc));
    }

    // The queries run in the workspace's own context and follow saves made elsewhere; the
    // task's deletion leaves them empty.
    void queriesFollowTheStoreAndSurviveDeletion()
    {
        FakeScheduler clock;
        Fixture f;
        ModelContext workspaceContext(&f.container);
        TaskWorkspaceViewModel vm(QStringLiteral("https://start.example/"), f.task, &workspaceContext);
        QSignalSpy changed(&vm, &TaskWorkspaceViewModel::changed);
        QVERIFY(vm.observedTask() && vm.observedTask() != f.task);
        QCOMPARE(vm.observedTask()->modelContext(), &workspaceContext);

        ChatMessageData::withUserTextMessage(QStringLiteral("user"), QStringLiteral("hi https://user.example/"), f.clock, f.task);
        f.add("ai:done:first https://one.example/");
        ChatMessageData *doc = f.add("html:<p>1</p>");
        f.context->save();
        QVERIFY(!changed.isEmpty());
        QCOMPARE(vm.chatMessages().size(), 2); // the assistant's only, newest first
        QCOMPARE(vm.chatMessages().first()->persistentModelID(), doc->persistentModelID());
        QCOMPARE(describe(vm.currentContent()), QStringLiteral("html:<p>1</p>"));

        // An edit of a message already shown is seen too.
        doc->setHtmlContent(QStringLiteral("<p>2</p>"));
        f.context->save();
        QCOMPARE(describe(vm.currentContent()), QStringLiteral("html:<p>2</p>"));

        AppIconData *app = f.app(QStringLiteral("Docs"), QStringLiteral("https://docs.example/"));
        f.task->appendApp(app);
        f.context->save();
        QCOMPARE(vm.taskApps().size(), 1);

        f.context->remove(f.task);
        f.context->save();
        QVERIFY(!vm.observedTask());
        QVERIFY(vm.chatMessages().isEmpty());
        QVERIFY(vm.taskApps().isEmpty());
        QCOMPARE(describe(vm.currentContent()), QStringLiteral("url:https://start.example/"));
    }

    void noTaskQueriesNothing()
    {
        Fixture f;
        TaskWorkspaceViewModel vm(QStringLiteral("https://start.example/"), nullptr, f.context);
        f.add("html:<p>other task</p>");
        f.context->save();
        QVERIFY(vm.chatMessages().isEmpty());
        QVERIFY(vm.taskApps().isEmpty());
        QCOMPARE(describe(vm.currentContent()), QStringLiteral("url:https://start.example/"));
    }

    void appearingSelectsTheLastAppATenthOfASecondLater()
    {
        FakeScheduler clock;
        Fixture f;
        f.task->appendApp(f.app(QStringLiteral("A"), QStringLiteral("https://a.example/")));
        AppIconData *b = f.app(QStringLiteral("B"), QStringLiteral("https://b.example/"));
        f.task->appendApp(b);
        f.context->save();
        TaskWorkspaceViewModel vm(QStringLiteral("https://start.example/"), f.task, f.context);
        clock.advance(1000);
        QVERIFY(!vm.selectedApp()); // nothing happens before it is on screen
        vm.appear();
        clock.advance(TaskWorkspaceViewModel::autoSelectDelayMs - 1);
        QVERIFY(!vm.selectedApp());
        clock.advance(1);
        QCOMPARE(vm.selectedApp(), b);
        // The app's link becomes the fallback (on the turn after the selection).
        QCOMPARE(vm.currentUrl(), QStringLiteral("https://b.example/"));
        QCOMPARE(describe(vm.currentContent()), QStringLiteral("url:https://b.example/"));
    }

    void withoutAppsNothingIsSelected()
    {
        FakeScheduler clock;
        Fixture f;
        TaskWorkspaceViewModel vm(QStringLiteral("https://start.example/"), f.task, f.context);
        vm.appear();
        clock.advance(1000);
        QVERIFY(!vm.selectedApp());
        QCOMPARE(clock.pendingCount(), 0);
    }

    void reactionsToNewAnswersDocumentsAndApps()
    {
        FakeScheduler clock;
        Fixture f;
        AppIconData *a = f.app(QStringLiteral("A"), QStringLiteral("https://a.example/"));
        f.context->save();
        TaskWorkspaceViewModel vm(QStringLiteral("https://start.example/"), f.task, f.context);
        vm.appear();

        // A linked app is selected 0.1 s later and its link becomes the fallback.
        f.task->appendApp(a);
        f.context->save();
        QVERIFY(!vm.selectedApp());
        clock.advance(TaskWorkspaceViewModel::autoSelectDelayMs);
        QCOMPARE(vm.selectedApp(), a);
        clock.runPending();
        QCOMPARE(vm.currentUrl(), QStringLiteral("https://a.example/"));

        // A new document deselects the app at once and is shown.
        f.add("html:<p>report</p>");
        f.context->save();
        QVERIFY(!vm.selectedApp());
        QCOMPARE(describe(vm.currentContent()), QStringLiteral("html:<p>report</p>"));

        // A new address in the newest finished answer becomes the fallback on the next turn
        // (the document still wins).
        vm.setSelectedApp(a);
        clock.runPending();
        ChatMessageData *reply = f.add("ai:running:see https://news.example/");
        f.context->save();
        clock.runPending();
        QCOMPARE(vm.selectedApp(), a); // still streaming: not finished yet
        reply->setAiReplyStatus(AIReplyStatus::FinishedSuccessfully);
        f.context->save();
        QCOMPARE(vm.currentUrl(), QStringLiteral("https://a.example/"));
        clock.runPending();
        QCOMPARE(vm.currentUrl(), QStringLiteral("https://news.example/"));
        QVERIFY(!vm.selectedApp());
        QCOMPARE(describe(vm.currentContent()), QStringLiteral("html:<p>report</p>"));
    }

    // A document the user asked for shows in the task's workspace whenever the workspace was
    // placed: before the document, after it (the canvas makes a workspace again whenever its
    // placeholder is hidden and shown), within the tenth of a second before the automatic
    // selection, or while the workspace was off screen. Only a pick in the dock after the
    // document arrived shows the app instead.
    void documentShowsWhenThereOrWhenItArrives_data()
    {
        QTest::addColumn<QString>("arrives");
        QTest::newRow("before the workspace is placed") << "before";
        QTest::newRow("during the automatic selection's delay") << "delay";
        QTest::newRow("after the app was selected") << "selected";
        QTest::newRow("while the workspace with a picked app is off screen") << "hidden";
    }
    void documentShowsWhenThereOrWhenItArrives()
    {
        QFETCH(QString, arrives);
        FakeScheduler clock;
        Fixture f;
        AppIconData *placeholder = f.app(QStringLiteral("Search"), QStringLiteral("https://search.example/"));
        f.task->appendApp(placeholder);
        f.context->save();
        auto document = [&f] {
            f.add("html:<p>app</p>");
            f.context->save();
        };
        if (arrives == u"before")
            document();
        TaskWorkspaceViewModel vm(QStringLiteral("https://search.example/"), f.task, f.context);
        vm.appear();
        if (arrives == u"delay") {
            clock.advance(TaskWorkspaceViewModel::autoSelectDelayMs / 2);
            document();
        }
        clock.advance(TaskWorkspaceViewModel::autoSelectDelayMs);
        clock.runPending();
        if (arrives == u"selected") {
            QCOMPARE(vm.selectedApp(), placeholder);
            document();
        } else if (arrives == u"hidden") {
            vm.setSelectedApp(placeholder);
            vm.disappear();
            document();
            vm.appear();
        }
        clock.advance(1000);
        QVERIFY(!vm.selectedApp());
        QCOMPARE(describe(vm.currentContent()), QStringLiteral("html:<p>app</p>"));

        // The user's own pick afterwards shows the app, and appearing again keeps it.
        vm.setSelectedApp(placeholder);
        clock.runPending();
        vm.disappear();
        vm.appear();
        clock.advance(1000);
        QCOMPARE(describe(vm.currentContent()), QStringLiteral("url:https://search.example/"));
    }

    // "resetToHome" reaches every open workspace; the dock's home tap posts it once and writes
    // the selection back to home a tenth of a second later.
    void homeTapResetsEveryWorkspaceOnce()
    {
        FakeScheduler clock;
        Fixture f;
        AppIconData *a = f.app(QStringLiteral("A"), QStringLiteral("https://a.example/"));
        f.task->appendApp(a);
        f.context->save();
        TaskWorkspaceViewModel first(QStringLiteral("https://one.example/"), f.task, f.context);
        TaskWorkspaceViewModel second(QStringLiteral("https://two.example/"), nullptr, f.context);
        BottomMenuContainerView dock(first.taskApps(), a);
        QObject::connect(&dock, &BottomMenuContainerView::selectionWritten, &first, &TaskWorkspaceViewModel::setSelectedApp);
        first.setSelectedApp(a);
        dock.show();
        NotificationSpy spy;

        QTest::mouseClick(dock.row()->homeButton(), Qt::LeftButton);
        QCOMPARE(spy.count(WorkspaceNotifications::resetToHome), 1);
        QCOMPARE(first.currentUrl(), defaultWebPageURL());
        QCOMPARE(second.currentUrl(), defaultWebPageURL());
        QCOMPARE(first.selectedApp(), a); // the posting came first
        clock.advance(BottomMenuView::selectionDelayMs - 1);
        QCOMPARE(first.selectedApp(), a);
        clock.advance(1);
        QVERIFY(!first.selectedApp());
        QCOMPARE(spy.count(WorkspaceNotifications::resetToHome), 1);
    }

    void appTapsWriteTheSelectionLater()
    {
        FakeScheduler clock;
        Fixture f;
        AppIconData *a = f.app(QStringLiteral("A"), QStringLiteral("https://a.example/"), QStringLiteral("asana_logo"));
        AppIconData *b = f.app(QStringLiteral("B"), std::nullopt, QString());
        BottomMenuContainerView dock({a, b}, nullptr);
        QSignalSpy written(&dock, &BottomMenuContainerView::selectionWritten);
        dock.show();
        const QList<AppIconButton *> buttons = dock.row()->appButtons();
        QCOMPARE(buttons.size(), 2);
        QVERIFY(dock.row()->homeButton()->isSelected());

        // The pictures: the placeholder until the check a millisecond after showing.
        QCOMPARE(buttons[0]->pictureName(), QStringLiteral("app_logo_placeholder_1"));
        clock.advance(1);
        QCOMPARE(buttons[0]->pictureName(), QStringLiteral("asana_logo"));
        QCOMPARE(buttons[1]->pictureName(), QStringLiteral("app_logo_placeholder_1"));

        NotificationSpy spy;
        QTest::mouseClick(buttons[0], Qt::LeftButton);
        QTest::mouseClick(buttons[1], Qt::LeftButton);
        QCOMPARE(written.size(), 0);
        clock.advance(BottomMenuView::selectionDelayMs);
        QCOMPARE(written.size(), 2);
        QCOMPARE(written[0][0].value<AppIconData *>(), a);
        QCOMPARE(written[1][0].value<AppIconData *>(), b);
        QCOMPARE(spy.all().size(), 0);

        dock.setSelectedApp(b);
        QVERIFY(!dock.row()->homeButton()->isSelected());
        QVERIFY(!buttons[0]->isSelected());
        QVERIFY(buttons[1]->isSelected());
    }

    // An app linked while the dock shows scales in from nothing and fades in along the row's
    // spring; an app taken away leaves the same way and is gone once it has. The apps there
    // when the dock was made are simply shown.
    void dockAppsScaleInAndOut()
    {
        DockScene scene;
        QVERIFY(scene.show());
        ManualAnimationDriver &frames = scene.frames;
        BottomMenuContainerView &dock = scene.dock;
        AppIconData *a = scene.a, *b = scene.b;
        QPointer<AppIconButton> first = dock.row()->appButtons().value(0);
        QVERIFY(first);
        QVERIFY(!first->graphicsEffect());

        dock.setApps({a, b});
        QPointer<AppIconButton> added = dock.row()->appButtons().value(1);
        QVERIFY(added);
        QVERIFY(!first->graphicsEffect());
        auto *effect = qobject_cast<ScaleEffect *>(added->graphicsEffect());
        QVERIFY(effect);
        QVERIFY(effect->scale() < 0.01);
        QCOMPARE(effect->opacity(), 0.0);
        frames.advanceBy(100);
        QVERIFY(effect->scale() > 0.3 && effect->scale() < 1.0);
        QVERIFY(effect->opacity() > 0.3 && effect->opacity() < 1.0);
        frames.advanceBy(BottomMenuView::rowSpring().settleMs());
        QVERIFY(!added->graphicsEffect()); // at rest it draws straight to the screen

        dock.setApps({b});
        QCOMPARE(dock.row()->apps(), QList<AppIconData *>{b});
        QVERIFY(first);
        QVERIFY(first->testAttribute(Qt::WA_TransparentForMouseEvents));
        frames.advanceBy(100);
        effect = qobject_cast<ScaleEffect *>(first->graphicsEffect());
        QVERIFY(effect);
        QVERIFY(effect->scale() < 1.0 && effect->opacity() < 1.0);
        frames.advanceBy(BottomMenuView::rowSpring().settleMs());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!first);
        QVERIFY(added && !added->graphicsEffect());
    }

    // A change in the number of apps moves the row and the frame along their own springs
    // rather than snapping, and both end at the size of the new row.
    void dockResizesAlongItsSprings()
    {
        DockScene scene;
        QVERIFY(scene.show());
        ManualAnimationDriver &frames = scene.frames;
        BottomMenuContainerView &dock = scene.dock;
        AppIconData *a = scene.a, *b = scene.b;
        BottomMenuView *row = dock.row();
        const QSize rowBefore = row->size();
        const QSize frameBefore = dock.size();
        QCOMPARE(frameBefore, rowBefore.grownBy(QMargins(8, 8, 8, 4)));

        dock.setApps({a, b});
        const int grow = DockTile::tileEdge + 24;
        QCOMPARE(row->width(), rowBefore.width());
        QCOMPARE(dock.width(), frameBefore.width());
        frames.advanceBy(100);
        QVERIFY(row->width() > rowBefore.width() && row->width() < rowBefore.width() + grow);
        QVERIFY(dock.width() > frameBefore.width() && dock.width() < frameBefore.width() + grow);
        // The springs differ: the row's (0.4 s) runs ahead of the frame's (0.5 s).
        QVERIFY(row->width() - rowBefore.width() > dock.width() - frameBefore.width());
        frames.advanceBy(BottomMenuContainerView::frameSpring().settleMs());
        QCOMPARE(row->width(), rowBefore.width() + grow);
        QCOMPARE(dock.width(), frameBefore.width() + grow);

        dock.setApps({b});
        frames.advanceBy(100);
        QVERIFY(dock.width() < frameBefore.width() + grow && dock.width() > frameBefore.width());
        frames.advanceBy(BottomMenuContainerView::frameSpring().settleMs());
        QCOMPARE(dock.width(), frameBefore.width());
        QCOMPARE(row->width(), rowBefore.width());
    }

    // Each button carries its own soft shadow under its tile, on the dock's ground.
    void dockButtonsCastShadows()
    {
        Fixture f;
        AppIconData *a = f.app(QStringLiteral("A"), QStringLiteral("https://a.example/"));
        BottomMenuContainerView dock({a}, nullptr);
        dock.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dock));
        const QImage image = dock.grab().toImage();
        const QPoint home = dock.row()->homeButton()->mapTo(&dock, QPoint(0, 0));
        // Just under the tile's lower edge, between tile and selection bar: darker than the
        // dock's bare ground.
        const QColor shaded = image.pixelColor(home + QPoint(DockTile::tileEdge / 2, DockTile::tileEdge + 1));
        const QColor ground(0xFE, 0xFD, 0xF9);
        QVERIFY2(shaded.lightness() < ground.lightness(), qPrintable(QStringLiteral("%1 vs %2").arg(shaded.lightness()).arg(ground.lightness())));
    }

    // A button that comes, goes or grows draws the one resting shadow picture scaled and faded,
    // not a new picture on every frame of its animation.
    void dockButtonShadowsReuseOnePicture()
    {
        DockScene scene;
        QVERIFY(scene.show());
        ManualAnimationDriver &frames = scene.frames;
        BottomMenuContainerView &dock = scene.dock;
        AppIconData *a = scene.a, *b = scene.b;
        dock.grab();
        const int pictures = CardShadow::cachedPictures();

        dock.setApps({a, b});
        for (int frame = 0; frame < 40; ++frame) {
            frames.advanceBy(16);
            dock.grab();
        }
        dock.setApps({b});
        for (int frame = 0; frame < 40; ++frame) {
            frames.advanceBy(16);
            dock.grab();
        }
        QCOMPARE(CardShadow::cachedPictures(), pictures);
    }

    // A frame of the dock's resize or move draws again where its shadows were and are, not the
    // whole panel.
    void dockSpringRepaintsOnlyAroundTheDock()
    {
        FakeScheduler clock;
        ManualAnimationDriver frames;
        CoordinatorFixture c;
        c.make();
        TaskData *task = c.vm->createTask(QStringLiteral("Weekly report"), QStringLiteral("All Tasks"), false);
        QVERIFY(task);
        QWidget host;
        auto *workspace = new TaskWorkspaceView(QString(), task, c.context(), c.vm.get(), nullptr, &host);
        QVERIFY(!workspace->webView());
        workspace->resize(workspace->sizeHint());
        host.resize(workspace->size() + QSize(100, 100));
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        // The workspace at rest first: the store's news of the new task, the automatic pick of
        // its app a tenth of a second after showing and the chat's entrance each draw the whole
        // panel or the chat, and on real time they could land amid the dock's frame.
        clock.advance(1000);
        frames.advanceBy(2000);
        QCoreApplication::processEvents();

        struct PaintSpy : QObject {
            QList<QRegion> regions;
            bool eventFilter(QObject *, QEvent *event) override
            {
                if (event->type() == QEvent::Paint)
                    regions.append(static_cast<QPaintEvent *>(event)->region());
                return false;
            }
        } spy;
        workspace->installEventFilter(&spy);
        BottomMenuContainerView *dock = workspace->dock();
        const QRect before = dock->geometry();
        dock->setFixedSize(before.size() + QSize(64, 0));
        QTRY_VERIFY(dock->geometry() != before && !spy.regions.isEmpty());
        QCoreApplication::processEvents();
        // Resized where it stood, then moved back to the middle by the layout.
        const QRect around = (before | QRect(before.topLeft(), dock->size()) | dock->geometry()).adjusted(-32, -32, 32, 32);
        QVERIFY(!around.contains(workspace->rect()));
        for (const QRegion &region : std::as_const(spy.regions))
            QVERIFY2(around.contains(region.boundingRect()), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                            .arg(region.boundingRect().x())
                                                                            .arg(region.boundingRect().y())
                                                                            .arg(region.boundingRect().width())
                                                                            .arg(region.boundingRect().height())));
    }

    // Which OpenGL renderers rasterize on the processor (there web views draw in software);
    // the names are GL_RENDERER strings as drivers give them.
    void softwareRenderers_data()
    {
        QTest::addColumn<QString>("renderer");
        QTest::addColumn<bool>("software");
        QTest::newRow("llvmpipe") << "llvmpipe (LLVM 15.0.6, 256 bits)" << true;
        QTest::newRow("older llvmpipe") << "Gallium 0.4 on llvmpipe (LLVM 3.4, 128 bits)" << true;
        QTest::newRow("softpipe") << "softpipe" << true;
        QTest::newRow("swrast") << "Mesa DRI swrast" << true;
        QTest::newRow("classic software rasterizer") << "Software Rasterizer" << true;
        QTest::newRow("SwiftShader") << "Google SwiftShader" << true;
        QTest::newRow("Intel") << "Mesa Intel(R) UHD Graphics 620 (KBL GT2)" << false;
        QTest::newRow("AMD, built with LLVM") << "AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-9-amd64)" << false;
        QTest::newRow("NVIDIA") << "NVIDIA GeForce RTX 3060/PCIe/SSE2" << false;
        QTest::newRow("virtual machine on the host's GPU") << "virgl (AMD Radeon RX 6600)" << false;
    }
    void softwareRenderers()
    {
        QFETCH(QString, renderer);
        QFETCH(bool, software);
        QCOMPARE(WebViewManager::isSoftwareRenderer(renderer), software);
    }

    // With web content off (as root without the choice to run the engine unsandboxed) the
    // workspace starts no web engine: a generated document shows as its source text under the
    // one line saying why; a page is not loaded, and its address opens in the browser on a
    // click, once per click, and never without one.
    void webContentOffShowsTextAndOpensPagesOnlyOnClick()
    {
        FakeScheduler clock;
        CoordinatorFixture c;
        c.make();
        StandinHttpServer pages;
        QVERIFY(pages.start());
        TaskData *task = c.vm->createTask(QStringLiteral("Plan a trip"), QStringLiteral("All Tasks"), false);
        QVERIFY(task);
        const QString document = QStringLiteral("<!doctype html><html><body><h1>Day one</h1>"
                                                "<script>location = 'https://elsewhere.example/'</script></body></html>");
        ChatMessageData::withHtmlContent(document, QDateTime::currentDateTimeUtc(), task);
        auto *app = new AppIconData(QUuid::createUuid(), QStringLiteral("Pages"), QStringLiteral("#000000"), QString(),
                                    pages.baseUrl().resolved(QUrl(QStringLiteral("/app"))).toString());
        c.context()->insert(app);
        c.context()->save();
        QList<QUrl> opened;
        UrlOpener::setHandler([&opened](const QUrl &url) {
            opened << url;
            return true;
        });
        auto restore = qScopeGuard([] { UrlOpener::setHandler({}); });
        QTemporaryDir dir;
        WebViewManager::Options options{dir.filePath(QStringLiteral("web"))};
        options.webContent = false;
        WebViewManager manager(options);

        QWidget host;
        auto *workspace = new TaskWorkspaceView(pages.baseUrl().resolved(QUrl(QStringLiteral("/start"))).toString(), task,
                                                c.context(), c.vm.get(), &manager, &host);
        workspace->resize(workspace->sizeHint());
        host.resize(workspace->size());
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QVERIFY(workspace->shownIdentity().startsWith(QStringLiteral("html-")));
        WebContentTextView *text = workspace->webView() ? workspace->webView()->textView() : nullptr;
        QVERIFY(text && text->isVisible());
        QCOMPARE(text->source()->toPlainText(), document);
        QVERIFY(text->source()->isVisible() && text->source()->isReadOnly());
        QVERIFY(text->source()->textInteractionFlags() & Qt::TextSelectableByMouse);
        QVERIFY(!text->address()->isVisible());
        auto *line = text->findChild<QLabel *>(QStringLiteral("webContentOffReason"));
        QVERIFY(line && line->isVisible() && !line->wordWrap());
        QCOMPARE(line->text(), WebViewManager::offReason());
        QVERIFY(!line->text().contains(QLatin1Char('\n')));

        // The app's page: its address, not loaded, opened by a click only.
        workspace->viewModel()->setSelectedApp(app);
        clock.advance(1000);
        QVERIFY(workspace->shownIdentity().startsWith(QStringLiteral("url-")));
        text = workspace->webView()->textView();
        QVERIFY(text && text->address()->isVisible() && !text->source()->isVisible());
        QCOMPARE(text->findChild<QLabel *>(QStringLiteral("webContentOffReason"))->text(), WebViewManager::offReason());
        QTest::qWait(200);
        QVERIFY(opened.isEmpty());
        QTest::mouseClick(text->address(), Qt::LeftButton);
        QCOMPARE(opened, QList<QUrl>{QUrl(app->appLink().value())});
        QTest::mouseClick(text->address(), Qt::LeftButton);
        QCOMPARE(opened.size(), 2);

        // Framed smaller with the canvas's scale, the text shrinks with the panel, as a page would.
        auto *reason = text->findChild<QLabel *>(QStringLiteral("webContentOffReason"));
        const int fullPixels = reason->font().pixelSize();
        const QSize logical = workspace->size();
        workspace->setFrame(QRect(QPoint(0, 0), logical * 0.56), 0.56, logical);
        QCOMPARE(reason->font().pixelSize(), int(std::lround(fullPixels * 0.56)));
        QVERIFY(text->address()->font().pixelSize() < Fonts::bodyFont().pixelSize());
        workspace->setFrame(QRect(QPoint(0, 0), logical), 1.0, logical);
        QCOMPARE(reason->font().pixelSize(), fullPixels);

        // No web engine object, hence no engine process, and no request for any page.
        QVERIFY(host.findChildren<QWebEngineView *>().isEmpty());
        QCOMPARE(manager.livePageCount(), 0);
        QVERIFY(!manager.webProfile() && !manager.documentProfile());
        QVERIFY(pages.requests().isEmpty());
        for (qint64 pid : Processes::descendants(QCoreApplication::applicationPid())) {
            QFile name(QStringLiteral("/proc/%1/comm").arg(pid));
            QVERIFY(!name.open(QIODevice::ReadOnly) || !name.readAll().startsWith("QtWebEngine"));
        }
    }

    void sideChatWithoutTaskShowsThePlaceholder()
    {
        CoordinatorFixture c;
        c.make();
        SideChatView side(nullptr, c.context(), c.vm.get());
        side.resize(400, 600);
        side.show();
        QVERIFY(!side.chat());
        QVERIFY(side.placeholder() && side.placeholder()->isVisible());
        auto *text = side.placeholder()->findChild<QLabel *>(QStringLiteral("placeholderText"));
        QVERIFY(text);
        QCOMPARE(text->text(), QStringLiteral("Select a task to view chat"));
        QVERIFY(!CoordinatorFixture::log().join('\n').contains(QStringLiteral("SideChatView")));
        QCOMPARE(c.analytics.count(QStringLiteral("error_occurred")), 0);
    }

    // The chat's texts keep a visible colour, and a deleted task gives way to the placeholder.
    void sideChatShowsTheTaskUntilItIsDeleted()
    {
        CoordinatorFixture c;
        c.make();
        TaskData *task = c.vm->createTask(QStringLiteral("Weekly report"), QStringLiteral("All Tasks"), false);
        QVERIFY(task);
        ModelContext workspaceContext(&c.container);
        SideChatView side(task, &workspaceContext, c.vm.get());
        side.resize(400, 600);
        side.show();
        QVERIFY(side.chat());
        QCOMPARE(side.chat()->caller(), QStringLiteral("canvas"));
        QCOMPARE(side.chat()->width(), SideChatView::chatWidth);
        QCOMPARE(side.chat()->task()->modelContext(), &workspaceContext);
        for (QWidget *w : side.chat()->findChildren<QWidget *>()) {
            QVERIFY2(w->palette().color(QPalette::WindowText).alpha() > 0, qPrintable(w->metaObject()->className()));
            QVERIFY2(w->palette().color(QPalette::Text).alpha() > 0, qPrintable(w->metaObject()->className()));
        }

        c.context()->remove(task);
        c.context()->save();
        QVERIFY(!side.chat());
        QVERIFY(side.placeholder());
        QVERIFY(CoordinatorFixture::log().contains(
            QStringLiteral("⚠️ [SideChatView] Task no longer exists in database: Weekly report")));
        QCOMPARE(c.analytics.count(QStringLiteral("error_occurred")), 0);
    }

    // Over a link of an answer shown through a scaled layer, as in the side chat, the pointer
    // turns to the pointing hand and back to the I-beam off it, as over a plain widget. The
    // answer comes after the chat is in its layer, as answers do: made in it or moved into it.
    void answerLinkCursorShowsThroughTheLayer_data()
    {
        QTest::addColumn<bool>("madeInside");
        QTest::newRow("made inside") << true;
        QTest::newRow("moved inside") << false;
    }
    void answerLinkCursorShowsThroughTheLayer()
    {
        QFETCH(bool, madeInside);
        const qreal scale = 1.5;
        QWidget host;
        // Away from where the pointer rests, so that no plain widget has been entered: Qt then
        // tells of the cursor the answer sets to the answer alone, not to the chat's hidden window.
        host.setGeometry(300, 300, 600, 450);
        auto *chat = new QWidget;
        ScaledLayer layer(chat, {}, &host);
        layer.place(QRectF(0, 0, 400, 300), scale, QRect(0, 0, 600, 450));
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));

        auto *answer = madeInside ? new AnswerTextView(chat) : new AnswerTextView;
        if (!madeInside)
            answer->setParent(chat);
        answer->setMarkdown(QStringLiteral("[Docs](https://docs.example/) and plain words"));
        answer->setGeometry(20, 30, 300, answer->heightForWidth(300));
        answer->show();
        answer->layOutVisible(0, answer->height());
        // The middle of a word on the layer's viewport.
        const auto over = [&](const QString &word) {
            QTextDocument *doc = answer->segments().document(0);
            QTextCursor at(doc);
            at.setPosition(doc->find(word).selectionStart() + 1);
            const QTextLine line = at.block().layout()->lineForTextPosition(at.positionInBlock());
            const QPoint inAnswer(int(line.cursorToX(at.positionInBlock())),
                                  answer->segmentTop(0) + int(doc->documentLayout()->blockBoundingRect(at.block()).top() + line.y() + line.height() / 2));
            return (QPointF(answer->mapTo(chat, inAnswer)) * scale).toPoint();
        };
        const auto moveTo = [&](const QPoint &at) {
            QMouseEvent move(QEvent::MouseMove, at, layer.viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(layer.viewport(), &move);
        };
        moveTo(over(QStringLiteral("plain")));
        QCOMPARE(layer.viewport()->cursor().shape(), Qt::IBeamCursor);
        moveTo(over(QStringLiteral("Docs")));
        QCOMPARE(layer.viewport()->cursor().shape(), Qt::PointingHandCursor);
        moveTo(over(QStringLiteral("words")));
        QCOMPARE(layer.viewport()->cursor().shape(), Qt::IBeamCursor);
    }
};

TAVO_TEST_MAIN(TestWorkspace)
#include "tst_workspace.moc"
