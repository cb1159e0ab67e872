/*
 * Keeps one context's identity map, a registry from entity name and row id to the single object
 * for that row, and fills it from SELECT results. The load functions build their SQL through
 * selectRows, then materialize each result row: a known row is refreshed in place, keeping dirty
 * values, and an unknown one becomes a new Persistent object parented to the context and reported
 * through the unheld callback. Result columns hold the primary key first, then one per attribute,
 * with foreign keys at the positions in foreignKeyColumn.
 */
#include "Platform/Store/RowReader.h"
#include "Platform/Store/ColumnCodec.h"
#include "Platform/Store/ModelContext.h"
#include "Platform/Store/PersistentModel.h"
#include "Platform/Store/StoreConnection.h"
#include "Platform/Store/StoreError.h"

#include <QSqlQuery>
#include <QStringList>

RowReader::RowReader(ModelContext &context, StoreConnection &connection, const EntityTables &tables, const QString &storeIdentifier,
                     std::function<void(PersistentModel *)> unheld)
    : m_context(context), m_connection(connection), m_tables(tables), m_storeIdentifier(storeIdentifier), m_unheld(std::move(unheld))
{
}

PersistentModel *RowReader::registered(const QString &entity, qint64 rowId) const
{
    auto it = m_registry.constFind(entity);
    return it == m_registry.constEnd() ? nullptr : it->value(rowId);
}

void RowReader::enter(PersistentModel *model)
{
    // Keyed by the model's current row id, so it has to be called once the row id is set.
    m_registry[model->entityDescription().name].insert(model->m_rowId, model);
}

void RowReader::leave(const QString &entity, qint64 rowId)
{
    m_registry[entity].remove(rowId);
}

void RowReader::forget(PersistentModel *model)
{
    // Scans every entity and removes an entry only when it is this object, leaving other objects
    // with the same row id in place.
    for (auto it = m_registry.begin(); it != m_registry.end(); ++it)
        if (it->value(model->m_rowId) == model)
            it->remove(model->m_rowId);
}

void RowReader::refresh(PersistentModel *m, const EntityTables::Table &t, const QSqlQuery &query)
{
    // Values saved elsewhere replace ours unless ours are unsaved edits.
    m->ensureStorage();
    const EntityDescription &e = *t.entity;
    for (int i = 0; i < e.attributes.size(); ++i) {
        // Bit i of the dirty mask marks an unsaved edit of attribute i, which is kept.
        if (m->m_dirtyAttributes & (quint64(1) << i))
            continue;
        // Column 0 is pk, so attribute i is read from column i + 1.
        const QVariant v = query.isNull(i + 1) ? QVariant() : ColumnCodec::decode(e.attributes[i], query.value(i + 1));
        const QVariant &old = m->m_values.at(i);
        // Two invalid values are the same; otherwise both type and value must match, so an int 5
        // replacing a qint64 5 still counts as a change.
        const bool same = (!old.isValid() || !v.isValid()) ? old.isValid() == v.isValid() : (old.metaType() == v.metaType() && old == v);
        if (!same) {
            m->m_values[i] = v;
            m->notifyAttribute(i);
        }
    }
    for (int r : t.foreignKeys) {
        if (m->m_dirtyRelations & (quint64(1) << r))
            continue;
        const int column = t.foreignKeyColumn.value(r);
        const qint64 stored = query.isNull(column) ? 0 : query.value(column).toLongLong();
        PersistentModel::Relation &rel = m->m_relations[r];
        // An unloaded to-one only takes the new stored row, without notifying.
        if (!rel.loaded) {
            rel.storedRowId = stored;
            continue;
        }
        const qint64 current = rel.one ? rel.one->m_rowId : 0;
        // A loaded target that no longer matches goes back to unloaded: a loaded row 7 against
        // stored 9 leaves storedRowId 9 and no target object.
        if (current != stored) {
            rel.loaded = false;
            rel.storedRowId = stored;
            rel.one = nullptr;
            m->notifyRelation(r);
        }
    }
}

PersistentModel *RowReader::materialize(const EntityTables::Table &t, const QSqlQuery &query)
{
    const qint64 rowId = query.value(0).toLongLong();
    if (PersistentModel *existing = registered(t.entity->name, rowId)) {
        refresh(existing, t, query);
        return existing;
    }
    PersistentModel *m = t.entity->factory();
    m->ensureStorage();
    const EntityDescription &e = *t.entity;
    for (int i = 0; i < e.attributes.size(); ++i)
        m->m_values[i] = query.isNull(i + 1) ? QVariant() : ColumnCodec::decode(e.attributes[i], query.value(i + 1));
    for (int r = 0; r < e.relationships.size(); ++r) {
        PersistentModel::Relation &rel = m->m_relations[r];
        // Every relationship starts unloaded; only foreign-key ones carry a stored row id, the
        // others keep storedRowId 0.
        rel.loaded = false;
        if (t.foreignKeyColumn.contains(r)) {
            const int column = t.foreignKeyColumn.value(r);
            rel.storedRowId = query.isNull(column) ? 0 : query.value(column).toLongLong();
        }
    }
    m->m_context = &m_context;
    m->m_storeIdentifier = m_storeIdentifier;
    m->m_state = PersistentModel::State::Persistent;
    m->m_rowId = rowId;
    m->setParent(&m_context);
    m_registry[e.name].insert(rowId, m);
    // Nobody holds it yet: unless it is handed out or held by then, it goes at the end of the turn.
    m_unheld(m);
    return m;
}

QSqlQuery &RowReader::selectRows(const EntityTables::Table &t, const QString &columns, const QString &where, const QVariantList &binds,
                                    const QString &orderBy, int limit)
{
    // An empty where becomes 1, selecting every row.
    QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(columns, t.quoted, where.isEmpty() ? QStringLiteral("1") : where);
    if (!orderBy.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + orderBy;
    if (limit > 0)
        sql += QStringLiteral(" LIMIT %1").arg(limit);
    QSqlQuery &q = m_connection.prepared(sql);
    // Binds are positional, in the order the placeholders appear in where.
    for (int i = 0; i < binds.size(); ++i)
        q.bindValue(i, binds[i]);
    QString error;
    if (!m_connection.execute(q, &error))
        throw StoreError(StoreError::Kind::FetchFailed, QStringLiteral("Could not read %1: %2").arg(t.entity->name, error));
    return q;
}

QList<PersistentModel *> RowReader::loadRows(const EntityTables::Table &t, const QString &where, const QVariantList &binds, const QString &orderBy, int limit)
{
    QSqlQuery &q = selectRows(t, t.selectList, where, binds, orderBy, limit);
    QList<PersistentModel *> out;
    while (q.next())
        out.append(materialize(t, q));
    q.finish();
    return out;
}

void RowReader::loadRowsByKey(const EntityTables::Table &t, const QVariantList &rowIds)
{
    // Chunks of 500 ids: 1200 ids run as 500, 500 and 200. The results are dropped; loading puts
    // the objects in the registry.
    for (qsizetype i = 0; i < rowIds.size(); i += 500) {
        const QVariantList chunk = rowIds.mid(i, 500);
        QStringList marks;
        for (qsizetype k = 0; k < chunk.size(); ++k)
            marks << QStringLiteral("?");
        loadRows(t, QStringLiteral("pk IN (") + marks.join(QStringLiteral(", ")) + QLatin1Char(')'), chunk);
    }
}

// The matching rows in order, reading in full only those this context has no object for.
QList<PersistentModel *> RowReader::loadNewRows(const EntityTables::Table &t, const QString &where, const QVariantList &binds, const QString &orderBy, int limit)
{
    // Only the keys are selected first, so rows already in the registry are neither read in full
    // nor refreshed.
    QSqlQuery &q = selectRows(t, QStringLiteral("pk"), where, binds, orderBy, limit);
    QList<qint64> keys;
    QVariantList missing;
    while (q.next()) {
        const qint64 rowId = q.value(0).toLongLong();
        keys.append(rowId);
        if (!registered(t.entity->name, rowId))
            missing << rowId;
    }
    q.finish();
    loadRowsByKey(t, missing);
    QList<PersistentModel *> out;
    out.reserve(keys.size());
    // The registry answers in query order; a row deleted between the key query and the full read
    // is left out.
    for (qint64 rowId : std::as_const(keys)) {
        if (PersistentModel *m = registered(t.entity->name, rowId))
            out.append(m);
    }
    return out;
}

PersistentModel *RowReader::objectForRow(const QString &entity, qint64 rowId)
{
    if (PersistentModel *m = registered(entity, rowId))
        return m;
    const QList<PersistentModel *> rows = loadRows(m_tables.table(entity), QStringLiteral("pk = ?"), {rowId});
    return rows.isEmpty() ? nullptr : rows.first();
}
