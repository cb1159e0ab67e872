#include "Platform/AppTermination.h"
#include "Platform/ProcessServices.h"
#include "shell/ApplicationSetup.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

// Takes the termination signals as the program does, with the program's watchdog, then holds
// its main thread inside an event-loop turn for good (as a stuck answer would), after saying
// "held" on its standard output.
int main(int argc, char *argv[])
{
    ProcessServices::useDefaults();
    QCoreApplication app(argc, argv);
    ApplicationSetup::quitOnTerminationSignals();
    AppTermination::setSteps([](std::function<void()> done) { done(); }, true);
    QTimer::singleShot(0, &app, [] {
        std::puts("held");
        std::fflush(stdout);
        for (;;)
            ::pause();
    });
    return app.exec();
}
