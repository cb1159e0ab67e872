/*
 * Checks FloatingPanelLayout's size and stack-placement functions against tables, then drives a
 * FloatingPanelView built by PanelFixture over a store, a coordinator and a notification spy, with
 * time moved by f.clock. The view's state lives in viewState() and in Settings: tests write
 * Settings keys before makeView to check restoring, and read them back after taps to check
 * persisting. Timed steps such as the chat opening and closing, openChatForTask's retries and size
 * updates are checked one millisecond before and at their due time. Pixel tests grab the view
 * after settleVirtualTime has run the clock and a ManualAnimationDriver, and compare images or
 * alpha inside computed card rectangles.
 */
#include "ManualAnimationDriver.h"
#include "TestMain.h"
#include "VirtualTime.h"
#include "model/ChatMessageData.h"
#include "PanelFixture.h"
#include "categories/TaskItemView.h"
#include "theme/ScaleEffect.h"
#include "chat/ChatViewModel.h"
#include "windows/FloatingPanelLayout.h"
#include "windows/PanelNotificationManager.h"
#include "windows/Notifications.h"

#include <QScrollArea>

// Lets a QTest data column hold std::optional<double>.
Q_DECLARE_METATYPE(std::optional<double>)

// The floating panel's content: its sizes, its task list and stack, its transitions and the
// actions of its controls, over a real store and coordinator in virtual time.
class TestFloatingPanel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void panelHeight_data()
    {
        QTest::addColumn<int>("tasks");
        QTest::addColumn<std::optional<double>>("screenHeight");
        QTest::addColumn<double>("expected");
        QTest::newRow("no tasks, no screen asked") << 0 << std::optional<double>() << 400.0;
        QTest::newRow("no tasks on a small screen") << 0 << std::optional<double>(100) << 400.0;
        // Without a screen height one task gives 500, while on a 2000-high screen it gives 158.
        QTest::newRow("no main screen") << 1 << std::optional<double>() << 500.0;
        QTest::newRow("one task") << 1 << std::optional<double>(2000) << 158.0;
        // Each task adds 138: 158 for one, 158 + 2 × 138 = 434 for three, 158 + 4 × 138 = 710 for
        // five.
        QTest::newRow("three tasks") << 3 << std::optional<double>(2000) << 434.0;
        QTest::newRow("five tasks") << 5 << std::optional<double>(2000) << 710.0;
        QTest::newRow("rows beyond five do not count") << 40 << std::optional<double>(2000) << 710.0;
        // Seven tasks count as five, 710, but 0.6 × 1000 = 600 is lower, so 600 wins.
        QTest::newRow("capped at 0.6 of the screen") << 7 << std::optional<double>(1000) << 600.0;
        // A screen of 710 / 0.6 ≈ 1183.3 puts the cap at 710, the same as the five-row height.
        QTest::newRow("exactly at the cap") << 5 << std::optional<double>(710 / 0.6) << 710.0;
    }
    void panelHeight()
    {
        QFETCH(int, tasks);
        QFETCH(std::optional<double>, screenHeight);
        QFETCH(double, expected);
        QCOMPARE(FloatingPanelLayout::panelHeight(tasks, screenHeight), expected);
    }

    void collapsedListHeight_data()
    {
        QTest::addColumn<bool>("collapsed");
        QTest::addColumn<int>("visible");
        QTest::addColumn<int>("tasks");
        QTest::addColumn<double>("expected");
        QTest::newRow("empty stack") << true << 0 << 0 << 248.0;
        // One card is 100 high and each card behind adds 20, so three give 140 however many tasks
        // there are.
        QTest::newRow("one card") << true << 1 << 1 << 100.0;
        QTest::newRow("two cards") << true << 2 << 2 << 120.0;
        QTest::newRow("three cards of many") << true << 3 << 12 << 140.0;
        // Expanded, the task count takes the place of the visible cards: two tasks give 120, like
        // two cards.
        QTest::newRow("expanded counts all tasks") << false << 0 << 2 << 120.0;
        QTest::newRow("expanded, many tasks") << false << 3 << 9 << 140.0;
        // Zero gives 248 in both modes.
        QTest::newRow("expanded, no tasks") << false << 0 << 0 << 248.0;
    }
    void collapsedListHeight()
    {
        QFETCH(bool, collapsed);
        QFETCH(int, visible);
        QFETCH(int, tasks);
        QFETCH(double, expected);
        QCOMPARE(FloatingPanelLayout::collapsedListHeight(collapsed, visible, tasks), expected);
    }

    void stackPlacement_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("offset");
        QTest::addColumn<double>("scale");
        QTest::newRow("single card") << 0 << 1 << 0.0 << 1.0;
        QTest::newRow("first of two") << 0 << 2 << 80.0 << 1.0;
        QTest::newRow("second of two") << 1 << 2 << 0.0 << 0.9;
        // The scale drops 0.1 per position behind the front; offsets are 170, 100 and 8 for three
        // cards, 80 and 0 for two.
        QTest::newRow("first of three") << 0 << 3 << 170.0 << 1.0;
        QTest::newRow("second of three") << 1 << 3 << 100.0 << 0.9;
        QTest::newRow("third of three") << 2 << 3 << 8.0 << 0.8;
        // A position not below the count gets no offset and full scale.
        QTest::newRow("beyond the count") << 2 << 2 << 0.0 << 1.0;
    }
    void stackPlacement()
    {
        QFETCH(int, position);
        QFETCH(int, count);
        QFETCH(double, offset);
        QFETCH(double, scale);
        QCOMPARE(FloatingPanelLayout::stackOffsetAndScale(position, count), (FloatingPanelLayout::StackPlacement{offset, scale}));
    }

    // The stack: the selected task on top, then the newest, then the next newest.
    void visibleTasks_data()
    {
        QTest::addColumn<int>("taskCount");
        QTest::addColumn<QString>("selected"); // a title, "deleted:<title>" for a task removed from the store
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("no tasks") << 0 << QString() << QStringList{};
        // Tasks are added in order, so T5 is the newest.
        QTest::newRow("nothing selected") << 5 << QString() << QStringList{"T5", "T4", "T3"};
        QTest::newRow("selected third") << 5 << "T3" << QStringList{"T3", "T5", "T4"};
        QTest::newRow("selected newest") << 5 << "T5" << QStringList{"T5", "T4", "T3"};
        QTest::newRow("selected oldest") << 5 << "T1" << QStringList{"T1", "T5", "T4"};
        QTest::newRow("selected of two") << 2 << "T1" << QStringList{"T1", "T2"};
        // T4 is selected and then deleted, so the stack falls back to the three newest tasks still
        // stored.
        QTest::newRow("selected task deleted") << 5 << "deleted:T4" << QStringList{"T5", "T3", "T2"};
    }
    void visibleTasks()
    {
        QFETCH(int, taskCount);
        QFETCH(QString, selected);
        QFETCH(QStringList, expected);
        PanelFixture f;
        QHash<QString, TaskData *> byTitle;
        for (int i = 1; i <= taskCount; ++i)
            byTitle.insert(QStringLiteral("T%1").arg(i), f.addTask(QStringLiteral("T%1").arg(i)));
        FloatingPanelView &view = f.makeView();
        if (selected.startsWith(QLatin1String("deleted:"))) {
            // mid(8) drops the eight-character "deleted:" prefix.
            TaskData *gone = byTitle.value(selected.mid(8));
            view.viewState()->setSelectedTask(gone);
            // The selection is set before the deletion, so the view must handle a selected task
            // that is no longer stored.
            f.context()->remove(gone);
            f.context()->save();
        } else if (!selected.isEmpty()) {
            view.viewState()->setSelectedTask(byTitle.value(selected));
        }
        QCOMPARE(f.titles(view.visibleTasks()), expected);
    }

    void createNewTask_data()
    {
        QTest::addColumn<bool>("withAllTasks");
        QTest::newRow("into All Tasks") << true;
        QTest::newRow("no All Tasks category") << false;
    }
    void createNewTask()
    {
        QFETCH(bool, withAllTasks);
        PanelFixture f;
        CategoryData *allTasks = withAllTasks ? f.addAllTasksCategory() : nullptr;
        f.addTask(QStringLiteral("one"));
        TaskData *two = f.addTask(QStringLiteral("two"));
        f.addTask(QStringLiteral("three"));
        FloatingPanelView &view = f.makeView();

        TaskData *task = view.createNewTask();
        QVERIFY(task);
        // Three tasks exist, so the number is 3 + 1 = 4.
        QCOMPARE(task->title(), QStringLiteral("New Task 4"));
        QCOMPARE(task->streamStatus(), StreamStatus::Idle);
        QCOMPARE(task->progress(), std::optional<double>(0.1));
        QCOMPARE(task->miniAppEnabled(), std::optional<bool>(false));
        // No unsaved changes: the new task is already saved.
        QVERIFY(!task->hasChanges()); // saved
        QCOMPARE(view.tasks().first(), task);
        QCOMPARE(view.viewState()->selectedTask(), nullptr); // not selected, no chat
        const QList<Notification> created = f.spy.named(WindowsNotifications::taskCreated);
        QCOMPARE(created.size(), 1);
        const QVariant id = created[0].userInfo.value(QStringLiteral("taskId"));
        // The id is sent as a QString, upper case and without braces.
        QCOMPARE(id.typeId(), int(QMetaType::QString));
        QCOMPARE(id.toString(), task->id().toString(QUuid::WithoutBraces).toUpper());
        if (withAllTasks) {
            QCOMPARE(task->category(), allTasks);
            QVERIFY(allTasks->tasks().contains(task));
            // The exact log lines are checked, so their text must stay as it is.
            QVERIFY(f.logged(QStringLiteral("✅ Verified: Task 'New Task 4' still has category 'All Tasks' after save")));
        } else {
            QCOMPARE(task->category(), nullptr);
            QVERIFY(f.logged(QStringLiteral("⚠️ All Tasks category not found, task will be created without category")));
        }

        // The number counts the tasks there are, so it repeats after a deletion.
        view.deleteTask(two);
        // After one deletion three tasks are left, so the next number is 4 again.
        QCOMPARE(view.createNewTask()->title(), QStringLiteral("New Task 4"));
    }

    void canvasButtonPostsItsPair_data()
    {
        QTest::addColumn<bool>("canvasVisible");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("canvas hidden") << false << QStringList{WindowsNotifications::toggleCanvasWindow, WindowsNotifications::togglePanelVisibilityForCanvas};
        QTest::newRow("canvas visible") << true << QStringList{WindowsNotifications::showCanvasWindowFromPanel, WindowsNotifications::togglePanelVisibilityForCanvas};
    }
    void canvasButtonPostsItsPair()
    {
        QFETCH(bool, canvasVisible);
        QFETCH(QStringList, expected);
        PanelFixture f;
        FloatingPanelView &view = f.makeView();
        // Marks the canvas as visible in the view model, the state the button reads.
        if (canvasVisible)
            f.vm().windowRouter()->handleCanvasWillAppear();
        QCOMPARE(f.vm().isCanvasVisible(), canvasVisible);
        // Cleared so only the button's two notifications are counted, in the order posted.
        f.spy.clear();
        view.handleCanvasButton();
        QCOMPARE(f.spy.names(), expected);
    }

    // Launch: the stored mode comes back when the panel first appears.
    void restoresPersistedMode_data()
    {
        QTest::addColumn<QVariant>("collapsed");
        QTest::addColumn<QVariant>("showChat");
        QTest::addColumn<QString>("storedId"); // "existing", "missing" or empty
        QTest::addColumn<bool>("expectCollapsed");
        QTest::addColumn<bool>("expectSelected");
        QTest::addColumn<bool>("expectChat");
        QTest::newRow("first launch") << QVariant() << QVariant() << QString() << false << false << false;
        QTest::newRow("collapsed with an existing task's chat") << QVariant(true) << QVariant(true) << "existing" << true << true << true;
        QTest::newRow("collapsed, stored task gone") << QVariant(true) << QVariant(true) << "missing" << true << false << false;
        QTest::newRow("collapsed, chat closed") << QVariant(true) << QVariant(false) << "existing" << true << true << false;
        QTest::newRow("expanded keeps the chat closed") << QVariant(false) << QVariant(true) << "existing" << false << true << false;
    }
    void restoresPersistedMode()
    {
        QFETCH(QVariant, collapsed);
        QFETCH(QVariant, showChat);
        QFETCH(QString, storedId);
        QFETCH(bool, expectCollapsed);
        QFETCH(bool, expectSelected);
        QFETCH(bool, expectChat);
        PanelFixture f;
        f.addTask(QStringLiteral("older"));
        TaskData *task = f.addTask(QStringLiteral("stored"));
        f.addTask(QStringLiteral("newest"));
        Settings &s = Settings::instance();
        // Written before makeView, so the first appearance reads them; an invalid QVariant leaves
        // the key unset, as on a first launch.
        if (collapsed.isValid())
            s.setValue(FloatingPanelView::collapsedKey, collapsed);
        if (showChat.isValid())
            s.setValue(FloatingPanelView::showChatKey, showChat);
        // A fresh id that no task has.
        const QString missingId = UuidText::newText();
        if (storedId == QLatin1String("existing"))
            s.setValue(FloatingPanelView::selectedTaskIdKey, UuidText::toText(task->id()));
        else if (storedId == QLatin1String("missing"))
            s.setValue(FloatingPanelView::selectedTaskIdKey, missingId);

        FloatingPanelView &view = f.makeView(true);
        QCOMPARE(view.viewState()->isCollapsed(), expectCollapsed);
        QCOMPARE(view.viewState()->selectedTask(), expectSelected ? task : nullptr);
        QCOMPARE(view.isChatOpen(), expectChat);
        QCOMPARE(view.chatView() != nullptr, expectChat);
        // Expected true exactly when a task was restored and showChat was stored true, even in the
        // expanded row where the chat stays closed.
        QCOMPARE(view.viewState()->hideControlButton(), expectSelected && showChat.toBool());
        QVERIFY(view.viewState()->isAnimating());
        QVERIFY(view.notificationManager());
        // Three observers are registered.
        QCOMPARE(view.notificationManager()->observers().size(), 3);
        if (expectCollapsed)
            QCOMPARE(f.titles(view.visibleTasks()).first(), expectSelected ? QStringLiteral("stored") : QStringLiteral("newest"));
        if (storedId == QLatin1String("missing"))
            QCOMPARE(PanelFixture::storedSelection(), missingId); // kept until the next selection
    }

    // "openChatForTask" for a task that is not listed yet: searched again 0.1, 0.3, 0.7, 1.3
    // and 2.1 s after the first search, then given up.
    void openChatForTaskRetries_data()
    {
        QTest::addColumn<int>("arrivesAtMs");
        QTest::addColumn<int>("opensAtMs"); // -1: never
        // Each row opens the chat at the first retry time at or after the task's arrival.
        QTest::newRow("before the first retry") << 50 << 100;
        QTest::newRow("before the second") << 250 << 300;
        QTest::newRow("before the third") << 600 << 700;
        QTest::newRow("before the fourth") << 1000 << 1300;
        QTest::newRow("before the fifth") << 2000 << 2100;
        QTest::newRow("too late") << 2150 << -1;
    }
    void openChatForTaskRetries()
    {
        QFETCH(int, arrivesAtMs);
        QFETCH(int, opensAtMs);
        PanelFixture f;
        f.addTask(QStringLiteral("listed"));
        FloatingPanelView &view = f.makeView(true);
        const QUuid id = QUuid::createUuid();
        const QString idText = UuidText::toText(id);
        NotificationCenter::defaultCenter().post(WindowsNotifications::openChatForTask, {}, {{QStringLiteral("taskId"), idText}});
        f.clock.runPending(); // the first search runs on the next turn
        // By the first search the size update has been posted once.
        QCOMPARE(f.spy.count(WindowsNotifications::panelSizeShouldUpdate), 1);

        // The arrival time is counted from the first search.
        f.clock.advance(arrivesAtMs);
        auto *task = new TaskData(id, QStringLiteral("arriving"), std::nullopt, std::nullopt, f.clock.now(), false,
                                  std::nullopt, std::nullopt, StreamStatus::Streaming, false);
        f.context()->insert(task);
        f.context()->save();
        // For "too late" the check point is 3000 ms, past the last retry at 2100.
        const int end = opensAtMs < 0 ? 3000 : opensAtMs;
        // One millisecond before the expected opening nothing is selected yet.
        f.clock.advance(end - 1 - arrivesAtMs);
        QCOMPARE(view.viewState()->selectedTask(), nullptr);
        f.clock.advance(1);
        if (opensAtMs < 0) {
            QCOMPARE(view.viewState()->selectedTask(), nullptr);
            QVERIFY(f.logged(QStringLiteral("🔴 Failed to fetch task after 5 attempts - task ID: ") + idText));
            return;
        }
        QCOMPARE(view.viewState()->selectedTask(), task);
        QCOMPARE(PanelFixture::storedSelection(), idText);
        QVERIFY(view.viewState()->isCollapsed());
        // The chat opens 100 ms after the task is selected.
        f.clock.advance(100);
        QVERIFY(view.isChatOpen());
        // A search that finally succeeds logs no failure.
        QVERIFY(!f.logged(QStringLiteral("🔴")));
    }

    void openChatForTaskGivesUpOnText()
    {
        PanelFixture f;
        FloatingPanelView &view = f.makeView(true);
        // Text that is not a task id still goes through all five retries, and the failure is
        // logged at 2100 ms.
        view.openChatForTask(QStringLiteral("not-a-task"));
        f.clock.advance(2099);
        QVERIFY(!f.logged(QStringLiteral("🔴 Failed")));
        f.clock.advance(1);
        QVERIFY(f.logged(QStringLiteral("🔴 Failed to fetch task after 5 attempts - task ID: not-a-task")));
        // Only the give-up line is logged, not a fetch error.
        QVERIFY(!f.logged(QStringLiteral("🔴 Error fetching task")));
        QCOMPARE(view.viewState()->selectedTask(), nullptr);
        // A notification without a text id is ignored.
        f.spy.clear();
        // The id is a QUuid value, not text, so the notification is ignored and no size update is
        // posted.
        NotificationCenter::defaultCenter().post(WindowsNotifications::openChatForTask, {}, {{QStringLiteral("taskId"), QUuid::createUuid()}});
        f.clock.advance(3000);
        QCOMPARE(f.spy.count(WindowsNotifications::panelSizeShouldUpdate), 0);
    }

    // Deleting a task: an answer still streaming into it is stopped first; the selection and
    // chat go when the selected task is deleted.
    void deleteTask_data()
    {
        QTest::addColumn<StreamStatus>("status");
        QTest::addColumn<bool>("selected");
        QTest::newRow("idle, another task selected") << StreamStatus::Idle << false;
        QTest::newRow("completed, selected") << StreamStatus::Completed << true;
        QTest::newRow("failed") << StreamStatus::Failed << false;
        QTest::newRow("streaming") << StreamStatus::Streaming << false;
        QTest::newRow("streaming and selected") << StreamStatus::Streaming << true;
    }
    void deleteTask()
    {
        QFETCH(StreamStatus, status);
        QFETCH(bool, selected);
        PanelFixture f;
        TaskData *other = f.addTask(QStringLiteral("other"));
        TaskData *task = f.addTask(QStringLiteral("doomed"), status);
        const QUuid id = task->id();
        FloatingPanelView &view = f.makeView(true);
        // Either the doomed task or the other one has its chat open when the deletion comes.
        view.viewSummary(selected ? task : other);
        f.clock.advance(1000);
        QVERIFY(view.isChatOpen());

        bool stoppedBeforeDeletion = false;
        // Watches saves that delete task rows and checks whether the doomed task's chat had
        // already stopped streaming by then.
        QObject::connect(f.context(), &ModelContext::didSave, view.viewState(), [&](const ModelChanges &changes) {
            if (!changes.entities.value(TaskData::staticEntityDescription().name).deletedRows.isEmpty()) {
                ChatViewModel *chat = f.vm().chatRoad()->chatViewModels().value(id);
                // A task that was not streaming may have no chat view model, which counts as not
                // stopped.
                stoppedBeforeDeletion = chat && chat->isStreamingStopped();
            }
        });
        view.deleteTask(task);
        const bool streaming = status == StreamStatus::Streaming;
        QCOMPARE(stoppedBeforeDeletion, streaming);
        QCOMPARE(f.logged(QStringLiteral("🛑 [MainViewModel] Stopping streaming for task: doomed")), streaming);
        // No task with that id is left in the store.
        QVERIFY(f.context()->fetch<TaskData>(Predicate::equal(QStringLiteral("id"), id)).isEmpty());
        const QList<Notification> deleted = f.spy.named(WindowsNotifications::taskDeleted);
        QCOMPARE(deleted.size(), 1);
        QCOMPARE(deleted[0].userInfo.value(QStringLiteral("taskId")).toString(), UuidText::toText(id));
        QCOMPARE(f.titles(view.tasks()), QStringList{"other"});
        if (selected) {
            QCOMPARE(view.viewState()->selectedTask(), nullptr);
            // Deleting the selected task clears the selection, its stored id and the stored
            // showChat flag.
            QCOMPARE(PanelFixture::storedSelection(), QString());
            QVERIFY(!PanelFixture::showChatStored());
            QVERIFY(!view.isChatOpen());
        } else {
            QCOMPARE(view.viewState()->selectedTask(), other);
            QCOMPARE(PanelFixture::storedSelection(), UuidText::toText(other->id()));
            QVERIFY(view.isChatOpen());
        }
        // Lets the remaining timed steps run before the fixture goes.
        f.clock.advance(1000);
    }

    // A status change redraws that task's row only: the list is not fetched again and every
    // row stays the same widget.
    void statusChangeKeepsTheRows()
    {
        PanelFixture f;
        QList<TaskData *> tasks;
        for (int i = 0; i < 4; ++i)
            tasks << f.addTask(QStringLiteral("T%1").arg(i));
        FloatingPanelView &view = f.makeView(true);
        const QList<QWidget *> before = view.listRows();
        QCOMPARE(before.size(), 4);
        // The list is newest first, so the last task added heads it.
        QCOMPARE(before.first(), view.listRow(tasks.last())); // newest first
        int refetches = 0;
        // Counts the store's change signals during the status change.
        QObject::connect(f.context(), &ModelContext::storeDidChange, view.viewState(), [&] { ++refetches; });
        tasks[1]->setStreamStatus(StreamStatus::Streaming);
        f.context()->save();
        f.clock.runPending();
        // The change signal did fire, so the rows stayed because they were kept, not because
        // nothing happened.
        QVERIFY(refetches > 0);
        // The same row widgets in the same order.
        QCOMPARE(view.listRows(), before);
        QCOMPARE(f.titles(view.tasks()), (QStringList{"T3", "T2", "T1", "T0"}));
    }

    // A stacked card is coloured by its task's place in the whole list, as that task's list row
    // is: a task added or deleted recolours the cards it moves, so a new card never takes its
    // neighbour's colour and expanding the panel changes no card's colour.
    void stackColoursFollowTheList()
    {
        PanelFixture f;
        ManualAnimationDriver frames;
        // Stored as collapsed before makeView, so the panel opens on the stack.
        Settings::instance().setValue(FloatingPanelView::collapsedKey, true);
        QList<TaskData *> tasks;
        for (int i = 0; i < 4; ++i)
            tasks << f.addTask(QStringLiteral("T%1").arg(i));
        FloatingPanelView &view = f.makeView(true);
        f.clock.runPending();
        QVERIFY(view.viewState()->isCollapsed());
        // Reads each row's gradient index, the colour it takes from its place in the whole list.
        auto colours = [](const QList<QWidget *> &rows) {
            QList<int> out;
            for (QWidget *row : rows)
                out << static_cast<TaskItemView *>(row)->gradientIndex();
            return out;
        };
        QCOMPARE(colours(view.stackRows()), (QList<int>{0, 1, 2}));

        tasks << f.addTask(QStringLiteral("T4"));
        f.clock.runPending();
        QCOMPARE(f.titles(view.visibleTasks()), (QStringList{"T4", "T3", "T2"}));
        // T4 is newest and takes index 0, pushing T3 and T2 to 1 and 2.
        QCOMPARE(colours(view.stackRows()), (QList<int>{0, 1, 2}));

        view.deleteTask(tasks[3]);
        f.clock.runPending();
        QCOMPARE(f.titles(view.visibleTasks()), (QStringList{"T4", "T2", "T1"}));
        // With T3 gone, T2 and T1 move up to indexes 1 and 2.
        QCOMPARE(colours(view.stackRows()), (QList<int>{0, 1, 2}));

        const QList<int> stacked = colours(view.stackRows());
        view.handleCollapseButton(); // expands
        // Runs the clock and the animation frames until the expanding transition has settled.
        settleVirtualTime(f.clock, frames, 1000);
        QVERIFY(!view.viewState()->isCollapsed());
        // The first three rows of the expanded list keep the colours they had in the stack.
        QCOMPARE(colours(view.listRows()).mid(0, 3), stacked);
    }

    // The front card of the collapsed stack hides the cards behind it: within its body the
    // panel draws the same with them as without them, and below it they show. Their titles and
    // "View Summary" used to show through its lower half.
    void stackedCardsHideWhatTheyCover()
    {
        PanelFixture f;
        ManualAnimationDriver frames;
        Settings::instance().setValue(FloatingPanelView::collapsedKey, true);
        for (const char *title : {"Plan the team offsite", "Summarise the quarterly report", "Draft a reply to the review"})
            f.addTask(QString::fromLatin1(title));
        FloatingPanelView &view = f.makeView(true);
        settleVirtualTime(f.clock, frames, 1500);
        const QList<QWidget *> stack = view.stackRows();
        QCOMPARE(stack.size(), 3);
        // The front row's card, whose body the cards behind must not show through.
        const QWidget *frontCard = static_cast<TaskItemView *>(stack.first())->card();
        // Inside its rounded corners; the front card is drawn at full size.
        const QRect body = QRect(frontCard->mapTo(&view, QPoint()), frontCard->size()).adjusted(14, 6, -14, -6);
        const QImage withCardsBehind = view.grab().toImage();
        // Hiding the back rows gives the reference image of the front card alone.
        stack[1]->hide();
        stack[2]->hide();
        const QImage frontAlone = view.grab().toImage();
        int differing = 0;
        int overlapping = 0; // pixels of the body that a card behind lies under
        for (int y = body.top(); y <= body.bottom(); ++y)
            for (int x = body.left(); x <= body.right(); ++x) {
                differing += withCardsBehind.pixel(x, y) != frontAlone.pixel(x, y);
                // Counts body pixels over the second row, so the comparison covers a real overlap.
                overlapping += QRect(stack[1]->mapTo(&view, QPoint()), stack[1]->size()).contains(x, y);
            }
        QVERIFY(overlapping > 1000);
        // Not one pixel of the front card's body changes when the cards behind are removed.
        QCOMPARE(differing, 0);
        // Below the front card the cards behind still show.
        int shownBelow = 0;
        // A band 10 to 20 px below the front card's body, where the cards behind must show.
        for (int y = body.bottom() + 10; y <= body.bottom() + 20; ++y)
            for (int x = body.left(); x <= body.right(); ++x)
                shownBelow += withCardsBehind.pixel(x, y) != frontAlone.pixel(x, y);
        QVERIFY2(shownBelow > 1000, qPrintable(QString::number(shownBelow)));
    }

    // The stacked cards are tints over the panel, and the panel's window lies over whatever is
    // behind it: where a card is drawn, the front one and those peeking out below it (faded),
    // the panel is opaque, so nothing behind the window shows through a card.
    void stackedCardsAreOpaque()
    {
        PanelFixture f;
        ManualAnimationDriver frames;
        Settings::instance().setValue(FloatingPanelView::collapsedKey, true);
        for (const char *title : {"Plan the team offsite", "Summarise the quarterly report"})
            f.addTask(QString::fromLatin1(title));
        FloatingPanelView &view = f.makeView(true);
        settleVirtualTime(f.clock, frames, 1500);
        const QList<QWidget *> stack = view.stackRows();
        QCOMPARE(stack.size(), 2);
        // Each card's body where it is drawn (scaled about its row's centre), inside its corners.
        auto drawnBody = [&](QWidget *row) {
            // The second card is drawn at 0.9, the scale stackPlacement gives the second of two.
            const qreal s = row == stack.first() ? 1.0 : 0.9;
            const QWidget *card = static_cast<TaskItemView *>(row)->card();
            const QRectF body(card->mapTo(&view, QPoint()), card->size());
            const QPointF c = QRectF(row->mapTo(&view, QPoint()), row->size()).center();
            // Scales the card's rectangle about its row's centre, then insets it 16 px at the
            // sides and 4 px at the top and bottom to stay inside the corners.
            return QRectF(c + (body.topLeft() - c) * s, body.size() * s).toRect().adjusted(16, 4, -16, -4);
        };
        const QRect front = drawnBody(stack.first());
        const QRect behind = drawnBody(stack.last());
        QVERIFY2(behind.bottom() > front.bottom() + 8, "no card peeks out below the front one");
        const QImage shown = view.grab().toImage();
        auto seeThrough = [&](const QRect &area) {
            int count = 0;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    count += qAlpha(shown.pixel(x, y)) < 255;
            return count;
        };
        QCOMPARE(seeThrough(front), 0);
        // From 4 px below the front body to the back card's bottom right: the part of that card
        // that peeks out below.
        QCOMPARE(seeThrough(QRect(QPoint(behind.left(), front.bottom() + 4), behind.bottomRight())), 0);
    }

    // A hovered row of the expanded list grows by its lift and is drawn whole, the last one too:
    // nothing between it and the list's viewport cuts the grown card.
    void hoveredLastRowIsDrawnWhole()
    {
        PanelFixture f;
        ManualAnimationDriver frames;
        for (int i = 0; i < 3; ++i)
            f.addTask(QStringLiteral("T%1").arg(i));
        FloatingPanelView &view = f.makeView(true);
        settleVirtualTime(f.clock, frames, 1500);
        QVERIFY(!view.viewState()->isCollapsed());
        auto *row = static_cast<TaskItemView *>(view.listRows().last());
        QHoverEvent enter(QEvent::HoverEnter, QPointF(10, 10), QPointF(10, 10), QPointF(-1, -1));
        QCoreApplication::sendEvent(row, &enter);
        settleVirtualTime(f.clock, frames, 1000);
        QVERIFY(row->isHovering());
        // Where the card is drawn, each widget scaled about its centre by its effects.
        QWidget *card = row->card();
        QRectF drawn(QPointF(0, 0), card->size());
        // The viewport of the panel's scroll area, where the walk up the parents stops.
        QWidget *viewport = view.findChild<QScrollArea *>()->viewport();
        qreal grown = 1.0;
        for (QWidget *w = card; w != viewport; w = w->parentWidget()) {
            // Each widget clips what it draws of its children to itself; its own effect then
            // draws it, grown, into its parent.
            QVERIFY2(QRectF(w->rect()).adjusted(-0.01, -0.01, 0.01, 0.01).contains(drawn),
                     qPrintable(QStringLiteral("cut by %1").arg(QString::fromLatin1(w->metaObject()->className()))));
            // Only widgets with a ScaleEffect change the drawn size, each about its own centre.
            if (auto *effect = qobject_cast<ScaleEffect *>(w->graphicsEffect())) {
                const QPointF c = QRectF(w->rect()).center();
                drawn = QRectF(c + (drawn.topLeft() - c) * effect->scale(), drawn.size() * effect->scale());
                grown *= effect->scale();
            }
            // Moves the rectangle into the parent's coordinates for the next check.
            drawn.translate(w->pos());
        }
        QVERIFY(QRectF(viewport->rect()).contains(drawn));
        // Only the hover lift scales on the way up: the product is 1.03.
        QCOMPARE(grown, 1.03);
    }

    void collapseButton_data()
    {
        QTest::addColumn<bool>("collapsed");
        QTest::addColumn<bool>("chatOpen");
        QTest::addColumn<QString>("image");
        QTest::addColumn<QString>("event");
        QTest::addColumn<bool>("collapsedAfter");
        QTest::newRow("expanded list collapses") << false << false << "btn_collapse" << "collapse_panel" << true;
        QTest::newRow("stack expands") << true << false << "btn_expand" << "expand_panel" << false;
        QTest::newRow("chat closes, stack stays") << true << true << "btn_collapse" << "close_chat" << true;
    }
    void collapseButton()
    {
        QFETCH(bool, collapsed);
        QFETCH(bool, chatOpen);
        QFETCH(QString, image);
        QFETCH(QString, event);
        QFETCH(bool, collapsedAfter);
        PanelFixture f;
        TaskData *task = f.addTask(QStringLiteral("task"));
        FloatingPanelView &view = f.makeView(true);
        // With a task and the panel expanded, the button starts as the collapse image.
        QCOMPARE(view.collapseButtonImage(), QStringLiteral("btn_collapse"));
        // Opening a chat also collapses the panel; without a chat the panel is collapsed or left
        // expanded as the row asks.
        if (chatOpen)
            view.viewSummary(task);
        else if (collapsed)
            view.toggleCollapsed();
        f.clock.advance(1000);
        QCOMPARE(view.isChatOpen(), chatOpen);
        QCOMPARE(view.collapseButtonImage(), image);
        // Cleared so only the button's own usage event is left.
        f.coordinator.analytics.clear();

        view.handleCollapseButton();
        f.clock.advance(1000);
        // The header shows one right-hand button, the new one: the one it replaces leaves at once.
        int shownButtons = 0;
        // Counted by object name, so a leaving button that is still visible would make two.
        for (QWidget *button : view.findChildren<QWidget *>(QStringLiteral("FloatingPanelCollapseButton")))
            shownButtons += button->isVisibleTo(&view);
        QCOMPARE(shownButtons, 1);
        QCOMPARE(f.usageButtons(), QStringList{event});
        QCOMPARE(view.viewState()->isCollapsed(), collapsedAfter);
        // The new collapsed state is also stored in Settings.
        QCOMPARE(Settings::instance().boolValue(FloatingPanelView::collapsedKey), collapsedAfter);
        QVERIFY(!view.isChatOpen());
        QCOMPARE(view.viewState()->selectedTask(), chatOpen ? task : nullptr); // closing the chat keeps the selection
    }

    void noCollapseButtonWithoutTasks()
    {
        PanelFixture f;
        FloatingPanelView &view = f.makeView(true);
        QCOMPARE(view.collapseButtonImage(), QString());
        QVERIFY(view.emptyStateCard());
        QVERIFY(!view.findChild<QWidget *>(QStringLiteral("FloatingPanelCollapseButton")));
        // 400, the panelHeight for no tasks.
        QCOMPARE(view.panelHeight(), 400.0);
        QPointer<QWidget> card = view.emptyStateCard();
        f.addTask(QStringLiteral("first"));
        // Adding a task swaps the empty card for the list without rebuilding the view.
        QCOMPARE(view.collapseButtonImage(), QStringLiteral("btn_collapse"));
        QVERIFY(!view.emptyStateCard());
        QVERIFY(!card || !card->isVisibleTo(&view)); // off the screen now, deleted later
        // 158, the panelHeight for one task.
        QCOMPARE(view.panelHeight(), 158.0);
    }

    // Opening a chat from the list: selected at once, collapsed, the chat open 0.2 s later;
    // another task's open chat closes first and the new one opens 0.4 s after the tap.
    void viewSummaryOpensTheChat()
    {
        PanelFixture f;
        TaskData *first = f.addTask(QStringLiteral("first"));
        TaskData *second = f.addTask(QStringLiteral("second"));
        FloatingPanelView &view = f.makeView(true);
        view.viewSummary(first);
        QCOMPARE(view.viewState()->selectedTask(), first);
        QVERIFY(view.viewState()->isCollapsed());
        QVERIFY(!view.isChatOpen());
        f.clock.advance(199);
        QVERIFY(!view.isChatOpen());
        f.clock.advance(1);
        // The chat opens exactly 200 ms after the tap.
        QVERIFY(view.isChatOpen());
        QVERIFY(view.chatView());
        QVERIFY(view.viewState()->hideControlButton());
        QCOMPARE(f.titles(view.visibleTasks()), (QStringList{"first", "second"}));
        QCOMPARE(f.usageButtons(), QStringList{"view_summary"});
        // panel_collapsed is false because the tap came from the expanded list.
        QCOMPARE(f.coordinator.analytics.lastProperties(QStringLiteral("button_tap")).value(QStringLiteral("panel_collapsed")), QVariant(false));

        // A second task while the first one's chat is open: the selection moves at once and the
        // chat closes.
        view.viewSummary(second);
        QCOMPARE(view.viewState()->selectedTask(), second);
        QVERIFY(!view.isChatOpen());
        f.clock.advance(150);
        // The control button is shown again while one chat has closed and the next has not opened.
        QVERIFY(view.viewState()->hideControlButton() == false);
        f.clock.advance(249);
        QVERIFY(!view.isChatOpen());
        f.clock.advance(1);
        // The new chat opens 400 ms after the second tap.
        QVERIFY(view.isChatOpen());
        QCOMPARE(PanelFixture::storedSelection(), UuidText::toText(second->id()));
    }

    // A tap on a stacked card expands the panel without selecting that card's task; when a chat
    // was open it closes and the selection is cleared.
    void tapOnStackedCardExpands()
    {
        PanelFixture f;
        TaskData *first = f.addTask(QStringLiteral("first"));
        TaskData *second = f.addTask(QStringLiteral("second"));
        FloatingPanelView &view = f.makeView(true);
        // From the expanded list a tap opens the task's chat and collapses the panel, leaving a
        // stack of two.
        view.handleTaskTap(first);
        f.clock.advance(1000);
        QVERIFY(view.isChatOpen());
        QCOMPARE(view.stackRows().size(), 2);
        f.coordinator.analytics.clear();
        f.spy.clear();

        view.handleTaskTap(second);
        QCOMPARE(f.usageButtons(), QStringList{"select_task"});
        // panel_collapsed is true because this tap came from the stack.
        QCOMPARE(f.coordinator.analytics.lastProperties(QStringLiteral("button_tap")).value(QStringLiteral("panel_collapsed")), QVariant(true));
        QVERIFY(!view.viewState()->isCollapsed());
        f.clock.advance(1000);
        QCOMPARE(view.viewState()->selectedTask(), nullptr);
        QCOMPARE(PanelFixture::storedSelection(), QString());
        QVERIFY(!PanelFixture::showChatStored());
        QVERIFY(!view.chatView());
        QVERIFY(view.stackRows().isEmpty());
        // At least two size updates are posted while the chat closes and the panel expands.
        QVERIFY(f.spy.count(WindowsNotifications::panelSizeShouldUpdate) >= 2);
    }

    void closeChatTimings()
    {
        PanelFixture f;
        FloatingPanelView &view = f.makeView(true);
        int completions = 0;
        view.closeChat([&] { ++completions; });
        QVERIFY(view.viewState()->chatExitingAnimation());
        f.clock.advance(150);
        // The exiting flag is cleared after 150 ms.
        QVERIFY(!view.viewState()->chatExitingAnimation());
        QCOMPARE(completions, 0);
        f.clock.advance(50);
        // The completion runs at 200 ms.
        QCOMPARE(completions, 1);
        f.spy.clear();
        f.clock.advance(199);
        QCOMPARE(f.spy.count(WindowsNotifications::panelSizeShouldUpdate), 0);
        f.clock.advance(1);
        // The size update comes 200 ms after the completion, at 400 ms.
        QCOMPARE(f.spy.count(WindowsNotifications::panelSizeShouldUpdate), 1);
    }

    void appearanceNotifications()
    {
        PanelFixture f;
        f.addTask(QStringLiteral("task"));
        FloatingPanelView &view = f.makeView(true);
        NotificationCenter &nc = NotificationCenter::defaultCenter();
        nc.post(WindowsNotifications::PanelViewDidDisappear);
        // DidDisappear stops the view's animation.
        QVERIFY(!view.viewState()->isAnimating());
        // Changed while the panel is away, so the next WillAppear reads it and shows the stack.
        Settings::instance().setValue(FloatingPanelView::collapsedKey, true);
        nc.post(WindowsNotifications::PanelViewWillAppear);
        QVERIFY(view.viewState()->isAnimating());
        QVERIFY(view.viewState()->isCollapsed());
        QCOMPARE(view.stackRows().size(), 1);
        // The stack's height follows the cards: one card is 100 high.
        QCOMPARE(view.collapsedListHeight(), 100.0);
        // 148 in all: the 100-high stack plus 8, 8 and 32 for the other parts.
        QCOMPARE(view.sizeHint().height(), 8 + 100 + 8 + 32);
    }
};

TAVO_TEST_MAIN(TestFloatingPanel)
#include "tst_floating_panel.moc"
