#include "answers/ClipboardService.h"

#include "answers/AnswerCopy.h"
#include "answers/RtfWriter.h"

#include <QClipboard>
#include <QMimeData>

void ClipboardService::copyRichText(const QString &text, const QString &viewText, QClipboard *clipboard)
{
    if (!clipboard)
        return;
    // One reading for the three forms: they hold the same text.
    const AttributedText attributed = AnswerCopy::read(text, viewText);
    auto *item = new QMimeData;
    item->setText(attributed.plainText());
    const QByteArray rtf = RtfWriter::write(attributed);
    if (!rtf.isEmpty())
        item->setData(QString::fromLatin1(rtfMimeType()), rtf);
    if (const std::optional<QByteArray> html = attributedStringToHTMLData(attributed))
        item->setHtml(QString::fromUtf8(*html));
    clipboard->setMimeData(item);
}
