/*
 * Builds, sizes and docks the floating task panel window and keeps its height fitted to the hosted
 * view. show() builds the window once through createPanel: it sets the window flags, hands the
 * window to the base manager, docks it, installs this manager as its event filter, and only then
 * adds the FloatingPanelView in setupContent. All sizing goes through place(), which asks the
 * screen-frames provider for the screen and sets the window and view geometry in one step. The
 * window's Resize, LayoutRequest and Close events and the "panelSizeShouldUpdate" notification
 * drive re-placing. m_positioning keeps place() from re-entering when its own resize comes back
 * through the filter.
 */
#include "windows/PanelWindowManager.h"
#include "windows/FloatingPanelView.h"
#include "Platform/Log.h"
#include "Platform/Store/ModelContainer.h"
#include "Platform/NotificationCenter.h"
#include "Platform/WindowLevel.h"
#include "chat/ChatCoordinator.h"
#include "windows/Notifications.h"

#include <QCoreApplication>
#include <QEvent>
#include <cmath>

PanelWindowManager::PanelWindowManager(ModelContainer *modelContainer, QObject *parent)
    : BaseWindowManager(parent)
    , m_modelContainer(modelContainer)
    , m_screenFrames(&WindowPlacement::mainScreenFrames)
{
    // The observers exist from construction on. A size notification before the first show does
    // nothing, because place() returns when there is no window.
    setupObservers();
}

PanelWindowManager::~PanelWindowManager()
{
    // Each token is removed so the notification center no longer calls the lambda that captured
    // this object.
    for (quint64 token : std::as_const(m_notificationObservers))
        NotificationCenter::defaultCenter().removeObserver(token);
    m_notificationObservers.clear();
    m_hostingView = nullptr;
    cleanup();
}

void PanelWindowManager::setMainViewModel(ChatCoordinator *mainViewModel)
{
    m_mainViewModel = mainViewModel;
}

ChatCoordinator *PanelWindowManager::mainViewModel() const
{
    return m_mainViewModel;
}

FloatingPanelView *PanelWindowManager::hostingView() const
{
    return m_hostingView;
}

void PanelWindowManager::setupObservers()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { cleanup(); });
    // The token is kept so that the destructor can remove this observer.
    m_notificationObservers.append(NotificationCenter::defaultCenter().addObserver(
        WindowsNotifications::panelSizeShouldUpdate, this, [this](const Notification &) { positionWindow(); }));
}

void PanelWindowManager::createPanel()
{
    // The window is built once and then kept; a later show() reuses it.
    if (window())
        return;
    auto *panel = new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    panel->setObjectName(QStringLiteral("FloatingPanel"));
    panel->setWindowTitle(QStringLiteral("Tasks"));
    panel->setAttribute(Qt::WA_TranslucentBackground);
    // Shown without taking focus; a click into its text field still gives it the keyboard.
    panel->setAttribute(Qt::WA_ShowWithoutActivating);
    panel->setMouseTracking(true);
    // Over the canvas too, when it is full screen and has the focus.
    WindowLevel::floatAboveApplication(panel);
    panel->resize(int(panelWidth), int(minimumContentHeight));
    setWindow(panel);
    // This runs before setupContent, so there is no view yet: fittedPanelSize logs and returns the
    // window's own 420 by 100, and the panel is docked at that size.
    positionWindow();
    panel->installEventFilter(this);
    setupContent();
}

void PanelWindowManager::setupContent()
{
    QWidget *panel = window();
    if (!panel)
        return;
    // Without a coordinator the window stays empty. No later call adds the view, because
    // createPanel returns early once the window exists.
    if (!m_mainViewModel) {
        Log::line(QStringLiteral("PanelWindowManager: MainViewModel is not set"));
        return;
    }
    auto *view = new FloatingPanelView(m_modelContainer->mainContext(), mainViewModel(), panel);
    // The view learns the height of the screen's available area; it gets nullopt when there is no
    // provider or no frames.
    view->setScreenHeightProvider([this]() -> std::optional<double> {
        const auto frames = m_screenFrames ? m_screenFrames() : std::nullopt;
        if (!frames)
            return std::nullopt;
        return frames->available.height();
    });
    view->setGeometry(panel->rect());
    view->show();
    m_hostingView = view;
    panel->resize(int(panelWidth), int(minimumContentHeight));
}

double PanelWindowManager::fittedHeight(const QWidget *view)
{
    const QSize hint = view->sizeHint();
    // A hint is invalid when either side is 0 or less, and then the minimum hint's height is used.
    // Either way the result is floored at 100: a 420 by 60 hint gives 100.
    const double h = hint.width() > 0 && hint.height() > 0 ? hint.height() : view->minimumSizeHint().height();
    return std::max(minimumContentHeight, h);
}

int PanelWindowManager::drawnHeight(const QWidget *view)
{
    // Example: the hint is 80 and the minimum hint is 130, so fittedHeight gives 100, the larger
    // value is 130, and the result is 130.
    return int(std::ceil(std::max(fittedHeight(view), double(view->minimumSizeHint().height()))));
}

QSize PanelWindowManager::fittedPanelSize() const
{
    QWidget *panel = window();
    // place(), the only caller here, has already checked that the window exists.
    if (!m_hostingView) {
        Log::line(QStringLiteral("PanelWindowManager: Hosting controller is nil"));
        return panel->size();
    }
    return QSize(int(panelWidth), int(std::ceil(fittedHeight(m_hostingView))));
}

QRect PanelWindowManager::panelFrame(const ScreenFrames &frames, double width, double height)
{
    // Example: frame x is 0 and width is 1440, and the panel is 420 wide, so x is 1020. A frame
    // narrower than the panel gives 0.
    double x = frames.frame.x() + frames.frame.width() - width;
    if (x <= 0)
        x = 0;
    // The higher of the two bottoms (Qt measures downwards).
    const double bottom = std::min(frames.available.y() + frames.available.height(), frames.frame.y() + frames.frame.height());
    // Example: the available area ends at 900, so a 300-high panel gets its top at 600.
    // toAlignedRect rounds outward to whole pixels.
    return QRectF(x, bottom - height, width, height).toAlignedRect();
}

void PanelWindowManager::positionWindow()
{
    place(std::nullopt);
}

void PanelWindowManager::place(std::optional<int> height)
{
    QWidget *panel = window();
    // m_positioning absorbs the Resize that the setGeometry below sends back through the event
    // filter.
    if (!panel || m_positioning)
        return;
    const std::optional<ScreenFrames> frames = m_screenFrames ? m_screenFrames() : std::nullopt;
    // With no screen frames, the window is left where and as large as it is.
    if (!frames)
        return;
    m_positioning = true;
    // An explicit height is used as given, at the fixed 420 width. Otherwise the window takes the
    // view's fitted size.
    const QSize size = height ? QSize(int(panelWidth), *height) : fittedPanelSize();
    // Size and place in one step: the window never shows at the new size in the old place.
    panel->setGeometry(panelFrame(*frames, size.width(), size.height()));
    if (m_hostingView)
        m_hostingView->setGeometry(panel->rect());
    m_positioning = false;
}

void PanelWindowManager::show()
{
    createPanel();
    // This is posted before the base show, so listeners run before the window appears.
    NotificationCenter::defaultCenter().post(WindowsNotifications::PanelViewWillAppear);
    BaseWindowManager::show();
    if (QWidget *panel = window()) {
        panel->raise();
        unminimise(panel);
    }
}

void PanelWindowManager::hide()
{
    // The base hide runs first; the notification follows.
    BaseWindowManager::hide();
    NotificationCenter::defaultCenter().post(WindowsNotifications::PanelViewDidDisappear);
}

void PanelWindowManager::releaseContent()
{
    // Nothing is deleted here: the view stays a child of the window. Removing the filter stops the
    // window's resize and layout events from re-placing it.
    m_hostingView = nullptr;
    if (QWidget *panel = window())
        panel->removeEventFilter(this);
}

void PanelWindowManager::cleanup()
{
    releaseContent();
    BaseWindowManager::cleanup();
}

bool PanelWindowManager::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == window()) {
        switch (event->type()) {
        case QEvent::Resize:
            // The window is re-placed only when the provider yields frames.
            if (m_screenFrames && m_screenFrames())
                positionWindow();
            break;
        case QEvent::LayoutRequest:
            // The view needs more height (a chat coming in): the window grows at once, so
            // nothing it draws is cut. It shrinks only on "panelSizeShouldUpdate", which the view
            // posts once a move has ended.
            if (m_hostingView && drawnHeight(m_hostingView) > window()->height())
                place(drawnHeight(m_hostingView));
            break;
        case QEvent::Close:
            // After a close, sizing falls back to the window's own size.
            m_hostingView = nullptr;
            break;
        default:
            break;
        }
    }
    // Events always pass on to the base filter; this filter never consumes them.
    return BaseWindowManager::eventFilter(watched, event);
}
