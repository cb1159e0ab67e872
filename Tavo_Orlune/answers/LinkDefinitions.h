#pragma once
#include "answers/CodeRegions.h"

#include <QList>
#include <QString>
#include <QStringView>

// The link reference definitions of a text ("[label]: address 'title'") as the answer's view
// reads them. The Markdown formatter gives each line a paragraph of its own but keeps a
// definition's lines together, so a definition may start at any line, past its quote and list
// item marks and up to three spaces, outside code and tables, and go on to the lines after it (a
// label, an address or a title there) as the parser reads definitions at a paragraph's start:
// several in a row, each from the line after the one before. The formatters leave a definition as
// written: a bare address made a link there would make the line text, and the references to it
// text too.
//
// A line that goes on a definition continues its quotes (or none, lazily) and opens no block, nor
// is it one the tool formatting would make a label of; a definition holds no carriage return and
// is read only on lines whose content start the code regions know (no tab before it). A title
// longer than kLongestTitle is taken for none, which keeps what a growing text leaves undecided
// short.
class LinkDefinitions {
public:
    using Region = CodeRegions::Region;
    static constexpr qsizetype kLongestTitle = 2048;

    // The definitions of `text`, whose code regions are `code`. The text's end reads as a line's
    // end, as the parser reads it.
    static LinkDefinitions find(const QString &text, const CodeRegions &code);
    // Whether the text may hold one: the parser's "]:" of a label.
    static bool mayHold(QStringView text) { return text.contains(QLatin1String("]:")); }

    // From each definition's "[" to the end of its last line (before its line break), in order.
    const QList<Region> &spans() const { return m_spans; }
    bool overlaps(qsizetype start, qsizetype end) const;

    // Where the text ends in a definition that more text may still make, undo or take further
    // (the text's end read as a line's end or not): its part there and where that part began.
    // (The first such: one that starts on a later line lies within it.)
    enum class Part { None, Label, Address, AngleAddress, Title, Other };
    struct Open {
        Part part = Part::None;
        qsizetype start = -1;   // the definition's "["
        qsizetype element = -1; // where its address or title began
        bool oneLine = false;   // it has not gone on past its first line
    };
    const Open &open() const { return m_open; }
    bool endsOpen() const { return m_open.part != Part::None; }

    // Where `text` (the text these were found in) ends in a definition's address on its first
    // line: the opening that the rest of the line reads alike behind, once cut there ("[x]: a",
    // "[x]: <a" in angle brackets), as the streaming formatters cut a long line. Empty anywhere
    // else, or where the address so far holds a character that may read otherwise apart.
    QString addressOpening(QStringView text) const;

    // For a text that ends open (a part of a longer one): whether a definition of it goes on past
    // its last line, or may, read with the text after it, `next` (a whole line without its line
    // break, or, where `nextWhole` is false, a text that may still grow). Where none does, the
    // part reads alike apart.
    static bool goOnPast(const QString &part, QStringView next, bool nextWhole);

private:
    QList<Region> m_spans;
    Open m_open;
};
