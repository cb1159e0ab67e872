/*
 * Holds MarkdownLines' line readers against the cmark-gfm parser, one data row at a time. The
 * parser side parses a small text built from the row and reduces what it reads to a string or a
 * count: first block, fence, list content column, table columns or item start lines. The unit side
 * reads the same line through MarkdownLines twice, once over QStringView and once over the UTF-8
 * QByteArrayView. A row passes only when the encodings agree with each other and with the parser.
 * Helpers in the anonymous namespace build both readings, and each test slot fetches its row and
 * compares them.
 */
#include "TestMain.h"

#include "answers/MarkdownLines.h"
#include "answers/MarkdownParser.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

// Markdown's line syntax, row by row as the parser reads the same lines: each row is parsed by
// the parser and read by MarkdownLines, over UTF-16 text and UTF-8 bytes, and the two readings
// must be the same.
namespace {

using namespace MarkdownLines;

// The parser takes bytes, so every text goes through UTF-8 here; a null tree is handled by the
// callers.
MarkdownParser::Tree parsed(const QString &text) { return MarkdownParser::parse(text.toUtf8()); }

// A missing tree yields nullptr, so callers treat a failed parse like a document with no blocks.
cmark_node *firstBlock(const MarkdownParser::Tree &tree) { return tree ? cmark_node_first_child(tree.get()) : nullptr; }

// Whether a line `indent` columns in, after a list item opened by `line` (and a blank line when
// the item holds something), is inside the item.
bool insideItem(const QString &line, bool empty, int indent)
{
    // For "- a" at indent 2 this builds "- a", a blank line, then "  zz". An empty item gets only
    // a line feed, since a blank line right after an empty item's marker would end it.
    const QString text = line + (empty ? QStringLiteral("\n") : QStringLiteral("\n\n")) + QString(indent, QLatin1Char(' ')) + QStringLiteral("zz");
    const MarkdownParser::Tree tree = parsed(text);
    cmark_node *list = firstBlock(tree);
    // Only one list may come out; if the parser read another block or put zz after the list, the
    // column lies outside the item.
    if (!list || cmark_node_get_type(list) != CMARK_NODE_LIST || cmark_node_next(list))
        return false;
    // The line opens one item, so the last item is the one zz could have joined.
    cmark_node *item = cmark_node_last_child(list);
    for (cmark_node *c = item ? cmark_node_first_child(item) : nullptr; c; c = cmark_node_next(c)) {
        // zz must end a paragraph in the item, so a column deep enough to make zz indented code
        // inside the item does not count as inside.
        if (cmark_node_get_type(c) == CMARK_NODE_PARAGRAPH && MarkdownParser::literal(cmark_node_last_child(c)) == QLatin1String("zz"))
            return true;
    }
    return false;
}

// The line alone as the parser reads it: what its first block is.
QString parserReading(const QString &line)
{
    // The line is followed by a text line, and the first block is what the line itself opened.
    const MarkdownParser::Tree tree = parsed(line + QStringLiteral("\nzz\n"));
    cmark_node *n = firstBlock(tree);
    // Whitespace-only lines read as blank even though the parser returns a node: for " \t " the
    // first block is the zz paragraph.
    if (!n || QStringView(line).trimmed().isEmpty())
        return QStringLiteral("blank");
    switch (cmark_node_get_type(n)) {
    case CMARK_NODE_HEADING:
        return QStringLiteral("heading");
    case CMARK_NODE_THEMATIC_BREAK:
        return QStringLiteral("break");
    case CMARK_NODE_CODE_BLOCK: {
        int length = 0, offset = 0;
        char c = 0;
        // An indented code block reports no fence and reads "code". A fenced one reads mark and
        // length, e.g. "```py" gives "fence `3".
        if (!cmark_node_get_fenced(n, &length, &offset, &c))
            return QStringLiteral("code");
        return QStringLiteral("fence %1%2").arg(QLatin1Char(c)).arg(length);
    }
    case CMARK_NODE_LIST: {
        // The line is parsed alone so zz cannot become the item's content while judging whether
        // the item is empty: "-" gives an item with no child, "- a" one with a paragraph.
        const MarkdownParser::Tree alone = parsed(line);
        cmark_node *item = cmark_node_first_child(firstBlock(alone));
        const bool empty = !item || !cmark_node_first_child(item);
        int column = 0;
        // Scans columns from 0 for the first at which zz joins the item; for "- a" that is 2. If
        // none is found below 40, the column stays 40.
        while (column < 40 && !insideItem(line, empty, column))
            ++column;
        // Ordered markers print the parsed start number and delimiter, so "007. a" reads "7.",
        // matching the unit's numeric value.
        const QString marker = cmark_node_get_list_type(n) == CMARK_ORDERED_LIST
            ? QStringLiteral("%1%2").arg(cmark_node_get_list_start(n)).arg(cmark_node_get_list_delim(n) == CMARK_PAREN_DELIM ? ")" : ".")
            : QStringLiteral("bullet");
        return QStringLiteral("item %1 content at %2").arg(marker).arg(column);
    }
    default:
        return QStringLiteral("text");
    }
}

// The same line as MarkdownLines reads it, in the parser's order of precedence.
template <typename Text>
QString unitReading(Text line, int expandedIndent)
{
    // Leading spaces of the already expanded line; the caller passes the same count as
    // expandedIndent.
    const int sp = spacesAt(line, 0);
    if (blankFrom(line, 0))
        return QStringLiteral("blank");
    // Four or more columns of indent make indented code, checked before headings and fences so "
    // ```" reads code as the parser reads it.
    if (expandedIndent >= 4)
        return QStringLiteral("code");
    if (atxHeadingAt(line, sp))
        return QStringLiteral("heading");
    if (const Fence f = fenceAt(line, sp))
        return QStringLiteral("fence %1%2").arg(QChar(f.mark)).arg(f.length);
    // An empty result means none of these matched, and the caller goes on to breaks and list
    // markers.
    return QString();
}

QString unitReading(const QString &line)
{
    // Tabs are expanded first so indent counts columns, as "\t- a" must read as code.
    const QString expanded = expandTabs(line);
    const QStringView s = expanded;
    const int indent = spacesAt(s, 0);
    QString reading = unitReading(s, indent);
    // The same reading over the UTF-8 bytes; a mismatch returns both readings so the failing
    // comparison shows which encoding went astray.
    const QString bytes = unitReading(QByteArrayView(expanded.toUtf8()), indent);
    if (reading != bytes)
        return QStringLiteral("UTF-16 %1, UTF-8 %2").arg(reading, bytes);
    if (!reading.isEmpty())
        return reading;
    // A break is tried before a list marker because "- - -" fits both and the parser reads a
    // break.
    if (thematicBreakAt(s, indent))
        return QStringLiteral("break");
    if (const ListMarker m = listMarkerAt(s, indent)) {
        const QByteArray utf8 = expanded.toUtf8();
        const ListMarker b = listMarkerAt(QByteArrayView(utf8), indent);
        // The UTF-8 marker must agree on width, number and mark, not just on being found.
        if (b.width != m.width || b.number != m.number || b.mark != m.mark)
            return QStringLiteral("UTF-8 reads another marker");
        const QString marker = m.ordered() ? QStringLiteral("%1%2").arg(m.number).arg(QChar(m.mark)) : QStringLiteral("bullet");
        // The content column is indent plus marker width plus the gap contentGap reports after the
        // marker. For "   - a" with a one-column gap: 3 + 1 + 1 = 5.
        return QStringLiteral("item %1 content at %2").arg(marker).arg(indent + m.width + contentGap(s, indent + m.width));
    }
    return QStringLiteral("text");
}

// A delimiter row of `cells` cells.
QString delimiterRow(int cells) { return QStringLiteral("|") + QStringLiteral("-|").repeated(cells); }

// The columns of the table the parser reads from a header and a delimiter row, or 0.
int parserTable(const QString &header, const QString &delimiter)
{
    const MarkdownParser::Tree tree = parsed(header + QLatin1Char('\n') + delimiter + QStringLiteral("\n"));
    cmark_node *n = firstBlock(tree);
    // Anything but a table, such as a setext heading or a paragraph, counts as 0 columns.
    return n && MarkdownParser::isType(n, "table") ? int(cmark_gfm_extensions_get_table_columns(n)) : 0;
}

}

// Each pair of slots is a Qt data-driven test: the _data slot adds named rows and the slot with
// the same name runs once per row.
class MarkdownLinesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void lineStartsReadAsTheParsers_data()
    {
        QTest::addColumn<QString>("line");
        // List item markers: bullets, ASCII digits (at most nine), "." or ")", a blank after.
        for (const char *row : {"- a", "+ a", "* a", "-a", "1. a", "1) a", "12. a", "0. a", "007. a", "123456789. a",
                                "1234567890. a", "1.a", "1 a", "-", "1.", "1)", "-   a", "-    a", "-     code", "1.     code",
                                "   - a", "    - a", "-\ta", "-\t\tcode", "1.\ta", " -\ta", "\t- a", "2) b"})
            QTest::newRow(row) << QString::fromUtf8(row);
        // Unicode digits number no list item.
        QTest::newRow("fullwidth digit") << QString::fromUtf8("１. a");
        QTest::newRow("Arabic-Indic digit") << QString::fromUtf8("٣. a");
        QTest::newRow("superscript digit") << QString::fromUtf8("². a");
        // Fences: three or more backticks or tildes; no backtick in a backtick fence's info.
        for (const char *row : {"```", "~~~", "````", "``", "~~", "```py", "~~~ py `x`", "``` a`b", "   ```", "    ```",
                                "`````` x", "~~~~~~~~"})
            QTest::newRow(row) << QString::fromUtf8(row);
        // Headings and thematic breaks, and what only looks like them.
        for (const char *row : {"# a", "###### a", "####### a", "#a", "#", "#\ta", "   # a", "---", "***", "___", "- - -",
                                "* * *", " -  -  - ", "--", "-*-", "_ _ _ _", "- - - a", "* - *", "-\t-\t-", "===", "- a - -"})
            QTest::newRow(row) << QString::fromUtf8(row);
        // An empty line, with zz after it, must read "blank" on both sides.
        QTest::newRow("blank") << QString();
        QTest::newRow("blanks") << QStringLiteral(" \t ");
    }

    void lineStartsReadAsTheParsers()
    {
        QFETCH(QString, line);
        // Comparing strings puts both readings in the failure message.
        QCOMPARE(unitReading(line), parserReading(line));
    }

    void fencesCloseAsTheParsers_data()
    {
        QTest::addColumn<QString>("opening");
        QTest::addColumn<QString>("line");
        QTest::newRow("same") << "```" << "```";
        QTest::newRow("longer") << "```" << "`````";
        QTest::newRow("shorter") << "````" << "```";
        QTest::newRow("other mark") << "```" << "~~~";
        QTest::newRow("blanks after") << "~~~" << "~~~ \t";
        QTest::newRow("text after") << "~~~" << "~~~ a";
        QTest::newRow("info after") << "```" << "```py";
        QTest::newRow("indented three") << "```" << "   ```";
        QTest::newRow("tilde in a backtick run") << "```" << "``~";
    }

    void fencesCloseAsTheParsers()
    {
        QFETCH(QString, opening);
        QFETCH(QString, line);
        // The opening, one content line "x", then the candidate closing line.
        const MarkdownParser::Tree tree = parsed(opening + QStringLiteral("\nx\n") + line + QStringLiteral("\n"));
        // The code block's literal is exactly "x\n" only when the line closed the fence; otherwise
        // the line joins the content.
        const bool parserCloses = MarkdownParser::literal(firstBlock(tree)) == QLatin1String("x\n");
        const Fence fence = fenceAt(QStringView(opening), 0);
        QVERIFY(fence);
        const int sp = spacesAt(QStringView(line), 0);
        // A line with more than three leading spaces never closes, so the unit's check is gated
        // the way the parser gates it.
        QCOMPARE(sp <= 3 && closesFence(QStringView(line), sp, fence), parserCloses);
        QCOMPARE(sp <= 3 && closesFence(QByteArrayView(line.toUtf8()), sp, fence), parserCloses);
    }

    // A delimiter row under a header: a table of that many columns when the cells agree; dashes
    // alone underline a heading.
    void delimiterRowsReadAsTheParsers_data()
    {
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("line");
        QTest::newRow("bars") << "| a | b |" << "|---|---|";
        QTest::newRow("no outer bars") << "a | b" << "--|--";
        QTest::newRow("alignments") << "a | b | c" << ":-- | :-: | --:";
        QTest::newRow("one column with a bar") << "a" << "|-";
        QTest::newRow("one column with a colon") << "a" << ":--";
        QTest::newRow("dashes alone") << "a" << "---";
        QTest::newRow("dashes and blanks") << "a" << "--- \t";
        QTest::newRow("dashes indented") << "a" << "  --";
        QTest::newRow("a form feed before dashes") << "a" << "\f-";
        QTest::newRow("a vertical tab after dashes") << "a" << "--\v";
        QTest::newRow("unlike cells") << "a | b" << "|---|";
        QTest::newRow("spaces around cells") << "a | b" << "  | -  |  - |  ";
        QTest::newRow("tab and vertical tab") << "a | b" << "|\t-\t|\v-\v|";
        QTest::newRow("form feed after") << "a" << "|-|\f";
        QTest::newRow("no-break space after") << "a" << QString::fromUtf8("|-|\u00a0");
        QTest::newRow("ideographic space in a cell") << "a | b" << QString::fromUtf8("|-|\u3000-|");
        QTest::newRow("a space inside dashes") << "a" << "|- -|";
        QTest::newRow("text in a cell") << "a" << "|-x|";
        QTest::newRow("double colon") << "a" << "|::-|";
        QTest::newRow("empty cell") << "a | b" << "|-||";
        QTest::newRow("bar alone") << "a" << "|";
        // (A bar opens the row only as its first character: a form feed or vertical tab before it
        // is no indentation.)
        QTest::newRow("form feed before a bar") << "a" << "\f|-|";
        QTest::newRow("vertical tab before a bar") << "a | b" << "\v|-|-";
        QTest::newRow("form feed before dashes and a bar") << "a" << "\f-|";
        QTest::newRow("form feed before a colon") << "a" << "\f:-";
    }

    void delimiterRowsReadAsTheParsers()
    {
        QFETCH(QString, header);
        QFETCH(QString, line);
        const int columns = parserTable(header, line);
        const QByteArray h = header.toUtf8();
        const QByteArray l = line.toUtf8();
        // Runs the comparison once with the cell count read from UTF-16 and once from UTF-8.
        for (const int cells : {delimiterCells(QStringView(line)), delimiterCells(QByteArrayView(l))}) {
            const bool underline = setextUnderlineAt(QStringView(line), 0);
            // A setext underline wins over a table, so "---" under "a" expects 0. A table also
            // needs the delimiter's cell count to equal the header's.
            QCOMPARE(!underline && cells > 0 && cells == rowCells(QStringView(header)) ? cells : 0, columns);
            // The header's cell count must not depend on its encoding.
            QCOMPARE(rowCells(QByteArrayView(h)), rowCells(QStringView(header)));
        }
    }

    // A row's cells: the parser opens a table under it with a delimiter row of as many cells, and
    // of no other count.
    void rowCellsAreTheParsers_data()
    {
        QTest::addColumn<QString>("row");
        for (const char *row : {"a", "| a |", "a | b", "| a | b", "a | b |", "|a|b|c|", "| a \\| b |", "a \\|", "\\| a",
                                "|", "||", "| |", "|||", " | a | ", "a |\t", "`a|b` | c", "a\\\\| b", "a\\\\\\| b", "a \\\\", "| a \\|"})
            QTest::newRow(row) << QString::fromUtf8(row);
        QTest::newRow("vertical tab after") << "| a |\v";
        QTest::newRow("no-break space after") << QString::fromUtf8("| a |\u00a0");
        QTest::newRow("ideographic space before") << QString::fromUtf8("\u3000| a |");
        QTest::newRow("form feed alone") << "\f";
        QTest::newRow("vertical tab alone") << "\v";
        QTest::newRow("form feed before a bar") << "\f| a";
        QTest::newRow("vertical tab before bars") << "\v| a |";
        QTest::newRow("form feed then a bar alone") << "\f|";
        QTest::newRow("bar then a form feed") << "|\f";
    }

    void rowCellsAreTheParsers()
    {
        QFETCH(QString, row);
        int parserCells = 0;
        // Tries delimiter rows of 1 to 8 cells; the first n for which the parser builds an
        // n-column table is the row's count, and 0 if none does, so rows needing more than 8 cells
        // read 0.
        for (int n = 1; n <= 8 && parserCells == 0; ++n) {
            if (parserTable(row, delimiterRow(n)) == n)
                parserCells = n;
        }
        QCOMPARE(rowCells(QStringView(row)), parserCells);
        QCOMPARE(rowCells(QByteArrayView(row.toUtf8())), parserCells);
    }

    // Lines end at a line feed, a carriage return, or both: the parser's lines are the unit's.
    void linesEndAsTheParsers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("line feeds") << "- a\n- b\n- c";
        QTest::newRow("carriage returns") << "- a\r- b\r- c";
        QTest::newRow("both") << "- a\r\n- b\r\n- c\r\n";
        QTest::newRow("a line feed then a carriage return") << "- a\n\r- b\r\r\n- c";
        QTest::newRow("blank lines between") << "- a\r\n\r\n- b\n\n\r- c";
    }

    void linesEndAsTheParsers()
    {
        QFETCH(QString, text);
        // The 1-based lines on which the parser starts an item.
        QList<int> parser;
        const MarkdownParser::Tree tree = parsed(text);
        for (cmark_node *list = firstBlock(tree); list; list = cmark_node_next(list)) {
            for (cmark_node *item = cmark_node_first_child(list); item; item = cmark_node_next(item))
                parser << cmark_node_get_start_line(item);
        }
        // Two passes: the UTF-8 bytes, then an empty array that selects the UTF-16 pass.
        for (const QByteArray &form : {text.toUtf8(), QByteArray()}) {
            QList<int> unit;
            int line = 1;
            auto read = [&](auto view) {
                // The counter advances once per line; lineEnd stops at the terminator and
                // nextLineStart skips it, so "\r\n" ends one line, not two.
                for (qsizetype start = 0; start < view.size(); ++line) {
                    const qsizetype end = lineEnd(view, start);
                    // A marker is looked for at column 0 of each line, so a line counts as
                    // starting an item only where the parser started one.
                    if (listMarkerAt(view.sliced(start, end - start), 0))
                        unit << line;
                    start = nextLineStart(view, end);
                }
            };
            if (form.isEmpty())
                read(QStringView(text));
            else
                read(QByteArrayView(form));
            QCOMPARE(unit, parser);
        }
    }

    // A line of list markers asks whether a thematic break starts at each of them.
    void thematicBreaksAtEveryMarker()
    {
        // 20000 pairs of "- ", a size at which rescanning the rest of the line from each marker
        // would be quadratic.
        const QString markers = QStringLiteral("- ").repeated(20000);
        for (const QString &line : {markers + QStringLiteral("a"), markers}) {
            // Built once per line, then asked at every marker.
            const ThematicBreaks breaks(line);
            int found = 0;
            for (qsizetype i = 0; i < line.size(); i += 2)
                found += breaks.at(i);
            // Without the trailing "a", every marker with at least two more after it starts a
            // break: 20000 - 2 = 19998. With "a", text ends every run, so none does.
            QCOMPARE(found, line.endsWith(QLatin1Char('a')) ? 0 : 20000 - 2);
        }
        // A break may start past the line's start, here at the first "-" after "a ".
        QVERIFY(ThematicBreaks(QStringLiteral("a - - -")).at(2));
        // Offset 1 is a space, not a marker, so no break starts there.
        QVERIFY(!ThematicBreaks(QStringLiteral("- - -")).at(1));
    }
};

TAVO_TEST_MAIN(MarkdownLinesTest)
#include "tst_markdownlines.moc"
