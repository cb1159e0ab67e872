#pragma once
#include <QStringView>

#include <array>
#include <memory>
#include <vector>

// Where a long paragraph is cut into pieces that, each parsed alone, read as the whole paragraph
// does. Its inline marks are followed as the parser reads them, left to right: the emphasis and
// strikethrough marks still waiting for a closer (with the parser's own rules for which closer
// takes which opener), the brackets that may still become links, and code spans, link
// destinations, HTML and addresses begun and not closed yet. What is open reads as written while
// nothing closes it, so a cut may fall after it; a later text that closes it undoes the cuts made
// since it opened. What the parser may read two ways (marks inside an address that may be taken
// for a link, marks inside a bracket that a reference definition may make a link of) stops the
// cuts; an address it takes for a link (its own autolinks) is the link's text, which a later piece
// that starts inside it reads as written.
//
// A cut falls before a word or a run that opens no block where a line starts with it (a link, a
// code span, emphasis, a quotation, an emoji), or inside a long run of characters with no space (a
// token, an address, a data address) between two letters or digits. A later piece of a streamed
// paragraph is parsed alone with what was open at its start:
// when its text closes some of that, the paragraph is parsed again from the piece that holds the
// opening.
class ParagraphCuts {
public:
    // A run of emphasis or strikethrough marks the parser still holds.
    struct Delimiter {
        qsizetype at = 0;
        int length = 0; // the run's marks (what the parser's rules count, however many it used)
        int left = 0;   // its marks not matched yet
        char16_t c = 0;
        bool canOpen = false;
        bool canClose = false;
        bool operator==(const Delimiter &) const = default;
    };
    struct Bracket {
        qsizetype at = 0;
        bool image = false;
        bool active = true;
        // Text or not as a link before it is: a reference definition may make that one a link,
        // which leaves this one text.
        bool ambiguous = false;
        bool operator==(const Bracket &) const = default;
    };
    // A run of backticks no closing run has followed yet (no later run of its length stands).
    struct Ticks {
        int length = 0;
        qsizetype at = 0;
        bool operator==(const Ticks &) const = default;
    };
    // How far a reading of the text after a bracket's "](" (an inline link's destination and title)
    // or after a "<" (an autolink, an HTML tag, comment, instruction, declaration or CDATA) got.
    struct Grammar {
        qsizetype opening = 0; // the "[" or "<" it began at
        int kind = 0;
        int phase = 0;
        int count = 0;
        bool operator==(const Grammar &) const = default;
    };

    // What is open at a point of the paragraph: positions are relative to the point (before it:
    // negative).
    struct State {
        std::vector<Delimiter> delimiters;
        // Per mark and its run's length modulo 3: where the parser stops looking for an opener
        // (the delimiter at that place, not itself looked at), or none.
        std::array<qsizetype, 9> bottoms;
        std::vector<Bracket> brackets;
        std::vector<Ticks> ticks;
        std::vector<Grammar> grammars;
        State();
        bool operator==(const State &) const = default;
        void moveBy(qsizetype by);
    };

    // What a later piece's start depends on.
    struct Start {
        State open;
        bool inToken = false;     // inside a run with no space (else before a word)
        bool afterAddress = false; // inside an address that may be a link from before the cut
        bool inLink = false;      // inside an address the parser takes for a link (linkTextEnd)
        bool afterBar = false;    // a "|" stands before it in its line
        bool operator==(const Start &) const = default;
    };
    using StartPtr = std::shared_ptr<const Start>;

    struct Cut {
        qsizetype at = 0;
        StartPtr start;
    };

    // Scans the paragraph [from, to) of `text`; `resumed`: what was open at `from`, the start of a
    // later piece (none: the paragraph's start). `quoted`: the paragraph is in a quote, whose
    // marker each of its lines after the first may start with.
    ParagraphCuts(QStringView text, qsizetype from, qsizetype to, const StartPtr &resumed = {}, bool quoted = false);
    ~ParagraphCuts();
    ParagraphCuts(const ParagraphCuts &) = delete;
    ParagraphCuts &operator=(const ParagraphCuts &) = delete;

    // The cuts, in order; each at least `spacing` characters after the one before (and after
    // `from`).
    std::vector<Cut> scan(qsizetype spacing);
    // After scan() of a later piece: where its text must be parsed from instead. A position before
    // `from` (relative to it: negative) where a mark its text closes opened, or -1 when its own
    // start no longer holds; 0 when it goes on from `from`.
    qsizetype reachesBack() const { return m_back; }
    // What the scan looked at: the characters it read, the steps of its readings of a "<" or a
    // link's destination, and the marks it followed, matched, kept for a bracket or took back. A
    // scan of any text looks at each of these a bounded number of times.
    qint64 examined() const;

    // Whether a cut still holds at the start of `rest`, its piece's text and what follows it: the
    // piece after a cut depends on how it starts.
    static bool holds(QStringView rest, const Start &start);
    // Whether two starts are alike (none alike none).
    static bool same(const StartPtr &a, const StartPtr &b);
    // A later piece that starts inside an address the parser takes for a link (Start::inLink), its
    // text `rest`: where the link's text ends in it (at a space, a tab, a line end or a "<", less
    // the punctuation the parser leaves out at a link's end). The piece's text reads it as written,
    // as the whole paragraph's link does.
    static qsizetype linkTextEnd(QStringView rest);
    // The length of the quote marker a line starts with (up to three spaces, ">" and a space), 0
    // when none; -1 when a tab stands in it (its columns are not followed here).
    static qsizetype quoteMarker(QStringView line);

private:
    class Scanner;
    std::unique_ptr<Scanner> m_scanner;
    qsizetype m_back = 0;
};
