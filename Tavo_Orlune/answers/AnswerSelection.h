#pragma once
#include "answers/AttributedText.h"

#include <QList>
#include <QString>
#include <QTextCursor>

class AnswerSegments;
class QTextDocument;

// A selection in an answer's segments (AnswerSegments): from one place of their documents to
// another in reading order, holding what lies between, in a code block or table too. A drag from
// prose into a code block ends where the pointer is, not at the block's end; one across a table
// takes its cells row by row.
class AnswerSelection {
public:
    // A place in the segments: a segment and a position in its document.
    struct Place {
        int segment = -1;
        int position = 0;
        bool operator==(const Place &o) const { return segment == o.segment && position == o.position; }
        bool operator<(const Place &o) const { return segment < o.segment || (segment == o.segment && position < o.position); }
    };

    // The pieces that draw the part [from, to] of a document selected: each lies in one cell of a
    // table or code block, or between two of them, or is a run of a table's whole cells (drawn as
    // selected cells). One cursor across a table's or code block's edge would stretch to take the
    // whole block.
    static QList<QTextCursor> pieces(QTextDocument *document, int from, int to);

    // The copy of what lies between two places (from before to), written as the Copy button writes
    // the same content (CopyLines): list items with their markers ("1.", "-"), a table's rows as
    // cells parted by tabs (indented as what the list item around it holds), code lines as they
    // are, a line for each paragraph, and a blank line where the written answer has one (between
    // two blocks, or a list's items, or a quote's paragraphs). `written`: the answer as written when
    // the segments hold its formatted text (TextProcessingService::formatForMarkdown of it); empty
    // when they hold it as written.
    static AttributedText copy(AnswerSegments &segments, Place from, Place to, const QString &written = QString());
};
