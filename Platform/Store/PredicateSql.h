#pragma once
#include "Platform/Store/Predicate.h"
#include "Platform/Store/StoreSchema.h"

#include <QList>
#include <QString>
#include <QVariantList>
#include <optional>

// A fetch predicate as an SQL condition on an entity's table, with its bound values in order.
// What SQL cannot say (custom tests, negations, text search, transformable values, to-many
// relationships) is left out and `complete` is cleared: the caller then tests every row read
// against the whole predicate in memory. Nothing when no part of it can be said in SQL.
class PredicateSql {
public:
    static std::optional<QString> condition(const Predicate::Node &node, const EntityDescription &entity,
                                            const QList<RelationshipStorage> &storage, QVariantList &binds, bool &complete);
};
