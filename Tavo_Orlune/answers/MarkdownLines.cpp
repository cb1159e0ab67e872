/*
 * Implements the line rules that MarkdownLines.h declares, each written once as a template over
 * the text type. The two `at` overloads read a UTF-16 unit or a widened byte, so each rule runs
 * unchanged on QStringView and on QByteArrayView, and the macro at the end instantiates every
 * template for both. Callers walk a text with lineEnd and nextLineStart and ask the other rules at
 * positions within a line. ThematicBreaks scans its line once, from the end, so asking it at many
 * positions costs nothing more.
 */
#include "answers/MarkdownLines.h"

namespace MarkdownLines {

namespace {

char16_t at(QStringView s, qsizetype i) { return s[i].unicode(); }
// A byte is widened through uchar, so a UTF-8 byte at or above 0x80 becomes 128..255 rather than a
// negative value, and it matches no ASCII mark.
char16_t at(QByteArrayView s, qsizetype i) { return char16_t(uchar(s[i])); }

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
// White space to the table syntax: a form feed and a vertical tab too, which the rest of the
// line syntax takes for text.
bool isTableSpace(char16_t c) { return isBlank(c) || c == u'\v' || c == u'\f'; }

template <typename Text>
qsizetype runOf(Text s, qsizetype i, char16_t c)
{
    qsizetype n = 0;
    while (i + n < s.size() && at(s, i + n) == c)
        ++n;
    return n;
}

template <typename Text>
bool holds(Text s, char16_t c)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (at(s, i) == c)
            return true;
    }
    return false;
}

}

template <typename Text>
qsizetype lineEnd(Text text, qsizetype from)
{
    qsizetype end = from;
    while (end < text.size() && at(text, end) != u'\n' && at(text, end) != u'\r')
        ++end;
    return end;
}

template <typename Text>
qsizetype nextLineStart(Text text, qsizetype end)
{
    // For text "a\r\nb" and end 1 this gives 3. A lone "\r" or "\n" moves one step.
    return end + (end + 1 < text.size() && at(text, end) == u'\r' && at(text, end + 1) == u'\n' ? 2 : 1);
}

QString expandTabs(QStringView line)
{
    QString out;
    out.reserve(line.size() + 8);
    for (const QChar c : line) {
        if (c == QLatin1Char('\t'))
            out += QString(4 - out.size() % 4, QLatin1Char(' '));
        else
            out += c;
    }
    return out;
}

template <typename Text>
bool blankFrom(Text line, qsizetype i)
{
    for (; i < line.size(); ++i) {
        // A carriage return counts as blank here, so a line that still holds its "\r" answers the
        // same as one without it.
        if (!isBlank(at(line, i)) && at(line, i) != u'\r')
            return false;
    }
    return true;
}

template <typename Text>
int spacesAt(Text line, qsizetype i)
{
    return int(runOf(line, i, u' '));
}

template <typename Text>
ListMarker listMarkerAt(Text line, qsizetype i)
{
    if (i >= line.size())
        return {};
    ListMarker m;
    const char16_t c = at(line, i);
    if (c == u'-' || c == u'+' || c == u'*') {
        m.width = 1;
        m.mark = c;
    } else {
        qsizetype digits = 0;
        qint64 number = 0;
        // Reading stops at ten digits, which keeps the number within qint64. Ten digits then fail
        // the check below, so "1234567890." is no marker.
        while (i + digits < line.size() && digits < 10 && isDigit(at(line, i + digits))) {
            number = number * 10 + (at(line, i + digits) - u'0');
            ++digits;
        }
        if (digits == 0 || digits > 9 || i + digits >= line.size())
            return {};
        const char16_t d = at(line, i + digits);
        if (d != u'.' && d != u')')
            return {};
        m.width = int(digits) + 1;
        m.number = number;
        m.mark = d;
    }
    // The marker must be followed by a blank, a "\r" or the line's end: "-x" is no item, while
    // "1." at the line's end is one.
    if (i + m.width < line.size() && !isBlank(at(line, i + m.width)) && at(line, i + m.width) != u'\r')
        return {};
    return m;
}

int contentGap(QStringView line, qsizetype afterMarker)
{
    if (blankFrom(line, afterMarker))
        return 1;
    const int gap = spacesAt(line, afterMarker);
    // For example, "-   x" gives 3. With six spaces the content is indented code, so the gap is 1.
    return gap > 4 ? 1 : gap;
}

template <typename Text>
Fence fenceAt(Text line, qsizetype i)
{
    if (i >= line.size() || (at(line, i) != u'`' && at(line, i) != u'~'))
        return {};
    const char16_t c = at(line, i);
    const qsizetype n = runOf(line, i, c);
    // In a backtick fence, the rest of the line must hold no backtick, so "```a`" opens nothing. A
    // tilde fence takes any info string.
    if (n < 3 || (c == u'`' && holds(line.sliced(i + n), u'`')))
        return {};
    return {c, n};
}

template <typename Text>
bool closesFence(Text line, qsizetype i, Fence fence)
{
    if (!fence)
        return false;
    const qsizetype n = runOf(line, i, fence.mark);
    // After an opening "````", a "```" run does not close the fence, but "`````" does.
    return n >= fence.length && blankFrom(line, i + n);
}

template <typename Text>
bool atxHeadingAt(Text line, qsizetype i)
{
    const qsizetype n = runOf(line, i, u'#');
    // "#tag" and "#######" are no headings: the run must be one to six marks and must be followed
    // by a blank, a "\r" or the end.
    return n >= 1 && n <= 6 && (i + n == line.size() || isBlank(at(line, i + n)) || at(line, i + n) == u'\r');
}

template <typename Text>
bool setextUnderlineAt(Text line, qsizetype i)
{
    if (i >= line.size() || (at(line, i) != u'=' && at(line, i) != u'-'))
        return false;
    return blankFrom(line, i + runOf(line, i, at(line, i)));
}

ThematicBreaks::ThematicBreaks(QStringView line)
    : m_line(line)
{
    qsizetype i = line.size();
    // The scan skips trailing blanks first. If the last other character is not a mark, no break
    // can end this line, and m_mark stays 0.
    while (i > 0 && (isBlank(line[i - 1].unicode()) || line[i - 1] == QLatin1Char('\r')))
        --i;
    if (i == 0 || !QStringView(u"-*_").contains(line[i - 1]))
        return;
    const char16_t mark = line[i - 1].unicode();
    int marks = 0;
    // The loop walks back over the last run of the mark and blanks. When the count of marks
    // reaches three, that position is the third mark from the end, so any mark from m_from up to
    // m_third starts a break. For "* * * *" these are positions 0 and 2.
    for (; i > 0 && (line[i - 1] == QChar(mark) || isBlank(line[i - 1].unicode())); --i) {
        if (line[i - 1] == QChar(mark) && ++marks == 3)
            m_third = i - 1;
    }
    if (marks < 3)
        return;
    m_mark = mark;
    m_from = i;
}

bool thematicBreakAt(QStringView line, qsizetype i) { return ThematicBreaks(line).at(i); }

template <typename Text>
int rowCells(Text row)
{
    // (The row starts past its indentation, spaces and tabs only: a bar opens it only there, and
    // a form feed or vertical tab before it is a cell's text.)
    qsizetype i = 0;
    while (i < row.size() && isBlank(at(row, i)))
        ++i;
    const bool opened = i < row.size() && at(row, i) == u'|';
    if (opened)
        ++i;
    qsizetype n = row.size();
    while (n > i && isTableSpace(at(row, n - 1)))
        --n;
    // An empty or all-space row gives 0, and so does "|" alone. A lone "\f" stays text and gives
    // 1.
    if (n == i)
        return opened || i == row.size() ? 0 : 1; // (a bar alone opens a row of no cell; "\f" is one)
    // A trailing bar closes the row unless a backslash escapes it. "| a | b |" then counts one
    // inner bar, which makes 2 cells.
    if (at(row, n - 1) == u'|' && (n - 2 < i || at(row, n - 2) != u'\\'))
        --n;
    // (A bar right after a backslash is text, whatever comes before the backslash.)
    int cells = 1;
    for (qsizetype k = i; k < n; ++k) {
        if (at(row, k) == u'|' && at(row, k - 1) != u'\\')
            ++cells;
    }
    return cells;
}

template <typename Text>
int delimiterCells(Text line)
{
    qsizetype n = line.size();
    if (!holds(line, u'|')) {
        // (A form feed or a vertical tab is no blank: around dashes, it keeps them from
        // underlining a heading.)
        const qsizetype lead = runOf(line, 0, u' ');
        const qsizetype dashes = runOf(line, lead, u'-');
        if (dashes > 0 && blankFrom(line, lead + dashes))
            return 0;
    }
    // (Past its indentation, spaces and tabs only: a bar opens the row only there.)
    qsizetype i = 0;
    while (i < n && isBlank(at(line, i)))
        ++i;
    while (n > i && isTableSpace(at(line, n - 1)))
        --n;
    if (i < n && at(line, i) == u'|')
        ++i;
    int cells = 0;
    // Each cell is optional white space, an optional ":", at least one "-", an optional ":", then
    // white space, followed by a bar or the end. ":-:" gives 1, and "| :-- | --: |" gives 2.
    while (i < n) {
        while (i < n && isTableSpace(at(line, i)))
            ++i;
        if (i < n && at(line, i) == u':')
            ++i;
        const qsizetype dashes = i;
        while (i < n && at(line, i) == u'-')
            ++i;
        if (i == dashes)
            return 0;
        if (i < n && at(line, i) == u':')
            ++i;
        while (i < n && isTableSpace(at(line, i)))
            ++i;
        ++cells;
        if (i < n && at(line, i) != u'|')
            return 0;
        // This steps over the bar. At the last cell it moves past n, which ends the loop.
        ++i;
    }
    return cells;
}

// The templates are defined only in this file, so these two view types are the only ones the rules
// link for.
#define MARKDOWN_LINES_FOR(Text)                                                                                                \
    template qsizetype lineEnd<Text>(Text, qsizetype);                                                                         \
    template qsizetype nextLineStart<Text>(Text, qsizetype);                                                                   \
    template bool blankFrom<Text>(Text, qsizetype);                                                                            \
    template int spacesAt<Text>(Text, qsizetype);                                                                              \
    template ListMarker listMarkerAt<Text>(Text, qsizetype);                                                                   \
    template Fence fenceAt<Text>(Text, qsizetype);                                                                             \
    template bool closesFence<Text>(Text, qsizetype, Fence);                                                                   \
    template bool atxHeadingAt<Text>(Text, qsizetype);                                                                         \
    template bool setextUnderlineAt<Text>(Text, qsizetype);                                                                    \
    template int rowCells<Text>(Text);                                                                                         \
    template int delimiterCells<Text>(Text);
MARKDOWN_LINES_FOR(QStringView)
MARKDOWN_LINES_FOR(QByteArrayView)
#undef MARKDOWN_LINES_FOR

}
