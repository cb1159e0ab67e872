/*
 * Tests seeding of the model store: seedDummyData fills an empty store with one "All Tasks"
 * category and 28 predefined app icons, refreshPredefinedAppIcons adds whichever predefined icons
 * are missing, cleanDatabase removes categories and icons, and resetCategoryPositions lays
 * categories out by creation time. Seeding is guarded by a process-wide flag that a successful
 * seed sets and cleaning clears. Each test's init therefore clears the flag first through a
 * throwaway store. The cases cover a store that already holds data, a failed read, a second seed
 * and seeding from two threads against one file store.
 */
#include "LogCapture.h"
#include "ModelTestSupport.h"
#include "TestMain.h"
#include "model/AppIconData.h"
#include "model/CategoryData.h"
#include "model/DummyData.h"
#include "model/TaskData.h"

#include <QSignalSpy>
#include <QThread>

namespace {

// Collects icon names in the order the context's fetch returns them; the first-seed test relies on
// that order matching the seed list.
QStringList iconNames(ModelContext *ctx)
{
    QStringList names;
    for (AppIconData *icon : ctx->fetch<AppIconData>())
        names << icon->name();
    return names;
}

// The seeded flag lives for the process; cleaning an empty store clears it.
void resetSeededFlag()
{
    // A fresh in-memory store is empty, so cleaning it only clears the flag; the log capture keeps
    // its success message out of the test output.
    auto scratch = makeMemoryStore();
    LogCapture::Scope quiet;
    cleanDatabase(scratch->mainContext());
}

} // namespace

class SeedingTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before every test so no case inherits the flag set by an earlier one.
    void init() { resetSeededFlag(); }

    void firstSeedThenRefreshAddsOnlyThePlaceholder()
    {
        auto store = makeMemoryStore();
        ModelContext *ctx = store->mainContext();
        // Seeding saves its own inserts, so nothing is left pending afterwards.
        seedDummyData(ctx);
        QVERIFY(!ctx->hasChanges());
        const QStringList seeded = iconNames(ctx);
        QCOMPARE(seeded.size(), 28);
        QCOMPARE(seeded.first(), QStringLiteral("Gmail"));
        QCOMPARE(seeded.at(2), QStringLiteral("Slack"));
        QCOMPARE(seeded.at(21), QStringLiteral("Perplexity"));
        QCOMPARE(seeded.last(), QStringLiteral("X"));
        // "Default" is in the predefined list but not in the seed, so the refresh below has
        // exactly one icon to add: 28 + 1 = 29.
        QVERIFY(!seeded.contains(QStringLiteral("Default")));
        const QList<CategoryData *> categories = ctx->fetch<CategoryData>();
        QCOMPARE(categories.size(), 1);
        QCOMPARE(categories.first()->title(), QStringLiteral("All Tasks"));
        QCOMPARE(categories.first()->position(), QPointF(2240, 1540));

        LogCapture::Scope log;
        refreshPredefinedAppIcons(ctx);
        QCOMPARE(log.lines(), (QStringList{QStringLiteral("➕ Added missing app: Default"), QStringLiteral("✅ Successfully added 1 missing app icons")}));
        QCOMPARE(iconNames(ctx).size(), 29);
        // The added icon keeps the id it has in AppIconData::defaultAppIcons rather than getting a
        // fresh one.
        QCOMPARE(ctx->fetch<AppIconData>(Predicate::equal(QStringLiteral("name"), QStringLiteral("Default"))).first()->id(),
                 AppIconData::defaultAppIcons().last()->id());
        LogCapture::Scope again;
        refreshPredefinedAppIcons(ctx);
        QCOMPARE(again.lines(), QStringList{QStringLiteral("✅ All predefined app icons already exist")});
    }

    void aStoreWithCategoriesIsNotSeededAndNamesCompareExactly()
    {
        auto store = makeMemoryStore();
        ModelContext *ctx = store->mainContext();
        // Any existing category makes seeding skip, even one that is not "All Tasks", so the lone
        // lowercase icon is all the store holds.
        ctx->insert(new CategoryData(QUuid::createUuid(), QStringLiteral("Mine"), QDateTime::currentDateTimeUtc(), 0, 0));
        ctx->insert(new AppIconData(QUuid::createUuid(), QStringLiteral("gmail"), QStringLiteral("#EA4335"), QStringLiteral("gmail_logo"), std::nullopt));
        ctx->save();
        seedDummyData(ctx);
        QCOMPARE(ctx->fetch<CategoryData>().size(), 1);
        QCOMPARE(iconNames(ctx).size(), 1);
        LogCapture::Scope quiet;
        refreshPredefinedAppIcons(ctx);
        // The refresh matches names case-sensitively, so all 29 predefined icons are added next to
        // the existing one: 1 + 29 = 30.
        QCOMPARE(iconNames(ctx).size(), 30); // "Gmail" is added beside "gmail"
    }

    void aFailedReadNeverSeeds()
    {
        QTemporaryDir dir;
        auto store = makeFileStore(dir);
        ModelContext *ctx = store->mainContext();
        {
            // Dropping the table through a separate raw connection makes the category read inside
            // seedDummyData fail.
            RawConnection damage(store.get());
            QVERIFY(damage.exec(QStringLiteral("DROP TABLE CategoryData")));
        }
        LogCapture::Scope log;
        seedDummyData(ctx);
        // The read error is logged rather than thrown, and seeding stops before inserting
        // anything.
        QVERIFY(!ctx->hasChanges()); // nothing inserted, nothing pending
        QCOMPARE(log.lines().size(), 1);
        QVERIFY(log.lines().first().startsWith(QStringLiteral("❌ [DummyData] Error reading categories before seeding: ")));
        // The flag stayed false: a readable store is still seeded in this process.
        auto healthy = makeMemoryStore();
        seedDummyData(healthy->mainContext());
        QCOMPARE(healthy->mainContext()->fetch<CategoryData>().size(), 1);
    }

    void secondSeedReturnsAtOnceUntilCleaned()
    {
        auto store = makeMemoryStore();
        ModelContext *ctx = store->mainContext();
        seedDummyData(ctx);
        TaskData *task = new TaskData(QUuid::createUuid(), QStringLiteral("T"), std::nullopt, std::nullopt, QDateTime::currentDateTimeUtc(), false,
                                      std::nullopt, std::nullopt, StreamStatus::Idle, false);
        task->setCategory(ctx->fetch<CategoryData>().first());
        task->appendApp(ctx->fetch<AppIconData>().first());
        ctx->save();

        // The flag is per process, not per store, so this empty store is left unseeded.
        auto other = makeMemoryStore(); // empty, but this process has seeded already
        seedDummyData(other->mainContext());
        QCOMPARE(other->mainContext()->fetch<CategoryData>().size(), 0);

        {
            LogCapture::Scope log;
            cleanDatabase(ctx);
            QCOMPARE(log.lines(), QStringList{QStringLiteral("Successfully cleaned database")});
        }
        QCOMPARE(ctx->fetch<CategoryData>().size(), 0);
        QCOMPARE(ctx->fetch<AppIconData>().size(), 0);
        // Cleaning deletes categories and app icons but keeps tasks, clearing each task's category
        // and emptying its app list.
        QCOMPARE(ctx->fetch<TaskData>(), QList<TaskData *>{task});
        QCOMPARE(task->category(), nullptr);
        QVERIFY(task->apps().isEmpty());
        // Cleaning cleared the flag, so this seed runs in full again.
        seedDummyData(ctx);
        QCOMPARE(ctx->fetch<CategoryData>().size(), 1);
        QCOMPARE(ctx->fetch<AppIconData>().size(), 28);
    }

    void resetLaysCategoriesOutOldestFirst()
    {
        auto store = makeMemoryStore();
        ModelContext *ctx = store->mainContext();
        QSignalSpy saved(ctx, &ModelContext::didSave);
        // With no categories the reset returns without saving, so didSave never fires.
        resetCategoryPositions(ctx);
        QCOMPARE(saved.count(), 0); // nothing to lay out, nothing saved
        const QDateTime t1(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
        QList<CategoryData *> made;
        // Categories go in out of order, each created i seconds after t1 and placed off-grid at
        // (-5, -5). The reset sorts by creation time, so "0" lands at x 60, "1" at 2240 and "2" at
        // 4420, each 2180 further along with y fixed at 1540, all in one save.
        for (int i : {2, 0, 1}) {
            made << new CategoryData(QUuid::createUuid(), QString::number(i), t1.addSecs(i), -5, -5);
            ctx->insert(made.last());
        }
        resetCategoryPositions(ctx);
        QCOMPARE(saved.count(), 1);
        QCOMPARE(made[1]->position(), QPointF(60, 1540));
        QCOMPARE(made[2]->position(), QPointF(2240, 1540));
        QCOMPARE(made[0]->position(), QPointF(4420, 1540));
    }

    void seedingFromAWorkerThread()
    {
        QTemporaryDir dir;
        auto store = makeFileStore(dir, 5000);
        ModelContext *main = store->mainContext();
        // The worker seeds through its own ModelContext on the same file store while the main
        // context seeds at the same time.
        QThread *worker = QThread::create([&] {
            ModelContext ctx(store.get());
            seedDummyData(&ctx);
        });
        worker->start();
        seedDummyData(main); // waits for the worker's seeding, then finds its category
        // Waits at most ten seconds; after both seeds the store still holds only one category and
        // one set of 28 icons.
        QVERIFY(worker->wait(10000));
        delete worker;
        QCOMPARE(main->fetch<CategoryData>().size(), 1);
        QCOMPARE(main->fetch<AppIconData>().size(), 28);
    }
};

TAVO_TEST_MAIN(SeedingTest)
#include "tst_seeding.moc"
