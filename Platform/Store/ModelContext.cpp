/*
 * Runs one context's unit of work. It builds its own connection and row helpers and keeps unsaved
 * inserts, edits and deletes in a PendingChanges object, then writes them all in one transaction
 * on save. Each change calls noteChange, which adds to a per-turn notice and schedules one
 * runTurnWork on the scheduler's next turn. That turn autosaves when enabled, emits the notice and
 * then lets go of unheld models. A successful save turns pending models into stored ones, emits
 * didSave and storeDidChange, and announces the save through the container, which relays it to the
 * mergeRemoteSave of each context connected to it.
 */
#include "Platform/Store/ModelContext.h"
#include "Platform/Log.h"
#include "Platform/Store/EntityTables.h"
#include "Platform/Store/FetchRunner.h"
#include "Platform/Store/ModelContainer.h"
#include "Platform/Store/PendingChanges.h"
#include "Platform/Store/RelationLoader.h"
#include "Platform/Store/RowReader.h"
#include "Platform/Store/RowWriter.h"
#include "Platform/Store/SaveMerger.h"
#include "Platform/Store/StoreConnection.h"
#include "Platform/Store/UnheldModels.h"
#include "Platform/Scheduler.h"

#include <QSqlError>
#include <QThread>
#include <utility>

ModelContext::ModelContext(ModelContainer *container, QObject *parent)
    : QObject(parent), m_container(container)
{
    // The helpers take references to those made before them, so this order matters: building a
    // reader or writer before m_connection or m_tables exists would dereference an empty
    // unique_ptr.
    m_connection = std::make_unique<StoreConnection>(*container);
    m_tables = std::make_unique<EntityTables>(container->schema());
    // The callback sends the models the reader reports to the unheld list and schedules a turn to
    // let them go.
    m_rows = std::make_unique<RowReader>(*this, *m_connection, *m_tables, container->storeIdentifier(),
                                         [this](PersistentModel *model) { noteUnheld(model); });
    m_writer = std::make_unique<RowWriter>(*m_connection, *m_tables, container->schema());
    m_pending = std::make_unique<PendingChanges>();
    m_fetcher = std::make_unique<FetchRunner>(*m_tables, *m_rows, *m_pending);
    m_merger = std::make_unique<SaveMerger>(container->schema(), *m_tables, *m_rows, *m_pending);
    m_relationLoader = std::make_unique<RelationLoader>(*m_connection, *m_tables, *m_rows, *m_pending);
    m_unheld = std::make_unique<UnheldModels>(*this);
    // Every context on the container receives every save, its own included; mergeRemoteSave
    // filters out its own by source. Qt queues the call when the saving context is on another
    // thread.
    connect(container, &ModelContainer::contextDidSave, this, &ModelContext::mergeRemoteSave);
}

ModelContext::~ModelContext()
{
    // The child list is copied first because deleting a child removes it from children(). Clearing
    // m_context first makes ~PersistentModel skip forget, so no per-model bookkeeping is done on
    // helpers that are destroyed right after. Only model children are deleted here; QObject's
    // destructor deletes any other children.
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
    // thread() is the thread this object lives in, which is the thread that made it unless it was
    // moved.
    if (QThread::currentThread() != thread())
        throw StoreError(StoreError::Kind::WrongThread, QStringLiteral("A model context was used outside the thread that made it."));
}

void ModelContext::noteUnheld(PersistentModel *model)
{
    m_unheld->note(model);
    scheduleTurnWork();
}

void ModelContext::noteChange(PersistentModel *model, const QString &key, bool membership)
{
    // Changes collect per entity name until the turn runs. An empty key means only that membership
    // changed (an insert or a remove), and repeated keys collapse in the set.
    EntityChanges &e = m_pendingNotice.entities[model->entityDescription().name];
    if (membership)
        e.membershipChanged = true;
    if (!key.isEmpty())
        e.keys.insert(key);
    scheduleTurnWork();
}

void ModelContext::scheduleTurnWork()
{
    // This coalesces changes: any number of them in one turn schedule a single runTurnWork.
    if (m_turnScheduled)
        return;
    m_turnScheduled = true;
    Scheduler::instance().nextTurn(this, [this] { runTurnWork(); });
}

void ModelContext::runTurnWork()
{
    // The flag is cleared first, so changes made during this turn (by the autosave or by signal
    // handlers) schedule another turn.
    m_turnScheduled = false;
    // A failed autosave is only logged because this runs from the event loop. save leaves the
    // pending changes in place when it fails, so the next scheduled turn tries again.
    if (m_autosave && hasChanges()) {
        try {
            save();
        } catch (const StoreError &e) {
            Log::line(QStringLiteral("❌ [ModelContext] Autosave failed: ") + e.localizedDescription());
        }
    }
    // The notice is taken and reset before emitting, so changes made by handlers go into a fresh
    // notice for a later turn rather than into this one.
    const ModelChanges notice = std::exchange(m_pendingNotice, ModelChanges());
    if (!notice.isEmpty()) {
        Q_EMIT objectsDidChange(notice);
        Q_EMIT storeDidChange(notice);
    }
    // Letting go comes last, after this turn's autosave and signals.
    m_unheld->release();
}

void ModelContext::setAutosaveEnabled(bool enabled)
{
    m_autosave = enabled;
    // Without this, changes made before autosave was enabled would wait for some later edit to
    // schedule a turn.
    if (enabled && hasChanges())
        scheduleTurnWork();
}

bool ModelContext::hasChanges() const
{
    return !m_pending->isEmpty();
}

void ModelContext::insert(PersistentModel *model)
{
    checkThread();
    // Inserting null or a model already in this context does nothing. A model of another context
    // is refused with a warning. A Removed model (a deleted insert, or a stored model whose
    // deletion was saved) is never inserted again.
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
    // Storage must be sized before the relation loop below reads m_relations.
    m->ensureStorage();
    m->m_context = this;
    m->m_storeIdentifier = m_container->storeIdentifier();
    m->m_state = PersistentModel::State::Inserted;
    // The serial gives new rows their save order and their fetch order (insertedInOrder and
    // inStoreOrder sort by it).
    m->m_insertSerial = m_nextSerial++;
    // The inserter keeps a plain pointer unless it holds the model.
    if (m->m_holds == 0)
        m->m_pinned = true;
    // QObject::setParent requires the parent and the child to be on the same thread.
    if (m->thread() == thread())
        m->setParent(this);
    else
        qWarning("ModelContext: inserted a model that lives on another thread");
    m_pending->addInserted(m);
    noteChange(m, {}, true);
    // m_context is set before recursing, so cycles end. For example, inserting A when A and B
    // point at each other sets A's context, then inserts B, and B's link back to A finds A already
    // in a context and stops.
    for (const PersistentModel::Relation &rel : std::as_const(m->m_relations)) {
        if (rel.one && !rel.one->m_context && !rel.one->isDeleted())
            insertRecursively(rel.one);
        for (PersistentModel *t : rel.many)
            if (!t->m_context && !t->isDeleted())
                insertRecursively(t);
    }
}

// Called from ~PersistentModel, so no helper keeps a pointer to a destroyed model.
void ModelContext::forget(PersistentModel *m)
{
    m_unheld->forget(m);
    m_rows->forget(m);
    m_pending->drop(m);
}

void ModelContext::remove(PersistentModel *m)
{
    checkThread();
    if (!m || m->m_context != this || m->isDeleted())
        return;
    const PersistentModel::State prior = m->m_state;
    // The state is set to Deleted before the relationships are walked, so a cascade that leads
    // back to this model stops at the isDeleted check above.
    m->m_state = PersistentModel::State::Deleted;
    const EntityDescription &e = m->entityDescription();
    for (int r = 0; r < e.relationships.size(); ++r) {
        const RelationshipDescription &d = e.relationships[r];
        // Loading the relationship first means targets that are only on disk also get their
        // inverse cleared and their cascade. A to-one relationship becomes a one-item list that
        // may hold null.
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
        // Marking the relationship loaded while it is empty stops a later access from reloading
        // the stored targets.
        rel.loaded = true;
    }
    noteChange(m, {}, true);
    // An insert that was never saved has no row. It is dropped from the pending changes and
    // detached as Removed rather than queued for deletion, and it stays a child of the context.
    if (prior == PersistentModel::State::Inserted) {
        m_pending->drop(m);
        m->m_state = PersistentModel::State::Removed;
        m->m_context = nullptr;
    } else {
        m_pending->addDeleted(m);
    }
}

void ModelContext::save()
{
    checkThread();
    if (!hasChanges())
        return;
    QSqlDatabase db = m_connection->database();
    const QList<PersistentModel *> inserted = m_pending->insertedInOrder();
    const QList<PersistentModel *> updated = m_pending->updated();
    QList<PersistentModel *> assigned;
    QString error;

    // Rolling back and zeroing the row ids given during this write leaves those models as unsaved
    // inserts. The throw stops save before the pending changes are touched, so everything stays
    // pending for a retry.
    auto fail = [&](const QString &what) {
        db.rollback();
        for (PersistentModel *m : std::as_const(assigned))
            m->m_rowId = 0;
        throw StoreError(StoreError::Kind::SaveFailed, QStringLiteral("Could not save the store: ") + what);
    };
    if (!db.transaction())
        fail(StoreConnection::describe(db.lastError()));
    // assigned collects the models that received row ids in this write, so fail can undo them.
    if (!m_writer->write(inserted, updated, m_pending->deleted(), assigned, error))
        fail(error);
    if (!db.commit())
        fail(StoreConnection::describe(db.lastError()));

    // adoptSavedState reads m_pending->deleted(), so it must run before the clear.
    const ModelChanges changes = adoptSavedState(inserted, updated);
    m_pending->clear();
    if (!m_unheld->isEmpty())
        scheduleTurnWork(); // models let go while they had unsaved changes
    Q_EMIT didSave(changes);
    Q_EMIT storeDidChange(changes);
    // The pointer value tags the source, so this context's own mergeRemoteSave ignores the echo.
    m_container->announceSave(quintptr(this), changes);
}

// Once written, the pending state becomes the saved state; the answer is what changed.
ModelChanges ModelContext::adoptSavedState(const QList<PersistentModel *> &inserted, const QList<PersistentModel *> &updated)
{
    ModelChanges changes;
    // New models become Persistent and are entered into the row reader under the row ids the write
    // gave them.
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
        // The dirty masks map bits to names: for example, m_dirtyAttributes 0b101 adds the names
        // of attributes 0 and 2.
        for (int i = 0; i < ed.attributes.size(); ++i)
            if (m->m_dirtyAttributes & (quint64(1) << i))
                e.keys.insert(ed.attributes[i].name);
        for (int r = 0; r < ed.relationships.size(); ++r)
            if (m->m_dirtyRelations & (quint64(1) << r))
                e.keys.insert(ed.relationships[r].name);
        m->m_dirtyAttributes = 0;
        m->m_dirtyRelations = 0;
    }
    // A deleted row leaves the reader's identity map. The object survives as Removed with no
    // context but is still a child, which owningContext relies on.
    for (PersistentModel *m : m_pending->deleted()) {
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
    // Pinning keeps plainly fetched models for the context's life. fetchModels does not pin, so
    // fetchHeld and fetchCount leave their models free to be let go.
    for (PersistentModel *m : std::as_const(out))
        m->m_pinned = true;
    return out;
}

QList<PersistentModel *> ModelContext::fetchModels(const FetchDescriptor &descriptor)
{
    checkThread();
    return m_fetcher->run(descriptor);
}

PersistentModel *ModelContext::model(const PersistentIdentifier &id)
{
    checkThread();
    // An identity from another store or of an unknown entity resolves to nothing here. A temporary
    // identity resolves only among this context's pending inserts.
    if (id.storeIdentifier != m_container->storeIdentifier() || !m_tables->contains(id.entityName))
        return nullptr;
    if (id.isTemporary())
        return m_pending->insertedWithTemporaryId(id.temporaryId);
    // A row with a pending deletion counts as gone.
    PersistentModel *m = m_rows->objectForRow(id.entityName, id.rowId);
    if (!m || m->isDeleted())
        return nullptr;
    m->m_pinned = true;
    return m;
}

void ModelContext::mergeRemoteSave(quintptr source, const ModelChanges &changes)
{
    // A failed merge is logged, and storeDidChange is still emitted so listeners can refetch.
    if (source == quintptr(this))
        return;
    try {
        m_merger->merge(changes);
    } catch (const StoreError &e) {
        Log::line(QStringLiteral("❌ [ModelContext] Could not merge changes saved by another context: ") + e.localizedDescription());
    }
    Q_EMIT storeDidChange(changes);
}
