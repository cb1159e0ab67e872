#include "TestMain.h"

#include "chat/BlockCuts.h"
#include "chat/MarkdownBlocks.h"

#include <QTest>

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

// Each segment as "line", and a piece of a block as "line shape index", with "#n" for an ordered
// list's first number.
QString describe(const std::vector<Cut> &cuts)
{
    static const char *names[] = {"whole", "code", "table", "text", "list"};
    QStringList out;
    for (const Cut &c : cuts) {
        QString s = QString::number(c.line);
        if (c.piece.index >= 0)
            s += QLatin1Char(' ') + QLatin1String(names[int(c.piece.shape)]) + QString::number(c.piece.index);
        if (c.piece.options.firstNumber >= 0)
            s += QLatin1Char('#') + QString::number(c.piece.options.firstNumber);
        out << s;
    }
    return out.join(QLatin1String(" | "));
}

std::vector<Cut> cutsOf(const QString &text, const std::optional<Piece> &resumed = std::nullopt)
{
    std::vector<TableGuard::Table> tables;
    const auto blocks = MarkdownBlocks::topLevelBlocks(text, TableGuard::CellBudget, &tables);
    return BlockCuts::cut(text, blocks, tables, true, resumed);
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
        const auto cuts = cutsOf("```\n" + repeated("c%1", 40), code);
        QCOMPARE(describe(cuts), QStringLiteral("1 code2 | 34 code3"));
        QCOMPARE(cuts.back().piece.head, QStringLiteral("```"));
        QVERIFY(cuts.front().piece.options.continuesAbove && cuts.front().piece.options.continuesBelow);
        const Piece list{Shape::List, 1, QString(), QString(), {true, false, 33}};
        QCOMPARE(describe(cutsOf(repeated("1. a", 40), list)), QStringLiteral("1 list1#33 | 33 list2#65"));
        // The rest of a table, also of one shown as text, is parsed after its header and
        // delimiter row: its pieces are cut where the whole table's are.
        const QString head = tableLine(6, "h") + "\n" + tableLine(6, "-") + "\n";
        const Piece table{Shape::Table, 2, head.chopped(1), QString(), {true, false, -1}};
        QCOMPARE(describe(cutsOf(head + repeated(tableLine(6, "%1"), 12), table)), QStringLiteral("1 table2 | 8 table3 | 13 table4"));
        const QString wide = tableLine(100, "c") + "\n" + tableLine(100, "-") + "\n" + repeated(tableLine(100, "%1"), 12);
        const Piece text{Shape::TableAsText, 3, QStringLiteral("~~~~"), QStringLiteral("~~~~"), {true, false, -1}};
        QCOMPARE(describe(cutsOf(wide)), QStringLiteral("1 text0 | 6 text1 | 11 text2"));
        QCOMPARE(describe(cutsOf(wide, text)), QStringLiteral("1 text3 | 8 text4 | 13 text5"));
    }

    // Whether the rest of a block parsed from a later piece leaves the block cut where it was.
    void resumes_data()
    {
        QTest::addColumn<int>("firstNumber"); // of the piece parsed from, its second
        QTest::addColumn<int>("items");       // the items the text from it holds
        QTest::addColumn<bool>("resumes");
        QTest::newRow("a list from 1 back to 64 items") << 33 << 32 << false;
        QTest::newRow("a list from 1 of 65 items") << 33 << 33 << true;
        QTest::newRow("a list from 2 of 64 items") << 34 << 32 << true;
        QTest::newRow("a bullet list") << -1 << 1 << true;
    }

    void resumes()
    {
        QFETCH(int, firstNumber);
        QFETCH(int, items);
        QFETCH(bool, resumes);
        const Piece from{Shape::List, 1, QString(), QString(), {true, false, firstNumber}};
        MarkdownBlocks::BlockLines first;
        first.startLine = 1;
        first.endLine = items;
        first.kind = MarkdownBlocks::BlockLines::Kind::List;
        for (int i = 1; i <= items; ++i)
            first.itemLines.push_back(i);
        first.listStart = firstNumber;
        QCOMPARE(BlockCuts::resumes(from, first), resumes);
        // A code block's rest always goes on from its piece.
        const Piece code{Shape::Code, 1, QStringLiteral("```"), QString(), {true, false, -1}};
        first.kind = MarkdownBlocks::BlockLines::Kind::FencedCode;
        QVERIFY(BlockCuts::resumes(code, first));
    }
};

TAVO_TEST_MAIN(TestBlockCuts)
#include "tst_blockcuts.moc"
