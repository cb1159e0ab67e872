#include "Platform/Store/SaveMerger.h"
#include "Platform/Store/EntityTables.h"
#include "Platform/Store/ModelChanges.h"
#include "Platform/Store/PendingChanges.h"
#include "Platform/Store/PersistentModel.h"
#include "Platform/Store/RowReader.h"

#include <QVariantList>

namespace {

// Whether a save elsewhere can have changed who is in a relationship of the entity's objects:
// its own key changed, rows of the destination came or went, or the destination's inverse key
// changed. An edit of the destination's other attributes (an answer streaming into a message)
// leaves every list as it was, so the lists of all objects held need not be read again.
bool relationMayHaveChanged(const ModelChanges &changes, const QString &entity, const RelationshipDescription &d)
{
    const auto own = changes.entities.constFind(entity);
    if (own != changes.entities.constEnd() && (own->membershipChanged || own->keys.contains(d.name)))
        return true;
    const auto destination = changes.entities.constFind(d.destination);
    if (destination == changes.entities.constEnd())
        return false;
    // Without an inverse there is no key that says so: any change counts.
    return destination->membershipChanged || d.inverse.isEmpty() || destination->keys.contains(d.inverse);
}

} // namespace

SaveMerger::SaveMerger(const Schema &schema, const EntityTables &tables, RowReader &rows, PendingChanges &pending)
    : m_schema(schema), m_tables(tables), m_rows(rows), m_pending(pending)
{
}

void SaveMerger::merge(const ModelChanges &changes)
{
    for (auto it = changes.entities.constBegin(); it != changes.entities.constEnd(); ++it) {
        const EntityTables::Table &t = m_tables.table(it.key());
        // Rows saved elsewhere: reload the ones we hold.
        QVariantList ids;
        for (qint64 row : it->updatedRows)
            if (m_rows.registered(it.key(), row))
                ids << row;
        m_rows.loadRowsByKey(t, ids);
        // Rows deleted elsewhere leave this context too.
        for (qint64 row : it->deletedRows) {
            PersistentModel *m = m_rows.registered(it.key(), row);
            if (!m)
                continue;
            m_rows.leave(it.key(), row);
            m_pending.drop(m);
            m->m_state = PersistentModel::State::Removed;
            m->m_context = nullptr;
        }
    }
    // Relationship lists that may have changed are read again on next access.
    for (const EntityDescription *e : m_schema.entities()) {
        const QHash<qint64, PersistentModel *> objects = m_rows.objects(e->name);
        if (objects.isEmpty())
            continue;
        for (int r = 0; r < e->relationships.size(); ++r) {
            const RelationshipDescription &d = e->relationships[r];
            if (!relationMayHaveChanged(changes, e->name, d))
                continue;
            for (PersistentModel *m : objects) {
                if (m->m_dirtyRelations & (quint64(1) << r))
                    continue;
                m->ensureStorage();
                PersistentModel::Relation &rel = m->m_relations[r];
                if (!rel.loaded)
                    continue;
                if (d.toMany) {
                    rel.loaded = false;
                    rel.many.clear();
                    m->notifyRelation(r);
                } else if (rel.one && rel.one->m_state == PersistentModel::State::Removed) {
                    rel.loaded = false;
                    rel.storedRowId = 0;
                    rel.one = nullptr;
                    m->notifyRelation(r);
                }
            }
        }
    }
}
