/*
 * Decodes JSON string escapes in a stream of text pieces. decode copies plain runs as they are and
 * asks readEscape how each backslash reads. When readEscape cannot tell yet (a span of 0), the
 * text from that backslash on is kept in m_held and put in front of the next piece. flush hands
 * back whatever is held, unread, and empties it.
 */
#include "chat/WireTextDecoder.h"

#include "Platform/HexDigit.h"

#include <algorithm>
#include <optional>

namespace {
// Reads the first four characters as one UTF-16 code unit, most significant digit first: "00e9"
// gives 0x00E9. Fewer than four characters, or any that is not a hex digit, gives nothing;
// characters after the fourth are ignored.
std::optional<char16_t> hex4(QStringView s)
{
    if (s.size() < 4)
        return std::nullopt;
    char16_t v = 0;
    for (int i = 0; i < 4; ++i) {
        const int d = hexDigitValue(s[i]);
        if (d < 0)
            return std::nullopt;
        v = char16_t(v * 16 + d);
    }
    return v;
}

bool isHexPrefix(QStringView s)
{
    return std::all_of(s.begin(), s.end(), [](QChar c) { return hexDigitValue(c) >= 0; });
}

// How an escape at the start of `s` (a backslash) reads: the characters it spans and the text
// it stands for; spans 0 while the text ends before it can tell.
struct Escape {
    qsizetype length = 0;
    QString text;
};

Escape readEscape(QStringView s)
{
    // A backslash that ends the text spans 0, so decode holds it until the next piece.
    if (s.size() < 2)
        return {};
    switch (s[1].unicode()) {
    case u'"':
        return {2, QStringLiteral("\"")};
    case u'\\':
        return {2, QStringLiteral("\\")};
    case u'/':
        return {2, QStringLiteral("/")};
    case u'n':
        return {2, QStringLiteral("\n")};
    case u'r':
        return {2, QStringLiteral("\r")};
    case u't':
        return {2, QStringLiteral("\t")};
    case u'b':
        return {2, QString(QChar(0x08))};
    case u'f':
        return {2, QString(QChar(0x0C))};
    case u'u':
        break;
    default:
        return {1, QStringLiteral("\\")}; // not an escape: the backslash stands for itself
    }
    if (s.size() < 6)
        return isHexPrefix(s.mid(2)) ? Escape{} : Escape{1, QStringLiteral("\\")};
    const std::optional<char16_t> unit = hex4(s.mid(2));
    if (!unit)
        return {1, QStringLiteral("\\")};
    if (QChar::isLowSurrogate(*unit))
        return {6, s.first(6).toString()}; // a lone second half stays as written
    if (!QChar::isHighSurrogate(*unit))
        return {6, QString(QChar(*unit))};
    // A first half reads only with the second half's escape right after it.
    const QStringView rest = s.mid(6);
    const QStringView expect = u"\\u";
    if (rest.size() < 2 ? !expect.startsWith(rest) : !rest.startsWith(expect))
        return {6, s.first(6).toString()};
    if (rest.size() < 6)
        return isHexPrefix(rest.mid(2)) ? Escape{} : Escape{6, s.first(6).toString()};
    const std::optional<char16_t> low = hex4(rest.mid(2));
    if (!low || !QChar::isLowSurrogate(*low))
        return {6, s.first(6).toString()};
    return {12, QString(QChar(*unit)) + QChar(*low)};
}
}

QString WireTextDecoder::decode(QStringView piece)
{
    QString input;
    QStringView s = piece;
    if (!m_held.isEmpty()) {
        input = m_held;
        input += piece;
        m_held.clear();
        s = input;
    }
    QString out;
    out.reserve(s.size());
    qsizetype at = 0;
    while (at < s.size()) {
        const qsizetype slash = s.indexOf(QLatin1Char('\\'), at);
        if (slash < 0) {
            out += s.mid(at);
            break;
        }
        out += s.mid(at, slash - at);
        const Escape e = readEscape(s.mid(slash));
        if (e.length == 0) {
            // Example: the piece "a\" gives "a" and holds "\"; a next piece "nb" is read as "\nb"
            // and gives a line break and "b".
            m_held = s.mid(slash).toString();
            break;
        }
        out += e.text;
        at = slash + e.length;
    }
    return out;
}

QString WireTextDecoder::flush()
{
    QString held;
    held.swap(m_held);
    return held;
}
