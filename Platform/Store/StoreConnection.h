#pragma once
#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

class ModelContainer;
class QSqlError;

// One context's own connection to its container's store: opened when made (StoreError
// OpenFailed when it cannot be), its statements prepared once and kept, closed when it ends.
// Used only on the thread of the context that made it.
class StoreConnection {
public:
    explicit StoreConnection(const ModelContainer &container);
    ~StoreConnection();
    StoreConnection(const StoreConnection &) = delete;
    StoreConnection &operator=(const StoreConnection &) = delete;

    QSqlDatabase database() const;
    // The statement for this text, prepared on first use and kept for the connection's life.
    QSqlQuery &prepared(const QString &sql);
    // Runs the query; a table another connection has locked is waited for up to the store's
    // busy timeout. false with the database's error when it fails.
    bool execute(QSqlQuery &query, QString *error);

    // The database's own words for an error, else Qt's.
    static QString describe(const QSqlError &error);

private:
    QString m_name;
    bool m_inMemory;
    int m_busyTimeoutMs;
    QHash<QString, QSqlQuery> m_statements;
};
