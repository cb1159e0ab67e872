#pragma once
#include "canvas/CanvasServices.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class CanvasAIOverlayView;
class CanvasCoordinator;
class CanvasTutorialOverlayView;
class ModelContext;
class QWidget;

// The layers over the canvas that its controller shows: the three full-canvas overlays (the
// store, the profile and the tutorial), each in a container that keeps presses from the
// canvas and fades in and out, the prompt bar, and the help button in the bottom-right corner.
// An overlay's flag changes at once; its container stays reachable while it fades out. All are
// children of the controller's root view. Owned by the controller. Main thread only.
class CanvasOverlays : public QObject {
    Q_OBJECT
public:
    // What the overlays read of the canvas, each when it needs it (a setup changes them).
    struct Canvas {
        // The canvas's store context, which the store overlay shows; none before a setup.
        std::function<std::shared_ptr<ModelContext>()> modelContext;
        // The coordinator the prompt bar submits through, the tutorial asks about installed apps
        // and the profile signs out through; none before a setup.
        std::function<CanvasCoordinator *()> coordinator;
        // The account services, the connect service and the image loader the overlays show.
        std::function<CanvasServices()> services;
    };

    // A full-canvas overlay fades in over 0.3 s and out over 0.2 s; its flag changes at once.
    static constexpr int overlayFadeInMs = 300;
    static constexpr int overlayFadeOutMs = 200;
    static constexpr int tutorialDelayMs = 1000;
    static constexpr int afterTutorialMs = 300;
    static constexpr int helpButtonSize = 100;
    // True once the tutorial has been dismissed.
    static inline const QString kHasShownCanvasTutorial = QStringLiteral("HasShownCanvasTutorial1");

    // view: the root view the layers lie in.
    CanvasOverlays(Canvas canvas, QWidget *view, QObject *parent = nullptr);

    bool isAppStoreOverlayVisible() const { return m_isAppStoreOverlayVisible; }
    bool isProfileOverlayVisible() const { return m_isProfileOverlayVisible; }
    bool isTutorialOverlayVisible() const { return m_isTutorialOverlayVisible; }
    QWidget *appStoreOverlayView() const { return m_appStoreOverlayView; }
    QWidget *profileOverlayView() const { return m_profileOverlayView; }
    QWidget *tutorialOverlayView() const { return m_tutorialOverlayView; }
    CanvasAIOverlayView *canvasAIOverlayView() const;
    QWidget *canvasHelpButtonView() const { return m_canvasHelpButtonView; }

    void openAppStoreOverlay();
    void closeAppStoreOverlay();
    void hideAppStoreOverlay();
    // Shows the profile or the tutorial unless it is up already.
    void showProfileOverlay();
    void showTutorialOverlay();
    void hideProfileOverlay();
    void dismissTutorialOverlay();
    void browseAppsFromTutorial();
    void showTutorialIfNeeded();
    void setupCanvasAIOverlay();
    void setupHelpButton();
    void placeHelpButton();

private:
    // Fades out the overlay container held in field; the field lets it go once it has faded.
    void hideOverlay(QPointer<QWidget> CanvasOverlays::*field);
    void presentAppStoreOverlay();
    void presentProfileOverlay();
    void presentTutorialOverlay();
    void hideTutorialOverlay();

    Canvas m_canvas;
    QPointer<QWidget> m_view;
    bool m_isAppStoreOverlayVisible = false;
    bool m_isProfileOverlayVisible = false;
    bool m_isTutorialOverlayVisible = false;
    QPointer<QWidget> m_appStoreOverlayView;
    QPointer<QWidget> m_profileOverlayView;
    QPointer<QWidget> m_tutorialOverlayView;
    // The tutorial inside that layer.
    QPointer<CanvasTutorialOverlayView> m_tutorial;
    QPointer<CanvasAIOverlayView> m_canvasAIOverlayView;
    QPointer<QWidget> m_canvasHelpButtonView;
};
