#pragma once
#include "answers/TableGuard.h"

#include <QString>
#include <vector>

// The top-level blocks of an answer's Markdown as the parser finds them, with what a block needs
// to be built in pieces (MarkdownBuilder::PieceOptions).
namespace MarkdownBlocks {

// A block's 1-based lines, the first and the last it takes (0 when the parser reports none). A
// line ends at a line feed, a carriage return or both.
struct BlockLines {
    int startLine = 0;
    int endLine = 0;
    // The blocks that may be built in pieces: a fenced code block, an indented one, a table
    // (with its columns), a table past the budget (shown as its lines in a code block), a list
    // (with the line each of its items starts on, and an ordered list's first number, -1 for
    // bullets), a paragraph, a quote (whose last paragraph may be).
    enum class Kind { Other, FencedCode, Table, TableAsText, List, Paragraph, IndentedCode, Quote } kind = Kind::Other;
    int columns = 0;
    std::vector<int> itemLines;
    int listStart = -1;
    // A list whose last item holds such a block (or the last item of a list that item ends with,
    // and so on; none of them in a quote): the last such block of the innermost item that holds
    // one (where none does, the paragraph the innermost item ends with), its kind, lines and
    // columns, the lists it is in, and the first line of its item with the 1-based column of that
    // item's marker. A quote: its last table or fenced code block, else the paragraph it ends with
    // (in no list). Kind Other: none.
    struct Nested {
        Kind kind = Kind::Other;
        int startLine = 0;
        int endLine = 0;
        int columns = 0;
        int depth = 0;
        int itemLine = 0;
        int markerColumn = 0;
        // Whether every item around it draws its marker before the list it ends with (it starts
        // with text or code): one that may not draws it after what it holds.
        bool itemsOpenWithText = true;
        // It is the first block of its item that draws the item's marker.
        bool opensItem = false;
    } nested;
    // The code blocks and tables of the list's items (depth 1), the items in order and each item's
    // in order (itemLine says whose); none for an item that holds none.
    std::vector<Nested> itemBlocks;
};

// The text is read with its tables within their budget, as the document builder reads it (a table
// past it is parsed as the text it is shown as: the parser fills a table's rows out to
// its width); `tables` receives the tables it lays out. The blocks come from the table guard's
// own parse where it has one (a table's rows are not split into cells again), else from a parse
// of the guarded text; `ownParse` asks for the latter (both find the same blocks). `left` receives
// what the tables of each block had left, line by line (TableGuard::left; not with `ownParse`).
std::vector<BlockLines> topLevelBlocks(const QString &markdown, const TableGuard::Budget &cellBudget = {},
                                       std::vector<TableGuard::Table> *tables = nullptr, bool ownParse = false,
                                       TableGuard::Left *left = nullptr);

}
