#include "chat/AnswerSegments.h"

#include "chat/MarkdownDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QRegularExpression>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <algorithm>
#include <cmath>
#include <optional>

// A part of a long block (a code block's lines, a list's items) that is a segment of its own, so
// that a block that keeps growing costs the part that grows, not its whole length.
struct Piece {
    int index = -1; // its place among its block's pieces; -1 a whole block (or blocks)
    QString head;   // what it is parsed after (a code block's opening fence, a table's first two lines)
    QString foot;   // what closes it (the fence around a table shown as text): its text ends at its last line
    MarkdownDocument::PieceOptions options;
    // A table's (also one shown as text): parsed with the whole table, whose limits are the whole
    // table's; a laid-out table's later pieces take the columns of its first.
    bool table = false;
    bool operator==(const Piece &o) const
    {
        return index == o.index && head == o.head && foot == o.foot && options == o.options && table == o.table;
    }
};

struct AnswerSegments::Segment {
    qsizetype start = 0;
    QString source;
    Piece piece;
    bool definesReferences = false;
    qint64 budget = MarkdownDocument::CellBudget; // the table cells the segments before it left
    qint64 cells = 0;                             // the cells its own tables take
    bool mayUseReferences = false;                // holds a "]" that a reference link needs
    bool stale = false; // the answer's reference definitions changed since its document was built
    std::unique_ptr<QTextDocument> document;
    int width = -1; // the width the height was measured at; -1 never measured
    int height = 0;
    mutable int guessWidth = -1; // the guess from the text's length, at one width
    mutable int guess = 0;
};

namespace {

// A line that may define a link reference ("[name]: target"), also inside quotes and lists.
bool mayDefineReferences(const QString &text)
{
    if (!text.contains(QLatin1String("]:")))
        return false;
    // A label may run over line breaks.
    static const QRegularExpression re(QStringLiteral("^[ \\t>*+\\-0-9.)]*\\[[^\\]]+\\]:"),
                                       QRegularExpression::MultilineOption);
    return re.match(text).hasMatch();
}

// Where each line of the text starts; a line ends at "\r\n", "\r" or "\n", as the parser reads it.
std::vector<qsizetype> lineStarts(QStringView text)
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

// The start of the line that holds `at`: after the last line break before it.
qsizetype lineStartBefore(QStringView text, qsizetype at)
{
    qsizetype i = std::min(at, text.size());
    while (i > 0 && text[i - 1] != QLatin1Char('\n') && text[i - 1] != QLatin1Char('\r'))
        --i;
    // "\r|\n": the line feed ends the line the carriage return began to end.
    return i;
}


// Code lines and list items in one piece of a long block: a piece lays out in about a
// millisecond. (A list's pieces make text lists of their own, which draw as the whole list's.)
constexpr int kPieceLines = 32;
constexpr int kPieceItems = 32;
// A table's rows in one piece: about this much layout cost (MarkdownDocument::tableCost, at least
// a row). Its later pieces take the columns of its first (a table lays out all its cells whenever
// it changes, so one that grows is laid out in pieces).
constexpr qint64 kPieceTableCost = 64;
// A table shown as text: about this many characters of its lines in one piece (by its header's
// length, which does not change as it grows), from 4 lines to a code block's lines.
constexpr int kPieceTextLength = 2048;
constexpr int kPieceMinLines = 4;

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

// The lines inside a long block where its pieces start, with what each piece needs to be built
// alone. The block's own piece is pieces.back() on entry.
void cutPieces(const MarkdownDocument::BlockLines &b, const std::vector<MarkdownDocument::TableCells> &tables,
               QStringView tail, bool afterBlank, const std::vector<qsizetype> &lines, std::vector<qsizetype> &cuts,
               std::vector<int> &cutLines, std::vector<Piece> &pieces)
{
    using Kind = MarkdownDocument::BlockLines::Kind;
    std::vector<int> at; // the first line of each piece after the first
    QString head;
    QString foot; // every piece, the first too, is fenced alone
    int firstNumber = -1;
    // A cut needs a line that has begun: the piece after it is never empty.
    const auto begun = [&](int line) { return line >= 1 && size_t(line) <= lines.size() && lines[size_t(line) - 1] < tail.size(); };
    // A table right under text lines (not after a blank line or at the text's start) may take
    // them in as it grows: it is not cut.
    const auto underText = [&] {
        return b.startLine == 1 ? !afterBlank : !lineText(tail, lines, b.startLine - 1).trimmed().isEmpty();
    };
    if (b.kind == Kind::FencedCode) {
        const QStringView open = lineText(tail, lines, b.startLine);
        const QChar c = open.isEmpty() ? QChar() : open[0];
        qsizetype length = 0;
        while (length < open.size() && open[length] == c)
            ++length;
        if ((c != QLatin1Char('`') && c != QLatin1Char('~')) || length < 3)
            return;
        // The closing fence stays with the last lines.
        const int last = b.endLine > b.startLine && closesFence(lineText(tail, lines, b.endLine), c, length) ? b.endLine - 1 : b.endLine;
        for (int line = b.startLine + 1 + kPieceLines; line <= last && begun(line); line += kPieceLines)
            at.push_back(line);
        head = open.toString();
    } else if (b.kind == Kind::Table && b.columns > 0) {
        // A table laid out as one (within its budget) whose header is its first line.
        const int delimiter = b.startLine + 1;
        if (underText())
            return;
        const bool laidOut = std::any_of(tables.cbegin(), tables.cend(), [&](const auto &t) { return t.delimiterLine == delimiter; });
        if (!laidOut)
            return;
        const int rows = int(std::max<qint64>(1, kPieceTableCost / MarkdownDocument::tableCost(1, b.columns)));
        for (int line = delimiter + 1 + rows; line <= b.endLine && begun(line); line += rows)
            at.push_back(line);
        head = lineText(tail, lines, b.startLine).toString() + QLatin1Char('\n') + lineText(tail, lines, delimiter).toString();
    } else if (b.kind == Kind::TableAsText) {
        // Its lines in a code block: each piece is its lines in a fence of its own.
        if (underText())
            return;
        const qsizetype header = std::max<qsizetype>(1, lineText(tail, lines, b.startLine).size());
        const int rows = int(std::clamp<qsizetype>(kPieceTextLength / header, kPieceMinLines, kPieceLines));
        for (int line = b.startLine + rows; line <= b.endLine && begun(line); line += rows)
            at.push_back(line);
        head = foot = QString::fromLatin1(MarkdownDocument::TableTextFence);
    } else if (b.kind == Kind::List) {
        // An ordered list from 1 of up to 64 items is numbered by its text list, which a piece
        // could not go on: only a list that writes its numbers is cut.
        if (b.listStart == 1 && b.itemLines.size() <= size_t(MarkdownDocument::ListRun))
            return;
        for (size_t k = kPieceItems; k < b.itemLines.size() && begun(b.itemLines[k]); k += kPieceItems)
            at.push_back(b.itemLines[k]);
        firstNumber = b.listStart;
    }
    if (at.empty())
        return;
    const bool table = b.kind == Kind::Table || b.kind == Kind::TableAsText;
    pieces.back() = {0, foot.isEmpty() ? QString() : head, foot, {false, true, firstNumber}, table};
    for (size_t k = 0; k < at.size(); ++k) {
        cuts.push_back(lines[size_t(at[k]) - 1]);
        cutLines.push_back(at[k]);
        pieces.push_back({int(k) + 1, head, foot,
                          {true, k + 1 < at.size(), firstNumber < 0 ? -1 : firstNumber + int(k + 1) * kPieceItems}, table});
    }
}

// The first block of a text parsed from a later piece of a code block or list is that block
// going on: its pieces (all of `pieces`) carry on the count and the numbers of the piece it was
// parsed from.
void resumePieces(const Piece &from, std::vector<Piece> &pieces)
{
    for (size_t k = 0; k < pieces.size(); ++k) {
        Piece &p = pieces[k];
        p.index = from.index + int(k);
        p.head = from.head;
        p.foot = from.foot;
        p.table = false;
        p.options.continuesAbove = true;
        p.options.continuesBelow = k + 1 < pieces.size();
        p.options.firstNumber = from.options.firstNumber < 0 ? -1 : from.options.firstNumber + int(k) * kPieceItems;
    }
}

// The table a piece of a long table holds.
QTextTable *pieceTable(QTextDocument *document)
{
    if (!document)
        return nullptr;
    for (QTextFrame *frame : document->rootFrame()->childFrames()) {
        auto *table = qobject_cast<QTextTable *>(frame);
        if (table && !table->format().hasProperty(MarkdownDocument::CodeBlockProperty))
            return table;
    }
    return nullptr;
}

// Gives the table of `piece` the column widths the table of `first` was laid out with (the
// first is laid out). Cells are as wide as their column: a fixed width takes its padding in.
void takeColumns(QTextDocument *piece, QTextDocument *first)
{
    QTextTable *to = pieceTable(piece);
    QTextTable *from = pieceTable(first);
    if (!to || !from || to->columns() != from->columns() || from->rows() == 0)
        return;
    QAbstractTextDocumentLayout *layout = first->documentLayout();
    QList<QTextLength> widths;
    for (int c = 0; c < from->columns(); ++c) {
        const QTextTableCell cell = from->cellAt(0, c);
        const QTextTableCellFormat format = cell.format().toTableCellFormat();
        const qreal padding = from->format().cellPadding();
        const qreal left = format.hasProperty(QTextFormat::TableCellLeftPadding) ? format.leftPadding() : padding;
        const qreal right = format.hasProperty(QTextFormat::TableCellRightPadding) ? format.rightPadding() : padding;
        widths << QTextLength(QTextLength::FixedLength, layout->blockBoundingRect(cell.firstCursorPosition().block()).width() + left + right);
    }
    QTextTableFormat format = to->format();
    if (format.columnWidthConstraints() == widths)
        return;
    format.setColumnWidthConstraints(widths);
    to->setFormat(format);
}

int guessHeight(const QString &source, int width)
{
    // About 7 px per character and 18 px per line at the body size; blank lines are block gaps.
    const int perLine = std::max(10, width / 7);
    int lines = 0;
    qsizetype lineLength = 0;
    for (const QChar c : source) {
        if (c == QLatin1Char('\n')) {
            lines += lineLength > 0 ? int(lineLength / perLine) + 1 : 0;
            lineLength = 0;
        } else {
            ++lineLength;
        }
    }
    lines += lineLength > 0 ? int(lineLength / perLine) + 1 : 0;
    return std::max(1, lines) * 18 + 8;
}

}

AnswerSegments::AnswerSegments() = default;
AnswerSegments::~AnswerSegments() = default;

void AnswerSegments::clear()
{
    m_segments.clear();
    m_definers.clear();
    m_definerSources.clear();
    m_definitions.clear();
    m_firstChanged = 0;
}

qsizetype AnswerSegments::length() const
{
    return m_segments.empty() ? 0 : m_segments.back()->start + m_segments.back()->source.size();
}

qsizetype AnswerSegments::firstDifference(const QString &markdown, qsizetype unchanged) const
{
    // Segments that end inside the part known to be unchanged are not compared.
    unchanged = std::clamp<qsizetype>(unchanged, 0, std::min(length(), markdown.size()));
    const auto from = std::upper_bound(m_segments.begin(), m_segments.end(), unchanged,
                                       [](qsizetype at, const auto &s) { return at < s->start + s->source.size(); });
    for (auto it = from; it != m_segments.end(); ++it) {
        const auto &s = *it;
        const QStringView had(s->source);
        const QStringView now = QStringView(markdown).mid(std::min(s->start, markdown.size()), had.size());
        if (now == had)
            continue; // one fast comparison per segment
        const auto [a, b] = std::mismatch(had.begin(), had.begin() + now.size(), now.begin());
        return s->start + qsizetype(a - had.begin());
    }
    return length();
}

QString AnswerSegments::source(int i) const { return i >= 0 && i < count() ? m_segments[size_t(i)]->source : QString(); }

qsizetype AnswerSegments::start(int i) const { return i >= 0 && i < count() ? m_segments[size_t(i)]->start : 0; }

int AnswerSegments::update(const QString &markdown, qsizetype unchanged)
{
    const qsizetype changedAt = firstDifference(markdown, unchanged);
    m_firstChanged = count();
    if (changedAt == length() && markdown.size() == length())
        return 0;
    if (m_segments.empty() && markdown.isEmpty())
        return 0;

    // The segment that holds the line before the first changed line is parsed again, and all
    // after it: a segment that starts on an unchanged line was closed by that line.
    size_t from = 0;
    std::optional<Piece> resumed;
    if (!m_segments.empty()) {
        const qsizetype changedLine = lineStartBefore(markdown, changedAt);
        for (size_t i = m_segments.size(); i-- > 0;) {
            if (m_segments[i]->start < changedLine) {
                from = i;
                break;
            }
        }
        // A later piece of a code block or list is parsed from its own start, after its head:
        // the block's lines before it read as they did. A table's piece is parsed with the whole
        // table (the table's limits are the whole table's), only its pieces that read differently
        // are built again.
        const Piece &piece = m_segments[from]->piece;
        if (piece.index > 0 && !piece.table)
            resumed = piece;
        while (!resumed && from > 0 && m_segments[from]->piece.index > 0)
            --from;
    }
    std::vector<std::unique_ptr<Segment>> fresh;
    // Text before the tail's first block (reference definitions draw none) belongs to the segment
    // before it, as a fresh parse of the whole text places it: the tail then starts there.
    for (bool again = true; again;) {
        again = false;
        fresh.clear();
        const qsizetype tailStart = from < m_segments.size() ? m_segments[from]->start : 0;
        const QStringView tail = QStringView(markdown).mid(tailStart);
        // The answer's tables share one budget of cells: the tail gets what the kept segments left.
        qint64 budget = from < m_segments.size() ? m_segments[from]->budget : MarkdownDocument::CellBudget;

        {
            // Cuts are found in the parsed text: the head of a resumed piece, then the tail.
            const QString head = resumed && !resumed->head.isEmpty() ? resumed->head + QLatin1Char('\n') : QString();
            const QString tailText = head + tail.toString();
            const QStringView parsed(tailText);
            const auto inTail = [&head](qsizetype at) { return std::max<qsizetype>(0, at - head.size()); };
            std::vector<MarkdownDocument::TableCells> tables;
            const std::vector<MarkdownDocument::BlockLines> blocks = MarkdownDocument::topLevelBlocks(tailText, budget, &tables);
            const std::vector<qsizetype> lines = lineStarts(parsed);
            // Whether the line before the tail is blank (or there is none).
            bool afterBlank = tailStart == 0;
            if (!afterBlank) {
                qsizetype end = tailStart;
                if (end > 0 && markdown[end - 1] == QLatin1Char('\n'))
                    --end;
                if (end > 0 && markdown[end - 1] == QLatin1Char('\r'))
                    --end;
                const qsizetype start = lineStartBefore(markdown, end);
                afterBlank = QStringView(markdown).mid(start, end - start).trimmed().isEmpty();
            }
            m_parsed += tailText.size();
            // A paragraph whose last lines became a table's header is left without a place by the
            // parser; the table starts on the paragraph's first line, so such a block goes with the
            // block after it.
            std::vector<MarkdownDocument::BlockLines> placed;
            for (const auto &b : blocks)
                if (b.startLine >= 1 && b.endLine >= b.startLine)
                    placed.push_back(b);
            std::vector<qsizetype> cuts{0};
            std::vector<int> cutLines{1};
            std::vector<Piece> pieces{Piece()};
            for (size_t j = 0; j < placed.size(); ++j) {
                const auto &b = placed[j];
                if (j > 0 && b.startLine > placed[j - 1].endLine && size_t(b.startLine) <= lines.size()) {
                    cuts.push_back(lines[size_t(b.startLine) - 1]);
                    cutLines.push_back(b.startLine);
                    pieces.emplace_back();
                }
                // A long block alone in its segment is cut into pieces.
                const bool alone = (j == 0 || cutLines.back() == b.startLine)
                    && (j + 1 == placed.size() || placed[j + 1].startLine > b.endLine);
                if (alone)
                    cutPieces(b, tables, parsed, afterBlank, lines, cuts, cutLines, pieces);
                if (j == 0 && resumed)
                    resumePieces(*resumed, pieces);
            }
            if (placed.empty() && resumed)
                resumePieces(*resumed, pieces);
            if (!blocks.empty() || !tail.isEmpty()) {
                auto table = tables.cbegin();
                qint64 tableBudget = budget; // what a long table's first piece was left
                for (size_t c = 0; c < cuts.size(); ++c) {
                    const qsizetype at = inTail(cuts[c]);
                    const qsizetype end = c + 1 < cuts.size() ? inTail(cuts[c + 1]) : tail.size();
                    auto s = std::make_unique<Segment>();
                    s->start = tailStart + at;
                    s->source = tail.mid(at, end - at).toString();
                    s->piece = pieces[c];
                    s->definesReferences = mayDefineReferences(s->source);
                    s->mayUseReferences = s->source.contains(QLatin1Char(']'));
                    // A table's later piece is built as part of the table its first piece let
                    // through: with the cells that piece was left, however long the table grows.
                    if (s->piece.table && s->piece.index == 0)
                        tableBudget = budget;
                    s->budget = s->piece.table && s->piece.index > 0 ? tableBudget : budget;
                    for (; table != tables.cend() && (c + 1 == cuts.size() || table->delimiterLine < cutLines[c + 1]); ++table)
                        s->cells += table->cells;
                    budget -= s->cells;
                    fresh.push_back(std::move(s));
                }
            }
            if (blocks.empty() && tail.trimmed().isEmpty())
                fresh.clear(); // nothing to show after the kept segments
            if (from > 0 && !tail.trimmed().isEmpty() && (placed.empty() || placed.front().startLine > 1)) {
                --from;
                resumed.reset();
                while (from > 0 && m_segments[from]->piece.index > 0)
                    --from;
                again = true;
            }
        }
    }

    // Segments of the new tail that read as before keep their documents and heights: matched
    // from the front, then from the back (a change in the middle keeps what follows it).
    std::vector<std::unique_ptr<Segment>> oldTail;
    for (size_t i = from; i < m_segments.size(); ++i)
        oldTail.push_back(std::move(m_segments[i]));
    m_segments.resize(from);
    std::vector<bool> reused(fresh.size(), false);
    size_t front = 0;
    // A segment's document depends on its text and on the cells left to its tables.
    const auto same = [](const Segment &a, const Segment &b) {
        return a.source == b.source && a.budget == b.budget && a.piece == b.piece;
    };
    while (front < fresh.size() && front < oldTail.size() && same(*fresh[front], *oldTail[front])) {
        const qsizetype at = fresh[front]->start;
        fresh[front] = std::move(oldTail[front]);
        fresh[front]->start = at;
        reused[front] = true;
        ++front;
    }
    for (size_t back = 1; back <= fresh.size() - front && back <= oldTail.size() - front; ++back) {
        std::unique_ptr<Segment> &n = fresh[fresh.size() - back];
        std::unique_ptr<Segment> &o = oldTail[oldTail.size() - back];
        if (!same(*n, *o))
            break;
        const qsizetype at = n->start;
        n = std::move(o);
        n->start = at;
        reused[fresh.size() - back] = true;
    }
    m_firstChanged = int(from + front);
    int changed = 0;
    for (size_t j = 0; j < fresh.size(); ++j) {
        changed += reused[j] ? 0 : 1;
        m_segments.push_back(std::move(fresh[j]));
    }

    // A reference definition is seen by links anywhere in the answer: when the definitions change,
    // the segments that may hold such links are built again when next shown. The segments that
    // define some are kept by index, so a streamed chunk never walks all segments.
    while (!m_definers.empty() && m_definers.back() >= from)
        m_definers.pop_back();
    for (size_t i = from; i < m_segments.size(); ++i)
        if (m_segments[i]->definesReferences)
            m_definers.push_back(i);
    QStringList sources;
    for (const size_t i : m_definers)
        sources << m_segments[i]->source;
    if (sources == m_definerSources)
        return changed;
    m_definerSources = sources;
    // What the definitions resolve to decides the links, not the text around them: a chunk
    // streamed after the definitions, or text beside them, leaves the other segments alone.
    const QStringList definitions = MarkdownDocument::referenceDefinitions(sources.join(QLatin1String("\n\n")));
    if (definitions != m_definitions) {
        m_definitions = definitions;
        for (size_t i = 0; i < m_segments.size(); ++i) {
            Segment &s = *m_segments[i];
            if (s.document && s.mayUseReferences && !s.stale) {
                s.stale = true;
                m_firstChanged = std::min(m_firstChanged, int(i));
            }
        }
    }
    return changed;
}

QTextDocument *AnswerSegments::document(int i)
{
    if (i < 0 || i >= count())
        return nullptr;
    Segment &s = *m_segments[size_t(i)];
    if (!s.document || s.stale) {
        if (!s.document) {
            s.document = std::make_unique<QTextDocument>();
            s.document->setUndoRedoEnabled(false);
            s.width = -1;
        }
        s.stale = false;
        // Links read the reference definitions of the whole answer: the segments that define
        // some are read around this one, in their order, and drawn no part of it.
        QString before;
        QString after;
        if (s.mayUseReferences) {
            for (const size_t j : m_definers) {
                if (j != size_t(i))
                    (j < size_t(i) ? before : after) += m_segments[j]->source + QLatin1String("\n\n");
            }
        }
        QString text = s.piece.head.isEmpty() ? s.source : s.piece.head + QLatin1Char('\n') + s.source;
        if (!s.piece.foot.isEmpty()) {
            // Closed after its last line: the line breaks after it are not its text.
            while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
                text.chop(1);
            text += QLatin1Char('\n') + s.piece.foot;
        }
        MarkdownDocument::build(s.document.get(), text, s.budget, before, after, s.piece.options);
    }
    return s.document.get();
}

bool AnswerSegments::isBuilt(int i) const
{
    return i >= 0 && i < count() && m_segments[size_t(i)]->document != nullptr && !m_segments[size_t(i)]->stale;
}

bool AnswerSegments::isMeasured(int i, int width) const
{
    return isBuilt(i) && m_segments[size_t(i)]->width == width;
}

int AnswerSegments::height(int i, int width)
{
    if (i < 0 || i >= count())
        return 0;
    if (isMeasured(i, width))
        return m_segments[size_t(i)]->height;
    QTextDocument *doc = document(i);
    Segment &s = *m_segments[size_t(i)];
    if (s.piece.table && s.piece.index > 0) {
        // A table's later piece takes the columns of its first, as laid out at this width.
        const int first = i - s.piece.index;
        height(first, width);
        takeColumns(doc, m_segments[size_t(first)]->document.get());
    }
    doc->setTextWidth(width);
    s.height = int(std::ceil(doc->size().height()));
    s.width = width;
    ++m_layouts;
    m_laidOutCharacters += s.source.size();
    m_laidOutTableCost += MarkdownDocument::tablesCost(doc);
    return s.height;
}

int AnswerSegments::knownHeight(int i, int width) const
{
    if (i < 0 || i >= count())
        return 0;
    const Segment &s = *m_segments[size_t(i)];
    if (s.document && s.width >= 0)
        return s.height;
    if (s.guessWidth != width) {
        s.guess = guessHeight(s.source, width);
        s.guessWidth = width;
    }
    return s.guess;
}
