// A task typed into the canvas prompt bar, aimed at a column, travels through the real
// coordinator and session channel to the assistant stand-in and streams into that column's
// category.
#include "AssistantStandin.h"
#include "CoordinatorFixture.h"
#include "NotificationSpy.h"
#include "TestMain.h"
#include "canvas/CanvasAIOverlayView.h"
#include "canvas/CanvasSearchFieldView.h"
#include "canvas/EnhancedCanvasViewController.h"
#include "model/CategoryData.h"
#include "model/ChatMessageData.h"
#include "model/TaskData.h"
#include "Platform/UuidText.h"
#include "categories/Notifications.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

// The test object: each private slot is one test case.
class TestCanvasPromptRoad : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void typedTaskStreamsIntoItsColumn()
    {
        AssistantStandin service;
        service.start();
        // This is set before the coordinator fixture is built, and it is cleared only after the
        // fixture is destroyed at the end.
        qputenv("TAVO_ASSISTANT_SOCKET_URL", service.url().toString().toUtf8());
        // The reply is queued before any query: the answer arrives as three separate text frames,
        // and the second one closes the list.
        service.queueReply({AssistantStandin::text("[{\"a\":\"ST_OF_TNK_STR weighing ED_OF_TNK_STR ST_OF_MSG_STR Three venues found ED_OF_MSG_STR\"}"),
                            AssistantStandin::text(",{\"done\":1}]"), AssistantStandin::text("END_OF_MESSAGE")});
        auto f = std::make_unique<CoordinatorFixture>();
        // The view model is the source of the canvas coordinator handed to the controller below.
        MainViewModel &vm = f->make();
        auto *research = new CategoryData(QUuid::createUuid(), QStringLiteral("Research"), QDateTime::currentDateTimeUtc(), 2240, 1540);
        f->context()->insert(research);
        f->context()->save();

        // The canvas as the window hosts it, with the coordinator handed over as a QObject.
        auto window = std::make_unique<QWidget>();
        auto controller = std::make_unique<EnhancedCanvasViewController>();
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(controller->view());
        window->resize(1300, 800);
        window->show();
        // Setup comes after the window is shown, with a second context over the fixture's
        // container, which also holds the saved Research category.
        controller->setup(std::make_shared<ModelContext>(&f->container), vm.canvasCoordinator());
        CanvasAIOverlayView *bar = controller->overlays()->canvasAIOverlayView();
        QVERIFY(bar);

        // The spy exists before any post, so the autoExpandTask notification sent during the
        // submit is recorded.
        NotificationSpy spy;
        // The bar is aimed at the column by title only: the user info carries "Research", not the
        // category's id.
        NotificationCenter::defaultCenter().post(CategoriesNotifications::focusCanvasAIOverlayWithCategory, {},
                                                 {{QStringLiteral("categoryTitle"), QStringLiteral("Research")}});
        QPlainTextEdit *editor = bar->searchField()->editor();
        QTest::keyClicks(editor, "Find a venue for the offsite");
        QTest::keyClick(editor, Qt::Key_Return);
        QCOMPARE(editor->toPlainText(), QString());
        // After submitting, the bar's target is back at "All Tasks", although the task went to
        // Research.
        QCOMPARE(bar->targetCategoryTitle(), QStringLiteral("All Tasks"));

        const QList<TaskData *> tasks = research->tasks();
        QCOMPARE(tasks.size(), 1);
        TaskData *task = tasks.first();
        QCOMPARE(task->title(), QStringLiteral("Find a venue for the offsite"));
        // The task exists and is streaming as soon as Return is handled, before any reply is read.
        QCOMPARE(task->streamStatus(), StreamStatus::Streaming);
        QTRY_COMPARE_WITH_TIMEOUT(task->streamStatus(), StreamStatus::Completed, 10000);
        QStringList answers;
        for (ChatMessageData *m : task->chatMessages()) {
            // User messages are skipped, and an AI message without final text adds an empty entry.
            if (m->messageType() == MessageType::Ai)
                answers << m->aiFinalReplyText().value_or(QString());
        }
        QVERIFY2(answers.join('|').contains("Three venues found"), qPrintable(answers.join('|')));
        const QJsonObject user = service.json(0, "user").first();
        QCOMPARE(user.value("session_id").toString(), UuidText::toText(task->id()));
        QCOMPARE(f->analytics.lastProperties("user_query_submitted").value("source").toString(), QStringLiteral("canvas"));
        // The column of that title is asked to open the task.
        QTRY_COMPARE(spy.count(CategoriesNotifications::autoExpandTask), 1);
        const QVariantMap expand = spy.named(CategoriesNotifications::autoExpandTask).first().userInfo;
        QCOMPARE(expand.value("categoryTitle").toString(), QStringLiteral("Research"));
        QCOMPARE(expand.value("taskId").toString(), UuidText::toText(task->id()));

        // The canvas and its store context go before the store.
        controller.reset();
        window.reset();
        f.reset();
        qunsetenv("TAVO_ASSISTANT_SOCKET_URL");
    }
};

// The .moc include that follows compiles the meta-object code that Q_OBJECT needs for a class
// declared in a .cpp.
TAVO_TEST_MAIN(TestCanvasPromptRoad)
#include "tst_canvas_prompt_road.moc"
