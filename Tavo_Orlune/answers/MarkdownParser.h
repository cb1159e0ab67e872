#pragma once
#include <QByteArray>
#include <QString>
#include <memory>

struct cmark_node;
struct cmark_iter;

// The Markdown parser as every part of the answer's text reads it: GitHub-flavoured (tables,
// strikethrough, autolinks, task lists, the tag filter), with its syntax tree owned here.
namespace MarkdownParser {

struct NodeDeleter {
    void operator()(cmark_node *node) const;
};
struct IterDeleter {
    void operator()(cmark_iter *iter) const;
};
using Tree = std::unique_ptr<cmark_node, NodeDeleter>;
// A walk over a tree (cmark_iter_new), ended with it.
using Walk = std::unique_ptr<cmark_iter, IterDeleter>;

// Parses UTF-8 text whose lines end at line feeds; null only when the parser fails.
Tree parse(const QByteArray &utf8);
// Parses for the blocks alone: where each block starts and ends, of what kind, a list's items,
// a fence's marks and a table's rows and columns read as parse() reads them; the text inside the
// blocks does not (its emphasis, code spans and links are read as plain letters, which costs a
// fifth of a whole parse on ordinary prose).
Tree parseBlocks(const QByteArray &utf8);
// The text parseBlocks hands the parser (the text itself when a line may open an HTML block).
QByteArray blocksText(const QByteArray &utf8);
// Whether the node is of the named type (the extensions' nodes have names only).
bool isType(cmark_node *node, const char *name);
// The node's literal text, or an empty string.
QString literal(cmark_node *node);

}
