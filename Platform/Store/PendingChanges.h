#pragma once
#include <QList>
#include <QSet>
#include <QString>

class PersistentModel;

// One context's unsaved changes: the models inserted, the stored models changed and the
// stored models deleted since its last save. A model is in one of the three at most. The
// models' own states and their unsaved values stay with the models.
class PendingChanges {
public:
    bool isEmpty() const { return m_inserted.isEmpty() && m_updated.isEmpty() && m_deleted.isEmpty(); }

    void addInserted(PersistentModel *model) { m_inserted.insert(model); }
    void addUpdated(PersistentModel *model) { m_updated.insert(model); }
    // A stored model deleted: its row goes at the next save.
    void addDeleted(PersistentModel *model);
    // The model has no pending change any more (it went, or its deletion was saved elsewhere).
    void drop(PersistentModel *model);
    void clear();

    // The inserted models in the order they were inserted, the changed and the deleted ones.
    QList<PersistentModel *> insertedInOrder() const;
    QList<PersistentModel *> updated() const { return QList<PersistentModel *>(m_updated.begin(), m_updated.end()); }
    const QList<PersistentModel *> &deleted() const { return m_deleted; }
    // The inserted model of a temporary identity.
    PersistentModel *insertedWithTemporaryId(quint64 temporaryId) const;

    // Whether a fetch of the entity must look at unsaved changes.
    bool touches(const QString &entity) const;
    // The entity's inserted and changed models, in store order.
    QList<PersistentModel *> insertedAndUpdated(const QString &entity) const;
    // Store order: stored rows by key, then new models in the order they were inserted.
    static bool inStoreOrder(const PersistentModel *a, const PersistentModel *b);

private:
    QSet<PersistentModel *> m_inserted;
    QSet<PersistentModel *> m_updated;
    QList<PersistentModel *> m_deleted;
};
