#pragma once
#include "answers/CodeCache.h"
#include "answers/TextEdits.h"

#include <QList>
#include <QString>

// Text preparation for answers: paragraph breaks for the Markdown view (a copy's text is
// AnswerCopy's).
class TextProcessingService {
public:
    // Bullets become list marks and every run of line breaks becomes one blank line, so each
    // line of an answer is a paragraph (in a quote, of the same quote). Code blocks, inline code
    // and the rows of a table keep their lines as written.
    static QString formatForMarkdown(const QString &text);
};

// formatForMarkdown for a text that grows at its end (a streamed answer): the text is cut where no
// rule reaches across, and the part before the last cut is kept formatted, so each call formats
// only the end. A cut may fall inside a code block or table that is still growing (the text after
// it is then formatted behind the block's opening lines), before the line break of a paragraph's
// line in quotes or list items (the text after it formatted behind their opening), or inside a
// long line between letters of prose (also after a code span's backticks that nothing closes yet,
// the text after it read behind them), so neither a long block, quote or list item nor a long
// paragraph is formatted again on each call. The result equals formatForMarkdown.
class StreamingMarkdownFormatter {
public:
    QString format(const QString &text);
    // The result of the last call; it grows in place when nobody else holds it.
    const QString &result() const { return m_result; }
    qsizetype keptLength() const { return m_prefixSource.size(); }
    // How much of the result reads as the last call's result did (its formatted kept part, 0
    // when the text changed behind it): a reader of the results compares only what follows.
    qsizetype unchangedLength() const { return m_unchangedLength; }
    // The characters the last call looked at or formatted: what a call costs, which the change
    // bounds, never the text's length.
    qsizetype examined() const { return m_examined; }

private:
    QString formatBehind(const QString &context, QStringView piece, bool atStart, bool atEnd);
    bool safeMarkdownCut(const QString &text, qsizetype from, qsizetype p);
    bool cleanBefore(const QString &text, qsizetype from, qsizetype p, bool afterBlankLine, bool insideLine,
                     QString *paragraphOpening = nullptr, QString *openSpan = nullptr);
    void keep(const QString &text, qsizetype cut, QString context, bool table, bool inParagraph = false);
    void keepInsideOpenBlock(const QString &text);
    bool keepInsideLongLine(const QString &text);
    bool keptPartHolds(const QString &text) const;
    void goBackBehindAChange(const QString &text);

    QString m_prefixSource;  // grows by appending the newly kept part
    QString m_result;        // the kept part formatted, then the rest formatted
    qsizetype m_prefixFormattedLength = 0;
    qsizetype m_unchangedLength = 0;
    qsizetype m_examined = 0;
    // When the kept part ends inside a block: its opening lines (a fence line and its line break,
    // or a table's header and delimiter rows), which the rest is formatted behind.
    QString m_context;
    bool m_contextIsTable = false;
    // The context opens the quotes and list items of a paragraph whose line the kept part ends in
    // (before its line break, or inside it).
    bool m_contextInParagraph = false;
    // The kept part ends inside a long line, whose text before the cut and the line before it
    // hold no bar.
    bool m_keptInsideLine = false;
    // The first characters after the kept part that its cut relied on (how their line reads).
    QString m_cutLead;
    bool m_seenLongText = false; // its first long text was formatted whole
    // The code of the part last read: a part looked at for a cut is formatted as it is kept.
    CodeCache m_partCode;
    CutSearchPace m_cutPace;
    // The kept part as the last few calls found it, oldest first: the text this formats (tool
    // output, formatted already) changes behind its end only (a line that a colon made a heading
    // reads as a label once its value comes), so a kept part that no longer holds gives way to
    // one of these, not to nothing.
    struct Kept {
        qsizetype source = 0;
        qsizetype formatted = 0;
        QString context;
        bool contextIsTable = false;
        bool contextInParagraph = false;
        bool keptInsideLine = false;
        QString cutLead;
    };
    QList<Kept> m_earlier;
};

// Whether a formatter that keeps nothing yet formats a long text whole this once, without looking
// for a cut (noted in `seen`).
bool firstSightOfALongText(bool &seen, qsizetype kept, qsizetype length);
