#pragma once
#include <QList>
#include <QStringView>
#include <QTextCursor>
#include <QTextFormat>
#include <limits>
#include <vector>

class QTextDocument;
class QTextList;
class QTextTable;
struct cmark_node;

// Writes the parser's syntax tree of an answer's Markdown into a QTextDocument with the chat's
// own text and block styles (MarkdownStyle), block by block from the cursor on. The document never
// holds raw HTML and never refers to an image by address, so showing it fetches nothing; links keep
// their address only for http, https and mailto. Nesting deeper than a bound is drawn flat, its
// text kept; quotes are indentation whose bars the views paint (QuoteBars).
class MarkdownBuilder {
public:
    // The property set on the table cell that frames a code block, so a view can find it.
    static constexpr int CodeBlockProperty = 0x100100;
    // On a code block's table that is a piece of a longer block: which of its edges go on into
    // the next piece (CodeContinues flags), so its frame is drawn open there (CodeFrames).
    static constexpr int CodePieceProperty = 0x100103;
    enum CodeContinues { CodeContinuesAbove = 1, CodeContinuesBelow = 2 };
    // Joining a block to a text list marks every block of that list changed, so one list of n
    // items costs n * n: a long list is made of several text lists of the same format (which draw
    // alike), and an ordered list longer than this (or not from 1) writes its numbers itself.
    static constexpr int ListRun = 64;
    // An address written out as its own link (an autolink) longer than this is drawn as text, no
    // link: a link's address goes with every piece of its text, so one that grows for the whole
    // answer would make each update lay out all of it again.
    static constexpr int LongAddress = 2048;
    // Where an address written out in the run [at, end) ends as the parser's autolinks read it:
    // without the punctuation that ends a sentence after it (. , : ; ! ? * _ ~ ' "), a ")" its own
    // parentheses leave over, or an entity before a final ";" ("&amp;").
    static qsizetype autolinkEnd(QStringView text, qsizetype at, qsizetype end);
    // A text list numbers its items from 1 in one document only, so an ordered list long enough to
    // be cut into pieces (BlockCuts), its text before its last item this long or longer
    // (listLength), writes its numbers too. Written numbers hang left of the item's text, where a
    // text list draws them.
    static constexpr qsizetype LongList = 2048;
    static bool writesNumbers(int start, qsizetype items, qsizetype lengthBeforeLast)
    {
        return start != 1 || items > ListRun || lengthBeforeLast >= LongList;
    }
    // How long a list's text is for its numbering: its characters but spaces, tabs, line breaks and
    // backslashes, in UTF-8. A piece of an item reads without the item's indentation, and the table
    // guard escapes delimiter rows: what they change does not count.
    static qsizetype listLength(QStringView text);

    // A long block (a code block's lines, a table's rows, a list's items) may be built in pieces,
    // each a document of its own that lays out alone: pieces drawn one under the other read as the
    // whole block. A piece is built from a text that is the block's part after the head it needs to
    // parse as the block (a code block's opening fence, a table's header and delimiter rows).
    struct PieceOptions {
        bool continuesAbove = false; // not the block's first piece: no top margin or padding, no header row
        bool continuesBelow = false; // not the block's last piece: no bottom margin or padding
        int firstNumber = -1;        // an ordered list's number of the piece's first item in the whole list
        // A block in an item of this many lists (one in another): its text is the block alone,
        // built as that item's content after its marker.
        int listDepth = 0;
        // A block in a quote (a paragraph, table or code block of a quote at the answer's top): its
        // text is the block alone, built in the quote.
        int quoteDepth = 0;
        bool operator==(const PieceOptions &o) const
        {
            return continuesAbove == o.continuesAbove && continuesBelow == o.continuesBelow && firstNumber == o.firstNumber
                && listDepth == o.listDepth && quoteDepth == o.quoteDepth;
        }
    };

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

    explicit MarkdownBuilder(QTextDocument *doc) : m_cursor(doc) {}
    MarkdownBuilder(QTextDocument *doc, const PieceOptions &piece) : m_cursor(doc), m_piece(piece) {}
    // The text the tree was parsed from (which must outlive the builder): a list's numbering reads
    // its length. Without it, an ordered list from 1 is as long as its items.
    void setSource(const QByteArray *text) { m_source = text; }

    // Starts on an empty document and builds the top-level blocks that start on the lines
    // [firstLine, lastLine] (all by default).
    void document(cmark_node *root, int firstLine = 0, int lastLine = std::numeric_limits<int>::max());
    // Starts on an empty document, to build block by block.
    void begin();
    void topLevelBlock(cmark_node *node) { block(node); }

    // Between two top-level blocks everything the next block depends on is this: where the
    // cursor is, whether its block is still unused, and the running character format.
    struct Boundary {
        int position = 0;
        bool fresh = true;
        QTextCharFormat charFormat;
        QTextBlockFormat blockFormat;       // of the cursor's block, as it stands here
        QTextCharFormat blockCharFormat;
    };
    Boundary boundary() const;
    // Carries on from a boundary taken earlier on the same document, whose content after it has
    // been removed.
    void resume(const Boundary &b);

private:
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

    // A piece of a longer block: only the block itself (at the piece's own level) draws as a part.
    bool continuesAbove() const { return m_depth == m_piece.listDepth && m_piece.continuesAbove; }
    bool continuesBelow() const { return m_depth == m_piece.listDepth && m_piece.continuesBelow; }
    void enterPieceLists();
    cmark_node *pieceRows(cmark_node *table) const;
    void pieceTableFormat(QTextTableFormat &format) const;
    void pieceNumbering(int &start, bool &writeNumbers) const;

    const QTextCharFormat &runningFormat() const;
    void startBlock(QTextBlockFormat bf, const QTextCharFormat &cf);
    void inContainers(QTextFormat &format);
    void attachToList(QTextBlockFormat &bf);
    void joinList();

    void blockChildren(cmark_node *node);
    void flatBlocks(cmark_node *node);
    void flatBlock(const QTextCharFormat &cf);
    void block(cmark_node *node);
    void paragraph(cmark_node *node);
    void heading(cmark_node *node);
    void codeBlock(QString code);
    void leaveTable(QTextTable *t);
    void blockQuote(cmark_node *node);
    void list(cmark_node *node);
    void thematicBreak();
    void table(cmark_node *node);

    void inlines(cmark_node *node, const QTextCharFormat &format);
    void flatInlines(cmark_node *node, const QTextCharFormat &format);
    bool insertPlainInline(cmark_node *n, const QTextCharFormat &format);
    void inlineNode(cmark_node *node, QTextCharFormat format);

    qsizetype listLengthBeforeLast(cmark_node *list);

    QTextCursor m_cursor;
    PieceOptions m_piece;
    const QByteArray *m_source = nullptr;
    std::vector<qsizetype> m_sourceLines; // where each line of the source starts, found when first asked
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
