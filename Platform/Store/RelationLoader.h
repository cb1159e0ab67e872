#pragma once
#include <QList>

class EntityTables;
class PendingChanges;
class PersistentModel;
class RowReader;
class StoreConnection;

// Reads who is in a relationship of a stored model: the rows that name it (a foreign key held
// by the other side, or a many-to-many link), as the context's objects, without the deleted ones
// and those whose loaded inverse names another model, and with the context's unsaved models
// whose inverse names it. Throws StoreError when the store cannot be read.
class RelationLoader {
public:
    RelationLoader(StoreConnection &connection, const EntityTables &tables, RowReader &rows, const PendingChanges &pending);

    // Nothing for a model that has no row yet.
    QList<PersistentModel *> load(const PersistentModel *owner, int relationship);

private:
    StoreConnection &m_connection;
    const EntityTables &m_tables;
    RowReader &m_rows;
    const PendingChanges &m_pending;
};
