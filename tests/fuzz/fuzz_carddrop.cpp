// Card drops on a category column: a plain-text payload names a task only when it is exactly a
// UUID's text (hex digits in either case), which the id writes back upper-cased; anything else
// names none, without crashing.
#include "FuzzSupport.h"
#include "Platform/UuidText.h"
#include "categories/CardDropDelegate.h"

#include <QMimeData>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray payload(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<QUuid> id = CardDropDelegate::taskIdFromPayload(payload);
    QMimeData mime;
    mime.setData(QStringLiteral("text/plain"), payload);
    if (!CardDropDelegate::acceptsDrop(&mime))
        Fuzz::fail("a plain-text drop is refused", QString::fromUtf8(payload), QString(), QString());
    if (!id)
        return 0;
    const QByteArray written = UuidText::toText(*id).toUtf8();
    if (written != payload.toUpper() || payload.size() != 36)
        Fuzz::fail("a payload names a task it does not spell", QString::fromUtf8(payload), QString::fromUtf8(written),
                   QString());
    return 0;
}
