#pragma once

#include "Platform/WebEnginePolicy.h"

#include <QByteArray>

class QApplication;
class QProcessEnvironment;

namespace ApplicationSetup {
// The platform plugin to ask Qt for before the application object exists: on a Wayland session
// that also offers an X display, and when the user chose none (QT_QPA_PLATFORM unset), "xcb"
// (XWayland), where windows can be placed, kept on top and the global double taps work.
// Empty: leave Qt's choice alone.
QByteArray preferredPlatform(const QProcessEnvironment &environment);
// Sets QT_QPA_PLATFORM to preferredPlatform() of this process's environment when there is one.
void choosePlatform();
// Makes this process's environment what WebEnginePolicy decides for it (a sandbox switch other
// than "1" taken out, JavaScript without its JIT when the sandbox is off), with a line in the
// log when the engine is off or runs without its sandbox, and answers the decision. Call before
// the first web engine object exists.
WebEnginePolicy prepareWebEngine();
// Names the application and forces the light appearance; call right after QApplication exists.
void configure(QApplication &app);
// SIGTERM, SIGINT and SIGHUP take the termination road (AppTermination): the termination
// steps run, then the event loop ends with exit code 0. The process ends within
// AppTermination::processBoundMs of the signal even when the main thread never reads it.
void quitOnTerminationSignals();
}
