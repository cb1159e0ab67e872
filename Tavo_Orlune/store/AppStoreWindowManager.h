#pragma once
#include "widgets/BaseWindowManager.h"

#include <QPointer>
#include <QRect>
#include <QSize>
#include <memory>

#include "integrations/StoreServices.h"

class AppStoreView;
class AppStoreViewModel;
class ModelContainer;
class PipedreamConnectService;
class SwiftDataService;

// The integration store as a window of its own. The window is built on the first request
// (createWindow), shows a loading placeholder on the next turn and the store content on the
// turn after: an AppStoreView over a fresh AppStoreViewModel and model context of its own, so
// every built window loads the catalog anew. show() fades it in and, 0.2 s later, fits it to
// the screen's available area inset by 20 (also when the user moved or resized it). Closing the
// window only hides it: the content, its view model and its tab and search state stay until
// cleanup(), which drops the window with everything in it.
//
// The placeholder and content steps act only while the window still is the one they were
// started for: a window cleaned up before they run (as at sign-out, which builds the window and
// drops it in one step) gets no view model and starts no catalog download.
//
// Main thread only.
class AppStoreWindowManager : public BaseWindowManager {
    Q_OBJECT
public:
    static constexpr int screenInset = 20;
    static constexpr int fitDelayMs = 200;
    static constexpr int fitAnimationMs = 200;
    static constexpr QSize minimumWindowSize{800, 500};
    static inline const QString loadingText = QStringLiteral("Loading App Store...");

    // services (not owned; see StoreServices) and databaseService: handed to every store this
    // manager builds (the data service owned here); without a data service each view model
    // makes its own over its model context's container.
    AppStoreWindowManager(ModelContainer *modelContainer, const StoreServices &services,
                          std::unique_ptr<SwiftDataService> databaseService = nullptr, QObject *parent = nullptr);
    ~AppStoreWindowManager() override;

    // Builds the window when there is none; changes nothing when there is one.
    void createWindow();
    void show() override;
    // The window is placed by the fit that follows every show, not here.
    void positionWindow() override {}
    // Also reports the close of the window it drops, as every close does.
    void cleanup() override;
    // Moves the window, animated, to the screen's available area inset by 20 on every side.
    void fitWindowToScreen();
    // The window is being closed (its close button, or cleanup): reports it, keeps everything.
    void windowWillClose();

    // The window's frame for a screen's available area.
    static QRect fittedFrame(const QRect &available) { return available.adjusted(screenInset, screenInset, -screenInset, -screenInset); }

    // The content installed now: the placeholder, the store view, or none.
    QWidget *placeholder() const;
    AppStoreView *storeView() const;
    AppStoreViewModel *viewModel() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void installPlaceholder(QWidget *panel);
    void loadContent(QWidget *panel);
    void setContent(QWidget *panel, QWidget *content);
    void stopFitAnimation();

    ModelContainer *m_modelContainer;
    StoreServices m_services;
    std::unique_ptr<SwiftDataService> m_databaseService;
    QPointer<QWidget> m_content;
    quint64 m_fitTicker = 0;
    quint64 m_fitGeneration = 0;
};
