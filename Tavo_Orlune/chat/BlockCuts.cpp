#include "chat/BlockCuts.h"

#include <algorithm>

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

// A fence of at least `length` of `c`, indented at most three spaces, with nothing after it.
bool closesFence(QStringView line, QChar c, qsizetype length)
{
    qsizetype i = 0;
    while (i < line.size() && i < 3 && line[i] == QLatin1Char(' '))
        ++i;
    qsizetype run = 0;
    while (i < line.size() && line[i] == c) {
        ++i;
        ++run;
    }
    while (i < line.size() && (line[i] == QLatin1Char(' ') || line[i] == QLatin1Char('\t')))
        ++i;
    return run >= length && i == line.size();
}

// An ordered list from 1 of up to a text list's items is numbered by its text list, which a
// piece could not go on: only a list that writes its numbers is cut.
bool cutsList(int start, qsizetype items)
{
    return !(start == 1 && items <= qsizetype(MarkdownBuilder::ListRun));
}

// How one shape of block is cut: the first line of each piece after the first, and what each
// piece is parsed after and closed with.
struct Plan {
    Shape shape = Shape::Whole;
    std::vector<int> at;
    QString head;
    QString foot; // every piece, the first too, is closed with it
    int firstNumber = -1;
};

// `continues`: the block is the rest of a block cut before (its first piece is elsewhere).
Plan plan(const BlockLines &b, const std::vector<TableGuard::Table> &tables, QStringView text, bool afterBlank,
          const std::vector<qsizetype> &lines, bool continues)
{
    using Kind = BlockLines::Kind;
    Plan p;
    // A cut needs a line that has begun: the piece after it is never empty.
    const auto begun = [&](int line) { return line >= 1 && size_t(line) <= lines.size() && lines[size_t(line) - 1] < text.size(); };
    // A table right under text lines (not after a blank line or at the text's start) may take
    // them in as it grows: it is not cut.
    const auto underText = [&] {
        return b.startLine == 1 ? !afterBlank : !lineText(text, lines, b.startLine - 1).trimmed().isEmpty();
    };
    switch (b.kind) {
    case Kind::FencedCode: {
        // Its pieces are parsed after its opening fence as written: the lines of each lose the
        // indentation the fence has, as the whole block's do.
        const QStringView open = lineText(text, lines, b.startLine);
        qsizetype indent = 0;
        while (indent < open.size() && indent < 3 && open[indent] == QLatin1Char(' '))
            ++indent;
        const QChar c = indent < open.size() ? open[indent] : QChar();
        qsizetype length = 0;
        while (indent + length < open.size() && open[indent + length] == c)
            ++length;
        if ((c != QLatin1Char('`') && c != QLatin1Char('~')) || length < 3)
            return p;
        // The closing fence stays with the last lines.
        const int last = b.endLine > b.startLine && closesFence(lineText(text, lines, b.endLine), c, length) ? b.endLine - 1 : b.endLine;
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
        const auto laidOut = std::find_if(tables.cbegin(), tables.cend(), [&](const auto &t) {
            return t.delimiterLine > b.startLine && t.delimiterLine <= b.endLine;
        });
        if (b.columns <= 0 || laidOut == tables.cend() || (!continues && underText()))
            return p;
        const int delimiter = laidOut->delimiterLine;
        const int rows = int(std::max<qint64>(1, BlockCuts::PieceTableCost / TableGuard::tableCost(1, b.columns)));
        for (int line = delimiter + 1 + rows; line <= b.endLine && begun(line); line += rows)
            p.at.push_back(line);
        p.shape = Shape::Table;
        p.head = BlockCuts::tableHead(lineText(text, lines, delimiter - 1), lineText(text, lines, delimiter));
        break;
    }
    case Kind::TableAsText: {
        // Its lines in a code block: each piece is its lines in a fence of its own. The rest of
        // such a table is parsed after its header and delimiter row (TableHeadLines), its own
        // lines after them.
        if (!continues && underText())
            return p;
        const qsizetype header = std::max<qsizetype>(1, lineText(text, lines, b.startLine).size());
        const int rows = int(std::clamp<qsizetype>(BlockCuts::PieceTextLength / header, BlockCuts::PieceMinLines, BlockCuts::PieceLines));
        const int first = b.startLine + (continues ? BlockCuts::TableHeadLines : 0);
        for (int line = first + rows; line <= b.endLine && begun(line); line += rows)
            p.at.push_back(line);
        p.shape = Shape::TableAsText;
        p.head = p.foot = QString::fromLatin1(TableGuard::Fence);
        break;
    }
    case Kind::List:
        // The rest of a list is cut as the whole list was (its numbers as written may start at 1).
        if (!continues && !cutsList(b.listStart, qsizetype(b.itemLines.size())))
            return p;
        for (size_t k = BlockCuts::PieceItems; k < b.itemLines.size() && begun(b.itemLines[k]); k += BlockCuts::PieceItems)
            p.at.push_back(b.itemLines[k]);
        p.shape = Shape::List;
        p.firstNumber = b.listStart;
        break;
    case Kind::Other:
        break;
    }
    return p;
}

// Cuts a long block alone in its segment (cuts.back()) into pieces.
void cutPieces(const BlockLines &b, const std::vector<TableGuard::Table> &tables, QStringView text, bool afterBlank,
               const std::vector<qsizetype> &lines, bool continues, std::vector<BlockCuts::Cut> &cuts)
{
    const Plan p = plan(b, tables, text, afterBlank, lines, continues);
    if (p.at.empty())
        return;
    const auto number = [&p](size_t k) { return p.firstNumber < 0 ? -1 : p.firstNumber + int(k) * BlockCuts::PieceItems; };
    cuts.back().piece = {p.shape, 0, p.foot.isEmpty() ? QString() : p.head, p.foot, {false, true, p.firstNumber}};
    for (size_t k = 0; k < p.at.size(); ++k)
        cuts.push_back({p.at[k], {p.shape, int(k) + 1, p.head, p.foot, {true, k + 1 < p.at.size(), number(k + 1)}}});
}

// The first block of a text parsed from a later piece of a code block or list is that block
// going on: its pieces (all of `cuts`) carry on the count and the numbers of the piece it was
// parsed from.
void resumePieces(const Piece &from, std::vector<BlockCuts::Cut> &cuts)
{
    for (size_t k = 0; k < cuts.size(); ++k) {
        Piece &p = cuts[k].piece;
        p.shape = from.shape;
        p.index = from.index + int(k);
        p.head = from.head;
        p.foot = from.foot;
        p.options.continuesAbove = true;
        p.options.continuesBelow = k + 1 < cuts.size();
        p.options.firstNumber = from.options.firstNumber < 0 ? -1 : from.options.firstNumber + int(k) * BlockCuts::PieceItems;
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

QString BlockCuts::Piece::text(const QString &source) const
{
    QString text = head.isEmpty() ? source : head + QLatin1Char('\n') + source;
    if (!foot.isEmpty()) {
        // Closed after its last line: the line breaks after it are not its text.
        while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
            text.chop(1);
        text += QLatin1Char('\n') + foot;
    }
    return text;
}

std::vector<qsizetype> BlockCuts::lineStarts(QStringView text)
{
    std::vector<qsizetype> starts{0};
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\r')) {
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                ++i;
            starts.push_back(i + 1);
        } else if (c == QLatin1Char('\n')) {
            starts.push_back(i + 1);
        }
    }
    return starts;
}

std::vector<BlockCuts::Cut> BlockCuts::cut(QStringView text, const std::vector<BlockLines> &blocks,
                                           const std::vector<TableGuard::Table> &tables, bool afterBlank,
                                           const std::optional<Piece> &resumed)
{
    const std::vector<qsizetype> lines = lineStarts(text);
    // A paragraph whose last lines became a table's header is left without a place by the
    // parser; the table starts on the paragraph's first line, so such a block goes with the
    // block after it.
    std::vector<BlockLines> placed;
    for (const auto &b : blocks)
        if (b.startLine >= 1 && b.endLine >= b.startLine)
            placed.push_back(b);
    std::vector<Cut> cuts{Cut()};
    for (size_t j = 0; j < placed.size(); ++j) {
        const auto &b = placed[j];
        if (j > 0 && b.startLine > placed[j - 1].endLine && size_t(b.startLine) <= lines.size())
            cuts.push_back({b.startLine, Piece()});
        // A long block alone in its segment is cut into pieces.
        const bool alone = (j == 0 || cuts.back().line == b.startLine) && (j + 1 == placed.size() || placed[j + 1].startLine > b.endLine);
        if (alone)
            cutPieces(b, tables, text, afterBlank, lines, j == 0 && resumed, cuts);
        if (j == 0 && resumed)
            resumePieces(*resumed, cuts);
    }
    if (placed.empty() && resumed)
        resumePieces(*resumed, cuts);
    return cuts;
}

bool BlockCuts::resumes(const Piece &from, const BlockLines &first)
{
    if (from.shape != Shape::List || first.kind != BlockLines::Kind::List || from.index <= 0)
        return true;
    const int start = from.options.firstNumber < 0 ? -1 : from.options.firstNumber - from.index * PieceItems;
    return cutsList(start, qsizetype(from.index) * PieceItems + qsizetype(first.itemLines.size()));
}
