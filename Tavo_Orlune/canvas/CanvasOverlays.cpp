/*
 * Presents and hides the canvas's full-canvas overlays (store, profile, tutorial) and sets up the
 * prompt overlay and the help button. fadeInAboveAll wraps each overlay in an
 * EventBlockingContainer, raises it and fades it in. A visibility flag flips at once, while
 * hideOverlay fades the container out and clears its field only if the field still holds that
 * container. The Canvas callbacks are read at each use, so the coordinator and services reflect
 * the latest setup. Deferred lambdas hold QPointer guards, so they do nothing once this object is
 * gone.
 */
#include "canvas/CanvasOverlays.h"
#include "canvas/CanvasAIOverlayView.h"
#include "canvas/CanvasOverlayFade.h"
#include "canvas/EventBlockingContainer.h"
#include "analytics/AnalyticsService.h"
#include "onboarding/ProfileCoordinator.h"
#include "onboarding/ProfileOverlayView.h"
#include "store/AppStoreHost.h"
#include "store/AppStoreOverlayView.h"
#include "tutorial/CanvasHelpButton.h"
#include "tutorial/CanvasTutorialOverlayView.h"
#include "model/SwiftDataService.h"
#include "windows/CanvasCoordinator.h"
#include "Platform/Log.h"
#include "Platform/NotificationCenter.h"
#include "Platform/Scheduler.h"
#include "Platform/Settings.h"
#include "Platform/Store/ModelContainer.h"
#include "Platform/Store/ModelContext.h"
#include "canvas/Notifications.h"

#include <QWidget>

namespace {
// A layer over everything present now, fading in; its container keeps clicks from the canvas.
QWidget *fadeInAboveAll(QWidget *overlay, QWidget *view)
{
    auto *container = new EventBlockingContainer(overlay, view);
    container->show();
    // Raised after show, so the layer lies above every sibling present at this moment; layers
    // created later lie above it.
    container->raise();
    CanvasOverlayFade::fadeIn(container, CanvasOverlays::overlayFadeInMs);
    return container;
}
}

CanvasOverlays::CanvasOverlays(Canvas canvas, QWidget *view, QObject *parent)
    : QObject(parent)
    , m_canvas(std::move(canvas))
    , m_view(view)
{
}

// The pointer to member lets one fade-out path serve all three overlay fields.
void CanvasOverlays::hideOverlay(QPointer<QWidget> CanvasOverlays::*field)
{
    QWidget *removed = this->*field;
    if (!removed)
        return;
    QPointer<CanvasOverlays> self(this);
    QPointer<QWidget> guard(removed);
    // removed is only compared with the field. guard is what gets touched, because it reads null
    // if the container was deleted before the fade ends.
    CanvasOverlayFade::run(removed, 0.0, overlayFadeOutMs, [self, field, removed, guard] {
        // A new presentation during the fade has put its own container in the field: that
        // one stays reachable; only the container that faded out leaves.
        if (self && (self.data()->*field).data() == removed)
            self.data()->*field = nullptr;
        if (guard) {
            guard->hide();
            guard->deleteLater();
        }
    });
}

void CanvasOverlays::openAppStoreOverlay()
{
    // A second open while the store is up neither builds another container nor records a second
    // open event.
    if (m_isAppStoreOverlayVisible)
        return;
    m_isAppStoreOverlayVisible = true;
    presentAppStoreOverlay();
    AnalyticsService::instance().trackAppStoreInteraction(QStringLiteral("open"), std::nullopt, {{QStringLiteral("source"), QStringLiteral("canvas")}});
}

void CanvasOverlays::closeAppStoreOverlay()
{
    if (!m_isAppStoreOverlayVisible)
        return;
    // The flag drops before the fade, so Escape handling and callers see the store as closed
    // during its 200 ms fade-out.
    m_isAppStoreOverlayVisible = false;
    hideAppStoreOverlay();
    AnalyticsService::instance().trackAppStoreInteraction(QStringLiteral("close"), std::nullopt, {{QStringLiteral("source"), QStringLiteral("canvas")}});
}

void CanvasOverlays::hideAppStoreOverlay()
{
    hideOverlay(&CanvasOverlays::m_appStoreOverlayView);
}

void CanvasOverlays::hideTutorialOverlay()
{
    hideOverlay(&CanvasOverlays::m_tutorialOverlayView);
}

void CanvasOverlays::hideProfileOverlay()
{
    // A second hide while the profile fades out returns here and does not restart the fade.
    if (!m_isProfileOverlayVisible)
        return;
    m_isProfileOverlayVisible = false;
    hideOverlay(&CanvasOverlays::m_profileOverlayView);
}

void CanvasOverlays::showProfileOverlay()
{
    if (!m_isProfileOverlayVisible) {
        m_isProfileOverlayVisible = true;
        presentProfileOverlay();
    }
}

void CanvasOverlays::showTutorialOverlay()
{
    if (!m_isTutorialOverlayVisible) {
        m_isTutorialOverlayVisible = true;
        presentTutorialOverlay();
    }
}

void CanvasOverlays::presentAppStoreOverlay()
{
    const std::shared_ptr<ModelContext> realModelContext = m_canvas.modelContext();
    ModelContext *context = realModelContext.get();
    // A copy: the canvas hands its services out by value.
    const StoreServices storeServices = m_canvas.services().store;
    // Without a context or a connect service, no layer is built and the field keeps whatever it
    // held.
    if (!context || !storeServices.connect)
        return;
    // A view model of its own over the canvas's context, with a data service over a new
    // autosaving context; both go with the overlay.
    auto service = std::make_unique<SwiftDataService>(context->container());
    SwiftDataService *databaseService = service.get();
    // databaseService is taken before the unique_ptr moves into the host, because service is empty
    // after the move.
    auto *store = new AppStoreHost(context, storeServices, databaseService, {nullptr, std::move(service)});
    QPointer<CanvasOverlays> self(this);
    auto *overlay = new AppStoreOverlayView(store, [self] {
        if (self)
            self->closeAppStoreOverlay();
    });
    m_appStoreOverlayView = fadeInAboveAll(overlay, m_view);
}

void CanvasOverlays::presentProfileOverlay()
{
    QPointer<CanvasOverlays> self(this);
    ProfileOverlayView::Services services;
    const CanvasServices canvasServices = m_canvas.services();
    services.profiles = canvasServices.profiles;
    services.identity = canvasServices.identity;
    services.images = canvasServices.images;
    QPointer<CanvasCoordinator> coordinator = m_canvas.coordinator();
    // The coordinator is looked up when sign-out is pressed, not now. If it has gone or has no
    // profile coordinator, the press is only logged.
    services.signOut = [coordinator] {
        if (ProfileCoordinator *port = coordinator ? coordinator->profileCoordinator() : nullptr)
            port->signOut();
        else
            Log::line(QStringLiteral("⚠️ [EnhancedCanvasViewController] No coordinator to sign out through"));
    };
    auto *overlay = new ProfileOverlayView([self] {
        if (self)
            self->hideProfileOverlay();
    }, services);
    // The overlay's own backdrop takes the clicks beside the card.
    m_profileOverlayView = fadeInAboveAll(overlay, m_view);
}

void CanvasOverlays::presentTutorialOverlay()
{
    QPointer<CanvasOverlays> self(this);
    auto *tutorial = new CanvasTutorialOverlayView(
        [self] {
            if (self)
                self->dismissTutorialOverlay();
        },
        [self] {
            if (self)
                self->browseAppsFromTutorial();
        });
    // The tutorial takes its own clicks (its backdrop included): the layer only keeps them
    // from the canvas.
    m_tutorial = tutorial;
    m_tutorialOverlayView = fadeInAboveAll(tutorial, m_view);
}

void CanvasOverlays::dismissTutorialOverlay()
{
    if (!m_isTutorialOverlayVisible)
        return;
    m_isTutorialOverlayVisible = false;
    // Gone for the user from now on: its fade-out (long on a busy machine) takes no Return
    // from the prompt bar.
    if (m_tutorial)
        m_tutorial->leave();
    hideTutorialOverlay();
    // Written and synced at once, so showTutorialIfNeeded skips the tutorial on later runs.
    Settings::instance().setValue(kHasShownCanvasTutorial, true);
    Settings::instance().sync();
    // The lambda touches nothing of this object. After 300 ms it asks the prompt overlay to take
    // focus.
    Scheduler::instance().singleShot(afterTutorialMs, this, [] {
        NotificationCenter::defaultCenter().post(CanvasNotifications::focusCanvasAIOverlay);
    });
}

void CanvasOverlays::browseAppsFromTutorial()
{
    // Dismissal runs first and records the setting. The store opens afterTutorialMs (300 ms)
    // later, once the tutorial has begun fading.
    dismissTutorialOverlay();
    QPointer<CanvasOverlays> self(this);
    Scheduler::instance().singleShot(afterTutorialMs, this, [self] {
        if (self)
            self->openAppStoreOverlay();
    });
}

void CanvasOverlays::showTutorialIfNeeded()
{
    if (!m_canvas.coordinator())
        return;
    if (Settings::instance().boolValue(kHasShownCanvasTutorial))
        return;
    QPointer<CanvasOverlays> self(this);
    // The installed-apps check runs as a step of its own on the main queue.
    MainQueue::post(this, [self] {
        CanvasCoordinator *coordinator = self ? self->m_canvas.coordinator() : nullptr;
        if (!coordinator || coordinator->hasInstalledApps() || self->m_isTutorialOverlayVisible)
            return;
        Scheduler::instance().singleShot(tutorialDelayMs, self, [self] {
            if (self)
                self->showTutorialOverlay();
        });
    });
}

CanvasAIOverlayView *CanvasOverlays::canvasAIOverlayView() const
{
    return m_canvasAIOverlayView;
}

void CanvasOverlays::setupCanvasAIOverlay()
{
    // The prompt overlay is built only once and reused by each later focus command; nothing is
    // built before a coordinator exists.
    if (m_canvasAIOverlayView || !m_canvas.coordinator())
        return;
    m_canvasAIOverlayView = new CanvasAIOverlayView(m_canvas.coordinator(), m_view);
    m_canvasAIOverlayView->show();
    m_canvasAIOverlayView->raise(); // above everything present now
}

void CanvasOverlays::setupHelpButton()
{
    if (m_canvasHelpButtonView)
        return;
    auto *area = new CanvasHelpButton({m_canvas.services().haptics}, m_view);
    m_canvasHelpButtonView = area;
    // Placed before it is shown, so it never appears at its default position.
    placeHelpButton();
    area->show();
    area->raise();
}

void CanvasOverlays::placeHelpButton()
{
    // A helpButtonSize square in the bottom-right corner of the view's current size: a 1200 by 800
    // view puts it at x 1100, y 700, 100 by 100.
    if (m_canvasHelpButtonView)
        m_canvasHelpButtonView->setGeometry(m_view->width() - helpButtonSize, m_view->height() - helpButtonSize, helpButtonSize,
                                            helpButtonSize);
}
