// The document dump that the streamed-equals-fresh checks compare by: one document dumps alike
// every time, however many formats it holds.
#include "DocumentDump.h"
#include "TestMain.h"

#include <QTextCursor>

// Freed memory is filled: a read of it from Qt's own (uninstrumented) code, which the sanitizer
// does not check and whose freed bytes it otherwise keeps as they were, then goes astray.
extern "C" const char *__asan_default_options()
{
    return "max_free_fill_size=1048576";
}

class DocumentDumpTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A block and a character format of its own for each of a few hundred blocks, a table's
    // cells and a list: the dump's table of format texts grows (and moves) while it is read. (One
    // more format or none before them shifts which of a block's two formats makes it grow.)
    void manyFormatsDumpAlike_data()
    {
        QTest::addColumn<int>("leading");
        QTest::newRow("blocks from the start") << 0;
        QTest::newRow("one more format before them") << 1;
    }
    void manyFormatsDumpAlike()
    {
        QFETCH(int, leading);
        QTextDocument doc;
        QTextCursor cursor(&doc);
        for (int i = 0; i < leading; ++i) {
            QTextCharFormat chars;
            chars.setFontWeight(QFont::Bold);
            cursor.insertText(QStringLiteral("lead"), chars);
        }
        for (int i = 0; i < 300; ++i) {
            QTextBlockFormat block;
            block.setLeftMargin(i);
            QTextCharFormat chars;
            chars.setFontPointSize(8 + i);
            cursor.insertBlock(block, chars);
            cursor.insertText(QStringLiteral("line %1").arg(i), chars);
        }
        QTextTable *table = cursor.insertTable(4, 4);
        for (int c = 0; c < 16; ++c) {
            QTextTableCellFormat cell;
            cell.setTopPadding(c);
            table->cellAt(c / 4, c % 4).setFormat(cell);
        }
        cursor.movePosition(QTextCursor::End);
        cursor.insertList(QTextListFormat::ListDecimal);
        cursor.insertText(QStringLiteral("item"));

        const QStringList first = DocumentDump::lines(doc, DocumentDump::Text::Fragments);
        for (int i = 1; i <= 300; ++i) {
            const QTextBlock b = doc.findBlockByNumber(i);
            const QString line = QStringLiteral("block ") + DocumentDump::formatText(b.blockFormat()) + QStringLiteral(" | ")
                + DocumentDump::formatText(b.charFormat());
            QVERIFY2(first.contains(line), qPrintable(line));
        }
        for (int run = 0; run < 20; ++run)
            QCOMPARE(DocumentDump::lines(doc, DocumentDump::Text::Fragments), first);
    }
};

TAVO_TEST_MAIN(DocumentDumpTest)
#include "tst_documentdump.moc"
