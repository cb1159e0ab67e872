#pragma once
#include "answers/MarkdownBlocks.h"
#include "answers/MarkdownBuilder.h"
#include "answers/ParagraphCuts.h"
#include "answers/TableGuard.h"

#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

// Where an answer's text is cut into segments, and what each segment needs to be built alone:
// one segment per top-level block (blocks the parser joins across lines stay together), and a
// long block that grows for the whole answer (a code block's lines, a table's rows, a list's
// items, a paragraph's words) in pieces, so that it costs the piece that grows. A long code block
// or table in a list item is cut as well: the list's items before it are one piece, the block's
// pieces are built as that item's content, and the list goes on in a piece from the next item.
// So is a long paragraph that a list's last item ends with, and a quote's last table or code block
// (else the paragraph it ends with), their pieces built in the item or the quote. Whether a cut
// still holds once the text changed is decided here as well. What each shape of
// block is cut into is decided here and nowhere else.
class BlockCuts {
public:
    // Code lines and list items in one piece: a piece lays out in about a millisecond. (A list's
    // pieces make text lists of their own, which draw as the whole list's.) A list's piece also
    // ends before the first item its text reaches MarkdownBuilder::LongList before.
    static constexpr int PieceLines = 32;
    static constexpr int PieceItems = 32;
    // A table's rows in one piece: about this much layout cost (TableGuard::tableCost, at least a
    // row). A table's layout takes more than twice as long for twice its rows: its pieces are short.
    static constexpr qint64 PieceTableCost = 32;
    // A table shown as text: about this many characters of its lines in one piece (by its header's
    // length, which does not change as it grows), from 4 lines to a code block's lines.
    static constexpr int PieceTextLength = 2048;
    static constexpr int PieceMinLines = 4;
    // A table's first lines, its header and delimiter row: the rest of a table, also one shown as
    // text, is parsed after them.
    static constexpr int TableHeadLines = 2;
    // A paragraph's characters in one piece, at least: a piece ends before the first word (or
    // break of a long run) past them where the pieces read as the whole (ParagraphCuts).
    static constexpr int PieceCharacters = 4096;

    // The shape of the block a piece belongs to.
    enum class Shape { Whole, Code, Table, TableAsText, List, Paragraph };

    // A segment's part of its block.
    struct Piece {
        Shape shape = Shape::Whole;
        int index = -1; // its place among its block's pieces; -1 a whole block (or blocks)
        QString head;   // what it is parsed after (a code block's opening fence, a table's first two lines)
        // What closes it (the fence around a table shown as text or indented code, which opens
        // it too when it has no head): its text ends at its last line, or where the next piece
        // starts (its blank lines are code then).
        QString foot;
        MarkdownBuilder::PieceOptions options;
        // A block in a list item (options.listDepth): the columns of the item's indentation, which
        // each of its lines loses (as the parser reads it in the item). Its head has lost them.
        int indent = 0;
        // A piece of a table shown as text that is parsed with the block above the table: its
        // lines read otherwise alone than between the fences the whole text puts them in (lines
        // of a list item, which the fences take out of the item, keep its indentation or are lazy
        // lines; a header that is a paragraph's indented line is code alone).
        bool withBlockAbove = false;
        // A paragraph's later piece: what its start depends on, what was open there among them.
        ParagraphCuts::StartPtr paragraphStart;
        // A first piece put between fences that opens the answer after lines that are no block
        // (blank lines, reference definitions, a comment): how many, read as written before its
        // fence.
        int lead = 0;
        // A table's piece (also one shown as text) is parsed with the whole table, whose limits
        // are the whole table's.
        bool table() const { return shape == Shape::Table || shape == Shape::TableAsText; }

        // Whether a text parsed from this piece's start reads as the whole text does there: a
        // top-level block's first piece, or a later piece after its head (indented code's starts
        // with a line of code). A piece of a block in a list item is parsed with the list from the
        // list's piece it is in, one in a quote with the whole quote, one with the block above it
        // (withBlockAbove) with that block (but see resume: a paragraph's later piece).
        bool parsesAlone() const { return options.listDepth == 0 && options.quoteDepth == 0 && !withBlockAbove; }
        // The text a segment holding this piece is parsed as.
        QString text(const QString &source) const;
        bool operator==(const Piece &o) const
        {
            return shape == o.shape && index == o.index && head == o.head && foot == o.foot && options == o.options
                && indent == o.indent && withBlockAbove == o.withBlockAbove && lead == o.lead
                && ParagraphCuts::same(paragraphStart, o.paragraphStart);
        }
    };

    // A segment: the 1-based line of the parsed text it starts on (and where in it: a
    // paragraph's piece may start inside a line), and its piece.
    struct Cut {
        int line = 1;
        Piece piece;
        int column = 0;
    };

    // A text parsed from a later piece of a block (the rest of the block and what follows it): that
    // piece, what the text is parsed after, and what its cuts need of the block's pieces before it.
    struct Rest {
        Piece piece;
        // What the text is parsed after: the piece's head, or a table's header and delimiter row
        // (also those of one shown as text); a line break goes between them.
        QString head;
        // A piece of a paragraph in a quote or a list item: what its first line is parsed after,
        // on that line (a quote's marker, or a list item's of the item's indentation), so that it
        // is read in such a quote or item.
        QString prefix;
        // The text parsed for the rest that follows the piece's start, and how far into it that
        // rest starts.
        QString parsed(QStringView rest) const;
        qsizetype headSize() const { return (head.isEmpty() ? 0 : head.size() + 1) + prefix.size(); }
        // A table's lines in its pieces before this one, from its header on: its limits are the
        // whole table's. Empty when the table's first piece does not hold its header.
        QStringView tableAbove;
        qint64 budget = 0; // the table cells its top-level block left it
        // A list's: its first number (-1 for bullets), and the length of its text in its pieces
        // before this one (MarkdownBuilder::listLength), which its numbering reads.
        int listStart = -1;
        qsizetype listAbove = 0;
    };

    // Whether the answer may be parsed again from a later piece `piece` of a block rather than from
    // the block's first piece `first`: `above` is the block's text in its pieces before it (the first
    // piece's is `firstPiece`, where it starts), `rest` the text from the piece on.
    static std::optional<Rest> resume(const Piece &piece, const Piece &first, QStringView firstPiece, QStringView above,
                                      QStringView rest, qint64 budget);

    // Whether the cut a parsed text starts at still holds: else the answer is parsed again from the
    // first piece of the block it cut, from the block before it (the text's start is no block's:
    // it goes with the block before, as in the whole text), or from the piece of a paragraph that
    // holds `from` (before the text: negative), where a mark that the text closes opened
    // (ParagraphCuts).
    enum class Holds { Yes, FromFirstPiece, FromBlockBefore, FromEarlierPiece };
    struct Cuts {
        std::vector<Cut> cuts; // none when the text holds nothing to show
        Holds holds = Holds::Yes;
        qsizetype from = 0;
    };

    // Where a parsed text stands in the answer.
    struct Context {
        bool afterBlank = true;     // the line before the text is blank, or there is none
        bool afterSegment = false;  // a segment is kept before the text
        // What the segment the text was cut at before began with: a table (laid out, or shown as
        // text) is marked so also when it is no piece (Table or TableAsText); else Whole.
        Shape startedAs = Shape::Whole;
        // The text is the rest of a block from a later piece, after its head: its first block goes
        // on with that piece.
        const Rest *rest = nullptr;
    };

    // The segments of a text as parsed (`blocks` and `tables` from MarkdownBlocks::topLevelBlocks),
    // and whether the cut it starts at holds.
    static Cuts cut(QStringView text, const std::vector<MarkdownBlocks::BlockLines> &blocks,
                    const std::vector<TableGuard::Table> &tables, const Context &context);

    // What the rest of a table is parsed after: its header and delimiter row, without the
    // indentation they may have as lines of a paragraph.
    static QString tableHead(QStringView header, QStringView delimiterRow);
    // Whether a later piece that starts in the answer's first changed line, `changed` characters
    // before the change (`line`: its line from its start), may still be parsed from its own start
    // (where resume lets it) rather than with the segment before: a paragraph's, which starts after
    // what reads as before in its line, and a list's, whose first item's marker the change leaves
    // whole (what follows the marker may make it no item, which cut finds).
    static bool startsBeforeChange(const Piece &piece, QStringView line, qsizetype changed);
    // Whether a later piece of a paragraph, whose text and what follows it is `rest`, may still
    // go on from where it was cut: the cut depends on the start of the piece after it, which may
    // have changed.
    static bool paragraphGoesOn(QStringView rest, const Piece &piece);

    // Where each line of the text starts; a line ends at "\r\n", "\r" or "\n", as the parser reads it.
    static std::vector<qsizetype> lineStarts(QStringView text);
};
