/*
 * Records the microphone to temporary .m4a files and sends each finished file to GroqService for
 * transcription. The service reports its state through signals: recording, source, level,
 * transcription and transcribing. A start asks the backend for access, and beginRecording then
 * makes the recorder and starts level metering. A stop or cancel goes through
 * stopRecordingInternal, which either transcribes the file or deletes it. The current file lives
 * in m_recordingPath and files under transcription in m_transcribingPaths. Recorders still writing
 * their file wait in m_finishingRecorders. Only the source that started a recording may stop or
 * cancel it.
 */
#include "voice/AudioManagerService.h"

#include "Platform/AppPaths.h"
#include "Platform/Log.h"
#include "Platform/NotificationCenter.h"
#include "voice/Notifications.h"
#include "Platform/Audio/QtAudioCaptureBackend.h"
#include "Platform/Scheduler.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <cmath>

namespace {
// How long a transcription waits for the recorder to finish writing its file.
constexpr int kFinalizeWaitMs = 5000;
}

AudioManagerService *AudioManagerService::create()
{
    // Wires the Qt capture backend and the real Groq service; the constructor accepts other
    // implementations of both.
    return new AudioManagerService(std::make_unique<QtAudioCaptureBackend>(), std::make_unique<GroqService>());
}

AudioManagerService::AudioManagerService(std::unique_ptr<AudioCaptureBackend> backend, std::unique_ptr<GroqService> groqService, QObject *parent)
    : QObject(parent)
    , m_backend(std::move(backend))
    , m_groqService(std::move(groqService))
{
}

AudioManagerService::~AudioManagerService()
{
    // Cancelled first so no meter tick reaches a recorder being torn down.
    Scheduler::instance().cancel(m_levelTimer);
    if (m_audioRecorder) {
        // Disconnected before stop, so the stop's didFinishRecording cannot call back into
        // stopRecordingInternal during destruction.
        m_audioRecorder->disconnect(this);
        m_audioRecorder->stop();
    }
    // Their finalized handlers touch m_finishingRecorders and must not fire into a dying service.
    for (const auto &recorder : m_finishingRecorders)
        recorder->disconnect(this);
    // The recorders go first, while the rest of the service is whole: Qt Multimedia's audio
    // source runs a nested event loop when it is destroyed, and work queued for this service
    // (a cleared transcription, say) runs in it.
    m_audioRecorder.reset();
    m_finishingRecorders.clear();
    // Nothing this service recorded outlives it.
    if (!m_recordingPath.isEmpty())
        QFile::remove(m_recordingPath);
    // Transcriptions that answer later find the service gone and remove their file themselves.
    for (const QString &path : std::as_const(m_transcribingPaths))
        QFile::remove(path);
}

AudioRecorderSettings AudioManagerService::recorderSettings()
{
    AudioRecorderSettings settings;
    // 44.1 kHz mono, passed as is to the backend.
    settings.sampleRate = 44100;
    settings.channels = 1;
    settings.encoderQuality = 96;
    return settings;
}

bool AudioManagerService::isRefused(bool isRecording, RecordingSource requested, RecordingSource current)
{
    // A request is refused only while recording, and only when both sources are known and differ.
    // If either side is unknown, or nothing is recording, the request goes through.
    return isRecording && requested != current && requested != RecordingSource::unknown && current != RecordingSource::unknown;
}

float AudioManagerService::levelForPower(float powerDb, bool &isAboveThreshold)
{
    // This is hysteresis. Above −35 dB turns the level on, below −40 dB turns it off, and in
    // between the previous state is kept. The caller owns that state. For example, −20 dB gives
    // 10^−0.5 ≈ 0.32. After the level is on, −38 dB gives about 0.11; before that, it gives 0.
    // Anything at or above 0 dB is clamped to 1.
    if (powerDb > -35.0f)
        isAboveThreshold = true;
    else if (powerDb < -40.0f)
        isAboveThreshold = false;
    if (!isAboveThreshold)
        return 0.0f;
    return std::min(std::pow(10.0f, powerDb / 40.0f), 1.0f);
}

void AudioManagerService::setCurrentRecordingSource(RecordingSource source)
{
    // This setter and the three below emit only on a real change.
    if (m_currentRecordingSource == source)
        return;
    m_currentRecordingSource = source;
    Q_EMIT currentRecordingSourceChanged(source);
}

void AudioManagerService::setTranscription(const QString &text)
{
    if (m_transcription == text)
        return;
    m_transcription = text;
    Q_EMIT transcriptionChanged(text);
}

void AudioManagerService::setIsTranscribing(bool value)
{
    if (m_isTranscribing == value)
        return;
    m_isTranscribing = value;
    Q_EMIT isTranscribingChanged(value);
}

void AudioManagerService::setIsRecording(bool value)
{
    if (m_isRecording == value)
        return;
    m_isRecording = value;
    Q_EMIT isRecordingChanged(value);
}

QString AudioManagerService::newRecordingPath() const
{
    // The name is built from the current seconds in their shortest form.
    const QString seconds = QString::number(Scheduler::instance().nowSecondsSince1970(), 'g', QLocale::FloatingPointShortest);
    const QString base = AppPaths::tempDir() + QStringLiteral("/recording-") + seconds;
    QString path = base + QStringLiteral(".m4a");
    // Two recordings within the same instant still get files of their own.
    for (int n = 2; QFileInfo::exists(path) || path == m_recordingPath || m_transcribingPaths.contains(path); ++n)
        path = base + QLatin1Char('-') + QString::number(n) + QStringLiteral(".m4a");
    return path;
}

void AudioManagerService::startRecording(RecordingSource source)
{
    // A second start is logged and ignored, and the current source is kept.
    if (m_isRecording) {
        Log::line(QStringLiteral("⚠️ Recording already in progress from source: ") + RecordingSources::rawValue(m_currentRecordingSource));
        return;
    }
    // The source is set now, although isRecording turns true only once beginRecording succeeds.
    setCurrentRecordingSource(source);
    Log::line(QStringLiteral("🎙️ Starting recording from source: ") + RecordingSources::rawValue(source));

    QPointer<AudioManagerService> self(this);
    // The answer is posted to the main queue behind a guarded pointer, so beginRecording runs
    // there, and never after the service is gone.
    m_backend->requestAccess(this, [self](bool granted) {
        if (!self)
            return;
        MainQueue::post(self, [self, granted] {
            if (!granted) {
                // Code 1 goes nowhere; recordingFailed carries the source that asked.
                self->reportError(1, QStringLiteral("Microphone permission denied."));
                return;
            }
            self->beginRecording();
        });
    });
}

void AudioManagerService::beginRecording()
{
    // A second answer to overlapping starts must not replace the recording under way.
    if (m_isRecording)
        return;
    // A file still held from a recording that never began is ours to delete; one under
    // transcription belongs to that transcription.
    if (!m_recordingPath.isEmpty() && !m_transcribingPaths.contains(m_recordingPath))
        deleteTemporaryFile();

    m_recordingPath = newRecordingPath();
    QString error;
    std::unique_ptr<AudioRecorder> recorder = m_backend->createRecorder(m_recordingPath, recorderSettings(), &error);
    if (!recorder) {
        Log::line(QStringLiteral("Error starting recording: ") + error);
        // Kept before the stop resets the source to unknown, so the failure names the source that
        // asked.
        const RecordingSource source = m_currentRecordingSource;
        // Without transcription, the file at m_recordingPath is deleted.
        stopRecordingInternal(false, nullptr, QStringLiteral("unknown"));
        Q_EMIT recordingFailed(source, QStringLiteral("The recording could not start: ") + error);
        return;
    }
    AudioRecorder *r = recorder.get();
    // Both handlers compare r with m_audioRecorder, so reports from a retired recorder are
    // dropped.
    connect(r, &AudioRecorder::didFinishRecording, this, [this, r](bool ok) { onRecorderFinished(r, ok); });
    connect(r, &AudioRecorder::encodeErrorDidOccur, this, [this, r](const QString &e) { onRecorderEncodeError(r, e); });
    // The old recorder is retired only once a new one exists; if creation fails, the old one stays
    // current.
    retireRecorder();
    m_audioRecorder = std::move(recorder);

    if (!m_audioRecorder->prepareToRecord()) {
        // isRecording stays false, but the path is held; the next beginRecording deletes that
        // file.
        reportError(5, QStringLiteral("Audio recorder failed to prepare."));
        return;
    }
    m_audioRecorder->record();
    setIsRecording(true);
    // Posted, so a transcription set by work already queued is cleared after it, not before.
    MainQueue::post(this, [this] { setTranscription(QString()); });
    Log::line(QStringLiteral("Recording started successfully. Saving temporarily to: ") + m_recordingPath);
    startLevelMonitoring();
}

void AudioManagerService::retireRecorder()
{
    if (!m_audioRecorder)
        return;
    m_audioRecorder->disconnect(this);
    // An already finalized recorder is deleted at once; otherwise it waits in
    // m_finishingRecorders.
    if (m_audioRecorder->isFinalized()) {
        m_audioRecorder.reset();
        return;
    }
    // Still writing its file: kept until the file is complete.
    AudioRecorder *r = m_audioRecorder.get();
    connect(r, &AudioRecorder::finalized, this, [this, r] {
        for (auto it = m_finishingRecorders.begin(); it != m_finishingRecorders.end(); ++it) {
            if (it->get() == r) {
                // Released and deleted later because r is emitting finalized at this moment.
                it->release()->deleteLater();
                m_finishingRecorders.erase(it);
                return;
            }
        }
    });
    m_finishingRecorders.push_back(std::move(m_audioRecorder));
}

void AudioManagerService::startLevelMonitoring()
{
    Scheduler::instance().cancel(m_levelTimer);
    // Cancelling first keeps at most one repeating meter timer.
    m_levelTimer = Scheduler::instance().repeating(kLevelIntervalMs, this, [this] { updateAudioLevel(); });
}

void AudioManagerService::updateAudioLevel()
{
    // The timer stops itself once no recorder is recording.
    if (!m_audioRecorder || !m_audioRecorder->isRecording()) {
        stopLevelMonitoring();
        return;
    }
    m_audioRecorder->updateMeters();
    // Channel 0 is the only channel, since recordings are mono.
    Q_EMIT audioLevel(levelForPower(m_audioRecorder->averagePower(0), m_isAboveThreshold));
}

void AudioManagerService::stopLevelMonitoring()
{
    Scheduler::instance().cancel(m_levelTimer);
    m_levelTimer = 0;
    m_isAboveThreshold = false;
    Q_EMIT audioLevel(0.0f);
}

void AudioManagerService::stopRecording(std::function<void()> completion, const QString &callerName)
{
    const RecordingSource requested = RecordingSources::fromName(callerName);
    if (isRefused(m_isRecording, requested, m_currentRecordingSource)) {
        Log::line(QStringLiteral("⚠️ Cannot stop recording: source ") + callerName + QStringLiteral(" didn't initiate recording (current source: ")
                  + RecordingSources::rawValue(m_currentRecordingSource) + u')');
        // A refused stop still runs the completion, so the caller is never left waiting.
        if (completion)
            completion();
        return;
    }
    stopRecordingInternal(true, std::move(completion), callerName);
}

void AudioManagerService::cancelRecording(RecordingSource source)
{
    Log::line(QStringLiteral("🎙️ Cancelling recording from source: ") + RecordingSources::rawValue(source));
    if (isRefused(m_isRecording, source, m_currentRecordingSource)) {
        Log::line(QStringLiteral("⚠️ Cannot cancel recording: source ") + RecordingSources::rawValue(source)
                  + QStringLiteral(" didn't initiate recording (current source: ") + RecordingSources::rawValue(m_currentRecordingSource) + u')');
        return;
    }
    // A cancel never transcribes, and it takes no completion.
    stopRecordingInternal(false, nullptr, QStringLiteral("unknown"));
}

void AudioManagerService::clearTranscription()
{
    MainQueue::post(this, [this] {
        setTranscription(QString());
        Log::line(QStringLiteral("Transcription Cleared"));
    });
}

void AudioManagerService::stopRecordingInternal(bool transcribe, std::function<void()> completion, const QString &callerName)
{
    // The recorder is stopped first. After that the meter, isRecording and source are reset, and
    // only then does the file move on.
    if (m_audioRecorder)
        m_audioRecorder->stop();
    Scheduler::instance().cancel(m_levelTimer);
    m_levelTimer = 0;
    m_isAboveThreshold = false;
    Q_EMIT audioLevel(0.0f);
    setIsRecording(false);
    setCurrentRecordingSource(RecordingSource::unknown);
    Log::line(QStringLiteral("Recording stopped. Success: ") + (transcribe ? QStringLiteral("true") : QStringLiteral("false")));

    // A file already under transcription is not sent a second time.
    if (transcribe && !m_recordingPath.isEmpty() && !m_transcribingPaths.contains(m_recordingPath))
        transcribeRecording(m_recordingPath, callerName, std::move(completion));
    else
        finishWithoutTranscription(std::move(completion));
}

void AudioManagerService::finishWithoutTranscription(std::function<void()> completion)
{
    // isTranscribing stays true while other files are still being transcribed.
    MainQueue::post(this, [this] {
        setTranscription(QString());
        setIsTranscribing(!m_transcribingPaths.isEmpty());
    });
    // A file under transcription belongs to that transcription and is not deleted here.
    if (!m_transcribingPaths.contains(m_recordingPath))
        deleteTemporaryFile();
    if (completion)
        completion();
}

void AudioManagerService::transcribeRecording(const QString &path, const QString &callerName, std::function<void()> completion)
{
    // Entered before sending, so later stops and newRecordingPath leave this file alone.
    m_transcribingPaths.insert(path);
    MainQueue::post(this, [this] { setIsTranscribing(true); });

    QPointer<AudioManagerService> self(this);
    // Captures path and callerName by value, and self as a guarded pointer, because the answer may
    // come after the service is gone.
    auto send = [self, path, callerName, completion] {
        if (!self)
            return;
        self->m_groqService->transcribeAudio(path, GroqService::TranscriptionModel::whisperLargeV3Turbo, QStringLiteral("en"),
                                             [self, path, callerName, completion](const GroqService::Result &result) {
            // One hop to the main queue, behind whatever is already queued there.
            MainQueue::post(QCoreApplication::instance(), [self, path, callerName, completion, result] {
                // With the service gone, the file is still removed and the completion still runs.
                if (!self) {
                    QFile::remove(path);
                    if (completion)
                        completion();
                    return;
                }
                if (result.ok)
                    self->handleTranscriptionSuccess(result.text, path, callerName, completion);
                else
                    self->handleTranscriptionFailure(result.failure.localizedDescription(), path, completion);
            });
        });
    };

    // The recorder may still be writing the file's last bytes.
    AudioRecorder *recorder = m_audioRecorder.get();
    // The file is sent at once unless the current recorder is still writing this very file.
    if (!recorder || recorder->filePath() != path || recorder->isFinalized()) {
        send();
        return;
    }
    // Sent once on finalized or after kFinalizeWaitMs (5000 ms), whichever comes first; the shared
    // flag stops the second trigger from sending again.
    auto sent = std::make_shared<bool>(false);
    auto sendOnce = [sent, send] {
        if (*sent)
            return;
        *sent = true;
        send();
    };
    connect(recorder, &AudioRecorder::finalized, this, sendOnce, Qt::SingleShotConnection);
    Scheduler::instance().singleShot(kFinalizeWaitMs, this, sendOnce);
}

void AudioManagerService::handleTranscriptionSuccess(const QString &text, const QString &path, const QString &callerName, std::function<void()> completion)
{
    Log::line(QStringLiteral("✅ [AudioManagerService] Groq Transcription successful: ") + Log::content(text));
    setTranscription(text);
    Log::line(QStringLiteral("Transcription Updated: ") + Log::content(m_transcription));
    finishTranscriptionLater(path, std::move(completion));
    // The notification carries the caller's name so that caller can pick up the text.
    NotificationCenter::defaultCenter().post(VoiceNotifications::TranscriptionCompletedPayload{callerName});
}

void AudioManagerService::handleTranscriptionFailure(const QString &description, const QString &path, std::function<void()> completion)
{
    Log::line(QStringLiteral("❌ [AudioManagerService] Groq Transcription failed: ") + description);
    // kTranscriptionFailedText replaces the transcription, so listeners see the failure as text.
    setTranscription(kTranscriptionFailedText);
    finishTranscriptionLater(path, std::move(completion));
}

void AudioManagerService::finishTranscriptionLater(const QString &path, std::function<void()> completion)
{
    QPointer<AudioManagerService> self(this);
    // One more main-queue hop, so the file goes and isTranscribing changes only after the text is
    // set. If the service is gone by then, the file is removed here.
    MainQueue::post(QCoreApplication::instance(), [self, path, completion] {
        if (self) {
            self->finishTranscription(path, completion);
        } else {
            QFile::remove(path);
            if (completion)
                completion();
        }
    });
}

void AudioManagerService::finishTranscription(const QString &path, std::function<void()> completion)
{
    // Deletes this file, then forgets it.
    deleteTemporaryFile(path);
    m_transcribingPaths.remove(path);
    // Only this transcription's file is let go; a newer recording keeps its own.
    if (m_recordingPath == path)
        m_recordingPath.clear();
    setIsTranscribing(!m_transcribingPaths.isEmpty());
    if (completion)
        completion();
}

void AudioManagerService::deleteTemporaryFile(const std::optional<QString> &path)
{
    // Without a path, the current recording's file is the target and m_recordingPath is cleared.
    // With a path, m_recordingPath is left alone.
    const QString target = path ? *path : m_recordingPath;
    if (target.isEmpty())
        return;
    QFile file(target);
    // A file that is already missing counts as deleted.
    if (!file.exists() || file.remove())
        Log::line(QStringLiteral("Temporary recording file deleted"));
    else
        Log::line(QStringLiteral("Error deleting temporary file: ") + file.errorString());
    // A recorder still finishing this file must not bring it back.
    for (const auto &recorder : m_finishingRecorders)
        if (recorder->filePath() == target)
            connect(recorder.get(), &AudioRecorder::finalized, this, [target] { QFile::remove(target); }, Qt::SingleShotConnection);
    // The current recorder, if still writing the target, gets the same one-shot removal.
    if (m_audioRecorder && m_audioRecorder->filePath() == target && !m_audioRecorder->isFinalized())
        connect(m_audioRecorder.get(), &AudioRecorder::finalized, this, [target] { QFile::remove(target); }, Qt::SingleShotConnection);
    if (!path)
        m_recordingPath.clear();
}

void AudioManagerService::reportError(int code, const QString &text)
{
    // The code is dropped; the listeners get the current source and the text.
    Q_UNUSED(code); // the error's code in the "AudioManagerService" domain; nothing keeps it
    Log::line(QStringLiteral("Error: ") + text);
    Q_EMIT recordingFailed(m_currentRecordingSource, text);
}

void AudioManagerService::onRecorderFinished(AudioRecorder *recorder, bool successfully)
{
    // A successful finish, or any report from a retired recorder, is ignored.
    if (successfully || recorder != m_audioRecorder.get())
        return;
    Log::line(QStringLiteral("Recording finished unexpectedly."));
    // An unexpected end of the current recording discards it without transcription.
    stopRecordingInternal(false, nullptr, QStringLiteral("unknown"));
}

void AudioManagerService::onRecorderEncodeError(AudioRecorder *recorder, const QString &error)
{
    // Only the current recorder's errors stop the recording.
    if (recorder != m_audioRecorder.get())
        return;
    Log::line(QStringLiteral("Audio Recorder Encode Error: ") + (error.isEmpty() ? QStringLiteral("Unknown error") : error));
    // An empty error text is logged as "Unknown error", and the recording is discarded.
    stopRecordingInternal(false, nullptr, QStringLiteral("unknown"));
}
