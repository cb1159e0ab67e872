#pragma once
#include "answers/IncrementalMarkdownBuilder.h"
#include "answers/MarkdownBlocks.h"
#include "answers/MarkdownBuilder.h"
#include "answers/MarkdownStyle.h"
#include "answers/QuoteBars.h"
#include "answers/TableGuard.h"

#include <QString>
#include <QStringList>

#include <vector>

class QPainter;
class QRectF;
class QTextDocument;

// Turns an answer's Markdown (GitHub-flavoured: tables, strikethrough, autolinks, task lists)
// into a QTextDocument with the chat's own text and block styles. The document never holds
// raw HTML from the answer and never refers to an image by address, so showing it fetches
// nothing; links keep their address only for http, https and mailto.
//
// The parts: TableGuard reads the text as the parser does, with its tables within their bounds;
// MarkdownParser parses it; MarkdownBuilder writes the tree into the document (in pieces, for a
// long block); IncrementalMarkdownBuilder rebuilds a growing text; MarkdownBlocks finds the
// top-level blocks and their pieces; QuoteBars paints the quotes' bars; MarkdownStyle holds the
// styles. The names here stay for the views that use them.
namespace MarkdownDocument {

// The layout cost that the tables of one top-level block may take together (TableGuard): each
// block has a budget of its own. A table past it is shown as its source text, between fences of
// TableTextFence.
constexpr qint64 CellBudget = TableGuard::CellBudget;
using TableBudget = TableGuard::Budget;
inline constexpr auto &TableTextFence = TableGuard::Fence;
// How many items one text list holds at most (MarkdownBuilder).
constexpr int ListRun = MarkdownBuilder::ListRun;
inline qint64 tableCost(qint64 rows, qint64 columns) { return TableGuard::tableCost(rows, columns); }
// What the tables a document lays out as tables cost (code blocks cost nothing here).
qint64 tablesCost(QTextDocument *document);

// How a piece of a long block is built (MarkdownBuilder).
using PieceOptions = MarkdownBuilder::PieceOptions;

// Replaces the whole content of the document.
void build(QTextDocument *document, const QString &markdown, const TableBudget &tableBudget = {});
// Builds a part of a longer text whose links may use reference definitions found elsewhere in
// it: `definitions` (definition lines, as definitionLines() writes them) are read before the part,
// and only the part's own blocks are drawn.
void build(QTextDocument *document, const QString &markdown, const TableBudget &tableBudget, const QString &definitions,
           const PieceOptions &piece = {});

// Builds into one document again and again (a streamed answer that grows); the result equals
// build().
using IncrementalBuilder = IncrementalMarkdownBuilder;

// The top-level blocks of a text as the parser finds them, with what a block needs to be built
// in pieces, and the tables the guard lets through (MarkdownBlocks, TableGuard).
using BlockLines = MarkdownBlocks::BlockLines;
using TableCells = TableGuard::Table;
using MarkdownBlocks::topLevelBlocks;

// The text as build() hands it to the parser: line breaks as line feeds, the tables past the
// budget fenced as code, and a backslash before each delimiter row outside code that belongs to no
// table.
QString parserText(const QString &markdown, const TableBudget &tableBudget = {});

// A link reference definition as the parser reads it: its label as written (line breaks as
// spaces), and the address and title a reference to it leads to.
struct ReferenceDefinition {
    QString label;
    QString url;
    QString title;
    bool operator==(const ReferenceDefinition &) const = default;
};

// Whether the text has a line that may start a reference definition ("[name]:", also inside
// quotes and lists, a label with escaped brackets too). Cheap: what it finds is checked by
// referenceDefinitions().
bool mayDefineReferences(const QString &markdown);

// The reference definitions of a text, as the parser reads the text built alone with its tables
// within the budget (a line in code defines nothing), in the order they stand.
std::vector<ReferenceDefinition> referenceDefinitions(const QString &markdown, const TableBudget &tableBudget = {});

// Definitions written out again as lines that define the same (the first of a label wins, as in
// one text), and nothing else: read before any text, they open no block around it.
QString definitionLines(const std::vector<ReferenceDefinition> &definitions);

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
constexpr int CodeBlockProperty = MarkdownBuilder::CodeBlockProperty;
// The marks of the blocks and frames inside quotes (QuoteBars).
constexpr int BlockQuoteProperty = QuoteBars::BlockQuoteProperty;
constexpr int QuoteOpensProperty = QuoteBars::QuoteOpensProperty;
}
