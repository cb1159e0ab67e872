#pragma once
#include "answers/MarkdownLines.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <utility>

// The parts of a Markdown text that are code: code blocks (fenced and indented, in block quotes
// and list items, as the Markdown parser reads them) and inline code spans. Text rules that tidy
// prose leave these parts alone. (Past 32 quotes and list items in one another, the rest of a
// line is read as text, as the view draws it flat; a thematic break of more list markers than
// that, as those list items, unless they would hold code.)
//
// A block runs from its first line's start (container marks included). A fence closed by its
// closing fence ends with that line; a block ended by a line that is not its own (a line outside
// its list item or quote, a line indented less than indented code) ends at that line's start, so
// a text cut inside a block reads its lines alike whether or not the block ends later; a block
// still open at the end of the text runs to the end.
class CodeRegions {
public:
    using Region = std::pair<qsizetype, qsizetype>;

    static CodeRegions find(const QString &text);

    // True when [start, end) touches a code part.
    bool overlaps(qsizetype start, qsizetype end) const;
    bool isEmpty() const { return m_regions.isEmpty(); }
    // True when the last part runs to the end of the text it was found in (of `size` characters):
    // a code block still open there, or one whose last line may still grow, so the text after it
    // may continue it.
    bool endsOpen(qsizetype size) const { return !m_regions.isEmpty() && m_regions.last().second >= size; }
    // True when every backtick of `text` (the text these regions were found in) is part of code.
    // A backtick outside may still open a span with one that comes later, so the text before it
    // does not read alike once more text follows.
    bool holdsEveryBacktick(const QString &text) const;
    // For a text that ends inside a line: the run of backticks that opens a code span nothing has
    // closed yet, when every other backtick of the text is code and the run is the last of them on
    // the text's last line. Text after it reads behind that run alone as after the whole text: its
    // code spans close where they close there. Empty when there is none.
    QString openSpanAtEnd(const QString &text) const;
    const QList<Region> &regions() const & { return m_regions; }
    // On a temporary (CodeRegions::find(s).regions() in a range-for) the list is handed over by
    // value: a reference would dangle once the full expression ends, before the loop runs.
    QList<Region> regions() && { return std::move(m_regions); }
    // The code blocks alone.
    const QList<Region> &blocks() const { return m_blocks; }

    // For a text that ends with a line break: whether the line that follows, of which `next` is
    // the start, reads as it would at the very start of a text (so the text from there on reads
    // alike alone), judged from as few of its first characters as can tell. Returns how many of
    // them it took (0 when any line would), or -1 when it does not or they cannot tell yet.
    qsizetype readsAfresh(QStringView next) const;
    // For a text that ends inside a line of a paragraph outside any quote or list item: whether
    // the text that goes on, `next`, reads on alike as a text of its own (a paragraph, so every
    // line after it reads alike too). Returns how many of its first characters tell, or -1.
    qsizetype paragraphGoesOnAlone(QStringView next) const;
    // For a text that ends inside a code block, after a line break: a short text, all code, that
    // opens the same quotes, list items and code block, so that any text after it reads as it
    // does after the whole text. Empty when the text ends in no code block, or when none can be
    // written.
    QString reopening() const;
    // For a text that ends with a line break in a paragraph in quotes or list items, or in a table:
    // lines that open the same quotes and list items with a paragraph (its last line of as many
    // cells as a table's header) or a table in them, after which any text reads as after the whole
    // text. Empty otherwise, or when none can be written.
    QString reopeningParagraph() const;
    // For a text that ends inside a line of a paragraph in quotes or list items: those quotes and
    // list items opened afresh with a paragraph in them, without a line break, so that the rest of
    // the line (or its line break and the lines after it) reads on behind it as after the whole
    // text, when the line so far holds no bar or ends there (nor any line break run ends the
    // text). Empty otherwise.
    QString reopeningParagraphLine() const;
    // The text ends in a paragraph outside any quote or list item.
    bool endsInTopLevelParagraph() const { return m_paragraphOpen && m_open.isEmpty(); }
    // The code block open at the end of the text is fenced (else indented).
    bool endsInFence() const { return m_codeOpen && m_fenceOpen; }
    // For a text that ends inside a fenced code block, after a line break: a line (without its
    // line break) that closes the block in its quotes and list items, after which text stands
    // after the block. Empty when the text ends in no fenced code block.
    QString closingFence() const;
    // The same for a table's header and delimiter rows (`header`, `delimiter`: those lines without
    // their quote and list item marks) in the quotes and list items the text ends in; empty when
    // none can be written.
    QString reopeningRows(QStringView header, QStringView delimiter) const;
    // Where the content of the line that starts at `lineStart` begins, past its quote and list
    // item marks (-1 for a position that starts no line of the text).
    qsizetype contentStart(qsizetype lineStart) const;
    // Where the quote marks end (past the last ">") of the quotes that the line starting at
    // `lineStart` goes on: a blank line of those marks keeps the quotes open around it. The line's
    // start when it goes on no quote; -1 for a position that starts no line.
    qsizetype quotesEnd(qsizetype lineStart) const;
    // The tables as the text rules keep their rows together, from the header line's start to the
    // end of the last row that holds a bar outside code; in order, apart.
    const QList<Region> &tables() const { return m_tables; }

    // A quote or a list item open at the end of the text.
    struct Container {
        bool quote = false;
        int indent = 0;          // a list item's content column, counted from its parent's content
        bool hasContent = false; // a list item holds a block (a blank line then continues it)
    };

private:
    QString containerMarks(bool codeAfter) const;
    QString continuationMarks() const;

    struct Line {
        qsizetype start;
        qsizetype content;
        qsizetype quotesEnd;
    };
    const Line *lineAt(qsizetype lineStart) const;

    QList<Region> m_regions; // sorted, disjoint [start, end)
    QList<Region> m_blocks;
    QList<Region> m_tables;
    QList<Line> m_lines;
    // How the text ends.
    QList<Container> m_open;
    bool m_codeOpen = false;
    bool m_fenceOpen = false; // (else indented code)
    MarkdownLines::Fence m_fence;
    bool m_paragraphOpen = false;
    bool m_tableOpen = false;
    int m_paragraphCells = 0; // the open paragraph's last line as a table's header row
};
