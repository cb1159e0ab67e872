#pragma once
#include "answers/MarkdownParser.h"

#include <QByteArray>
#include <QString>
#include <utility>
#include <vector>

// A Markdown text as the parser reads it (line breaks as line feeds), with its tables within
// their bounds.
//
// A table costs rows * columns cells however short its rows are written (each row is filled out
// to the header's width), and a cell of a wide table takes longer to lay out than one of a narrow
// table (each column's width is found over all its cells). So the tables of one top-level block
// (a table alone, or the tables in one list's items or one quote) have a budget of layout cost
// (CellBudget) that bounds the time of the block's first layout, not only its memory; every
// top-level block has a budget of its own, so one block's tables never take another's. A table
// past its block's budget, or past the row or length limit, is shown as its source text in a
// code block: its lines are put between fences of their own. This is decided before the text is
// parsed for the document, because the parser itself fills the rows out. Delimiter rows that open
// no table are escaped, so the parser's table extension never reads the paragraph above them again.
class TableGuard {
public:
    // The layout cost that the tables of one top-level block may take together: a table of r rows
    // and c columns costs r * c cells, and a further c / 64 of them per cell. It keeps the first
    // layout of any one block (a table, or a list or quote that holds tables) within a fifth of a
    // second; an answer lays out the blocks on screen.
    static constexpr qint64 CellBudget = 3000;
    // A table of more rows or a longer text than this is shown as its source: the library's table
    // extension is slow on long tables, and a layout of thousands of rows is too.
    static constexpr qsizetype RowLimit = 500;
    static constexpr qsizetype LengthLimit = 32 * 1024;
    // A table with a row of more bars than this is shown as its source: the table extension splits
    // a row in time quadratic in its bars, and no table within the budget has that many columns.
    static constexpr qsizetype RowBarLimit = 512;
    // The fence a table past its bounds is shown in, on lines of its own around the table's lines.
    static constexpr char Fence[] = "~~~~";
    static qint64 tableCost(qint64 rows, qint64 columns);
    // Whether a table is past its limits and shown as its source: its rows after the delimiter
    // row, its length in UTF-8 from its header's start to its last row's end, the most bars one of
    // its lines holds, its layout cost and the cells its block left it. (A table measured in parts
    // is measured with these, whatever part it is read from.)
    static bool pastLimits(qsizetype rows, qsizetype length, qsizetype bars, qint64 cost, qint64 budget);

    // What a text is: top-level blocks, or a piece of a block in a list item or in a quote (its
    // lines read without the item's indentation or the quote's marker), all part of one block.
    enum class Within { Blocks, ListItem, Quote };
    // What the tables of a text may take. A text built in parts (segments) passes each part what
    // the parts before it of the same block left.
    struct Budget {
        // What the tables of each of its top-level blocks may take together.
        qint64 cells = CellBudget;
        // What the tables of its first block may take (all its tables, in a piece of a block):
        // less when that block goes on from pieces of it before the text, which took some.
        qint64 first = CellBudget;
        Within within = Within::Blocks;
        // Each block the same (0: every table is shown as its source).
        Budget(qint64 each = CellBudget) : cells(each), first(each) {}
        Budget(qint64 each, qint64 firstBlock, Within in) : cells(each), first(firstBlock), within(in) {}
    };

    // A table laid out as a table: the 1-based lines of its delimiter row and its last row (of the
    // text as given), and what it takes from its block's budget.
    struct Table {
        int delimiterLine = 0;
        int lastLine = 0;
        qint64 cells = 0;
        int columns = 0;
    };

    // What the tables of each block had left, line by line: a part of the text that starts on a
    // line reads its tables as the whole text does when its first block is given what at() says
    // for that line (the block's budget less what its tables above the line took).
    class Left {
    public:
        qint64 at(int line) const; // a 1-based line of the text as given
    private:
        friend class TableGuard;
        struct Block {
            int firstLine = 0; // 1-based, the first and last of its lines
            int lastLine = 0;
            qint64 cells = 0;  // its budget
            size_t taken = 0;  // its first table in m_taken
        };
        // A table laid out: its delimiter row's line, and what its block had left after it.
        struct Taken {
            int delimiterLine = 0;
            qint64 left = 0;
        };
        std::vector<Block> m_blocks; // in order
        std::vector<Taken> m_taken;  // in order, each block's together
        qint64 m_cells = CellBudget; // what any other block has
    };

    // Whether the guard keeps its own parse for blocks() (it is dropped by default: most guards
    // only hand their text on).
    enum class Parse { Drop, Keep };
    explicit TableGuard(const QString &markdown, Budget budget = {}, Parse parse = Parse::Drop);

    // The text for the parser: line feeds, fences around the tables past their bounds, and a
    // backslash before each delimiter row outside code that belongs to no table.
    const QByteArray &text() const { return m_text; }
    // The tables it lets through, in order.
    const std::vector<Table> &tables() const { return m_tables; }
    // With Parse::Keep (or when it found tables), what the tables of each of its blocks had left.
    const Left &left() const { return m_left; }
    // The line of the given text (1-based) that a line of text() stands for: a fence stands for
    // the first or last line of its table.
    int originalLine(int line) const;
    // Whether a block starting on this line of text() (1-based) starts at a fence.
    bool opensFence(int line) const;
    // With Parse::Keep, the guard's own parse for blocks (MarkdownParser::parseBlocks) when it left
    // the text as given, else null: the parse of a skeleton that reads into the blocks of text() on the same
    // lines, so what asks for the blocks need not parse the text again. Its tables have one
    // column each: theirs are in tables().
    cmark_node *blocks() const { return m_blocks.get(); }

private:
    // A text read already (line breaks as line feeds).
    TableGuard(QByteArray text, const Budget &budget);
    void guard(const Budget &budget, Parse parse);

    QByteArray m_text;
    std::vector<Table> m_tables;
    Left m_left;
    // The line ranges of the given text (0-based, first and last) put between fences, in order.
    std::vector<std::pair<size_t, size_t>> m_wrapped;
    MarkdownParser::Tree m_blocks;
};
