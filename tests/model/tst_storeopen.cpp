#include "Platform/AppPaths.h"
#include "Platform/ModalPrompt.h"
#include "LogCapture.h"
#include "ModelTestSupport.h"
#include "TestMain.h"
#include "model/AppStoreData.h"
#include "model/CategoryData.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUrl>
#include <optional>

namespace {

// A small model that an older release might have stored.
class LegacyNote : public PersistentModel {
public:
    static const EntityDescription &staticEntityDescription()
    {
        static const EntityDescription e = [] {
            EntityDescription d;
            d.name = QStringLiteral("TaskData");
            d.attributes.append({QStringLiteral("title"), AttributeType::Text});
            d.factory = [] { return static_cast<PersistentModel *>(new LegacyNote); };
            return d;
        }();
        return e;
    }
    const EntityDescription &entityDescription() const override { return staticEntityDescription(); }
};

void writeFixture(const QString &path, const QString &kind)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (kind == QLatin1String("garbage")) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
        return;
    }
    ModelConfiguration configuration;
    configuration.filePath = path;
    const QString version = kind == QLatin1String("older version") ? QStringLiteral("0.9.0") : QStringLiteral("1.0.0");
    ModelContainer legacy(Schema({&LegacyNote::staticEntityDescription()}, version), configuration);
    ModelContext ctx(&legacy);
    auto *note = new LegacyNote;
    ctx.insert(note);
    ctx.save();
}

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The store's file and its side files as they are now, by suffix.
QMap<QString, QByteArray> storeFiles(const QString &path)
{
    QMap<QString, QByteArray> files;
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")})
        if (QFileInfo::exists(path + suffix))
            files.insert(suffix, contents(path + suffix));
    return files;
}

const QString kKeptCopy = QStringLiteral("Kept a copy of the database in: ");

// The folder the log names for the copy, checked to be private (0700) with every file in it
// 0600; empty when the log names none.
QString keptCopyFolder(const QStringList &log)
{
    for (const QString &line : log) {
        if (!line.startsWith(kKeptCopy))
            continue;
        const QString folder = line.mid(kKeptCopy.size());
        // Group and others: no bits at all.
        for (const QString &dir : {folder, QFileInfo(folder).absolutePath()})
            if (QFile::permissions(dir) & 0x0077)
                return QStringLiteral("not private: ") + dir;
        for (const QFileInfo &file : QDir(folder).entryInfoList(QDir::Files))
            if ((file.permissions() & 0x0077) || (file.permissions() & QFileDevice::ExeOwner))
                return QStringLiteral("not private: ") + file.filePath();
        return folder;
    }
    return {};
}

// Another connection that keeps the store at path open, with a row only in its write-ahead log
// (as a program that crashed after writing it would leave it).
class LogHolder {
public:
    explicit LogHolder(const QString &path)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kName);
        db.setDatabaseName(path);
        if (!db.open())
            return;
        QSqlQuery q(db);
        m_holds = q.exec(QStringLiteral("PRAGMA wal_autocheckpoint=0"))
               && q.exec(QStringLiteral("INSERT INTO \"TaskData\" (title) VALUES ('only in the log')"))
               && QFileInfo(path + QStringLiteral("-wal")).size() > 0;
    }
    ~LogHolder() { close(); }
    bool holds() const { return m_holds; }
    void close()
    {
        if (!QSqlDatabase::contains(kName))
            return;
        QSqlDatabase::database(kName, false).close();
        QSqlDatabase::removeDatabase(kName);
    }

private:
    inline static const QString kName = QStringLiteral("holder");
    bool m_holds = false;
};

// The store opened by the helper program, as the application does, with the helper's arguments.
struct HelperRun {
    QString out;
    QString err;
    int exitCode = 0;
    QProcess::ExitStatus status = QProcess::NormalExit;
};
HelperRun runHelper(const QStringList &arguments)
{
    QProcess helper;
    helper.start(QStringLiteral(STORE_CANCEL_HELPER), arguments);
    if (!helper.waitForFinished(20000))
        qWarning("the helper did not end");
    return {QString::fromUtf8(helper.readAllStandardOutput()), QString::fromUtf8(helper.readAllStandardError()), helper.exitCode(),
            helper.exitStatus()};
}

QString copiesFolder()
{
    return QFileInfo(ModelStore::defaultStorePath()).absolutePath() + QStringLiteral("/store copies");
}

QStringList foldersIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
}

struct Answers {
    QList<PromptRequest> asked;
    int answer = 0;
};
Answers *g_answers = nullptr;

} // namespace

class StoreOpenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")})
            QFile::remove(ModelStore::defaultStorePath() + suffix);
        QDir(copiesFolder()).removeRecursively();
        static Answers answers;
        answers = Answers();
        g_answers = &answers;
        ModalPrompt::setResponder([](const PromptRequest &r) {
            g_answers->asked.append(r);
            return g_answers->answer;
        });
    }
    void cleanup() { ModalPrompt::setResponder({}); }

    void firstLaunchCreatesAnEmptyPrivateStore()
    {
        const QString path = ModelStore::defaultStorePath();
        QCOMPARE(QFileInfo(path).absolutePath(), QDir(AppPaths::applicationSupportDir()).filePath(QStringLiteral("TavoOrlune")));
        std::unique_ptr<ModelContainer> store(ModelStore::openWithRecovery(path));
        QVERIFY(g_answers->asked.isEmpty());
        QVERIFY(QFileInfo::exists(path));
        QCOMPARE(QFile::permissions(path) & 0x0077, QFileDevice::Permissions());
        ModelContext ctx(store.get());
        QCOMPARE(ctx.fetch<AppStoreData>().size(), 0); // the self-test row is gone
    }

    void unreadableStoreAsksAndDeleteGivesAWorkingStore_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("foreign models") << QStringLiteral("foreign models");
        QTest::newRow("older version") << QStringLiteral("older version");
        QTest::newRow("damaged file") << QStringLiteral("garbage");
    }
    void unreadableStoreAsksAndDeleteGivesAWorkingStore()
    {
        QFETCH(QString, kind);
        const QString path = ModelStore::defaultStorePath();
        writeFixture(path, kind);
        // A stale journal left beside the old store must not survive it.
        {
            QFile stale(path + QStringLiteral("-journal"));
            QVERIFY(stale.open(QIODevice::WriteOnly));
            stale.write(QByteArray(512, '\x7f'));
        }
        QVERIFY(QFileInfo::exists(path + QStringLiteral("-journal")));
        const QMap<QString, QByteArray> before = storeFiles(path);
        g_answers->answer = 1;
        LogCapture::Scope log;
        std::unique_ptr<ModelContainer> store(ModelStore::openWithRecovery(path));
        QCOMPARE(g_answers->asked.size(), 1);
        const PromptRequest &dialog = g_answers->asked.first();
        QCOMPARE(dialog.title, QStringLiteral("Database Schema Migration Required"));
        QVERIFY(dialog.text.startsWith(QStringLiteral("This version of Tavo Orlune cannot read its database, which may have been written by another version.\n\nError: ")));
        QVERIFY(dialog.text.size() > 300); // the error's description sits in it
        // Nothing is lost by the default answer, nor by Escape.
        QCOMPARE(dialog.buttons, (QStringList{QStringLiteral("Quit"), QStringLiteral("Delete and Continue")}));
        QCOMPARE(dialog.cancelIndex, 0);
        QCOMPARE(dialog.style, PromptRequest::Style::Warning);
        const QString copy = keptCopyFolder(log.lines());
        QVERIFY2(copy.startsWith(QFileInfo(path).absolutePath() + QStringLiteral("/store copies/")), qPrintable(copy));
        QVERIFY(dialog.text.endsWith(QStringLiteral("A copy of the database is kept first, in:\n") + copy));
        QCOMPARE(log.lines(), (QStringList{QStringLiteral("User confirmed database deletion. Recreating database..."), kKeptCopy + copy,
                                          QStringLiteral("Deleted old database at: ") + QUrl::fromLocalFile(path).toString(),
                                          QStringLiteral("Successfully created new ModelContainer with updated schema")}));
        QVERIFY(!QFileInfo::exists(path + QStringLiteral("-journal")));
        // The copy is the store as it was (SQLite itself has dropped the stale journal on the
        // way: a journal that does not belong to the file holds nothing for it).
        QCOMPARE(contents(copy + QStringLiteral("/default.store")), before.value(QString()));

        {
            ModelContext ctx(store.get());
            QCOMPARE(ctx.fetch<CategoryData>().size(), 0);
            ctx.insert(new CategoryData(QUuid::createUuid(), QStringLiteral("Kept"), QDateTime::currentDateTimeUtc(), 0, 0));
            ctx.save();
        }
        store.reset();
        g_answers->asked.clear();
        std::unique_ptr<ModelContainer> again(ModelStore::openWithRecovery(path));
        QVERIFY(g_answers->asked.isEmpty());
        ModelContext ctx(again.get());
        QCOMPARE(ctx.fetch<CategoryData>().size(), 1);
    }

    // A store with rows only in its write-ahead log (another connection still has it open,
    // as after a crash of a program that wrote them): the copy kept before deleting it holds
    // them too.
    void keptCopyHoldsWhatOnlyTheLogHolds()
    {
        const QString path = ModelStore::defaultStorePath();
        writeFixture(path, QStringLiteral("foreign models"));
        LogHolder holder(path);
        QVERIFY(holder.holds());
        g_answers->answer = 1;
        LogCapture::Scope log;
        std::unique_ptr<ModelContainer> store(ModelStore::openWithRecovery(path));
        const QString copy = keptCopyFolder(log.lines());
        QVERIFY2(QFileInfo(copy).isDir(), qPrintable(copy));
        holder.close();

        ModelConfiguration configuration;
        configuration.filePath = copy + QStringLiteral("/default.store");
        ModelContainer kept(Schema({&LegacyNote::staticEntityDescription()}, QStringLiteral("1.0.0")), configuration);
        ModelContext ctx(&kept);
        QStringList titles;
        for (PersistentModel *m : ctx.fetch(FetchDescriptor{QStringLiteral("TaskData"), {}, {}, 0, false}))
            titles << m->valueForKey(QStringLiteral("title")).toString();
        QCOMPARE(titles.size(), 2);
        QVERIFY(titles.contains(QStringLiteral("only in the log")));
    }

    // Quitting, the default answer, leaves the store as it was and makes no copy.
    void cancelEndsTheProcess()
    {
        writeFixture(ModelStore::defaultStorePath(), QStringLiteral("foreign models"));
        const QMap<QString, QByteArray> before = storeFiles(ModelStore::defaultStorePath());
        const HelperRun run = runHelper({});
        QVERIFY2(run.exitCode != 0, qPrintable(run.out));
        QVERIFY(run.out.contains(QStringLiteral("User cancelled database migration. Exiting application.")));
        QVERIFY(!run.out.contains(QStringLiteral("container returned")));
        QVERIFY2(run.err.contains(QStringLiteral("Database migration cancelled by user")), qPrintable(run.err));
        QCOMPARE(storeFiles(ModelStore::defaultStorePath()), before); // nothing deleted, nothing written
        QVERIFY(!QFileInfo::exists(copiesFolder()));
    }

    // No copy, no deletion: when the copy cannot be made, the program says so and ends with the
    // store where it was.
    void storeWithoutACopyIsNotDeleted()
    {
        const QString path = ModelStore::defaultStorePath();
        writeFixture(path, QStringLiteral("foreign models"));
        const QMap<QString, QByteArray> before = storeFiles(path);
        const QString copies = copiesFolder();
        {
            QFile blocker(copies); // a file where the folder of copies would go
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        auto removeBlocker = qScopeGuard([&] { QFile::remove(copies); });
        const HelperRun run = runHelper({QStringLiteral("accept")});
        QVERIFY2(run.exitCode != 0, qPrintable(run.out));
        QVERIFY2(run.out.contains(QStringLiteral("prompt: Database Schema Migration Required | Quit, Delete and Continue")), qPrintable(run.out));
        QVERIFY2(run.out.contains(QStringLiteral("prompt: Database Not Deleted | Quit")), qPrintable(run.out));
        QVERIFY2(run.out.contains(QStringLiteral("Could not keep a copy of the database, so it was not deleted: ")), qPrintable(run.out));
        QVERIFY(!run.out.contains(QStringLiteral("container returned")));
        QVERIFY2(run.err.contains(QStringLiteral("Could not keep a copy of the database")), qPrintable(run.err));
        QCOMPARE(storeFiles(path), before);
    }

    // A copy cut short (the process killed midway, as by SIGKILL or the quit deadline) never
    // stands under a copy's name, and the next start removes it; the copy made then is whole.
    void copyCutShortIsNeverTakenForACopy()
    {
        const QString path = ModelStore::defaultStorePath();
        writeFixture(path, QStringLiteral("foreign models"));
        const QMap<QString, QByteArray> before = storeFiles(path);
        const HelperRun run = runHelper({QStringLiteral("accept"), QStringLiteral("killed-midway")});
        QCOMPARE(run.status, QProcess::CrashExit);
        QCOMPARE(storeFiles(path), before);
        const QStringList left = foldersIn(copiesFolder());
        QCOMPARE(left.size(), 1);
        QVERIFY2(left.first().endsWith(QStringLiteral(" (incomplete)")), qPrintable(left.first()));

        g_answers->answer = 1;
        LogCapture::Scope log;
        std::unique_ptr<ModelContainer> store(ModelStore::openWithRecovery(path));
        QCOMPARE(log.lines().value(0), QStringLiteral("Removed a copy of the database cut short: ") + copiesFolder() + QLatin1Char('/') + left.first());
        const QString copy = keptCopyFolder(log.lines());
        QCOMPARE(foldersIn(copiesFolder()), QStringList{QFileInfo(copy).fileName()});
        QCOMPARE(contents(copy + QStringLiteral("/default.store")), before.value(QString()));
    }

    // A disk that fills while the copy is written: the dialog says so, names the copies kept
    // earlier (which stay), and nothing of the new copy is left, nor an empty copies folder.
    void fullDiskIsSaidAndLeavesNothing_data()
    {
        QTest::addColumn<int>("room"); // the bytes the disk takes; -1: the store's file and some of its log
        QTest::addColumn<bool>("earlierCopy");
        QTest::addColumn<QString>("fullAt"); // the file whose copy found the disk full
        QTest::newRow("no room at all") << 0 << false << QStringLiteral("default.store");
        QTest::newRow("fills in the store's file") << 1000 << false << QStringLiteral("default.store");
        QTest::newRow("fills in the store's log") << -1 << false << QStringLiteral("default.store-wal");
        QTest::newRow("copies kept earlier") << 1000 << true << QStringLiteral("default.store");
    }
    void fullDiskIsSaidAndLeavesNothing()
    {
        QFETCH(int, room);
        QFETCH(bool, earlierCopy);
        QFETCH(QString, fullAt);
        const QString path = ModelStore::defaultStorePath();
        writeFixture(path, QStringLiteral("foreign models"));
        std::optional<LogHolder> holder;
        if (room < 0) {
            holder.emplace(path);
            QVERIFY(holder->holds());
            room = int(QFileInfo(path).size()) + 100;
        }
        const QString earlier = copiesFolder() + QStringLiteral("/2020-01-01 00.00.00");
        if (earlierCopy) {
            QVERIFY(AppPaths::ensurePrivateDir(earlier));
            QVERIFY(AppPaths::writePrivateFile(earlier + QStringLiteral("/default.store"), "kept"));
        }
        // The store's files as stat sees them (opening one here would drop the holder's locks,
        // and the helper would then fold the log into the database); the log's index changes
        // as connections come and go.
        auto data = [&] {
            QMap<QString, QString> files;
            for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-journal")})
                if (const QFileInfo file(path + suffix); file.exists())
                    files.insert(suffix, QStringLiteral("%1 bytes, %2").arg(file.size()).arg(file.lastModified().toString(Qt::ISODateWithMs)));
            return files;
        };
        const QMap<QString, QString> before = data();

        const HelperRun run = runHelper({QStringLiteral("accept"), QStringLiteral("full-disk=%1").arg(room)});
        QCOMPARE(run.status, QProcess::NormalExit);
        QVERIFY2(run.exitCode != 0, qPrintable(run.out));
        QVERIFY2(run.out.contains(QStringLiteral("prompt: Database Not Deleted | Quit\nTavo Orlune could not keep a copy of its database "
                                                 "because the disk is full, so it deleted nothing and will quit.")),
                 qPrintable(run.out));
        QVERIFY2(!run.out.contains(QStringLiteral("Unknown error")), qPrintable(run.out));
        QCOMPARE(run.out.contains(QStringLiteral("Copies of the database kept earlier are in:\n") + copiesFolder() + QLatin1Char('\n')), earlierCopy);
        QVERIFY2(run.err.contains(QLatin1Char('/') + fullAt + QStringLiteral(": No space left on device")), qPrintable(run.err));
        QCOMPARE(data(), before);
        if (earlierCopy) {
            QCOMPARE(foldersIn(copiesFolder()), QStringList{QFileInfo(earlier).fileName()});
            QCOMPARE(contents(earlier + QStringLiteral("/default.store")), QByteArray("kept"));
        } else {
            QVERIFY(!QFileInfo::exists(copiesFolder()));
        }
    }

    // A store that cannot be written for want of room or permission is no reason to offer
    // deleting it: the program says so and ends, and the data is there at the next start.
    void writeFailureKeepsTheData()
    {
        const QString path = ModelStore::defaultStorePath();
        {
            std::unique_ptr<ModelContainer> store(ModelStore::openWithRecovery(path));
            ModelContext ctx(store.get());
            ctx.insert(new CategoryData(QUuid::createUuid(), QStringLiteral("Kept"), QDateTime::currentDateTimeUtc(), 0, 0));
            ctx.save();
        }
        // The folder and everything in it read-only, as on a read-only mount.
        const QString folder = QFileInfo(path).absolutePath();
        const QFileDevice::Permissions mode = QFile::permissions(folder);
        const QStringList files = QDir(folder).entryList(QDir::Files);
        for (const QString &file : files)
            QVERIFY(QFile::setPermissions(QDir(folder).filePath(file), QFileDevice::ReadOwner));
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        auto restoreModes = [&] {
            QFile::setPermissions(folder, mode);
            for (const QString &file : files)
                QFile::setPermissions(QDir(folder).filePath(file), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        };
        auto restore = qScopeGuard(restoreModes);

        const HelperRun run = runHelper({QStringLiteral("accept")}); // would accept a deletion
        QVERIFY2(run.exitCode != 0, qPrintable(run.out));
        QVERIFY2(run.out.contains(QStringLiteral("prompt: Database Unavailable | Quit")), qPrintable(run.out));
        QVERIFY2(!run.out.contains(QStringLiteral("Delete and Continue")), qPrintable(run.out));
        QVERIFY(!run.out.contains(QStringLiteral("container returned")));
        QVERIFY2(run.err.contains(QStringLiteral("Could not open the database")), qPrintable(run.err));

        restore.dismiss();
        restoreModes();
        std::unique_ptr<ModelContainer> again(ModelStore::openWithRecovery(path));
        QVERIFY(g_answers->asked.isEmpty());
        ModelContext ctx(again.get());
        QCOMPARE(ctx.fetch<CategoryData>().size(), 1);
    }
};

TAVO_TEST_MAIN(StoreOpenTest)
#include "tst_storeopen.moc"
