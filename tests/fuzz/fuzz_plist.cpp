// The property list reader: any document reads or fails with a reason, without crashing, and
// without running off a small stack however deeply it nests (it reads on a thread with 256 KB).
#include "FuzzSupport.h"
#include "Platform/PlistReader.h"

#include <QThread>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray xml(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    bool read = false;
    QThread reader;
    QObject::connect(&reader, &QThread::started, [&] {
        read = PlistReader::parse(xml, &error).has_value();
        reader.quit();
    });
    reader.setStackSize(256 * 1024);
    reader.start();
    reader.wait();
    if (!read && error.isEmpty())
        Fuzz::fail("a property list failed without a reason", QString::fromUtf8(xml), QString(), QString());
    return 0;
}
