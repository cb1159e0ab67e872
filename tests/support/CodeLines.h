#pragma once
// Which lines of a Markdown text are lines of a code block, as the parser reads them and as the
// code regions do: one character per line, 'c' for a line of a code block, '.' for any other,
// '_' for a blank line (whether a code block's trailing blank lines are its own is no matter
// here). Header only: the fuzz targets use it too (they link the parser library themselves).
#include "answers/CodeRegions.h"
#include "answers/MarkdownParser.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmark-gfm.h>
#include <functional>

namespace CodeLines {

inline const QRegularExpression &lineBreak()
{
    static const QRegularExpression re(QStringLiteral("\r\n|\r|\n"));
    return re;
}

inline QString map(const QString &text, const std::function<bool(int line)> &isCode)
{
    QString out;
    const QStringList lines = text.split(lineBreak());
    for (int i = 0; i < lines.size(); ++i) {
        if (i + 1 == lines.size() && lines[i].isEmpty())
            break;
        out += lines[i].trimmed().isEmpty() ? QLatin1Char('_') : isCode(i) ? QLatin1Char('c') : QLatin1Char('.');
    }
    return out;
}

// A fenced block that a line outside it ends is given that line as its last by the parser: its
// last line is then its content's, unless that line closes it as a fence.
inline int lastLine(const QStringList &lines, cmark_node *n)
{
    int length = 0, offset = 0;
    char c = 0;
    const int end = cmark_node_get_end_line(n) - 1;
    const int start = cmark_node_get_start_line(n) - 1;
    if (!cmark_node_get_fenced(n, &length, &offset, &c) || end == start)
        return end;
    const int contentEnd = start + int(QByteArray(cmark_node_get_literal(n)).count('\n'));
    if (end >= lines.size())
        return contentEnd;
    QStringView line = lines[end];
    while (!line.isEmpty() && (line[0] == QLatin1Char(' ') || line[0] == QLatin1Char('\t') || line[0] == QLatin1Char('>')))
        line = line.mid(1);
    int run = 0;
    while (run < line.size() && line[run] == QLatin1Char(c))
        ++run;
    return run >= length && line.mid(run).trimmed().isEmpty() ? end : std::min(end, contentEnd);
}

inline QString parser(const QString &text)
{
    const MarkdownParser::Tree tree = MarkdownParser::parse(text.toUtf8());
    const QStringList lines = text.split(lineBreak());
    QList<std::pair<int, int>> blocks; // first and last line, from 0
    const MarkdownParser::Walk walk(cmark_iter_new(tree.get()));
    for (cmark_event_type ev; (ev = cmark_iter_next(walk.get())) != CMARK_EVENT_DONE;) {
        cmark_node *n = cmark_iter_get_node(walk.get());
        if (ev == CMARK_EVENT_ENTER && cmark_node_get_type(n) == CMARK_NODE_CODE_BLOCK)
            blocks.append({cmark_node_get_start_line(n) - 1, lastLine(lines, n)});
    }
    return map(text, [&](int line) {
        return std::any_of(blocks.cbegin(), blocks.cend(), [line](const auto &b) { return b.first <= line && line <= b.second; });
    });
}

// The most quotes and list items that a code block of the text stands in, as the parser reads it.
inline int deepestCode(const QString &text)
{
    const MarkdownParser::Tree tree = MarkdownParser::parse(text.toUtf8());
    int deepest = 0;
    const MarkdownParser::Walk walk(cmark_iter_new(tree.get()));
    for (cmark_event_type ev; (ev = cmark_iter_next(walk.get())) != CMARK_EVENT_DONE;) {
        cmark_node *n = cmark_iter_get_node(walk.get());
        if (ev != CMARK_EVENT_ENTER || cmark_node_get_type(n) != CMARK_NODE_CODE_BLOCK)
            continue;
        int depth = 0;
        for (cmark_node *p = cmark_node_parent(n); p; p = cmark_node_parent(p))
            depth += cmark_node_get_type(p) == CMARK_NODE_BLOCK_QUOTE || cmark_node_get_type(p) == CMARK_NODE_ITEM;
        deepest = std::max(deepest, depth);
    }
    return deepest;
}

// The tables and code blocks of a text as the parser reads them, each with the quotes, lists and
// list items it stands in: "quote/list/item/table 2x3: a|b" or ".../code: its text".
inline QStringList tablesAndCode(const QString &text)
{
    const MarkdownParser::Tree tree = MarkdownParser::parse(text.toUtf8());
    QStringList out;
    const MarkdownParser::Walk walk(cmark_iter_new(tree.get()));
    for (cmark_event_type ev; (ev = cmark_iter_next(walk.get())) != CMARK_EVENT_DONE;) {
        cmark_node *n = cmark_iter_get_node(walk.get());
        if (ev != CMARK_EVENT_ENTER)
            continue;
        const bool table = MarkdownParser::isType(n, "table");
        if (!table && cmark_node_get_type(n) != CMARK_NODE_CODE_BLOCK)
            continue;
        QStringList path;
        for (cmark_node *p = cmark_node_parent(n); p && cmark_node_parent(p); p = cmark_node_parent(p))
            path.prepend(QString::fromUtf8(cmark_node_get_type_string(p)));
        QString what = QStringLiteral("code: ") + MarkdownParser::literal(n);
        if (table) {
            QStringList cells;
            int rows = 0;
            for (cmark_node *row = cmark_node_first_child(n); row; row = cmark_node_next(row), ++rows) {
                for (cmark_node *cell = cmark_node_first_child(row); cell; cell = cmark_node_next(cell))
                    cells << MarkdownParser::literal(cmark_node_first_child(cell));
            }
            what = QStringLiteral("table %1 rows: ").arg(rows) + cells.join(QLatin1Char('|'));
        }
        out << (path + QStringList{what}).join(QLatin1Char('/'));
    }
    return out;
}

inline QString regions(const QString &text)
{
    const CodeRegions code = CodeRegions::find(text);
    QList<qsizetype> starts{0};
    for (auto it = lineBreak().globalMatch(text); it.hasNext();)
        starts.append(it.next().capturedEnd());
    return map(text, [&](int line) {
        const qsizetype start = starts[line];
        const qsizetype end = line + 1 < starts.size() ? starts[line + 1] - 1 : text.size();
        return std::any_of(code.blocks().cbegin(), code.blocks().cend(),
                           [&](const CodeRegions::Region &b) { return b.first < end && start < b.second; });
    });
}

}
