// The copy of an answer: any text reads into a copy (plain text, HTML, RTF) without crashing and
// within the time budget, and the code blocks the view's parse finds stand in the copy with their
// lines as the parser read them (but for the control characters no copy carries). A view text whose lines do not stand for the written ones reads
// without crashing too.
#include "FuzzSupport.h"
#include "answers/AnswerCopy.h"
#include "answers/MarkdownParser.h"
#include "answers/RtfWriter.h"
#include "answers/TableGuard.h"
#include "answers/TextProcessingService.h"

#include <cmark-gfm.h>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    Fuzz::ensureApplication();
    return 0;
}

namespace {

// The code blocks of a text as the view's parse reads them, each as its lines.
QList<QStringList> codeBlocks(const QString &viewText)
{
    QList<QStringList> blocks;
    const MarkdownParser::Tree root = MarkdownParser::parse(TableGuard(viewText).text());
    if (!root)
        return blocks;
    const MarkdownParser::Walk it(cmark_iter_new(root.get()));
    for (cmark_event_type ev; (ev = cmark_iter_next(it.get())) != CMARK_EVENT_DONE;) {
        cmark_node *n = cmark_iter_get_node(it.get());
        if (ev != CMARK_EVENT_ENTER || cmark_node_get_type(n) != CMARK_NODE_CODE_BLOCK)
            continue;
        // (Without the control characters no copy carries.)
        QString code = AttributedText::withoutControls(MarkdownParser::literal(n));
        if (code.isEmpty())
            continue;
        code.chop(1);
        blocks.append(code.split(QLatin1Char('\n')));
    }
    return blocks;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::ensureApplication();
    const QString text = Fuzz::text(data, size);
    // Read on its own lines: each code block stands in the copy whole.
    const QString alone = AnswerCopy::read(text, text).plainText();
    for (const QStringList &block : codeBlocks(text)) {
        if (!alone.contains(block.join(QLatin1Char('\n'))))
            Fuzz::fail("a code block is not in the copy as the parser read it", text, alone, block.join(QLatin1Char('\n')));
    }
    // Read as the chat copies it (the view's text, on the written lines): each line of its code
    // blocks stands in the copy as a line of its own. (Where the view's paragraph breaks put a
    // line into a block, a blank one or one of quote marks, the copy keeps the lines as written.)
    const QString view = TextProcessingService::formatForMarkdown(text);
    const AttributedText copy = AnswerCopy::read(text, view);
    const QStringList lines = copy.plainText().split(QLatin1Char('\n'));
    for (const QStringList &block : codeBlocks(view)) {
        for (const QString &line : block) {
            if (!QString(line).remove(QLatin1Char('>')).trimmed().isEmpty() && !lines.contains(line))
                Fuzz::fail("a line of a code block is not in the copy", text, copy.plainText(), line);
        }
    }
    (void)RtfWriter::write(copy);
    (void)attributedStringToHTMLData(copy);
    // A view text whose lines are not the written ones.
    (void)AnswerCopy::read(text.left(text.size() / 2), view);
    return 0;
}
