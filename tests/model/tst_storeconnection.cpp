#include "ModelTestSupport.h"
#include "Platform/Store/StoreConnection.h"
#include "TestMain.h"

#include <QElapsedTimer>
#include <QSqlQuery>

// A context's connection to an in-memory store, whose connections share one cache: a table
// another connection is writing reports "locked" at once instead of waiting as a file store's
// busy timeout would, so the connection waits for it itself.
class StoreConnectionTest : public QObject {
    Q_OBJECT

    static std::unique_ptr<ModelContainer> memoryStore(int busyTimeoutMs)
    {
        AIStepTransformer::registerTransformer();
        ModelConfiguration configuration;
        configuration.inMemory = true;
        configuration.busyTimeoutMs = busyTimeoutMs;
        return std::make_unique<ModelContainer>(ModelStore::schema(), configuration);
    }

    static bool run(StoreConnection &connection, const QString &sql, QString *error = nullptr)
    {
        return connection.execute(connection.prepared(sql), error);
    }

private Q_SLOTS:
    void aLockedTableIsWaitedForUpToTheBusyTimeout()
    {
        const int timeoutMs = 200;
        auto store = memoryStore(timeoutMs);
        StoreConnection writer(*store);
        StoreConnection reader(*store);
        QVERIFY(run(writer, QStringLiteral("CREATE TABLE probe (x INTEGER)")));
        QVERIFY(run(writer, QStringLiteral("INSERT INTO probe VALUES (1)")));

        // The writer's open transaction holds the table: the read waits, then fails with the
        // database's own words.
        QVERIFY(run(writer, QStringLiteral("BEGIN IMMEDIATE")));
        QVERIFY(run(writer, QStringLiteral("INSERT INTO probe VALUES (2)")));
        const QString select = QStringLiteral("SELECT x FROM probe ORDER BY x");
        QSqlQuery &query = reader.prepared(select);
        QString error;
        QElapsedTimer waited;
        waited.start();
        QVERIFY(!reader.execute(query, &error));
        QVERIFY2(waited.elapsed() >= timeoutMs, qPrintable(QString::number(waited.elapsed())));
        QVERIFY2(error.contains(QStringLiteral("locked")), qPrintable(error));

        // Once the lock is gone the same prepared statement reads what was committed.
        QVERIFY(run(writer, QStringLiteral("COMMIT")));
        QCOMPARE(&reader.prepared(select), &query);
        QVERIFY(reader.execute(query, &error));
        QList<int> values;
        while (query.next())
            values << query.value(0).toInt();
        query.finish();
        QCOMPARE(values, (QList<int>{1, 2}));
    }
};

TAVO_TEST_MAIN(StoreConnectionTest)
#include "tst_storeconnection.moc"
