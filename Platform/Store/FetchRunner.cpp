/*
 * Turns a FetchDescriptor into a list of models in two passes. SQL narrows the rows and, when it
 * can, orders and limits them. Memory then adds the context's unsaved models, reapplies the full
 * predicate, the sort and the limit. The SQL pass is only a prefilter, so it must not drop a row
 * whenever something else could still change the answer.
 */
#include "Platform/Store/FetchRunner.h"
#include "Platform/Store/ColumnCodec.h"
#include "Platform/Store/EntityTables.h"
#include "Platform/Store/PendingChanges.h"
#include "Platform/Store/PersistentModel.h"
#include "Platform/Store/Predicate.h"
#include "Platform/Store/PredicateSql.h"
#include "Platform/Store/RowReader.h"

#include <QSet>
#include <QStringList>
#include <algorithm>
#include <optional>

FetchRunner::FetchRunner(const EntityTables &tables, RowReader &rows, const PendingChanges &pending)
    : m_tables(tables), m_rows(rows), m_pending(pending)
{
}

QList<PersistentModel *> FetchRunner::run(const FetchDescriptor &descriptor)
{
    const EntityTables::Table &t = m_tables.table(descriptor.entityName);
    const EntityDescription &e = *t.entity;
    QVariantList binds;
    std::optional<QString> where;
    bool complete = true;
    if (descriptor.predicate.node())
        where = PredicateSql::condition(*descriptor.predicate.node(), *t.entity, t.storage, binds, complete);

    const bool pending = m_pending.touches(e.name);

    QStringList order;
    bool sqlOrder = true;
    for (const SortDescriptor &s : descriptor.sortBy) {
        // A sort key that is not a stored attribute cannot be ordered in SQL, so rows come back in
        // pk order and are sorted in memory.
        if (e.attributeIndex(s.key) < 0) {
            sqlOrder = false;
            break;
        }
        order << ColumnCodec::quoted(s.key) + (s.ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC"));
    }
    // pk last makes the SQL order total, so ties come back in a fixed order.
    order << QStringLiteral("pk");
    // The database may cut the list only when it alone decides the result.
    const int sqlLimit = (!pending && sqlOrder && complete) ? descriptor.fetchLimit : 0;
    const QString orderBy = sqlOrder ? order.join(QStringLiteral(", ")) : QStringLiteral("pk");
    const QList<PersistentModel *> rows = descriptor.readsOnlyNewRows ? m_rows.loadNewRows(t, where.value_or(QString()), binds, orderBy, sqlLimit)
                                                                       : m_rows.loadRows(t, where.value_or(QString()), binds, orderBy, sqlLimit);

    QList<PersistentModel *> candidates;
    candidates.reserve(rows.size());
    QSet<PersistentModel *> seen;
    for (PersistentModel *m : rows) {
        // seen holds every row read, so an edited model that SQL also returned is not added a
        // second time.
        seen.insert(m);
        if (!m->isDeleted())
            candidates.append(m);
    }
    if (pending) {
        // New models have no row yet, so none of them was read.
        for (PersistentModel *m : m_pending.insertedAndUpdated(e.name))
            if (!seen.contains(m))
                candidates.append(m);
        // Puts read and added models into one order before filtering and sorting.
        std::sort(candidates.begin(), candidates.end(), PendingChanges::inStoreOrder);
    }
    QList<PersistentModel *> out;
    out.reserve(candidates.size());
    for (PersistentModel *m : std::as_const(candidates))
        if (descriptor.predicate.evaluate(m))
            out.append(m);
    if (!descriptor.sortBy.isEmpty()) {
        // stable_sort keeps the earlier order among equal keys, so ties stay in the order set
        // above.
        std::stable_sort(out.begin(), out.end(), [&](PersistentModel *a, PersistentModel *b) {
            for (const SortDescriptor &s : descriptor.sortBy) {
                const int c = Predicate::compareValues(a->valueForKey(s.key), b->valueForKey(s.key));
                if (c != 0)
                    return s.ascending ? c < 0 : c > 0;
            }
            return false;
        });
    }
    // Cut again here because SQL may not have applied the limit.
    if (descriptor.fetchLimit > 0 && out.size() > descriptor.fetchLimit)
        out.resize(descriptor.fetchLimit);
    return out;
}
