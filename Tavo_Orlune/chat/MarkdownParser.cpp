/*
 * Parses UTF-8 Markdown with cmark-gfm and reads its nodes. parse makes a parser that validates
 * UTF-8, attaches the GFM extensions it can find by name, feeds the whole text at once and wraps
 * the root node in a Tree. isType and literal read a node's type name and its text.
 */
#include "chat/MarkdownParser.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>
#include <cmark-gfm-extension_api.h>

#include <cstring>

namespace MarkdownParser {

namespace {

struct ParserDeleter {
    void operator()(cmark_parser *p) const { cmark_parser_free(p); }
};

}

void NodeDeleter::operator()(cmark_node *node) const { cmark_node_free(node); }
void IterDeleter::operator()(cmark_iter *iter) const { cmark_iter_free(iter); }

Tree parse(const QByteArray &utf8)
{
    // Registration must come before the name lookups below, or no extension is found.
    cmark_gfm_core_extensions_ensure_registered();
    std::unique_ptr<cmark_parser, ParserDeleter> parser(
        cmark_parser_new(CMARK_OPT_DEFAULT | CMARK_OPT_VALIDATE_UTF8));
    for (const char *name : {"table", "strikethrough", "autolink", "tagfilter", "tasklist"}) {
        // An extension not found by name is skipped, and parsing goes on without it.
        if (cmark_syntax_extension *ext = cmark_find_syntax_extension(name))
            cmark_parser_attach_syntax_extension(parser.get(), ext);
    }
    cmark_parser_feed(parser.get(), utf8.constData(), size_t(utf8.size()));
    // The parser is freed on return; the tree it produced outlives it.
    return Tree(cmark_parser_finish(parser.get()));
}

bool isType(cmark_node *node, const char *name)
{
    const char *t = cmark_node_get_type_string(node);
    // A null type string reads as no match instead of reaching strcmp.
    return t && std::strcmp(t, name) == 0;
}

QString literal(cmark_node *node)
{
    const char *s = cmark_node_get_literal(node);
    // A node with no literal gives a null QString.
    return s ? QString::fromUtf8(s) : QString();
}

}
