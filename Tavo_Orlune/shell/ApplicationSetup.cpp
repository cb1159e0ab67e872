/*
 * Prepares the process around the Qt application: it picks a platform plugin and web engine
 * settings through environment variables before the application object exists, names and styles
 * the application, and turns termination signals into an orderly quit. Signals reach the event
 * loop through a socket pair. The handler writes one byte into one end, and a notifier on the
 * other end reads it and requests termination.
 */
#include "shell/ApplicationSetup.h"
#include "Platform/AppInfo.h"
#include "Platform/AppTermination.h"
#include "Platform/Log.h"
#include "Platform/WebEnginePolicy.h"

#include <QApplication>
#include <QProcessEnvironment>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

namespace {
// Socket pair ends, -1 until quitOnTerminationSignals makes them. The handler writes into [0] and
// the main thread reads from [1].
int g_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    // write may change errno, which the interrupted code could still be reading, so it is put back
    // before returning.
    const int saved = errno;
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[0], &c, 1);
    // The event loop reads the byte and quits; should it never come round to it (a stuck main
    // thread), the deadline ends the process regardless.
    AppTermination::signalReceived();
    errno = saved;
}
}

namespace ApplicationSetup {

QByteArray preferredPlatform(const QProcessEnvironment &environment)
{
    // Any value, empty included, counts as the user's choice.
    if (environment.contains(QStringLiteral("QT_QPA_PLATFORM")))
        return {};
    // Both must be non-empty: WAYLAND_DISPLAY=wayland-0 with DISPLAY=:0 gives "xcb", while a
    // Wayland session without DISPLAY gives empty.
    if (environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty() || environment.value(QStringLiteral("DISPLAY")).isEmpty())
        return {};
    return QByteArrayLiteral("xcb");
}

void choosePlatform()
{
    const QByteArray platform = preferredPlatform(QProcessEnvironment::systemEnvironment());
    if (!platform.isEmpty())
        qputenv("QT_QPA_PLATFORM", platform);
}

WebEnginePolicy prepareWebEngine()
{
    const WebEnginePolicy policy = WebEnginePolicy::ofThisProcess();
    if (policy.dropSandboxSwitch)
        qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    if (!policy.chromiumFlags.isNull())
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", policy.chromiumFlags.toLocal8Bit());
    if (policy.engine == WebEnginePolicy::Engine::Off)
        Log::line(QStringLiteral("Running as root: web content is off, no web engine starts (the engine's sandbox cannot "
                                 "run for root; QTWEBENGINE_DISABLE_SANDBOX=1 runs it without)"));
    else if (policy.engine == WebEnginePolicy::Engine::Unsandboxed)
        Log::line(QStringLiteral("Web content runs without the web engine's sandbox, as the environment chose, and "
                                 "JavaScript without its JIT"));
    return policy;
}

void configure(QApplication &app)
{
    QCoreApplication::setOrganizationName(QStringLiteral("TavoOrlune"));
    QCoreApplication::setApplicationName(QStringLiteral("TavoOrlune"));
    QCoreApplication::setApplicationVersion(AppInfo::instance().version());
    QGuiApplication::setApplicationDisplayName(AppInfo::instance().displayName());
    // The design is drawn for the light appearance only, whatever the desktop's theme.
    if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        app.setStyle(fusion);
    // The palette comes from the style rather than from the desktop.
    app.setPalette(app.style()->standardPalette());
}

void quitOnTerminationSignals()
{
    // A second call finds the pair already made and does nothing. If socketpair fails, no handler
    // is installed and the signals keep their default action.
    if (g_signalPipe[0] != -1 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
        return;
    // Parented to the application object, so it lives as long as the application.
    auto *notifier = new QSocketNotifier(g_signalPipe[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, QCoreApplication::instance(), [] {
        char c;
        [[maybe_unused]] const ssize_t n = ::read(g_signalPipe[1], &c, 1);
        AppTermination::request();
    });
    // Armed before the handlers are installed, so the deadline is in place by the time the first
    // signal can arrive.
    AppTermination::armSignalDeadline();
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // System calls interrupted by the signal resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        sigaction(sig, &action, nullptr);
}

}
