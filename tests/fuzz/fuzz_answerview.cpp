// The answer view: any answer streamed into it in the chat's updates (about 100 characters each),
// the bottom of it laid out after each update as the chat shows it, lays out no segment with more
// table cells than one block's budget allows, however the answer hides its tables; and at a few
// points of the stream, every segment laid out at a chat's width, it has exactly the segments
// (texts, places and documents) of the same text taken at once, and reads as the whole text built
// as one document (its blocks and links); so does the answer with the input inside a code block of
// many pieces and then after it. The bound on an update's work is counted, not timed, so a slow
// sanitizer build finds the same inputs as a fast one.
#include "AnswerReading.h"
#include "FuzzSupport.h"
#include "answers/AnswerSegments.h"
#include "answers/AnswerTextView.h"
#include "answers/MarkdownDocument.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

namespace {

QString dumpSegments(AnswerSegments &segments, int width)
{
    QStringList out;
    for (int i = 0; i < segments.count(); ++i) {
        out << QStringLiteral("segment %1 at %2: ").arg(i).arg(segments.start(i)) + segments.source(i);
        segments.height(i, width); // laid out as the view lays it out
        out << Fuzz::dump(*segments.document(i));
    }
    return out.join(QLatin1Char('\n'));
}

void compareWithWhole(AnswerSegments &segments, const QString &markdown)
{
    const QStringList got = AnswerReading::read(segments);
    const QStringList expected = AnswerReading::readWhole(markdown);
    if (got != expected)
        Fuzz::fail("the answer's segments read otherwise than the whole text", markdown, got.join(QLatin1Char('\n')),
                   expected.join(QLatin1Char('\n')));
}

// The input inside a code block of many pieces (lines in it that look like definitions, fences
// or HTML must stay its own), then the input again after it.
QString inLongCodeBlock(const QString &text)
{
    QString filler;
    for (int i = 0; i < 40; ++i)
        filler += QStringLiteral("line %1 of the code\n").arg(i);
    return QStringLiteral("```\n") + filler + text + QStringLiteral("\n") + filler + QStringLiteral("```\n\n") + text;
}

}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    Fuzz::ensureApplication<QApplication>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    constexpr int width = 300;
    constexpr int viewport = 400;
    constexpr qsizetype update = 100; // the chat writes streamed text in batches of this many characters
    const QString text = Fuzz::text(data, size);
    AnswerTextView view;
    view.resize(width, viewport);
    std::vector<qsizetype> checks = Fuzz::cuts(data, size, text.size(), 4);
    checks.push_back(text.size());
    auto check = checks.cbegin();
    for (qsizetype at = 0, shown = 0; at < text.size(); shown = at) {
        at = std::min({at + update, *check, text.size()});
        const QString prefix = text.left(at);
        AnswerSegments &segments = view.segments();
        const qint64 cellsBefore = segments.laidOutTableCost();
        const int layoutsBefore = segments.layoutCount();
        view.setMarkdown(prefix, shown); // what was shown before reads the same, as the chat vouches
        const int height = view.heightForWidth(width);
        view.layOutVisible(std::max(0, height - viewport), height);
        // (Each segment's tables are within one block's budget: checked segment by segment below.)
        const qint64 bound = MarkdownDocument::CellBudget * (segments.layoutCount() - layoutsBefore);
        if (segments.laidOutTableCost() - cellsBefore > bound)
            Fuzz::fail("one update laid out tables past a block's budget for each segment it laid out", prefix,
                       QString::number(segments.laidOutTableCost() - cellsBefore), QString::number(bound));
        if (at < *check)
            continue;
        ++check;
        AnswerSegments fresh;
        fresh.update(prefix);
        const QString got = dumpSegments(segments, width);
        const QString expected = dumpSegments(fresh, width);
        for (int i = 0; i < segments.count(); ++i) {
            if (const qint64 cells = MarkdownDocument::tablesCost(segments.document(i)); cells > MarkdownDocument::CellBudget)
                Fuzz::fail("a segment lays out tables past a block's budget", prefix, QString::number(cells),
                           QString::number(MarkdownDocument::CellBudget));
        }
        if (got != expected)
            Fuzz::fail("the streamed answer's segments differ from the text taken at once", prefix, got, expected);
        compareWithWhole(fresh, prefix);
    }
    AnswerSegments inCode;
    const QString coded = inLongCodeBlock(text);
    inCode.update(coded);
    compareWithWhole(inCode, coded);
    (void)view.toPlainText();
    for (int i = 0; i < view.segments().count(); ++i)
        (void)view.scrollBars(i); // found from every table's and code block's drawn box
    // Every table and code block scrolled sideways to its end, each in its own area: the answer's
    // end drawn and pointed at through their offsets.
    const int height = view.heightForWidth(width);
    view.resize(width, height);
    view.layOutVisible(std::max(0, height - viewport), height);
    for (int i = 0; i < view.segments().count(); ++i) {
        int blocks = 0;
        for (QTextFrame *frame : view.segments().document(i)->rootFrame()->childFrames())
            blocks += qobject_cast<QTextTable *>(frame) ? 1 : 0;
        for (int k = 0; k < blocks; ++k)
            view.scrollBy(i, 1 << 20, k);
    }
    QImage image(width, viewport, QImage::Format_ARGB32_Premultiplied);
    view.render(&image, QPoint(), QRegion(0, std::max(0, height - viewport), width, viewport));
    const QPointF at(width - 1, std::max(0, height - viewport / 2));
    QMouseEvent click(QEvent::MouseButtonDblClick, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &click);
    (void)view.selectedText();
    return 0;
}
