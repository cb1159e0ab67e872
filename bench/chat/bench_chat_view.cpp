// Streams Markdown answers of 20 KB, 200 KB and 1 MB into a chat view (offscreen) at 50 chunks per
// second in virtual time, so the chat's batching timers fire as they would, and prints the GUI
// thread's time per frame: the chunk handed to the chat, the timers due in its 20 ms, the list's
// layout and a paint of the whole view. Then the final render of the whole answer (the last frame
// of the stream) and the chat opened afresh on the finished answer (build, layout and first
// paint). Each figure is printed per size with the ratio of the largest size to the smallest: a
// view that costs what is on screen keeps that ratio near 1. Last, the largest size again as an
// answer that starts with a link reference definition its links use, under the same bars.
// Then answers that are one block growing for the whole stream (a table of 400 rows, a code
// block of 900 lines, a list of 600 items, a table at the cell budget, and 1 MB of such blocks;
// a table and a code block inside a list item, a fence indented 2 spaces, code indented 4 spaces,
// a 64 KB paragraph, a 100 KB run with no break opportunity, a table under a ```a` line, a 64 KB
// table shown as its lines, a link to a 60 KB address, a 100 KB run broken only by "_", a list of
// items that each hold a code block, a table in the first of two list items, a 120 KB address
// written out bare, a 64 KB paragraph after a backtick or an HTML comment's start that stays
// open, a table in a quote, a link to a 60 KB address of a signed download link's letters, a
// 60 KB paragraph of links, a 120 KB list written with "\u2022", 120 KB of "Label: value" lines, a
// 93 KB guide of 24 tables, 64 KB of list items each with a table past its limits, a quote of 64 KB
// of wide tables): a
// frame costs what changed and what is on screen, not the length of the block that grows, and the
// answer's formatting alone, in the same updates, stays within 2 s for the whole stream. Last, a hostile answer (20 KB of "<?"), under its own bar: no frame
// longer than 100 ms; 7 KB of flags (colour emoji, each a picture in its font); and a costly
// answer (120 KB of links) with the task's side chat opened halfway through, under the hostile
// bar: the frame that opens it included, two chats show the answer from then on.
//
//   bench_chat_view [chunk characters, default 100] [sizes in KB, default 20,200,1024]
//   bench_chat_view --blocks [names, default all: table,code,list,budget,mixed,table-in-list,
//                   code-in-list,indented-fence,indented-code,paragraph,run,table-under-line,
//                   table-as-text,link,underscore-run,code-items,table-then-item,bare-address,
//                   open-span,open-comment,quoted-table,signed-link,links,bullets,labels,openers,flags,guide,
//                   items-past,quoted-tables,opened]
//                   (those answers only)
//   bench_chat_view --print name   (writes that answer's Markdown to standard output, to stream
//                   it into the real program through the assistant stand-in)
//   bench_chat_view --escaped [chunk characters] [sizes in KB]   (chunks as the assistant sends
//                   them: each escaped as the JSON string it continues, line feeds written out)
#include "ChatBench.h"
#include "FakeScheduler.h"
#include "ManualAnimationDriver.h"
#include "Platform/Log.h"
#include "chat/ChatMessageList.h"
#include "chat/ChatView.h"
#include "chat/ChatViewModel.h"
#include "model/ChatMessageData.h"
#include "Platform/ProcessServices.h"
#include "answers/TextProcessingService.h"
#include "answers/ToolResponseFormatting.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

using ChatBench::markdownAnswer;
using ChatBench::percentile;

namespace {

constexpr qint64 kFrameMs = 20; // 50 chunks per second

double msSince(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

// The GUI thread's own CPU time (ms): on a busy machine the wall time of a frame also holds the
// time the thread waited for a core.
double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Everything due now on the GUI thread, then one paint of the whole view (as a frame of the
// program paints once, what changed and here the rest with it).
// Qt's animations (the list's scroll to the bottom) run in the same virtual time as the chat's
// timers: in wall time, frames that cost little would leave them where they started.
ManualAnimationDriver *animations = nullptr;

void frame(FakeScheduler &clock, QWidget &view, qint64 ms)
{
    clock.advance(ms);
    QCoreApplication::sendPostedEvents();
    if (animations)
        animations->advanceBy(ms);
    view.update();
    QCoreApplication::processEvents();
}

struct Figures {
    qsizetype size = 0;
    size_t chunks = 0;
    qsizetype stored = 0;
    double median = 0;
    double p95 = 0;
    double max = 0;
    double firstTenthP95 = 0;
    double lastTenthP95 = 0;
    double finalRender = 0;
    double open = 0;
    double repaint = 0;
    double total = 0; // the GUI thread's time for the whole stream
    double cpuP95 = 0; // the GUI thread's CPU time per frame
    double cpuMax = 0;
    double cpuTotal = 0;
};

// An answer whose first block defines a link reference that links all through it use: a
// definition is seen by links anywhere, which must not make every chunk cost the whole answer.
QString referencedAnswer(qsizetype size)
{
    const QString head = QStringLiteral("[ref]: https://example.com/ref \"Reference\"\n\n");
    QString answer = head + markdownAnswer(size + size / 2);
    answer.replace(QLatin1String("(https://example.com/docs)"), QLatin1String("[ref]"));
    answer.truncate(size);
    return answer;
}

// Chunks as the assistant sends them: each escaped as the JSON string it continues, so its line
// feeds, quotes and backslashes are written out (the chat's formatting writes the line feeds back).
bool escapedChunks = false;

QString jsonEscaped(const QString &part)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray{part}).toJson(QJsonDocument::Compact)).mid(2).chopped(2);
}

Figures run(FakeScheduler &clock, const QString &answer, int chunkChars, bool openedHalfway = false)
{
    Figures fig;
    fig.size = answer.size();
    ChatBench::StreamedTask store(clock.now());
    TaskData *task = store.task;
    ChatViewModel chat(store.context, task);

    auto view = std::make_unique<ChatView>(&chat, nullptr, task, QStringLiteral("panel"), nullptr, nullptr);
    view->resize(376, 640);
    view->show();
    view->setChatVisible(true);
    frame(clock, *view, 2000); // the chat has appeared: its spring has come to rest

    chat.addUserMessage(QStringLiteral("Write a long report"));
    frame(clock, *view, kFrameMs);

    std::vector<double> frames;
    std::vector<double> cpu;
    QRandomGenerator rng(7);
    qsizetype at = 0;
    // The task's other chat (the side chat), opened in the frame of the chunk past the answer's
    // half and shown beside the first to the end.
    std::unique_ptr<ChatView> side;
    while (at < answer.size()) {
        qsizetype n = std::max<qsizetype>(1, chunkChars / 2 + rng.bounded(chunkChars + 1));
        if (at + n < answer.size() && answer.at(at + n - 1).isHighSurrogate())
            ++n; // never cut a surrogate pair apart
        const QString chunk = escapedChunks ? jsonEscaped(answer.mid(at, n)) : answer.mid(at, n);
        at += n;
        QElapsedTimer t;
        t.start();
        const double cpuStart = threadCpuMs();
        if (openedHalfway && !side && at > answer.size() / 2) {
            side = std::make_unique<ChatView>(&chat, nullptr, task, QStringLiteral("side"), nullptr, nullptr);
            side->resize(376, 640);
            side->show();
            side->setChatVisible(true);
        }
        chat.processStreamChunk(chunk);
        if (side)
            side->update();
        frame(clock, *view, kFrameMs);
        frames.push_back(msSince(t));
        cpu.push_back(threadCpuMs() - cpuStart);
    }
    QElapsedTimer last;
    last.start();
    chat.endStreamingResponse();
    if (side)
        side->update();
    frame(clock, *view, kFrameMs);
    fig.finalRender = msSince(last);
    side.reset();

    // The finished answer in a chat opened afresh: build, layout and first paint.
    view.reset();
    QElapsedTimer open;
    open.start();
    {
        ChatView reopened(&chat, nullptr, task, QStringLiteral("panel"), nullptr, nullptr);
        reopened.resize(376, 640);
        reopened.show();
        reopened.messageList()->relayout();
        reopened.messageList()->setOffset(reopened.messageList()->maxOffset());
        QCoreApplication::sendPostedEvents();
        reopened.repaint();
        fig.open = msSince(open);
        QElapsedTimer again;
        again.start();
        reopened.repaint();
        fig.repaint = msSince(again);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    const ChatMessageData *reply = chat.messages().isEmpty() ? nullptr : chat.messages().constLast();
    fig.stored = reply ? reply->aiFinalReplyText().value_or(QString()).size() : 0;
    fig.chunks = frames.size();
    fig.median = percentile(frames, 0.5);
    fig.p95 = percentile(frames, 0.95);
    fig.max = frames.empty() ? 0.0 : *std::max_element(frames.begin(), frames.end());
    for (const double ms : frames)
        fig.total += ms;
    for (const double ms : cpu)
        fig.cpuTotal += ms;
    fig.cpuP95 = percentile(cpu, 0.95);
    fig.cpuMax = cpu.empty() ? 0.0 : *std::max_element(cpu.begin(), cpu.end());
    const size_t tenth = frames.size() / 10;
    if (tenth > 0) {
        // Both tenths are copied by index from data(): a copy from end() - n trips g++ 12's
        // free-nonheap-object check at -O3.
        const size_t lastFrom = frames.size() - tenth;
        fig.firstTenthP95 = percentile(std::vector<double>(frames.data(), frames.data() + tenth), 0.95);
        fig.lastTenthP95 = percentile(std::vector<double>(frames.data() + lastFrom, frames.data() + lastFrom + tenth), 0.95);
    }
    return fig;
}

const char *verdict(bool met) { return met ? "met" : "NOT met"; }

// The answer's formatting alone, as the chat does it in updates of `chunkChars` characters: the
// answer's own formatter, then the Markdown formatter behind the view. Milliseconds in all.
double formattingMs(const QString &answer, int chunkChars)
{
    StreamingToolResponseFormatter answerFormatter(WrittenEscapes::Keep);
    StreamingMarkdownFormatter markdown;
    QElapsedTimer timer;
    timer.start();
    for (qsizetype at = 0; at < answer.size();) {
        at = std::min(answer.size(), at + chunkChars);
        markdown.format(answerFormatter.format(answer.left(at)));
    }
    return timer.nsecsElapsed() / 1e6;
}

struct Block {
    const char *name;
    const char *label;
    QString (*make)();
    bool hostile = false; // under one bar only: no frame longer than 100 ms
    bool openedHalfway = false; // a second chat of the task opens at the answer's half, shown beside the first
};

const Block blocks[] = {
    {"table", "one table of 400 rows x 6 columns", [] { return ChatBench::tableAnswer(400, 6); }},
    {"code", "one fenced code block of 900 lines", [] { return ChatBench::codeAnswer(900); }},
    {"list", "one ordered list of 600 items", [] { return ChatBench::listAnswer(600); }},
    {"budget", "one table at the cell budget, 60 columns x 250 rows", [] { return ChatBench::tableAnswer(250, 60); }},
    {"mixed", "1 MB of such blocks", [] { return ChatBench::growingBlocksAnswer(1024 * 1024); }},
    {"table-in-list", "a table of 400 rows x 6 columns inside a list item", [] { return ChatBench::tableInListAnswer(400); }},
    {"code-in-list", "a fenced code block of 900 lines inside a list item", [] { return ChatBench::codeInListAnswer(900); }},
    {"indented-fence", "a code block of 900 lines, its fence indented 2 spaces", [] { return ChatBench::indentedFenceAnswer(900); }},
    {"indented-code", "a code block of 900 lines indented 4 spaces", [] { return ChatBench::indentedCodeAnswer(900); }},
    {"paragraph", "one paragraph of 64 KB", [] { return ChatBench::paragraphAnswer(64 * 1024); }},
    {"run", "one run of 100 KB with no break opportunity", [] { return ChatBench::unbrokenRunAnswer(100 * 1024); }},
    {"table-under-line", "a table of 400 rows x 6 columns under a ```a` line", [] { return ChatBench::tableUnderFenceLikeAnswer(400); }},
    {"table-as-text", "a table of 1,080 rows x 6 columns, past a table's limits: shown as its lines", [] { return ChatBench::tableAnswer(1080, 6); }},
    {"link", "a paragraph linking to an address of 60,000 characters", [] { return ChatBench::longLinkAnswer(60000); }},
    {"underscore-run", "one run of 100 KB broken only by _", [] { return ChatBench::underscoreRunAnswer(100 * 1024); }},
    {"code-items", "a list of 12 items, each a paragraph and a 30-line code block, one a 40-row table too",
     [] { return ChatBench::codeItemsAnswer(12, 30, 40); }},
    {"table-then-item", "a table of 400 rows x 6 columns in the first of two list items", [] { return ChatBench::tableThenItemAnswer(400); }},
    {"bare-address", "a paragraph ending in an address of 120,000 characters written out bare", [] { return ChatBench::bareAddressAnswer(120000); }},
    {"open-span", "a paragraph of 64 KB after a backtick that no other closes", [] { return ChatBench::afterOpenMarkAnswer(QStringLiteral("`"), 64 * 1024); }},
    {"open-comment", "a paragraph of 64 KB after an HTML comment's start", [] { return ChatBench::afterOpenMarkAnswer(QStringLiteral("<!--"), 64 * 1024); }},
    {"quoted-table", "a table of 400 rows x 6 columns in a quote", [] { return ChatBench::quotedTableAnswer(400); }},
    {"signed-link", "a link to an address of 60,000 letters, digits, - and _", [] { return ChatBench::signedLinkAnswer(60000); }},
    {"links", "a paragraph of 60 KB of links", [] { return ChatBench::linksParagraphAnswer(60 * 1024); }},
    {"bullets", "a list of 120 KB written with \"\u2022\", one line an item", [] { return ChatBench::bulletListAnswer(120 * 1024); }},
    {"labels", "120 KB of \"Label: value\" lines", [] { return ChatBench::labelLinesAnswer(120 * 1024); }},
    {"openers", "20 KB of \"<?\" openers (hostile)", [] { return ChatBench::openersAnswer(20 * 1024); }, true},
    {"flags", "7 KB of flags (colour emoji)", [] { return ChatBench::flagsAnswer(7 * 1024); }},
    {"guide", "a 93 KB guide of 24 tables of 25 rows x 6 columns", [] { return ChatBench::tableGuideAnswer(0, 24, 93 * 1024); }},
    {"items-past", "64 KB of list items, each a table past its limits", [] { return ChatBench::itemsPastAnswer(64 * 1024); }},
    {"quoted-tables", "a quote of 64 KB of wide tables, two a block's budget", [] { return ChatBench::quotedTablesAnswer(64 * 1024); }},
    {"opened", "a paragraph of 120 KB of links, the side chat opened halfway (costly)",
     [] { return ChatBench::linksParagraphAnswer(120 * 1024); }, true, true},
};

// Answers that are one growing block, under their bars.
void runBlocks(FakeScheduler &clock, int chunkChars, const QStringList &names)
{
    for (const Block &block : blocks) {
        if (!names.isEmpty() && !names.contains(QLatin1String(block.name)))
            continue;
        const Figures f = run(clock, block.make(), chunkChars, block.openedHalfway);
        std::printf("%s (%lld KB): %zu chunks of about %d characters, one per %lld ms; reply stored: %lld characters; "
                    "GUI thread for the whole stream %.0f ms\n",
                    block.label, qlonglong(f.size / 1024), f.chunks, chunkChars, qlonglong(kFrameMs), qlonglong(f.stored),
                    f.total);
        if (block.hostile) {
            std::printf("  GUI thread per frame (ms): median %.2f  p95 %.2f;  frame max %.2f   [bar: max <= 100]  %s\n", f.median,
                        f.p95, f.max, verdict(f.max <= 100));
            std::printf("  GUI thread CPU time per frame (ms): p95 %.2f  max %.2f; whole stream %.0f; final render %.2f\n", f.cpuP95,
                        f.cpuMax, f.cpuTotal, f.finalRender);
            std::fflush(stdout);
            continue;
        }
        std::printf("  GUI thread per frame (ms): median %.2f  p95 %.2f   [bar: p95 <= 12]  %s\n", f.median, f.p95,
                    verdict(f.p95 <= 12));
        std::printf("  frame max (ms): %.2f   [bar: max <= 50]  %s\n", f.max, verdict(f.max <= 50));
        std::printf("  GUI thread CPU time per frame (ms): p95 %.2f  max %.2f; whole stream %.0f\n", f.cpuP95, f.cpuMax,
                    f.cpuTotal);
        const double ratio = f.firstTenthP95 > 0 ? f.lastTenthP95 / f.firstTenthP95 : 0;
        std::printf("  p95 first tenth %.2f, last tenth %.2f: ratio %.2f   [bar: <= 1.5]  %s\n", f.firstTenthP95,
                    f.lastTenthP95, ratio, verdict(ratio <= 1.5));
        std::printf("  final render when the stream ends (ms): %.2f   [bar: <= 30]  %s\n", f.finalRender,
                    verdict(f.finalRender <= 30));
        const double formatting = formattingMs(block.make(), chunkChars);
        std::printf("  formatting alone, the whole stream (ms): %.0f   [bar: <= 2000]  %s\n", formatting,
                    verdict(formatting <= 2000));
        const double openBar = f.size <= 200 * 1024 ? 50 : 100;
        std::printf("  chat opened afresh to the first paint (ms): %.2f   [bar: <= %.0f]  %s; repaint %.2f\n", f.open,
                    openBar, verdict(f.open <= openBar), f.repaint);
        std::fflush(stdout);
    }
}

}

int main(int argc, char *argv[])
{
    if (argc == 3 && QString::fromLocal8Bit(argv[1]) == QLatin1String("--print")) {
        for (const Block &block : blocks) {
            if (QString::fromLocal8Bit(argv[2]) == QLatin1String(block.name)) {
                const QByteArray text = block.make().toUtf8();
                return std::fwrite(text.constData(), 1, size_t(text.size()), stdout) == size_t(text.size()) ? 0 : 1;
            }
        }
        std::fprintf(stderr, "no answer named %s\n", argv[2]);
        return 2;
    }
    // No composition root here: process-wide services are made on first use.
    ProcessServices::useDefaults();
    QApplication app(argc, argv);
    Log::setSink([](const QString &) {});
    FakeScheduler clock;
    const RealScheduler real;
    clock.setWorkClock([&real] { return real.workNs(); }); // the answer view paces its updates by their real cost
    ManualAnimationDriver driver;
    animations = &driver;
    if (argc > 1 && QString::fromLocal8Bit(argv[1]) == QLatin1String("--blocks")) {
        runBlocks(clock, 100, argc > 2 ? QString::fromLocal8Bit(argv[2]).split(QLatin1Char(',')) : QStringList());
        return 0;
    }
    if (argc > 1 && QString::fromLocal8Bit(argv[1]) == QLatin1String("--escaped")) {
        escapedChunks = true;
        --argc;
        ++argv;
    }
    const int chunkChars = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 100;
    std::vector<qsizetype> sizes;
    for (const QString &kb : (argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("20,200,1024")).split(QLatin1Char(','))) {
        if (kb.toInt() > 0)
            sizes.push_back(qsizetype(kb.toInt()) * 1024);
    }
    if (sizes.empty())
        return 1;

    std::vector<Figures> all;
    for (size_t k = 0; k <= sizes.size(); ++k) {
        const bool references = k == sizes.size();
        const qsizetype size = references ? sizes.back() : sizes[k];
        const Figures f = run(clock, references ? referencedAnswer(size) : markdownAnswer(size), chunkChars);
        if (!references)
            all.push_back(f);
        std::printf("%lld KB%s: %zu chunks of about %d characters, one per %lld ms; reply stored: %lld characters\n",
                    qlonglong(size / 1024), references ? " starting with a reference definition" : "", f.chunks, chunkChars,
                    qlonglong(kFrameMs), qlonglong(f.stored));
        std::printf("  GUI thread per frame (ms): median %.2f  p95 %.2f  max %.2f   [bar: p95 <= 12]  %s\n", f.median, f.p95,
                    f.max, verdict(f.p95 <= 12));
        const double ratio = f.firstTenthP95 > 0 ? f.lastTenthP95 / f.firstTenthP95 : 0;
        std::printf("  p95 first tenth %.2f, last tenth %.2f: ratio %.2f   [bar: <= 1.2]  %s\n", f.firstTenthP95,
                    f.lastTenthP95, ratio, verdict(ratio <= 1.2));
        const double openBar = size <= 200 * 1024 ? 50 : 100;
        std::printf("  chat opened afresh to the first paint (ms): %.2f   [bar: <= %.0f]  %s; repaint %.2f\n", f.open,
                    openBar, verdict(f.open <= openBar), f.repaint);
        std::printf("  final render when the stream ends (ms): %.2f   [bar: <= 30]  %s\n", f.finalRender,
                    verdict(f.finalRender <= 30));
        std::fflush(stdout);
    }
    if (all.size() > 1) {
        const Figures &small = all.front();
        const Figures &large = all.back();
        auto r = [](double a, double b) { return b > 0 ? a / b : 0.0; };
        std::printf("largest / smallest (%lld KB / %lld KB): frame p95 %.2f, frame median %.2f, open %.2f, final render %.2f\n",
                    qlonglong(large.size / 1024), qlonglong(small.size / 1024), r(large.p95, small.p95),
                    r(large.median, small.median), r(large.open, small.open), r(large.finalRender, small.finalRender));
    }
    std::printf("\nAnswers that are one growing block, %d characters per %lld ms frame\n", chunkChars, qlonglong(kFrameMs));
    runBlocks(clock, chunkChars, {});
    return 0;
}
