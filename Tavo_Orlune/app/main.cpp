#include "Platform/AppInfo.h"
#include "Platform/AppPaths.h"
#include "Platform/AppTermination.h"
#include "Platform/Identity/CrashReporter.h"
#include "app/AppServices.h"
#include "Controller/mcp/ToolServices.h"
#include "Controller/session/McpSessionToolRuntime.h"
#include "account/Auth0Manager.h"
#include "model/DummyData.h"
#include "shell/AccountSignInState.h"
#include "shell/AppDelegate.h"
#include "shell/ApplicationSetup.h"
#include "shell/MainViewModel.h"
#include "app/ProductServices.h"
#include "shell/SingleInstanceGuard.h"
#include "shell/TavoOrluneApp.h"
#include "workspace/WebViewManager.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // The program's settings, keys and client secrets given through the environment are read
    // now and taken out of it: web engine processes, the browser and MCP servers started
    // later never see them, nor does another process reading this one's environment.
    AppInfo::takeSettingsFromEnvironment();
    ApplicationSetup::choosePlatform();
    // The web engine learns its schemes before the application object exists.
    WebViewManager::registerSchemes();
    ApplicationSetup::prepareWebEngine();
    // Web views in several windows (the workspace, canvas web components) share one GL context set.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // Declared before the services so that it ends after them: a launch while they end (web
    // profiles, the tool runtime's thread, audio) still finds this instance and does not run
    // beside it on the same store.
    SingleInstanceGuard guard;
    // Every process-wide service, ended before the application object.
    AppServices processServices;
    ApplicationSetup::configure(app);
    if (!guard.tryBecomePrimary())
        return 0;
    processServices.start();
    // Only the primary instance may clear what an earlier run left behind.
    AppPaths::sweepTempDir();
    // The status-bar item keeps the application running without a window.
    app.setQuitOnLastWindowClosed(false);
    ApplicationSetup::quitOnTerminationSignals();

    ModelContainer *container = processServices.openStore();
    AppDelegate::Services services;
    services.container = container;
    AccountSignInState signIn(processServices.authentication(), processServices.auth0());
    services.authManager = &signIn;
    services.configureCrashReporter = [] { CrashReporter::start(); };
    services.seedDummyData = [](ModelContext *context) { seedDummyData(context); };
    services.refreshPredefinedAppIcons = [](ModelContext *context) { refreshPredefinedAppIcons(context); };
    ProductWindowFactory windows(processServices.canvas());
    ProductStartupServices startup(*processServices.mcpConfig(), processServices.tools()->tools(), *processServices.connect());
    services.makeMainViewModel = [&] {
        MainViewModel::Services parts;
        parts.audioService = processServices.audio();
        parts.toolRuntime = processServices.sessionToolRuntime();
        parts.tokenProvider = processServices.auth0();
        parts.toolClients = processServices.toolClients();
        parts.windows = &windows;
        parts.startup = &startup;
        return std::make_unique<MainViewModel>(container, parts);
    };
    // The delegate's own transcript panel, beside the coordinator's.
    services.makeTranscriptManager = [&windows, container](MainViewModel *mainViewModel) {
        return windows.makeTranscript(mainViewModel, mainViewModel->audioService(), container);
    };
    const SignInWindow::Services signInServices{processServices.authentication(), processServices.auth0(),
                                               processServices.remote(), processServices.audio()};
    TavoOrluneApp tavo(services, signInServices);

    QObject::connect(&guard, &SingleInstanceGuard::reopenRequested, &tavo, [&tavo] { tavo.appDelegate()->handleReopenRequest(); });
    // Signals and the Quit action run the termination steps and then end the loop.
    AppTermination::setSteps([&tavo](std::function<void()> done) { tavo.appDelegate()->terminate(std::move(done)); },
                             true);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &tavo, [&tavo] { tavo.appDelegate()->applicationWillTerminate(); });
    tavo.launch();
    const int exitCode = app.exec();
    // The steps reach into the coordinator, which ends next: a termination signal handled
    // from here on (in a nested loop of a destructor) runs none; the watchdog still bounds
    // the process.
    AppTermination::setSteps({}, true);
    // The coordinator and its windows end first, then the services (web pages and their
    // profiles among them) while the application object still exists.
    return exitCode;
}
