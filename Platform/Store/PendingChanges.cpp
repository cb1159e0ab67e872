/*
 * Keeps one context's three groups of unsaved models and answers them in the orders that saving
 * and fetching need. Inserts and updates are sets, so adding a model twice changes nothing;
 * deletions are a list in the order they were made.
 */
#include "Platform/Store/PendingChanges.h"
#include "Platform/Store/PersistentModel.h"

#include <algorithm>

void PendingChanges::addDeleted(PersistentModel *model)
{
    // A deleted stored model's edits no longer need writing.
    m_updated.remove(model);
    m_deleted.append(model);
}

void PendingChanges::drop(PersistentModel *model)
{
    m_inserted.remove(model);
    m_updated.remove(model);
    m_deleted.removeAll(model);
}

void PendingChanges::clear()
{
    m_inserted.clear();
    m_updated.clear();
    m_deleted.clear();
}

QList<PersistentModel *> PendingChanges::insertedInOrder() const
{
    QList<PersistentModel *> inserted(m_inserted.begin(), m_inserted.end());
    // QSet has no order, so the insert serial restores it.
    std::sort(inserted.begin(), inserted.end(), [](PersistentModel *a, PersistentModel *b) { return a->m_insertSerial < b->m_insertSerial; });
    return inserted;
}

PersistentModel *PendingChanges::insertedWithTemporaryId(quint64 temporaryId) const
{
    // A linear scan over the pending inserts.
    for (PersistentModel *m : m_inserted)
        if (m->m_temporaryId == temporaryId)
            return m;
    return nullptr;
}

bool PendingChanges::touches(const QString &entity) const
{
    const auto of = [&entity](const PersistentModel *m) { return m->entityDescription().name == entity; };
    return std::any_of(m_inserted.begin(), m_inserted.end(), of) || std::any_of(m_updated.begin(), m_updated.end(), of)
        || std::any_of(m_deleted.begin(), m_deleted.end(), of);
}

QList<PersistentModel *> PendingChanges::insertedAndUpdated(const QString &entity) const
{
    QList<PersistentModel *> pending;
    for (PersistentModel *m : m_inserted)
        if (m->entityDescription().name == entity)
            pending.append(m);
    for (PersistentModel *m : m_updated)
        if (m->entityDescription().name == entity)
            pending.append(m);
    // The sort places stored rows first by row id, then new models by insertion.
    std::sort(pending.begin(), pending.end(), inStoreOrder);
    return pending;
}

bool PendingChanges::inStoreOrder(const PersistentModel *a, const PersistentModel *b)
{
    // A row id of 0 means unsaved, so those models get a key of 2^62 plus their serial. For
    // example, rows 3 and 7 with new serials 1 and 2 sort as 3, 7, 2^62+1, 2^62+2.
    return (a->m_rowId ? a->m_rowId : (Q_INT64_C(1) << 62) + qint64(a->m_insertSerial))
         < (b->m_rowId ? b->m_rowId : (Q_INT64_C(1) << 62) + qint64(b->m_insertSerial));
}
