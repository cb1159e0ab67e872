/*
 * Tests the model store end to end: predicates turned into SQL, fetches that merge saved rows with
 * unsaved edits, relationship ends kept in sync, delete rules, failed saves, save announcements,
 * autosave, other contexts' saves reaching loaded objects and live queries, worker-thread
 * contexts, and rows kept alive by holds. The helpers in the anonymous namespace build tasks,
 * categories and apps with fixed times, so sort orders can be predicted. Most tests change rows
 * through one context, save, and then open a second ModelContext on the same store to read back
 * what was written. FakeScheduler's runPending runs the work the store defers to a later turn,
 * such as autosaves, query refreshes and letting go of rows. Each test that uses a store builds
 * its own, so no test depends on another.
 */
#include "FakeScheduler.h"
#include "Platform/Store/FetchedResults.h"
#include "Platform/Store/ModelHold.h"
#include "Platform/Store/PredicateSql.h"
#include "ModelTestSupport.h"
#include "TestMain.h"
#include "model/AppIconData.h"
#include "model/CategoryData.h"
#include "model/ChatMessageData.h"
#include "model/TaskData.h"
#include "model/TranscriptData.h"

#include <QPointer>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

// Declared so that QTest::addColumn<Predicate> and QFETCH can carry Predicate values through the
// data-driven rows below.
Q_DECLARE_METATYPE(Predicate)

namespace {

// Each call gets a fresh id. The default creation time is the same for every task, so tests that
// sort by createdAt pass their own times. The object belongs to no context until it is inserted or
// linked to a row that is in one.
TaskData *newTask(const QString &title, const QDateTime &createdAt = QDateTime(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC))
{
    return new TaskData(QUuid::createUuid(), title, std::nullopt, std::nullopt, createdAt, false, std::nullopt, std::nullopt,
                        StreamStatus::Idle, false);
}

// The fixed instant that insertFourTasks and the fetch tests count their offsets from, so the
// expected orders can be worked out by hand.
QDateTime fourTasksStart()
{
    return QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC);
}

// "Task 0" to "Task 3", a minute apart from fourTasksStart(), inserted and not yet saved.
QList<TaskData *> insertFourTasks(ModelContext *ctx)
{
    QList<TaskData *> tasks;
    for (int i = 0; i < 4; ++i) {
        // Task i is created at the start plus i*60 seconds; for example, Task 2 is at 10:02.
        // Oldest-first order is therefore index order.
        tasks << newTask(QStringLiteral("Task %1").arg(i), fourTasksStart().addSecs(i * 60));
        ctx->insert(tasks.last());
    }
    return tasks;
}

CategoryData *newCategory(const QString &title)
{
    // Like newTask, each call gets a fresh id, and every category gets the same creation time.
    return new CategoryData(QUuid::createUuid(), title, QDateTime(QDate(2026, 1, 1), QTime(8, 0), Qt::UTC), 10, 20);
}

AppIconData *newApp(const QString &name, const QUuid &id = QUuid::createUuid())
{
    // The id can be passed in so that two apps share one. The failed-save test does this to break
    // the unique id on purpose.
    return new AppIconData(id, name, QStringLiteral("#000000"), QStringLiteral("x_logo"), std::nullopt);
}

} // namespace

// Each private slot is a QtTest case. A slot with a _data twin runs once for each row added there.
class StoreTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // What SQL can say is said there; the rest clears `complete`, so the rows read are tested
    // against the whole predicate in memory. An Or with any part SQL cannot say is left out whole.
    void predicateSqlSaysWhatItCan_data()
    {
        QTest::addColumn<Predicate>("predicate");
        QTest::addColumn<QString>("condition"); // empty: none
        // How many values the condition pushed into the bound list, one for each "?" placeholder.
        QTest::addColumn<int>("binds");
        // Whether the SQL covers the whole predicate, so that no in-memory check is needed.
        QTest::addColumn<bool>("complete");
        const QString title = QStringLiteral("title");
        const Predicate named = Predicate::equal(title, QStringLiteral("A"));
        const Predicate search = Predicate::containsText(title, QStringLiteral("a"));
        // A plain equality is said in full, with its value bound rather than written into the
        // text.
        QTest::newRow("equal") << named << QStringLiteral("\"title\" = ?") << 1 << true;
        QTest::newRow("is null") << Predicate::isNull(title) << QStringLiteral("\"title\" IS NULL") << 0 << true;
        // SQL "<>" is never true for NULL, so the condition adds IS NULL OR to keep rows with no
        // title. Those rows do differ from "A".
        QTest::newRow("not equal keeps nulls") << Predicate::notEqual(title, QStringLiteral("A"))
                                               << QStringLiteral("\"title\" IS NULL OR \"title\" <> ?") << 1 << true;
        // An empty IN list becomes "0", a condition false for every row. It is exact, so nothing
        // is bound and it stays complete.
        QTest::newRow("in nothing") << Predicate::in(title, {}) << QStringLiteral("0") << 0 << true;
        // Text search has no SQL form here: there is no condition and the flag is cleared, so rows
        // are filtered in memory.
        QTest::newRow("text search") << search << QString() << 0 << false;
        // Only the equality half is kept, in parentheses. Narrowing by one conjunct can only drop
        // rows the whole And would drop too.
        QTest::newRow("and: the part SQL can say") << (named && search) << QStringLiteral("(\"title\" = ?)") << 1 << false;
        // Keeping only the sayable side of an Or would lose rows that match only the other side,
        // so nothing is said at all.
        QTest::newRow("or: all or nothing") << (named || search) << QString() << 0 << false;
        // Not is left wholly to memory, even though its operand on its own could be said.
        QTest::newRow("not") << !named << QString() << 0 << false;
    }
    void predicateSqlSaysWhatItCan()
    {
        QFETCH(Predicate, predicate);
        QFETCH(QString, condition);
        QFETCH(int, binds);
        QFETCH(bool, complete);
        QVariantList bound;
        bool said = true;
        // The flag starts true and the call clears it when it leaves part of the predicate unsaid.
        // An empty optional means no condition; value_or maps it to the empty string the row uses
        // for "none".
        const std::optional<QString> sql = PredicateSql::condition(*predicate.node(), TaskData::staticEntityDescription(), {}, bound, said);
        QCOMPARE(sql.value_or(QString()), condition);
        QCOMPARE(bound.size(), binds);
        QCOMPARE(said, complete);
    }

    void savedModelsAreFoundByOtherContextsWithOneObjectPerRow()
    {
        auto store = makeMemoryStore();
        ModelContext *main = store->mainContext();
        TaskData *task = newTask(QStringLiteral("Plan the trip"));
        // Before a save the id is temporary. The save at the next steps gives it a permanent row
        // id, which other contexts can look up.
        QVERIFY(task->persistentModelID().isTemporary());
        main->insert(task);
        // A pending insert is matched by the context's own fetch before anything is written.
        QCOMPARE(main->fetch<TaskData>(), QList<TaskData *>{task}); // a pending insert is seen
        main->save();
        QVERIFY(!task->persistentModelID().isTemporary());

        ModelContext other(store.get());
        const QList<TaskData *> found = other.fetch<TaskData>(Predicate::equal(QStringLiteral("id"), task->id()));
        QCOMPARE(found.size(), 1);
        // Another context reads the row into its own object; the two contexts never share one.
        QVERIFY(found.first() != task);
        QCOMPARE(found.first()->persistentModelID(), task->persistentModelID());
        QCOMPARE(found.first()->title(), QStringLiteral("Plan the trip"));
        // The stored flag comes back as an engaged optional holding false, not as an empty
        // optional.
        QCOMPARE(found.first()->miniAppEnabled(), std::optional<bool>(false));
        QCOMPARE(found.first()->createdAt(), task->createdAt());
        // The identity map: one object per row, whichever way it is reached.
        QCOMPARE(other.fetch<TaskData>().first(), found.first());
        QCOMPARE(other.model<TaskData>(task->persistentModelID()), found.first());
        // Looking up a task's id as a category gives null, so model<T> checks the entity type and
        // does not just cast.
        QCOMPARE(other.model<CategoryData>(task->persistentModelID()), nullptr);
    }

    void fetchReadingOnlyNewRowsAnswersAsAFullFetch()
    {
        // Rows this context has are not read again, yet the answer is a full fetch's: rows
        // added, edited and removed by another context, unsaved edits here, order and limit.
        auto store = makeMemoryStore();
        ModelContext *ctx = store->mainContext();
        const QDateTime t0 = fourTasksStart();
        const QList<TaskData *> tasks = insertFourTasks(ctx);
        ctx->save();
        {
            ModelContext other(store.get());
            // Sorted oldest first, so theirs[i] is the row saved as tasks[i].
            const QList<TaskData *> theirs = other.fetch<TaskData>({}, {{QStringLiteral("createdAt"), true}});
            theirs[1]->setTitle(QStringLiteral("Renamed"));
            theirs[1]->setCreatedAt(t0.addSecs(3600));
            other.remove(theirs[2]);
            // A row this context has never read, which the readsOnlyNewRows fetch must still pick
            // up.
            other.insert(newTask(QStringLiteral("Elsewhere"), t0.addSecs(30)));
            other.save();
        }
        ctx->insert(newTask(QStringLiteral("Pending"), t0.addSecs(90)));
        // Unsaved here: Task 0 moves from 10:00 to 10:02. Only the in-memory merge can place it
        // there.
        tasks[0]->setCreatedAt(t0.addSecs(120));

        auto fetchBothWays = [&](const Predicate &predicate, int limit) {
            FetchDescriptor d = FetchDescriptor::of<TaskData>(predicate, {{QStringLiteral("createdAt"), false}}, limit);
            // With this flag set, rows the context already holds are not read again; only rows it
            // lacks are loaded.
            d.readsOnlyNewRows = true;
            const QList<PersistentModel *> onlyNew = ctx->fetch(d); // first, so the new row is read here
            d.readsOnlyNewRows = false;
            return std::make_pair(onlyNew, ctx->fetch(d));
        };
        // A limit of 0 means no limit: all five rows come back.
        const auto [all, allFull] = fetchBothWays({}, 0);
        QCOMPARE(all, allFull);
        QStringList titles;
        for (PersistentModel *m : all)
            titles << static_cast<TaskData *>(m)->title();
        // Newest first: Renamed at 11:00, Task 3 at 10:03, Task 0 at 10:02 (unsaved edit), Pending
        // at 10:01:30 (unsaved insert), Elsewhere at 10:00:30. Task 2 is gone because the other
        // context deleted it.
        QCOMPARE(titles, (QStringList{"Renamed", "Task 3", "Task 0", "Pending", "Elsewhere"}));
        // The renamed row is still ctx's own tasks[1]: the other context's save updated the
        // existing object in place.
        QCOMPARE(all.first(), tasks[1]);
        // With limit 2 this is Renamed and Task 3; the limit is applied after merging in the
        // unsaved rows.
        const auto [firstTwo, firstTwoFull] = fetchBothWays({}, 2);
        QCOMPARE(firstTwo, firstTwoFull);
        QCOMPARE(firstTwo.size(), 2);
        const auto [named, namedFull] = fetchBothWays(Predicate::equal(QStringLiteral("title"), QStringLiteral("Task 3")), 0);
        QCOMPARE(named, namedFull);
        QCOMPARE(named, QList<PersistentModel *>{tasks[3]});
    }

    void fetchFiltersSortsAndLimitsOverSavedAndPendingChanges()
    {
        auto store = makeMemoryStore();
        ModelContext *ctx = store->mainContext();
        const QDateTime t0 = fourTasksStart();
        const QList<TaskData *> tasks = insertFourTasks(ctx);
        tasks[1]->setStreamStatus(StreamStatus::Streaming);
        ctx->save();

        const QList<SortDescriptor> newestFirst{{QStringLiteral("createdAt"), false}};
        // Saved times run from 10:00 to 10:03, so the two newest are Task 3 and Task 2.
        QCOMPARE(ctx->fetch<TaskData>({}, newestFirst, 2), (QList<TaskData *>{tasks[3], tasks[2]}));
        // The stream status is matched by its stored text form, "streaming", not by the enum
        // value.
        QCOMPARE(ctx->fetch<TaskData>(Predicate::equal(QStringLiteral("streamStatus"), QStringLiteral("streaming"))), QList<TaskData *>{tasks[1]});
        // Before 10:01:30 are Task 0 (10:00) and Task 1 (10:01); with newest first, Task 1 comes
        // first.
        QCOMPARE(ctx->fetch<TaskData>(Predicate::compare(QStringLiteral("createdAt"), Predicate::Op::Less, t0.addSecs(90)), newestFirst),
                 (QList<TaskData *>{tasks[1], tasks[0]}));

        // Unsaved edits decide: a pending delete is gone, an edited row matches by its new value,
        // a pending insert sorts in, and the limit applies to the merged result.
        ctx->remove(tasks[3]);
        tasks[0]->setCreatedAt(t0.addSecs(3600));
        tasks[2]->setStreamStatus(StreamStatus::Streaming);
        TaskData *fresh = newTask(QStringLiteral("Fresh"), t0.addSecs(1800));
        ctx->insert(fresh);
        // Task 0 now sorts at 11:00 and Fresh at 10:30, ahead of the saved 10:02 row. Task 3 no
        // longer counts.
        QCOMPARE(ctx->fetch<TaskData>({}, newestFirst, 2), (QList<TaskData *>{tasks[0], fresh}));
        QCOMPARE(ctx->fetch<TaskData>(Predicate::equal(QStringLiteral("streamStatus"), QStringLiteral("streaming")), newestFirst),
                 (QList<TaskData *>{tasks[2], tasks[1]}));
        QVERIFY(!ctx->fetch<TaskData>().contains(tasks[3]));
        // The removed object still exists and reports itself deleted until the save.
        QVERIFY(tasks[3]->isDeleted());
        ctx->save();
        ModelContext other(store.get());
        // Four saved rows, minus Task 3, plus Fresh, gives four again.
        QCOMPARE(other.fetch<TaskData>().size(), 4);
    }

    void relationshipSettersKeepBothEndsInSync()
    {
        auto store = makeMemoryStore();
        ModelContext *ctx = store->mainContext();
        CategoryData *work = newCategory(QStringLiteral("Work"));
        CategoryData *home = newCategory(QStringLiteral("Home"));
        ctx->insert(work);
        ctx->insert(home);
        TaskData *task = newTask(QStringLiteral("Report"));
        QVERIFY(task->chatMessages().isEmpty());
        QVERIFY(task->apps().isEmpty());
        QCOMPARE(task->category(), nullptr);

        // The spy watches the category end, to show that setting the task's end also announces the
        // change there.
        QSignalSpy workTasks(work, &CategoryData::tasksChanged);
        task->setCategory(work); // linking a new task to a stored category inserts it too
        QCOMPARE(task->modelContext(), ctx);
        QCOMPARE(work->tasks(), QList<TaskData *>{task});
        // The inverse list announces its change once for the single link.
        QCOMPARE(workTasks.count(), 1);
        home->appendTask(task); // the other end moves the task
        QCOMPARE(task->category(), home);
        QVERIFY(work->tasks().isEmpty());

        AppIconData *gmail = newApp(QStringLiteral("Gmail"));
        AppIconData *slack = newApp(QStringLiteral("Slack"));
        // Links are made from either end; the list keeps the order they were made in.
        task->appendApp(gmail);
        slack->appendTask(task);
        QCOMPARE(task->apps(), (QList<AppIconData *>{gmail, slack}));
        QCOMPARE(gmail->tasks(), QList<TaskData *>{task});
        // Replacing the whole list also removes the task from Gmail's own list.
        task->setApps({slack});
        QVERIFY(gmail->tasks().isEmpty());
        // Gmail and Slack were never inserted directly; linking them to a stored task brings them
        // into the save, as the read-back shows.
        ctx->save();

        // Both ends read back the same way in a fresh context.
        ModelContext other(store.get());
        TaskData *stored = other.model<TaskData>(task->persistentModelID());
        QVERIFY(stored);
        QCOMPARE(stored->category()->title(), QStringLiteral("Home"));
        QCOMPARE(stored->apps().size(), 1);
        QCOMPARE(stored->apps().first()->name(), QStringLiteral("Slack"));
        // The inverse loaded in the fresh context points back at the same object that context
        // returned, not at a second copy of the row.
        QCOMPARE(stored->apps().first()->tasks(), QList<TaskData *>{stored});
        // The emptied category is still stored, with no tasks.
        QCOMPARE(other.model<CategoryData>(work->persistentModelID())->tasks().size(), 0);
    }

    void settingAnEmptiedToManyEmptyChangesNothing()
    {
        // A list emptied by removals keeps its storage, the new empty list has none: they are
        // still equal, so nothing is marked changed or announced.
        auto store = makeMemoryStore();
        TaskData *task = newTask(QStringLiteral("Report"));
        store->mainContext()->insert(task);
        AppIconData *gmail = newApp(QStringLiteral("Gmail"));
        task->appendApp(gmail);
        task->removeApp(gmail);
        store->mainContext()->save();
        QSignalSpy apps(task, &TaskData::appsChanged);
        // The spy is made after the save, so it counts only what setApps itself announces.
        task->setApps({});
        QCOMPARE(apps.count(), 0);
        QVERIFY(!store->mainContext()->hasChanges());
    }

    void deleteRulesNullifyAndCascade()
    {
        auto store = makeMemoryStore();
        ModelContext *ctx = store->mainContext();
        CategoryData *category = newCategory(QStringLiteral("Work"));
        ctx->insert(category);
        TaskData *a = newTask(QStringLiteral("A"));
        TaskData *b = newTask(QStringLiteral("B"));
        a->setCategory(category);
        b->setCategory(category);
        AppIconData *app = newApp(QStringLiteral("Gmail"));
        a->appendApp(app);
        b->appendApp(app);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // The last argument attaches the message to task A; two messages are made for the cascade
        // to remove.
        ChatMessageData::withUserTextMessage(QStringLiteral("user"), QStringLiteral("hi"), now, a);
        ChatMessageData::withAiActionTitle(QStringLiteral("ai"), QStringLiteral("Thinking..."), AIReplyStatus::InProgress, std::nullopt, now, a);
        ctx->save();
        // A transcript linked to the task (nothing in the product makes one) goes with it.
        {
            // A second, raw connection under its own name, opened with the store's database name
            // and connect options so that it reaches the same store.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
            db.setDatabaseName(store->databaseName());
            db.setConnectOptions(store->connectOptions());
            QVERIFY(db.open());
            QSqlQuery q(db);
            // task_pk links the transcript to task A. The row is written in SQL because no model
            // call links one.
            QVERIFY(q.exec(QStringLiteral("INSERT INTO TranscriptData (text, createdAt, task_pk) VALUES ('x', 0, %1)").arg(a->persistentModelID().rowId)));
            // max(pk) is the row just inserted, the only one in the table.
            QVERIFY(q.exec(QStringLiteral("UPDATE TaskData SET transcript_pk = (SELECT max(pk) FROM TranscriptData) WHERE pk = %1").arg(a->persistentModelID().rowId)));
        }
        // The block has closed first, so the QSqlDatabase and QSqlQuery using "raw" are gone
        // before the connection is removed, as Qt requires.
        QSqlDatabase::removeDatabase(QStringLiteral("raw"));
        ModelContext fresh(store.get());
        QCOMPARE(fresh.fetch<TranscriptData>().size(), 1);

        // Deleting the task: messages and transcript cascade, category and app let go of it.
        TaskData *storedA = fresh.model<TaskData>(a->persistentModelID());
        fresh.remove(storedA);
        // The cascade shows in this context before any save; the app still lists task B.
        QCOMPARE(fresh.fetch<ChatMessageData>().size(), 0);
        QCOMPARE(fresh.fetch<AppIconData>().first()->tasks().size(), 1);
        fresh.save();
        ModelContext after(store.get());
        QCOMPARE(after.fetch<TaskData>().size(), 1);
        QCOMPARE(after.fetch<ChatMessageData>().size(), 0);
        QCOMPARE(after.fetch<TranscriptData>().size(), 0);
        QCOMPARE(after.fetch<AppIconData>().first()->tasks().size(), 1);
        // The category lost A but kept B, because it is nullified rather than deleted.
        QCOMPARE(after.fetch<CategoryData>().first()->tasks().size(), 1);

        // Deleting the category leaves its task without one; deleting the app unlinks it.
        after.remove(after.fetch<CategoryData>().first());
        // Removing the category and the app does not cascade: task B survives, and on read-back
        // its category is null and its app list is empty.
        after.remove(after.fetch<AppIconData>().first());
        after.save();
        ModelContext last(store.get());
        const QList<TaskData *> left = last.fetch<TaskData>();
        QCOMPARE(left.size(), 1);
        QCOMPARE(left.first()->title(), QStringLiteral("B"));
        QCOMPARE(left.first()->category(), nullptr);
        QVERIFY(left.first()->apps().isEmpty());
    }

    void failedSaveKeepsEveryPendingChangeForTheNextSave()
    {
        auto store = makeMemoryStore();
        ModelContext *ctx = store->mainContext();
        TaskData *kept = newTask(QStringLiteral("Kept"));
        TaskData *doomed = newTask(QStringLiteral("Doomed"));
        ctx->insert(kept);
        ctx->insert(doomed);
        ctx->save();

        kept->setTitle(QStringLiteral("Renamed"));
        ctx->remove(doomed);
        const QUuid shared = QUuid::createUuid();
        AppIconData *first = newApp(QStringLiteral("First"), shared);
        AppIconData *second = newApp(QStringLiteral("Second"), shared); // same unique id: the save must fail
        ctx->insert(first);
        ctx->insert(second);
        // The link to First is part of the pending work that the failed save must keep.
        kept->appendApp(first);
        try {
            ctx->save();
            QFAIL("the save should have failed");
        } catch (const StoreError &e) {
            // The failure comes as a StoreError of kind SaveFailed, with a message for the user.
            QCOMPARE(e.kind(), StoreError::Kind::SaveFailed);
            QVERIFY(!e.localizedDescription().isEmpty());
        }
        QVERIFY(ctx->hasChanges());
        // The pending insert keeps its temporary id, so it can be inserted again on the next save.
        QVERIFY(first->persistentModelID().isTemporary());
        {
            ModelContext other(store.get());
            // The save is all or nothing: the rename and the delete, which had no fault of their
            // own, were not written either.
            QCOMPARE(other.fetch<TaskData>().size(), 2);
            QCOMPARE(other.fetch<TaskData>(Predicate::equal(QStringLiteral("title"), QStringLiteral("Kept"))).size(), 1);
            QCOMPARE(other.fetch<AppIconData>().size(), 0);
        }

        // Giving Second its own id clears the clash, and the same kept changes are saved again.
        second->setId(QUuid::createUuid());
        ctx->save();
        QVERIFY(!ctx->hasChanges());
        ModelContext other(store.get());
        const QList<TaskData *> tasks = other.fetch<TaskData>();
        QCOMPARE(tasks.size(), 1);
        QCOMPARE(tasks.first()->title(), QStringLiteral("Renamed"));
        QCOMPARE(tasks.first()->apps().size(), 1);
        QCOMPARE(tasks.first()->apps().first()->name(), QStringLiteral("First"));
        // Both apps are written, but only First is linked to the task.
        QCOMPARE(other.fetch<AppIconData>().size(), 2);
    }

    void saveWritesOnlyChangedRowsAndAnnouncesThem()
    {
        auto store = makeMemoryStore();
        ModelContext *ctx = store->mainContext();
        QList<TaskData *> tasks;
        for (int i = 0; i < 3; ++i) {
            tasks << newTask(QStringLiteral("T%1").arg(i));
            ctx->insert(tasks.last());
        }
        ctx->save();
        QSignalSpy saved(ctx, &ModelContext::didSave);
        tasks[1]->setTitle(QStringLiteral("Changed"));
        tasks[1]->setTitle(QStringLiteral("Changed")); // no change, no new dirt
        ctx->save();
        QCOMPARE(saved.count(), 1);
        // didSave carries ModelChanges as its first argument.
        const ModelChanges changes = saved.first().first().value<ModelChanges>();
        const EntityChanges tasksChanged = changes.entities.value(QStringLiteral("TaskData"));
        // Only the row that changed is listed, and only its title key. No row was added or
        // removed, so membership is unchanged.
        QCOMPARE(tasksChanged.updatedRows, QSet<qint64>{tasks[1]->persistentModelID().rowId});
        QCOMPARE(tasksChanged.keys, QSet<QString>{QStringLiteral("title")});
        QVERIFY(!tasksChanged.membershipChanged);
        ctx->save(); // nothing pending: nothing written
        QCOMPARE(saved.count(), 1);
    }

    void modelsSignalEachChangedProperty()
    {
        auto store = makeMemoryStore();
        CategoryData *category = newCategory(QStringLiteral("Work"));
        store->mainContext()->insert(category);
        QSignalSpy title(category, &CategoryData::titleChanged);
        QSignalSpy x(category, &CategoryData::positionXChanged);
        QSignalSpy y(category, &CategoryData::positionYChanged);
        QSignalSpy any(category, &PersistentModel::changed);
        // Setting the current value announces nothing.
        category->setTitle(QStringLiteral("Work"));
        QCOMPARE(title.count(), 0);
        category->setTitle(QStringLiteral("Play"));
        // One setPosition call announces X and Y as two separate changes.
        category->setPosition(QPointF(5, 7));
        QCOMPARE(title.count(), 1);
        QCOMPARE(x.count(), 1);
        QCOMPARE(y.count(), 1);
        QCOMPARE(category->positionX(), 5.0);
        QCOMPARE(category->positionY(), 7.0);
        // The title is also reachable by name through Qt's meta-object.
        QCOMPARE(category->property("title").toString(), QStringLiteral("Play"));
        // The general changed signal fires once for each property that changed: title, X and Y
        // make 3.
        QCOMPARE(any.count(), 3);
    }

    void autosaveCoalescesEditsIntoOneSaveOnALaterTurn()
    {
        FakeScheduler clock;
        auto store = makeMemoryStore();
        ModelContext ctx(store.get());
        ctx.setAutosaveEnabled(true);
        QSignalSpy saved(&ctx, &ModelContext::didSave);
        TaskData *task = newTask(QStringLiteral("One"));
        ctx.insert(task);
        task->setTitle(QStringLiteral("Two"));
        // Three edits in one turn: an insert and two property changes.
        task->setStreamStatus(StreamStatus::Streaming);
        QCOMPARE(saved.count(), 0);
        // Running the deferred work saves all three edits together, in one didSave.
        clock.runPending();
        QCOMPARE(saved.count(), 1);
        QVERIFY(!ctx.hasChanges());
        task->setTitle(QStringLiteral("Three"));
        // A later edit gets its own save in a later turn.
        clock.runPending();
        QCOMPARE(saved.count(), 2);
        ModelContext other(store.get());
        QCOMPARE(other.fetch<TaskData>().first()->title(), QStringLiteral("Three"));
    }

    void otherContextsSavesReachLoadedModelsAndLiveQueries()
    {
        FakeScheduler clock;
        auto store = makeMemoryStore();
        ModelContext *main = store->mainContext();
        TaskData *task = newTask(QStringLiteral("Draft"));
        main->insert(task);
        main->save();

        FetchedResults streaming(main, FetchDescriptor::of<TaskData>(Predicate::equal(QStringLiteral("streamStatus"), QStringLiteral("streaming")),
                                                                    {{QStringLiteral("createdAt"), false}}));
        FetchedResults all(main, FetchDescriptor::of<TaskData>({}, {{QStringLiteral("createdAt"), false}}));
        QSignalSpy streamingChanged(&streaming, &FetchedResults::resultsChanged);
        QSignalSpy allChanged(&all, &FetchedResults::resultsChanged);
        // Watches main's own object, to show that another context's save announces only the
        // properties it changed.
        QSignalSpy titleChanged(task, &TaskData::titleChanged);
        QCOMPARE(all.results<TaskData>(), QList<TaskData *>{task});

        ModelContext worker(store.get());
        // The worker gets its own object for the same row.
        TaskData *same = worker.model<TaskData>(task->persistentModelID());
        same->setTitle(QStringLiteral("Final"));
        same->setStreamStatus(StreamStatus::Streaming);
        // Created in 2027, Second is the newest, so main's task moves to the end of the
        // newest-first list.
        worker.insert(newTask(QStringLiteral("Second"), QDateTime(QDate(2027, 1, 1), QTime(0, 0), Qt::UTC)));
        worker.save();
        // These checks come straight after the worker's save with no runPending: the save reaches
        // main's objects and live queries within that same call.
        QCOMPARE(task->title(), QStringLiteral("Final"));
        QCOMPARE(titleChanged.count(), 1);
        QCOMPARE(streaming.results<TaskData>(), QList<TaskData *>{task});
        QCOMPARE(all.models().size(), 2);
        QCOMPARE(all.results<TaskData>().last(), task);
        QCOMPARE(streamingChanged.count(), 1);
        // Each live query announces its new results exactly once for the whole save.
        QCOMPARE(allChanged.count(), 1);

        // Unsaved edits of the query's own context show after the turn ends.
        task->setStreamStatus(StreamStatus::Completed);
        // The query still shows the old result until the turn ends.
        QCOMPARE(streaming.models().size(), 1);
        clock.runPending();
        QVERIFY(streaming.models().isEmpty());
        // A change of a key the query does not read leaves it alone.
        const int before = allChanged.count();
        task->setTitle(QStringLiteral("Retitled"));
        clock.runPending();
        // The all query has no predicate and sorts only by createdAt, so a title change cannot
        // move it.
        QCOMPARE(allChanged.count(), before);
    }

    // A loaded relationship list is read again after another context's save only when its
    // members can have changed: an edit of a member's own text (an answer streaming into a
    // message) keeps every list, a new member resets it.
    void otherContextsSavesResetRelationListsOnlyWhenMembersCanChange()
    {
        FakeScheduler clock;
        auto store = makeMemoryStore();
        ModelContext *main = store->mainContext();
        TaskData *task = newTask(QStringLiteral("Answering"));
        main->insert(task);
        ChatMessageData *answer = ChatMessageData::withUserTextMessage(QStringLiteral("user"), QStringLiteral("Hello"),
                                                                       QDateTime(QDate(2026, 1, 1), QTime(9, 1), Qt::UTC), task);
        main->save();
        // The list is read before the spy is made, so there is a loaded list that could be reset.
        QCOMPARE(task->chatMessages(), QList<ChatMessageData *>{answer});
        QSignalSpy listChanged(task, &TaskData::chatMessagesChanged);

        ModelContext worker(store.get());
        ChatMessageData *same = worker.model<ChatMessageData>(answer->persistentModelID());
        same->setAiFinalReplyText(QStringLiteral("Streaming text"));
        worker.save();
        // The text reaches main's existing object.
        QCOMPARE(answer->aiFinalReplyText(), std::optional<QString>(QStringLiteral("Streaming text")));
        // The member changed but membership did not, so the list is not read again.
        QCOMPARE(listChanged.count(), 0);

        TaskData *workerTask = worker.model<TaskData>(task->persistentModelID());
        ChatMessageData::withUserTextMessage(QStringLiteral("user"), QStringLiteral("Again"), QDateTime(QDate(2026, 1, 1), QTime(9, 2), Qt::UTC),
                                             workerTask);
        worker.save();
        // Only that the list was reset is checked, not how many times.
        QVERIFY(listChanged.count() > 0);
        QCOMPARE(task->chatMessages().size(), 2);
    }

    void workerThreadContextsWorkAndStayOnTheirThread()
    {
        // A file store in a temporary directory, removed when the directory object goes out of
        // scope.
        QTemporaryDir dir;
        AIStepTransformer::registerTransformer();
        ModelConfiguration configuration;
        configuration.filePath = dir.filePath(QStringLiteral("worker.store"));
        ModelContainer store(ModelStore::schema(), configuration);
        ModelContext *main = store.mainContext();
        CategoryData *mainCategory = newCategory(QStringLiteral("Main"));
        main->insert(mainCategory);
        main->save();
        QThread *deliveredOn = nullptr;
        // Passing this as the context object makes the lambda run on the main thread when the
        // signal comes from the worker. It records the thread only for the change that inserted
        // the worker's one category.
        connect(main, &ModelContext::storeDidChange, this, [&](const ModelChanges &changes) {
            if (changes.entities.value(QStringLiteral("CategoryData")).insertedRows.size() == 1)
                deliveredOn = QThread::currentThread();
        });

        QStringList seen;
        QString wrongThreadError;
        // Everything is captured by reference; ctx is built inside the lambda, so it lives on the
        // worker thread.
        QThread *worker = QThread::create([&] {
            ModelContext ctx(&store);
            for (CategoryData *c : ctx.fetch<CategoryData>())
                seen << c->title();
            ctx.insert(newCategory(QStringLiteral("Worker")));
            ctx.save();
            try {
                // Using main's context from the worker throws a StoreError; the message is kept to
                // check afterwards.
                main->fetch<CategoryData>();
            } catch (const StoreError &e) {
                wrongThreadError = e.localizedDescription();
            }
        });
        worker->start();
        // The thread is deleted only after wait returns true, once it has finished.
        QVERIFY(worker->wait(10000));
        delete worker;
        QCOMPARE(seen, QStringList{QStringLiteral("Main")});
        QVERIFY(!wrongThreadError.isEmpty());
        // QTRY_COMPARE spins the event loop until the queued delivery arrives.
        QTRY_COMPARE(deliveredOn, QThread::currentThread()); // the worker's save reaches the main context on its thread
        QCOMPARE(main->fetch<CategoryData>({}, {{QStringLiteral("title"), true}}).size(), 2);
    }

    // Rows reached through holds live while held, one object per row; once the last hold is
    // gone the store lets go of them, and a later fetch reads the row afresh.
    void heldRowsKeepOneObjectAndAreLetGoAfterTheLastHold()
    {
        FakeScheduler clock;
        auto store = makeMemoryStore();
        ModelContext writer(store.get());
        TaskData *task = newTask(QStringLiteral("Chat"));
        writer.insert(task);
        const QDateTime t0(QDate(2026, 1, 1), QTime(10, 0), Qt::UTC);
        for (int i = 0; i < 3; ++i)
            ChatMessageData::withUserTextMessage(QStringLiteral("user"), QStringLiteral("m%1").arg(i), t0.addSecs(i), task);
        writer.save();

        ModelContext ctx(store.get());
        const QList<SortDescriptor> byTime{{QStringLiteral("timestamp"), true}};
        QList<ModelHold<ChatMessageData>> held = ctx.fetchHeld<ChatMessageData>({}, byTime);
        QCOMPARE(held.size(), 3);
        // A QPointer goes null when its object is destroyed, which is how the test sees a row
        // being let go.
        QPointer<ChatMessageData> first = held.first().get();
        // While the hold lives, running deferred work keeps the row.
        clock.runPending();
        QVERIFY(first);
        // A new fetch gives the same object for the row.
        QCOMPARE(ctx.fetchHeld<ChatMessageData>({}, byTime).first().get(), first.data());
        ModelHold<ChatMessageData> copy = held.first();
        held.clear();
        clock.runPending();
        QVERIFY(first); // a copy still holds it
        QCOMPARE(ctx.fetchHeld<ChatMessageData>({}, byTime).first().get(), first.data());
        copy.reset();
        clock.runPending();
        // With the last hold reset, the deferred work destroys the object.
        QVERIFY(!first);

        // Saved elsewhere while nobody here held the row: the fresh object has the saved text.
        writer.fetch<ChatMessageData>({}, byTime).first()->setUserTextMessage(QStringLiteral("edited"));
        writer.save();
        // Lets ctx take in the writer's save before fetching again.
        clock.runPending();
        held = ctx.fetchHeld<ChatMessageData>({}, byTime);
        QCOMPARE(held.first()->userTextMessage(), std::optional<QString>(QStringLiteral("edited")));
        // The new object's task link resolves to ctx's own task object.
        QCOMPARE(held.first()->task(), ctx.fetch<TaskData>().first());
        held.clear();

        // Rows handed out plainly stay for the context's life, as they always did.
        ChatMessageData *plain = ctx.fetch<ChatMessageData>({}, byTime).last();
        QPointer<ChatMessageData> plainRow = plain;
        // Holding and then releasing a row that was already handed out plainly does not end that
        // row's life.
        held = ctx.fetchHeld<ChatMessageData>({}, byTime);
        held.clear();
        clock.runPending();
        QVERIFY(plainRow);
        QCOMPARE(plain->userTextMessage(), std::optional<QString>(QStringLiteral("m2")));
    }

    // Letting go never loses work: a changed, inserted or deleted row stays until it is saved,
    // and lists of other rows that pointed at a row let go are read again.
    void rowsLetGoKeepTheirUnsavedChangesUntilSaved()
    {
        FakeScheduler clock;
        auto store = makeMemoryStore();
        ModelContext ctx(store.get());
        TaskData *task = newTask(QStringLiteral("Chat"));
        ctx.insert(task);
        const QDateTime t0(QDate(2026, 1, 1), QTime(10, 0), Qt::UTC);
        for (int i = 0; i < 3; ++i)
            ChatMessageData::withUserTextMessage(QStringLiteral("user"), QStringLiteral("m%1").arg(i), t0.addSecs(i), task);
        ctx.save();
        ModelContext reader(store.get());
        // Fetched plainly, so the task stays for the reader's life.
        TaskData *readerTask = reader.fetch<TaskData>().first();
        const QList<SortDescriptor> byTime{{QStringLiteral("timestamp"), true}};

        QList<ModelHold<ChatMessageData>> held = reader.fetchHeld<ChatMessageData>({}, byTime);
        QPointer<ChatMessageData> edited = held[0].get();
        QPointer<ChatMessageData> deleted = held[1].get();
        edited->setUserTextMessage(QStringLiteral("draft"));
        // The held row is removed but not yet saved.
        reader.remove(deleted);
        QPointer<ChatMessageData> added;
        {
            // Held before it joins the store: it lives by its holds, not for good.
            ModelHold<ChatMessageData> fresh(ChatMessageData::withUserTextMessage(QStringLiteral("user"), QStringLiteral("new"), t0.addSecs(9), nullptr));
            fresh->setTask(readerTask); // reads the task's message list, pointing at every row
            added = fresh.get();
        }
        held.clear();
        clock.runPending();
        QVERIFY(edited);
        QVERIFY(deleted);
        // All three survive the cleared holds: each carries an unsaved change.
        QVERIFY(added);
        // The edited row is still the same object, with its draft text.
        QCOMPARE(reader.fetchHeld<ChatMessageData>({}, byTime).first().get(), edited.data());
        QVERIFY(reader.hasChanges());

        reader.save();
        clock.runPending();
        // After the save nothing unsaved pins them, so the next deferred run lets all three go.
        QVERIFY(!edited);
        QVERIFY(!deleted);
        QVERIFY(!added);
        QStringList texts;
        for (ChatMessageData *m : readerTask->chatMessages())
            texts << m->userTextMessage().value_or(QString());
        texts.sort();
        // m0 became draft, m1 was deleted and new was added, leaving draft, m2 and new once
        // sorted. The task's list is read again, not left pointing at rows that were let go.
        QCOMPARE(texts, (QStringList{QStringLiteral("draft"), QStringLiteral("m2"), QStringLiteral("new")}));
        // The writing context sees the same three rows.
        QCOMPARE(ctx.fetch<ChatMessageData>().size(), 3);
    }
};

// The moc include after this line is needed because StoreTest is declared with Q_OBJECT in this
// .cpp file.
TAVO_TEST_MAIN(StoreTest)
#include "tst_store.moc"
