#pragma once
// A guide as models write them: a title, then steps, each a heading, a paragraph, a table of six
// columns and a closing paragraph; `longTables` steps of 250 rows first, then `tables` of 25. The
// same text on every run. Header only.
#include "answers/AnswerSegments.h"
#include "answers/MarkdownDocument.h"

#include <QString>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <utility>
#include <vector>

namespace TableGuide {

struct Guide {
    QString text;
    // Where the text has gone on past each table: the first character of the block after it. A
    // table is complete once the text reaches there.
    std::vector<qsizetype> complete;
    int tables = 0;
};

// The lines of one table: its header (its first cell "#"), delimiter row and `rows` rows, each
// line after `indent` (a list item's indentation, or a quote's marker).
inline QString tableLines(int table, int rows, const QString &indent)
{
    static const QStringList owners = {"storage", "billing", "search", "identity", "platform", "reports"};
    QString t = indent + QStringLiteral("| # | Table | Rows | Owner | Retention | Notes |\n") + indent
        + QStringLiteral("|---|---|---:|---|---|---|\n");
    for (int r = 1; r <= rows; ++r) {
        t += indent
            + QStringLiteral("| %1 | t%2_events_%1 | %3 | %4-team | %5 days | checked nightly |\n")
                  .arg(r)
                  .arg(table)
                  .arg(1000 + (r * 7919 + table * 104729) % 90000)
                  .arg(owners[(r + table) % owners.size()])
                  .arg(7 + (r * 13 + table) % 90);
    }
    return t;
}

// `indent` goes before every line of the steps (not the title): "> " puts them in one quote, two
// spaces in one list's items (each step then an item of its own, its heading the item's first line).
inline Guide answer(int longTables, int tables, const QString &indent = QString())
{
    Guide g;
    g.text = QStringLiteral("# Moving the event tables to the new cluster\n\n"
                            "This guide moves every event table in order. Each step lists the tables it moves, "
                            "with their owners and how long their rows are kept.\n\n");
    const bool inList = !indent.isEmpty() && indent.trimmed().isEmpty();
    for (int t = 1; t <= longTables + tables; ++t) {
        const QString heading = QStringLiteral("Step %1: the %2 tables").arg(t).arg(t <= longTables ? QStringLiteral("large") : QStringLiteral("daily"));
        if (inList)
            g.text += QStringLiteral("- **%1**\n\n").arg(heading);
        else
            g.text += indent + QStringLiteral("## %1\n").arg(heading) + indent + QStringLiteral("\n");
        g.text += indent
            + QStringLiteral("Stop the writers of these tables first, then copy them with the bulk tool; the copy keeps "
                             "their partitions and checks every row against its source before the old table is dropped.\n")
            + indent + QStringLiteral("\n");
        g.text += tableLines(t, t <= longTables ? 250 : 25, indent) + indent + QStringLiteral("\n");
        g.complete.push_back(g.text.size());
        g.text += indent + QStringLiteral("Once the copy is checked, switch the readers over and keep the old table for a day.\n")
            + indent + QStringLiteral("\n");
        ++g.tables;
    }
    g.text += QStringLiteral("That is all: every table now lives on the new cluster.");
    return g;
}

// How many of a guide's tables the segments show as tables (a table's first piece holds its
// header), and how many as their source.
inline std::pair<int, int> shown(AnswerSegments &segments)
{
    std::pair<int, int> tablesAndSources{0, 0};
    for (int i = 0; i < segments.count(); ++i) {
        for (QTextFrame *f : segments.document(i)->rootFrame()->childFrames()) {
            auto *t = qobject_cast<QTextTable *>(f);
            if (!t)
                continue;
            const QString first = t->cellAt(0, 0).firstCursorPosition().block().text();
            if (t->format().property(MarkdownDocument::CodeBlockProperty).toBool())
                tablesAndSources.second += first.contains(QLatin1String("| # | Table |")) ? 1 : 0;
            else
                tablesAndSources.first += first == QLatin1String("#") ? 1 : 0;
        }
    }
    return tablesAndSources;
}

}
