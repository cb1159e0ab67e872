#pragma once
// What the chat benchmarks share: the task they stream into, the streamed answer they feed and
// how they sum up timings.
#include "Platform/Store/ModelContainer.h"
#include "Platform/Store/ModelContext.h"
#include "model/SharedModelContainer.h"
#include "model/TaskData.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <iterator>
#include <vector>

namespace ChatBench {

// A streaming task in a store of its own, in a temporary folder.
struct StreamedTask {
    QTemporaryDir dir;
    ModelContainer container{ModelStore::schema(), ModelConfiguration{dir.filePath(QStringLiteral("default.store")), false}};
    ModelContext *context = container.mainContext();
    TaskData *task = nullptr;

    explicit StreamedTask(const QDateTime &now)
    {
        task = new TaskData(QUuid::createUuid(), QStringLiteral("Bench"), std::nullopt, std::nullopt, now, false, std::nullopt,
                            std::nullopt, StreamStatus::Streaming, std::nullopt);
        context->insert(task);
        context->save();
    }
};

// A Markdown answer of the given size: headings, paragraphs with inline styles, lists, code
// blocks and tables, the same text on every run.
inline QString markdownAnswer(qsizetype size)
{
    QRandomGenerator rng(42);
    static const QStringList words = {"assistant", "result", "the", "of", "data", "**important**", "`value`", "quickly",
                                      "[docs](https://example.com/docs)", "and", "with", "café", "😀", "*note*", "~~old~~"};
    QString s;
    int section = 0;
    while (s.size() < size) {
        s += QStringLiteral("## Section %1\n\n").arg(++section);
        for (int p = 0; p < 3; ++p) {
            for (int w = 0; w < 60; ++w)
                s += words[rng.bounded(int(words.size()))] + QLatin1Char(' ');
            s += QStringLiteral("\n\n");
        }
        for (int i = 0; i < 4; ++i)
            s += QStringLiteral("- item %1 with a `code` span\n").arg(i);
        s += QStringLiteral("\n```cpp\nint answer() {\n    return %1;\n}\n```\n\n").arg(section);
        s += QStringLiteral("| Name | Value | Note |\n|:--|--:|:-:|\n| alpha | %1 | ok |\n| beta | %2 | **bold** |\n\n")
                 .arg(section)
                 .arg(section * 2);
    }
    s.truncate(size);
    return s;
}

// Answers that are one block growing for the whole stream, as models write them.

// A table of company rows (about 60 characters a row at 6 columns), each line after `indent`.
inline QString tableLines(int rows, int columns, const QString &indent = QString())
{
    static const QStringList heads = {"Company", "Sector", "Country", "Founded", "Employees", "Revenue"};
    static const QStringList sectors = {"Software", "Energy", "Retail", "Logistics", "Health", "Finance"};
    QString s = indent + QLatin1Char('|');
    for (int c = 0; c < columns; ++c)
        s += QLatin1Char(' ') + (columns <= heads.size() ? heads[c] : QStringLiteral("C%1").arg(c)) + QStringLiteral(" |");
    s += QLatin1Char('\n') + indent + QLatin1Char('|');
    for (int c = 0; c < columns; ++c)
        s += QStringLiteral("---|");
    s += QLatin1Char('\n');
    for (int r = 0; r < rows; ++r) {
        s += indent + QLatin1Char('|');
        for (int c = 0; c < columns; ++c) {
            if (columns > heads.size()) {
                s += QChar(QLatin1Char('a' + (r + c) % 26)) + QLatin1Char('|'); // every cell written, short
                continue;
            }
            switch (c) {
            case 0: s += QStringLiteral(" Company %1 Ltd |").arg(r + 1); break;
            case 1: s += QStringLiteral(" %1 |").arg(sectors[r % sectors.size()]); break;
            case 2: s += QStringLiteral(" Norway |"); break;
            case 3: s += QStringLiteral(" %1 |").arg(1950 + r % 70); break;
            case 4: s += QStringLiteral(" %1 |").arg(100 + (r * 37) % 9000); break;
            default: s += QStringLiteral(" $%1M |").arg(1 + (r * 13) % 900); break;
            }
        }
        s += QLatin1Char('\n');
    }
    return s;
}

// A sentence, a table of company rows, a sentence.
inline QString tableAnswer(int rows, int columns)
{
    return QStringLiteral("Here are the companies you asked about:\n\n") + tableLines(rows, columns)
        + QStringLiteral("\nThese figures are from the latest annual reports.\n");
}

// A fenced code block of the given lines (about 55 characters each), each line after `indent`.
inline QString codeLines(int lines, const QString &indent = QString())
{
    QString s = indent + QStringLiteral("```python\n");
    for (int i = 0; i < lines; ++i)
        s += indent + QStringLiteral("    result_%1 = compute(values[%1], factor=%2)  # step\n").arg(i).arg(i % 7);
    return s + indent + QStringLiteral("```\n");
}

// A sentence, then one fenced code block of the given lines.
inline QString codeAnswer(int lines) { return QStringLiteral("Here is the script:\n\n") + codeLines(lines); }

// A sentence, then one numbered list of the given items.
inline QString listAnswer(int items)
{
    QString s = QStringLiteral("Follow these steps:\n\n");
    for (int i = 1; i <= items; ++i)
        s += QStringLiteral("%1. Check the **setting** number %1 and write it down\n").arg(i);
    return s;
}

// Blocks that are not at the top level or not written as the common forms are:
// a table inside a list item,
inline QString tableInListAnswer(int rows)
{
    return QStringLiteral("1. The companies:\n\n") + tableLines(rows, 6, QStringLiteral("   "));
}
// a code block inside a list item,
inline QString codeInListAnswer(int lines)
{
    return QStringLiteral("1. The script:\n\n") + codeLines(lines, QStringLiteral("   "));
}
// a fence indented two spaces,
inline QString indentedFenceAnswer(int lines)
{
    return QStringLiteral("Here is the script:\n\n") + codeLines(lines, QStringLiteral("  "));
}
// a code block of lines indented four spaces,
inline QString indentedCodeAnswer(int lines)
{
    QString s = QStringLiteral("Here is the script:\n\n");
    for (int i = 0; i < lines; ++i)
        s += QStringLiteral("    result_%1 = compute(values[%1], factor=%2)  # step\n").arg(i).arg(i % 7);
    return s;
}
// one paragraph of words,
inline QString paragraphAnswer(qsizetype size)
{
    static const QStringList words = {"the", "answer", "keeps", "growing", "while", "a", "reader", "waits", "for", "its", "end"};
    QString s;
    for (int i = 0; s.size() < size; ++i)
        s += words[i % words.size()] + (i % 17 == 16 ? QStringLiteral(". ") : QStringLiteral(" "));
    s.truncate(size);
    return s;
}
// letters and digits with no break opportunity between them,
inline QString runCharacters(qsizetype size)
{
    QString s;
    s.reserve(size);
    for (qsizetype i = 0; i < size; ++i)
        s += QLatin1Char("0123456789abcdefghijklmnopqrstuvwxyzABCDEF"[(i * 7 + i / 42) % 42]);
    return s;
}
// one run with no break opportunity,
inline QString unbrokenRunAnswer(qsizetype size) { return QStringLiteral("The token:\n\n") + runCharacters(size); }
// a paragraph linking to a long address (a signed download link),
inline QString longLinkAnswer(qsizetype addressLength)
{
    return QStringLiteral("See [the file](https://example.com/") + runCharacters(addressLength) + QStringLiteral(")\n");
}
// a paragraph that ends in a long address written out bare (a signed download link),
inline QString bareAddressAnswer(qsizetype addressLength)
{
    return QStringLiteral("Download it here: https://example.com/") + runCharacters(addressLength) + QStringLiteral("\n");
}
// a paragraph of words after a mark that stays open: a backtick no other closes, an HTML comment's
// start,
inline QString afterOpenMarkAnswer(const QString &mark, qsizetype size)
{
    return QStringLiteral("Note ") + mark + QLatin1Char(' ') + paragraphAnswer(size);
}
// one run broken only by "_" (a long identifier: words of 3 to 9 letters and digits),
inline QString underscoreRunAnswer(qsizetype size)
{
    const QString letters = runCharacters(size);
    QString s = QStringLiteral("The identifier:\n\n");
    for (qsizetype at = 0, k = 0; at < size; ++k) {
        const qsizetype n = 3 + (k * 5) % 7;
        s += letters.mid(at, n) + QLatin1Char('_');
        at += n + 1;
    }
    s.chop(1);
    return s;
}
// a list whose items each hold a paragraph and a code block, the middle one a table too,
inline QString codeItemsAnswer(int items, int lines, int tableRows)
{
    QString s = QStringLiteral("Follow these steps:\n\n");
    for (int i = 1; i <= items; ++i) {
        const QString indent(QString::number(i).size() + 2, QLatin1Char(' ')); // the item's content column
        s += QStringLiteral("%1. Step %1 sets up the **service** part %1 and checks what it wrote.\n\n").arg(i);
        if (i == (items + 1) / 2)
            s += tableLines(tableRows, 6, indent) + QLatin1Char('\n');
        s += codeLines(lines, indent) + QLatin1Char('\n');
    }
    return s;
}
// a table in the first of two list items,
inline QString tableThenItemAnswer(int rows)
{
    return QStringLiteral("1. The companies:\n\n") + tableLines(rows, 6, QStringLiteral("   "))
        + QStringLiteral("2. These figures are from the latest annual reports.\n");
}
// a table under a line that opens no fence (the parser starts the table on that line),
inline QString tableUnderFenceLikeAnswer(int rows)
{
    return QStringLiteral("Here are the companies:\n\n```a`\n") + tableLines(rows, 6);
}
// a table in a quote,
inline QString quotedTableAnswer(int rows)
{
    return QStringLiteral("The report says:\n\n") + tableLines(rows, 6, QStringLiteral("> "));
}
// a link to an address written in the letters of a signed download link (letters, digits, "-"
// and "_", as a signature's), still open,
inline QString signedLinkAnswer(qsizetype addressLength)
{
    static const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_");
    QRandomGenerator rng(11);
    QString s = QStringLiteral("Download it [here](https://downloads.example.com/build.tar.gz?X-Signature=");
    for (qsizetype i = 0; i < addressLength; ++i)
        s += letters[rng.bounded(int(letters.size()))];
    return s + QStringLiteral(")\n");
}
// a paragraph in which no word stands alone: every one a link,
inline QString linksParagraphAnswer(qsizetype size)
{
    QString s;
    for (int i = 0; s.size() < size; ++i)
        s += QStringLiteral("[docs %1](https://example.com/docs/%1) ").arg(i);
    return s;
}
// a list written with "\u2022" (the bullet the assistant service writes, which the chat's
// formatting makes a list mark), one line an item,
inline QString bulletListAnswer(qsizetype size)
{
    QString s = QStringLiteral("Here is what the report covers:\n");
    for (int i = 1; s.size() < size; ++i)
        s += QStringLiteral("\u2022 Point %1 of the summary, with a few more words to read\n").arg(i);
    return s;
}
// lines of "Label: value" (as tool output and records are written), one after another,
inline QString labelLinesAnswer(qsizetype size)
{
    static const QStringList labels = {"Status", "Owner", "Due date", "Priority", "Notes"};
    QString s;
    for (int i = 0; s.size() < size; ++i)
        s += QStringLiteral("%1: the value of record %2 as the service gave it\n").arg(labels[i % labels.size()]).arg(i / labels.size() + 1);
    return s;
}
// A guide of about `size` characters as models write them: a title, then `tables` steps, each a
// heading, paragraphs and a table of 25 rows of 6 columns; `longTables` steps of 250 rows first.
inline QString tableGuideAnswer(int longTables, int tables, qsizetype size)
{
    static const QStringList owners = {"storage", "billing", "search", "identity", "platform", "reports"};
    const QString sentence = QStringLiteral("Stop the writers of these tables first, then copy them with the bulk tool; the copy keeps "
                                            "their partitions and checks every row against its source. ");
    QString s = QStringLiteral("# Moving the event tables to the new cluster\n\nThis guide moves every event table in order.\n\n");
    const int steps = longTables + tables;
    for (int t = 1; t <= steps; ++t) {
        const int rows = t <= longTables ? 250 : 25;
        s += QStringLiteral("## Step %1: the %2 tables\n\n").arg(t).arg(t <= longTables ? QStringLiteral("large") : QStringLiteral("daily"));
        // Prose to bring the guide to its size, spread over its steps.
        const qsizetype prose = std::max<qsizetype>(sentence.size(), (size - s.size()) / (steps - t + 1) - qsizetype(rows + 2) * 72);
        s += sentence.repeated(int(std::max<qsizetype>(1, prose / sentence.size()))).trimmed() + QStringLiteral("\n\n");
        s += QStringLiteral("| # | Table | Rows | Owner | Retention | Notes |\n|---|---|---:|---|---|---|\n");
        for (int r = 1; r <= rows; ++r)
            s += QStringLiteral("| %1 | t%2_events_%1 | %3 | %4-team | %5 days | checked nightly |\n")
                     .arg(r)
                     .arg(t)
                     .arg(1000 + (r * 7919 + t * 104729) % 90000)
                     .arg(owners[(r + t) % owners.size()])
                     .arg(7 + (r * 13 + t) % 90);
        s += QStringLiteral("\nOnce the copy is checked, switch the readers over.\n\n");
    }
    return s + QStringLiteral("That is all: every table now lives on the new cluster.\n");
}

// Tables shown as their source in list items, one in each (a row of 513 bars): each one's fences
// end the list, whose next items are a list of their own.
inline QString itemsPastAnswer(qsizetype size)
{
    QString s;
    for (int i = 0; s.size() < size; ++i)
        s += QStringLiteral("- item %1\n\n  | a | b |\n  |---|---|\n  ").arg(i) + QString(513, QLatin1Char('|')) + QStringLiteral("\n\n");
    return s;
}

// A quote of wide tables over short rows (60 columns, 8 rows): two of them take its budget, the
// next is shown as its source, which ends the quote; the quote after it has a budget of its own.
inline QString quotedTablesAnswer(qsizetype size)
{
    QString s;
    for (int i = 0; s.size() < size; ++i)
        s += QStringLiteral("> ") + QStringLiteral("|h").repeated(60) + QStringLiteral("|\n> ") + QStringLiteral("|-").repeated(60)
            + QStringLiteral("|\n") + QStringLiteral("> |a|\n").repeated(8) + QStringLiteral(">\n> Table %1.\n>\n").arg(i);
    return s;
}

// and a hostile one: a paragraph of "<?" that each may open a processing instruction.
inline QString openersAnswer(qsizetype size)
{
    QString s = QStringLiteral("The text:");
    while (s.size() < size)
        s += QStringLiteral(" <?");
    return s;
}

// Flags (two regional indicators each, drawn from the colour emoji font), ten to a line, as an
// answer that lists countries by their flags writes them.
inline QString flagsAnswer(qsizetype size)
{
    static const char *const codes[] = {"US", "FR", "DE", "JP", "GB", "IT", "ES", "CA", "BR", "IN", "CN", "MX", "NO", "SE",
                                        "FI", "DK", "NL", "BE", "CH", "AT", "PL", "PT", "IE", "GR", "TR", "KR", "AU", "NZ",
                                        "AR", "CL", "ZA", "EG", "NG", "KE", "MA", "SA", "IL", "UA", "CZ", "HU"};
    QString s = QStringLiteral("The flags:\n\n");
    for (int i = 0; s.size() < size; ++i) {
        const char *code = codes[i % int(std::size(codes))];
        s += QString::fromUcs4(std::array<char32_t, 2>{char32_t(0x1F1E6 + code[0] - 'A'), char32_t(0x1F1E6 + code[1] - 'A')}.data(), 2);
        s += i % 10 == 9 ? QLatin1Char('\n') : QLatin1Char(' ');
    }
    return s;
}

// Such blocks one after another until the answer reaches the size.
inline QString growingBlocksAnswer(qsizetype size)
{
    const QString blocks[] = {tableAnswer(400, 6), codeAnswer(900), listAnswer(600)};
    QString s;
    for (int i = 0; s.size() < size; ++i)
        s += blocks[i % 3] + QLatin1Char('\n');
    s.truncate(size);
    return s;
}

inline double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

} // namespace ChatBench
