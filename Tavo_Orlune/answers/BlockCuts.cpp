#include "answers/BlockCuts.h"

#include "answers/MarkdownLines.h"
#include "answers/ParagraphCuts.h"
#include "answers/TableSkeleton.h"

#include <algorithm>
#include <array>

namespace {

using BlockLines = MarkdownBlocks::BlockLines;
using Piece = BlockCuts::Piece;
using Shape = BlockCuts::Shape;

// The text of a line (1-based) without its line break.
QStringView lineText(QStringView text, const std::vector<qsizetype> &lines, int line)
{
    if (line < 1 || size_t(line) > lines.size())
        return {};
    const qsizetype from = lines[size_t(line) - 1];
    qsizetype to = size_t(line) < lines.size() ? lines[size_t(line)] : text.size();
    while (to > from && (text[to - 1] == QLatin1Char('\n') || text[to - 1] == QLatin1Char('\r')))
        --to;
    return text.mid(from, to - from);
}

// Whether the line closes the fence: a run of its mark at least as long, indented at most three
// spaces, with nothing after it.
bool closesFence(QStringView line, MarkdownLines::Fence fence)
{
    const int spaces = MarkdownLines::spacesAt(line, 0);
    return spaces <= 3 && MarkdownLines::closesFence(line, spaces, fence);
}

// How one shape of block is cut: the first line of each piece after the first, and what each
// piece is parsed after and closed with.
struct Plan {
    Shape shape = Shape::Whole;
    std::vector<int> at;
    std::vector<int> columns; // where in its line each piece starts (a paragraph's piece may start inside one)
    QString head;
    QString foot; // every piece, the first too, is closed with it
    int indent = 0; // a block in a list item: the columns of the item's indentation
    int listDepth = 0;
    int quoteDepth = 0;
    bool withBlockAbove = false; // Piece::withBlockAbove
    std::vector<ParagraphCuts::StartPtr> starts; // a paragraph's: what each piece's start depends on
};

bool blank(QStringView line) { return line.trimmed().isEmpty(); }

// Whether a table shown as text reads alone as in the whole text: its lines, guarded alone past
// any budget, are that one table between fences.
bool tableTextReadsAlone(const BlockLines &b, QStringView text, const std::vector<qsizetype> &lines)
{
    if (b.startLine < 1 || b.endLine < b.startLine || size_t(b.endLine) > lines.size())
        return true;
    const qsizetype from = lines[size_t(b.startLine) - 1];
    const qsizetype to = lines[size_t(b.endLine) - 1] + lineText(text, lines, b.endLine).size();
    QString own = text.mid(from, to - from).toString();
    own.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QByteArray fence(TableGuard::Fence);
    return TableGuard(own, 0).text() == fence + '\n' + own.toUtf8() + '\n' + fence;
}

// Where a cut falls, as (line, column) in the text whose lines start at `lines`.
void placeCut(const std::vector<qsizetype> &lines, qsizetype at, std::vector<int> &atLines, std::vector<int> &columns)
{
    const auto next = std::upper_bound(lines.cbegin(), lines.cend(), at);
    atLines.push_back(int(next - lines.cbegin()));
    columns.push_back(int(at - *(next - 1)));
}

// The length of a text's first line.
qsizetype firstLineLength(QStringView text)
{
    qsizetype end = 0;
    while (end < text.size() && text[end] != QLatin1Char('\n') && text[end] != QLatin1Char('\r'))
        ++end;
    return end;
}

// The delimiter row of a table laid out as one (within its budget), or 0.
int delimiterLine(const BlockLines &b, const std::vector<TableGuard::Table> &tables)
{
    const auto laidOut = std::find_if(tables.cbegin(), tables.cend(), [&](const auto &t) {
        return t.delimiterLine > b.startLine && t.delimiterLine <= b.endLine;
    });
    return laidOut == tables.cend() ? 0 : laidOut->delimiterLine;
}

// Where a block cut inside a list item or a quote stands there.
struct Within {
    int indent = 0;            // a list item's: the columns of its content, which each line loses
    bool quoted = false;       // a quote's: each line loses its marker
    qsizetype firstColumn = 0; // a paragraph's text starts this far into its first line (after a marker)
    bool opens = false;        // the block opens its item or quote: no line above it is theirs
};

// `rest`: the block is the rest of a block cut before (its first piece is elsewhere), which a
// paragraph's rest goes on from with what was open at its start (its scan's reach back, set in
// `reachesBack` when its text closes some of that). `within`: the block is in a list item or a
// quote, its lines read without the item's indentation or the quote's marker.
Plan plan(const BlockLines &b, const std::vector<TableGuard::Table> &tables, QStringView text, bool afterBlank,
          const std::vector<qsizetype> &lines, const BlockCuts::Rest *rest, const Within &within = {}, qsizetype *reachesBack = nullptr)
{
    using Kind = BlockLines::Kind;
    const bool continues = rest != nullptr;
    const int inItem = within.indent;
    Plan p;
    p.indent = inItem;
    const auto lineOf = [&](int line) {
        const QStringView l = lineText(text, lines, line);
        return within.quoted ? l.mid(std::max<qsizetype>(0, ParagraphCuts::quoteMarker(l))) : l.mid(inItem);
    };
    // A cut needs a line that has begun: the piece after it is never empty.
    const auto begun = [&](int line) { return line >= 1 && size_t(line) <= lines.size() && lines[size_t(line) - 1] < text.size(); };
    // A table right under text lines (not after a blank line or at the text's start) may take
    // them in as it grows: it is not cut.
    const auto underText = [&] {
        if (within.opens)
            return false;
        return b.startLine == 1 ? !afterBlank : !lineOf(b.startLine - 1).trimmed().isEmpty();
    };
    switch (b.kind) {
    case Kind::FencedCode: {
        // Its pieces are parsed after its opening fence as written: the lines of each lose the
        // indentation the fence has, as the whole block's do.
        const QStringView open = lineOf(b.startLine);
        const int indent = MarkdownLines::spacesAt(open, 0);
        const MarkdownLines::Fence fence = indent <= 3 ? MarkdownLines::fenceAt(open, indent) : MarkdownLines::Fence();
        if (!fence)
            return p;
        // The closing fence stays with the last lines.
        const int last = b.endLine > b.startLine && closesFence(lineOf(b.endLine), fence) ? b.endLine - 1 : b.endLine;
        for (int line = b.startLine + 1 + BlockCuts::PieceLines; line <= last && begun(line); line += BlockCuts::PieceLines)
            p.at.push_back(line);
        p.shape = Shape::Code;
        p.head = open.toString();
        break;
    }
    case Kind::Table: {
        // A table laid out as one (within its budget). Its header is the line above its delimiter
        // row, which need not be its first: the parser starts a table that takes a paragraph's
        // last line as its header on the paragraph's first line.
        const int delimiter = delimiterLine(b, tables);
        if (b.columns <= 0 || delimiter == 0 || (!continues && underText()))
            return p;
        const int rows = int(std::max<qint64>(1, BlockCuts::PieceTableCost / TableGuard::tableCost(1, b.columns)));
        for (int line = delimiter + 1 + rows; line <= b.endLine && begun(line); line += rows)
            p.at.push_back(line);
        p.shape = Shape::Table;
        p.head = BlockCuts::tableHead(lineOf(delimiter - 1), lineOf(delimiter));
        break;
    }
    case Kind::TableAsText: {
        // Its lines in a code block: each piece is its lines in a fence of its own. The rest of
        // such a table is parsed after its header and delimiter row (TableHeadLines), its own
        // lines after them. Its lines may read otherwise alone (Piece::withBlockAbove): such a
        // table's pieces are parsed with the block above it, which it then need not take in to be
        // cut.
        p.withBlockAbove = !continues && b.startLine > 1 && !tableTextReadsAlone(b, text, lines);
        if (!continues && underText() && !p.withBlockAbove)
            return p;
        // Its rows in a piece by its header's length as written (the head its rest is parsed
        // after has lost the header's indentation).
        const qsizetype header = std::max<qsizetype>(1, rest ? firstLineLength(rest->tableAbove) : lineOf(b.startLine).size());
        const int rows = int(std::clamp<qsizetype>(BlockCuts::PieceTextLength / header, BlockCuts::PieceMinLines, BlockCuts::PieceLines));
        const int first = b.startLine + (continues ? BlockCuts::TableHeadLines : 0);
        for (int line = first + rows; line <= b.endLine && begun(line); line += rows)
            p.at.push_back(line);
        p.shape = Shape::TableAsText;
        p.head = p.foot = QString::fromLatin1(TableGuard::Fence);
        break;
    }
    case Kind::IndentedCode: {
        // Each piece is its lines without the code's indentation between fences of their own, so
        // that its blank lines are code wherever they fall. A piece starts on a line that holds
        // code: the blank lines before it are code, as code follows them, and go with the piece
        // before. (Blank lines at the block's end are not its own: the last piece leaves them
        // out.) A later piece then reads alone as the rest of the block does. Not cut where a
        // line would close the fence, or is indented with a tab.
        const QString fence = QString::fromLatin1(TableGuard::Fence);
        const MarkdownLines::Fence guardFence{fence[0].unicode(), fence.size()};
        for (int line = b.startLine; line <= b.endLine; ++line)
            if (closesFence(lineOf(line).mid(4), guardFence) || lineOf(line).left(4).contains(QLatin1Char('\t')))
                return p;
        for (int line = b.startLine + BlockCuts::PieceLines; line <= b.endLine && begun(line);) {
            while (line <= b.endLine && begun(line) && blank(lineOf(line)))
                ++line;
            if (line > b.endLine || !begun(line))
                break;
            p.at.push_back(line);
            line += BlockCuts::PieceLines;
        }
        p.shape = Shape::Code;
        p.foot = fence;
        p.indent = inItem + 4;
        break;
    }
    case Kind::Paragraph:
        if (b.endLine > int(lines.size()))
            return p;
        {
            const qsizetype from = lines[size_t(b.startLine) - 1] + within.firstColumn;
            const qsizetype to = size_t(b.endLine) < lines.size() ? lines[size_t(b.endLine)] : text.size();
            const ParagraphCuts::StartPtr start = rest ? rest->piece.paragraphStart : nullptr;
            if (to - from > BlockCuts::PieceCharacters || start) {
                ParagraphCuts cuts(text, from, to, start, within.quoted);
                for (const auto &c : cuts.scan(BlockCuts::PieceCharacters)) {
                    placeCut(lines, c.at, p.at, p.columns);
                    p.starts.push_back(c.start);
                }
                if (reachesBack)
                    *reachesBack = cuts.reachesBack();
            }
        }
        p.shape = Shape::Paragraph;
        break;
    case Kind::List: // cutList
    case Kind::Quote: // cutQuote
    case Kind::Other:
        break;
    }
    if (p.columns.empty())
        p.columns.assign(p.at.size(), 0);
    return p;
}

// Gives the block that starts at cuts.back() the pieces of its plan. `inSegment`: the block's first
// piece is the segment it starts in, built whole (a paragraph on its list item's first line, or a
// quote's first block), its later pieces as the block alone in the item or the quote.
void addPieces(const Plan &p, std::vector<BlockCuts::Cut> &cuts, bool inSegment = false)
{
    cuts.back().piece = {p.shape, 0, p.foot.isEmpty() ? QString() : p.head, p.foot, {false, !p.at.empty(), -1, p.listDepth, p.quoteDepth},
                         p.indent, p.withBlockAbove};
    if (inSegment) {
        cuts.back().piece.options.listDepth = cuts.back().piece.options.quoteDepth = 0;
        cuts.back().piece.indent = 0;
    }
    for (size_t k = 0; k < p.at.size(); ++k)
        cuts.push_back({p.at[k],
                        {p.shape, int(k) + 1, p.head, p.foot, {true, k + 1 < p.at.size(), -1, p.listDepth, p.quoteDepth},
                         p.indent, p.withBlockAbove, k < p.starts.size() ? p.starts[k] : nullptr},
                        p.columns[k]});
}

// Lines put between fences of their own (indented code's, a table's shown as text) take nothing
// after them: a definition or a one-line HTML block (which the parser reports on no line of its
// own) after the block, in its segment, would be read as code.
bool takesWhatFollows(const Plan &p, QStringView text, const std::vector<qsizetype> &lines, int endLine, int lastLine)
{
    for (int line = endLine + 1; !p.foot.isEmpty() && line <= lastLine; ++line)
        if (!blank(lineText(text, lines, line)))
            return false;
    return true;
}

// The column where a list item's content starts, from its first line and its marker's 1-based
// column; -1 when that line is not read so here (a tab in it).
int itemIndent(QStringView line, int markerColumn)
{
    const qsizetype i = markerColumn - 1;
    if (i < 0 || line.left(i).contains(QLatin1Char('\t')))
        return -1;
    const MarkdownLines::ListMarker marker = MarkdownLines::listMarkerAt(line, i);
    if (!marker)
        return -1;
    const qsizetype after = i + marker.width;
    const qsizetype spaces = MarkdownLines::spacesAt(line, after);
    if (after + spaces < line.size() && line[after + spaces] == QLatin1Char('\t'))
        return -1;
    // Nothing after the marker, or five spaces and more (code in the item): one space is the
    // marker's.
    return int(after + MarkdownLines::contentGap(line, after));
}

// Whether the lines [from, to] of a block in a list item whose content is indented `indent`
// columns, or in a quote (`indent` 0), read alike as lines of a piece alone: a lazy line (less
// indented than the item's text, or without the quote's marker) keeps its spaces in the item's
// or quote's text, which a line of a piece alone does not, and only a paragraph has lazy lines; a
// tab in the indentation or the marker is not followed here.
bool readsAlone(QStringView text, const std::vector<qsizetype> &lines, int from, int to, int indent, bool paragraph)
{
    for (int line = from; line <= to; ++line) {
        const QStringView t = lineText(text, lines, line);
        if (indent == 0) {
            const qsizetype marker = ParagraphCuts::quoteMarker(t);
            if (marker < 0 || (marker == 0 && (!paragraph || (!t.isEmpty() && MarkdownLines::isBlank(t[0].unicode())))))
                return false;
            continue;
        }
        qsizetype spaces = 0;
        while (spaces < t.size() && MarkdownLines::isBlank(t[spaces].unicode()))
            ++spaces;
        if (t.left(indent).contains(QLatin1Char('\t')) || (line > from && spaces > 0 && spaces < indent))
            return false;
    }
    return true;
}

// A long paragraph a list's last item ends with (a BlockLines::Nested, its item's content indented
// `indent` columns): its pieces are its text, their lines without the item's indentation, built in
// the item. One on its item's first line starts after the item's marker, its first piece the
// segment of the list before it (the list's piece it ends, when the list is cut at its items).
// Returns whether it is cut.
bool cutParagraphInItem(const BlockLines::Nested &n, int indent, const std::vector<TableGuard::Table> &tables, QStringView text,
                        const std::vector<qsizetype> &lines, std::vector<BlockCuts::Cut> &cuts)
{
    const QStringView first = lineText(text, lines, n.startLine);
    qsizetype column = 0;
    while (column < first.size() && column < indent && (n.startLine == n.itemLine || first[column] == QLatin1Char(' ')))
        ++column;
    if (!readsAlone(text, lines, n.startLine, n.endLine, indent, true))
        return false;
    BlockLines block;
    block.startLine = n.startLine;
    block.endLine = n.endLine;
    block.kind = n.kind;
    // (One that opens its item below the marker's line draws the marker: not cut.)
    const bool inSegment = n.startLine == n.itemLine;
    if (n.opensItem && !inSegment)
        return false;
    Plan p = plan(block, tables, text, false, lines, nullptr, Within{indent, false, column, false});
    if (p.at.empty())
        return false;
    p.listDepth = n.depth;
    if (!inSegment)
        cuts.push_back({n.startLine, Piece()});
    addPieces(p, cuts, inSegment);
    return true;
}

// A long code block or table in a list item (a BlockLines::Nested; a paragraph that the list's last
// item ends with is cutParagraphInItem's): the list before the block is the segment before, and the
// block's pieces are its lines without the item's indentation, the last piece with what follows it
// in the item up to `lastLine` (indented code, whose pieces are put between fences, only where
// nothing does). The item's content reads alike without its indentation: only where the block
// starts a line of its own after the line `pieceLine` the list's piece starts on, and every line
// from it to `lastLine` is indented as far as the item's content (or blank, no tab in the
// indentation; a lazy line is not). Returns whether it is cut.
bool cutInItem(const BlockLines::Nested &n, int pieceLine, const std::vector<TableGuard::Table> &tables, QStringView text,
               const std::vector<qsizetype> &lines, int lastLine, std::vector<BlockCuts::Cut> &cuts)
{
    const bool paragraph = n.kind == BlockLines::Kind::Paragraph;
    // A table whose header is its item's marker line: its first piece is the list's segment,
    // which draws the marker, as a paragraph's there is.
    const bool inSegment = n.kind == BlockLines::Kind::Table && n.startLine == n.itemLine
        && delimiterLine(BlockLines{n.startLine, n.endLine}, tables) == n.itemLine + 1;
    // (An item that starts with a list draws its marker after the block: no piece may follow it.)
    if (n.kind == BlockLines::Kind::Other || !n.itemsOpenWithText || n.startLine < n.itemLine
        || (!paragraph && !inSegment && (n.startLine == n.itemLine || n.startLine <= pieceLine)))
        return false;
    const int indent = itemIndent(lineText(text, lines, n.itemLine), n.markerColumn);
    if (indent < 0)
        return false;
    if (paragraph)
        return cutParagraphInItem(n, indent, tables, text, lines, cuts);
    for (int line = n.startLine + (inSegment ? 1 : 0); line <= lastLine; ++line) {
        const QStringView t = lineText(text, lines, line);
        qsizetype spaces = 0;
        while (spaces < t.size() && spaces < indent && t[spaces] == QLatin1Char(' '))
            ++spaces;
        if (blank(t) ? t.left(indent).contains(QLatin1Char('\t')) : spaces < indent)
            return false;
    }
    BlockLines block;
    block.startLine = n.startLine;
    // A fenced code block that the item's end closes ends, as the parser reports it, on the line
    // that closed the item, which is the next block's.
    block.endLine = std::min(n.endLine, lastLine);
    block.kind = n.kind;
    block.columns = n.columns;
    Plan p = plan(block, tables, text, false, lines, nullptr, Within{indent, false, 0, inSegment});
    if (p.at.empty())
        return false;
    if (!takesWhatFollows(p, text, lines, n.endLine, lastLine))
        return false;
    p.listDepth = n.depth;
    if (!inSegment)
        cuts.push_back({n.startLine, Piece()});
    addPieces(p, cuts, inSegment);
    return true;
}

// A list (alone in its segment, cuts.back(), which runs to `lastLine`) in pieces of whole items: a
// piece ends after PieceItems items, or before the first item its text reaches
// MarkdownBuilder::LongList before (listLength), and around a long block in an item (cutInItem: its
// last one long enough, a short block after it in its last piece), after which the next item
// starts a piece. Only a list whose pieces number as the whole does is cut at its items: bullets,
// an ordered list that writes its numbers (MarkdownBuilder::writesNumbers), and the rest of a list
// cut before (`rest`). Any list is cut around a long block its last item ends
// with, the list before it one segment. A piece is the list's from its first (its place counts
// the segments of the blocks in its items as well); a block in an item is a block of its own.
void cutList(const BlockLines &b, const std::vector<TableGuard::Table> &tables, QStringView text,
             const std::vector<qsizetype> &lines, int lastLine, const BlockCuts::Rest *rest, std::vector<BlockCuts::Cut> &cuts)
{
    const size_t items = b.itemLines.size();
    const auto lengthOf = [&](int from, int to) {
        return MarkdownBuilder::listLength(text.mid(lines[size_t(from) - 1], lines[size_t(to) - 1] - lines[size_t(from) - 1]));
    };
    const int firstNumber = rest ? rest->piece.options.firstNumber : b.listStart;
    const bool atItems = firstNumber < 0 || rest
        || MarkdownBuilder::writesNumbers(b.listStart, qsizetype(items), items > 1 ? lengthOf(b.startLine, b.itemLines.back()) : 0);
    const size_t first = cuts.size() - 1;
    std::vector<size_t> pieces{first}; // the list's own pieces among the cuts
    std::vector<int> numbers{firstNumber};
    size_t pieceItem = 0; // the item the last piece starts with
    qsizetype length = 0;
    // An item's blocks, from its last: the first that is cut. A short code block after a long table
    // would otherwise leave the table in the list's piece, laid out again while the block grows.
    size_t blockAt = 0; // the first of itemBlocks not yet past
    const auto cutItem = [&](size_t item, int last) {
        const int itemLine = b.itemLines[item];
        while (blockAt < b.itemBlocks.size() && b.itemBlocks[blockAt].itemLine < itemLine)
            ++blockAt;
        size_t end = blockAt;
        while (end < b.itemBlocks.size() && b.itemBlocks[end].itemLine == itemLine)
            ++end;
        for (size_t j = end; j > blockAt; --j)
            if (cutInItem(b.itemBlocks[j - 1], cuts.back().line, tables, text, lines, last, cuts))
                return true;
        return false;
    };
    const auto startPiece = [&](size_t item) {
        cuts.push_back({b.itemLines[item], Piece()});
        pieces.push_back(cuts.size() - 1);
        numbers.push_back(firstNumber < 0 ? -1 : firstNumber + int(item));
        pieceItem = item;
        length = 0;
    };
    for (size_t k = 0; atItems && k + 1 < items && size_t(b.itemLines[k + 1]) <= lines.size(); ++k) {
        const int next = b.itemLines[k + 1];
        if (cutItem(k, next - 1)) {
            startPiece(k + 1);
            continue;
        }
        length += lengthOf(b.itemLines[k], next);
        if (k + 1 - pieceItem >= size_t(BlockCuts::PieceItems) || length >= MarkdownBuilder::LongList)
            startPiece(k + 1);
    }
    // The last item's: the innermost block (BlockLines::nested), one in the item itself like any item's.
    if (b.nested.depth == 1 && b.nested.kind != BlockLines::Kind::Paragraph && !b.itemLines.empty())
        cutItem(items - 1, lastLine);
    else
        cutInItem(b.nested, cuts.back().line, tables, text, lines, lastLine, cuts);
    // A list cut only around the block its last item ends with: the list before it is a whole block.
    if (pieces.size() == 1 && !rest)
        return;
    const int index = rest ? rest->piece.index : 0;
    for (size_t j = 0; j < pieces.size(); ++j) {
        const int at = index + int(pieces[j] - first);
        cuts[pieces[j]].piece = {Shape::List, at, QString(), QString(), {at > 0, j + 1 < pieces.size(), numbers[j], 0}, 0, false};
    }
}

// A long table or code block in a quote (its last), or a long paragraph a quote ends with: its
// pieces are its lines without the quote's marker, built in the quote; the first with the quote's
// blocks before it (in their segment, when the block opens the quote), the last with what follows
// it in the quote (every line of it with the quote's marker).
void cutQuote(const BlockLines &quote, const std::vector<TableGuard::Table> &tables, QStringView text,
              const std::vector<qsizetype> &lines, std::vector<BlockCuts::Cut> &cuts)
{
    const BlockLines::Nested &n = quote.nested;
    const bool paragraph = n.kind == BlockLines::Kind::Paragraph;
    // (A code block that the quote's end closes ends, as the parser reports it, on the line after.)
    const int endLine = std::min(n.endLine, quote.endLine);
    if (n.kind == BlockLines::Kind::Other || n.startLine < quote.startLine
        || !readsAlone(text, lines, n.startLine, paragraph ? endLine : quote.endLine, 0, paragraph))
        return;
    BlockLines block;
    block.startLine = n.startLine;
    block.endLine = endLine;
    block.kind = n.kind;
    block.columns = n.columns;
    // (A table that opens the quote below its first line took the quote's text for its start.)
    const bool inSegment = n.startLine == quote.startLine;
    if (inSegment && n.kind == BlockLines::Kind::Table && delimiterLine(block, tables) != n.startLine + 1)
        return;
    const qsizetype column = ParagraphCuts::quoteMarker(lineText(text, lines, n.startLine));
    Plan p = plan(block, tables, text, false, lines, nullptr, Within{0, true, column, inSegment});
    if (p.at.empty())
        return;
    p.quoteDepth = 1;
    if (!inSegment)
        cuts.push_back({n.startLine, Piece()});
    addPieces(p, cuts, inSegment);
}

// Cuts a long block alone in its segment (cuts.back()), which runs to `lastLine`, into pieces
// (`rest`: it is the rest of a block cut before; a paragraph's scan may then reach back before it,
// `reachesBack`). Returns whether its shape is cut at all, long enough for pieces or not.
bool cutPieces(const BlockLines &b, const std::vector<TableGuard::Table> &tables, QStringView text, bool afterBlank,
               const std::vector<qsizetype> &lines, const BlockCuts::Rest *rest, int lastLine, std::vector<BlockCuts::Cut> &cuts,
               qsizetype *reachesBack)
{
    if (b.kind == BlockLines::Kind::List) {
        cutList(b, tables, text, lines, lastLine, rest && rest->piece.shape == Shape::List ? rest : nullptr, cuts);
        return true;
    }
    const Plan p = plan(b, tables, text, afterBlank, lines, rest, {}, reachesBack);
    const bool shaped = p.shape != Shape::Whole && takesWhatFollows(p, text, lines, b.endLine, lastLine);
    if ((!p.at.empty() || p.withBlockAbove) && shaped) {
        const size_t first = cuts.size() - 1;
        addPieces(p, cuts);
        // The lines before the block in its first piece (it opens the answer) stay outside its fences.
        if (!p.foot.isEmpty())
            cuts[first].piece.lead = b.startLine - cuts[first].line;
    } else if (b.kind == BlockLines::Kind::Quote && !rest) {
        cutQuote(b, tables, text, lines, cuts);
    }
    return shaped;
}

// The first block of a text parsed from a later piece of a block (but a list's, which cutList
// cuts as such) is that block going on: its pieces (all of `cuts`) carry on the count of the piece
// it was parsed from.
void resumePieces(const Piece &from, std::vector<BlockCuts::Cut> &cuts)
{
    for (size_t k = 0; k < cuts.size(); ++k) {
        Piece &p = cuts[k].piece;
        p.shape = from.shape;
        p.index = from.index + int(k);
        p.head = from.head;
        p.foot = from.foot;
        p.indent = from.indent;
        p.options.continuesAbove = true;
        p.options.continuesBelow = k + 1 < cuts.size();
        p.options.firstNumber = k == 0 ? from.options.firstNumber : -1;
        p.options.listDepth = from.options.listDepth;
        p.options.quoteDepth = from.options.quoteDepth;
        if (k == 0)
            p.paragraphStart = from.paragraphStart;
    }
}

}

QString BlockCuts::tableHead(QStringView header, QStringView delimiterRow)
{
    // A header the table took from a paragraph may be indented as a line of it, which alone
    // would open a code block; a row's cells do not keep the spaces before them.
    const auto unindented = [](QStringView line) {
        qsizetype i = 0;
        while (i < line.size() && (line[i] == QLatin1Char(' ') || line[i] == QLatin1Char('\t')))
            ++i;
        return line.mid(i);
    };
    return unindented(header).toString() + QLatin1Char('\n') + unindented(delimiterRow).toString();
}

namespace {

// The text with its first `length` characters read as written: a backslash before each ASCII
// punctuation character (a link's text, which the whole paragraph reads so).
QString readAsWritten(const QString &text, qsizetype length)
{
    QString out;
    out.reserve(text.size() + length / 8);
    for (qsizetype i = 0; i < length; ++i) {
        const char16_t c = text[i].unicode();
        if ((c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 126))
            out += QLatin1Char('\\');
        out += text[i];
    }
    out += QStringView(text).mid(length);
    return out;
}

// Its lines without their quote's marker (a lazy line has none).
QString unquoted(const QString &source)
{
    QString out;
    out.reserve(source.size());
    for (qsizetype at = 0; at < source.size();) {
        qsizetype end = at;
        while (end < source.size() && source[end] != QLatin1Char('\n') && source[end] != QLatin1Char('\r'))
            ++end;
        // (A later piece's first line starts after the marker, with a letter or digit.)
        at += std::max<qsizetype>(0, ParagraphCuts::quoteMarker(QStringView(source).mid(at, end - at)));
        if (end < source.size() && source[end] == QLatin1Char('\r') && end + 1 < source.size() && source[end + 1] == QLatin1Char('\n'))
            ++end;
        end = std::min(end + 1, source.size());
        out += QStringView(source).mid(at, end - at);
        at = end;
    }
    return out;
}

// Its lines without the item's indentation (a blank line may have less of it; a paragraph's lazy
// line, less indented, is its text as it stands).
QString dedented(const QString &source, int indent)
{
    if (indent <= 0)
        return source;
    QString out;
    out.reserve(source.size());
    for (qsizetype at = 0; at < source.size();) {
        qsizetype skip = 0;
        while (skip < indent && at + skip < source.size() && source[at + skip] == QLatin1Char(' '))
            ++skip;
        const bool lazy = skip < indent && at + skip < source.size() && source[at + skip] != QLatin1Char('\n')
            && source[at + skip] != QLatin1Char('\r');
        if (!lazy)
            at += skip;
        qsizetype end = at;
        while (end < source.size() && source[end] != QLatin1Char('\n') && source[end] != QLatin1Char('\r'))
            ++end;
        if (end < source.size() && source[end] == QLatin1Char('\r') && end + 1 < source.size() && source[end + 1] == QLatin1Char('\n'))
            ++end;
        // A last line of spaces is a line of the item (an empty one) where the text ends: it stays
        // one when it has lost them.
        if (end == source.size() && end == at && skip > 0)
            out += QLatin1Char('\n');
        end = std::min(end + 1, source.size());
        out += QStringView(source).mid(at, end - at);
        at = end;
    }
    return out;
}

}

QString BlockCuts::Piece::text(const QString &source) const
{
    qsizetype from = 0;
    if (lead > 0) {
        const std::vector<qsizetype> lines = lineStarts(source);
        from = size_t(lead) < lines.size() ? lines[size_t(lead)] : source.size();
    }
    const QString body = from > 0 ? source.mid(from) : source;
    QString own = options.quoteDepth > 0 ? unquoted(body) : dedented(body, indent);
    if (paragraphStart && paragraphStart->inLink)
        own = readAsWritten(own, ParagraphCuts::linkTextEnd(own));
    // Lines put between fences of their own open with the foot when they are parsed after nothing.
    const QString &open = head.isEmpty() ? foot : head;
    QString text = open.isEmpty() ? own : open + QLatin1Char('\n') + own;
    if (!foot.isEmpty()) {
        const auto lineBreak = [&text](qsizetype i) { return text[i] == QLatin1Char('\n') || text[i] == QLatin1Char('\r'); };
        if (options.continuesBelow && !text.isEmpty() && lineBreak(text.size() - 1)) {
            // Closed after its last line, which ends where the next piece starts: its blank lines
            // are code, as code follows them.
            text += foot;
        } else {
            // Closed after its last line: the blank lines after it are not its text. Blank as the
            // parser reads a line, spaces and tabs (a no-break space is text), and a line may end
            // with a carriage return alone.
            qsizetype end = text.size();
            while (end > 0 && (lineBreak(end - 1) || text[end - 1] == QLatin1Char(' ') || text[end - 1] == QLatin1Char('\t')))
                --end;
            while (end < text.size() && !lineBreak(end))
                ++end;
            text.truncate(end);
            text += QLatin1Char('\n') + foot;
        }
    }
    return from > 0 ? source.left(from) + text : text;
}

std::vector<qsizetype> BlockCuts::lineStarts(QStringView text)
{
    std::vector<qsizetype> starts{0};
    for (qsizetype end = MarkdownLines::lineEnd(text, 0); end < text.size(); end = MarkdownLines::lineEnd(text, starts.back()))
        starts.push_back(MarkdownLines::nextLineStart(text, end));
    return starts;
}

namespace {

// The line breaks, the UTF-8 length and the most bars of a line of a text as the table guard
// reads it: "\r\n" is one line feed. `bars` counts on from the bars of the line before the text.
struct GuardedSize {
    qsizetype breaks = 0;
    qsizetype bytes = 0;
    qsizetype bars = 0;     // the most bars of a line
    qsizetype lastBars = 0; // the bars of its last line
};

GuardedSize guardedSize(QStringView text, qsizetype bars = 0)
{
    GuardedSize out;
    out.bars = out.lastBars = bars;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
            continue;
        if (c == u'\n' || c == u'\r') {
            ++out.breaks;
            out.lastBars = 0;
        } else if (c == u'|') {
            out.bars = std::max(out.bars, ++out.lastBars);
        }
        if (c < 0x80) {
            out.bytes += 1;
        } else if (c < 0x800) {
            out.bytes += 2;
        } else if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out.bytes += 4;
            ++i;
        } else {
            out.bytes += 3; // a lone surrogate is written as the replacement character
        }
    }
    return out;
}

// The columns a line is indented (a tab to the next multiple of four).
qsizetype indentation(QStringView line)
{
    qsizetype column = 0;
    for (const QChar c : line) {
        if (c == QLatin1Char(' '))
            ++column;
        else if (c == QLatin1Char('\t'))
            column += 4 - column % 4;
        else
            break;
    }
    return column;
}

// Where a table's header starts in its first piece: the line above its delimiter row, the two
// lines `head` holds as BlockCuts::tableHead writes them (for a table shown as text, its first two
// lines that are not blank). -1 when the piece does not hold them.
qsizetype tableHeadAt(QStringView firstPiece, QString *head)
{
    const std::vector<qsizetype> lines = BlockCuts::lineStarts(firstPiece);
    const auto line = [&](size_t k) { return lineText(firstPiece, lines, int(k) + 1); };
    for (size_t k = 0; k + 1 < lines.size(); ++k) {
        if (head->isEmpty()) {
            if (line(k).trimmed().isEmpty())
                continue;
            *head = BlockCuts::tableHead(line(k), line(k + 1));
            return lines[k];
        }
        if (BlockCuts::tableHead(line(k), line(k + 1)) == *head)
            return lines[k];
    }
    return -1;
}

// The rest of a table (its head, then the text parsed after it) goes on from its piece when the
// whole table, as long as it now is, is still within its limits (still past them, for one shown
// as text), measured with what its block had left for it. (A table after it is another block's,
// with a budget of its own.)
bool tableGoesOn(const BlockCuts::Rest &rest, QStringView text, qsizetype headSize, const std::vector<BlockLines> &blocks,
                 const std::vector<TableGuard::Table> &tables, const std::vector<qsizetype> &lines)
{
    const bool asText = rest.piece.shape == Shape::TableAsText;
    const auto placed = [](const BlockLines &b) { return b.startLine >= 1 && b.endLine >= b.startLine; };
    const auto first = std::find_if(blocks.cbegin(), blocks.cend(), placed);
    if (rest.tableAbove.isEmpty() || first == blocks.cend() || first->startLine != 1
        || first->kind != (asText ? BlockLines::Kind::TableAsText : BlockLines::Kind::Table)
        || size_t(first->endLine) > lines.size())
        return false;
    qsizetype end = size_t(first->endLine) < lines.size() ? lines[size_t(first->endLine)] : text.size();
    while (end > 0 && (text[end - 1] == QLatin1Char('\n') || text[end - 1] == QLatin1Char('\r')))
        --end;
    // An indented table shown as text may be a list item's content, taken out of it by its fences:
    // a row less indented than its header would end the item, and the table in it.
    if (asText) {
        const qsizetype indent = indentation(rest.tableAbove);
        for (int line = BlockCuts::TableHeadLines + 1; indent > 0 && line <= first->endLine; ++line)
            if (indentation(lineText(text, lines, line)) < indent)
                return false;
    }
    const GuardedSize above = guardedSize(rest.tableAbove);
    const GuardedSize own = guardedSize(text.mid(headSize, std::max<qsizetype>(0, end - headSize)), above.lastBars);
    const qsizetype rows = above.breaks + own.breaks - 1; // after the header and the delimiter row
    int columns = 0;
    if (asText) {
        const QByteArray two = rest.head.toUtf8();
        const auto delimiters = TableSkeleton::delimiterRows(two, TableSkeleton::lines(two));
        columns = delimiters.empty() ? 0 : delimiters.front().cells;
    } else {
        columns = tables.empty() ? 0 : tables.front().columns;
    }
    const qint64 cost = TableGuard::tableCost(rows + 1, columns);
    const bool past = TableGuard::pastLimits(rows, above.bytes + own.bytes, std::max(above.bars, own.bars), cost, rest.budget);
    return columns > 0 && rows >= 0 && past == asText;
}

// Whether a text parsed from a later piece may go on from it: its first block, the rest of that
// piece's block, leaves the whole block cut where it was. A paragraph that turned into a heading or
// a table's header is no longer cut, nor is an ordered list that an edit takes back to what one
// text list numbers (MarkdownBuilder::writesNumbers): the list's length and items before the text
// count with its own.
bool restHolds(const BlockCuts::Rest &rest, const BlockLines &first, QStringView text, const std::vector<qsizetype> &lines)
{
    const Piece &from = rest.piece;
    if (from.shape == Shape::Paragraph)
        return first.kind == BlockLines::Kind::Paragraph;
    if (from.shape != Shape::List)
        return true;
    if (first.kind != BlockLines::Kind::List || first.itemLines.empty())
        return false;
    if (rest.listStart < 0)
        return true;
    const qsizetype items = qsizetype(from.options.firstNumber - rest.listStart) + qsizetype(first.itemLines.size());
    qsizetype before = rest.listAbove;
    if (first.itemLines.size() > 1 && size_t(first.itemLines.back()) <= lines.size()) {
        const qsizetype start = lines[size_t(first.startLine) - 1];
        before += MarkdownBuilder::listLength(text.mid(start, lines[size_t(first.itemLines.back()) - 1] - start));
    }
    return MarkdownBuilder::writesNumbers(rest.listStart, items, before);
}

}

QString BlockCuts::Rest::parsed(QStringView rest) const
{
    QString out = head.isEmpty() ? prefix : head + QLatin1Char('\n') + prefix;
    out += rest;
    return out;
}

namespace {

// A list item's marker and the spaces after it, `indent` columns together (2 to 14): a text after
// them is the item's content, as lines indented that far are.
QString itemOpening(int indent)
{
    if (indent >= 2 && indent <= 5)
        return QLatin1Char('-') + QString(indent - 1, QLatin1Char(' '));
    if (indent >= 6 && indent <= 14)
        return QLatin1Char('1') + QString(indent - 6, QLatin1Char('0')) + QStringLiteral(".    ");
    return {};
}

// Whether the lines of a paragraph's rest after its first, in a list item whose content is indented
// `indent` columns or in a quote (`indent` 0), are all lines of the paragraph as far as their
// starts show: each in the item or the quote (or lazy), its text starting with a letter or digit
// that is no list's number, no blank line before the last. Else something follows the paragraph
// there, which a parse of the rest alone would find only to be parsed again with the list or quote.
bool onlyParagraphLines(QStringView rest, int indent)
{
    const std::vector<qsizetype> lines = BlockCuts::lineStarts(rest);
    bool blankBefore = false;
    for (size_t k = 1; k < lines.size(); ++k) {
        QStringView line = lineText(rest, lines, int(k) + 1);
        if (blank(line)) {
            blankBefore = true;
            continue;
        }
        if (blankBefore)
            return false;
        if (indent == 0) {
            line = line.mid(std::max<qsizetype>(0, ParagraphCuts::quoteMarker(line)));
        } else {
            const int spaces = MarkdownLines::spacesAt(line, 0);
            line = line.mid(spaces >= indent ? indent : spaces);
        }
        const MarkdownLines::ListMarker marker = MarkdownLines::listMarkerAt(line.left(12), 0);
        if (line.isEmpty() || !line[0].isLetterOrNumber() || marker)
            return false;
    }
    return true;
}

// The rest of a paragraph in a list item or a quote, parsed in an item or a quote of its own after
// its prefix: it goes on from its piece while it is all that item or quote holds, cut as the whole
// paragraph is after that piece (else the answer is parsed again from the list's piece or the
// quote, which hold what follows it).
BlockCuts::Cuts cutNestedRest(QStringView text, const std::vector<BlockLines> &placed, const std::vector<TableGuard::Table> &tables,
                              const std::vector<qsizetype> &lines, const BlockCuts::Rest &rest)
{
    BlockCuts::Cuts out;
    const Piece &piece = rest.piece;
    const bool quoted = piece.options.quoteDepth > 0;
    const BlockLines *b = placed.size() == 1 ? &placed.front() : nullptr;
    if (!b || b->startLine != 1 || b->kind != (quoted ? BlockLines::Kind::Quote : BlockLines::Kind::List)
        || (!quoted && (b->itemLines.size() != 1 || b->nested.depth != 1)) || b->nested.kind != BlockLines::Kind::Paragraph
        || b->nested.startLine != 1 || b->nested.endLine != b->endLine
        || !readsAlone(text, lines, 1, b->endLine, quoted ? 0 : piece.indent, true)) {
        out.holds = BlockCuts::Holds::FromFirstPiece;
        return out;
    }
    BlockLines paragraph;
    paragraph.startLine = 1;
    paragraph.endLine = b->endLine;
    paragraph.kind = BlockLines::Kind::Paragraph;
    qsizetype reachesBack = 0;
    Plan p = plan(paragraph, tables, text, false, lines, &rest, Within{piece.indent, quoted, rest.prefix.size(), false}, &reachesBack);
    if (reachesBack < 0) {
        out.holds = BlockCuts::Holds::FromEarlierPiece;
        out.from = reachesBack;
        return out;
    }
    out.cuts.push_back(BlockCuts::Cut());
    addPieces(p, out.cuts);
    resumePieces(piece, out.cuts);
    return out;
}

}

std::optional<BlockCuts::Rest> BlockCuts::resume(const Piece &piece, const Piece &first, QStringView firstPiece, QStringView above,
                                                 QStringView rest, qint64 budget)
{
    // A piece of a block in a list item is parsed with the list from the list's piece it is in, one
    // in a quote with the whole quote, one parsed with the block above its own with that block; but
    // a paragraph's in a list's item or a quote at the answer's top, which is parsed in an item or a
    // quote of its own (Rest::prefix). A paragraph's piece goes on while it still starts as a cut
    // needs.
    if (piece.index <= 0)
        return std::nullopt;
    QString prefix;
    if (!piece.parsesAlone()) {
        const MarkdownBuilder::PieceOptions &o = piece.options;
        if (piece.shape != Shape::Paragraph || piece.withBlockAbove || o.listDepth + o.quoteDepth != 1
            || !onlyParagraphLines(rest, o.quoteDepth > 0 ? 0 : piece.indent))
            return std::nullopt;
        prefix = o.quoteDepth > 0 ? QStringLiteral("> ") : itemOpening(piece.indent);
        if (prefix.isEmpty())
            return std::nullopt;
    }
    if (piece.shape == Shape::Paragraph && !paragraphGoesOn(rest, piece))
        return std::nullopt;
    Rest out{piece, piece.head, prefix, {}, budget};
    if (piece.shape == Shape::List) {
        out.listStart = first.options.firstNumber;
        out.listAbove = MarkdownBuilder::listLength(above);
    }
    if (piece.table()) {
        // The rest of a table is parsed after its header and delimiter row; one shown as text is
        // past its limits as a whole, which its rest alone is not.
        out.head = piece.shape == Shape::Table ? piece.head : QString();
        const qsizetype at = tableHeadAt(firstPiece, &out.head);
        if (at >= 0)
            out.tableAbove = above.mid(at);
    }
    return out;
}

BlockCuts::Cuts BlockCuts::cut(QStringView text, const std::vector<BlockLines> &blocks, const std::vector<TableGuard::Table> &tables,
                               const Context &context)
{
    const bool afterBlank = context.afterBlank;
    const Rest *rest = context.rest;
    Cuts out;
    const std::vector<qsizetype> lines = lineStarts(text);
    const qsizetype headSize = rest ? rest->headSize() : 0;
    // A paragraph whose last lines became a table's header is left without a place by the
    // parser; the table starts on the paragraph's first line, so such a block goes with the
    // block after it.
    std::vector<BlockLines> placed;
    for (const auto &b : blocks)
        if (b.startLine >= 1 && b.endLine >= b.startLine)
            placed.push_back(b);
    if (rest && !rest->prefix.isEmpty())
        return cutNestedRest(text, placed, tables, lines, *rest);
    // A block no longer cut where it was, or whose rest reads otherwise, is parsed again from its
    // first piece.
    if (rest) {
        if (rest->piece.table() && !tableGoesOn(*rest, text, headSize, blocks, tables, lines)) {
            out.holds = Holds::FromFirstPiece;
            return out;
        }
        if (!placed.empty() && !restHolds(*rest, placed.front(), text, lines)) {
            out.holds = Holds::FromFirstPiece;
            return out;
        }
    }
    // The rest of a block put between fences goes on from its piece while the whole block would
    // still be cut: the lines that keep a block whole may come after the piece.
    const bool fencedRest = rest && !rest->piece.foot.isEmpty();
    std::vector<Cut> &cuts = out.cuts;
    cuts.push_back(Cut());
    for (size_t j = 0; j < placed.size(); ++j) {
        const auto &b = placed[j];
        if (j > 0 && b.startLine > placed[j - 1].endLine && size_t(b.startLine) <= lines.size())
            cuts.push_back({b.startLine, Piece()});
        // A long block alone in its segment is cut into pieces.
        const bool alone = (j == 0 || cuts.back().line == b.startLine) && (j + 1 == placed.size() || placed[j + 1].startLine > b.endLine);
        // The rest of a paragraph goes on from its piece alone.
        const bool otherShape = j == 0 && rest && b.kind == BlockLines::Kind::Paragraph && rest->piece.shape != Shape::Paragraph;
        const int lastLine = j + 1 < placed.size() ? placed[j + 1].startLine - 1 : int(lines.size());
        qsizetype reachesBack = 0;
        const bool shaped = alone && !otherShape
            && cutPieces(b, tables, text, afterBlank, lines, j == 0 ? rest : nullptr, lastLine, cuts, &reachesBack);
        if (reachesBack < 0) {
            // The rest of a paragraph closes a mark opened before its piece.
            out.holds = Holds::FromEarlierPiece;
            out.from = reachesBack;
            out.cuts.clear();
            return out;
        }
        // A segment that starts with a table is marked so, a piece or not (Context::startedAs).
        if (cuts.back().line == b.startLine && cuts.back().piece.index < 0
            && (b.kind == BlockLines::Kind::Table || b.kind == BlockLines::Kind::TableAsText))
            cuts.back().piece.shape = b.kind == BlockLines::Kind::Table ? Shape::Table : Shape::TableAsText;
        if (j == 0 && fencedRest && !shaped) {
            out.holds = Holds::FromFirstPiece;
            out.cuts.clear();
            return out;
        }
        if (j == 0 && rest && !(shaped && b.kind == BlockLines::Kind::List && rest->piece.shape == Shape::List))
            resumePieces(rest->piece, cuts);
    }
    if (placed.empty() && rest)
        resumePieces(rest->piece, cuts);
    const bool blank = text.mid(headSize).trimmed().isEmpty();
    // Text before the first block (reference definitions draw none) belongs to the segment before
    // it, as a parse of the whole text places it. So may a table's lines when the table's start
    // held only while the table did: the fences around a table shown as text take it out of the
    // block above (a list item whose content it may be, indented, or a paragraph whose line it may
    // be, right under it), and a table laid out under a line of text is no longer one.
    const auto is = [&](BlockLines::Kind kind) { return !placed.empty() && placed.front().startLine == 1 && placed.front().kind == kind; };
    const bool indented = text.startsWith(QLatin1Char(' ')) || text.startsWith(QLatin1Char('\t'));
    const bool tableGone = !rest
        && ((context.startedAs == Shape::TableAsText && !(is(BlockLines::Kind::TableAsText) && afterBlank && !indented))
            || (context.startedAs == Shape::Table && !afterBlank && !is(BlockLines::Kind::Table)));
    if (context.afterSegment && !blank && (placed.empty() || placed.front().startLine > 1 || tableGone)) {
        out.holds = Holds::FromBlockBefore;
        out.cuts.clear();
        return out;
    }
    if (blocks.empty() && blank)
        cuts.clear(); // nothing to show
    return out;
}

bool BlockCuts::startsBeforeChange(const Piece &piece, QStringView line, qsizetype changed)
{
    if (piece.index <= 0 || changed < 0)
        return false;
    if (piece.shape == Shape::Paragraph)
        return true;
    if (piece.shape != Shape::List)
        return false;
    qsizetype marker = 0;
    while (marker < line.size() && marker < 3 && line[marker] == QLatin1Char(' '))
        ++marker;
    const int content = itemIndent(line.left(firstLineLength(line)), int(marker) + 1);
    return content >= 0 && changed >= content;
}

bool BlockCuts::paragraphGoesOn(QStringView rest, const Piece &piece)
{
    return piece.paragraphStart && ParagraphCuts::holds(rest, *piece.paragraphStart);
}
