#include "answers/MarkdownDocument.h"

#include "answers/MarkdownParser.h"

#include <QRegularExpression>
#include <QTextDocument>
#include <QTextTable>

#include <cmark-gfm.h>

#include <cctype>
#include <optional>
#include <vector>

namespace MarkdownDocument {

qint64 tablesCost(QTextDocument *document)
{
    qint64 cost = 0;
    for (QTextFrame *frame : document->rootFrame()->childFrames()) {
        const auto *table = qobject_cast<QTextTable *>(frame);
        if (table && !table->format().hasProperty(CodeBlockProperty))
            cost += tableCost(table->rows(), table->columns());
    }
    return cost;
}

QString parserText(const QString &markdown, const TableBudget &tableBudget)
{
    return QString::fromUtf8(TableGuard(markdown, tableBudget).text());
}

namespace {

// A line that may start a definition: container marks, then "[label]:" (a label may run over
// line breaks and hold escaped brackets, no other: a "[" that opens none must not take the
// definitions after it into its label). A line starts after any line break the parser reads,
// a carriage return alone too.
const QRegularExpression &definitionStart()
{
    static const QRegularExpression re(QStringLiteral("(*ANYCRLF)^[ \\t>*+\\-0-9.)]*\\[((?:[^\\[\\]\\\\]|\\\\[\\s\\S])+)\\]:"),
                                       QRegularExpression::MultilineOption);
    return re;
}

// A text that reads as itself in a link's address or title: every ASCII punctuation escaped, line
// breaks as character references (an address in angle brackets takes no line break).
QString escapedLiterally(const QString &text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        if (c == QLatin1Char('\n'))
            out += QLatin1String("&#10;");
        else if (c == QLatin1Char('\r'))
            out += QLatin1String("&#13;");
        else if (c.unicode() < 128 && std::ispunct(c.unicode()))
            out += QLatin1Char('\\') + c;
        else
            out += c;
    }
    return out;
}

}

bool mayDefineReferences(const QString &markdown)
{
    return markdown.contains(QLatin1String("]:")) && definitionStart().match(markdown).hasMatch();
}

std::vector<ReferenceDefinition> referenceDefinitions(const QString &markdown, const TableBudget &tableBudget)
{
    QStringList labels;
    for (auto it = definitionStart().globalMatch(markdown); it.hasNext();) {
        QString label = it.next().captured(1);
        label.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        if (!labels.contains(label))
            labels << label;
    }
    if (labels.isEmpty())
        return {};
    // The parser keeps its map of definitions to itself: each label is asked for by a reference
    // link of its own paragraph before the text (a definition counts wherever it stands), and the
    // address and title the link leads to are read back. A line that only looks like a definition
    // (in code, in a table, in a paragraph's middle) answers nothing.
    QByteArray text;
    for (qsizetype i = 0; i < labels.size(); ++i)
        text += '[' + QByteArray::number(i) + "][" + labels[i].toUtf8() + "]\n\n";
    const int askingLines = int(text.count('\n'));
    text += "<!-- -->\n\n" + TableGuard(markdown, tableBudget).text();
    std::vector<std::optional<ReferenceDefinition>> found(size_t(labels.size()));
    const MarkdownParser::Tree root = MarkdownParser::parse(text);
    for (cmark_node *c = root ? cmark_node_first_child(root.get()) : nullptr; c && cmark_node_get_start_line(c) <= askingLines;
         c = cmark_node_next(c)) {
        // Only the whole paragraph as one link answers: "[3][label]" with the label undefined
        // reads as a link to a label "3" followed by text.
        cmark_node *link = cmark_node_first_child(c);
        if (cmark_node_get_type(c) != CMARK_NODE_PARAGRAPH || !link || cmark_node_get_type(link) != CMARK_NODE_LINK
            || cmark_node_next(link))
            continue;
        cmark_node *number = cmark_node_first_child(link);
        bool ok = false;
        const qsizetype i = number && cmark_node_get_type(number) == CMARK_NODE_TEXT
                                ? QByteArray(cmark_node_get_literal(number)).toLongLong(&ok)
                                : -1;
        if (ok && i >= 0 && i < labels.size())
            found[size_t(i)] = ReferenceDefinition{labels[i], QString::fromUtf8(cmark_node_get_url(link)),
                                                   QString::fromUtf8(cmark_node_get_title(link))};
    }
    std::vector<ReferenceDefinition> out;
    for (auto &definition : found)
        if (definition)
            out.push_back(std::move(*definition));
    return out;
}

QString definitionLines(const std::vector<ReferenceDefinition> &definitions)
{
    QString out;
    QStringList seen;
    for (const ReferenceDefinition &d : definitions) {
        // Labels match with their case folded and their spaces collapsed.
        const QString key = d.label.simplified().toCaseFolded();
        if (seen.contains(key))
            continue;
        seen << key;
        out += QLatin1Char('[') + d.label + QLatin1String("]: <") + escapedLiterally(d.url) + QLatin1Char('>');
        if (!d.title.isEmpty())
            out += QLatin1String(" \"") + escapedLiterally(d.title) + QLatin1Char('"');
        out += QLatin1Char('\n');
    }
    return out;
}

namespace {

void buildWhole(QTextDocument *document, const QString &markdown, const TableBudget &tableBudget, const PieceOptions &piece)
{
    document->clear();
    const MarkdownBuilder::EditBlock edits(document);
    document->setDocumentMargin(0);
    document->setDefaultFont(bodyFont());
    const QByteArray text = TableGuard(markdown, tableBudget).text();
    const MarkdownParser::Tree root = MarkdownParser::parse(text);
    if (!root)
        return;
    MarkdownBuilder builder(document, piece);
    builder.setSource(&text);
    builder.document(root.get());
}

}

void build(QTextDocument *document, const QString &markdown, const TableBudget &tableBudget, const QString &definitions,
           const PieceOptions &piece)
{
    if (definitions.isEmpty()) {
        buildWhole(document, markdown, tableBudget, piece);
        return;
    }
    // A comment line between the definitions and the part draws nothing and ends the definitions'
    // paragraph, whatever the part starts with.
    QByteArray text = definitions.toUtf8() + QByteArrayLiteral("\n<!-- -->\n\n");
    const int firstLine = int(text.count('\n')) + 1;
    const QByteArray own = TableGuard(markdown, tableBudget).text();
    text += own;
    const int lastLine = firstLine + int(own.count('\n'));
    document->clear();
    const MarkdownBuilder::EditBlock edits(document);
    document->setDocumentMargin(0);
    document->setDefaultFont(bodyFont());
    const MarkdownParser::Tree root = MarkdownParser::parse(text);
    if (!root)
        return;
    MarkdownBuilder builder(document, piece);
    builder.setSource(&text);
    builder.document(root.get(), firstLine, lastLine);
}

void build(QTextDocument *document, const QString &markdown, const TableBudget &tableBudget)
{
    buildWhole(document, markdown, tableBudget, {});
}

} // namespace MarkdownDocument
