/*
 * Describes the models: lookups by name, fingerprint text that stores keep to detect layout
 * changes, and how each relationship is stored. The storage decision feeds tableStatements, which
 * emits the CREATE statements for an entity's table, the join tables it owns and their indexes.
 * Lookups are linear scans returning -1 or nullptr when a name is not found.
 */
#include "Platform/Store/StoreSchema.h"
#include "Platform/Store/ColumnCodec.h"

// First match by exact name, or -1.
int EntityDescription::attributeIndex(const QString &attribute) const
{
    for (int i = 0; i < attributes.size(); ++i)
        if (attributes[i].name == attribute)
            return i;
    return -1;
}

int EntityDescription::relationshipIndex(const QString &relationship) const
{
    for (int i = 0; i < relationships.size(); ++i)
        if (relationships[i].name == relationship)
            return i;
    return -1;
}

// Stores keep the fingerprint they were written under: its text must never change for a
// layout that stays the same.
QString AttributeDescription::fingerprint() const
{
    return QStringLiteral("%1:%2:%3:%4:%5").arg(name).arg(int(type)).arg(optional).arg(unique).arg(transformerName);
}

QString RelationshipDescription::fingerprint() const
{
    // Fields in order: name, '>', destination, then to-many, delete rule and inverse, separated by
    // ':'.
    return QStringLiteral("%1>%2:%3:%4:%5").arg(name, destination).arg(toMany).arg(int(deleteRule)).arg(inverse);
}

QString EntityDescription::fingerprint() const
{
    QStringList parts{name};
    for (const AttributeDescription &a : attributes)
        parts << a.fingerprint();
    for (const RelationshipDescription &r : relationships)
        parts << r.fingerprint();
    // Attributes first, then relationships, in declaration order; a change in that order changes
    // the text.
    return parts.join(QLatin1Char(','));
}

Schema::Schema(QList<const EntityDescription *> entities, const QString &version)
    : m_entities(std::move(entities)), m_version(version)
{
}

const EntityDescription *Schema::entity(const QString &name) const
{
    for (const EntityDescription *e : m_entities)
        if (e->name == name)
            return e;
    return nullptr;
}

int Schema::entityIndex(const QString &name) const
{
    for (int i = 0; i < m_entities.size(); ++i)
        if (m_entities[i]->name == name)
            return i;
    return -1;
}

QString Schema::fingerprint() const
{
    QStringList parts;
    for (const EntityDescription *e : m_entities)
        parts << e->fingerprint();
    // Entities are joined by ';' in schema order, matching what StoreMigration splits.
    return parts.join(QLatin1Char(';'));
}

RelationshipStorage Schema::storage(const EntityDescription &entity, int relationship) const
{
    const RelationshipDescription &r = entity.relationships.at(relationship);
    RelationshipStorage s;
    // A to-one relationship is a name_pk column on this entity's table.
    if (!r.toMany) {
        s.kind = RelationshipStorage::Kind::ForeignKey;
        s.column = r.name + QStringLiteral("_pk");
        return s;
    }
    const EntityDescription *destination = this->entity(r.destination);
    // -1 when the destination is unknown, there is no inverse, or the inverse name is not found.
    const int inverse = destination && !r.inverse.isEmpty() ? destination->relationshipIndex(r.inverse) : -1;
    // A to-many relationship whose inverse is to-one uses the destination's column for that
    // inverse, so this side stores nothing.
    if (inverse >= 0 && !destination->relationships[inverse].toMany) {
        s.kind = RelationshipStorage::Kind::InverseForeignKey;
        s.column = r.inverse + QStringLiteral("_pk");
        return s;
    }
    const QString mine = entity.name + QLatin1Char('_') + r.name;
    // Without a usable inverse, this side owns its own join table, named Entity_relationship.
    if (inverse < 0) {
        s.kind = RelationshipStorage::Kind::JoinOwner;
        s.joinTable = mine;
        return s;
    }
    const QString theirs = destination->name + QLatin1Char('_') + r.inverse;
    // Both sides of a many-to-many compute both names, and the smaller name owns, so they agree on
    // one table. Example: "Chat_tags" < "Tag_chats", so Chat owns Chat_tags and Tag's side is
    // JoinTarget.
    const bool owner = mine < theirs;
    s.kind = owner ? RelationshipStorage::Kind::JoinOwner : RelationshipStorage::Kind::JoinTarget;
    s.joinTable = owner ? mine : theirs;
    return s;
}

QStringList Schema::tableStatements(const EntityDescription &entity) const
{
    QStringList statements;
    // AUTOINCREMENT keeps keys from being reused after deletes.
    QStringList columns{QStringLiteral("pk INTEGER PRIMARY KEY AUTOINCREMENT")};
    for (const AttributeDescription &a : entity.attributes)
        columns << ColumnCodec::quoted(a.name) + QLatin1Char(' ') + ColumnCodec::sqlType(a.type) + (a.unique ? QStringLiteral(" UNIQUE") : QString());
    QStringList indexes;
    for (int r = 0; r < entity.relationships.size(); ++r) {
        // InverseForeignKey and JoinTarget add nothing here; the column or table belongs to the
        // other entity.
        const RelationshipStorage s = storage(entity, r);
        if (s.kind == RelationshipStorage::Kind::ForeignKey) {
            columns << ColumnCodec::quoted(s.column) + QStringLiteral(" INTEGER");
            indexes << QStringLiteral("CREATE INDEX %1 ON %2 (%3)").arg(ColumnCodec::quoted(entity.name + QLatin1Char('_') + s.column), ColumnCodec::quoted(entity.name), ColumnCodec::quoted(s.column));
        } else if (s.kind == RelationshipStorage::Kind::JoinOwner) {
            statements << QStringLiteral("CREATE TABLE %1 (owner_pk INTEGER NOT NULL, target_pk INTEGER NOT NULL, position INTEGER NOT NULL)").arg(ColumnCodec::quoted(s.joinTable));
            indexes << QStringLiteral("CREATE INDEX %1 ON %2 (owner_pk)").arg(ColumnCodec::quoted(s.joinTable + QStringLiteral("_owner")), ColumnCodec::quoted(s.joinTable));
            indexes << QStringLiteral("CREATE INDEX %1 ON %2 (target_pk)").arg(ColumnCodec::quoted(s.joinTable + QStringLiteral("_target")), ColumnCodec::quoted(s.joinTable));
        }
    }
    // Statement order: join tables first, then the entity's table, then every index.
    statements << QStringLiteral("CREATE TABLE %1 (%2)").arg(ColumnCodec::quoted(entity.name), columns.join(QStringLiteral(", ")));
    statements << indexes;
    return statements;
}
