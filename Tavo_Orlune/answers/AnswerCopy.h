#pragma once
#include "answers/AttributedText.h"

#include <QString>

#include <vector>

// What the copy of an answer holds: the text the view shows, read from the parser's tree of the
// text the view parses, on the lines the answer was written on. Code blocks keep their lines as
// written (without their fence lines, and without the indentation or quote marks of the list
// items and quotes they stand in) and code spans their text; the marks of prose go where the
// parser reads them as marks (emphasis, strikethrough, a heading's "#", quote marks, a link's
// brackets and address, a code span's backticks), and nowhere else. List markers stay where they
// were written, as the view draws them ("-" for a bullet, "1." for an ordered item), a thematic
// break is "---", a table's rows become lines of cells parted by tabs, and an address the tool
// formatter named by its host is written out again. What the view leaves out stays out: raw
// HTML (a comment, a script, a hidden element, an inline tag) and reference definitions. Runs of
// blank lines outside code become one, and blank lines at either end go.
class AnswerCopy {
public:
    // `written`: the answer as the chat shows it, before the view's own paragraph breaks (its
    // lines are the copy's lines); `viewText`: that text as the view parses it
    // (TextProcessingService::formatForMarkdown of it). A `viewText` whose lines do not stand for
    // those of `written` is read on its own lines.
    static AttributedText read(const QString &written, const QString &viewText);
    // The plain text of an answer's copy (read with the text the view would parse).
    static QString plainText(const QString &written);
    // What the copy of the written answer makes of a line of `viewText`.
    struct Line {
        bool shown = false;       // the copy writes a line of text (or code) for it
        bool blankBefore = false; // with a blank line before it: the written answer has one there,
                                  // past the lines the copy leaves out
    };
    // The lines of `viewText` as the copy of the written answer writes them. Empty when the lines
    // of `viewText` do not stand for those of `written`, or for those of its start (an answer that
    // grew since its view took its text).
    static std::vector<Line> copiedLines(const QString &written, const QString &viewText);
};
