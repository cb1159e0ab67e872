// Streams answers from the assistant stand-in through a real session to counting callbacks
// and prints chunks per second and the main thread's busy time per chunk. The stand-in runs
// on a thread of its own so that only the client's work lands on the main thread.
#include "AssistantStandin.h"
#include "FakeToolRuntime.h"
#include "Platform/Log.h"
#include "Controller/session/ControlManager.h"
#include "Controller/session/Session.h"
#include "Controller/session/SessionManager.h"
#include "Platform/ProcessServices.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <cstdio>
#include <ctime>

namespace {
double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

// Tallies what the callbacks receive during one run.
struct Run {
    qint64 outputs = 0;
    qint64 outputBytes = 0;
    bool ended = false;
};

void runOne(const char *label, ControlManager &control, const QString &id, AssistantStandin *service,
            const AssistantStandin::Reply &reply, qint64 chunks)
{
    QMetaObject::invokeMethod(service, [service, reply] { service->queueReply(reply); }, Qt::BlockingQueuedConnection);
    Run run;
    // The first callback counts output pieces and their length in UTF-16 units; the last one marks
    // the end. The two in between are ignored.
    QueryCallbacks cb{[&](const QString &t) { ++run.outputs; run.outputBytes += t.size(); }, [](const QString &) {}, [] {},
                      [&] { run.ended = true; }};
    QElapsedTimer wall;
    wall.start();
    // The CPU baseline is taken after the reply is queued, so queuing is not part of the figure.
    const double cpu0 = threadCpuMs();
    control.processCommand(QStringLiteral("bench"), id, false, cb);
    while (!run.ended)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double cpu = threadCpuMs() - cpu0;
    const double secs = wall.nsecsElapsed() / 1e9;
    // The chunk count is the reply's full size, including its opening and closing entries. Busy
    // time per chunk is cpu ms × 1000 / chunks, giving microseconds.
    std::printf("%-28s %8lld chunks  %8.1f ms  %10.0f chunks/s  main thread busy %7.2f us/chunk (%6.1f ms)  outputs %lld (%lld chars)\n",
                label, static_cast<long long>(chunks), secs * 1000.0, chunks / secs, cpu * 1000.0 / chunks, cpu,
                static_cast<long long>(run.outputs), static_cast<long long>(run.outputBytes));
}
}

int main(int argc, char *argv[])
{
    // No composition root here: process-wide services are made on first use.
    ProcessServices::useDefaults();
    QApplication app(argc, argv);
    Log::setSink([](const QString &) {});

    QThread serviceThread;
    serviceThread.start();
    AssistantStandin *service = nullptr;
    QObject anchor;
    anchor.moveToThread(&serviceThread);
    QMetaObject::invokeMethod(&anchor, [&] {
        service = new AssistantStandin;
        service->start();
    }, Qt::BlockingQueuedConnection);
    qputenv("TAVO_ASSISTANT_SOCKET_URL", service->url().toString().toUtf8());

    FakeToolRuntime tools;
    ControlManager control(&tools);
    const QString id = control.createSession(std::nullopt, QStringLiteral("bench-token"));
    Session *session = control.sessionManager()->session(id);
    // Waits until the session is ready, so session setup stays out of the first run's figures.
    while (!session->isReady())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

    constexpr int kSmall = 10000;
    AssistantStandin::Reply small;
    // The small reply is an opening entry, 10000 words and two closing entries: 10003 entries, the
    // count runOne reports.
    small << AssistantStandin::text(QStringLiteral("[{\"a\":\"ST_OF_MSG_STR"));
    for (int i = 0; i < kSmall; ++i)
        small << AssistantStandin::text(QStringLiteral("word%1 ").arg(i % 10));
    small << AssistantStandin::text(QStringLiteral("ED_OF_MSG_STR\"}]")) << AssistantStandin::text(QStringLiteral("END_OF_MESSAGE"));
    runOne("10 000 small chunks", control, id, service, small, small.size());

    // One pass of 5 MB: 50 chunks of 100 KB of answer text.
    constexpr int kBig = 50;
    // 100 × 1024 = 102400 characters per piece; 50 pieces make 5120000 characters.
    const QString piece(100 * 1024, u'x');
    AssistantStandin::Reply big;
    big << AssistantStandin::text(QStringLiteral("[{\"a\":\"ST_OF_MSG_STR"));
    for (int i = 0; i < kBig; ++i)
        big << AssistantStandin::text(piece);
    big << AssistantStandin::text(QStringLiteral("ED_OF_MSG_STR\"}]")) << AssistantStandin::text(QStringLiteral("END_OF_MESSAGE"));
    runOne("one 5 MB pass (100 KB chunks)", control, id, service, big, big.size());

    QMetaObject::invokeMethod(&anchor, [&] { delete service; }, Qt::BlockingQueuedConnection);
    serviceThread.quit();
    serviceThread.wait();
    return 0;
}
