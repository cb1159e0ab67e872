#pragma once
#include "answers/AttributedText.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

// The lines of a copy of an answer and the look of their runs. Both copies write through it: the
// Copy button's, read from the parsed Markdown (AnswerCopy), and a selection's, read from the
// view's documents (AnswerSelection), so that the same content copies alike.
class CopyLines {
public:
    using Runs = QList<AttributedRun>;

    // What a run stands in: the style of its block and the marks around it.
    struct Marks {
        int heading = 0;        // the heading's level, 0 outside one
        bool codeBlock = false; // a line of a code block
        bool codeSpan = false;
        bool strong = false;
        bool emphasis = false;
        std::optional<QUrl> link; // an empty URL when the address did not parse
    };
    // A run of text in the look of its marks.
    static AttributedRun run(const QString &text, const Marks &marks);
    // Appends a run, joined to the one before when they look alike (a reading cuts text at every
    // mark it looks at).
    static void add(Runs &runs, AttributedRun run);
    // The address a link stands for when it is a bare address the tool formatter linked (named by
    // bareAddressLabel). A copy writes such an address out again, as the answer had it. Empty for
    // any other link.
    static QString linkedAddress(const QString &text, const QString &url);

    // Whether a line shows nothing: outside code, no run holds more than blanks (and the control
    // characters a copy leaves out).
    static bool isBlank(const Runs &runs, bool code);

    // A line; a code block's line never counts as blank.
    void append(Runs runs, bool code = false);
    void appendBlank() { append(Runs()); }
    // The lines as one text: outside code a run of blank lines becomes one, and blank lines at
    // either end go.
    AttributedText text() const;

private:
    struct Line {
        Runs runs;
        bool code = false;
    };
    std::vector<Line> m_lines;
};
