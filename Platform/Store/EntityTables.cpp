/*
 * Builds a Table record for every entity of a schema, once, when the object is made. Each record
 * lists the entity's columns in read order and how each relationship is stored, so readers can map
 * result columns back to attributes and foreign keys by position.
 */
#include "Platform/Store/EntityTables.h"
#include "Platform/Store/ColumnCodec.h"
#include "Platform/Store/StoreError.h"

#include <QStringList>

EntityTables::EntityTables(const Schema &schema)
{
    for (const EntityDescription *e : schema.entities()) {
        auto t = QSharedPointer<Table>::create();
        t->entity = e;
        t->quoted = ColumnCodec::quoted(e->name);
        QStringList columns{QStringLiteral("pk")};
        for (const AttributeDescription &a : e->attributes)
            columns << ColumnCodec::quoted(a.name);
        for (int r = 0; r < e->relationships.size(); ++r) {
            const RelationshipStorage s = schema.storage(*e, r);
            t->storage.append(s);
            if (s.kind == RelationshipStorage::Kind::ForeignKey) {
                t->foreignKeys.append(r);
                // Records the result column this foreign key is read from, which comes after pk
                // and the attributes. Example: pk plus three attributes puts the first foreign key
                // at column 4.
                t->foreignKeyColumn.insert(r, int(columns.size()));
                columns << ColumnCodec::quoted(s.column);
            }
        }
        t->columnCount = int(columns.size());
        t->selectList = columns.join(QStringLiteral(", "));
        m_tables.insert(e->name, t);
    }
}

const EntityTables::Table &EntityTables::table(const QString &entityName) const
{
    auto it = m_tables.constFind(entityName);
    if (it == m_tables.constEnd())
        throw StoreError(StoreError::Kind::FetchFailed, QStringLiteral("The entity %1 is not part of this store's schema.").arg(entityName));
    return **it;
}
