#include "answers/TextProcessingService.h"

#include "answers/CodeCache.h"
#include "answers/CodeRegions.h"
#include "answers/LinkDefinitions.h"
#include "answers/MarkdownLines.h"
#include "answers/TextEdits.h"
#include "Platform/Graphemes.h"

#include <QList>
#include <optional>
#include <algorithm>

namespace {

using Edit = TextEdit;

// Bullets outside code become list marks.
QString replaceBullets(const QString &text, CodeCache &cache)
{
    static const QChar bullet(0x2022);
    if (!text.contains(bullet))
        return text;
    // Finding the code is a parse of the whole text: only a text that holds a bullet needs it.
    const CodeRegions &code = cache.of(text);
    QList<Edit> edits;
    for (qsizetype at = text.indexOf(bullet); at >= 0; at = text.indexOf(bullet, at + 1)) {
        if (!code.overlaps(at, at + 1))
            edits.append({at, 1, QStringLiteral("-")});
    }
    return applyTextEdits(text, edits);
}

// Every run of line feeds outside code and tables becomes one blank line, so each line is a
// paragraph; a table's rows stay on consecutive lines, or it would fall apart into paragraphs, and
// so do a link reference definition's (its address or title on the line after its label).
// The blank line keeps open the quotes that the line after it goes on (it carries their marks):
// a quote stays one quote, and what it holds (a table, a list item's code) reads as before.
QString paragraphBreaks(const QString &text, CodeCache &cache)
{
    if (!text.contains(QLatin1Char('\n')))
        return text;
    const CodeRegions &code = cache.of(text);
    const LinkDefinitions definitions = LinkDefinitions::mayHold(text) ? LinkDefinitions::find(text, code) : LinkDefinitions();
    const QList<CodeRegions::Region> &tables = code.tables();
    // Tables come in text order and never overlap: the first that ends after `start` is the only
    // one that may hold the run (a scan of all tables per run was quadratic on long answers).
    auto inTable = [&](qsizetype start, qsizetype end) {
        const auto t = std::upper_bound(tables.cbegin(), tables.cend(), start,
                                        [](qsizetype s, const CodeRegions::Region &r) { return s < r.second; });
        return t != tables.cend() && end > t->first;
    };
    // A line of quote marks alone is a blank line of its quotes already: a single line feed next
    // to one stays.
    const QStringView all(text);
    auto blankQuoteLine = [&](qsizetype lineStart) {
        const qsizetype marks = code.quotesEnd(lineStart);
        return marks > lineStart && MarkdownLines::blankFrom(all.mid(marks, MarkdownLines::lineEnd(all, marks) - marks), 0);
    };
    QList<Edit> edits;
    qsizetype lineStart = 0; // of the line before the run
    for (qsizetype at = text.indexOf(QLatin1Char('\n')); at >= 0;) {
        qsizetype end = at + 1;
        while (end < text.size() && text[end] == QLatin1Char('\n'))
            ++end;
        for (qsizetype k = at; k > lineStart; --k) {
            if (text[k - 1] == QLatin1Char('\r') && k < at) {
                lineStart = k;
                break;
            }
        }
        // (Whatever follows, where the line before is one: a text cut after it reads alike.)
        const bool betweenQuoteLines = end - at == 1 && (blankQuoteLine(lineStart) || (end < text.size() && blankQuoteLine(end)));
        lineStart = end;
        const bool inDefinition = end - at == 1 && definitions.overlaps(at, end);
        if (!betweenQuoteLines && !inDefinition && !code.overlaps(at, end) && !inTable(at, end)) {
            const qsizetype marks = end < text.size() ? std::max(code.quotesEnd(end), end) : end;
            QString blankLine = QLatin1Char('\n') + text.mid(end, marks - end) + QLatin1Char('\n');
            if (QStringView(text).mid(at, end - at) != blankLine)
                edits.append({at, end - at, std::move(blankLine)});
        }
        at = text.indexOf(QLatin1Char('\n'), end);
    }
    return applyTextEdits(text, edits);
}

// A part as it reads, with its code, and, when it holds bullets outside code, as it reads once
// they are list marks (a bullet at a line's start may open a list item, or not: both are looked
// at): each reading is a parse of the part, the second only where it may differ.
struct Reading {
    QString text;
    CodeRegions code;
};

QList<Reading> readings(const QString &part, CodeCache &cache)
{
    QList<Reading> out{{part, cache.of(part)}};
    QString bulleted = replaceBullets(part, cache);
    if (!CodeCache::same(bulleted, part)) {
        CodeRegions code = CodeRegions::find(bulleted);
        out.append({std::move(bulleted), std::move(code)});
    }
    return out;
}

// Whether a part may end inside a line of a paragraph that goes on behind an opening: it ends
// with no line break. (The line ends there: the opening's is as wide a table's header.)
bool mayEndInParagraphLine(const QString &part)
{
    return !part.isEmpty() && part.back() != QLatin1Char('\n') && part.back() != QLatin1Char('\r');
}

// One opening of a paragraph's line in quotes or list items (see
// CodeRegions::reopeningParagraphLine) for a part that opens `asWritten` as written and `bulleted`
// once its bullets are list marks: read alone, each reading of it opens the same. Where the
// bullets open list items that the text as written reads as letters, it writes those items with
// a bullet too ("> \u2022 x" for "> x" and "> - x"). Empty when there is none.
QString openingOfBoth(const QString &asWritten, const QString &bulleted)
{
    if (asWritten.isEmpty() || bulleted.isEmpty())
        return QString();
    QString opening = asWritten;
    if (bulleted != asWritten) {
        // (Both end in the paragraph's line, after the last blank of their marks; the list items
        // past the quotes and items as written get a bullet as wide as their marks.)
        const QStringView line = QStringView(asWritten).mid(asWritten.lastIndexOf(QLatin1Char(' ')) + 1);
        const QStringView marks = QStringView(asWritten).chopped(line.size());
        if (bulleted.size() < marks.size() + line.size() || !bulleted.startsWith(marks) || !bulleted.endsWith(line))
            return QString();
        opening = marks.toString();
        const QStringView more = QStringView(bulleted).mid(marks.size()).chopped(line.size());
        for (qsizetype i = 0; i < more.size();) {
            qsizetype digits = 0;
            while (i + digits < more.size() && more[i + digits].isDigit())
                ++digits;
            if (more[i] == QLatin1Char('-') || (digits > 0 && i + digits < more.size() && QStringView(u".)").contains(more[i + digits]))) {
                const qsizetype width = more[i] == QLatin1Char('-') ? 1 : digits + 1;
                opening += QChar(0x2022) + QString(width - 1, QLatin1Char(' '));
                i += width;
            } else {
                opening += more[i++];
            }
        }
        opening += line;
    }
    QString bulletedOpening = opening;
    bulletedOpening.replace(QChar(0x2022), QLatin1Char('-'));
    return CodeRegions::find(opening).reopeningParagraphLine() == asWritten
            && CodeRegions::find(bulletedOpening).reopeningParagraphLine() == bulleted
        ? opening
        : QString();
}

// For a part that ends inside a line of a paragraph in quotes or list items (see
// mayEndInParagraphLine; no code span left open): the paragraph's opening for each reading of the
// part (see openingOfBoth). Empty when there is none.
QString paragraphLineOpening(const QList<Reading> &part)
{
    for (const Reading &r : part) {
        if (r.code.endsOpen(r.text.size()) || !r.code.holdsEveryBacktick(r.text))
            return QString();
    }
    return openingOfBoth(part.first().code.reopeningParagraphLine(), part.last().code.reopeningParagraphLine());
}

}

namespace {

// The rules on a piece of a text: the blanks at the text's start and end are trimmed only where
// the piece holds them. (`cache`: where the code of the text may be known already.)
QString formatPiece(const QString &text, bool atStart, bool atEnd, CodeCache &cache)
{
    return trimSpacesAndTabs(paragraphBreaks(replaceBullets(text, cache), cache), atStart, atEnd);
}

}

QString TextProcessingService::formatForMarkdown(const QString &text)
{
    CodeCache cache;
    return formatPiece(text, true, true, cache);
}

namespace {

// A line longer than this is cut inside, where no rule reaches across: a paragraph that grows
// for the whole answer (or one run of letters) would otherwise be formatted whole on every call.
constexpr qsizetype kLongLine = 1024;

// A cut that starts no line falls between two letters of prose (no fence, code span, bar, blank
// or line break on either side, which a rule would read across), or between one and a blank
// after it, the only places a line of list markers has ("- - - …"); and it parts no character or
// grapheme (a half of one matches no rule).
bool insideLineCutChar(QChar c)
{
    return !c.isSpace() && !QStringView(u"`~|").contains(c);
}

bool insideLineCutAt(const QString &text, qsizetype p)
{
    const QChar after = text[p];
    return insideLineCutChar(text[p - 1]) && (insideLineCutChar(after) || after == QLatin1Char(' ') || after == QLatin1Char('\t'))
        && Graphemes::isBoundary(text, p);
}

// Whether a cut kept at p still holds for this text: the text after it starts as the cut
// required.
bool cutStillHolds(const QString &text, qsizetype p)
{
    if (p >= text.size())
        return true;
    if (text[p - 1] != QLatin1Char('\n'))
        return insideLineCutAt(text, p);
    return text[p] != QLatin1Char('\n');
}

}

// `piece` formatted as it reads behind `context` (a block's opening lines, which formatting
// keeps as they are in length): the context's formatted form is taken off again. A piece that
// does not start the text keeps its leading blanks; one that ends it loses its trailing ones.
QString StreamingMarkdownFormatter::formatBehind(const QString &context, QStringView piece, bool atStart, bool atEnd)
{
    m_examined += context.size() + piece.size();
    if (context.isEmpty())
        return formatPiece(piece.toString(), atStart, atEnd, m_partCode);
    return formatPiece(joined(context, piece), false, atEnd, m_partCode).mid(context.size());
}

// A cut at p (after a line break, before a line that starts with none) is safe when every code
// block in the part before it closes before p, no code span is left open to close after it, and
// the line after it reads as at a text's start (one that a table's delimiter row would make the
// line before it a table's header, or a row of the table before it, does not): no rule then
// reaches across it, and tables, bullets and line-break runs stay on their own side.
bool StreamingMarkdownFormatter::safeMarkdownCut(const QString &text, qsizetype from, qsizetype p)
{
    if (p <= from || p >= text.size() || text[p - 1] != QLatin1Char('\n'))
        return false;
    const QChar c = text[p];
    if (c == QLatin1Char('\n'))
        return false;
    const bool afterBlankLine = p >= 2 && text[p - 2] == QLatin1Char('\n');
    return cleanBefore(text, from, p, afterBlankLine, false);
}

// No code block left open and, unless a blank line ends it, no backtick outside code in the part
// from `from` to p; and the text from p on reads alike alone (its first line or, inside a line,
// the rest of a paragraph's line: the quotes and list items before p reach no further). Notes
// the first characters after p that this rests on. Inside a line, where `openSpan` is given, the
// part may end in a code span nothing has closed yet, with no bullet after its backticks: they
// become *openSpan, and the paragraph's opening holds a letter before them (where "x" starts the
// line outside quotes and list items), which the text after p is then read behind.
bool StreamingMarkdownFormatter::cleanBefore(const QString &text, qsizetype from, qsizetype p, bool afterBlankLine,
                                             bool insideLine, QString *paragraphOpening, QString *openSpan)
{
    const QString part = joined(m_context, QStringView(text).mid(from, p - from));
    m_examined += 2 * part.size();
    // As the text reads before its bullets become list marks and after: the text after p as
    // written goes on the part as written, and with its bullets as list marks the part with its
    // own (a bullet that starts a line after a part with no code open is no code; past it, the
    // first characters that tell how a line reads hold none that a bullet would be read for).
    // Where no bullet of the part becomes one, its one reading goes on either.
    const QStringView after = QStringView(text).mid(p);
    QString bulletedAfter = after.left(16).toString();
    bulletedAfter.replace(QChar(0x2022), QLatin1Char('-'));
    qsizetype lead = 0;
    QStringList openings;
    QStringList spans;
    const QList<Reading> read = readings(part, m_partCode);
    for (const Reading &r : read) {
        const CodeRegions &code = r.code;
        if (code.endsOpen(r.text.size()))
            return false;
        if (!(afterBlankLine || code.holdsEveryBacktick(r.text))) {
            const QString span = openSpan ? code.openSpanAtEnd(r.text) : QString();
            if (span.isEmpty() || QStringView(r.text).mid(r.text.lastIndexOf(QLatin1Char('`'))).contains(QChar(0x2022)))
                return false;
            spans.append(span);
        }
        // Inside a line of a paragraph in quotes or list items, the line goes on behind their
        // opening (its line so far holds no bar, as a cut inside a line asks).
        openings.append(insideLine && paragraphOpening ? code.reopeningParagraphLine() : QString());
        if (!openings.last().isEmpty() || !spans.isEmpty())
            continue;
        const std::pair<QStringView, bool> nexts[] = {{after, &r == &read.first()}, {bulletedAfter, &r == &read.last()}};
        for (const auto &[next, goesOn] : nexts) {
            if (!goesOn)
                continue;
            const qsizetype n = insideLine ? code.paragraphGoesOnAlone(next) : code.readsAfresh(next);
            if (n < 0)
                return false;
            lead = std::max(lead, n);
        }
    }
    QString opening = openingOfBoth(openings.first(), openings.last());
    if (opening.isEmpty() != openings.first().isEmpty() || openings.first().isEmpty() != openings.last().isEmpty())
        return false;
    // (A span is open in every reading alike, or in none.)
    if (!spans.isEmpty() && (spans.size() != openings.size() || spans.first() != spans.last()))
        return false;
    // A link reference definition that the part ends in keeps its lines together. At a line's
    // start, the line after the cut must not go on it. Inside its address, the rest of the line
    // goes on behind a definition opened afresh ("[x]: a", in the place of the paragraph's letter
    // in quotes and list items); anywhere else in one, no cut.
    const Reading &formatted = read.last(); // (its bullets list marks, as the rules read it)
    if (formatted.text.contains(QLatin1Char('[')) && !(insideLine && !spans.isEmpty())) {
        const LinkDefinitions definitions = LinkDefinitions::find(formatted.text, formatted.code);
        if (definitions.endsOpen() && !insideLine) {
            const qsizetype nextEnd = MarkdownLines::lineEnd(after, 0);
            QString next = after.left(nextEnd).toString();
            next.replace(QChar(0x2022), QLatin1Char('-'));
            if (LinkDefinitions::goOnPast(formatted.text, next, nextEnd < after.size()))
                return false;
            lead = std::max(lead, nextEnd + 1);
        } else if (definitions.endsOpen()) {
            const QString reopened = definitions.addressOpening(formatted.text);
            if (reopened.isEmpty() || !paragraphOpening
                || !(opening.isEmpty() || (opening.endsWith(QLatin1Char('x')) && !opening.contains(QLatin1Char('|')))))
                return false;
            opening.chop(opening.isEmpty() ? 0 : 1);
            opening += reopened;
        }
    } else if (insideLine && !spans.isEmpty() && formatted.text.contains(QLatin1Char('['))
               && LinkDefinitions::find(formatted.text, formatted.code).endsOpen()) {
        return false;
    }
    if (paragraphOpening)
        *paragraphOpening = spans.isEmpty() || !opening.isEmpty() ? opening : QStringLiteral("x");
    if (openSpan)
        *openSpan = spans.isEmpty() ? QString() : spans.first();
    m_cutLead = after.left(lead).toString();
    return true;
}

// A long line that is still growing (a paragraph, a run of letters) is cut inside, between two
// letters of prose near its end, when the line so far and the one before it hold no bar (the
// line may become a table's header or delimiter row) and the part before the cut no open code.
bool StreamingMarkdownFormatter::keepInsideLongLine(const QString &text)
{
    const qsizetype from = m_prefixSource.size();
    if ((!m_context.isEmpty() && !m_contextInParagraph) || text.size() - from <= kLongLine)
        return false;
    // Before `from` the line was looked at by the cut there: a line cut looked at the line before
    // it, a cut inside a line or before its line break at that line.
    if (from > 0 && text[from - 1] != QLatin1Char('\n') && !m_keptInsideLine && !m_contextInParagraph)
        return false;
    const qsizetype lastBreak = QStringView(text).mid(from).lastIndexOf(QLatin1Char('\n'));
    qsizetype lineStart = from;
    if (lastBreak >= 0) {
        lineStart = from + lastBreak + 1;
        // (Looked for in the part after `from` only.)
        const qsizetype previousBreak = lastBreak > 0 ? QStringView(text).mid(from, lastBreak).lastIndexOf(QLatin1Char('\n')) : -1;
        const qsizetype previousStart = from + previousBreak + 1;
        m_examined += lineStart - previousStart;
        if (QStringView(text).mid(previousStart, lineStart - previousStart).contains(QLatin1Char('|')))
            return false;
    }
    // Well before the end, so that a word still growing stays after the cut; where the backticks
    // before it pair up (outside a code span, which would leave no cut in the line).
    const qsizetype highest = text.size() - 64;
    const qsizetype lowest = std::max(lineStart, highest - 64);
    if (highest <= lowest)
        return false;
    const QStringView line = QStringView(text).mid(lineStart, highest - lineStart);
    m_examined += line.size();
    if (line.contains(QLatin1Char('|')))
        return false;
    // (In quotes or list items, the rest of the line goes on behind their opening; after a code
    // span's backticks that nothing closes yet, behind them too.) The latest cut is tried, and
    // where it fails the latest one after which the backticks before it in the line pair up.
    qsizetype p = latestInsideLineCut(text, lowest, highest, [&](qsizetype at) { return insideLineCutAt(text, at); });
    QString context;
    QString openSpan;
    if (p < 0 || !cleanBefore(text, from, p, false, true, &context, &openSpan)) {
        qsizetype backticks = line.count(QLatin1Char('`'));
        const qsizetype paired = latestInsideLineCut(text, lowest, highest, [&](qsizetype at) {
            const bool even = backticks % 2 == 0;
            backticks -= text[at - 1] == QLatin1Char('`');
            return even && insideLineCutAt(text, at);
        });
        if (paired < 0 || paired == p || !cleanBefore(text, from, paired, false, true, &context, &openSpan))
            return false;
        p = paired;
    }
    context += openSpan;
    QString lead = std::move(m_cutLead);
    const bool inParagraph = !context.isEmpty();
    keep(text, p, std::move(context), false, inParagraph);
    if (!inParagraph)
        m_cutLead = std::move(lead);
    m_keptInsideLine = true;
    return true;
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

void StreamingMarkdownFormatter::keep(const QString &text, qsizetype cut, QString context, bool table, bool inParagraph)
{
    const qsizetype from = m_prefixSource.size();
    const QStringView part = QStringView(text).mid(from, cut - from);
    m_result += formatBehind(m_context, part, from == 0, false);
    m_prefixFormattedLength = m_result.size();
    m_prefixSource += part;
    m_context = std::move(context);
    m_contextIsTable = table;
    m_contextInParagraph = inParagraph;
    m_keptInsideLine = false;
    m_cutLead.clear();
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
        m_examined += part.size();
        const CodeRegions code = m_partCode.of(part);
        if (code.endsOpen(part.size())) {
            // Behind the block's own opening, in the same quotes and list items, as the part reads
            // before and after its bullets become list marks.
            m_examined += part.size();
            QString context = code.reopening();
            const QString bulleted = replaceBullets(part, m_partCode);
            if (!context.isEmpty() && (CodeCache::same(bulleted, part) || CodeRegions::find(bulleted).reopening() == context))
                keep(text, lastBreak + 1, std::move(context), false);
            return;
        }
    }
    // A table: the part ends with a row of a table. The cut goes before the row's line break,
    // which the rest reads behind the header and delimiter row, inside the table or closing it,
    // as in the whole text.
    if (lastBreak == from)
        return;
    // Only the part after the kept one is looked at: a look at the whole text would cost its
    // length on every call. (Its readings are found once, for both the paragraph and the table.)
    const QString part = joined(m_context, QStringView(text).mid(from, lastBreak - from));
    std::optional<QList<Reading>> read;
    auto partReadings = [&]() -> const QList<Reading> & {
        if (!read) {
            m_examined += 2 * part.size();
            read = readings(part, m_partCode);
        }
        return *read;
    };
    // A paragraph in quotes or list items: the cut goes before its last line break, which the
    // rest reads behind the paragraph's opening, so a long quote or list item is not formatted
    // whole on every call.
    if (mayEndInParagraphLine(part)) {
        QString context = paragraphLineOpening(partReadings());
        // Not where a link reference definition may go on past the line break (read as far as a
        // title may run). The cut then rests on the text after it, which may still change (tool
        // output, formatted already: an address there is linked until it turns out a title's).
        const Reading &formatted = partReadings().last();
        QString lead;
        if (!context.isEmpty() && formatted.text.contains(QLatin1Char('['))
            && LinkDefinitions::find(formatted.text, formatted.code).endsOpen()) {
            lead = QStringView(text).mid(lastBreak, LinkDefinitions::kLongestTitle + 1024).toString();
            QString next = lead;
            next.replace(QChar(0x2022), QLatin1Char('-'));
            m_examined += next.size() + formatted.text.size();
            if (LinkDefinitions::goOnPast(formatted.text, next, false))
                context.clear();
        }
        if (!context.isEmpty()) {
            keep(text, lastBreak, std::move(context), false, true);
            m_cutLead = std::move(lead);
            return;
        }
    }
    if (!part.contains(QLatin1Char('|')))
        return;
    const QString &bulleted = partReadings().last().text;
    const CodeRegions &code = partReadings().last().code;
    const QList<CodeRegions::Region> &tables = code.tables();
    if (tables.isEmpty() || tables.last().second != part.size() || !code.holdsEveryBacktick(bulleted))
        return;
    const qsizetype header = tables.last().first;
    const qsizetype headerEnd = MarkdownLines::lineEnd(QStringView(part), header);
    const qsizetype delimiter = MarkdownLines::nextLineStart(QStringView(part), headerEnd);
    const qsizetype delimiterEnd = MarkdownLines::lineEnd(QStringView(part), delimiter);
    if (delimiterEnd >= part.size())
        return; // a table of a header and delimiter row only has no row to cut after
    // The two rows in the quotes and list items the table stands in, without their own marks.
    const qsizetype headerContent = code.contentStart(header);
    const qsizetype delimiterContent = code.contentStart(delimiter);
    if (headerContent < 0 || delimiterContent < 0 || headerContent > headerEnd || delimiterContent > delimiterEnd)
        return;
    const QStringView headerRow = QStringView(part).mid(headerContent, headerEnd - headerContent);
    const QStringView delimiterRow = QStringView(part).mid(delimiterContent, delimiterEnd - delimiterContent);
    QString context = code.reopeningRows(headerRow, delimiterRow);
    // (The same quotes and list items before its bullets become list marks.)
    const CodeRegions &unbulleted = partReadings().first().code;
    if (context.isEmpty() || unbulleted.contentStart(header) != headerContent || unbulleted.contentStart(delimiter) != delimiterContent
        || unbulleted.reopeningRows(headerRow, delimiterRow) != context)
        return;
    // Read alone, each reading of the rows opens the same table: the rows hold their code spans
    // whole (the part may close one in the header that it opened before it: its closing backticks
    // would open one), and a header that continued a paragraph in the part opens no block alone
    // (an empty list item's marker).
    auto opensTheTable = [](const QString &rows, QStringView headerRow, QStringView delimiterRow) {
        const CodeRegions alone = CodeRegions::find(rows);
        return alone.holdsEveryBacktick(rows) && alone.reopeningRows(headerRow, delimiterRow) == rows;
    };
    CodeCache rowsCode;
    if (opensTheTable(context, headerRow, delimiterRow)
        && opensTheTable(replaceBullets(context, rowsCode), QStringView(bulleted).mid(headerContent, headerRow.size()),
                         QStringView(bulleted).mid(delimiterContent, delimiterRow.size())))
        keep(text, lastBreak, std::move(context), true);
}

// The kept part stands only while the text after it still starts as a cut requires: the text
// this formats (tool output already formatted) may change behind its end, and a line break run
// continued across the cut would be collapsed apart. Inside a code block any text may follow;
// inside a table, the line break that ended the last kept row. (The text before it is compared
// by the caller.)
bool StreamingMarkdownFormatter::keptPartHolds(const QString &text) const
{
    const qsizetype kept = m_prefixSource.size();
    if (kept == 0 || text.size() == kept)
        return true;
    if (text.size() < kept)
        return false;
    if (m_context.isEmpty())
        return cutStillHolds(text, kept) && QStringView(text).mid(kept).startsWith(m_cutLead);
    if (m_contextInParagraph && m_keptInsideLine)
        return cutStillHolds(text, kept);
    // (Before a paragraph's line break, what a link reference definition's check read after it.)
    return (!(m_contextIsTable || m_contextInParagraph) || text[kept] == QLatin1Char('\n'))
        && QStringView(text).mid(kept).startsWith(m_cutLead);
}

// The text changed behind the kept part, or after it where the cut relied on it: the latest
// earlier kept part that reads as before and still holds is kept, else nothing.
void StreamingMarkdownFormatter::goBackBehindAChange(const QString &text)
{
    const qsizetype common = std::mismatch(text.cbegin(), text.cbegin() + std::min(text.size(), m_prefixSource.size()),
                                           m_prefixSource.cbegin())
                                 .first
        - text.cbegin();
    while (!m_earlier.isEmpty()) {
        Kept k = m_earlier.takeLast();
        if (k.source > common)
            continue;
        m_prefixSource.truncate(k.source);
        m_prefixFormattedLength = k.formatted;
        m_context = std::move(k.context);
        m_contextIsTable = k.contextIsTable;
        m_contextInParagraph = k.contextInParagraph;
        m_keptInsideLine = k.keptInsideLine;
        m_cutLead = std::move(k.cutLead);
        if (keptPartHolds(text))
            return;
    }
    m_prefixSource.clear();
    m_prefixFormattedLength = 0;
    m_context.clear();
    m_contextIsTable = false;
    m_contextInParagraph = false;
    m_keptInsideLine = false;
    m_cutLead.clear();
}

QString StreamingMarkdownFormatter::format(const QString &text)
{
    m_examined = 0;
    if (!m_prefixSource.isEmpty() && (!text.startsWith(m_prefixSource) || !keptPartHolds(text)))
        goBackBehindAChange(text);
    // (The last few, each once.)
    constexpr qsizetype kEarlier = 4;
    if (!m_prefixSource.isEmpty() && (m_earlier.isEmpty() || m_earlier.last().source != m_prefixSource.size())) {
        if (m_earlier.size() == kEarlier)
            m_earlier.removeFirst();
        m_earlier.append({m_prefixSource.size(), m_prefixFormattedLength, m_context, m_contextIsTable, m_contextInParagraph,
                          m_keptInsideLine, m_cutLead});
    }
    m_unchangedLength = m_prefixFormattedLength;
    m_result.truncate(m_prefixFormattedLength);
    const qsizetype from = m_prefixSource.size();
    if (firstSightOfALongText(m_seenLongText, from, text.size())) {
        m_examined += text.size();
        m_result += TextProcessingService::formatForMarkdown(text);
        return m_result;
    }
    const bool cut = offerLineCuts(
        text, from,
        [&](qsizetype p) {
        if (!safeMarkdownCut(text, from, p))
            return false;
        // (What the cut relied on holds past the keeping.)
        QString lead = std::move(m_cutLead);
        keep(text, p, QString(), false);
        m_cutLead = std::move(lead);
        return true;
        },
        m_cutPace);
    keepInsideOpenBlock(text);
    if (!cut)
        keepInsideLongLine(text);
    m_result += formatBehind(m_context, QStringView(text).mid(m_prefixSource.size()), m_prefixSource.isEmpty(), true);
    return m_result;
}
