#pragma once
#include <QList>

class EntityTables;
class PendingChanges;
class PersistentModel;
class RowReader;
struct FetchDescriptor;

// Runs one context's fetches: the part of the predicate SQL can say, and the order and limit
// when the database alone decides them, run in the store; the rows read are merged with the
// context's unsaved inserts and edits (pending deletions never answer), then tested against the
// whole predicate, sorted and cut in memory. Throws StoreError when the store cannot be read.
class FetchRunner {
public:
    FetchRunner(const EntityTables &tables, RowReader &rows, const PendingChanges &pending);

    QList<PersistentModel *> run(const FetchDescriptor &descriptor);

private:
    const EntityTables &m_tables;
    RowReader &m_rows;
    const PendingChanges &m_pending;
};
