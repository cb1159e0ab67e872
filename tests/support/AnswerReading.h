#pragma once
// How an answer reads: its blocks, one line each (what kind of block, its text), and its links,
// so that the segments of an answer can be compared with the whole text built at once. Header
// only: the fuzz targets use it too.
#include "answers/AnswerSegments.h"
#include "answers/MarkdownDocument.h"

#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

namespace AnswerReading {

// One line per non-empty block, in document order: what kind of block it is and its text.
inline void describeFrame(QTextFrame *frame, QStringList &out)
{
    for (auto it = frame->begin(); !it.atEnd(); ++it) {
        if (QTextFrame *child = it.currentFrame()) {
            describeFrame(child, out);
            continue;
        }
        const QTextBlock block = it.currentBlock();
        const QTextBlockFormat bf = block.blockFormat();
        QString kind = QStringLiteral("p");
        auto *table = qobject_cast<QTextTable *>(frame);
        if (table && table->format().property(MarkdownDocument::CodeBlockProperty).toBool())
            kind = QStringLiteral("code");
        else if (table)
            kind = QStringLiteral("cell");
        if (bf.hasProperty(MarkdownDocument::BlockQuoteProperty))
            kind = QStringLiteral("quote%1").arg(bf.property(MarkdownDocument::BlockQuoteProperty).value<QList<int>>().size());
        if (bf.headingLevel() > 0)
            kind = QStringLiteral("h%1").arg(bf.headingLevel());
        if (QTextList *list = block.textList()) {
            kind += list->format().style() == QTextListFormat::ListDecimal ? QStringLiteral("-ol")
                                                                            : QStringLiteral("-ul");
            kind += QString::number(list->format().indent());
        }
        if (bf.marker() == QTextBlockFormat::MarkerType::Checked)
            kind += QStringLiteral("[x]");
        else if (bf.marker() == QTextBlockFormat::MarkerType::Unchecked)
            kind += QStringLiteral("[ ]");
        if (bf.hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth))
            kind = QStringLiteral("hr");
        // (The empty block a document keeps before a table or code block, in a quote too.)
        const QString text = block.text();
        if (text.isEmpty() && (kind == QStringLiteral("p") || kind.startsWith(QLatin1String("quote"))))
            continue;
        out << kind + QLatin1Char(':') + text;
    }
}

// The run breaks (RunBreaks) a text carries are left out of how it reads: they are invisible, and
// a piece of a long run has them from its own start.
inline QString withoutRunBreaks(QString text)
{
    return text.remove(QChar(0x200B));
}

// Every link of a document: its text and where it leads (the fragments of one link's text as one).
inline QStringList links(QTextDocument &doc)
{
    QStringList out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        QString text;
        QString href;
        const auto flush = [&] {
            if (!href.isNull())
                out << withoutRunBreaks(text) + QLatin1Char('=') + href;
            text.clear();
            href = QString();
        };
        for (auto f = b.begin(); !f.atEnd(); ++f) {
            const QTextCharFormat format = f.fragment().charFormat();
            if (!format.isAnchor() || format.anchorHref() != href)
                flush();
            if (format.isAnchor()) {
                href = format.anchorHref();
                if (href.isNull())
                    href = QStringLiteral("");
                text += f.fragment().text();
            }
        }
        flush();
    }
    return out;
}

inline QStringList withoutRunBreaks(QStringList lines)
{
    for (QString &line : lines)
        line = withoutRunBreaks(line);
    return lines;
}

// Blocks, then links, of a document.
inline QStringList read(QTextDocument &doc)
{
    QStringList out;
    describeFrame(doc.rootFrame(), out);
    return withoutRunBreaks(out) << links(doc);
}

// The same of all segments in order, blocks first: as read() of the whole text built at once.
inline QStringList read(AnswerSegments &segments)
{
    QStringList blocks;
    QStringList anchors;
    for (int i = 0; i < segments.count(); ++i) {
        QStringList own;
        describeFrame(segments.document(i)->rootFrame(), own);
        // A later piece of a paragraph goes on with the line before it.
        const QString joint = segments.joint(i);
        if (joint != QLatin1String("\n") && !blocks.isEmpty() && !own.isEmpty()) {
            blocks.back() += joint + own.front().mid(own.front().indexOf(QLatin1Char(':')) + 1);
            own.removeFirst();
        }
        blocks << own;
        anchors << links(*segments.document(i));
    }
    return withoutRunBreaks(blocks) << anchors;
}

inline QStringList readWhole(const QString &markdown)
{
    QTextDocument doc;
    MarkdownDocument::build(&doc, markdown);
    return read(doc);
}

}
