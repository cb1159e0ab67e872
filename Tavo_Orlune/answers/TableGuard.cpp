#include "answers/TableGuard.h"

#include "answers/MarkdownParser.h"
#include "answers/TableSkeleton.h"

#include <cmark-gfm.h>

#include <algorithm>
#include <limits>

using TableSkeleton::DelimiterRow;

qint64 TableGuard::tableCost(qint64 rows, qint64 columns)
{
    const qint64 cells = rows * columns;
    return cells + cells * columns / 64;
}

bool TableGuard::pastLimits(qsizetype rows, qsizetype length, qsizetype bars, qint64 cost, qint64 budget)
{
    return cost > budget || rows > RowLimit || length > LengthLimit || bars > RowBarLimit;
}

namespace {

struct Found {
    int first, last; // 1-based first and last line
    int delimiter;   // 1-based line of its delimiter row
    int block;       // the top-level block it is in: its place among the parse's blocks
    bool nested;     // it is in a list item or a quote
};

// The lines of a parse in a code or HTML block (0-based, of `lineCount`), and its tables.
std::vector<char> literalLines(const MarkdownParser::Tree &root, size_t lineCount, std::vector<Found> *tables = nullptr)
{
    std::vector<char> literal(lineCount, 0);
    if (!root)
        return literal;
    const MarkdownParser::Walk it(cmark_iter_new(root.get()));
    int block = -1;
    for (cmark_event_type ev; (ev = cmark_iter_next(it.get())) != CMARK_EVENT_DONE;) {
        cmark_node *n = cmark_iter_get_node(it.get());
        if (ev != CMARK_EVENT_ENTER)
            continue;
        if (cmark_node_parent(n) == root.get())
            ++block;
        const cmark_node_type type = cmark_node_get_type(n);
        const int first = cmark_node_get_start_line(n);
        const int last = std::min(cmark_node_get_end_line(n), int(lineCount));
        if (type == CMARK_NODE_CODE_BLOCK || type == CMARK_NODE_HTML_BLOCK) {
            for (int l = std::max(first, 1); l <= last; ++l)
                literal[size_t(l - 1)] = 1;
        } else if (tables && MarkdownParser::isType(n, "table")) {
            // Its delimiter row stands right above its first body row, or is its last line.
            int delimiter = last;
            for (cmark_node *c = cmark_node_first_child(n); c; c = cmark_node_next(c)) {
                if (MarkdownParser::isType(c, "table_row")) {
                    delimiter = cmark_node_get_start_line(c) - 1;
                    break;
                }
            }
            tables->push_back({first, last, delimiter, block, cmark_node_parent(n) != root.get()});
        }
    }
    return literal;
}

// A text with insertions (in the order of the text) made.
QByteArray withInserts(const QByteArray &text, const std::vector<std::pair<qsizetype, QByteArray>> &inserts)
{
    QByteArray out;
    out.reserve(text.size() + qsizetype(inserts.size()) * 6);
    qsizetype copied = 0;
    for (const auto &[at, what] : inserts) {
        out.append(text.constData() + copied, at - copied);
        out += what;
        copied = at;
    }
    out.append(text.constData() + copied, text.size() - copied);
    return out;
}

}

// A lone carriage return ends a line for the parser too, and the blocks are found by line.
TableGuard::TableGuard(const QString &markdown, Budget budget, Parse parse)
{
    if (markdown.contains(QLatin1Char('\r'))) {
        QString s = markdown;
        s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        m_text = s.toUtf8();
    } else {
        m_text = markdown.toUtf8();
    }
    guard(budget, parse);
}

TableGuard::TableGuard(QByteArray text, const Budget &budget) : m_text(std::move(text))
{
    guard(budget, Parse::Drop);
}

qint64 TableGuard::Left::at(int line) const
{
    // The block that holds the line, or the first after it; then its last table above the line.
    const auto block = std::lower_bound(m_blocks.cbegin(), m_blocks.cend(), line,
                                        [](const Block &b, int l) { return b.lastLine < l; });
    if (block == m_blocks.cend())
        return m_cells;
    const auto from = m_taken.cbegin() + qsizetype(std::min(block->taken, m_taken.size()));
    const auto after = std::lower_bound(from, m_taken.cend(), line, [](const Taken &t, int l) { return t.delimiterLine < l; });
    return after != from && block->firstLine <= line ? std::prev(after)->left : block->cells;
}

void TableGuard::guard(const Budget &budget, Parse parse)
{
    QByteArray &text = m_text;
    m_left.m_cells = budget.cells;
    // Which blocks have a budget of their own: the top-level blocks of a parse (its first block's
    // what the budget says it has left), or the whole text, which is part of one block.
    const auto takeBlocks = [&](cmark_node *root) {
        if (budget.oneBlock) {
            m_left.m_blocks.push_back({1, std::numeric_limits<int>::max(), budget.first, 0});
            return;
        }
        int above = 0; // the last line of the blocks before
        for (cmark_node *c = root ? cmark_node_first_child(root) : nullptr; c; c = cmark_node_next(c)) {
            // (A block the parser reports on no line holds none.)
            const int first = cmark_node_get_start_line(c);
            const int last = first > 0 ? std::max(first, cmark_node_get_end_line(c)) : above;
            m_left.m_blocks.push_back({first > 0 ? first : above + 1, last, c == cmark_node_first_child(root) ? budget.first : budget.cells,
                                       std::numeric_limits<size_t>::max()});
            above = std::max(above, last);
        }
    };
    const auto noTables = [&] {
        if (parse == Parse::Keep) {
            m_blocks = MarkdownParser::parseBlocks(text);
            takeBlocks(m_blocks.get());
        }
    };
    // A delimiter row has a dash, and a bar or (one column) a colon, or a form feed or vertical
    // tab that keeps its dashes from underlining a heading.
    if (!text.contains('-') || (!text.contains('|') && !text.contains(':') && !text.contains('\f') && !text.contains('\v')))
        return noTables();
    const TableSkeleton::Lines lines = TableSkeleton::lines(text);
    const std::vector<DelimiterRow> rows = TableSkeleton::delimiterRows(text, lines);
    if (rows.empty())
        return noTables();

    // What is code, HTML or a table is the parser's to say (a fence's own rules, quotes and lists
    // closing blocks, HTML blocks, indentation that is code in one place and text in another):
    // it is read from a parse of the text's skeleton.
    std::vector<char> inTable(lines.size(), 0);
    std::vector<Found> tables;
    MarkdownParser::Tree root = MarkdownParser::parseBlocks(TableSkeleton::skeleton(text, lines, rows));
    const std::vector<char> literal = literalLines(root, lines.size(), &tables); // the text as written
    takeBlocks(root.get());

    // The tables of each top-level block take from a budget of their own; those of a text that is
    // part of one block all take from one. A table past its limits in a list item or a quote is
    // taken out of it by its fences: the lines after it read otherwise than in the parse here (the
    // item's or quote's rest is blocks of its own), and are guarded as a text of their own, from
    // `rest` on.
    std::vector<Left::Block> &blocks = m_left.m_blocks;
    qint64 left = budget.first;
    int block = 0;
    size_t rest = lines.size();
    bool allFound = true; // every table of the parse has its delimiter row here (and so its columns)
    for (const auto &[first, last, delimiter, inBlock, nested] : tables) {
        if (!budget.oneBlock && inBlock != block) {
            block = inBlock;
            left = size_t(block) < blocks.size() ? blocks[size_t(block)].cells : budget.cells;
        }
        // The table's delimiter row (a table that takes a paragraph's last line as its header is
        // reported from the paragraph's first line, and a row above may fit its own line above
        // and yet open no table, as a list item's lazy line does); else the first that fits.
        const auto byLine = [](const DelimiterRow &r, size_t line) { return r.line < line; };
        auto row = std::lower_bound(rows.begin(), rows.end(), size_t(std::max(delimiter - 1, 0)), byLine);
        if (row == rows.end() || row->line != size_t(delimiter - 1) || !row->fits)
            row = std::lower_bound(rows.begin(), rows.end(), size_t(std::max(first, 1)), byLine);
        while (row != rows.end() && !row->fits && row->line < size_t(last))
            ++row;
        if (row == rows.end() || !row->fits || row->line > size_t(last - 1)) {
            allFound = false;
            continue;
        }
        const size_t i = row->line;
        const size_t end = size_t(last - 1);
        for (size_t l = i - 1; l <= end; ++l)
            inTable[l] = 1;
        const qint64 cost = tableCost(qint64(end - i + 1), row->cells);
        const qsizetype length = lines[end].second - lines[i - 1].first;
        qsizetype bars = 0;
        for (size_t l = i - 1; l <= end && bars <= RowBarLimit && length <= LengthLimit; ++l)
            bars = std::max<qsizetype>(bars, std::count(text.cbegin() + lines[l].first, text.cbegin() + lines[l].second, '|'));
        if (pastLimits(qsizetype(end - i), length, bars, cost, left)) {
            m_wrapped.push_back({i - 1, end});
            if ((nested || budget.oneBlock) && end + 1 < lines.size()) {
                rest = end + 1;
                break;
            }
        } else {
            left -= cost;
            m_tables.push_back({int(i) + 1, int(end) + 1, cost, row->cells});
            Left::Block &in = blocks[budget.oneBlock ? 0 : std::min(size_t(block), blocks.size() - 1)];
            in.taken = std::min(in.taken, m_left.m_taken.size());
            m_left.m_taken.push_back({int(i) + 1, left});
        }
    }

    // The insertions in the order of the text: fences around wrapped tables, and a backslash
    // before every other delimiter row outside code (one that opens no table would make the
    // library's table extension read the whole paragraph above it again: a paragraph of such rows
    // took time quadratic in its length; "\|", "\-", "\:" show as the character itself).
    std::vector<std::pair<qsizetype, QByteArray>> inserts;
    for (const auto &[first, last] : m_wrapped) {
        inserts.push_back({lines[first].first, Fence + QByteArray("\n")});
        inserts.push_back({lines[last].second, "\n" + QByteArray(Fence)});
    }
    std::vector<const DelimiterRow *> escaped;
    for (const DelimiterRow &row : rows)
        if (row.line < rest && row.escapeAt >= 0 && !literal[row.line] && !inTable[row.line])
            escaped.push_back(&row);
    const QByteArray head = rest < lines.size() ? text.left(lines[rest].first) : QByteArray();
    const QByteArray &guarded = rest < lines.size() ? head : text; // what this parse guards
    // Fences take a table out of a list item or quote: the lines after it may then be code (an
    // item's indented lines after a blank one), where a backslash would show. The rows to escape
    // are read again from the fenced text's parse.
    if (!m_wrapped.empty() && !escaped.empty() && escaped.back()->line > m_wrapped.front().second) {
        const QByteArray fenced = withInserts(guarded, inserts);
        const TableSkeleton::Lines fencedLines = TableSkeleton::lines(fenced);
        const std::vector<char> code = literalLines(
            MarkdownParser::parseBlocks(TableSkeleton::skeleton(fenced, fencedLines, TableSkeleton::delimiterRows(fenced, fencedLines))),
            fencedLines.size());
        std::erase_if(escaped, [&](const DelimiterRow *row) {
            size_t line = row->line;
            for (const auto &[first, last] : m_wrapped)
                line += last < row->line ? 2 : 0;
            return line < code.size() && code[line];
        });
    }
    for (const DelimiterRow *row : escaped)
        inserts.push_back({row->escapeAt, "\\"});
    std::stable_sort(inserts.begin(), inserts.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    if (rest < lines.size()) {
        // The rest's blocks, after the fence that closed the list or quote, each have a budget of
        // their own.
        const TableGuard after(text.mid(lines[rest].first), Budget(budget.cells));
        for (Table t : after.m_tables) {
            t.delimiterLine += int(rest);
            t.lastLine += int(rest);
            m_tables.push_back(t);
        }
        for (const auto &[first, last] : after.m_wrapped)
            m_wrapped.push_back({first + rest, last + rest});
        // The block the table was in ends with it; the rest's blocks follow.
        const int lastLine = int(rest);
        std::erase_if(blocks, [lastLine](const Left::Block &b) { return b.firstLine > lastLine; });
        if (!blocks.empty())
            blocks.back().lastLine = std::min(blocks.back().lastLine, lastLine);
        const size_t taken = m_left.m_taken.size();
        for (Left::Block b : after.m_left.m_blocks) {
            b.firstLine += lastLine;
            b.lastLine = b.lastLine > std::numeric_limits<int>::max() - lastLine ? b.lastLine : b.lastLine + lastLine;
            b.taken = b.taken == std::numeric_limits<size_t>::max() ? b.taken : b.taken + taken;
            blocks.push_back(b);
        }
        for (Left::Taken t : after.m_left.m_taken) {
            t.delimiterLine += lastLine;
            m_left.m_taken.push_back(t);
        }
        text = withInserts(head, inserts) + after.m_text;
        return;
    }
    if (inserts.empty()) {
        if (parse == Parse::Keep && allFound && root)
            m_blocks = std::move(root);
        return;
    }
    text = withInserts(text, inserts);
}

int TableGuard::originalLine(int line) const
{
    if (line <= 0)
        return line;
    int added = 0;
    for (const auto &[first, last] : m_wrapped) {
        const int open = int(first) + added; // 0-based lines of the guarded text
        const int close = int(last) + added + 2;
        if (line - 1 < open)
            break;
        if (line - 1 <= close)
            return std::clamp(line - 1 - added - 1, int(first), int(last)) + 1;
        added += 2;
    }
    return line - added;
}

bool TableGuard::opensFence(int line) const
{
    int added = 0;
    for (const auto &[first, last] : m_wrapped) {
        if (line == int(first) + added + 1)
            return true;
        added += 2;
    }
    return false;
}
