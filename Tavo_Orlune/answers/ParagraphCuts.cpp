#include "answers/ParagraphCuts.h"

#include "answers/MarkdownBuilder.h"
#include "answers/MarkdownLines.h"
#include "answers/RunBreaks.h"

#include <QChar>

#include <algorithm>
#include <limits>
#include <optional>

namespace {

using Delimiter = ParagraphCuts::Delimiter;
using Bracket = ParagraphCuts::Bracket;
using Grammar = ParagraphCuts::Grammar;
using State = ParagraphCuts::State;
using Start = ParagraphCuts::Start;

constexpr qsizetype kNone = std::numeric_limits<qsizetype>::min() / 4;
// A run of more backticks opens no code span.
constexpr int kMostTicks = 80;
// A longer bracket's text is no reference's label.
constexpr qsizetype kLongestLabel = 999;
// An entity's name or number is never longer.
constexpr qsizetype kLongestEntity = 32;
// Marks held open past this many are not followed: the paragraph is cut no further.
constexpr size_t kMostOpen = 2048;
// Nor readings of a "<" or a link's destination still going on at the text's end past this many:
// each was read ahead to the end.
constexpr size_t kMostReadings = 16;

// The parser's own classes of characters (its spaces and punctuation, ASCII symbols included). A
// vertical tab is no space to it (a form feed is).
bool isSpaceCode(char32_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || QChar::category(c) == QChar::Separator_Space;
}
bool isPunctCode(char32_t c)
{
    if (c < 128)
        return (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 126);
    return QChar::isPunct(c);
}
bool isAsciiAlnum(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}
bool isAsciiAlpha(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}
bool isAsciiPunct(QChar c) { return c.unicode() < 128 && isPunctCode(c.unicode()); }
// The parser's spaces in its scanners (line ends among them).
bool isSpaceChar(QChar c)
{
    const char16_t u = c.unicode();
    return u == ' ' || u == '\t' || u == '\n' || u == '\v' || u == '\f' || u == '\r';
}
bool isLineEnd(QChar c) { return c == QLatin1Char('\n') || c == QLatin1Char('\r'); }
// What ends a link's destination as written, and an address the parser takes for a link: a space,
// a tab or a line end (a vertical tab, a form feed or a no-break space is the address's text).
// The runs the scan follows end there too.
bool separatesRuns(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t') || isLineEnd(c); }

enum class Step { Going, Failed, Done };

// The readings a "<" or a "](" may still be: their steps over one character each. A link's
// destination and title, an autolink (address or e-mail), an HTML open or closing tag, comment,
// processing instruction, declaration or CDATA section, as the parser's scanners read them.
enum Kind { Destination = 1, Uri, Email, OpenTag, CloseTag, Bang, Instruction };

Step step(Grammar &g, QChar c)
{
    const char16_t u = c.unicode();
    const auto go = [&g](int phase) {
        g.phase = phase;
        return Step::Going;
    };
    switch (g.kind) {
    case Destination:
        switch (g.phase) {
        case 0: // spaces before it
            if (isSpaceChar(c))
                return Step::Going;
            if (u == '<')
                return go(2);
            if (u == ')')
                return Step::Done;
            g.count = 0;
            g.phase = 1;
            [[fallthrough]];
        case 1: // a destination as written: balanced parentheses, no space
            if (u == '\\')
                return go(4);
            if (u == '(')
                return ++g.count > 32 ? Step::Failed : Step::Going;
            if (u == ')') {
                if (g.count == 0)
                    return Step::Done;
                --g.count;
                return Step::Going;
            }
            if (separatesRuns(c))
                return go(5);
            return Step::Going;
        case 2: // in angle brackets
            if (u == '>')
                return go(3);
            if (u == '\\')
                return go(6);
            return u == '\n' || u == '<' ? Step::Failed : Step::Going;
        case 3: // right after the angle brackets: spaces before a title, or the end
            if (isSpaceChar(c))
                return go(5);
            return u == ')' ? Step::Done : Step::Failed;
        case 4: // after a backslash in a destination as written
            g.phase = 1;
            return isAsciiPunct(c) ? Step::Going : step(g, c);
        case 5: // spaces after the destination: a title, or the end
            if (isSpaceChar(c))
                return Step::Going;
            if (u == ')')
                return Step::Done;
            if (u == '"' || u == '\'' || u == '(') {
                g.count = u == '(' ? ')' : u;
                return go(7);
            }
            return Step::Failed;
        case 6: // after a backslash in angle brackets: any character
            return go(2);
        case 7: // in a title
            if (u == '\\')
                return go(8);
            if (u == char16_t(g.count))
                return go(9);
            return g.count == ')' && u == '(' ? Step::Failed : Step::Going;
        case 8: // after a backslash in a title
            g.phase = 7;
            return isAsciiPunct(c) ? Step::Going : step(g, c);
        case 9: // after the title
            if (isSpaceChar(c))
                return Step::Going;
            return u == ')' ? Step::Done : Step::Failed;
        }
        return Step::Failed;
    case Uri:
        switch (g.phase) {
        case 0:
            g.count = 1;
            return isAsciiAlpha(c) ? go(1) : Step::Failed;
        case 1: // the scheme
            if (isAsciiAlnum(c) || u == '.' || u == '+' || u == '-')
                return ++g.count > 32 ? Step::Failed : Step::Going;
            return u == ':' && g.count >= 2 ? go(2) : Step::Failed;
        case 2:
            if (u == '>')
                return Step::Done;
            return u <= 0x20 || u == '<' ? Step::Failed : Step::Going;
        }
        return Step::Failed;
    case Email:
        switch (g.phase) {
        case 0: // the local part
            if (isAsciiAlnum(c) || QStringView(u".!#$%&'*+/=?^_`{|}~-").contains(c)) {
                ++g.count;
                return Step::Going;
            }
            return u == '@' && g.count > 0 ? go(1) : Step::Failed;
        case 1: // a label's first character
            g.count = 1;
            return isAsciiAlnum(c) ? go(2) : Step::Failed;
        case 2: // in a label, after a letter or digit
        case 3: // in a label, after a hyphen
            if (isAsciiAlnum(c) || u == '-') {
                if (++g.count > 63)
                    return Step::Failed;
                return go(u == '-' ? 3 : 2);
            }
            if (g.phase == 3)
                return Step::Failed;
            if (u == '.')
                return go(1);
            return u == '>' ? Step::Done : Step::Failed;
        }
        return Step::Failed;
    case OpenTag: {
        const bool nameStart = isAsciiAlpha(c) || u == '_' || u == ':';
        const bool unquoted = !isSpaceChar(c) && !QStringView(u"\"'=<>`").contains(c);
        switch (g.phase) {
        case 0:
            return isAsciiAlpha(c) ? go(1) : Step::Failed;
        case 1: // the tag's name
            if (isAsciiAlnum(c) || u == '-')
                return Step::Going;
            break;
        case 2: // after spaces: an attribute may start
            if (nameStart)
                return go(3);
            break;
        case 3: // an attribute's name
            if (isAsciiAlnum(c) || QStringView(u"_.:-").contains(c))
                return Step::Going;
            if (isSpaceChar(c))
                return go(4);
            if (u == '=')
                return go(5);
            break;
        case 4: // spaces after an attribute's name
            if (isSpaceChar(c))
                return Step::Going;
            if (u == '=')
                return go(5);
            if (nameStart)
                return go(3);
            break;
        case 5: // before a value
            if (isSpaceChar(c))
                return Step::Going;
            if (u == '"')
                return go(6);
            if (u == '\'')
                return go(7);
            return unquoted ? go(8) : Step::Failed;
        case 6:
            return u == '"' ? go(10) : Step::Going;
        case 7:
            return u == '\'' ? go(10) : Step::Going;
        case 8: // a value as written
            if (unquoted)
                return Step::Going;
            if (isSpaceChar(c))
                return go(2);
            return u == '>' ? Step::Done : Step::Failed;
        case 9: // after "/"
            return u == '>' ? Step::Done : Step::Failed;
        case 10: // after a quoted value
            break;
        }
        if (g.phase != 4 && isSpaceChar(c))
            return go(2);
        if (u == '/')
            return go(9);
        return u == '>' ? Step::Done : Step::Failed;
    }
    case CloseTag:
        switch (g.phase) {
        case 0:
            return u == '/' ? go(1) : Step::Failed;
        case 1:
            return isAsciiAlpha(c) ? go(2) : Step::Failed;
        case 2:
            if (isAsciiAlnum(c) || u == '-')
                return Step::Going;
            [[fallthrough]];
        case 3:
            if (isSpaceChar(c))
                return go(3);
            return u == '>' ? Step::Done : Step::Failed;
        }
        return Step::Failed;
    case Bang:
        switch (g.phase) {
        case 0:
            return u == '!' ? go(1) : Step::Failed;
        case 1:
            if (u == '-')
                return go(2);
            if (u == '[') {
                g.count = 0;
                return go(20);
            }
            return u >= 'A' && u <= 'Z' ? go(30) : Step::Failed;
        case 2:
            return u == '-' ? go(3) : Step::Failed;
        case 3: // a comment's first character
            if (u == '>')
                return Step::Failed;
            return go(u == '-' ? 4 : 5);
        case 4: // "<!---"
            if (u == '>')
                return Step::Failed;
            return go(u == '-' ? 7 : 5);
        case 5: // in a comment
            return go(u == '-' ? 6 : 5);
        case 6: // "-" in a comment
            return go(u == '-' ? 7 : 5);
        case 7: // "--": only its end may follow
            return u == '>' ? Step::Done : Step::Failed;
        case 20: // "CDATA["
            if (u != QStringView(u"CDATA[")[g.count])
                return Step::Failed;
            return ++g.count == 6 ? go(21) : Step::Going;
        case 21:
            return go(u == ']' ? 22 : 21);
        case 22:
            return go(u == ']' ? 23 : 21);
        case 23:
            return u == '>' ? Step::Done : go(21);
        case 30: // a declaration's name
            if (u >= 'A' && u <= 'Z')
                return Step::Going;
            return isSpaceChar(c) ? go(31) : Step::Failed;
        case 31:
            return u == '>' ? Step::Done : Step::Going;
        }
        return Step::Failed;
    case Instruction:
        switch (g.phase) {
        case 0:
            return u == '?' ? go(1) : Step::Failed;
        case 1:
            return go(u == '?' ? 2 : 1);
        case 2:
            return u == '>' ? Step::Done : go(1);
        }
        return Step::Failed;
    }
    return Step::Failed;
}

// The readings a "<" may begin.
std::vector<Grammar> angleReadings(qsizetype opening)
{
    std::vector<Grammar> out;
    for (const int kind : {Uri, Email, OpenTag, CloseTag, Bang, Instruction})
        out.push_back({opening, kind, 0, 0});
    return out;
}

// Steps readings begun at one opening over text[from, to): the end (past the last character) of
// the first to be done, -1 when all failed, 0 when some still go on at `to`. Failed ones are taken
// out. Each step counts in `examined`.
qsizetype stepAll(std::vector<Grammar> &readings, QStringView text, qsizetype from, qsizetype to, qint64 &examined)
{
    for (qsizetype i = from; i < to && !readings.empty(); ++i) {
        examined += qint64(readings.size());
        for (auto it = readings.begin(); it != readings.end();) {
            const Step s = step(*it, text[i]);
            if (s == Step::Done)
                return i + 1;
            it = s == Step::Failed ? readings.erase(it) : it + 1;
        }
    }
    return readings.empty() ? -1 : 0;
}

// What an address the parser may take for a link is made of, past a cut inside it: characters it
// reads alone as it reads them in the address (no mark, no entity, no other address), up to `end`.
bool inertInAddress(QStringView text, qsizetype i, qsizetype end)
{
    const QChar c = text[i];
    if (isAsciiAlnum(c) || QStringView(u"/.-+=%?#,;:$'\"(){}|^").contains(c))
        return true;
    // An underscore between letters or digits opens and closes nothing.
    if (c == QLatin1Char('_'))
        return i > 0 && i + 1 < end && isAsciiAlnum(text[i - 1]) && isAsciiAlnum(text[i + 1]);
    // An ampersand that begins no entity.
    if (c == QLatin1Char('&')) {
        qsizetype j = i + 1;
        if (j < end && text[j] == QLatin1Char('#'))
            ++j;
        const qsizetype name = j;
        while (j < end && j - name <= kLongestEntity && isAsciiAlnum(text[j]))
            ++j;
        return j < end && j > name && text[j] != QLatin1Char(';');
    }
    return false;
}

// An address the parser takes for a link (its autolinks) at a "://" or "www." in a run that starts
// at `runStart`: "http", "https" or "ftp" as the whole run of letters before "://", a letter or
// digit after it, or "www." at the run's start or after one of "*_~("; then a domain (letters,
// digits, "-", "_" and ".") whose last two labels hold no "_". Where its text starts, and in
// `domainEnd` where its domain ends; -1 when it is none, or the text does not show yet whether it
// is (its domain runs to the text's end, or holds what is not followed here).
qsizetype linkStartAt(QStringView text, qsizetype trigger, qsizetype runStart, qsizetype *domainEnd)
{
    qsizetype start = trigger;
    qsizetype domain = trigger;
    if (text[trigger] == QLatin1Char(':')) {
        while (start > runStart && isAsciiAlpha(text[start - 1]))
            --start;
        const QStringView scheme = text.mid(start, trigger - start);
        if (scheme.compare(QLatin1String("http"), Qt::CaseInsensitive) != 0 && scheme.compare(QLatin1String("https"), Qt::CaseInsensitive) != 0
            && scheme.compare(QLatin1String("ftp"), Qt::CaseInsensitive) != 0)
            return -1;
        domain = trigger + 3;
        if (domain >= text.size() || !isAsciiAlnum(text[domain]))
            return -1;
    } else if (text.mid(trigger, 4) != QLatin1String("www.")
               || (trigger > runStart && !QStringView(u"*_~(").contains(text[trigger - 1]))) {
        return -1;
    }
    int underscores[2] = {0, 0}; // in the label before the last "." and in the last
    qsizetype i = domain + 1;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('_')) {
            ++underscores[1];
        } else if (c == QLatin1Char('.')) {
            underscores[0] = underscores[1];
            underscores[1] = 0;
        } else if (!isAsciiAlnum(c) && c != QLatin1Char('-')) {
            if (c.unicode() >= 0x80 || c == QLatin1Char('\\'))
                return -1;
            break;
        }
    }
    if (i >= text.size() || underscores[0] > 0 || underscores[1] > 0)
        return -1;
    *domainEnd = i;
    return start;
}

// Where the text of a link the parser takes for an address ends, its text going on from `from`
// with no parenthesis before it (see ParagraphCuts::linkTextEnd).
qsizetype linkEnd(QStringView text, qsizetype from, qsizetype to)
{
    qsizetype end = from;
    while (end < to && !separatesRuns(text[end]) && text[end] != QLatin1Char('<'))
        ++end;
    return MarkdownBuilder::autolinkEnd(text, from, end);
}

// Where the parser's autolinks begin in a run: "://", "www." or an e-mail's "@".
bool triggersAt(QStringView text, qsizetype i, qsizetype end)
{
    const QChar c = text[i];
    if (c == QLatin1Char(':'))
        return i + 2 < end && text[i + 1] == QLatin1Char('/') && text[i + 2] == QLatin1Char('/');
    if (c == QLatin1Char('w') || c == QLatin1Char('W'))
        return text.mid(i, std::min<qsizetype>(4, end - i)).compare(QLatin1String("www."), Qt::CaseInsensitive) == 0;
    return false;
}

// A line that may turn the line above it into a table's header: only a delimiter row's characters
// (a form feed and a vertical tab are white space to the table syntax), after quote markers (the
// line of a paragraph in a quote is read after its marker).
bool mayBeDelimiterRow(QStringView line)
{
    bool any = false;
    for (const QChar c : line) {
        if (!QStringView(u"|-: \t\v\f>").contains(c))
            return false;
        any = any || (c != QLatin1Char(' ') && c != QLatin1Char('\t') && c != QLatin1Char('>'));
    }
    return any;
}

// The line after the one `at` is in, within [.., end): empty with `exists` false when none.
QStringView nextLine(QStringView text, qsizetype at, qsizetype end, bool &exists)
{
    while (at < end && !isLineEnd(text[at]))
        ++at;
    exists = at < end;
    if (!exists)
        return {};
    if (text[at] == QLatin1Char('\r') && at + 1 < end && text[at + 1] == QLatin1Char('\n'))
        ++at;
    const qsizetype from = ++at;
    while (at < end && !isLineEnd(text[at]))
        ++at;
    return text.mid(from, at - from);
}

// Whether the text after a cut, read at a line's start, opens a numbered list item. (A marker is
// at most ten characters: only they and the one after are read.)
bool isListNumber(QStringView rest)
{
    const QStringView head = rest.left(11);
    const MarkdownLines::ListMarker marker = MarkdownLines::listMarkerAt(head.left(MarkdownLines::lineEnd(head, 0)), 0);
    return marker && marker.ordered();
}

// A character a line may start with that opens no block, whatever follows it on the line: a letter
// or digit, or any character past ASCII but a space (the block syntax is all ASCII).
bool opensNoBlock(QChar c) { return c.isLetterOrNumber() || (c.unicode() >= 0x80 && !c.isSpace()); }

// The length of the run of `c` at the text's start.
qsizetype runOf(QStringView text, QChar c)
{
    qsizetype n = 0;
    while (n < text.size() && text[n] == c)
        ++n;
    return n;
}

// Whether a bracket at the text's start may be read as a reference definition's label: its "]"
// stands before a ":", or has not come yet.
bool mayDefine(QStringView text)
{
    for (qsizetype j = 1; j < text.size() && j <= kLongestLabel + 1; ++j) {
        if (text[j] == QLatin1Char('\\'))
            ++j;
        else if (text[j] == QLatin1Char('['))
            return false; // no label holds a bracket
        else if (text[j] == QLatin1Char(']'))
            return j + 1 >= text.size() || text[j + 1] == QLatin1Char(':');
    }
    return text.size() <= kLongestLabel + 1;
}

// Whether a later piece may start with the text after a cut before a run (the paragraph's text
// from there on): read alone, it opens no block and starts the line as the paragraph's text does.
// A letter or digit (but a list's number), a character past ASCII, a quote or parenthesis, a
// bracket that is no definition's label, or a run of one or two emphasis marks, tildes or
// backticks before a character that is no space (longer runs may open a fence or make a rule).
bool startsPiece(QStringView rest)
{
    if (rest.isEmpty())
        return false;
    const QChar c = rest[0];
    if (c.isLetterOrNumber())
        return !isListNumber(rest);
    if (opensNoBlock(c) || c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char('(') || c == QLatin1Char('!'))
        return true;
    if (c == QLatin1Char('['))
        return !mayDefine(rest);
    if (QStringView(u"*_~`").contains(c)) {
        const qsizetype run = runOf(rest, c);
        return run <= 2 && run < rest.size() && !isSpaceChar(rest[run]);
    }
    return false;
}

}

ParagraphCuts::State::State() { bottoms.fill(kNone); }

void ParagraphCuts::State::moveBy(qsizetype by)
{
    for (auto &d : delimiters)
        d.at += by;
    for (auto &b : bottoms)
        if (b != kNone)
            b += by;
    for (auto &b : brackets)
        b.at += by;
    for (auto &t : ticks)
        t.at += by;
    for (auto &g : grammars)
        g.opening += by;
}

class ParagraphCuts::Scanner {
public:
    Scanner(QStringView text, qsizetype from, qsizetype to, const StartPtr &resumed, bool quoted)
        : m_text(text), m_from(from), m_to(to), m_i(from), m_last(from), m_tokenEnd(from), m_resumed(resumed), m_quoted(quoted)
    {
        indexTicks();
        if (!resumed)
            return;
        m_state = resumed->open;
        m_state.moveBy(from);
        m_snapshots.resize(m_state.brackets.size());
        // Readings begun before the piece: what its raw text does to them.
        std::vector<Grammar> all;
        all.swap(m_state.grammars);
        for (size_t k = 0; k < all.size();) {
            size_t end = k;
            while (end < all.size() && all[end].opening == all[k].opening)
                ++end;
            const std::vector<Grammar> readings(all.begin() + qsizetype(k), all.begin() + qsizetype(end));
            std::vector<Grammar> stepped = readings;
            const qsizetype done = stepAll(stepped, m_text, from, to, m_examined);
            if (done > 0)
                reachBack(all[k].opening);
            else if (done == 0)
                openReading({all[k].opening, from, readings});
            k = end;
        }
        // A backtick run of an open run's length closes it, wherever it stands.
        for (const auto &t : m_state.ticks)
            if (size_t(t.length) < m_ticks.size() && !m_ticks[size_t(t.length)].empty())
                reachBack(t.at);
    }

    qsizetype back() const { return m_back; }
    qint64 examined() const { return m_examined; }

    std::vector<Cut> scan(qsizetype spacing)
    {
        m_spacing = spacing;
        startLine();
        while (m_i < m_to && !m_stuck && m_back == 0) {
            const QChar c = m_text[m_i];
            if (isLineEnd(c)) {
                ++m_i;
                if (c == QLatin1Char('\r') && m_i < m_to && m_text[m_i] == QLatin1Char('\n'))
                    ++m_i;
                startLine();
                continue;
            }
            if (separatesRuns(c)) {
                ++m_i;
                continue;
            }
            if (m_i >= m_tokenEnd) {
                startToken();
                runCut(m_i);
            }
            if (m_i == m_linkFrom && m_linkEnd > m_i) {
                // A link the parser takes an address for (not inside a bracket, where it takes
                // none): its text reads as written.
                m_linkFrom = kNone;
                if (m_state.brackets.empty()) {
                    m_linkTaken = m_inLink = true;
                    advanceTo(m_linkEnd);
                    m_inLink = false;
                    continue;
                }
                m_linkStart = kNone;
            }
            if (c.isLetterOrNumber()) {
                word();
                continue;
            }
            switch (c.unicode()) {
            case '\\': escape(); break;
            case '`': backticks(); break;
            case '<': angle(); break;
            case '&': entity(); break;
            case '[': openBracket(false); break;
            case '!':
                if (m_i + 1 < m_to && m_text[m_i + 1] == QLatin1Char('['))
                    openBracket(true);
                else
                    plain();
                break;
            case ']': closeBracket(); break;
            case '*':
            case '_':
            case '~': delimiters(); break;
            default: plain(); break;
            }
        }
        if (m_stuck) {
            // What is open may close later, unseen: no cut after it stands.
            if (const qsizetype e = earliestOpen(); e != kNone)
                undo(e);
        }
        if (m_back != 0)
            m_cuts.clear();
        m_examined += m_i - m_from;
        return std::move(m_cuts);
    }

private:
    // Readings of a "<" or a link's destination begun and not done: as they stand at `at`.
    struct Reading {
        qsizetype opening = 0;
        qsizetype at = 0;
        std::vector<Grammar> readings;
    };
    // The marks as an open bracket found them, which the bracket's text leaves as they were when
    // it becomes a link: how many were held, the changes to them since (in the journal, from
    // `journal` on), the lowest place a change reached (below `size`: one held before was matched
    // or taken out), the first one's place and the openers' bottoms. No copy of the marks: a
    // bracket costs the same however many are open.
    struct Snapshot {
        size_t size = 0;
        size_t journal = 0;
        size_t lowest = std::numeric_limits<size_t>::max();
        qsizetype firstAt = kNone;
        std::array<qsizetype, 9> bottoms;
    };
    // A change to the marks held while a bracket is open, undone when a link forms.
    struct Change {
        enum Kind { Pushed, Erased, Used } kind;
        size_t index;
        Delimiter was;
    };

    // The text closes a mark opened at `opening`, before the piece: it is parsed from there.
    void reachBack(qsizetype opening)
    {
        const qsizetype at = std::min<qsizetype>(opening - m_from, -1);
        m_back = m_back == 0 ? at : std::min(m_back, at);
    }

    // Each backtick run's place, by its length: a code span closes at the first later run of its
    // opening run's length, read on the raw text.
    void indexTicks()
    {
        m_ticks.assign(kMostTicks + 1, {});
        for (qsizetype i = m_from; i < m_to;) {
            if (m_text[i] != QLatin1Char('`')) {
                ++i;
                continue;
            }
            const qsizetype start = i;
            while (i < m_to && m_text[i] == QLatin1Char('`'))
                ++i;
            if (i - start <= kMostTicks)
                m_ticks[size_t(i - start)].push_back(start);
        }
    }

    qsizetype earliestOpen() const
    {
        qsizetype out = kNone;
        const auto take = [&out](qsizetype at) { out = out == kNone ? at : std::min(out, at); };
        for (const auto &d : m_state.delimiters)
            take(d.at);
        for (const auto &b : m_state.brackets)
            take(b.at);
        for (const auto &t : m_state.ticks)
            take(t.at);
        for (const auto &r : m_readings)
            take(r.opening);
        return out;
    }

    // A line's start: whether a cut may fall in it, and where its "|" is.
    void startLine()
    {
        // A quote's line after the first starts after the quote's marker, where it has one.
        if (m_quoted && m_i > m_from) {
            qsizetype end = m_i;
            while (end < m_to && !isLineEnd(m_text[end]))
                ++end;
            m_i += std::max<qsizetype>(0, ParagraphCuts::quoteMarker(m_text.mid(m_i, end - m_i)));
        }
        m_contentStart = m_i;
        qsizetype end = m_i;
        while (end < m_to && !isLineEnd(m_text[end]))
            ++end;
        const QStringView l = m_text.mid(m_i, end - m_i);
        const QStringView t = l.trimmed();
        // A cut before a word goes after the line's first: the line break before it stays the
        // piece's (a hard break among them).
        m_lineFirst = m_i;
        while (m_lineFirst < end && separatesRuns(m_text[m_lineFirst]))
            ++m_lineFirst;
        // Its start before a cut is then no rule, underline, fence, definition or HTML block (as
        // its start after one, which starts with a letter or digit, opens no block): a letter or
        // digit, after emphasis marks (two tildes at most), or one mark that opens no block.
        qsizetype marks = 0;
        while (marks < t.size() && (t[marks] == QLatin1Char('*') || t[marks] == QLatin1Char('_') || t[marks] == QLatin1Char('~')))
            ++marks;
        const bool emphasized = marks > 0 && t.left(marks).count(QLatin1Char('~')) <= 2;
        const bool marked = (t.size() > 1 && QStringView(u"`[(\"'").contains(t[0])) || t.startsWith(QLatin1String("!["));
        const qsizetype first = emphasized ? marks : marked ? (t[0] == QLatin1Char('!') ? 2 : 1) : 0;
        m_lineCuts = first < t.size() && opensNoBlock(t[first]);
        // Nor a definition: no cut after a "]:" in it.
        const qsizetype label = l.indexOf(QLatin1String("]:"));
        m_lineLimit = label < 0 ? end : m_i + label;
        // A "|" makes the line a table's header when a delimiter row with as many cells follows
        // it: a piece's part of the line has fewer. After one, a cut waits for a next line that
        // can be no delimiter row.
        const qsizetype bar = l.indexOf(QLatin1Char('|'));
        m_lineBar = bar < 0 ? kNone : m_i + bar;
        bool exists = false;
        const QStringView next = nextLine(m_text, m_i, m_to, exists);
        m_barCuts = !exists || !mayBeDelimiterRow(next);
        if (m_resumed && m_i == m_from) {
            // A later piece's first line began before it: a cut was made in it, and a "|" may stand
            // before the piece.
            m_lineCuts = true;
            if (m_resumed->afterBar)
                m_lineBar = m_from - 1;
        }
    }

    // A run with no space: whether it holds an address the parser may take for a link (and
    // where), read ahead to its end.
    void startToken()
    {
        m_tokenStart = m_i;
        m_tokenEnd = m_i;
        m_firstTrigger = m_lastTrigger = kNone;
        m_email = false;
        m_triggers.clear();
        m_nextBreak = RunBreaks::nextBreak(m_text, m_i, m_to);
        while (m_tokenEnd < m_to && !separatesRuns(m_text[m_tokenEnd]) && !isLineEnd(m_text[m_tokenEnd])) {
            if (m_text[m_tokenEnd] == QLatin1Char('@')) {
                m_email = true;
                m_triggers.push_back(m_tokenEnd);
            }
            if (triggersAt(m_text, m_tokenEnd, m_to)) {
                if (m_firstTrigger == kNone)
                    m_firstTrigger = m_tokenEnd;
                m_lastTrigger = m_tokenEnd;
                m_triggers.push_back(m_tokenEnd);
            }
            ++m_tokenEnd;
        }
        m_linkStart = m_linkFrom = m_linkEnd = m_domainEnd = kNone;
        m_inLink = m_linkTaken = false;
        if (m_resumed && m_tokenStart == m_from && m_resumed->inToken && m_firstTrigger == kNone) {
            // A later piece cut inside an address goes on in it: its marks may be the address's
            // text, or are the text of the link the parser takes it for, read as written.
            if (m_resumed->inLink || m_resumed->afterAddress)
                m_firstTrigger = m_from - 1;
            if (m_resumed->inLink) {
                m_linkFrom = m_from;
                m_linkEnd = linkEnd(m_text, m_from, m_to);
            }
        } else if (m_firstTrigger != kNone && !m_email) {
            if (const qsizetype start = linkStartAt(m_text.left(m_to), m_firstTrigger, m_tokenStart, &m_domainEnd); start >= 0) {
                m_linkStart = start;
                m_linkFrom = m_firstTrigger;
                m_linkEnd = linkEnd(m_text, start, m_to);
            }
        }
        // A cut falls before the link's first parenthesis, which counts in where it ends.
        m_linkParen = m_linkEnd;
        for (qsizetype i = m_linkStart == kNone ? m_from : m_linkStart; m_linkFrom != kNone && i < m_linkEnd; ++i) {
            if (m_text[i] == QLatin1Char('(') || m_text[i] == QLatin1Char(')')) {
                m_linkParen = i;
                break;
            }
        }
        m_nextTrigger = 0;
    }

    // Inside an open bracket (a link's text, or text that no longer may become one) the parser
    // takes no address for a link where the address begins; a piece past a cut inside the
    // bracket, parsed alone, would.
    void passTriggers(qsizetype end)
    {
        for (; m_nextTrigger < m_triggers.size() && m_triggers[m_nextTrigger] < end; ++m_nextTrigger)
            if (m_triggers[m_nextTrigger] >= m_i && !m_state.brackets.empty())
                undo(m_state.brackets.front().at);
    }

    // Past the place that makes the run an address the parser may take for a link: its marks may
    // be the address's text.
    // (Past the end of a link the parser takes the address for, its marks are marks.)
    bool inAddress(qsizetype i) const
    {
        return m_email || (m_firstTrigger != kNone && i > m_firstTrigger && !(m_linkTaken && i >= m_linkEnd));
    }

    void stick() { m_stuck = true; }

    void openReading(Reading reading)
    {
        m_readings.push_back(std::move(reading));
        if (m_readings.size() > kMostReadings)
            stick();
    }

    // Takes back the cuts that a mark opened at `opening`, and closed or read two ways now,
    // reaches across (a later piece opened after it is parsed again from there).
    void undo(qsizetype opening)
    {
        if (opening < m_from) {
            reachBack(opening);
            return;
        }
        while (!m_cuts.empty() && m_cuts.back().at > opening)
            m_cuts.pop_back();
        m_last = m_cuts.empty() ? m_from : m_cuts.back().at;
    }

    void word()
    {
        qsizetype end = m_i;
        while (end < m_to && m_text[end].isLetterOrNumber())
            ++end;
        advanceTo(end);
    }

    // Goes on to `end` over characters read as written, taking the cuts inside the run on the way
    // (where the run breaks put the run's break opportunities).
    void advanceTo(qsizetype end)
    {
        passTriggers(end);
        for (; m_nextBreak < end && m_nextBreak < m_tokenEnd; m_nextBreak = RunBreaks::nextBreak(m_text, m_nextBreak, m_to))
            if (m_nextBreak >= m_i)
                tokenCut(m_nextBreak);
        m_i = std::max(end, m_i + 1);
    }

    void plain() { advanceTo(m_i + 1); }

    bool lineAllows(qsizetype at) const
    {
        return m_lineCuts && at < m_lineLimit && (m_lineBar == kNone || at <= m_lineBar || m_barCuts);
    }

    // Before a run that follows a space in its line (not its first).
    void runCut(qsizetype at)
    {
        if (m_stuck || at <= m_lineFirst || m_text[at - 1] != QLatin1Char(' ') || at - m_last < m_spacing || !lineAllows(at)
            || !startsPiece(m_text.mid(at, m_to - at)))
            return;
        cutAt(at, false, false);
    }

    // Inside a long run, between two letters or digits.
    void tokenCut(qsizetype at)
    {
        if (m_stuck || at - m_last < m_spacing || at - m_tokenStart <= RunBreaks::kLongRun || !lineAllows(at))
            return;
        if (!isAsciiAlnum(m_text[at - 1]) || !isAsciiAlnum(m_text[at]) || m_email || isListNumber(m_text.mid(at, m_to - at)))
            return;
        // An address the parser takes for a link: the piece before the cut holds enough of it to
        // be drawn as text (MarkdownBuilder::LongAddress) and its domain, the piece after reads its
        // part as written.
        if (m_inLink
            && ((m_linkStart != kNone && at - m_linkStart <= MarkdownBuilder::LongAddress) || at <= m_domainEnd || at > m_linkParen))
            return;
        // An address the parser may take for a link: the piece before the cut holds enough of it
        // to be drawn as text too, the piece after reads its part alone as the address's text.
        if (!m_inLink && m_lastTrigger != kNone && at - m_lastTrigger <= MarkdownBuilder::LongAddress)
            return;
        const bool address = !m_inLink && m_firstTrigger != kNone;
        if (address)
            for (qsizetype i = at; i < m_tokenEnd; ++i)
                if (!inertInAddress(m_text, i, m_tokenEnd))
                    return;
        // Not inside an entity.
        for (qsizetype i = at - 1; i >= std::max(m_tokenStart, at - kLongestEntity - 2); --i) {
            if (m_text[i] == QLatin1Char('&'))
                return;
            if (!isAsciiAlnum(m_text[i]) && m_text[i] != QLatin1Char('#'))
                break;
        }
        cutAt(at, true, address, m_inLink);
    }

    void cutAt(qsizetype at, bool inToken, bool address, bool inLink = false)
    {
        auto start = std::make_shared<Start>();
        start->open = m_state;
        m_examined += qint64(m_state.delimiters.size() + m_state.brackets.size() + m_state.ticks.size());
        // The readings still open, as far as they got at the cut.
        for (Reading &r : m_readings) {
            stepAll(r.readings, m_text, r.at, at, m_examined);
            r.at = at;
            start->open.grammars.insert(start->open.grammars.end(), r.readings.begin(), r.readings.end());
        }
        start->open.moveBy(-at);
        start->inToken = inToken;
        start->afterAddress = address;
        start->inLink = inLink;
        start->afterBar = m_lineBar != kNone && at > m_lineBar;
        m_cuts.push_back({at, std::move(start)});
        m_last = at;
    }

    void escape()
    {
        if (m_i + 1 < m_to && isAsciiPunct(m_text[m_i + 1])) {
            // An address may take the backslash and leave the mark after it.
            if (inAddress(m_i))
                stick();
            m_i += 2;
            return;
        }
        plain();
    }

    void entity()
    {
        qsizetype j = m_i + 1;
        if (j < m_to && m_text[j] == QLatin1Char('#'))
            ++j;
        const qsizetype name = j;
        while (j < m_to && j - name <= kLongestEntity && isAsciiAlnum(m_text[j]))
            ++j;
        if (j > name && j < m_to && m_text[j] == QLatin1Char(';')) {
            m_i = j + 1;
            return;
        }
        plain();
    }

    // A code span is read whole; a run no later run of its length follows is text (until one
    // does).
    void backticks()
    {
        const qsizetype start = m_i;
        while (m_i < m_to && m_text[m_i] == QLatin1Char('`'))
            ++m_i;
        const qsizetype length = m_i - start;
        if (inAddress(start)) {
            stick();
            return;
        }
        if (length > kMostTicks)
            return;
        for (const auto &t : m_state.ticks)
            if (t.length == length)
                return; // a resumed piece's: it closes the open one (see the constructor)
        // After a run no later run closes, the parser looks up where a run's closing run may be
        // from what its earlier looks found, which a piece parsed alone has not: read two ways.
        if (!m_state.ticks.empty()) {
            stick();
            return;
        }
        const auto &runs = m_ticks[size_t(length)];
        const auto closing = std::upper_bound(runs.cbegin(), runs.cend(), start);
        if (closing != runs.cend()) {
            m_i = *closing + length;
            return;
        }
        m_state.ticks.push_back({int(length), start});
    }

    // An autolink or HTML is read whole; a "<" that begins none is text, and one that may still
    // become one is text until it does.
    void angle()
    {
        const qsizetype start = m_i;
        std::vector<Grammar> readings = angleReadings(start);
        const std::vector<Grammar> begun = readings;
        const qsizetype done = stepAll(readings, m_text, start + 1, m_to, m_examined);
        if (done > 0) {
            m_i = done;
            return;
        }
        if (done == 0)
            openReading({start, start + 1, begun});
        plain();
    }

    void openBracket(bool image)
    {
        if (inAddress(m_i)) {
            stick();
            return;
        }
        m_state.brackets.push_back({m_i, image, true, false});
        const auto &ds = m_state.delimiters;
        m_snapshots.push_back(Snapshot{ds.size(), m_changes.size(), std::numeric_limits<size_t>::max(),
                                       ds.empty() ? kNone : ds.front().at, m_state.bottoms});
        m_i += image ? 2 : 1;
    }

    void closeBracket()
    {
        const qsizetype at = m_i;
        if (m_state.brackets.empty()) {
            plain();
            return;
        }
        if (inAddress(at)) {
            stick();
            return;
        }
        const Bracket b = m_state.brackets.back();
        if (b.at < m_from) {
            reachBack(b.at);
            return;
        }
        const Snapshot snapshot = *m_snapshots.back();
        m_state.brackets.pop_back();
        m_snapshots.pop_back();
        m_i = at + 1;
        if (!b.active) {
            kept(snapshot);
            return; // no link: the brackets are text
        }
        // An inline link, or text while its destination is open.
        if (m_i < m_to && m_text[m_i] == QLatin1Char('(')) {
            std::vector<Grammar> destination{{b.at, Destination, 0, 0}};
            const qsizetype done = stepAll(destination, m_text, m_i + 1, m_to, m_examined);
            if (done > 0) {
                if (b.ambiguous)
                    readTwoWays(b, snapshot);
                linkFormed(b, snapshot);
                m_i = done;
                return;
            }
            if (done == 0)
                openReading({b.at, m_i + 1, {{b.at, Destination, 0, 0}}});
        }
        // A reference link when a definition has its label (anywhere in the answer): the text
        // reads alike either way only where nothing inside the brackets reads otherwise in a link.
        bool reference = b.ambiguous;
        if (m_i < m_to && m_text[m_i] == QLatin1Char('[')) {
            qsizetype j = m_i + 1;
            while (j < m_to && j - m_i <= kLongestLabel + 1 && m_text[j] != QLatin1Char(']') && m_text[j] != QLatin1Char('['))
                j += m_text[j] == QLatin1Char('\\') ? 2 : 1;
            reference = reference || j >= m_to || (j - m_i <= kLongestLabel + 1 && m_text[j] == QLatin1Char(']'));
        }
        reference = reference || at - b.at - (b.image ? 2 : 1) <= kLongestLabel;
        if (reference)
            readTwoWays(b, snapshot);
        kept(snapshot);
    }

    // The marks' changes while a bracket was open stay: the bracket open around it has them too.
    void kept(const Snapshot &snapshot)
    {
        if (!m_snapshots.empty() && m_snapshots.back())
            m_snapshots.back()->lowest = std::min(m_snapshots.back()->lowest, snapshot.lowest);
        if (m_snapshots.empty())
            m_changes.clear();
    }

    void journal(Change::Kind kind, size_t index, const Delimiter &was = {})
    {
        if (m_snapshots.empty())
            return;
        m_changes.push_back({kind, index, was});
        ++m_examined;
        if (m_snapshots.back())
            m_snapshots.back()->lowest = std::min(m_snapshots.back()->lowest, index);
    }

    void pushDelimiter(const Delimiter &d)
    {
        journal(Change::Pushed, m_state.delimiters.size());
        m_state.delimiters.push_back(d);
    }

    void eraseDelimiters(size_t from, size_t to)
    {
        auto &ds = m_state.delimiters;
        for (size_t k = from; k < to; ++k)
            journal(Change::Erased, from, ds[k]);
        ds.erase(ds.begin() + qsizetype(from), ds.begin() + qsizetype(to));
    }

    void useMarks(size_t index, int used)
    {
        journal(Change::Used, index, m_state.delimiters[index]);
        m_state.delimiters[index].left -= used;
    }

    // The marks as the bracket found them: its changes undone, latest first.
    void rollBack(const Snapshot &snapshot)
    {
        auto &ds = m_state.delimiters;
        for (; m_changes.size() > snapshot.journal; m_changes.pop_back()) {
            ++m_examined;
            const Change &c = m_changes.back();
            if (c.kind == Change::Pushed)
                ds.pop_back();
            else if (c.kind == Change::Erased)
                ds.insert(ds.begin() + qsizetype(c.index), c.was);
            else
                ds[c.index] = c.was;
        }
        m_state.bottoms = snapshot.bottoms;
        if (m_snapshots.empty())
            m_changes.clear();
    }

    // A bracket that may or may not be a link: no cut inside it; what follows reads alike both
    // ways only when its text's marks leave the same open, else the cuts stop. The brackets open
    // before a link may be text then.
    void readTwoWays(const Bracket &b, const Snapshot &snapshot)
    {
        undo(b.at);
        const bool same = m_state.delimiters.size() == snapshot.size && snapshot.lowest >= snapshot.size
            && m_state.bottoms == snapshot.bottoms;
        if (!same) {
            // The marks open before the bracket that a link leaves open may close later, unseen.
            if (snapshot.firstAt != kNone)
                undo(snapshot.firstAt);
            stick();
        }
        if (!b.image)
            for (auto &outer : m_state.brackets)
                if (!outer.image && outer.active)
                    outer.ambiguous = true;
    }

    // A link (or image) formed of a bracket's text: its marks were the link's own.
    void linkFormed(const Bracket &b, const Snapshot &snapshot)
    {
        rollBack(snapshot);
        if (!b.image) {
            // No link inside a link: the brackets open before it are text.
            for (auto it = m_state.brackets.rbegin(); it != m_state.brackets.rend(); ++it) {
                if (it->image)
                    continue;
                if (!it->active)
                    break;
                it->active = false;
            }
        }
        undo(b.at);
    }

    // The character before `i` (or the end of the text before the paragraph: a line end), past the
    // "~" that the parser steps over next to emphasis marks.
    char32_t codeBefore(qsizetype i, bool skipTildes) const
    {
        qsizetype j = i;
        if (skipTildes)
            while (j > m_contentStart && m_text[j - 1] == QLatin1Char('~'))
                --j;
        if (j <= m_contentStart)
            return '\n'; // the line's start (a quote's marker is no character of its text)
        const QChar c = m_text[j - 1];
        if (c.isLowSurrogate() && j - 1 > m_from && m_text[j - 2].isHighSurrogate())
            return QChar::surrogateToUcs4(m_text[j - 2], c);
        return c.unicode();
    }

    char32_t codeAfter(qsizetype i, bool skipTildes) const
    {
        qsizetype j = i;
        if (skipTildes)
            while (j < m_to && m_text[j] == QLatin1Char('~'))
                ++j;
        if (j >= m_to)
            return '\n';
        const QChar c = m_text[j];
        if (c.isHighSurrogate() && j + 1 < m_to && m_text[j + 1].isLowSurrogate())
            return QChar::surrogateToUcs4(c, m_text[j + 1]);
        return c.unicode();
    }

    // A run of "*", "_" or "~": pushed as the parser pushes it, and matched with an opener as the
    // parser matches them (closers in order, each with the nearest opener it may take).
    void delimiters()
    {
        const QChar c = m_text[m_i];
        const qsizetype start = m_i;
        while (m_i < m_to && m_text[m_i] == c)
            ++m_i;
        const int length = int(m_i - start);
        const bool tilde = c == QLatin1Char('~');
        const char32_t before = codeBefore(start, !tilde);
        const char32_t after = codeAfter(m_i, !tilde);
        const bool spaceBefore = isSpaceCode(before);
        const bool spaceAfter = isSpaceCode(after);
        const bool punctBefore = isPunctCode(before);
        const bool punctAfter = isPunctCode(after);
        const bool left = !spaceAfter && (!punctAfter || spaceBefore || punctBefore);
        const bool right = !spaceBefore && (!punctBefore || spaceAfter || punctAfter);
        bool canOpen = left;
        bool canClose = right;
        if (c == QLatin1Char('_')) {
            canOpen = left && (!right || punctBefore);
            canClose = right && (!left || punctAfter);
        }
        if (tilde && length > 2)
            canOpen = canClose = false; // text
        if (!canOpen && !canClose)
            return;
        // Inside an address the parser may take for a link, the marks may be its text.
        if (inAddress(start)) {
            stick();
            return;
        }
        pushDelimiter({start, length, length, c.unicode(), canOpen, canClose});
        if (m_state.delimiters.size() > kMostOpen) {
            stick();
            return;
        }
        if (canClose)
            closeFrom(m_state.delimiters.size() - 1);
    }

    static size_t markIndex(char16_t c) { return c == '*' ? 0 : c == '_' ? 1 : 2; }

    // The parser's matching of one closer (and of what is left of it) with the openers before it.
    // Its rules count a run's marks as the run was written, matched ones too.
    void closeFrom(size_t closer)
    {
        const auto &ds = m_state.delimiters;
        for (;;) {
            const Delimiter cl = ds[closer];
            qsizetype &bottom = m_state.bottoms[markIndex(cl.c) * 3 + size_t(cl.length % 3)];
            std::optional<size_t> opener;
            for (size_t k = closer; k-- > 0;) {
                ++m_examined;
                const Delimiter &op = ds[k];
                if (bottom != kNone && op.at == bottom)
                    break;
                if (op.canOpen && op.c == cl.c
                    && (!(cl.canOpen || op.canClose) || cl.length % 3 == 0 || (op.length + cl.length) % 3 != 0)) {
                    opener = k;
                    break;
                }
            }
            if (!opener) {
                bottom = closer > 0 ? ds[closer - 1].at : kNone;
                if (!cl.canOpen)
                    eraseDelimiters(closer, closer + 1);
                return;
            }
            const qsizetype openingAt = ds[*opener].at;
            if (cl.c == u'~') {
                // Strikethrough takes runs of one length, and every delimiter between them; runs
                // of two lengths stay as they are (the closer looks no further).
                if (ds[*opener].length == cl.length) {
                    eraseDelimiters(*opener, closer + 1);
                    undo(openingAt);
                }
                return;
            }
            const int used = cl.left >= 2 && ds[*opener].left >= 2 ? 2 : 1;
            useMarks(*opener, used);
            useMarks(closer, used);
            eraseDelimiters(*opener + 1, closer);
            closer = *opener + 1;
            if (ds[*opener].left == 0) {
                eraseDelimiters(*opener, *opener + 1);
                --closer;
            }
            undo(openingAt);
            if (ds[closer].left == 0) {
                eraseDelimiters(closer, closer + 1);
                return;
            }
        }
    }

    QStringView m_text;
    qsizetype m_from;
    qsizetype m_to;
    qsizetype m_i;
    qsizetype m_last;
    qsizetype m_tokenEnd;
    StartPtr m_resumed;
    bool m_quoted = false;
    qsizetype m_contentStart = 0; // where the line's text starts (after a quote's marker)
    qsizetype m_spacing = 0;
    qsizetype m_back = 0;
    State m_state;
    std::vector<std::optional<Snapshot>> m_snapshots; // per open bracket (none for a resumed piece's)
    std::vector<Change> m_changes;                    // the marks' changes while a bracket is open
    qint64 m_examined = 0;
    std::vector<Reading> m_readings;
    std::vector<std::vector<qsizetype>> m_ticks;
    std::vector<Cut> m_cuts;
    bool m_stuck = false;
    qsizetype m_lineFirst = 0; // the line's first character that is no space
    bool m_lineCuts = false;
    qsizetype m_lineLimit = 0;
    qsizetype m_lineBar = kNone;
    bool m_barCuts = true;
    qsizetype m_tokenStart = 0;
    qsizetype m_firstTrigger = kNone;
    qsizetype m_lastTrigger = kNone;
    // The link the parser takes the run's address for: where its text starts (kNone: before the
    // piece), where it is read as written from (its "://" or "www.") and to, where its domain ends,
    // whether the scan is in it, and whether it took it for a link (not inside a bracket).
    qsizetype m_linkStart = kNone;
    qsizetype m_linkFrom = kNone;
    qsizetype m_linkEnd = kNone;
    qsizetype m_domainEnd = kNone;
    qsizetype m_linkParen = kNone;
    bool m_inLink = false;
    bool m_linkTaken = false;
    bool m_email = false;
    std::vector<qsizetype> m_triggers; // where the run's addresses and e-mails may begin
    size_t m_nextTrigger = 0;
    qsizetype m_nextBreak = 0;
};

ParagraphCuts::ParagraphCuts(QStringView text, qsizetype from, qsizetype to, const StartPtr &resumed, bool quoted)
    : m_scanner(std::make_unique<Scanner>(text, from, to, resumed, quoted))
{
}

qsizetype ParagraphCuts::quoteMarker(QStringView line)
{
    qsizetype i = 0;
    while (i < line.size() && i < 3 && line[i] == QLatin1Char(' '))
        ++i;
    if (i < line.size() && line[i] == QLatin1Char('\t'))
        return -1;
    if (i >= line.size() || line[i] != QLatin1Char('>'))
        return 0;
    ++i;
    if (i < line.size() && line[i] == QLatin1Char('\t'))
        return -1;
    return i < line.size() && line[i] == QLatin1Char(' ') ? i + 1 : i;
}

ParagraphCuts::~ParagraphCuts() = default;

std::vector<ParagraphCuts::Cut> ParagraphCuts::scan(qsizetype spacing)
{
    std::vector<Cut> cuts = m_scanner->scan(spacing);
    m_back = m_scanner->back();
    return cuts;
}

qint64 ParagraphCuts::examined() const { return m_scanner->examined(); }

bool ParagraphCuts::holds(QStringView rest, const Start &start)
{
    if (!startsPiece(rest) || (start.inToken && !rest[0].isLetterOrNumber()))
        return false;
    if (start.inToken) {
        // The run's part after the cut: no address the parser may take for a link, and inside one
        // begun before the cut, only its text read as written.
        qsizetype end = 0;
        while (end < rest.size() && !separatesRuns(rest[end]) && !isLineEnd(rest[end]))
            ++end;
        for (qsizetype i = 0; i < end; ++i) {
            if (rest[i] == QLatin1Char('@') || (!start.inLink && triggersAt(rest, i, end)))
                return false;
            // (Its first character is a letter or digit.)
            if (start.afterAddress && i > 0 && !inertInAddress(rest, i, end))
                return false;
        }
    }
    if (start.afterBar) {
        bool exists = false;
        const QStringView next = nextLine(rest, 0, rest.size(), exists);
        if (exists && mayBeDelimiterRow(next))
            return false;
    }
    return true;
}

qsizetype ParagraphCuts::linkTextEnd(QStringView rest) { return linkEnd(rest, 0, rest.size()); }

bool ParagraphCuts::same(const StartPtr &a, const StartPtr &b)
{
    return a == b || (a && b && *a == *b);
}
