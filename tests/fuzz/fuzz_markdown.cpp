// The Markdown document builder: any text builds without crashing, and the same text streamed
// into one document in random chunks (the incremental build) reads exactly as a fresh build, at
// every step. The parse for blocks alone finds the blocks the whole parse finds, and the code
// regions its code blocks.
#include "BlockShape.h"
#include "CodeLines.h"
#include "FuzzSupport.h"
#include "answers/MarkdownBlocks.h"
#include "answers/MarkdownDocument.h"
#include "answers/TableGuard.h"

#include <algorithm>
#include <limits>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    Fuzz::ensureApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::ensureApplication();
    const QString text = Fuzz::text(data, size);
    QTextDocument streamed;
    MarkdownDocument::IncrementalBuilder builder;
    std::vector<qsizetype> steps = Fuzz::cuts(data, size, text.size(), 4);
    steps.push_back(text.size());
    for (qsizetype at : steps) {
        const QString prefix = text.left(at);
        builder.build(&streamed, prefix);
        QTextDocument fresh;
        MarkdownDocument::build(&fresh, prefix);
        const QString got = Fuzz::dump(streamed);
        const QString expected = Fuzz::dump(fresh);
        if (got != expected)
            Fuzz::fail("the streamed build differs from a fresh build", prefix, got, expected);
    }
    // The table guard finds each table on the lines the parser does (it reads the rows unsplit).
    {
        const qint64 unbounded = std::numeric_limits<qint64>::max() / 4;
        const TableGuard guard(text, unbounded);
        const std::vector<TableGuard::Table> &guarded = guard.tables();
        const auto blocks = MarkdownBlocks::topLevelBlocks(text, unbounded);
        // (A table under text lines is reported from the first of them.)
        for (const auto &b : blocks) {
            const bool found = std::any_of(guarded.cbegin(), guarded.cend(), [&b](const auto &t) {
                return t.lastLine == b.endLine && t.delimiterLine > b.startLine && t.delimiterLine <= b.endLine;
            });
            if (b.kind == MarkdownBlocks::BlockLines::Kind::Table && !found)
                Fuzz::fail("the guard misses a table the parser finds", text, QString::number(guarded.size()),
                           QStringLiteral("%1-%2").arg(b.startLine).arg(b.endLine));
        }
    }
    {
        const QByteArray utf8 = text.toUtf8();
        const QString whole = BlockShape::whole(utf8);
        const QString blocks = BlockShape::blocksOnly(utf8);
        if (whole != blocks)
            Fuzz::fail("the parse for blocks alone finds other blocks", text, blocks, whole);
        // The segments' blocks read from the table guard's own parse are those of a parse of their own.
        const QString guards = BlockShape::segmentBlocks(text, TableGuard::CellBudget, false);
        const QString own = BlockShape::segmentBlocks(text, TableGuard::CellBudget, true);
        if (guards != own)
            Fuzz::fail("the blocks read from the table guard's parse differ", text, guards, own);
    }
    // The code regions that the text rules leave alone read code blocks line for line as the
    // parser does (they do not follow HTML blocks and link reference definitions, nor code in 32
    // quotes and list items in one another or more, which they read as text, as the view draws it
    // flat).
    if (!text.contains(QLatin1Char('<')) && !text.contains(QLatin1String("]:")) && CodeLines::deepestCode(text) < 32) {
        const QString parsed = CodeLines::parser(text);
        const QString regions = CodeLines::regions(text);
        if (parsed != regions)
            Fuzz::fail("the code regions read other code blocks than the parser", text, regions, parsed);
    }
    // A shorter or edited text afterwards (a rewritten answer) is rebuilt as well.
    if (text.size() > 4) {
        QString edited = text;
        edited.remove(text.size() / 3, text.size() / 3);
        builder.build(&streamed, edited);
        QTextDocument fresh;
        MarkdownDocument::build(&fresh, edited);
        if (Fuzz::dump(streamed) != Fuzz::dump(fresh))
            Fuzz::fail("an edited text differs from a fresh build", edited, Fuzz::dump(streamed), Fuzz::dump(fresh));
    }
    return 0;
}
