#include "TestMain.h"

#include "answers/BlockCuts.h"
#include "answers/MarkdownBlocks.h"
#include "answers/MarkdownParser.h"
#include "answers/ParagraphCuts.h"

#include <QTest>

#include <cmark-gfm.h>

namespace {

using Cut = BlockCuts::Cut;
using Piece = BlockCuts::Piece;
using Shape = BlockCuts::Shape;

// `n` lines, each `line` with %1 numbered.
QString repeated(const QString &line, int n, int from = 0)
{
    QString s;
    for (int i = from; i < from + n; ++i)
        s += QString(line).replace(QLatin1String("%1"), QString::number(i)) + QLatin1Char('\n');
    return s;
}

QString tableLine(int columns, const QString &cell)
{
    return QStringLiteral("|") + QString(QLatin1Char(' ') + cell + QStringLiteral(" |")).repeated(columns);
}

// `n` words of seven letters, each with a space after it.
QString words(int n)
{
    return QStringLiteral("abcdefg ").repeated(n);
}

// A run of `n` letters and digits.
QString run(int n)
{
    QString s;
    for (int i = 0; i < n; ++i)
        s += QLatin1Char("0123456789abcdefghijklmnopqrstuvwxyzABCDEF"[(i * 7 + i / 42) % 42]);
    return s;
}

// Each segment as "line" (or "line.column" when it starts inside a line), and a piece of a block
// as "line shape index", with "#n" for an ordered list's first number, "@d/i" for a block in
// the last item of d lists, its item's content indented i columns, ">d" for one in d quotes, and
// "^" for a piece parsed with the block above its own.
QString describe(const std::vector<Cut> &cuts)
{
    static const char *names[] = {"whole", "code", "table", "text", "list", "para"};
    QStringList out;
    for (const Cut &c : cuts) {
        QString s = QString::number(c.line);
        if (c.column > 0)
            s += QLatin1Char('.') + QString::number(c.column);
        if (c.piece.index >= 0)
            s += QLatin1Char(' ') + QLatin1String(names[int(c.piece.shape)]) + QString::number(c.piece.index);
        if (c.piece.options.firstNumber >= 0)
            s += QLatin1Char('#') + QString::number(c.piece.options.firstNumber);
        if (c.piece.options.listDepth > 0)
            s += QStringLiteral("@%1/%2").arg(c.piece.options.listDepth).arg(c.piece.indent);
        if (c.piece.options.quoteDepth > 0)
            s += QStringLiteral(">%1").arg(c.piece.options.quoteDepth);
        if (c.piece.withBlockAbove)
            s += QLatin1Char('^');
        out << s;
    }
    return out.join(QLatin1String(" | "));
}

// The rest of a block from its later piece `piece`, parsed after its head (or `head`), a table's
// lines before it `tableAbove`.
BlockCuts::Rest restOf(const Piece &piece, const QString &head = QString(), QStringView tableAbove = {})
{
    return {piece, head.isEmpty() ? piece.head : head, QString(), tableAbove, TableGuard::CellBudget};
}

BlockCuts::Cuts cutText(const QString &text, const std::optional<BlockCuts::Rest> &rest = std::nullopt)
{
    // The rest of a table shown as text is parsed past any budget, as AnswerSegments parses it.
    const bool asText = rest && rest->piece.shape == Shape::TableAsText;
    std::vector<TableGuard::Table> tables;
    const auto blocks = MarkdownBlocks::topLevelBlocks(text, asText ? 0 : TableGuard::CellBudget, &tables);
    BlockCuts::Context context;
    context.rest = rest ? &*rest : nullptr;
    return BlockCuts::cut(text, blocks, tables, context);
}

std::vector<Cut> cutsOf(const QString &text, const std::optional<BlockCuts::Rest> &rest = std::nullopt)
{
    return cutText(text, rest).cuts;
}

} // namespace

class TestBlockCuts : public QObject {
    Q_OBJECT

private slots:
    // Where each shape of block is cut, and what its pieces are.
    void cuts_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("cuts");
        QTest::newRow("blocks side by side") << "para\n\n# h\n\n- a\n" << "1 | 3 | 5";
        QTest::newRow("a short code block") << "```\na\n```\n" << "1";
        QTest::newRow("a code block, its closing fence with its last lines")
            << "```py\n" + repeated("c%1", 70) + "```\n" << "1 code0 | 34 code1 | 66 code2";
        QTest::newRow("an open code block, cut at begun lines only")
            << "```\n" + repeated("c%1", 64) << "1 code0 | 34 code1";
        QTest::newRow("a fence indented two spaces")
            << "  ```\n" + repeated("c%1", 70) + "  ```\n" << "1 code0 | 34 code1 | 66 code2";
        QTest::newRow("a table of six columns, five rows a piece")
            << tableLine(6, "h") + "\n" + tableLine(6, "-") + "\n" + repeated(tableLine(6, "%1"), 25)
            << "1 table0 | 8 table1 | 13 table2 | 18 table3 | 23 table4";
        // The parser starts a table that takes a paragraph's last line as its header on the
        // paragraph's first line.
        QTest::newRow("a table under a line that opens no fence")
            << "```a`\n" + tableLine(6, "h") + "\n" + tableLine(6, "-") + "\n" + repeated(tableLine(6, "%1"), 25)
            << "1 table0 | 9 table1 | 14 table2 | 19 table3 | 24 table4";
        QTest::newRow("a table under a heading line is not cut")
            << "# T\n" + tableLine(2, "h") + "\n" + tableLine(2, "-") + "\n" + repeated(tableLine(2, "%1"), 60) << "1 | 2";
        QTest::newRow("a table past the budget, its lines as text")
            << tableLine(100, "c") + "\n" + tableLine(100, "-") + "\n" + repeated(tableLine(100, "%1"), 31)
            << "1 text0 | 6 text1 | 11 text2 | 16 text3 | 21 text4 | 26 text5 | 31 text6";
        QTest::newRow("an ordered list from 1 that its text list numbers") << repeated("1. a", 64) << "1";
        QTest::newRow("an ordered list from 1 past it") << repeated("1. a", 65) << "1 list0#1 | 33 list1#33 | 65 list2#65";
        QTest::newRow("an ordered list from 3") << "3. a\n" + repeated("1. a", 39) << "1 list0#3 | 33 list1#35";
        QTest::newRow("a bullet list") << repeated("- a", 40) << "1 list0 | 33 list1";
        // A long paragraph: before a word, where nothing opened before the cut may close after it.
        QTest::newRow("a paragraph of words") << words(1100) << "1 para0 | 1.4096 para1 | 1.8192 para2";
        QTest::newRow("a paragraph too short to cut") << words(510) << "1";
        QTest::newRow("a paragraph cut in a later line")
            << repeated(words(10).chopped(1), 100) << "1 para0 | 52.16 para1";
        QTest::newRow("a long run at its breaks") << "The token:\n\n" + run(10000) << "1 | 3 para0 | 3.4096 para1 | 3.8192 para2";
        QTest::newRow("a run's end shorter than a piece")
            << "The token:\n\n" + run(8192 + 120) << "1 | 3 para0 | 3.4096 para1 | 3.8192 para2";
        // What is open reads as written until it closes: cut after it, and not when it closes.
        QTest::newRow("an emphasis left open") << "*" + words(1100) << "1 para0 | 1.4097 para1 | 1.8193 para2";
        QTest::newRow("an emphasis closed") << "*abcdefg* " + words(1100) << "1 para0 | 1.4098 para1 | 1.8194 para2";
        QTest::newRow("a strong emphasis that closes at the end") << "**" + words(1100) + "end**" << "1";
        QTest::newRow("an emphasis closed inside a link's brackets (the link's own mark)")
            << "*open [a* b](u) " + words(1100) << "1 para0 | 1.4096 para1 | 1.8192 para2";
        // A definition may make the brackets a link, whose own mark "a*" then is: read two ways.
        QTest::newRow("an emphasis closed inside brackets that may be a link") << "*open [a* b] " + words(1100) << "1";
        QTest::newRow("an emphasis that closes past its cuts") << "*" + words(1100) + "end* " + words(600)
                                                               << "1 para0 | 1.8806 para1 | 1.12902 para2";
        QTest::newRow("a code span not closed yet") << "`" + words(1100) << "1 para0 | 1.4097 para1 | 1.8193 para2";
        QTest::newRow("a code span that closes past its cuts") << "`" + words(1100) + "`" << "1";
        QTest::newRow("a tag not closed yet") << "<a " + words(1100) << "1";
        QTest::newRow("a code span") << "`" + words(600) + "` " + words(600) << "1 para0 | 1.4803 para1 | 1.8899 para2";
        QTest::newRow("a link") << "[" + words(600) + "](https://x.example/a) " + words(600)
                                << "1 para0 | 1.4824 para1 | 1.8920 para2";
        QTest::newRow("a link with a title") << "[a](u \"t\") " + words(1100) << "1 para0 | 1.4099 para1 | 1.8195 para2";
        QTest::newRow("a bracket left open") << "[" + words(1100) << "1 para0 | 1.4097 para1 | 1.8193 para2";
        QTest::newRow("a bracket that becomes a link past its cuts") << "[" + words(1100) + "](u)" << "1";
        QTest::newRow("a link's address not closed yet")
            << "See [the file](https://example.com/" + run(10000) << "1 para0 | 1.4105 para1 | 1.8201 para2";
        // An address the parser takes for a link (a scheme it knows): its marks are the link's
        // text, which a later piece reads as written. One it takes for none: its marks are marks.
        QTest::newRow("a link's address not closed, a mark in it")
            << "See [the file](https://example.com/" + run(3000) + "*" + run(6000) << "1 para0 | 1.4105 para1 | 1.8201 para2";
        QTest::newRow("an address taken for no link, a mark in it")
            << "See [the file](gopher://example.com/" + run(3000) + "*" + run(6000) << "1";
        QTest::newRow("a data address not closed yet")
            << "![chart](data:image/png;base64," + run(10000) << "1 para0 | 1.4096 para1 | 1.8192 para2";
        QTest::newRow("a tag with quotes") << "<a title=\"x\"> " + words(1100) << "1";
        QTest::newRow("a comment") << "<!-- c --> " + words(1100) << "1";
        QTest::newRow("a strikethrough mark") << "~5 " + words(1100) << "1 para0 | 1.4099 para1 | 1.8195 para2";
        QTest::newRow("a strikethrough that closes past its cuts") << "~5 " + words(1100) + "6~ " + words(600) << "1 para0 | 1.8806 para1 | 1.12902 para2";
        QTest::newRow("a product's mark") << "2*3 " + words(1100) << "1 para0 | 1.4100 para1 | 1.8196 para2";
        QTest::newRow("a run broken by underscores")
            << "The token:\n\n" + run(10000).replace(QLatin1Char('a'), QLatin1Char('_')) << "1 | 3 para0 | 3.4096 para1 | 3.8192 para2";
        QTest::newRow("a run broken by colons")
            << "The key:\n\n" + QStringLiteral("de:ad:be:ef:").repeated(1000) << "1 | 3 para0 | 3.4096 para1 | 3.8224 para2";
        QTest::newRow("an underscore inside a word") << "snake_case_name " + words(1100)
                                                     << "1 para0 | 1.4096 para1 | 1.8192 para2";
        QTest::newRow("an underscore in an address") << "_a http://x.example/b_/ " + words(1100) << "1 para0 | 1.4096 para1 | 1.8192 para2";
        QTest::newRow("an underscore in an address taken for no link")
            << "_a http://x_y.example/b_/ " + words(1100) << "1";
        // A piece may start with a run that is no word, where it opens no block: a paragraph in
        // which no word stands alone (links, code spans, emphasis, quotes, emoji) is cut too.
        const struct {
            const char *name;
            QString run; // eight characters with the space after them
        } runs[] = {{"links", "[ab](u) "}, {"code spans", "`abcde` "}, {"strong emphasis", "**abc** "},
                    {"quotes", "\"abcde\" "}, {"emoji", QString::fromUtf8("\xF0\x9F\x98\x80\xF0\x9F\x98\x80" "abc ")}};
        for (const auto &r : runs)
            QTest::addRow("a paragraph of %s", r.name) << r.run.repeated(1100) << "1 para0 | 1.4096 para1 | 1.8192 para2";
        QTest::newRow("three backticks are no piece's start") << words(512) + "```ab " + words(600) << "1 para0 | 1.4102 para1 | 1.8198 para2";
        QTest::newRow("a list's number is no piece's start")
            << words(512) + "2. " + words(600) << "1 para0 | 1.4099 para1 | 1.8195 para2";
        QTest::newRow("a line with a table's bar") << "a | b " + words(1100) << "1 para0 | 1.4102 para1 | 1.8198 para2";
        QTest::newRow("a line with a table's bar, text under it")
            << "a | b " + words(1100) + "\nmore" << "1 para0 | 1.4102 para1 | 1.8198 para2";
        QTest::newRow("a line with a table's bar, a delimiter row under it") << "a | b " + words(1100) + "\n|-|" << "1";
        QTest::newRow("a quote's line with a table's bar, a delimiter row under it") << "> a | b " + words(1100) + "\n> |-|" << "1";
        QTest::newRow("a line whose start is a rule") << "___ " + words(1100) << "1";
        QTest::newRow("a line whose start is a definition") << "[a]: u " + words(1100) << "1";
        QTest::newRow("a line whose start is a fence") << "``` " + words(1100) + "`" << "1";
        QTest::newRow("an indented code block")
            << "para\n\n" + repeated("    c%1", 70) << "1 | 3 code0 | 35 code1 | 67 code2";
        // A piece starts on a line of code, the blank lines before it with the piece before (code
        // follows them); a line that would close the fence its pieces are put between keeps it
        // whole.
        QTest::newRow("an indented code block, blank lines near a cut")
            << repeated("    a", 31) + "\n      \n" + repeated("    b", 40) << "1 code0 | 34 code1 | 66 code2";
        QTest::newRow("an indented code block with every other line blank")
            << repeated("    a%1\n", 40) << "1 code0 | 33 code1 | 65 code2";
        // Blank lines at the block's end are not its lines unless code follows them: no piece of
        // them alone, while streaming or before a paragraph.
        QTest::newRow("an indented code block, blank lines at its end")
            << repeated("    a%1", 64) + "\n      \n" << "1 code0 | 33 code1";
        QTest::newRow("an indented code block, blank lines before a paragraph")
            << repeated("    a%1", 64) + "\n      \nafter\n" << "1 code0 | 33 code1 | 67";
        QTest::newRow("an indented code block holding a fence") << repeated("    a", 20) + "    ~~~~~\n" + repeated("    b", 20) << "1";
        QTest::newRow("an indented code block, a tab in its indentation") << repeated("    a", 20) + "\tb\n" + repeated("    c", 20) << "1";
        QTest::newRow("an indented code block, a definition after it") << repeated("    a", 40) + "[x]: https://e.com/x\n" << "1";
        QTest::newRow("a short indented code block") << repeated("    c%1", 20) << "1";
        // A block a list ends with: the list before it, then its pieces.
        QTest::newRow("a table in a list item")
            << "1. The companies:\n\n" + repeated("   " + tableLine(6, "h"), 1) + "   " + tableLine(6, "-") + "\n"
                   + repeated("   " + tableLine(6, "%1"), 25)
            << "1 | 3 table0@1/3 | 10 table1@1/3 | 15 table2@1/3 | 20 table3@1/3 | 25 table4@1/3";
        QTest::newRow("a code block in a list item, text after the list")
            << "- The script:\n\n  ```sh\n" + repeated("  c%1", 40) + "  ```\n\nDone.\n"
            << "1 | 3 code0@1/2 | 36 code1@1/2 | 46";
        QTest::newRow("a fence indented four spaces in a nested list item")
            << "- a\n  - b\n\n    ```\n" + repeated("    c%1", 70) + "    ```\n"
            << "1 | 4 code0@2/4 | 37 code1@2/4 | 69 code2@2/4";
        QTest::newRow("indented code in a list item")
            << "1.  a\n\n" + repeated("        c%1", 40) << "1 | 3 code0@1/8 | 35 code1@1/8";
        // What follows the block in its item goes with its last piece: a row begun ("|" alone is
        // a paragraph), text, a list.
        QTest::newRow("a table in a list item, a row begun")
            << "- a\n\n  " + tableLine(6, "h") + "\n  " + tableLine(6, "-") + "\n" + repeated("  " + tableLine(6, "%1"), 25) + "  |"
            << "1 | 3 table0@1/2 | 10 table1@1/2 | 15 table2@1/2 | 20 table3@1/2 | 25 table4@1/2";
        QTest::newRow("a code block in a list item, text and a list after it in the item")
            << "- a\n\n  ```\n" + repeated("  c%1", 40) + "  ```\n  That is all.\n  - b\n" << "1 | 3 code0@1/2 | 36 code1@1/2";
        QTest::newRow("a lazy line after the block is not cut")
            << "- a\n\n  ```\n" + repeated("  c%1", 40) + "  ```\n  That is\nall.\n" << "1";
        QTest::newRow("indented code in a list item, text after it in the item")
            << "1.  a\n\n" + repeated("        c%1", 40) + "    c\n" << "1";
        // A block in an item the list goes on after: the list goes on in a piece from the next item
        // (its place counts the block's pieces).
        QTest::newRow("a list that goes on after its code block")
            << "- a\n\n  ```\n" + repeated("  c%1", 40) + "  ```\n- b\n" << "1 list0 | 3 code0@1/2 | 36 code1@1/2 | 45 list3";
        // A code block that a line less indented ends with its item: the parser ends it on that
        // line, which its last piece must not start on.
        QTest::newRow("a code block that its item's end closes")
            << "- a\n\n  ```\n" + repeated("  c%1", 32) + "after\n" << "1 | 36";
        QTest::newRow("a fence on its item's first line is not cut") << "- ```\n" + repeated("  c%1", 40) << "1";
        QTest::newRow("a table right under its item's text is not cut")
            << "1. The companies:\n" + repeated("   " + tableLine(2, "h"), 1) + "   " + tableLine(2, "-") + "\n"
                   + repeated("   " + tableLine(2, "%1"), 60)
            << "1";
        // A table past the budget, shown as its lines: the fences around a list item's take them
        // out of the item. Lines that read otherwise alone (indented as code, a lazy header over
        // an indented delimiter row) are parsed with the block above, and cut under its text too.
        const QString wideRows = tableLine(100, "-") + "\n" + repeated("    " + tableLine(100, "%1"), 12);
        QTest::newRow("a table past the budget in a list item, its lines indented as code")
            << "1.  Intro:\n    " + tableLine(100, "c") + "\n    " + wideRows << "1 | 2 text0^ | 7 text1^ | 12 text2^";
        QTest::newRow("a table past the budget in a list item, its header a lazy line")
            << "1.  Intro:\n\n    a\n" + tableLine(100, "c") + "\n    " + wideRows << "1 | 4 text0^ | 9 text1^ | 14 text2^";
        QTest::newRow("a table past the budget, its header a paragraph's indented line")
            << "Intro\n    " + tableLine(100, "c") + "\n" + QString(wideRows).replace("    |", "|") << "1 | 2 text0^ | 7 text1^ | 12 text2^";
        QTest::newRow("a table past the budget, a definition after it")
            << tableLine(100, "c") + "\n" + tableLine(100, "-") + "\n" + repeated(tableLine(100, "%1"), 12) + "\n[d]: /u\n" << "1";
        QTest::newRow("a table past the budget in a list item that reads alone")
            << "1. Intro:\n\n   " + tableLine(100, "c") + "\n   " + QString(wideRows).replace("    |", "   |")
            << "1 | 3 text0 | 8 text1 | 13 text2";
        // A list of long items: a piece ends before the item its text (but spaces) reaches
        // MarkdownBuilder::LongList before; an ordered list from 1 that long writes its numbers.
        const QString longItem = words(60).trimmed();
        QTest::newRow("an ordered list of long items") << repeated("1. " + longItem, 12) << "1 list0#1 | 6 list1#6 | 11 list2#11";
        QTest::newRow("a bullet list of long items") << repeated("- " + longItem, 12) << "1 list0 | 6 list1 | 11 list2";
        QTest::newRow("an ordered list from 1 too short to cut") << repeated("1. " + longItem, 4) << "1";
        // A long block in an item the list goes on after: cut where the list is cut at its items.
        const QString table = "   " + tableLine(6, "h") + "\n   " + tableLine(6, "-") + "\n" + repeated("   " + tableLine(6, "Company %1 Ltd"), 30);
        QTest::newRow("a table in the first of two list items")
            << "1. The companies:\n\n" + table + "2. Run it.\n"
            << "1 list0#1 | 3 table0@1/3 | 10 table1@1/3 | 15 table2@1/3 | 20 table3@1/3 | 25 table4@1/3 | 30 table5@1/3 | 35 list7#2";
        // A short block after a long one in an item: the long one is cut, the short one in its last piece.
        const QString shortCode = "\n   ```sh\n   python steps.py\n   ```\n";
        QTest::newRow("a table then a short code block in a list's last item")
            << "1. The companies:\n\n" + table + shortCode << "1 | 3 table0@1/3 | 10 table1@1/3 | 15 table2@1/3 | 20 table3@1/3 | 25 table4@1/3 | 30 table5@1/3";
        QTest::newRow("a table then a short code block in the first of two list items")
            << "1. The companies:\n\n" + table + shortCode + "2. Run it.\n"
            << "1 list0#1 | 3 table0@1/3 | 10 table1@1/3 | 15 table2@1/3 | 20 table3@1/3 | 25 table4@1/3 | 30 table5@1/3 | 39 list7#2";
        QTest::newRow("a short code block in the first of two list items from 1")
            << "1. a\n\n   ```\n" + repeated("   c%1", 40) + "   ```\n2. b\n" << "1";
        QTest::newRow("a code block in the first of two long list items from 1")
            << "1. " + longItem + "\n\n   ```\n" + repeated("   x = compute(values[%1], factor) * 2", 60) + "   ```\n2. b\n"
            << "1 list0#1 | 3 code0@1/3 | 36 code1@1/3 | 65 list3#2";
        QTest::newRow("a tab in the item's indentation") << "-\ta\n\n\t```\n" + repeated("\tc%1", 40) << "1";
        // A long paragraph a list's last item or a quote ends with: its later pieces are its text
        // alone, built in the item or the quote; its first goes with what is before it there.
        QTest::newRow("a paragraph in a list item") << "- " + words(1100) << "1 para0 | 1.4098 para1@1/2 | 1.8194 para2@1/2";
        QTest::newRow("a paragraph in a list item's later lines")
            << "1. Intro\n\n   " + words(600) + "\n   " + words(600) << "1 | 3 para0@1/3 | 3.4099 para1@1/3 | 4.3395 para2@1/3";
        QTest::newRow("a paragraph in a nested list item") << "- a\n  - " + words(1100) << "1 para0 | 2.4100 para1@2/4 | 2.8196 para2@2/4";
        QTest::newRow("a paragraph with lazy lines in a list item")
            << "- " + words(600) + "\n" + words(600) << "1 para0 | 1.4098 para1@1/2 | 2.3392 para2@1/2";
        QTest::newRow("a paragraph in a quote") << "> " + words(1100) << "1 para0 | 1.4098 para1>1 | 1.8194 para2>1";
        QTest::newRow("a paragraph a quote ends with")
            << "> Intro\n>\n> " + words(600) + "\n" + words(600) << "1 | 3 para0>1 | 3.4098 para1>1 | 4.3392 para2>1";
        // Not where the pieces would read otherwise: a lazy line keeps its spaces in the item's text
        // (not in a piece's), an item's marker goes with a paragraph below its line, or after what
        // an item that starts with a list holds.
        QTest::newRow("a lazy line with spaces in a list item") << "1. " + words(600) + "\n " + words(600) << "1";
        QTest::newRow("a lazy line with spaces in a quote") << "> " + words(600) + "\n " + words(600) << "1";
        QTest::newRow("a paragraph below its item's marker") << "-\n  " + words(1100) << "1";
        QTest::newRow("an item that starts with a list") << "- - " + words(1100) << "1";
        QTest::newRow("a code block in an item that starts with a list") << "- - a\n\n    ```\n" + repeated("    c%1", 70) << "1";
        QTest::newRow("a code block in a quoted list item is not cut") << "- a\n\n  > ```\n" + repeated("  > c%1", 40) << "1";
        // A table or code block a quote ends with, and a table whose header is its list item's
        // marker line: the first piece with what is before it there (the quote's or the list's
        // segment when the block opens it), the later ones alone in the quote or the item.
        const QString quotedTable = "> " + tableLine(6, "h") + "\n> " + tableLine(6, "-") + "\n" + repeated("> " + tableLine(6, "%1"), 25);
        QTest::newRow("a table that opens a quote") << quotedTable << "1 table0 | 8 table1>1 | 13 table2>1 | 18 table3>1 | 23 table4>1";
        QTest::newRow("a code block a quote ends with")
            << "> Intro\n>\n> ```py\n" + repeated("> c%1", 70) + "> ```\n" << "1 | 3 code0>1 | 36 code1>1 | 68 code2>1";
        QTest::newRow("a table under a quote's text is not cut")
            << "> Intro\n" + quotedTable << "1";
        QTest::newRow("a code block that the quote's end closes") << "> ```\n" + repeated("> c%1", 40) + "c\n" << "1 code0 | 34 code1>1 | 42";
        QTest::newRow("a table on its list item's marker line")
            << "- " + tableLine(6, "h") + "\n  " + tableLine(6, "-") + "\n" + repeated("  " + tableLine(6, "%1"), 25)
            << "1 table0 | 8 table1@1/2 | 13 table2@1/2 | 18 table3@1/2 | 23 table4@1/2";
    }

    void cuts()
    {
        QFETCH(QString, markdown);
        QFETCH(QString, cuts);
        QCOMPARE(describe(cutsOf(markdown)), cuts);
    }

    // A text parsed from a later piece goes on with that piece's count, numbers and head.
    void resumedPiecesGoOn()
    {
        const Piece code{Shape::Code, 2, QStringLiteral("```"), QString(), {true, false, -1}};
        const auto cuts = cutsOf("```\n" + repeated("c%1", 40), restOf(code));
        QCOMPARE(describe(cuts), QStringLiteral("1 code2 | 34 code3"));
        QCOMPARE(cuts.back().piece.head, QStringLiteral("```"));
        QVERIFY(cuts.front().piece.options.continuesAbove && cuts.front().piece.options.continuesBelow);
        const Piece list{Shape::List, 1, QString(), QString(), {true, false, 33}};
        QCOMPARE(describe(cutsOf(repeated("1. a", 40), restOf(list))), QStringLiteral("1 list1#33 | 33 list2#65"));
        // The rest of a table, also of one shown as text, is parsed after its header and
        // delimiter row: its pieces are cut where the whole table's are.
        const QString head = tableLine(6, "h") + "\n" + tableLine(6, "-") + "\n";
        const Piece table{Shape::Table, 2, head.chopped(1), QString(), {true, false, -1}};
        QCOMPARE(describe(cutsOf(head + repeated(tableLine(6, "%1"), 12), restOf(table, QString(), head))),
                 QStringLiteral("1 table2 | 8 table3 | 13 table4"));
        const QString wide = tableLine(100, "c") + "\n" + tableLine(100, "-") + "\n" + repeated(tableLine(100, "%1"), 12);
        const QString wideHead = wide.left(wide.indexOf(QLatin1String("\n|"), wide.indexOf(QLatin1Char('\n')) + 1));
        const Piece text{Shape::TableAsText, 3, QStringLiteral("~~~~"), QStringLiteral("~~~~"), {true, false, -1}};
        QCOMPARE(describe(cutsOf(wide)), QStringLiteral("1 text0 | 6 text1 | 11 text2"));
        QCOMPARE(describe(cutsOf(wide, restOf(text, wideHead, QString(wideHead + "\n")))), QStringLiteral("1 text3 | 8 text4 | 13 text5"));
        // A paragraph's rest is cut as the whole paragraph is after that piece's start.
        const Piece paragraph{Shape::Paragraph, 1, QString(), QString(), {true, false, -1}};
        QCOMPARE(describe(cutsOf(words(600), restOf(paragraph))), QStringLiteral("1 para1 | 1.4096 para2"));
        QCOMPARE(describe(cutsOf(run(4300), restOf(paragraph))), QStringLiteral("1 para1 | 1.4096 para2"));
        // The rest of a paragraph in a list item or a quote is parsed in an item or a quote of its
        // own, cut as the whole paragraph is after that piece; what follows it there keeps the
        // paragraph whole (it is parsed with the list or the quote).
        for (const QString &opening : {QStringLiteral("- "), QStringLiteral("12. "), QStringLiteral("> ")}) {
            const QString text = opening + words(1100);
            const std::vector<Cut> whole = cutsOf(text);
            QCOMPARE(whole.size(), size_t(3));
            const qsizetype at = whole[1].column;
            const auto resumed = BlockCuts::resume(whole[1].piece, whole[0].piece, QStringView(text).left(at), QStringView(text).left(at),
                                                   QStringView(text).mid(at), TableGuard::CellBudget);
            QVERIFY(resumed);
            const BlockCuts::Cuts goesOn = cutText(resumed->parsed(text.mid(at)), resumed);
            QCOMPARE(goesOn.cuts.size(), size_t(2));
            QCOMPARE(goesOn.cuts[1].piece, whole[2].piece);
            QCOMPARE(int(goesOn.cuts[1].column - resumed->headSize()), whole[2].column - whole[1].column);
            for (const QString &after : {QStringLiteral("\n- next"), QStringLiteral("\n\n  more"), QStringLiteral("\n\nafter")})
                QVERIFY2(cutText(resumed->parsed(text.mid(at) + after), resumed).holds == BlockCuts::Holds::FromFirstPiece, qPrintable(after));
        }
        // The rest of indented code goes on from its piece while nothing after the piece keeps
        // the whole block from being cut.
        const Piece indented{Shape::Code, 1, QString(), QStringLiteral("~~~~"), {true, false, -1}, 4};
        const auto rest = [&](const QString &text) { return cutText(text, restOf(indented)); };
        const BlockCuts::Cuts goesOn = rest(repeated("    c%1\n", 20) + "after\n");
        QCOMPARE(describe(goesOn.cuts), QStringLiteral("1 code1 | 33 code2 | 41"));
        QVERIFY(goesOn.holds == BlockCuts::Holds::Yes);
        for (const QString &keepsWhole : {QStringLiteral("\tt\n"), QStringLiteral("    ~~~~\n"), QStringLiteral("[d]: /u\n")})
            QVERIFY2(rest(repeated("    c%1\n", 20) + keepsWhole).holds == BlockCuts::Holds::FromFirstPiece, qPrintable(keepsWhole));
        // A text from a code block's piece that reads as a paragraph is not cut as one.
        QCOMPARE(describe(cutsOf(words(1100), restOf(code))), QStringLiteral("1 code2"));
    }

    // A block put between fences of its own that opens the answer after lines that are no block
    // (blank lines, a definition, a comment): its first piece reads them as written, then the
    // fence.
    void openingLinesStayOutOfTheFences_data()
    {
        QTest::addColumn<QString>("opening");
        QTest::addColumn<QString>("block");
        QTest::addColumn<QString>("firstLines"); // of the first piece's text, after the opening
        const QString code = repeated("    c%1", 40);
        const QString wide = tableLine(100, "c") + "\n" + tableLine(100, "-") + "\n" + repeated(tableLine(100, "%1"), 12);
        QTest::newRow("indented code after blank lines") << "\n \n" << code << "~~~~\nc0";
        QTest::newRow("indented code after a definition") << "[a]: https://e.com/a\n\n" << code << "~~~~\nc0";
        QTest::newRow("indented code after a comment") << "<!-- a note -->\n\n" << code << "~~~~\nc0";
        QTest::newRow("a table shown as text after a definition") << "[a]: https://e.com/a\n\n" << wide << "~~~~\n| c |";
    }

    void openingLinesStayOutOfTheFences()
    {
        QFETCH(QString, opening);
        QFETCH(QString, block);
        QFETCH(QString, firstLines);
        const QString text = opening + block;
        const std::vector<Cut> cuts = cutsOf(text);
        QVERIFY2(cuts.size() > 1 && cuts[0].line == 1 && cuts[0].piece.index == 0, qPrintable(describe(cuts)));
        const QString first = text.left(BlockCuts::lineStarts(text)[size_t(cuts[1].line) - 1]);
        const QString parsed = cuts[0].piece.text(first);
        QVERIFY2(parsed.startsWith(opening + firstLines), qPrintable(parsed.left(80)));
    }

    // Whether a paragraph's later piece still starts where a cut may be: a change to its start
    // (a number that turns into a list's, a run that turns into an address, an address that takes
    // a mark, a delimiter row under a line with a "|" before the cut) cuts the paragraph again from
    // the piece before.
    void paragraphGoesOn_data()
    {
        QTest::addColumn<QString>("rest");
        QTest::addColumn<int>("cut"); // before a word, inside a run, inside an address, before a word after a "|"
        QTest::addColumn<bool>("goesOn");
        QTest::newRow("a word") << "word and more" << 0 << true;
        QTest::newRow("a word with punctuation") << "end. More" << 0 << true;
        QTest::newRow("a number") << "2024 was" << 0 << true;
        QTest::newRow("a list's number") << "2. item" << 0 << false;
        QTest::newRow("a list's number with a parenthesis") << "7) item" << 0 << false;
        QTest::newRow("a space") << " word" << 0 << false;
        QTest::newRow("an emphasis mark") << "*word*" << 0 << true;
        QTest::newRow("a list's bullet") << "* word" << 0 << false;
        QTest::newRow("a rule's marks") << "***word" << 0 << false;
        QTest::newRow("a code span") << "`a` more" << 0 << true;
        QTest::newRow("a fence's backticks") << "```a more" << 0 << false;
        QTest::newRow("a link") << "[a](u) more" << 0 << true;
        QTest::newRow("a definition's label") << "[a]: u more" << 0 << false;
        QTest::newRow("a label not closed yet") << "[abc" << 0 << false;
        QTest::newRow("an emoji") << QString::fromUtf8("\xF0\x9F\x98\x80 more") << 0 << true;
        QTest::newRow("a quote's marker") << "> more" << 0 << false;
        QTest::newRow("nothing") << "" << 0 << false;
        QTest::newRow("a run going on") << "a0b1c2" << 1 << true;
        QTest::newRow("a run that ended") << "a0b1c2 next" << 1 << true;
        QTest::newRow("a run with a mark") << "a0b1*c2" << 1 << true;
        QTest::newRow("a run that turns into an address") << "a0b1c2@example.com" << 1 << false;
        QTest::newRow("a run that turns into a link's address") << "a0b1c2?u=https://example.com" << 1 << false;
        QTest::newRow("an address going on") << "a0b1/c2?d=3&e=4_f" << 2 << true;
        QTest::newRow("an address with a mark") << "a0b1*c2" << 2 << false;
        QTest::newRow("an address with an entity") << "a0b1&amp;c2" << 2 << false;
        QTest::newRow("after a bar, a line follows") << "word\nmore" << 3 << true;
        QTest::newRow("after a bar, a delimiter row follows") << "word\n|---|" << 3 << false;
        QTest::newRow("after a bar, a delimiter row begun") << "word\n|-" << 3 << false;
        QTest::newRow("after a bar, a quote's delimiter row") << "word\n> |-|" << 3 << false;
        QTest::newRow("after a bar, the line goes on") << "word | more" << 3 << true;
    }

    void paragraphGoesOn()
    {
        QFETCH(QString, rest);
        QFETCH(int, cut);
        QFETCH(bool, goesOn);
        auto start = std::make_shared<ParagraphCuts::Start>();
        start->inToken = cut == 1 || cut == 2;
        start->afterAddress = cut == 2;
        start->afterBar = cut == 3;
        Piece piece{Shape::Paragraph, 1, QString(), QString(), {true, false, -1}};
        piece.paragraphStart = start;
        QCOMPARE(BlockCuts::paragraphGoesOn(rest, piece), goesOn);
    }

    // A scan of a paragraph looks at its characters and marks a bounded number of times each,
    // however its marks nest: brackets over many open emphasis marks (each bracket keeps what a link
    // would leave of them), links formed over them, "<" that may each open HTML up to the end.
    void scanLooksAtEachMarkABoundedNumberOfTimes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("brackets over open emphasis") << QStringLiteral("*a ").repeated(2000) + QStringLiteral("[b ").repeated(2000);
        QTest::newRow("links over open emphasis") << QStringLiteral("*a ").repeated(2000) + QStringLiteral("[b *c](u) ").repeated(600);
        QTest::newRow("openers of instructions") << QStringLiteral("The text:") + QStringLiteral(" <?").repeated(3000);
        QTest::newRow("links") << QStringLiteral("[docs](https://example.com/docs) ").repeated(300);
    }

    void scanLooksAtEachMarkABoundedNumberOfTimes()
    {
        QFETCH(QString, text);
        ParagraphCuts cuts(text, 0, text.size());
        cuts.scan(BlockCuts::PieceCharacters);
        QVERIFY2(cuts.examined() <= 24 * text.size(), qPrintable(QStringLiteral("%1 for %2 characters").arg(cuts.examined()).arg(text.size())));
    }

    // Where a link's text ends that a later piece starts inside (the piece reads it as written):
    // where the parser's own link of that address ends, its punctuation at the end left out.
    void linkTextEndsWhereTheParsersLinkDoes_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("letters, digits, - and _") << "https://e.com/aB-_c9_-d";
        QTest::newRow("punctuation at its end") << "https://e.com/a*~_\"'?!.,:";
        QTest::newRow("marks inside") << "https://e.com/a_b*c~d`e[f]g!h\\i";
        QTest::newRow("an entity at its end") << "https://e.com/a;b&amp;";
        QTest::newRow("a semicolon at its end") << "https://e.com/c&amp;;";
        QTest::newRow("parentheses, one too many") << "https://e.com/(a)b)";
        QTest::newRow("parentheses in balance") << "https://e.com/(a(b))";
        QTest::newRow("a \"<\" in it") << "https://e.com/a<b>c";
        QTest::newRow("a vertical tab, a form feed, a no-break space in it") << "https://e.com/a\vb\fc\u00a0d";
        QTest::newRow("an address in its query") << "https://e.com/a?u=https://f.com/b";
        QTest::newRow("www") << "www.e.com/a_b_";
    }

    void linkTextEndsWhereTheParsersLinkDoes()
    {
        QFETCH(QString, address);
        const MarkdownParser::Tree tree = MarkdownParser::parse((QStringLiteral("See ") + address + QStringLiteral(" now.")).toUtf8());
        QString linked;
        const MarkdownParser::Walk it(cmark_iter_new(tree.get()));
        for (cmark_event_type ev; (ev = cmark_iter_next(it.get())) != CMARK_EVENT_DONE;) {
            cmark_node *n = cmark_iter_get_node(it.get());
            if (ev == CMARK_EVENT_ENTER && cmark_node_get_type(n) == CMARK_NODE_TEXT && cmark_node_get_type(cmark_node_parent(n)) == CMARK_NODE_LINK)
                linked += MarkdownParser::literal(n);
        }
        QCOMPARE(address.left(ParagraphCuts::linkTextEnd(address)), linked);
    }

    // Whether the rest of a block parsed from a later piece leaves the block cut where it was: the
    // text is cut fresh, then the rest from its piece `piece` on is changed to `rest`.
    void restHolds_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<int>("piece");
        QTest::addColumn<QString>("rest");
        QTest::addColumn<bool>("holds");
        const QString list65 = repeated("1. item %1", 65);
        const QString rest65 = list65.mid(list65.indexOf("1. item 32"));
        QTest::newRow("a list from 1 back to 64 items") << list65 << 1 << QString(rest65).remove("1. item 40\n") << false;
        QTest::newRow("a list from 1 of 65 items") << list65 << 1 << rest65 + "\nText.\n" << true;
        const QString from2 = repeated("2. item %1", 65);
        QTest::newRow("a list from 2 of 64 items") << from2 << 1 << from2.mid(from2.indexOf("2. item 32")).remove("2. item 40\n") << true;
        // Long items: a list from 1 that writes its numbers as long as its text before its last
        // item is long, counted from the list's start.
        const QString longItems = repeated("1. " + words(60).trimmed() + " %1", 12);
        QTest::newRow("a long list, its rest one item") << longItems << 1 << longItems.mid(longItems.indexOf("1. ", 2400), 300) << true;
        const QString tinyThenLong = repeated("1. a", 32) + "1. " + words(400) + "\n1. end\n";
        QTest::newRow("a list from 1 no longer long") << tinyThenLong << 1 << tinyThenLong.mid(tinyThenLong.indexOf("1. abc")).chopped(9)
                                                      << false;
        QTest::newRow("a bullet list") << repeated("- a", 40) << 1 << "- a\n- b\n" << true;
        // A table shown as text goes on from its piece while the whole table is past its limits,
        // whichever: a row of many bars as well.
        const QString bars = "| a | b |\n|---|---|\n" + QString(600, QLatin1Char('|')) + "\n" + repeated("| %1 | x |", 120);
        QTest::newRow("a table shown as text for a row of many bars") << bars << 1 << bars.mid(bars.indexOf("| 30 |")) + "| 120 | x |\n" << true;
        // An indented table shown as text may be a list item's content that its fences took out of
        // the item: a row less indented would end the item, and the table with it.
        const QString indented = "Intro:\n\n   " + tableLine(100, "c") + "\n   " + tableLine(100, "-") + "\n" + repeated("   " + tableLine(100, "%1"), 16);
        QTest::newRow("an indented table shown as text, a row less indented")
            << indented << 2 << indented.mid(indented.indexOf("   | 3 |")) + tableLine(100, "16") + "\n" << false;
        // A paragraph's rest goes on while it is a paragraph's.
        QTest::newRow("a paragraph") << words(1100) << 1 << words(300) << true;
        QTest::newRow("a paragraph turned into a heading") << words(1100) << 1 << words(300) + "\n===\n" << false;
    }

    void restHolds()
    {
        QFETCH(QString, markdown);
        QFETCH(int, piece);
        QFETCH(QString, rest);
        QFETCH(bool, holds);
        const std::vector<Cut> cuts = cutsOf(markdown);
        QVERIFY2(size_t(piece) < cuts.size() && cuts[size_t(piece)].piece.index > 0, qPrintable(describe(cuts)));
        const std::vector<qsizetype> lines = BlockCuts::lineStarts(markdown);
        const auto at = [&](size_t k) { return lines[size_t(cuts[k].line) - 1] + cuts[k].column; };
        const size_t first = size_t(piece - cuts[size_t(piece)].piece.index);
        const qsizetype next = size_t(first) + 1 < cuts.size() ? at(first + 1) : markdown.size();
        const QStringView text(markdown);
        const auto resumed = BlockCuts::resume(cuts[size_t(piece)].piece, cuts[first].piece, text.mid(at(first), next - at(first)),
                                               text.mid(at(first), at(size_t(piece)) - at(first)), rest, TableGuard::CellBudget);
        QVERIFY(resumed);
        const QString parsed = resumed->parsed(rest);
        QCOMPARE(cutText(parsed, resumed).holds == BlockCuts::Holds::Yes, holds);
    }
};

TAVO_TEST_MAIN(TestBlockCuts)
#include "tst_blockcuts.moc"
