#include "AnswerPoints.h"
#include "AnswerReading.h"
#include "BlockShape.h"
#include "DocumentDump.h"
#include "TableGuide.h"
#include "TestMain.h"

#include "Platform/UrlOpener.h"
#include "answers/AnswerSegments.h"
#include "answers/AnswerTextView.h"
#include "answers/CodeFrames.h"
#include "answers/MarkdownBlocks.h"
#include "answers/MarkdownDocument.h"
#include "answers/QuoteBars.h"
#include "answers/RunBreaks.h"
#include "answers/TableGuard.h"
#include "answers/StreamingTextView.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QMouseEvent>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextList>
#include <QTextTable>
#include <QRandomGenerator>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace {

QStringList describe(const QString &markdown)
{
    QTextDocument doc;
    MarkdownDocument::build(&doc, markdown);
    QStringList out;
    AnswerReading::describeFrame(doc.rootFrame(), out);
    return out;
}

// The character format at the first occurrence of a text in the document.
QTextCharFormat formatAt(QTextDocument &doc, const QString &text)
{
    QTextCursor c = doc.find(text);
    if (c.isNull())
        return {};
    QTextCursor at(&doc);
    at.setPosition(c.selectionStart() + 1);
    return at.charFormat();
}

// Everything a document holds, every text fragment as it is stored.
QStringList dump(QTextDocument &doc)
{
    return DocumentDump::lines(doc, DocumentDump::Text::Fragments);
}

// Every segment of an answer: its text, then everything its document holds.
QStringList dumpSegments(AnswerSegments &segments)
{
    QStringList out;
    for (int i = 0; i < segments.count(); ++i) {
        out << QStringLiteral("segment %1 at %2: ").arg(i).arg(segments.start(i)) + segments.source(i);
        out << dump(*segments.document(i));
    }
    return out;
}

// A long answer of many kinds of blocks, each numbered so no two read the same.
QString longAnswer(int sections)
{
    QString s;
    for (int i = 0; i < sections; ++i) {
        s += QStringLiteral("## Part %1\n\nSome **bold** text of part %1 with `code`.\n\n").arg(i);
        s += QStringLiteral("- item %1\n- second %1\n\n```\ncode %1\n```\n\n| a | b |\n|---|---|\n| %1 | x |\n\n").arg(i);
    }
    return s;
}

// A block long enough to be built in pieces: `n` code lines, list items or table rows, each
// numbered through %1, after a head (a fence, a table's header) and before a tail.
QString longBlock(const QString &head, const QString &piece, int n, const QString &tail = QString())
{
    QString s = head;
    for (int i = 0; i < n; ++i)
        s += QString(piece).replace(QLatin1String("%1"), QString::number(i));
    return s + tail;
}

// About `length` characters of prose, from words picked by `seed`.
QString prose(int length, int seed = 0)
{
    static const QStringList words = {QStringLiteral("the"), QStringLiteral("answer"), QStringLiteral("keeps"), QStringLiteral("growing"),
                                      QStringLiteral("while"), QStringLiteral("a"), QStringLiteral("reader"), QStringLiteral("waits"),
                                      QStringLiteral("for"), QStringLiteral("**its**"), QStringLiteral("`end`")};
    QString s;
    for (int i = 0; s.size() < length; ++i)
        s += words[(i * 7 + seed) % words.size()] + (i % 13 == 12 ? QStringLiteral(". ") : QStringLiteral(" "));
    return s.trimmed() + QLatin1Char('.');
}

// A list of `items` items numbered from 1, each `item` with %1 its number.
QString numberedList(int items, const QString &item)
{
    QString s;
    for (int i = 1; i <= items; ++i)
        s += QStringLiteral("%1. ").arg(i) + QString(item).replace(QLatin1String("%1"), QString::number(i));
    return s;
}

// A table's line of `columns` cells, each written as `cell`, with its line break.
QString tableLine(int columns, const QString &cell)
{
    QString line = QStringLiteral("|");
    for (int c = 0; c < columns; ++c)
        line += QLatin1Char(' ') + cell + QStringLiteral(" |");
    return line + QLatin1Char('\n');
}

// Prose of about `size` characters: words and spaces, a full stop now and then.
QString prose(qsizetype size)
{
    static const QStringList words = {"the", "answer", "keeps", "growing", "while", "a", "reader", "waits", "for", "its", "end"};
    QString s;
    for (int i = 0; s.size() < size; ++i)
        s += words[i % words.size()] + (i % 17 == 16 ? QStringLiteral(". ") : QStringLiteral(" "));
    return s.left(size);
}

// A run of `size` characters of the alphabet with no space (a token, an address's path).
QString token(qsizetype size, const QString &alphabet = QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyzABCDEF"))
{
    QString s;
    for (qsizetype i = 0; i < size; ++i)
        s += alphabet[(i * 7 + i / 42) % alphabet.size()];
    return s;
}

// Long paragraphs whose inline marks stay open across many pieces: a link's address, an image's
// data address, a code span, emphasis, a link's text, an autolink, an HTML tag, marks that may
// or may not close (a tilde, a product), a table's bar, runs broken by marks.
struct OpenShape {
    const char *name;
    QString opening; // what stays open
    QString closing; // what closes it (empty: a shape that holds nothing open)
    bool prose;      // words after the opening, else one run
};

const std::vector<OpenShape> &openShapes()
{
    static const std::vector<OpenShape> shapes = {
        {"a link's address", "See [the file](https://example.com/", ") and more.", false},
        {"an image's data address", "![chart](data:image/png;base64,", ") below.", false},
        {"a link's address with no scheme", "Get [it](files/", ") now.", false},
        {"an autolink", "See <https://example.com/", "> now.", false},
        {"a code span", "Run `", "` now.", true},
        {"emphasis", "*", "* done.", true},
        {"strong emphasis", "**", "** done.", true},
        {"strikethrough", "~~", "~~ done.", true},
        {"a link's text", "See [", "](https://x.example/a) now.", true},
        {"an HTML tag's attribute", "Text <span title=\"", "\">x</span> now.", true},
        {"a tilde before a number", "It takes ~5 minutes: ", " and more~ then.", true},
        {"a product", "Compute 2*3 first: ", " and 4* more.", true},
        // (A delimiter row of one cell under it: no table, but no cut after the bar either.)
        {"a table's bar", "Use a | b here: ", "\n|-|", true},
        // (A form feed in a delimiter row is white space to the table syntax: the row grows into
        // one of two cells, which makes the paragraph a table.)
        {"a table's bar over a form feed", "Use a | b here: ", "\n|-\f|-|", true},
        {"a run broken by underscores", "The token: ", QString(), false},
        {"a run broken by colons", "The key: ", QString(), false},
    };
    return shapes;
}

QString openShapeText(const OpenShape &shape, qsizetype size)
{
    QString body;
    if (shape.prose)
        body = prose(size);
    else if (QLatin1String(shape.name).endsWith(QLatin1String("underscores")))
        body = token(size, QStringLiteral("abcdefgh_"));
    else if (QLatin1String(shape.name).endsWith(QLatin1String("colons")))
        body = token(size, QStringLiteral("0123456789abcdef")).replace(QRegularExpression(QStringLiteral("(..)")), QStringLiteral("\\1:"));
    else
        body = token(size);
    return shape.opening + body;
}

void sendMouse(QWidget *w, QEvent::Type type, const QPoint &at, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// A drag with the left button from one point to another.
void drag(QWidget *w, const QPoint &from, const QPoint &to)
{
    sendMouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton);
    sendMouse(w, QEvent::MouseMove, to, Qt::LeftButton);
    sendMouse(w, QEvent::MouseButtonRelease, to, Qt::NoButton);
}

// The answer laid out whole in a view 400 wide.
void showWhole(AnswerTextView &view, const QString &markdown)
{
    view.setMarkdown(markdown);
    view.resize(400, 10);
    view.resize(400, view.heightForWidth(400));
    view.layOutVisible(0, view.height());
}

} // namespace

class TestMarkdownView : public QObject {
    Q_OBJECT
private slots:
    void blocks_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QStringList>("expected");
        using L = QStringList;
        QTest::newRow("headings") << "# One\n## Two\n###### Six\ntext"
                                  << L{"h1:One", "h2:Two", "h6:Six", "p:text"};
        QTest::newRow("paragraphs and soft breaks") << "first line\nsame paragraph\n\nsecond"
                                                    << L{"p:first line same paragraph", "p:second"};
        QTest::newRow("bullet list") << "- a\n- b\n  - nested\n- c"
                                     << L{"p-ul1:a", "p-ul1:b", "p-ul2:nested", "p-ul1:c"};
        QTest::newRow("ordered list") << "1. x\n2. y" << L{"p-ol1:x", "p-ol1:y"};
        QTest::newRow("ordered list from 3") << "3. x\n4. y" << L{"p:3. x", "p:4. y"};
        QTest::newRow("task list") << "- [ ] todo\n- [x] done"
                                   << L{"p-ul1[ ]:todo", "p-ul1[x]:done"};
        QTest::newRow("fenced code") << "before\n\n```cpp\nint x = 1;\n  return x;\n```\nafter"
                                     << L{"p:before", "code:int x = 1;", "code:  return x;",
                                          "p:after"};
        QTest::newRow("code keeps markdown literal") << "```\n# not a heading\n<b>x</b>\n```"
                                                     << L{"code:# not a heading", "code:<b>x</b>"};
        QTest::newRow("table") << "| Name | Qty |\n|:--|--:|\n| apple | 3 |\n| pear | 10 |"
                               << L{"cell:Name", "cell:Qty", "cell:apple", "cell:3", "cell:pear",
                                    "cell:10"};
        QTest::newRow("block quote") << "> quoted *text*\n\nout"
                                     << L{"quote1:quoted text", "p:out"};
        QTest::newRow("nested quotes") << "> a\n>> b\n>>> c\n\n> d"
                                       << L{"quote1:a", "quote2:b", "quote3:c", "quote1:d"};
        QTest::newRow("list in a quote") << "> - a\n>   - b" << L{"quote1-ul1:a", "quote1-ul2:b"};
        QTest::newRow("thematic break") << "a\n\n---\n\nb" << L{"p:a", "hr:", "p:b"};
        QTest::newRow("raw html block dropped")
            << "<script>alert(1)</script>\n\nsafe" << L{"p:safe"};
        QTest::newRow("raw inline html dropped")
            << "hello <b>bold</b> <img src=\"http://x.test/a.png\"> end"
            << L{"p:hello bold  end"};
        QTest::newRow("image shows its alt text") << "![a cat](http://x.test/cat.png)"
                                                  << L{"p:a cat"};
        QTest::newRow("inline marks") << "**b** *i* `c` ~~s~~" << L{"p:b i c s"};
        QTest::newRow("empty") << "" << L{};
    }

    void blocks()
    {
        QFETCH(QString, markdown);
        QFETCH(QStringList, expected);
        QCOMPARE(describe(markdown), expected);
    }

    void headingStyles_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<int>("weight");
        QTest::addColumn<double>("alpha");
        // The text colour is already at 0.8 in the light appearance.
        QTest::newRow("h1") << 1 << 22 << int(QFont::Bold) << 0.8;
        QTest::newRow("h2") << 2 << 18 << int(QFont::DemiBold) << 0.8;
        QTest::newRow("h3") << 3 << 15 << int(QFont::DemiBold) << 0.8;
        QTest::newRow("h4") << 4 << 14 << int(QFont::Medium) << 0.72;
        QTest::newRow("h5") << 5 << 13 << int(QFont::Medium) << 0.64;
        QTest::newRow("h6") << 6 << 12 << int(QFont::Medium) << 0.56;
    }

    void headingStyles()
    {
        QFETCH(int, level);
        QFETCH(int, pixelSize);
        QFETCH(int, weight);
        QFETCH(double, alpha);
        QTextDocument doc;
        MarkdownDocument::build(&doc, QString(level, QLatin1Char('#')) + QStringLiteral(" Title"));
        const QTextCharFormat f = formatAt(doc, QStringLiteral("Title"));
        QCOMPARE(f.font().pixelSize(), pixelSize);
        QCOMPARE(f.font().weight(), weight);
        QCOMPARE(f.foreground().color().name(), QStringLiteral("#272524"));
        QVERIFY(qAbs(f.foreground().color().alphaF() - alpha) < 0.01);
        const MarkdownDocument::HeadingStyle s = MarkdownDocument::headingStyle(level);
        const QTextBlockFormat bf = doc.find(QStringLiteral("Title")).block().blockFormat();
        QCOMPARE(int(bf.topMargin()), s.marginTop);
        QCOMPARE(int(bf.bottomMargin()), s.marginBottom);
    }

    void inlineStyles()
    {
        QTextDocument doc;
        MarkdownDocument::build(&doc, QStringLiteral(
            "plain **strong** *emph* `code` ~~gone~~ [site](https://example.com/a?b=1)"));
        const QTextCharFormat plain = formatAt(doc, QStringLiteral("plain"));
        QCOMPARE(plain.font().pixelSize(), 13);
        QCOMPARE(plain.font().weight(), int(QFont::Normal));
        QCOMPARE(formatAt(doc, QStringLiteral("strong")).font().weight(), int(QFont::DemiBold));
        const QTextCharFormat emph = formatAt(doc, QStringLiteral("emph"));
        QVERIFY(emph.font().italic());
        QVERIFY(qAbs(emph.foreground().color().alphaF() - 0.68) < 0.01);
        const QTextCharFormat code = formatAt(doc, QStringLiteral("code"));
        QCOMPARE(code.font().pixelSize(), 12);
        QCOMPARE(code.font().weight(), int(QFont::Medium));
        QCOMPARE(code.font().styleHint(), QFont::Monospace);
        QCOMPARE(code.background().color(), MarkdownDocument::surfaceColor(0.5));
        const QTextCharFormat gone = formatAt(doc, QStringLiteral("gone"));
        QVERIFY(gone.font().strikeOut());
        QVERIFY(qAbs(gone.foreground().color().alphaF() - 0.48) < 0.01);
        const QTextCharFormat link = formatAt(doc, QStringLiteral("site"));
        QVERIFY(link.isAnchor());
        QCOMPARE(link.anchorHref(), QStringLiteral("https://example.com/a?b=1"));
        QCOMPARE(link.foreground().color(), MarkdownDocument::accentColor());
        QCOMPARE(link.font().weight(), int(QFont::Medium));
    }

    void linkSchemes_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("href"); // empty: shown as text, not a link
        QTest::newRow("https") << "[a](https://a.test)" << "a" << "https://a.test";
        QTest::newRow("http") << "[a](http://a.test/x)" << "a" << "http://a.test/x";
        QTest::newRow("mailto") << "[m](mailto:me@a.test)" << "m" << "mailto:me@a.test";
        QTest::newRow("autolink www") << "see www.a.test now" << "www" << "http://www.a.test";
        QTest::newRow("autolink url") << "go https://b.test/p ok" << "https" << "https://b.test/p";
        QTest::newRow("javascript") << "[x](javascript:alert(1))" << "x" << "";
        QTest::newRow("file") << "[f](file:///etc/passwd)" << "f" << "";
        QTest::newRow("relative") << "[r](docs/readme.md)" << "r" << "";
        QTest::newRow("data") << "[d](data:text/html,hi)" << "d" << "";
    }

    void linkSchemes()
    {
        QFETCH(QString, markdown);
        QFETCH(QString, text);
        QFETCH(QString, href);
        QTextDocument doc;
        MarkdownDocument::build(&doc, markdown);
        const QTextCharFormat f = formatAt(doc, text);
        QCOMPARE(f.isAnchor(), !href.isEmpty());
        QCOMPARE(f.anchorHref(), href);
    }

    void codeBlockFrame()
    {
        QTextDocument doc;
        MarkdownDocument::build(&doc, QStringLiteral("```\nx\n```"));
        QTextTable *table = nullptr;
        for (QTextFrame *f : doc.rootFrame()->childFrames())
            table = qobject_cast<QTextTable *>(f);
        QVERIFY(table);
        QVERIFY(table->format().property(MarkdownDocument::CodeBlockProperty).toBool());
        // Its fill and hairline are the views' to paint (one frame for all the pieces of a long
        // block): the table draws none of its own.
        QCOMPARE(table->format().border(), 0.0);
        QVERIFY(!table->format().hasProperty(QTextFormat::BackgroundBrush));
        doc.setTextWidth(200);
        QImage image(200, int(doc.size().height()) + 16, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            CodeFrames::paint(&p, &doc, QRectF(image.rect()));
        }
        QCOMPARE(image.pixel(100, 2), qRgba(0, 0, 0, 0)); // the margin above it
        const QColor fill = image.pixelColor(6, 14);    // in the padding left of the text
        const QColor surface = MarkdownDocument::surfaceColor(0.7);
        QVERIFY2(std::abs(fill.alpha() - surface.alpha()) <= 2 && std::abs(fill.red() - surface.red()) <= 2,
                 qPrintable(fill.name(QColor::HexArgb) + QLatin1Char(' ') + surface.name(QColor::HexArgb)));
        const QTextTableCellFormat cell = table->cellAt(0, 0).format().toTableCellFormat();
        QCOMPARE(cell.leftPadding(), 12.0);
        QCOMPARE(cell.rightPadding(), 12.0);
        QCOMPARE(cell.topPadding(), 8.0);
        QCOMPARE(cell.bottomPadding(), 8.0);
        const QTextCharFormat f = formatAt(doc, QStringLiteral("x"));
        QCOMPARE(f.font().pixelSize(), 12);
        QCOMPARE(f.font().styleHint(), QFont::Monospace);
        QCOMPARE(table->format().topMargin(), 8.0);
        QCOMPARE(table->format().bottomMargin(), 8.0);
    }

    void tableHeaderAndAlignment()
    {
        QTextDocument doc;
        MarkdownDocument::build(&doc, QStringLiteral("| L | C | R |\n|:-|:-:|-:|\n| 1 | 2 | 3 |"));
        QTextTable *table = qobject_cast<QTextTable *>(doc.rootFrame()->childFrames().value(0));
        QVERIFY(table);
        QCOMPARE(table->rows(), 2);
        QCOMPARE(table->columns(), 3);
        QCOMPARE(table->format().headerRowCount(), 1);
        QCOMPARE(table->cellAt(0, 0).firstCursorPosition().charFormat().font().weight(),
                 int(QFont::DemiBold));
        QCOMPARE(table->cellAt(1, 1).firstCursorPosition().block().blockFormat().alignment()
                     & Qt::AlignHorizontal_Mask,
                 Qt::AlignHCenter);
        QCOMPARE(table->cellAt(1, 2).firstCursorPosition().block().blockFormat().alignment()
                     & Qt::AlignHorizontal_Mask,
                 Qt::AlignRight);
        QCOMPARE(table->cellAt(1, 0).firstCursorPosition().charFormat().font().pixelSize(), 12);
    }

    void neverFetchesImages()
    {
        QTextDocument doc;
        MarkdownDocument::build(&doc, QStringLiteral(
            "![x](http://x.test/a.png) <img src=\"https://x.test/b.png\">"));
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it)
                QVERIFY(!it.fragment().charFormat().isImageFormat());
    }

    void malformedInputIsSafe_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::newRow("unclosed fence") << "```\ncode";
        QTest::newRow("ragged table") << "| a | b |\n|---|---|\n| 1 |\n| 1 | 2 | 3 |";
        QTest::newRow("deep nesting") << QString(200, QLatin1Char('>')) + QStringLiteral(" x");
        QTest::newRow("deep lists") << QStringLiteral("- a\n  - b\n    - c\n      - d\n        - e");
        QTest::newRow("list of code") << "- ```\n  x\n  ```\n- > q";
        QTest::newRow("invalid utf8 replacement") << QString::fromUtf8("a\xef\xbf\xbd b");
        QTest::newRow("nul") << QString(QChar(0)) + QStringLiteral("x");
    }

    void malformedInputIsSafe()
    {
        QFETCH(QString, markdown);
        QTextDocument doc;
        MarkdownDocument::build(&doc, markdown);
        QVERIFY(doc.blockCount() >= 1);
    }

    // Nesting far deeper than anyone writes (64 KB of list markers, 32,000 quote marks, emphasis
    // inside emphasis) is followed to a bounded depth and shown flat below it, its text kept.
    void deepNestingIsBoundedAndKeepsText_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("innermost");
        QTest::newRow("nested lists") << QStringLiteral("+ ").repeated(32 * 1024) + QStringLiteral("deep") << "deep";
        QTest::newRow("nested quotes") << QString(32000, QLatin1Char('>')) + QStringLiteral(" deep") << "deep";
        QTest::newRow("quotes and lists") << QStringLiteral("> - ").repeated(8000) + QStringLiteral("deep") << "deep";
        QTest::newRow("emphasis") << QStringLiteral("*a _").repeated(8000) + QStringLiteral("deep")
                + QStringLiteral("_ b*").repeated(8000) << "deep";
        QTest::newRow("links in emphasis") << QStringLiteral("**[x *").repeated(4000) + QStringLiteral("deep")
                + QStringLiteral("* y](https://e.com)**").repeated(4000) << "deep";
        QTest::newRow("code under deep quotes") << QString(100, QLatin1Char('>')) + QStringLiteral(" ```\n> code\n> ```\n> after")
                << "code";
    }

    void deepNestingIsBoundedAndKeepsText()
    {
        QFETCH(QString, markdown);
        QFETCH(QString, innermost);
        // A small stack: recursion per nesting level would overflow it long before the end. The
        // document lives on that thread.
        QString plain;
        int frames = 0;
        int deepestIndent = 0;
        QThread worker;
        QObject::connect(&worker, &QThread::started, [&] {
            QTextDocument doc;
            MarkdownDocument::build(&doc, markdown);
            plain = doc.toPlainText();
            for (QTextFrame *f = doc.rootFrame(); f;) {
                const QList<QTextFrame *> children = f->childFrames();
                f = children.isEmpty() ? nullptr : children.first();
                frames += f ? 1 : 0;
            }
            for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
                if (b.textList())
                    deepestIndent = std::max(deepestIndent, b.textList()->format().indent());
            }
            worker.quit();
        });
        worker.setStackSize(512 * 1024);
        worker.start();
        QVERIFY(worker.wait(120000));
        QVERIFY(plain.contains(innermost));
        // At most a bounded number of quote frames and list levels.
        QVERIFY2(frames <= 40, qPrintable(QString::number(frames)));
        QVERIFY2(deepestIndent <= 40, qPrintable(QString::number(deepestIndent)));
        // The streamed build agrees.
        QTextDocument streamed;
        MarkdownDocument::IncrementalBuilder builder;
        builder.build(&streamed, markdown.left(markdown.size() / 2));
        builder.build(&streamed, markdown);
        QCOMPARE(streamed.toPlainText(), plain);
    }

    // Nesting of every form is drawn without nested tables: laying out a table inside a table
    // costs twice the inner one, so nested quotes took time exponential in their depth. Only a
    // code block or a table inside quotes is a frame, one level deep.
    void nestingNeverNestsTables_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<int>("bars"); // the quote bars of the innermost text
        QTest::newRow("32 quotes") << QString(32, QLatin1Char('>')) + QStringLiteral(" a") << 8;
        QTest::newRow("quotes in lists in quotes") << QStringLiteral("> - ").repeated(16) + QStringLiteral("a") << 8;
        QTest::newRow("code in quotes") << QString(12, QLatin1Char('>')) + QStringLiteral(" ```\n")
                + QString(12, QLatin1Char('>')) + QStringLiteral(" a\n") + QString(12, QLatin1Char('>')) + QStringLiteral(" ```") << 8;
        QTest::newRow("table in quotes") << QStringLiteral(">>> | h |\n>>> |---|\n>>> | a |") << 3;
        QTest::newRow("lists and emphasis") << QStringLiteral("- ").repeated(20) + QStringLiteral("*_").repeated(20) + QStringLiteral("a")
                + QStringLiteral("_*").repeated(20) << 0;
    }

    void nestingNeverNestsTables()
    {
        QFETCH(QString, markdown);
        QFETCH(int, bars);
        QTextDocument doc;
        MarkdownDocument::build(&doc, markdown);
        int deepest = 0;
        const std::function<void(QTextFrame *, int)> walk = [&](QTextFrame *f, int depth) {
            deepest = std::max(deepest, depth);
            for (QTextFrame *child : f->childFrames())
                walk(child, depth + 1);
        };
        walk(doc.rootFrame(), 0);
        QVERIFY2(deepest <= 1, qPrintable(QString::number(deepest)));
        QTextCursor c = doc.find(QStringLiteral("a"));
        QVERIFY(!c.isNull());
        QTextFormat quoted = c.blockFormat();
        if (QTextFrame *frame = c.currentFrame(); frame != doc.rootFrame())
            quoted = frame->frameFormat();
        QCOMPARE(quoted.property(MarkdownDocument::BlockQuoteProperty).value<QList<int>>().size(), bars);
    }

    // A quote's bars are painted by the view, one per level, beside the indented text; two quotes
    // in a row keep their own bars.
    void quoteBarsArePainted()
    {
        QTextDocument doc;
        MarkdownDocument::build(&doc, QStringLiteral("> a\n>\n> > b\n\nout\n\n> c"));
        doc.setTextWidth(200);
        QImage image(200, int(doc.size().height()) + 1, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        QuoteBars::paint(&p, &doc, QRectF(image.rect()));
        p.end();
        const auto lineOf = [&](const QString &text) {
            return int(doc.documentLayout()->blockBoundingRect(doc.find(text).block()).center().y());
        };
        const auto painted = [&](int x, int y) { return image.pixel(x, y) != qRgb(255, 255, 255); };
        QVERIFY(painted(1, lineOf("a")) && !painted(13, lineOf("a")));
        QVERIFY(painted(1, lineOf("b")) && painted(13, lineOf("b")));
        QVERIFY(!painted(1, lineOf("out")));
        QVERIFY(painted(1, lineOf("c")));
        const QTextBlock b = doc.find(QStringLiteral("b")).block();
        QVERIFY2(b.layout()->lineAt(0).x() >= 24, qPrintable(QString::number(b.layout()->lineAt(0).x())));
    }

    // A band of the document gets the bars the whole document would show in it, whichever
    // block, frame or gap between them the band starts in.
    void quoteBarsOfABandAreThoseOfTheWhole()
    {
        QString text = QStringLiteral("Intro paragraph.\n\n");
        for (int i = 0; i < 6; ++i)
            text += QStringLiteral("> Quote line %1 with some words.\n>\n").arg(i);
        text += QStringLiteral("> > Nested\n> >\n> > - item\n> >   more\n>\n> ```\n> code\n> in quote\n> ```\n>\n"
                               "> | a | b |\n> |---|---|\n> | 1 | 2 |\n\nBetween.\n\n> Second quote\n>\n> - x\n> - y\n\nEnd.\n");
        QTextDocument doc;
        MarkdownDocument::build(&doc, text);
        doc.setTextWidth(240);
        const QSize size(240, int(doc.size().height()) + 1);
        const auto paint = [&](const QRect &band) {
            QImage image(size, QImage::Format_ARGB32);
            image.fill(Qt::white);
            QPainter p(&image);
            p.setClipRect(band);
            QuoteBars::paint(&p, &doc, QRectF(band));
            return image;
        };
        const QImage whole = paint(QRect(QPoint(0, 0), size));
        QVERIFY(whole != paint(QRect())); // some bars at all
        for (int y = 0; y < size.height(); y += 3) {
            const QRect band(0, y, size.width(), 17);
            QVERIFY2(paint(band).copy(band) == whole.copy(band), qPrintable(QStringLiteral("band at %1 of %2").arg(y).arg(size.height())));
        }
    }

    // A build is one change of the document (one edit block), so the layout follows once rather
    // than after every insertion; a streamed update likewise.
    void buildIsOneEdit()
    {
        QString text;
        for (int i = 0; i < 100; ++i)
            text += QStringLiteral("line %1 https://e.com/%1  \n").arg(i);
        text += QStringLiteral("\n> quote\n\n```\ncode\n```\n\n");
        for (int i = 0; i < 100; ++i)
            text += QStringLiteral("- item %1\n").arg(i);
        QTextDocument doc;
        doc.documentLayout(); // as in a view: the layout follows every change
        int changes = 0;
        connect(&doc, &QTextDocument::contentsChange, this, [&] { ++changes; });
        MarkdownDocument::build(&doc, text);
        QVERIFY2(changes <= 3, qPrintable(QString::number(changes))); // the clear, then the build
        changes = 0;
        MarkdownDocument::IncrementalBuilder builder;
        builder.build(&doc, text);
        const int first = changes;
        changes = 0;
        builder.build(&doc, text + QStringLiteral("- more\n"));
        QVERIFY2(first <= 3 && changes <= 1, qPrintable(QStringLiteral("%1 %2").arg(first).arg(changes)));
    }

    // Long lists keep their markers and numbers however they are held.
    void longListsKeepMarkersAndNumbers_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<int>("first");
        QString bullets, ordered, fromSeven;
        for (int i = 0; i < 300; ++i) {
            bullets += QStringLiteral("- b%1\n").arg(i);
            ordered += QStringLiteral("%1. o%1\n").arg(i + 1);
            fromSeven += QStringLiteral("%1. s\n").arg(i + 7);
        }
        QTest::newRow("bullets") << bullets << -1;
        QTest::newRow("ordered from 1") << ordered << 1;
        QTest::newRow("ordered from 7") << fromSeven << 7;
        QTest::newRow("ordered from 0") << QStringLiteral("0. a\n1. b\n") << 0;
    }

    void longListsKeepMarkersAndNumbers()
    {
        QFETCH(QString, markdown);
        QFETCH(int, first);
        QTextDocument doc;
        MarkdownDocument::build(&doc, markdown);
        int expected = first;
        int items = 0;
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
            if (b.text().isEmpty())
                continue;
            ++items;
            if (first < 0) {
                QVERIFY(b.textList());
                QCOMPARE(b.textList()->format().style(), QTextListFormat::ListDisc);
                continue;
            }
            // The number is the text list's or written before the text.
            const QString label = b.textList() ? b.textList()->itemText(b) : b.text().section(QLatin1Char(' '), 0, 0);
            QCOMPARE(label, QStringLiteral("%1.").arg(expected++));
        }
        QCOMPARE(items, int(markdown.count(QLatin1Char('\n'))));
    }

    // Written numbers hang where a text list draws its numbers: an item's text starts where it
    // does in a text list, on its first line and on the lines it wraps onto (a list's look does not
    // change when it grows long enough to write its numbers).
    void writtenNumbersHangAsATextListsDo()
    {
        const QString item = prose(200);
        QTextDocument listed;
        QTextDocument written;
        MarkdownDocument::build(&listed, QStringLiteral("1. ") + item + QStringLiteral("\n2. b\n"));
        MarkdownDocument::build(&written, QStringLiteral("3. ") + item + QStringLiteral("\n4. b\n"));
        const auto textStarts = [](QTextDocument &doc, int from) {
            doc.setTextWidth(300);
            const QTextBlock block = doc.begin();
            const QTextLayout *layout = block.layout();
            const qreal left = doc.documentLayout()->blockBoundingRect(block).left();
            QList<qreal> out{left + layout->lineAt(0).cursorToX(from)};
            for (int l = 1; l < layout->lineCount(); ++l)
                out << left + layout->lineAt(l).x();
            return out;
        };
        QVERIFY(listed.begin().textList());
        QVERIFY(written.begin().text().startsWith(QStringLiteral("3. ")));
        const QList<qreal> a = textStarts(listed, 0);
        const QList<qreal> b = textStarts(written, 3);
        QVERIFY(a.size() > 1);
        QCOMPARE(a.size(), b.size());
        for (qsizetype i = 0; i < a.size(); ++i)
            QVERIFY2(std::abs(a[i] - b[i]) <= 1, qPrintable(QStringLiteral("line %1: %2, written %3").arg(i).arg(a[i]).arg(b[i])));
    }

    // The cells of a block's tables have a budget (a table costs rows * columns cells however
    // short its rows are written); a table past it is shown as its source text in a code block.
    void tableCellsHaveABudget()
    {
        QString wide;
        for (int c = 0; c < 100; ++c)
            wide += QStringLiteral("|h%1").arg(c);
        wide += QStringLiteral("|\n") + QStringLiteral("|-").repeated(100) + QStringLiteral("|\n");
        for (int r = 0; r < 400; ++r)
            wide += QStringLiteral("|r%1|\n").arg(r);
        const QString small = QStringLiteral("| a | b |\n|---|---|\n| 1 | 2 |\n");
        const QString markdown = small + QStringLiteral("\ntext\n\n") + wide + QStringLiteral("\nafter\n\n") + small;

        QTextDocument doc;
        MarkdownDocument::build(&doc, markdown);
        int cells = 0;
        int tables = 0;
        bool sourceShown = false;
        for (QTextFrame *f : doc.rootFrame()->childFrames()) {
            auto *t = qobject_cast<QTextTable *>(f);
            QVERIFY(t);
            if (t->format().property(MarkdownDocument::CodeBlockProperty).toBool()) {
                const QString code = QTextCursor(t->cellAt(0, 0).firstCursorPosition()).block().text();
                sourceShown = sourceShown || code.startsWith(QStringLiteral("|h0|h1|"));
                continue;
            }
            ++tables;
            cells += t->rows() * t->columns();
        }
        QCOMPARE(tables, 2); // the small ones, as tables
        QVERIFY2(cells <= 20000, qPrintable(QString::number(cells)));
        QVERIFY(sourceShown);
        QVERIFY(doc.toPlainText().contains(QStringLiteral("|r399|")));
        QVERIFY(doc.toPlainText().contains(QStringLiteral("after")));

        // Streamed in steps, the budget is crossed on the way and the result is the same.
        QTextDocument streamed;
        MarkdownDocument::IncrementalBuilder builder;
        for (qsizetype at = 500; at < markdown.size(); at += 500)
            builder.build(&streamed, markdown.left(at));
        builder.build(&streamed, markdown);
        QCOMPARE(dump(streamed), dump(doc));
    }

    // What the table syntax is bounded to: a table of more rows than a chat shows is its source
    // text, and rows that open no table (the library would read the paragraph above each of them
    // again) read as written.
    void tableSyntaxIsBounded_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<int>("tables");
        QTest::addColumn<int>("sources");
        QString longTable = QStringLiteral("| h |\n|---|\n");
        for (int r = 0; r < 600; ++r)
            longTable += QStringLiteral("| %1 |\n").arg(r);
        QTest::newRow("600 rows") << longTable << 0 << 1;
        QTest::newRow("600 rows under a delimiter row without bars") << QStringLiteral("h\n:--\n") + QStringLiteral("r\n").repeated(600) << 0 << 1;
        QTest::newRow("400 rows") << longTable.left(longTable.indexOf(QStringLiteral("| 400 |"))) << 1 << 0;
        QTest::newRow("rows that open no table") << QStringLiteral("text\n|-|-|\n|-|\n:-|-|-\n- |-|\n").repeated(50) << 0 << 0;
        QTest::newRow("a table after them") << QStringLiteral("|-|-|\n|-|\n| a |\n|---|\n| b |\n") << 1 << 0;
        // The layout's cost: a wide table's cells cost more, however few of them are written.
        const auto table = [](int columns, int rows, bool filled) {
            QString t = QStringLiteral("|h").repeated(columns) + QStringLiteral("|\n") + QStringLiteral("|-").repeated(columns) + QStringLiteral("|\n");
            for (int r = 0; r < rows; ++r)
                t += (filled ? QStringLiteral("|c").repeated(columns) : QStringLiteral("|a")) + QStringLiteral("|\n");
            return t;
        };
        QTest::newRow("99 columns over 199 short rows") << table(99, 199, false) << 0 << 1;
        QTest::newRow("60 columns by 250 rows") << table(60, 250, true) << 0 << 1;
        QTest::newRow("6 columns by 400 rows") << table(6, 400, true) << 1 << 0;
        QTest::newRow("5 columns by 450 rows") << table(5, 450, true) << 1 << 0;
        // Each top-level block's tables have the cells of their own; a list's or quote's share them.
        QTest::newRow("two tables of 6 columns by 400 rows") << table(6, 400, true) + QStringLiteral("\ntext\n\n") + table(6, 400, true) << 2 << 0;
        const auto quoted = [](const QString &t) { return QStringLiteral("> ") + QString(t).replace(QStringLiteral("\n"), QStringLiteral("\n> ")) + QStringLiteral("\n"); };
        QTest::newRow("two such tables in one quote") << quoted(table(6, 400, true) + QStringLiteral("\ntext\n\n") + table(6, 400, true)) << 1 << 1;
        // The parser splits a row in time quadratic in its bars.
        QTest::newRow("a row of 21,000 bars") << table(2, 3, true) + QString(21000, QLatin1Char('|')) + QStringLiteral("\n") << 0 << 1;
        QTest::newRow("a row of 512 bars") << table(2, 3, true) + QString(512, QLatin1Char('|')) + QStringLiteral("\n") << 1 << 0;
    }

    void tableSyntaxIsBounded()
    {
        QFETCH(QString, markdown);
        QFETCH(int, tables);
        QFETCH(int, sources);
        QTextDocument doc;
        MarkdownDocument::build(&doc, markdown);
        int laidOut = 0;
        int shown = 0;
        for (QTextFrame *f : doc.rootFrame()->childFrames()) {
            auto *t = qobject_cast<QTextTable *>(f);
            if (t && t->format().property(MarkdownDocument::CodeBlockProperty).toBool())
                ++shown;
            else if (t)
                ++laidOut;
        }
        QCOMPARE(laidOut, tables);
        QCOMPARE(shown, sources);
        // Nothing of the text is lost or gains a mark: the escapes only keep rows from being read
        // as table syntax.
        QString plain = doc.toPlainText();
        plain.remove(QChar::ObjectReplacementCharacter);
        QVERIFY(!plain.contains(QLatin1Char('\\')));
        if (tables == 0 && sources == 0)
            QVERIFY(plain.contains(QStringLiteral("text |-|-| |-| :-|-|-")));
    }

    // The guard reads what is code as the parser does: a line that only looks like a fence (or
    // a fence the parser closes, or one inside HTML or indented as code) leaves the tables and
    // delimiter rows after it guarded, and the rows of real code stay as written.
    void guardAgreesWithTheParserOnCode_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<int>("fenced");  // tables shown as their source
        QTest::addColumn<int>("escaped"); // delimiter rows that open no table, escaped
        // A table past the budget (250 rows of 100 columns), then 19 delimiter rows that fit no
        // header.
        QString hostile = QStringLiteral("|h").repeated(100) + QStringLiteral("|\n") + QStringLiteral("|-").repeated(100)
            + QStringLiteral("|\n") + QStringLiteral("|a|\n").repeated(250) + QStringLiteral("\n")
            + QStringLiteral("|-|\n|-|-|\n").repeated(10);
        QTest::newRow("guarded") << hostile << 1 << 19;
        QTest::newRow("a backtick in a backtick fence's info string") << QStringLiteral("```a`\n\n") + hostile << 1 << 19;
        QTest::newRow("a quoted fence left open") << QStringLiteral("> ```\n\n") + hostile << 1 << 19;
        QTest::newRow("a fence inside an HTML block") << QStringLiteral("<div>\n```\n</div>\n\n") + hostile << 1 << 19;
        QTest::newRow("a fence indented as code") << QStringLiteral("    ```\n\n") + hostile << 1 << 19;
        QTest::newRow("a fence after a table's last row") << QStringLiteral("| a |\n|---|\n| 1 |\n<x>\n```\n\n") + hostile << 1 << 19;
        QTest::newRow("rows in a list item's text") << QStringLiteral("1.  a\n\n") + QStringLiteral("    |-|\n    |-|-|\n").repeated(10) << 0 << 19;
        // Fences take a table past its limits out of its list item: the item's indented lines
        // after it are code then, and its rows are not escaped.
        QTest::newRow("rows in a list item's text after a table shown as its source")
            << QStringLiteral("1.  a\n\n    | h |\n    |---|\n") + QStringLiteral("    | r |\n").repeated(501)
                   + QStringLiteral("\n    |-|\n    |-|-|\n").repeated(2)
            << 1 << 0;
        QTest::newRow("rows in a fenced block") << QStringLiteral("```\n") + hostile + QStringLiteral("```\n") << 0 << 0;
        QTest::newRow("rows in a quoted fenced block") << QStringLiteral("> ~~~\n> |-|\n> |-|-|\n> ~~~\n") << 0 << 0;
        QTest::newRow("rows indented as code") << QStringLiteral("text\n\n") + QStringLiteral("    |-|\n    |-|-|\n").repeated(10) << 0 << 0;
        QTest::newRow("rows in an HTML block") << QStringLiteral("<div>\n") + QStringLiteral("|-|\n|-|-|\n").repeated(10) << 0 << 0;
    }

    void guardAgreesWithTheParserOnCode()
    {
        QFETCH(QString, markdown);
        QFETCH(int, fenced);
        QFETCH(int, escaped);
        const QString read = QString::fromUtf8(TableGuard(markdown).text());
        QCOMPARE(int(read.count(QStringLiteral("~~~~"))), 2 * fenced); // an opening and a closing fence each
        static const QRegularExpression escapedRow(QStringLiteral("^[ >]*\\\\[|:-]"), QRegularExpression::MultilineOption);
        QCOMPARE(int(read.count(escapedRow)), escaped);
        QTextDocument doc;
        MarkdownDocument::build(&doc, markdown);
        QVERIFY(MarkdownDocument::tablesCost(&doc) <= MarkdownDocument::CellBudget);
        QVERIFY(!doc.toPlainText().contains(QLatin1Char('\\')));
    }

    // The guard finds the tables on the lines the parser finds them on, whatever their rows hold
    // (it reads the rows without splitting them into cells).
    void guardFindsTheParsersTableLines_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::newRow("rows of any width") << QStringLiteral("| a | b |\n|---|---|\n| 1 | 2 | 3 | 4 |\n| 1 |\nno bar\n\\| escaped | x |\n\ntext");
        QTest::newRow("a row like a header above a delimiter row")
            << QStringLiteral("| a | b |\n|---|---|\n| x | y | z |\n|---|---|\n| 1 | 2 |\n\n| c |\n|-|\n| q | r |\n|-|-|\n");
        QTest::newRow("a table ended by a quote, then text above a row that fits no header")
            << QStringLiteral("| a | b |\n|---|---|\n| 1 | 2 |\n> quoted | bar\nx | y\n|-|\n\nu | v\n|-|-|\n| w |\n");
        QTest::newRow("two delimiter rows") << QStringLiteral("a | b\n--|--\n--|--\n| 1 | 2 |\n\n|-|-|\n|-|-|\n|-|\n");
        QTest::newRow("in quotes and lists")
            << QStringLiteral("> | a | b |\n> |---|---|\n> | 1 | 2 |\n\n1. | a | b |\n   |---|---|\n   | 1 | 2 | 3 |\n\n- x | y\n- |-|-|\n\n| t | u |\n|-|-|\n| 1 |\n");
        QTest::newRow("a delimiter row that opens a list item") << QStringLiteral("-|\n-|\n-|\n- |\n-|\n");
        QTest::newRow("delimiter rows without bars") << QStringLiteral("a\n-:\n1\n\nc\n:-:\n\nd | e\n--:\n\nf\n\f-\n\ng\n--\v\n\nh\n---\n");
        QTest::newRow("bars in code and HTML") << QStringLiteral("```\n| a | b |\n|---|---|\n```\n<div>\n| a |\n|-|\n</div>\n\n| c | d |\n|-|-|\n`|` | x\n");
    }

    void guardFindsTheParsersTableLines()
    {
        QFETCH(QString, markdown);
        const qint64 unbounded = std::numeric_limits<qint64>::max() / 4;
        const TableGuard guard(markdown, unbounded);
        const auto blocks = MarkdownBlocks::topLevelBlocks(markdown, unbounded);
        QStringList found;
        for (const auto &t : guard.tables())
            found << QStringLiteral("%1-%2").arg(t.delimiterLine).arg(t.lastLine);
        // Tables inside quotes and lists are the guard's too; the top-level ones of a parse of the
        // text itself are compared.
        int parsed = 0;
        for (const auto &b : blocks) {
            if (b.kind != MarkdownBlocks::BlockLines::Kind::Table)
                continue;
            ++parsed;
            const QString table = QStringLiteral("%1-%2").arg(b.startLine + 1).arg(b.endLine);
            QVERIFY2(found.contains(table), qPrintable(found.join(' ') + " / " + table));
        }
        QVERIFY(parsed > 0);
    }

    // The parse for blocks alone (the segments' and the guard's) finds every block where the
    // whole parse finds it, of the same kind and shape, whatever inline marks stand around and
    // inside it.
    void blocksParseFindsTheWholeParsesBlocks_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::newRow("inline marks") << QStringLiteral("**a** _b_ `c` ~~d~~ [e](f) ![g](h) <i> &amp; https://x.y a@b.c\n\n* *x*\n* `y`\n");
        QTest::newRow("a backtick in a fence's info string") << QStringLiteral("```a`b\ncode\n```\n\n```c\n`d`\n```\n");
        QTest::newRow("a tilde fence with backticks, a longer fence") << QStringLiteral("~~~ a`b\n`x`\n~~~\n````\n```\n*y*\n````\n");
        QTest::newRow("rules and setext lines") << QStringLiteral("***\n* * *\n_ _ _\nText *x*\n---\nText `y`\n===\n- - -\n**\n__\n");
        QTest::newRow("emphasis or a list where a line starts") << QStringLiteral("*a* b\n**c**\n_d_ e\n*\tf\n+ `g`\n");
        QTest::newRow("reference definitions") << QStringLiteral("[a]: /u 'title\nmore'\n[b]: <c d> (t)\n\n[e]: f(g\n---\n\n[h]: i\n===\n");
        QTest::newRow("definitions in a list and a quote") << QStringLiteral("- [a]: /x\n\n> [b]:\n> /y\n> ---\n");
        QTest::newRow("task items") << QStringLiteral("- [ ] a\n- [x] *b*\n");
        QTest::newRow("marks in table cells") << QStringLiteral("| `a|b` | **c** |\n|:--|--:|\n| [d](e) | \\| f |\n| g \\\\| h \\` |\n`x` | y\n");
        QTest::newRow("an escaped bar in a header row") << QStringLiteral("| a \\| `b` | c |\n|--|--|\n| d |\n");
        QTest::newRow("a header row under text") << QStringLiteral("x *y*\na | `b`\n--|--\n");
        QTest::newRow("HTML blocks") << QStringLiteral("<div>\n*a* `b`\n</div>\n\n<!-- x\n`y` -->\n\n<pre>\n[z]\n</pre>\n");
        QTest::newRow("HTML in a list") << QStringLiteral("- <script>\n  a ](\n</script>\n");
        QTest::newRow("indented code") << QStringLiteral("    *a* `b\n    c`\n\npara\n");
        QTest::newRow("a code span over a line that opens a list") << QStringLiteral("a `b\n- c` d\n\n[e\n# f](g)\n");
        QTest::newRow("backslashes before marks") << QStringLiteral("\\*a\\`\n\\[b]: c\n\\\n");
        QTest::newRow("carriage returns") << QStringLiteral("a *b*\r\n\r\n[c]: d\r\n\"t\"\r\n`e`\r\n");
        QTest::newRow("nested containers") << QStringLiteral("> 1. *a*\n>    ```\n>    `x`\n>    ```\n> 2) b\n\n3. c\n4) `d`\n\n10. e\n");
        QTest::newRow("headings") << QStringLiteral("# *a* #\n## b `c` ##\n#d\n");
    }

    void blocksParseFindsTheWholeParsesBlocks()
    {
        QFETCH(QString, markdown);
        const QByteArray utf8 = markdown.toUtf8();
        QCOMPARE(BlockShape::blocksOnly(utf8), BlockShape::whole(utf8));
    }

    // The same for texts put together at random from line starts and inline marks; the marks are
    // read as letters in most of them.
    void blocksParseFindsTheWholeParsesBlocksInAnyText()
    {
        static const char *const starts[] = {"", "", "", "> ", "- ", "* ", "1. ", "2) ", "    ", "  ", "# ", "```", "~~~",
                                             "```a`", "| ", "[a]: ", "[", "<div>", "***", "---", "===", "- [ ] ", "\\"};
        static const char *const words[] = {"a", "*b*", "**", "_", "`", "``c``", "~~", "[d]", "(e)", "](f)", "![g]", "<h>",
                                            "&amp;", "x:y", "@", "|", "\\|", "---", "</div>", "-->", "\\`", ":--"};
        QRandomGenerator rng(11);
        int plainer = 0;
        for (int round = 0; round < 3000; ++round) {
            QByteArray text;
            const int lines = 1 + rng.bounded(8);
            for (int l = 0; l < lines; ++l) {
                if (rng.bounded(4) == 0) {
                    text += '\n';
                    continue;
                }
                text += starts[rng.bounded(int(std::size(starts)))];
                for (int w = rng.bounded(5); w > 0; --w)
                    text += QByteArray(words[rng.bounded(int(std::size(words)))]) + (rng.bounded(3) ? " " : "");
                text += '\n';
            }
            plainer += MarkdownParser::blocksText(text) != text ? 1 : 0;
            const QString whole = BlockShape::whole(text);
            const QString blocks = BlockShape::blocksOnly(text);
            if (whole != blocks)
                QFAIL(qPrintable(QStringLiteral("%1\n--- whole:\n%2\n--- blocks alone:\n%3").arg(QString::fromUtf8(text), whole, blocks)));
        }
        QVERIFY2(plainer > 1000, qPrintable(QString::number(plainer)));
    }

    // The segments' blocks are read from the table guard's own parse when it left the text as
    // given (its tables in one column): they are those a parse of the guarded text finds, with
    // the same columns, for texts with tables of every kind, at random too.
    void segmentBlocksFromTheGuardsParseAreTheTexts()
    {
        const auto check = [](const QString &markdown) {
            for (const qint64 budget : {TableGuard::CellBudget, std::numeric_limits<qint64>::max() / 4}) {
                const QString guards = BlockShape::segmentBlocks(markdown, budget, false);
                const QString own = BlockShape::segmentBlocks(markdown, budget, true);
                if (guards != own)
                    return QStringLiteral("%1\n--- own parse:\n%2\n--- guard's:\n%3").arg(markdown, own, guards);
            }
            return QString();
        };
        const QString fixed[] = {
            QStringLiteral("| a | b |\n|---|---|\n| 1 | 2 | 3 | 4 |\n| 1 |\nno bar\n\\| escaped | x |\n\ntext"),
            QStringLiteral("> | a | b |\n> |---|---|\n> | 1 | 2 |\n\n1. | a | b |\n   |---|---|\n   | 1 | 2 | 3 |\n\n- x | y\n- |-|-|\n\n| t | u |\n|-|-|\n| 1 |\n"),
            QStringLiteral("x *y*\na | `b` | c\n--|--|:-:\n| 1 |\n\n| `a|b` | **c** |\n|:--|--:|\n| [d](e) | \\| f |\n"),
            QStringLiteral("```\n| a | b |\n|---|---|\n```\n<div>\n| a |\n|-|\n</div>\n\n| c | d |\n|-|-|\n`|` | x\n"),
            QStringLiteral("a\n-:\n1\n\nd | e\n--:\n\n1. x\n2. y\n\n| h |\n|-|\n- | z\n"),
        };
        for (const QString &markdown : fixed) {
            const QString failure = check(markdown);
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
        }
        static const char *const lines[] = {"| a | b |", "|---|---|", "a | b", "--|--", "| 1 | 2 | 3 |", "| x |", "|-|",
                                            ":--", "- | a | b |", "  |---|---|", "> | c | d |", "> |-|-|", "1. a | b",
                                            "```", "<div>", "    | i | j |", "text", "", "", "# h | i", "---", "\\| e | f |"};
        QRandomGenerator rng(23);
        int guarded = 0;
        for (int round = 0; round < 3000; ++round) {
            QString text;
            for (int l = 1 + rng.bounded(10); l > 0; --l)
                text += QString::fromLatin1(lines[rng.bounded(int(std::size(lines)))]) + QLatin1Char('\n');
            guarded += TableGuard(text, TableGuard::CellBudget, TableGuard::Parse::Keep).blocks() ? 1 : 0;
            const QString failure = check(text);
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
        }
        QVERIFY2(guarded > 500, qPrintable(QString::number(guarded)));
    }

    // The tables of each top-level block have a budget of their own: a guide of many tables shows
    // every one as a table, however many came before it, once it has ended, and while it streams
    // each once it is complete. The tables of one list or one quote share their block's budget:
    // past it, its later tables are shown as their source. Each segment's document lays out no
    // more than one block's budget, and the segments read as the whole text built at once.
    void eachBlocksTablesHaveABudgetOfTheirOwn_data()
    {
        QTest::addColumn<QString>("indent");
        QTest::addColumn<int>("longTables");
        QTest::addColumn<int>("sources"); // tables shown as their source
        QTest::newRow("24 tables after two of 250 rows") << QString() << 2 << 0;
        // 24 tables of 170 cells each: 17 within one block's budget. The 18th is shown as its
        // source, whose fences end the list: its next items are a list of their own. A quote's
        // tables share its budget to its end.
        QTest::newRow("24 tables in one list's items") << QStringLiteral("  ") << 0 << 1;
        QTest::newRow("24 tables in one quote") << QStringLiteral("> ") << 0 << 7;
    }

    void eachBlocksTablesHaveABudgetOfTheirOwn()
    {
        QFETCH(QString, indent);
        QFETCH(int, longTables);
        QFETCH(int, sources);
        const TableGuide::Guide guide = TableGuide::answer(longTables, 24, indent);
        QCOMPARE(MarkdownDocument::tableCost(26, 6), 170);
        AnswerSegments whole;
        whole.update(guide.text);
        QCOMPARE(TableGuide::shown(whole), std::make_pair(guide.tables - sources, sources));
        for (int i = 0; i < whole.count(); ++i)
            QVERIFY2(MarkdownDocument::tablesCost(whole.document(i)) <= MarkdownDocument::CellBudget, qPrintable(QString::number(i)));
        QCOMPARE(AnswerReading::read(whole), AnswerReading::readWhole(guide.text));

        // Streamed: a table is a table once the block after it has begun, none is ever its source.
        AnswerSegments streamed;
        qsizetype taken = 0;
        for (qsizetype at = 400; at < guide.text.size(); taken = at, at += 400) {
            streamed.update(guide.text.left(at), taken);
            if (sources > 0)
                continue;
            const int complete = int(std::count_if(guide.complete.cbegin(), guide.complete.cend(), [at](qsizetype c) { return c < at; }));
            const auto [tables, shownAsSource] = TableGuide::shown(streamed);
            QVERIFY2(tables >= complete && shownAsSource == 0,
                     qPrintable(QStringLiteral("at %1: %2 tables of %3 complete, %4 as source").arg(at).arg(tables).arg(complete).arg(shownAsSource)));
        }
        streamed.update(guide.text, taken);
        QCOMPARE(dumpSegments(streamed), dumpSegments(whole));
    }

    // Reference definitions reach links in every segment, as in the whole text built at once,
    // and an answer that defines one still streams by its last segments only.
    void referenceLinksAcrossSegments()
    {
        const QString markdown = QStringLiteral(
            "[early]: https://e.com/early\n\nSee [early] and [late][l].\n\n- item [early]\n- [l][]\n\n"
            "> [early]\n\n```\n[early]\n```\n\n[l]: https://e.com/late\n[early]: https://e.com/not-first\n");
        QTextDocument whole;
        MarkdownDocument::build(&whole, markdown);
        AnswerSegments segments;
        segments.update(markdown);
        QVERIFY(segments.count() >= 4);
        QStringList got;
        for (int i = 0; i < segments.count(); ++i)
            got += AnswerReading::links(*segments.document(i));
        QCOMPARE(got, AnswerReading::links(whole));
        QCOMPARE(got.size(), 5);

        AnswerSegments streamed;
        QString text = QStringLiteral("[r]: https://e.com/r\n\n");
        streamed.update(text);
        for (int i = 0; i < 300; ++i) {
            text += QStringLiteral("Paragraph %1 links [r].\n\n").arg(i);
            QVERIFY(streamed.update(text) <= 2);
            QVERIFY(streamed.firstChanged() >= streamed.count() - 2);
        }
        QVERIFY(streamed.count() >= 300);
        QCOMPARE(AnswerReading::links(*streamed.document(streamed.count() - 1)), QStringList{QStringLiteral("r=https://e.com/r")});
    }

    // The segments read as the whole text built at once: the same blocks and the same links,
    // whether the text is taken at once, streamed in the chat's updates, or after an earlier text.
    // Nothing a segment holds (a line in code that looks like a definition, a fence) reaches
    // into another.
    void segmentsReadAsTheWholeText_data()
    {
        QTest::addColumn<QString>("earlier"); // a text the segments took before, all built
        QTest::addColumn<QString>("markdown");
        const QString after = QStringLiteral("\n\nAfter the block: `values[0]` and [a link](https://e.com/a).\n");
        QTest::newRow("a mapped type in a later piece of a code block")
            << QString()
            << longBlock(QStringLiteral("Types:\n\n```ts\ntype Opt<T> = {\n"), QStringLiteral("  f%1: number;\n"), 40,
                         QStringLiteral("  [K in keyof T]: T[K];\n};\n```") + after);
        // An item that starts with a list draws its marker after what it holds: a block in the
        // list's item is not built in pieces (they would come after the marker).
        QTest::newRow("a code block in a list item that starts with a list")
            << QString() << longBlock(QStringLiteral("- - a\n\n    ```\n"), QStringLiteral("    c%1\n"), 70, QStringLiteral("    ```\n")) + after;
        QTest::newRow("a computed key in the first piece of a code block")
            << QString()
            << longBlock(QStringLiteral("```js\nconst o = {\n  [key]: value,\n"), QStringLiteral("  k%1: %1,\n"), 40,
                         QStringLiteral("};\n```") + after);
        QTest::newRow("a definition-like line in code, cited after it")
            << QString()
            << longBlock(QStringLiteral("```\n"), QStringLiteral("line %1\n"), 40,
                         QStringLiteral("[1]: https://e.com/code\n```\n\nSee [1] and [2].\n\n[2]: https://e.com/two\n"));
        QTest::newRow("an escaped bracket in a label")
            << QString() << QStringLiteral("See [Foo*bar\\]] and [foo*BAR\\]].\n\n# Sources\n\n[Foo*bar\\]]: https://e.com/f \"T\"\n");
        QTest::newRow("a definition line right above a table")
            << QString() << QStringLiteral("[a]: https://e.com/a\n| x | y |\n|---|---|\n| 1 | 2 |\n\nSee [a].\n");
        // A "[" that opens no label takes no definition after it into one.
        QTest::newRow("a definition after a line that opens a bracket")
            << QString() << QStringLiteral("See [the docs][d].\n\n[.\n\n[d]: https://e.com/d\n");
        // A carriage return alone ends a line for the parser: a definition may start after it.
        QTest::newRow("a definition after a line ended by a carriage return")
            << QString() << QStringLiteral("See [d] and [e].\r\r[d]: https://e.com/d\r- x\r\r      >\r  [e]: https://e.com/e\r");
        QTest::newRow("a title over lines, an address with escapes")
            << QString() << QStringLiteral("See [t].\n\n[t]: <https://e.com/a b\\>?x=1&amp;y> 'one\ntwo \"2\"'\n");
        QTest::newRow("a lazy line after a delimiter row in a list item")
            << QString() << QStringLiteral("- |a|\n  |-|-|\nlazy\n\nafter\n");
        // Cut into pieces since the cuts learnt them: a fence indented, a table the parser starts
        // on the line above its header.
        QTest::newRow("a code block of many pieces, its fence indented")
            << QString() << longBlock(QStringLiteral("  ```\n"), QStringLiteral("   line %1\n"), 80, QStringLiteral("  ```\nafter\n"));
        QTest::newRow("a table under a line that opens no fence")
            << QString()
            << longBlock(QStringLiteral("```a`\n| h | i |\n|---|:-:|\n"), QStringLiteral("| r%1 | **v** %1 |\n"), 80, QStringLiteral("\nafter\n"));
        // A header the table takes from a paragraph's line indented by a tab (alone, code).
        QTest::newRow("a table whose header is a paragraph's indented line")
            << QString() << longBlock(QStringLiteral("Intro\n\t| x |\n|:-:|\n"), QStringLiteral("| r%1 |\n"), 80, QStringLiteral("\nafter\n"));
        // A block a list ends with, cut: the list before it, its pieces as the item's content.
        QTest::newRow("a table in a list item")
            << QString()
            << longBlock(QStringLiteral("1. The companies:\n\n   | # | Company | Note |\n   |---|:-:|---|\n"),
                         QStringLiteral("   | %1 | Company %1 | a **note** [x] |\n"), 80, QStringLiteral("\n[x]: https://e.com/x\n") + after);
        QTest::newRow("a code block in a nested list item, its fence indented four spaces")
            << QString()
            << longBlock(QStringLiteral("- a\n  - b:\n\n    ```\n"), QStringLiteral("      line %1 [k]: v\n"), 80, QStringLiteral("    ```") + after);
        QTest::newRow("an open code block in a list item, its last line the item's indentation")
            << QString() << longBlock(QStringLiteral("- a\n  - b:\n\n    ```\n"), QStringLiteral("    x%1\n"), 40, QStringLiteral("    "));
        QTest::newRow("an open code block in a list item after another")
            << QString()
            << longBlock(QStringLiteral("1. Install:\n   ```sh\n   npm i\n   ```\n2. The script:\n\n   ```js\n"), QStringLiteral("   let x%1 = %1;\n"), 80);
        QTest::newRow("a code block in a list item, text and a list after it in the item")
            << QString()
            << longBlock(QStringLiteral("- The script:\n\n  ```\n"), QStringLiteral("  x%1 = [k]\n"), 80,
                         QStringLiteral("  ```\n  It sets [k].\n\n  1. one\n  2. two\n\n  [k]: https://e.com/k\n") + after);
        // A table past the budget, shown as its lines, that alone would read otherwise: in a list
        // item, which the fences around its lines take them out of (its header indented as the
        // item's text is code; a lazy header over an indented delimiter row a paragraph), or under
        // a paragraph whose indented line is its header.
        const QString wideRow = QStringLiteral("    ") + tableLine(100, QStringLiteral("%1"));
        QTest::newRow("a table past the budget under a list item's text, its lines indented")
            << QString()
            << longBlock(QStringLiteral("1.  Intro:\n    ") + tableLine(100, QStringLiteral("c")) + QStringLiteral("    ")
                             + tableLine(100, QStringLiteral("-")),
                         wideRow, 16, after);
        QTest::newRow("a table past the budget in a list item, its header a lazy line")
            << QString()
            << longBlock(QStringLiteral("1.  Intro:\n\n    a\n") + tableLine(100, QStringLiteral("c")) + QStringLiteral("    ")
                             + tableLine(100, QStringLiteral("-")),
                         wideRow, 16, after);
        QTest::newRow("a table past the budget, its header a paragraph's indented line")
            << QString()
            << longBlock(QStringLiteral("Intro\n    ") + tableLine(100, QStringLiteral("c")) + tableLine(100, QStringLiteral("-")),
                         tableLine(100, QStringLiteral("%1")), 16, after);
        QTest::newRow("indented code, blank lines in it")
            << QString() << longBlock(QStringLiteral("Code:\n\n"), QStringLiteral("    a%1\n\n      b\n"), 60, after);
        QTest::newRow("indented code in a list item")
            << QString() << longBlock(QStringLiteral("-   item\n\n"), QStringLiteral("        c%1\n"), 80, after);
        // Blank lines end the block unless code follows them, however many spaces they hold: the
        // last piece is never blank lines alone, and a piece keeps those before the next one's
        // code, whatever line endings the text has.
        for (const QString &lineEnd : {QStringLiteral("\n"), QStringLiteral("\r\n"), QStringLiteral("\r")}) {
            const QByteArray ending = QString(lineEnd).replace(QLatin1Char('\r'), QLatin1String("CR")).replace(QLatin1Char('\n'), QLatin1String("LF")).toLatin1();
            QTest::addRow("indented code, blank lines at its end before a paragraph, lines ending %s", ending.constData())
                << QString()
                << QString(longBlock(QStringLiteral("Code:\n\n"), QStringLiteral("    a%1\n"), 64, QStringLiteral("\n      \n        \nafter\n")))
                       .replace(QLatin1Char('\n'), lineEnd);
            QTest::addRow("indented code, every other line blank, lines ending %s", ending.constData())
                << QString()
                << QString(longBlock(QStringLiteral("Code:\n\n"), QStringLiteral("    a%1\n\n"), 40, QStringLiteral("      \n        \nafter\n")))
                       .replace(QLatin1Char('\n'), lineEnd);
        }
        // A no-break space is no blank: a line of it is the block's last line of code.
        QTest::newRow("indented code, its last line a no-break space")
            << QString() << longBlock(QStringLiteral("Code:\n\n"), QStringLiteral("    a%1\n"), 64, QStringLiteral("    \u00a0\n\nafter\n"));
        // Every item written "1.": the rest of the list parsed from a later piece starts at 1 too.
        QTest::newRow("a long ordered list written 1. each") << QString() << longBlock(QString(), QStringLiteral("1. s\n"), 300);
        const QString list = longBlock(QString(), QStringLiteral("1. item %1\n"), 65);
        QTest::newRow("a list edited back to the items one text list numbers")
            << list << QString(list).remove(QStringLiteral("1. item 50\n"));
        // A list of long items from 1 is cut into pieces of whole items, each numbered as the
        // whole list is; the items after a long block in one of them go on in a piece of their own.
        QTest::newRow("a list of long items from 1") << QString() << numberedList(12, prose(500) + QStringLiteral(" %1\n"));
        // An item's long block before a short one: the long one cut, the short one in its last piece.
        QTest::newRow("a table then a short code block in a list item, then the next item")
            << QString()
            << longBlock(QStringLiteral("1. The companies:\n\n   | # | Company | Note |\n   |---|:-:|---|\n"),
                         QStringLiteral("   | %1 | Company %1 | a **note** [x] |\n"), 80,
                         QStringLiteral("\n   ```sh\n   run [x]\n   ```\n   Then [x].\n2. Next.\n\n[x]: https://e.com/x\n") + after);
        QTest::newRow("a code block then a short table in the last list item")
            << QString()
            << longBlock(QStringLiteral("- The script:\n\n  ```\n"), QStringLiteral("  x%1 = [k]\n"), 80,
                         QStringLiteral("  ```\n\n  | a | [k] |\n  |---|---|\n  | 1 | 2 |\n\n[k]: https://e.com/k\n") + after);
        QTest::newRow("a table in the first of two list items")
            << QString()
            << longBlock(QStringLiteral("1. The companies:\n\n   | # | Company | Note |\n   |---|:-:|---|\n"),
                         QStringLiteral("   | %1 | Company %1 Ltd | a **note** [x] |\n"), 80,
                         QStringLiteral("2. Run it with `python steps.py`.\n\n   ") + prose(1500) + QStringLiteral("\n\n[x]: https://e.com/x\n") + after);
        // An indented code block, or a table shown as text, that opens the answer after lines that
        // are no block: they are not its lines.
        const QString code = longBlock(QString(), QStringLiteral("    line %1\n"), 40, after);
        QTest::newRow("indented code opening the answer after blank lines") << QString() << QStringLiteral("\n  \n") + code;
        QTest::newRow("indented code opening the answer after a definition")
            << QString() << QStringLiteral("[after]: https://e.com/d\n\n") + code + QStringLiteral("See [after].\n");
        QTest::newRow("indented code opening the answer after a comment") << QString() << QStringLiteral("<!-- a note -->\n\n") + code;
        QTest::newRow("a table shown as text opening the answer after a definition")
            << QString()
            << QStringLiteral("[d]: https://e.com/d\n\n") + longBlock(tableLine(100, QStringLiteral("c")) + tableLine(100, QStringLiteral("-")),
                                                                     tableLine(100, QStringLiteral("%1")), 16, after + QStringLiteral("See [d].\n"));
        // A table shown as text under a line of text, its delimiter row edited so that it opens no
        // table: its lines are that text's again.
        const QString underText = longBlock(QStringLiteral("Intro line\n   ") + tableLine(100, QStringLiteral("c")) + QStringLiteral("   ")
                                                + tableLine(100, QStringLiteral("-")),
                                            QStringLiteral("   ") + tableLine(100, QStringLiteral("%1")), 16, after);
        QTest::newRow("a table shown as text under a line of text, its delimiter row broken")
            << underText << QString(underText).replace(QStringLiteral("| - | - |"), QStringLiteral("|- - - |"));
        // A table past its limits in a list item, its lines taken out of the item by its fences: a
        // row less indented ends the item, and the table in it.
        const QString inItem = longBlock(QStringLiteral("1. Intro:\n\n   ") + tableLine(100, QStringLiteral("c")) + QStringLiteral("   ")
                                             + tableLine(100, QStringLiteral("-")),
                                         QStringLiteral("   ") + tableLine(100, QStringLiteral("%1")), 16);
        QTest::newRow("a table past its limits in a list item, then a row less indented")
            << inItem << inItem + tableLine(100, QStringLiteral("x")) + after;
        // Blocks a quote ends with, and a table whose header is its list item's marker line: their
        // later pieces built in the quote or the item.
        QTest::newRow("a table a quote ends with")
            << QString()
            << longBlock(QStringLiteral("> Intro\n>\n> | # | Company | Note |\n> |---|:-:|---|\n"),
                         QStringLiteral("> | %1 | Company %1 | a **note** [x] |\n"), 40, QStringLiteral("\n[x]: https://e.com/x\n") + after);
        QTest::newRow("a code block that opens a quote")
            << QString() << longBlock(QStringLiteral("> ```js\n"), QStringLiteral(">   let x%1 = [k];\n"), 80, QStringLiteral("> ```") + after);
        QTest::newRow("a table on its list item's marker line")
            << QString()
            << longBlock(QStringLiteral("- | # | Company |\n  |---|---|\n"), QStringLiteral("  | %1 | Company %1 |\n"), 40,
                         QStringLiteral("- next\n") + after);
        // A paragraph in which no word stands alone, cut before its runs.
        QTest::newRow("a paragraph of links, code, emphasis, quotes and emoji")
            << QString()
            << QString(QStringLiteral("[a](https://e.com/a) `b` **c** \"d\" ") + QString::fromUtf8("\xF0\x9F\x98\x80 ")).repeated(130) + after;
        // A link's address still open over pieces, marks in it: a link's text (read as written in
        // its later pieces), or where the parser takes it for no link, marks.
        for (const char *scheme : {"https", "gopher"})
            QTest::addRow("a %s address open over pieces, marks in it", scheme)
                << QString()
                << QStringLiteral("See [the file](%1://example.com/").arg(QLatin1String(scheme)) + token(4400)
                    + QStringLiteral("/_x_/*y*/~~z~~/`w`/-_v_-") + token(40);
        // A vertical tab is no space to emphasis: the "_" before it closes nothing, and the one
        // opened before it closes at the paragraph's end, over its pieces.
        QTest::newRow("an underscore before a vertical tab")
            << QString() << QStringLiteral("x _a_\vb ") + prose(4400) + QStringLiteral(" c_ d\n");
        // A vertical tab or a form feed in a link's address is the address's.
        for (const char *space : {"\v", "\f"})
            QTest::addRow("a link's address over pieces, a %s in it", *space == '\v' ? "vertical tab" : "form feed")
                << QString()
                << QStringLiteral("See [the file](https://example.com/") + token(4300) + QLatin1String(space) + token(40) + QStringLiteral(") After it.\n");
        // A row of a table past its limits that starts with an HTML comment ends the table (the
        // parser puts a comment on one line on none), and the rows after it are a paragraph's.
        QTest::newRow("a table past its limits, a row that starts with a comment")
            << QString()
            << longBlock(tableLine(100, QStringLiteral("c")) + tableLine(100, QStringLiteral("-")), tableLine(100, QStringLiteral("%1")), 12,
                         QStringLiteral("<!-- a note --> ") + tableLine(100, QStringLiteral("x")) + tableLine(100, QStringLiteral("y")) + after);
        // Its rows in a piece by its header's length as written, indentation and all.
        QTest::newRow("a table shown as text, its header indented")
            << QString()
            << longBlock(QStringLiteral("Intro:\n\n   ") + tableLine(99, QStringLiteral("c")).chopped(1) + QStringLiteral(" cccccccc |\n   ")
                             + tableLine(100, QStringLiteral("-")),
                         QStringLiteral("   ") + tableLine(100, QStringLiteral("%1")), 30, after);
    }

    void segmentsReadAsTheWholeText()
    {
        QFETCH(QString, earlier);
        QFETCH(QString, markdown);
        AnswerSegments fresh;
        fresh.update(markdown);
        QCOMPARE(AnswerReading::read(fresh), AnswerReading::readWhole(markdown));

        AnswerSegments edited;
        edited.update(earlier);
        for (int i = 0; i < edited.count(); ++i)
            edited.document(i);
        edited.update(markdown);
        QCOMPARE(dumpSegments(edited), dumpSegments(fresh));
        AnswerSegments streamed;
        for (qsizetype at = 100; at < markdown.size() + 100; at += 100) {
            streamed.update(markdown.left(at));
            for (int i = streamed.firstChanged(); i < streamed.count(); ++i)
                streamed.document(i);
        }
        QCOMPARE(dumpSegments(streamed), dumpSegments(fresh));
    }

    // Definitions at the end of an answer: a chunk streamed after them leaves what they resolve
    // to alone and rebuilds no earlier segment; a changed address rebuilds the links to it.
    void definitionsRebuildOnlyWhenTheyResolveDifferently()
    {
        QString text;
        for (int i = 0; i < 20; ++i)
            text += QStringLiteral("Paragraph %1 cites [1] and [missing].\n\n").arg(i);
        text += QStringLiteral("Sources:\n\n[1]: https://e.com/one\n");
        AnswerSegments segments;
        segments.update(text);
        const int citing = 20;
        QVERIFY(segments.count() > citing);
        for (int i = 0; i < segments.count(); ++i)
            segments.document(i);
        for (const QChar c : QStringLiteral("\nThat is all; see [1] again.\n")) {
            text += c;
            segments.update(text);
            QVERIFY2(segments.firstChanged() >= citing, qPrintable(text.right(40)));
            for (int i = 0; i < citing; ++i)
                QVERIFY(segments.isBuilt(i));
        }
        AnswerSegments fresh;
        fresh.update(text);
        QCOMPARE(dumpSegments(segments), dumpSegments(fresh));

        text.replace(QStringLiteral("https://e.com/one"), QStringLiteral("https://e.com/uno"));
        segments.update(text);
        QCOMPARE(segments.firstChanged(), 0);
        QVERIFY(!segments.isBuilt(0));
        AnswerSegments changed;
        changed.update(text);
        QCOMPARE(dumpSegments(segments), dumpSegments(changed));
        QVERIFY(segments.document(0)->toHtml().contains(QStringLiteral("https://e.com/uno")));
    }

    // The view: plain text is literal, Markdown is rendered; streaming changes nothing.
    void viewPaths()
    {
        StreamingTextView plain(QStringLiteral("**bold** # hash <b>x</b>"), false, false);
        QCOMPARE(plain.toPlainText(), QStringLiteral("**bold** # hash <b>x</b>"));
        QVERIFY(plain.textInteractionFlags() & Qt::TextSelectableByMouse);
        QVERIFY(plain.isReadOnly());

        // Its copy leaves out the control characters it draws as nothing, as an answer's does.
        StreamingTextView typed(QStringLiteral("make\x1b[201~\x07\tall\u0085"), false, false);
        typed.selectAll();
        QApplication::clipboard()->clear();
        typed.copy();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("make[201~\tall"));
        QVERIFY(!QApplication::clipboard()->mimeData()->html().contains(QChar(0x1b)));

        StreamingTextView md(QStringLiteral("**bold** text"), false, true);
        QCOMPARE(md.toPlainText(), QStringLiteral("bold text"));
        StreamingTextView streaming(QStringLiteral("**bold** text"), true, true);
        QCOMPARE(streaming.document()->toHtml(), md.document()->toHtml());

        StreamingTextView empty(QString(), false, true);
        QCOMPARE(empty.heightForWidth(300), 0);
        StreamingTextView emptyPlain(QString(), false, false);
        QCOMPARE(emptyPlain.heightForWidth(300), 0);

        // Height follows the width: narrower means more lines.
        StreamingTextView longText(QString(40, QLatin1Char('w')).append(QStringLiteral(" word")).repeated(20),
                                   false, false);
        QVERIFY(longText.heightForWidth(150) > longText.heightForWidth(600));
    }

    void streamedBuildEqualsFreshBuild_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<int>("from"); // streamed a character at a time from here, in steps of 500 before
        QTest::newRow("paragraphs and headings") << "# Title\n\nSome **bold** and *em* text.\nSoft break.\n\n## Next\n\nMore `code` here.\n" << 0;
        QTest::newRow("setext heading turns a paragraph") << "Para line\n===\n\nText after\n---\n\nend" << 0;
        QTest::newRow("tight list turning loose") << "- one\n- two\n\n- three\n  more\n\n  para in item\n- [x] done\n- [ ] todo\n\nafter" << 0;
        QTest::newRow("ordered lists from 1 and from 3") << "1. a\n2. b\n\n3. c\n4. d\n\nx\n\n3. e\n4. f\n" << 0;
        QTest::newRow("nested lists and quotes") << "- a\n  - b\n    - c\n\n> quote **x**\n> - in quote\n>\n> ```\n> code\n> ```\n\ntail" << 0;
        QTest::newRow("code blocks") << "Intro\n\n```cpp\nint x = 1;\n\nint y;\n```\n\nMiddle\n\n    indented\n    code\n\n~~~\nopen fence" << 0;
        QTest::newRow("tables") << "| A | B |\n|:--|--:|\n| 1 | 2 |\n| 3 | **4** |\n\ntext\n\n| x |\n|:-:|\n| y |\n" << 0;
        QTest::newRow("reference link defined later") << "See [the docs][d] and [x].\n\nMore text.\n\n[d]: https://example.com/d\n[x]: mailto:a@b.c\n" << 0;
        QTest::newRow("paragraph directly followed by a table")
            << "Intro line\nsecond line\n| A | B |\n|---|---|\n| 1 | 2 |\n| 3 | 4 |\n\nafter\n\nmore\n" << 0;
        QTest::newRow("bare carriage returns") << "one\rtwo\n\nthree\r\rfour\n\nfive\r\n\r\n# six\n\n- seven\r- eight\n\nend" << 0;
        QTest::newRow("table followed by bare pipe lines") << "| A | B |\n|---|---|\n| 1 | 2 |\n| \n| \n|\n| x\n\n| \n| \nend\n" << 0;
        QTest::newRow("table taking a paragraph's last line") << "| AA|:|\n\n:\n-x-\n|-\n\nend\n" << 0;
        QTest::newRow("reference label over two lines") << "intro\n\n[multi\nline]: https://example.com\n\nSee [multi line].\n" << 0;
        QTest::newRow("html, rules and breaks") << "<div>raw</div>\n\nline  \nbreak\n\n***\n\n<b>i</b> text ~~gone~~ https://auto.link/x\n" << 0;
        // Near the table guard's limits: a table of 499 rows that a heading ends (the guard once
        // counted the heading and the text under it as rows, and fenced them with the table once
        // they passed 500), and a delimiter row under a heading (no table: the guard once fenced
        // the heading with the 500 lines under it). A fresh parse must keep apart what the
        // streamed segments keep apart.
        QString rows = QStringLiteral("| h |\n|---|\n");
        for (int r = 0; r < 499; ++r)
            rows += QStringLiteral("| %1 |\n").arg(r);
        QTest::newRow("a table a heading ends near the row limit")
            << rows + QStringLiteral("# next\nmore\n\nafter\n") << int(rows.size()) + 6;
        const QString underHeading = QStringLiteral("# a | b\n|-|-|\n") + QStringLiteral("x\n").repeated(500) + QStringLiteral("y\n\nend\n");
        QTest::newRow("a delimiter row under a heading, 500 lines over it") << underHeading << int(underHeading.size()) - 16;
        // Lines of a list item that fit as a table's rows but sit less indented than its text
        // (lazy lines: no table), then over 500 rows of the item's own: once a row fitting the
        // one above it ends the text, the item's paragraph is a table whose delimiter row is that
        // last line (the guard once took the lazy lines for the table's start, fenced all after
        // them, and a streamed answer kept that cut when the row was completed).
        const QString lazy = QStringLiteral("1.  a\n\n") + QStringLiteral("    |-|\n    |-|-|\n").repeated(80)
            + QStringLiteral("   |-|\n").repeated(8) + QStringLiteral("    |-|\n    |-|-|\n").repeated(260) + QStringLiteral("    |-|\n");
        QTest::newRow("lazy lines like table rows in a list item") << lazy << int(lazy.size()) - 30;
        // Blocks long enough to be built in pieces, closed and followed by text (short lines:
        // every prefix is checked).
        QTest::newRow("long code block") << longBlock(QStringLiteral("I\n\n```py\n"), QStringLiteral("c\n"), 34, QStringLiteral("```\nx\n")) << 0;
        // Indented code's later piece goes on alone while a later line does not keep the whole
        // block from being cut: a tab in a line's indentation, a line that would close the fence
        // its pieces are put between, a definition right after it.
        QTest::newRow("long indented code, then a line indented with a tab")
            << longBlock(QStringLiteral("I\n\n"), QStringLiteral("    c\n\n"), 40, QStringLiteral("\tt\n    d\n\nx\n")) << 0;
        QTest::newRow("long indented code, then a line like a fence")
            << longBlock(QStringLiteral("I\n\n"), QStringLiteral("    c\n"), 40, QStringLiteral("    ~~~~\n    d\nx\n")) << 0;
        QTest::newRow("long indented code, then a definition")
            << longBlock(QStringLiteral("I\n\n"), QStringLiteral("    c\n   \n"), 20, QStringLiteral("[d]: /u\n\nx [d]\n")) << 0;
        QTest::newRow("long ordered list from 3, numbered 1. after") << longBlock(QStringLiteral("3. s\n"), QStringLiteral("1. s\n"), 33, QStringLiteral("\nx")) << 0;
        QTest::newRow("long bullet list") << longBlock(QString(), QStringLiteral("- b\n  - n\n"), 34, QStringLiteral("\nx")) << 0;
        QTest::newRow("long table") << longBlock(QStringLiteral("|A|B|C|D|E|F|\n|-|:-:|-|-|-|-:|\n"), QStringLiteral("|%1|b|c|d|e|f|\n"), 12,
                                                 QStringLiteral("\nx")) << 0;
        // The rest of a long table is parsed after its header and delimiter row: it reads as the
        // whole table would, past bare pipe lines, with a table right after it, and as the whole
        // table passes its limits (from then on shown as its lines).
        const QString sixColumns = QStringLiteral("|A|B|C|D|E|F|\n|-|:-:|-|-|-|-:|\n");
        QTest::newRow("long table, bare pipe lines, then rows")
            << longBlock(sixColumns, QStringLiteral("|%1|b|c|d|e|f|\n"), 24, QStringLiteral("|\n| \n|1|b|\n\nx")) << 0;
        QTest::newRow("long table, a table right under it")
            << longBlock(sixColumns, QStringLiteral("|%1|b|c|d|e|f|\n"), 24, QStringLiteral("|G|H|\n|-|-|\n|g|h|\n\n|I|\n|-|\n|i|\n")) << 0;
        QTest::newRow("long table in CRLF lines")
            << longBlock(QStringLiteral("|A|B|C|D|E|F|\r\n|-|-|-|-|-|-|\r\n"), QStringLiteral("|%1|b|c|d|e|f|\r\n"), 24, QStringLiteral("\r\nx")) << 0;
        const QString pastLimits = longBlock(tableLine(60, QStringLiteral("C")) + tableLine(60, QStringLiteral("---")),
                                             tableLine(60, QStringLiteral("%1")), 60, QStringLiteral("|\n|A|B|\n|-|-|\n|a|b|\n\nend\n"));
        QTest::newRow("long table passing its limits, a table under it") << pastLimits << int(pastLimits.size()) - 400;
        // A table past its limits in a list item or under a line of text, within them again (the
        // text cut to its half): its lines are the item's, or the text's.
        const QString wideRows = tableLine(100, QStringLiteral("c")) + QStringLiteral("   ") + tableLine(100, QStringLiteral("-"));
        const QString inItem = longBlock(QStringLiteral("1. Intro:\n\n   ") + wideRows, QStringLiteral("   ") + tableLine(100, QStringLiteral("%1")), 16,
                                         QStringLiteral("\nAfter.\n"));
        QTest::newRow("a table past its limits in a list item, within them again") << inItem << int(inItem.size()) - 300;
        const QString underText = longBlock(QStringLiteral("Intro line\n") + tableLine(100, QStringLiteral("c")) + tableLine(100, QStringLiteral("-")),
                                            tableLine(100, QStringLiteral("%1")), 16, QStringLiteral("\nAfter.\n"));
        QTest::newRow("a table past its limits under a line of text, within them again") << underText << int(underText.size()) - 300;
        // Lists cut at their items: long items from 1 (their numbers written once the list is
        // long), a table in the first of two items.
        const QString longItems = numberedList(12, prose(400) + QStringLiteral("\n"));
        QTest::newRow("a list of long items from 1") << longItems << int(longItems.size()) - 300;
        const QString tableInFirst = longBlock(QStringLiteral("1. The companies:\n\n   | # | Company |\n   |---|---|\n"),
                                               QStringLiteral("   | %1 | Company %1 Ltd |\n"), 80,
                                               QStringLiteral("2. Run it.\n\n   ") + prose(300) + QStringLiteral("\n3. Done.\n"));
        QTest::newRow("a table in the first of two list items") << tableInFirst << int(tableInFirst.size()) - 400;
        // A short code block after a long table in an item, then the next item.
        const QString tableThenCode = longBlock(QStringLiteral("1. The companies:\n\n   | # | Company |\n   |---|---|\n"),
                                                QStringLiteral("   | %1 | Company %1 Ltd |\n"), 40,
                                                QStringLiteral("\n   ```sh\n   python steps.py\n   ```\n2. Run it.\n"));
        QTest::newRow("a table then a short code block in a list item") << tableThenCode << int(tableThenCode.size()) - 120;
    }

    void streamedBuildEqualsFreshBuild()
    {
        // A growing answer built into one document, prefix after prefix, must read exactly as the
        // same text built fresh, at every length.
        QFETCH(QString, markdown);
        QFETCH(int, from);
        QTextDocument streamed;
        MarkdownDocument::IncrementalBuilder builder;
        int rebuiltBlocks = 0;
        int freshBlocks = 0;
        for (qsizetype n = 1; n <= markdown.size(); n = n < from ? std::min<qsizetype>(n + 500, from) : n + 1) {
            const QString prefix = markdown.left(n);
            rebuiltBlocks += builder.build(&streamed, prefix);
            QTextDocument fresh;
            MarkdownDocument::build(&fresh, prefix);
            QTextDocument counted;
            freshBlocks += MarkdownDocument::IncrementalBuilder().build(&counted, prefix);
            const QStringList got = dump(streamed);
            const QStringList expected = dump(fresh);
            if (got != expected) {
                qWarning().noquote() << "prefix:" << prefix << "\nstreamed:\n" << got.join('\n') << "\nfresh:\n"
                                     << expected.join('\n');
                QCOMPARE(got, expected);
            }
            QCOMPARE(streamed.toPlainText(), fresh.toPlainText());
        }
        // Shrinking and changing the text in the middle are rebuilt as well.
        QString edited = markdown;
        edited[markdown.size() / 2] = QLatin1Char('Z');
        for (const QString &other : {markdown.left(markdown.size() / 2), edited, markdown, QStringLiteral("x\n\n") + markdown, QString()}) {
            builder.build(&streamed, other);
            QTextDocument fresh;
            MarkdownDocument::build(&fresh, other);
            QCOMPARE(dump(streamed), dump(fresh));
        }
        // Finished blocks were kept rather than built again (a text that is one growing block
        // until its end has nothing to keep).
        QTextDocument whole;
        const int blocks = MarkdownDocument::IncrementalBuilder().build(&whole, markdown);
        QVERIFY2(blocks < 3 ? rebuiltBlocks <= freshBlocks : rebuiltBlocks < freshBlocks,
                 qPrintable(QStringLiteral("%1 of %2").arg(rebuiltBlocks).arg(freshBlocks)));
    }

    void streamedSegmentsEqualFreshSegments_data()
    {
        streamedBuildEqualsFreshBuild_data();
        // Long paragraphs whose marks stay open over pieces, then close (streamed a character at a
        // time over the closing): the pieces are parsed again from the one that opened them.
        for (const OpenShape &shape : openShapes()) {
            const QString text = openShapeText(shape, 8400) + shape.closing + QStringLiteral(" After it.");
            QTest::newRow(qPrintable(QStringLiteral("a paragraph with %1 open over pieces").arg(QLatin1String(shape.name))))
                << text << int(text.size() - shape.closing.size() - 20);
        }
        // Long paragraphs in a list item and in a quote, then what ends them: a lazy line, the
        // next item, a line that leaves the quote.
        const QString item = QStringLiteral("1. Steps:\n   - ") + prose(4200) + QStringLiteral("\n     ") + prose(4200)
            + QStringLiteral("\nlazy *line*\n- next item\n");
        QTest::newRow("a long paragraph in a nested list item") << item << int(item.size()) - 40;
        const QString quote = QStringLiteral("> Intro\n>\n> ") + prose(4200) + QStringLiteral("\n> ") + prose(4200)
            + QStringLiteral("\nlazy `code`\n\nAfter it.\n");
        QTest::newRow("a long paragraph in a quote") << quote << int(quote.size()) - 40;
        // A list cut at its items whose last item's paragraph is cut too: its first piece is the
        // list's last piece. A link's address open over its pieces, then closed, and the next item.
        const OpenShape &link = openShapes().front();
        const QString linked = longBlock(QString(), QStringLiteral("- item %1 of the list\n"), 40) + QStringLiteral("- ")
            + openShapeText(link, 8400) + link.closing + QStringLiteral(" After it.\n- next item\n");
        QTest::newRow("a long paragraph with a link open in a later item of a long list")
            << linked << int(linked.size() - link.closing.size() - 40);
        const QString paragraphs = numberedList(4, prose(4500) + QStringLiteral(" %1\n"));
        QTest::newRow("a long list of long paragraphs") << paragraphs << int(paragraphs.size()) - 40;
        // Lines that start a list's piece (after long items), streamed a character at a time: a
        // rule, an item that stays one, a list of another kind.
        const QString long2 = QStringLiteral("- ") + prose(3000) + QStringLiteral("\n- ") + prose(3000) + QLatin1Char('\n');
        const QString long1 = QStringLiteral("1. ") + prose(3000) + QLatin1Char('\n');
        const struct {
            const char *name;
            QString before, line;
        } starts[] = {{"a rule after long items", long2, QStringLiteral("- - -\n- x\n")},
                      {"an item after long items", long2, QStringLiteral("- x\n- y\n")},
                      {"a list of another kind after a long item", long1, QStringLiteral("2. y\n3) z\n4. w\n")}};
        for (const auto &s : starts)
            QTest::newRow(s.name) << s.before + s.line << int(s.before.size()) - 10;
    }

    void streamedSegmentsEqualFreshSegments()
    {
        // The segmented answer, prefix after prefix, has exactly the segments (texts, places and
        // documents) of the same text segmented fresh; the segments cover the text.
        QFETCH(QString, markdown);
        QFETCH(int, from);
        AnswerSegments streamed;
        // Told how much of the text reads as before (what a streaming caller vouches for), the
        // segments come out the same.
        AnswerSegments vouched;
        QString last;
        auto check = [&streamed, &vouched, &last](const QString &text) {
            streamed.update(text);
            qsizetype same = 0;
            while (same < std::min(text.size(), last.size()) && text[same] == last[same])
                ++same;
            vouched.update(text, same);
            last = text;
            AnswerSegments fresh;
            fresh.update(text);
            const QStringList got = dumpSegments(streamed);
            const QStringList expected = dumpSegments(fresh);
            if (got != expected) {
                qWarning().noquote() << "text:" << text << "\nstreamed:\n" << got.join('\n') << "\nfresh:\n" << expected.join('\n');
                QCOMPARE(got, expected);
            }
            QCOMPARE(dumpSegments(vouched), expected);
            QString joined;
            for (int i = 0; i < fresh.count(); ++i)
                joined += fresh.source(i);
            if (fresh.count() > 0)
                QCOMPARE(joined, text.mid(fresh.start(0)));
        };
        for (qsizetype n = 1; n <= markdown.size(); n = n < from ? std::min<qsizetype>(n + 500, from) : n + 1) {
            check(markdown.left(n));
            if (QTest::currentTestFailed())
                return;
        }
        QString edited = markdown;
        edited[markdown.size() / 2] = QLatin1Char('Z');
        for (const QString &other : {markdown.left(markdown.size() / 2), edited, markdown, QStringLiteral("x\n\n") + markdown, QString()}) {
            check(other);
            if (QTest::currentTestFailed())
                return;
        }
    }

    // Long paragraphs of words, runs and every kind of inline mark (opened, closed, left open)
    // in random order: their pieces read as the whole text does, and streamed in the chat's
    // updates they are the pieces of the text taken at once.
    void longParagraphsReadAsTheWhole()
    {
        static const QStringList marks = {"*", "**", "_", "__", "~", "~~", "`", "``", "[", "]", "](", "(", ")", "![", "<", ">",
                                          "<a ", "<a b=\"", "\"", "<!--", "-->", "&amp;", "&", "\\", "\\*", "https://example.com/",
                                          "www.x.com", "a@b.co", "|", ":", "2*3", "~5", "'", "](u)", "[x]", "<https://a.b/", "*a*", "_a_"};
        static const QStringList words = {"abcdefg", "word", "the", "answer", "2024", "x", "reader"};
        int cut = 0;
        for (quint32 seed = 1; seed <= 40; ++seed) {
            QRandomGenerator rng(seed);
            QString text;
            const int markRate = 1 + int(rng.bounded(12));
            while (text.size() < 12000) {
                const int r = int(rng.bounded(100));
                if (r < markRate) {
                    text += marks[int(rng.bounded(marks.size()))];
                } else if (r < markRate + 2) {
                    const QString alphabet = rng.bounded(2) ? QStringLiteral("abcdef0123456789") : QStringLiteral("ab_cd:ef-01.2=3&x");
                    for (int n = 100 + int(rng.bounded(5000)); n > 0; --n)
                        text += alphabet[int(rng.bounded(alphabet.size()))];
                } else if (r < markRate + 4) {
                    text += QLatin1Char('\n');
                } else {
                    text += words[int(rng.bounded(words.size()))];
                }
                if (rng.bounded(3) != 0)
                    text += QLatin1Char(' ');
            }
            AnswerSegments fresh;
            fresh.update(text);
            cut += fresh.count() > 2 ? 1 : 0;
            const QStringList got = AnswerReading::read(fresh);
            const QStringList expected = AnswerReading::readWhole(text);
            if (got != expected) {
                qWarning().noquote() << "seed" << seed << "text:" << text;
                QCOMPARE(got, expected);
            }
            if (seed % 4 != 0)
                continue;
            AnswerSegments streamed;
            for (qsizetype at = 100, shown = 0;; shown = at, at += 100) {
                streamed.update(text.left(at), shown);
                if (at >= text.size())
                    break;
            }
            QCOMPARE(dumpSegments(streamed), dumpSegments(fresh));
        }
        // Most of them are cut (some stop the cuts: marks the parser may read two ways).
        QVERIFY2(cut >= 20, qPrintable(QString::number(cut)));
    }

    // A block that grows for the whole answer (a table, a code block, a list, as the chat formats
    // it), streamed in 100-character updates with its end laid out after each as the chat does:
    // an update parses and lays out the piece that grew, not the whole block.
    void growingBlockLaysOutItsEndOnly_data()
    {
        constexpr int everyUpdate = 1 << 20; // a block parsed whole on every update
        QTest::addColumn<QString>("markdown");
        // The updates that may parse the whole block: a table that passes its limits is cut into
        // its lines as text once.
        QTest::addColumn<int>("wholeParses");
        // The most one update may lay out: a table that passes the budget turns into its lines as
        // text once, its rows so far with it.
        QTest::addColumn<int>("mostLaidOut");
        // The most table layout cost one update may lay out (MarkdownDocument::tablesCost): a
        // table's layout takes more than twice as long for twice its rows, its piece is a few rows.
        QTest::addColumn<int>("mostTableCost");
        // The updates that may lay out the whole table again: a column whose widest cell grows
        // after the table's first piece moves the columns of all its pieces, which take them when
        // next laid out (here, when the list's first piece changes as its second item comes).
        QTest::addColumn<int>("columnMoves");
        QTest::newRow("table of 400 rows")
            << longBlock(QStringLiteral("Companies:\n\n| Company | Sector | Country | Founded | Staff | Revenue |\n|---|---|---|---|---|---|\n"),
                         QStringLiteral("| Company %1 Ltd | Software | Norway | 1987 | 120 | $%1M |\n"), 400)
            << 0 << 8000 << 48 << 0;
        // Past the layout budget: shown as its lines in a code block.
        QTest::newRow("table of 60 columns and 250 rows")
            << longBlock(QStringLiteral("Figures:\n\n") + tableLine(60, QStringLiteral("Col")) + tableLine(60, QStringLiteral("---")),
                         tableLine(60, QStringLiteral("v%1")), 250)
            << 1 << 12000 << 400 << 0;
        QTest::newRow("code block of 900 lines")
            << longBlock(QStringLiteral("Script:\n\n```python\n"), QStringLiteral("    result_%1 = compute(values[%1])  # step\n"), 900)
            << 0 << 8000 << 0 << 0;
        QTest::newRow("ordered list of 600 items")
            << longBlock(QStringLiteral("Steps:\n\n"), QStringLiteral("%1. Check the **setting** number %1\n\n"), 600) << 0 << 8000 << 0 << 0;
        QTest::newRow("bullet list of 600 items")
            << longBlock(QString(), QStringLiteral("- item %1 of the list, a line of some forty characters\n"), 600) << 0 << 8000 << 0 << 0;
        QTest::newRow("paragraph of 32 KB")
            << longBlock(QStringLiteral("Notes:\n\n"), QStringLiteral("the answer keeps growing %1 while a reader waits "), 700) << 0 << 8000 << 0 << 0;
        QTest::newRow("indented code of 900 lines")
            << longBlock(QStringLiteral("Script:\n\n"), QStringLiteral("    result_%1 = compute(values[%1])  # step\n\n"), 900) << 0 << 8000 << 0 << 0;
        QTest::newRow("run of 40 KB with no break opportunity")
            << longBlock(QStringLiteral("The token:\n\n"), QStringLiteral("a%1b"), 8000) << 0 << 8000 << 0 << 0;
        // In a list's last item: parsed with the whole list on every update, laid out in pieces.
        QTest::newRow("table of 400 rows in a list item")
            << longBlock(QStringLiteral("1. The companies:\n\n   | Company | Sector | Country | Founded | Staff | Revenue |\n   |---|---|---|---|---|---|\n"),
                         QStringLiteral("   | Company %1 Ltd | Software | Norway | 1987 | 120 | $%1M |\n"), 400)
            // A piece in an item is laid out with the item around it.
            << everyUpdate << 8000 << 64 << 0;
        // Paragraphs whose marks stay open for the whole answer: laid out in pieces that read as
        // the whole text does while it is open.
        for (const OpenShape &shape : openShapes())
            QTest::newRow(qPrintable(QStringLiteral("paragraph with %1 open").arg(QLatin1String(shape.name))))
                << openShapeText(shape, 30000) << 0 << 8000 << 0 << 0;
        // In a list item and in a quote: parsed with the whole list or quote, laid out in pieces.
        QTest::newRow("paragraph of 30 KB in a list item") << QStringLiteral("- ") + prose(30000) << 0 << 8000 << 0 << 0;
        QTest::newRow("paragraph of 30 KB in a quote") << QStringLiteral("> Intro\n>\n> ") + prose(30000) << 0 << 8000 << 0 << 0;
        QTest::newRow("table of 340 rows in a quote")
            << longBlock(QStringLiteral("Companies:\n\n> | Company | Sector | Country | Founded | Staff | Revenue |\n> |---|---|---|---|---|---|\n"),
                         QStringLiteral("> | Company %1 Ltd | Software | Norway | 1987 | 120 | $%1M |\n"), 340)
            << everyUpdate << 8000 << 64 << 0;
        QTest::newRow("code block of 450 lines in a quote")
            << longBlock(QStringLiteral("Script:\n\n> ```python\n"), QStringLiteral(">     result_%1 = compute(values[%1])  # step\n"), 450)
            << everyUpdate << 8000 << 0 << 0;
        QTest::newRow("table of 340 rows on its list item's marker line")
            << longBlock(QStringLiteral("Companies:\n\n- | Company | Sector | Country | Founded | Staff | Revenue |\n  |---|---|---|---|---|---|\n"),
                         QStringLiteral("  | Company %1 Ltd | Software | Norway | 1987 | 120 | $%1M |\n"), 340)
            << everyUpdate << 8000 << 64 << 0;
        // A paragraph in which no word stands alone; a link to an address of the letters of a
        // signed download link (letters, digits, "-" and "_"), still open.
        QTest::newRow("paragraph of 20 KB of links")
            << QStringLiteral("[docs](https://example.com/docs) ").repeated(650) << 0 << 8000 << 0 << 0;
        QTest::newRow("link to an address of letters, digits, - and _")
            << QStringLiteral("See [the file](https://example.com/") + token(21000, QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"))
            << 0 << 8000 << 0 << 0;
        QTest::newRow("code block of 900 lines in a list item")
            << longBlock(QStringLiteral("1. The script:\n\n   ```python\n"), QStringLiteral("       result_%1 = compute(values[%1])  # step\n"), 900)
            << everyUpdate << 8000 << 0 << 0;
        // Lists cut at their items: a table in the first of two items (parsed with the list while
        // it grows, then the second item from its own start), long items from 1, items of a
        // paragraph and a code block each.
        QTest::newRow("table of 400 rows in the first of two list items")
            << longBlock(QStringLiteral("1. The companies:\n\n   | Company | Sector | Country | Founded | Staff | Revenue |\n   |---|---|---|---|---|---|\n"),
                         QStringLiteral("   | Company %1 Ltd | Software | Norway | 1987 | 120 | $%1M |\n"), 400,
                         QStringLiteral("2. Run it with `python steps.py`.\n\n   ") + prose(6000) + QLatin1Char('\n'))
            << everyUpdate << 8000 << 64 << 1;
        QTest::newRow("ordered list of 20 long items") << numberedList(20, prose(1200, 1) + QStringLiteral(" %1\n")) << 0 << 8000 << 0 << 0;
        QString steps;
        for (int i = 1; i <= 12; ++i) {
            steps += QStringLiteral("%1. Step %1: ").arg(i) + prose(500, i) + QStringLiteral("\n\n");
            steps += i == 6 ? longBlock(QStringLiteral("   | Name | Value | Note |\n   |---|---|---|\n"), QStringLiteral("   | n%1 | %1 | a note |\n"), 40)
                            : longBlock(QStringLiteral("   ```python\n"), QStringLiteral("   result_%1 = compute(values[%1])  # step\n"), 30,
                                        QStringLiteral("   ```\n"));
            steps += QLatin1Char('\n');
        }
        QTest::newRow("12 list items, each a paragraph and a code block") << steps << 0 << 8000 << 64 << 0;
        // A short code block after a long table in an item: the table stays cut, the code block in
        // its last piece (else the whole table is laid out again while the code block grows).
        QString tableThenCode;
        for (int i = 1; i <= 12; ++i) {
            tableThenCode += QStringLiteral("%1. Step %1: ").arg(i) + prose(500, i) + QStringLiteral("\n\n");
            if (i == 6)
                tableThenCode += longBlock(QStringLiteral("   | Name | Value | Note |\n   |---|---|---|\n"),
                                           QStringLiteral("   | n%1 | %1 | a note |\n"), 40, QStringLiteral("\n"));
            tableThenCode += longBlock(QStringLiteral("   ```python\n"), QStringLiteral("   result_%1 = compute(values[%1])  # step\n"), 30,
                                       QStringLiteral("   ```\n\n"));
        }
        QTest::newRow("12 list items, one a table and then a code block") << tableThenCode << 0 << 8000 << 64 << 0;
        // A list cut at its items whose last item ends with a long paragraph, cut as well: with a
        // link's address open in it (parsed with the list's last piece), and items of
        // a long line each (a piece each, parsed from its own start while its first line grows).
        QTest::newRow("paragraph with a link's address open in a later item of a long list")
            << longBlock(QString(), QStringLiteral("- item %1 of the list\n"), 40) + QStringLiteral("- ") + openShapeText(openShapes().front(), 30000)
            << everyUpdate << 8000 << 0 << 0;
        QTest::newRow("ordered list of 10 items of 6 KB paragraphs") << numberedList(10, prose(6000) + QStringLiteral(" %1\n")) << 0 << 8000 << 0 << 0;
        // A table shown as text for a row of many bars: its rest goes on from its piece, as it
        // does for any of the limits.
        QTest::newRow("table shown as text for a row of many bars")
            << longBlock(QStringLiteral("| Name | Value |\n|---|---|\n") + QString(600, QLatin1Char('|')) + QLatin1Char('\n'),
                         QStringLiteral("| name %1 | value %1 of the row |\n"), 800)
            << 0 << 8000 << 4 << 0; // its first rows a table, until the row of bars
    }

    void growingBlockLaysOutItsEndOnly()
    {
        QFETCH(QString, markdown);
        QFETCH(int, wholeParses);
        QFETCH(int, mostLaidOut);
        QFETCH(int, mostTableCost);
        QFETCH(int, columnMoves);
        constexpr int width = 352;
        AnswerSegments segments;
        qint64 most = 0;
        std::vector<qint64> costPerUpdate;
        qint64 mostParsed = 0; // of the updates but the whole parses allowed
        std::vector<qint64> parsedPerUpdate;
        qsizetype previous = 0;
        for (qsizetype at = 100;; at += 100) {
            const QString shown = markdown.left(at);
            const qint64 parsed = segments.parsedLength();
            segments.update(shown, previous);
            parsedPerUpdate.push_back(segments.parsedLength() - parsed);
            previous = shown.size();
            const qint64 before = segments.laidOutCharacters();
            const qint64 costBefore = segments.laidOutTableCost();
            for (int i = segments.firstChanged(); i < segments.count(); ++i)
                segments.height(i, width);
            most = std::max(most, segments.laidOutCharacters() - before);
            costPerUpdate.push_back(segments.laidOutTableCost() - costBefore);
            if (at >= markdown.size())
                break;
        }
        QVERIFY2(markdown.size() > 20000, qPrintable(QString::number(markdown.size())));
        QVERIFY2(most <= mostLaidOut, qPrintable(QStringLiteral("%1 characters laid out in one update").arg(most)));
        std::sort(costPerUpdate.begin(), costPerUpdate.end(), std::greater<>());
        const qint64 mostCost = costPerUpdate[std::min(size_t(columnMoves), costPerUpdate.size() - 1)];
        QVERIFY2(mostCost <= mostTableCost, qPrintable(QStringLiteral("table cost %1 laid out in one update").arg(mostCost)));
        std::sort(parsedPerUpdate.begin(), parsedPerUpdate.end(), std::greater<>());
        mostParsed = parsedPerUpdate[std::min(size_t(wholeParses), parsedPerUpdate.size() - 1)];
        QVERIFY2(mostParsed <= 8000, qPrintable(QStringLiteral("%1 characters parsed in one update").arg(mostParsed)));
        // Laid out as the streamed one was (a table's later pieces take their columns then).
        AnswerSegments fresh;
        fresh.update(markdown);
        for (int i = 0; i < fresh.count(); ++i)
            fresh.height(i, width);
        QCOMPARE(dumpSegments(segments), dumpSegments(fresh));
    }

    // The pieces of a long block draw as the whole block would: the same text, the same height,
    // and a table's later pieces in the columns of its first.
    void piecesDrawAsTheWholeBlock_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::newRow("code block") << longBlock(QStringLiteral("```\n"), QStringLiteral("line %1\n"), 200, QStringLiteral("```\n"));
        QTest::newRow("open code block") << longBlock(QStringLiteral("~~~~ c\n"), QStringLiteral("  x = %1;\n"), 150);
        QTest::newRow("ordered list") << longBlock(QStringLiteral("3. first\n\n"), QStringLiteral("1. item %1 **b**\n\n"), 150);
        QTest::newRow("bullet list") << longBlock(QString(), QStringLiteral("* item %1\n  more\n"), 150);
        QTest::newRow("table") << longBlock(QStringLiteral("| Name | Note |\n|---|---|\n"), QStringLiteral("| n%1 | a **longer** note %1 |\n"), 300);
        QTest::newRow("table in a list item")
            << longBlock(QStringLiteral("- Names:\n\n  | Name | Note |\n  |---|---|\n"), QStringLiteral("  | n%1 | a **longer** note %1 |\n"), 300);
        QTest::newRow("code block in a nested list item")
            << longBlock(QStringLiteral("1. a\n   - b\n\n     ```\n"), QStringLiteral("     line %1\n"), 200, QStringLiteral("     ```\n"));
        QTest::newRow("indented code") << longBlock(QString(), QStringLiteral("    line %1\n"), 200);
        QTest::newRow("indented code, every other line blank")
            << longBlock(QString(), QStringLiteral("    line %1\n\n      \n"), 100, QStringLiteral("    end  \n   \n\nAfter.\n"));
        QTest::newRow("table shown as text")
            << longBlock(tableLine(30, QStringLiteral("Col")) + tableLine(30, QStringLiteral("---")), tableLine(30, QStringLiteral("v%1")), 120,
                         QStringLiteral("\nAfter the table.\n"));
        QTest::newRow("ordered list of long items") << numberedList(20, prose(300) + QStringLiteral(" %1\n"));
        QTest::newRow("code block in the first of two list items")
            << longBlock(QStringLiteral("1. a\n\n   ```\n"), QStringLiteral("   line %1 of the code, long enough to count\n"), 100,
                         QStringLiteral("   ```\n2. b\n"));
        QTest::newRow("table in a quote")
            << longBlock(QStringLiteral("> | Name | Note |\n> |---|---|\n"), QStringLiteral("> | n%1 | a **longer** note %1 |\n"), 60);
        QTest::newRow("code block a quote ends with")
            << longBlock(QStringLiteral("> Intro\n>\n> ```\n"), QStringLiteral(">     line %1\n"), 100, QStringLiteral("> ```\n"));
        QTest::newRow("table on its list item's marker line")
            << longBlock(QStringLiteral("- | Name | Note |\n  |---|---|\n"), QStringLiteral("  | n%1 | a **longer** note %1 |\n"), 60);
    }

    void piecesDrawAsTheWholeBlock()
    {
        QFETCH(QString, markdown);
        constexpr int width = 300;
        AnswerSegments segments;
        segments.update(markdown);
        QVERIFY2(segments.count() >= 3, qPrintable(QString::number(segments.count())));
        QTextDocument whole;
        MarkdownDocument::build(&whole, markdown);
        whole.setTextWidth(width);
        // Block by block (the empty blocks a document keeps around a table left out).
        const auto blocksOf = [](QTextDocument *doc) {
            QStringList out;
            AnswerReading::describeFrame(doc->rootFrame(), out);
            return out;
        };
        QStringList blocks;
        qreal height = 0;
        for (int i = 0; i < segments.count(); ++i) {
            segments.height(i, width);
            height += segments.document(i)->size().height();
            blocks << blocksOf(segments.document(i));
        }
        QCOMPARE(blocks, blocksOf(&whole));
        auto tableOf = [](QTextDocument *doc) -> QTextTable * {
            for (QTextFrame *f : doc->rootFrame()->childFrames())
                if (auto *t = qobject_cast<QTextTable *>(f); t && !t->format().hasProperty(MarkdownDocument::CodeBlockProperty))
                    return t;
            return nullptr;
        };
        // The block's frames (a table, a code block) start across where the whole block's does,
        // in a list item too, and their pieces are as high together as the whole block.
        const auto frames = [](QTextDocument *doc, QList<qreal> &lefts, qreal &height) {
            for (QTextFrame *f : doc->rootFrame()->childFrames()) {
                const QRectF r = doc->documentLayout()->frameBoundingRect(f);
                lefts << r.left();
                height += r.height();
            }
        };
        QList<qreal> wholeLefts;
        qreal wholeFrames = 0;
        frames(&whole, wholeLefts, wholeFrames);
        QList<qreal> lefts;
        qreal pieceFrames = 0;
        for (int i = 0; i < segments.count(); ++i)
            frames(segments.document(i), lefts, pieceFrames);
        QCOMPARE(wholeLefts.size(), qMin<qsizetype>(wholeLefts.size(), 1));
        for (const qreal left : lefts)
            QCOMPARE(left, wholeLefts.value(0));
        int first = 0;
        while (first < segments.count() && !tableOf(segments.document(first)))
            ++first;
        if (first < segments.count()) {
            QTextTable *firstTable = tableOf(segments.document(first));
            // Cell by cell, each later piece's columns start and end where the first piece's do.
            auto columns = [](QTextDocument *doc, QTextTable *t) {
                QList<std::pair<qreal, qreal>> out;
                for (int c = 0; c < t->columns(); ++c) {
                    const QRectF r = doc->documentLayout()->blockBoundingRect(t->cellAt(0, c).firstCursorPosition().block());
                    out << std::make_pair(r.left(), r.right());
                }
                return out;
            };
            for (int i = first + 1; i < segments.count(); ++i) {
                QTextTable *t = tableOf(segments.document(i));
                QVERIFY(t);
                QCOMPARE(columns(segments.document(i), t), columns(segments.document(first), firstTable));
            }
            return;
        }
        // A code block's pieces meet without a gap or a line between them; a list's may differ by
        // their items' margins at a seam.
        const bool code = wholeLefts.size() == 1;
        if (code)
            QCOMPARE(pieceFrames, wholeFrames);
        // A block that is the whole text: its pieces as high as the whole text.
        if (code && segments.document(0)->rootFrame()->childFrames().isEmpty())
            return;
        QVERIFY2(std::abs(height - whole.size().height()) <= (code ? 1.0 : 4.0 * (segments.count() - 1)),
                 qPrintable(QStringLiteral("%1 in pieces, %2 whole").arg(height).arg(whole.size().height())));
    }

    // A long paragraph streamed, then a change to it that its later piece alone cannot tell: the
    // segments are those of the text taken at once.
    void paragraphChangedAfterItsCutReadsAsTaken_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        const QString words = QStringLiteral("abcdefg ").repeated(1100).chopped(1);
        QTest::newRow("turns into a heading") << words << words + QStringLiteral("\n===\n");
        QTest::newRow("turns into a table") << words << words + QStringLiteral("\n|---|\n| x |\n");
        QTest::newRow("a piece's first word turns into a list's number")
            << QStringLiteral("abcdefg ").repeated(512) + QStringLiteral("2") << QStringLiteral("abcdefg ").repeated(512) + QStringLiteral("2. item");
        QTest::newRow("a run turns into an address")
            << QStringLiteral("a1b2c3d4").repeated(600) << QStringLiteral("a1b2c3d4").repeated(600) + QStringLiteral("@example.com");
    }

    void paragraphChangedAfterItsCutReadsAsTaken()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        AnswerSegments segments;
        segments.update(before);
        QVERIFY2(segments.count() >= 2, qPrintable(QString::number(segments.count())));
        segments.update(after, before.size());
        AnswerSegments fresh;
        fresh.update(after);
        QCOMPARE(dumpSegments(segments), dumpSegments(fresh));
    }

    // An item that starts a list's piece (after long items), edited in its line: the piece is
    // parsed from its own start only while the edit leaves its marker whole.
    void editedItemThatStartsAListPieceReadsAsFresh_data()
    {
        QTest::addColumn<QString>("items"); // after the long items, the edited line first
        QTest::addColumn<QString>("edited");
        QTest::newRow("indented into the item above") << "- x\n- y\n" << "  - x\n- y\n";
        QTest::newRow("another bullet") << "- x\n- y\n" << "* x\n- y\n";
        QTest::newRow("no space after its marker") << "- x\n- y\n" << "-x\n- y\n";
        QTest::newRow("made a rule") << "- x\n- y\n" << "- - -\n- y\n";
        QTest::newRow("its text") << "- x\n- y\n" << "- xz\n- y\n";
    }

    void editedItemThatStartsAListPieceReadsAsFresh()
    {
        QFETCH(QString, items);
        QFETCH(QString, edited);
        const QString above = QStringLiteral("- ") + prose(3000) + QStringLiteral("\n- ") + prose(3000) + QLatin1Char('\n');
        qsizetype same = 0;
        while (items[same] == edited[same])
            ++same;
        AnswerSegments segments;
        segments.update(above + items);
        QVERIFY2(segments.count() >= 3, qPrintable(QString::number(segments.count())));
        segments.update(above + edited, above.size() + same);
        AnswerSegments fresh;
        fresh.update(above + edited);
        QCOMPARE(dumpSegments(segments), dumpSegments(fresh));
    }

    // A long paragraph's pieces meet as its lines do, with no gap between them; a cut costs at
    // most the one line that ends early before it.
    void paragraphPiecesMeetAsItsLines_data()
    {
        QTest::addColumn<QString>("opening"); // what the paragraph opens with, its lines after the first
        QTest::addColumn<QString>("indent");
        QTest::newRow("at the top") << QString() << QString();
        QTest::newRow("in a list item") << "- " << "  ";
        QTest::newRow("in a nested list item") << "1. Steps:\n   - " << "     ";
        QTest::newRow("in a quote") << "> " << "> ";
    }

    void paragraphPiecesMeetAsItsLines()
    {
        QFETCH(QString, opening);
        QFETCH(QString, indent);
        constexpr int width = 300;
        QString markdown = opening;
        for (int line = 0; line < 20; ++line)
            markdown += (line > 0 ? QStringLiteral("\n") + indent : QString())
                + longBlock(QString(), QStringLiteral("a paragraph of plain words, number %1, goes on "), 20);
        markdown += QStringLiteral("\n\nAfter it.\n");
        AnswerSegments segments;
        segments.update(markdown);
        QVERIFY2(segments.count() >= 4, qPrintable(QString::number(segments.count())));
        QTextDocument whole;
        MarkdownDocument::build(&whole, markdown);
        whole.setTextWidth(width);
        whole.size();
        // The paragraph is the whole document's longest block; each piece's last one.
        QTextBlock paragraph = whole.begin();
        for (QTextBlock b = whole.begin(); b.isValid(); b = b.next())
            if (b.length() > paragraph.length())
                paragraph = b;
        const QTextLayout *wholeLayout = paragraph.layout();
        QVERIFY(wholeLayout->lineCount() > 2);
        // From one line's top to the next's in the whole paragraph.
        const qreal spacing = wholeLayout->lineAt(1).y() - wholeLayout->lineAt(0).y();
        int lines = 0;
        const int pieces = segments.count() - 1;
        qreal below = 0; // from the piece before's last line's top to its end
        for (int i = 0; i < pieces; ++i) {
            segments.height(i, width);
            QTextDocument *doc = segments.document(i);
            const QTextBlock block = i == 0 ? doc->lastBlock() : doc->begin();
            const QTextLayout *layout = block.layout();
            const qreal top = doc->documentLayout()->blockBoundingRect(block).top();
            lines += layout->lineCount();
            // The piece before's last line to this one's first, as two lines of the paragraph.
            if (i > 0)
                QVERIFY2(std::abs(below + top + layout->lineAt(0).y() - spacing) <= 1,
                         qPrintable(QStringLiteral("piece %1: %2 px from the last line's top, lines %3 px apart")
                                        .arg(i)
                                        .arg(below + top + layout->lineAt(0).y())
                                        .arg(spacing)));
            below = doc->size().height() - top - layout->lineAt(layout->lineCount() - 1).y();
        }
        QVERIFY2(lines >= wholeLayout->lineCount() && lines <= wholeLayout->lineCount() + pieces - 1,
                 qPrintable(QStringLiteral("%1 lines in pieces, %2 whole").arg(lines).arg(wholeLayout->lineCount())));
        QCOMPARE(AnswerReading::read(segments), AnswerReading::readWhole(markdown));
    }

    void editLaysOutOnlyTheChangedSegment_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<int>("changed");
        QTest::newRow("a word in a middle paragraph") << "text of part 20 with" << "text of part 20 and more with" << 1;
        QTest::newRow("a middle code block's line") << "code 21" << "code 21 changed" << 1;
        QTest::newRow("a middle table cell") << "| 22 | x |" << "| 22 | y |" << 1;
        QTest::newRow("a middle heading") << "## Part 23" << "## Part 23 renamed" << 1;
        QTest::newRow("a middle paragraph split in two") << "text of part 24 with" << "text of part 24\n\nwith" << 2;
    }

    void editLaysOutOnlyTheChangedSegment()
    {
        // A long answer laid out whole, then edited in the middle: only the segment(s) the edit
        // touched are built and laid out again; every other keeps its document.
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(int, changed);
        const QString text = longAnswer(50);
        QVERIFY(text.contains(from));
        AnswerSegments segments;
        segments.update(text);
        QVERIFY(segments.count() >= 250);
        QList<QTextDocument *> before;
        for (int i = 0; i < segments.count(); ++i) {
            segments.height(i, 300);
            before << segments.document(i);
        }
        const int layouts = segments.layoutCount();
        QString edited = text;
        edited.replace(from, to);
        QCOMPARE(segments.update(edited), changed);
        QCOMPARE(segments.count(), int(before.size()) + changed - 1);
        int kept = 0;
        for (int i = 0; i < segments.count(); ++i) {
            if (segments.isBuilt(i) && before.contains(segments.document(i)))
                ++kept;
            segments.height(i, 300);
        }
        QCOMPARE(segments.layoutCount() - layouts, changed);
        QCOMPARE(kept, segments.count() - changed);
        // Laid out as the edited one was (a table's columns are set at its width).
        AnswerSegments fresh;
        fresh.update(edited);
        for (int i = 0; i < fresh.count(); ++i)
            fresh.height(i, 300);
        QCOMPARE(dumpSegments(segments), dumpSegments(fresh));
    }

    void viewLaysOutOnlyWhatIsShown()
    {
        // The view measures the band it is told is on screen; the rest keeps its guess. A guess
        // corrected above the band is reported, so a caller can keep the band's content still.
        AnswerTextView view;
        view.setMarkdown(longAnswer(100));
        view.resize(300, view.heightForWidth(300));
        const int n = view.segments().count();
        QCOMPARE(view.segments().layoutCount(), 0);
        const int mid = n / 2;
        const int top = view.segmentTop(mid);
        const int guessed = view.segments().knownHeight(mid, 300);
        const int above = view.layOutVisible(top + 5, top + 400);
        int built = 0;
        for (int i = 0; i < n; ++i)
            built += view.segments().isBuilt(i) ? 1 : 0;
        QVERIFY2(built > 0 && built < 30, qPrintable(QString::number(built)));
        QVERIFY(!view.segments().isBuilt(mid - 1));
        // Only the band's first segment starts above its top.
        QCOMPARE(above, view.segments().height(mid, 300) - guessed);
        QCOMPARE(view.heightForWidth(300), view.segmentTop(n));
        QCOMPARE(view.toPlainText().count(QStringLiteral("Part ")), 100);
    }

    // One whole document puts a paragraph's space below it before what follows: the segments
    // keep it (a document leaves its last block's space out of its height), the last one has
    // none below it, and the pieces of one block meet without it.
    void blocksKeepTheSpaceBetweenThem()
    {
        AnswerTextView view;
        view.resize(300, 10);
        view.setMarkdown(QStringLiteral("First paragraph.\n\nSecond paragraph.\n\nLast paragraph."));
        view.resize(300, view.heightForWidth(300));
        view.layOutVisible(0, view.height());
        AnswerSegments &s = view.segments();
        QCOMPARE(s.count(), 3);
        QCOMPARE(view.segmentTop(1) - view.segmentTop(0), s.height(0, 300) + 8);
        QCOMPARE(view.segmentTop(2) - view.segmentTop(1), s.height(1, 300) + 8);
        QCOMPARE(view.heightForWidth(300), view.segmentTop(2) + s.height(2, 300));
    }

    void topsFollowTheText()
    {
        // Streamed with the band at its end laid out after each part (as the list does), edited
        // in the middle, narrowed: each segment's top stays the sum of the heights above it.
        const QString text = longAnswer(30);
        AnswerTextView view;
        view.resize(300, 10);
        auto check = [&view] {
            const int w = view.width();
            int y = 0;
            for (int i = 0; i < view.segments().count(); ++i) {
                QCOMPARE(view.segmentTop(i), y);
                y += view.segments().knownHeight(i, w) + view.segments().spacingAfter(i);
            }
            QCOMPARE(view.heightForWidth(w), y);
        };
        qsizetype previous = 0;
        for (qsizetype n = 40; n <= text.size(); n += 37) {
            view.setMarkdown(text.left(n), previous);
            previous = n;
            const int h = view.heightForWidth(300);
            view.layOutVisible(h - 150, h);
            check();
            if (QTest::currentTestFailed())
                return;
        }
        QString edited = text;
        edited.replace(QStringLiteral("text of part 12 with"), QStringLiteral("text of part 12\n\nsplit with"));
        view.setMarkdown(edited);
        const int middle = view.segmentTop(view.segments().count() / 2);
        view.layOutVisible(middle, middle + 300);
        check();
        view.resize(200, 10);
        view.layOutVisible(0, 400);
        check();
    }

    void selectionAcrossSegmentsCopiesAll()
    {
        AnswerTextView view;
        showWhole(view, QStringLiteral("First paragraph here\n\n- listed item\n\nThird one **bold**\n"));
        QCOMPARE(view.segments().count(), 3);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto pointAt = [&view](int segment, const QString &word) {
            QTextDocument *doc = view.segments().document(segment);
            QTextCursor c = doc->find(word);
            QTextCursor at(doc);
            at.setPosition(c.selectionStart());
            const QRectF line = doc->documentLayout()->blockBoundingRect(at.block());
            const QTextLine l = at.block().layout()->lineForTextPosition(at.positionInBlock());
            const int x = int(l.cursorToX(at.positionInBlock()));
            return QPoint(x + 1, view.segmentTop(segment) + int(line.top() + l.y() + l.height() / 2));
        };
        const QPoint start = pointAt(0, QStringLiteral("paragraph"));
        const QPoint end = pointAt(2, QStringLiteral("one"));
        drag(&view, start, end);
        QVERIFY(view.hasSelection());
        const QString dragged = QStringLiteral("paragraph here\n\n- listed item\n\nThird ");
        QCOMPARE(view.selectedText(), dragged);
        QApplication::clipboard()->clear();
        QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), dragged);
        QVERIFY(QApplication::clipboard()->mimeData()->html().contains(QStringLiteral("- listed item")));
        // Select all takes every segment, backwards selection reads the same.
        view.selectAll();
        QCOMPARE(view.selectedText(), QStringLiteral("First paragraph here\n\n- listed item\n\nThird one bold"));
        drag(&view, end, start);
        QCOMPARE(view.selectedText(), dragged);
    }

    // A selection dragged inside a block copies its text and nothing around it, as plain text and
    // as HTML: no line break the user did not select before or after it; one across list items
    // has each on a line of its own, with its marker where the selection holds the item's start.
    void partOfABlockCopiesJustIt_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("from"); // the selection runs from this text's start
        QTest::addColumn<QString>("to");   // to this one's end
        QTest::addColumn<QString>("copied");
        const QString list = QStringLiteral("Some points:\n\n- the first point\n- a second one\n  - a nested point here\n");
        QTest::newRow("word in a list item") << list << QStringLiteral("first") << QStringLiteral("first") << QStringLiteral("first");
        QTest::newRow("word in a nested list item") << list << QStringLiteral("nested") << QStringLiteral("nested")
                                                    << QStringLiteral("nested");
        QTest::newRow("across two items") << list << QStringLiteral("first point") << QStringLiteral("second")
                                          << QStringLiteral("first point\n- a second");
        QTest::newRow("into a nested item") << list << QStringLiteral("second") << QStringLiteral("nested")
                                            << QStringLiteral("second one\n  - a nested");
        // A loose list's blank line stays between the items selected, and none comes before the
        // selection.
        const QString loose = QStringLiteral("- the first point\n\n- a second one\n");
        QTest::newRow("across two items of a loose list") << loose << QStringLiteral("first point") << QStringLiteral("second")
                                                          << QStringLiteral("first point\n\n- a second");
        QTest::newRow("word after a blank line in a loose list") << loose << QStringLiteral("second") << QStringLiteral("second")
                                                                 << QStringLiteral("second");
        QTest::newRow("part of a cell") << QStringLiteral("| Sea | Depth |\n|---|---|\n| Coral Sea | 9140 |\n")
                                        << QStringLiteral("Coral") << QStringLiteral("Coral") << QStringLiteral("Coral");
        QTest::newRow("part of a code line") << QStringLiteral("Run:\n\n```\nlet trench = 11034\nprint(trench)\n```\n")
                                             << QStringLiteral("trench =") << QStringLiteral("110") << QStringLiteral("trench = 110");
        QTest::newRow("word in a quote") << QStringLiteral("> The deep sea is dark.\n> Very dark.\n") << QStringLiteral("deep")
                                         << QStringLiteral("deep") << QStringLiteral("deep");
    }
    void partOfABlockCopiesJustIt()
    {
        QFETCH(QString, markdown);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, copied);
        AnswerTextView view;
        showWhole(view, markdown);
        const AnswerPoints::Found start = AnswerPoints::find(view, from);
        const AnswerPoints::Found end = AnswerPoints::find(view, to);
        QVERIFY(start.segment >= 0 && end.segment >= 0);
        drag(&view, AnswerPoints::at(view, start.segment, start.start), AnswerPoints::at(view, end.segment, end.end));
        QCOMPARE(view.selectedText(), copied);
        const std::unique_ptr<QMimeData> data(view.selectionMimeData());
        QCOMPARE(data->text(), copied);
        QTextDocument fromHtml;
        fromHtml.setHtml(data->html());
        QCOMPARE(fromHtml.toPlainText(), copied);
    }

    // A drag ends where the pointer is, into or out of a code block or table too: from prose into
    // line 2 of a code block it selects that line up to the pointer, not the block's whole lines
    // (and Ctrl+C copies just that); across a table it takes the cells row by row up to the
    // pointer. Dragged the other way it holds the same. What it does not hold is not drawn
    // selected.
    void dragEndsWhereThePointerIs_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("from"); // the drag runs from this text's start
        QTest::addColumn<QString>("to");   // to this one's end
        QTest::addColumn<QString>("copied");
        QTest::addColumn<QStringList>("unselected"); // texts drawn without the selection
        const QString block = QStringLiteral("Install the tool first.\n\n```\nline one\nline two here\nline three\n```\n");
        QTest::newRow("prose into line 2 of a 3-line code block")
            << block << QStringLiteral("tool") << QStringLiteral("line tw") << QStringLiteral("tool first.\n\nline one\nline tw")
            << QStringList{QStringLiteral("o here"), QStringLiteral("line three")};
        QTest::newRow("prose into a one-line command")
            << QStringLiteral("Run this:\n\n```\nrm -rf build && make install\n```\n") << QStringLiteral("this")
            << QStringLiteral("rm -rf") << QStringLiteral("this:\n\nrm -rf") << QStringList{QStringLiteral("make install")};
        QTest::newRow("a code line out into the prose after")
            << QStringLiteral("```\nalpha\nbeta\n```\n\nAfter the block.") << QStringLiteral("pha") << QStringLiteral("After")
            << QStringLiteral("pha\nbeta\n\nAfter") << QStringList{QStringLiteral("al"), QStringLiteral("the block")};
        QTest::newRow("inside a code block")
            << block << QStringLiteral("one") << QStringLiteral("line tw") << QStringLiteral("one\nline tw")
            << QStringList{QStringLiteral("o here"), QStringLiteral("line three"), QStringLiteral("Install")};
        QTest::newRow("prose into a table's third row")
            << QStringLiteral("Depths:\n\n| Sea | Depth |\n|---|---|\n| Coral | 9140 |\n| Tasman | 5943 |\n") << QStringLiteral("Depths")
            << QStringLiteral("Tas") << QStringLiteral("Depths:\n\nSea\tDepth\nCoral\t9140\nTas")
            << QStringList{QStringLiteral("man"), QStringLiteral("5943")};
    }
    void dragEndsWhereThePointerIs()
    {
        QFETCH(QString, markdown);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, copied);
        QFETCH(QStringList, unselected);
        AnswerTextView view;
        showWhole(view, markdown);
        const AnswerPoints::Found start = AnswerPoints::find(view, from);
        const AnswerPoints::Found end = AnswerPoints::find(view, to);
        QVERIFY(start.segment >= 0 && end.segment >= 0);
        // Whether any of a text's letters is drawn on the selection's colour.
        const QColor highlight = view.palette().color(QPalette::Highlight);
        auto drawnSelected = [&view, &highlight](const QImage &image, const QString &text) {
            const AnswerPoints::Found found = AnswerPoints::find(view, text);
            const QPoint a = AnswerPoints::at(view, found.segment, found.start);
            const QPoint b = AnswerPoints::at(view, found.segment, found.end);
            for (int x = a.x() + 2; x < b.x() - 2; ++x) {
                for (int y = a.y() - 3; y <= a.y() + 3; ++y) {
                    if (image.pixelColor(x, y).rgb() == highlight.rgb())
                        return true;
                }
            }
            return false;
        };
        for (const bool backwards : {false, true}) {
            const QPoint pressAt = AnswerPoints::at(view, start.segment, start.start);
            const QPoint releaseAt = AnswerPoints::at(view, end.segment, end.end);
            drag(&view, backwards ? releaseAt : pressAt, backwards ? pressAt : releaseAt);
            QCOMPARE(view.selectedText(), copied);
            QApplication::clipboard()->clear();
            QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
            QCOMPARE(QApplication::clipboard()->text(), copied);
            const QImage drawn = view.grab().toImage();
            QVERIFY(drawnSelected(drawn, from) && drawnSelected(drawn, to));
            for (const QString &text : unselected)
                QVERIFY2(!drawnSelected(drawn, text), qPrintable(text));
        }
    }

    void plainEndCostsWhatItAppends_data()
    {
        QTest::addColumn<QString>("end");
        QString lines;
        for (int i = 0; lines.size() < 12'000; ++i)
            lines += prose(60, i) + QLatin1Char('\n');
        QTest::newRow("lines of prose") << lines;
        QTest::newRow("prose with no line break") << prose(12'000);
        QTest::newRow("a run with no break") << token(12'000);
        QTest::newRow("a run of emoji") << QStringLiteral("😀").repeated(6'000);
        QTest::newRow("a link's open address") << QStringLiteral("See [it](https://example.com/") + token(12'000);
    }

    void plainEndCostsWhatItAppends()
    {
        // An answer streamed in 100 characters, its end shown as plain text after its first blocks
        // from a third of the way on (what came before as Markdown): an update parses nothing and
        // lays out its last piece and what it added, a piece never longer than PlainPieceLength nor
        // cut inside a character; the end reads, selects and copies as written (the breaks of long
        // runs taken out). Taken without it, the text is the segments of the whole text at once,
        // parsed once from before the plain end.
        QFETCH(QString, end);
        const QString head = QStringLiteral("## Result\n\nThe first paragraph.\n\n");
        const QString text = head + end;
        AnswerTextView view;
        view.resize(300, 400);
        AnswerSegments &segments = view.segments();
        const auto layOutEnd = [&view] {
            const int h = view.heightForWidth(300);
            view.layOutVisible(std::max(0, h - 400), h);
        };
        qsizetype at = 0;
        for (const qsizetype markdownUntil = head.size() + end.size() / 3; at < markdownUntil;) {
            const qsizetype shown = at;
            at = std::min(at + 100, markdownUntil);
            view.setMarkdown(text.left(at), shown);
            layOutEnd();
        }
        while (at < text.size()) {
            const qsizetype shown = at;
            const bool entering = segments.plainFrom() < 0;
            at = std::min(at + 100, text.size());
            if (text[at - 1].isHighSurrogate())
                ++at;
            const qint64 parsed = segments.parsedLength();
            const qint64 laidOut = segments.laidOutCharacters();
            view.setMarkdown(text.left(at), shown, head.size());
            layOutEnd();
            QCOMPARE(segments.plainFrom(), head.size());
            if (!entering) {
                QCOMPARE(segments.parsedLength(), parsed);
                QVERIFY2(segments.laidOutCharacters() - laidOut <= AnswerSegments::PlainPieceLength + 100,
                         qPrintable(QString::number(segments.laidOutCharacters() - laidOut)));
            }
        }
        for (int i = 0; i < segments.count(); ++i) {
            if (segments.start(i) < head.size())
                continue;
            QVERIFY(segments.source(i).size() <= AnswerSegments::PlainPieceLength);
            QVERIFY(!segments.source(i).front().isLowSurrogate());
        }
        const QString shown = end.chopped(end.endsWith(QLatin1Char('\n')) ? 1 : 0);
        QCOMPARE(view.toPlainText(), QStringLiteral("Result\nThe first paragraph.\n") + shown);
        view.selectAll();
        QCOMPARE(view.selectedText(), QStringLiteral("Result\n\nThe first paragraph.\n\n") + shown);
        const std::unique_ptr<QMimeData> copied(view.selectionMimeData());
        QCOMPARE(copied->text(), view.selectedText());

        const qint64 parsed = segments.parsedLength();
        view.setMarkdown(text, text.size());
        QCOMPARE(segments.plainFrom(), qsizetype(-1));
        QVERIFY2(segments.parsedLength() - parsed <= end.size() + qsizetype(sizeof("The first paragraph.\n\n")),
                 qPrintable(QString::number(segments.parsedLength() - parsed)));
        AnswerSegments fresh;
        fresh.update(text);
        QCOMPARE(dumpSegments(segments), dumpSegments(fresh));
    }

    // A run of letters with no break opportunity (a hex dump, a token, a long address) gets
    // invisible breaks outside code, so that laying it out is not quadratic in its length; a copy
    // of it (plain text and HTML) reads as the answer does, and code blocks keep their runs as
    // written (a code span in a line breaks as the line's text does).
    void longRunsBreakOutsideCodeAndCopyUnchanged()
    {
        QString hex;
        for (int i = 0; hex.size() < 60 * 1024; ++i)
            hex += QString::number(quint64(i) * 2654435761u % 0xffffffffu, 16).rightJustified(8, u'0');
        const QString code = QString(300, u'c');
        const QString link = QStringLiteral("https://example.com/") + QString(400, u'p');
        const QString answer = QStringLiteral("The dump: ") + hex + QStringLiteral(" and *") + hex.left(500)
            + QStringLiteral("* [link](") + link + QStringLiteral(") ") + link + QStringLiteral(" `") + hex.left(3000)
            + QStringLiteral("`\n\n```\n") + code + QStringLiteral("\n```\n");
        AnswerTextView view;
        view.setMarkdown(answer);
        view.resize(300, 10);
        view.resize(300, view.heightForWidth(300));
        view.layOutVisible(0, view.height());
        // Outside code no stretch between break opportunities is longer than a few dozen
        // characters; the code block's run stands whole.
        for (int i = 0; i < view.segments().count(); ++i) {
            QTextDocument *doc = view.segments().document(i);
            for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
                const QString text = b.text();
                if (text.contains(code)) {
                    QVERIFY(!text.contains(QChar(0x200B)));
                    continue;
                }
                QTextBoundaryFinder lines(QTextBoundaryFinder::Line, text);
                qsizetype last = 0;
                for (qsizetype at = lines.toNextBoundary(); at >= 0; at = lines.toNextBoundary()) {
                    QVERIFY2(at - last <= 80, qPrintable(text.mid(last, 100)));
                    last = at;
                }
            }
        }
        const QString plain = QStringLiteral("The dump: ") + hex + QStringLiteral(" and ") + hex.left(500)
            + QStringLiteral(" link ") + link + QLatin1Char(' ') + hex.left(3000) + QStringLiteral("\n\n") + code;
        QCOMPARE(view.toPlainText(), plain + QStringLiteral("\n"));
        view.selectAll();
        QCOMPARE(view.selectedText().trimmed(), plain);
        std::unique_ptr<QMimeData> data(view.selectionMimeData());
        QTextDocument fromHtml;
        fromHtml.setHtml(data->html());
        QVERIFY(!data->html().contains(QChar(0x200B)));
        QVERIFY(fromHtml.toPlainText().contains(hex));
        // The link stays one link over its whole text (in the paragraph's last piece).
        QTextCursor found;
        for (int i = 0; i < view.segments().count() && found.isNull(); ++i)
            found = view.segments().document(i)->find(QStringLiteral("link"));
        QVERIFY(!found.isNull());
        QVERIFY(found.charFormat().isAnchor());
    }

    // The invisible breaks of a long run fall between user-perceived characters only: an emoji
    // keeps its skin tone, a flag its two halves, a letter its marks, joined emoji their parts; at
    // every place of the characters against the breaks' spacing.
    void runBreaksFallBetweenCharacters_data()
    {
        QTest::addColumn<QString>("characters");
        // Canada, Belgium, Sweden, Spain.
        QTest::newRow("flags") << QStringLiteral("\U0001F1E8\U0001F1E6\U0001F1E7\U0001F1EA\U0001F1F8\U0001F1EA\U0001F1EA\U0001F1F8");
        QTest::newRow("skin tones") << QStringLiteral("\U0001F44D\U0001F3FD\U0001F44B\U0001F3FF");
        QTest::newRow("joined emoji") << QStringLiteral("\U0001F469\u200D\U0001F4BB\U0001F468\u200D\U0001F469\u200D\U0001F467");
        QTest::newRow("marks") << QStringLiteral("e\u0301\u0323a\u0308\u0304");
    }

    void runBreaksFallBetweenCharacters()
    {
        QFETCH(QString, characters);
        for (int lead = 0; lead < 16; ++lead) {
            const QString run = QString(lead, u'x') + characters.repeated(400 / characters.size() + 1);
            QTextDocument doc;
            MarkdownDocument::build(&doc, QStringLiteral("Run: ") + run + QStringLiteral(" end"));
            const QString drawn = doc.toPlainText();
            QString text;                 // without the breaks
            std::vector<qsizetype> breaks; // where they fall in it
            for (const QChar c : drawn) {
                if (c == QChar(0x200B))
                    breaks.push_back(text.size());
                else
                    text += c;
            }
            QVERIFY2(breaks.size() >= size_t(run.size() / (2 * RunBreaks::kChunk)), qPrintable(QString::number(breaks.size())));
            QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
            for (const qsizetype at : breaks) {
                clusters.setPosition(int(at));
                QVERIFY2(clusters.isAtBoundary(), qPrintable(QStringLiteral("lead %1: a break at %2 inside \"%3\"").arg(lead).arg(at).arg(text.mid(at - 4, 8))));
            }
        }
    }

    // An address written out as its own link is a link up to a length; a longer one (one that
    // grows for the whole answer, a signed download address) is drawn as text, so its pieces read
    // alike however long it grows. A link's text with a long address stays a link.
    void longAddressesAreText_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("text"); // the link's text, or the address's
        QTest::addColumn<bool>("link");
        const QString path = token(3000);
        QTest::newRow("an address") << "See https://example.com/a/b?c=1 now." << "example.com/a" << true;
        QTest::newRow("a long address") << "See https://example.com/" + path + " now." << "example.com/" << false;
        QTest::newRow("a long address in angle brackets") << "See <https://example.com/" + path + "> now." << "example.com/" << false;
        QTest::newRow("a long www address") << "See www.example.com/" + path + " now." << "example.com/" << false;
        QTest::newRow("a link to a long address") << "See [the file](https://example.com/" + path + ") now." << "the file" << true;
    }

    void longAddressesAreText()
    {
        QFETCH(QString, markdown);
        QFETCH(QString, text);
        QFETCH(bool, link);
        QTextDocument doc;
        MarkdownDocument::build(&doc, markdown);
        QCOMPARE(!AnswerReading::links(doc).isEmpty(), link);
        // Drawn as the text around it.
        QVERIFY(doc.toPlainText().contains(text));
        QCOMPARE(formatAt(doc, text).foreground() == formatAt(doc, QStringLiteral("See")).foreground(), !link);
    }

    void segmentLinkClicksOpenOnlyAllowedSchemes()
    {
        QList<QUrl> opened;
        UrlOpener::setHandler([&](const QUrl &u) { opened << u; return true; });
        AnswerTextView view;
        view.setMarkdown(QStringLiteral("intro\n\n[good](https://ok.test) and [bad](javascript:x)"));
        view.resize(400, 10);
        view.resize(400, view.heightForWidth(400));
        view.layOutVisible(0, 1000);
        for (const QString &word : {QStringLiteral("good"), QStringLiteral("bad")}) {
            QTextDocument *doc = view.segments().document(1);
            QTextCursor c = doc->find(word);
            QTextCursor at(doc);
            at.setPosition(c.selectionStart() + 1);
            const QTextLine l = at.block().layout()->lineForTextPosition(at.positionInBlock());
            const QPoint p(int(l.cursorToX(at.positionInBlock())), view.segmentTop(1) + int(doc->documentLayout()->blockBoundingRect(at.block()).top() + l.y() + l.height() / 2));
            sendMouse(&view, QEvent::MouseButtonPress, p, Qt::LeftButton);
            sendMouse(&view, QEvent::MouseButtonRelease, p, Qt::NoButton);
        }
        UrlOpener::setHandler({});
        QCOMPARE(opened, QList<QUrl>{QUrl(QStringLiteral("https://ok.test"))});
    }

    void linkClicksOpenOnlyAllowedSchemes()
    {
        QList<QUrl> opened;
        UrlOpener::setHandler([&](const QUrl &u) { opened << u; return true; });
        StreamingTextView view(QStringLiteral("[good](https://ok.test) and [bad](javascript:x)"),
                               false, true);
        view.resize(400, 100);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        for (const QString &word : {QStringLiteral("good"), QStringLiteral("bad")}) {
            QTextCursor c = view.document()->find(word);
            QTextCursor mid(view.document());
            mid.setPosition(c.selectionStart() + 1);
            const QRect r = view.cursorRect(mid);
            QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, r.center());
        }
        UrlOpener::setHandler({});
        QCOMPARE(opened, QList<QUrl>{QUrl(QStringLiteral("https://ok.test"))});
    }
};

TAVO_TEST_MAIN(TestMarkdownView)
#include "tst_markdown_view.moc"
