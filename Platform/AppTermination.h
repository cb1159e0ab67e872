#pragma once
#include <functional>

// The one road out of the application (termination signals, the Quit action, the sign-in
// windows' close). Qt's own quit asks every window to close and gives up when one refuses, so
// this road runs the application's termination steps and then ends the event loop with exit
// code 0, whatever the windows say. Main thread only.
namespace AppTermination {
// The application's termination steps: they call done once they are finished. The road does
// not wait longer than stepsBoundMs for them. With a watchdog (the program itself, never a
// test) the process also ends processBoundMs after a request, whatever hangs after the loop.
void setSteps(std::function<void(std::function<void()> done)> steps, bool watchdog = false);
// Runs the steps once and then ends the event loop. A second request ends it at once.
void request();
// Whether a request has been made (the windows may then close without asking).
bool isRequested();
// How long the steps may take before the loop ends regardless.
inline constexpr int stepsBoundMs = 1500;
// After a request the process ends within this bound even when something hangs after the
// event loop (a destructor, a child that will not die).
inline constexpr int processBoundMs = 4500;
// The exit status of a process the deadline ended: a failure, so that a service manager or a
// script can tell it from a quit that finished (0). The value timeout(1) gives a command it
// ended.
inline constexpr int deadlineExitCode = 124;
// A termination signal's last resort, independent of the event loop: a thread started here
// waits for signalReceived() and ends the process processBoundMs after it (exit status
// deadlineExitCode, with a line on the log and on standard error), even when the main thread
// is stuck and never reads the signal. Call once at launch, before the handler is installed.
void armSignalDeadline();
// Called from a signal handler (async-signal-safe): starts the deadline armed above.
void signalReceived();
// Tests: forget a request and the steps, and end the loop with end instead of
// QCoreApplication::exit(0) (none: the real end).
void reset(std::function<void()> end = {});
}
