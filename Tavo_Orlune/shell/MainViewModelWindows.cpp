// Window and hot-key routing: showing and hiding the panel, the flower, the transcript, the
// store and the canvas for keys, notifications and the end of a recording, and the start-up
// services after sign-in.
#include "shell/MainViewModel.h"
#include "shell/CoordinatorHelpers.h"
#include "shell/CoordinatorStartupServices.h"
#include "Platform/Graphemes.h"
#include "Platform/Log.h"
#include "Platform/Scheduler.h"
#include "voice/AudioManagerService.h"
#include "chat/Notifications.h"
#include "shell/Notifications.h"
#include "voice/Notifications.h"
#include "widgets/Notifications.h"
#include "windows/Notifications.h"

using namespace CoordinatorHelpers;


bool MainViewModel::panelVisible() const
{
    // False when there is no panel manager, so togglePanel then takes the showPanel branch, which
    // records the open event and shows nothing.
    return m_panelManager && m_panelManager->isWindowVisible();
}

bool MainViewModel::flowerWindowVisible() const
{
    return m_flowerManager && m_flowerManager->isWindowVisible();
}

bool MainViewModel::transcriptVisible()
{
    WindowPort *transcript = transcriptManager();
    return transcript && transcript->isWindowVisible();
}

void MainViewModel::togglePanel(const QString &caller)
{
    // The direction comes from the window's actual visibility, not from any flag kept here.
    if (panelVisible())
        hidePanel(caller);
    else
        showPanel(caller);
}

void MainViewModel::showPanel(const QString &caller)
{
    // The open event is recorded even when there is no panel manager to show.
    analytics().trackPanelInteraction(QStringLiteral("open"), sourceMap(caller));
    if (m_panelManager)
        m_panelManager->show();
}

void MainViewModel::hidePanel(const QString &caller)
{
    analytics().trackPanelInteraction(QStringLiteral("close"), sourceMap(caller));
    if (m_panelManager)
        m_panelManager->baseHide();
    // This is posted on every hide, including the automatic ones from recordingEndHiding and
    // handleCanvasWillAppear. Its observer resets microphone mode only while the canvas is not
    // visible. Because addObserver defers the handler, the check runs after handleCanvasWillAppear
    // has finished, including its setCanvasVisible(true).
    post(WindowsNotifications::PanelViewDidDisappear);
}

void MainViewModel::toggleFlower(const QString &caller)
{
    if (flowerWindowVisible())
        hideFlower(caller);
    else
        showFlower(caller);
}

void MainViewModel::showFlower(const QString &caller)
{
    analytics().trackFlowerInteraction(QStringLiteral("open"), sourceMap(caller));
    // This tests the manager's isVisible flag, not isWindowVisible as flowerWindowVisible does, so
    // a window the manager already marks visible is not shown a second time.
    if (m_flowerManager && !m_flowerManager->isVisible())
        m_flowerManager->showFlowerWindow();
}

void MainViewModel::hideFlower(const QString &caller)
{
    analytics().trackFlowerInteraction(QStringLiteral("close"), sourceMap(caller));
    // The close event is recorded before this check, so it is logged even when nothing is hidden.
    if (!m_flowerManager || !m_flowerManager->isVisible())
        return;
    // The flag is cleared first, then any recording on the flower is stopped, and only then is the
    // window hidden.
    m_flowerManager->setIsVisible(false);
    if (m_flowerManager->isRecording())
        m_flowerManager->stopRecording();
    m_flowerManager->baseHide();
}

void MainViewModel::toggleVoiceMode(const QString &caller)
{
    // When the flower is recording, this stops it through a notification and does not hide the
    // window. Otherwise it shows the flower and asks for a start.
    if (m_flowerManager && m_flowerManager->isRecording()) {
        analytics().trackVoiceRecording(QStringLiteral("stop"), std::nullopt, sourceMap(caller));
        post(WindowsNotifications::stopFlowerRecording);
        return;
    }
    analytics().trackVoiceRecording(QStringLiteral("start"), std::nullopt, sourceMap(caller));
    if (m_flowerManager && !m_flowerManager->isVisible())
        m_flowerManager->showFlowerWindow();
    // The start notification is posted 100 ms after the flower window was asked to show, not at
    // once.
    Scheduler::instance().singleShot(100, this, [] { post(WindowsNotifications::startFlowerRecording); });
}

void MainViewModel::transcriptAction(const QString &caller, bool open)
{
    // The event is recorded whether or not a transcript window exists.
    analytics().trackTranscriptionInteraction(open ? QStringLiteral("open") : QStringLiteral("close"), std::nullopt,
                                              sourceMap(caller));
    if (WindowPort *transcript = transcriptManager()) {
        if (open)
            transcript->show();
        else
            transcript->hide();
    }
}

void MainViewModel::toggleTranscript(const QString &caller)
{
    // The input is cleared on every toggle, both when opening and when closing.
    setTranscriptInput(QString());
    transcriptAction(caller, !transcriptVisible());
}

void MainViewModel::showTranscript(const QString &caller)
{
    transcriptAction(caller, true);
}

void MainViewModel::hideTranscript(const QString &caller)
{
    transcriptAction(caller, false);
}

void MainViewModel::storeAction(const QString &caller, bool open)
{
    analytics().trackAppStoreInteraction(open ? QStringLiteral("open") : QStringLiteral("close"), std::nullopt,
                                         sourceMap(caller));
    if (!m_appStoreManager)
        return;
    // createWindow runs before either branch, so a close also goes through it.
    m_appStoreManager->createWindow();
    if (open)
        m_appStoreManager->show();
    else
        m_appStoreManager->baseHide();
}

void MainViewModel::openAppStore(const QString &caller)
{
    storeAction(caller, true);
}

void MainViewModel::toggleCanvas(const QString &caller)
{
    // With no canvas manager this takes the else branch: it records an open event and shows
    // nothing.
    if (m_canvasManager && m_canvasManager->isWindowVisible()) {
        analytics().trackCanvasInteraction(QStringLiteral("close"), sourceMap(caller));
        m_canvasManager->hide();
    } else {
        analytics().trackCanvasInteraction(QStringLiteral("open"), sourceMap(caller));
        if (m_canvasManager)
            m_canvasManager->show();
    }
}

void MainViewModel::resetMicrophoneMode(const QString &caller)
{
    // Unlike the window managers, m_audioService is used with no null check, so it must exist
    // whenever this runs. The transcription is cleared and the chat notification is posted even
    // when nothing was recording.
    if (m_audioService->isRecording()) {
        analytics().trackVoiceRecording(QStringLiteral("stop"), std::nullopt, sourceMap(caller));
        m_audioService->cancelRecording(RecordingSource::unknown);
    }
    m_audioService->clearTranscription();
    post(ChatNotifications::resetMicrophoneMode);
}

void MainViewModel::handleTranscriptionCompleted(const VoiceNotifications::TranscriptionCompletedPayload &completed)
{
    // A payload without a source becomes "unknown", which matches neither the flower branch here
    // nor the first test in recordingEndHiding.
    const QString source = completed.source.value_or(QStringLiteral("unknown"));
    if (source == QLatin1String("FlowerWindow")) {
        QString text = m_audioService->transcription().trimmed();
        if (!text.isEmpty()) {
            // The first grapheme is uppercased as a whole, so a base letter with a combining mark
            // stays together. For example, "  hello " is trimmed to "hello" and becomes "Hello".
            const qsizetype first = Graphemes::firstLength(text);
            text = text.left(first).toUpper() + text.mid(first);
        }
        // The input is set, and the transcript opened, even when the trimmed text is empty.
        setTranscriptInput(text);
        transcriptAction(QStringLiteral("auto"), true);
    }
    // This runs for every source, so a panel or chat recording can still hide the panel.
    recordingEndHiding(source);
}

void MainViewModel::recordingEndHiding(const QString &source)
{
    // Windows are hidden only while the canvas is visible. The flags set below let
    // handleCanvasDidDisappear bring them back.
    if (!m_isCanvasVisible)
        return;
    // The flower branch wins when the source is the flower. The panel branch checks the audio
    // service's current source, not the payload. For example, source "unknown" with current source
    // chat and the panel visible hides the panel.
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

void MainViewModel::flowerRecordingEnded()
{
    // This matches the flower branch of recordingEndHiding, but it also requires that the audio
    // service is no longer recording.
    if (m_isCanvasVisible && flowerWindowVisible() && !m_audioService->isRecording()) {
        hideFlower(QStringLiteral("auto"));
        m_flowerHiddenDueToRecordingCompletion = true;
    }
}

void MainViewModel::handleCanvasWillAppear()
{
    const bool panelWasVisible = panelVisible();
    const bool flowerWasVisible = flowerWindowVisible();
    const RecordingSource source = m_audioService->currentRecordingSource();
    // A window keeps showing while its own recording runs: the panel while the audio service
    // records from the panel or chat, and the flower while its manager records.
    const bool panelStays = m_audioService->isRecording() && (source == RecordingSource::panel || source == RecordingSource::chat);
    const bool flowerStays = m_flowerManager && m_flowerManager->isRecording();
    // The previous visibility is stored even when the window stays. A panel that stayed visible is
    // therefore shown again when the canvas goes.
    m_panelVisibleBeforeCanvas = panelWasVisible;
    if (panelWasVisible && !panelStays)
        hidePanel(QStringLiteral("auto"));
    m_flowerVisibleBeforeCanvas = flowerWasVisible;
    if (flowerWasVisible && !flowerStays)
        hideFlower(QStringLiteral("auto"));
    // Each canvas showing starts with the recording-completion flags cleared.
    m_flowerHiddenDueToRecordingCompletion = false;
    m_panelHiddenDueToRecordingCompletion = false;
    setCanvasVisible(true);
}

void MainViewModel::handleCanvasDidDisappear()
{
    // A window comes back if it was visible before the canvas, or if a finished recording hid it
    // while the canvas was up. For example, a chat recording that ends over the canvas hides the
    // panel, and the panel reopens here.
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
    // All four flags are cleared, so a later canvas showing restores only what it sees for itself.
    m_panelVisibleBeforeCanvas = false;
    m_flowerVisibleBeforeCanvas = false;
    m_panelHiddenDueToRecordingCompletion = false;
    m_flowerHiddenDueToRecordingCompletion = false;
    setCanvasVisible(false);
}

void MainViewModel::addObserver(const QString &name, std::function<void(MainViewModel *, const Notification &)> action)
{
    // The handler copies the notification and runs it on a later main-queue turn. The QPointer
    // skips it if the view model was destroyed by then. Tokens go into m_notificationObservers for
    // removal.
    QPointer<MainViewModel> self(this);
    m_notificationObservers.append(NotificationCenter::defaultCenter().addObserver(
        name, this, [self, action](const Notification &n) {
            // The work runs after the posting code has returned.
            MainQueue::post(self, [self, action, n] {
                if (self)
                    action(self, n);
            });
        }));
}

void MainViewModel::setupNotificationObservers()
{
    // Earlier registrations are removed first, so calling this twice does not make each
    // notification run its handler twice.
    for (NotificationCenter::Token token : std::as_const(m_notificationObservers))
        NotificationCenter::defaultCenter().removeObserver(token);
    m_notificationObservers.clear();

    // These caller names are passed to sourceMap for the analytics events.
    const QString kb = QStringLiteral("kb");
    const QString autoCaller = QStringLiteral("auto");
    const QString panel = QStringLiteral("panel");
    const QString flower = QStringLiteral("flower");
    addObserver(WidgetsNotifications::FlowerKeyDoubleTap, [kb](MainViewModel *m, const Notification &) { m->toggleVoiceMode(kb); });
    addObserver(ShellNotifications::PanelKeyDoubleTap, [kb](MainViewModel *m, const Notification &) { m->togglePanel(kb); });
    addObserver(ShellNotifications::TranscriptKeyDoubleTap, [kb](MainViewModel *m, const Notification &) { m->toggleTranscript(kb); });
    addObserver(WindowsNotifications::togglePanelVisibilityForCanvas,
                [autoCaller](MainViewModel *m, const Notification &) { m->togglePanel(autoCaller); });
    addObserver(WindowsNotifications::togglePanelVisibility, [panel](MainViewModel *m, const Notification &) { m->togglePanel(panel); });
    addObserver(VoiceNotifications::TranscriptionCompleted,
                [](MainViewModel *m, const Notification &n) {
                    // A payload that fails to decode is dropped without any action.
                    if (const auto completed = NotificationCenter::decode<VoiceNotifications::TranscriptionCompletedPayload>(n))
                        m->handleTranscriptionCompleted(*completed);
                });
    // This repeats what showPanel does, with the caller "auto".
    addObserver(ShellNotifications::showFloatingPanel, [autoCaller](MainViewModel *m, const Notification &) {
        analytics().trackPanelInteraction(QStringLiteral("open"), sourceMap(autoCaller));
        if (m->m_panelManager)
            m->m_panelManager->show();
    });
    addObserver(WindowsNotifications::toggleTranscriptWindowFromFlower,
                [flower](MainViewModel *m, const Notification &) { m->toggleTranscript(flower); });
    addObserver(WindowsNotifications::toggleTranscriptWindow, [panel](MainViewModel *m, const Notification &) { m->toggleTranscript(panel); });
    addObserver(WindowsNotifications::toggleCanvasWindow, [panel](MainViewModel *m, const Notification &) { m->toggleCanvas(panel); });
    // This only opens the canvas and never toggles it. It differs from showCanvasWindow only in
    // the caller it records.
    addObserver(WindowsNotifications::showCanvasWindowFromPanel, [panel](MainViewModel *m, const Notification &) {
        analytics().trackCanvasInteraction(QStringLiteral("open"), sourceMap(panel));
        if (m->m_canvasManager)
            m->m_canvasManager->show();
    });
    addObserver(WindowsNotifications::showCanvasWindow, [flower](MainViewModel *m, const Notification &) {
        analytics().trackCanvasInteraction(QStringLiteral("open"), sourceMap(flower));
        if (m->m_canvasManager)
            m->m_canvasManager->show();
    });
    addObserver(WindowsNotifications::PanelViewDidDisappear, [kb](MainViewModel *m, const Notification &) {
        // This skips the reset while the canvas is visible, so a recording that stayed through an
        // automatic panel hide is not cancelled.
        if (!m->m_isCanvasVisible)
            m->resetMicrophoneMode(kb);
    });
    addObserver(WindowsNotifications::FlowerRecordingDidEnd, [](MainViewModel *m, const Notification &) { m->flowerRecordingEnded(); });
    addObserver(WindowsNotifications::EnhancedCanvasViewWillAppear, [](MainViewModel *m, const Notification &) { m->handleCanvasWillAppear(); });
    addObserver(WindowsNotifications::EnhancedCanvasViewDidDisappear,
                [](MainViewModel *m, const Notification &) { m->handleCanvasDidDisappear(); });
}

void MainViewModel::teardownWindows()
{
    // Observers are removed before any manager is cleaned up. The panel releases its content
    // before its own cleanup.
    for (NotificationCenter::Token token : std::as_const(m_notificationObservers))
        NotificationCenter::defaultCenter().removeObserver(token);
    m_notificationObservers.clear();
    if (m_panelManager) {
        m_panelManager->releaseContent();
        m_panelManager->cleanup();
    }
    if (m_flowerManager)
        m_flowerManager->cleanup();
    if (WindowPort *transcript = transcriptManager())
        transcript->cleanup();
    if (m_appStoreManager)
        m_appStoreManager->cleanup();
    if (m_canvasManager)
        m_canvasManager->cleanup();
}

void MainViewModel::initializeServices(std::function<void(const QString &)> done)
{
    // Without startup services this counts as success: initializing ends and done receives an
    // empty error string.
    if (!m_startup) {
        setInitializing(false);
        if (done)
            done({});
        return;
    }
    QPointer<MainViewModel> self(this);
    m_startup->addPerplexityServerIfNeeded(this, [self, done](const QString &error) {
        if (!self)
            return;
        // A failure to add the server is only logged, and tool repository setup still runs.
        if (!error.isEmpty())
            Log::line(QStringLiteral("Failed to add default Perplexity server: ") + error);
        self->m_startup->initializeToolRepository(self, [self, done](const QString &error) {
            if (!self)
                return;
            // Initializing ends only on success. On failure it stays set, and done receives the
            // error. If the view model is destroyed midway, done is never called.
            if (error.isEmpty())
                self->setInitializing(false);
            if (done)
                done(error);
        });
    });
}
