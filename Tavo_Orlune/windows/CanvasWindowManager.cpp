#include "windows/CanvasWindowManager.h"
#include "Platform/KeyMonitor/PendingKeyboardFocus.h"
#include "windows/EmptyCanvasController.h"
#include "Platform/NotificationCenter.h"
#include "Platform/Scheduler.h"
#include "windows/WindowPlacement.h"
#include "analytics/AnalyticsService.h"
#include "windows/Notifications.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <QWindow>
#include <QWindowStateChangeEvent>

namespace {
void post(const QString &name)
{
    NotificationCenter::defaultCenter().post(name);
}
}

CanvasWindowManager::CanvasWindowManager(ModelContextFactory modelContainer, ControllerFactory controllerFactory, QObject *parent)
    : BaseWindowManager(parent)
    , m_modelContainer(std::move(modelContainer))
    , m_controllerFactory(std::move(controllerFactory))
{
    createWindow();
}

CanvasWindowManager::~CanvasWindowManager()
{
    cleanup();
    m_canvasViewController.reset();
}

void CanvasWindowManager::createWindow()
{
    if (!window()) {
        auto *w = new QWidget(nullptr, Qt::Window);
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->installEventFilter(this);
        setWindow(w);
        positionWindow();
    }
    configureWindow(window());
    // A new controller with every build: the earlier one (and its view) goes.
    m_canvasViewController = m_controllerFactory ? m_controllerFactory() : nullptr;
    if (!m_canvasViewController)
        m_canvasViewController = std::make_unique<EmptyCanvasController>();
    QWidget *content = m_canvasViewController->view();
    if (auto *layout = window()->layout()) {
        while (QLayoutItem *item = layout->takeAt(0)) {
            if (QWidget *old = item->widget(); old && old != content)
                old->deleteLater();
            delete item;
        }
        layout->addWidget(content);
    }
    fitCanvasView();
    loadModelContext();
}

void CanvasWindowManager::configureWindow(QWidget *w)
{
    w->setWindowTitle(QStringLiteral("Orlune Canvas"));
    w->setMinimumSize(1300, 760);
    w->resize(1200, 800); // held to the minimum width by the line above
    positionWindow();
    w->setAutoFillBackground(true);
    if (!w->layout()) {
        auto *layout = new QVBoxLayout(w);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    if (m_menuBar)
        w->layout()->setMenuBar(m_menuBar);
}

void CanvasWindowManager::setMenuBar(QMenuBar *menuBar)
{
    m_menuBar = menuBar;
    if (QWidget *w = window(); w && menuBar && w->layout())
        w->layout()->setMenuBar(menuBar);
}

void CanvasWindowManager::loadModelContext()
{
    // Model contexts belong to the thread that makes them, so this one is made on the main
    // thread, on the next turn, before anything uses it.
    MainQueue::post(this, [this] {
        if (!m_modelContainer)
            return;
        m_realModelContext = m_modelContainer();
        if (m_canvasViewController)
            m_canvasViewController->setup(m_realModelContext, m_coordinator);
    });
}

void CanvasWindowManager::setCoordinator(CanvasCoordinator *coordinator)
{
    m_coordinator = coordinator;
    if (!m_realModelContext)
        return;
    MainQueue::post(this, [this] {
        if (!m_modelContainer || !m_canvasViewController)
            return;
        m_canvasViewController->setup(m_modelContainer(), m_coordinator);
    });
}

bool CanvasWindowManager::isInFront() const
{
    const QWidget *w = window();
    return w && w->isFullScreen() && w->isVisible() && !w->isMinimized()
           && QGuiApplication::applicationState() == Qt::ApplicationActive;
}

void CanvasWindowManager::positionWindow()
{
    QWidget *w = window();
    const auto frames = WindowPlacement::mainScreenFrames();
    // Full screen, the window has its place: moving it would take it out of full screen.
    if (!w || !frames || w->isFullScreen())
        return;
    const QRectF frame = WindowPlacement::centred(frames->available, w->frameGeometry().size());
    w->move(frame.topLeft().toPoint());
}

void CanvasWindowManager::show()
{
    if (!window())
        createWindow();
    post(WindowsNotifications::EnhancedCanvasViewWillAppear);
    QWidget *w = window();
    if (!w)
        return;
    // A show after a hide that has not faded out yet wins: the window stays.
    if (m_pendingHide) {
        Scheduler::instance().cancel(m_pendingHide);
        m_pendingHide = 0;
    }
    if (isAnimating()) {
        // Queued by the base and replayed through this show() when the fade ends, so a show
        // during a fade-out ends with the window shown.
        BaseWindowManager::show();
        return;
    }
    if (w->isVisible()) {
        // Escape minimises the canvas and leaves it in full screen: every road that shows it
        // brings it back from there, full screen and in front.
        if (w->isMinimized())
            w->setWindowState((w->windowState() & ~Qt::WindowMinimized) | Qt::WindowFullScreen);
        w->activateWindow();
        w->raise();
        return;
    }
    // Mapped full screen at once: shown windowed first, it stood there for a moment, laid out
    // for the full screen and cut at its edges, until the switch below.
    w->setWindowState(w->windowState() | Qt::WindowFullScreen);
    BaseWindowManager::show();
    w->activateWindow();
    // Shown after the sign-in, the canvas is typed into at once: what is typed before the window
    // system hands it the keyboard (it went to the sign-in window) belongs to its prompt bar.
    PendingKeyboardFocus::hold(w->windowHandle());
    Scheduler &s = Scheduler::instance();
    // By then the window has faded in, drawn: what stood in for it (the sign-in card) may go.
    if (m_pendingAppeared)
        s.cancel(m_pendingAppeared);
    m_pendingAppeared = s.singleShot(fadeDurationMs, this, [this] {
        m_pendingAppeared = 0;
        post(WindowsNotifications::EnhancedCanvasViewDidAppear);
    });
    if (m_pendingFullScreen)
        s.cancel(m_pendingFullScreen);
    QPointer<QWidget> target = w;
    m_pendingFullScreen = s.singleShot(fullScreenDelayMs, this, [this, target] {
        m_pendingFullScreen = 0;
        if (target && target == window() && target->isVisible() && !target->isFullScreen())
            toggleFullScreen();
    });
}

void CanvasWindowManager::hide()
{
    Scheduler &s = Scheduler::instance();
    // A full-screen switch still due from the last show must not outlive this hide.
    if (m_pendingFullScreen) {
        s.cancel(m_pendingFullScreen);
        m_pendingFullScreen = 0;
    }
    if (QWidget *w = window(); w && w->isFullScreen())
        toggleFullScreen();
    if (m_pendingHide)
        s.cancel(m_pendingHide);
    m_pendingHide = s.singleShot(hideDelayMs, this, [this] {
        m_pendingHide = 0;
        BaseWindowManager::hide();
        post(WindowsNotifications::EnhancedCanvasViewDidDisappear);
    });
}

void CanvasWindowManager::toggleFullScreen()
{
    QWidget *w = window();
    if (!w)
        return;
    if (w->isFullScreen())
        w->showNormal();
    else
        w->showFullScreen();
}

void CanvasWindowManager::showAddComponentMenu()
{
    if (!m_canvasViewController)
        return;
    m_canvasViewController->showAddComponentMenu(m_canvasViewController->makeAddComponentMenu());
}

void CanvasWindowManager::zoom(qreal factor)
{
    if (!m_canvasViewController)
        return;
    const qreal oldScale = m_canvasViewController->scale();
    qreal newScale = std::min(oldScale * factor, 1.0);
    newScale = std::max(newScale, 0.2);
    m_canvasViewController->setScale(newScale);
    m_canvasViewController->updateZoomLevelLabel();
    m_canvasViewController->adjustOffsetForZoom(oldScale, newScale);
    m_canvasViewController->applyTransform();
}

void CanvasWindowManager::zoomIn()
{
    zoom(1.1);
}

void CanvasWindowManager::zoomOut()
{
    zoom(1.0 / 1.1);
}

void CanvasWindowManager::resetView()
{
    if (m_canvasViewController)
        m_canvasViewController->resetView();
}

void CanvasWindowManager::fitCanvasView()
{
    if (!m_canvasViewController)
        return;
    QWidget *view = m_canvasViewController->view();
    QWidget *canvas = m_canvasViewController->canvasView();
    if (view && canvas)
        canvas->setGeometry(view->rect());
}

void CanvasWindowManager::windowWillClose()
{
    QWidget *w = window();
    if (w && w->isVisible()) {
        AnalyticsService::instance().trackCanvasInteraction(QStringLiteral("close"), {{QStringLiteral("source"), QStringLiteral("close_button")}});
        hide();
    }
}

void CanvasWindowManager::windowWillEnterFullScreen()
{
    if (m_canvasViewController) {
        m_canvasViewController->setIsFullscreen(true);
        fitCanvasView();
    }
    post(WindowsNotifications::canvasWindowDidEnterFullScreen);
}

void CanvasWindowManager::windowWillExitFullScreen()
{
    if (m_canvasViewController) {
        m_canvasViewController->setIsFullscreen(false);
        fitCanvasView();
    }
}

void CanvasWindowManager::windowDidResize()
{
    fitCanvasView();
}

void CanvasWindowManager::keepStateOnNewNativeWindow()
{
    // Qt makes a shown window's native window anew when a child needs another kind of surface
    // (a web view in a window not readied for it). The new one starts in no state: the canvas
    // would stay where it was without being full screen for the window manager, and drop out
    // of full screen at the window manager's next word. It takes the window's state.
    QWidget *w = window();
    QWindow *native = w ? w->windowHandle() : nullptr;
    if (native && w->isVisible() && w->internalWinId() && native->windowStates() != w->windowState())
        native->setWindowStates(w->windowState());
}

bool CanvasWindowManager::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == window()) {
        switch (event->type()) {
        case QEvent::Close:
            // The window survives its close button: it is hidden (faded) instead.
            event->ignore();
            windowWillClose();
            return true;
        case QEvent::WindowStateChange: {
            const auto *change = static_cast<QWindowStateChangeEvent *>(event);
            const bool was = change->oldState() & Qt::WindowFullScreen;
            const bool is = window()->windowState() & Qt::WindowFullScreen;
            if (!was && is)
                windowWillEnterFullScreen();
            else if (was && !is)
                windowWillExitFullScreen();
            break;
        }
        case QEvent::Resize:
            windowDidResize();
            break;
        case QEvent::WinIdChange:
            keepStateOnNewNativeWindow();
            break;
        default:
            break;
        }
    }
    return BaseWindowManager::eventFilter(watched, event);
}

QStringList CanvasWindowManager::toolbarDefaultItemIdentifiers()
{
    return {QStringLiteral("add.component"), QStringLiteral("flexible.space"), QStringLiteral("zoom.out"),
            QStringLiteral("zoom.level"),    QStringLiteral("zoom.in"),        QStringLiteral("reset.view"),
            QStringLiteral("flexible.space"), QStringLiteral("toggle.fullscreen")};
}

QStringList CanvasWindowManager::toolbarAllowedItemIdentifiers()
{
    return {QStringLiteral("add.component"), QStringLiteral("zoom.out"),          QStringLiteral("zoom.level"),
            QStringLiteral("zoom.in"),       QStringLiteral("reset.view"),        QStringLiteral("toggle.fullscreen"),
            QStringLiteral("flexible.space")};
}

QAction *CanvasWindowManager::toolbarItem(const QString &identifier, QObject *parent)
{
    struct Item {
        const char *id, *label, *toolTip, *description;
        void (CanvasWindowManager::*action)();
    };
    static const Item items[] = {
        {"add.component", "Add Component", "Add Component to Canvas", "Add Component", &CanvasWindowManager::showAddComponentMenu},
        {"zoom.out", "Zoom Out", "Zoom Out Canvas", "Zoom Out", &CanvasWindowManager::zoomOut},
        {"zoom.in", "Zoom In", "Zoom In Canvas", "Zoom In", &CanvasWindowManager::zoomIn},
        {"reset.view", "Reset View", "Reset Canvas View", "Reset View", &CanvasWindowManager::resetView},
        {"toggle.fullscreen", "Toggle Fullscreen", "Toggle Fullscreen Mode", "Fullscreen", &CanvasWindowManager::toggleFullScreen},
    };
    if (identifier == QLatin1String("zoom.level")) {
        auto *action = new QWidgetAction(parent);
        action->setObjectName(identifier);
        action->setText(QStringLiteral("Zoom Level"));
        auto *field = new QLineEdit(QStringLiteral("100%"));
        field->setObjectName(QStringLiteral("zoomLevelField"));
        field->setReadOnly(true);
        field->setFrame(false);
        field->setAlignment(Qt::AlignCenter);
        field->setFixedSize(60, 24);
        QFont font = field->font();
        font.setPixelSize(12);
        field->setFont(font);
        field->setStyleSheet(QStringLiteral("background: transparent;"));
        action->setDefaultWidget(field);
        return action;
    }
    for (const Item &item : items) {
        if (identifier != QLatin1String(item.id))
            continue;
        auto *action = new QAction(QString::fromUtf8(item.label), parent);
        action->setObjectName(identifier);
        action->setToolTip(QString::fromUtf8(item.toolTip));
        action->setWhatsThis(QString::fromUtf8(item.description));
        const auto method = item.action;
        QPointer<CanvasWindowManager> self(this);
        connect(action, &QAction::triggered, this, [self, method] {
            if (self)
                (self.data()->*method)();
        });
        return action;
    }
    return nullptr;
}
