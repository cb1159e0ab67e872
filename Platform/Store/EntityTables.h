#pragma once
#include "Platform/Store/StoreSchema.h"

#include <QHash>
#include <QList>
#include <QSharedPointer>
#include <QString>

// How each entity of a schema lies in its table: the table's quoted name, the columns a row is
// read with (its key, its attributes in order, then the foreign keys it stores), and where each
// relationship is kept.
class EntityTables {
public:
    struct Table {
        const EntityDescription *entity = nullptr;
        QString quoted;
        QList<int> foreignKeys;             // relationship indexes stored in this table
        QHash<int, int> foreignKeyColumn;   // relationship index -> result column
        QList<RelationshipStorage> storage; // per relationship
        QString selectList;
        int columnCount = 0;
    };

    explicit EntityTables(const Schema &schema);

    bool contains(const QString &entityName) const { return m_tables.contains(entityName); }
    // Throws StoreError (FetchFailed) for an entity the schema does not have.
    const Table &table(const QString &entityName) const;

private:
    QHash<QString, QSharedPointer<Table>> m_tables;
};
