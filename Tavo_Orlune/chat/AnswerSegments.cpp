#include "chat/AnswerSegments.h"

#include "chat/MarkdownDocument.h"

#include <QRegularExpression>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

struct AnswerSegments::Segment {
    qsizetype start = 0;
    QString source;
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
    if (!m_segments.empty()) {
        const qsizetype changedLine = lineStartBefore(markdown, changedAt);
        for (size_t i = m_segments.size(); i-- > 0;) {
            if (m_segments[i]->start < changedLine) {
                from = i;
                break;
            }
        }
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
            const QString tailText = tail.toString();
            std::vector<MarkdownDocument::TableCells> tables;
            const std::vector<MarkdownDocument::BlockLines> blocks = MarkdownDocument::topLevelBlocks(tailText, budget, &tables);
            const std::vector<qsizetype> lines = lineStarts(tail);
            // A paragraph whose last lines became a table's header is left without a place by the
            // parser; the table starts on the paragraph's first line, so such a block goes with the
            // block after it.
            std::vector<MarkdownDocument::BlockLines> placed;
            for (const auto &b : blocks)
                if (b.startLine >= 1 && b.endLine >= b.startLine)
                    placed.push_back(b);
            std::vector<qsizetype> cuts{0};
            std::vector<int> cutLines{1};
            for (size_t j = 1; j < placed.size(); ++j) {
                const auto &prev = placed[j - 1];
                const auto &b = placed[j];
                if (b.startLine > prev.endLine && size_t(b.startLine) <= lines.size()) {
                    cuts.push_back(lines[size_t(b.startLine) - 1]);
                    cutLines.push_back(b.startLine);
                }
            }
            if (!blocks.empty() || !tail.isEmpty()) {
                auto table = tables.cbegin();
                for (size_t c = 0; c < cuts.size(); ++c) {
                    const qsizetype end = c + 1 < cuts.size() ? cuts[c + 1] : tail.size();
                    auto s = std::make_unique<Segment>();
                    s->start = tailStart + cuts[c];
                    s->source = tail.mid(cuts[c], end - cuts[c]).toString();
                    s->definesReferences = mayDefineReferences(s->source);
                    s->mayUseReferences = s->source.contains(QLatin1Char(']'));
                    s->budget = budget;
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
    const auto same = [](const Segment &a, const Segment &b) { return a.source == b.source && a.budget == b.budget; };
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
        MarkdownDocument::build(s.document.get(), s.source, s.budget, before, after);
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
