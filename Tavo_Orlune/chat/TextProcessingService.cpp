#include "chat/TextProcessingService.h"

#include "chat/CodeRegions.h"
#include "chat/TextEdits.h"

#include <QList>
#include <algorithm>
#include <QRegularExpression>

namespace {

using Edit = TextEdit;

// The rows of each table (a row with a bar, a delimiter row under it, then the rows with a bar
// that follow), from the header's start to the last row's end, outside code.
QList<std::pair<qsizetype, qsizetype>> tableRegions(const QString &text, const CodeRegions &code)
{
    QList<std::pair<qsizetype, qsizetype>> out;
    if (!text.contains(QLatin1Char('|')))
        return out;
    static const QRegularExpression delimiterRow(
        QStringLiteral("^[ \\t]*\\|?[ \\t]*:?-+:?[ \\t]*(\\|[ \\t]*:?-+:?[ \\t]*)*\\|?[ \\t]*$"));
    QList<std::pair<qsizetype, qsizetype>> lines; // [start, end) without the line feed
    for (qsizetype start = 0; start <= text.size();) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = text.size();
        lines.append({start, end});
        start = end + 1;
    }
    // A bar outside code: a row may hold code in its cells, but a line of a code block is no row.
    // (Searched within the line: a search on through the text to the next bar cost every line
    // without one the rest of the text.)
    auto hasBar = [&](const std::pair<qsizetype, qsizetype> &l) {
        const QStringView line = QStringView(text).mid(l.first, l.second - l.first);
        for (qsizetype at = line.indexOf(QLatin1Char('|')); at >= 0; at = line.indexOf(QLatin1Char('|'), at + 1)) {
            if (!code.overlaps(l.first + at, l.first + at + 1))
                return true;
        }
        return false;
    };
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const auto &header = lines[i];
        const auto &delimiter = lines[i + 1];
        if (!hasBar(header) || !hasBar(delimiter)
            || !delimiterRow.match(QStringView(text).mid(delimiter.first, delimiter.second - delimiter.first)).hasMatch())
            continue;
        qsizetype last = i + 1;
        while (last + 1 < lines.size() && hasBar(lines[last + 1]))
            ++last;
        out.append({header.first, lines[last].second});
        i = last;
    }
    return out;
}

QString replaceOutsideCode(const QString &text, const QRegularExpression &re, const QString &replacement,
                           bool keepTables = false)
{
    const CodeRegions code = CodeRegions::find(text);
    const QList<std::pair<qsizetype, qsizetype>> tables = keepTables ? tableRegions(text, code) : decltype(tables)();
    // Tables come in text order and never overlap: the first that ends after `start` is the only
    // one that may hold the match (a scan of all tables per match was quadratic on long answers).
    auto inTable = [&](qsizetype start, qsizetype end) {
        const auto t = std::upper_bound(tables.cbegin(), tables.cend(), start,
                                        [](qsizetype s, const std::pair<qsizetype, qsizetype> &r) { return s < r.second; });
        return t != tables.cend() && end > t->first;
    };
    QList<Edit> edits;
    auto it = re.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (!code.overlaps(m.capturedStart(0), m.capturedEnd(0)) && !inTable(m.capturedStart(0), m.capturedEnd(0)))
            edits.append({m.capturedStart(0), m.capturedLength(0), replacement});
    }
    return applyTextEdits(text, edits);
}

QString replaceBullets(const QString &text)
{
    static const QRegularExpression bullet(QStringLiteral("•"));
    return replaceOutsideCode(text, bullet, QStringLiteral("-"));
}

}

QString TextProcessingService::formatForMarkdown(const QString &text)
{
    static const QRegularExpression lineBreaks(QStringLiteral("\n+"));
    // A table's rows stay on consecutive lines, or it would fall apart into paragraphs.
    const QString s = replaceOutsideCode(replaceBullets(text), lineBreaks, QStringLiteral("\n\n"), true);
    return trimSpacesAndTabs(s);
}

namespace {

bool isBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

// `piece` formatted as it reads behind `context` (a block's opening lines, which formatting
// keeps as they are in length): the context's formatted form is taken off again.
QString formatBehind(const QString &context, QStringView piece)
{
    if (context.isEmpty())
        return TextProcessingService::formatForMarkdown(piece.toString());
    return TextProcessingService::formatForMarkdown(joined(context, piece)).mid(context.size());
}

// A cut at p (after a line break, before a line that starts with neither a blank nor a bar) is
// safe when every code block in the part before it closes before p, no code span is left open to
// close after it, and, after a single line break, the line before it is no table row: no rule then
// reaches across it, and tables, bullets and line-break runs stay on their own side.
bool safeMarkdownCut(const QString &context, const QString &text, qsizetype from, qsizetype p)
{
    if (p <= from || p >= text.size() || text[p - 1] != QLatin1Char('\n'))
        return false;
    const QChar c = text[p];
    if (isBlank(c) || c == QLatin1Char('\n') || c == QLatin1Char('|'))
        return false;
    const bool afterBlankLine = p >= 2 && text[p - 2] == QLatin1Char('\n');
    if (!afterBlankLine) {
        const qsizetype lineStart = text.lastIndexOf(QLatin1Char('\n'), p - 2) + 1;
        if (QStringView(text).mid(lineStart, p - lineStart).contains(QLatin1Char('|')))
            return false;
    }
    const QString part = joined(context, QStringView(text).mid(from, p - from));
    const CodeRegions code = CodeRegions::find(part);
    return !code.endsOpen(part.size()) && (afterBlankLine || code.holdsEveryBacktick(part));
}

}

bool firstSightOfALongText(bool &seen, qsizetype kept, qsizetype length)
{
    // A formatter's first long text, met with nothing kept, is formatted whole without looking
    // for a cut: a chat opened on a finished answer formats it once, and a stream that goes on
    // cuts from its next call (a stream's first call is short). A text that changed behind a
    // kept part is looked at for a cut at once.
    constexpr qsizetype kLongText = 16 * 1024;
    if (kept > 0 || length < kLongText || seen)
        return false;
    seen = true;
    return true;
}

void StreamingMarkdownFormatter::keep(const QString &text, qsizetype cut, QString context, bool table)
{
    const qsizetype from = m_prefixSource.size();
    const QStringView part = QStringView(text).mid(from, cut - from);
    m_result += formatBehind(m_context, part);
    m_prefixFormattedLength = m_result.size();
    m_prefixSource += part;
    m_context = std::move(context);
    m_contextIsTable = table;
}

// A growing code block or table is kept up to its last finished line, so that it is not
// formatted whole again on every call.
void StreamingMarkdownFormatter::keepInsideOpenBlock(const QString &text)
{
    const qsizetype from = m_prefixSource.size();
    const qsizetype lastBreak = text.lastIndexOf(QLatin1Char('\n'));
    if (lastBreak < from)
        return;
    // A code block: the part ends inside a fence opened at a line's start; the text after the
    // cut is code up to a closing fence, which the fence line alone tells.
    {
        const QString part = joined(m_context, QStringView(text).mid(from, lastBreak + 1 - from));
        const CodeRegions code = CodeRegions::find(part);
        if (code.endsOpen(part.size())) {
            const qsizetype open = code.regions().last().first;
            if (isBlank(part[open]))
                return; // an indented fence line would lose its indent at the start of a text
            const qsizetype openEnd = part.indexOf(QLatin1Char('\n'), open);
            keep(text, lastBreak + 1, part.mid(open, openEnd + 1 - open), false);
            return;
        }
    }
    // A table: the part ends with a row of a table whose header starts a line with no blank. The
    // cut goes before the row's line break, which the rest reads behind the header and
    // delimiter row, inside the table or closing it, as in the whole text.
    if (lastBreak == from)
        return;
    // Only the part after the kept one is looked at: a look at the whole text would cost its
    // length on every call.
    const QString part = joined(m_context, QStringView(text).mid(from, lastBreak - from));
    if (!part.contains(QLatin1Char('|')) || isBlank(part.back()))
        return; // trailing blanks are trimmed at a text's end only
    const QString bulleted = replaceBullets(part);
    const CodeRegions code = CodeRegions::find(bulleted);
    const QList<std::pair<qsizetype, qsizetype>> tables = tableRegions(bulleted, code);
    if (tables.isEmpty() || tables.last().second != part.size() || !code.holdsEveryBacktick(bulleted))
        return;
    const qsizetype header = tables.last().first;
    const qsizetype delimiterEnd = part.indexOf(QLatin1Char('\n'), part.indexOf(QLatin1Char('\n'), header) + 1);
    if (isBlank(part[header]) || delimiterEnd < 0)
        return; // a table of a header and delimiter row only has no row to cut after
    keep(text, lastBreak, part.mid(header, delimiterEnd - header), true);
}

QString StreamingMarkdownFormatter::format(const QString &text)
{
    // The kept part stands only while the text after it still starts as a cut requires: the text
    // this formats (tool output already formatted) may change behind its end, and a line break
    // run continued across the cut would be collapsed apart. Inside a code block any text may
    // follow; inside a table, the line break that ended the last kept row.
    const qsizetype kept = m_prefixSource.size();
    bool cutHolds = text.size() == kept;
    if (text.size() > kept) {
        if (m_context.isEmpty())
            cutHolds = !QStringView(u" \t\n|").contains(text[kept]);
        else
            cutHolds = !m_contextIsTable || text[kept] == QLatin1Char('\n');
    }
    if (kept > 0 && (!text.startsWith(m_prefixSource) || !cutHolds)) {
        m_prefixSource.clear();
        m_result.clear();
        m_prefixFormattedLength = 0;
        m_context.clear();
        m_contextIsTable = false;
    }
    m_unchangedLength = m_prefixFormattedLength;
    m_result.truncate(m_prefixFormattedLength);
    const qsizetype from = m_prefixSource.size();
    if (firstSightOfALongText(m_seenLongText, from, text.size())) {
        m_result += TextProcessingService::formatForMarkdown(text);
        return m_result;
    }
    offerLineCuts(text, from, [&](qsizetype p) {
        if (!safeMarkdownCut(m_context, text, from, p))
            return false;
        keep(text, p, QString(), false);
        return true;
    });
    keepInsideOpenBlock(text);
    m_result += formatBehind(m_context, QStringView(text).mid(m_prefixSource.size()));
    return m_result;
}

QString TextProcessingService::stripMarkdown(const QString &text)
{
    using RE = QRegularExpression;
    // Bold before single-mark emphasis, a fence's language line before the remaining fences.
    // Heading and quote marks are removed at the start of every line, never with the line break.
    static const QList<std::pair<RE, QString>> steps = {
        {RE(QStringLiteral("\\*\\*([^*]+)\\*\\*")), QStringLiteral("\\1")},
        {RE(QStringLiteral("__([^_]+)__")), QStringLiteral("\\1")},
        {RE(QStringLiteral("(?<!\\*)\\*([^*]+)\\*(?!\\*)")), QStringLiteral("\\1")},
        {RE(QStringLiteral("(?<!_)_([^_]+)_(?!_)")), QStringLiteral("\\1")},
        // Fences go before inline code, or a fence's backticks would pair up as inline code.
        {RE(QStringLiteral("```[a-zA-Z]*\n")), QString()},
        {RE(QStringLiteral("```")), QString()},
        {RE(QStringLiteral("`([^`]+)`")), QStringLiteral("\\1")},
        {RE(QStringLiteral("^#{1,6}[ \\t]+"), RE::MultilineOption), QString()},
        {RE(QStringLiteral("~~([^~]+)~~")), QStringLiteral("\\1")},
        {RE(QStringLiteral("\\[([^\\]]+)\\]\\([^)]+\\)")), QStringLiteral("\\1")},
        {RE(QStringLiteral("^>[ \\t]*"), RE::MultilineOption), QString()},
        {RE(QStringLiteral("\n\n\n+")), QStringLiteral("\n\n")},
    };
    QString s = text;
    for (const auto &[re, templ] : steps)
        s.replace(re, templ);
    return s.trimmed();
}
