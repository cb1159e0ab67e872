#pragma once
#include <QString>

class AttributedText;
class QClipboard;
class QMimeData;

// Puts an answer on the clipboard as one item carrying plain text, HTML and RTF.
class ClipboardService {
public:
    // The three forms of a copy (an answer's, or a selection of one), all of the same text.
    static QMimeData *mimeData(const AttributedText &copy);
    // `text`: the answer as the chat shows it; `viewText`: that text as its view parses it
    // (TextProcessingService::formatForMarkdown of it). The copy is read as AnswerCopy reads them.
    // Does not clear the clipboard first; its caller does.
    static void copyRichText(const QString &text, const QString &viewText, QClipboard *clipboard);
    static const char *rtfMimeType() { return "text/rtf"; }
};
