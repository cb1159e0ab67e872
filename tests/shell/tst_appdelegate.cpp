// The launch sequence, the sign-in window per status, the status menu, the main menu, sign-out
// and a second launch.
#include "CoordinatorFixture.h"
#include "FakeScheduler.h"
#include "FakeSignInState.h"
#include "NotificationSpy.h"
#include "Platform/AppInfo.h"
#include "Platform/AppTermination.h"
#include "Platform/KeyMonitor/PendingKeyboardFocus.h"
#include "Platform/Settings.h"
#include "TestMain.h"
#include "shell/AppDelegate.h"
#include "shell/SingleInstanceGuard.h"
#include "shell/TavoOrluneApp.h"
#include "Platform/Updater/SoftwareUpdater.h"
#include "model/TaskData.h"
#include "Controller/session/ControlManager.h"
#include "Controller/session/SessionManager.h"
#include "windows/CanvasWindowManager.h"
#include "account/AccountHttp.h"
#include "account/Auth0Manager.h"
#include "account/AuthenticationManager.h"
#include "account/Notifications.h"
#include "account/RemoteService.h"
#include "chat/Notifications.h"
#include "shell/Notifications.h"
#include "widgets/Notifications.h"
#include "windows/Notifications.h"

#include <QLayout>
#include <QLocalServer>
#include <QLockFile>
#include <QSemaphore>
#include <QThread>
#include <atomic>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QMenu>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstring>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QMenuBar>
#include <QSignalSpy>
#include <QSystemTrayIcon>

void FakeSignInState::logout()
{
    ++logouts;
    NotificationCenter::defaultCenter().post(AccountNotifications::logoutCompleted);
}

namespace {
// Runs virtual time and the real event loop together (queued signals, socket work).
void settle(FakeScheduler &clock)
{
    for (int i = 0; i < 30; ++i) {
        clock.advance(10);
        QCoreApplication::processEvents();
    }
}

// The delegate over the coordinator fixture, with every launch step recorded.
struct DelegateFixture {
    CoordinatorFixture coord;
    FakeSignInState auth;
    SoftwareUpdater updater;
    QStringList steps;
    // The account services the sign-in screens use, made as the program's root makes them.
    RemoteService remote{AccountHttp::configuredBaseURL()};
    std::unique_ptr<Auth0Manager> auth0{Auth0Manager::create()};
    AuthenticationManager authentication{auth0.get(), &remote};
    std::unique_ptr<TavoOrluneApp> app;

    AppDelegate::Services services()
    {
        AppDelegate::Services s;
        s.container = &coord.container;
        s.authManager = &auth;
        s.updater = &updater;
        s.configureCrashReporter = [this] { steps << "crashReporter"; };
        s.makeMainViewModel = [this] {
            steps << "mainViewModel";
            coord.make();
            return std::unique_ptr<MainViewModel>(coord.vm.release());
        };
        s.makeTranscriptManager = [this](MainViewModel *) {
            steps << "transcriptManager";
            return std::make_unique<FakeWindow<WindowPort>>(&coord.windows.log, "delegateTranscript");
        };
        s.seedDummyData = [this](ModelContext *) { steps << "seed"; };
        s.refreshPredefinedAppIcons = [this](ModelContext *) { steps << "refreshIcons"; };
        return s;
    }
    AppDelegate &launch()
    {
        // The sign-in screens over the account services, as the program has them.
        const SignInWindow::Services signIn{&authentication, auth0.get(), &remote, &coord.audio};
        app = std::make_unique<TavoOrluneApp>(services(), signIn);
        app->launch();
        return *app->appDelegate();
    }
    // Launched by a user who saw the intro, and signed in.
    AppDelegate &launchSignedIn(FakeScheduler &clock)
    {
        Settings::instance().setValue("hasSeenIntro", true);
        AppDelegate &d = launch();
        clock.runPending();
        auth.setAuthStatus(SignInState::Status::completed);
        settle(clock); // the status arrives queued
        return d;
    }
};
}

class TestAppDelegate : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { Settings::instance().remove("hasSeenIntro"); }

    void launchOrder();
    void signInWindowFollowsTheStatus_data();
    void signInWindowFollowsTheStatus();
    void statusMenuItems();
    void menuBarWithoutATray();
    void quitEndsWhateverTheWindowsSay();
    void mainMenuPruning_data();
    void mainMenuPruning();
    void signedInOpensFlowerAndCanvas();
    void signInCardStaysUntilTheCanvasIsIn_data();
    void signInCardStaysUntilTheCanvasIsIn();
    void signedInWithoutIntroIsSignedOut();
    void signOutCleansUpInOrder();
    void reopen();
    void reopenBringsAMinimisedCanvasBack();
    void reopenCountsOurWindowsOnScreen_data();
    void reopenCountsOurWindowsOnScreen();
    void secondLaunchActivatesTheFirst();
    void launchesAtOneMomentMakeOneInstance();
    void aStartingInstanceIsWaitedFor();
    void instanceSocketIsPrivate();
    void instanceSocketWithoutAUsableRuntimeFolder_data();
    void instanceSocketWithoutAUsableRuntimeFolder();
};

void TestAppDelegate::launchOrder()
{
    FakeScheduler clock;
    DelegateFixture f;
    Settings::instance().setValue("NSApplicationCrashOnExceptions", false);
    Settings::instance().setValue(SoftwareUpdater::automaticChecksKey(), true);
    AppDelegate &d = f.launch();
    QCOMPARE(f.steps, (QStringList{"crashReporter", "mainViewModel", "transcriptManager"}));
    QCOMPARE(f.coord.analytics.eventNames().first(), QString("app_launched"));
    QVERIFY(Settings::instance().boolValue("NSApplicationCrashOnExceptions"));
    QVERIFY(f.updater.isStarted());
    QVERIFY(!f.updater.automaticallyChecksForUpdates());
    QVERIFY(!d.statusItem()); // on the next turn
    clock.runPending();
    QVERIFY(d.statusItem());
    QCOMPARE(f.steps, (QStringList{"crashReporter", "mainViewModel", "transcriptManager", "seed", "refreshIcons"}));
    const QStringList populate = CoordinatorFixture::log().filter(QRegularExpression("populat|Refreshing app icons"));
    QCOMPARE(populate, (QStringList{"Starting to populate AppStore data...", "Successfully populated AppStore data",
                                    "Starting to populate other data...",
                                    "Refreshing app icons to ensure all apps are available...", "Successfully populated all data"}));
    QCOMPARE(d.mainMenu()->actions().size(), 6);
    clock.advance(100);
    QCOMPARE(d.mainMenu()->actions().size(), 2);
    // No observer of the coordinator runs before sign-in.
    QVERIFY(d.mainViewModel()->windowRouter()->notificationObservers().isEmpty());
    QVERIFY(!d.isStatusItemShown());
}

void TestAppDelegate::signInWindowFollowsTheStatus_data()
{
    QTest::addColumn<bool>("initializing");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("hasSeenIntro");
    QTest::addColumn<bool>("hasProfile");
    QTest::addColumn<int>("content");
    QTest::addColumn<bool>("windowShown");
    using S = SignInState::Status;
    using C = SignInWindow::Content;
    QTest::newRow("initializing") << true << int(S::notAuthenticated) << false << false << int(C::None) << true;
    QTest::newRow("first launch: intro") << false << int(S::notAuthenticated) << false << false << int(C::Intro) << true;
    QTest::newRow("intro seen: invitation") << false << int(S::notAuthenticated) << true << false << int(C::Invitation) << true;
    QTest::newRow("onboarding with a profile") << false << int(S::needsOnboarding) << true << true << int(C::Onboarding) << true;
    QTest::newRow("onboarding without a profile") << false << int(S::needsOnboarding) << true << false << int(C::Invitation) << true;
    QTest::newRow("completed: hidden") << false << int(S::completed) << true << true << int(C::None) << false;
}

void TestAppDelegate::signInWindowFollowsTheStatus()
{
    QFETCH(bool, initializing);
    QFETCH(int, status);
    QFETCH(bool, hasSeenIntro);
    QFETCH(bool, hasProfile);
    QFETCH(int, content);
    QFETCH(bool, windowShown);
    FakeScheduler clock;
    DelegateFixture f;
    Settings::instance().setValue("hasSeenIntro", hasSeenIntro);
    f.auth.initializing = initializing;
    f.auth.status = SignInState::Status(status);
    if (hasProfile)
        f.auth.email = "ada@example.com";
    f.launch();
    settle(clock);
    QCOMPARE(int(f.app->signInWindow()->content()), content);
    QCOMPARE(f.app->signInWindow()->isVisible(), windowShown);
    if (windowShown && content != int(SignInWindow::Content::None)) {
        QVERIFY(f.app->signInWindow()->windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(f.app->signInWindow()->windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(!f.app->signInWindow()->placeholderText().isEmpty());
    }
    QCOMPARE(f.app->appDelegate()->isStatusItemShown(), SignInState::Status(status) == SignInState::Status::completed);
}

void TestAppDelegate::statusMenuItems()
{
    FakeScheduler clock;
    DelegateFixture f;
    AppDelegate &d = f.launch();
    clock.runPending();
    QStringList titles;
    for (QAction *a : d.statusMenu()->actions())
        titles << (a->isSeparator() ? QString("--") : a->text());
    QCOMPARE(titles, (QStringList{"Floating Panel : Double Tap Alt", "Voice Mode : Double Tap Shift", "Toggle Transcript - Double Tap Ctrl", "--",
                                  "Canvas", "--", "App Store", "--", "Check for Updates", "--", "Logout", "--", "Quit"}));
    QCOMPARE(d.statusMenu()->actions().at(10)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_L));
    QCOMPARE(d.statusMenu()->actions().at(12)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    QVERIFY(d.statusMenu()->actions().at(0)->shortcut().isEmpty());

    // The first item toggles the panel with source "menu"; the transcript item drives the
    // delegate's own transcript panel, not the coordinator's.
    d.statusMenu()->actions().at(0)->trigger();
    QVERIFY(f.coord.windows.log.calls.contains("panel.show"));
    QCOMPARE(f.coord.analytics.lastProperties("panel_interaction").value("source").toString(), QString("menu"));
    d.statusMenu()->actions().at(0)->trigger();
    QCOMPARE(f.coord.analytics.lastProperties("panel_interaction").value("action").toString(), QString("close"));
    d.statusMenu()->actions().at(2)->trigger();
    QVERIFY(f.coord.windows.log.calls.contains("delegateTranscript.show"));
    QVERIFY(!f.coord.windows.log.calls.contains("transcript.show"));
    d.statusMenu()->actions().at(6)->trigger();
    QVERIFY(f.coord.windows.log.calls.contains("store.show"));
    QCOMPARE(f.coord.analytics.lastProperties("app_store_interaction").value("source").toString(), QString("menu"));
}

// Without a tray (stock desktops, Xvfb) the status menu's actions are in the canvas window's
// menu bar, with their shortcuts.
void TestAppDelegate::menuBarWithoutATray()
{
    FakeScheduler clock;
    DelegateFixture f;
    Settings::instance().setValue("hasSeenIntro", true);
    AppDelegate &d = f.launch();
    clock.runPending();
    clock.advance(100); // the main menu is pruned; the application menu stays
    QMenu *appMenu = nullptr;
    for (QAction *a : d.mainMenu()->actions())
        if (a->menu() && a->text() == "Tavo Orlune")
            appMenu = a->menu();
    QVERIFY(appMenu);
    QCOMPARE(appMenu->actions(), d.statusMenu()->actions());
    QStringList titles;
    for (QAction *a : appMenu->actions())
        if (!a->isSeparator())
            titles << a->text() + (a->shortcut().isEmpty() ? QString() : " " + a->shortcut().toString());
    for (const char *wanted : {"Canvas", "App Store", "Check for Updates", "Logout Ctrl+L", "Quit Ctrl+Q"})
        QVERIFY2(titles.contains(wanted), qPrintable(titles.join(", ")));

    // Signed in: the canvas gets the menu bar before it shows.
    f.auth.setAuthStatus(SignInState::Status::completed);
    settle(clock);
    QCOMPARE(f.coord.windows.canvas->menuBar, d.mainMenu());

    // The real canvas window shows it, and Ctrl+Q there takes the quit road.
    CanvasWindowManager canvas([] { return std::shared_ptr<ModelContext>(); });
    canvas.setMenuBar(d.mainMenu());
    QWidget *window = canvas.window();
    QVERIFY(window);
    QCOMPARE(window->layout()->menuBar(), d.mainMenu());
    window->show();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    int ended = 0;
    AppTermination::reset([&ended] { ++ended; });
    auto forget = qScopeGuard([] { AppTermination::reset(); });
    QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
    QVERIFY(AppTermination::isRequested());
    QCOMPARE(ended, 1); // no steps here: the loop ends at once
}

// The Quit action does not ask the windows: the termination steps run and the loop ends.
void TestAppDelegate::quitEndsWhateverTheWindowsSay()
{
    FakeScheduler clock;
    DelegateFixture f;
    AppDelegate &d = f.launch();
    clock.runPending();
    int stepsRun = 0;
    int ended = 0;
    AppTermination::reset([&ended] { ++ended; });
    auto forget = qScopeGuard([] { AppTermination::reset(); });
    AppTermination::setSteps([&](std::function<void()> done) {
        ++stepsRun;
        d.terminate(std::move(done));
    });
    d.statusMenu()->actions().constLast()->trigger();
    QVERIFY(AppTermination::isRequested());
    QCOMPARE(stepsRun, 1);
    QCOMPARE(f.coord.analytics.count("app_terminated"), 1);
    // The sessions are closed, then the loop ends (the windows are not asked).
    settle(clock);
    QTRY_COMPARE(ended, 1);
    // The loop's own end does not run the steps again.
    d.applicationWillTerminate();
    QCOMPARE(f.coord.analytics.count("app_terminated"), 1);
}

void TestAppDelegate::mainMenuPruning_data()
{
    QTest::addColumn<bool>("bundleName");
    QTest::newRow("bundle name Tavo Orlune") << true;
    QTest::newRow("no bundle name") << false;
}

void TestAppDelegate::mainMenuPruning()
{
    QFETCH(bool, bundleName);
    FakeScheduler clock;
    const QVariantMap saved = AppInfo::instance().dictionary();
    QVariantMap dict = saved;
    if (!bundleName)
        dict.remove("CFBundleName");
    AppInfo::instance().setDictionary(dict);
    DelegateFixture f;
    AppDelegate &d = f.launch();
    d.mainMenu()->addMenu("Orlune Tools"); // another title is removed too
    d.pruneMainMenu();
    QStringList titles;
    for (QAction *a : d.mainMenu()->actions())
        titles << a->text();
    QCOMPARE(titles, (QStringList{"Tavo Orlune", "Edit"}));
    // "Edit" is not left empty: nothing else would fill it.
    QStringList editItems;
    for (QAction *a : d.mainMenu()->actions().last()->menu()->actions())
        if (!a->isSeparator())
            editItems << a->text();
    QCOMPARE(editItems, (QStringList{"Undo", "Redo", "Cut", "Copy", "Paste", "Select All"}));
    AppInfo::instance().setDictionary(saved);
}

void TestAppDelegate::signedInOpensFlowerAndCanvas()
{
    FakeScheduler clock;
    DelegateFixture f;
    AppDelegate &d = f.launchSignedIn(clock);
    QVERIFY(d.isStatusItemShown());
    QCOMPARE(d.mainViewModel()->windowRouter()->notificationObservers().size(), 16);
    QVERIFY(f.coord.windows.log.calls.contains("flower.showFlowerWindow"));
    QVERIFY(f.coord.windows.log.calls.contains("canvas.show"));
    QCOMPARE(f.coord.analytics.lastProperties("flower_interaction").value("source").toString(), QString("auto"));
    QCOMPARE(f.coord.analytics.lastProperties("canvas_interaction").value("source").toString(), QString("auto"));
    QVERIFY(!d.mainViewModel()->isInitializing()); // no start-up services in this fixture
    NotificationCenter::defaultCenter().post(WindowsNotifications::EnhancedCanvasViewDidAppear);
    QVERIFY(!f.app->signInWindow()->isVisible());
}

void TestAppDelegate::signInCardStaysUntilTheCanvasIsIn_data()
{
    QTest::addColumn<bool>("canvasComes");
    QTest::addColumn<bool>("keysHandedOver");
    QTest::newRow("the canvas comes in") << true << false;
    QTest::newRow("no canvas comes") << false << false;
    QTest::newRow("the canvas comes in, typed keys still handed to it") << true << true;
    QTest::newRow("no canvas comes, typed keys still handed to it") << false << true;
}

// Signed in from the card, the sign-in window keeps the card until the canvas has come in over
// it, or at the latest after a bound: it used to go at once, leaving the bare desktop on screen
// while the canvas was made, drawn and faded in. While the keys typed meanwhile reach it and are
// handed to a window still waiting for the keyboard, it stays until that ends: gone, it left
// them to nobody (a stopped window manager had not given the canvas the keyboard).
void TestAppDelegate::signInCardStaysUntilTheCanvasIsIn()
{
    QFETCH(bool, canvasComes);
    QFETCH(bool, keysHandedOver);
    FakeScheduler clock;
    DelegateFixture f;
    Settings::instance().setValue("hasSeenIntro", true);
    f.launch();
    settle(clock);
    SignInWindow *window = f.app->signInWindow();
    QVERIFY(window->isVisible());
    QCOMPARE(window->content(), SignInWindow::Content::Invitation);
    f.auth.setAuthStatus(SignInState::Status::completed);
    settle(clock);
    QVERIFY(f.coord.windows.log.calls.contains("canvas.show"));
    QVERIFY(window->isVisible());
    QCOMPARE(window->content(), SignInWindow::Content::Invitation);
    QWidget waiting;
    if (keysHandedOver) {
        waiting.show();
        PendingKeyboardFocus::hold(waiting.windowHandle());
    }
    if (canvasComes) {
        NotificationCenter::defaultCenter().post(WindowsNotifications::EnhancedCanvasViewDidAppear);
    } else {
        clock.advance(TavoOrluneApp::canvasWaitMs / 2);
        QVERIFY(window->isVisible());
        clock.advance(TavoOrluneApp::canvasWaitMs / 2);
    }
    if (keysHandedOver) {
        clock.runPending();
        QVERIFY(window->isVisible());
        waiting.hide();
        clock.runPending();
    }
    QVERIFY(!window->isVisible());
    QCOMPARE(window->content(), SignInWindow::Content::None);
    // Signed out again, the card comes back, and a later canvas says nothing to it.
    f.auth.setAuthStatus(SignInState::Status::notAuthenticated);
    settle(clock);
    QVERIFY(window->isVisible());
    NotificationCenter::defaultCenter().post(WindowsNotifications::EnhancedCanvasViewDidAppear);
    QVERIFY(window->isVisible());
    QCOMPARE(window->content(), SignInWindow::Content::Invitation);
}

void TestAppDelegate::signedInWithoutIntroIsSignedOut()
{
    FakeScheduler clock;
    DelegateFixture f;
    f.auth.status = SignInState::Status::completed;
    f.launch();
    settle(clock);
    QVERIFY(CoordinatorFixture::log().contains("User is authenticated but hasn't seen intro. Forcing logout..."));
    QCOMPARE(f.auth.logouts, 1);
    QCOMPARE(f.coord.analytics.count("logout_started"), 1);
    QCOMPARE(f.auth.status, SignInState::Status::notAuthenticated);
    QCOMPARE(f.app->signInWindow()->content(), SignInWindow::Content::Intro);
}

void TestAppDelegate::signOutCleansUpInOrder()
{
    FakeScheduler clock;
    DelegateFixture f;
    Settings::instance().setValue("hasSeenIntro", true);
    Settings::instance().setValue("pipedreamExternalUserId", "user-1");
    AppDelegate &d = f.launch();
    clock.runPending();
    MainViewModel *vm = d.mainViewModel();
    vm->chatViewModel(vm->createTask("one", "All Tasks", false));
    vm->createTask("two", "All Tasks", false);
    QCOMPARE(vm->controlManager()->sessionManager()->sessions().size(), 2);
    vm->setTranscriptInput("draft");
    f.coord.analytics.clear();
    clock.advance(2500);
    d.logout();
    QCOMPARE(f.auth.logouts, 1);
    settle(clock);
    QCOMPARE(f.auth.assigned, QList<SignInState::Status>{SignInState::Status::notAuthenticated});
    QVERIFY(!Settings::instance().boolValue("hasSeenIntro", true));
    QCOMPARE(Settings::instance().stringValue("pipedreamExternalUserId"), QString());
    QStringList events = f.coord.analytics.eventNames();
    QCOMPARE(events.mid(0, 2), (QStringList{"logout_started", "logout_completed"}));
    QCOMPARE(f.coord.analytics.lastProperties("logout_completed").value("logout_duration").toDouble(), 0.0);
    QVERIFY(f.coord.analytics.calls().at(2).kind == "reset");
    QCOMPARE(events.mid(2), (QStringList{"panel_interaction", "flower_interaction", "canvas_interaction",
                                         "app_store_interaction", "transcription_interaction"}));
    for (const QString &e : events.mid(2)) {
        QCOMPARE(f.coord.analytics.lastProperties(e).value("action").toString(), QString("close"));
        QCOMPARE(f.coord.analytics.lastProperties(e).value("source").toString(), QString("auto"));
    }
    QVERIFY(vm->controlManager()->sessionManager()->sessions().isEmpty());
    QVERIFY(vm->chatRoad()->chatViewModels().isEmpty());
    QVERIFY(vm->transcriptInput().isEmpty());
    QVERIFY(vm->isInitializing());
    QVERIFY(vm->windowRouter()->notificationObservers().isEmpty());
    QVERIFY(f.coord.windows.log.calls.contains("store.createWindow"));
    QVERIFY(CoordinatorFixture::log().contains(
        "✅ [MainViewModel] Logout cleanup completed - all windows closed, sessions terminated, and services reset"));
    QVERIFY(!d.isStatusItemShown());
}

void TestAppDelegate::reopen()
{
    FakeScheduler clock;
    DelegateFixture f;
    AppDelegate &d = f.launch();
    QVERIFY(d.applicationShouldHandleReopen(true));
    QVERIFY(d.applicationShouldHandleReopen(false)); // not signed in yet
    f.auth.status = SignInState::Status::completed;
    f.coord.windows.log.calls.clear();
    QVERIFY(!d.applicationShouldHandleReopen(false));
    QVERIFY(f.coord.windows.log.calls.contains("canvas.show"));
    QCOMPARE(f.coord.analytics.lastProperties("canvas_interaction").value("source").toString(), QString("dock"));
}

// A second launch after Escape minimised the canvas: a minimised window is not one on screen,
// so the signed-in application shows the canvas again (which brings it back); a window on
// screen is brought to the front instead.
void TestAppDelegate::reopenBringsAMinimisedCanvasBack()
{
    FakeScheduler clock;
    DelegateFixture f;
    AppDelegate &d = f.launch();
    f.auth.status = SignInState::Status::completed;
    QWidget canvas;
    canvas.show();
    canvas.showMinimized();
    // Drawn into another widget (as the canvas's columns are): no window on screen.
    QWidget drawnElsewhere;
    drawnElsewhere.setAttribute(Qt::WA_DontShowOnScreen);
    drawnElsewhere.show();
    f.coord.windows.log.calls.clear();
    d.handleReopenRequest();
    QCOMPARE(f.coord.windows.log.calls, QStringList{"canvas.show"});

    // Not signed in: the minimised window itself comes back.
    f.auth.status = SignInState::Status::notAuthenticated;
    d.handleReopenRequest();
    QVERIFY(!canvas.isMinimized());
    QCOMPARE(f.coord.windows.log.calls, QStringList{"canvas.show"});

    // On screen: to the front, nothing shown.
    f.auth.status = SignInState::Status::completed;
    d.handleReopenRequest();
    QCOMPARE(f.coord.windows.log.calls, QStringList{"canvas.show"});
}

void TestAppDelegate::reopenCountsOurWindowsOnScreen_data()
{
    // Each window as "<manager> <state>": shown, minimised, or fading out (shown, its manager
    // hiding it).
    QTest::addColumn<QStringList>("windows");
    QTest::addColumn<bool>("canvasShown");
    QTest::newRow("the canvas with the floating panel above it") << QStringList{"canvas shown", "panel shown"} << false;
    QTest::newRow("the canvas minimised, the floating panel on screen") << QStringList{"canvas minimised", "panel shown"} << false;
    QTest::newRow("the flower") << QStringList{"canvas minimised", "flower shown"} << false;
    QTest::newRow("the store") << QStringList{"canvas minimised", "store shown"} << false;
    QTest::newRow("the transcript panel") << QStringList{"transcript shown"} << false;
    QTest::newRow("the delegate's transcript panel") << QStringList{"delegateTranscript shown"} << false;
    QTest::newRow("the canvas minimised, the floating panel fading out") << QStringList{"canvas minimised", "panel fading"} << true;
    QTest::newRow("the canvas minimised, nothing else") << QStringList{"canvas minimised"} << true;
    QTest::newRow("the canvas fading out, the flower too") << QStringList{"canvas fading", "flower fading"} << true;
    QTest::newRow("nothing") << QStringList{} << true;
}

// A second launch, signed in: with a window of ours on screen (a minimised one or one fading
// out does not count) it is the desktop's to answer, which shows and hides nothing and sends no
// event; with none, the canvas is shown again, a "dock" opening.
void TestAppDelegate::reopenCountsOurWindowsOnScreen()
{
    QFETCH(QStringList, windows);
    QFETCH(bool, canvasShown);
    FakeScheduler clock;
    DelegateFixture f;
    AppDelegate &d = f.launchSignedIn(clock);
    // The canvas came in (over the sign-in window, which goes).
    NotificationCenter::defaultCenter().post(WindowsNotifications::EnhancedCanvasViewWillAppear);
    NotificationCenter::defaultCenter().post(WindowsNotifications::EnhancedCanvasViewDidAppear);
    settle(clock);
    QVERIFY(d.mainViewModel()->isCanvasVisible());
    d.mainViewModel()->windowRouter()->transcriptManager(); // made on first use
    FakeWindowFactory &made = f.coord.windows;
    // Gives a manager its window and says whether it is hiding it.
    auto give = [](auto *manager) {
        return [manager](QWidget *window, bool hiding) {
            manager->widget = window;
            manager->hiding = hiding;
        };
    };
    const QHash<QString, std::function<void(QWidget *, bool)>> managers{
        {"canvas", give(made.canvas)}, {"panel", give(made.panel)}, {"flower", give(made.flower)}, {"store", give(made.store)},
        {"transcript", give(made.transcript)},
        {"delegateTranscript", give(dynamic_cast<FakeWindow<WindowPort> *>(d.transcriptManager()))}};
    std::vector<std::unique_ptr<QWidget>> shown;
    for (const QString &window : windows) {
        const QStringList nameAndState = window.split(' ');
        QVERIFY(managers.contains(nameAndState[0]));
        shown.push_back(std::make_unique<QWidget>());
        QWidget *widget = shown.back().get();
        widget->show();
        if (nameAndState[1] == "minimised")
            widget->showMinimized();
        managers[nameAndState[0]](widget, nameAndState[1] == "fading");
    }
    made.log.calls.clear();
    f.coord.analytics.clear();
    d.handleReopenRequest();
    QCOMPARE(made.log.calls, canvasShown ? QStringList{"canvas.show"} : QStringList{});
    QCOMPARE(f.coord.analytics.eventNames(), canvasShown ? QStringList{"canvas_interaction"} : QStringList{});
    if (canvasShown)
        QCOMPARE(f.coord.analytics.lastProperties("canvas_interaction").value("source").toString(), QString("dock"));
    // Nothing of ours went away or came back.
    for (int i = 0; i < windows.size(); ++i) {
        QVERIFY(shown[i]->isVisible());
        QCOMPARE(shown[i]->isMinimized(), windows[i].endsWith("minimised"));
    }
}

void TestAppDelegate::secondLaunchActivatesTheFirst()
{
    const QString name = "tavo-test-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    SingleInstanceGuard first(name);
    QVERIFY(first.tryBecomePrimary());
    QSignalSpy reopened(&first, &SingleInstanceGuard::reopenRequested);
    bool secondIsPrimary = true;
    // The second instance's blocking hand-over needs the first one's event loop running.
    QThread *thread = QThread::create([&] {
        SingleInstanceGuard second(name);
        secondIsPrimary = second.tryBecomePrimary();
    });
    thread->start();
    QTRY_VERIFY(thread->isFinished());
    delete thread;
    QVERIFY(!secondIsPrimary);
    QTRY_COMPARE(reopened.count(), 1);
}

// Two launches at the same moment: exactly one becomes the running instance, round after round.
void TestAppDelegate::launchesAtOneMomentMakeOneInstance()
{
    for (int round = 0; round < 10; ++round) {
        const QString name = "tavo-test-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
        QSemaphore start, decided, release;
        std::atomic<int> primaries{0};
        QList<QThread *> launches;
        // Every way out, a failed check included, lets the launches run to their end before
        // the semaphores and the name they use go.
        auto joined = qScopeGuard([&] {
            start.release(2);
            release.release(2);
            for (QThread *launch : launches) {
                launch->wait();
                delete launch;
            }
        });
        for (int i = 0; i < 2; ++i) {
            launches << QThread::create([&] {
                SingleInstanceGuard guard(name);
                start.acquire();
                if (guard.tryBecomePrimary())
                    ++primaries;
                decided.release();
                release.acquire(); // the running one stays up while the other hands over
            });
            launches.last()->start();
        }
        start.release(2);
        QVERIFY(decided.tryAcquire(2, 20000));
        release.release(2);
        for (QThread *launch : launches)
            QVERIFY(launch->wait(20000));
        QCOMPARE(primaries.load(), 1);
    }
}

// A launch while the first one holds the lock but does not listen yet (it is starting) waits
// for it and hands over, instead of taking the socket for itself.
void TestAppDelegate::aStartingInstanceIsWaitedFor()
{
    const QString name = "tavo-test-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QLockFile starting(SingleInstanceGuard::lockPath(name));
    QVERIFY(starting.tryLock(0));
    std::atomic<int> secondIsPrimary{-1};
    QThread *second = QThread::create([&] {
        SingleInstanceGuard guard(name);
        secondIsPrimary = guard.tryBecomePrimary() ? 1 : 0;
    });
    // A failed check returns only once the launch has given up on the first one (it waits a
    // bounded time): it uses this function's name and flag.
    auto joined = qScopeGuard([second] {
        second->wait();
        delete second;
    });
    second->start();
    QTest::qWait(300); // the first launch is still starting
    QCOMPARE(secondIsPrimary.load(), -1);
    QLocalServer first;
    QVERIFY(first.listen(name));
    QTRY_VERIFY(second->isFinished());
    QCOMPARE(secondIsPrimary.load(), 0);
    QVERIFY(first.hasPendingConnections() || first.waitForNewConnection(1000));
}

// The socket is in the user's own runtime folder, and a request from another user is refused.
void TestAppDelegate::instanceSocketIsPrivate()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    QVERIFY2(SingleInstanceGuard::defaultName().startsWith(runtime + '/'), qPrintable(SingleInstanceGuard::defaultName()));

    if (::getuid() != 0)
        TAVO_SKIP_UNAVAILABLE(QStringLiteral("root, to act as another user"));
    QTemporaryDir dir(QStringLiteral("/tmp/tavo-guard-XXXXXX"));
    QVERIFY(dir.isValid());
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    const QString name = dir.filePath(QStringLiteral("guard.sock"));
    SingleInstanceGuard first(name);
    QVERIFY(first.tryBecomePrimary());
    ::chmod(QFile::encodeName(name).constData(), 0777); // reachable, so that only the user check stands in the way
    QSignalSpy reopened(&first, &SingleInstanceGuard::reopenRequested);
    const QByteArray path = QFile::encodeName(name);
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), size_t(std::min<qsizetype>(path.size(), sizeof address.sun_path - 1)));
        if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            ::_exit(3);
        const char request[] = "reopen\n";
        if (::write(fd, request, sizeof request - 1) < 0)
            ::_exit(4);
        ::usleep(300000);
        ::_exit(0);
    }
    QVERIFY(child > 0);
    int status = 0;
    bool reaped = false;
    QTRY_VERIFY(reaped || (reaped = ::waitpid(child, &status, WNOHANG) == child));
    QCOMPARE(WEXITSTATUS(status), 0);
    QTest::qWait(200);
    QCOMPARE(reopened.count(), 0);
}

// Without a usable runtime folder (none, another user's, or one others may enter) the socket
// and its lock go to a private folder of the program's own: no other user can take the lock
// first or keep it from being made, and so keep the program from starting or let a second run.
void TestAppDelegate::instanceSocketWithoutAUsableRuntimeFolder_data()
{
    QTest::addColumn<bool>("set");         // XDG_RUNTIME_DIR names the folder
    QTest::addColumn<bool>("anotherUsers"); // the folder is there, another user's
    QTest::addColumn<bool>("open");         // the folder is there, ours, open to everyone
    QTest::newRow("not set") << false << false << false;
    // Where a runtime folder is commonly made up when none is set: <temp>/runtime-<user name>.
    QTest::newRow("not set, the usual stand-in another user's") << false << true << false;
    QTest::newRow("another user's") << true << true << false;
    QTest::newRow("open to others") << true << false << true;
}

void TestAppDelegate::instanceSocketWithoutAUsableRuntimeFolder()
{
    QFETCH(bool, set);
    QFETCH(bool, anotherUsers);
    QFETCH(bool, open);
    if (anotherUsers && ::getuid() != 0)
        TAVO_SKIP_UNAVAILABLE(QStringLiteral("root, to give a folder to another user"));
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray temp = qgetenv("TMPDIR");
    auto restore = qScopeGuard([&] {
        qputenv("XDG_RUNTIME_DIR", runtime);
        temp.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", temp);
    });
    QTemporaryDir scratch(QStringLiteral("/tmp/tavo-runtime-XXXXXX"));
    QVERIFY(scratch.isValid());
    qputenv("TMPDIR", QFile::encodeName(scratch.path()));
    const struct passwd *user = ::getpwuid(::getuid());
    QVERIFY(user);
    const QByteArray folder = QFile::encodeName(
        scratch.filePath(set ? QStringLiteral("runtime") : QStringLiteral("runtime-") + QString::fromLocal8Bit(user->pw_name)));
    if (anotherUsers)
        QVERIFY(::mkdir(folder.constData(), 0700) == 0 && ::chown(folder.constData(), 65534, 65534) == 0);
    if (open)
        QVERIFY(::mkdir(folder.constData(), 0700) == 0 && ::chmod(folder.constData(), 0777) == 0);
    if (set)
        qputenv("XDG_RUNTIME_DIR", folder);
    else
        qunsetenv("XDG_RUNTIME_DIR");

    const QString name = SingleInstanceGuard::defaultName();
    const QString chosen = QFileInfo(name).path();
    QVERIFY2(!chosen.startsWith(scratch.path()), qPrintable(name));
    struct stat st {};
    QCOMPARE(::lstat(QFile::encodeName(chosen).constData(), &st), 0);
    QVERIFY(S_ISDIR(st.st_mode));
    QCOMPARE(st.st_uid, ::getuid());
    QCOMPARE(int(st.st_mode & 0777), 0700);
    if (open) { // left as it was
        QCOMPARE(::stat(folder.constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0777);
    }
    SingleInstanceGuard guard(name);
    QVERIFY(guard.tryBecomePrimary());
    QVERIFY(QFile::exists(SingleInstanceGuard::lockPath(name)));
}

TAVO_TEST_MAIN(TestAppDelegate)
#include "tst_appdelegate.moc"
