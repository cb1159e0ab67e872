#pragma once
#include "answers/CodeCache.h"
#include "answers/TextEdits.h"

#include <QString>

// How the backslashes of a text read. Tool output may carry a second level of escapes (the text
// of a JSON string written out in the string it arrived in): its written-out line breaks and
// "\uXXXX" escapes are decoded. Every other text the chat shows (answers and reasoning, decoded
// from the wire already; the channel's error texts and the user's own text, never escaped) keeps
// its backslashes as written: they are its writer's own.
enum class WrittenEscapes { Decode, Keep };

// Turns raw tool output (escaped Unicode and line breaks, one-line JSON, "Label: value" lines,
// bare web addresses) into Markdown. Applied to the text of every message the chat shows, its
// escapes decoded only where asked. Pure; code blocks and inline code are never rewritten.
QString formatToolResponse(const QString &text, WrittenEscapes escapes = WrittenEscapes::Decode);
// The name a bare web address is linked by: its first part between slashes that holds a dot (its
// host), else the whole address ("[example.com](https://example.com/a)"). A copy that meets a link
// so named writes the address out again.
QString bareAddressLabel(const QString &address);

// Which JSON object the formatting fences: the first one found decides for the whole text.
struct ToolResponseJsonDecision {
    bool decided = false;
    QString matched; // the object's text as written
    QString block;   // its fenced form; empty when it did not parse
    // Not decided yet, and the text before ends in a "{" outside code that nothing has closed,
    // whose object would not parse (no key follows it): if the next brace is a "}", that object
    // decides, and nothing is fenced.
    bool openBrace = false;
};

// Formats a text that grows at its end (a streaming answer) without formatting its finished
// lines again: the text is cut at line starts where no rule reaches across, and the parts before
// the last such cut are kept formatted. A cut may fall inside a growing code block (the text after
// it is then formatted behind the block's fence line), or inside a long line of prose (in quotes or
// list items, behind their opening; after a code span's backticks that nothing closes yet, behind
// them too), also inside an address too long to be a link. The result equals formatToolResponse
// with the same escapes.
class StreamingToolResponseFormatter {
public:
    explicit StreamingToolResponseFormatter(WrittenEscapes escapes = WrittenEscapes::Decode)
        : m_escapes(escapes)
    {
    }
    QString format(const QString &text);
    // The result of the last call. The result grows in place when nobody else holds it, so a
    // caller that drops its copy before the next call costs no copy of the whole text.
    const QString &result() const { return m_result; }
    // How much of the text is kept formatted (not formatted again on the next call).
    qsizetype keptLength() const { return m_prefixSource.size(); }
    // The characters the last call looked at or formatted: what a call costs, which the change
    // bounds, never the text's length.
    qsizetype examined() const { return m_examined; }

private:
    // The piece formatted behind the context, with the context's own formatted form before it.
    QString formatWithContext(QStringView piece, ToolResponseJsonDecision &decision, bool atStart, bool atEnd);
    QString formatBehindContext(QStringView piece, ToolResponseJsonDecision &decision, bool atStart, bool atEnd);
    // A part formatted behind the context already, and the JSON decision past it.
    struct Formatted {
        QString text;
        ToolResponseJsonDecision decision;
    };
    // contextShownLength: how long the context is once formatted (its length when left out).
    void keep(const QString &text, qsizetype cut, QString context, qsizetype contextShownLength = -1,
              bool inParagraph = false, const Formatted *formatted = nullptr);
    bool keepInsideLongLine(const QString &text);
    bool formattedEndsIn(QStringView piece, const QString &opening, Formatted &formatted);

    QString m_prefixSource;          // grows by appending the newly kept part
    QString m_result;                // the kept part formatted, then the rest formatted
    qsizetype m_prefixFormattedLength = 0;
    ToolResponseJsonDecision m_decision;
    // The opening (with its line break) of the code block, or of the quotes and list items of the
    // paragraph, that the kept part ends in: the text after it is formatted behind it.
    QString m_context;
    qsizetype m_contextShownLength = 0; // the context's length once formatted
    bool m_contextInParagraph = false;  // it opens the quotes and list items of a paragraph
    bool m_seenLongText = false; // its first long text was formatted whole
    bool m_keptLineFeed = false; // the kept part holds a line feed
    // The kept part ends inside a long line, which up to the cut holds nothing a rule reads across.
    bool m_keptInsideLine = false;
    // It ends inside an address too long to be a link, whose run the text after it goes on, and
    // which may be a link's target that the context opens again.
    bool m_keptInsideLongAddress = false;
    bool m_keptInsideLinkTarget = false;
    // That line is letters and blanks so far, which a colon would make a label (and the cut wrong):
    // where its text after the cut is still to be read, or -1 when it cannot become one.
    qsizetype m_labelScan = -1;
    qsizetype m_examined = 0;
    WrittenEscapes m_escapes;
    // The code of the part last read: a part looked at for a cut is formatted as it is kept.
    CodeCache m_partCode;
    CutSearchPace m_cutPace;
};

// "\uXXXX" escapes to characters: a surrogate pair of escapes becomes one character, a lone
// surrogate half stays as written.
QString unescapeUnicodeSequences(const QString &text);
