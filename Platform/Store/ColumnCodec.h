#pragma once
#include "Platform/Store/StoreSchema.h"

#include <QString>
#include <QVariant>

// How an attribute's value is kept in its SQLite column, and a name quoted for SQL. A missing
// value is stored as NULL; a text or bytes value that is empty but not null stays empty.
class ColumnCodec {
public:
    static QString quoted(const QString &name);
    // The column type a table declares for the attribute type.
    static QString sqlType(AttributeType type);
    static QVariant encode(const AttributeDescription &attribute, const QVariant &value);
    static QVariant decode(const AttributeDescription &attribute, const QVariant &stored);
};
