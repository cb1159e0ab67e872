#include "canvas/CanvasKeyHandler.h"
#include "canvas/CanvasKeyCommand.h"
#include "canvas/CanvasOverlays.h"
#include "analytics/AnalyticsService.h"
#include "Platform/KeyMonitor/LocalKeyMonitor.h"
#include "Platform/NotificationCenter.h"
#include "canvas/Notifications.h"
#include "tutorial/Notifications.h"

#include <QKeyEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

CanvasKeyHandler::CanvasKeyHandler(Canvas canvas, CanvasOverlays *overlays, QObject *parent)
    : QObject(parent)
    , m_canvas(std::move(canvas))
    , m_overlays(overlays)
{
    QPointer<CanvasKeyHandler> self(this);
    m_keyMonitor = new LocalKeyMonitor([self](QKeyEvent &event) { return self && self->handleKeyDown(event); }, this);
}

bool CanvasKeyHandler::isCanvasWindowActive() const
{
    // The monitor sees the key presses of every window of the application; a press belongs to
    // the window it was typed for (the focus window, or the one being handed the keyboard), and
    // only the canvas window's presses are the canvas's.
    return LocalKeyMonitor::isTypedFor(m_canvas.view());
}

bool CanvasKeyHandler::handleKeyDown(QKeyEvent &event)
{
    if (!isCanvasWindowActive())
        return false;
    if (CanvasKeyCommand::of(event) == CanvasKeyCommand::Kind::escape) {
        // A column's title editor or search field, or a workspace's chat field, being typed in
        // takes its own Escape (the title editor puts the old title back and closes).
        if (m_canvas.contentEditorFocused())
            return false;
        return handleEscape();
    }
    if (event.modifiers().testFlag(Qt::ControlModifier))
        return handleCommandKey(event);
    return false;
}

bool CanvasKeyHandler::handleEscape()
{
    // The creation popup lies above everything and takes its own Escape.
    if (m_canvas.isCreatingCategory())
        return false;
    // While the profile is up or still fading out, Escape belongs to it: never minimise then.
    if (m_overlays->isProfileOverlayVisible() || m_overlays->profileOverlayView())
        m_overlays->hideProfileOverlay();
    else if (m_overlays->isAppStoreOverlayVisible())
        m_overlays->closeAppStoreOverlay();
    else if (m_overlays->isTutorialOverlayVisible())
        m_overlays->dismissTutorialOverlay();
    else
        minimizeWindow();
    return true;
}

bool CanvasKeyHandler::handleCommandKey(QKeyEvent &event)
{
    using Kind = CanvasKeyCommand::Kind;
    switch (CanvasKeyCommand::of(event.key(), Qt::ControlModifier, event.text())) {
    case Kind::zoomIn:
        m_canvas.zoomStep(true);
        return true;
    case Kind::zoomOut:
        m_canvas.zoomStep(false);
        return true;
    case Kind::resetView:
        m_canvas.resetView();
        return true;
    case Kind::consume:
        return true;
    case Kind::resetAlert:
        m_canvas.askReset();
        return true;
    case Kind::focusPrompt:
        m_overlays->setupCanvasAIOverlay();
        NotificationCenter::defaultCenter().post(CanvasNotifications::focusCanvasAIOverlay);
        return true;
    case Kind::help:
        m_overlays->setupHelpButton();
        NotificationCenter::defaultCenter().post(TutorialNotifications::triggerHelpButtonBounce);
        m_overlays->showTutorialOverlay();
        return true;
    case Kind::none:
    case Kind::escape:
        break;
    }
    return false;
}

void CanvasKeyHandler::minimizeWindow()
{
    QWidget *view = m_canvas.view();
    QWidget *window = view ? view->window() : nullptr;
    if (!window || window == view)
        return;
    window->showMinimized();
    AnalyticsService::instance().trackCanvasInteraction(QStringLiteral("close"), {{QStringLiteral("source"), QStringLiteral("esc_key")},
                                                                                {QStringLiteral("action_type"), QStringLiteral("minimize")}});
}
