#include "answers/MarkdownParser.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>
#include <cmark-gfm-extension_api.h>

#include <cstring>

namespace MarkdownParser {

namespace {

struct ParserDeleter {
    void operator()(cmark_parser *p) const { cmark_parser_free(p); }
};

// What a line starts with that may open or close a block: indentation, quote and list markers,
// fences, headings, rules, setext lines and table delimiter rows (whose cells the table
// extension trims of form feeds and vertical tabs too).
bool opensBlocks(char c)
{
    switch (c) {
    case ' ': case '\t': case '\f': case '\v': case '>': case '-': case '+': case '*': case '_': case '=': case '#':
    case '.': case ')': case '|': case ':': case '`': case '~':
        return true;
    default:
        return c >= '0' && c <= '9';
    }
}

// What only the inline parse reads once a line's block marks are past: emphasis, code spans,
// strikethrough, links and images, entities, autolinks. Pipes and backslashes (table cells) are
// not among them.
bool inlineOnly(char c)
{
    switch (c) {
    case '*': case '_': case '`': case '~': case '[': case ']': case '(': case ')':
    case '!': case '&': case '<': case ':': case '@':
        return true;
    default:
        return false;
    }
}

}

QByteArray blocksText(const QByteArray &utf8)
{
    QByteArray out = utf8;
    char *d = out.data();
    const qsizetype n = out.size();
    // A paragraph that starts with "[" may be link reference definitions, which the block parse
    // reads (their titles may run over lines): it stays as written up to a blank line.
    bool asWritten = false;
    for (qsizetype i = 0; i < n;) {
        qsizetype end = i;
        while (end < n && d[end] != '\n' && d[end] != '\r')
            ++end;
        qsizetype lead = i;
        bool fence = false;
        while (lead < end && opensBlocks(d[lead])) {
            fence = fence || d[lead] == '`' || d[lead] == '~';
            ++lead;
        }
        bool blank = true;
        for (qsizetype k = i; k < end && blank; ++k)
            blank = d[k] == ' ' || d[k] == '\t';
        if (blank) {
            asWritten = false;
        } else if (lead < end && d[lead] == '<') {
            // An HTML block ends where its own rules say, on marks anywhere in its lines.
            return utf8;
        } else if (lead < end && d[lead] == '[') {
            asWritten = true;
        }
        // A fence line keeps its info string: a backtick in it makes the line no fence.
        if (!asWritten && !fence) {
            for (qsizetype k = lead; k < end; ++k)
                if (inlineOnly(d[k]))
                    d[k] = 'x';
        }
        i = end < n && d[end] == '\r' && end + 1 < n && d[end + 1] == '\n' ? end + 2 : end + 1;
    }
    return out;
}

Tree parseBlocks(const QByteArray &utf8) { return parse(blocksText(utf8)); }

void NodeDeleter::operator()(cmark_node *node) const { cmark_node_free(node); }
void IterDeleter::operator()(cmark_iter *iter) const { cmark_iter_free(iter); }

Tree parse(const QByteArray &utf8)
{
    cmark_gfm_core_extensions_ensure_registered();
    std::unique_ptr<cmark_parser, ParserDeleter> parser(
        cmark_parser_new(CMARK_OPT_DEFAULT | CMARK_OPT_VALIDATE_UTF8));
    for (const char *name : {"table", "strikethrough", "autolink", "tagfilter", "tasklist"}) {
        if (cmark_syntax_extension *ext = cmark_find_syntax_extension(name))
            cmark_parser_attach_syntax_extension(parser.get(), ext);
    }
    cmark_parser_feed(parser.get(), utf8.constData(), size_t(utf8.size()));
    return Tree(cmark_parser_finish(parser.get()));
}

bool isType(cmark_node *node, const char *name)
{
    const char *t = cmark_node_get_type_string(node);
    return t && std::strcmp(t, name) == 0;
}

QString literal(cmark_node *node)
{
    const char *s = cmark_node_get_literal(node);
    return s ? QString::fromUtf8(s) : QString();
}

}
