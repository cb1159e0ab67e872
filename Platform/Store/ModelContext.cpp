#include "Platform/Store/ModelContext.h"
#include "Platform/Log.h"
#include "Platform/Store/ColumnCodec.h"
#include "Platform/Store/EntityTables.h"
#include "Platform/Store/ModelContainer.h"
#include "Platform/Store/PredicateSql.h"
#include "Platform/Store/RowReader.h"
#include "Platform/Store/RowWriter.h"
#include "Platform/Store/StoreConnection.h"
#include "Platform/Scheduler.h"

#include <QSqlError>
#include <QThread>
#include <algorithm>

ModelContext::ModelContext(ModelContainer *container, QObject *parent)
    : QObject(parent), m_container(container)
{
    m_connection = std::make_unique<StoreConnection>(*container);
    m_tables = std::make_unique<EntityTables>(container->schema());
    m_rows = std::make_unique<RowReader>(*this, *m_connection, *m_tables, container->storeIdentifier(),
                                         [this](PersistentModel *model) { noteUnheld(model); });
    m_writer = std::make_unique<RowWriter>(*m_connection, *m_tables, container->schema());
    connect(container, &ModelContainer::contextDidSave, this, &ModelContext::mergeRemoteSave);
}

ModelContext::~ModelContext()
{
    const auto kids = children();
    for (QObject *child : kids) {
        if (auto *m = qobject_cast<PersistentModel *>(child)) {
            m->m_context = nullptr;
            delete m;
        }
    }
}

void ModelContext::checkThread() const
{
    if (QThread::currentThread() != thread())
        throw StoreError(StoreError::Kind::WrongThread, QStringLiteral("A model context was used outside the thread that made it."));
}

void ModelContext::noteUnheld(PersistentModel *model)
{
    m_unheld.insert(model, model);
    scheduleTurnWork();
}

void ModelContext::releaseUnheld()
{
    QSet<PersistentModel *> going;
    for (auto it = m_unheld.begin(); it != m_unheld.end();) {
        PersistentModel *m = it.value().data();
        if (!m || m->m_holds > 0 || m->m_pinned || m->parent() != this) {
            it = m_unheld.erase(it);
            continue;
        }
        if (m->m_context == this && m->hasChanges()) {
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
    const QObjectList kids = children();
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
            const bool pending = owner->m_state == PersistentModel::State::Inserted || (owner->m_dirtyRelations & (quint64(1) << r));
            if (pending) {
                for (PersistentModel *t : std::as_const(hits))
                    kept.insert(t);
                continue;
            }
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

QList<PersistentModel *> ModelContext::loadRelation(const PersistentModel *owner, int relationship)
{
    const EntityTables::Table &ownerTable = m_tables->table(owner->entityDescription().name);
    const RelationshipDescription &d = owner->entityDescription().relationships.at(relationship);
    const RelationshipStorage &s = ownerTable.storage.at(relationship);
    const EntityTables::Table &dest = m_tables->table(d.destination);
    QList<PersistentModel *> out;
    if (owner->m_rowId == 0)
        return out;
    const int inverse = d.inverse.isEmpty() ? -1 : dest.entity->relationshipIndex(d.inverse);

    auto pendingOfDestination = [&]() {
        QList<PersistentModel *> pending;
        for (PersistentModel *m : std::as_const(m_inserted))
            if (m->entityDescription().name == d.destination)
                pending.append(m);
        for (PersistentModel *m : std::as_const(m_updated))
            if (m->entityDescription().name == d.destination)
                pending.append(m);
        std::sort(pending.begin(), pending.end(), [](PersistentModel *a, PersistentModel *b) {
            return (a->m_rowId ? a->m_rowId : (Q_INT64_C(1) << 62) + qint64(a->m_insertSerial))
                 < (b->m_rowId ? b->m_rowId : (Q_INT64_C(1) << 62) + qint64(b->m_insertSerial));
        });
        return pending;
    };

    if (s.kind == RelationshipStorage::Kind::InverseForeignKey) {
        const QList<PersistentModel *> rows = m_rows->loadRows(dest, ColumnCodec::quoted(s.column) + QStringLiteral(" = ?"), {owner->m_rowId}, QStringLiteral("pk"));
        for (PersistentModel *m : rows) {
            if (m->isDeleted())
                continue;
            const PersistentModel::Relation &back = m->m_relations.at(inverse);
            if (back.loaded && back.one != owner)
                continue;
            out.append(m);
        }
        for (PersistentModel *m : pendingOfDestination()) {
            m->ensureStorage();
            const PersistentModel::Relation &back = m->m_relations.at(inverse);
            if (!m->isDeleted() && back.loaded && back.one == owner && !out.contains(m))
                out.append(m);
        }
        return out;
    }

    const bool ownerSide = s.kind == RelationshipStorage::Kind::JoinOwner;
    QSqlQuery &q = m_connection->prepared(ownerSide ? QStringLiteral("SELECT target_pk FROM %1 WHERE owner_pk = ? ORDER BY position").arg(ColumnCodec::quoted(s.joinTable))
                                      : QStringLiteral("SELECT owner_pk FROM %1 WHERE target_pk = ? ORDER BY owner_pk").arg(ColumnCodec::quoted(s.joinTable)));
    q.bindValue(0, owner->m_rowId);
    QString error;
    if (!m_connection->execute(q, &error))
        throw StoreError(StoreError::Kind::FetchFailed, QStringLiteral("Could not read %1.%2: %3").arg(owner->entityDescription().name, d.name, error));
    QList<qint64> ids;
    while (q.next())
        ids.append(q.value(0).toLongLong());
    q.finish();
    for (qint64 id : ids) {
        PersistentModel *m = m_rows->objectForRow(d.destination, id);
        if (!m || m->isDeleted())
            continue;
        if (!ownerSide && inverse >= 0) {
            const PersistentModel::Relation &back = m->m_relations.at(inverse);
            if (back.loaded && !back.many.contains(const_cast<PersistentModel *>(owner)))
                continue;
        }
        out.append(m);
    }
    if (!ownerSide && inverse >= 0) {
        for (PersistentModel *m : pendingOfDestination()) {
            m->ensureStorage();
            const PersistentModel::Relation &back = m->m_relations.at(inverse);
            if (!m->isDeleted() && back.loaded && back.many.contains(const_cast<PersistentModel *>(owner)) && !out.contains(m))
                out.append(m);
        }
    }
    return out;
}

void ModelContext::noteChange(PersistentModel *model, const QString &key, bool membership)
{
    EntityChanges &e = m_pendingNotice.entities[model->entityDescription().name];
    if (membership)
        e.membershipChanged = true;
    if (!key.isEmpty())
        e.keys.insert(key);
    scheduleTurnWork();
}

void ModelContext::scheduleTurnWork()
{
    if (m_turnScheduled)
        return;
    m_turnScheduled = true;
    Scheduler::instance().nextTurn(this, [this] { runTurnWork(); });
}

void ModelContext::runTurnWork()
{
    m_turnScheduled = false;
    if (m_autosave && hasChanges()) {
        try {
            save();
        } catch (const StoreError &e) {
            Log::line(QStringLiteral("❌ [ModelContext] Autosave failed: ") + e.localizedDescription());
        }
    }
    const ModelChanges notice = std::exchange(m_pendingNotice, ModelChanges());
    if (!notice.isEmpty()) {
        Q_EMIT objectsDidChange(notice);
        Q_EMIT storeDidChange(notice);
    }
    releaseUnheld();
}

void ModelContext::setAutosaveEnabled(bool enabled)
{
    m_autosave = enabled;
    if (enabled && hasChanges())
        scheduleTurnWork();
}

bool ModelContext::hasChanges() const
{
    return !m_inserted.isEmpty() || !m_updated.isEmpty() || !m_deleted.isEmpty();
}

void ModelContext::insert(PersistentModel *model)
{
    checkThread();
    if (!model || model->m_context == this)
        return;
    if (model->m_context) {
        qWarning("ModelContext: a model of another context cannot be inserted");
        return;
    }
    if (model->m_state == PersistentModel::State::Removed)
        return;
    insertRecursively(model);
}

void ModelContext::insertRecursively(PersistentModel *m)
{
    m->ensureStorage();
    m->m_context = this;
    m->m_storeIdentifier = m_container->storeIdentifier();
    m->m_state = PersistentModel::State::Inserted;
    m->m_insertSerial = m_nextSerial++;
    // The inserter keeps a plain pointer unless it holds the model.
    if (m->m_holds == 0)
        m->m_pinned = true;
    if (m->thread() == thread())
        m->setParent(this);
    else
        qWarning("ModelContext: inserted a model that lives on another thread");
    m_inserted.insert(m);
    noteChange(m, {}, true);
    for (const PersistentModel::Relation &rel : std::as_const(m->m_relations)) {
        if (rel.one && !rel.one->m_context && !rel.one->isDeleted())
            insertRecursively(rel.one);
        for (PersistentModel *t : rel.many)
            if (!t->m_context && !t->isDeleted())
                insertRecursively(t);
    }
}

void ModelContext::forget(PersistentModel *m)
{
    m_unheld.remove(m);
    m_rows->forget(m);
    m_inserted.remove(m);
    m_updated.remove(m);
    m_deleted.removeAll(m);
}

void ModelContext::remove(PersistentModel *m)
{
    checkThread();
    if (!m || m->m_context != this || m->isDeleted())
        return;
    const PersistentModel::State prior = m->m_state;
    m->m_state = PersistentModel::State::Deleted;
    const EntityDescription &e = m->entityDescription();
    for (int r = 0; r < e.relationships.size(); ++r) {
        const RelationshipDescription &d = e.relationships[r];
        const QList<PersistentModel *> targets = d.toMany ? m->loadedMany(r) : QList<PersistentModel *>{m->loadedOne(r)};
        for (PersistentModel *t : targets) {
            if (!t)
                continue;
            m->unlinkInverse(r, t);
            if (d.deleteRule == DeleteRule::Cascade)
                remove(t);
        }
        PersistentModel::Relation &rel = m->m_relations[r];
        rel.one = nullptr;
        rel.many.clear();
        rel.loaded = true;
    }
    noteChange(m, {}, true);
    if (prior == PersistentModel::State::Inserted) {
        m_inserted.remove(m);
        m->m_state = PersistentModel::State::Removed;
        m->m_context = nullptr;
    } else {
        m_updated.remove(m);
        m_deleted.append(m);
    }
}

void ModelContext::save()
{
    checkThread();
    if (!hasChanges())
        return;
    QSqlDatabase db = m_connection->database();
    QList<PersistentModel *> inserted(m_inserted.begin(), m_inserted.end());
    std::sort(inserted.begin(), inserted.end(), [](PersistentModel *a, PersistentModel *b) { return a->m_insertSerial < b->m_insertSerial; });
    const QList<PersistentModel *> updated(m_updated.begin(), m_updated.end());
    QList<PersistentModel *> assigned;
    QString error;

    auto fail = [&](const QString &what) {
        db.rollback();
        for (PersistentModel *m : std::as_const(assigned))
            m->m_rowId = 0;
        throw StoreError(StoreError::Kind::SaveFailed, QStringLiteral("Could not save the store: ") + what);
    };
    if (!db.transaction())
        fail(StoreConnection::describe(db.lastError()));
    if (!m_writer->write(inserted, updated, m_deleted, assigned, error))
        fail(error);
    if (!db.commit())
        fail(StoreConnection::describe(db.lastError()));

    const ModelChanges changes = adoptSavedState(inserted, updated);
    m_inserted.clear();
    m_updated.clear();
    m_deleted.clear();
    if (!m_unheld.isEmpty())
        scheduleTurnWork(); // models let go while they had unsaved changes
    Q_EMIT didSave(changes);
    Q_EMIT storeDidChange(changes);
    m_container->announceSave(quintptr(this), changes);
}

// Once written, the pending state becomes the saved state; the answer is what changed.
ModelChanges ModelContext::adoptSavedState(const QList<PersistentModel *> &inserted, const QList<PersistentModel *> &updated)
{
    ModelChanges changes;
    for (PersistentModel *m : std::as_const(inserted)) {
        m->m_state = PersistentModel::State::Persistent;
        m_rows->enter(m);
        EntityChanges &e = changes.entities[m->entityDescription().name];
        e.membershipChanged = true;
        e.insertedRows.insert(m->m_rowId);
    }
    for (PersistentModel *m : updated) {
        const EntityDescription &ed = m->entityDescription();
        EntityChanges &e = changes.entities[ed.name];
        e.updatedRows.insert(m->m_rowId);
        for (int i = 0; i < ed.attributes.size(); ++i)
            if (m->m_dirtyAttributes & (quint64(1) << i))
                e.keys.insert(ed.attributes[i].name);
        for (int r = 0; r < ed.relationships.size(); ++r)
            if (m->m_dirtyRelations & (quint64(1) << r))
                e.keys.insert(ed.relationships[r].name);
        m->m_dirtyAttributes = 0;
        m->m_dirtyRelations = 0;
    }
    for (PersistentModel *m : std::as_const(m_deleted)) {
        EntityChanges &e = changes.entities[m->entityDescription().name];
        e.membershipChanged = true;
        e.deletedRows.insert(m->m_rowId);
        m_rows->leave(m->entityDescription().name, m->m_rowId);
        m->m_state = PersistentModel::State::Removed;
        m->m_context = nullptr;
    }
    return changes;
}

QList<PersistentModel *> ModelContext::fetch(const FetchDescriptor &descriptor)
{
    QList<PersistentModel *> out = fetchModels(descriptor);
    for (PersistentModel *m : std::as_const(out))
        m->m_pinned = true;
    return out;
}

QList<PersistentModel *> ModelContext::fetchModels(const FetchDescriptor &descriptor)
{
    checkThread();
    const EntityTables::Table &t = m_tables->table(descriptor.entityName);
    const EntityDescription &e = *t.entity;
    QVariantList binds;
    std::optional<QString> where;
    bool complete = true;
    if (descriptor.predicate.node())
        where = PredicateSql::condition(*descriptor.predicate.node(), *t.entity, t.storage, binds, complete);

    bool pending = false;
    for (PersistentModel *m : std::as_const(m_inserted))
        if (m->entityDescription().name == e.name) { pending = true; break; }
    if (!pending)
        for (PersistentModel *m : std::as_const(m_updated))
            if (m->entityDescription().name == e.name) { pending = true; break; }
    if (!pending)
        for (PersistentModel *m : std::as_const(m_deleted))
            if (m->entityDescription().name == e.name) { pending = true; break; }

    QStringList order;
    bool sqlOrder = true;
    for (const SortDescriptor &s : descriptor.sortBy) {
        if (e.attributeIndex(s.key) < 0) {
            sqlOrder = false;
            break;
        }
        order << ColumnCodec::quoted(s.key) + (s.ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC"));
    }
    order << QStringLiteral("pk");
    // The database may cut the list only when it alone decides the result.
    const int sqlLimit = (!pending && sqlOrder && complete) ? descriptor.fetchLimit : 0;
    const QString orderBy = sqlOrder ? order.join(QStringLiteral(", ")) : QStringLiteral("pk");
    const QList<PersistentModel *> rows = descriptor.readsOnlyNewRows ? m_rows->loadNewRows(t, where.value_or(QString()), binds, orderBy, sqlLimit)
                                                                       : m_rows->loadRows(t, where.value_or(QString()), binds, orderBy, sqlLimit);

    QList<PersistentModel *> candidates;
    candidates.reserve(rows.size());
    QSet<PersistentModel *> seen;
    for (PersistentModel *m : rows) {
        seen.insert(m);
        if (!m->isDeleted())
            candidates.append(m);
    }
    if (pending) {
        QList<PersistentModel *> extra;
        for (PersistentModel *m : std::as_const(m_updated))
            if (m->entityDescription().name == e.name && !seen.contains(m))
                extra.append(m);
        for (PersistentModel *m : std::as_const(m_inserted))
            if (m->entityDescription().name == e.name)
                extra.append(m);
        candidates.append(extra);
        std::sort(candidates.begin(), candidates.end(), [](PersistentModel *a, PersistentModel *b) {
            return (a->m_rowId ? a->m_rowId : (Q_INT64_C(1) << 62) + qint64(a->m_insertSerial))
                 < (b->m_rowId ? b->m_rowId : (Q_INT64_C(1) << 62) + qint64(b->m_insertSerial));
        });
    }
    QList<PersistentModel *> out;
    out.reserve(candidates.size());
    for (PersistentModel *m : std::as_const(candidates))
        if (descriptor.predicate.evaluate(m))
            out.append(m);
    if (!descriptor.sortBy.isEmpty()) {
        std::stable_sort(out.begin(), out.end(), [&](PersistentModel *a, PersistentModel *b) {
            for (const SortDescriptor &s : descriptor.sortBy) {
                const int c = Predicate::compareValues(a->valueForKey(s.key), b->valueForKey(s.key));
                if (c != 0)
                    return s.ascending ? c < 0 : c > 0;
            }
            return false;
        });
    }
    if (descriptor.fetchLimit > 0 && out.size() > descriptor.fetchLimit)
        out.resize(descriptor.fetchLimit);
    return out;
}

PersistentModel *ModelContext::model(const PersistentIdentifier &id)
{
    checkThread();
    if (id.storeIdentifier != m_container->storeIdentifier() || !m_tables->contains(id.entityName))
        return nullptr;
    if (id.isTemporary()) {
        for (PersistentModel *m : std::as_const(m_inserted))
            if (m->m_temporaryId == id.temporaryId)
                return m;
        return nullptr;
    }
    PersistentModel *m = m_rows->objectForRow(id.entityName, id.rowId);
    if (!m || m->isDeleted())
        return nullptr;
    m->m_pinned = true;
    return m;
}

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

void ModelContext::mergeRemoteSave(quintptr source, const ModelChanges &changes)
{
    if (source == quintptr(this))
        return;
    const Schema &schema = m_container->schema();
    try {
        for (auto it = changes.entities.constBegin(); it != changes.entities.constEnd(); ++it) {
            const EntityTables::Table &t = m_tables->table(it.key());
            // Rows saved elsewhere: reload the ones we hold.
            QVariantList ids;
            for (qint64 row : it->updatedRows)
                if (m_rows->registered(it.key(), row))
                    ids << row;
            m_rows->loadRowsByKey(t, ids);
            // Rows deleted elsewhere leave this context too.
            for (qint64 row : it->deletedRows) {
                PersistentModel *m = m_rows->registered(it.key(), row);
                if (!m)
                    continue;
                m_rows->leave(it.key(), row);
                m_updated.remove(m);
                m_deleted.removeAll(m);
                m->m_state = PersistentModel::State::Removed;
                m->m_context = nullptr;
            }
        }
        // Relationship lists that may have changed are read again on next access.
        for (const EntityDescription *e : schema.entities()) {
            const QHash<qint64, PersistentModel *> objects = m_rows->objects(e->name);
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
    } catch (const StoreError &e) {
        Log::line(QStringLiteral("❌ [ModelContext] Could not merge changes saved by another context: ") + e.localizedDescription());
    }
    Q_EMIT storeDidChange(changes);
}
