/*
 * Opens one SQLite store for a schema and makes sure its tables fit that schema before any context
 * uses it. An empty database gets every table plus metadata rows holding the schema's version and
 * fingerprint. A store with matching metadata is used as is. One with the same version but another
 * fingerprint is carried over by StoreMigration. Setup runs on a named keeper connection: a file
 * store drops it afterwards, while an in-memory shared-cache database, which lives only while some
 * connection holds it, keeps it for the container's life. The main context is built on first
 * request, on the container's thread.
 */
#include "Platform/Store/ModelContainer.h"
#include "Platform/Log.h"
#include "Platform/Store/ModelContext.h"
#include "Platform/Store/StoreConnection.h"
#include "Platform/Store/StoreError.h"
#include "Platform/Store/StoreMigration.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUuid>

namespace {

const QString kMetadataTable = QStringLiteral("store_metadata");

} // namespace

ModelContainer::ModelContainer(const Schema &schema, const ModelConfiguration &configuration, QObject *parent)
    : QObject(parent), m_schema(schema), m_configuration(configuration)
{
    // Registered so ModelChanges can travel through queued signal connections across threads.
    qRegisterMetaType<ModelChanges>();
    // A fresh UUID keeps connection names and in-memory database names apart between containers in
    // one process.
    const QString unique = QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (configuration.inMemory) {
        m_storeIdentifier = QStringLiteral("memory:") + unique;
        // A shared-cache URI, opened with the URI option from connectOptions, so every connection
        // using this name reaches the same in-memory database.
        m_databaseName = QStringLiteral("file:tavo-%1?mode=memory&cache=shared").arg(unique);
    } else {
        const QFileInfo info(configuration.filePath);
        m_storeIdentifier = info.absoluteFilePath();
        m_databaseName = info.absoluteFilePath();
        QDir().mkpath(info.absolutePath());
        if (!info.exists()) {
            // Created private before SQLite opens it; its side files take the same mode.
            QFile file(m_databaseName);
            if (file.open(QIODevice::WriteOnly))
                file.close();
            QFile::setPermissions(m_databaseName, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
    }
    m_keeperConnection = QStringLiteral("tavo-store-setup-") + unique;
    try {
        {
            // Scoped so the QSqlDatabase handle is released before removeDatabase runs, as Qt
            // needs for a connection to be removed cleanly.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_keeperConnection);
            db.setDatabaseName(m_databaseName);
            db.setConnectOptions(connectOptions());
            if (!db.open())
                throw StoreError(StoreError::Kind::OpenFailed, QStringLiteral("Could not open the store: ") + StoreConnection::describe(db.lastError()));
        }
        createOrVerifySchema();
    } catch (...) {
        {
            // Fetched without opening it again, then closed and removed so a failed setup leaves
            // no named connection behind; the error is rethrown unchanged.
            QSqlDatabase db = QSqlDatabase::database(m_keeperConnection, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_keeperConnection);
        throw;
    }
    if (!configuration.inMemory) {
        // A file store needs no connection of its own between contexts.
        {
            QSqlDatabase db = QSqlDatabase::database(m_keeperConnection, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_keeperConnection);
        m_keeperConnection.clear();
    }
}

ModelContainer::~ModelContainer()
{
    // Deleted explicitly before the keeper connection closes, so the context goes while an
    // in-memory store still exists.
    delete m_mainContext.data();
    if (!m_keeperConnection.isEmpty()) {
        {
            QSqlDatabase db = QSqlDatabase::database(m_keeperConnection, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_keeperConnection);
    }
}

QString ModelContainer::connectOptions() const
{
    // Example: a 5000 ms timeout on an in-memory store gives
    // "QSQLITE_BUSY_TIMEOUT=5000;QSQLITE_OPEN_URI".
    QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(m_configuration.busyTimeoutMs);
    if (m_configuration.inMemory)
        options += QStringLiteral(";QSQLITE_OPEN_URI");
    return options;
}

void ModelContainer::createOrVerifySchema()
{
    QSqlDatabase db = QSqlDatabase::database(m_keeperConnection, false);
    QSqlQuery q(db);
    auto fail = [&](const QString &what) {
        throw StoreError(StoreError::Kind::OpenFailed, QStringLiteral("Could not open the store: ") + what);
    };
    // SQLite's SQLITE_NOTADB: the file is something else than a database, unlike a full disk,
    // a read-only folder or an I/O error, which say nothing about what the file holds.
    auto failReading = [&](const QSqlError &error) {
        if (error.nativeErrorCode() == QLatin1String("26"))
            throw StoreError(StoreError::Kind::NotAStore, QStringLiteral("Could not open the store: ") + StoreConnection::describe(error));
        fail(StoreConnection::describe(error));
    };
    // WAL is asked for file stores only; an in-memory database cannot use it.
    if (!m_configuration.inMemory && !q.exec(QStringLiteral("PRAGMA journal_mode=WAL")))
        failReading(q.lastError());
    // No tables at all means a new store; otherwise the names found are verified.
    if (!q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'")))
        failReading(q.lastError());
    QStringList tables;
    while (q.next())
        tables << q.value(0).toString();
    q.finish();

    if (tables.isEmpty()) {
        // Every table and the metadata go in one transaction, so a failure leaves the database
        // empty and the next open starts over.
        if (!db.transaction())
            fail(StoreConnection::describe(db.lastError()));
        QStringList statements;
        statements << QStringLiteral("CREATE TABLE %1 (key TEXT PRIMARY KEY, value TEXT)").arg(kMetadataTable);
        for (const EntityDescription *e : m_schema.entities())
            statements << m_schema.tableStatements(*e);
        for (const QString &sql : std::as_const(statements)) {
            if (!q.exec(sql)) {
                const QString error = StoreConnection::describe(q.lastError());
                // Rolled back before throwing so that no half-made table stays.
                db.rollback();
                fail(error);
            }
        }
        q.prepare(QStringLiteral("INSERT INTO %1 (key, value) VALUES (?, ?)").arg(kMetadataTable));
        for (const auto &[key, value] : {std::pair{QStringLiteral("schemaVersion"), m_schema.version()},
                                         std::pair{QStringLiteral("schemaFingerprint"), m_schema.fingerprint()}}) {
            q.bindValue(0, key);
            q.bindValue(1, value);
            if (!q.exec()) {
                const QString error = StoreConnection::describe(q.lastError());
                db.rollback();
                fail(error);
            }
        }
        if (!db.commit())
            fail(StoreConnection::describe(db.lastError()));
        return;
    }

    // Tables without the metadata table are not a store this code wrote.
    if (!tables.contains(kMetadataTable))
        throw StoreError(StoreError::Kind::SchemaMismatch, QStringLiteral("The store was written under an unknown schema."));
    auto readMetadata = [&](QString &version, QString &fingerprint) {
        if (!q.exec(QStringLiteral("SELECT key, value FROM %1").arg(kMetadataTable)))
            fail(StoreConnection::describe(q.lastError()));
        while (q.next()) {
            if (q.value(0).toString() == QLatin1String("schemaVersion"))
                version = q.value(1).toString();
            else if (q.value(0).toString() == QLatin1String("schemaFingerprint"))
                fingerprint = q.value(1).toString();
        }
        q.finish();
    };
    QString version, fingerprint;
    readMetadata(version, fingerprint);
    // A different version is refused outright; only a different fingerprint within the same
    // version is carried over.
    if (version != m_schema.version())
        throw StoreError(StoreError::Kind::SchemaMismatch,
                         QStringLiteral("The store was written under schema version %1; this version uses %2.").arg(version.isEmpty() ? QStringLiteral("(none)") : version, m_schema.version()));
    if (fingerprint == m_schema.fingerprint())
        return;

    // Written under an earlier layout of the models: carried over in one transaction, which
    // holds the write lock from the start, so that another opener waits and then finds the
    // store carried over already.
    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE")))
        fail(StoreConnection::describe(q.lastError()));
    try {
        // Cleared and read again now that the write lock is held, so the check below sees any
        // carry-over another opener committed in the meantime.
        fingerprint.clear();
        version.clear();
        readMetadata(version, fingerprint);
        if (fingerprint != m_schema.fingerprint()) {
            const StoreMigration migration(m_schema, fingerprint);
            // The migration is built from the stored fingerprint and applied through this query,
            // so its statements join the open transaction.
            migration.apply(q);
            q.prepare(QStringLiteral("UPDATE %1 SET value = ? WHERE key = 'schemaFingerprint'").arg(kMetadataTable));
            q.bindValue(0, m_schema.fingerprint());
            if (!q.exec())
                fail(StoreConnection::describe(q.lastError()));
            Log::line(QStringLiteral("Store carried over to the current models: ") + migration.summary());
        }
        if (!q.exec(QStringLiteral("COMMIT")))
            fail(StoreConnection::describe(q.lastError()));
    } catch (...) {
        // Any failure, migration errors included, undoes the whole carry-over and leaves the old
        // fingerprint in place before the error is rethrown.
        q.exec(QStringLiteral("ROLLBACK"));
        throw;
    }
}

ModelContext *ModelContainer::mainContext()
{
    if (!m_mainContext) {
        // The thread is checked when the context is built, which ties it to the container's
        // thread.
        if (QThread::currentThread() != thread())
            throw StoreError(StoreError::Kind::WrongThread, QStringLiteral("The main context belongs to the container's thread."));
        m_mainContext = new ModelContext(this, this);
    }
    return m_mainContext;
}

void ModelContainer::announceSave(quintptr source, const ModelChanges &changes)
{
    Q_EMIT contextDidSave(source, changes);
}
