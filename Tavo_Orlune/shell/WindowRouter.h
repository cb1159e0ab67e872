#pragma once
#include "shell/CoordinatorWindows.h"
#include "Platform/NotificationCenter.h"
#include "voice/Notifications.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class AudioManagerService;

// Window and hot-key routing: shows and hides the panel, the flower, the transcript, the store
// and the canvas for keys, notifications and the end of a recording, and remembers which of
// them the canvas covered. Owns the window managers it drives; a surface the build has none
// for is left alone. Main thread only.
class WindowRouter : public QObject {
    Q_OBJECT
public:
    struct Windows {
        std::unique_ptr<StoreWindowPort> store;
        std::unique_ptr<FlowerWindowPort> flower;
        std::unique_ptr<PanelWindowPort> panel;
        std::unique_ptr<CanvasWindowPort> canvas;
        // The transcript panel's manager, made on first use; none: no transcript panel.
        std::function<std::unique_ptr<WindowPort>()> makeTranscript;
    };

    // audioService: the shared recorder (required). setTranscriptText: where a finished flower
    // recording's text, or a cleared one, goes.
    WindowRouter(Windows windows, AudioManagerService *audioService,
                 std::function<void(const QString &)> setTranscriptText, QObject *parent = nullptr);
    ~WindowRouter() override;

    PanelWindowPort *panelManager() const { return m_panelManager.get(); }
    FlowerWindowPort *flowerManager() const { return m_flowerManager.get(); }
    CanvasWindowPort *canvasManager() const { return m_canvasManager.get(); }
    StoreWindowPort *appStoreManager() const { return m_appStoreManager.get(); }
    // Made on first use.
    WindowPort *transcriptManager();
    // Every window manager there is, the canvas's first; the transcript panel's once it was made.
    QList<WindowPort *> windowManagers() const;
    const QList<NotificationCenter::Token> &notificationObservers() const { return m_notificationObservers; }

    // Between the canvas's will-appear and did-disappear.
    bool isCanvasVisible() const { return m_isCanvasVisible; }

    // caller is the "source" of each usage event.
    void togglePanel(const QString &caller);
    void showPanel(const QString &caller);
    void hidePanel(const QString &caller);
    void toggleFlower(const QString &caller);
    void showFlower(const QString &caller);
    void hideFlower(const QString &caller);
    void toggleVoiceMode(const QString &caller);
    void toggleTranscript(const QString &caller);
    void showTranscript(const QString &caller);
    void hideTranscript(const QString &caller);
    void openAppStore(const QString &caller);
    void toggleCanvas(const QString &caller);
    void resetMicrophoneMode(const QString &caller);
    void handleTranscriptionCompleted(const VoiceNotifications::TranscriptionCompletedPayload &completed);
    void handleCanvasWillAppear();
    void handleCanvasDidDisappear();
    // Sign-out: the panel, the flower, the canvas, the store and the transcript close, in that order.
    void closeAllWindows(const QString &caller);
    // Sign-out: the canvas counts as gone.
    void forgetCanvas() { setCanvasVisible(false); }
    void setupNotificationObservers();
    void teardownWindows();

Q_SIGNALS:
    void isCanvasVisibleChanged(bool visible);

private:
    void transcriptAction(const QString &caller, bool open);
    void storeAction(const QString &caller, bool open);
    void recordingEndHiding(const QString &source);
    void flowerRecordingEnded();
    bool panelVisible() const;
    bool flowerWindowVisible() const;
    bool transcriptVisible();
    void setCanvasVisible(bool visible);
    void removeObservers();
    // Later: the action runs on a later main-queue turn, after the posting code has returned.
    // Now: it runs as the notification is posted.
    enum class Run { Later, Now };
    void addObserver(const QString &name, std::function<void(WindowRouter *, const Notification &)> action, Run run = Run::Later);

    // In the order the coordinator made them.
    std::unique_ptr<StoreWindowPort> m_appStoreManager;
    std::unique_ptr<FlowerWindowPort> m_flowerManager;
    std::unique_ptr<PanelWindowPort> m_panelManager;
    std::unique_ptr<CanvasWindowPort> m_canvasManager;
    std::unique_ptr<WindowPort> m_transcriptManager;
    std::function<std::unique_ptr<WindowPort>()> m_makeTranscript;
    bool m_transcriptManagerMade = false;

    AudioManagerService *m_audioService;
    std::function<void(const QString &)> m_setTranscriptText;
    QList<NotificationCenter::Token> m_notificationObservers;
    bool m_isCanvasVisible = false;
    bool m_panelVisibleBeforeCanvas = false;
    bool m_flowerVisibleBeforeCanvas = false;
    bool m_flowerHiddenDueToRecordingCompletion = false;
    bool m_panelHiddenDueToRecordingCompletion = false;
};
