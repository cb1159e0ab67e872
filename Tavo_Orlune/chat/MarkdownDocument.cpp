#include "chat/MarkdownDocument.h"

#include "chat/MarkdownParser.h"

#include <QRegularExpression>
#include <QTextDocument>
#include <QTextTable>

#include <cmark-gfm.h>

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

QString parserText(const QString &markdown, qint64 cellBudget)
{
    return QString::fromUtf8(TableGuard(markdown, cellBudget).text());
}

QStringList referenceDefinitions(const QString &markdown)
{
    // A label may run over line breaks and hold escaped brackets.
    static const QRegularExpression definition(QStringLiteral("^[ \\t>*+\\-0-9.)]*\\[((?:[^\\]\\\\]|\\\\[\\s\\S])+)\\]:"),
                                               QRegularExpression::MultilineOption);
    QStringList labels;
    for (auto it = definition.globalMatch(markdown); it.hasNext();) {
        const QString label = it.next().captured(1);
        if (!labels.contains(label))
            labels << label;
    }
    if (labels.isEmpty())
        return {};
    // The parser keeps its map of definitions to itself: each label is asked for by a reference
    // link of its own paragraph before the text (a definition counts wherever it stands), and the
    // address the link leads to is read back. A label matches with its line breaks as spaces,
    // so each asking link is one line that can open no block.
    QByteArray text;
    for (qsizetype i = 0; i < labels.size(); ++i) {
        QString label = labels[i];
        label.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        text += '[' + QByteArray::number(i) + "][" + label.toUtf8() + "]\n\n";
    }
    const int askingLines = int(text.count('\n'));
    text += "<!-- -->\n\n" + TableGuard(markdown, 0).text();
    std::vector<std::optional<QByteArray>> addresses(size_t(labels.size()));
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
            addresses[size_t(i)] = QByteArray(cmark_node_get_url(link));
    }
    QStringList out;
    for (qsizetype i = 0; i < labels.size(); ++i) {
        const auto &address = addresses[size_t(i)];
        out << labels[i] + (address ? QStringLiteral(" -> ") + QString::fromUtf8(*address) : QStringLiteral(" (undefined)"));
    }
    return out;
}

namespace {

void buildWhole(QTextDocument *document, const QString &markdown, qint64 cellBudget, const PieceOptions &piece)
{
    document->clear();
    const MarkdownBuilder::EditBlock edits(document);
    document->setDocumentMargin(0);
    document->setDefaultFont(bodyFont());
    const MarkdownParser::Tree root = MarkdownParser::parse(TableGuard(markdown, cellBudget).text());
    if (!root)
        return;
    MarkdownBuilder(document, piece).document(root.get());
}

}

void build(QTextDocument *document, const QString &markdown, qint64 cellBudget, const QString &before,
           const QString &after, const PieceOptions &piece)
{
    if (before.isEmpty() && after.isEmpty()) {
        buildWhole(document, markdown, cellBudget, piece);
        return;
    }
    // A comment line between the parts closes whatever block the part before left open (a list
    // would take in an indented first line) and draws nothing.
    static const QByteArray separator = QByteArrayLiteral("\n\n<!-- -->\n\n");
    QByteArray text;
    if (!before.isEmpty())
        text = TableGuard(before, 0).text() + separator;
    const int firstLine = int(text.count('\n')) + 1;
    const QByteArray own = TableGuard(markdown, cellBudget).text();
    text += own;
    const int lastLine = firstLine + int(own.count('\n'));
    if (!after.isEmpty())
        text += separator + TableGuard(after, 0).text();
    document->clear();
    const MarkdownBuilder::EditBlock edits(document);
    document->setDocumentMargin(0);
    document->setDefaultFont(bodyFont());
    const MarkdownParser::Tree root = MarkdownParser::parse(text);
    if (!root)
        return;
    MarkdownBuilder(document, piece).document(root.get(), firstLine, lastLine);
}

void build(QTextDocument *document, const QString &markdown, qint64 cellBudget)
{
    buildWhole(document, markdown, cellBudget, {});
}

} // namespace MarkdownDocument
