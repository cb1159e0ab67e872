#pragma once
#include <QString>
#include <QUuid>
#include <QVariant>
#include <optional>

// Strict reads of values that arrive as QVariant (notification payloads, stored settings): a
// value counts only when it holds that kind, never by conversion, so a string is not a number.
namespace PayloadValue {
// Any integer or real number; Booleans, texts and everything else are not numbers.
std::optional<qreal> number(const QVariant &value);
std::optional<QString> text(const QVariant &value);
std::optional<QUuid> uuid(const QVariant &value);
} // namespace PayloadValue
