#include "Platform/AppTermination.h"
#include "Platform/Log.h"

#include <QCoreApplication>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <semaphore.h>
#include <thread>
#include <unistd.h>

namespace {
std::function<void(std::function<void()>)> &steps()
{
    static std::function<void(std::function<void()>)> s;
    return s;
}
std::function<void()> &endOverride()
{
    static std::function<void()> e;
    return e;
}
bool g_requested = false;
bool g_exited = false;
bool g_watchdog = false;
bool g_watchdogStarted = false;
// A reset makes the timers and steps of an earlier request harmless.
int g_generation = 0;

void endEventLoop(int generation)
{
    if (g_exited || generation != g_generation)
        return;
    g_exited = true;
    if (endOverride())
        endOverride()();
    else
        QCoreApplication::exit(0);
}

// The deadline: a thread that, once started, ends the process processBoundMs later whatever
// the main thread does. Armed ahead (a thread waiting on a semaphore) so that a signal handler
// can start it: sem_post is async-signal-safe.
sem_t g_deadlineStart;
bool g_deadlineArmed = false;

void armDeadline()
{
    if (g_deadlineArmed || ::sem_init(&g_deadlineStart, 0, 0) != 0)
        return;
    g_deadlineArmed = true;
    std::thread([] {
        while (::sem_wait(&g_deadlineStart) != 0 && errno == EINTR) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(AppTermination::processBoundMs));
        // write(2) only: the main thread may hold any lock now, the log's and stdio's among
        // them. The line goes to the log (standard output) and to standard error.
        static const char line[] = "[AppTermination] The quit did not finish in time; ending the process with status 124\n";
        static_assert(AppTermination::deadlineExitCode == 124, "the line names the status");
        for (int fd : {STDOUT_FILENO, STDERR_FILENO})
            [[maybe_unused]] const ssize_t n = ::write(fd, line, sizeof line - 1);
        ::_exit(AppTermination::deadlineExitCode);
    }).detach();
}

void startDeadline()
{
    if (g_deadlineArmed)
        ::sem_post(&g_deadlineStart);
}

// Last resort for a process that has left its event loop but cannot finish (a hung
// destructor): the user asked to quit, so the process ends.
void startWatchdog()
{
    if (g_watchdogStarted || !QCoreApplication::instance())
        return;
    g_watchdogStarted = true;
    armDeadline();
    startDeadline();
}
}

namespace AppTermination {

void setSteps(std::function<void(std::function<void()>)> s, bool watchdog)
{
    steps() = std::move(s);
    g_watchdog = watchdog;
}

bool isRequested()
{
    return g_requested;
}

void request()
{
    QCoreApplication *app = QCoreApplication::instance();
    const int generation = g_generation;
    if (g_requested || !app) {
        endEventLoop(generation);
        return;
    }
    g_requested = true;
    Log::line(QStringLiteral("[AppTermination] Quit requested"));
    if (g_watchdog)
        startWatchdog();
    QTimer::singleShot(stepsBoundMs, app, [generation] { endEventLoop(generation); });
    if (!steps()) {
        endEventLoop(generation);
        return;
    }
    steps()([generation] {
        if (QCoreApplication *app = QCoreApplication::instance())
            QTimer::singleShot(0, app, [generation] { endEventLoop(generation); });
    });
}

void armSignalDeadline()
{
    armDeadline();
}

void signalReceived()
{
    startDeadline();
}

void reset(std::function<void()> end)
{
    ++g_generation;
    g_requested = false;
    g_exited = false;
    g_watchdog = false;
    steps() = nullptr;
    endOverride() = std::move(end);
}

}
