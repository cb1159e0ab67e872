#include "answers/EmojiShaping.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>

namespace {

bool emojiCodePoint(char32_t c)
{
    return (c >= 0x1F000 && c <= 0x1FAFF)   // emoji, flags (regional indicators), cards and tiles
        || (c >= 0x2300 && c <= 0x23FF)     // technical symbols: watch, hourglass, media keys
        || (c >= 0x2600 && c <= 0x27BF)     // symbols and dingbats: sun, check marks, crosses
        || (c >= 0x2B00 && c <= 0x2BFF)     // arrows and shapes: star, large squares
        || c == 0xFE0F;                     // the emoji form of what comes before
}

// Marks the blocks from the one that holds `from` to the one that holds `to`.
void markBlocks(QTextDocument *document, int from, int to)
{
    for (QTextBlock block = document->findBlock(from); block.isValid() && block.position() <= to; block = block.next()) {
        if (QTextLayout *layout = block.layout(); layout && !layout->cacheEnabled() && EmojiShaping::mayDrawColour(block.text()))
            layout->setCacheEnabled(true);
    }
}

}

bool EmojiShaping::mayDrawColour(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            if (emojiCodePoint(QChar::surrogateToUcs4(c, text[i + 1])))
                return true;
            ++i;
        } else if (emojiCodePoint(c.unicode())) {
            return true;
        }
    }
    return false;
}

void EmojiShaping::keep(QTextDocument *document)
{
    markBlocks(document, 0, document->characterCount());
    // Only what an edit added is read: a document built by many small inserts is read once.
    QObject::connect(document, &QTextDocument::contentsChange, document, [document](int from, int, int added) {
        QTextCursor inserted(document);
        inserted.setPosition(std::min(from, document->characterCount() - 1));
        inserted.setPosition(std::min(from + added, document->characterCount() - 1), QTextCursor::KeepAnchor);
        if (mayDrawColour(inserted.selectedText()))
            markBlocks(document, from, from + added);
    });
}
