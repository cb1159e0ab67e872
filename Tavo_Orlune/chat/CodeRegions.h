#pragma once
#include <QList>
#include <QString>
#include <utility>

// The parts of a Markdown text that are code: fenced blocks (an unclosed fence runs to the end)
// and inline code spans. Text rules that tidy prose leave these parts alone.
class CodeRegions {
public:
    static CodeRegions find(const QString &text);

    // True when [start, end) touches a code part.
    bool overlaps(qsizetype start, qsizetype end) const;
    bool isEmpty() const { return m_regions.isEmpty(); }
    // True when the last part is a fence still open at the end of the text it was found in
    // (of `size` characters): the text after it would continue the code block.
    bool endsOpen(qsizetype size) const { return !m_regions.isEmpty() && m_regions.last().second >= size; }
    // True when every backtick of `text` (the text these regions were found in) is part of code.
    // A backtick outside may still open a span with one that comes later, so the text before it
    // does not read alike once more text follows.
    bool holdsEveryBacktick(const QString &text) const;
    const QList<std::pair<qsizetype, qsizetype>> &regions() const & { return m_regions; }
    // On a temporary (CodeRegions::find(s).regions() in a range-for) the list is handed over by
    // value: a reference would dangle once the full expression ends, before the loop runs.
    QList<std::pair<qsizetype, qsizetype>> regions() && { return std::move(m_regions); }

private:
    QList<std::pair<qsizetype, qsizetype>> m_regions; // sorted, disjoint [start, end)
};
