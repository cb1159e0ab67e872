// Streams answers of every shape the fuzzers once found costly, and a few hostile shapes, into a
// chat view (offscreen) at 100 characters per 20 ms, and prints per answer how long the GUI thread
// was held at most in one go before the answer ended, and what share of the stream's time it was
// busy. The stream runs in virtual time that follows the GUI thread: a frame that holds the thread
// longer than 20 ms moves the stream's clock on by what it held, so the chunks that arrived
// meanwhile come together in the next frame, as they do from the network, and the chat's timers
// fire when they would. A frame is everything due: the chunks, the timers, the posted events, the
// list's layout and a paint of the whole view. Chunks are sent as the assistant sends them (the
// inside of a JSON string), so the answer shown is the input as written.
//
// The inputs: every file under tests/fuzz/found, as it is and repeated to a few hundred KB (its
// shape grown long), then 20 KB of "<? " openers, a 120 KB paragraph of links, a link to an
// address of 60,000 letters, digits, "-" and "_", a 120 KB list written with "\u2022", 120 KB
// of "Label: value" lines, 7 KB of flags (colour emoji), a 93 KB guide of 24 tables (alone and
// after two tables of 250 rows), 120 KB of list items each with a table past its limits and a
// quote of 120 KB of wide tables; last, the
// paragraph of links again with the task's side chat opened halfway through (its first update
// takes the half that came), both chats shown to the end. Work is timed on the real clock, which
// paces the view's updates; --unpaced makes work cost nothing to the pacing (every update is
// shown when its text comes, no end is plain), for a comparison; --opened opens the side chat
// halfway through every answer.
//
//   bench_answer_bound [--unpaced] [--opened] [--grown KB, default 256] [names containing any of these words]
#include "ChatBench.h"
#include "FakeScheduler.h"
#include "ManualAnimationDriver.h"
#include "Platform/Log.h"
#include "Platform/ProcessServices.h"
#include "Platform/Scheduler.h"
#include "answers/AnswerSegments.h"
#include "answers/AnswerTextView.h"
#include "chat/ChatMessageList.h"
#include "chat/ChatView.h"
#include "chat/ChatViewModel.h"
#include "chat/MessageBubbleView.h"
#include "chat/MessageContentView.h"
#include "model/ChatMessageData.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr qint64 kFrameMs = 20;
constexpr qsizetype kChunk = 100;
constexpr double kHoldBar = 100;
constexpr double kBusyBar = 0.5;

struct Answer {
    QString name;
    QString text;
    bool openedHalfway = false; // a second chat of the task opens at the stream's half, shown beside the first
};

struct Figures {
    double longestHold = 0; // ms, the longest frame before the answer ended
    double busy = 0;        // ms held in all
    qint64 streamMs = 0;    // the stream's own time, to its end
    double finalRender = 0;
    bool plainEnd = false;  // its end was shown as plain text at some point
};

QString jsonEscaped(const QString &part)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray{part}).toJson(QJsonDocument::Compact)).mid(2).chopped(2);
}

AnswerTextView *answerView(ChatView &view)
{
    ChatMessageList *list = view.messageList();
    MessageBubbleView *row = list->rowWidget(list->rowCount() - 1);
    AIMessageContentView *ai = row ? row->contentView()->aiContent() : nullptr;
    return ai ? ai->answerView() : nullptr;
}

Figures stream(FakeScheduler &clock, ManualAnimationDriver &animations, const QString &answer, bool openedHalfway)
{
    ChatBench::StreamedTask store(clock.now());
    ChatViewModel chat(store.context, store.task);
    ChatView view(&chat, nullptr, store.task, QStringLiteral("panel"), nullptr, nullptr);
    view.resize(376, 640);
    view.show();
    view.setChatVisible(true);
    const auto frame = [&](qint64 ms) {
        clock.advance(ms);
        animations.advanceBy(ms);
        QCoreApplication::sendPostedEvents();
        view.update();
        QCoreApplication::processEvents();
    };
    frame(2000); // the chat has appeared: its spring has come to rest
    chat.addUserMessage(QStringLiteral("Go on"));
    frame(kFrameMs);

    std::vector<QString> chunks;
    for (qsizetype at = 0; at < answer.size();) {
        qsizetype n = std::min(kChunk, answer.size() - at);
        if (at + n < answer.size() && answer.at(at + n - 1).isHighSurrogate())
            ++n; // a chunk never ends inside a surrogate pair
        chunks.push_back(jsonEscaped(answer.mid(at, n)));
        at += n;
    }

    Figures f;
    const qint64 start = clock.monotonicMs();
    qint64 step = 0;
    // The task's other chat (the side chat), opened in a frame of its own and shown to the end.
    std::unique_ptr<ChatView> side;
    for (size_t next = 0; next < chunks.size();) {
        QElapsedTimer held;
        held.start();
        clock.advance(step);
        animations.advanceBy(step);
        if (openedHalfway && !side && next >= chunks.size() / 2) {
            side = std::make_unique<ChatView>(&chat, nullptr, store.task, QStringLiteral("side"), nullptr, nullptr);
            side->resize(376, 640);
            side->show();
            side->setChatVisible(true);
        }
        // The chunks that arrived by now, at one per 20 ms from the stream's start.
        while (next < chunks.size() && qint64(next) * kFrameMs <= clock.monotonicMs() - start)
            chat.processStreamChunk(chunks[next++]);
        QCoreApplication::sendPostedEvents();
        view.update();
        if (side)
            side->update();
        QCoreApplication::processEvents();
        const double ms = double(held.nsecsElapsed()) / 1e6;
        f.longestHold = std::max(f.longestHold, ms);
        f.busy += ms;
        step = std::max<qint64>(kFrameMs, qint64(std::ceil(ms)));
        if (AnswerTextView *text = answerView(view))
            f.plainEnd = f.plainEnd || text->segments().plainFrom() >= 0;
    }
    clock.advance(step);
    f.streamMs = clock.monotonicMs() - start;
    QElapsedTimer last;
    last.start();
    chat.endStreamingResponse();
    frame(kFrameMs);
    f.finalRender = double(last.nsecsElapsed()) / 1e6;
    return f;
}

QString grown(const QString &text, qsizetype size)
{
    if (text.isEmpty())
        return text;
    QString s;
    s.reserve(size + text.size());
    while (s.size() < size)
        s += text;
    return s;
}

std::vector<Answer> answers(qsizetype grownSize)
{
    std::vector<Answer> out;
    const QDir found(QStringLiteral(TAVO_FOUND_DIR));
    QStringList files;
    QDirIterator it(found.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    for (const QString &path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        const QString name = found.relativeFilePath(path);
        out.push_back({name, text});
        out.push_back({QStringLiteral("%1 grown to %2 KB").arg(name).arg(grownSize / 1024), grown(text, grownSize)});
    }
    out.push_back({QStringLiteral("openers: 20 KB of \"<? \""), QStringLiteral("<? ").repeated(20 * 1024 / 3)});
    QString links;
    for (int i = 0; links.size() < 120 * 1024; ++i)
        links += QStringLiteral("[link %1](https://example.com/docs/page-%1) ").arg(i);
    out.push_back({QStringLiteral("links: a paragraph of 120 KB of links"), links});
    static const QString alphabet = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_");
    QString address;
    for (int i = 0; i < 60000; ++i)
        address += alphabet[(i * 7 + i / 61) % alphabet.size()];
    out.push_back({QStringLiteral("address: a link to an address of 60,000 characters"),
                   QStringLiteral("See [the file](https://example.com/") + address + QStringLiteral(")\n")});
    out.push_back({QStringLiteral("bullets: a list of 120 KB written with \"\u2022\""), ChatBench::bulletListAnswer(120 * 1024)});
    out.push_back({QStringLiteral("labels: 120 KB of \"Label: value\" lines"), ChatBench::labelLinesAnswer(120 * 1024)});
    out.push_back({QStringLiteral("flags: 7 KB of flags"), ChatBench::flagsAnswer(7 * 1024)});
    out.push_back({QStringLiteral("tables: a 93 KB guide of 24 tables of 25 rows"), ChatBench::tableGuideAnswer(0, 24, 93 * 1024)});
    out.push_back({QStringLiteral("tables: a 93 KB guide of 24 tables of 25 rows after two of 250"), ChatBench::tableGuideAnswer(2, 24, 93 * 1024)});
    out.push_back({QStringLiteral("tables: 120 KB of list items, each a table past its limits"), ChatBench::itemsPastAnswer(120 * 1024)});
    out.push_back({QStringLiteral("tables: a quote of 120 KB of wide tables, two a block's budget"), ChatBench::quotedTablesAnswer(120 * 1024)});
    // A chat opened halfway through an answer costly to format: its first update takes the half
    // that came, and from then on two chats show the answer.
    for (const Answer &costly : std::vector<Answer>(out)) {
        if (costly.name.startsWith(QLatin1String("links:")))
            out.push_back({QStringLiteral("opened halfway through %1").arg(costly.name), costly.text, true});
    }
    return out;
}

const char *verdict(bool met) { return met ? "met" : "NOT met"; }

}

int main(int argc, char *argv[])
{
    ProcessServices::useDefaults();
    QApplication app(argc, argv);
    Log::setSink([](const QString &) {});
    qsizetype grownSize = 256 * 1024;
    bool paced = true;
    bool opened = false;
    QStringList words;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("--unpaced"))
            paced = false;
        else if (arg == QLatin1String("--opened"))
            opened = true;
        else if (arg == QLatin1String("--grown") && i + 1 < argc)
            grownSize = qsizetype(std::max(1, QString::fromLocal8Bit(argv[++i]).toInt())) * 1024;
        else
            words << arg;
    }
    FakeScheduler clock;
    const RealScheduler real;
    if (paced)
        clock.setWorkClock([&real] { return real.workNs(); });
    ManualAnimationDriver animations;
    std::printf("%s answers streamed at %lld characters per %lld ms; bars: longest hold <= %.0f ms, busy <= %.0f%%\n",
                paced ? "Paced" : "Unpaced", qlonglong(kChunk), qlonglong(kFrameMs), kHoldBar, kBusyBar * 100);
    int failed = 0;
    for (const Answer &a : answers(grownSize)) {
        if (!words.isEmpty() && std::none_of(words.cbegin(), words.cend(), [&](const QString &w) { return a.name.contains(w); }))
            continue;
        const Figures f = stream(clock, animations, a.text, a.openedHalfway || opened);
        const double share = f.streamMs > 0 ? f.busy / double(f.streamMs) : 0;
        const bool met = f.longestHold <= kHoldBar && share <= kBusyBar;
        failed += met ? 0 : 1;
        std::printf("%s (%lld characters): longest hold %.1f ms, busy %.0f%% of %.1f s; final render %.1f ms%s  %s\n",
                    qPrintable(a.name), qlonglong(a.text.size()), f.longestHold, share * 100, double(f.streamMs) / 1000,
                    f.finalRender, f.plainEnd ? "; its end shown as plain text" : "", verdict(met));
        std::fflush(stdout);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::printf("%d answers past a bar\n", failed);
    return 0;
}
