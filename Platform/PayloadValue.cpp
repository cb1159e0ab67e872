/*
 * Reads a QVariant only when its stored type matches exactly, and gives nothing rather than
 * converting.
 */
#include "Platform/PayloadValue.h"

std::optional<qreal> PayloadValue::number(const QVariant &value)
{
    // Bool and character types fall to default, so true is not 1; a 64-bit integer above 2^53 can
    // lose precision as a double.
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    default:
        return std::nullopt;
    }
}

std::optional<QString> PayloadValue::text(const QVariant &value)
{
    // A QByteArray or a number is refused, even though it would convert to text.
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

std::optional<QUuid> PayloadValue::uuid(const QVariant &value)
{
    if (value.typeId() != QMetaType::QUuid)
        return std::nullopt;
    return value.toUuid();
}
