/*
 * Compares the layout a store was written under, read back from its fingerprint text, with the
 * current schema. The constructor only decides and records: the models to create, the attributes
 * to add and the stored attributes to leave unread. It throws SchemaMismatch before anything is
 * written. apply then runs the recorded changes over a query, and summary describes them in one
 * line for the log.
 */
#include "Platform/Store/StoreMigration.h"
#include "Platform/Store/ColumnCodec.h"
#include "Platform/Store/StoreConnection.h"
#include "Platform/Store/StoreError.h"

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// One model as the store's fingerprint describes it: each attribute's own fingerprint by name,
// and its relationships' fingerprints.
struct StoredEntity {
    // Stored attribute names in fingerprint order, and each name's full fingerprint.
    QStringList attributeNames;
    QHash<QString, QString> attributes;
    // Relationship fingerprints, compared only as a sorted whole.
    QStringList relationships;
};

// Reads back Schema::fingerprint(): models joined by ';', each its name and then its attributes
// ("name:type:...") and relationships ("name>destination:...") joined by ','.
QHash<QString, StoredEntity> storedEntities(const QString &fingerprint)
{
    QHash<QString, StoredEntity> out;
    // Example: "Note,title:a,owner>User:b" gives the model Note, with attribute title (fingerprint
    // "title:a") and relationship "owner>User:b".
    for (const QString &entity : fingerprint.split(QLatin1Char(';'))) {
        QStringList parts = entity.split(QLatin1Char(','));
        const QString name = parts.takeFirst();
        StoredEntity stored;
        for (const QString &part : std::as_const(parts)) {
            // A '>' marks a relationship fingerprint; any other part is an attribute.
            if (part.contains(QLatin1Char('>'))) {
                stored.relationships << part;
            } else {
                // The attribute's name is the text before its first ':'.
                const QString attribute = part.section(QLatin1Char(':'), 0, 0);
                stored.attributeNames << attribute;
                stored.attributes.insert(attribute, part);
            }
        }
        out.insert(name, stored);
    }
    return out;
}

// Sorted so that the comparison ignores declaration order.
QStringList sortedRelationships(const EntityDescription &entity)
{
    QStringList out;
    for (const RelationshipDescription &r : entity.relationships)
        out << r.fingerprint();
    out.sort();
    return out;
}

// Without binds the text runs directly; with binds it is prepared first, and binding stops at the
// first failure. Any failure throws OpenFailed.
void run(QSqlQuery &query, const QString &sql, const QVariantList &binds = {})
{
    bool ok;
    if (binds.isEmpty()) {
        ok = query.exec(sql);
    } else {
        ok = query.prepare(sql);
        for (int i = 0; ok && i < binds.size(); ++i)
            query.bindValue(i, binds[i]);
        ok = ok && query.exec();
    }
    if (!ok)
        throw StoreError(StoreError::Kind::OpenFailed, QStringLiteral("Could not open the store: ") + StoreConnection::describe(query.lastError()));
}

} // namespace

StoreMigration::StoreMigration(const Schema &schema, const QString &storedFingerprint)
{
    auto refuse = [&](const QString &what) {
        throw StoreError(StoreError::Kind::SchemaMismatch,
                         QStringLiteral("The store's models differ from those of schema version %1: %2").arg(schema.version(), what));
    };
    // An empty fingerprint is refused outright.
    if (storedFingerprint.isEmpty())
        refuse(QStringLiteral("the store does not say which models it holds."));
    const QHash<QString, StoredEntity> stored = storedEntities(storedFingerprint);
    // Every stored model must still exist in the schema.
    for (auto it = stored.constBegin(); it != stored.constEnd(); ++it)
        if (!schema.entity(it.key()))
            refuse(QStringLiteral("the store holds the model %1, which this version does not have.").arg(it.key()));
    for (const EntityDescription *e : schema.entities()) {
        const auto found = stored.constFind(e->name);
        if (found == stored.constEnd()) {
            // A model the store lacks gets all of its tables created, with no attribute checks.
            m_addedModels << e->name;
            m_createStatements << schema.tableStatements(*e);
            continue;
        }
        QStringList relationships = found->relationships;
        relationships.sort();
        // Any added, removed or changed relationship refuses; only the order may differ.
        if (relationships != sortedRelationships(*e))
            refuse(QStringLiteral("the relationships of %1 have changed.").arg(e->name));
        for (const AttributeDescription &a : e->attributes) {
            const QString where = e->name + QLatin1Char('.') + a.name;
            const auto was = found->attributes.constFind(a.name);
            if (was != found->attributes.constEnd()) {
                // A kept attribute must match its stored fingerprint exactly, including type,
                // optionality, uniqueness and transformer.
                if (*was != a.fingerprint())
                    refuse(QStringLiteral("the attribute %1 has changed its type or options.").arg(where));
                continue;
            }
            // A unique column cannot be added to a table that has rows; a required value must
            // come from somewhere.
            if (a.unique)
                refuse(QStringLiteral("the new attribute %1 is unique.").arg(where));
            if (!a.optional && !a.defaultValue.isValid())
                refuse(QStringLiteral("the new attribute %1 is required and has no default value.").arg(where));
            // Keeps pointers into the schema's descriptions, so the schema must outlive this
            // object.
            m_added.append({e, &a});
        }
        // A stored attribute the schema no longer declares is only recorded; its column is left in
        // place.
        for (const QString &name : found->attributeNames)
            if (e->attributeIndex(name) < 0)
                m_unread << e->name + QLatin1Char('.') + name;
    }
}

void StoreMigration::apply(QSqlQuery &query) const
{
    // New models' tables are created before any column is added.
    for (const QString &statement : m_createStatements) {
        run(query, statement);
        query.finish();
    }
    for (const Added &added : m_added) {
        const AttributeDescription &a = *added.attribute;
        const QString table = ColumnCodec::quoted(added.entity->name);
        const QString column = ColumnCodec::quoted(a.name);
        const QString type = ColumnCodec::sqlType(a.type);
        const QVariant value = ColumnCodec::encode(a, a.defaultValue);
        // A column an earlier build left unread holds that build's values: they are kept when
        // they are of the same kind. SQLite's column names ignore case.
        QString leftType;
        bool left = false;
        // table_info returns one row per column: index 1 holds its name and index 2 its declared
        // type.
        run(query, QStringLiteral("PRAGMA table_info(%1)").arg(table));
        while (query.next()) {
            if (query.value(1).toString().compare(a.name, Qt::CaseInsensitive) == 0) {
                left = true;
                leftType = query.value(2).toString();
            }
        }
        query.finish();
        // A column left from an earlier layout is reused rather than added again.
        if (!left)
            run(query, QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(table, column, type));
        // Example: the column was left as TEXT and the type is now INTEGER, so every row is
        // overwritten with the default (NULL when there is none). With the same type, kept values
        // stay and only NULLs take the default.
        if (left && leftType.compare(type, Qt::CaseInsensitive) != 0)
            run(query, QStringLiteral("UPDATE %1 SET %2 = ?").arg(table, column), {value});
        else if (a.defaultValue.isValid())
            run(query, QStringLiteral("UPDATE %1 SET %2 = ? WHERE %2 IS NULL").arg(table, column), {value});
        query.finish();
    }
}

// Example: "added the models A, B; added C.x; left unread D.y". It returns "no column changed"
// when nothing was recorded.
QString StoreMigration::summary() const
{
    QStringList added;
    for (const Added &a : m_added)
        added << a.entity->name + QLatin1Char('.') + a.attribute->name;
    QStringList parts;
    if (!m_addedModels.isEmpty())
        parts << QStringLiteral("added the model%1 ").arg(m_addedModels.size() > 1 ? QStringLiteral("s") : QString()) + m_addedModels.join(QStringLiteral(", "));
    if (!added.isEmpty())
        parts << QStringLiteral("added ") + added.join(QStringLiteral(", "));
    if (!m_unread.isEmpty())
        parts << QStringLiteral("left unread ") + m_unread.join(QStringLiteral(", "));
    return parts.isEmpty() ? QStringLiteral("no column changed") : parts.join(QStringLiteral("; "));
}
