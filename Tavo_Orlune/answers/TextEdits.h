#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <algorithm>

// A replacement of text[start, start + length).
struct TextEdit {
    qsizetype start;
    qsizetype length;
    QString replacement;
};

// Edits are collected in text order and applied in one pass: replacing in place copied the
// text's tail once per edit, which made a long answer's formatting quadratic. Edits out of order
// (none are expected) are applied last to first, so earlier ranges stay valid.
inline QString applyTextEdits(QString text, const QList<TextEdit> &edits)
{
    if (edits.isEmpty())
        return text;
    qsizetype grows = 0;
    for (qsizetype i = 0; i < edits.size(); ++i) {
        if (i > 0 && edits[i].start < edits[i - 1].start + edits[i - 1].length) {
            for (auto it = edits.crbegin(); it != edits.crend(); ++it)
                text.replace(it->start, it->length, it->replacement);
            return text;
        }
        grows += edits[i].replacement.size() - edits[i].length;
    }
    QString out;
    out.reserve(text.size() + std::max<qsizetype>(0, grows));
    qsizetype at = 0;
    for (const TextEdit &e : edits) {
        out += QStringView(text).mid(at, e.start - at);
        out += e.replacement;
        at = e.start + e.length;
    }
    out += QStringView(text).mid(at);
    return out;
}

// head followed by tail, in one allocation.
inline QString joined(const QString &head, QStringView tail)
{
    QString out;
    out.reserve(head.size() + tail.size());
    out += head;
    out += tail;
    return out;
}

// The text without the spaces and tabs at either end (at its start, at its end, as asked); line
// breaks stay (they carry markdown).
inline QString trimSpacesAndTabs(const QString &text, bool atStart = true, bool atEnd = true)
{
    qsizetype b = 0;
    qsizetype e = text.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (atStart && b < e && blank(text[b]))
        ++b;
    while (atEnd && e > b && blank(text[e - 1]))
        --e;
    return b == 0 && e == text.size() ? text : text.mid(b, e - b);
}

// How often a streaming formatter's cut search looks in a long part where it found no cut: each
// line start it tries reads the whole part again, so in a part past kShortPart it tries a few
// only, and after a search there finds none, the next waits until the part has grown by an
// eighth (a cut missed meanwhile only leaves more of the text formatted again, as it reads).
class CutSearchPace {
public:
    static constexpr qsizetype kShortPart = 16384;
    static constexpr int kTries = 8;
    static constexpr int kLongPartTries = 2;
    // How many line starts of each kind to offer for a part of `text` after `from`; 0: not now.
    int tries(qsizetype from, qsizetype size) const
    {
        const qsizetype part = size - from;
        if (part <= kShortPart)
            return kTries;
        return from != m_failedFrom || part >= m_failedPart + m_failedPart / 8 ? kLongPartTries : 0;
    }
    void searched(qsizetype from, qsizetype size, bool found)
    {
        m_failedFrom = found ? -1 : from;
        m_failedPart = found ? 0 : size - from;
    }

private:
    qsizetype m_failedFrom = -1;
    qsizetype m_failedPart = 0;
};

// Offers a streaming formatter's cut search the line starts of `text` after `from`, latest first:
// the last few after any line break, then the last few after a blank line (a paragraph break
// further back, past lines where no single break may be cut). Stops at the first one `tryCut`
// takes, and says whether one was taken. A line break is a line feed, or as given (an answer's
// line breaks arrive written out, a backslash and "n").
template <typename TryCut>
bool offerLineCuts(const QString &text, qsizetype from, TryCut tryCut, int tries, QStringView lineBreak)
{
    const QString blankLine = lineBreak.toString().repeated(2);
    // Searched in the new part only: a search back through the kept part cost every call the
    // whole text.
    const QStringView part = QStringView(text).mid(from);
    int n = 0;
    for (qsizetype at = part.lastIndexOf(lineBreak); at >= 0 && n < tries;
         at = at > 0 ? part.lastIndexOf(lineBreak, at - 1) : -1, ++n) {
        if (tryCut(from + at + lineBreak.size()))
            return true;
    }
    n = 0;
    for (qsizetype at = part.lastIndexOf(blankLine); at >= 0 && n < tries;
         at = at > 0 ? part.lastIndexOf(blankLine, at - 1) : -1, ++n) {
        qsizetype p = from + at + blankLine.size();
        while (QStringView(text).mid(p, lineBreak.size()) == lineBreak)
            p += lineBreak.size();
        if (tryCut(p))
            return true;
    }
    return false;
}

// The same, as often and as many as `pace` says (see CutSearchPace).
template <typename TryCut>
bool offerLineCuts(const QString &text, qsizetype from, TryCut tryCut, CutSearchPace &pace, QStringView lineBreak = u"\n")
{
    const int tries = pace.tries(from, text.size());
    if (tries == 0)
        return false;
    const bool found = offerLineCuts(text, from, tryCut, tries, lineBreak);
    pace.searched(from, text.size(), found);
    return found;
}

// The latest cut inside a line in (lowest, highest] that `cutsAt` allows (asked from the highest
// down), or -1: one before a blank only where there is no other, since text read alone from a
// blank reads as a line of its own would (a line of list markers, "- - - …", has no other).
template <typename CutsAt>
qsizetype latestInsideLineCut(const QString &text, qsizetype lowest, qsizetype highest, CutsAt cutsAt)
{
    qsizetype beforeBlank = -1;
    for (qsizetype p = highest; p > lowest; --p) {
        if (!cutsAt(p))
            continue;
        if (text[p] != QLatin1Char(' ') && text[p] != QLatin1Char('\t'))
            return p;
        if (beforeBlank < 0)
            beforeBlank = p;
    }
    return beforeBlank;
}
