#include "answers/MarkdownBuilder.h"

#include "Platform/UrlOpener.h"
#include "answers/MarkdownParser.h"
#include "answers/MarkdownStyle.h"
#include "answers/QuoteBars.h"
#include "answers/RunBreaks.h"
#include "answers/TableGuard.h"

#include <QFontMetricsF>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>
#include <QUrl>

#include <cstring>
#include <string_view>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

using namespace MarkdownStyle;
using MarkdownParser::isType;
using MarkdownParser::literal;

namespace {

// Nesting deeper than this (quotes, lists, emphasis) is drawn flat, its text kept: the builder
// never follows an answer's nesting further down the stack.
constexpr int kMaxDepth = 32;

// A table's rows as text lines, cells between bars (the filled-out empty cells at a row's end
// left out).
QString tableText(cmark_node *table)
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

// An address written out as its link (its one text is its address) too long to be one.
bool longAddress(cmark_node *node)
{
    if (cmark_node_get_type(node) != CMARK_NODE_LINK)
        return false;
    cmark_node *text = cmark_node_first_child(node);
    if (!text || cmark_node_next(text) || cmark_node_get_type(text) != CMARK_NODE_TEXT)
        return false;
    const char *literal = cmark_node_get_literal(text);
    const char *url = cmark_node_get_url(node);
    if (!literal || !url || std::strlen(literal) <= size_t(MarkdownBuilder::LongAddress))
        return false;
    const std::string_view address(url);
    for (const std::string_view scheme : {"", "http://", "mailto:"})
        if (address.size() == scheme.size() + std::strlen(literal) && address.substr(0, scheme.size()) == scheme
            && address.substr(scheme.size()) == literal)
            return true;
    return false;
}

}

// The top-level blocks that start on the lines [firstLine, lastLine] (all by default).
void MarkdownBuilder::document(cmark_node *root, int firstLine, int lastLine)
{
    begin();
    enterPieceLists();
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

// A piece of a block in a list item is built where the block is in the whole list: in the item,
// its marker already shown, at the lists' depth. A piece of a quote's paragraph is built in the
// quote.
void MarkdownBuilder::enterPieceLists()
{
    // A paragraph of a quote goes on in the quote, which it does not open.
    if (m_piece.quoteDepth > 0) {
        m_ctx.inQuote = true;
        m_ctx.quoteBars = QList<int>(std::min(m_piece.quoteDepth, QuoteBars::Limit), 0);
    }
    if (m_piece.listDepth <= 0)
        return;
    m_depth = m_piece.listDepth;
    m_ctx.inListItem = true;
    m_ctx.listDepth = m_piece.listDepth;
    m_ctx.itemStarted = true;
}

void MarkdownBuilder::begin()
{
    m_cursor.setBlockFormat(QTextBlockFormat());
    m_cursor.setBlockCharFormat(runningFormat());
    m_fresh = true;
}

MarkdownBuilder::Boundary MarkdownBuilder::boundary() const
{
    return {m_cursor.position(), m_fresh, m_charFormat, m_cursor.blockFormat(), m_cursor.blockCharFormat()};
}

// Carries on from a boundary taken earlier on the same document, whose content after it has
// been removed.
void MarkdownBuilder::resume(const Boundary &b)
{
    m_cursor.setPosition(b.position);
    m_cursor.setBlockFormat(b.blockFormat);
    m_cursor.setBlockCharFormat(b.blockCharFormat);
    m_fresh = b.fresh;
    m_charFormat = b.charFormat;
    m_ctx = BlockContext();
}

// A piece of a long table after its first draws its rows only: the header row is the first
// piece's. Pieces meet without a margin between them.
cmark_node *MarkdownBuilder::pieceRows(cmark_node *table) const
{
    cmark_node *first = cmark_node_first_child(table);
    return continuesAbove() && first && cmark_node_next(first) ? cmark_node_next(first) : first;
}

void MarkdownBuilder::pieceTableFormat(QTextTableFormat &format) const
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
void MarkdownBuilder::pieceNumbering(int &start, bool &writeNumbers) const
{
    if (m_depth != 0 || m_piece.firstNumber < 0)
        return;
    start = m_piece.firstNumber;
    writeNumbers = true;
}

qsizetype MarkdownBuilder::autolinkEnd(QStringView text, qsizetype at, qsizetype end)
{
    qsizetype opening = 0;
    qsizetype closing = 0;
    for (qsizetype i = at; i < end; ++i) {
        opening += text[i] == QLatin1Char('(') ? 1 : 0;
        closing += text[i] == QLatin1Char(')') ? 1 : 0;
    }
    const auto asciiLetter = [](QChar c) {
        return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
    };
    while (end > at) {
        const QChar c = text[end - 1];
        if (c == QLatin1Char(')')) {
            // A ")" it holds no "(" for is not its.
            if (closing <= opening)
                break;
            --closing;
            --end;
        } else if (QStringView(u"?!.,:*_~'\"").contains(c)) {
            --end;
        } else if (c == QLatin1Char(';')) {
            // An entity's name with its ";", or the ";" alone.
            qsizetype k = end - 2;
            while (k > at && asciiLetter(text[k]))
                --k;
            end = k < end - 2 && text[k] == QLatin1Char('&') ? k : end - 1;
        } else {
            break;
        }
    }
    return end;
}

qsizetype MarkdownBuilder::listLength(QStringView text)
{
    qsizetype length = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\\')
            continue;
        if (c < 0x80) {
            length += 1;
        } else if (c < 0x800) {
            length += 2;
        } else if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            length += 4;
            ++i;
        } else {
            length += 3; // a lone surrogate is written as the replacement character
        }
    }
    return length;
}

// The length of a list's text from its first line to its last item's (listLength).
qsizetype MarkdownBuilder::listLengthBeforeLast(cmark_node *list)
{
    cmark_node *last = cmark_node_last_child(list);
    const int from = cmark_node_get_start_line(list);
    const int to = last ? cmark_node_get_start_line(last) : from;
    if (!m_source || from < 1 || to <= from)
        return 0;
    if (m_sourceLines.empty()) {
        m_sourceLines.push_back(0);
        for (qsizetype i = m_source->indexOf('\n'); i >= 0; i = m_source->indexOf('\n', i + 1))
            m_sourceLines.push_back(i + 1);
    }
    if (size_t(to) > m_sourceLines.size())
        return 0;
    const qsizetype start = m_sourceLines[size_t(from) - 1];
    return listLength(QString::fromUtf8(m_source->constData() + start, m_sourceLines[size_t(to) - 1] - start));
}

// Made once per build: answers have thousands of blocks.
const QTextCharFormat &MarkdownBuilder::runningFormat() const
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
void MarkdownBuilder::startBlock(QTextBlockFormat bf, const QTextCharFormat &cf)
{
    inContainers(bf);
    if (m_fresh) {
        m_cursor.setBlockFormat(bf);
        m_cursor.setBlockCharFormat(cf);
    } else {
        m_cursor.insertBlock(bf, cf);
    }
    m_fresh = false;
    m_charFormat = cf;
}

// A block or frame inside quotes: indented past their bars, which it carries for the painter. A
// frame (a table, a code block) takes no indent from the blocks around it: in a list item it is
// given the item's, so that it starts where the item's text does.
void MarkdownBuilder::inContainers(QTextFormat &format)
{
    if (format.isFrameFormat() && m_ctx.listDepth > 0) {
        QTextFrameFormat ff = format.toFrameFormat();
        ff.setLeftMargin(ff.leftMargin() + m_ctx.listDepth * m_cursor.document()->indentWidth());
        format = ff;
    }
    if (m_ctx.quoteBars.isEmpty())
        return;
    const qreal indent = qreal(m_ctx.quoteBars.size()) * QuoteBars::Indent;
    if (format.isFrameFormat()) {
        QTextFrameFormat ff = format.toFrameFormat();
        ff.setLeftMargin(ff.leftMargin() + indent);
        format = ff;
    } else {
        QTextBlockFormat bf = format.toBlockFormat();
        bf.setLeftMargin(bf.leftMargin() + indent);
        format = bf;
    }
    format.setProperty(QuoteBars::BlockQuoteProperty, QVariant::fromValue(m_ctx.quoteBars));
    if (m_quoteOpens > 0) {
        format.setProperty(QuoteBars::QuoteOpensProperty, m_quoteOpens);
        m_quoteOpens = 0;
    }
}

void MarkdownBuilder::attachToList(QTextBlockFormat &bf)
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
void MarkdownBuilder::joinList()
{
    if (!m_ctx.inListItem || m_ctx.itemStarted)
        return;
    if (m_ctx.writtenNumber >= 0) {
        const QString number = QStringLiteral("%1. ").arg(m_ctx.writtenNumber);
        QTextBlockFormat bf = m_cursor.blockFormat();
        bf.setIndent(m_ctx.listDepth);
        bf.setTextIndent(-QFontMetricsF(m_charFormat.font()).horizontalAdvance(number));
        m_cursor.setBlockFormat(bf);
        m_cursor.insertText(number, m_charFormat);
    } else if (*m_ctx.listSlot && *m_ctx.listItems < ListRun) {
        (*m_ctx.listSlot)->add(m_cursor.block());
        ++*m_ctx.listItems;
    } else {
        *m_ctx.listSlot = m_cursor.createList(m_ctx.listFormat);
        *m_ctx.listItems = 1;
    }
    m_ctx.itemStarted = true;
}

void MarkdownBuilder::blockChildren(cmark_node *node)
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
void MarkdownBuilder::flatBlocks(cmark_node *node)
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

void MarkdownBuilder::flatBlock(const QTextCharFormat &cf)
{
    QTextBlockFormat bf;
    bf.setBottomMargin(8);
    attachToList(bf);
    startBlock(bf, cf);
    joinList();
}

void MarkdownBuilder::block(cmark_node *node)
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

void MarkdownBuilder::paragraph(cmark_node *node)
{
    QTextBlockFormat bf;
    QTextCharFormat cf = runningFormat();
    if (m_ctx.inListItem) {
        // A later piece of the paragraph goes on with its line, no margin between them.
        bf.setTopMargin(continuesAbove() ? 0 : 2);
        bf.setBottomMargin(continuesBelow() ? 0 : 2);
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

void MarkdownBuilder::heading(cmark_node *node)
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

// A one-cell table gives the code block its own padding on each side; the views paint its fill
// and hairline (CodeFrames), so the pieces of a long block draw one frame. Its lines never wrap:
// the table is as wide as its longest line, and the view scrolls a wider one sideways.
void MarkdownBuilder::codeBlock(QString code)
{
    if (code.endsWith(QLatin1Char('\n')))
        code.chop(1);
    QTextBlockFormat bf;
    attachToList(bf);
    startBlock(bf, m_charFormat);
    joinList();

    // The formats are made once per build: an answer may hold thousands of code blocks.
    if (!m_codeTable.hasProperty(CodeBlockProperty)) {
        m_codeTable.setBorder(0);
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
    if (above || below)
        tableFormat.setProperty(CodePieceProperty, (above ? CodeContinuesAbove : 0) | (below ? CodeContinuesBelow : 0));
    inContainers(tableFormat);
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

void MarkdownBuilder::leaveTable(QTextTable *t)
{
    m_cursor = t->lastCursorPosition();
    m_cursor.movePosition(QTextCursor::NextBlock);
    m_cursor.setBlockFormat(QTextBlockFormat());
    m_fresh = true;
}

// A quote indents its blocks and marks them with its bar; the views paint the bars
// (paintQuoteBars). Nested tables would be cheaper to draw but each level of them doubles the
// layout's time, so a quote is never a frame of its own.
void MarkdownBuilder::blockQuote(cmark_node *node)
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

void MarkdownBuilder::list(cmark_node *node)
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
    bool writeNumbers = cmark_node_get_list_type(node) == CMARK_ORDERED_LIST
        && writesNumbers(start, items, start == 1 && items <= ListRun ? listLengthBeforeLast(node) : 0);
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

void MarkdownBuilder::thematicBreak()
{
    QTextBlockFormat bf;
    bf.setTopMargin(12);
    bf.setBottomMargin(12);
    bf.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth,
                   QTextLength(QTextLength::PercentageLength, 100));
    bf.setForeground(hairlineColor(0.3));
    startBlock(bf, runningFormat());
}

void MarkdownBuilder::table(cmark_node *node)
{
    const int columns = cmark_gfm_extensions_get_table_columns(node);
    int rows = 0;
    cmark_node *firstRow = pieceRows(node);
    for (cmark_node *r = firstRow; r; r = cmark_node_next(r))
        ++rows;
    if (columns <= 0 || rows <= 0)
        return;
    if (TableGuard::tableCost(rows, columns) > TableGuard::CellBudget) {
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
    inContainers(tf);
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

// Inline content, each run in the format of its enclosing marks.
void MarkdownBuilder::inlines(cmark_node *node, const QTextCharFormat &format)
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
void MarkdownBuilder::flatInlines(cmark_node *node, const QTextCharFormat &format)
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
bool MarkdownBuilder::insertPlainInline(cmark_node *n, const QTextCharFormat &format)
{
    switch (cmark_node_get_type(n)) {
    case CMARK_NODE_TEXT:
        RunBreaks::insert(m_cursor, literal(n), format);
        return true;
    case CMARK_NODE_CODE:
        RunBreaks::insert(m_cursor, literal(n), format);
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

void MarkdownBuilder::inlineNode(cmark_node *node, QTextCharFormat format)
{
    switch (cmark_node_get_type(node)) {
    case CMARK_NODE_TEXT:
        RunBreaks::insert(m_cursor, literal(node), format);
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
        RunBreaks::insert(m_cursor, literal(node), f);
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
        if (longAddress(node))
            break; // drawn as the text around it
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
