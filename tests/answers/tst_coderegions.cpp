#include "CodeLines.h"
#include "TestMain.h"

#include "answers/CodeRegions.h"
#include "answers/TextProcessingService.h"
#include "answers/ToolResponseFormatting.h"

// The code regions that the text rules leave alone: code blocks at any depth of quotes and list
// items read line for line as the Markdown parser reads them.
class CodeRegionsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void codeBlocksAreTheParsersAtAnyDepth_data()
    {
        QTest::addColumn<QString>("text");
        // As the parser reads it, per line: 'c' code, '.' other, '_' blank.
        QTest::addColumn<QString>("map");
        // List items, one to three deep: their content starts past the marker's width.
        QTest::newRow("fence in an item") << "- item\n\n  ```\n  code\n\n  more\n  ```\nafter" << "._cc_cc.";
        QTest::newRow("fence indented 5 in a nested item")
            << "- a\n   - item\n\n     ```\n     code\n\n     more\n     ```\n" << ".._cc_cc";
        QTest::newRow("fence three items deep")
            << "1. a\n   - b\n     - c\n\n       ```\n       code\n\n       x\n       ```\nafter" << "..._cc_cc.";
        QTest::newRow("indented code in an item") << "- item\n\n      code\n\n      more\nafter" << "._c_c.";
        QTest::newRow("indented code two items deep") << "- a\n  - b\n\n        code\n\n\n        more\n" << ".._c__c";
        QTest::newRow("indented code three items deep")
            << "1. a\n   2) b\n      - c\n\n            code\n        text\n" << "..._c.";
        QTest::newRow("four spaces in an item are its text") << "- item\n\n    text\n\n    more\n" << "._._.";
        QTest::newRow("an item begun with indented code") << "-     code\n      more\n" << "cc";
        QTest::newRow("a fence ended by its item's end opens no block after it")
            << "- ```\n  code\n```\nafter\n```" << "ccccc";
        // Quotes, and quotes and items inside each other.
        QTest::newRow("fence in a quote") << "> ```\n> code\n>\n> more\n> ```\nafter" << "ccccc.";
        QTest::newRow("indented code in a quote") << ">     code\n>\n>     more\n> text" << "ccc.";
        QTest::newRow("a fence ended by its quote's end") << "> ```\n> code\n```\nmore" << "cccc";
        QTest::newRow("quote in an item") << "- > ```\n  > code\n  >\n  > x\n  > ```\n" << "ccccc";
        QTest::newRow("item in a quote") << "> - a\n>\n>       code\n>   text\n" << "..c.";
        QTest::newRow("an indented line goes on a quote's paragraph") << "> text\n    lazy\n\n    code" << ".._c";
        // Paragraphs: what interrupts them and what goes on in them.
        QTest::newRow("an indented line goes on a paragraph") << "text\n    more\n\n    code\n" << ".._c";
        QTest::newRow("indented code after a heading") << "# Head\n    code\n" << ".c";
        QTest::newRow("a list numbered from 2 does not interrupt a paragraph")
            << "text\n2. x\n   ```\n   code\n```\nafter" << "..ccc.";
        QTest::newRow("an empty item does not interrupt a paragraph") << "text\n-\n  ```\n  x\n```\n" << "..ccc";
        QTest::newRow("a backtick in the info is no fence") << "```a`\ncode\n```\nx" << "..cc";
        QTest::newRow("tabs stop every four columns") << "-\tx\n\n\t\tcode\n\n\tmore\n" << "._c_.";
        QTest::newRow("blank lines inside indented code") << "Code:\n\n    a\n\n\n    b\nafter" << "._c__c.";
        QTest::newRow("a quote under a paragraph may open with indented code") << "text\n>     code" << ".c";
        QTest::newRow("an empty item goes on past an indented blank line") << "10. \n    \n\t> x\n\tcode" << "._..";
        // Tables end paragraphs: indented code may follow one.
        QTest::newRow("indented code after a table") << "| a |\n|---|\n| 1 |\n    code" << "...c";
        QTest::newRow("rows of unlike cells are no table") << "a | b\n|---|\n    text" << "...";
        QTest::newRow("a bar alone is a row of no cell") << "|\n-|\n\tx\n\n||\n-|\n\tx" << "..._..c";
        QTest::newRow("a bar alone ends a table") << "a|\n-|\n|\n\tx" << "....";
        // A row's cells are split as the parser splits them: a Unicode space is text of a cell.
        QTest::newRow("a no-break space after the last bar is a cell")
            << QString::fromUtf8("| a |\u00a0\n|-|-|\n    code") << "..c";
        QTest::newRow("an ideographic space before the first bar is a cell")
            << QString::fromUtf8("\u3000| a |\n|-|-|\n    code") << "..c";
        QTest::newRow("a bar after a backslash is text") << "a \\\\| b\n|-|\n    code" << "..c";
        QTest::newRow("carriage returns end lines") << "- x\r\r      code\r\nmore" << "._c.";
        // A thematic break of more list markers than the depth read, far apart: a break, no code
        // (with a letter at its end, list items begun with indented code).
        QTest::newRow("a break of many markers far apart") << "a\n\n" + QString("-     ").repeated(33) + "\ntext" << "._..";
        QTest::newRow("many markers far apart, then a letter") << QString("-     ").repeated(33) + "x" << "c";
    }

    void codeBlocksAreTheParsersAtAnyDepth()
    {
        QFETCH(QString, text);
        QFETCH(QString, map);
        QCOMPARE(CodeLines::parser(text), map); // (the row reads as the parser does)
        QCOMPARE(CodeLines::regions(text), map);
    }

    // What the regions are for: the text rules leave such code as written (a blank line in the
    // code once became two, and each line a paragraph), whole and streamed.
    void formattersLeaveNestedCodeAlone_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("code");
        QTest::newRow("fence in a nested item")
            << "1. Steps:\n   - item\n\n     ```\n     code\n\n     more\n     ```\n   - next\n"
            << "     ```\n     code\n\n     more\n     ```";
        QTest::newRow("indented code in an item") << "- Code:\n\n      a = 1\n      b = 2\n\n\n      c = 3\n- next\n"
                                                 << "      a = 1\n      b = 2\n\n\n      c = 3";
        QTest::newRow("fence in a quote") << "> Run:\n> ```\n> make\n>\n>\n> make install\n> ```\n"
                                          << "> ```\n> make\n>\n>\n> make install\n> ```";
        QTest::newRow("indented code") << "Code:\n\n    x = 1\n    y = 2\n\n\n    z = 3\n\nDone." << "    x = 1\n    y = 2\n\n\n    z = 3";
    }

    void formattersLeaveNestedCodeAlone()
    {
        QFETCH(QString, text);
        QFETCH(QString, code);
        const QString whole = TextProcessingService::formatForMarkdown(text);
        QVERIFY2(whole.contains(code), qPrintable(whole));
        QVERIFY2(formatToolResponse(text).contains(code), qPrintable(formatToolResponse(text)));
        // Streamed a character at a time, each step reads as the whole.
        StreamingMarkdownFormatter markdown;
        StreamingToolResponseFormatter tool;
        for (qsizetype n = 1; n <= text.size(); ++n) {
            const QString prefix = text.left(n);
            QCOMPARE(markdown.format(prefix), TextProcessingService::formatForMarkdown(prefix));
            QCOMPARE(tool.format(prefix), formatToolResponse(prefix));
        }
    }

    // A table or a code block in a quote (and in the list items a quote holds) reads the same
    // once the text is formatted for the view, whole and streamed: each line becomes a paragraph
    // of the same quote, never a quote of its own.
    void formattedQuotesKeepTheirTablesAndCode_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("table in a quote") << "> | a | b |\n> |---|---|\n> | 1 | 2 |\n> | 3 | 4 |\n";
        QTest::newRow("table in a quote after its text")
            << "> The results:\n> | a | b |\n> |---|---|\n> | 1 | 2 |\n>\n> That is all.\nAfter it.";
        QTest::newRow("table in a nested quote") << "> > | a |\n> > |---|\n> > | 1 |\n> text\n";
        QTest::newRow("table in a quote in a list item") << "- Item:\n  > | a |\n  > |---|\n  > | 1 |\n- next\n";
        QTest::newRow("table in a quote, lines ended by carriage returns") << "> | a |\r\n> |---|\r\n> | 1 |\r\n>\r\n> text";
        QTest::newRow("fence in a nested list item in a quote")
            << "> - a\n>   - b\n>\n>     ```\n>     code\n>     ```\n>   - c\n";
        QTest::newRow("fence right under a nested item in a quote")
            << "> 1. Steps:\n>    - run:\n>      ```sh\n>      make\n>\n>      make install\n>      ```\n> Done.";
        QTest::newRow("indented code in a list item in a quote") << "> - item\n>\n>       code\n>   text\n";
        QTest::newRow("a quote's lines after a lazy line") << "> a\nlazy\n> | x |\n> |---|\n";
        QTest::newRow("a blank line of a quote, then a line outside it") << "> a\n>\nfoo\n> | x |\n> |---|\n>\n> b";
    }

    void formattedQuotesKeepTheirTablesAndCode()
    {
        QFETCH(QString, text);
        const QString formatted = TextProcessingService::formatForMarkdown(text);
        QCOMPARE(CodeLines::tablesAndCode(formatted), CodeLines::tablesAndCode(text));
        StreamingMarkdownFormatter markdown;
        for (qsizetype n = 1; n <= text.size(); ++n)
            QCOMPARE(markdown.format(text.left(n)), TextProcessingService::formatForMarkdown(text.left(n)));
    }

    // A text that ends inside a paragraph's line in quotes or list items is reopened by a line
    // that opens the same (so the text after it reads alike behind it); nothing else is.
    void paragraphLinesReopenTheirQuotesAndItems_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("opening");
        QTest::newRow("quote") << "> a\n> b" << "> x";
        QTest::newRow("lazy line of a list item") << "- a\nlazy" << "- x";
        QTest::newRow("numbered item in a quote") << "> 10. a" << "> 11. x";
        QTest::newRow("quote in an item in a quote") << "> - > a" << "> - > x";
        QTest::newRow("item's content four columns in") << "-   a" << "11. x";
        QTest::newRow("paragraph outside any") << "a" << "";
        QTest::newRow("code in a quote") << "> ```\n> a" << "";
        QTest::newRow("indented code in an item") << "- a\n\n      b" << "";
        QTest::newRow("table in an item") << "- | a |\n  |---|\n  | b" << "";
        QTest::newRow("blank line in a quote") << "> a\n>" << "";
        QTest::newRow("heading in a quote") << "> # a" << "";
    }

    void paragraphLinesReopenTheirQuotesAndItems()
    {
        QFETCH(QString, text);
        QFETCH(QString, opening);
        QCOMPARE(CodeRegions::find(text).reopeningParagraphLine(), opening);
        if (!opening.isEmpty())
            QCOMPARE(CodeRegions::find(opening).reopeningParagraphLine(), opening);
    }
};

TAVO_TEST_MAIN(CodeRegionsTest)
#include "tst_coderegions.moc"
