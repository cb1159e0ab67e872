#pragma once
#include <QList>
#include <QString>

class EntityTables;
class PersistentModel;
class Schema;
class StoreConnection;

// Writes the pending changes of one save into the store, inside the transaction the caller
// opened: new rows (each given its key), the changed columns of changed rows, many-to-many
// links, and deleted rows with every link and stored reference to them. It changes no model's
// state besides the keys of new rows; the caller adopts the saved state once it has committed.
class RowWriter {
public:
    RowWriter(StoreConnection &connection, const EntityTables &tables, const Schema &schema);

    // false with the database's error at the first statement that fails. Every row given a
    // key is listed in assigned, so that a failed save can take the keys back.
    bool write(const QList<PersistentModel *> &inserted, const QList<PersistentModel *> &updated,
               const QList<PersistentModel *> &deleted, QList<PersistentModel *> &assigned, QString &error);

private:
    bool insertNewRows(const QList<PersistentModel *> &inserted, QList<PersistentModel *> &assigned, QString &error);
    bool updateChangedRows(const QList<PersistentModel *> &updated, QString &error);
    bool writeJoinLinks(PersistentModel *model, bool all, QString &error);
    bool deleteRemovedRows(const QList<PersistentModel *> &deleted, QString &error);

    StoreConnection &m_connection;
    const EntityTables &m_tables;
    const Schema &m_schema;
};
