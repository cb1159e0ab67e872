/*
 * Writes one save's changes through the connection's cached prepared statements, in a fixed order:
 * insert new rows and record their keys, update changed columns, rewrite many-to-many join rows
 * for new and then changed objects, and finally delete removed rows along with every reference to
 * them. The order matters because foreign key columns and join rows need the keys of both ends,
 * and only inserting gives a row its key. Each step stops at the first statement that fails and
 * returns false with the database's text in error. Undoing the earlier statements is left to the
 * caller's transaction.
 */
#include "Platform/Store/RowWriter.h"
#include "Platform/Store/ColumnCodec.h"
#include "Platform/Store/EntityTables.h"
#include "Platform/Store/PersistentModel.h"
#include "Platform/Store/StoreConnection.h"

#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

// Keeps references only, so the connection, tables and schema must outlive the writer.
RowWriter::RowWriter(StoreConnection &connection, const EntityTables &tables, const Schema &schema)
    : m_connection(connection), m_tables(tables), m_schema(schema)
{
}

bool RowWriter::write(const QList<PersistentModel *> &inserted, const QList<PersistentModel *> &updated,
                      const QList<PersistentModel *> &deleted, QList<PersistentModel *> &assigned, QString &error)
{
    // The || short-circuits, so updates run only after every insert succeeded.
    if (!insertNewRows(inserted, assigned, error) || !updateChangedRows(updated, error))
        return false;
    // Links are written only after all inserts, so any new row a link points at already has its
    // key; links of new rows are written in full (all = true).
    for (PersistentModel *m : inserted)
        if (!writeJoinLinks(m, true, error))
            return false;
    for (PersistentModel *m : updated)
        if (!writeJoinLinks(m, false, error))
            return false;
    // Deletes run last, so clearing a deleted row's links also removes any join row written for it
    // earlier in this save.
    return deleteRemovedRows(deleted, error);
}

// New rows first, so that every row has its key before links to it are written. A link to a
// row that is new in the same save is written once that row has its key. Every row given a
// key is listed in assigned, so that a failed save can take the keys back.
bool RowWriter::insertNewRows(const QList<PersistentModel *> &inserted, QList<PersistentModel *> &assigned, QString &error)
{
    // A foreign key whose target is new in this save but not yet inserted, kept by model and
    // relationship index for the second pass below.
    struct Deferred { PersistentModel *m; int relationship; };
    QList<Deferred> deferred;
    // Columns are attributes in declaration order, then foreign key columns; binds are appended in
    // the same order, so placeholder i matches column i.
    for (PersistentModel *m : std::as_const(inserted)) {
        const EntityTables::Table &t = m_tables.table(m->entityDescription().name);
        const EntityDescription &e = *t.entity;
        QStringList columns, marks;
        QVariantList binds;
        for (int i = 0; i < e.attributes.size(); ++i) {
            columns << ColumnCodec::quoted(e.attributes[i].name);
            marks << QStringLiteral("?");
            // m_values is indexed like e.attributes.
            binds << ColumnCodec::encode(e.attributes[i], m->m_values.at(i));
        }
        for (int r : t.foreignKeys) {
            columns << ColumnCodec::quoted(t.storage[r].column);
            marks << QStringLiteral("?");
            PersistentModel *target = m->m_relations.at(r).one;
            // A target with no key yet is stored as NULL for now. Example: new A points at new B
            // and A comes first: A's column gets NULL, B is then inserted with key 7, and the
            // deferred pass runs UPDATE A SET column = 7.
            if (target && !target->m_rowId) {
                deferred.append({m, r});
                binds << QVariant(QMetaType::fromType<qint64>());
            } else {
                binds << (target ? QVariant(target->m_rowId) : QVariant(QMetaType::fromType<qint64>()));
            }
        }
        // prepared caches by SQL text, so all new rows of one entity share one statement, rebound
        // for each row.
        QSqlQuery &q = m_connection.prepared(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(t.quoted, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
        for (int i = 0; i < binds.size(); ++i)
            q.bindValue(i, binds[i]);
        if (!m_connection.execute(q, &error))
            return false;
        // The key comes from the AUTOINCREMENT pk column.
        m->m_rowId = q.lastInsertId().toLongLong();
        // Added only after a successful insert, so assigned lists exactly the rows that got a key.
        assigned.append(m);
        // Releases the statement's result so the cached query can run again for the next row.
        q.finish();
    }
    for (const Deferred &d : std::as_const(deferred)) {
        const EntityTables::Table &t = m_tables.table(d.m->entityDescription().name);
        QSqlQuery &q = m_connection.prepared(QStringLiteral("UPDATE %1 SET %2 = ? WHERE pk = ?").arg(t.quoted, ColumnCodec::quoted(t.storage[d.relationship].column)));
        PersistentModel *target = d.m->m_relations.at(d.relationship).one;
        // If the target still has no key, for example because it was not in inserted, the column
        // stays NULL.
        q.bindValue(0, target && target->m_rowId ? QVariant(target->m_rowId) : QVariant(QMetaType::fromType<qint64>()));
        q.bindValue(1, d.m->m_rowId);
        // A failure here leaves the inserted rows' keys set and listed in assigned.
        if (!m_connection.execute(q, &error))
            return false;
    }
    return true;
}

// Changed rows: only their changed columns.
bool RowWriter::updateChangedRows(const QList<PersistentModel *> &updated, QString &error)
{
    for (PersistentModel *m : updated) {
        const EntityTables::Table &t = m_tables.table(m->entityDescription().name);
        const EntityDescription &e = *t.entity;
        QStringList sets;
        QVariantList binds;
        for (int i = 0; i < e.attributes.size(); ++i) {
            // Bit i of m_dirtyAttributes marks attribute i as changed.
            if (m->m_dirtyAttributes & (quint64(1) << i)) {
                sets << ColumnCodec::quoted(e.attributes[i].name) + QStringLiteral(" = ?");
                binds << ColumnCodec::encode(e.attributes[i], m->m_values.at(i));
            }
        }
        for (int r : t.foreignKeys) {
            // m_dirtyRelations uses the relationship index, which is also the index into
            // t.storage.
            if (m->m_dirtyRelations & (quint64(1) << r)) {
                sets << ColumnCodec::quoted(t.storage[r].column) + QStringLiteral(" = ?");
                PersistentModel *target = m->m_relations.at(r).one;
                // A target without a key is written as NULL.
                binds << (target && target->m_rowId ? QVariant(target->m_rowId) : QVariant(QMetaType::fromType<qint64>()));
            }
        }
        // A row whose only changes are to join or inverse relationships has nothing to SET here;
        // its links are handled by writeJoinLinks.
        if (sets.isEmpty())
            continue;
        // The key is bound last to match the placeholder in WHERE pk = ?.
        binds << m->m_rowId;
        // The SQL text depends on which columns changed, so each distinct set of columns gets its
        // own cached statement.
        QSqlQuery &q = m_connection.prepared(QStringLiteral("UPDATE %1 SET %2 WHERE pk = ?").arg(t.quoted, sets.join(QStringLiteral(", "))));
        for (int i = 0; i < binds.size(); ++i)
            q.bindValue(i, binds[i]);
        if (!m_connection.execute(q, &error))
            return false;
    }
    return true;
}

// Many-to-many links, rewritten from the owning side: every link of a new row (all), or
// only the changed relationships of a changed row.
bool RowWriter::writeJoinLinks(PersistentModel *m, bool all, QString &error)
{
    const EntityTables::Table &t = m_tables.table(m->entityDescription().name);
    for (int r = 0; r < t.storage.size(); ++r) {
        const RelationshipStorage &s = t.storage[r];
        // Only the owning side writes the join table; a JoinTarget relationship is written from
        // its other end.
        if (s.kind != RelationshipStorage::Kind::JoinOwner)
            continue;
        // A changed row rewrites only the relationships marked dirty.
        if (!all && !(m->m_dirtyRelations & (quint64(1) << r)))
            continue;
        const PersistentModel::Relation &rel = m->m_relations.at(r);
        // A new row has no existing links, so an empty list needs neither the delete nor an
        // insert.
        if (all && rel.many.isEmpty())
            continue;
        // All of the owner's links are deleted and then inserted again, so the stored order always
        // matches the list.
        QSqlQuery &clear = m_connection.prepared(QStringLiteral("DELETE FROM %1 WHERE owner_pk = ?").arg(ColumnCodec::quoted(s.joinTable)));
        clear.bindValue(0, m->m_rowId);
        if (!m_connection.execute(clear, &error))
            return false;
        QSqlQuery &add = m_connection.prepared(QStringLiteral("INSERT INTO %1 (owner_pk, target_pk, position) VALUES (?, ?, ?)").arg(ColumnCodec::quoted(s.joinTable)));
        // Positions count only the links actually written. Example: [A, unsaved, C] stores A at 0
        // and C at 1.
        int position = 0;
        for (PersistentModel *target : rel.many) {
            // A target with no key, or one being deleted, gets no join row.
            if (!target->m_rowId || target->isDeleted())
                continue;
            add.bindValue(0, m->m_rowId);
            add.bindValue(1, target->m_rowId);
            add.bindValue(2, position++);
            if (!m_connection.execute(add, &error))
                return false;
        }
    }
    return true;
}

// Deleted rows, their links, and any stored reference to them.
bool RowWriter::deleteRemovedRows(const QList<PersistentModel *> &deleted, QString &error)
{
    for (PersistentModel *m : deleted) {
        const QString entity = m->entityDescription().name;
        const EntityTables::Table &t = m_tables.table(entity);
        // Removes the row itself by its key.
        QSqlQuery &q = m_connection.prepared(QStringLiteral("DELETE FROM %1 WHERE pk = ?").arg(t.quoted));
        q.bindValue(0, m->m_rowId);
        if (!m_connection.execute(q, &error))
            return false;
        // Scans every entity for relationships whose destination is the deleted row's entity, to
        // clear references held elsewhere.
        for (const EntityDescription *other : m_schema.entities()) {
            const EntityTables::Table &ot = m_tables.table(other->name);
            for (int r = 0; r < other->relationships.size(); ++r) {
                if (other->relationships[r].destination != entity)
                    continue;
                const RelationshipStorage &s = ot.storage[r];
                QString sql;
                // ForeignKey: the other table's column points at this row, so it is set to NULL.
                // JoinOwner: the other side owns the join table, and this row is its target_pk.
                // JoinTarget: this side owns the table, and this row is its owner_pk.
                // InverseForeignKey is skipped because its column is in the deleted row's own
                // table.
                if (s.kind == RelationshipStorage::Kind::ForeignKey)
                    sql = QStringLiteral("UPDATE %1 SET %2 = NULL WHERE %2 = ?").arg(ot.quoted, ColumnCodec::quoted(s.column));
                else if (s.kind == RelationshipStorage::Kind::JoinOwner)
                    sql = QStringLiteral("DELETE FROM %1 WHERE target_pk = ?").arg(ColumnCodec::quoted(s.joinTable));
                else if (s.kind == RelationshipStorage::Kind::JoinTarget)
                    sql = QStringLiteral("DELETE FROM %1 WHERE owner_pk = ?").arg(ColumnCodec::quoted(s.joinTable));
                else
                    continue;
                QSqlQuery &u = m_connection.prepared(sql);
                u.bindValue(0, m->m_rowId);
                if (!m_connection.execute(u, &error))
                    return false;
            }
        }
        // Removes the join rows of the deleted row's own many-to-many relationships, matching
        // owner_pk or target_pk according to which side it is on.
        for (int r = 0; r < t.storage.size(); ++r) {
            const RelationshipStorage &s = t.storage[r];
            if (s.kind != RelationshipStorage::Kind::JoinOwner && s.kind != RelationshipStorage::Kind::JoinTarget)
                continue;
            QSqlQuery &u = m_connection.prepared(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(ColumnCodec::quoted(s.joinTable),
                                    s.kind == RelationshipStorage::Kind::JoinOwner ? QStringLiteral("owner_pk") : QStringLiteral("target_pk")));
            u.bindValue(0, m->m_rowId);
            if (!m_connection.execute(u, &error))
                return false;
        }
    }
    return true;
}
