#include "answers/AnswerSelection.h"

#include "answers/AnswerCopy.h"
#include "answers/AnswerSegments.h"
#include "answers/CopyLines.h"
#include "answers/MarkdownBuilder.h"
#include "answers/MarkdownLines.h"
#include "answers/RunBreaks.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextList>
#include <QTextTable>

#include <algorithm>
#include <numeric>
#include <vector>

namespace {

using Runs = CopyLines::Runs;
using Marks = CopyLines::Marks;

// The table (or code block) whose cell holds a block, or none.
QTextTable *tableOf(const QTextBlock &block)
{
    return QTextCursor(block).currentTable();
}

bool isCode(const QTextTable *table)
{
    return table && table->format().hasProperty(MarkdownBuilder::CodeBlockProperty);
}

// The part of a block a selection [from, to] of its document holds: from `start` to `end`. A
// block holds nothing when the selection only touches its start or end, unless it is empty (an
// empty code line, cell or list item, a rule) and the selection runs over it or to the
// document's end.
struct Part {
    int start = 0;
    int end = 0;
    bool held = false;
};
Part partOf(const QTextBlock &block, int from, int to)
{
    Part p;
    p.start = std::max(from, block.position());
    p.end = std::min(to, block.position() + block.length() - 1);
    const bool toEnd = to >= block.document()->characterCount() - 1;
    p.held = p.start < p.end || (block.length() == 1 && from <= block.position() && (block.position() < to || toEnd));
    return p;
}

// A list item, as the view draws it: how deep it is and the marker before its text.
struct Item {
    int depth = 0;     // 0: no item
    QString marker;    // drawn by the list ("1. ", "- "); empty when the item's text starts with its number
    int width = 0;     // the marker's width, the indentation of what the item holds
};
Item itemOf(const QTextBlock &block)
{
    if (const QTextList *list = block.textList()) {
        const QTextListFormat format = list->format();
        const bool bullet = format.style() == QTextListFormat::ListDisc || format.style() == QTextListFormat::ListCircle
            || format.style() == QTextListFormat::ListSquare;
        const QString marker = bullet ? QStringLiteral("- ") : list->itemText(block) + QLatin1Char(' ');
        return {format.indent(), marker, int(marker.size())};
    }
    // An item of a long ordered list writes its number as its text's start ("12. "), hung left.
    const QTextBlockFormat format = block.blockFormat();
    if (format.indent() > 0 && format.textIndent() < 0) {
        const qsizetype dot = block.text().indexOf(QLatin1String(". "));
        return {format.indent(), QString(), dot > 0 ? int(dot) + 2 : 3};
    }
    return {};
}

// Reads the selected parts of an answer's documents into the lines of a copy.
class Reader {
public:
    explicit Reader(CopyLines &out) : m_out(out) {}

    // Between two top-level blocks: a blank line or none; lists begin again.
    void newBlock(bool blank)
    {
        endLine();
        if (blank)
            m_out.appendBlank();
        m_widths.clear();
    }
    // The next block goes on with the line being written, after `joint` (a later piece of a
    // paragraph, or of a line of the end shown as plain text).
    void goOnWith(const QString &joint)
    {
        m_goOn = m_open;
        m_joint = joint;
    }
    void endLine()
    {
        if (m_open)
            m_out.append(std::move(m_line), m_code);
        m_line = Runs();
        m_open = false;
        m_code = false;
        m_table = nullptr;
    }

    // Notes where each line the reader starts in a document begins (a position of it).
    void recordLines(std::vector<int> *starts) { m_record = starts; }
    // For the next document: where each of its lines begins, as a reading of the whole of it
    // recorded them, and whether the copy of the written answer has a blank line before it.
    void followLines(std::vector<int> starts, std::vector<bool> blankBefore)
    {
        m_lineStarts = std::move(starts);
        m_blankBefore = std::move(blankBefore);
    }

    void document(QTextDocument *doc, int from, int to, bool plain)
    {
        for (QTextBlock b = doc->findBlock(from); b.isValid() && b.position() <= to; b = b.next()) {
            const Part part = partOf(b, from, to);
            if (part.held)
                block(b, part, plain);
        }
        m_goOn = false;
        m_lineStarts.clear();
        m_blankBefore.clear();
    }

private:
    // Starts a line at a position of the document (where its selected part begins), unless the
    // block goes on with the one being written; after a blank line where the written answer has
    // one before it (a blank line before the first selected line is no part of the copy).
    bool startLine(bool code, int position)
    {
        if (m_goOn) {
            m_goOn = false;
            CopyLines::add(m_line, AttributedText::baseRun(m_joint));
            return false;
        }
        endLine();
        if (m_record)
            m_record->push_back(position);
        const auto line = std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(), position) - m_lineStarts.begin() - 1;
        if (line >= 0 && size_t(line) < m_blankBefore.size() && m_blankBefore[size_t(line)])
            m_out.appendBlank();
        m_open = true;
        m_code = code;
        return true;
    }

    void block(const QTextBlock &b, const Part &part, bool plain)
    {
        const QTextBlockFormat format = b.blockFormat();
        if (plain) {
            startLine(false, part.start);
            text(b, part, Marks(), QString(), false);
            return;
        }
        if (QTextTable *table = tableOf(b)) {
            if (isCode(table)) {
                startLine(true, part.start);
                Marks code;
                code.codeBlock = true;
                text(b, part, code, QString(), false);
                return;
            }
            // A table's row is a line of its cells parted by tabs, indented as what the list item
            // around it holds.
            const QTextTableCell cell = table->cellAt(b.position());
            if (m_open && !m_goOn && m_table == table && m_row == cell.row()) {
                CopyLines::add(m_line, AttributedText::baseRun(QStringLiteral("\t")));
            } else {
                const bool started = startLine(false, part.start);
                m_table = table;
                m_row = cell.row();
                if (started && cell.column() == 0 && part.start == b.position())
                    CopyLines::add(m_line, AttributedText::baseRun(rowIndentation(table)));
            }
            text(b, part, Marks(), QString(), true, cell.row() < table->format().headerRowCount());
            return;
        }
        if (format.hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth)) {
            startLine(false, part.start);
            CopyLines::add(m_line, AttributedText::baseRun(QStringLiteral("---")));
            return;
        }
        // Where it stands in a list: an item's marker, or the indentation of a further paragraph
        // of one.
        QString lead;
        QString indentation;
        if (const Item item = itemOf(b); item.depth > 0) {
            lead = indented(b, item.depth - 1) + item.marker;
            if (format.marker() == QTextBlockFormat::MarkerType::Checked)
                lead += QStringLiteral("[x] ");
            else if (format.marker() == QTextBlockFormat::MarkerType::Unchecked)
                lead += QStringLiteral("[ ] ");
            m_widths.resize(size_t(item.depth));
            m_widths.back() = item.width;
            indentation = indented(b, item.depth);
        } else {
            if (format.indent() > 0)
                lead = indentation = indented(b, format.indent());
            else
                m_widths.clear();
            // The empty block before a table or code block holds nothing.
            if (b.length() == 1)
                return;
        }
        Marks marks;
        marks.heading = format.headingLevel();
        if (b.length() == 1) {
            while (lead.endsWith(QLatin1Char(' ')))
                lead.chop(1); // an empty item: its marker alone
        }
        if (startLine(false, part.start) && part.start == b.position())
            CopyLines::add(m_line, AttributedText::baseRun(lead));
        text(b, part, marks, indentation, false);
    }

    // The indentation of what the list items `depth` deep hold: the widths of the markers of the
    // items around it (taken from the blocks before when the selection starts inside them).
    QString indented(const QTextBlock &b, int depth)
    {
        if (depth <= 0)
            return QString();
        if (m_widths.size() < size_t(depth)) {
            std::vector<int> found(size_t(depth), 0);
            int wanted = depth;
            for (QTextBlock before = b.previous(); before.isValid() && wanted > int(m_widths.size()); before = before.previous()) {
                const Item item = itemOf(before);
                if (item.depth == 0 && before.blockFormat().indent() == 0 && !tableOf(before) && before.length() > 1)
                    break; // the list began after it
                if (item.depth > 0 && item.depth <= wanted) {
                    found[size_t(item.depth) - 1] = item.width;
                    wanted = item.depth - 1;
                }
            }
            for (size_t k = 0; k < m_widths.size(); ++k)
                found[k] = m_widths[k];
            for (int &w : found)
                w = w > 0 ? w : 2; // unknown: a dash's
            m_widths = found;
        }
        return QString(std::accumulate(m_widths.begin(), m_widths.begin() + depth, 0), QLatin1Char(' '));
    }

    // The indentation of a table's rows: that of what the list item it stands in holds, told by
    // the block the table follows (the item's first block, or a further one of it).
    QString rowIndentation(const QTextTable *table)
    {
        const QTextBlock first = table->cellAt(0, 0).firstCursorPosition().block();
        const QTextBlock before = first.previous();
        if (!before.isValid() || tableOf(before))
            return QString();
        const Item item = itemOf(before);
        return indented(first, item.depth > 0 ? item.depth : before.blockFormat().indent());
    }

    // The selected text of a block as runs, in the look of its marks: the breaks of long runs
    // left out, a line break starting a new line (a space in a cell), a link that stands for an
    // address the tool formatter named by its host written out.
    void text(const QTextBlock &b, const Part &part, const Marks &block, const QString &indentation, bool cell,
              bool header = false)
    {
        std::vector<QTextFragment> fragments;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (f.isValid() && f.position() + f.length() > part.start && f.position() < part.end)
                fragments.push_back(f);
        }
        for (size_t k = 0; k < fragments.size(); ++k) {
            const QTextCharFormat format = fragments[k].charFormat();
            if (RunBreaks::isBreak(format))
                continue;
            const Marks marks = marksOf(format, block, header);
            if (marks.link && !block.codeBlock) {
                // The whole link, when the selection holds it.
                size_t end = k;
                QString shown;
                while (end < fragments.size() && fragments[end].charFormat().anchorHref() == format.anchorHref()) {
                    if (!RunBreaks::isBreak(fragments[end].charFormat()))
                        shown += fragments[end].text();
                    ++end;
                }
                const QTextFragment &last = fragments[end - 1];
                const QString address = CopyLines::linkedAddress(shown, format.anchorHref());
                if (!address.isEmpty() && fragments[k].position() >= part.start && last.position() + last.length() <= part.end) {
                    CopyLines::add(m_line, CopyLines::run(address, marks));
                    k = end - 1;
                    continue;
                }
            }
            const QTextFragment &f = fragments[k];
            const int from = std::max(part.start, f.position());
            const int to = std::min(part.end, f.position() + f.length());
            const QStringList lines = f.text().mid(from - f.position(), to - from).split(QChar::LineSeparator);
            for (qsizetype l = 0, at = from; l < lines.size(); at += int(lines[l].size()) + 1, ++l) {
                if (l > 0 && cell) {
                    CopyLines::add(m_line, AttributedText::baseRun(QStringLiteral(" ")));
                } else if (l > 0) {
                    startLine(false, int(at));
                    CopyLines::add(m_line, AttributedText::baseRun(indentation));
                }
                CopyLines::add(m_line, CopyLines::run(lines[l], marks));
            }
        }
    }

    // The marks a run's format stands for, as the view's builder draws them.
    static Marks marksOf(const QTextCharFormat &format, const Marks &block, bool header)
    {
        Marks m = block;
        if (m.codeBlock)
            return m;
        m.codeSpan = format.fontFixedPitch() || format.fontStyleHint() == QFont::Monospace;
        m.strong = !header && m.heading == 0 && format.fontWeight() >= QFont::DemiBold;
        m.emphasis = format.fontItalic();
        if (format.isAnchor() && !format.anchorHref().isEmpty()) {
            const QUrl url(format.anchorHref(), QUrl::StrictMode);
            m.link = url.isValid() ? url : QUrl();
        }
        return m;
    }

    CopyLines &m_out;
    Runs m_line;
    bool m_open = false;  // a line is being written
    bool m_code = false;  // it is a code block's
    bool m_goOn = false;  // the next block goes on with it
    QString m_joint;
    const QTextTable *m_table = nullptr; // the table whose row the line holds
    int m_row = -1;
    std::vector<int> m_widths; // the markers' widths of the list items around, by depth
    std::vector<int> *m_record = nullptr;
    std::vector<int> m_lineStarts;   // the document's lines, where each begins
    std::vector<bool> m_blankBefore; // and whether a blank line goes before it
};

// The lines of the segments' text each segment's text is on: from its first line of text to its
// last.
struct Lines {
    qsizetype first = 0;
    qsizetype last = 0;
};
std::vector<Lines> segmentLines(const AnswerSegments &segments, QString &text)
{
    std::vector<Lines> out;
    for (int i = 0; i < segments.count(); ++i)
        text += segments.source(i);
    std::vector<qsizetype> lineStarts;
    for (qsizetype at = 0;;) {
        lineStarts.push_back(at);
        const qsizetype end = MarkdownLines::lineEnd(QStringView(text), at);
        if (end >= text.size())
            break;
        at = MarkdownLines::nextLineStart(QStringView(text), end);
    }
    auto lineOf = [&lineStarts](qsizetype at) {
        return qsizetype(std::upper_bound(lineStarts.begin(), lineStarts.end(), at) - lineStarts.begin()) - 1;
    };
    for (qsizetype i = 0, start = 0; i < segments.count(); ++i) {
        const qsizetype end = start + segments.source(int(i)).size();
        qsizetype at = start;
        while (at < end && text[at].isSpace())
            ++at;
        qsizetype last = end;
        while (last > at && text[last - 1].isSpace())
            --last;
        out.push_back({lineOf(at), lineOf(std::max(at, last - 1))});
        start = end;
    }
    return out;
}

}

QList<QTextCursor> AnswerSelection::pieces(QTextDocument *doc, int from, int to)
{
    QList<QTextCursor> out;
    if (to <= from)
        return out;
    auto select = [&out, doc](int anchor, int position) {
        if (position <= anchor)
            return;
        QTextCursor c(doc);
        c.setPosition(anchor);
        c.setPosition(position, QTextCursor::KeepAnchor);
        out << c;
    };
    auto tableAt = [doc](int position) {
        QTextCursor c(doc);
        c.setPosition(position);
        QTextTable *table = c.currentTable();
        return table && table->cellAt(position).isValid() ? table : nullptr;
    };
    // The whole cells of a table from one to another in reading order: a rectangle of them for the
    // part of the first row, the whole rows and the part of the last row.
    auto wholeCells = [&](QTextTable *table, int r0, int c0, int r1, int c1) {
        if (c0 >= table->columns()) {
            ++r0;
            c0 = 0;
        }
        if (c1 < 0) {
            --r1;
            c1 = table->columns() - 1;
        }
        if (r1 < r0 || (r1 == r0 && c1 < c0))
            return;
        auto rectangle = [&](int top, int left, int bottom, int right) {
            const QTextTableCell first = table->cellAt(top, left);
            if (top == bottom && left == right)
                select(first.firstPosition(), first.lastPosition());
            else
                select(first.firstPosition(), table->cellAt(bottom, right).firstPosition()); // Qt's cell selection
        };
        const int last = table->columns() - 1;
        if (r0 == r1) {
            rectangle(r0, c0, r1, c1);
            return;
        }
        if (c0 > 0) {
            rectangle(r0, c0, r0, last);
            ++r0;
        }
        const int bottom = c1 < last ? r1 - 1 : r1;
        if (r0 <= bottom)
            rectangle(r0, 0, bottom, last);
        if (c1 < last)
            rectangle(r1, 0, r1, c1);
    };
    QTextTable *first = tableAt(from);
    QTextTable *last = tableAt(to);
    int at = from;
    if (first) {
        const QTextTableCell a = first->cellAt(from);
        if (first == last) {
            const QTextTableCell b = first->cellAt(to);
            if (a == b) {
                select(from, to);
                return out;
            }
            select(from, a.lastPosition());
            wholeCells(first, a.row(), a.column() + 1, b.row(), b.column() - 1);
            select(b.firstPosition(), to);
            return out;
        }
        select(from, a.lastPosition());
        wholeCells(first, a.row(), a.column() + 1, first->rows() - 1, first->columns() - 1);
        at = first->lastPosition() + 1;
    }
    // Between the two (a table wholly inside is drawn with it).
    select(at, last ? last->firstPosition() - 1 : to);
    if (last) {
        const QTextTableCell b = last->cellAt(to);
        wholeCells(last, 0, 0, b.row(), b.column() - 1);
        select(b.firstPosition(), to);
    }
    return out;
}

AttributedText AnswerSelection::copy(AnswerSegments &segments, Place from, Place to, const QString &written)
{
    CopyLines out;
    if (!(from < to) || from.segment < 0 || to.segment >= segments.count())
        return AttributedText();
    // Where the written answer has blank lines (read on the segments' text).
    QString text;
    const std::vector<Lines> lines = segmentLines(segments, text);
    const std::vector<AnswerCopy::Line> copied = AnswerCopy::copiedLines(written.isEmpty() ? text : written, text);
    const qsizetype plainFrom = segments.plainFrom();
    auto plain = [&](int i) { return plainFrom >= 0 && segments.start(i) >= plainFrom; };
    // The blank lines inside a segment (between a list's items, a quote's paragraphs): its
    // document's lines, as a reading of all of it starts them, stand for the lines of its text
    // the button's copy writes, in order, when there are as many.
    auto followLines = [&](Reader &reader, QTextDocument *doc, int i) {
        std::vector<bool> blankBefore;
        for (qsizetype v = lines[size_t(i)].first; v <= lines[size_t(i)].last && size_t(v) < copied.size(); ++v) {
            if (copied[size_t(v)].shown)
                blankBefore.push_back(copied[size_t(v)].blankBefore);
        }
        std::vector<int> starts;
        CopyLines scratch;
        Reader whole(scratch);
        whole.recordLines(&starts);
        whole.document(doc, 0, doc->characterCount() - 1, false);
        whole.endLine();
        if (starts.size() == blankBefore.size())
            reader.followLines(std::move(starts), std::move(blankBefore));
    };

    Reader reader(out);
    for (int i = from.segment; i <= to.segment; ++i) {
        QTextDocument *doc = segments.document(i);
        const int end = doc->characterCount() - 1;
        if (i > from.segment) {
            const QString joint = segments.joint(i);
            if (joint != QLatin1String("\n"))
                reader.goOnWith(joint);
            else if (segments.blockOf(i) != i || (plain(i) && plain(i - 1)))
                reader.endLine();
            else
                reader.newBlock(size_t(lines[size_t(i)].first) >= copied.size() || copied[size_t(lines[size_t(i)].first)].blankBefore);
        }
        if (!plain(i) && !copied.empty())
            followLines(reader, doc, i);
        reader.document(doc, i == from.segment ? std::min(from.position, end) : 0, i == to.segment ? std::min(to.position, end) : end,
                        plain(i));
    }
    reader.endLine();
    return out.text();
}
