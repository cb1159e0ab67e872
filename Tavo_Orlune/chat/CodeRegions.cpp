/*
 * Finds code regions by scanning line by line for fences and searching for inline spans only in
 * the prose between fenced blocks, so a backtick inside a block never opens a span. Regions are
 * half-open character offsets. A block runs from its opening fence line to the end of its closing
 * fence line, or to the end of the text when it is unclosed. The list is sorted once, so that
 * overlaps() can binary-search it, and holdsEveryBacktick() tests each backtick through
 * overlaps().
 */
#include "chat/CodeRegions.h"

#include <algorithm>

namespace {

// A fence line: up to three spaces, then three or more backticks or tildes. Returns the fence
// character and its run length, or a null character.
std::pair<QChar, qsizetype> fenceAt(const QString &text, qsizetype lineStart, qsizetype lineEnd)
{
    qsizetype i = lineStart;
    int spaces = 0;
    // The count stops at four, so a line indented by four or more spaces is never a fence.
    while (i < lineEnd && text[i] == QLatin1Char(' ') && spaces < 4) {
        ++i;
        ++spaces;
    }
    if (spaces > 3 || i >= lineEnd)
        return {QChar(), 0};
    const QChar c = text[i];
    if (c != QLatin1Char('`') && c != QLatin1Char('~'))
        return {QChar(), 0};
    qsizetype n = 0;
    while (i + n < lineEnd && text[i + n] == c)
        ++n;
    // Example: "``x" has a run of 2 and is no fence.
    if (n < 3)
        return {QChar(), 0};
    return {c, n};
}

bool onlySpacesAfterFence(const QString &text, qsizetype lineStart, qsizetype lineEnd, QChar c)
{
    qsizetype i = lineStart;
    while (i < lineEnd && text[i] == QLatin1Char(' '))
        ++i;
    while (i < lineEnd && text[i] == c)
        ++i;
    // After the run, only blanks may follow, so "```js" cannot close a block.
    while (i < lineEnd && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t') || text[i] == QLatin1Char('\r')))
        ++i;
    return i == lineEnd;
}

void findInlineCode(const QString &text, qsizetype from, qsizetype to, QList<std::pair<qsizetype, qsizetype>> &out)
{
    qsizetype i = from;
    while (i < to) {
        const qsizetype open = text.indexOf(QLatin1Char('`'), i);
        if (open < 0 || open >= to)
            return;
        qsizetype n = 0;
        while (open + n < to && text[open + n] == QLatin1Char('`'))
            ++n;
        // The closing run has exactly the same length; a span does not cross a blank line.
        qsizetype j = open + n;
        qsizetype close = -1;
        while (j < to) {
            const QChar c = text[j];
            if (c == QLatin1Char('\n') && j + 1 < to && text[j + 1] == QLatin1Char('\n'))
                break;
            if (c == QLatin1Char('`')) {
                qsizetype m = 0;
                while (j + m < to && text[j + m] == QLatin1Char('`'))
                    ++m;
                // Example: in "``a`b``" the single backtick is skipped because 1 ≠ 2, and the span
                // covers all seven characters.
                if (m == n) {
                    close = j;
                    break;
                }
                j += m;
                continue;
            }
            ++j;
        }
        if (close >= 0) {
            out.append({open, close + n});
            i = close + n;
        } else {
            // An unmatched run is passed over whole, so its backticks stay plain text.
            i = open + n;
        }
    }
}

}

CodeRegions CodeRegions::find(const QString &text)
{
    CodeRegions r;
    // Without a backtick or "~~~", the text can hold neither fences nor spans.
    if (!text.contains(QLatin1Char('`')) && !text.contains(QLatin1String("~~~")))
        return r;

    qsizetype proseStart = 0;
    qsizetype lineStart = 0;
    const qsizetype size = text.size();
    // "<=" makes the loop also look at the empty line after a final '\n'. The loop ends at the
    // break below.
    while (lineStart <= size) {
        qsizetype lineEnd = text.indexOf(QLatin1Char('\n'), lineStart);
        if (lineEnd < 0)
            lineEnd = size;
        const auto [c, n] = fenceAt(text, lineStart, lineEnd);
        if (!c.isNull()) {
            // Prose before the fence is searched now, so a span cannot reach into the block.
            findInlineCode(text, proseStart, lineStart, r.m_regions);
            // Look for the closing fence: same character, at least as long.
            qsizetype blockEnd = size;
            qsizetype next = lineEnd + 1;
            while (next <= size) {
                qsizetype e = text.indexOf(QLatin1Char('\n'), next);
                if (e < 0)
                    e = size;
                const auto [c2, n2] = fenceAt(text, next, e);
                // Example: a "````" fence is closed by "`````" but not by "```".
                if (c2 == c && n2 >= n && onlySpacesAfterFence(text, next, e, c)) {
                    blockEnd = e;
                    break;
                }
                if (e >= size)
                    break;
                next = e + 1;
            }
            r.m_regions.append({lineStart, blockEnd});
            // The min keeps proseStart at size when the block reaches the end.
            proseStart = std::min(blockEnd + 1, size);
            lineStart = blockEnd + 1;
            continue;
        }
        if (lineEnd >= size)
            break;
        lineStart = lineEnd + 1;
    }
    if (proseStart < size)
        findInlineCode(text, proseStart, size, r.m_regions);
    // The pairs sort by start, and overlaps() relies on that ascending order.
    std::sort(r.m_regions.begin(), r.m_regions.end());
    return r;
}

bool CodeRegions::overlaps(qsizetype start, qsizetype end) const
{
    if (m_regions.isEmpty())
        return false;
    // An empty range is widened to one character, so a point query still counts.
    if (end <= start)
        end = start + 1;
    // First region whose end lies after start.
    auto it = std::upper_bound(m_regions.begin(), m_regions.end(), start,
                               [](qsizetype s, const std::pair<qsizetype, qsizetype> &r) { return s < r.second; });
    return it != m_regions.end() && it->first < end;
}

bool CodeRegions::holdsEveryBacktick(const QString &text) const
{
    for (qsizetype at = text.indexOf(QLatin1Char('`')); at >= 0; at = text.indexOf(QLatin1Char('`'), at + 1)) {
        if (!overlaps(at, at + 1))
            return false;
    }
    return true;
}
