#pragma once
#include "Platform/Store/StoreSchema.h"

#include <QList>
#include <QString>
#include <QStringList>

class QSqlQuery;

// Carries a store written under an earlier layout of the same models over to the schema, so
// that a model change does not cost the user their data:
// - a model the store does not have gets its tables (its columns, the join tables it owns,
//   their indexes), empty; its relationships may point at the models the store holds, and the
//   relationships of those stay as they were;
// - an attribute the store does not have becomes a column, and every stored row holds the
//   attribute's default value (absent for an optional attribute without one);
// - an attribute the schema no longer has stays in its table, unread: new rows leave it
//   empty, and a later build that has the attribute again reads the values kept there (when
//   its column type is still the same; otherwise every row starts at the default).
// Anything else cannot be carried over and is refused with StoreError SchemaMismatch saying
// what differs, before anything is written: a model removed or renamed (a store written by a
// later build that added one, too), a relationship changed or added to a model the store
// holds, an attribute whose type or options changed, a new unique attribute, a new required
// attribute without a default.
class StoreMigration {
public:
    // storedFingerprint: Schema::fingerprint() of the layout the store was written under.
    // Throws StoreError (SchemaMismatch) when the store cannot be carried over.
    StoreMigration(const Schema &schema, const QString &storedFingerprint);

    // Changes the tables over the query's connection, inside the caller's transaction. Throws
    // StoreError (OpenFailed) with the database's error when a statement fails.
    void apply(QSqlQuery &query) const;
    // What apply changes, for the log: names of models and attributes only.
    QString summary() const;

private:
    struct Added {
        const EntityDescription *entity;
        const AttributeDescription *attribute;
    };
    QStringList m_addedModels;
    QStringList m_createStatements; // the added models' tables
    QList<Added> m_added;
    QStringList m_unread;
};
