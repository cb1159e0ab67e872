#include "answers/TableGuard.h"

#include "answers/MarkdownParser.h"
#include "answers/TableSkeleton.h"

#include <cmark-gfm.h>

#include <algorithm>
#include <limits>
#include <memory>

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

// A top-level block of a parse: its 1-based first and last lines, and whether it is a list (with
// its items' first and last lines).
struct TopBlock {
    int firstLine = 0;
    int lastLine = 0;
    bool list = false;
    std::vector<std::pair<int, int>> items;
};

// The top-level blocks of a parse, in order, one for each (a block the parser reports on no line
// holds none: it takes no line).
std::vector<TopBlock> topBlocks(cmark_node *root)
{
    std::vector<TopBlock> out;
    int above = 0; // the last line of the blocks before
    for (cmark_node *c = root ? cmark_node_first_child(root) : nullptr; c; c = cmark_node_next(c)) {
        const int first = cmark_node_get_start_line(c);
        TopBlock b;
        b.firstLine = first > 0 ? first : above + 1;
        b.lastLine = first > 0 ? std::max(first, cmark_node_get_end_line(c)) : above;
        b.list = cmark_node_get_type(c) == CMARK_NODE_LIST;
        for (cmark_node *item = b.list ? cmark_node_first_child(c) : nullptr; item; item = cmark_node_next(item))
            b.items.push_back({cmark_node_get_start_line(item), std::min(b.lastLine, cmark_node_get_end_line(item))});
        above = std::max(above, b.lastLine);
        out.push_back(std::move(b));
    }
    return out;
}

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
    constexpr size_t none = std::numeric_limits<size_t>::max();
    std::vector<Left::Block> &groups = m_left.m_blocks;
    // Which tables share a budget: those of each top-level block of a parse (its first block's
    // what the budget says it has left), or all the text's, which is part of one block.
    const auto takeBlocks = [&](const std::vector<TopBlock> &blocks) {
        if (budget.within != Within::Blocks) {
            groups.push_back({1, std::numeric_limits<int>::max(), budget.first, none});
            return;
        }
        for (const TopBlock &b : blocks)
            groups.push_back({b.firstLine, b.lastLine, groups.empty() ? budget.first : budget.cells, none});
    };
    const auto noTables = [&] {
        if (parse == Parse::Keep) {
            m_blocks = MarkdownParser::parseBlocks(text);
            takeBlocks(topBlocks(m_blocks.get()));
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
    const std::vector<TopBlock> blocks = topBlocks(root.get());
    takeBlocks(blocks);

    // A table past its limits in a list item is taken out of it by its fences, which end the
    // list: what follows reads otherwise than in the parse here. The rest of the item is guarded
    // as a text of its own (a part, whose lines are its own), and the list's next items are a list
    // of their own, with a budget of its own.
    struct Part {
        size_t first = 0, last = 0; // 0-based lines
        std::unique_ptr<TableGuard> guard;
    };
    std::vector<Part> parts;
    std::vector<Table> partTables;
    std::vector<std::pair<size_t, size_t>> partWrapped;
    size_t group = none;
    qint64 left = 0;
    size_t skipTo = 0; // lines before it are a part's
    bool allFound = true; // every table of the parse has its delimiter row here (and so its columns)
    for (const auto &[first, last, delimiter, inBlock, nested] : tables) {
        if (size_t(std::max(first, 1)) <= skipTo)
            continue;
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
        // Its block's budget: what the tables before it in the block left.
        const size_t in = size_t(std::lower_bound(groups.cbegin(), groups.cend(), int(i) + 1,
                                                  [](const Left::Block &g, int l) { return g.lastLine < l; })
                                 - groups.cbegin());
        if (in != group) {
            group = in;
            left = in < groups.size() ? groups[in].cells : budget.cells;
        }
        for (size_t l = i - 1; l <= end; ++l)
            inTable[l] = 1;
        const qint64 cost = tableCost(qint64(end - i + 1), row->cells);
        const qsizetype length = lines[end].second - lines[i - 1].first;
        qsizetype bars = 0;
        for (size_t l = i - 1; l <= end && bars <= RowBarLimit && length <= LengthLimit; ++l)
            bars = std::max<qsizetype>(bars, std::count(text.cbegin() + lines[l].first, text.cbegin() + lines[l].second, '|'));
        if (!pastLimits(qsizetype(end - i), length, bars, cost, left)) {
            left -= cost;
            m_tables.push_back({int(i) + 1, int(end) + 1, cost, row->cells});
            if (group < groups.size())
                groups[group].taken = std::min(groups[group].taken, m_left.m_taken.size());
            m_left.m_taken.push_back({int(i) + 1, left});
            continue;
        }
        m_wrapped.push_back({i - 1, end});
        // (In a quote, what follows it is a quote of its own, which reads as the rest of this one:
        // its tables go on sharing the quote's budget.)
        const TopBlock *top = size_t(inBlock) < blocks.size() ? &blocks[size_t(inBlock)] : nullptr;
        const bool inItem = budget.within == Within::ListItem || (budget.within == Within::Blocks && nested && top && top->list);
        if (!inItem || end + 1 >= lines.size() || group >= groups.size())
            continue;
        // Where the rest of its list item ends (the lines a part guards), and the rest of its list
        // (a block of its own).
        size_t partLast = lines.size() - 1; // 0-based
        int restLast = groups[group].lastLine; // 1-based
        if (budget.within == Within::Blocks) {
            const auto item = std::find_if(top->items.cbegin(), top->items.cend(),
                                           [&](const std::pair<int, int> &it) { return it.second > int(end); });
            partLast = std::min(size_t(item == top->items.cend() ? restLast : item->second) - 1, lines.size() - 1);
        } else {
            restLast = 0; // the text is the item's
        }
        const int tableLast = int(end) + 1;
        std::vector<Left::Block> after;
        if (partLast > end) {
            Part part{end + 1, partLast, nullptr};
            const qsizetype from = lines[part.first].first;
            const qsizetype to = part.last + 1 < lines.size() ? lines[part.last + 1].first : text.size();
            part.guard.reset(new TableGuard(text.mid(from, to - from), Budget(budget.cells)));
            const int offset = int(part.first);
            for (Table t : part.guard->m_tables) {
                t.delimiterLine += offset;
                t.lastLine += offset;
                partTables.push_back(t);
            }
            for (const auto &[a, b] : part.guard->m_wrapped)
                partWrapped.push_back({a + part.first, b + part.first});
            const size_t taken = m_left.m_taken.size();
            for (Left::Block g : part.guard->m_left.m_blocks) {
                g.firstLine += offset;
                g.lastLine = std::min(g.lastLine, int(part.last) + 1 - offset) + offset;
                g.taken = g.taken == none ? none : g.taken + taken;
                after.push_back(g);
            }
            for (Left::Taken t : part.guard->m_left.m_taken)
                m_left.m_taken.push_back({t.delimiterLine + offset, t.left});
            skipTo = part.last + 1;
            parts.push_back(std::move(part));
        }
        const int restFirst = int(std::max(partLast, end)) + 2;
        if (restFirst <= restLast)
            after.push_back({restFirst, restLast, budget.cells, none});
        groups[group].lastLine = std::min(groups[group].lastLine, tableLast);
        groups.insert(groups.begin() + qsizetype(group) + 1, after.cbegin(), after.cend());
    }

    // The insertions in the order of the text: fences around wrapped tables, and a backslash
    // before every other delimiter row outside code (one that opens no table would make the
    // library's table extension read the whole paragraph above it again: a paragraph of such rows
    // took time quadratic in its length; "\|", "\-", "\:" show as the character itself). A part's
    // lines are its own guard's.
    std::vector<std::pair<qsizetype, QByteArray>> inserts;
    for (const auto &[first, last] : m_wrapped) {
        inserts.push_back({lines[first].first, Fence + QByteArray("\n")});
        inserts.push_back({lines[last].second, "\n" + QByteArray(Fence)});
    }
    const auto inPart = [&parts](size_t line) {
        return std::any_of(parts.cbegin(), parts.cend(), [line](const Part &p) { return p.first <= line && line <= p.last; });
    };
    std::vector<const DelimiterRow *> escaped;
    for (const DelimiterRow &row : rows)
        if (row.escapeAt >= 0 && !literal[row.line] && !inTable[row.line] && (parts.empty() || !inPart(row.line)))
            escaped.push_back(&row);
    // Fences take a table out of a list item or quote: the lines after it may then be code (an
    // item's indented lines after a blank one), where a backslash would show. The rows to escape
    // are read again from the fenced text's parse.
    if (!m_wrapped.empty() && !escaped.empty() && escaped.back()->line > m_wrapped.front().second) {
        const QByteArray fenced = withInserts(text, inserts);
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
    if (!parts.empty()) {
        // Each part's lines as its guard made them, the rest as this one does.
        QByteArray out;
        out.reserve(text.size() + qsizetype(inserts.size()) * 6);
        qsizetype copied = 0;
        auto insert = inserts.cbegin();
        const auto copyTo = [&](qsizetype to) {
            for (; insert != inserts.cend() && insert->first <= to; ++insert) {
                if (insert->first < copied)
                    continue; // (none falls in a part)
                out.append(text.constData() + copied, insert->first - copied);
                out += insert->second;
                copied = insert->first;
            }
            out.append(text.constData() + copied, to - copied);
            copied = to;
        };
        for (const Part &part : parts) {
            copyTo(lines[part.first].first);
            out += part.guard->m_text;
            copied = part.last + 1 < lines.size() ? lines[part.last + 1].first : text.size();
        }
        copyTo(text.size());
        text = out;
        // The tables and wrapped lines in the order of the text.
        m_tables.insert(m_tables.end(), partTables.cbegin(), partTables.cend());
        std::stable_sort(m_tables.begin(), m_tables.end(), [](const Table &a, const Table &b) { return a.delimiterLine < b.delimiterLine; });
        m_wrapped.insert(m_wrapped.end(), partWrapped.cbegin(), partWrapped.cend());
        std::stable_sort(m_wrapped.begin(), m_wrapped.end());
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
