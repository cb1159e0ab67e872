#include "answers/BlockGeometry.h"

#include "answers/MarkdownBuilder.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <algorithm>
#include <cmath>

namespace {

// Room for the rounding between measured text and its shaped layout: a word measured to fit
// must fit.
constexpr qreal kSlack = 2;
// A "word" wider than this (a long address, a hash) is no word a reader needs kept whole: its
// column is not made wider for it, and it breaks where it must.
constexpr qreal kWidestWord = 360;
// A table that does not fit scrolls sideways rather than squeezing its cells: each column keeps
// its cells on one line up to this width (a sentence in a cell wraps there, reading as prose does).
constexpr qreal kWidestColumn = 240;

bool separates(QChar c)
{
    // A no-break space joins; a zero-width space is a break opportunity.
    return (c.isSpace() && c != QChar(0xA0) && c != QChar(0x202F)) || c == QChar(0x200B);
}

// The widest word and the width on one line of the text of a cell's or code block's blocks.
struct TextWidths {
    qreal word = 0;
    qreal line = 0;
};

TextWidths textWidths(const QTextTableCell &cell, qreal tabStop)
{
    TextWidths out;
    QFont font;
    QFontMetricsF metrics(font);
    bool first = true;
    for (QTextFrame::iterator it = cell.begin(); !it.atEnd(); ++it) {
        const QTextBlock block = it.currentBlock();
        if (!block.isValid())
            continue;
        qreal x = 0;
        qreal word = 0;
        for (QTextBlock::iterator f = block.begin(); !f.atEnd(); ++f) {
            const QTextFragment fragment = f.fragment();
            const QFont fragmentFont = fragment.charFormat().font();
            if (first || fragmentFont != font) {
                font = fragmentFont;
                metrics = QFontMetricsF(font);
                first = false;
            }
            const QString text = fragment.text();
            qsizetype from = 0;
            for (qsizetype i = 0; i <= text.size(); ++i) {
                const bool end = i == text.size();
                if (!end && !separates(text[i]) && text[i] != QLatin1Char('\t'))
                    continue;
                const qreal run = i > from ? metrics.horizontalAdvance(text.mid(from, i - from)) : 0;
                x += run;
                word += run;
                if (!end) {
                    out.word = std::max(out.word, word);
                    word = 0;
                    x = text[i] == QLatin1Char('\t') ? (std::floor(x / tabStop) + 1) * tabStop
                                                     : x + metrics.horizontalAdvance(text[i]);
                }
                from = i + 1;
            }
        }
        out.word = std::max(out.word, word);
        out.line = std::max(out.line, x);
    }
    return out;
}

qreal padding(const QTextTable *table, const QTextTableCellFormat &format, QTextFormat::Property side)
{
    return format.hasProperty(side) ? format.doubleProperty(side) : table->format().cellPadding();
}

}

BlockGeometry BlockGeometry::measure(QTextDocument *document)
{
    BlockGeometry out;
    if (!document)
        return out;
    const qreal tabStop = std::max<qreal>(1, document->defaultTextOption().tabStopDistance());
    for (QTextFrame *child : document->rootFrame()->childFrames()) {
        auto *table = qobject_cast<QTextTable *>(child);
        if (!table)
            continue;
        Frame frame;
        frame.code = table->format().hasProperty(MarkdownBuilder::CodeBlockProperty);
        if (frame.code) {
            const QTextTableCell cell = table->cellAt(0, 0);
            const QTextTableCellFormat format = cell.format().toTableCellFormat();
            frame.line = std::ceil(textWidths(cell, tabStop).line) + padding(table, format, QTextFormat::TableCellLeftPadding)
                + padding(table, format, QTextFormat::TableCellRightPadding) + kSlack;
        } else {
            frame.least.fill(0, table->columns());
            frame.natural.fill(0, table->columns());
            for (int r = 0; r < table->rows(); ++r) {
                for (int c = 0; c < table->columns(); ++c) {
                    const QTextTableCell cell = table->cellAt(r, c);
                    const QTextTableCellFormat format = cell.format().toTableCellFormat();
                    const qreal pad = padding(table, format, QTextFormat::TableCellLeftPadding)
                        + padding(table, format, QTextFormat::TableCellRightPadding) + kSlack;
                    const TextWidths w = textWidths(cell, tabStop);
                    frame.least[c] = std::max(frame.least[c], std::ceil(std::min(w.word, kWidestWord)) + pad);
                    frame.natural[c] = std::max(frame.natural[c], std::ceil(w.line) + pad);
                }
            }
        }
        out.m_frames << frame;
    }
    return out;
}

void BlockGeometry::join(const BlockGeometry &other)
{
    for (qsizetype k = 0; k < other.m_frames.size(); ++k) {
        if (k >= m_frames.size()) {
            m_frames << other.m_frames[k];
            continue;
        }
        Frame &to = m_frames[k];
        const Frame &from = other.m_frames[k];
        if (to.code != from.code || to.least.size() != from.least.size())
            continue; // not the same block: nothing to share
        to.line = std::max(to.line, from.line);
        for (qsizetype c = 0; c < to.least.size(); ++c) {
            to.least[c] = std::max(to.least[c], from.least[c]);
            to.natural[c] = std::max(to.natural[c], from.natural[c]);
        }
    }
}

QList<qreal> BlockGeometry::columnWidths(const QList<qreal> &least, const QList<qreal> &natural, qreal available)
{
    // Where the cells on one line do not all fit, each column is held to the cap (its widest word
    // still whole) and the table scrolls; room left over goes to the columns held back, as far as
    // each would take.
    QList<qreal> most;
    QList<qreal> held;
    qreal mostSum = 0;
    qreal heldSum = 0;
    for (qsizetype c = 0; c < least.size(); ++c) {
        most << std::max(least[c], natural.value(c));
        held << std::max(least[c], std::min(most[c], kWidestColumn));
        mostSum += most[c];
        heldSum += held[c];
    }
    if (mostSum <= available)
        return most;
    if (heldSum >= available)
        return held;
    QList<qreal> out;
    for (qsizetype c = 0; c < least.size(); ++c)
        out << std::floor(held[c] + (available - heldSum) * (most[c] - held[c]) / (mostSum - heldSum));
    return out;
}

bool BlockGeometry::apply(QTextDocument *document, qreal width) const
{
    if (!document || m_frames.isEmpty())
        return false;
    bool changed = false;
    qsizetype k = 0;
    for (QTextFrame *child : document->rootFrame()->childFrames()) {
        auto *table = qobject_cast<QTextTable *>(child);
        if (!table)
            continue;
        if (k >= m_frames.size())
            break;
        const Frame &frame = m_frames[k++];
        QTextTableFormat format = table->format();
        if (frame.code != format.hasProperty(MarkdownBuilder::CodeBlockProperty))
            continue;
        const qreal available = width - format.leftMargin() - format.rightMargin() - 2 * format.border();
        if (frame.code) {
            // As wide as the text, or as its longest line where that is wider (a fixed width holds
            // the frame's margins: a block in a list item has the item's indent as its margin).
            const QTextLength wanted = frame.line > available
                ? QTextLength(QTextLength::FixedLength, frame.line + format.leftMargin() + format.rightMargin())
                : QTextLength(QTextLength::PercentageLength, 100);
            if (format.width() == wanted)
                continue;
            format.setWidth(wanted);
        } else {
            if (frame.least.size() != table->columns())
                continue;
            QList<QTextLength> widths;
            for (const qreal w : columnWidths(frame.least, frame.natural, available - 1))
                widths << QTextLength(QTextLength::FixedLength, w);
            if (format.columnWidthConstraints() == widths)
                continue;
            format.setColumnWidthConstraints(widths);
        }
        table->setFormat(format);
        changed = true;
    }
    return changed;
}

QRectF BlockGeometry::drawnBox(QTextDocument *document, QTextTable *table)
{
    QAbstractTextDocumentLayout *layout = document->documentLayout();
    const QTextTableFormat format = table->format();
    const qreal border = format.border();
    const QTextTableCell first = table->cellAt(0, 0);
    const QTextTableCellFormat firstFormat = first.format().toTableCellFormat();
    const QRectF from = layout->blockBoundingRect(first.firstCursorPosition().block());
    const qreal left = from.left() - padding(table, firstFormat, QTextFormat::TableCellLeftPadding) - border;
    const qreal top = from.top() - padding(table, firstFormat, QTextFormat::TableCellTopPadding) - border;
    // The layout's own rectangle of the table holds its margins; its last row ends with its tallest cell.
    const qreal width = layout->frameBoundingRect(table).width() - format.leftMargin() - format.rightMargin();
    qreal bottom = top;
    for (int c = 0; c < table->columns(); ++c) {
        const QTextTableCell cell = table->cellAt(table->rows() - 1, c);
        const QTextTableCellFormat cellFormat = cell.format().toTableCellFormat();
        bottom = std::max(bottom, layout->blockBoundingRect(cell.lastCursorPosition().block()).bottom()
                                      + padding(table, cellFormat, QTextFormat::TableCellBottomPadding));
    }
    return QRectF(left, top, width, bottom + border - top);
}
