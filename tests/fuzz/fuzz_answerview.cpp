// The answer view: any answer streamed into it in random chunks, every segment laid out at a chat's
// width, gives exactly the segments (texts, places and documents) of the same text taken at once,
// and each input stays within the driver's time budget however it nests.
#include "FuzzSupport.h"
#include "chat/AnswerSegments.h"
#include "chat/AnswerTextView.h"

#include <QApplication>

namespace {

QString dumpSegments(AnswerSegments &segments, int width)
{
    QStringList out;
    for (int i = 0; i < segments.count(); ++i) {
        out << QStringLiteral("segment %1 at %2: ").arg(i).arg(segments.start(i)) + segments.source(i);
        segments.height(i, width); // laid out as the view lays it out
        out << Fuzz::dump(*segments.document(i));
    }
    return out.join(QLatin1Char('\n'));
}

}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    Fuzz::ensureApplication<QApplication>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    constexpr int width = 300;
    const QString text = Fuzz::text(data, size);
    AnswerTextView view;
    view.resize(width, 400);
    std::vector<qsizetype> steps = Fuzz::cuts(data, size, text.size(), 4);
    steps.push_back(text.size());
    for (qsizetype at : steps) {
        const QString prefix = text.left(at);
        view.setMarkdown(prefix);
        view.layOutVisible(0, view.heightForWidth(width));
        AnswerSegments fresh;
        fresh.update(prefix);
        const QString got = dumpSegments(view.segments(), width);
        const QString expected = dumpSegments(fresh, width);
        if (got != expected)
            Fuzz::fail("the streamed answer's segments differ from the text taken at once", prefix, got, expected);
    }
    (void)view.toPlainText();
    return 0;
}
