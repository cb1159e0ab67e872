#pragma once
// The blocks of a parsed Markdown text, as lines two parses can be compared by: each block with
// its place in the text (lines and columns), its kind, a list's type, start and tightness, a
// fence's marks, a heading's level and a table's columns. Inline content is left out. Header
// only: the fuzz targets use it too (they link the parser library themselves).
#include "answers/MarkdownBlocks.h"
#include "answers/MarkdownParser.h"

#include <QStringList>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

namespace BlockShape {

inline QString describe(cmark_node *root)
{
    QStringList out;
    if (!root)
        return QStringLiteral("(no tree)");
    const MarkdownParser::Walk walk(cmark_iter_new(root));
    for (cmark_event_type ev; (ev = cmark_iter_next(walk.get())) != CMARK_EVENT_DONE;) {
        cmark_node *n = cmark_iter_get_node(walk.get());
        if (ev != CMARK_EVENT_ENTER || (cmark_node_get_type(n) & CMARK_NODE_TYPE_MASK) != CMARK_NODE_TYPE_BLOCK)
            continue;
        int depth = 0;
        for (cmark_node *p = cmark_node_parent(n); p; p = cmark_node_parent(p))
            ++depth;
        QString line = QStringLiteral("%1%2 %3:%4-%5:%6")
                           .arg(QString(depth * 2, QLatin1Char(' ')), QString::fromUtf8(cmark_node_get_type_string(n)))
                           .arg(cmark_node_get_start_line(n))
                           .arg(cmark_node_get_start_column(n))
                           .arg(cmark_node_get_end_line(n))
                           .arg(cmark_node_get_end_column(n));
        switch (cmark_node_get_type(n)) {
        case CMARK_NODE_LIST:
            line += QStringLiteral(" list %1 from %2 %3 %4")
                        .arg(int(cmark_node_get_list_type(n)))
                        .arg(cmark_node_get_list_start(n))
                        .arg(int(cmark_node_get_list_delim(n)))
                        .arg(cmark_node_get_list_tight(n) ? "tight" : "loose");
            break;
        case CMARK_NODE_CODE_BLOCK: {
            int length = 0, offset = 0;
            char c = 0;
            const bool fenced = cmark_node_get_fenced(n, &length, &offset, &c);
            line += QStringLiteral(" code %1 %2 %3 %4 [%5]")
                        .arg(fenced)
                        .arg(length)
                        .arg(offset)
                        .arg(c ? QString(QLatin1Char(c)) : QString())
                        .arg(QString::fromUtf8(cmark_node_get_fence_info(n)));
            break;
        }
        case CMARK_NODE_HEADING:
            line += QStringLiteral(" level %1").arg(cmark_node_get_heading_level(n));
            break;
        default:
            if (MarkdownParser::isType(n, "table"))
                line += QStringLiteral(" columns %1").arg(cmark_gfm_extensions_get_table_columns(n));
            break;
        }
        out << line;
    }
    return out.join(QLatin1Char('\n'));
}

// The blocks as the whole parse reads them, and as the parse for blocks alone does.
inline QString whole(const QByteArray &utf8) { return describe(MarkdownParser::parse(utf8).get()); }
inline QString blocksOnly(const QByteArray &utf8) { return describe(MarkdownParser::parseBlocks(utf8).get()); }

// The top-level blocks the answer's segments are cut at (MarkdownBlocks::topLevelBlocks), from the
// table guard's parse or from a parse of their own, with the tables the guard lays out.
inline QString segmentBlocks(const QString &markdown, qint64 cellBudget, bool ownParse)
{
    QStringList out;
    std::vector<TableGuard::Table> tables;
    for (const auto &b : MarkdownBlocks::topLevelBlocks(markdown, cellBudget, &tables, ownParse)) {
        QStringList items;
        for (const int line : b.itemLines)
            items << QString::number(line);
        out << QStringLiteral("%1-%2 kind %3 columns %4 from %5 items %6")
                   .arg(b.startLine)
                   .arg(b.endLine)
                   .arg(int(b.kind))
                   .arg(b.columns)
                   .arg(b.listStart)
                   .arg(items.join(QLatin1Char(',')));
    }
    for (const auto &t : tables)
        out << QStringLiteral("table %1-%2 cells %3 columns %4").arg(t.delimiterLine).arg(t.lastLine).arg(t.cells).arg(t.columns);
    return out.join(QLatin1Char('\n'));
}

}
