#include "answers/CodeRegions.h"

#include <algorithm>

namespace {

bool blankChar(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r');
}

bool blankFrom(QStringView s, qsizetype i)
{
    for (; i < s.size(); ++i) {
        if (!blankChar(s[i]))
            return false;
    }
    return true;
}

int spacesAt(QStringView s, qsizetype i)
{
    int n = 0;
    while (i + n < s.size() && s[i + n] == QLatin1Char(' '))
        ++n;
    return n;
}

// A fence at i: three or more backticks or tildes; a backtick fence's info holds no backtick.
// Returns the fence character and its run length, or a null character.
std::pair<QChar, qsizetype> fenceAt(QStringView s, qsizetype i)
{
    if (i >= s.size() || (s[i] != QLatin1Char('`') && s[i] != QLatin1Char('~')))
        return {QChar(), 0};
    const QChar c = s[i];
    qsizetype n = 0;
    while (i + n < s.size() && s[i + n] == c)
        ++n;
    if (n < 3 || (c == QLatin1Char('`') && s.mid(i + n).contains(QLatin1Char('`'))))
        return {QChar(), 0};
    return {c, n};
}

bool closesFence(QStringView s, qsizetype i, QChar c, qsizetype length)
{
    qsizetype n = 0;
    while (i + n < s.size() && s[i + n] == c)
        ++n;
    return n >= length && blankFrom(s, i + n);
}

bool atxHeadingAt(QStringView s, qsizetype i)
{
    int n = 0;
    while (i + n < s.size() && s[i + n] == QLatin1Char('#'))
        ++n;
    return n >= 1 && n <= 6 && (i + n == s.size() || blankChar(s[i + n]));
}

// A line of one mark (with blanks between for a thematic break, none for a heading's underline).
bool markLineAt(QStringView s, qsizetype i, QStringView marks, bool spacesBetween, int least)
{
    if (i >= s.size() || !marks.contains(s[i]))
        return false;
    const QChar c = s[i];
    int n = 0;
    qsizetype j = i;
    for (; j < s.size() && (s[j] == c || (spacesBetween && blankChar(s[j]))); ++j)
        n += s[j] == c;
    if (!spacesBetween) {
        while (j < s.size() && s[j] == c)
            ++j;
        return n >= least && blankFrom(s, j);
    }
    return n >= least && j == s.size();
}

// A list marker at i: its width, its start number (1 for a bullet), or 0.
std::pair<int, qint64> listMarkerAt(QStringView s, qsizetype i)
{
    if (i >= s.size())
        return {0, 0};
    int width = 0;
    qint64 number = 1;
    if (QStringView(u"-+*").contains(s[i])) {
        width = 1;
    } else {
        number = 0;
        while (i + width < s.size() && width < 10 && s[i + width].isDigit() && s[i + width].unicode() < 128) {
            number = number * 10 + (s[i + width].unicode() - '0');
            ++width;
        }
        if (width == 0 || width > 9 || i + width >= s.size()
            || (s[i + width] != QLatin1Char('.') && s[i + width] != QLatin1Char(')')))
            return {0, 0};
        ++width;
    }
    if (i + width < s.size() && !blankChar(s[i + width]))
        return {0, 0};
    return {width, number};
}

// The cells of a table row: its bars outside escapes split it, a bar at either end opens or
// closes it.
int tableCells(QStringView row)
{
    row = row.trimmed();
    if (row.startsWith(QLatin1Char('|')))
        row = row.mid(1);
    if (row.isEmpty())
        return 0; // (a bar alone opens a row with no cell)
    if (row.endsWith(QLatin1Char('|')) && !(row.size() >= 2 && row[row.size() - 2] == QLatin1Char('\\')))
        row.chop(1);
    int cells = 1;
    for (qsizetype i = 0; i < row.size(); ++i) {
        if (row[i] == QLatin1Char('\\'))
            ++i;
        else if (row[i] == QLatin1Char('|'))
            ++cells;
    }
    return cells;
}

// A table's delimiter row: cells of dashes, a colon at either end of each, bars between. Returns
// its cells, or 0.
int delimiterCells(QStringView line)
{
    line = line.trimmed();
    if (line.startsWith(QLatin1Char('|')))
        line = line.mid(1);
    if (line.endsWith(QLatin1Char('|')))
        line.chop(1);
    int cells = 0;
    for (QStringView cell : line.split(QLatin1Char('|'))) {
        cell = cell.trimmed();
        if (cell.startsWith(QLatin1Char(':')))
            cell = cell.mid(1);
        if (cell.endsWith(QLatin1Char(':')))
            cell.chop(1);
        if (cell.isEmpty() || cell.count(QLatin1Char('-')) != cell.size())
            return 0;
        ++cells;
    }
    return cells;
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
        const qsizetype open = text.indexOf(QLatin1Char('`'), i);
        if (open < 0 || open >= to)
            return;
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
    CodeRegions r;
    enum class Leaf { None, Paragraph, Table, Fence, Indented };
    QString paragraphLast; // the last line of the open paragraph (a table's header row once a delimiter row follows)
    Leaf leaf = Leaf::None;
    qsizetype blockStart = 0;
    QString expanded;
    const qsizetype size = text.size();
    for (qsizetype lineStart = 0; lineStart < size;) {
        // A line ends at a line feed, a carriage return or both.
        qsizetype lineEnd = lineStart;
        while (lineEnd < size && text[lineEnd] != QLatin1Char('\n') && text[lineEnd] != QLatin1Char('\r'))
            ++lineEnd;
        QStringView s = QStringView(text).mid(lineStart, lineEnd - lineStart);
        // Tabs stop every four columns.
        const bool tabbed = s.contains(QLatin1Char('\t'));
        if (tabbed) {
            expanded.clear();
            for (QChar c : s) {
                if (c == QLatin1Char('\t'))
                    expanded += QString(4 - expanded.size() % 4, QLatin1Char(' '));
                else
                    expanded += c;
            }
            s = expanded;
        }
        const qsizetype next =
            lineEnd + (lineEnd + 1 < size && text[lineEnd] == QLatin1Char('\r') && text[lineEnd + 1] == QLatin1Char('\n') ? 2 : 1);
        // (A line with tabs has no content start the text can tell by position.)
        auto noteContent = [&](qsizetype at) {
            r.m_lineContent.append({lineStart, tabbed ? -1 : lineStart + std::min(at, lineEnd - lineStart)});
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
            if (sp <= 3 && closesFence(s, i + sp, r.m_fenceChar, r.m_fenceLength))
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
        if (leaf == Leaf::Table && !blankFrom(s, i) && tableCells(s.mid(i)) == 0)
            leaf = Leaf::None;

        // New quotes and list items, then the block the line holds.
        // (Indented code cannot interrupt a paragraph, unless a new container comes between.)
        bool maybeLazy = leaf == Leaf::Paragraph;
        bool inParagraph = allMatched && leaf == Leaf::Paragraph && !blankFrom(s, i);
        QList<Container> opened;
        enum class Opens { Nothing, Fence, Indented, Line, Underline, Table } opens = Opens::Nothing;
        QChar fenceChar;
        qsizetype fenceLength = 0;
        while (!blankFrom(s, i)) {
            const int sp = spacesAt(s, i);
            const qsizetype j = i + sp;
            const bool tableUnder = inParagraph && delimiterCells(s.mid(i)) > 0
                && delimiterCells(s.mid(i)) == tableCells(paragraphLast);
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
            if (const auto [c, n] = fenceAt(s, j); !c.isNull()) {
                opens = Opens::Fence;
                fenceChar = c;
                fenceLength = n;
                break;
            }
            if (inParagraph && markLineAt(s, j, u"=-", false, 1)) {
                opens = Opens::Underline;
                break;
            }
            if (markLineAt(s, j, u"-*_", true, 3)) {
                opens = Opens::Line;
                break;
            }
            const auto [width, number] = listMarkerAt(s, j);
            if (width > 0) {
                const qsizetype k = j + width;
                const bool empty = blankFrom(s, k);
                // An empty item, or a numbered one from other than 1, does not interrupt a paragraph.
                if (inParagraph && (empty || number != 1))
                    break;
                int gap = empty ? 1 : spacesAt(s, k);
                if (gap > 4)
                    gap = 1;
                opened.append({false, sp + width + gap, !empty});
                i = std::min(k + gap, s.size());
                inParagraph = false;
                maybeLazy = false;
                continue;
            }
            if (tableUnder)
                opens = Opens::Table;
            break;
        }
        const bool lazy = opened.isEmpty() && opens == Opens::Nothing && !allMatched && leaf == Leaf::Paragraph
            && !blankFrom(s, i);
        if (lazy)
            paragraphLast = s.mid(i).toString();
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
                r.m_fenceChar = fenceChar;
                r.m_fenceLength = fenceLength;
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
                break;
            case Opens::Nothing:
                // (A line in a table is a row of it.)
                if (!blankFrom(s, i) && leaf != Leaf::Table) {
                    leaf = Leaf::Paragraph;
                    paragraphLast = s.mid(i).toString();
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
    return r;
}

qsizetype CodeRegions::contentStart(qsizetype lineStart) const
{
    const auto it = std::lower_bound(m_lineContent.cbegin(), m_lineContent.cend(), lineStart,
                                     [](const Region &l, qsizetype at) { return l.first < at; });
    return it != m_lineContent.cend() && it->first == lineStart ? it->second : -1;
}

qsizetype CodeRegions::readsAfresh(QStringView next) const
{
    if (m_codeOpen)
        return -1;
    if (m_tableOpen && m_open.isEmpty()) {
        // Any line goes on a table as its row, but one that opens a list item or a quote.
        const auto [width, number] = listMarkerAt(next, 0);
        qsizetype k = width;
        while (width > 0 && k < next.size() && next[k] == QLatin1Char(' '))
            ++k;
        if (width > 0 && k > width && k < next.size() && !blankChar(next[k]) && next[k] != QLatin1Char('\n'))
            return k + 1;
        return !next.isEmpty() && next[0] == QLatin1Char('>') ? 1 : -1;
    }
    if (!m_paragraphOpen) {
        if (m_open.isEmpty())
            return 0;
        // A line that starts with neither a blank nor a quote mark continues no list item or
        // quote (no paragraph is open to continue lazily).
        if (next.isEmpty() || blankChar(next[0]) || next[0] == QLatin1Char('\n') || next[0] == QLatin1Char('>'))
            return -1;
        return 1;
    }
    // A list item at the line's start ends every quote and list item, and interrupts a paragraph
    // (unless empty or numbered from other than 1, outside any).
    const auto [width, number] = listMarkerAt(next, 0);
    if (width > 0) {
        qsizetype k = width;
        while (k < next.size() && next[k] == QLatin1Char(' '))
            ++k;
        if (k > width && k < next.size() && !blankChar(next[k]) && next[k] != QLatin1Char('\n')
            && (!m_open.isEmpty() || number == 1))
            return k + 1;
        return -1;
    }
    // Outside quotes and list items, a line that opens no block alone only continues the
    // paragraph.
    if (m_open.isEmpty() && !next.isEmpty() && !next[0].isDigit() && !QStringView(u" \t\r\n>#`~-+*_=").contains(next[0]))
        return 1;
    return -1;
}

qsizetype CodeRegions::paragraphGoesOnAlone(QStringView next) const
{
    if (m_codeOpen || !m_paragraphOpen || !m_open.isEmpty() || next.isEmpty())
        return -1;
    const QChar c = next[0];
    if (c.isLetter())
        return 1;
    if (c.isDigit()) {
        // Digits then the mark of a numbered list item would open one.
        qsizetype k = 0;
        while (k < next.size() && next[k].isDigit())
            ++k;
        if (k >= next.size() || next[k] == QLatin1Char('.') || next[k] == QLatin1Char(')'))
            return -1;
        return k + 1;
    }
    if (blankChar(c) || c == QLatin1Char('\n') || QStringView(u"#>`~").contains(c))
        return -1;
    // A list item's mark, a thematic break or a heading's underline needs a blank or another such
    // mark after its first.
    if (QStringView(u"-+*_=").contains(c)) {
        if (next.size() < 2 || blankChar(next[1]) || next[1] == QLatin1Char('\n') || QStringView(u"-+*_=").contains(next[1]))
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
        return marks + QString(m_fenceLength, m_fenceChar) + QLatin1Char('\n');
    return marks + QLatin1String("    x\n");
}

QString CodeRegions::reopeningParagraph() const
{
    if (m_codeOpen || !(m_tableOpen || (m_paragraphOpen && !m_open.isEmpty())))
        return QString();
    const QString marks = containerMarks(false);
    if (marks.contains(QLatin1Char('\n')))
        return QString();
    if (!m_tableOpen)
        return marks + QLatin1String("x\n");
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
    // (Rows in a quote are no table to the rules that keep rows together: none are kept there.)
    if (m_codeOpen || !m_tableOpen
        || std::any_of(m_open.cbegin(), m_open.cend(), [](const Container &c) { return c.quote; }))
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
