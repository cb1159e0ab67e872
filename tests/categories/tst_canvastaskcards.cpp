/*
 * Tests the panel task card (TaskCardView) and the expanded canvas card (CanvasTaskItemView) with
 * QtTest: icon row layout, title fitting, status display, hover, taps, delete prompts, blurred
 * backgrounds and drawing inside a graphics proxy. Each test gets a fresh TaskViewFixture and an
 * empty BlurredIconCache in init. Cleanup clears the static prompt responder and stream stopper
 * hooks before the fixture is destroyed. Cards come from shownCard, which shows them and runs the
 * virtual clock's pending work so their deferred appear work is done. Most tests run once per kind
 * through an int "kind" data column, and the static helpers reach either kind's shared
 * TaskCardBehaviours and AppIconRow by cast.
 */
#include "Platform/ModalPrompt.h"
#include "VirtualTime.h"
#include "TaskViewFixture.h"
#include "ScreenWait.h"
#include "TestMain.h"
#include "categories/AppIconRow.h"
#include "categories/AppIconView.h"
#include "categories/BlurredIconCache.h"
#include "categories/CanvasTaskItemView.h"
#include "categories/TaskCardBehaviours.h"
#include "categories/TaskCardView.h"
#include "theme/Fonts.h"
#include "theme/Gradients.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

// The canvas task card and the expanded canvas task card: what they draw, how they follow their
// task, and the behaviours they share with the panel row.
class CanvasTaskCardsTest : public QObject {
    Q_OBJECT

    enum Kind { Card, Expanded };
    // The fixture holds the clock, context and container; it is replaced in init and reset in
    // cleanup, so no task or context pointer outlives its test function.
    std::unique_ptr<TaskViewFixture> f;

    // A card of either kind, shown, with its appear work done.
    std::unique_ptr<QWidget> shownCard(Kind kind, TaskData *task, ModelContext *context = nullptr)
    {
        // With a context of its own the card fetches its own copy of the task rather than using
        // the one handed over; statusChangeRefreshesTheCard and confirmedDeleteWithHandler rely on
        // that.
        ModelContext *c = context ? context : f->context;
        std::unique_ptr<QWidget> w;
        if (kind == Card)
            w = std::make_unique<TaskCardView>(task, c);
        else
            w = std::make_unique<CanvasTaskItemView>(task, 0, false, c);
        // Showing alone is not enough: appearLines shows that the card has not fetched its task
        // until the clock's pending work runs.
        w->show();
        f->clock.runPending();
        return w;
    }
    static TaskCardBehaviours *behaviours(QWidget *w)
    {
        // TaskCardView is tried first; any other widget is taken to be a CanvasTaskItemView, so
        // callers pass only the two card kinds.
        if (auto *card = qobject_cast<TaskCardView *>(w))
            return card->behaviours();
        return qobject_cast<CanvasTaskItemView *>(w)->behaviours();
    }
    static AppIconRow *iconRow(QWidget *w)
    {
        if (auto *card = qobject_cast<TaskCardView *>(w))
            return card->iconRow();
        return qobject_cast<CanvasTaskItemView *>(w)->iconRow();
    }
    static void hoverAt(QWidget *w, const QPointF &pos)
    {
        // The old position (-1, -1) lies outside the widget, so this reads as the pointer arriving
        // from elsewhere; sendEvent delivers it at once, so the next check sees the result.
        QHoverEvent enter(QEvent::HoverEnter, pos, w->mapToGlobal(pos), QPointF(-1, -1));
        QCoreApplication::sendEvent(w, &enter);
    }
    static void hoverLeave(QWidget *w)
    {
        // The new position (-1, -1) is outside the widget, and the old one (5, 5) gives the event
        // a prior pointer position.
        QHoverEvent leave(QEvent::HoverLeave, QPointF(-1, -1), QPointF(-1, -1), QPointF(5, 5));
        QCoreApplication::sendEvent(w, &leave);
    }
    static void addKinds()
    {
        // Only the column is added; each caller adds its own "card" and "expanded" rows.
        QTest::addColumn<int>("kind");
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<TaskViewFixture>();
        // The cache is static and outlives a test, so clearing it makes each test's first card
        // build its pictures rather than find those of an earlier test.
        BlurredIconCache::clear();
    }
    void cleanup()
    {
        // The hooks are static and the lambdas of some tests capture locals by reference, so they
        // are cleared before those locals are gone.
        ModalPrompt::setResponder({});
        TaskCardBehaviours::setStreamStopper({});
        f.reset();
    }

    void iconRows_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("mainIndex");
        QTest::addColumn<int>("edge");    // every icon (expanded card); 0: main 72, others 56 (card)
        QTest::addColumn<int>("spacing");
        // Each tuple is app count, main index, expanded edge and expanded spacing; for example
        // three apps make icon 1 the main one, every icon 32 square, each overlapping the one
        // before by 8.
        const QList<std::tuple<int, int, int, int>> expanded{{1, 0, 40, 0},   {2, 1, 36, -6},  {3, 1, 32, -8}, {4, 1, 28, -10},
                                                           {5, 2, 24, -12}, {6, 3, 20, -14}, {7, 3, 20, -14}};
        for (const auto &[count, main, edge, spacing] : expanded) {
            // Card rows reuse the expanded main index but pass edge 0, which iconRows reads as 72
            // for the main icon and 56 for the rest, with spacing -12 at every count.
            QTest::addRow("card, %d", count) << int(Card) << count << main << 0 << -12;
            QTest::addRow("expanded, %d", count) << int(Expanded) << count << main << edge << spacing;
        }
    }
    void iconRows()
    {
        QFETCH(int, kind);
        QFETCH(int, count);
        QFETCH(int, mainIndex);
        QFETCH(int, edge);
        QFETCH(int, spacing);
        TaskData *task = f->makeTask("Apps");
        task->setApps(f->makeApps(count));
        // The apps are set before the card is built and shown.
        auto w = shownCard(Kind(kind), task);
        AppIconRow *row = iconRow(w.get());
        QCOMPARE(row->presentation(), AppIconRow::Presentation::Painted);
        QCOMPARE(row->apps(), task->apps());
        const QList<AppIconView *> icons = row->icons();
        // The frames are laid out in a 400 by 100 area, so "centred" in the check below means
        // centred on 400.
        const QList<QRect> frames = row->iconFrames(QSize(400, 100));
        QCOMPARE(frames.size(), count);
        for (int i = 0; i < count; ++i) {
            QCOMPARE(icons[i]->isMain(), i == mainIndex);
            // With two apps on the card the main index is 1, so icon 0 is 56 square and icon 1 is
            // 72 square.
            const int expectedEdge = edge ? edge : (i == mainIndex ? 72 : 56);
            QCOMPARE(frames[i].size(), QSize(expectedEdge, expectedEdge));
            // QRect::right() is left + width - 1, so this is the gap between neighbours; with -12
            // the next icon starts 11 pixels left of the previous one's right edge.
            if (i > 0)
                QCOMPARE(frames[i].left() - frames[i - 1].right() - 1, spacing);
        }
        // Centred as a whole.
        QVERIFY(qAbs(frames.first().left() + frames.last().right() - 399) <= 1);
        // Bottom to top: later icons first, so earlier ones lie over them; the main icon last.
        QList<AppIconView *> expected;
        // Walks from the last index down, skipping the main one, then puts the main icon last;
        // four apps with main index 1 give icons 3, 2, 0, 1.
        for (int i = count - 1; i >= 0; --i)
            if (i != mainIndex)
                expected << icons[i];
        expected << icons[mainIndex];
        QCOMPARE(row->stackingOrder(), expected);
        // The icons are drawn by the card, never shown as widgets of their own.
        for (AppIconView *icon : icons)
            QVERIFY(!icon->isVisible());
    }

    void cardKeepsTheLastAppsItSaw()
    {
        TaskData *task = f->makeTask("Keeps");
        auto w = shownCard(Card, task);
        auto *card = static_cast<TaskCardView *>(w.get());
        // A task made without apps leaves both the card's list and its row empty.
        QVERIFY(card->displayedApps().isEmpty());
        QVERIFY(card->iconRow()->apps().isEmpty());
        // The fade-in must finish first; grab() then paints the card, and the pending work queued
        // by that paint is run before the background name is read.
        QTRY_COMPARE(card->currentOpacity(), 1.0);
        card->grab();
        f->clock.runPending();
        // An empty name means no icon background was drawn while there were no apps.
        QCOMPARE(card->lastBackgroundIconName(), QString());
        QVERIFY(!card->behaviours()->hasCachedBlurredBackground());

        const QList<AppIconData *> apps{f->makeApp("Gmail", "gmail_logo"), f->makeApp("Slack", "slack_logo")};
        task->setApps(apps);
        // The row follows setApps at once; the card's cached icons only after the clock's pending
        // work runs.
        QCOMPARE(card->iconRow()->apps(), apps);
        f->clock.runPending();
        QCOMPARE(card->cachedAppIcons(), apps);
        card->grab();
        f->clock.runPending();
        // The background is the last app's icon.
        QCOMPARE(card->lastBackgroundIconName(), QStringLiteral("slack_logo"));

        // An emptied list keeps showing the cached icons and their background.
        task->setApps({});
        // setApps({}) leaves the card and its row on the last non-empty list rather than clearing
        // them.
        QCOMPARE(card->displayedApps(), apps);
        QCOMPARE(card->iconRow()->apps(), apps);
        card->grab();
        f->clock.runPending();
        QCOMPARE(card->lastBackgroundIconName(), QStringLiteral("slack_logo"));
    }

    void expandedCardShowsThePlaceholderWithoutApps()
    {
        TaskData *task = f->makeTask("Plain");
        auto *card = new CanvasTaskItemView(task, 0, false, f->context);
        // The unique_ptr deletes the card at the end of the test.
        std::unique_ptr<QWidget> owner(card);
        card->show();
        f->clock.runPending();
        QVERIFY(card->showsPlaceholder());
        QCOMPARE(card->thumbnailBackdropIconName(), QString());
        // Without apps the thumbnail shows the gradient from Gradients::taskCardGradient(0),
        // compared by its stops.
        QCOMPARE(card->thumbnailGradient().stops, Gradients::taskCardGradient(0).stops);
        // With no apps to draw, the blurred background for the card size comes back as a null
        // picture.
        QVERIFY(card->behaviours()->blurredBackground(card->displayedApps(), CanvasTaskItemView::cardSize,
                                                      BlurredIconCache::Edges::FadeOut, 1.0)
                    .isNull());
        // The fill and its edge stand 12 in from either side of the 500 wide card.
        QCOMPARE(card->cardRect().size(), QSize(500, 88));
        // Worked through: a 500 by 88 card gives a fill 476 wide and 88 high, inset 12 on the left
        // and right only.
        QCOMPARE(card->fillRect(), card->cardRect().adjusted(12, 0, -12, 0));
        QCOMPARE(card->thumbnailRect().size(), QSize(92, 72));

        // The first app gives both backdrops the last app's icon.
        task->setApps(f->makeApps(3));
        // The placeholder goes away as soon as apps are set, without running the clock.
        QVERIFY(!card->showsPlaceholder());
        QCOMPARE(card->thumbnailBackdropIconName(), task->apps().last()->iconName());
        QTRY_COMPARE(card->currentOpacity(), 1.0);
        card->grab();
        f->clock.runPending();
        QCOMPARE(card->lastBackgroundIconName(), task->apps().last()->iconName());
    }

    void savedTime_data()
    {
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("shown");
        // A missing time shows zeros, while a present empty string is used as given, leaving "You
        // Saved " with a trailing space.
        QTest::newRow("absent") << false << "" << "You Saved 00:00:00";
        QTest::newRow("set") << true << "01:24:05" << "You Saved 01:24:05";
        QTest::newRow("empty is kept") << true << "" << "You Saved ";
    }
    void savedTime()
    {
        QFETCH(bool, present);
        QFETCH(QString, time);
        QFETCH(QString, shown);
        // The static formatter is checked on its own, then through a card following its task.
        QCOMPARE(TaskCardView::savedTimeText(present ? std::optional<QString>(time) : std::nullopt), shown);
        TaskData *task = f->makeTask("Time");
        auto w = shownCard(Card, task);
        auto *card = static_cast<TaskCardView *>(w.get());
        // A task made without a remaining time shows the zero text before any setTimeRemaining
        // call.
        QCOMPARE(card->savedTime(), QStringLiteral("You Saved 00:00:00"));
        task->setTimeRemaining(present ? std::optional<QString>(time) : std::nullopt);
        QCOMPARE(card->savedTime(), shown);
    }

    void titles()
    {
        const QString longTitle = QStringLiteral("Compare the travel budgets of the three offices and draft a short note for the finance "
                                                 "team about the differences we found this quarter");
        TaskData *task = f->makeTask(longTitle);
        auto cardOwner = shownCard(Card, task);
        auto *card = static_cast<TaskCardView *>(cardOwner.get());
        // The card wraps its title in the emphasis font into at most two lines, each no wider than
        // 192, with an ellipsis ending the second line when the title runs longer.
        const QStringList lines = card->titleLines();
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[1].endsWith(QStringLiteral("…")));
        // Wrapping starts from the title's beginning, so the first line is a prefix of it.
        QVERIFY(longTitle.startsWith(lines[0]));
        const QFontMetricsF fm(Fonts::emphasisFont());
        for (const QString &l : lines)
            QVERIFY(fm.horizontalAdvance(l) <= 192);

        task->setTitle(QStringLiteral("Short"));
        // A title that fits gives a single line, recomputed when the task's title changes.
        QCOMPARE(card->titleLines(), QStringList{"Short"});

        // The expanded card keeps its title to one line.
        task->setTitle(longTitle);
        // The long title is restored on the same task before the expanded card is built for it.
        auto expandedOwner = shownCard(Expanded, task);
        auto *expanded = static_cast<CanvasTaskItemView *>(expandedOwner.get());
        QVERIFY(expanded->titleText().endsWith(QStringLiteral("…")));
        // The expanded card measures its one line against its own title rect, not against the 192
        // of the panel card.
        QVERIFY(fm.horizontalAdvance(expanded->titleText()) <= expanded->titleRect().width());
    }

    void statusDisplay_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("progress");
        // Both kinds get all four statuses, and only Streaming expects the progress bar.
        for (int kind : {int(Card), int(Expanded)}) {
            const char *name = kind == Card ? "card" : "expanded";
            QTest::addRow("%s idle", name) << kind << int(StreamStatus::Idle) << false;
            QTest::addRow("%s streaming", name) << kind << int(StreamStatus::Streaming) << true;
            QTest::addRow("%s completed", name) << kind << int(StreamStatus::Completed) << false;
            QTest::addRow("%s failed", name) << kind << int(StreamStatus::Failed) << false;
        }
    }
    void statusDisplay()
    {
        QFETCH(int, kind);
        QFETCH(int, status);
        QFETCH(bool, progress);
        TaskData *task = f->makeTask("Status", StreamStatus(status));
        auto w = shownCard(Kind(kind), task);
        if (kind == Card) {
            auto *card = static_cast<TaskCardView *>(w.get());
            // The progress bar and the summary button exclude each other, and the card ticks only
            // while it shows progress.
            QCOMPARE(card->showsProgressBar(), progress);
            QCOMPARE(card->showsSummaryButton(), !progress);
            QCOMPARE(card->isTicking(), progress);
            // The delete button waits for the pointer, and never shows while the answer streams.
            QVERIFY(!card->showsDeleteButton());
            // The pointer goes to the card's centre, since hover() shows the margin around the
            // card does not count.
            hoverAt(card, card->cardRect().center());
            QVERIFY(card->isHovered());
            QCOMPARE(card->showsDeleteButton(), !progress);
        } else {
            auto *card = static_cast<CanvasTaskItemView *>(w.get());
            QCOMPARE(card->showsProgressBar(), progress);
            QCOMPARE(card->showsSummaryButton(), !progress);
            // The expanded card shows its delete button without hover, except while streaming.
            QCOMPARE(card->showsDeleteButton(), !progress);
            QCOMPARE(card->isTicking(), progress);
            // Without the delete button the text column reaches the trailing padding.
            QCOMPARE(card->titleRect().right() + 1, progress ? card->fillRect().right() + 1 - 12 : card->deleteButtonRect().left() - 12);
        }
    }

    void statusChangeRefreshesTheCard_data() { addKinds(); QTest::newRow("card") << int(Card); QTest::newRow("expanded") << int(Expanded); }
    void statusChangeRefreshesTheCard()
    {
        QFETCH(int, kind);
        // The task starts streaming, so the card begins with a progress bar and no summary button.
        TaskData *given = f->makeTask("Answering", StreamStatus::Streaming);
        // The card's own context: a status change of the handed-over task looks the task up anew.
        ModelContext other(f->container.get());
        auto w = shownCard(Kind(kind), given, &other);
        // The copy must exist and differ from given for the check that follows to show a refresh
        // from the store.
        TaskData *copy = behaviours(w.get())->cachedCurrentTask();
        QVERIFY(copy && copy != given);
        given->setStreamStatus(StreamStatus::Completed);
        // Only the fixture's context is saved; the copy in the other context is never set
        // directly, yet it must read completed afterwards.
        f->context->save();
        QCOMPARE(behaviours(w.get())->currentTask(), copy);
        // rawValue gives the stored string form of the status, here "completed".
        QCOMPARE(rawValue(copy->streamStatus()), QStringLiteral("completed"));
        QVERIFY(!behaviours(w.get())->isStreaming());
        if (kind == Card) {
            auto *card = static_cast<TaskCardView *>(w.get());
            QVERIFY(card->showsSummaryButton());
            QVERIFY(!card->isTicking());
        } else {
            auto *card = static_cast<CanvasTaskItemView *>(w.get());
            QVERIFY(card->showsSummaryButton());
            QVERIFY(card->showsDeleteButton());
            QVERIFY(!card->isTicking());
        }
    }

    void appearLines_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("tag");
        QTest::newRow("card") << int(Card) << "TaskCardView";
        QTest::newRow("expanded") << int(Expanded) << "TaskItemView";
    }
    void appearLines()
    {
        QFETCH(int, kind);
        QFETCH(QString, tag);
        // The third argument makes a task the store cannot find; the card logs a warning and keeps
        // the task it was given.
        TaskData *loose = f->makeTask("Gone", StreamStatus::Failed, false);
        std::unique_ptr<QWidget> w;
        if (kind == Card)
            w = std::make_unique<TaskCardView>(loose, f->context);
        else
            w = std::make_unique<CanvasTaskItemView>(loose, 0, false, f->context);
        QCOMPARE(behaviours(w.get())->cachedCurrentTask(), nullptr);
        w->show();
        QCOMPARE(behaviours(w.get())->cachedCurrentTask(), nullptr); // the appear work runs a turn later
        f->clock.runPending();
        QCOMPARE(behaviours(w.get())->cachedCurrentTask(), loose);
        // The log tag differs by kind, and the expanded card uses "TaskItemView" rather than its
        // class name.
        QVERIFY(TaskViewFixture::log().contains("⚠️ [" + tag + "] Task no longer exists in database: Gone"));
        QVERIFY(TaskViewFixture::log().contains("🔍 [" + tag + "] onAppear - Task: Gone, StreamStatus: failed"));
        if (kind == Card) {
            QVERIFY(static_cast<TaskCardView *>(w.get())->hasAppeared());
        } else {
            auto *card = static_cast<CanvasTaskItemView *>(w.get());
            // The expanded card starts animating and visible on appear, and its scale then grows
            // to 1.
            QVERIFY(card->isAnimating() && card->isItemVisible());
            QTRY_COMPARE(card->currentScale(), 1.0);
            // Hiding the widget clears the card's item visibility.
            w->hide();
            QVERIFY(!card->isItemVisible());
        }
        // The card is destroyed before the task it points at is deleted.
        w.reset();
        delete loose;
    }

    void deleteAlert_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("shown");
        // Sixty plain characters: the panel card quotes its title whole, while the expanded card
        // cuts anything past 60 and adds an ellipsis.
        const QString sixty(60, 'x');
        const QString family = QStringLiteral("👨‍👩‍👧");
        QTest::newRow("card: 61 whole") << int(Card) << sixty + "y" << sixty + "y";
        QTest::newRow("expanded: 60 whole") << int(Expanded) << sixty << sixty;
        QTest::newRow("expanded: 61 cut") << int(Expanded) << sixty + "y" << sixty + "…";
        // Each family emoji is one character made of several UTF-16 code units, so 61 of them are
        // cut to 60, counted by characters.
        QTest::newRow("expanded: characters, not code units") << int(Expanded) << family.repeated(61) << family.repeated(60) + "…";
    }
    void deleteAlert()
    {
        QFETCH(int, kind);
        QFETCH(QString, title);
        QFETCH(QString, shown);
        QList<PromptRequest> asked;
        // The responder records each request and answers 0, the index of Cancel in the buttons
        // list.
        ModalPrompt::setResponder([&](const PromptRequest &r) {
            asked << r;
            return 0; // Cancel
        });
        TaskData *task = f->makeTask(title);
        auto w = shownCard(Kind(kind), task);
        if (kind == Card)
            static_cast<TaskCardView *>(w.get())->requestDelete();
        else
            static_cast<CanvasTaskItemView *>(w.get())->requestDelete();
        // The confirmation flag is set at once, while the prompt itself is only shown once the
        // clock's pending work runs.
        QVERIFY(behaviours(w.get())->showDeleteConfirmation());
        f->clock.runPending();
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].title, QStringLiteral("Delete Task"));
        QCOMPARE(asked[0].buttons, (QStringList{"Cancel", "Delete"}));
        QCOMPARE(asked[0].text, "Are you sure you want to delete '" + shown + "'?\n\nThis action cannot be undone.");
        // After the Cancel answer the flag is cleared and the store still holds its one task.
        QVERIFY(!behaviours(w.get())->showDeleteConfirmation());
        QCOMPARE(f->context->fetch<TaskData>().size(), 1);
    }

    void confirmedDeleteWithHandler_data() { addKinds(); QTest::newRow("card") << int(Card); QTest::newRow("expanded") << int(Expanded); }
    void confirmedDeleteWithHandler()
    {
        QFETCH(int, kind);
        // Answering 1 picks Delete.
        ModalPrompt::setResponder([](const PromptRequest &) { return 1; });
        TaskData *given = f->makeTask("Handled", StreamStatus::Streaming);
        ModelContext other(f->container.get());
        auto w = shownCard(Kind(kind), given, &other);
        bool stopped = false;
        // The stopper only records that it was called; with a delete handler set it must not be.
        TaskCardBehaviours::setStreamStopper([&](TaskData *) { stopped = true; });
        QList<TaskData *> handed;
        // The parent's handler takes over the delete and gets the task passed to it.
        behaviours(w.get())->setOnDeleteTap([&](TaskData *t) { handed << t; });
        behaviours(w.get())->requestDelete(w.get());
        f->clock.runPending();
        // Only the parent's handler runs, with the task as the card fetched it.
        QCOMPARE(handed, QList<TaskData *>{behaviours(w.get())->cachedCurrentTask()});
        // The handed task is the card's copy from its own context, not given.
        QVERIFY(handed[0] != given);
        QVERIFY(!stopped);
        // Given is still streaming, and the card's context still has the task and no pending
        // changes, so the card deleted nothing itself.
        QCOMPARE(rawValue(given->streamStatus()), QStringLiteral("streaming"));
        QCOMPARE(other.fetch<TaskData>().size(), 1);
        QVERIFY(!other.hasChanges());
    }

    // Without a handler the card deletes by itself: the coordinator stops the task's answer
    // before anything else, so no stream writes into the deleted task.
    void handlerLessDeleteStopsTheAnswerFirst_data() { addKinds(); QTest::newRow("card") << int(Card); QTest::newRow("expanded") << int(Expanded); }
    void handlerLessDeleteStopsTheAnswerFirst()
    {
        QFETCH(int, kind);
        ModalPrompt::setResponder([](const PromptRequest &) { return 1; });
        TaskData *task = f->makeTask("Streaming", StreamStatus::Streaming);
        const QUuid id = task->id();
        QStringList steps;
        // Each stop records the status the task had at that moment and whether it was already
        // deleted.
        TaskCardBehaviours::setStreamStopper([&](TaskData *t) {
            steps << "stop:" + rawValue(t->streamStatus()) + (t->isDeleted() ? ":deleted" : "");
        });
        // Status changes and saves are recorded into the same list, so their order against the
        // stop can be compared.
        connect(task, &TaskData::streamStatusChanged, this, [&] { steps << "status:" + rawValue(task->streamStatus()); });
        connect(f->context, &ModelContext::didSave, this, [&] { steps << QStringLiteral("saved") + (task->isDeleted() ? ":deleted" : ""); });
        auto w = shownCard(Kind(kind), task);
        behaviours(w.get())->requestDelete(w.get());
        f->clock.runPending();
        // The stop comes while the task still streams and before it is deleted, then the status
        // falls to failed, then the save carries the deletion.
        QCOMPARE(steps, (QStringList{"stop:streaming", "status:failed", "saved:deleted"}));
        // A fresh context on the same container reads the store itself, so an empty fetch shows
        // the task is gone after the save.
        ModelContext fresh(f->container.get());
        QVERIFY(fresh.fetch<TaskData>(Predicate::equal("id", id)).isEmpty());
        QVERIFY(!behaviours(w.get())->showDeleteConfirmation());
    }

    // The parent may drop the card while the delete runs (a list that follows the store): the
    // card must not touch itself afterwards.
    void cardDroppedByItsHandlerDuringTheDelete()
    {
        ModalPrompt::setResponder([](const PromptRequest &) { return 1; });
        TaskData *task = f->makeTask("Dropped");
        auto *card = new TaskCardView(task, f->context);
        card->show();
        f->clock.runPending();
        // The QPointer becomes null once the card is deleted.
        QPointer<TaskCardView> guard(card);
        // The card was made with new and has no owner, so this handler is the only thing that
        // deletes it.
        card->setOnDeleteTap([card](TaskData *) { delete card; });
        card->requestDelete();
        f->clock.runPending();
        // A null guard shows the handler ran and deleted the card, and reaching this line shows
        // the card touched nothing of itself afterwards.
        QVERIFY(!guard);
    }

    void blurredBackgroundIsMadeOncePerIcon_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("pictures"); // backgrounds (and thumbnail backdrops) per icon
        QTest::newRow("card") << int(Card) << 1;
        QTest::newRow("expanded") << int(Expanded) << 2;
    }
    void blurredBackgroundIsMadeOncePerIcon()
    {
        QFETCH(int, kind);
        QFETCH(int, pictures);
        // The build counter is read before the test and compared as a difference.
        const int before = BlurredIconCache::buildCount();
        AppIconData *gmail = f->makeApp("Gmail", "gmail_logo");
        TaskData *first = f->makeTask("First");
        first->setApps({gmail});
        auto a = shownCard(Kind(kind), first);
        // Polls for up to 5000 until the card's centre pixel is no longer zero, that is, until the
        // card has drawn.
        QVERIFY(ScreenWait::shows([&] { return a->grab().toImage().pixel(a->rect().center()) != 0; }, 5000));
        f->clock.runPending();
        // The panel card builds one picture per icon, the expanded card two: its background and
        // its thumbnail backdrop.
        QCOMPARE(BlurredIconCache::buildCount(), before + pictures);
        QCOMPARE(behaviours(a.get())->lastBackgroundIconName(), QStringLiteral("gmail_logo"));

        // A second card with the same icon, and more passes of the first, take the pictures from
        // the cache.
        TaskData *second = f->makeTask("Second");
        // Another app with the same icon name takes the pictures from the cache, so the build
        // count stays where it was.
        second->setApps({f->makeApp("Mail again", "gmail_logo")});
        auto b = shownCard(Kind(kind), second);
        QVERIFY(ScreenWait::shows([&] { return b->grab().toImage().pixel(b->rect().center()) != 0; }, 5000));
        a->grab();
        f->clock.runPending();
        QCOMPARE(BlurredIconCache::buildCount(), before + pictures);
        QCOMPARE(behaviours(b.get())->lastBackgroundIconName(), QStringLiteral("gmail_logo"));
        // Another last icon makes new pictures.
        second->setApps({gmail, f->makeApp("Slack", "slack_logo")});
        b->grab();
        f->clock.runPending();
        // The new last icon, slack_logo, adds one more set of pictures, two sets in all since the
        // test began.
        QCOMPARE(BlurredIconCache::buildCount(), before + 2 * pictures);
        QCOMPARE(behaviours(b.get())->lastBackgroundIconName(), QStringLiteral("slack_logo"));
    }

    void hover()
    {
        TaskData *task = f->makeTask("Hover");
        auto cardOwner = shownCard(Card, task);
        auto *card = static_cast<TaskCardView *>(cardOwner.get());
        // (2, 2) lies in the margin around the card, outside cardRect.
        hoverAt(card, QPointF(2, 2)); // the margin around the card is not the card
        QVERIFY(!card->isHovered());
        hoverAt(card, card->cardRect().center());
        QVERIFY(card->isHovered());
        // The panel card targets a 1.02 scale while hovered and 1.0 otherwise, and shows its
        // delete button only on hover.
        QCOMPARE(card->hoverScaleTarget(), 1.02);
        QVERIFY(card->showsDeleteButton());
        hoverLeave(card);
        QVERIFY(!card->isHovered());
        QCOMPARE(card->hoverScaleTarget(), 1.0);
        QVERIFY(!card->showsDeleteButton());

        // Built with true as the third argument, this card does not react to hover at all.
        auto *collapsed = new CanvasTaskItemView(task, 0, true, f->context);
        std::unique_ptr<QWidget> collapsedOwner(collapsed);
        collapsed->show();
        f->clock.runPending();
        hoverAt(collapsed, collapsed->cardRect().center());
        QVERIFY(!collapsed->isHovering());
        QCOMPARE(collapsed->hoverScaleTarget(), 1.0);

        auto expandedOwner = shownCard(Expanded, task);
        auto *expanded = static_cast<CanvasTaskItemView *>(expandedOwner.get());
        hoverAt(expanded, expanded->cardRect().center());
        QVERIFY(expanded->isHovering());
        // The expanded card targets 1.03 while hovered.
        QCOMPARE(expanded->hoverScaleTarget(), 1.03);
    }

    void taps()
    {
        TaskData *task = f->makeTask("Taps");
        QList<TaskData *> summaries;
        auto cardOwner = shownCard(Card, task);
        auto *card = static_cast<TaskCardView *>(cardOwner.get());
        card->setOnSummaryTap([&](TaskData *t) { summaries << t; });
        QSignalSpy cardTaps(card, &TaskCardView::tapped);
        // A click on the summary button goes to its handler and does not also emit tapped.
        QTest::mouseClick(card, Qt::LeftButton, {}, card->summaryButtonRect().center());
        QCOMPARE(summaries, QList<TaskData *>{task});
        QCOMPARE(cardTaps.size(), 0);
        // A click elsewhere inside the card emits tapped once.
        QTest::mouseClick(card, Qt::LeftButton, {}, card->cardRect().center());
        QCOMPARE(cardTaps.size(), 1);

        auto expandedOwner = shownCard(Expanded, task);
        auto *expanded = static_cast<CanvasTaskItemView *>(expandedOwner.get());
        QSignalSpy expandedTaps(expanded, &CanvasTaskItemView::tapped);
        QTRY_COMPARE(expanded->currentScale(), 1.0); // the appear growth, which hit tests follow
        // Without a handler a tap on the thumbnail does nothing, and does not open the task.
        QTest::mouseClick(expanded, Qt::LeftButton, {}, expanded->thumbnailRect().center());
        QCOMPARE(expandedTaps.size(), 0);
        int thumbnailTaps = 0;
        // Once a handler is set, a click on the thumbnail reaches it.
        expanded->setOnThumbnailTap([&] { ++thumbnailTaps; });
        QTest::mouseClick(expanded, Qt::LeftButton, {}, expanded->thumbnailRect().center());
        QCOMPARE(thumbnailTaps, 1);
        // The pill takes clicks a little beyond its frame; without a handler it writes a line.
        QTest::mouseClick(expanded, Qt::LeftButton, {}, expanded->summaryPillRect().topLeft() - QPoint(3, 3));
        QVERIFY(TaskViewFixture::log().contains("View Summary tapped for: Taps"));
        QCOMPARE(expandedTaps.size(), 0);
        // Four pixels below the card's top edge, in the title column, is plain card area, so this
        // click emits tapped.
        QTest::mouseClick(expanded, Qt::LeftButton, {}, QPoint(expanded->titleRect().center().x(), expanded->cardRect().top() + 4));
        QCOMPARE(expandedTaps.size(), 1);
    }

    // Inside a canvas proxy, where graphics effects draw nothing, the cards still draw.
    void cardsDrawInsideAProxy_data() { addKinds(); QTest::newRow("card") << int(Card); QTest::newRow("expanded") << int(Expanded); }
    void cardsDrawInsideAProxy()
    {
        QFETCH(int, kind);
        // The animation driver is stepped by hand, together with the fixture's clock, by
        // settleVirtualTime.
        ManualAnimationDriver frames;
        TaskData *task = f->makeTask("Proxied", StreamStatus::Completed);
        task->setApps(f->makeApps(3));
        QGraphicsScene scene;
        QWidget *w = kind == Card ? static_cast<QWidget *>(new TaskCardView(task, f->context))
                                  : static_cast<QWidget *>(new CanvasTaskItemView(task, 0, false, f->context));
        // The proxy takes the card, which was made with new and given no owner.
        QGraphicsProxyWidget *proxy = scene.addWidget(w);
        proxy->setAcceptHoverEvents(true);
        // Runs 400 of clock and animation time so the appear work and fade finish before drawing.
        settleVirtualTime(f->clock, frames, 400); // the appear work and fade
        // No child, nor the card itself, may carry a graphics effect, since effects draw nothing
        // inside a proxy.
        for (QWidget *child : w->findChildren<QWidget *>())
            QVERIFY2(!child->graphicsEffect(), qPrintable(child->metaObject()->className()));
        QVERIFY(!w->graphicsEffect());
        QImage image(w->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        // Renders only the proxy's scene rect into an image of the card's size.
        scene.render(&p, QRectF(QPointF(), w->size()), proxy->sceneBoundingRect());
        p.end();
        const QRect card = kind == Card ? static_cast<TaskCardView *>(w)->cardRect() : static_cast<CanvasTaskItemView *>(w)->cardRect();
        // The card's centre must be almost opaque, while the corner pixel (1, 1) in the margin
        // stays fully transparent.
        QVERIFY(qAlpha(image.pixel(card.center())) > 200);
        QCOMPARE(qAlpha(image.pixel(1, 1)), 0);
    }
};

TAVO_TEST_MAIN(CanvasTaskCardsTest)
#include "tst_canvastaskcards.moc"
