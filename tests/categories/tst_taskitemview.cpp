/*
 * Tests the panel's task row, with a fresh fixture for each test. Each test builds rows over tasks
 * from the fixture's store and runs the fixture's virtual clock so that the appear work queued for
 * the next turn takes place. It then checks layout, status display, hover, summary and delete
 * handling. Data-driven tests cover the task-card rules shared with the canvas: how the delete
 * prompt cuts a title, and the icon row's sizes, overlap and stacking. cleanup clears the global
 * prompt responder and stream stopper before dropping the fixture, so no closure over a finished
 * test's locals stays installed.
 */
#include "Platform/ModalPrompt.h"
#include "TaskViewFixture.h"
#include "ManualAnimationDriver.h"
#include "VirtualTime.h"
#include "TestMain.h"
#include "categories/AppIconRow.h"
#include "categories/AppIconView.h"
#include "categories/StreamProgressBar.h"
#include "categories/TaskCardBehaviours.h"
#include "categories/TaskItemView.h"
#include "categories/TaskThumbnailView.h"
#include "categories/TintedImageButton.h"
#include "categories/ViewSummaryButton.h"
#include "theme/Gradients.h"
#include "theme/ScaleEffect.h"

#include <QLabel>
#include <QCursor>
#include <QTest>

// The panel's task row and the task-card behaviours it shares with the canvas cards.
class TaskItemViewTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TaskViewFixture> f;

    // A shown row whose appear work has run.
    std::unique_ptr<TaskItemView> shownRow(TaskData *task, int gradientIndex = 0, bool collapsed = false)
    {
        // The row looks its task up through the fixture's context, the same store the test filled.
        auto row = std::make_unique<TaskItemView>(task, gradientIndex, collapsed, f->context);
        row->resize(420, TaskItemView::rowHeight);
        row->show();
        // The appear work is posted for the next turn after show, so without this run the row has
        // no cached task and is not animating.
        f->clock.runPending();
        return row;
    }

private Q_SLOTS:
    // A new fixture per test gives each one its own store and clock, so nothing carries over
    // between rows.
    void init() { f = std::make_unique<TaskViewFixture>(); }
    void cleanup()
    {
        // These static hooks hold closures over a test's locals; clearing them here keeps a later
        // test from calling into a finished test's stack.
        ModalPrompt::setResponder({});
        TaskCardBehaviours::setStreamStopper({});
        f.reset();
    }

    // The cut counts user-perceived characters, not UTF-16 units or code points: 61 family emoji
    // of five code points each are cut to 60 plus an ellipsis, while 60 stay whole.
    void alertMessageCutsAtSixtyCharacters_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("shown");
        const QString family = QStringLiteral("👨‍👩‍👧"); // one character, five code points
        const QString accented = QStringLiteral("e\u0301");  // e + combining acute
        const QString flag = QStringLiteral("🇫🇷");
        QTest::newRow("empty") << "" << "";
        QTest::newRow("60 letters whole") << QString(60, 'a') << QString(60, 'a');
        QTest::newRow("61 letters cut") << QString(61, 'a') << QString(60, 'a') + "…";
        QTest::newRow("60 families whole") << family.repeated(60) << family.repeated(60);
        QTest::newRow("61 families cut") << family.repeated(61) << family.repeated(60) + "…";
        QTest::newRow("combining marks stay with their letter") << accented.repeated(61) << accented.repeated(60) + "…";
        // The letter plus 60 flags makes 61 characters, so the cut keeps the letter and 59 flags.
        QTest::newRow("flags are one character each") << "x" + flag.repeated(60) << "x" + flag.repeated(59) + "…";
        // 59 letters plus a CR LF pair make 60 characters, because the pair counts once, so
        // nothing is cut and no ellipsis is added.
        QTest::newRow("CR LF counts once") << QString(59, 'a') + "\r\n" << QString(59, 'a') + "\r\n";
    }
    void alertMessageCutsAtSixtyCharacters()
    {
        QFETCH(QString, title);
        QFETCH(QString, shown);
        // Only the quoted title is cut; the warning around it is fixed text.
        QCOMPARE(TaskCardBehaviours::deleteAlertMessage(title),
                 "Are you sure you want to delete '" + shown + "'?\n\nThis action cannot be undone.");
    }

    void iconRowGeometry_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("edge");
        QTest::addColumn<int>("spacing");
        QTest::addColumn<int>("mainIndex");
        // The edge shrinks by 4 per extra icon down to 20 at six icons, and the negative spacing
        // makes neighbours overlap 2 more per icon until then; for example, three icons are 32
        // wide and overlap by 8.
        QTest::newRow("1") << 1 << 40 << 0 << 0;
        QTest::newRow("2") << 2 << 36 << -6 << 1;
        QTest::newRow("3") << 3 << 32 << -8 << 1;
        // mainIndex is the zero-based index of the icon drawn on top; with four icons that is the
        // second one, as the row name says.
        QTest::newRow("4: the second on top") << 4 << 28 << -10 << 1;
        QTest::newRow("5") << 5 << 24 << -12 << 2;
        QTest::newRow("6") << 6 << 20 << -14 << 3;
        QTest::newRow("7: the fourth on top") << 7 << 20 << -14 << 3;
        QTest::newRow("8") << 8 << 20 << -14 << 4;
    }
    void iconRowGeometry()
    {
        QFETCH(int, count);
        QFETCH(int, edge);
        QFETCH(int, spacing);
        QFETCH(int, mainIndex);
        // The metrics and the main index are checked before any widget exists, so a failure here
        // points at the shared rules rather than the layout.
        QCOMPARE(TaskItemView::iconMetrics(count), (TaskCardBehaviours::IconMetrics{edge, spacing}));
        QCOMPARE(TaskCardBehaviours::mainIconIndex(count), mainIndex);

        TaskData *task = f->makeTask("Apps");
        task->setApps(f->makeApps(count));
        auto row = shownRow(task);
        AppIconRow *icons = row->thumbnail()->iconRow();
        QCOMPARE(icons->icons().size(), count);
        const QList<QRect> frames = icons->iconFrames();
        for (int i = 0; i < count; ++i) {
            QCOMPARE(frames[i].size(), QSize(edge, edge));
            QCOMPARE(icons->icons()[i]->iconRect().size(), QSize(edge, edge));
            QCOMPARE(icons->icons()[i]->isMain(), i == mainIndex);
            // QRect::right is left plus width minus one, hence the minus one; a negative gap means
            // the frames overlap.
            if (i > 0)
                QCOMPARE(frames[i].left() - frames[i - 1].right() - 1, spacing);
        }
        // The row is centred in the thumbnail.
        QVERIFY(qAbs((frames.first().left() + frames.last().right()) - (92 - 1)) <= 1);
        // Main icon on top; of the others, earlier ones lie over later ones.
        QList<AppIconView *> expected;
        // Builds the expected bottom-to-top order: the non-main icons from last to first, so
        // earlier ones lie above later ones, then the main icon last. For example, three icons
        // with main 1 give [2, 0, 1].
        for (int i = count - 1; i >= 0; --i)
            if (i != mainIndex)
                expected << icons->icons()[i];
        expected << icons->icons()[mainIndex];
        QCOMPARE(icons->stackingOrder(), expected);
    }

    void thumbnailWithoutAndWithApps()
    {
        TaskData *task = f->makeTask("Plain");
        auto row = shownRow(task, 5);
        // A task with no apps gives an empty list, the placeholder and a hidden icon row.
        QVERIFY(row->displayedApps().isEmpty());
        QVERIFY(row->thumbnail()->showsPlaceholder());
        QVERIFY(!row->thumbnail()->iconRow()->isVisible());
        // Index 5 wears the gradient of index 1.
        QCOMPARE(row->thumbnailGradient().stops, Gradients::taskCardGradient(1).stops);

        AppIconData *gmail = f->makeApp("Gmail", "gmail_logo");
        AppIconData *slack = f->makeApp("Slack", "slack_logo");
        // Setting apps on the live task reaches the same row; the first app's icon name becomes
        // the backdrop.
        task->setApps({gmail, slack});
        // The row follows its task's apps without being rebuilt.
        QVERIFY(!row->thumbnail()->showsPlaceholder());
        QCOMPARE(row->thumbnail()->backdropIconName(), QStringLiteral("gmail_logo"));
        QCOMPARE(row->thumbnail()->iconRow()->apps(), (QList<AppIconData *>{gmail, slack}));
        // Clearing the apps brings the placeholder back.
        task->setApps({});
        QVERIFY(row->thumbnail()->showsPlaceholder());
    }

    void appsOfTheFetchedCopyAreShownAndReported()
    {
        TaskData *given = f->makeTask("Elsewhere");
        // The row's own context holds an unsaved app link the handed-over object lacks.
        ModelContext other(f->container.get());
        // Fetching by id in a second context yields a different object for the same record.
        TaskData *copy = other.fetch<TaskData>(Predicate::equal("id", given->id())).first();
        auto *app = new AppIconData(QUuid::createUuid(), "Zoom", "#2D8CFF", "zoom_logo", std::nullopt);
        // The app is inserted only into the other context and is never saved.
        other.insert(app);
        copy->setApps({app});

        // The row is handed the fixture's object but the other context, so it must look the task
        // up by id there and show the copy's apps.
        TaskItemView row(given, 0, false, &other);
        row.show();
        f->clock.runPending();
        QCOMPARE(row.currentTask(), copy);
        QCOMPARE(row.displayedApps(), QList<AppIconData *>{app});
        // The logged count is the number of apps read from the copy, not from the given object.
        QVERIFY(TaskViewFixture::log().contains("📱 TaskItemView: Apps updated for task 'Elsewhere' - Count: 1"));
    }

    void lookUpFallsBackToTheGivenTask()
    {
        // The lookup by id finds nothing for this task, so the row keeps the given object and logs
        // a warning.
        TaskData *loose = f->makeTask("Gone", StreamStatus::Completed, false);
        auto row = shownRow(loose);
        QCOMPARE(row->cachedCurrentTask(), loose);
        QVERIFY(TaskViewFixture::log().contains("⚠️ [TaskItemView] Task no longer exists in database: Gone"));
        QVERIFY(TaskViewFixture::log().contains("🔍 [TaskItemView] onAppear - Task: Gone, StreamStatus: completed"));
        QCOMPARE(row->titleLabel()->text(), QStringLiteral("Gone"));
        delete loose;
    }

    void appearStartsTheAnimationAfterARandomDelay()
    {
        TaskData *task = f->makeTask("Appear");
        TaskItemView row(task, 0, false, f->context);
        QVERIFY(!row.isAnimating());
        QCOMPARE(row.cachedCurrentTask(), nullptr);
        // The pointer away from it: a hovered row of an expanded panel lifts.
        row.move(0, 0);
        // Keeps the cursor outside the row's hinted area, so the appear does not also start a
        // hover lift.
        QCursor::setPos(QPoint(row.sizeHint().width() + 100, row.sizeHint().height() + 100));
        row.show();
        QVERIFY(!row.isAnimating()); // the appear work runs on the next turn
        f->clock.runPending();
        QVERIFY(row.isAnimating());
        QVERIFY(row.isItemVisible());
        QCOMPARE(row.cachedCurrentTask(), task);
        // The delay lies between 0.1 and 0.3 seconds, so advancing 300 ms below always passes it.
        QVERIFY(row.appearDelay() >= 0.1 && row.appearDelay() <= 0.3);
        // Invisible and small until the delay has passed, then grown and faded in; at rest the
        // row draws without an effect (full size and opacity).
        ScaleEffect *effect = ScaleEffect::of(&row);
        QCOMPARE(effect->opacity(), 0.0);
        QCOMPARE(effect->scale(), 0.8);
        // Reads opacity and scale as drawn; once the effect is removed the row draws at full
        // opacity and scale, so a missing effect counts as 1.0 for both.
        const auto drawn = [&row] {
            const auto *e = qobject_cast<ScaleEffect *>(row.graphicsEffect());
            return std::make_pair(e ? e->opacity() : 1.0, e ? e->scale() : 1.0);
        };
        f->clock.advance(300);
        QTRY_COMPARE(drawn().first, 1.0);
        QTRY_COMPARE(drawn().second, 1.0);
        // At rest the effect is removed altogether, not just left at its final values.
        QTRY_VERIFY(!row.graphicsEffect());
        row.hide();
        QVERIFY(!row.isItemVisible());
        // Hiding clears the visible flag but leaves isAnimating set.
        QVERIFY(row.isAnimating());
    }

    void streamStatusDisplay_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("progress");
        // Only streaming shows the ticking progress bar; every other status shows the summary and
        // delete buttons instead.
        QTest::newRow("idle") << int(StreamStatus::Idle) << false;
        QTest::newRow("streaming") << int(StreamStatus::Streaming) << true;
        QTest::newRow("completed") << int(StreamStatus::Completed) << false;
        QTest::newRow("failed") << int(StreamStatus::Failed) << false;
    }
    void streamStatusDisplay()
    {
        QFETCH(int, status);
        QFETCH(bool, progress);
        TaskData *task = f->makeTask("Status", StreamStatus(status));
        auto row = shownRow(task);
        QCOMPARE(row->progressBar()->isVisible(), progress);
        QCOMPARE(row->summaryButton()->isVisible(), !progress);
        QCOMPARE(row->deleteButton()->isVisible(), !progress);
        QCOMPARE(row->progressBar()->isTicking(), progress);
    }

    void statusChangeUpdatesTheRowInPlace()
    {
        TaskData *task = f->makeTask("Answering", StreamStatus::Streaming);
        auto row = shownRow(task);
        const TaskThumbnailView *thumbnail = row->thumbnail();
        QVERIFY(row->progressBar()->isVisible());
        // The warnings counted before the change show whether the status change itself logs any.
        const int before = f->logCount("⚠️");
        task->setStreamStatus(StreamStatus::Completed);
        QVERIFY(!row->progressBar()->isVisible());
        QVERIFY(!row->progressBar()->isTicking());
        QVERIFY(row->summaryButton()->isVisible());
        QVERIFY(row->deleteButton()->isVisible());
        // The same thumbnail pointer shows that the row updated in place rather than being
        // rebuilt.
        QCOMPARE(row->thumbnail(), thumbnail);
        QCOMPARE(f->logCount("⚠️"), before);
        // The text column gives room to the delete button again.
        QVERIFY(row->titleLabel()->geometry().right() < row->deleteButton()->geometry().left());
        // A title change likewise reaches the label without a rebuild.
        task->setTitle("Renamed");
        QCOMPARE(row->titleLabel()->text(), QStringLiteral("Renamed"));
    }

    // A row inside a host (the panel's list) that has come in, then got its status buttons at
    // the end of the answer, still draws them after the host was hidden and shown again: the
    // entrances leave no effect behind, whose drawing inside another one's cut them away.
    void statusButtonsDrawInTheHostAfterAHideAndShow()
    {
        // Drives animations frame by frame alongside the virtual clock, so every entrance finishes
        // at a known time.
        ManualAnimationDriver frames;
        TaskData *task = f->makeTask("Answering", StreamStatus::Streaming);
        QWidget host;
        host.resize(420, 120);
        // The row is a child of host, which owns and deletes it.
        auto *row = new TaskItemView(task, 0, false, f->context, &host);
        row->setGeometry(0, 16, 420, TaskItemView::rowHeight);
        host.show();
        settleVirtualTime(f->clock, frames, 1000); // the row comes in
        task->setStreamStatus(StreamStatus::Completed);
        settleVirtualTime(f->clock, frames, 1000); // the summary and delete buttons come in
        host.hide();
        settleVirtualTime(f->clock, frames, 300);
        host.show();
        settleVirtualTime(f->clock, frames, 1000);
        // Every entrance must have removed its effect; the failing widget's class name is printed.
        for (QWidget *part : {static_cast<QWidget *>(row), row->card(), static_cast<QWidget *>(row->summaryButton()),
                              static_cast<QWidget *>(row->deleteButton())})
            QVERIFY2(!part->graphicsEffect(), part->metaObject()->className());

        // The pill's label is drawn: dark text pixels inside its rectangle.
        const QImage image = host.grab().toImage();
        // The pill's rectangle in host coordinates, so it can index the grabbed image.
        const QRect pill(row->summaryButton()->mapTo(&host, QPoint()), row->summaryButton()->size());
        int dark = 0;
        for (int y = pill.top(); y <= pill.bottom(); ++y)
            for (int x = pill.left(); x <= pill.right(); ++x)
                dark += qGray(image.pixel(x, y)) < 110 && qAlpha(image.pixel(x, y)) > 128;
        // More than 30 such pixels means the label was painted.
        QVERIFY2(dark > 30, qPrintable(QStringLiteral("%1 dark pixels in the summary pill").arg(dark)));
    }

    void summaryGoesToTheHandlerOrTheConsole()
    {
        TaskData *task = f->makeTask("Summary");
        auto row = shownRow(task);
        // With no handler set, a tap only writes to the log.
        QTest::mouseClick(row->summaryButton(), Qt::LeftButton, {}, row->summaryButton()->rect().center());
        QVERIFY(TaskViewFixture::log().contains("View Summary tapped for: Summary"));

        QList<TaskData *> handed;
        // Once a handler is set, the tap hands it the row's task.
        row->setOnSummaryTap([&](TaskData *t) { handed << t; });
        QTest::mouseClick(row->summaryButton(), Qt::LeftButton, {}, row->summaryButton()->rect().center());
        QCOMPARE(handed, QList<TaskData *>{task});
    }

    void deleteConfirmation_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("handed");
        // The answer is the index of the chosen button in the prompt's list, where 1 is Delete and
        // 0 is Cancel.
        QTest::newRow("Delete") << 1 << 1;
        QTest::newRow("Cancel") << 0 << 0;
    }
    void deleteConfirmation()
    {
        QFETCH(int, answer);
        QFETCH(int, handed);
        QList<PromptRequest> asked;
        ModalPrompt::setResponder([&](const PromptRequest &r) {
            asked << r;
            return answer;
        });
        // A 61-character title makes the prompt text carry the cut title.
        TaskData *task = f->makeTask(QString(61, 'x'));
        auto row = shownRow(task);
        QList<TaskData *> deleted;
        row->setOnDeleteTap([&](TaskData *t) { deleted << t; });
        QTest::mouseClick(row->deleteButton(), Qt::LeftButton, {}, row->deleteButton()->rect().center());
        // The confirmation flag is still set because the prompt's answer has not been applied yet.
        QVERIFY(row->showDeleteConfirmation());
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].title, QStringLiteral("Delete Task"));
        QCOMPARE(asked[0].buttons, (QStringList{"Cancel", "Delete"}));
        QCOMPARE(asked[0].text, TaskCardBehaviours::deleteAlertMessage(task->title()));
        // The answer is applied on the next turn; after that the flag is clear and the handler has
        // been called only for Delete.
        f->clock.runPending();
        QVERIFY(!row->showDeleteConfirmation());
        QCOMPARE(deleted.size(), handed);
        if (handed)
            QCOMPARE(deleted[0], task);
        // The parent deletes: the row left the store alone.
        QCOMPARE(f->context->fetch<TaskData>().size(), 1);
    }

    void ownDeletionStopsTheStreamFirst()
    {
        TaskData *task = f->makeTask("Streaming", StreamStatus::Streaming);
        const QUuid id = task->id();
        QStringList steps;
        // Records the task's status and deleted flag as they are when the stopper runs.
        TaskCardBehaviours::setStreamStopper([&](TaskData *t) {
            steps << "stop:" + rawValue(t->streamStatus()) + (t->isDeleted() ? ":deleted" : "");
        });
        connect(task, &TaskData::streamStatusChanged, this, [&] { steps << "status:" + rawValue(task->streamStatus()); });
        connect(f->context, &ModelContext::didSave, this, [&] { steps << "saved"; });
        auto row = shownRow(task);
        row->deleteTask();
        // The stopper sees the task still streaming and not deleted, then the status turns failed,
        // then the context saves.
        QCOMPARE(steps, (QStringList{"stop:streaming", "status:failed", "saved"}));
        ModelContext fresh(f->container.get());
        // A fresh context over the same container confirms that the deletion was saved.
        QVERIFY(fresh.fetch<TaskData>(Predicate::equal("id", id)).isEmpty());
    }

    void hoverLiftsOnlyWhileExpanded()
    {
        TaskData *task = f->makeTask("Hover");
        auto row = shownRow(task, 0, true);
        // The enter point (10, 10) lies inside the row.
        QHoverEvent enter(QEvent::HoverEnter, QPointF(10, 10), QPointF(10, 10), QPointF(-1, -1));
        QCoreApplication::sendEvent(row.get(), &enter);
        QVERIFY(!row->isHovering());
        // A target of 1.0 means no lift while the panel is collapsed.
        QCOMPARE(row->hoverScaleTarget(), 1.0);

        row->setIsPanelCollapsed(false);
        QCoreApplication::sendEvent(row.get(), &enter);
        QVERIFY(row->isHovering());
        // Expanded, the same enter event lifts the row to 1.03.
        QCOMPARE(row->hoverScaleTarget(), 1.03);

        // Collapsing drops the lift; any hover event while collapsed keeps it down.
        row->setIsPanelCollapsed(true);
        QCOMPARE(row->hoverScaleTarget(), 1.0);
        QHoverEvent move(QEvent::HoverMove, QPointF(12, 10), QPointF(12, 10), QPointF(10, 10));
        QCoreApplication::sendEvent(row.get(), &move);
        QVERIFY(!row->isHovering());
    }
};

TAVO_TEST_MAIN(TaskItemViewTest)
#include "tst_taskitemview.moc"
