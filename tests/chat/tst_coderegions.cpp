#include "TestMain.h"

#include "chat/CodeRegions.h"
#include "chat/MarkdownParser.h"
#include "chat/TextProcessingService.h"
#include "chat/ToolResponseFormatting.h"

#include <cmark-gfm.h>

namespace {

// One character per line of the text: 'c' for a line of a code block, '.' for any other, '_' for
// a blank line (whether a code block's trailing blank lines are its own is no matter here).
QString lineMap(const QString &text, const std::function<bool(int line)> &isCode)
{
    QString map;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        if (i + 1 == lines.size() && lines[i].isEmpty())
            break;
        map += lines[i].trimmed().isEmpty() ? QLatin1Char('_') : isCode(i) ? QLatin1Char('c') : QLatin1Char('.');
    }
    return map;
}

// The code block lines as the Markdown parser reads them.
QString parserMap(const QString &text)
{
    const MarkdownParser::Tree tree = MarkdownParser::parse(text.toUtf8());
    QList<std::pair<int, int>> blocks; // first and last line, from 0
    const MarkdownParser::Walk walk(cmark_iter_new(tree.get()));
    for (cmark_event_type ev; (ev = cmark_iter_next(walk.get())) != CMARK_EVENT_DONE;) {
        cmark_node *n = cmark_iter_get_node(walk.get());
        if (ev == CMARK_EVENT_ENTER && cmark_node_get_type(n) == CMARK_NODE_CODE_BLOCK)
            blocks.append({cmark_node_get_start_line(n) - 1, cmark_node_get_end_line(n) - 1});
    }
    return lineMap(text, [&](int line) {
        return std::any_of(blocks.cbegin(), blocks.cend(), [line](const auto &b) { return b.first <= line && line <= b.second; });
    });
}

// The same as the code regions read them.
QString regionMap(const QString &text)
{
    const CodeRegions code = CodeRegions::find(text);
    QList<qsizetype> starts{0};
    for (qsizetype at = text.indexOf(QLatin1Char('\n')); at >= 0; at = text.indexOf(QLatin1Char('\n'), at + 1))
        starts.append(at + 1);
    return lineMap(text, [&](int line) {
        const qsizetype start = starts[line];
        const qsizetype end = line + 1 < starts.size() ? starts[line + 1] - 1 : text.size();
        return std::any_of(code.blocks().cbegin(), code.blocks().cend(),
                           [&](const CodeRegions::Region &b) { return b.first < end && start < b.second; });
    });
}

}

// The code regions that the text rules leave alone: code blocks at any depth of quotes and list
// items read line for line as the Markdown parser reads them.
class CodeRegionsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void codeBlocksAreTheParsersAtAnyDepth_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("map"); // as the parser reads it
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
    }

    void codeBlocksAreTheParsersAtAnyDepth()
    {
        QFETCH(QString, text);
        QFETCH(QString, map);
        QCOMPARE(parserMap(text), map); // (the row reads as the parser does)
        QCOMPARE(regionMap(text), map);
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
};

TAVO_TEST_MAIN(CodeRegionsTest)
#include "tst_coderegions.moc"
