/*
 * Writes UUIDs as upper-case hyphenated text without braces. parse checks the 8-4-4-4-12 layout
 * character by character before QUuid converts it, so braces, spaces or any length other than 36
 * give nullopt.
 */
#include "Platform/UuidText.h"
#include "Platform/HexDigit.h"

namespace UuidText {

QString toText(const QUuid &uuid)
{
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> parse(QStringView text)
{
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < 36; ++i) {
        const QChar c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != u'-')
                return std::nullopt;
        } else if (hexDigitValue(c) < 0) {
            return std::nullopt;
        }
    }
    const QUuid uuid = QUuid::fromString(text);
    if (uuid.isNull() && text != u"00000000-0000-0000-0000-000000000000")
        return std::nullopt;
    return uuid;
}

QString newText()
{
    return toText(QUuid::createUuid());
}

} // namespace UuidText
