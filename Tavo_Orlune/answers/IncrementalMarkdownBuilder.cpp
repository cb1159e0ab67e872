#include "answers/IncrementalMarkdownBuilder.h"

#include "answers/MarkdownBuilder.h"
#include "answers/MarkdownParser.h"
#include "answers/MarkdownStyle.h"
#include "answers/TableGuard.h"

#include <QTextDocument>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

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
            if (MarkdownParser::isType(node, "tasklist")) {
                num(cmark_gfm_extensions_get_tasklist_item_checked(node) ? 1 : 0);
            } else if (MarkdownParser::isType(node, "table")) {
                const int columns = int(cmark_gfm_extensions_get_table_columns(node));
                num(columns);
                if (const uint8_t *align = cmark_gfm_extensions_get_table_alignments(node))
                    out.append(reinterpret_cast<const char *>(align), columns);
            } else if (MarkdownParser::isType(node, "table_row")) {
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

struct IncrementalMarkdownBuilder::State {
    QTextDocument *document = nullptr;
    QByteArray source;                          // the text of the last build, UTF-8
    bool hasReferences = false;
    std::vector<int> startLines;                // the line each top-level block starts on
    std::vector<int> endLines;                  // and ends on
    std::vector<QByteArray> keys;               // each block's print, kept when references are about
    std::vector<MarkdownBuilder::Boundary> boundaries;  // before each block, and at the end
};

IncrementalMarkdownBuilder::IncrementalMarkdownBuilder() : m_state(std::make_unique<State>()) {}
IncrementalMarkdownBuilder::~IncrementalMarkdownBuilder() = default;

void IncrementalMarkdownBuilder::reset()
{
    m_state = std::make_unique<State>();
}

int IncrementalMarkdownBuilder::build(QTextDocument *document, const QString &markdown)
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
    const QByteArray parsed = same > 0 ? utf8.mid(from) : utf8;
    const MarkdownParser::Tree root = MarkdownParser::parse(parsed);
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
    const MarkdownBuilder::EditBlock edits(document);
    MarkdownBuilder builder(document);
    builder.setSource(&parsed);
    if (same == 0) {
        document->setDocumentMargin(0);
        document->setDefaultFont(MarkdownStyle::bodyFont());
        st = State();
        st.document = document;
        builder.begin();
        st.boundaries.push_back(builder.boundary());
    } else {
        const MarkdownBuilder::Boundary at = st.boundaries[same];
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
