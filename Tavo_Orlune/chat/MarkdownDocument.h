#pragma once
#include "chat/MarkdownStyle.h"
#include "chat/QuoteBars.h"
#include "chat/TableGuard.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class QPainter;
class QRectF;
class QTextDocument;

// Turns an answer's Markdown (GitHub-flavoured: tables, strikethrough, autolinks, task lists)
// into a QTextDocument with the chat's own text and block styles. The document never holds
// raw HTML from the answer and never refers to an image by address, so showing it fetches
// nothing; links keep their address only for http, https and mailto.
namespace MarkdownDocument {

// The layout cost that the tables of one answer may take together (TableGuard). A table past the
// budget is shown as its source text, between fences of TableTextFence.
constexpr qint64 CellBudget = TableGuard::CellBudget;
inline constexpr auto &TableTextFence = TableGuard::Fence;
// Joining a block to a text list marks every block of that list changed, so one list of n
// items costs n * n: a long list is made of several text lists of the same format (which draw
// alike), and an ordered list longer than this (or not from 1) writes its numbers itself.
constexpr int ListRun = 64;
inline qint64 tableCost(qint64 rows, qint64 columns) { return TableGuard::tableCost(rows, columns); }
// What the tables a document lays out as tables cost (code blocks cost nothing here).
qint64 tablesCost(QTextDocument *document);

// A long block (a code block's lines, a table's rows, a list's items) may be built in pieces,
// each a document of its own that lays out alone: pieces drawn one under the other read as the
// whole block. A piece is built from a text that is the block's part after the head it needs to
// parse as the block (a code block's opening fence, a table's header and delimiter rows).
struct PieceOptions {
    bool continuesAbove = false; // not the block's first piece: no top margin or padding, no header row
    bool continuesBelow = false; // not the block's last piece: no bottom margin or padding
    int firstNumber = -1;        // an ordered list's number of the piece's first item in the whole list
    bool operator==(const PieceOptions &o) const
    {
        return continuesAbove == o.continuesAbove && continuesBelow == o.continuesBelow && firstNumber == o.firstNumber;
    }
};

// Replaces the whole content of the document.
void build(QTextDocument *document, const QString &markdown, qint64 cellBudget = CellBudget);
// Builds a part of a longer text whose links may use reference definitions found elsewhere in
// it: `before` and `after` are read around the part (their tables are not laid out), and only the
// part's own blocks are drawn.
void build(QTextDocument *document, const QString &markdown, qint64 cellBudget, const QString &before,
           const QString &after, const PieceOptions &piece = {});

// Builds into one document again and again (a streamed answer that grows): the text is parsed
// whole each time, and the top-level blocks that read the same as in the last build are kept;
// the document is rebuilt from the first block that differs. The result equals build().
class IncrementalBuilder {
public:
    IncrementalBuilder();
    ~IncrementalBuilder();
    // Returns how many top-level blocks were (re)built.
    int build(QTextDocument *document, const QString &markdown);
    // Forgets the last build (the document was changed by other means).
    void reset();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// The top-level blocks of a text as the parser finds them: the 1-based line each starts and ends
// on (0 when the parser reports none). A line ends at a line feed, a carriage return or both.
struct BlockLines {
    int startLine = 0;
    int endLine = 0;
    // The blocks that may be built in pieces (PieceOptions): a code block fenced at the line's
    // start, a table (with its columns), a table past the budget (shown as its lines in a code
    // block), a list (with the line each of its items starts on, and an ordered list's first
    // number, -1 for bullets).
    enum class Kind { Other, FencedCode, Table, TableAsText, List } kind = Kind::Other;
    int columns = 0;
    std::vector<int> itemLines;
    int listStart = -1;
};
using TableCells = TableGuard::Table;
// The text is read with its tables within the budget, as build() reads it; `tables` receives the
// tables it lays out.
std::vector<BlockLines> topLevelBlocks(const QString &markdown, qint64 cellBudget = CellBudget,
                                       std::vector<TableCells> *tables = nullptr);

// The text as build() hands it to the parser: line breaks as line feeds, the tables past the
// budget fenced as code, and a backslash before each delimiter row outside code that belongs to no
// table.
QString parserText(const QString &markdown, qint64 cellBudget = CellBudget);

// What the text's reference definitions resolve to, as links read them: for every label a line
// of the text may define ("[name]: target", also inside quotes and lists), in the order they
// first appear, the label and the address a reference to it leads to (or that it leads nowhere).
// Texts with the same answer give every reference link the same address.
QStringList referenceDefinitions(const QString &markdown);

// The styles (MarkdownStyle), so views and tests read the same values the builder writes.
using MarkdownStyle::HeadingStyle;
using MarkdownStyle::headingStyle;
using MarkdownStyle::textColor;
using MarkdownStyle::surfaceColor;
using MarkdownStyle::hairlineColor;
using MarkdownStyle::accentColor;
using MarkdownStyle::purpleColor;
using MarkdownStyle::bodyFont;
using MarkdownStyle::monospaceFont;

// Paints the bars of the document's quotes that meet the clip (document coordinates), as every
// view that draws a document does (QuoteBars).
inline void paintQuoteBars(QPainter *painter, QTextDocument *document, const QRectF &clip)
{
    QuoteBars::paint(painter, document, clip);
}

// The property set on the table cell that frames a code block, so a view can find it.
constexpr int CodeBlockProperty = 0x100100;
// The marks of the blocks and frames inside quotes (QuoteBars).
constexpr int BlockQuoteProperty = QuoteBars::BlockQuoteProperty;
constexpr int QuoteOpensProperty = QuoteBars::QuoteOpensProperty;
}
