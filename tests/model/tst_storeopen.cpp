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
        QDir(QFileInfo(ModelStore::defaultStorePath()).absolutePath() + QStringLiteral("/store copies")).removeRecursively();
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
        const QString holder = QStringLiteral("holder");
        auto closeHolder = qScopeGuard([&] {
            QSqlDatabase::database(holder, false).close();
            QSqlDatabase::removeDatabase(holder);
        });
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), holder);
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("PRAGMA wal_autocheckpoint=0")));
            QVERIFY(q.exec(QStringLiteral("INSERT INTO \"TaskData\" (title) VALUES ('only in the log')")));
        }
        QVERIFY(QFileInfo(path + QStringLiteral("-wal")).size() > 0);
        g_answers->answer = 1;
        LogCapture::Scope log;
        std::unique_ptr<ModelContainer> store(ModelStore::openWithRecovery(path));
        const QString copy = keptCopyFolder(log.lines());
        QVERIFY2(QFileInfo(copy).isDir(), qPrintable(copy));
        closeHolder.dismiss();
        QSqlDatabase::database(holder, false).close();
        QSqlDatabase::removeDatabase(holder);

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
        QProcess helper;
        helper.start(QStringLiteral(STORE_CANCEL_HELPER), {});
        QVERIFY(helper.waitForFinished(20000));
        const QString out = QString::fromUtf8(helper.readAllStandardOutput());
        const QString err = QString::fromUtf8(helper.readAllStandardError());
        QVERIFY2(helper.exitCode() != 0, qPrintable(out));
        QVERIFY(out.contains(QStringLiteral("User cancelled database migration. Exiting application.")));
        QVERIFY(!out.contains(QStringLiteral("container returned")));
        QVERIFY2(err.contains(QStringLiteral("Database migration cancelled by user")), qPrintable(err));
        QCOMPARE(storeFiles(ModelStore::defaultStorePath()), before); // nothing deleted, nothing written
        QVERIFY(!QFileInfo::exists(QFileInfo(ModelStore::defaultStorePath()).absolutePath() + QStringLiteral("/store copies")));
    }

    // No copy, no deletion: when the copy cannot be made, the program says so and ends with the
    // store where it was.
    void storeWithoutACopyIsNotDeleted()
    {
        const QString path = ModelStore::defaultStorePath();
        writeFixture(path, QStringLiteral("foreign models"));
        const QMap<QString, QByteArray> before = storeFiles(path);
        const QString copies = QFileInfo(path).absolutePath() + QStringLiteral("/store copies");
        {
            QFile blocker(copies); // a file where the folder of copies would go
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        auto removeBlocker = qScopeGuard([&] { QFile::remove(copies); });
        QProcess helper;
        helper.start(QStringLiteral(STORE_CANCEL_HELPER), {QStringLiteral("accept")});
        QVERIFY(helper.waitForFinished(20000));
        const QString out = QString::fromUtf8(helper.readAllStandardOutput());
        const QString err = QString::fromUtf8(helper.readAllStandardError());
        QVERIFY2(helper.exitCode() != 0, qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("prompt: Database Schema Migration Required | Quit, Delete and Continue")), qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("prompt: Database Not Deleted | Quit")), qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("Could not keep a copy of the database, so it was not deleted: ")), qPrintable(out));
        QVERIFY(!out.contains(QStringLiteral("container returned")));
        QVERIFY2(err.contains(QStringLiteral("Could not keep a copy of the database")), qPrintable(err));
        QCOMPARE(storeFiles(path), before);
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

        QProcess helper;
        helper.start(QStringLiteral(STORE_CANCEL_HELPER), {QStringLiteral("accept")}); // would accept a deletion
        QVERIFY(helper.waitForFinished(20000));
        const QString out = QString::fromUtf8(helper.readAllStandardOutput());
        const QString err = QString::fromUtf8(helper.readAllStandardError());
        QVERIFY2(helper.exitCode() != 0, qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("prompt: Database Unavailable | Quit")), qPrintable(out));
        QVERIFY2(!out.contains(QStringLiteral("Delete and Continue")), qPrintable(out));
        QVERIFY(!out.contains(QStringLiteral("container returned")));
        QVERIFY2(err.contains(QStringLiteral("Could not open the database")), qPrintable(err));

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
