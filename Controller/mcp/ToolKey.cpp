/*
 * Builds and takes apart the keys tools are offered under, joining a tool name and a sanitised
 * client name with the separator.
 */
#include "Controller/mcp/ToolKey.h"

#include <QStringList>

namespace ToolKey {

QString clientPart(const QString &clientName)
{
    QString out;
    out.reserve(clientName.size());
    // Works per code point, so a character outside the BMP becomes one "_" rather than two; "My
    // Server.v2" gives "My_Server_v2".
    for (const char32_t cp : QStringView(clientName).toUcs4()) {
        const bool keep = (cp >= U'a' && cp <= U'z') || (cp >= U'A' && cp <= U'Z') || (cp >= U'0' && cp <= U'9')
            || cp == U'_' || cp == U'-';
        out.append(keep ? QChar(char16_t(cp)) : QChar(u'_'));
    }
    return out;
}

QString make(const QString &toolName, const QString &clientName)
{
    return toolName + separator + clientPart(clientName);
}

QString toolPart(const QString &key)
{
    const qsizetype at = key.indexOf(separator);
    return at < 0 ? key : key.left(at);
}

std::optional<Parts> split(const QString &key)
{
    // A tool name that itself holds the separator splits into three or more parts and gives
    // nothing.
    const QStringList parts = key.split(separator);
    if (parts.size() != 2)
        return std::nullopt;
    return Parts{parts[0], parts[1]};
}

} // namespace ToolKey
