#include "answers/LinkDefinitions.h"

#include "answers/MarkdownLines.h"

#include <algorithm>
#include <cctype>

namespace {

// The parser's limits: a label of at most 1000 bytes, parentheses nested 32 deep in an address.
constexpr qsizetype kLongestLabel = 1000;
constexpr int kDeepestParentheses = 32;

// White space as the parser reads it in a definition.
bool markdownSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\v')
        || c == QLatin1Char('\f') || c == QLatin1Char('\r');
}

bool blank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

bool asciiPunctuation(QChar c) { return c.unicode() < 0x80 && std::ispunct(int(c.unicode())); }

bool lineBreak(QChar c) { return c == QLatin1Char('\n') || c == QLatin1Char('\r'); }

qsizetype utf8Bytes(QChar c) { return c.unicode() < 0x80 ? 1 : c.unicode() < 0x800 || c.isSurrogate() ? 2 : 3; }

// Whether a table's lines hold `at`.
bool inTable(const CodeRegions &code, qsizetype at)
{
    const auto &tables = code.tables();
    const auto t = std::upper_bound(tables.cbegin(), tables.cend(), at,
                                    [](qsizetype s, const CodeRegions::Region &r) { return s < r.second; });
    return t != tables.cend() && t->first <= at;
}

// One definition read from its "[" on.
class Reading {
public:
    Reading(const QString &text, const CodeRegions &code, qsizetype lineStart)
        : m_text(text)
        , m_code(code)
        , m_quotes(quoteMarks(lineStart))
    {
    }

    // Where the definition that starts at `at` ends (its last line's end), or -1.
    qsizetype read(qsizetype at)
    {
        m_start = at;
        qsizetype i = at + 1;
        if (!label(i))
            return -1;
        if (!peek(i, QLatin1Char(':')))
            return -1;
        ++i;
        m_part = LinkDefinitions::Part::Other;
        skipBlanks(i);
        if (atEnd(i))
            return -1;
        if (m_text[i] == QLatin1Char('\n') && !goOn(i))
            return -1;
        if (atEnd(i) || m_text[i] == QLatin1Char('\r'))
            return -1;
        if (!(m_text[i] == QLatin1Char('<') ? angleAddress(i) : plainAddress(i)))
            return -1;
        m_part = LinkDefinitions::Part::Other;
        // A title after blanks or a line break; where none reads, only blanks may follow the
        // address on its line.
        const qsizetype beforeTitle = i;
        skipBlanks(i);
        if (atEnd(i))
            return i;
        if (m_text[i] == QLatin1Char('\n')) {
            const qsizetype lineEnd = i;
            if (!goOn(i))
                return lineEnd;
        }
        if (i == beforeTitle || !QStringView(u"\"'(").contains(m_text[i]))
            return lineEndAfter(beforeTitle);
        const qsizetype close = title(i);
        m_part = LinkDefinitions::Part::Other;
        if (close >= 0) {
            qsizetype after = close + 1;
            skipBlanks(after);
            if (atEnd(after) || lineBreak(m_text[after]))
                return after;
        }
        return lineEndAfter(beforeTitle);
    }

    // The text ended before the definition was read out: where, in which part.
    bool reachedEnd() const { return m_reachedEnd; }
    LinkDefinitions::Open open() const { return {m_endPart, m_start, m_endElement, m_endOneLine}; }

private:
    bool atEnd(qsizetype i)
    {
        if (i < m_text.size())
            return false;
        if (!m_reachedEnd) {
            m_reachedEnd = true;
            m_endPart = m_part;
            m_endElement = m_element;
            m_endOneLine = !m_crossedLine;
        }
        return true;
    }
    bool peek(qsizetype i, QChar c) { return !atEnd(i) && m_text[i] == c; }
    void skipBlanks(qsizetype &i)
    {
        while (!atEnd(i) && blank(m_text[i]))
            ++i;
    }
    // Where the line ends, when only blanks follow `i` on it; -1 otherwise.
    qsizetype lineEndAfter(qsizetype i)
    {
        skipBlanks(i);
        return atEnd(i) || lineBreak(m_text[i]) ? i : -1;
    }

    // The quotes a line stands in: the quote marks before its content.
    int quoteMarks(qsizetype lineStart) const
    {
        const qsizetype end = m_code.contentStart(lineStart);
        return end < lineStart ? 0 : int(QStringView(m_text).mid(lineStart, end - lineStart).count(QLatin1Char('>')));
    }

    // At the line feed `i`: whether the next line goes on the definition's paragraph (see the
    // header); then `i` is where its text starts.
    bool goOn(qsizetype &i)
    {
        const qsizetype s = i + 1;
        if (atEnd(s))
            return false;
        if (m_code.overlaps(s, s + 1) || inTable(m_code, s))
            return false;
        const qsizetype content = m_code.contentStart(s);
        if (content < s)
            return false;
        const QStringView marks = QStringView(m_text).mid(s, content - s);
        if (std::any_of(marks.begin(), marks.end(), [](QChar c) { return c != QLatin1Char(' ') && c != QLatin1Char('>'); }))
            return false;
        const int quotes = int(marks.count(QLatin1Char('>')));
        if (quotes != 0 && quotes != m_quotes)
            return false;
        qsizetype p = content;
        skipBlanks(p);
        if (atEnd(p) || lineBreak(m_text[p]))
            return false;
        // Nothing that may open a block after a paragraph's line (a heading, a fence, a list item,
        // a thematic break, an underline, a table's rows, HTML), nor a label's line.
        const QChar c = m_text[p];
        if (QStringView(u"#`~-+*_=|:{>\u2022").contains(c))
            return false;
        if (c == QLatin1Char('<')) {
            for (qsizetype k = 0; k < 4; ++k) {
                if (atEnd(p + 1 + k) || m_text[p + 1 + k].toLower() != QLatin1Char("http"[k]))
                    return false;
            }
        }
        qsizetype q = p;
        while (!atEnd(q) && m_text[q].unicode() < 0x80 && std::isdigit(int(m_text[q].unicode())))
            ++q;
        if (q > p && !atEnd(q) && (m_text[q] == QLatin1Char('.') || m_text[q] == QLatin1Char(')')))
            return false;
        if (labelLine(p))
            return false;
        m_crossedLine = true;
        i = p;
        return true;
    }

    // A line the tool formatting reads as a label: letters and blanks from its start to a colon
    // that no "//" follows. (The text's end ends the line, as everywhere here: what it leaves
    // undecided, the reading notes.)
    bool labelLine(qsizetype p)
    {
        const auto letter = [](QChar c) {
            return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
        };
        if (!letter(m_text[p]))
            return false;
        qsizetype q = p;
        while (!atEnd(q) && (letter(m_text[q]) || blank(m_text[q])))
            ++q;
        if (atEnd(q) || m_text[q] != QLatin1Char(':'))
            return false;
        if (atEnd(q + 1) || atEnd(q + 2))
            return true;
        return !(m_text[q + 1] == QLatin1Char('/') && m_text[q + 2] == QLatin1Char('/'));
    }

    // The label, from past its "[" to past its "]".
    bool label(qsizetype &i)
    {
        m_part = LinkDefinitions::Part::Label;
        qsizetype bytes = 0;
        bool text = false;
        while (true) {
            if (atEnd(i))
                return false;
            const QChar c = m_text[i];
            if (c == QLatin1Char('['))
                return false;
            if (c == QLatin1Char(']'))
                break;
            if (c == QLatin1Char('\r'))
                return false;
            if (c == QLatin1Char('\n')) {
                if (!goOn(i))
                    return false;
                ++bytes;
            } else if (c == QLatin1Char('\\') && !atEnd(i + 1) && asciiPunctuation(m_text[i + 1])) {
                i += 2;
                bytes += 2;
                text = true;
            } else {
                text = text || !markdownSpace(c);
                bytes += utf8Bytes(c);
                ++i;
            }
            if (bytes > kLongestLabel)
                return false;
        }
        ++i;
        return text;
    }

    // An address in angle brackets, from its "<" to past its ">".
    bool angleAddress(qsizetype &i)
    {
        m_part = LinkDefinitions::Part::AngleAddress;
        m_element = i;
        for (++i;;) {
            if (atEnd(i))
                return false;
            const QChar c = m_text[i];
            if (c == QLatin1Char('>')) {
                ++i;
                return true;
            }
            if (c == QLatin1Char('\\')) {
                if (atEnd(i + 1) || lineBreak(m_text[i + 1]))
                    return false;
                i += 2;
            } else if (lineBreak(c) || c == QLatin1Char('<')) {
                return false;
            } else {
                ++i;
            }
        }
    }

    // An address without angle brackets: up to white space or a parenthesis it did not open.
    bool plainAddress(qsizetype &i)
    {
        m_part = LinkDefinitions::Part::Address;
        m_element = i;
        const qsizetype start = i;
        int depth = 0;
        while (!atEnd(i)) {
            const QChar c = m_text[i];
            if (c == QLatin1Char('\\') && !atEnd(i + 1) && asciiPunctuation(m_text[i + 1])) {
                i += 2;
            } else if (c == QLatin1Char('(')) {
                if (++depth > kDeepestParentheses)
                    return false;
                ++i;
            } else if (c == QLatin1Char(')')) {
                if (depth == 0)
                    break;
                --depth;
                ++i;
            } else if (markdownSpace(c)) {
                break;
            } else {
                ++i;
            }
        }
        return i > start && depth == 0;
    }

    // A title from its opening mark: where its closing mark stands, or -1. As the parser reads
    // one, it runs to the last closing mark before the first that no backslash escapes (or, in
    // parentheses, before an opening one no backslash escapes).
    qsizetype title(qsizetype i)
    {
        m_part = LinkDefinitions::Part::Title;
        m_element = i;
        const QChar opening = m_text[i];
        const QChar closing = opening == QLatin1Char('(') ? QLatin1Char(')') : opening;
        qsizetype candidate = -1;
        for (qsizetype at = i + 1; at - i <= LinkDefinitions::kLongestTitle; ++at) {
            if (atEnd(at))
                return candidate;
            const QChar c = m_text[at];
            if (c == QLatin1Char('\r'))
                return -1;
            if (c == QLatin1Char('\n')) {
                if (!goOn(at))
                    return candidate;
                --at; // (the loop steps onto the next line's text)
                continue;
            }
            const bool escaped = m_text[at - 1] == QLatin1Char('\\');
            if (c == closing) {
                if (!escaped)
                    return at;
                candidate = at;
            } else if (opening == QLatin1Char('(') && c == opening && !escaped) {
                return candidate;
            }
        }
        return -1;
    }

    const QString &m_text;
    const CodeRegions &m_code;
    int m_quotes;
    qsizetype m_start = -1;
    LinkDefinitions::Part m_part = LinkDefinitions::Part::Label;
    qsizetype m_element = -1;
    bool m_crossedLine = false;
    bool m_reachedEnd = false;
    LinkDefinitions::Part m_endPart = LinkDefinitions::Part::None;
    qsizetype m_endElement = -1;
    bool m_endOneLine = true;
};

}

LinkDefinitions LinkDefinitions::find(const QString &text, const CodeRegions &code)
{
    LinkDefinitions out;
    const QStringView all(text);
    for (qsizetype lineStart = 0; lineStart < text.size();) {
        qsizetype next = MarkdownLines::nextLineStart(all, MarkdownLines::lineEnd(all, lineStart));
        qsizetype at = code.contentStart(lineStart);
        if (at >= lineStart && !code.overlaps(lineStart, lineStart + 1) && !inTable(code, lineStart)) {
            const qsizetype indentEnd = std::min(text.size(), at + 4);
            while (at < indentEnd && text[at] == QLatin1Char(' '))
                ++at;
            if (at < indentEnd && text[at] == QLatin1Char('[')) {
                Reading reading(text, code, lineStart);
                const qsizetype end = reading.read(at);
                if (end >= 0) {
                    out.m_spans.append({at, end});
                    next = MarkdownLines::nextLineStart(all, end);
                }
                // (The first that the text's end leaves open: the ones after it start within it.)
                if (reading.reachedEnd() && !out.endsOpen())
                    out.m_open = reading.open();
            }
        }
        lineStart = next;
    }
    return out;
}

bool LinkDefinitions::overlaps(qsizetype start, qsizetype end) const
{
    const auto it = std::upper_bound(m_spans.cbegin(), m_spans.cend(), start,
                                     [](qsizetype s, const Region &r) { return s < r.second; });
    return it != m_spans.cend() && it->first < std::max(end, start + 1);
}

QString LinkDefinitions::addressOpening(QStringView text) const
{
    const bool angle = m_open.part == Part::AngleAddress;
    if ((m_open.part != Part::Address && !angle) || !m_open.oneLine)
        return QString();
    const QStringView address = text.mid(m_open.element + (angle ? 1 : 0));
    if (std::any_of(address.begin(), address.end(), [](QChar c) { return QStringView(u"()<>\\").contains(c); }))
        return QString();
    return angle ? QStringLiteral("[x]: <a") : QStringLiteral("[x]: a");
}

bool LinkDefinitions::goOnPast(const QString &part, QStringView next, bool nextWhole)
{
    QString both = part;
    both += next;
    if (nextWhole)
        both += QLatin1Char('\n');
    const LinkDefinitions definitions = find(both, CodeRegions::find(both));
    if (definitions.endsOpen() && definitions.open().start < part.size())
        return true;
    // (The part's line ends at its line break, or at its end.)
    const qsizetype lineEnd = part.endsWith(QLatin1Char('\n')) ? part.size() - 1 : part.size();
    return std::any_of(definitions.spans().cbegin(), definitions.spans().cend(),
                       [&](const Region &r) { return r.first < part.size() && r.second > lineEnd; });
}
