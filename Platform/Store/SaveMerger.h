#pragma once

class EntityTables;
class PendingChanges;
class RowReader;
class Schema;
struct ModelChanges;

// Brings one context's objects up to what another context of the same container saved: rows
// it holds that were saved elsewhere are read again (its own unsaved edits stay), rows deleted
// elsewhere leave it, and relationship lists that may have changed are read again on next
// access. Throws StoreError when the store cannot be read.
class SaveMerger {
public:
    SaveMerger(const Schema &schema, const EntityTables &tables, RowReader &rows, PendingChanges &pending);

    void merge(const ModelChanges &changes);

private:
    const Schema &m_schema;
    const EntityTables &m_tables;
    RowReader &m_rows;
    PendingChanges &m_pending;
};
