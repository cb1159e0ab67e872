#include "FakeScheduler.h"
#include "ManualAnimationDriver.h"
#include "ModelTestSupport.h"
#include "NotificationSpy.h"
#include "TestMain.h"
#include "Platform/SpringEasing.h"
#include "Platform/UuidText.h"
#include "model/TaskData.h"
#include "windows/Notifications.h"
#include "windows/PanelLayoutMotion.h"
#include "windows/PanelTaskRows.h"
#include "windows/PanelTaskStore.h"

#include <QMouseEvent>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QWidget>

namespace {
using Params = PanelLayoutMotion::Params;
using Row = PanelLayoutMotion::Row;

bool same(const Params &a, const Params &b)
{
    if (!qFuzzyCompare(1 + a.listHeight, 1 + b.listHeight) || !qFuzzyCompare(1 + a.backdropHeight, 1 + b.backdropHeight)
        || a.rows.keys() != b.rows.keys())
        return false;
    for (auto it = a.rows.cbegin(); it != a.rows.cend(); ++it) {
        const Row other = b.rows.value(it.key());
        if (!qFuzzyCompare(1 + it->offset, 1 + other.offset) || !qFuzzyCompare(it->scale, other.scale)
            || !qFuzzyCompare(1 + it->opacity, 1 + other.opacity))
            return false;
    }
    return true;
}
}

void send(QWidget *target, QEvent::Type type, Qt::MouseButtons buttons = Qt::NoButton)
{
    const QPointF at(5, 5);
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, target->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

// The floating panel's parts that have behaviour of their own: the layout in motion, the
// panel's tasks in the store and the rows of its list.
class TestPanelParts : public QObject {
    Q_OBJECT
    QWidget m_stayed, m_arrived, m_left; // row keys only

private Q_SLOTS:
    // Between two layouts: every number moves linearly; a row that arrives starts at rest, a
    // row that left is dropped.
    void layoutBetween()
    {
        Params from{100, 20, {{&m_stayed, Row{10, 0.9, 0.5}}, {&m_left, Row{4, 0.8, 0.2}}}};
        Params to{300, 60, {{&m_stayed, Row{30, 0.7, 1.0}}, {&m_arrived, Row{8, 0.5, 0.0}}}};
        QVERIFY(same(PanelLayoutMotion::between(from, to, 0.0), Params{100, 20, {{&m_stayed, Row{10, 0.9, 0.5}}, {&m_arrived, Row{}}}}));
        QVERIFY(same(PanelLayoutMotion::between(from, to, 0.5),
                     Params{200, 40, {{&m_stayed, Row{20, 0.8, 0.75}}, {&m_arrived, Row{4, 0.75, 0.5}}}}));
        QVERIFY(same(PanelLayoutMotion::between(from, to, 1.0), to));
    }

    // Without a spring the layout is the target at once; with one it starts where it is and
    // arrives when the spring settles; a new target mid-way takes over from where it is.
    void layoutMoves()
    {
        ManualAnimationDriver frames;
        int changes = 0;
        PanelLayoutMotion motion([&] { ++changes; });
        const Params start{100, 20, {{&m_stayed, Row{0, 1, 1}}}};
        motion.moveTo(start, nullptr);
        QVERIFY(same(motion.current(), start));
        QCOMPARE(changes, 1);

        const Spring spring{0.3, 0.8};
        const Params target{300, 60, {{&m_stayed, Row{12, 0.9, 0.9}}}};
        motion.moveTo(target, &spring);
        frames.advanceBy(50);
        const Params midway = motion.current();
        QVERIFY(midway.listHeight > 100 && midway.listHeight < 300);
        QVERIFY(changes > 1);

        const Params back{100, 20, {{&m_stayed, Row{0, 1, 1}}}};
        motion.moveTo(back, &spring);
        QVERIFY(same(motion.current(), midway)); // no jump
        frames.advanceBy(16);
        QVERIFY(motion.current().listHeight < midway.listHeight);
        frames.advanceBy(spring.settleMs() + 100);
        QVERIFY(same(motion.current(), back));
    }

    // The store's side: a new task is saved and counted, found by its id text while listed
    // and from the store; a deletion removes it and says so.
    void tasksInTheStore()
    {
        FakeScheduler clock;
        NotificationSpy spy;
        std::unique_ptr<ModelContainer> store = makeMemoryStore();
        ModelContext context(store.get());
        PanelTaskStore tasks(&context, nullptr);
        QSignalSpy changed(&tasks, &PanelTaskStore::tasksChanged);

        TaskData *first = tasks.createTask();
        QVERIFY(first);
        QCOMPARE(first->title(), QStringLiteral("New Task 1"));
        QVERIFY(!first->hasChanges());
        clock.runPending();
        QVERIFY(changed.count() > 0);
        QCOMPARE(tasks.tasks(), QList<TaskData *>{first});
        const QString id = UuidText::toText(first->id());
        QCOMPARE(tasks.listedTask(id), first);
        QCOMPARE(tasks.listedTask(id.toLower()), nullptr); // only the upper-case text names it
        QCOMPARE(tasks.storedTask(id, 1), first);
        QCOMPARE(tasks.storedTask(QStringLiteral("not-a-task"), 1), nullptr);
        QCOMPARE(tasks.storedTask(UuidText::toText(QUuid::createUuid()), 1), nullptr);
        QCOMPARE(spy.named(WindowsNotifications::taskCreated).size(), 1);

        QVERIFY(tasks.deleteTask(first));
        QVERIFY(context.fetch<TaskData>({}).isEmpty());
        const QList<Notification> deleted = spy.named(WindowsNotifications::taskDeleted);
        QCOMPARE(deleted.size(), 1);
        QCOMPARE(deleted[0].userInfo.value(QStringLiteral("taskId")).toString(), id);

    }

    // The list keeps a task's row while its task and colour stay, drops the rows of tasks that
    // went, and builds a row again when its colour changes; a tap runs on the next turn, a drag
    // over the expanded list marks it scrolling until the release.
    void rowsFollowTheList()
    {
        FakeScheduler clock;
        std::unique_ptr<ModelContainer> store = makeMemoryStore();
        ModelContext context(store.get());
        PanelTaskStore tasks(&context, nullptr);
        TaskData *a = tasks.createTask();
        TaskData *b = tasks.createTask();
        TaskData *c = tasks.createTask();
        QWidget list;
        auto *layout = new QVBoxLayout(&list);
        layout->addStretch(1);
        QWidget stack;
        QWidget viewport;
        QList<TaskData *> tapped;
        QList<bool> scrolling;
        bool collapsed = false;
        PanelTaskRows::Actions actions;
        actions.deleteTask = [](TaskData *) {};
        actions.viewSummary = [](TaskData *) {};
        actions.tap = [&](TaskData *task) { tapped.append(task); };
        actions.setScrolling = [&](bool on) { scrolling.append(on); };
        actions.isCollapsed = [&] { return collapsed; };
        PanelTaskRows rows(&context, actions, layout, &stack);
        rows.watchDrags(&viewport);

        rows.syncList({a, b, c}, false);
        QWidget *rowA = rows.listRow(a);
        QWidget *rowB = rows.listRow(b);
        QVERIFY(rowA && rowB && rows.listRow(c));
        QCOMPARE(rows.listRows(), (QList<QWidget *>{rowA, rowB, rows.listRow(c)}));
        rows.syncList({a, b}, false);
        QCOMPARE(rows.listRows(), (QList<QWidget *>{rowA, rowB}));
        QCOMPARE(rows.listRow(c), nullptr);
        rows.syncList({b, a}, false); // each takes the other's colour
        QVERIFY(rows.listRow(a) != rowA && rows.listRow(b) != rowB);
        QCOMPARE(rows.listRows(), (QList<QWidget *>{rows.listRow(b), rows.listRow(a)}));

        rows.syncStack({b, a}, {b, a});
        QCOMPARE(rows.stackRows().size(), 2);
        QCOMPARE(rows.stackRows().first()->parentWidget(), &stack);

        QWidget *row = rows.listRow(a);
        send(row, QEvent::MouseButtonPress, Qt::LeftButton);
        send(row, QEvent::MouseButtonRelease);
        QVERIFY(tapped.isEmpty());
        clock.runPending();
        QCOMPARE(tapped, QList<TaskData *>{a});

        scrolling.clear();
        send(&viewport, QEvent::MouseButtonPress, Qt::LeftButton);
        send(&viewport, QEvent::MouseMove, Qt::LeftButton);
        send(&viewport, QEvent::MouseButtonRelease);
        QCOMPARE(scrolling, (QList<bool>{true, false}));
        collapsed = true;
        scrolling.clear();
        send(&viewport, QEvent::MouseMove, Qt::LeftButton);
        QVERIFY(scrolling.isEmpty());
    }
};

TAVO_TEST_MAIN(TestPanelParts)
#include "tst_panel_parts.moc"
