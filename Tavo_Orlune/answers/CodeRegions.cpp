#include "answers/CodeRegions.h"

#include "answers/MarkdownLines.h"

#include <algorithm>
#include <optional>

namespace {

using MarkdownLines::blankFrom;
using MarkdownLines::spacesAt;

// Quotes and list items nested deeper than this are read as text: the builder draws them flat,
// and the opening that a cut inside them writes afresh stays short however deep a line nests.
constexpr qsizetype kMaxDepth = 32;

bool asciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }
// A blank or a line break.
bool lineBlank(QChar c) { return MarkdownLines::isBlank(c.unicode()) || c == QLatin1Char('\n') || c == QLatin1Char('\r'); }

// A list item's marker at the start of `next`, and, when the item has content after one or more
// spaces on that line, how many characters tell so (up to the content's first), else 0.
std::pair<MarkdownLines::ListMarker, qsizetype> itemWithContent(QStringView next)
{
    const MarkdownLines::ListMarker marker = MarkdownLines::listMarkerAt(next, 0);
    if (!marker)
        return {marker, 0};
    qsizetype k = marker.width;
    while (k < next.size() && next[k] == QLatin1Char(' '))
        ++k;
    return {marker, k > marker.width && k < next.size() && !lineBlank(next[k]) ? k + 1 : 0};
}

// Whether the list items that the marks of a thematic break line open from `from`, each in the
// one before, up to `items` of them, would hold indented code: a mark before the last of them
// followed by more than four blanks (and another mark). The parser reads the line as a break,
// with no code in it.
bool markersHoldCode(QStringView line, qsizetype from, qsizetype items)
{
    const QChar mark = line[from];
    for (qsizetype k = from; k < line.size() && items > 1; ++k) {
        if (line[k] != mark)
            continue;
        --items;
        const int gap = spacesAt(line, k + 1);
        if (gap > 4 && !blankFrom(line, k + 1 + gap))
            return true;
    }
    return false;
}

// For a line that starts with no list item's marker and no blank, under a paragraph's line of
// `paragraphCells` cells: how many of its first characters tell that it opens no block, neither
// there nor at a text's start (no heading, fence, thematic break, heading underline, quote or
// delimiter row of a table under that line), or -1 when it may open one or they cannot tell yet.
// Each such block starts with a mark of its own, and a character that none of them may hold after
// it rules it out: "**Note", "2024 was", "-x"; a line of a delimiter row's characters alone tells
// by its cells, once it has ended.
qsizetype opensNoBlock(QStringView next, int paragraphCells)
{
    if (next.isEmpty())
        return -1;
    const QChar c = next[0];
    // Past a run of the marks and blanks a block may hold, the first other character on the line.
    auto pastRun = [&](QStringView marks) -> qsizetype {
        qsizetype k = 0;
        while (k < next.size() && marks.contains(next[k]))
            ++k;
        return k < next.size() && !lineBlank(next[k]) ? k + 1 : -1;
    };
    // A run of one mark: a fence from three on, a heading up to six followed by a blank.
    qsizetype run = 0;
    while (run < next.size() && next[run] == c)
        ++run;
    if (asciiDigit(c)) {
        // One to nine digits then "." or ")" and a blank, or the line's end, mark a list item.
        qsizetype k = 0;
        while (k < next.size() && k < 10 && asciiDigit(next[k]))
            ++k;
        if (k >= 10)
            return k;
        if (k >= next.size())
            return -1;
        if (next[k] != QLatin1Char('.') && next[k] != QLatin1Char(')'))
            return k + 1;
        return k + 1 < next.size() && !lineBlank(next[k + 1]) ? k + 2 : -1;
    }
    switch (c.unicode()) {
    case u'#':
        return run >= 7 ? 7 : run < next.size() && !lineBlank(next[run]) ? run + 1 : -1;
    case u'`':
    case u'~':
        return run < 3 && run < next.size() ? run + 1 : -1;
    case u'*':
        return pastRun(u"* \t");
    case u'_':
        return pastRun(u"_ \t");
    case u'=':
        return pastRun(u"= \t");
    case u'+':
        return next.size() > 1 && !lineBlank(next[1]) ? 2 : -1;
    case u'-':
    case u':':
    case u'|':
    case u'\v':
    case u'\f': {
        // (A table's delimiter row holds white space to the table syntax. Dashes and blanks alone
        // may underline a heading or make a thematic break.)
        if (const qsizetype n = pastRun(u"-:| \t\v\f"); n >= 0)
            return n;
        const qsizetype end = MarkdownLines::lineEnd(next, 0);
        const QStringView line = next.left(end);
        if (end >= next.size() || !(line.contains(QLatin1Char('|')) || line.contains(QLatin1Char(':'))))
            return -1;
        const int cells = MarkdownLines::delimiterCells(line);
        return cells > 0 && cells == paragraphCells ? -1 : end + 1;
    }
    default:
        return QStringView(u" \t\r\n>").contains(c) ? -1 : 1;
    }
}

// A text position for a position of the line with its tabs expanded: the character that stands
// at that column (one that starts it, for a position inside a tab).
qsizetype columnToIndex(QStringView line, qsizetype column)
{
    qsizetype col = 0;
    for (qsizetype k = 0; k < line.size(); ++k) {
        if (col >= column)
            return k;
        col = line[k] == QLatin1Char('\t') ? col + 4 - col % 4 : col + 1;
    }
    return line.size();
}

// The marks that open a list item whose content starts `indent` columns in, and on the same
// line either anything (then one to four blanks after the mark) or indented code (then one).
QString itemMarks(int indent, bool codeAfter)
{
    for (int lead = 0; lead <= 3; ++lead) {
        for (int gap = 1; gap <= (codeAfter ? 1 : 4); ++gap) {
            const int width = indent - lead - gap;
            if (width == 1)
                return QString(lead, QLatin1Char(' ')) + QLatin1Char('-') + QString(gap, QLatin1Char(' '));
            if (width >= 2 && width <= 10)
                return QString(lead, QLatin1Char(' ')) + QString(width - 1, QLatin1Char('1')) + QLatin1Char('.')
                    + QString(gap, QLatin1Char(' '));
        }
    }
    return QString();
}

void findInlineCode(const QString &text, qsizetype from, qsizetype to, QList<std::pair<qsizetype, qsizetype>> &out)
{
    qsizetype i = from;
    while (i < to) {
        // (Searched up to `to` only: a text of many blocks and no backtick is read once, not once
        // a block.)
        const qsizetype found = QStringView(text).mid(i, to - i).indexOf(QLatin1Char('`'));
        if (found < 0)
            return;
        const qsizetype open = i + found;
        qsizetype n = 0;
        while (open + n < to && text[open + n] == QLatin1Char('`'))
            ++n;
        // The closing run has exactly the same length; a span does not cross a blank line.
        qsizetype j = open + n;
        qsizetype close = -1;
        while (j < to) {
            const QChar c = text[j];
            if (c == QLatin1Char('\n') && j + 1 < to && text[j + 1] == QLatin1Char('\n'))
                break;
            if (c == QLatin1Char('`')) {
                qsizetype m = 0;
                while (j + m < to && text[j + m] == QLatin1Char('`'))
                    ++m;
                if (m == n) {
                    close = j;
                    break;
                }
                j += m;
                continue;
            }
            ++j;
        }
        if (close >= 0) {
            out.append({open, close + n});
            i = close + n;
        } else {
            i = open + n;
        }
    }
}

}

CodeRegions CodeRegions::find(const QString &text)
{
    // The block structure line by line, as the Markdown parser reads it, as far as code is
    // concerned: quotes and list items, and in them paragraphs (lines that continue them lazily,
    // no indented code inside them), tables, code blocks, headings and thematic breaks. (HTML
    // blocks and link reference definitions are not followed.)
    using namespace MarkdownLines;
    CodeRegions r;
    enum class Leaf { None, Paragraph, Table, Fence, Indented };
    // The last line of the open paragraph (a table's header row once a delimiter row follows),
    // and where that line stands in the text.
    QString paragraphLast;
    Region paragraphLastLine;
    // Each table's lines: its header, its delimiter row, its rows.
    struct TableLine {
        int table;
        Region line;
    };
    QList<TableLine> tableLines;
    int tables = 0;
    Leaf leaf = Leaf::None;
    qsizetype blockStart = 0;
    QString expanded;
    const QStringView all(text);
    const qsizetype size = text.size();
    for (qsizetype lineStart = 0; lineStart < size;) {
        const qsizetype lineEnd = MarkdownLines::lineEnd(all, lineStart);
        const QStringView raw = all.mid(lineStart, lineEnd - lineStart);
        // Tabs stop every four columns.
        const bool tabbed = raw.contains(QLatin1Char('\t'));
        if (tabbed)
            expanded = expandTabs(raw);
        const QStringView s = tabbed ? QStringView(expanded) : raw;
        const qsizetype next = nextLineStart(all, lineEnd);
        qsizetype quotesEnd = 0; // past the last quote mark the line goes on with
        // (A line with tabs has no content start the text can tell by position.)
        auto noteContent = [&](qsizetype at) {
            r.m_lines.append({lineStart, tabbed ? -1 : lineStart + std::min(at, lineEnd - lineStart),
                              lineStart + (tabbed ? columnToIndex(raw, quotesEnd) : quotesEnd)});
        };
        auto endBlock = [&](qsizetype end) {
            r.m_blocks.append({blockStart, end});
            leaf = Leaf::None;
        };

        // The open quotes and list items this line continues.
        qsizetype i = 0;
        qsizetype matched = 0;
        for (; matched < r.m_open.size(); ++matched) {
            const Container &c = r.m_open[matched];
            if (c.quote) {
                const int sp = spacesAt(s, i);
                if (sp > 3 || i + sp >= s.size() || s[i + sp] != QLatin1Char('>'))
                    break;
                i += sp + 1;
                quotesEnd = i;
                if (i < s.size() && s[i] == QLatin1Char(' '))
                    ++i;
            } else if (spacesAt(s, i) >= c.indent) {
                i += c.indent;
            } else if (!blankFrom(s, i) || !c.hasContent) {
                break; // (a blank line goes on an item that holds a block)
            }
        }
        const bool allMatched = matched == r.m_open.size();
        if (allMatched && leaf == Leaf::Fence) {
            const int sp = spacesAt(s, i);
            if (sp <= 3 && closesFence(s, i + sp, r.m_fence))
                endBlock(lineEnd);
            noteContent(i);
            lineStart = next;
            continue;
        }
        if (allMatched && leaf == Leaf::Indented) {
            if (blankFrom(s, i) || spacesAt(s, i) >= 4) {
                noteContent(i);
                lineStart = next;
                continue;
            }
            endBlock(lineStart);
        }
        if (!allMatched && (leaf == Leaf::Fence || leaf == Leaf::Indented))
            endBlock(lineStart);
        // A line of no cell (a bar alone) is no row: it ends the table.
        if (leaf == Leaf::Table && !blankFrom(s, i) && rowCells(s.mid(i)) == 0)
            leaf = Leaf::None;

        // New quotes and list items, then the block the line holds.
        // (Indented code cannot interrupt a paragraph, unless a new container comes between.)
        bool maybeLazy = leaf == Leaf::Paragraph;
        bool inParagraph = allMatched && leaf == Leaf::Paragraph && !blankFrom(s, i);
        QList<Container> opened;
        enum class Opens { Nothing, Fence, Indented, Line, Underline, Table } opens = Opens::Nothing;
        Fence fence;
        std::optional<ThematicBreaks> breaks; // (found once for the line, when first asked)
        // A thematic break of list markers more than the depth read ("- - - …") is read as those
        // list items, its rest as text: a line of them reads the same once a letter ends it. (Not
        // when those items would hold code: the break holds none.)
        bool markersAsItems = false;
        while (!blankFrom(s, i) && matched + opened.size() < kMaxDepth) {
            const int sp = spacesAt(s, i);
            const qsizetype j = i + sp;
            if (sp >= 4) {
                if (!maybeLazy)
                    opens = Opens::Indented;
                break;
            }
            if (s[j] == QLatin1Char('>')) {
                i = j + 1;
                if (i < s.size() && s[i] == QLatin1Char(' '))
                    ++i;
                opened.append({true, 0, true});
                inParagraph = false;
                maybeLazy = false;
                continue;
            }
            if (atxHeadingAt(s, j)) {
                opens = Opens::Line;
                break;
            }
            if ((fence = fenceAt(s, j))) {
                opens = Opens::Fence;
                break;
            }
            if (inParagraph && setextUnderlineAt(s, j)) {
                opens = Opens::Underline;
                break;
            }
            if (!breaks)
                breaks.emplace(s);
            if (breaks->at(j) && !markersAsItems && listMarkerAt(s, j))
                markersAsItems = s.mid(j).count(s[j]) > kMaxDepth
                    && !markersHoldCode(s, j, kMaxDepth - matched - opened.size());
            if (breaks->at(j) && !markersAsItems) {
                opens = Opens::Line;
                break;
            }
            if (const ListMarker marker = listMarkerAt(s, j)) {
                const qsizetype k = j + marker.width;
                const bool empty = blankFrom(s, k);
                // An empty item, or a numbered one from other than 1, does not interrupt a paragraph.
                if (inParagraph && (empty || (marker.ordered() && marker.number != 1)))
                    break;
                const int gap = contentGap(s, k);
                opened.append({false, sp + marker.width + gap, !empty});
                i = std::min(k + gap, s.size());
                inParagraph = false;
                maybeLazy = false;
                continue;
            }
            const int cells = inParagraph ? delimiterCells(s.mid(i)) : 0;
            if (cells > 0 && cells == rowCells(QStringView(paragraphLast)))
                opens = Opens::Table;
            break;
        }
        const bool lazy = opened.isEmpty() && opens == Opens::Nothing && !allMatched && leaf == Leaf::Paragraph
            && !blankFrom(s, i);
        if (lazy) {
            paragraphLast = s.mid(i).toString();
            paragraphLastLine = {lineStart, lineEnd};
        }
        if (!lazy) {
            if (!allMatched) {
                r.m_open.resize(matched);
                if (leaf == Leaf::Paragraph || leaf == Leaf::Table)
                    leaf = Leaf::None;
            }
            // A new block, a new container or a blank line ends the paragraph.
            if (!opened.isEmpty() || opens != Opens::Nothing || blankFrom(s, i))
                leaf = Leaf::None;
            r.m_open += opened;
            switch (opens) {
            case Opens::Fence:
                leaf = Leaf::Fence;
                r.m_fence = fence;
                blockStart = lineStart;
                break;
            case Opens::Indented:
                leaf = Leaf::Indented;
                blockStart = lineStart;
                break;
            case Opens::Line:
            case Opens::Underline:
                leaf = Leaf::None;
                break;
            case Opens::Table:
                leaf = Leaf::Table;
                ++tables;
                tableLines.append({tables, paragraphLastLine});
                tableLines.append({tables, {lineStart, lineEnd}});
                break;
            case Opens::Nothing:
                // (A line in a table is a row of it.)
                if (!blankFrom(s, i) && leaf == Leaf::Table) {
                    tableLines.append({tables, {lineStart, lineEnd}});
                } else if (!blankFrom(s, i)) {
                    leaf = Leaf::Paragraph;
                    paragraphLast = s.mid(i).toString();
                    paragraphLastLine = {lineStart, lineEnd};
                }
                break;
            }
            // A list item holds a block once a line puts one in it.
            for (qsizetype k = 0; k < r.m_open.size(); ++k) {
                if (!r.m_open[k].quote && (k + 1 < r.m_open.size() || opens != Opens::Nothing || !blankFrom(s, i)))
                    r.m_open[k].hasContent = true;
            }
        }
        noteContent(i);
        lineStart = next;
    }
    r.m_codeOpen = leaf == Leaf::Fence || leaf == Leaf::Indented;
    r.m_fenceOpen = leaf == Leaf::Fence;
    r.m_paragraphOpen = leaf == Leaf::Paragraph;
    if (r.m_paragraphOpen)
        r.m_paragraphCells = rowCells(QStringView(paragraphLast));
    r.m_tableOpen = leaf == Leaf::Table;
    if (r.m_codeOpen)
        r.m_blocks.append({blockStart, size});

    qsizetype proseStart = 0;
    for (const Region &b : r.m_blocks) {
        findInlineCode(text, proseStart, b.first, r.m_regions);
        r.m_regions.append(b);
        proseStart = b.second;
    }
    findInlineCode(text, proseStart, size, r.m_regions);

    // A table as the text rules keep it together: its header and delimiter row, and the rows
    // after them that hold a bar outside code (a line of code is no row to them).
    auto hasBar = [&](const Region &l) {
        const QStringView line = all.mid(l.first, l.second - l.first);
        for (qsizetype at = line.indexOf(QLatin1Char('|')); at >= 0; at = line.indexOf(QLatin1Char('|'), at + 1)) {
            if (!r.overlaps(l.first + at, l.first + at + 1))
                return true;
        }
        return false;
    };
    for (qsizetype k = 0; k + 1 < tableLines.size();) {
        const int table = tableLines[k].table;
        Region region{tableLines[k].line.first, tableLines[k + 1].line.second};
        k += 2;
        for (bool rows = true; k < tableLines.size() && tableLines[k].table == table; ++k) {
            rows = rows && hasBar(tableLines[k].line);
            if (rows)
                region.second = tableLines[k].line.second;
        }
        r.m_tables.append(region);
    }
    return r;
}

const CodeRegions::Line *CodeRegions::lineAt(qsizetype lineStart) const
{
    const auto it = std::lower_bound(m_lines.cbegin(), m_lines.cend(), lineStart,
                                     [](const Line &l, qsizetype at) { return l.start < at; });
    return it != m_lines.cend() && it->start == lineStart ? &*it : nullptr;
}

qsizetype CodeRegions::contentStart(qsizetype lineStart) const
{
    const Line *line = lineAt(lineStart);
    return line ? line->content : -1;
}

qsizetype CodeRegions::quotesEnd(qsizetype lineStart) const
{
    const Line *line = lineAt(lineStart);
    return line ? line->quotesEnd : -1;
}

qsizetype CodeRegions::readsAfresh(QStringView next) const
{
    if (m_codeOpen)
        return -1;
    if (m_tableOpen && m_open.isEmpty()) {
        // Any line goes on a table as its row, but one that opens a list item or a quote.
        if (const qsizetype n = itemWithContent(next).second)
            return n;
        return !next.isEmpty() && next[0] == QLatin1Char('>') ? 1 : -1;
    }
    if (!m_paragraphOpen) {
        if (m_open.isEmpty())
            return 0;
        // A line that starts with neither a blank nor a quote mark continues no list item or
        // quote (no paragraph is open to continue lazily).
        if (next.isEmpty() || lineBlank(next[0]) || next[0] == QLatin1Char('>'))
            return -1;
        return 1;
    }
    // A list item at the line's start ends every quote and list item, and interrupts a paragraph
    // (unless empty or numbered from other than 1, outside any).
    if (const auto [marker, n] = itemWithContent(next); marker)
        return n > 0 && (!m_open.isEmpty() || !marker.ordered() || marker.number == 1) ? n : -1;
    // Outside quotes and list items, a line that opens no block alone (nor a table's delimiter
    // row under the paragraph) only continues the paragraph.
    return m_open.isEmpty() ? opensNoBlock(next, m_paragraphCells) : -1;
}

qsizetype CodeRegions::paragraphGoesOnAlone(QStringView next) const
{
    if (m_codeOpen || !m_paragraphOpen || !m_open.isEmpty() || next.isEmpty())
        return -1;
    const QChar c = next[0];
    if (c.isLetter())
        return 1;
    if (asciiDigit(c)) {
        // One to nine digits then the mark of a numbered list item would open one.
        qsizetype k = 0;
        while (k < next.size() && asciiDigit(next[k]))
            ++k;
        if (k >= next.size() || (k <= 9 && (next[k] == QLatin1Char('.') || next[k] == QLatin1Char(')'))))
            return -1;
        return k + 1;
    }
    if (lineBlank(c) || QStringView(u"#>`~").contains(c))
        return -1;
    // A list item's mark, a thematic break or a heading's underline needs a blank or another such
    // mark after its first.
    if (QStringView(u"-+*_=").contains(c)) {
        if (next.size() < 2 || lineBlank(next[1]) || QStringView(u"-+*_=").contains(next[1]))
            return -1;
        return 2;
    }
    return 1;
}

QString CodeRegions::containerMarks(bool codeAfter) const
{
    QString marks;
    for (qsizetype k = 0; k < m_open.size(); ++k) {
        const Container &c = m_open[k];
        if (c.quote) {
            marks += QLatin1String("> ");
            continue;
        }
        const QString item = itemMarks(c.indent, codeAfter && k + 1 == m_open.size());
        if (item.isEmpty())
            return QString(QLatin1Char('\n')); // (no line)
        marks += item;
    }
    return marks;
}

// A later line goes on the list items by their indent, and on the quotes by their mark.
QString CodeRegions::continuationMarks() const
{
    QString marks;
    for (const Container &c : m_open)
        marks += c.quote ? QStringLiteral("> ") : QString(c.indent, QLatin1Char(' '));
    return marks;
}

QString CodeRegions::reopening() const
{
    if (!m_codeOpen)
        return QString();
    const QString marks = containerMarks(!m_fenceOpen);
    if (marks.contains(QLatin1Char('\n')))
        return QString();
    if (m_fenceOpen)
        return marks + QString(m_fence.length, QChar(m_fence.mark)) + QLatin1Char('\n');
    return marks + QLatin1String("    x\n");
}

QString CodeRegions::closingFence() const
{
    if (!endsInFence())
        return QString();
    return continuationMarks() + QString(m_fence.length, QChar(m_fence.mark));
}

QString CodeRegions::reopeningParagraph() const
{
    if (m_codeOpen || !(m_tableOpen || (m_paragraphOpen && !m_open.isEmpty())))
        return QString();
    const QString marks = containerMarks(false);
    if (marks.contains(QLatin1Char('\n')))
        return QString();
    if (!m_tableOpen) {
        // (A line of as many cells as the paragraph's last line: a delimiter row after it makes a
        // table under both or under neither.)
        if (m_paragraphCells < 1)
            return QString();
        return marks + QLatin1Char('x') + QStringLiteral("|x").repeated(m_paragraphCells - 1) + QLatin1Char('\n');
    }
    return marks + QLatin1String("x\n") + continuationMarks() + QLatin1String("|-|\n");
}

QString CodeRegions::reopeningParagraphLine() const
{
    if (m_tableOpen)
        return QString();
    QString opening = reopeningParagraph();
    if (!opening.isEmpty())
        opening.chop(1); // (its line break)
    return opening;
}

QString CodeRegions::reopeningRows(QStringView header, QStringView delimiter) const
{
    if (m_codeOpen || !m_tableOpen)
        return QString();
    while (!header.isEmpty() && header[0] == QLatin1Char(' '))
        header = header.mid(1);
    const QString marks = containerMarks(false);
    if (marks.contains(QLatin1Char('\n')))
        return QString();
    return marks + header.toString() + QLatin1Char('\n') + continuationMarks() + delimiter.toString();
}

bool CodeRegions::overlaps(qsizetype start, qsizetype end) const
{
    if (m_regions.isEmpty())
        return false;
    if (end <= start)
        end = start + 1;
    // First region whose end lies after start.
    auto it = std::upper_bound(m_regions.begin(), m_regions.end(), start,
                               [](qsizetype s, const std::pair<qsizetype, qsizetype> &r) { return s < r.second; });
    return it != m_regions.end() && it->first < end;
}

bool CodeRegions::holdsEveryBacktick(const QString &text) const
{
    for (qsizetype at = text.indexOf(QLatin1Char('`')); at >= 0; at = text.indexOf(QLatin1Char('`'), at + 1)) {
        if (!overlaps(at, at + 1))
            return false;
    }
    return true;
}

QString CodeRegions::openSpanAtEnd(const QString &text) const
{
    const qsizetype last = text.lastIndexOf(QLatin1Char('`'));
    if (last < 0 || overlaps(last, last + 1))
        return QString();
    qsizetype first = last;
    while (first > 0 && text[first - 1] == QLatin1Char('`'))
        --first;
    const QStringView after = QStringView(text).mid(last + 1);
    if (after.contains(QLatin1Char('\n')) || after.contains(QLatin1Char('\r')))
        return QString();
    for (qsizetype at = text.indexOf(QLatin1Char('`')); at >= 0 && at < first; at = text.indexOf(QLatin1Char('`'), at + 1)) {
        if (!overlaps(at, at + 1))
            return QString();
    }
    return QString(last + 1 - first, QLatin1Char('`'));
}
