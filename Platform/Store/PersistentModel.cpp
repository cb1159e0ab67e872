/*
 * Holds a model's values, relationships and identity, and ties each edit to its context's
 * bookkeeping. Attribute setters normalize the value, skip it when it is unchanged, mark it dirty
 * and emit changed. On a stored model, marking dirty sets a bit in a 64-bit mask and adds the
 * model to the pending updates. Relationships load lazily through the context's row reader or
 * relation loader. The public relationship setters keep both sides consistent through linkInverse
 * and unlinkInverse, which edit the other side with the raw setters, and pull in linked models
 * that are in no context. Holds are counted per model, and dropping the last one reports the model
 * to its owning context.
 */
#include "Platform/Store/PersistentModel.h"
#include "Platform/Store/ModelContainer.h"
#include "Platform/Store/ModelContext.h"
#include "Platform/Store/PendingChanges.h"
#include "Platform/Store/RelationLoader.h"
#include "Platform/Store/RowReader.h"

#include <QAtomicInteger>

namespace {
// The counter is atomic because models can be constructed on any thread.
QAtomicInteger<quint64> g_nextTemporaryId{1};
}

QString PersistentIdentifier::toString() const
{
    // For example, entity Task gives "Task/p12" for row 12 and "Task/t5" for temporary id 5.
    return isTemporary() ? QStringLiteral("%1/t%2").arg(entityName).arg(temporaryId)
                         : QStringLiteral("%1/p%2").arg(entityName).arg(rowId);
}

size_t qHash(const PersistentIdentifier &id, size_t seed)
{
    // Once a row id exists, the temporary id is left out of the hash, so objects from two contexts
    // for the same row hash equally.
    return qHashMulti(seed, id.storeIdentifier, id.entityName, id.rowId, id.rowId ? 0 : id.temporaryId);
}

PersistentModel::PersistentModel(QObject *parent)
    : QObject(parent), m_temporaryId(g_nextTemporaryId.fetchAndAddRelaxed(1))
{
}

PersistentModel::~PersistentModel()
{
    if (m_context)
        m_context->forget(this);
}

PersistentIdentifier PersistentModel::persistentModelID() const
{
    PersistentIdentifier id;
    // A detached model keeps the store identifier recorded when it was inserted.
    id.storeIdentifier = m_context ? m_context->container()->storeIdentifier() : m_storeIdentifier;
    id.entityName = entityDescription().name;
    id.rowId = m_rowId;
    id.temporaryId = m_temporaryId;
    return id;
}

bool PersistentModel::hasChanges() const
{
    return m_state == State::Inserted || m_state == State::Deleted || m_dirtyAttributes || m_dirtyRelations;
}

void PersistentModel::ensureStorage() const
{
    const EntityDescription &e = entityDescription();
    // Storage is sized lazily to the entity's attribute and relationship counts.
    if (m_values.size() != e.attributes.size())
        m_values.resize(e.attributes.size());
    if (m_relations.size() != e.relationships.size())
        m_relations.resize(e.relationships.size());
}

QVariant PersistentModel::attribute(int index) const
{
    ensureStorage();
    return m_values.at(index);
}

QVariant PersistentModel::normalizedValue(const AttributeDescription &a, const QVariant &v)
{
    // An invalid QVariant stands for no value and passes through unchanged. Other values are
    // converted to the attribute's type: for example, the string "42" on an Integer attribute
    // becomes qlonglong 42, and dates become UTC.
    if (!v.isValid())
        return v;
    switch (a.type) {
    case AttributeType::Text: return v.toString();
    case AttributeType::Integer: return QVariant(v.toLongLong());
    case AttributeType::Double: return QVariant(v.toDouble());
    case AttributeType::Bool: return QVariant(v.toBool());
    case AttributeType::Date: return QVariant(v.toDateTime().toUTC());
    case AttributeType::Uuid: return QVariant(v.toUuid());
    case AttributeType::Bytes: return QVariant(v.toByteArray());
    case AttributeType::Transformable: return v;
    }
    return v;
}

namespace {
bool sameValue(const QVariant &a, const QVariant &b)
{
    // Two empty values are equal. A change of type alone counts as a change.
    if (!a.isValid() || !b.isValid())
        return a.isValid() == b.isValid();
    return a.metaType() == b.metaType() && a == b;
}
}

bool PersistentModel::setAttribute(int index, const QVariant &value)
{
    ensureStorage();
    const QVariant v = normalizedValue(entityDescription().attributes.at(index), value);
    if (sameValue(m_values.at(index), v))
        return false;
    m_values[index] = v;
    markAttributeDirty(index);
    notifyAttribute(index);
    return true;
}

void PersistentModel::markAttributeDirty(int index)
{
    if (!m_context)
        return;
    // Only stored models track dirty bits, because inserts are written whole. Each index must be
    // below 64 to fit the mask.
    if (m_state == State::Persistent) {
        m_dirtyAttributes |= (quint64(1) << index);
        m_context->m_pending->addUpdated(this);
    }
    m_context->noteChange(this, entityDescription().attributes.at(index).name, false);
}

void PersistentModel::markRelationDirty(int relationship)
{
    if (!m_context)
        return;
    if (m_state == State::Persistent) {
        m_dirtyRelations |= (quint64(1) << relationship);
        m_context->m_pending->addUpdated(this);
    }
    m_context->noteChange(this, entityDescription().relationships.at(relationship).name, false);
}

void PersistentModel::notifyAttribute(int index)
{
    attributeDidChange(index);
    Q_EMIT changed(entityDescription().attributes.at(index).name);
}

void PersistentModel::notifyRelation(int relationship)
{
    relationshipDidChange(relationship);
    Q_EMIT changed(entityDescription().relationships.at(relationship).name);
}

void PersistentModel::ensureLoaded(int relationship) const
{
    ensureStorage();
    Relation &rel = m_relations[relationship];
    // Loading happens once; after that the in-memory lists are the truth. A model with no context
    // has nothing to load.
    if (rel.loaded)
        return;
    if (!m_context) {
        rel.loaded = true;
        return;
    }
    const RelationshipDescription &d = entityDescription().relationships.at(relationship);
    auto *self = const_cast<PersistentModel *>(this);
    if (!d.toMany) {
        // A stored row id of 0 means no target. A target that has a pending deletion is hidden.
        PersistentModel *target = rel.storedRowId ? m_context->m_rows->objectForRow(d.destination, rel.storedRowId) : nullptr;
        if (target && target->isDeleted())
            target = nullptr;
        rel.one = target;
    } else {
        rel.many = m_context->m_relationLoader->load(self, relationship);
    }
    rel.loaded = true;
}

PersistentModel *PersistentModel::loadedOne(int relationship) const
{
    ensureLoaded(relationship);
    return m_relations.at(relationship).one;
}

QList<PersistentModel *> PersistentModel::loadedMany(int relationship) const
{
    ensureLoaded(relationship);
    return m_relations.at(relationship).many;
}

PersistentModel *PersistentModel::toOne(int relationship) const
{
    PersistentModel *one = loadedOne(relationship);
    // The public accessors pin what they return, so those models stay for the context's life. The
    // internal loadedOne and loadedMany do not pin.
    if (one)
        one->m_pinned = true;
    return one;
}

QList<PersistentModel *> PersistentModel::toMany(int relationship) const
{
    const QList<PersistentModel *> many = loadedMany(relationship);
    for (PersistentModel *m : many)
        m->m_pinned = true;
    return many;
}

ModelContext *PersistentModel::owningContext() const
{
    // A model whose deletion was saved has left its context but is still its child.
    return m_context ? m_context : qobject_cast<ModelContext *>(parent());
}

void PersistentModel::retainHold(PersistentModel *model)
{
    if (model)
        ++model->m_holds;
}

void PersistentModel::releaseHold(PersistentModel *model)
{
    // The count is decremented only when it is positive. Reaching zero reports the model to its
    // owning context, even after its deletion was saved.
    if (!model || model->m_holds <= 0 || --model->m_holds > 0)
        return;
    if (ModelContext *context = model->owningContext())
        context->noteUnheld(model);
}

void PersistentModel::adopt(PersistentModel *other)
{
    if (!other || other == this)
        return;
    // Whichever side is in a context inserts the other side. Deleted models are not pulled in, and
    // linking models of two different contexts only warns and still goes on.
    if (m_context && !other->m_context && !other->isDeleted())
        m_context->insert(other);
    else if (!m_context && other->m_context && !isDeleted())
        other->m_context->insert(this);
    else if (m_context && other->m_context && m_context != other->m_context)
        qWarning("PersistentModel: linking models of two different contexts");
}

void PersistentModel::rawSetOne(int relationship, PersistentModel *target)
{
    ensureLoaded(relationship);
    Relation &rel = m_relations[relationship];
    // The raw setters leave the inverse alone, and an unchanged value marks nothing dirty and
    // emits nothing.
    if (rel.one == target)
        return;
    rel.one = target;
    markRelationDirty(relationship);
    notifyRelation(relationship);
}

void PersistentModel::rawAppend(int relationship, PersistentModel *target)
{
    ensureLoaded(relationship);
    Relation &rel = m_relations[relationship];
    if (rel.many.contains(target))
        return;
    rel.many.append(target);
    markRelationDirty(relationship);
    notifyRelation(relationship);
}

void PersistentModel::rawRemove(int relationship, PersistentModel *target)
{
    ensureLoaded(relationship);
    Relation &rel = m_relations[relationship];
    if (rel.many.removeAll(target) == 0)
        return;
    markRelationDirty(relationship);
    notifyRelation(relationship);
}

namespace {
int inverseIndex(const RelationshipDescription &d, const PersistentModel *target)
{
    return d.inverse.isEmpty() ? -1 : target->entityDescription().relationshipIndex(d.inverse);
}
}

void PersistentModel::linkInverse(int relationship, PersistentModel *target)
{
    const RelationshipDescription &d = entityDescription().relationships.at(relationship);
    const int inverse = inverseIndex(d, target);
    if (inverse < 0)
        return;
    // When the inverse is to-one, the target may belong to another owner. For example, with
    // Folder.items and Item.folder, adding an item from folder1 to folder2 removes it from
    // folder1.items first and then sets item.folder to folder2.
    if (target->entityDescription().relationships.at(inverse).toMany) {
        target->rawAppend(inverse, this);
        return;
    }
    PersistentModel *previous = target->loadedOne(inverse);
    if (previous == this)
        return;
    if (previous) {
        // The target leaves its previous owner.
        if (d.toMany)
            previous->rawRemove(relationship, target);
        else
            previous->rawSetOne(relationship, nullptr);
    }
    target->rawSetOne(inverse, this);
}

void PersistentModel::unlinkInverse(int relationship, PersistentModel *target)
{
    const RelationshipDescription &d = entityDescription().relationships.at(relationship);
    const int inverse = inverseIndex(d, target);
    if (inverse < 0)
        return;
    // A to-one inverse is cleared only when it still points here, so a newer link is not
    // overwritten.
    if (target->entityDescription().relationships.at(inverse).toMany)
        target->rawRemove(inverse, this);
    else if (target->loadedOne(inverse) == this)
        target->rawSetOne(inverse, nullptr);
}

void PersistentModel::setToOne(int relationship, PersistentModel *target)
{
    // adopt runs first, so the target is in the context before the inverse edits mark it dirty.
    PersistentModel *old = loadedOne(relationship);
    if (old == target)
        return;
    adopt(target);
    if (old)
        unlinkInverse(relationship, old);
    if (target)
        linkInverse(relationship, target);
    rawSetOne(relationship, target);
}

void PersistentModel::setToMany(int relationship, const QList<PersistentModel *> &targets)
{
    // Nulls and duplicates are dropped, and the order of the given targets is kept.
    QList<PersistentModel *> wanted;
    for (PersistentModel *t : targets)
        if (t && !wanted.contains(t))
            wanted.append(t);
    const QList<PersistentModel *> current = loadedMany(relationship);
    // Sizes first: Qt 6.4 compares lists of pointers with memcmp, and an empty list that never
    // had storage would hand it a null pointer.
    if (current.size() == wanted.size() && (current.isEmpty() || current == wanted))
        return;
    for (PersistentModel *t : current)
        if (!wanted.contains(t))
            unlinkInverse(relationship, t);
    for (PersistentModel *t : wanted) {
        if (!current.contains(t)) {
            adopt(t);
            linkInverse(relationship, t);
        }
    }
    // The whole list is replaced and marked dirty once, not once per item.
    Relation &rel = m_relations[relationship];
    rel.many = wanted;
    markRelationDirty(relationship);
    notifyRelation(relationship);
}

void PersistentModel::appendToMany(int relationship, PersistentModel *target)
{
    // Null targets and targets already present are ignored.
    if (!target || loadedMany(relationship).contains(target))
        return;
    adopt(target);
    linkInverse(relationship, target);
    rawAppend(relationship, target);
}

void PersistentModel::removeFromMany(int relationship, PersistentModel *target)
{
    if (!target || !loadedMany(relationship).contains(target))
        return;
    unlinkInverse(relationship, target);
    rawRemove(relationship, target);
}

QVariant PersistentModel::valueForKey(const QString &key) const
{
    const EntityDescription &e = entityDescription();
    const int a = e.attributeIndex(key);
    if (a >= 0)
        return attribute(a);
    const int r = e.relationshipIndex(key);
    // Keys of to-many relationships and unknown keys yield an empty QVariant. A to-one key wraps
    // the target pointer.
    if (r >= 0 && !e.relationships[r].toMany) {
        PersistentModel *one = loadedOne(r);
        return one ? QVariant::fromValue(one) : QVariant();
    }
    return {};
}
