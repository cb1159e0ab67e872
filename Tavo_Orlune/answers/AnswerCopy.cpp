#include "answers/AnswerCopy.h"

#include "answers/CopyLines.h"

#include "answers/MarkdownLines.h"
#include "answers/MarkdownParser.h"
#include "answers/TableGuard.h"
#include "answers/TextProcessingService.h"

#include <cmark-gfm.h>

#include <QList>
#include <QUrl>

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

namespace {

using MarkdownParser::literal;
using Runs = CopyLines::Runs;

using Marks = CopyLines::Marks;

// The lines of a text as the parser counts them: a line ends at "\r\n", "\r" or "\n".
template <typename Text>
QList<Text> splitLines(Text text)
{
    QList<Text> out;
    for (qsizetype at = 0;;) {
        const qsizetype end = MarkdownLines::lineEnd(text, at);
        out.append(text.sliced(at, end - at));
        if (end >= text.size())
            return out;
        at = MarkdownLines::nextLineStart(text, end);
    }
}

// The part of a line from `from`, `n` bytes long at most (-1: to its end), within its bounds.
QByteArrayView part(QByteArrayView line, qsizetype from, qsizetype n = -1)
{
    from = std::clamp<qsizetype>(from, 0, line.size());
    return line.sliced(from, n < 0 ? line.size() - from : std::min(n, line.size() - from));
}

// The text under an inline node, as letters.
QString textOf(cmark_node *node)
{
    QString s;
    const MarkdownParser::Walk it(cmark_iter_new(node));
    for (cmark_event_type ev; (ev = cmark_iter_next(it.get())) != CMARK_EVENT_DONE;) {
        cmark_node *n = cmark_iter_get_node(it.get());
        if (ev != CMARK_EVENT_ENTER)
            continue;
        const cmark_node_type type = cmark_node_get_type(n);
        if (type == CMARK_NODE_TEXT || type == CMARK_NODE_CODE)
            s += literal(n);
        else if (type == CMARK_NODE_SOFTBREAK || type == CMARK_NODE_LINEBREAK)
            s += QLatin1Char(' ');
    }
    return s;
}

// The inline content of a block (a paragraph, a heading, a table cell) as runs, one list per
// line: the parser's soft and hard line breaks end a line. Emphasis, strikethrough and links
// leave their marks out, code spans their backticks; raw HTML is left out, as the view leaves it.
QList<Runs> inlineLines(cmark_node *block, const Marks &blockMarks)
{
    QList<Runs> lines(1);
    // The marks of the inline containers the walk is in, each with the node that opened it.
    std::vector<std::pair<cmark_node *, Marks>> open{{block, blockMarks}};
    const MarkdownParser::Walk it(cmark_iter_new(block));
    for (cmark_event_type ev; (ev = cmark_iter_next(it.get())) != CMARK_EVENT_DONE;) {
        cmark_node *n = cmark_iter_get_node(it.get());
        if (n == block)
            continue;
        if (ev == CMARK_EVENT_EXIT) {
            if (open.size() > 1 && open.back().first == n)
                open.pop_back();
            continue;
        }
        if (ev != CMARK_EVENT_ENTER)
            continue;
        Marks m = open.back().second;
        switch (cmark_node_get_type(n)) {
        case CMARK_NODE_TEXT:
            CopyLines::add(lines.last(), CopyLines::run(literal(n), m));
            continue;
        case CMARK_NODE_HTML_INLINE:
            continue; // the view never shows raw HTML
        case CMARK_NODE_CODE:
            m.codeSpan = true;
            CopyLines::add(lines.last(), CopyLines::run(literal(n), m));
            continue;
        case CMARK_NODE_SOFTBREAK:
        case CMARK_NODE_LINEBREAK:
            lines.append(Runs());
            continue;
        case CMARK_NODE_STRONG:
            m.strong = true;
            break;
        case CMARK_NODE_EMPH:
            m.emphasis = true;
            break;
        case CMARK_NODE_LINK: {
            const char *target = cmark_node_get_url(n);
            const QString url = target ? QString::fromUtf8(target) : QString();
            const QUrl parsed(url, QUrl::StrictMode);
            m.link = parsed.isValid() ? parsed : QUrl();
            const QString address = CopyLines::linkedAddress(textOf(n), url);
            if (!address.isEmpty()) {
                CopyLines::add(lines.last(), CopyLines::run(address, m));
                cmark_iter_reset(it.get(), n, CMARK_EVENT_EXIT);
                continue;
            }
            break;
        }
        default:
            // An image stands as its alternative text; strikethrough as its text.
            break;
        }
        open.emplace_back(n, m);
    }
    return lines;
}

// A line of the view's text, as the copy writes it.
struct CopyLine {
    enum class Kind { Unread, Dropped, Written };
    Kind kind = Kind::Unread; // Unread: no block holds it (a blank line, a reference definition)
    bool code = false;        // a code block's line, kept as it is
    Runs runs;
};

// A line's quote marks (each ">" with one blank after it) taken out of the marks before its
// content; list markers and indentation stay.
QString withoutQuoteMarks(QByteArrayView marks)
{
    QString out;
    for (qsizetype i = 0; i < marks.size(); ++i) {
        if (marks[i] == '>') {
            if (i + 1 < marks.size() && (marks[i + 1] == ' ' || marks[i + 1] == '\t'))
                ++i;
            continue;
        }
        out += QLatin1Char(marks[i]);
    }
    return out;
}

// List markers as the view draws them: a bullet's "*" or "+" as "-", an ordered item's ")" as ".",
// a task's "X" as "x".
QString asDrawn(QString marks)
{
    for (qsizetype i = 0; i < marks.size(); ++i) {
        const QChar c = marks[i];
        if (c == QLatin1Char('*') || c == QLatin1Char('+'))
            marks[i] = QLatin1Char('-');
        else if (c == QLatin1Char(')') && i > 0 && marks[i - 1].isDigit())
            marks[i] = QLatin1Char('.');
        else if (c == QLatin1Char('X'))
            marks[i] = QLatin1Char('x');
    }
    return marks;
}

// How long the run of container marks (blanks and quote marks) at a line's start is.
qsizetype leadingMarks(QByteArrayView line)
{
    qsizetype i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '>'))
        ++i;
    return i;
}

// The view's text read through its parse: what each of its lines holds in the copy.
class Reading {
public:
    explicit Reading(const QString &viewText)
        : m_guard(viewText), m_viewLines(splitLines(QStringView(viewText))), m_lines(size_t(m_viewLines.size()))
    {
        m_guardLines = splitLines(QByteArrayView(m_guard.text()));
        const MarkdownParser::Tree root = MarkdownParser::parse(m_guard.text());
        if (!root)
            return;
        std::vector<std::pair<int, int>> items; // a list item's first line and column
        const MarkdownParser::Walk it(cmark_iter_new(root.get()));
        for (cmark_event_type ev; (ev = cmark_iter_next(it.get())) != CMARK_EVENT_DONE;) {
            if (ev != CMARK_EVENT_ENTER)
                continue;
            cmark_node *n = cmark_iter_get_node(it.get());
            switch (cmark_node_get_type(n)) {
            case CMARK_NODE_PARAGRAPH:
                prose(n, Marks());
                cmark_iter_reset(it.get(), n, CMARK_EVENT_EXIT);
                continue;
            case CMARK_NODE_HEADING: {
                Marks heading;
                heading.heading = std::max(1, cmark_node_get_heading_level(n));
                prose(n, heading);
                cmark_iter_reset(it.get(), n, CMARK_EVENT_EXIT);
                continue;
            }
            case CMARK_NODE_CODE_BLOCK:
                codeLines(n);
                continue;
            case CMARK_NODE_HTML_BLOCK:
                // The view shows none of it (a comment, a script, a hidden element): neither does
                // the copy, whose user may paste it where it runs.
                dropHtml(n);
                continue;
            case CMARK_NODE_THEMATIC_BREAK: {
                const int line = cmark_node_get_start_line(n);
                Runs runs;
                // (Drawn as a rule, whichever marks make it.)
                CopyLines::add(runs, AttributedText::baseRun(prefix(line, cmark_node_get_start_column(n)) + QStringLiteral("---")));
                write(line, std::move(runs), false);
                continue;
            }
            default:
                break;
            }
            if (MarkdownParser::isType(n, "table")) {
                table(n);
                cmark_iter_reset(it.get(), n, CMARK_EVENT_EXIT);
            } else if (cmark_node_parent(n) && cmark_node_get_type(cmark_node_parent(n)) == CMARK_NODE_LIST) {
                items.emplace_back(cmark_node_get_start_line(n), cmark_node_get_start_column(n));
            }
        }
        // An item whose first line holds none of its text (it opens with a fence, or is empty)
        // keeps its marker there.
        for (const auto &[line, column] : items) {
            const qsizetype v = viewLineOf(line);
            if (v < 0 || m_lines[size_t(v)].kind == CopyLine::Kind::Written)
                continue;
            const QByteArrayView text = guardLine(line);
            const qsizetype at = std::clamp<qsizetype>(column - 1, 0, text.size());
            const MarkdownLines::ListMarker marker = MarkdownLines::listMarkerAt(text, at);
            Runs runs;
            CopyLines::add(runs, AttributedText::baseRun(prefix(line, column) + asDrawn(QString::fromUtf8(part(text, at, marker.width)))));
            write(line, std::move(runs), false);
        }
    }

    qsizetype lineCount() const { return m_viewLines.size(); }
    const QList<QStringView> &viewLines() const { return m_viewLines; }
    const CopyLine &line(qsizetype i) const { return m_lines[size_t(i)]; }

private:
    QByteArrayView guardLine(int line) const
    {
        return line >= 1 && line <= m_guardLines.size() ? m_guardLines[line - 1] : QByteArrayView();
    }

    // The view's line (0-based) that a line of the parsed text (1-based) stands for, or -1.
    qsizetype viewLineOf(int line) const
    {
        const int v = m_guard.originalLine(line) - 1;
        return v >= 0 && v < m_viewLines.size() ? v : -1;
    }

    void write(int line, Runs runs, bool code)
    {
        const qsizetype v = viewLineOf(line);
        if (v >= 0)
            m_lines[size_t(v)] = CopyLine{CopyLine::Kind::Written, code, std::move(runs)};
    }

    void drop(int line)
    {
        const qsizetype v = viewLineOf(line);
        if (v >= 0 && m_lines[size_t(v)].kind == CopyLine::Kind::Unread)
            m_lines[size_t(v)].kind = CopyLine::Kind::Dropped;
    }

    // The lines of a block that hold none of its text (fences, a heading's underline, a table's
    // delimiter row) go from the copy.
    void dropRest(cmark_node *n)
    {
        // (A block that ends at column 0 ends with the line before.)
        const int last = cmark_node_get_end_line(n) - (cmark_node_get_end_column(n) == 0 ? 1 : 0);
        for (int line = cmark_node_get_start_line(n); line <= last; ++line)
            drop(line);
    }

    // An HTML block's lines: one for each line of its text (the parser gives such a block an end
    // that may come before its start).
    void dropHtml(cmark_node *n)
    {
        const QString text = literal(n);
        const int lines = std::max<int>(1, int(text.count(QLatin1Char('\n'))) + (text.endsWith(QLatin1Char('\n')) ? 0 : 1));
        for (int line = cmark_node_get_start_line(n), last = line + lines - 1; line <= last; ++line)
            drop(line);
    }

    // The marks before a block's first line's content (at the 1-based column): list markers and
    // indentation as written, quote marks taken out. Nothing when they are not container marks.
    QString prefix(int line, int column) const
    {
        const QByteArrayView marks = part(guardLine(line), 0, std::max(0, column - 1));
        for (const char c : marks) {
            if (std::string_view(" \t>-+*.)[]xX0123456789").find(c) == std::string_view::npos)
                return QString();
        }
        return asDrawn(withoutQuoteMarks(marks));
    }

    // A paragraph or heading: its lines of text, each behind its container marks.
    void prose(cmark_node *n, const Marks &marks)
    {
        const QList<Runs> lines = inlineLines(n, marks);
        const int first = cmark_node_get_start_line(n);
        const qsizetype count = std::min<qsizetype>(lines.size(), std::max(first, cmark_node_get_end_line(n)) - first + 1);
        for (qsizetype k = 0; k < count; ++k) {
            const int line = first + int(k);
            const QByteArrayView text = guardLine(line);
            Runs runs;
            CopyLines::add(runs, AttributedText::baseRun(k == 0 ? prefix(line, cmark_node_get_start_column(n))
                                                     : withoutQuoteMarks(part(text, 0, leadingMarks(text)))));
            for (const AttributedRun &r : lines[k])
                CopyLines::add(runs, r);
            // (Lines of text past the block's own, which the parser never gives, go on its last.)
            for (qsizetype rest = count; k + 1 == count && rest < lines.size(); ++rest) {
                CopyLines::add(runs, AttributedText::baseRun(QStringLiteral("\n")));
                for (const AttributedRun &r : lines[rest])
                    CopyLines::add(runs, r);
            }
            write(line, std::move(runs), false);
        }
        dropRest(n);
    }

    // A code block's lines as the parser reads them (without the container marks before them),
    // without its fences.
    void codeLines(cmark_node *n)
    {
        QString text = literal(n);
        const bool empty = text.isEmpty();
        if (text.endsWith(QLatin1Char('\n')))
            text.chop(1);
        int line = cmark_node_get_start_line(n);
        int length = 0;
        int offset = 0;
        char mark = 0;
        const bool fenced = cmark_node_get_fenced(n, &length, &offset, &mark);
        if (fenced)
            drop(line++);
        if (!empty) {
            Marks marks;
            marks.codeBlock = true;
            for (const QString &l : text.split(QLatin1Char('\n'))) {
                Runs runs;
                CopyLines::add(runs, CopyLines::run(l, marks));
                write(line++, std::move(runs), true);
            }
        }
        // Its closing fence, when it has one: a block that a line outside it ends (its list item's
        // or quote's end) has that line for its last.
        const QByteArrayView after = guardLine(line);
        if (fenced && line <= cmark_node_get_end_line(n)
            && MarkdownLines::closesFence(after, leadingMarks(after), MarkdownLines::Fence{char16_t(uchar(mark)), length}))
            drop(line);
    }

    // A table: each row a line of its cells' text, parted by tabs.
    void table(cmark_node *n)
    {
        for (cmark_node *row = cmark_node_first_child(n); row; row = cmark_node_next(row)) {
            const int line = cmark_node_get_start_line(row);
            Runs runs;
            CopyLines::add(runs, AttributedText::baseRun(prefix(line, cmark_node_get_start_column(row))));
            bool firstCell = true;
            for (cmark_node *cell = cmark_node_first_child(row); cell; cell = cmark_node_next(cell)) {
                if (!firstCell)
                    CopyLines::add(runs, AttributedText::baseRun(QStringLiteral("\t")));
                firstCell = false;
                const QList<Runs> cellLines = inlineLines(cell, Marks());
                for (qsizetype k = 0; k < cellLines.size(); ++k) {
                    if (k > 0)
                        CopyLines::add(runs, AttributedText::baseRun(QStringLiteral(" ")));
                    for (const AttributedRun &r : cellLines[k])
                        CopyLines::add(runs, r);
                }
            }
            write(line, std::move(runs), false);
        }
        dropRest(n);
    }

    TableGuard m_guard;
    QList<QStringView> m_viewLines;
    QList<QByteArrayView> m_guardLines;
    std::vector<CopyLine> m_lines;
};

QStringView trimmedBlanks(QStringView s, bool start, bool end)
{
    while (start && !s.isEmpty() && MarkdownLines::isBlank(s.front().unicode()))
        s = s.mid(1);
    while (end && !s.isEmpty() && MarkdownLines::isBlank(s.back().unicode()))
        s.chop(1);
    return s;
}

// A line of quote marks and blanks alone: a line the view's paragraph breaks may put in.
bool onlyQuoteMarks(QStringView line)
{
    for (const QChar c : line) {
        if (!MarkdownLines::isBlank(c.unicode()) && c != QLatin1Char('>'))
            return false;
    }
    return true;
}

// Which line of the view's text each line of the written text is, or -1 for a line of a run of
// line breaks the view made one blank line of. The view's text is the written one with each run
// of line breaks outside code one blank line (of quote marks alone in a quote), its bullets
// outside code list marks and the blanks at its ends trimmed: its other lines match the written
// ones in order. Nothing when they do not. With `writtenGoesOn`, the view's text may stand for
// the written text's start only (an answer that grew since its view took it), its last line for
// the start of the written one.
std::optional<std::vector<qsizetype>> matchLines(const QList<QStringView> &written, const QList<QStringView> &view,
                                                 bool writtenGoesOn = false)
{
    auto same = [&](qsizetype i, qsizetype j) {
        const bool first = i == 0;
        const bool last = i + 1 == written.size();
        const QStringView w = trimmedBlanks(written[i], first, last);
        const QStringView v = trimmedBlanks(view[j], first, last);
        if (w.size() != v.size())
            return false;
        for (qsizetype k = 0; k < w.size(); ++k) {
            if (w[k] != v[k] && !(w[k] == QChar(0x2022) && v[k] == QLatin1Char('-')))
                return false;
        }
        return true;
    };
    auto lastOfView = [&](qsizetype j) {
        while (++j < view.size()) {
            if (!onlyQuoteMarks(view[j]))
                return false;
        }
        return true;
    };
    std::vector<qsizetype> out(size_t(written.size()), -1);
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < written.size() && j < view.size()) {
        if (same(i, j))
            out[size_t(i++)] = j++;
        else if (written[i].isEmpty())
            ++i;
        else if (onlyQuoteMarks(view[j]))
            ++j;
        else if (writtenGoesOn && lastOfView(j) && written[i].startsWith(trimmedBlanks(view[j], i == 0, true)))
            out[size_t(i++)] = j++;
        else
            return std::nullopt;
    }
    for (; i < written.size() && !writtenGoesOn; ++i) {
        if (!written[i].isEmpty())
            return std::nullopt;
    }
    for (; j < view.size(); ++j) {
        if (!onlyQuoteMarks(view[j]))
            return std::nullopt;
    }
    return out;
}

}

AttributedText AnswerCopy::read(const QString &written, const QString &viewText)
{
    const Reading reading(viewText);
    CopyLines out;
    auto fromView = [&](qsizetype v) {
        const CopyLine &line = reading.line(v);
        switch (line.kind) {
        case CopyLine::Kind::Dropped:
            return;
        case CopyLine::Kind::Written:
            out.append(line.runs, line.code);
            return;
        case CopyLine::Kind::Unread:
            // The view shows nothing there: a blank line, or a reference definition (whose title
            // nobody sees).
            out.appendBlank();
            return;
        }
    };
    const std::optional<std::vector<qsizetype>> lines = matchLines(splitLines(QStringView(written)), reading.viewLines());
    if (lines) {
        for (const qsizetype v : *lines) {
            if (v >= 0)
                fromView(v);
            else
                out.appendBlank();
        }
    } else {
        for (qsizetype v = 0; v < reading.lineCount(); ++v)
            fromView(v);
    }
    return out.text();
}

std::vector<AnswerCopy::Line> AnswerCopy::copiedLines(const QString &written, const QString &viewText)
{
    const Reading reading(viewText);
    const QList<QStringView> writtenLines = splitLines(QStringView(written));
    std::optional<std::vector<qsizetype>> lines = matchLines(writtenLines, reading.viewLines());
    if (!lines)
        lines = matchLines(writtenLines, reading.viewLines(), true);
    if (!lines)
        return {};
    // As read() writes the lines: a blank one (or one that shows nothing) before the next line
    // written, over the lines the copy leaves out (a fence, an HTML block).
    std::vector<Line> out(size_t(reading.lineCount()));
    bool blank = false;
    bool any = false;
    for (const qsizetype v : *lines) {
        if (v < 0) {
            blank = any;
            continue;
        }
        const CopyLine &line = reading.line(v);
        out[size_t(v)].blankBefore = blank;
        if (line.kind == CopyLine::Kind::Dropped)
            continue;
        if (line.kind == CopyLine::Kind::Unread || CopyLines::isBlank(line.runs, line.code)) {
            blank = any;
        } else {
            out[size_t(v)].shown = true;
            blank = false;
            any = true;
        }
    }
    return out;
}

QString AnswerCopy::plainText(const QString &written)
{
    return read(written, TextProcessingService::formatForMarkdown(written)).plainText();
}
