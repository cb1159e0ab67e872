#include "chat/MarkdownDocument.h"

#include "Platform/UrlOpener.h"
#include "chat/MarkdownParser.h"
#include "chat/QuoteBars.h"
#include "chat/TableGuard.h"

#include <QRegularExpression>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>
#include <QUrl>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>
#include <cmark-gfm-extension_api.h>

#include <cstring>
#include <limits>
#include <memory>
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

namespace {

using MarkdownParser::isType;
using MarkdownParser::literal;


// Nesting deeper than this (quotes, lists, emphasis) is drawn flat, its text kept: the builder
// never follows an answer's nesting further down the stack.
constexpr int kMaxDepth = 32;

// Every edit of one build in one edit block: the document lays itself out once, at the end,
// rather than after each insertion.
class EditBlock {
public:
    explicit EditBlock(QTextDocument *document) : m_cursor(document) { m_cursor.beginEditBlock(); }
    ~EditBlock() { m_cursor.endEditBlock(); }
    EditBlock(const EditBlock &) = delete;
    EditBlock &operator=(const EditBlock &) = delete;

private:
    QTextCursor m_cursor;
};

class Builder {
public:
    explicit Builder(QTextDocument *doc, const PieceOptions &piece = {}) : m_cursor(doc), m_piece(piece) {}

    // The top-level blocks that start on the lines [firstLine, lastLine] (all by default).
    void document(cmark_node *root, int firstLine = 0, int lastLine = std::numeric_limits<int>::max())
    {
        begin();
        // Block by block, as the incremental build goes: the document is no nesting level.
        for (cmark_node *c = cmark_node_first_child(root); c; c = cmark_node_next(c)) {
            // A paragraph whose last line became a table's header has no line: it goes with the
            // table after it.
            int line = cmark_node_get_start_line(c);
            for (cmark_node *n = c; firstLine > 0 && line <= 0 && (n = cmark_node_next(n));)
                line = cmark_node_get_start_line(n);
            if (firstLine > 0 && (line < firstLine || line > lastLine))
                continue;
            topLevelBlock(c);
        }
    }

    void begin()
    {
        m_cursor.setBlockFormat(QTextBlockFormat());
        m_cursor.setBlockCharFormat(runningFormat());
        m_fresh = true;
    }

    // Between two top-level blocks everything the next block depends on is this: where the
    // cursor is, whether its block is still unused, and the running character format.
    struct Boundary {
        int position = 0;
        bool fresh = true;
        QTextCharFormat charFormat;
        QTextBlockFormat blockFormat;       // of the cursor's block, as it stands here
        QTextCharFormat blockCharFormat;
    };

    Boundary boundary() const
    {
        return {m_cursor.position(), m_fresh, m_charFormat, m_cursor.blockFormat(), m_cursor.blockCharFormat()};
    }

    // Carries on from a boundary taken earlier on the same document, whose content after it has
    // been removed.
    void resume(const Boundary &b)
    {
        m_cursor.setPosition(b.position);
        m_cursor.setBlockFormat(b.blockFormat);
        m_cursor.setBlockCharFormat(b.blockCharFormat);
        m_fresh = b.fresh;
        m_charFormat = b.charFormat;
        m_ctx = BlockContext();
    }

    void topLevelBlock(cmark_node *node) { block(node); }

private:
    // A piece of a longer block: only the block itself (a top-level one) draws as a part.
    bool continuesAbove() const { return m_depth == 0 && m_piece.continuesAbove; }
    bool continuesBelow() const { return m_depth == 0 && m_piece.continuesBelow; }
    // A piece of a long table after its first draws its rows only: the header row is the first
    // piece's. Pieces meet without a margin between them.
    cmark_node *pieceRows(cmark_node *table) const
    {
        cmark_node *first = cmark_node_first_child(table);
        return continuesAbove() && first && cmark_node_next(first) ? cmark_node_next(first) : first;
    }
    void pieceTableFormat(QTextTableFormat &format) const
    {
        if (continuesAbove()) {
            format.setTopMargin(0);
            format.setHeaderRowCount(0);
        }
        if (continuesBelow())
            format.setBottomMargin(0);
    }
    // A piece of a long ordered list numbers its items as the whole list does: the list is long,
    // so it writes its numbers.
    void pieceNumbering(int &start, bool &writeNumbers) const
    {
        if (m_depth != 0 || m_piece.firstNumber < 0)
            return;
        start = m_piece.firstNumber;
        writeNumbers = true;
    }

    struct BlockContext {
        // Inside a list item the paragraph takes the list item's style.
        bool inListItem = false;
        bool inQuote = false;
        int listDepth = 0;
        QTextList **listSlot = nullptr; // the list the item's first block joins
        int *listItems = nullptr;       // how many items that list holds
        QTextListFormat listFormat;
        int writtenNumber = -1; // the number an ordered item writes itself, or none
        bool itemStarted = false;
        int taskState = -1; // -1 none, 0 unchecked, 1 checked
        // One entry per enclosing quote that draws a bar: the list depth the quote began at.
        QList<int> quoteBars;
    };

    // Made once per build: answers have thousands of blocks.
    const QTextCharFormat &runningFormat() const
    {
        QTextCharFormat &f = m_running[m_ctx.inQuote ? 1 : 0];
        if (f.propertyCount() == 0) {
            f.setFont(bodyFont(13, QFont::Normal));
            f.setForeground(textColor(m_ctx.inQuote ? 0.8 : 1.0));
            if (m_ctx.inQuote)
                f.setFontItalic(true);
        }
        return f;
    }

    // Starts a block: reuses the empty block a cell, a document or a closed table left behind.
    void startBlock(QTextBlockFormat bf, const QTextCharFormat &cf)
    {
        inQuotes(bf);
        if (m_fresh) {
            m_cursor.setBlockFormat(bf);
            m_cursor.setBlockCharFormat(cf);
        } else {
            m_cursor.insertBlock(bf, cf);
        }
        m_fresh = false;
        m_charFormat = cf;
    }

    // A block or frame inside quotes: indented past their bars, which it carries for the painter.
    void inQuotes(QTextFormat &format)
    {
        if (m_ctx.quoteBars.isEmpty())
            return;
        const qreal indent = qreal(m_ctx.quoteBars.size()) * QuoteBars::Indent;
        if (format.isFrameFormat()) {
            // A frame takes no list indent of its own: it starts where the quote's text does.
            QTextFrameFormat ff = format.toFrameFormat();
            ff.setLeftMargin(ff.leftMargin() + indent + m_ctx.listDepth * m_cursor.document()->indentWidth());
            format = ff;
        } else {
            QTextBlockFormat bf = format.toBlockFormat();
            bf.setLeftMargin(bf.leftMargin() + indent);
            format = bf;
        }
        format.setProperty(BlockQuoteProperty, QVariant::fromValue(m_ctx.quoteBars));
        if (m_quoteOpens > 0) {
            format.setProperty(QuoteOpensProperty, m_quoteOpens);
            m_quoteOpens = 0;
        }
    }

    void attachToList(QTextBlockFormat &bf)
    {
        if (!m_ctx.inListItem)
            return;
        if (m_ctx.taskState >= 0 && !m_ctx.itemStarted)
            bf.setMarker(m_ctx.taskState ? QTextBlockFormat::MarkerType::Checked
                                         : QTextBlockFormat::MarkerType::Unchecked);
        if (m_ctx.itemStarted) // a further paragraph of the same item: indented, no marker
            bf.setIndent(m_ctx.listDepth);
    }

    // The item's first block joins the list; the list itself is made at its first item.
    void joinList()
    {
        if (!m_ctx.inListItem || m_ctx.itemStarted)
            return;
        if (m_ctx.writtenNumber >= 0) {
            QTextBlockFormat bf = m_cursor.blockFormat();
            bf.setIndent(m_ctx.listDepth);
            m_cursor.setBlockFormat(bf);
            m_cursor.insertText(QStringLiteral("%1. ").arg(m_ctx.writtenNumber), m_charFormat);
        } else if (*m_ctx.listSlot && *m_ctx.listItems < ListRun) {
            (*m_ctx.listSlot)->add(m_cursor.block());
            ++*m_ctx.listItems;
        } else {
            *m_ctx.listSlot = m_cursor.createList(m_ctx.listFormat);
            *m_ctx.listItems = 1;
        }
        m_ctx.itemStarted = true;
    }

    void blockChildren(cmark_node *node)
    {
        if (m_depth >= kMaxDepth) {
            flatBlocks(node);
            return;
        }
        ++m_depth;
        for (cmark_node *c = cmark_node_first_child(node); c; c = cmark_node_next(c))
            block(c);
        --m_depth;
    }

    // The text of everything under node, without its structure: each paragraph, heading, code
    // block and table row becomes a plain paragraph. Walks the tree without recursion.
    void flatBlocks(cmark_node *node)
    {
        const MarkdownParser::Walk it(cmark_iter_new(node));
        const QTextCharFormat cf = runningFormat();
        bool firstCell = true;
        for (cmark_event_type ev; (ev = cmark_iter_next(it.get())) != CMARK_EVENT_DONE;) {
            if (ev != CMARK_EVENT_ENTER)
                continue;
            cmark_node *n = cmark_iter_get_node(it.get());
            switch (cmark_node_get_type(n)) {
            case CMARK_NODE_PARAGRAPH:
            case CMARK_NODE_HEADING:
                flatBlock(cf);
                break;
            case CMARK_NODE_CODE_BLOCK: {
                flatBlock(cf);
                QString code = literal(n);
                if (code.endsWith(QLatin1Char('\n')))
                    code.chop(1);
                m_cursor.insertText(code.replace(QLatin1Char('\n'), QChar::LineSeparator), cf);
                break;
            }
            default:
                if (insertPlainInline(n, cf))
                    break;
                if (isType(n, "table_row") || isType(n, "table_header")) {
                    flatBlock(cf);
                    firstCell = true;
                } else if (isType(n, "table_cell")) {
                    if (!firstCell)
                        m_cursor.insertText(QStringLiteral(" | "), cf);
                    firstCell = false;
                }
                break;
            }
        }
    }

    void flatBlock(const QTextCharFormat &cf)
    {
        QTextBlockFormat bf;
        bf.setBottomMargin(8);
        attachToList(bf);
        startBlock(bf, cf);
        joinList();
    }

    void block(cmark_node *node)
    {
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_PARAGRAPH: paragraph(node); return;
        case CMARK_NODE_HEADING: heading(node); return;
        case CMARK_NODE_CODE_BLOCK: codeBlock(literal(node)); return;
        case CMARK_NODE_BLOCK_QUOTE: blockQuote(node); return;
        case CMARK_NODE_LIST: list(node); return;
        case CMARK_NODE_THEMATIC_BREAK: thematicBreak(); return;
        case CMARK_NODE_HTML_BLOCK: return; // raw HTML never reaches the document
        case CMARK_NODE_CUSTOM_BLOCK: blockChildren(node); return;
        default: break;
        }
        if (isType(node, "table"))
            table(node);
        else if (cmark_node_first_child(node))
            blockChildren(node);
    }

    void paragraph(cmark_node *node)
    {
        QTextBlockFormat bf;
        QTextCharFormat cf = runningFormat();
        if (m_ctx.inListItem) {
            bf.setTopMargin(2);
            bf.setBottomMargin(2);
            bf.setLineHeight(1, QTextBlockFormat::LineDistanceHeight);
        } else {
            bf.setTopMargin(0);
            bf.setBottomMargin(8);
            bf.setLineHeight(3, QTextBlockFormat::LineDistanceHeight);
        }
        attachToList(bf);
        startBlock(bf, cf);
        joinList();
        inlines(node, cf);
    }

    void heading(cmark_node *node)
    {
        const HeadingStyle s = headingStyle(cmark_node_get_heading_level(node));
        QTextBlockFormat bf;
        bf.setTopMargin(s.marginTop);
        bf.setBottomMargin(s.marginBottom);
        bf.setHeadingLevel(cmark_node_get_heading_level(node));
        attachToList(bf);
        QTextCharFormat cf;
        cf.setFont(bodyFont(s.pixelSize, s.weight));
        cf.setForeground(textColor(s.opacity));
        startBlock(bf, cf);
        joinList();
        inlines(node, cf);
    }

    // A one-cell table gives the code block its own padding on each side, its fill and hairline.
    void codeBlock(QString code)
    {
        if (code.endsWith(QLatin1Char('\n')))
            code.chop(1);
        QTextBlockFormat bf;
        attachToList(bf);
        startBlock(bf, m_charFormat);
        joinList();

        // The formats are made once per build: an answer may hold thousands of code blocks.
        if (!m_codeTable.hasProperty(CodeBlockProperty)) {
            m_codeTable.setBorder(0.5);
            m_codeTable.setBorderBrush(hairlineColor(0.2));
            m_codeTable.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
            m_codeTable.setBackground(surfaceColor(0.7));
            m_codeTable.setCellSpacing(0);
            m_codeTable.setCellPadding(0);
            m_codeTable.setTopMargin(8);
            m_codeTable.setBottomMargin(8);
            m_codeTable.setWidth(QTextLength(QTextLength::PercentageLength, 100));
            m_codeTable.setProperty(CodeBlockProperty, true);
            m_codeText.setFont(monospaceFont(12, QFont::Normal));
            m_codeText.setForeground(textColor(0.95));
        }
        QTextTableFormat tableFormat = m_codeTable;
        const bool above = continuesAbove();
        const bool below = continuesBelow();
        if (above)
            tableFormat.setTopMargin(0);
        if (below)
            tableFormat.setBottomMargin(0);
        inQuotes(tableFormat);
        QTextTable *t = m_cursor.insertTable(1, 1, tableFormat);
        QTextTableCell cell = t->cellAt(0, 0);

        QTextCursor c = cell.firstCursorPosition();
        const QTextCharFormat &cf = m_codeText;
        QTextBlockFormat codeBf;
        codeBf.setNonBreakableLines(true);
        c.setBlockFormat(codeBf);
        c.setBlockCharFormat(cf);
        const QStringList lines = code.split(QLatin1Char('\n'));
        for (int i = 0; i < lines.size(); ++i) {
            if (i > 0)
                c.insertBlock(codeBf, cf);
            c.insertText(lines[i], cf);
        }
        // The cell's format shares its storage with the first block's character format, so it
        // is set once the content is in.
        QTextTableCellFormat cellFormat = t->cellAt(0, 0).format().toTableCellFormat();
        cellFormat.setLeftPadding(12);
        cellFormat.setRightPadding(12);
        cellFormat.setTopPadding(above ? 0 : 8);
        cellFormat.setBottomPadding(below ? 0 : 8);
        cell.setFormat(cellFormat);
        leaveTable(t);
    }

    void leaveTable(QTextTable *t)
    {
        m_cursor = t->lastCursorPosition();
        m_cursor.movePosition(QTextCursor::NextBlock);
        m_cursor.setBlockFormat(QTextBlockFormat());
        m_fresh = true;
    }

    // A quote indents its blocks and marks them with its bar; the views paint the bars
    // (paintQuoteBars). Nested tables would be cheaper to draw but each level of them doubles the
    // layout's time, so a quote is never a frame of its own.
    void blockQuote(cmark_node *node)
    {
        const BlockContext saved = m_ctx;
        const int level = int(m_ctx.quoteBars.size()) + 1;
        m_ctx.inQuote = true;
        if (level <= QuoteBars::Limit) {
            m_ctx.quoteBars.append(m_ctx.listDepth);
            if (m_quoteOpens == 0)
                m_quoteOpens = level;
        }
        blockChildren(node);
        // A quote without content leaves no block to open it.
        if (m_quoteOpens >= level)
            m_quoteOpens = 0;
        // The list item the quote began goes on after it, its marker already shown.
        const bool itemStarted = m_ctx.itemStarted;
        m_ctx = saved;
        m_ctx.itemStarted = itemStarted;
    }

    void list(cmark_node *node)
    {
        QTextListFormat lf;
        const int depth = m_ctx.listDepth + 1;
        int start = 1;
        if (cmark_node_get_list_type(node) == CMARK_ORDERED_LIST) {
            lf.setStyle(QTextListFormat::ListDecimal);
            start = cmark_node_get_list_start(node);
        } else {
            static const QTextListFormat::Style bullets[] = {
                QTextListFormat::ListDisc, QTextListFormat::ListCircle, QTextListFormat::ListSquare};
            lf.setStyle(bullets[(depth - 1) % 3]);
        }
        lf.setIndent(depth);

        const BlockContext saved = m_ctx;
        QTextList *made = nullptr;
        int madeItems = 0;
        int items = 0;
        for (cmark_node *item = cmark_node_first_child(node); item && items <= ListRun; item = cmark_node_next(item))
            ++items;
        // The text list numbers from 1 only, and each of its runs afresh: other ordered lists
        // write their numbers.
        bool writeNumbers = cmark_node_get_list_type(node) == CMARK_ORDERED_LIST && (start != 1 || items > ListRun);
        if (cmark_node_get_list_type(node) == CMARK_ORDERED_LIST)
            pieceNumbering(start, writeNumbers);
        int number = start;
        for (cmark_node *item = cmark_node_first_child(node); item;
             item = cmark_node_next(item), ++number) {
            m_ctx = saved;
            m_ctx.inListItem = true;
            m_ctx.listDepth = depth;
            m_ctx.itemStarted = false;
            m_ctx.listSlot = &made;
            m_ctx.listItems = &madeItems;
            m_ctx.listFormat = lf;
            m_ctx.writtenNumber = writeNumbers ? number : -1;
            m_ctx.taskState = isType(item, "tasklist")
                ? (cmark_gfm_extensions_get_tasklist_item_checked(item) ? 1 : 0)
                : -1;
            blockChildren(item);
            if (!m_ctx.itemStarted) {
                // An empty item still shows its marker.
                QTextBlockFormat bf;
                attachToList(bf);
                startBlock(bf, runningFormat());
                joinList();
            }
        }
        m_ctx = saved;
    }

    void thematicBreak()
    {
        QTextBlockFormat bf;
        bf.setTopMargin(12);
        bf.setBottomMargin(12);
        bf.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth,
                       QTextLength(QTextLength::PercentageLength, 100));
        bf.setForeground(hairlineColor(0.3));
        startBlock(bf, runningFormat());
    }

    void table(cmark_node *node)
    {
        const int columns = cmark_gfm_extensions_get_table_columns(node);
        int rows = 0;
        cmark_node *firstRow = pieceRows(node);
        for (cmark_node *r = firstRow; r; r = cmark_node_next(r))
            ++rows;
        if (columns <= 0 || rows <= 0)
            return;
        if (tableCost(rows, columns) > CellBudget) {
            // The guard keeps every table within the budget; should one get past it, its cells
            // are shown as text rather than laid out.
            codeBlock(tableText(node));
            return;
        }
        const uint8_t *align = cmark_gfm_extensions_get_table_alignments(node);

        QTextBlockFormat bf;
        attachToList(bf);
        startBlock(bf, m_charFormat);
        joinList();

        QTextTableFormat tf;
        tf.setBorder(0.5);
        tf.setBorderBrush(hairlineColor(0.2));
        tf.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        tf.setBorderCollapse(true);
        tf.setBackground(surfaceColor(0.3));
        tf.setCellSpacing(0);
        tf.setCellPadding(6);
        tf.setTopMargin(8);
        tf.setBottomMargin(8);
        tf.setHeaderRowCount(1);
        pieceTableFormat(tf);
        inQuotes(tf);
        QTextTable *t = m_cursor.insertTable(rows, columns, tf);

        const QTextCursor outer = m_cursor;
        const BlockContext saved = m_ctx;
        m_ctx = BlockContext();
        m_ctx.inQuote = saved.inQuote;
        int row = 0;
        for (cmark_node *r = firstRow; r; r = cmark_node_next(r), ++row) {
            const bool header = cmark_gfm_extensions_get_table_row_is_header(r);
            int col = 0;
            for (cmark_node *c = cmark_node_first_child(r); c && col < columns;
                 c = cmark_node_next(c), ++col) {
                m_cursor = t->cellAt(row, col).firstCursorPosition();
                QTextBlockFormat cellBf;
                switch (align ? align[col] : 0) {
                case 'c': cellBf.setAlignment(Qt::AlignHCenter); break;
                case 'r': cellBf.setAlignment(Qt::AlignRight); break;
                default: cellBf.setAlignment(Qt::AlignLeft); break;
                }
                QTextCharFormat cf;
                cf.setFont(bodyFont(12, header ? QFont::DemiBold : QFont::Normal));
                cf.setForeground(textColor());
                m_cursor.setBlockFormat(cellBf);
                m_cursor.setBlockCharFormat(cf);
                m_fresh = false;
                m_charFormat = cf;
                inlines(c, cf);
            }
        }
        m_ctx = saved;
        m_cursor = outer;
        leaveTable(t);
    }

    // A table's rows as text lines, cells between bars (the filled-out empty cells at a row's end
    // left out).
    static QString tableText(cmark_node *table)
    {
        QString out;
        for (cmark_node *r = cmark_node_first_child(table); r; r = cmark_node_next(r)) {
            QStringList cells;
            for (cmark_node *c = cmark_node_first_child(r); c; c = cmark_node_next(c)) {
                QString cell;
                const MarkdownParser::Walk it(cmark_iter_new(c));
                for (cmark_event_type ev; (ev = cmark_iter_next(it.get())) != CMARK_EVENT_DONE;) {
                    cmark_node *n = cmark_iter_get_node(it.get());
                    if (ev == CMARK_EVENT_ENTER && (cmark_node_get_type(n) == CMARK_NODE_TEXT || cmark_node_get_type(n) == CMARK_NODE_CODE))
                        cell += literal(n);
                }
                cells << cell;
            }
            while (!cells.isEmpty() && cells.last().isEmpty())
                cells.removeLast();
            out += QStringLiteral("| ") + cells.join(QStringLiteral(" | ")) + QStringLiteral(" |\n");
        }
        return out;
    }

    // Inline content, each run in the format of its enclosing marks.
    void inlines(cmark_node *node, const QTextCharFormat &format)
    {
        if (m_inlineDepth >= kMaxDepth) {
            flatInlines(node, format);
            return;
        }
        ++m_inlineDepth;
        for (cmark_node *c = cmark_node_first_child(node); c; c = cmark_node_next(c))
            inlineNode(c, format);
        --m_inlineDepth;
    }

    // The text under node in one format, walked without recursion.
    void flatInlines(cmark_node *node, const QTextCharFormat &format)
    {
        const MarkdownParser::Walk it(cmark_iter_new(node));
        for (cmark_event_type ev; (ev = cmark_iter_next(it.get())) != CMARK_EVENT_DONE;) {
            cmark_node *n = cmark_iter_get_node(it.get());
            if (ev != CMARK_EVENT_ENTER || n == node)
                continue;
            insertPlainInline(n, format);
        }
    }

    // Inserts a text, code span or line break as plain text; false for any other node.
    bool insertPlainInline(cmark_node *n, const QTextCharFormat &format)
    {
        switch (cmark_node_get_type(n)) {
        case CMARK_NODE_TEXT:
        case CMARK_NODE_CODE:
            m_cursor.insertText(literal(n), format);
            return true;
        case CMARK_NODE_SOFTBREAK:
            m_cursor.insertText(QStringLiteral(" "), format);
            return true;
        case CMARK_NODE_LINEBREAK:
            m_cursor.insertText(QString(QChar::LineSeparator), format);
            return true;
        default:
            return false;
        }
    }

    void inlineNode(cmark_node *node, QTextCharFormat format)
    {
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_TEXT:
            m_cursor.insertText(literal(node), format);
            return;
        case CMARK_NODE_SOFTBREAK:
            m_cursor.insertText(QStringLiteral(" "), format);
            return;
        case CMARK_NODE_LINEBREAK:
            m_cursor.insertText(QString(QChar::LineSeparator), format);
            return;
        case CMARK_NODE_CODE: {
            QTextCharFormat f = format;
            f.setFont(monospaceFont(12, QFont::Medium));
            f.setFontItalic(format.fontItalic());
            f.setForeground(purpleColor(0.9));
            f.setBackground(surfaceColor(0.5));
            m_cursor.insertText(literal(node), f);
            return;
        }
        case CMARK_NODE_HTML_INLINE:
            return; // raw HTML never reaches the document
        case CMARK_NODE_EMPH:
            format.setFontItalic(true);
            format.setFontWeight(QFont::Normal);
            format.setForeground(textColor(0.85));
            break;
        case CMARK_NODE_STRONG:
            format.setFontWeight(QFont::DemiBold);
            format.setForeground(textColor());
            break;
        case CMARK_NODE_LINK: {
            format.setFontWeight(QFont::Medium);
            format.setForeground(accentColor());
            const QUrl url(QString::fromUtf8(cmark_node_get_url(node)), QUrl::StrictMode);
            if (url.isValid() && UrlOpener::isAllowed(url)) {
                format.setAnchor(true);
                format.setAnchorHref(url.toString(QUrl::FullyEncoded));
                format.setToolTip(url.toDisplayString());
            }
            break;
        }
        case CMARK_NODE_IMAGE:
            // Images are never fetched: the alternative text stands in for them.
            break;
        default:
            if (isType(node, "strikethrough")) {
                format.setFontWeight(QFont::Normal);
                format.setFontStrikeOut(true);
                format.setForeground(textColor(0.6));
            }
            break;
        }
        inlines(node, format);
    }

    QTextCursor m_cursor;
    PieceOptions m_piece;
    QTextCharFormat m_charFormat;
    BlockContext m_ctx;
    bool m_fresh = true;
    mutable QTextCharFormat m_running[2]; // running text outside and inside quotes
    QTextTableFormat m_codeTable;
    QTextCharFormat m_codeText;
    int m_quoteOpens = 0;  // the outermost quote level begun with no block yet, or 0
    int m_depth = 0;       // block containers entered
    int m_inlineDepth = 0; // inline marks entered
};

// Everything of a block's syntax tree that the builder reads, so two blocks with the same print
// build the same document content. Walks the tree without recursion.
void fingerprint(cmark_node *root, QByteArray &out)
{
    const auto num = [&out](qint64 v) { out += QByteArray::number(v); out += ','; };
    const auto text = [&out](const char *s) {
        const qsizetype n = s ? qsizetype(std::strlen(s)) : -1;
        out += QByteArray::number(n);
        out += ':';
        if (s)
            out.append(s, n);
    };
    const MarkdownParser::Walk it(cmark_iter_new(root));
    for (cmark_event_type ev; (ev = cmark_iter_next(it.get())) != CMARK_EVENT_DONE;) {
        cmark_node *node = cmark_iter_get_node(it.get());
        if (ev == CMARK_EVENT_EXIT) {
            out += ')';
            continue;
        }
        out += '(';
        num(cmark_node_get_type(node));
        text(cmark_node_get_type_string(node));
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_TEXT:
        case CMARK_NODE_CODE:
        case CMARK_NODE_CODE_BLOCK:
        case CMARK_NODE_HTML_BLOCK:
        case CMARK_NODE_HTML_INLINE:
            text(cmark_node_get_literal(node));
            break;
        case CMARK_NODE_HEADING:
            num(cmark_node_get_heading_level(node));
            break;
        case CMARK_NODE_LIST:
            num(cmark_node_get_list_type(node));
            num(cmark_node_get_list_start(node));
            break;
        case CMARK_NODE_LINK:
        case CMARK_NODE_IMAGE:
            text(cmark_node_get_url(node));
            break;
        default:
            if (isType(node, "tasklist")) {
                num(cmark_gfm_extensions_get_tasklist_item_checked(node) ? 1 : 0);
            } else if (isType(node, "table")) {
                const int columns = int(cmark_gfm_extensions_get_table_columns(node));
                num(columns);
                if (const uint8_t *align = cmark_gfm_extensions_get_table_alignments(node))
                    out.append(reinterpret_cast<const char *>(align), columns);
            } else if (isType(node, "table_row")) {
                num(cmark_gfm_extensions_get_table_row_is_header(node) ? 1 : 0);
            } else {
                text(cmark_node_get_literal(node));
            }
            break;
        }
        // A leaf has an enter event only.
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_TEXT:
        case CMARK_NODE_CODE:
        case CMARK_NODE_CODE_BLOCK:
        case CMARK_NODE_HTML_BLOCK:
        case CMARK_NODE_HTML_INLINE:
        case CMARK_NODE_THEMATIC_BREAK:
        case CMARK_NODE_SOFTBREAK:
        case CMARK_NODE_LINEBREAK:
            out += ')';
            break;
        default:
            break;
        }
    }
}

} // namespace

namespace {

// A reference definition anywhere changes links in blocks before it, so with one about the text is
// always parsed whole and the blocks are compared by their print.
bool mayDefineReferences(const QByteArray &utf8) { return utf8.contains("]:"); }

qsizetype firstDifference(const QByteArray &a, const QByteArray &b)
{
    const qsizetype n = std::min(a.size(), b.size());
    constexpr qsizetype step = 4096;
    qsizetype at = 0;
    while (at < n && std::memcmp(a.constData() + at, b.constData() + at, size_t(std::min(step, n - at))) == 0)
        at += step;
    at = std::min(at, n);
    while (at < n && a[at] == b[at])
        ++at;
    return at;
}

// The 1-based line that holds the byte at `at`.
int lineAt(const QByteArray &s, qsizetype at)
{
    int line = 1;
    for (qsizetype i = s.indexOf('\n'); i >= 0 && i < at; i = s.indexOf('\n', i + 1))
        ++line;
    return line;
}

qsizetype lineStart(const QByteArray &s, int line)
{
    qsizetype at = 0;
    for (int l = 1; l < line; ++l) {
        at = s.indexOf('\n', at);
        if (at < 0)
            return -1;
        ++at;
    }
    return at;
}

}

struct IncrementalBuilder::State {
    QTextDocument *document = nullptr;
    QByteArray source;                          // the text of the last build, UTF-8
    bool hasReferences = false;
    std::vector<int> startLines;                // the line each top-level block starts on
    std::vector<int> endLines;                  // and ends on
    std::vector<QByteArray> keys;               // each block's print, kept when references are about
    std::vector<Builder::Boundary> boundaries;  // before each block, and at the end
};

IncrementalBuilder::IncrementalBuilder() : m_state(std::make_unique<State>()) {}
IncrementalBuilder::~IncrementalBuilder() = default;

void IncrementalBuilder::reset()
{
    m_state = std::make_unique<State>();
}

int IncrementalBuilder::build(QTextDocument *document, const QString &markdown)
{
    State &st = *m_state;
    const QByteArray utf8 = TableGuard(markdown).text();
    const bool references = mayDefineReferences(utf8);
    const bool known = st.document == document && st.boundaries.size() == st.startLines.size() + 1;
    if (known && utf8 == st.source)
        return 0;

    // Where the text changed, the block that starts on the first changed line and the blocks after
    // it are parsed again; a block whose follower starts on an unchanged line was closed by that
    // line and reads the same. The parse starts on a line where only the document is open: the
    // block before it must end on an earlier line. (A table that takes the last line of a
    // paragraph as its header is reported from the paragraph's first line, and the paragraph
    // from line 0: such a pair is never cut apart.)
    size_t same = 0;
    int fromLine = 1;
    auto cutBefore = [&st](size_t i) {
        return st.startLines[i - 1] >= 1 && st.endLines[i - 1] >= st.startLines[i - 1]
            && st.startLines[i] > st.endLines[i - 1];
    };
    if (known && !references && !st.hasReferences && st.startLines.size() > 1) {
        const int changedLine = lineAt(utf8, firstDifference(st.source, utf8));
        for (size_t i = st.startLines.size() - 1; i >= 1; --i) {
            if (st.startLines[i] < changedLine && cutBefore(i)) {
                same = i;
                break;
            }
        }
        fromLine = same > 0 ? st.startLines[same] : 1;
    }

    const qsizetype from = same > 0 ? lineStart(utf8, fromLine) : 0;
    if (from < 0) {
        same = 0;
        fromLine = 1;
    }
    const MarkdownParser::Tree root = MarkdownParser::parse(same > 0 ? utf8.mid(from) : utf8);
    std::vector<cmark_node *> blocks;
    std::vector<int> startLines;
    std::vector<int> endLines;
    std::vector<QByteArray> keys;
    if (root) {
        for (cmark_node *c = cmark_node_first_child(root.get()); c; c = cmark_node_next(c)) {
            blocks.push_back(c);
            // Line 0 (no line known) stays 0 whatever line the parse started on.
            const int startLine = cmark_node_get_start_line(c);
            const int endLine = cmark_node_get_end_line(c);
            startLines.push_back(startLine > 0 ? startLine + fromLine - 1 : 0);
            endLines.push_back(endLine > 0 ? endLine + fromLine - 1 : 0);
            if (references) {
                QByteArray key;
                fingerprint(c, key);
                keys.push_back(std::move(key));
            }
        }
    }
    if (references && known && st.hasReferences && st.keys.size() == st.startLines.size()) {
        // The whole text was parsed: the blocks that print the same as last time stay.
        while (same < keys.size() && same < st.keys.size() && keys[same] == st.keys[same])
            ++same;
        if (same == keys.size() && same == st.keys.size()) {
            st.source = utf8;
            st.startLines = startLines;
            st.endLines = endLines;
            return 0;
        }
        blocks.erase(blocks.begin(), blocks.begin() + qsizetype(same));
        startLines.erase(startLines.begin(), startLines.begin() + qsizetype(same));
        endLines.erase(endLines.begin(), endLines.begin() + qsizetype(same));
        keys.erase(keys.begin(), keys.begin() + qsizetype(same));
    }

    document->setUndoRedoEnabled(false);
    if (same == 0)
        document->clear();
    const EditBlock edits(document);
    Builder builder(document);
    if (same == 0) {
        document->setDocumentMargin(0);
        document->setDefaultFont(bodyFont());
        st = State();
        st.document = document;
        builder.begin();
        st.boundaries.push_back(builder.boundary());
    } else {
        const Builder::Boundary at = st.boundaries[same];
        QTextCursor cut(document);
        cut.setPosition(at.position);
        cut.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cut.removeSelectedText();
        builder.resume(at);
        st.startLines.resize(same);
        st.endLines.resize(same);
        st.keys.resize(std::min(st.keys.size(), same));
        st.boundaries.resize(same + 1);
    }
    for (size_t i = 0; i < blocks.size(); ++i) {
        builder.topLevelBlock(blocks[i]);
        st.startLines.push_back(startLines[i]);
        st.endLines.push_back(endLines[i]);
        if (references)
            st.keys.push_back(std::move(keys[i]));
        st.boundaries.push_back(builder.boundary());
    }
    st.source = utf8;
    st.hasReferences = references;
    if (!references)
        st.keys.clear();
    return int(blocks.size());
}

namespace {

void describePieces(cmark_node *node, const TableGuard &guarded, BlockLines &out)
{
    if (cmark_node_get_type(node) == CMARK_NODE_CODE_BLOCK) {
        int length = 0;
        int offset = 0;
        char character = 0;
        // Only a fence at the line's start keeps every line of the block as written.
        if (cmark_node_get_fenced(node, &length, &offset, &character) && offset == 0)
            out.kind = guarded.opensFence(cmark_node_get_start_line(node)) ? BlockLines::Kind::TableAsText
                                                                           : BlockLines::Kind::FencedCode;
    } else if (isType(node, "table")) {
        out.kind = BlockLines::Kind::Table;
        out.columns = int(cmark_gfm_extensions_get_table_columns(node));
    } else if (cmark_node_get_type(node) == CMARK_NODE_LIST) {
        out.kind = BlockLines::Kind::List;
        if (cmark_node_get_list_type(node) == CMARK_ORDERED_LIST)
            out.listStart = cmark_node_get_list_start(node);
        for (cmark_node *item = cmark_node_first_child(node); item; item = cmark_node_next(item))
            out.itemLines.push_back(guarded.originalLine(cmark_node_get_start_line(item)));
    }
}

}

std::vector<BlockLines> topLevelBlocks(const QString &markdown, qint64 cellBudget, std::vector<TableCells> *tables)
{
    // The tables past the budget are parsed as the text they are shown as: the parser fills a
    // table's rows out to its width. Their fences stand for the table's own lines.
    const TableGuard guarded(markdown, cellBudget);
    if (tables)
        *tables = guarded.tables();
    std::vector<BlockLines> out;
    const MarkdownParser::Tree root = MarkdownParser::parse(guarded.text());
    if (!root)
        return out;
    for (cmark_node *c = cmark_node_first_child(root.get()); c; c = cmark_node_next(c)) {
        out.push_back({guarded.originalLine(cmark_node_get_start_line(c)), guarded.originalLine(cmark_node_get_end_line(c))});
        describePieces(c, guarded, out.back());
    }
    return out;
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
    const EditBlock edits(document);
    document->setDocumentMargin(0);
    document->setDefaultFont(bodyFont());
    const MarkdownParser::Tree root = MarkdownParser::parse(TableGuard(markdown, cellBudget).text());
    if (!root)
        return;
    Builder(document, piece).document(root.get());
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
    const EditBlock edits(document);
    document->setDocumentMargin(0);
    document->setDefaultFont(bodyFont());
    const MarkdownParser::Tree root = MarkdownParser::parse(text);
    if (!root)
        return;
    Builder(document, piece).document(root.get(), firstLine, lastLine);
}

void build(QTextDocument *document, const QString &markdown, qint64 cellBudget)
{
    buildWhole(document, markdown, cellBudget, {});
}

} // namespace MarkdownDocument