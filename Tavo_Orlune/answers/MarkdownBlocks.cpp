#include "answers/MarkdownBlocks.h"

#include "answers/MarkdownParser.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <algorithm>

namespace MarkdownBlocks {

namespace {

// What a block that may be built in pieces is, with a table's columns; Other for any other block.
BlockLines::Kind pieceKind(cmark_node *node, const TableGuard &guarded, bool fromGuard, int startLine, int endLine, int &columns)
{
    if (cmark_node_get_type(node) == CMARK_NODE_CODE_BLOCK) {
        int length = 0;
        int offset = 0;
        char character = 0;
        if (!cmark_node_get_fenced(node, &length, &offset, &character))
            return BlockLines::Kind::IndentedCode;
        return guarded.opensFence(cmark_node_get_start_line(node)) ? BlockLines::Kind::TableAsText : BlockLines::Kind::FencedCode;
    }
    if (!MarkdownParser::isType(node, "table"))
        return BlockLines::Kind::Other;
    columns = int(cmark_gfm_extensions_get_table_columns(node));
    if (fromGuard) {
        // The guard's parse has the table in one column; its delimiter row has its columns.
        const auto &tables = guarded.tables();
        const auto t = std::upper_bound(tables.cbegin(), tables.cend(), startLine,
                                        [](int line, const TableGuard::Table &t) { return line < t.delimiterLine; });
        columns = t == tables.cend() || t->delimiterLine > endLine ? 0 : t->columns;
    }
    return BlockLines::Kind::Table;
}

// Whether a block of an item before `child` draws the item's marker: its first, when it is text
// or code (the builder draws the marker with the item's first block that draws any, which need
// not be its first: a list, raw HTML or an empty quote draws none of its own).
bool markerDrawnBefore(cmark_node *child)
{
    cmark_node *first = cmark_node_first_child(cmark_node_parent(child));
    const cmark_node_type type = first ? cmark_node_get_type(first) : CMARK_NODE_NONE;
    return first != child && (type == CMARK_NODE_PARAGRAPH || type == CMARK_NODE_HEADING || type == CMARK_NODE_CODE_BLOCK);
}

void describePieces(cmark_node *node, const TableGuard &guarded, bool fromGuard, BlockLines &out)
{
    out.kind = pieceKind(node, guarded, fromGuard, out.startLine, out.endLine, out.columns);
    if (cmark_node_get_type(node) == CMARK_NODE_PARAGRAPH)
        out.kind = BlockLines::Kind::Paragraph;
    if (cmark_node_get_type(node) == CMARK_NODE_BLOCK_QUOTE) {
        out.kind = BlockLines::Kind::Quote;
        // Its last table or fenced code block, else the paragraph it ends with.
        for (cmark_node *c = cmark_node_last_child(node); c; c = cmark_node_previous(c)) {
            BlockLines::Nested &n = out.nested;
            n.startLine = guarded.originalLine(cmark_node_get_start_line(c));
            n.endLine = guarded.originalLine(cmark_node_get_end_line(c));
            n.kind = cmark_node_get_type(c) == CMARK_NODE_PARAGRAPH && !cmark_node_next(c)
                ? BlockLines::Kind::Paragraph
                : pieceKind(c, guarded, fromGuard, n.startLine, n.endLine, n.columns);
            if (n.kind == BlockLines::Kind::FencedCode || n.kind == BlockLines::Kind::Table)
                return;
        }
        if (cmark_node *last = cmark_node_last_child(node); last && cmark_node_get_type(last) == CMARK_NODE_PARAGRAPH) {
            out.nested = {BlockLines::Kind::Paragraph, guarded.originalLine(cmark_node_get_start_line(last)),
                          guarded.originalLine(cmark_node_get_end_line(last))};
        } else {
            out.nested = {};
        }
        return;
    }
    if (cmark_node_get_type(node) != CMARK_NODE_LIST)
        return;
    out.kind = BlockLines::Kind::List;
    if (cmark_node_get_list_type(node) == CMARK_ORDERED_LIST)
        out.listStart = cmark_node_get_list_start(node);
    // A block of an item when it is a code block or a table (else kind Other); `openWithText`:
    // every item around it draws its marker before the list it ends with.
    const auto itemBlock = [&](cmark_node *item, cmark_node *c, int depth, bool openWithText) {
        BlockLines::Nested n;
        n.startLine = guarded.originalLine(cmark_node_get_start_line(c));
        n.endLine = guarded.originalLine(cmark_node_get_end_line(c));
        n.kind = pieceKind(c, guarded, fromGuard, n.startLine, n.endLine, n.columns);
        if (n.kind == BlockLines::Kind::Other || n.kind == BlockLines::Kind::TableAsText)
            return BlockLines::Nested();
        n.depth = depth;
        n.itemLine = guarded.originalLine(cmark_node_get_start_line(item));
        n.markerColumn = cmark_node_get_start_column(item);
        n.itemsOpenWithText = openWithText;
        return n;
    };
    // An item's last code block or table.
    const auto lastBlock = [&](cmark_node *item, int depth, bool openWithText) {
        for (cmark_node *c = cmark_node_last_child(item); c; c = cmark_node_previous(c))
            if (const BlockLines::Nested n = itemBlock(item, c, depth, openWithText); n.kind != BlockLines::Kind::Other)
                return n;
        return BlockLines::Nested();
    };
    for (cmark_node *item = cmark_node_first_child(node); item; item = cmark_node_next(item)) {
        out.itemLines.push_back(guarded.originalLine(cmark_node_get_start_line(item)));
        for (cmark_node *c = cmark_node_first_child(item); c; c = cmark_node_next(c))
            if (const BlockLines::Nested n = itemBlock(item, c, 1, true); n.kind != BlockLines::Kind::Other)
                out.itemBlocks.push_back(n);
    }
    // The last code block or table of the list's last item, or of the last item of the list that
    // item ends with, and so on: the innermost one.
    int depth = 1;
    BlockLines::Nested paragraph; // the paragraph the innermost item ends with
    bool openWithText = true;     // the items so far start with a block of their own
    for (cmark_node *list = node; list; ++depth) {
        cmark_node *item = cmark_node_last_child(list);
        if (!item)
            break;
        paragraph = {};
        if (cmark_node *last = cmark_node_last_child(item); last && cmark_node_get_type(last) == CMARK_NODE_PARAGRAPH) {
            paragraph.kind = BlockLines::Kind::Paragraph;
            paragraph.startLine = guarded.originalLine(cmark_node_get_start_line(last));
            paragraph.endLine = guarded.originalLine(cmark_node_get_end_line(last));
            paragraph.depth = depth;
            paragraph.itemLine = guarded.originalLine(cmark_node_get_start_line(item));
            paragraph.markerColumn = cmark_node_get_start_column(item);
            paragraph.itemsOpenWithText = openWithText;
            paragraph.opensItem = !markerDrawnBefore(last);
        }
        if (const BlockLines::Nested n = lastBlock(item, depth, openWithText); n.kind != BlockLines::Kind::Other)
            out.nested = n;
        cmark_node *last = cmark_node_last_child(item);
        openWithText = openWithText && last && markerDrawnBefore(last);
        list = last && cmark_node_get_type(last) == CMARK_NODE_LIST ? last : nullptr;
    }
    if (out.nested.kind == BlockLines::Kind::Other)
        out.nested = paragraph;
}

}

std::vector<BlockLines> topLevelBlocks(const QString &markdown, const TableGuard::Budget &cellBudget, std::vector<TableGuard::Table> *tables,
                                       bool ownParse, TableGuard::Left *left)
{
    // The tables past their budget are parsed as the text they are shown as: the parser fills a
    // table's rows out to its width. Their fences stand for the table's own lines.
    const TableGuard guarded(markdown, cellBudget, ownParse ? TableGuard::Parse::Drop : TableGuard::Parse::Keep);
    if (tables)
        *tables = guarded.tables();
    if (left)
        *left = guarded.left();
    std::vector<BlockLines> out;
    const bool fromGuard = !ownParse && guarded.blocks();
    MarkdownParser::Tree parsed;
    if (!fromGuard)
        parsed = MarkdownParser::parseBlocks(guarded.text());
    cmark_node *root = fromGuard ? guarded.blocks() : parsed.get();
    if (!root)
        return out;
    for (cmark_node *c = cmark_node_first_child(root); c; c = cmark_node_next(c)) {
        out.push_back({guarded.originalLine(cmark_node_get_start_line(c)), guarded.originalLine(cmark_node_get_end_line(c))});
        describePieces(c, guarded, fromGuard, out.back());
    }
    return out;
}

}
