/*
 * Runs the application's launch, sign-in reactions, menus and quit. Launch sets up analytics, the
 * crash reporter hook, the updater, the main view model with its sign-out action and the
 * transcript manager. It then subscribes to sign-in changes and posts the first status check, the
 * status item set-up and the data seeding to the main queue. Each status change refreshes the tray
 * item and, once the intro has been seen, enters the signed-in state on completion; an
 * authenticated user who has not seen the intro is signed out instead. Logout goes through the
 * auth manager and finishes in handleLogoutCompleted, and terminate runs its steps once per
 * process.
 */
#include "shell/AppDelegate.h"
#include "Platform/ModifierKeys/ModifierEventSource.h"
#include "Platform/ModifierKeys/ModifierKeyNames.h"
#include "analytics/AnalyticsService.h"
#include "Platform/AppInfo.h"
#include "Platform/AppTermination.h"
#include "Platform/Assets.h"
#include "Platform/Log.h"
#include "shell/ChatRoad.h"
#include "shell/MainViewModel.h"
#include "shell/WindowRouter.h"
#include "Platform/Store/ModelContainer.h"
#include "Platform/Store/ModelContext.h"
#include "Platform/NotificationCenter.h"
#include "Platform/Scheduler.h"
#include "Platform/Settings.h"
#include "Platform/Updater/SoftwareUpdater.h"
#include "Platform/Store/StoreError.h"
#include "account/Notifications.h"
#include "windows/Notifications.h"
#include "widgets/EditMenu.h"
#include "widgets/MenuEscapeFilter.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QSystemTrayIcon>
#include <QWidget>

namespace {
// Analytics properties with one entry: source("menu") gives {"source": "menu"}.
QVariantMap source(const QString &caller) { return {{QStringLiteral("source"), caller}}; }
// Cleared when a logout completes; while it is false, any authenticated or completed status forces
// a logout in handleAuthStatusChange.
const QString kHasSeenIntro = QStringLiteral("hasSeenIntro");
}

// Only stores the services; all set-up waits for applicationDidFinishLaunching.
AppDelegate::AppDelegate(const Services &services, QObject *parent) : QObject(parent), m_services(services) {}

AppDelegate::~AppDelegate()
{
    // Undoes the application-wide filter installed at launch, so no event reaches a destroyed
    // delegate.
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeEventFilter(this);
    if (m_fullScreenObserver)
        NotificationCenter::defaultCenter().removeObserver(m_fullScreenObserver);
    delete m_statusItem;
    delete m_statusMenu;
    // m_mainMenu is a QPointer, so if the menu bar was already destroyed elsewhere this deletes
    // null and does nothing.
    delete m_mainMenu;
}

SignInState::Status AppDelegate::authStatus() const
{
    // With no auth manager the status is notAuthenticated, so the tray item is hidden by status
    // changes and the signed-in state is never entered.
    return m_services.authManager ? m_services.authManager->authStatus() : SignInState::Status::notAuthenticated;
}

bool AppDelegate::isAuthInitializing() const
{
    return m_services.authManager && m_services.authManager->isInitializing();
}

void AppDelegate::applicationDidFinishLaunching()
{
    // A second call would repeat every connection, observer and menu below.
    if (m_launched)
        return;
    m_launched = true;
    AnalyticsService::instance().setup();
    AnalyticsService::instance().trackAppLaunch();
    if (m_services.configureCrashReporter)
        m_services.configureCrashReporter();
    Settings::instance().setValue(QStringLiteral("NSApplicationCrashOnExceptions"), true);
    // The light appearance is forced by the application set-up before any window exists.
    m_updaterController = m_services.updater ? m_services.updater : new SoftwareUpdater(this);
    m_updaterController->start();
    m_updaterController->setAutomaticallyChecksForUpdates(false);
    if (m_services.makeMainViewModel)
        m_mainViewModel = m_services.makeMainViewModel();
    // makeMainViewModel may be absent or return null; every later use of the view model checks it.
    if (m_mainViewModel) {
        // The profile screen signs out the way the status menu does.
        QPointer<AppDelegate> self(this);
        // The QPointer makes the action do nothing once the delegate is gone.
        m_mainViewModel->setSignOutAction([self] {
            if (self)
                self->logout();
        });
    }
    // The transcript manager is built from the view model, so it exists only when both do.
    if (m_services.makeTranscriptManager && m_mainViewModel)
        m_transcriptManager = m_services.makeTranscriptManager(m_mainViewModel.get());

    qApp->installEventFilter(this); // window-will-close
    if (m_services.authManager) {
        // Queued: each status is handled on a later event-loop turn, not inside the auth manager's
        // emit.
        connect(m_services.authManager, &SignInState::authStatusChanged, this,
                [this](SignInState::Status status) { handleAuthStatusChange(status); }, Qt::QueuedConnection);
        connect(m_services.authManager, &SignInState::isInitializingChanged, this, &AppDelegate::signInContentChanged);
        QPointer<AppDelegate> self(this);
        // The status already current when launching brings no change signal, so it is handled once
        // here after the loop starts.
        MainQueue::post(this, [self] {
            if (self)
                self->handleAuthStatusChange(self->authStatus());
        });
    }
    NotificationCenter::defaultCenter().addObserver(AccountNotifications::logoutCompleted, this,
                                                    [this](const Notification &) { handleLogoutCompleted(); });
    // The id is kept so triggerUpdateCheck can unsubscribe: only the first full-screen entry
    // starts a background check.
    m_fullScreenObserver = NotificationCenter::defaultCenter().addObserver(
        WindowsNotifications::canvasWindowDidEnterFullScreen, this, [this](const Notification &) { triggerUpdateCheck(); });

    QPointer<AppDelegate> self(this);
    MainQueue::post(this, [self] {
        if (!self)
            return;
        // When the posted status check above has already made the tray item, only its visibility
        // is set from the status.
        if (self->m_statusItem)
            self->setStatusItemShown(self->authStatus() == SignInState::Status::completed);
        else
            self->setupStatusItem();
    });
    MainQueue::post(this, [self] {
        if (self)
            self->populateInitialData();
    });
    // The platform would fill the main menu with its standard menus; ours starts the same way.
    m_mainMenu = new QMenuBar;
    for (const QString &title : {applicationName(), QStringLiteral("File"), QStringLiteral("Edit"), QStringLiteral("View"),
                                 QStringLiteral("Window"), QStringLiteral("Help")}) {
        // Nothing here fills "Edit" as the platform would: it has its own items.
        if (title == QLatin1String("Edit"))
            m_mainMenu->addMenu(new EditMenu(m_mainMenu));
        else
            MenuEscapeFilter::install(m_mainMenu->addMenu(title));
    }
    // Does nothing while the status menu does not exist yet; setupStatusItem calls it again once
    // it does.
    fillApplicationMenu();
    // After 100 ms, and each time the application becomes active, every top-level menu except
    // "Edit" and the application menu is removed.
    Scheduler::instance().singleShot(100, this, [this] { pruneMainMenu(); });
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            applicationDidBecomeActive();
    });
}

void AppDelegate::applicationDidBecomeActive()
{
    pruneMainMenu();
}

void AppDelegate::handleAuthStatusChange(SignInState::Status status)
{
    // The tray follows the manager's current status, which may already differ from the queued
    // status passed in.
    if (m_statusItem)
        setStatusItemShown(authStatus() == SignInState::Status::completed);
    else
        setupStatusItem();
    Q_EMIT signInContentChanged();
    // Intro gate. With the intro seen, only completed enters the signed-in state; without it,
    // authenticated or completed forces a logout, and other statuses do nothing.
    const bool hasSeenIntro = Settings::instance().boolValue(kHasSeenIntro, false);
    if (hasSeenIntro) {
        if (status == SignInState::Status::completed) {
            QPointer<AppDelegate> self(this);
            MainQueue::post(this, [self] {
                if (self)
                    self->enterSignedInState();
            });
        }
        return;
    }
    if (status == SignInState::Status::authenticated || status == SignInState::Status::completed) {
        Log::line(QStringLiteral("User is authenticated but hasn't seen intro. Forcing logout..."));
        // Unlike logout(), this leaves m_logoutStartTime as it was, so handleLogoutCompleted
        // measures from an earlier logout or, with none, reports about zero seconds.
        AnalyticsService::instance().trackLogoutStarted();
        if (m_services.authManager)
            m_services.authManager->logout();
    }
}

void AppDelegate::enterSignedInState()
{
    MainViewModel *vm = m_mainViewModel.get();
    if (!vm)
        return;
    // Observers are set up before initializeServices, which is posted and so runs after this
    // method returns.
    vm->windowRouter()->setupNotificationObservers();
    QPointer<MainViewModel> model(vm);
    MainQueue::post(vm, [model] {
        if (model)
            model->initializeServices();
    });
    AnalyticsService::instance().trackFlowerInteraction(QStringLiteral("open"), source(QStringLiteral("auto")));
    // The flower is shown only when not already visible; the canvas gets the main menu bar before
    // it is shown.
    if (FlowerWindowPort *flower = vm->windowRouter()->flowerManager(); flower && !flower->isVisible())
        flower->showFlowerWindow();
    AnalyticsService::instance().trackCanvasInteraction(QStringLiteral("open"), source(QStringLiteral("auto")));
    if (CanvasWindowPort *canvas = vm->windowRouter()->canvasManager()) {
        canvas->setMenuBar(m_mainMenu);
        canvas->show();
    }
}

void AppDelegate::populateInitialData()
{
    if (!m_services.container)
        return;
    // The context lives on the stack; the callbacks get its address and must not keep it past
    // their call.
    ModelContext context(m_services.container);
    try {
        Log::line(QStringLiteral("Starting to populate AppStore data..."));
        // Two saves: one before seeding and one after the seed and icon refresh. A StoreError from
        // any step is logged and skips the remaining steps.
        context.save();
        Log::line(QStringLiteral("Successfully populated AppStore data"));
        Log::line(QStringLiteral("Starting to populate other data..."));
        if (m_services.seedDummyData)
            m_services.seedDummyData(&context);
        Log::line(QStringLiteral("Refreshing app icons to ensure all apps are available..."));
        if (m_services.refreshPredefinedAppIcons)
            m_services.refreshPredefinedAppIcons(&context);
        context.save();
        Log::line(QStringLiteral("Successfully populated all data"));
    } catch (const StoreError &error) {
        Log::line(QStringLiteral("Error populating data: ") + error.localizedDescription());
    }
}

void AppDelegate::triggerUpdateCheck()
{
    if (m_updaterController)
        m_updaterController->checkForUpdatesInBackground();
    // Unsubscribing after the first call makes later full-screen entries start no check.
    if (m_fullScreenObserver) {
        NotificationCenter::defaultCenter().removeObserver(m_fullScreenObserver);
        m_fullScreenObserver = 0;
    }
}

bool AppDelegate::applicationShouldHandleReopen(bool hasVisibleWindows)
{
    // Windows on screen, or not signed in: the platform's own handling goes on.
    if (hasVisibleWindows)
        return true;
    if (authStatus() != SignInState::Status::completed)
        return true;
    if (!m_mainViewModel)
        return false;
    // Signed in with nothing on screen: the canvas is shown here and the platform is told to do
    // nothing more.
    AnalyticsService::instance().trackCanvasInteraction(QStringLiteral("open"), source(QStringLiteral("dock")));
    if (CanvasWindowPort *canvas = m_mainViewModel->windowRouter()->canvasManager())
        canvas->show();
    return false;
}

QList<WindowPort *> AppDelegate::windowManagers() const
{
    QList<WindowPort *> managers;
    if (m_mainViewModel)
        managers = m_mainViewModel->windowRouter()->windowManagers();
    if (m_transcriptManager)
        managers << m_transcriptManager.get();
    return managers;
}

void AppDelegate::handleReopenRequest()
{
    // A window that its manager is hiding may still show while it fades out, but it is going:
    // the canvas's show hides the floating panel and the flower so, and a second launch right
    // after Escape minimised the canvas must bring the canvas back, not raise a panel that
    // vanishes a moment later.
    QList<QWidget *> going;
    QWidget *canvas = nullptr;
    for (WindowPort *manager : windowManagers()) {
        // Windows fading out count as gone, so a second launch during a fade is treated as nothing
        // on screen.
        if (manager->isHiding())
            going << manager->window();
    }
    if (m_mainViewModel) {
        if (CanvasWindowPort *canvasManager = m_mainViewModel->windowRouter()->canvasManager())
            canvas = canvasManager->window();
    }
    QList<QWidget *> shown;
    QList<QWidget *> minimised;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        // A widget drawn into another (the canvas's columns) is visible but no window.
        if (!w->isVisible() || w->testAttribute(Qt::WA_DontShowOnScreen) || going.contains(w))
            continue;
        (w->isMinimized() ? minimised : shown) << w;
    }
    Log::line(QStringLiteral("ℹ️ [App] Asked to show the application again; windows on screen: %1").arg(shown.size()));
    // With nothing on screen and signed in, the canvas was shown and false returned, so past this
    // line an empty shown list means the user is not signed in.
    if (!applicationShouldHandleReopen(!shown.isEmpty()))
        return;
    // The default answer, as the desktop gives it: the windows on screen stay as they are, and
    // one of them takes the focus (the canvas when it is among them); with none on screen, a
    // minimised window comes back.
    QWidget *target = shown.contains(canvas) ? canvas : shown.isEmpty() ? minimised.value(0) : shown.first();
    if (!target)
        return;
    if (target->isMinimized())
        target->setWindowState(target->windowState() & ~Qt::WindowMinimized);
    target->raise();
    target->activateWindow();
}

bool AppDelegate::eventFilter(QObject *watched, QEvent *event)
{
    // Only a Close for a visible top-level window counts; the filter never consumes events, so
    // closing proceeds normally.
    if (event->type() == QEvent::Close && watched->isWidgetType() && static_cast<QWidget *>(watched)->isWindow()
        && static_cast<QWidget *>(watched)->isVisible())
        windowWillClose();
    return QObject::eventFilter(watched, event);
}

void AppDelegate::windowWillClose()
{
    // The closing window is still visible here, so a count of 1 means the last counted window is
    // closing; windows titled "NSStatusBarWindow" or "Item-0" are not counted.
    int count = 0;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        const QString title = w->windowTitle();
        if (w->isVisible() && title != QLatin1String("NSStatusBarWindow") && title != QLatin1String("Item-0"))
            ++count;
    }
    // Closing the last window closes every chat session.
    if (count <= 1 && m_mainViewModel)
        m_mainViewModel->chatRoad()->closeAllSessions();
}

// ---------------------------------------------------------------------------------------------
// Status-bar menu and main menu

QAction *AppDelegate::addMenuItem(const QString &title, void (AppDelegate::*action)(), const QKeySequence &key)
{
    // The status menu must exist; an empty key leaves the item without a shortcut.
    QAction *item = m_statusMenu->addAction(title);
    item->setShortcut(key);
    connect(item, &QAction::triggered, this, action);
    return item;
}

void AppDelegate::setupStatusItem()
{
    // Set-up can run again: the old icon and menu go first, and the menu's actions with them,
    // which is why the application menu is refilled below.
    delete m_statusItem;
    delete m_statusMenu;
    m_statusItem = new QSystemTrayIcon(this);
    const QIcon icon = Assets::icon(QStringLiteral("StatusBarIcon"));
    // A missing asset leaves the icon unset rather than blank.
    if (!icon.isNull())
        m_statusItem->setIcon(icon);
    m_statusMenu = new QMenu;
    // The menu names the keys the double taps really watch here.
    addMenuItem(QStringLiteral("Floating Panel : Double Tap ") + ModifierKeyNames::doubleTap(ModifierFlag::Option),
                &AppDelegate::togglePanel);
    addMenuItem(QStringLiteral("Voice Mode : Double Tap ") + ModifierKeyNames::doubleTap(ModifierFlag::Function),
                &AppDelegate::startVoiceMode);
    addMenuItem(QStringLiteral("Toggle Transcript - Double Tap ") + ModifierKeyNames::doubleTap(ModifierFlag::Control),
                &AppDelegate::toggleTranscript);
    m_statusMenu->addSeparator();
    addMenuItem(QStringLiteral("Canvas"), &AppDelegate::toggleCanvas);
    m_statusMenu->addSeparator();
    addMenuItem(QStringLiteral("App Store"), &AppDelegate::openAppStore);
    m_statusMenu->addSeparator();
    addMenuItem(QStringLiteral("Check for Updates"), &AppDelegate::checkForUpdates);
    m_statusMenu->addSeparator();
    addMenuItem(QStringLiteral("Logout"), &AppDelegate::logout, QKeySequence(Qt::CTRL | Qt::Key_L));
    m_statusMenu->addSeparator();
    QAction *quit = m_statusMenu->addAction(QStringLiteral("Quit"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Quit goes through AppTermination rather than a delegate method.
    connect(quit, &QAction::triggered, this, [] { AppTermination::request(); });
    m_statusItem->setContextMenu(m_statusMenu);
    fillApplicationMenu();
    // Clicking the icon is this desktop's way of asking for the application again.
    connect(m_statusItem, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Single and double clicks ask for the application again; other activation reasons, such
        // as the context menu, are ignored.
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            handleReopenRequest();
    });
    // Shown at creation whatever the status; later status changes hide it unless sign-in is
    // completed.
    setStatusItemShown(true);
}

QMenuBar *AppDelegate::mainMenu() const
{
    return m_mainMenu;
}

QString AppDelegate::applicationName() const
{
    const QVariant bundleName = AppInfo::instance().value(QStringLiteral("CFBundleName"));
    // A bundle name that is missing, not a string or empty falls back to "Tavo Orlune".
    const QString name = bundleName.typeId() == QMetaType::QString ? bundleName.toString() : QString();
    return name.isEmpty() ? QStringLiteral("Tavo Orlune") : name;
}

void AppDelegate::fillApplicationMenu()
{
    if (!m_mainMenu || !m_statusMenu)
        return;
    const QString appName = applicationName();
    // Only the first top-level item titled with the application name and holding a menu is filled.
    for (QAction *item : m_mainMenu->actions()) {
        if (item->text() != appName || !item->menu())
            continue;
        // The same actions as the status menu: one shortcut each, wherever they are shown.
        QMenu *menu = item->menu();
        menu->clear();
        // The same QAction objects, not copies: a shortcut or trigger in either menu runs the same
        // slot.
        menu->addActions(m_statusMenu->actions());
        return;
    }
}

void AppDelegate::setStatusItemShown(bool shown)
{
    m_statusItemShown = shown;
    // The requested state is recorded even where no system tray exists, so isStatusItemShown
    // reports the request, not what is on screen.
    if (m_statusItem && QSystemTrayIcon::isSystemTrayAvailable())
        m_statusItem->setVisible(shown);
}

void AppDelegate::togglePanel()
{
    if (m_mainViewModel)
        m_mainViewModel->windowRouter()->togglePanel(QStringLiteral("menu"));
}

void AppDelegate::startVoiceMode()
{
    if (m_mainViewModel)
        m_mainViewModel->windowRouter()->toggleVoiceMode(QStringLiteral("menu"));
}

void AppDelegate::toggleTranscript()
{
    if (!m_transcriptManager) {
        Log::line(QStringLiteral("Transcript manager is nil. Ignoring toggle."));
        return;
    }
    // The current visibility picks the analytics action, "open" or "close", as well as the move.
    if (m_transcriptManager->isWindowVisible()) {
        AnalyticsService::instance().trackTranscriptionInteraction(QStringLiteral("close"), std::nullopt, source(QStringLiteral("menu")));
        m_transcriptManager->hide();
    } else {
        AnalyticsService::instance().trackTranscriptionInteraction(QStringLiteral("open"), std::nullopt, source(QStringLiteral("menu")));
        m_transcriptManager->show();
    }
}

void AppDelegate::toggleCanvas()
{
    if (m_mainViewModel)
        m_mainViewModel->windowRouter()->toggleCanvas(QStringLiteral("menu"));
}

void AppDelegate::openAppStore()
{
    if (m_mainViewModel)
        m_mainViewModel->windowRouter()->openAppStore(QStringLiteral("menu"));
}

void AppDelegate::checkForUpdates()
{
    if (m_updaterController)
        m_updaterController->checkForUpdates();
}

void AppDelegate::showPanel()
{
    if (!m_mainViewModel)
        return;
    AnalyticsService::instance().trackPanelInteraction(QStringLiteral("open"), source(QStringLiteral("menu")));
    if (PanelWindowPort *panel = m_mainViewModel->windowRouter()->panelManager())
        panel->show();
}

void AppDelegate::toggleFlower()
{
    if (m_mainViewModel)
        m_mainViewModel->windowRouter()->toggleFlower(QStringLiteral("menu"));
}

void AppDelegate::pruneMainMenu()
{
    if (!m_mainMenu) {
        Log::line(QStringLiteral("⚠️ [Menu] No main menu found"));
        return;
    }
    const QVariant bundleName = AppInfo::instance().value(QStringLiteral("CFBundleName"));
    // Unlike applicationName, an empty bundle name string is kept as the name here.
    const QString appName = bundleName.typeId() == QMetaType::QString ? bundleName.toString() : QStringLiteral("Tavo Orlune");
    const QList<QAction *> items = m_mainMenu->actions();
    // Walks from the end and re-reads the list each time, since removing an item shifts the ones
    // after it; value(i) yields null if the index is gone.
    for (qsizetype i = items.size() - 1; i >= 0; --i) {
        QAction *item = m_mainMenu->actions().value(i);
        if (!item)
            continue;
        const QString title = item->text();
        if (title == QLatin1String("Edit") || title == appName)
            continue;
        m_mainMenu->removeAction(item);
    }
}

// ---------------------------------------------------------------------------------------------
// Sign-out and termination

void AppDelegate::logout()
{
    // Start time for the duration reported when the logout completes.
    m_logoutStartTime = Scheduler::instance().now();
    AnalyticsService::instance().trackLogoutStarted();
    if (m_services.authManager)
        m_services.authManager->logout();
}

void AppDelegate::handleLogoutCompleted()
{
    QPointer<AppDelegate> self(this);
    // Posted, so the cleanup runs on the main queue whatever thread posted the notification.
    MainQueue::post(this, [self] {
        if (!self)
            return;
        // The next sign-in must go through the intro again, else handleAuthStatusChange forces
        // another logout.
        Settings::instance().setValue(kHasSeenIntro, false);
        const QDateTime now = Scheduler::instance().now();
        const QDateTime start = self->m_logoutStartTime.value_or(Scheduler::instance().now());
        // Whole seconds with fractions: a start at 10:00:00.000 and now at 10:00:02.500 report
        // 2.5.
        AnalyticsService::instance().trackLogoutCompleted(start.msecsTo(now) / 1000.0);
        AnalyticsService::instance().reset();
        auto finish = [self] {
            if (self && self->m_services.authManager)
                self->m_services.authManager->setAuthStatus(SignInState::Status::notAuthenticated);
        };
        // The status drops to notAuthenticated only after the view model's cleanup calls finish,
        // or at once without a view model.
        if (self->m_mainViewModel)
            self->m_mainViewModel->logoutCleanup(finish);
        else
            finish();
    });
}

void AppDelegate::applicationWillTerminate()
{
    terminate({});
}

void AppDelegate::terminate(std::function<void()> sessionsClosed)
{
    // The quit road runs these steps before the event loop ends; the loop's end must not
    // run them a second time.
    if (m_terminated) {
        // A repeat call still runs its callback right away, so no caller waits forever.
        if (sessionsClosed)
            sessionsClosed();
        return;
    }
    m_terminated = true;
    AnalyticsService::instance().trackAppTermination();
    if (!m_mainViewModel) {
        if (sessionsClosed)
            sessionsClosed();
        return;
    }
    QPointer<MainViewModel> vm(m_mainViewModel.get());
    // Sessions close on a later turn; sessionsClosed runs when closeAllSessions finishes, or at
    // once if the view model is gone.
    MainQueue::post(vm, [vm, sessionsClosed] {
        if (vm)
            vm->chatRoad()->closeAllSessions(sessionsClosed);
        else if (sessionsClosed)
            sessionsClosed();
    });
    // Windows are torn down now, before the posted session closing runs.
    m_mainViewModel->windowRouter()->teardownWindows();
}
