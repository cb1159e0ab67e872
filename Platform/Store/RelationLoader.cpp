/*
 * Answers the members of a relationship held on the other side (a foreign key in the destination
 * table, or a join table) by querying the rows that name the owner, then reconciling them with the
 * context's unsaved state. Rows come back as the context's own objects through RowReader, and
 * PendingChanges supplies the unsaved models whose loaded inverse names the owner.
 */
#include "Platform/Store/RelationLoader.h"
#include "Platform/Store/ColumnCodec.h"
#include "Platform/Store/EntityTables.h"
#include "Platform/Store/PendingChanges.h"
#include "Platform/Store/PersistentModel.h"
#include "Platform/Store/RowReader.h"
#include "Platform/Store/StoreConnection.h"
#include "Platform/Store/StoreError.h"

#include <QSqlQuery>

RelationLoader::RelationLoader(StoreConnection &connection, const EntityTables &tables, RowReader &rows, const PendingChanges &pending)
    : m_connection(connection), m_tables(tables), m_rows(rows), m_pending(pending)
{
}

QList<PersistentModel *> RelationLoader::load(const PersistentModel *owner, int relationship)
{
    const EntityTables::Table &ownerTable = m_tables.table(owner->entityDescription().name);
    const RelationshipDescription &d = owner->entityDescription().relationships.at(relationship);
    const RelationshipStorage &s = ownerTable.storage.at(relationship);
    const EntityTables::Table &dest = m_tables.table(d.destination);
    QList<PersistentModel *> out;
    // An unsaved owner has no row for any stored row to name.
    if (owner->m_rowId == 0)
        return out;
    // -1 when the relationship has no inverse.
    const int inverse = d.inverse.isEmpty() ? -1 : dest.entity->relationshipIndex(d.inverse);

    if (s.kind == RelationshipStorage::Kind::InverseForeignKey) {
        // Destination rows whose foreign key holds the owner's row, in row order.
        const QList<PersistentModel *> rows = m_rows.loadRows(dest, ColumnCodec::quoted(s.column) + QStringLiteral(" = ?"), {owner->m_rowId}, QStringLiteral("pk"));
        for (PersistentModel *m : rows) {
            if (m->isDeleted())
                continue;
            const PersistentModel::Relation &back = m->m_relations.at(inverse);
            // A loaded inverse reflects unsaved edits, so a row still stored as pointing here but
            // reassigned in memory is left out.
            if (back.loaded && back.one != owner)
                continue;
            out.append(m);
        }
        for (PersistentModel *m : m_pending.insertedAndUpdated(d.destination)) {
            // Unsaved models may not have storage yet; ensureStorage comes before reading
            // m_relations.
            m->ensureStorage();
            const PersistentModel::Relation &back = m->m_relations.at(inverse);
            if (!m->isDeleted() && back.loaded && back.one == owner && !out.contains(m))
                out.append(m);
        }
        return out;
    }

    const bool ownerSide = s.kind == RelationshipStorage::Kind::JoinOwner;
    // The owning side reads targets in their stored position order; the other side has no position
    // and reads owners by row.
    QSqlQuery &q = m_connection.prepared(ownerSide ? QStringLiteral("SELECT target_pk FROM %1 WHERE owner_pk = ? ORDER BY position").arg(ColumnCodec::quoted(s.joinTable))
                                      : QStringLiteral("SELECT owner_pk FROM %1 WHERE target_pk = ? ORDER BY owner_pk").arg(ColumnCodec::quoted(s.joinTable)));
    q.bindValue(0, owner->m_rowId);
    QString error;
    if (!m_connection.execute(q, &error))
        throw StoreError(StoreError::Kind::FetchFailed, QStringLiteral("Could not read %1.%2: %3").arg(owner->entityDescription().name, d.name, error));
    // All ids are read and the query finished before objectForRow, which may run further queries
    // on the connection.
    QList<qint64> ids;
    while (q.next())
        ids.append(q.value(0).toLongLong());
    q.finish();
    for (qint64 id : ids) {
        PersistentModel *m = m_rows.objectForRow(d.destination, id);
        if (!m || m->isDeleted())
            continue;
        if (!ownerSide && inverse >= 0) {
            const PersistentModel::Relation &back = m->m_relations.at(inverse);
            if (back.loaded && !back.many.contains(const_cast<PersistentModel *>(owner)))
                continue;
        }
        out.append(m);
    }
    // Unsaved additions are merged only on the non-owning side; the owning side answers the stored
    // list as filtered above.
    if (!ownerSide && inverse >= 0) {
        for (PersistentModel *m : m_pending.insertedAndUpdated(d.destination)) {
            m->ensureStorage();
            const PersistentModel::Relation &back = m->m_relations.at(inverse);
            if (!m->isDeleted() && back.loaded && back.many.contains(const_cast<PersistentModel *>(owner)) && !out.contains(m))
                out.append(m);
        }
    }
    return out;
}
