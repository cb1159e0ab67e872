/*
 * Deletes the unheld models of one context when release() runs, and unloads the relationships that
 * still point at them. release() first picks, among the noted models, those that may go. It then
 * scans every model child of the context: a loaded relationship that reaches a picked model is
 * unloaded. If that relationship's owner is unsaved or the relationship is dirty, its targets are
 * noted again instead of deleted.
 */
#include "Platform/Store/UnheldModels.h"
#include "Platform/Store/ModelContext.h"
#include "Platform/Store/PersistentModel.h"

#include <QSet>

UnheldModels::UnheldModels(ModelContext &context)
    : m_context(context)
{
}

void UnheldModels::release()
{
    QSet<PersistentModel *> going;
    for (auto it = m_unheld.begin(); it != m_unheld.end();) {
        PersistentModel *m = it.value().data();
        // An entry whose model is gone, is held again, is pinned or is no longer a child of this
        // context leaves the list for good; only a new note() brings it back.
        if (!m || m->m_holds > 0 || m->m_pinned || m->parent() != &m_context) {
            it = m_unheld.erase(it);
            continue;
        }
        if (m->m_context == &m_context && m->hasChanges()) {
            ++it; // unsaved changes stay; looked at again after the next save
            continue;
        }
        going.insert(m);
        it = m_unheld.erase(it);
    }
    if (going.isEmpty())
        return;
    QSet<QString> entities;
    for (PersistentModel *m : std::as_const(going))
        entities.insert(m->entityDescription().name);

    // Loaded relationships of the models that stay are read again on next access. One that
    // carries unsaved changes (or belongs to an unsaved model) keeps its targets instead.
    QSet<PersistentModel *> kept;
    const QObjectList kids = m_context.children();
    for (QObject *child : kids) {
        auto *owner = qobject_cast<PersistentModel *>(child);
        if (!owner || going.contains(owner))
            continue;
        const EntityDescription &e = owner->entityDescription();
        for (int r = 0; r < owner->m_relations.size() && r < e.relationships.size(); ++r) {
            const RelationshipDescription &d = e.relationships[r];
            if (!entities.contains(d.destination))
                continue;
            PersistentModel::Relation &rel = owner->m_relations[r];
            if (!rel.loaded)
                continue;
            QList<PersistentModel *> hits;
            if (rel.one && going.contains(rel.one))
                hits.append(rel.one);
            for (PersistentModel *t : std::as_const(rel.many))
                if (going.contains(t))
                    hits.append(t);
            if (hits.isEmpty())
                continue;
            // Bit r of m_dirtyRelations marks relationship r as changed, so this test relies on r
            // staying below 64 for the shift.
            const bool pending = owner->m_state == PersistentModel::State::Inserted || (owner->m_dirtyRelations & (quint64(1) << r));
            if (pending) {
                for (PersistentModel *t : std::as_const(hits))
                    kept.insert(t);
                continue;
            }
            // A to-one keeps its target's row id, so the relationship can be read again from the
            // store once it is unloaded.
            if (!d.toMany)
                rel.storedRowId = rel.one->m_rowId;
            rel.one = nullptr;
            rel.many.clear();
            rel.loaded = false;
        }
    }
    for (PersistentModel *m : std::as_const(going)) {
        if (kept.contains(m)) {
            m_unheld.insert(m, m);
            continue;
        }
        delete m; // leaves the identity map on the way (forget)
    }
}
