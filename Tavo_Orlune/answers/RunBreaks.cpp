/*
 * Inserts text into a document with invisible break points in long runs that have no white space,
 * and strips them out again for plain-text copies. Each inserted break is a zero-width space whose
 * character format carries a private property. isBreak checks for that property, and plainText
 * uses it to find and delete the breaks in a clone, so the shown document is left as it is.
 */
#include "answers/RunBreaks.h"

#include "Platform/Graphemes.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <algorithm>
#include <memory>
#include <vector>

namespace {
constexpr int kBreakProperty = QTextFormat::UserProperty + 0x5242; // "RB"
const QChar kZeroWidthSpace(0x200B);
}

namespace RunBreaks {

void insert(QTextCursor &cursor, const QString &text, const QTextCharFormat &format)
{
    qsizetype written = 0;
    // The break format is copied from the text's format only when a long run first needs it, so
    // text without long runs costs nothing extra.
    QTextCharFormat breakFormat;
    for (qsizetype i = 0; i < text.size();) {
        if (text[i].isSpace()) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < text.size() && !text[end].isSpace())
            ++end;
        // Only runs longer than kLongRun get breaks: a 120-character run gets none. In a
        // 200-character run of single-unit characters starting at 0, breaks fall at 32, 64, 96,
        // 128, 160 and 192.
        if (end - i > kLongRun) {
            if (!breakFormat.hasProperty(kBreakProperty)) {
                breakFormat = format;
                breakFormat.setProperty(kBreakProperty, true);
            }
            for (qsizetype at = nextBreak(text, i, end); at < end; at = nextBreak(text, at, end)) {
                // `written` marks how much of the text is already in the document. Each chunk
                // before a break goes in with the plain format, and the rest goes in after the
                // loop.
                cursor.insertText(text.mid(written, at - written), format);
                cursor.insertText(QString(kZeroWidthSpace), breakFormat);
                written = at;
            }
        }
        i = end;
    }
    cursor.insertText(text.mid(written), format);
}

qsizetype nextBreak(QStringView text, qsizetype at, qsizetype end)
{
    // Between two user-perceived characters only: a break inside one (an emoji and its skin tone,
    // the two halves of a flag) draws its parts apart. The run's start and each break are such
    // places, so the characters are read from the last one on.
    return Graphemes::nextBoundary(text.left(end), at, at + kChunk);
}

bool isBreak(const QTextCharFormat &format)
{
    return format.hasProperty(kBreakProperty);
}

namespace {
bool holdsBreaks(const QTextDocument *doc)
{
    const QList<QTextFormat> formats = doc->allFormats();
    return std::any_of(formats.cbegin(), formats.cend(), [](const QTextFormat &f) { return f.hasProperty(kBreakProperty); });
}

void removeBreaks(QTextDocument &doc)
{
    std::vector<std::pair<int, int>> breaks;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (f.isValid() && isBreak(f.charFormat()))
                breaks.emplace_back(f.position(), f.length());
        }
    }
    QTextCursor c(&doc);
    c.beginEditBlock();
    // Positions were collected first and are removed from the last one back, so each removal
    // leaves the earlier stored positions valid.
    for (auto it = breaks.crbegin(); it != breaks.crend(); ++it) {
        c.setPosition(it->first);
        c.setPosition(it->first + it->second, QTextCursor::KeepAnchor);
        c.removeSelectedText();
    }
    c.endEditBlock();
}

}

QString plainText(const QTextDocument *doc)
{
    // When no format in the document carries the break property, nothing needs removing and no
    // clone is made.
    if (!holdsBreaks(doc))
        return doc->toPlainText();
    // The clone is edited instead of the document itself, and the unique_ptr deletes it
    // afterwards.
    std::unique_ptr<QTextDocument> copy(doc->clone());
    removeBreaks(*copy);
    return copy->toPlainText();
}

}
