#pragma once
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

class BlockGeometry;
class QTextDocument;

// An answer's Markdown as a run of segments, each a top-level block (a paragraph, a list, a
// table, a code block, a heading) with its own document, so that the cost of an answer is the
// cost of the segments on screen. Blocks the parser joins across lines (a paragraph that turns
// into a table's header) stay in one segment. When the text changes, only the segments from the
// one before the first changed line are parsed again, and a segment whose text reads the same
// keeps its document and its layout. A segment's document is built when it is first asked for.
// The whole text is never kept or copied: each segment holds its own part. A long code block,
// table, list or paragraph is cut into pieces, each a segment, that draw as the whole block: a
// block that grows costs its last piece.
//
// A reference definition is seen by links anywhere in the text: a segment that may hold a link
// is built after the answer's definitions, as the parser reads them in the segments that hold
// them, written out again; it is built again when what they resolve to changes.
class AnswerSegments {
public:
    AnswerSegments();
    ~AnswerSegments();
    AnswerSegments(const AnswerSegments &) = delete;
    AnswerSegments &operator=(const AnswerSegments &) = delete;

    // Takes a new text; returns how many segments are new or changed (their documents dropped).
    // The caller may vouch that the first `unchanged` characters read as in the last text taken:
    // only what follows them is compared.
    // From `plainFrom` on (when given) the text is shown as plain text, not parsed: the growing end
    // of an answer too costly to format on every update. The text before it is taken as Markdown;
    // the plain end is cut into pieces of about PlainPieceLength characters, each kept while it
    // reads the same, so an update costs its last piece and what was added. An update without it
    // parses that end as Markdown again.
    int update(const QString &markdown, qsizetype unchanged = 0, qsizetype plainFrom = -1);
    static constexpr qsizetype PlainPieceLength = 2048;
    // Where the text is shown as plain text from; -1 when it is all Markdown.
    qsizetype plainFrom() const;
    // Where the last segment before the plain end starts (0 when there is none): an update that
    // moves the plain end further parses the text again from about there.
    qsizetype lastMarkdownStart() const;
    // Where an update with this text would start parsing again (its cuts may take it further
    // back): the text from there is the growing end that the update parses and lays out again.
    qsizetype reparseStart(const QString &markdown, qsizetype unchanged = 0) const;
    void clear();
    // The first segment the last update replaced, added or removed; count() when none. The
    // segments before it kept their documents and heights.
    int firstChanged() const { return m_firstChanged; }

    // The text's length as last taken (the segments hold the text itself).
    qsizetype length() const;
    int count() const { return int(m_segments.size()); }
    QString source(int index) const;
    qsizetype start(int index) const;
    // What goes between the text of the segment before and this one's when they are read as one:
    // a line break, or, before a later piece of a paragraph, the spaces its cut left out.
    QString joint(int index) const;

    // The segment's document, built on first use.
    QTextDocument *document(int index);
    bool isBuilt(int index) const;
    // The height laid out at a width (lays the segment out when it was not at that width).
    int height(int index, int width);
    bool isMeasured(int index, int width) const;
    // The last measured height, or a guess from the text's length while it was never measured.
    int knownHeight(int index, int width) const;
    // What one whole document puts between the segment and the next: its last block's bottom
    // margin, which a document leaves out of its own height (a paragraph's space below). None
    // inside a block cut into pieces (but a list's, whose items keep theirs), nor after the last
    // segment; a guess while it is not built.
    // Less than none before a later piece of a table: it overlaps the piece before by what it
    // hides (hiddenAbove), so that the table's rows follow each other as in one whole table.
    int spacingAfter(int index) const;
    // How much of the segment's top is not drawn: a later piece of a table draws from its first
    // row, not the edge above it.
    int hiddenAbove(int index) const;

    // A table or code block is laid out as one: its pieces share one geometry (BlockGeometry),
    // taken from all of them. A block wider than the view scrolls sideways on its own, all its
    // pieces together.
    // The first segment of the segment's block (the segment itself when it is no piece).
    int blockOf(int index) const;
    // Whether the segment's last table or code block goes on in the next segment (a piece of it).
    bool blockGoesOn(int index) const;
    // How wide the segment was last laid out: at least the width, more for a wide table or code line.
    qreal extent(int index) const;
    // How far a table or code block of the segment (`frame`: its place among the segment's tables
    // and code blocks, in order) is scrolled sideways: each block apart from the others in its
    // segment (a list's items hold several), the pieces of one block together.
    int scrollX(int index, int frame) const;
    void setScrollX(int index, int frame, int x);

    // How many times a segment was laid out (built, or laid out at a new width) so far.
    int layoutCount() const { return m_layouts; }
    // The work of those layouts: the characters of the segments laid out, and the layout cost of
    // their tables (MarkdownDocument::tablesCost). What one update may cost is a bound on these.
    qint64 laidOutCharacters() const { return m_laidOutCharacters; }
    qint64 laidOutTableCost() const { return m_laidOutTableCost; }
    // The characters parsed to find the segments so far.
    qint64 parsedLength() const { return m_parsed; }

private:
    struct Segment;
    struct Tail;
    // The steps of an update. Where the text first differs from the segments' text; the old
    // length when it only grew.
    qsizetype firstDifference(const QString &markdown, qsizetype unchanged) const;
    // The segment the text is parsed again from (the one before the first changed line, or the
    // start of its block) and, when it is a later piece of a block, what the rest is parsed after.
    Tail reparsedFrom(const QString &markdown, qsizetype changedAt) const;
    // Whether the tail from its segment on goes on from that later piece of a block, or from one
    // before it: a paragraph's piece whose start no longer holds goes with the piece before it.
    void resumeTail(const QString &markdown, Tail &tail) const;
    // Parses the text from there and cuts it into new segments, from further back where the cut
    // it starts at no longer holds.
    void cutTail(const QString &markdown, Tail &tail);
    // Puts the new segments in place of the old ones from the tail's start; those that read as
    // before keep their documents. Returns how many are new.
    int replaceTail(Tail &tail);
    // Takes the reference definitions of the segments from `from` on; marks the segments whose
    // links they change.
    void takeDefinitions(size_t from);
    // The text from `from` on in plain pieces after the Markdown segments, those that still read
    // the same kept. Returns how many are new.
    int updatePlainEnd(const QString &text, qsizetype from, qsizetype changedAt);
    // The first plain segment; count() when none.
    size_t firstPlain() const;
    // The segment's document, built when it was not, its geometry as last applied.
    QTextDocument *built(int index);
    // The first piece of the table or code block the segment is a piece of; -1 when none.
    int geometryBlock(int index) const;
    // What the segment's own tables and code blocks need (it builds the segment).
    const BlockGeometry &ownGeometry(int index);
    // What all the pieces of a block need together (it builds them); its first piece keeps it.
    const BlockGeometry &sharedGeometry(int first);
    // Gives the segment's document its geometry at a width; true when a format changed.
    bool fit(int index, int width);
    // Where a block's sideways offset is kept: the segment's own place for its frame, or the
    // block's first piece (frame -1) for a block cut into pieces.
    std::pair<int, int> scrollOwner(int index, int frame) const;

    std::vector<std::unique_ptr<Segment>> m_segments;
    std::vector<size_t> m_definers; // the segments that define references, in order
    QString m_definitions;          // the answer's definitions, written out (definitionLines)
    int m_layouts = 0;
    qint64 m_laidOutCharacters = 0;
    qint64 m_laidOutTableCost = 0;
    qint64 m_parsed = 0;
    int m_firstChanged = 0;
    size_t m_plainPieces = 0; // the last segments: the end shown as plain text
    quint64 m_geometryVersions = 0; // every block's shared geometry has a version of its own
};
