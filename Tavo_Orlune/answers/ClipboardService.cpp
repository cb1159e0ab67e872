/*
 * Builds one clipboard item from a copy that is read once: plain text is always set, while RTF and
 * HTML are added only when their converters produce something.
 */
#include "answers/ClipboardService.h"

#include "answers/AnswerCopy.h"
#include "answers/RtfWriter.h"

#include <QClipboard>
#include <QMimeData>

QMimeData *ClipboardService::mimeData(const AttributedText &copy)
{
    // The item is returned unparented; QClipboard::setMimeData in copyRichText takes ownership of
    // it.
    auto *item = new QMimeData;
    item->setText(copy.plainText());
    const QByteArray rtf = RtfWriter::write(copy);
    if (!rtf.isEmpty())
        item->setData(QString::fromLatin1(rtfMimeType()), rtf);
    if (const std::optional<QByteArray> html = attributedStringToHTMLData(copy))
        item->setHtml(QString::fromUtf8(*html));
    return item;
}

void ClipboardService::copyRichText(const QString &text, const QString &viewText, QClipboard *clipboard)
{
    if (!clipboard)
        return;
    // One reading for the three forms: they hold the same text.
    clipboard->setMimeData(mimeData(AnswerCopy::read(text, viewText)));
}
