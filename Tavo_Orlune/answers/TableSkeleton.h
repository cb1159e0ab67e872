#pragma once
#include <QByteArray>
#include <utility>
#include <vector>

// The table syntax read line by line, without the parser: which lines read as a table's delimiter
// row, and a skeleton of the text that the parser reads into the same blocks on the same lines in
// time linear in its length, however many cells its rows hold. The table guard asks the parser
// about the skeleton rather than the text.
namespace TableSkeleton {

// The text's lines, [start, end) without the line feed.
using Lines = std::vector<std::pair<qsizetype, qsizetype>>;
Lines lines(const QByteArray &text);

// A line that reads as a table's delimiter row under a line that is not blank.
struct DelimiterRow {
    size_t line = 0;      // 0-based
    int cells = 0;
    qsizetype at = 0;     // where its cells start in the text (after container marks)
    qsizetype escapeAt = -1; // where a backslash keeps it from being table syntax, or -1 (a list item)
    bool fits = false;    // the line above has as many cells: together they open a table
};
// In the order of the text.
std::vector<DelimiterRow> delimiterRows(const QByteArray &text, const Lines &lines);

// The text with every table shrunk to one column and every delimiter row that opens none escaped,
// line for line: it parses into the same blocks as the text would (the same code blocks, HTML
// blocks and tables, on the same lines) in time linear in its length. A table's rows may hold any
// number of cells, so the bars of every line after its first are taken out ('^' starts no block,
// ends no HTML block and opens no tag), but those of a delimiter row (unless it is a table's
// header) and of the line above one that opens no table (their counts of cells decide that); a
// delimiter row that opens a table becomes "|-|". The table extension then splits no row into
// cells.
QByteArray skeleton(const QByteArray &text, const Lines &lines, const std::vector<DelimiterRow> &rows);

}
