// Window and hot-key routing: showing and hiding the panel, the flower, the transcript, the
// store and the canvas for keys, notifications and the end of a recording.
#include "shell/WindowRouter.h"
#include "shell/CoordinatorHelpers.h"
#include "Platform/Graphemes.h"
#include "Platform/Scheduler.h"
#include "voice/AudioManagerService.h"
#include "chat/Notifications.h"
#include "shell/Notifications.h"
#include "voice/Notifications.h"
#include "widgets/Notifications.h"
#include "windows/Notifications.h"

using namespace CoordinatorHelpers;

// Takes ownership of each window manager by moving it out of the bundle; any of them may be null,
// and the methods below test a manager before calling it. The transcript manager is not made here,
// only its factory is kept.
WindowRouter::WindowRouter(Windows windows, AudioManagerService *audioService,
                           std::function<void(const QString &)> setTranscriptText, QObject *parent)
    : QObject(parent)
    , m_appStoreManager(std::move(windows.store))
    , m_flowerManager(std::move(windows.flower))
    , m_panelManager(std::move(windows.panel))
    , m_canvasManager(std::move(windows.canvas))
    , m_makeTranscript(std::move(windows.makeTranscript))
    , m_audioService(audioService)
    , m_setTranscriptText(std::move(setTranscriptText))
{
    // The audio service is used without a null test in resetMicrophoneMode, recordingEndHiding and
    // the canvas handlers.
    Q_ASSERT(m_audioService);
}

WindowRouter::~WindowRouter()
{
    // Unregisters every observer token so no new callback reaches the router; callbacks already
    // queued are held off by the QPointer captured in addObserver.
    removeObservers();
}

WindowPort *WindowRouter::transcriptManager()
{
    // The flag is set before the factory runs, so a factory that returns null is not called again
    // and the transcript stays absent. With no factory, the result is null.
    if (!m_transcriptManagerMade && m_makeTranscript) {
        m_transcriptManagerMade = true;
        m_transcriptManager = m_makeTranscript();
    }
    return m_transcriptManager.get();
}

// Reads m_transcriptManager directly instead of calling transcriptManager(), so listing never
// creates it. Null managers are skipped; the order is canvas, panel, flower, store, transcript.
QList<WindowPort *> WindowRouter::windowManagers() const
{
    QList<WindowPort *> managers;
    for (WindowPort *manager : std::initializer_list<WindowPort *>{m_canvasManager.get(), m_panelManager.get(), m_flowerManager.get(),
                                                                  m_appStoreManager.get(), m_transcriptManager.get()})
        if (manager)
            managers << manager;
    return managers;
}

void WindowRouter::setCanvasVisible(bool visible)
{
    // Emits only on a real change, so a repeated will-appear, or forgetCanvas after did-disappear,
    // sends no second signal.
    if (m_isCanvasVisible == visible)
        return;
    m_isCanvasVisible = visible;
    Q_EMIT isCanvasVisibleChanged(visible);
}

bool WindowRouter::panelVisible() const
{
    return m_panelManager && m_panelManager->isWindowVisible();
}

bool WindowRouter::flowerWindowVisible() const
{
    return m_flowerManager && m_flowerManager->isWindowVisible();
}

bool WindowRouter::transcriptVisible()
{
    // Asking whether the transcript is visible can create its manager, which is why this is not
    // const.
    WindowPort *transcript = transcriptManager();
    return transcript && transcript->isWindowVisible();
}

void WindowRouter::togglePanel(const QString &caller)
{
    if (panelVisible())
        hidePanel(caller);
    else
        showPanel(caller);
}

void WindowRouter::showPanel(const QString &caller)
{
    // The usage event is recorded even when there is no panel manager.
    analytics().trackPanelInteraction(QStringLiteral("open"), sourceMap(caller));
    if (m_panelManager)
        m_panelManager->show();
}

void WindowRouter::hidePanel(const QString &caller)
{
    analytics().trackPanelInteraction(QStringLiteral("close"), sourceMap(caller));
    if (m_panelManager)
        m_panelManager->baseHide();
    // Posted on every hide through here. Its observer resets microphone mode while no canvas is
    // visible, which can cancel a running recording.
    post(WindowsNotifications::PanelViewDidDisappear);
}

void WindowRouter::toggleFlower(const QString &caller)
{
    if (flowerWindowVisible())
        hideFlower(caller);
    else
        showFlower(caller);
}

void WindowRouter::showFlower(const QString &caller)
{
    analytics().trackFlowerInteraction(QStringLiteral("open"), sourceMap(caller));
    // Shown only when the flower reports itself not visible, so a second open does nothing more.
    if (m_flowerManager && !m_flowerManager->isVisible())
        m_flowerManager->showFlowerWindow();
}

void WindowRouter::hideFlower(const QString &caller)
{
    analytics().trackFlowerInteraction(QStringLiteral("close"), sourceMap(caller));
    // The close event is tracked first; with no flower, or one already hidden, nothing else
    // happens.
    if (!m_flowerManager || !m_flowerManager->isVisible())
        return;
    // The flag is cleared and any recording stopped before the window goes.
    m_flowerManager->setIsVisible(false);
    if (m_flowerManager->isRecording())
        m_flowerManager->stopRecording();
    m_flowerManager->baseHide();
}

void WindowRouter::toggleVoiceMode(const QString &caller)
{
    // While the flower records, the toggle only posts a stop request and leaves the window up.
    if (m_flowerManager && m_flowerManager->isRecording()) {
        analytics().trackVoiceRecording(QStringLiteral("stop"), std::nullopt, sourceMap(caller));
        post(WindowsNotifications::stopFlowerRecording);
        return;
    }
    analytics().trackVoiceRecording(QStringLiteral("start"), std::nullopt, sourceMap(caller));
    if (m_flowerManager && !m_flowerManager->isVisible())
        m_flowerManager->showFlowerWindow();
    // The start request is posted 100 ms after the flower is shown, not at once, with the router
    // as the timer's context.
    Scheduler::instance().singleShot(100, this, [] { post(WindowsNotifications::startFlowerRecording); });
}

void WindowRouter::transcriptAction(const QString &caller, bool open)
{
    analytics().trackTranscriptionInteraction(open ? QStringLiteral("open") : QStringLiteral("close"), std::nullopt,
                                              sourceMap(caller));
    if (WindowPort *transcript = transcriptManager()) {
        if (open)
            transcript->show();
        else
            transcript->hide();
    }
}

void WindowRouter::toggleTranscript(const QString &caller)
{
    // The text is cleared on both opening and closing, so a transcript opened by key starts empty.
    m_setTranscriptText(QString());
    transcriptAction(caller, !transcriptVisible());
}

void WindowRouter::showTranscript(const QString &caller)
{
    transcriptAction(caller, true);
}

void WindowRouter::hideTranscript(const QString &caller)
{
    transcriptAction(caller, false);
}

void WindowRouter::storeAction(const QString &caller, bool open)
{
    analytics().trackAppStoreInteraction(open ? QStringLiteral("open") : QStringLiteral("close"), std::nullopt,
                                         sourceMap(caller));
    if (!m_appStoreManager)
        return;
    // The store window is created before either show or baseHide.
    m_appStoreManager->createWindow();
    if (open)
        m_appStoreManager->show();
    else
        m_appStoreManager->baseHide();
}

void WindowRouter::openAppStore(const QString &caller)
{
    storeAction(caller, true);
}

void WindowRouter::toggleCanvas(const QString &caller)
{
    if (m_canvasManager && m_canvasManager->isWindowVisible()) {
        analytics().trackCanvasInteraction(QStringLiteral("close"), sourceMap(caller));
        m_canvasManager->hide();
    } else {
        analytics().trackCanvasInteraction(QStringLiteral("open"), sourceMap(caller));
        // The open event is recorded even when there is no canvas manager.
        if (m_canvasManager)
            m_canvasManager->show();
    }
}

void WindowRouter::resetMicrophoneMode(const QString &caller)
{
    // Only a running recording is stopped and tracked; the transcription is cleared, and the reset
    // posted, in every case.
    if (m_audioService->isRecording()) {
        analytics().trackVoiceRecording(QStringLiteral("stop"), std::nullopt, sourceMap(caller));
        m_audioService->cancelRecording(RecordingSource::unknown);
    }
    m_audioService->clearTranscription();
    post(ChatNotifications::resetMicrophoneMode);
}

void WindowRouter::handleTranscriptionCompleted(const VoiceNotifications::TranscriptionCompletedPayload &completed)
{
    // A payload without a source counts as "unknown", which matches neither the flower branch here
    // nor the one in recordingEndHiding.
    const QString source = completed.source.value_or(QStringLiteral("unknown"));
    if (source == QLatin1String("FlowerWindow")) {
        QString text = m_audioService->transcription().trimmed();
        if (!text.isEmpty()) {
            // Uppercases the first grapheme, not the first code unit, so a letter with a combining
            // mark changes as a whole. Example: "  hello world " becomes "Hello world".
            const qsizetype first = Graphemes::firstLength(text);
            text = text.left(first).toUpper() + text.mid(first);
        }
        m_setTranscriptText(text);
        transcriptAction(QStringLiteral("auto"), true);
    }
    // Runs for every source, not only the flower.
    recordingEndHiding(source);
}

void WindowRouter::recordingEndHiding(const QString &source)
{
    // A window is hidden after a recording only while the canvas is up; the flags make
    // handleCanvasDidDisappear show it again.
    if (!m_isCanvasVisible)
        return;
    // If the source is the flower but the flower is hidden, the panel branch is tried. That branch
    // looks at the audio service's current recording source, not at the payload's source.
    if (source == QLatin1String("FlowerWindow") && flowerWindowVisible()) {
        hideFlower(QStringLiteral("auto"));
        m_flowerHiddenDueToRecordingCompletion = true;
    } else if ((m_audioService->currentRecordingSource() == RecordingSource::panel
                || m_audioService->currentRecordingSource() == RecordingSource::chat)
               && panelVisible()) {
        hidePanel(QStringLiteral("auto"));
        m_panelHiddenDueToRecordingCompletion = true;
    }
}

void WindowRouter::flowerRecordingEnded()
{
    // Unlike recordingEndHiding, this also needs the audio service to have stopped recording.
    if (m_isCanvasVisible && flowerWindowVisible() && !m_audioService->isRecording()) {
        hideFlower(QStringLiteral("auto"));
        m_flowerHiddenDueToRecordingCompletion = true;
    }
}

void WindowRouter::handleCanvasWillAppear()
{
    // Visibility is read before anything is hidden, so it records what was open when the canvas
    // came.
    const bool panelWasVisible = panelVisible();
    const bool flowerWasVisible = flowerWindowVisible();
    const RecordingSource source = m_audioService->currentRecordingSource();
    // A window whose recording is running stays over the canvas: the panel while the service
    // records from the panel or chat, the flower while the flower records.
    const bool panelStays = m_audioService->isRecording() && (source == RecordingSource::panel || source == RecordingSource::chat);
    const bool flowerStays = m_flowerManager && m_flowerManager->isRecording();
    // Windows that stayed open are remembered as visible too, so did-disappear calls show on them
    // again.
    m_panelVisibleBeforeCanvas = panelWasVisible;
    if (panelWasVisible && !panelStays)
        hidePanel(QStringLiteral("auto"));
    m_flowerVisibleBeforeCanvas = flowerWasVisible;
    if (flowerWasVisible && !flowerStays)
        hideFlower(QStringLiteral("auto"));
    // Hides left over from an earlier canvas session are forgotten.
    m_flowerHiddenDueToRecordingCompletion = false;
    m_panelHiddenDueToRecordingCompletion = false;
    setCanvasVisible(true);
}

void WindowRouter::handleCanvasDidDisappear()
{
    // The panel comes back if it was open before the canvas or was hidden by a recording end
    // during it; show is called directly, with its own usage event.
    if (m_panelVisibleBeforeCanvas || m_panelHiddenDueToRecordingCompletion) {
        analytics().trackPanelInteraction(QStringLiteral("open"), sourceMap(QStringLiteral("auto")));
        if (m_panelManager)
            m_panelManager->show();
    }
    if (m_flowerVisibleBeforeCanvas || m_flowerHiddenDueToRecordingCompletion) {
        analytics().trackFlowerInteraction(QStringLiteral("open"), sourceMap(QStringLiteral("auto")));
        if (m_flowerManager && !m_flowerManager->isVisible())
            m_flowerManager->showFlowerWindow();
    }
    // Every flag is cleared so the next canvas session starts fresh.
    m_panelVisibleBeforeCanvas = false;
    m_flowerVisibleBeforeCanvas = false;
    m_panelHiddenDueToRecordingCompletion = false;
    m_flowerHiddenDueToRecordingCompletion = false;
    setCanvasVisible(false);
}

void WindowRouter::closeAllWindows(const QString &caller)
{
    // hidePanel runs even when the panel is already hidden, so PanelViewDidDisappear is still
    // posted.
    hidePanel(caller);
    hideFlower(caller);
    analytics().trackCanvasInteraction(QStringLiteral("close"), sourceMap(caller));
    if (m_canvasManager)
        m_canvasManager->hide();
    storeAction(caller, false);
    transcriptAction(caller, false);
}

void WindowRouter::addObserver(const QString &name, std::function<void(WindowRouter *, const Notification &)> action, Run run)
{
    // The QPointer lets both immediate and queued actions skip a router that has been deleted.
    QPointer<WindowRouter> self(this);
    m_notificationObservers.append(NotificationCenter::defaultCenter().addObserver(
        name, this, [self, action, run](const Notification &n) {
            // Now runs inside the posting call, before the poster continues.
            if (run == Run::Now) {
                if (self)
                    action(self, n);
                return;
            }
            // Later copies the notification into a task on the main queue and runs it on a later
            // turn.
            MainQueue::post(self, [self, action, n] {
                if (self)
                    action(self, n);
            });
        }));
}

void WindowRouter::removeObservers()
{
    // Unregisters from a const view of the list, then empties it, so setup can run again without
    // doubling observers.
    for (NotificationCenter::Token token : std::as_const(m_notificationObservers))
        NotificationCenter::defaultCenter().removeObserver(token);
    m_notificationObservers.clear();
}

void WindowRouter::setupNotificationObservers()
{
    // Clears earlier registrations first, so setup can be called more than once.
    removeObservers();

    // These caller strings become the source of each usage event.
    const QString kb = QStringLiteral("kb");
    const QString autoCaller = QStringLiteral("auto");
    const QString panel = QStringLiteral("panel");
    const QString flower = QStringLiteral("flower");
    addObserver(WidgetsNotifications::FlowerKeyDoubleTap, [kb](WindowRouter *m, const Notification &) { m->toggleVoiceMode(kb); });
    addObserver(ShellNotifications::PanelKeyDoubleTap, [kb](WindowRouter *m, const Notification &) { m->togglePanel(kb); });
    // The panel is typed into at once: opened on a later turn, it missed the keys typed right after
    // the taps, which were waiting in the queue already and reached the window that had the keyboard.
    addObserver(ShellNotifications::TranscriptKeyDoubleTap, [kb](WindowRouter *m, const Notification &) { m->toggleTranscript(kb); },
                Run::Now);
    addObserver(WindowsNotifications::togglePanelVisibilityForCanvas,
                [autoCaller](WindowRouter *m, const Notification &) { m->togglePanel(autoCaller); });
    addObserver(WindowsNotifications::togglePanelVisibility, [panel](WindowRouter *m, const Notification &) { m->togglePanel(panel); });
    addObserver(VoiceNotifications::TranscriptionCompleted,
                [](WindowRouter *m, const Notification &n) {
                    // A payload that fails to decode is ignored.
                    if (const auto completed = NotificationCenter::decode<VoiceNotifications::TranscriptionCompletedPayload>(n))
                        m->handleTranscriptionCompleted(*completed);
                });
    // Shows the panel without going through showPanel, recording the open event here.
    addObserver(ShellNotifications::showFloatingPanel, [autoCaller](WindowRouter *m, const Notification &) {
        analytics().trackPanelInteraction(QStringLiteral("open"), sourceMap(autoCaller));
        if (m->m_panelManager)
            m->m_panelManager->show();
    });
    addObserver(WindowsNotifications::toggleTranscriptWindowFromFlower,
                [flower](WindowRouter *m, const Notification &) { m->toggleTranscript(flower); });
    addObserver(WindowsNotifications::toggleTranscriptWindow, [panel](WindowRouter *m, const Notification &) { m->toggleTranscript(panel); });
    addObserver(WindowsNotifications::toggleCanvasWindow, [panel](WindowRouter *m, const Notification &) { m->toggleCanvas(panel); });
    // The same action as the next observer, told apart only by the source recorded.
    addObserver(WindowsNotifications::showCanvasWindowFromPanel, [panel](WindowRouter *m, const Notification &) {
        analytics().trackCanvasInteraction(QStringLiteral("open"), sourceMap(panel));
        if (m->m_canvasManager)
            m->m_canvasManager->show();
    });
    addObserver(WindowsNotifications::showCanvasWindow, [flower](WindowRouter *m, const Notification &) {
        analytics().trackCanvasInteraction(QStringLiteral("open"), sourceMap(flower));
        if (m->m_canvasManager)
            m->m_canvasManager->show();
    });
    // This runs on a later turn, so a hide from handleCanvasWillAppear is seen after
    // setCanvasVisible(true) and does not reset the microphone.
    addObserver(WindowsNotifications::PanelViewDidDisappear, [kb](WindowRouter *m, const Notification &) {
        if (!m->m_isCanvasVisible)
            m->resetMicrophoneMode(kb);
    });
    addObserver(WindowsNotifications::FlowerRecordingDidEnd, [](WindowRouter *m, const Notification &) { m->flowerRecordingEnded(); });
    // The will-appear and did-disappear pair brackets the canvas session that the before-canvas
    // flags describe.
    addObserver(WindowsNotifications::EnhancedCanvasViewWillAppear, [](WindowRouter *m, const Notification &) { m->handleCanvasWillAppear(); });
    addObserver(WindowsNotifications::EnhancedCanvasViewDidDisappear,
                [](WindowRouter *m, const Notification &) { m->handleCanvasDidDisappear(); });
}

void WindowRouter::teardownWindows()
{
    // Observers go first, so no notification moves a window during cleanup.
    removeObservers();
    if (m_panelManager) {
        // The panel's content is released before its cleanup.
        m_panelManager->releaseContent();
        m_panelManager->cleanup();
    }
    if (m_flowerManager)
        m_flowerManager->cleanup();
    // Goes through transcriptManager(), which makes the transcript manager if it was never made,
    // and then cleans it up.
    if (WindowPort *transcript = transcriptManager())
        transcript->cleanup();
    if (m_appStoreManager)
        m_appStoreManager->cleanup();
    if (m_canvasManager)
        m_canvasManager->cleanup();
}
