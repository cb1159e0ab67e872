#pragma once
// Everything a text document holds, in order, as lines two documents can be compared by:
// frames and their formats, table cells, blocks with their formats and list places, and the
// text with its formats. Header only: the fuzz targets use it without the test support library.
#include <QDebug>
#include <QHash>
#include <QMap>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

namespace DocumentDump {

// How the text of a block is listed: each fragment as the document stores it, or runs of one
// format, however the document happens to store them in pieces.
enum class Text { Fragments, Runs };

inline QString formatText(const QTextFormat &format)
{
    QString out;
    QDebug d(&out);
    d.nospace();
    const QMap<int, QVariant> props = format.properties();
    for (auto it = props.cbegin(); it != props.cend(); ++it) {
        if (it.key() == QTextFormat::ObjectIndex)
            continue; // numbering of format objects, not content
        d << it.key() << '=' << it.value() << ';';
    }
    return out;
}

// The text of each of a document's formats, by its index in the document: a document reuses few
// formats over many blocks and fragments, and writing one out is the costly part of a dump.
// (Handed out by value: a later insertion may move the kept texts, and a reference kept across
// it, as in at(a) + at(b), would read freed memory.)
class Formats
{
public:
    explicit Formats(const QTextDocument &doc) : m_all(doc.allFormats()) {}
    QString at(int index)
    {
        auto it = m_texts.find(index);
        if (it == m_texts.end())
            it = m_texts.insert(index, formatText(m_all.value(index)));
        return *it;
    }

private:
    const QList<QTextFormat> m_all;
    QHash<int, QString> m_texts;
};

inline void dumpFrame(QTextFrame *frame, Text text, QStringList &out, QHash<QTextList *, int> &lists, Formats &formats)
{
    out << QStringLiteral("frame ") + formatText(frame->frameFormat());
    if (auto *table = qobject_cast<QTextTable *>(frame)) {
        for (int r = 0; r < table->rows(); ++r)
            for (int c = 0; c < table->columns(); ++c)
                out << QStringLiteral("cell %1,%2 ").arg(r).arg(c) + formats.at(table->cellAt(r, c).tableCellFormatIndex());
    }
    for (auto it = frame->begin(); !it.atEnd(); ++it) {
        if (QTextFrame *child = it.currentFrame()) {
            dumpFrame(child, text, out, lists, formats);
            continue;
        }
        const QTextBlock block = it.currentBlock();
        QString line = QStringLiteral("block ") + formats.at(block.blockFormatIndex()) + QStringLiteral(" | ")
            + formats.at(block.charFormatIndex());
        if (QTextList *list = block.textList()) {
            const int id = lists.contains(list) ? lists.value(list) : int(lists.size());
            lists.insert(list, id);
            line += QStringLiteral(" list%1[%2] ").arg(id).arg(list->itemNumber(block)) + formatText(list->format());
        }
        out << line;
        QString run;
        QString runFormat;
        for (auto f = block.begin(); !f.atEnd(); ++f) {
            const QString format = formats.at(f.fragment().charFormatIndex());
            if (!run.isEmpty() && (text == Text::Fragments || format != runFormat)) {
                out << QStringLiteral("  text ") + run + QStringLiteral(" | ") + runFormat;
                run.clear();
            }
            run += f.fragment().text();
            runFormat = format;
        }
        if (!run.isEmpty())
            out << QStringLiteral("  text ") + run + QStringLiteral(" | ") + runFormat;
    }
}

inline QStringList lines(QTextDocument &doc, Text text)
{
    QStringList out;
    QHash<QTextList *, int> lists;
    Formats formats(doc);
    dumpFrame(doc.rootFrame(), text, out, lists, formats);
    return out;
}

} // namespace DocumentDump
