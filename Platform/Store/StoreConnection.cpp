/*
 * Gives each instance its own Qt SQLite connection, registered under a name made unique with a
 * UUID so that several connections can coexist in Qt's global registry. Statements are prepared
 * once per SQL text and kept until the connection is destroyed. execute retries while a table is
 * locked, up to the configured busy timeout.
 */
#include "Platform/Store/StoreConnection.h"
#include "Platform/Store/ModelContainer.h"
#include "Platform/Store/StoreError.h"

#include <QElapsedTimer>
#include <QSqlError>
#include <QThread>
#include <QUuid>

StoreConnection::StoreConnection(const ModelContainer &container)
    : m_name(QStringLiteral("tavo-store-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
    , m_inMemory(container.configuration().inMemory)
    , m_busyTimeoutMs(container.configuration().busyTimeoutMs)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    db.setDatabaseName(container.databaseName());
    db.setConnectOptions(container.connectOptions());
    // The local handle is dropped before removeDatabase, so the connection is no longer in use
    // when it is removed; then the constructor throws.
    if (!db.open()) {
        const QString error = describe(db.lastError());
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
        throw StoreError(StoreError::Kind::OpenFailed, error);
    }
    // The synchronous setting is applied only to file stores.
    if (!m_inMemory) {
        QSqlQuery pragma(db);
        pragma.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    }
}

StoreConnection::~StoreConnection()
{
    // The cached queries hold the connection, so they are destroyed before it is closed and
    // removed; the inner block likewise ends db's lifetime before removeDatabase.
    m_statements.clear();
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

QString StoreConnection::describe(const QSqlError &error)
{
    QString text = error.databaseText();
    if (text.isEmpty())
        text = error.text();
    return text.trimmed();
}

QSqlDatabase StoreConnection::database() const
{
    return QSqlDatabase::database(m_name, false);
}

QSqlQuery &StoreConnection::prepared(const QString &sql)
{
    auto it = m_statements.find(sql);
    if (it == m_statements.end()) {
        QSqlQuery q(database());
        // Forward-only results, since callers read each row once in order.
        q.setForwardOnly(true);
        q.prepare(sql);
        it = m_statements.insert(sql, q);
    }
    return *it;
}

bool StoreConnection::execute(QSqlQuery &query, QString *error)
{
    // In-memory stores share one cache between connections, which reports a busy table as
    // "locked" instead of waiting; wait here as a file store's busy timeout would.
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (query.exec())
            return true;
        const QString code = query.lastError().nativeErrorCode();
        // Codes 6 and 262 are always treated as worth waiting for; code 5 only when the store is
        // in memory.
        const bool locked = code == QLatin1String("6") || code == QLatin1String("262") || (code == QLatin1String("5") && m_inMemory);
        // The timeout counts from the first attempt, with 1 ms between retries, so the retries
        // stop once m_busyTimeoutMs has passed.
        if (!locked || waited.elapsed() > m_busyTimeoutMs) {
            if (error)
                *error = describe(query.lastError());
            return false;
        }
        QThread::msleep(1);
    }
}
