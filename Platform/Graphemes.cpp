#include "Platform/Graphemes.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace Graphemes {

namespace {
bool isPlainAscii(QStringView text)
{
    // Printable ASCII and tabs/line feeds: one code unit is one character, except CR LF.
    for (QChar c : text) {
        const ushort u = c.unicode();
        if (u >= 0x80 || u == '\r')
            return false;
    }
    return true;
}
}

qsizetype count(QStringView text)
{
    if (isPlainAscii(text))
        return text.size();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), int(text.size()));
    qsizetype n = 0;
    while (finder.toNextBoundary() != -1)
        ++n;
    return n;
}

bool exceeds(QStringView text, qsizetype limit)
{
    // A character is at least one code unit: a text this short cannot exceed the limit.
    if (text.size() <= limit)
        return false;
    if (isPlainAscii(text))
        return true;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), int(text.size()));
    qsizetype n = 0;
    while (finder.toNextBoundary() != -1) {
        if (++n > limit)
            return true;
    }
    return false;
}

qsizetype firstLength(QStringView text)
{
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), int(text.size()));
    const qsizetype next = finder.toNextBoundary();
    return next <= 0 ? text.size() : next;
}

bool isBoundary(QStringView text, qsizetype at)
{
    if (at <= 0 || at >= text.size())
        return true;
    const char16_t before = text[at - 1].unicode();
    const char16_t after = text[at].unicode();
    // Letters of the scripts before the combining marks, and all ASCII but CR LF.
    if (before < 0x300 && after < 0x300)
        return !(before == u'\r' && after == u'\n');
    if (QChar::isLowSurrogate(after) || before == 0x200D) // (a zero-width joiner joins what follows)
        return false;
    // A flag is a pair of regional indicators: which pair a cut falls between takes counting them
    // from the start of their run, which is looked at only so far.
    auto regionalIndicatorBefore = [&](qsizetype i) {
        return i >= 2 && i <= text.size() && QChar::isLowSurrogate(text[i - 1].unicode()) && QChar::isHighSurrogate(text[i - 2].unicode())
            && QChar::surrogateToUcs4(text[i - 2], text[i - 1]) >= 0x1F1E6 && QChar::surrogateToUcs4(text[i - 2], text[i - 1]) <= 0x1F1FF;
    };
    if (regionalIndicatorBefore(at) && regionalIndicatorBefore(at + 2)) {
        int run = 0;
        for (qsizetype i = at; run <= 64 && regionalIndicatorBefore(i); i -= 2)
            ++run;
        return run <= 64 && run % 2 == 0;
    }
    // The rest of the rules look at the two characters around the cut.
    qsizetype from = std::max<qsizetype>(0, at - 2);
    if (from > 0 && QChar::isLowSurrogate(text[from].unicode()))
        --from;
    qsizetype to = std::min(text.size(), at + 2);
    if (to < text.size() && QChar::isLowSurrogate(text[to].unicode()))
        ++to;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data() + from, int(to - from));
    finder.setPosition(int(at - from));
    return finder.isAtBoundary();
}

qsizetype nextBoundary(QStringView text, qsizetype from, qsizetype at)
{
    if (at >= text.size())
        return text.size();
    if (at <= from)
        return from;
    // Most text is letters of scripts without marks: a cut between two of them parts nothing.
    if (text[at - 1].unicode() < 0x300 && text[at].unicode() < 0x300 && text[at - 1] != QLatin1Char('\r'))
        return at;
    // The clusters from `from` on, read through a window a little past `at` (the finder reads all
    // it is given), widened while a cluster reaches past its end.
    for (qsizetype window = 2 * (at - from) + 16;; window *= 2) {
        const qsizetype stop = std::min(text.size(), from + window);
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data() + from, int(stop - from));
        finder.setPosition(int(at - from));
        if (finder.isAtBoundary())
            return at;
        const qsizetype next = finder.toNextBoundary();
        if (stop == text.size())
            return next < 0 ? text.size() : from + next;
        if (next >= 0 && from + next < stop)
            return from + next;
    }
}

}
