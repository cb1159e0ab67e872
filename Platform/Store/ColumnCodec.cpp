/*
 * Maps each attribute type to its SQLite column type and converts values both ways between a
 * model's QVariant and the column's stored form. Dates are kept as seconds since 2001 and booleans
 * as 0 or 1. UUIDs are kept as upper-case text without braces. Transformable values are kept as
 * the bytes their named ValueTransformer produces.
 */
#include "Platform/Store/ColumnCodec.h"
#include "Platform/Scheduler.h"
#include "Platform/Store/ValueTransformer.h"

#include <QDateTime>
#include <QUuid>

QString ColumnCodec::quoted(const QString &name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

QString ColumnCodec::sqlType(AttributeType type)
{
    switch (type) {
    case AttributeType::Text:
    case AttributeType::Uuid:
        return QStringLiteral("TEXT");
    case AttributeType::Integer:
    case AttributeType::Bool:
        return QStringLiteral("INTEGER");
    case AttributeType::Double:
    case AttributeType::Date:
        return QStringLiteral("REAL");
    case AttributeType::Bytes:
    case AttributeType::Transformable:
        return QStringLiteral("BLOB");
    }
    // Reached only for a value outside the enum's listed cases.
    return QStringLiteral("BLOB");
}

QVariant ColumnCodec::encode(const AttributeDescription &a, const QVariant &value)
{
    // An invalid value becomes a null QString variant, which the SQL driver binds as NULL.
    if (!value.isValid())
        return QVariant(QMetaType::fromType<QString>());
    switch (a.type) {
    case AttributeType::Text: {
        QString s = value.toString();
        // A null string would bind as NULL, so it is swapped for an empty one to keep empty apart
        // from missing.
        if (s.isNull())
            s = QStringLiteral("");
        return s;
    }
    case AttributeType::Integer: return QVariant(value.toLongLong());
    case AttributeType::Double: return QVariant(value.toDouble());
    case AttributeType::Bool: return QVariant(qint64(value.toBool() ? 1 : 0));
    case AttributeType::Date: return QVariant(Scheduler::secondsSince2001(value.toDateTime()));
    case AttributeType::Uuid: return value.toUuid().toString(QUuid::WithoutBraces).toUpper();
    case AttributeType::Bytes: {
        QByteArray b = value.toByteArray();
        // Same for bytes: a null array becomes an empty, non-null one.
        if (b.isNull())
            b = QByteArray("", 0);
        return b;
    }
    case AttributeType::Transformable: {
        const auto transformer = ValueTransformer::valueTransformer(a.transformerName);
        const QByteArray b = transformer ? transformer->transformedValue(value) : QByteArray();
        // No transformer, or a transformer that answers a null array, stores NULL.
        return b.isNull() ? QVariant(QMetaType::fromType<QByteArray>()) : QVariant(b);
    }
    }
    return {};
}

QVariant ColumnCodec::decode(const AttributeDescription &a, const QVariant &v)
{
    switch (a.type) {
    case AttributeType::Text: return v.toString();
    case AttributeType::Integer: return QVariant(v.toLongLong());
    case AttributeType::Double: return QVariant(v.toDouble());
    case AttributeType::Bool: return QVariant(v.toLongLong() != 0);
    // Stored seconds go back through fromSecondsSince2001, so 0.0 decodes to 2001-01-01 UTC.
    case AttributeType::Date: return QVariant(Scheduler::fromSecondsSince2001(v.toDouble()));
    case AttributeType::Uuid: return QVariant(QUuid::fromString(v.toString()));
    case AttributeType::Bytes: return QVariant(v.toByteArray());
    case AttributeType::Transformable: {
        const auto transformer = ValueTransformer::valueTransformer(a.transformerName);
        // An unknown transformer name decodes to an invalid QVariant.
        return transformer ? transformer->reverseTransformedValue(v.toByteArray()) : QVariant();
    }
    }
    return {};
}
