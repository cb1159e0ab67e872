#include "TestMain.h"

#include "answers/AnswerSegments.h"
#include "answers/AnswerTextView.h"
#include "answers/BlockGeometry.h"
#include "answers/MarkdownDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextLine>
#include <QTextTable>
#include <QWheelEvent>

#include <cmath>

// Long tables and code blocks are shown in pieces; a reader must still see one table and one
// code block: one set of column widths from all the rows, no word broken inside itself, one frame,
// and what is wider than the bubble within reach by scrolling it sideways.
namespace {

// The side chat's width and a wide chat's.
constexpr int kNarrow = 280;
constexpr int kWide = 600;

QTextTable *tableIn(QTextDocument *doc, bool code)
{
    for (QTextFrame *frame : doc->rootFrame()->childFrames())
        if (auto *t = qobject_cast<QTextTable *>(frame); t && t->format().hasProperty(MarkdownDocument::CodeBlockProperty) == code)
            return t;
    return nullptr;
}

// Where the text of each column of a table's first row starts and ends.
QList<std::pair<int, int>> columnEdges(QTextDocument *doc)
{
    QList<std::pair<int, int>> out;
    QTextTable *t = tableIn(doc, false);
    for (int c = 0; t && c < t->columns(); ++c) {
        const QRectF r = doc->documentLayout()->blockBoundingRect(t->cellAt(0, c).firstCursorPosition().block());
        out << std::make_pair(qRound(r.left() * 4), qRound(r.right() * 4)); // quarter pixels
    }
    return out;
}

// Every line of a table's cells that begins inside a word, with the cell's text.
QStringList brokenWords(QTextDocument *doc)
{
    QStringList out;
    QTextTable *t = tableIn(doc, false);
    for (int r = 0; t && r < t->rows(); ++r) {
        for (int c = 0; c < t->columns(); ++c) {
            const QTextBlock block = t->cellAt(r, c).firstCursorPosition().block();
            const QString text = block.text();
            for (int k = 1; k < block.layout()->lineCount(); ++k) {
                const int at = block.layout()->lineAt(k).textStart();
                if (at > 0 && !text[at - 1].isSpace())
                    out << text.left(at) + QLatin1Char('|') + text.mid(at);
            }
        }
    }
    return out;
}

// An answer streamed in parts of 100 characters, what changed laid out after each, as the chat
// list lays out the band at the answer's end.
void stream(AnswerSegments &segments, const QString &markdown, int width)
{
    qsizetype previous = segments.length();
    for (qsizetype at = previous + 100;; at += 100) {
        const QString shown = markdown.left(at);
        segments.update(shown, previous);
        previous = shown.size();
        for (int i = segments.firstChanged(); i < segments.count(); ++i)
            segments.height(i, width);
        if (at >= markdown.size())
            break;
    }
}

// The document of a whole text laid out at a width, as one segment is.
void layOutWhole(QTextDocument &doc, const QString &markdown, int width)
{
    MarkdownDocument::build(&doc, markdown);
    BlockGeometry::measure(&doc).apply(&doc, width);
    doc.setTextWidth(width);
    (void)doc.size(); // laid out to its end
}

// A table such as a long answer shows: a row number, a name, figures and a note. Rows further
// down need more room than the first ones do.
QString companies(int rows)
{
    QString s = QStringLiteral("| # | Company | Region | Revenue | Note | Staff |\n|---|---|---|---|---|---|\n");
    for (int i = 1; i <= rows; ++i) {
        const QString name = i == rows * 7 / 8 ? QStringLiteral("Internationalisation Holdings") : QStringLiteral("Company %1").arg(i);
        s += QStringLiteral("| %1 | %2 | North | $77,%3 | acquired a rival | %1 |\n").arg(i).arg(name).arg(100 + i % 900);
    }
    return s;
}

// `indent` before each of its lines (a list item's content).
QString codeBlock(int lines, int longLine, const QString &indent = QString())
{
    QString s = indent + QStringLiteral("```python\n");
    for (int i = 0; i < lines; ++i) {
        s += indent + QStringLiteral("    result_%1 = compute(item_%1, factor)").arg(i);
        if (i == longLine)
            s += QStringLiteral("  # ") + QString(40, QLatin1Char('x')).repeated(6) + QStringLiteral(" end of the long line");
        s += QLatin1Char('\n');
    }
    return s + indent + QStringLiteral("```\n");
}

// About `length` characters of words.
QString prose(int length)
{
    QString s;
    for (int i = 0; s.size() < length; ++i)
        s += QStringLiteral("word%1 ").arg(i % 10);
    return s.trimmed();
}

QString codeAnswer(int lines, int longLine) { return codeBlock(lines, longLine) + QStringLiteral("\nAfter the code.\n"); }

// The block as the content of a list's item, after the item's first line.
QString inListItem(const QString &block)
{
    QString s = QStringLiteral("1. The answer:\n\n");
    for (const QStringView line : QStringView(block).split(QLatin1Char('\n')))
        if (!line.isEmpty())
            s += QStringLiteral("   ") + line.toString() + QLatin1Char('\n');
    return s;
}

// At both widths, the block alone and in a list item (where the list before it is a segment of
// its own).
void addWidths()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("inList");
    QTest::newRow("side chat") << kNarrow << false;
    QTest::newRow("wide chat") << kWide << false;
    QTest::newRow("side chat, in a list item") << kNarrow << true;
    QTest::newRow("wide chat, in a list item") << kWide << true;
}

// A table as wide as a few words of its columns make it: wider than the side chat and a wide
// chat. Its last row's cells each say "final".
QString wideTable(const QString &indent = QString())
{
    QString s = indent + QStringLiteral("| Step | Command | Directory | Output | Owner | Note |\n") + indent
        + QStringLiteral("|---|---|---|---|---|---|\n");
    for (int i = 1; i <= 3; ++i)
        s += indent + QStringLiteral("| %1 | run_the_configuration | workspace_directory | expected_output_file | platform_team | reviewed_weekly |\n").arg(i);
    return s + indent + QStringLiteral("| final | final | final | final | final | final |\n");
}

// An answer streamed into the view in parts of 100 characters, the view laid out after each as
// the chat list lays out an answer that grows on screen.
void streamInto(AnswerTextView &view, const QString &markdown)
{
    qsizetype previous = 0;
    for (qsizetype at = 100;; at += 100) {
        const QString shown = markdown.left(at);
        view.setMarkdown(shown, previous);
        previous = shown.size();
        view.resize(view.width(), view.heightForWidth(view.width()));
        view.layOutVisible(0, 1 << 20);
        if (at >= markdown.size())
            break;
    }
    view.resize(view.width(), view.heightForWidth(view.width()));
}

// The rectangle (view coordinates) of the line of the text blocks holding `text` that lies
// lowest, or of the first line of the first such block; null when none does.
QRect lineOf(AnswerTextView &view, const QString &text, bool lowest)
{
    QRect out;
    AnswerSegments &segments = view.segments();
    for (int i = 0; i < segments.count(); ++i) {
        QTextDocument *doc = segments.document(i);
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
            if (!b.text().contains(text) || b.layout()->lineCount() == 0)
                continue;
            const QTextLine line = b.layout()->lineAt(lowest ? b.layout()->lineCount() - 1 : 0);
            const QPointF at = doc->documentLayout()->blockBoundingRect(b).topLeft() + QPointF(-view.shift(i), view.segmentTop(i));
            const QRect r = line.rect().translated(at).toAlignedRect();
            if (!lowest)
                return r;
            if (out.isNull() || r.bottom() > out.bottom())
                out = r;
        }
    }
    return out;
}

// The tables and code blocks of a document, in order.
QList<QTextTable *> tablesOf(QTextDocument *doc)
{
    QList<QTextTable *> out;
    for (QTextFrame *frame : doc->rootFrame()->childFrames())
        if (auto *t = qobject_cast<QTextTable *>(frame))
            out << t;
    return out;
}

// The segment and the place among its tables and code blocks of the one holding `text`.
std::pair<int, int> blockHolding(AnswerSegments &segments, const QString &text)
{
    for (int i = 0; i < segments.count(); ++i) {
        const QTextCursor found = segments.document(i)->find(text);
        if (!found.isNull() && found.currentTable())
            return {i, int(tablesOf(segments.document(i)).indexOf(found.currentTable()))};
    }
    return {-1, -1};
}

void sendMouse(QWidget &view, QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, at, view.mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(&view, &e);
}

QImage drawn(AnswerTextView &view)
{
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    view.render(&image);
    return image;
}

} // namespace

class TestAnswerGeometry : public QObject {
    Q_OBJECT
private slots:
    void scrollBarLiesUnderItsBlock_data()
    {
        // A block that ends a list's item (one in another too) or stands in a quote has the
        // item's next line or the quote's next paragraph right under it, closer than the margin
        // below a block at the top level.
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("blockEnd"); // the text of the block's last line or row
        QTest::addColumn<int>("width");
        const QString next = QStringLiteral("Run it with `python steps.py`.\n");
        const QString code = codeBlock(6, 3);
        const QString codeEnd = QStringLiteral("result_5 = compute");
        const QString tableEnd = QStringLiteral("final");
        const QString quoted = QStringLiteral("> ") + code.chopped(1).replace(QLatin1Char('\n'), QStringLiteral("\n> ")) + QLatin1Char('\n');
        for (const int width : {kNarrow, kWide}) {
            const QString at = width == kNarrow ? QStringLiteral(", side chat") : QStringLiteral(", wide chat");
            QTest::addRow("code ending a list item%s", qPrintable(at))
                << QStringLiteral("1. Write the script:\n\n") + codeBlock(6, 3, QStringLiteral("   ")) + QStringLiteral("2. ") + next << codeEnd << width;
            QTest::addRow("table ending a list item%s", qPrintable(at))
                << QStringLiteral("1. Write the table:\n\n") + wideTable(QStringLiteral("   ")) + QStringLiteral("2. ") + next << tableEnd << width;
            QTest::addRow("code ending a nested list item%s", qPrintable(at))
                << QStringLiteral("- Set up:\n  1. Write the script:\n\n") + codeBlock(6, 3, QStringLiteral("     ")) + QStringLiteral("  2. ") + next
                << codeEnd << width;
            QTest::addRow("table ending a nested list item%s", qPrintable(at))
                << QStringLiteral("- Set up:\n  1. Write the table:\n\n") + wideTable(QStringLiteral("     ")) + QStringLiteral("  2. ") + next
                << tableEnd << width;
            QTest::addRow("long code ending a list item%s", qPrintable(at))
                << QStringLiteral("1. Write the script:\n\n") + codeBlock(80, 3, QStringLiteral("   ")).replace(QStringLiteral("result_79"), QStringLiteral("last_79"))
                    + QStringLiteral("2. ") + next
                << QStringLiteral("last_79") << width;
            QTest::addRow("code in a quote%s", qPrintable(at)) << QStringLiteral("> Write the script:\n>\n") + quoted + QStringLiteral("> ") + next
                                                              << codeEnd << width;
            QTest::addRow("code at the top level%s", qPrintable(at)) << code + QStringLiteral("\n") + next << codeEnd << width;
            QTest::addRow("long code at the top level%s", qPrintable(at))
                << codeBlock(80, 3).replace(QStringLiteral("result_79"), QStringLiteral("last_79")) + QStringLiteral("\n") + next
                << QStringLiteral("last_79") << width;
            QTest::addRow("table at the top level%s", qPrintable(at)) << wideTable() + QStringLiteral("\n") + next << tableEnd << width;
        }
    }

    void scrollBarLiesUnderItsBlock()
    {
        // The sideways scroll bar of a block wider than the view lies between the block's last
        // line and the line that follows it: it crosses neither.
        QFETCH(QString, answer);
        QFETCH(QString, blockEnd);
        QFETCH(int, width);
        AnswerTextView view;
        view.resize(width, 10);
        streamInto(view, answer);
        QList<QRect> bars;
        int barred = -1; // the segment with the bar
        for (int i = 0; i < view.segments().count(); ++i) {
            bars << view.scrollBars(i);
            if (!view.scrollBars(i).isEmpty())
                barred = i;
        }
        QCOMPARE(bars.size(), 1);
        const QRect bar = bars.front();
        const QRect last = lineOf(view, blockEnd, true);
        const QRect next = lineOf(view, QStringLiteral("Run it with"), false);
        QVERIFY(!last.isNull() && !next.isNull());
        QVERIFY2(last.bottom() < bar.top() && bar.bottom() < next.top(),
                 qPrintable(QStringLiteral("block's last line down to %1, bar %2 to %3, next line from %4")
                                .arg(last.bottom()).arg(bar.top()).arg(bar.bottom()).arg(next.top())));

        // Dragged, the bar scrolls its block; a press on the next line is no press on the bar.
        const auto drag = [&view](QPoint from, int dx) {
            QMouseEvent press(QEvent::MouseButtonPress, from, view.mapToGlobal(from), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&view, &press);
            const QPoint to = from + QPoint(dx, 0);
            QMouseEvent move(QEvent::MouseMove, to, view.mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&view, &move);
            QMouseEvent release(QEvent::MouseButtonRelease, to, view.mapToGlobal(to), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(&view, &release);
        };
        drag(QPoint(bar.left() + 10, next.center().y()), 40);
        QCOMPARE(view.shift(barred), 0);
        drag(bar.center() - QPoint(bar.width() / 3, 0), 40);
        QVERIFY(view.shift(barred) > 0);
    }

    void tableReadsAsOneTable_data() { addWidths(); }

    void tableReadsAsOneTable()
    {
        // Streamed, then laid out where each piece is (all of them here): every piece has the
        // columns of the whole table as it stands, halfway and at the end, and no cell's line
        // begins inside a word.
        QFETCH(int, width);
        QFETCH(bool, inList);
        const QString table = inList ? inListItem(companies(400)) : companies(400);
        const int first = inList ? 1 : 0; // the table's first piece
        AnswerSegments segments;
        for (const qsizetype until : {table.size() / 2, table.size()}) {
            const QString shown = table.left(until);
            stream(segments, shown, width);
            QVERIFY2(segments.count() >= first + 3, qPrintable(QString::number(segments.count())));
            QTextDocument whole;
            layOutWhole(whole, shown, width);
            const auto expected = columnEdges(&whole);
            QCOMPARE(expected.size(), 6);
            QCOMPARE(brokenWords(&whole), QStringList());
            for (int i = first; i < segments.count(); ++i) {
                segments.height(i, width);
                QTextDocument *piece = segments.document(i);
                QCOMPARE(columnEdges(piece), expected);
                QCOMPARE(brokenWords(piece), QStringList());
                QCOMPARE(segments.blockOf(i), first);
            }
        }
        // A table whose words do not fit beside each other is wider than the view, and every
        // piece as wide: it scrolls sideways as one.
        const qreal extent = segments.extent(first);
        if (width == kNarrow)
            QVERIFY2(extent > width, qPrintable(QString::number(extent)));
        for (int i = first + 1; i < segments.count(); ++i)
            QCOMPARE(segments.extent(i), extent);
        // Its rows follow each other as in the whole table, also where two pieces meet: placed as
        // the view places them, the segments are as high as the whole answer.
        QTextDocument whole;
        layOutWhole(whole, table, width);
        int placed = 0;
        for (int i = 0; i < segments.count(); ++i)
            placed += segments.height(i, width) + segments.spacingAfter(i);
        QVERIFY2(std::abs(placed - whole.size().height()) <= 2,
                 qPrintable(QStringLiteral("%1 in %2 pieces, %3 whole").arg(placed).arg(segments.count()).arg(whole.size().height())));
    }

    void codeBlockIsOneFrame_data() { addWidths(); }

    void codeBlockIsOneFrame()
    {
        // A code block of 900 lines, one of them far wider than the view: its pieces are as
        // wide as the longest line needs, every one of them alike, and meet without a gap.
        QFETCH(int, width);
        QFETCH(bool, inList);
        const QString answer = inList ? inListItem(codeBlock(900, 500)) + QStringLiteral("\nAfter the code.\n") : codeAnswer(900, 500);
        const int first = inList ? 1 : 0; // the code block's first piece
        AnswerSegments segments;
        stream(segments, answer, width);
        QTextDocument whole;
        layOutWhole(whole, answer, width);
        qreal longest = 0;
        for (QTextBlock b = whole.begin(); b.isValid(); b = b.next())
            if (b.layout()->lineCount() > 0)
                longest = std::max(longest, b.layout()->lineAt(0).naturalTextWidth());
        QVERIFY2(longest > 2 * width, qPrintable(QString::number(longest)));
        qreal height = 0;
        int pieces = 0;
        for (int i = 0; i < segments.count(); ++i) {
            QTextDocument *doc = segments.document(i);
            if (!tableIn(doc, true))
                continue;
            ++pieces;
            QCOMPARE(segments.blockOf(i), first);
            height += segments.height(i, width);
            QVERIFY2(segments.extent(i) >= longest + 24, qPrintable(QStringLiteral("piece %1: %2 for a line of %3").arg(i).arg(segments.extent(i)).arg(longest)));
            QCOMPARE(segments.extent(i), segments.extent(first));
        }
        QVERIFY(pieces >= 20);
        // The whole block's height (a document of the block alone: in a list item it is drawn
        // where it is alone).
        QTextDocument code;
        layOutWhole(code, codeBlock(900, 500), width);
        QVERIFY2(std::abs(height - std::ceil(code.size().height())) <= pieces,
                 qPrintable(QStringLiteral("%1 in pieces, %2 whole").arg(height).arg(code.size().height())));
    }

    // A list cut into pieces stands as the whole list does: every line of text (an item's, a
    // code block's) at the height the whole list puts it, across the seams between its pieces and
    // around the blocks in its items.
    void listPiecesStandAsTheWholeList_data()
    {
        QTest::addColumn<QString>("markdown");
        const QString item = QStringLiteral("an item long enough to be read as a list of long items, ").repeated(12);
        QString longItems;
        for (int i = 1; i <= 9; ++i)
            longItems += QStringLiteral("%1. ").arg(i) + (i % 2 ? item : QStringLiteral("a short one")) + QLatin1Char('\n');
        QTest::newRow("long items") << longItems + QStringLiteral("\nAfter the list.\n");
        QTest::newRow("a code block in the first of three items")
            << QStringLiteral("1. ") + item + QStringLiteral("\n\n") + QString(codeBlock(80, -1)).replace(QLatin1Char('\n'), QStringLiteral("\n   ")).prepend(QStringLiteral("   "))
                   + QStringLiteral("\n2. Run it.\n3. Done.\n\nAfter.\n");
        QTest::newRow("a table in the first of three items")
            << QStringLiteral("- ") + item + QStringLiteral("\n\n") + QString(companies(60)).replace(QLatin1Char('\n'), QStringLiteral("\n  ")).prepend(QStringLiteral("  "))
                   + QStringLiteral("\n- Run it.\n- Done.\n\nAfter.\n");
    }

    void listPiecesStandAsTheWholeList()
    {
        QFETCH(QString, markdown);
        AnswerTextView view;
        view.setMarkdown(markdown);
        view.resize(kWide, 10);
        for (int round = 0; round < 3; ++round) {
            view.resize(kWide, view.heightForWidth(kWide));
            view.layOutVisible(0, 1 << 20);
        }
        AnswerSegments &segments = view.segments();
        QVERIFY2(segments.count() >= 3, qPrintable(QString::number(segments.count())));
        // Each line of text and where it stands.
        struct Line {
            QString text;
            qreal y;
        };
        const auto lines = [](QTextDocument *doc, int top, std::vector<Line> &out) {
            for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
                if (!b.text().isEmpty())
                    out.push_back({b.text().left(20), top + doc->documentLayout()->blockBoundingRect(b).top() + b.layout()->lineAt(0).y()});
        };
        std::vector<Line> pieces;
        for (int i = 0; i < segments.count(); ++i)
            lines(segments.document(i), view.segmentTop(i), pieces);
        QTextDocument whole;
        layOutWhole(whole, markdown, kWide);
        std::vector<Line> expected;
        lines(&whole, 0, expected);
        QCOMPARE(pieces.size(), expected.size());
        // From one line to the next as far (a segment's height is whole pixels: a pixel more).
        for (size_t k = 1; k < pieces.size(); ++k) {
            QCOMPARE(pieces[k].text, expected[k].text);
            const qreal piece = pieces[k].y - pieces[k - 1].y;
            const qreal one = expected[k].y - expected[k - 1].y;
            QVERIFY2(std::abs(piece - one) <= 1, qPrintable(QStringLiteral("%1 after %2: %3, in the whole list %4")
                                                               .arg(pieces[k].text, pieces[k - 1].text).arg(piece).arg(one)));
        }
    }

    void wideBlocksScrollSideways()
    {
        // In the view: a wide table and a wide code block scroll each on its own, every piece of
        // one with it (a table's header too), as far as the block's widest part and no further.
        AnswerTextView view;
        view.setMarkdown(companies(120) + QStringLiteral("\n") + codeAnswer(100, 60));
        view.resize(kNarrow, 10);
        view.resize(kNarrow, view.heightForWidth(kNarrow));
        view.layOutVisible(0, 1 << 20);
        view.resize(kNarrow, view.heightForWidth(kNarrow));
        AnswerSegments &segments = view.segments();
        int code = -1;
        for (int i = 0; i < segments.count() && code < 0; ++i)
            if (tableIn(segments.document(i), true))
                code = i;
        QVERIFY(code > 2);
        const int tableEnd = code - 1;
        QVERIFY(segments.extent(0) > kNarrow);
        QVERIFY(view.scrollBy(tableEnd, 1 << 20));
        for (int i = 0; i < code; ++i)
            QCOMPARE(view.shift(i), qCeil(segments.extent(0)) - kNarrow);
        QCOMPARE(view.shift(code), 0);

        // A sideways wheel turn over the code block scrolls it; an upright one goes to the list.
        const QPoint over(100, view.segmentTop(code + 1) + 20);
        QWheelEvent sideways(over, view.mapToGlobal(over), QPoint(), QPoint(-120, 0), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&view, &sideways);
        QVERIFY(sideways.isAccepted());
        QVERIFY(view.shift(code + 1) > 0);
        QCOMPARE(view.shift(code), view.shift(code + 1));
        QWheelEvent upright(over, view.mapToGlobal(over), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&view, &upright);
        QVERIFY(!upright.isAccepted());

        // Where two pieces of the code block meet, its frame runs on: the fill in its left padding
        // reads the same across the seam, no hairline crosses it.
        QVERIFY(view.scrollBy(code, -(1 << 20)));
        QCOMPARE(view.shift(code), 0);
        QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        view.render(&image);
        const int x = 6; // inside the padding left of the text
        for (int i = code + 1; i < segments.count() && segments.blockOf(i) == segments.blockOf(code); ++i) {
            const int seam = view.segmentTop(i);
            const QRgb fill = image.pixel(x, seam - 3);
            QVERIFY(fill != qRgb(255, 255, 255));
            for (int y = seam - 2; y <= seam + 2; ++y)
                QVERIFY2(image.pixel(x, y) == fill, qPrintable(QStringLiteral("seam at %1: %2 against %3 at y %4").arg(seam).arg(image.pixel(x, y), 0, 16).arg(fill, 0, 16).arg(y)));
        }
    }

    // A step-by-step answer: a list whose items hold a wide code block and a wide table, the code
    // short (the list one segment) or long enough to be cut into pieces of its own.
    void eachWideBlockScrollsAlone_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("width");
        for (const int lines : {6, 80}) {
            for (const int width : {kNarrow, kWide}) {
                const QString answer = QStringLiteral("1. Save this as steps.py:\n\n") + codeBlock(lines, 3, QStringLiteral("   "))
                    + QStringLiteral("2. Run it with `python steps.py`; it prints:\n\n") + wideTable(QStringLiteral("   "))
                    + QStringLiteral("3. Check the output.\n");
                QTest::addRow("%d lines of code, %s", lines, width == kNarrow ? "side chat" : "panel chat") << answer << width;
            }
        }
    }

    void eachWideBlockScrollsAlone()
    {
        // Scrolled sideways, the block under the pointer moves alone: the items' text and the other
        // block stay where they were. A selection over the scrolled block takes what is drawn there.
        QFETCH(QString, answer);
        QFETCH(int, width);
        AnswerTextView view;
        view.resize(width, 10);
        streamInto(view, answer);
        AnswerSegments &segments = view.segments();
        const auto [codeAt, code] = blockHolding(segments, QStringLiteral("result_3 ="));
        const auto [tableAt, table] = blockHolding(segments, QStringLiteral("final"));
        QVERIFY(codeAt >= 0 && tableAt >= 0);
        QCOMPARE(view.shift(codeAt, code), 0);
        QCOMPARE(view.shift(tableAt, table), 0);
        const QStringList still = {QStringLiteral("Save this as"), QStringLiteral("Run it with"), QStringLiteral("Check the output"),
                                   QStringLiteral("final")};
        const auto rowsOf = [&view](const QStringList &texts) {
            const QImage image = drawn(view);
            QList<QImage> rows;
            for (const QString &text : texts) {
                const QRect line = lineOf(view, text, true);
                rows << image.copy(0, line.top(), image.width(), line.height());
            }
            return rows;
        };
        const QList<QImage> before = rowsOf(still);
        const QImage codeBefore = rowsOf({QStringLiteral("result_3 =")}).front();

        const QPoint over(width / 2, lineOf(view, QStringLiteral("result_3 ="), false).center().y());
        QWheelEvent sideways(over, view.mapToGlobal(over), QPoint(), QPoint(-240, 0), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&view, &sideways);
        QVERIFY(sideways.isAccepted());
        QVERIFY(view.shift(codeAt, code) > 0);
        QCOMPARE(view.shift(tableAt, table), 0);
        const QList<QImage> after = rowsOf(still);
        for (int k = 0; k < still.size(); ++k)
            QVERIFY2(after[k] == before[k], qPrintable(still[k] + QStringLiteral(" moved")));
        QVERIFY(rowsOf({QStringLiteral("result_3 =")}).front() != codeBefore);

        // The table's bar scrolls the table alone.
        const int codeShift = view.shift(codeAt, code);
        const QList<QRect> bars = view.scrollBars(tableAt);
        QVERIFY(!bars.isEmpty());
        const QRect bar = bars.back();
        sendMouse(view, QEvent::MouseButtonPress, bar.center() - QPoint(bar.width() / 3, 0), Qt::LeftButton);
        sendMouse(view, QEvent::MouseMove, bar.center(), Qt::LeftButton);
        sendMouse(view, QEvent::MouseButtonRelease, bar.center(), Qt::NoButton);
        QVERIFY(view.shift(tableAt, table) > 0);
        QCOMPARE(view.shift(codeAt, code), codeShift);

        // Scrolled to its end, a double click on a word of the code as drawn selects that word.
        QVERIFY(view.scrollBy(codeAt, 1 << 20, code));
        const auto [lineAt, lineCode] = blockHolding(segments, QStringLiteral("end of the long line"));
        QTextDocument *doc = segments.document(lineAt);
        QTextCursor word = doc->find(QStringLiteral("long line"));
        word.setPosition(word.selectionStart() + 1);
        const QTextLine line = word.block().layout()->lineForTextPosition(word.positionInBlock());
        const QPointF inDoc = doc->documentLayout()->blockBoundingRect(word.block()).topLeft()
            + QPointF(line.cursorToX(word.positionInBlock()), line.y() + line.height() / 2);
        const QPoint at = (inDoc + QPointF(-view.shift(lineAt, lineCode), view.segmentTop(lineAt))).toPoint();
        QVERIFY2(at.x() > 0 && at.x() < width, qPrintable(QString::number(at.x())));
        sendMouse(view, QEvent::MouseButtonDblClick, at, Qt::LeftButton);
        QCOMPARE(view.selectedText(), QStringLiteral("long"));
    }

    void blocksInListItemsStartUnderTheirText_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("item"); // the text of the block's item
        QTest::addColumn<int>("width");
        const QString next = QStringLiteral("2. Run it.\n");
        for (const int width : {kNarrow, kWide}) {
            const char *at = width == kNarrow ? "side chat" : "panel chat";
            QTest::addRow("code, %s", at) << QStringLiteral("1. Write the script:\n\n") + codeBlock(6, -1, QStringLiteral("   ")) + next
                                          << QStringLiteral("Write the script") << width;
            QTest::addRow("wide code, %s", at) << QStringLiteral("1. Write the script:\n\n") + codeBlock(6, 2, QStringLiteral("   ")) + next
                                               << QStringLiteral("Write the script") << width;
            QTest::addRow("table, %s", at) << QStringLiteral("1. Write the table:\n\n") + wideTable(QStringLiteral("   ")) + next
                                           << QStringLiteral("Write the table") << width;
            QTest::addRow("long code in pieces, %s", at) << inListItem(codeBlock(120, 60)) + next << QStringLiteral("The answer") << width;
            QTest::addRow("long table in pieces, %s", at) << inListItem(companies(200)) + next << QStringLiteral("The answer") << width;
            QTest::addRow("code in a nested item, %s", at)
                << QStringLiteral("- Set up:\n  1. Write the script:\n\n") + codeBlock(6, 2, QStringLiteral("     ")) + QStringLiteral("  2. Run it.\n")
                << QStringLiteral("Write the script") << width;
        }
    }

    void blocksInListItemsStartUnderTheirText()
    {
        // A code block or table in a list item starts where its item's text does, its pieces too,
        // within the view's width less that indent; the bar of a wider one starts there as well.
        QFETCH(QString, answer);
        QFETCH(QString, item);
        QFETCH(int, width);
        AnswerTextView view;
        view.resize(width, 10);
        streamInto(view, answer);
        AnswerSegments &segments = view.segments();
        qreal text = -1; // where the item's text starts
        for (int i = 0; i < segments.count() && text < 0; ++i) {
            QTextDocument *doc = segments.document(i);
            const QTextCursor found = doc->find(item);
            if (!found.isNull())
                text = doc->documentLayout()->blockBoundingRect(found.block()).left()
                    + found.block().layout()->lineAt(0).cursorToX(found.selectionStart() - found.block().position());
        }
        QVERIFY(text > 0);
        int frames = 0;
        for (int i = 0; i < segments.count(); ++i) {
            QTextDocument *doc = segments.document(i);
            for (QTextTable *t : tablesOf(doc)) {
                ++frames;
                const QRectF box = BlockGeometry::drawnBox(doc, t);
                QVERIFY2(std::abs(box.left() - text) <= 1, qPrintable(QStringLiteral("segment %1: from %2, the item's text from %3").arg(i).arg(box.left()).arg(text)));
                if (t->format().hasProperty(MarkdownDocument::CodeBlockProperty) && box.right() <= width + 0.5)
                    QVERIFY2(std::abs(box.right() - width) <= 1, qPrintable(QStringLiteral("segment %1: to %2").arg(i).arg(box.right())));
            }
            for (const QRect &bar : view.scrollBars(i))
                QCOMPARE(bar.left(), qFloor(text));
        }
        QVERIFY(frames >= 1);
    }

    void tableCellsKeepOneLine_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("scrolls");
        const QString sentence = QStringLiteral("| Step | Owner | Note |\n|---|---|---|\n| 1 | platform_team | %1 |\n| 2 | nobody | short |\n").arg(prose(400));
        QTest::newRow("short cells, side chat") << companies(6) << kNarrow << true;
        QTest::newRow("short cells, panel chat") << companies(6) << kWide << false;
        QTest::newRow("a sentence in a cell, side chat") << sentence << kNarrow << true;
        QTest::newRow("a sentence in a cell, panel chat") << sentence << kWide << false;
    }

    void tableCellsKeepOneLine()
    {
        // A table that does not fit scrolls rather than wrapping its cells; only a text longer than
        // a column may be wide wraps, and a table that fits is as wide as its cells need.
        QFETCH(QString, table);
        QFETCH(int, width);
        QFETCH(bool, scrolls);
        AnswerSegments segments;
        segments.update(table);
        for (int i = 0; i < segments.count(); ++i) {
            segments.height(i, width);
            QTextTable *t = tableIn(segments.document(i), false);
            QVERIFY(t);
            for (int r = 0; r < t->rows(); ++r) {
                for (int c = 0; c < t->columns(); ++c) {
                    const QTextBlock block = t->cellAt(r, c).firstCursorPosition().block();
                    const bool sentence = block.text().size() > 100;
                    QVERIFY2((block.layout()->lineCount() > 1) == sentence, qPrintable(block.text().left(40)));
                }
            }
            QCOMPARE(segments.extent(i) > width, scrolls);
        }
    }
};

TAVO_TEST_MAIN(TestAnswerGeometry)
#include "tst_answer_geometry.moc"
