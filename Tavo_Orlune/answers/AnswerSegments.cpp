#include "answers/AnswerSegments.h"

#include "answers/BlockCuts.h"
#include "answers/BlockGeometry.h"
#include "answers/EmojiShaping.h"
#include "answers/MarkdownDocument.h"
#include "answers/RunBreaks.h"

#include <QAbstractTextDocumentLayout>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <algorithm>
#include <cmath>
#include <optional>

using Piece = BlockCuts::Piece;
using Kind = MarkdownDocument::BlockLines::Kind;

namespace {
// The space below a paragraph, the most common last block: the guess for a segment not built.
constexpr int kGuessedSpacing = 8;

// What a table's own edges add where two of its pieces meet: each piece is a table of its own,
// whose border takes room above its first row and below its last, where the whole table has
// none between two rows. Measured once from pieces built as every table piece is.
int tablePieceSeam()
{
    static const int seam = [] {
        const auto rowsHigh = [](int rows) {
            QString text = QStringLiteral("| a |\n|---|\n");
            for (int r = 0; r < rows; ++r)
                text += QStringLiteral("| b |\n");
            QTextDocument doc;
            MarkdownDocument::build(&doc, text, MarkdownDocument::CellBudget, QString(), {true, true});
            doc.setTextWidth(400);
            return doc.size().height();
        };
        const qreal one = rowsHigh(1);
        return std::max(0, int(std::lround(2 * one - rowsHigh(2))));
    }();
    return seam;
}
}

struct AnswerSegments::Segment {
    qsizetype start = 0;
    QString source;
    Piece piece;
    // The reference definitions it holds, as the parser reads its text.
    std::vector<MarkdownDocument::ReferenceDefinition> definitions;
    // The table cells its first block had left for its tables (each top-level block has a budget
    // of its own, which the segments of a block cut into pieces share).
    qint64 budget = MarkdownDocument::CellBudget;
    bool mayUseReferences = false;                // holds a "]" that a reference link needs
    bool stale = false; // the answer's reference definitions changed since its document was built
    std::unique_ptr<QTextDocument> document;
    int width = -1; // the width the height was measured at; -1 never measured
    int height = 0;
    mutable int guessWidth = -1; // the guess from the text's length, at one width
    mutable int guess = 0;
    qreal extent = 0; // the width it was laid out to, a wide table's or code line's included
    // What its tables and code blocks need across (measured when first laid out); a piece of a table or
    // code block is laid out with what all the pieces of its block need together, which the
    // block's first piece holds (`shared`, its version one of the answer's geometryVersions).
    BlockGeometry own;
    bool ownKnown = false;
    BlockGeometry shared;
    bool sharedKnown = false;
    quint64 sharedVersion = 0;
    quint64 fittedVersion = 0; // the shared version it was given
    int fittedWidth = -1;      // the width its geometry was applied at; -1 never
    std::vector<int> scrolls;  // how far each of its tables and code blocks is scrolled sideways
    int blockScroll = 0;       // a block's first piece: how far the block's pieces are
    bool plain = false;        // a piece of the end shown as plain text: its text as written
};

namespace {

// What a segment's tables may take: its first block what the segments before it of that block
// left; a piece of a block in a list item or a quote is all part of that block.
MarkdownDocument::TableBudget tableBudget(const BlockCuts::Piece &piece, qint64 left)
{
    using Within = TableGuard::Within;
    const Within in = piece.options.quoteDepth > 0 ? Within::Quote : piece.options.listDepth > 0 ? Within::ListItem : Within::Blocks;
    return {MarkdownDocument::CellBudget, left, in};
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

// Where a piece of the plain end that starts at `at` ends: after the last line break in its
// second half, else after the last space there, else at its length (a run, which its drawing
// breaks), never inside a character. The rest of the text when that is shorter.
qsizetype plainPieceEnd(QStringView text, qsizetype at)
{
    constexpr qsizetype most = AnswerSegments::PlainPieceLength;
    if (text.size() - at <= most)
        return text.size();
    for (const QChar wanted : {QLatin1Char('\n'), QLatin1Char(' ')}) {
        for (qsizetype i = at + most; i > at + most / 2; --i) {
            if (text[i - 1] == wanted)
                return i;
        }
    }
    qsizetype end = at + most;
    while (end > at + 1 && (text[end].isLowSurrogate() || text[end].isMark()))
        --end;
    return end;
}

// A piece of the plain end: its lines as written in the body's style, long runs with the breaks
// that keep their layout cheap. Its last line break is the joint to the next piece.
void buildPlain(QTextDocument *document, QStringView text)
{
    document->clear();
    document->setDocumentMargin(0);
    document->setDefaultFont(MarkdownDocument::bodyFont());
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    QTextCursor cursor(document);
    QTextBlockFormat block;
    block.setLineHeight(3, QTextBlockFormat::LineDistanceHeight);
    QTextCharFormat format;
    format.setFont(MarkdownDocument::bodyFont());
    format.setForeground(MarkdownDocument::textColor());
    cursor.setBlockFormat(block);
    cursor.setBlockCharFormat(format);
    bool first = true;
    for (QStringView line : text.split(QLatin1Char('\n'))) {
        if (!first)
            cursor.insertBlock(block, format);
        first = false;
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        RunBreaks::insert(cursor, line.toString().replace(QChar(0), QChar::ReplacementCharacter), format);
    }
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
    m_plainPieces = 0;
    m_definers.clear();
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

QString AnswerSegments::joint(int i) const
{
    if (i <= 0 || i >= count())
        return QStringLiteral("\n");
    const Segment &s = *m_segments[size_t(i)];
    const Segment &before = *m_segments[size_t(i) - 1];
    // A plain piece goes on with the line the segment before ended in, if that did not end it.
    const bool laterPiece = s.piece.shape == BlockCuts::Shape::Paragraph && s.piece.index > 0;
    const bool sameLine = s.plain && !before.source.endsWith(QLatin1Char('\n'));
    if (!laterPiece && !sameLine)
        return QStringLiteral("\n");
    if (before.plain)
        return QString(); // its document holds its line's spaces
    qsizetype from = before.source.size();
    while (from > 0 && (before.source[from - 1] == QLatin1Char(' ') || before.source[from - 1] == QLatin1Char('\t')))
        --from;
    return before.source.mid(from);
}

struct AnswerSegments::Tail {
    size_t from = 0; // the first segment parsed again
    std::optional<BlockCuts::Rest> rest;
    std::vector<std::unique_ptr<Segment>> fresh;

    // The new segments of a parse of the tail (the text from `tailStart`, parsed after `headSize`
    // characters of its head), as it is cut; `left`: what each of its tables' blocks had left for
    // it, `restBudget` what the first piece of the block the tail goes on was left.
    void take(const BlockCuts::Cuts &cuts, QStringView tail, qsizetype tailStart, qsizetype headSize,
              const std::vector<qsizetype> &lines, const TableGuard::Left &left, qint64 restBudget)
    {
        fresh.clear();
        const auto inTail = [&](const BlockCuts::Cut &cut) {
            return std::max<qsizetype>(0, lines[size_t(cut.line) - 1] + cut.column - headSize);
        };
        const std::vector<BlockCuts::Cut> &c = cuts.cuts;
        for (size_t k = 0; k < c.size(); ++k) {
            const qsizetype at = inTail(c[k]);
            const qsizetype end = k + 1 < c.size() ? inTail(c[k + 1]) : tail.size();
            auto s = std::make_unique<Segment>();
            s->start = tailStart + at;
            s->source = tail.mid(at, end - at).toString();
            s->piece = c[k].piece;
            s->mayUseReferences = s->source.contains(QLatin1Char(']'));
            // Its tables are given what the block they are in had left where it starts (its own
            // text, or the text parsed from it, reads them as this parse did). A table's later
            // piece is built as part of the table its first piece let through: with the cells that
            // piece was left, however long the table grows.
            const size_t index = size_t(std::max(0, s->piece.index));
            s->budget = !s->piece.table() || index == 0 ? left.at(c[k].line) : index <= k ? fresh[k - index]->budget : restBudget;
            fresh.push_back(std::move(s));
        }
    }
};

int AnswerSegments::update(const QString &markdown, qsizetype unchanged, qsizetype plainFrom)
{
    // An end shown as plain text and parsed now is new to the segments: the text grew from there.
    const size_t plain = firstPlain();
    if (plainFrom < 0 && m_plainPieces > 0) {
        m_segments.resize(plain);
        m_plainPieces = 0;
    }
    const qsizetype changedAt = firstDifference(markdown, unchanged);
    m_firstChanged = count();
    if (changedAt == length() && markdown.size() == length() && (plainFrom < 0 || plainFrom == this->plainFrom()))
        return 0;
    if (plainFrom >= 0) {
        // The Markdown before the plain end is kept while it reads the same and ends where the
        // plain end starts; else it is taken again up to there, the plain end after it anew.
        plainFrom = std::min(plainFrom, markdown.size());
        const qsizetype markdownEnd = plain < m_segments.size() ? m_segments[plain]->start : length();
        int changed = 0;
        if (plainFrom == 0) {
            clear();
        } else if (markdownEnd != plainFrom || changedAt < plainFrom) {
            m_segments.resize(plain);
            m_plainPieces = 0;
            changed = update(markdown.left(plainFrom), unchanged);
        }
        return changed + updatePlainEnd(markdown, plainFrom, changedAt);
    }
    if (m_segments.empty() && markdown.isEmpty())
        return 0;
    Tail tail = reparsedFrom(markdown, changedAt);
    cutTail(markdown, tail);
    const int changed = replaceTail(tail);
    takeDefinitions(tail.from);
    return changed;
}

size_t AnswerSegments::firstPlain() const { return m_segments.size() - m_plainPieces; }

qsizetype AnswerSegments::plainFrom() const
{
    const size_t plain = firstPlain();
    return plain < m_segments.size() ? m_segments[plain]->start : -1;
}

qsizetype AnswerSegments::lastMarkdownStart() const
{
    const size_t plain = firstPlain();
    return plain > 0 ? m_segments[plain - 1]->start : 0;
}

int AnswerSegments::updatePlainEnd(const QString &text, qsizetype from, qsizetype changedAt)
{
    // The pieces before the last whose cut read only text before the change stay as they are; the
    // text is cut again from the first other one (the last, which grows), itself kept if it reads
    // the same.
    const size_t first = firstPlain();
    size_t keep = first;
    while (keep + 1 < m_segments.size() && m_segments[keep]->start + PlainPieceLength < changedAt)
        ++keep;
    std::unique_ptr<Segment> old;
    if (keep < m_segments.size()) {
        old = std::move(m_segments[keep]);
        from = old->start;
    }
    m_segments.resize(keep);
    m_plainPieces = keep - first;
    int added = 0;
    for (qsizetype at = from; at < text.size(); ++m_plainPieces) {
        const qsizetype end = plainPieceEnd(text, at);
        if (old && old->start == at && QStringView(old->source) == QStringView(text).mid(at, end - at)) {
            m_segments.push_back(std::move(old));
        } else {
            auto s = std::make_unique<Segment>();
            s->start = at;
            s->source = text.mid(at, end - at);
            s->plain = true;
            m_firstChanged = std::min(m_firstChanged, count());
            m_segments.push_back(std::move(s));
            ++added;
        }
        at = end;
    }
    if (old) // the text now ends before that piece
        m_firstChanged = std::min(m_firstChanged, count());
    return added;
}

qsizetype AnswerSegments::reparseStart(const QString &markdown, qsizetype unchanged) const
{
    if (const qsizetype plain = plainFrom(); plain >= 0)
        return plain;
    const qsizetype changedAt = firstDifference(markdown, unchanged);
    if (m_segments.empty())
        return 0;
    if (changedAt == length() && markdown.size() == length())
        return markdown.size();
    return m_segments[reparsedFrom(markdown, changedAt).from]->start;
}

AnswerSegments::Tail AnswerSegments::reparsedFrom(const QString &markdown, qsizetype changedAt) const
{
    // The segment that holds the line before the first changed line is parsed again, and all
    // after it: a segment that starts on an unchanged line was closed by that line.
    Tail tail;
    if (m_segments.empty())
        return tail;
    size_t &from = tail.from;
    const qsizetype changedLine = lineStartBefore(markdown, changedAt);
    for (size_t i = m_segments.size(); i-- > 0;) {
        if (m_segments[i]->start < changedLine) {
            from = i;
            break;
        }
    }
    // A later piece of a paragraph or a list that starts in the changed line, before the change,
    // may go on alone: its line's start reads as it did.
    for (size_t i = from + 1; i < m_segments.size() && m_segments[i]->start <= changedAt; ++i) {
        const Segment &s = *m_segments[i];
        if (BlockCuts::startsBeforeChange(s.piece, QStringView(markdown).mid(s.start), changedAt - s.start))
            from = i;
    }
    resumeTail(markdown, tail);
    return tail;
}

void AnswerSegments::resumeTail(const QString &markdown, Tail &tail) const
{
    size_t &from = tail.from;
    const QStringView text(markdown);
    // A later piece of a block is parsed from its own start, after its head, where BlockCuts lets
    // it: the block's lines before it read as they did (a paragraph's piece, while its start still
    // holds). Else the text is parsed from the nearest segment before that starts a block (or such
    // a later piece: a piece of a block in a list item is parsed with the list from the list's
    // piece before it).
    tail.rest.reset();
    for (;; --from) {
        const Segment &s = *m_segments[from];
        if (s.piece.index > 0) {
            const Segment &first = *m_segments[from - size_t(s.piece.index)];
            tail.rest = BlockCuts::resume(s.piece, first.piece, QStringView(first.source), text.mid(first.start, s.start - first.start),
                                          text.mid(std::min(s.start, text.size())), s.budget);
            if (tail.rest)
                break;
        } else if (s.piece.parsesAlone()) {
            break;
        }
        if (from == 0)
            break;
    }
}

void AnswerSegments::cutTail(const QString &markdown, Tail &tail)
{
    for (;;) {
        const size_t from = tail.from;
        const qsizetype tailStart = from < m_segments.size() ? m_segments[from]->start : 0;
        const QStringView rest = QStringView(markdown).mid(tailStart);
        // The tables of the block the tail starts in share its budget: the tail gets what the kept
        // segments of that block left; each later block has a budget of its own.
        const qint64 budget = from < m_segments.size() ? m_segments[from]->budget : MarkdownDocument::CellBudget;
        // Cuts are found in the parsed text: the head of a later piece, then the tail.
        const QString parsed = tail.rest ? tail.rest->parsed(rest) : rest.toString();
        const qsizetype headSize = tail.rest ? tail.rest->headSize() : 0;
        const bool tableAsText = tail.rest && tail.rest->piece.shape == BlockCuts::Shape::TableAsText;
        std::vector<MarkdownDocument::TableCells> tables;
        TableGuard::Left left;
        // (The rest of a table shown as text is read past any budget: it is past its limits whole.)
        const MarkdownDocument::TableBudget tableBudget(MarkdownDocument::CellBudget, tableAsText ? 0 : budget, TableGuard::Within::Blocks);
        const std::vector<MarkdownDocument::BlockLines> blocks = MarkdownDocument::topLevelBlocks(parsed, tableBudget, &tables, false, &left);
        m_parsed += parsed.size();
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
        BlockCuts::Context context;
        context.afterBlank = afterBlank;
        context.afterSegment = from > 0;
        context.rest = tail.rest ? &*tail.rest : nullptr;
        if (from < m_segments.size() && m_segments[from]->piece.index <= 0)
            context.startedAs = m_segments[from]->piece.shape;
        const BlockCuts::Cuts cuts = BlockCuts::cut(parsed, blocks, tables, context);
        switch (cuts.holds) {
        case BlockCuts::Holds::FromFirstPiece:
            // (From the piece before it when it parses with what is before it.)
            tail.from -= size_t(tail.rest->piece.index);
            resumeTail(markdown, tail);
            continue;
        case BlockCuts::Holds::FromEarlierPiece:
            while (tail.from > 0 && m_segments[tail.from]->start > tailStart + cuts.from)
                --tail.from;
            resumeTail(markdown, tail);
            continue;
        case BlockCuts::Holds::FromBlockBefore:
            --tail.from;
            tail.rest.reset();
            while (tail.from > 0 && (m_segments[tail.from]->piece.index > 0 || !m_segments[tail.from]->piece.parsesAlone()))
                --tail.from;
            continue;
        case BlockCuts::Holds::Yes:
            break;
        }
        tail.take(cuts, rest, tailStart, headSize, BlockCuts::lineStarts(parsed), left, budget);
        return;
    }
}

int AnswerSegments::replaceTail(Tail &tail)
{
    // Segments of the new tail that read as before keep their documents and heights: matched
    // from the front, then from the back (a change in the middle keeps what follows it), then where
    // they start (a block whose first piece changed keeps its later pieces).
    const size_t from = tail.from;
    std::vector<std::unique_ptr<Segment>> &fresh = tail.fresh;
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
    size_t back = 0;
    for (; back < fresh.size() - front && back < oldTail.size() - front; ++back) {
        std::unique_ptr<Segment> &n = fresh[fresh.size() - 1 - back];
        std::unique_ptr<Segment> &o = oldTail[oldTail.size() - 1 - back];
        if (!same(*n, *o))
            break;
        const qsizetype at = n->start;
        n = std::move(o);
        n->start = at;
        reused[fresh.size() - 1 - back] = true;
    }
    for (size_t n = front, o = front; n < fresh.size() - back && o < oldTail.size() - back;) {
        if (fresh[n]->start == oldTail[o]->start && same(*fresh[n], *oldTail[o])) {
            fresh[n] = std::move(oldTail[o]);
            reused[n] = true;
            ++n;
            ++o;
        } else if (fresh[n]->start <= oldTail[o]->start) {
            ++n;
        } else {
            ++o;
        }
    }
    m_firstChanged = int(from + front);
    int changed = 0;
    for (size_t j = 0; j < fresh.size(); ++j) {
        Segment &s = *fresh[j];
        if (!reused[j]) {
            ++changed;
            // Its definitions as the parser reads its own text: a line in code, in a table or
            // in a paragraph's middle defines nothing.
            if (MarkdownDocument::mayDefineReferences(s.source))
                s.definitions = MarkdownDocument::referenceDefinitions(s.piece.text(s.source), tableBudget(s.piece, s.budget));
        }
        m_segments.push_back(std::move(fresh[j]));
    }
    // The blocks the update reached take their geometry from all their pieces again when next laid
    // out (a table whose rows grow may need wider columns).
    for (size_t i = from; i < m_segments.size(); ++i)
        if (m_segments[i]->piece.index == 0)
            m_segments[i]->sharedKnown = false;
    for (const int at : {int(from) - 1, int(from)})
        if (const int first = blockOf(at); first >= 0)
            m_segments[size_t(first)]->sharedKnown = false;
    return changed;
}

void AnswerSegments::takeDefinitions(size_t from)
{
    // A reference definition is seen by links anywhere in the answer: when the definitions change,
    // the segments that may hold such links are built again when next shown. The segments that
    // define some are kept by index, so a streamed chunk never walks all segments.
    while (!m_definers.empty() && m_definers.back() >= from)
        m_definers.pop_back();
    for (size_t i = from; i < m_segments.size(); ++i)
        if (!m_segments[i]->definitions.empty())
            m_definers.push_back(i);
    std::vector<MarkdownDocument::ReferenceDefinition> all;
    for (const size_t i : m_definers)
        all.insert(all.end(), m_segments[i]->definitions.cbegin(), m_segments[i]->definitions.cend());
    // What the definitions resolve to decides the links, not the text around them: a chunk
    // streamed after the definitions, or text beside them, leaves the other segments alone.
    const QString definitions = MarkdownDocument::definitionLines(all);
    if (definitions == m_definitions)
        return;
    m_definitions = definitions;
    for (size_t i = 0; i < m_segments.size(); ++i) {
        Segment &s = *m_segments[i];
        if (s.document && s.mayUseReferences && !s.stale) {
            s.stale = true;
            m_firstChanged = std::min(m_firstChanged, int(i));
        }
    }
}

QTextDocument *AnswerSegments::built(int i)
{
    if (i < 0 || i >= count())
        return nullptr;
    Segment &s = *m_segments[size_t(i)];
    if (!s.document || s.stale) {
        if (!s.document) {
            s.document = std::make_unique<QTextDocument>();
            s.document->setUndoRedoEnabled(false);
            EmojiShaping::keep(s.document.get());
            s.width = -1;
        }
        s.stale = false;
        // Links read the reference definitions of the whole answer, written out again before
        // its own text: no segment's text is read around another's.
        if (s.plain)
            buildPlain(s.document.get(), s.source);
        else
            MarkdownDocument::build(s.document.get(), s.piece.text(s.source), tableBudget(s.piece, s.budget),
                                    s.mayUseReferences ? m_definitions : QString(), s.piece.options);
        s.ownKnown = false;
        s.fittedWidth = -1;
        // What its block needs together is taken again with it.
        if (const int first = geometryBlock(i); first >= 0)
            m_segments[size_t(first)]->sharedKnown = false;
    }
    return s.document.get();
}

QTextDocument *AnswerSegments::document(int i)
{
    QTextDocument *doc = built(i);
    // A document laid out before is handed out in its block's geometry as it stands now.
    if (doc && m_segments[size_t(i)]->width >= 0 && fit(i, m_segments[size_t(i)]->width))
        m_segments[size_t(i)]->width = -2; // laid out, not at this geometry: measured again when asked
    return doc;
}

int AnswerSegments::geometryBlock(int i) const
{
    if (i < 0 || i >= count() || m_segments[size_t(i)]->piece.index < 0)
        return -1;
    const int index = m_segments[size_t(i)]->piece.index;
    // A later piece tells what the block is: a table, or a code block after its opening fence.
    const int later = index > 0 ? i : i + 1;
    if (later >= count() || m_segments[size_t(later)]->piece.index <= 0)
        return -1;
    const BlockCuts::Shape shape = m_segments[size_t(later)]->piece.shape;
    return shape == BlockCuts::Shape::Code || shape == BlockCuts::Shape::Table || shape == BlockCuts::Shape::TableAsText ? i - index : -1;
}

const BlockGeometry &AnswerSegments::sharedGeometry(int first)
{
    Segment &f = *m_segments[size_t(first)];
    if (!f.sharedKnown) {
        // Every piece is measured: the columns are the whole block's, never its first rows' alone.
        BlockGeometry joined;
        for (int j = first; j < count() && (j == first || (m_segments[size_t(j)]->piece.index > 0 && blockOf(j) == first)); ++j) {
            joined.join(ownGeometry(j));
        }
        if (joined != f.shared || f.sharedVersion == 0) {
            f.shared = joined;
            f.sharedVersion = ++m_geometryVersions;
        }
        f.sharedKnown = true;
    }
    return f.shared;
}

bool AnswerSegments::fit(int i, int width)
{
    Segment &s = *m_segments[size_t(i)];
    if (const int first = geometryBlock(i); first >= 0) {
        const BlockGeometry &shared = sharedGeometry(first);
        const quint64 version = m_segments[size_t(first)]->sharedVersion;
        if (s.fittedVersion == version && s.fittedWidth == width)
            return false;
        s.fittedVersion = version;
        s.fittedWidth = width;
        return shared.apply(s.document.get(), width);
    }
    if (s.fittedWidth == width && s.fittedVersion == 0)
        return false;
    s.fittedVersion = 0;
    s.fittedWidth = width;
    return ownGeometry(i).apply(s.document.get(), width);
}

const BlockGeometry &AnswerSegments::ownGeometry(int i)
{
    Segment &s = *m_segments[size_t(i)];
    QTextDocument *doc = built(i);
    if (!s.ownKnown) {
        s.own = BlockGeometry::measure(doc);
        s.ownKnown = true;
    }
    return s.own;
}

int AnswerSegments::blockOf(int i) const
{
    if (i < 0 || i >= count())
        return -1;
    return i - std::max(0, m_segments[size_t(i)]->piece.index);
}

bool AnswerSegments::blockGoesOn(int i) const
{
    // (A list's next piece after a block in an item is a later piece too, of another block.)
    const int first = geometryBlock(i);
    return first >= 0 && i + 1 < count() && m_segments[size_t(i) + 1]->piece.index > 0 && blockOf(i + 1) == first;
}

qreal AnswerSegments::extent(int i) const
{
    return i >= 0 && i < count() && m_segments[size_t(i)]->width != -1 ? m_segments[size_t(i)]->extent : 0;
}

std::pair<int, int> AnswerSegments::scrollOwner(int i, int frame) const
{
    const int first = geometryBlock(i);
    if (first < 0 || frame < 0)
        return {i, frame};
    // A later piece begins with the rest of the block; the first piece ends with the block's start.
    if (first < i)
        return frame == 0 ? std::pair(first, -1) : std::pair(i, frame);
    const QTextDocument *doc = m_segments[size_t(i)]->document.get();
    int frames = 0;
    for (QTextFrame *child : doc ? doc->rootFrame()->childFrames() : QList<QTextFrame *>())
        frames += qobject_cast<QTextTable *>(child) ? 1 : 0;
    return frame == frames - 1 ? std::pair(i, -1) : std::pair(i, frame);
}

int AnswerSegments::scrollX(int i, int frame) const
{
    if (i < 0 || i >= count())
        return 0;
    const auto [owner, at] = scrollOwner(i, frame);
    const Segment &s = *m_segments[size_t(owner)];
    return at < 0 ? s.blockScroll : at < int(s.scrolls.size()) ? s.scrolls[size_t(at)] : 0;
}

void AnswerSegments::setScrollX(int i, int frame, int x)
{
    if (i < 0 || i >= count() || frame < 0)
        return;
    const auto [owner, at] = scrollOwner(i, frame);
    Segment &s = *m_segments[size_t(owner)];
    if (at < 0) {
        s.blockScroll = std::max(0, x);
        return;
    }
    if (at >= int(s.scrolls.size()))
        s.scrolls.resize(size_t(at) + 1, 0);
    s.scrolls[size_t(at)] = std::max(0, x);
}

bool AnswerSegments::isBuilt(int i) const
{
    return i >= 0 && i < count() && m_segments[size_t(i)]->document != nullptr && !m_segments[size_t(i)]->stale;
}

bool AnswerSegments::isMeasured(int i, int width) const
{
    if (!isBuilt(i) || m_segments[size_t(i)]->width != width)
        return false;
    // A piece whose block's geometry changed (or may have) since it was laid out is measured again.
    const int first = geometryBlock(i);
    if (first < 0)
        return true;
    const Segment &f = *m_segments[size_t(first)];
    return f.sharedKnown && m_segments[size_t(i)]->fittedVersion == f.sharedVersion;
}

int AnswerSegments::height(int i, int width)
{
    if (i < 0 || i >= count())
        return 0;
    if (isMeasured(i, width))
        return m_segments[size_t(i)]->height;
    QTextDocument *doc = built(i);
    Segment &s = *m_segments[size_t(i)];
    const bool refitted = fit(i, width);
    if (s.width == width && !refitted)
        return s.height; // its block's geometry was taken again and reads as before
    // At the same width the document lays out only what its new geometry changed.
    if (doc->textWidth() != width)
        doc->setTextWidth(width);
    s.height = int(std::ceil(doc->size().height()));
    s.extent = std::max<qreal>(width, doc->size().width());
    s.width = width;
    ++m_layouts;
    m_laidOutCharacters += s.source.size();
    m_laidOutTableCost += MarkdownDocument::tablesCost(doc);
    return s.height;
}

int AnswerSegments::spacingAfter(int i) const
{
    if (i < 0 || i + 1 >= count())
        return 0;
    // A list's later piece starts with an item, below the item before as in the whole list.
    const Piece &next = m_segments[size_t(i) + 1]->piece;
    if (next.index > 0 && next.shape != BlockCuts::Shape::List)
        return -hiddenAbove(i + 1);
    const QTextDocument *doc = m_segments[size_t(i)]->document.get();
    if (!doc)
        return kGuessedSpacing;
    return int(std::ceil(doc->lastBlock().blockFormat().bottomMargin()));
}

int AnswerSegments::hiddenAbove(int i) const
{
    if (i < 0 || i >= count())
        return 0;
    const Piece &piece = m_segments[size_t(i)]->piece;
    return piece.shape == BlockCuts::Shape::Table && piece.index > 0 ? tablePieceSeam() : 0;
}

int AnswerSegments::knownHeight(int i, int width) const
{
    if (i < 0 || i >= count())
        return 0;
    const Segment &s = *m_segments[size_t(i)];
    if (s.document && s.width != -1)
        return s.height;
    if (s.guessWidth != width) {
        s.guess = guessHeight(s.source, width);
        s.guessWidth = width;
    }
    return s.guess;
}
