/*
 * Runs the chat input's voice mode. Entering turns the mode on at once and starts the chat
 * recording after a delay; stopping asks the audio service for the transcription, puts it in the
 * message field and then leaves. m_opening is a generation counter bumped on every entry and exit,
 * so a delayed start left over from an earlier entry is dropped. m_finishing marks a stop in
 * progress and blocks a second stop and the failure handler. Every exit goes through
 * setMicrophoneMode, which emits microphoneModeChanged only on a real change.
 */
#include "chat/ChatMicrophoneMode.h"
#include "chat/ChatViewModel.h"
#include "model/ChatMessageData.h"
#include "model/TaskData.h"
#include "Platform/Log.h"
#include "Platform/NotificationCenter.h"
#include "Platform/Scheduler.h"
#include "analytics/AnalyticsService.h"
#include "chat/ChatCoordinator.h"
#include "voice/AudioManagerService.h"
#include "voice/RecordingSource.h"
#include "chat/Notifications.h"

ChatMicrophoneMode::ChatMicrophoneMode(ChatViewModel *viewModel, ChatCoordinator *mainViewModel, const QString &caller, QObject *parent)
    : QObject(parent)
    , m_viewModel(viewModel)
    , m_mainViewModel(mainViewModel)
    , m_caller(caller)
{
    // A broadcast reset drops the mode without animation and without cancelling the recording; the
    // destructor removes this observer.
    NotificationCenter::defaultCenter().addObserver(ChatNotifications::resetMicrophoneMode, this,
                                                    [this](const Notification &) { reset(); });
    if (mainViewModel && mainViewModel->audioService()) {
        connect(mainViewModel->audioService(), &AudioManagerService::recordingFailed, this,
                [this](RecordingSource source, const QString &message) {
                    // This mode asked for the recording: it leaves, and the panel says why.
                    if (source != RecordingSource::chat || !m_isMicrophoneMode || m_finishing)
                        return;
                    // Bumping the counter voids a delayed start that enter may still have pending.
                    ++m_opening;
                    setMicrophoneMode(false, true);
                    Q_EMIT recordingFailed(message);
                });
    }
}

ChatMicrophoneMode::~ChatMicrophoneMode()
{
    NotificationCenter::defaultCenter().removeObservers(this);
}

void ChatMicrophoneMode::enter()
{
    if (m_isMicrophoneMode)
        return;
    // Example: entering with m_opening at 4 makes it 5; a cancel before the delay makes it 6, so
    // the pending lambda compares 6 with 5 and leaves the microphone off.
    const quint64 opening = ++m_opening;
    m_finishing = false;
    setMicrophoneMode(true, true);
    QPointer<ChatMicrophoneMode> self(this);
    Scheduler::instance().singleShot(recordingStartDelayMs, this, [self, opening] {
        // Left (or finished) in the meantime: the microphone stays off.
        if (self && self->m_isMicrophoneMode && self->m_opening == opening && !self->m_finishing)
            self->startRecording();
    });
    requestFocusAfter(enterFocusDelayMs);
}

void ChatMicrophoneMode::startRecording()
{
    trackVoiceRecording(QStringLiteral("start"));
    if (m_mainViewModel)
        m_mainViewModel->audioService()->startRecording(RecordingSource::chat);
}

void ChatMicrophoneMode::stopRecordingAndTranscribe()
{
    if (!m_isMicrophoneMode || m_finishing)
        return;
    // Set before stopping, so a second call and a recording failure arriving meanwhile are both
    // ignored until applyTranscription clears it.
    m_finishing = true;
    trackVoiceRecording(QStringLiteral("stop"));
    if (!m_mainViewModel)
        return;
    QPointer<ChatCoordinator> coordinator = m_mainViewModel;
    QPointer<ChatMicrophoneMode> self(this);
    // Both objects are held by QPointer because either may be gone when the audio service calls
    // back; the text is posted to the main queue before it touches this mode.
    coordinator->audioService()->stopRecording(
        [coordinator, self] {
            if (!coordinator)
                return;
            const QString text = coordinator->audioService()->transcription().trimmed();
            MainQueue::post(self, [self, text] {
                if (self)
                    self->applyTranscription(text);
            });
        },
        stopSourceName);
}

void ChatMicrophoneMode::applyTranscription(const QString &text)
{
    // An empty transcription leaves the message text as it was.
    if (!text.isEmpty() && m_viewModel)
        m_viewModel->setMessageText(text);
    m_finishing = false;
    ++m_opening;
    setMicrophoneMode(false, true);
    requestFocusAfter(leaveFocusDelayMs);
}

// Unlike cancel, this acts even when the mode is already off, animates the exit and asks for focus
// afterwards.
void ChatMicrophoneMode::close()
{
    trackVoiceRecording(QStringLiteral("stop"));
    if (m_mainViewModel)
        m_mainViewModel->audioService()->cancelRecording(RecordingSource::chat);
    ++m_opening;
    setMicrophoneMode(false, true);
    requestFocusAfter(leaveFocusDelayMs);
}

// Leaves without animation and without a focus request; does nothing when the mode is off.
void ChatMicrophoneMode::cancel()
{
    if (!m_isMicrophoneMode)
        return;
    trackVoiceRecording(QStringLiteral("stop"));
    if (m_mainViewModel)
        m_mainViewModel->audioService()->cancelRecording(RecordingSource::chat);
    ++m_opening;
    setMicrophoneMode(false, false);
}

// Drops the mode without cancelling the recording and without an analytics event.
void ChatMicrophoneMode::reset()
{
    if (!m_isMicrophoneMode)
        return;
    ++m_opening;
    setMicrophoneMode(false, false);
}

void ChatMicrophoneMode::setMicrophoneMode(bool on, bool animated)
{
    if (m_isMicrophoneMode == on)
        return;
    m_isMicrophoneMode = on;
    Q_EMIT microphoneModeChanged(on, animated);
}

void ChatMicrophoneMode::requestFocusAfter(int ms)
{
    QPointer<ChatMicrophoneMode> self(this);
    Scheduler::instance().singleShot(ms, this, [self] {
        if (self)
            Q_EMIT self->focusRequested();
    });
}

void ChatMicrophoneMode::trackVoiceRecording(const QString &action)
{
    // The caller given at construction goes with each event as its source.
    AnalyticsService::instance().trackVoiceRecording(action, std::nullopt, {{QStringLiteral("source"), m_caller}});
}
