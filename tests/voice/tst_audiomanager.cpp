#include "FakeAudioCaptureBackend.h"
#include "FakeScheduler.h"
#include "Platform/NotificationCenter.h"
#include "NotificationSpy.h"
#include "SpeechToTextStandin.h"
#include "TestMain.h"
#include "VoiceTestHelpers.h"
#include "voice/AudioManagerService.h"
#include "voice/Notifications.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>

using VoiceTest::logLines;
using VoiceTest::tempFiles;

// A speech-to-text client that keeps each request until the test answers it.
class ScriptedGroqService : public GroqService {
public:
    // One captured call: everything the service handed over, plus the completion, which stays
    // uncalled until answer or fail picks this entry by its index.
    struct Request {
        QString path;
        TranscriptionModel model;
        std::optional<QString> language;
        Completion completion;
        QByteArray bytes; // the file as it was when handed over
    };
    // Kept in call order, so index 0 is the first upload the service asked for; answer and fail
    // index into this list directly.
    QList<Request> requests;

    // The base client gets an endpoint under the reserved .invalid domain, and transcribeAudio is
    // overridden, so no request leaves the process.
    ScriptedGroqService() : GroqService(QStringLiteral("https://speech.invalid/openai/v1/audio/transcriptions")) {}
    // Reads the file at the moment of the call, so a later deletion or rewrite by the service does
    // not change the bytes the test compares against the backend's.
    void transcribeAudio(const QString &filePath, TranscriptionModel model, const std::optional<QString> &language, Completion completion) override
    {
        QFile f(filePath);
        f.open(QIODevice::ReadOnly);
        requests.append({filePath, model, language, std::move(completion), f.readAll()});
    }
    // Runs the stored completion at once with a successful Result; the service still needs a later
    // main-queue turn (runPending) before its state and observers change.
    void answer(int i, const QString &text)
    {
        Result r;
        r.ok = true;
        r.text = text;
        requests[i].completion(r);
    }
    // Sets only failure.network on a fresh Result and leaves ok as the default-constructed value,
    // then runs the completion like answer does.
    void fail(int i, const NetworkError &error)
    {
        Result r;
        r.failure.network = error;
        requests[i].completion(r);
    }
};

// Each test gets a new service, backend and client from init, so no recorder, request or temp file
// carries over between tests.
class AudioManagerTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeScheduler> m_clock;
    // The service owns the backend and the client; these raw pointers are valid only between init
    // and cleanup.
    FakeAudioCaptureBackend *m_backend = nullptr;
    ScriptedGroqService *m_groq = nullptr;
    std::unique_ptr<AudioManagerService> m_service;

    // Starts a recording from source and lets the permission answer arrive.
    void record(RecordingSource source)
    {
        // Permission is answered on a queued turn, so without runPending the recorder would not
        // have started yet when the caller checks isRecording or recordingPath.
        m_service->startRecording(source);
        m_clock->runPending();
    }

private Q_SLOTS:
    void initTestCase() { VoiceTest::captureLog(); }

    // Clears temp files and captured log lines first, so tempFiles() and logLines() checks see
    // only what this test did.
    void init()
    {
        VoiceTest::clearTempFiles();
        logLines().clear();
        m_clock = std::make_unique<FakeScheduler>();
        auto backend = std::make_unique<FakeAudioCaptureBackend>();
        auto groq = std::make_unique<ScriptedGroqService>();
        // The raw pointers must be taken before the unique_ptrs are moved into the service, after
        // which the locals are empty.
        m_backend = backend.get();
        m_groq = groq.get();
        m_service = std::make_unique<AudioManagerService>(std::move(backend), std::move(groq));
    }

    void cleanup()
    {
        // The service goes before the clock, because tearing it down can still queue work on the
        // scheduler (see teardownRunsQueuedWorkOnAWholeService).
        m_service.reset();
        m_clock.reset();
    }

    // Follows one session from start to completion and checks that observers of
    // TranscriptionCompleted run before the caller's completion and the file deletion.
    void recordingStopsIntoTranscriptionInOrder()
    {
        NotificationSpy spy;
        QStringList order;
        QObject observer;
        // Inside this observer the service must still be transcribing, and the transcription must
        // be the untrimmed reply, with its leading spaces and trailing newline.
        NotificationCenter::defaultCenter().addObserver(VoiceNotifications::TranscriptionCompleted, &observer, [&](const Notification &n) {
            order << QStringLiteral("notification");
            // Observers run while the transcription is still under way and its file still there.
            QVERIFY(m_service->isTranscribing());
            QCOMPARE(m_service->transcription(), QStringLiteral("  Book a flight\n"));
            QCOMPARE(n.userInfo.value(QStringLiteral("source")).toString(), QStringLiteral("FlowerWindow"));
        });

        record(RecordingSource::flower);
        QVERIFY(m_service->isRecording());
        QCOMPARE(m_service->currentRecordingSource(), RecordingSource::flower);
        const QString path = m_service->recordingPath();
        // The file lies directly in AppPaths::tempDir. Its name must match
        // recording-<digits>[.<digits>].m4a, for example recording-1767268800.5.m4a.
        QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(AppPaths::tempDir()).absoluteFilePath());
        QVERIFY(QRegularExpression(QStringLiteral("^recording-\\d+(\\.\\d+)?\\.m4a$")).match(QFileInfo(path).fileName()).hasMatch());
        // The recorder is always asked for 44100 Hz, one channel and encoder quality 96.
        QCOMPARE(m_backend->lastSettings().sampleRate, 44100);
        QCOMPARE(m_backend->lastSettings().channels, 1);
        QCOMPARE(m_backend->lastSettings().encoderQuality, 96);

        // By the time the completion runs, the transcribing flag must be cleared and the recording
        // deleted. Together with the observer's checks, this fixes the order as notify, clean up,
        // complete.
        m_service->stopRecording([&] {
            order << QStringLiteral("completion");
            QVERIFY(!m_service->isTranscribing());
            QVERIFY(!QFileInfo::exists(path));
        }, QStringLiteral("FlowerWindow"));
        // Stopping ends the recording and resets the source to unknown at once, before any queued
        // turn runs.
        QVERIFY(!m_service->isRecording());
        QCOMPARE(m_service->currentRecordingSource(), RecordingSource::unknown);
        QVERIFY(logLines().contains(QStringLiteral("Recording stopped. Success: true")));
        // The upload is sent only on the next queued turn. It must carry the recording's path, the
        // turbo model, language "en" and exactly the bytes the backend wrote.
        m_clock->runPending();
        QVERIFY(m_service->isTranscribing());
        QCOMPARE(m_groq->requests.size(), 1);
        QCOMPARE(m_groq->requests[0].path, path);
        QCOMPARE(m_groq->requests[0].model, GroqService::TranscriptionModel::whisperLargeV3Turbo);
        QCOMPARE(m_groq->requests[0].language, std::optional<QString>(QStringLiteral("en")));
        QCOMPARE(m_groq->requests[0].bytes, m_backend->fileBytes);

        m_groq->answer(0, QStringLiteral("  Book a flight\n"));
        QVERIFY(order.isEmpty()); // the answer reaches the service on a later main-queue turn
        // This one turn delivers the answer, posts the notification, deletes the file and runs the
        // completion, in that order.
        m_clock->runPending();
        QCOMPARE(order, (QStringList{QStringLiteral("notification"), QStringLiteral("completion")}));
        QCOMPARE(m_service->transcription(), QStringLiteral("  Book a flight\n"));
        QCOMPARE(spy.count(VoiceNotifications::TranscriptionCompleted), 1);
        QVERIFY(tempFiles().isEmpty());
    }

    // A stop is judged by the name parsed into a source: unknown ("ChatView") or the owner's own
    // source is allowed, and another source is refused. A cancel is allowed for unknown or the
    // owner. The rows expect "FLOWER" to count as the flower owner.
    void ownershipDecidesWhoMayStop_data()
    {
        QTest::addColumn<int>("owner");
        QTest::addColumn<QString>("action"); // "stop:<name>" or "cancel:<source>"
        QTest::addColumn<bool>("carriedOut");
        const int flower = int(RecordingSource::flower);
        QTest::newRow("stop by a name that parses to nobody") << flower << "stop:ChatView" << true;
        QTest::newRow("stop by the owner's own name") << flower << "stop:FLOWER" << true;
        QTest::newRow("stop by another source's name") << flower << "stop:chat" << false;
        QTest::newRow("cancel by another source") << flower << "cancel:chat" << false;
        QTest::newRow("cancel by unknown") << flower << "cancel:unknown" << true;
        QTest::newRow("cancel by the owner") << int(RecordingSource::canvas) << "cancel:canvas" << true;
    }

    // A refused stop calls its completion immediately and logs a warning that names the owner's
    // raw value. A refused stop or cancel leaves the recording, its file and its owner untouched.
    void ownershipDecidesWhoMayStop()
    {
        QFETCH(int, owner);
        QFETCH(QString, action);
        QFETCH(bool, carriedOut);
        NotificationSpy spy;
        record(RecordingSource(owner));
        const QString path = m_service->recordingPath();
        // section splits on the first colon, so "stop:ChatView" gives kind "stop" and arg
        // "ChatView".
        const QString kind = action.section(u':', 0, 0);
        const QString arg = action.section(u':', 1);
        int completions = 0;
        if (kind == QLatin1String("stop")) {
            m_service->stopRecording([&] { ++completions; }, arg);
            if (!carriedOut) {
                QCOMPARE(completions, 1); // at once, without waiting for anything
                QVERIFY(logLines().contains(QStringLiteral("⚠️ Cannot stop recording: source ") + arg
                                            + QStringLiteral(" didn't initiate recording (current source: ") + RecordingSources::rawValue(RecordingSource(owner)) + u')'));
            }
        } else {
            m_service->cancelRecording(RecordingSources::fromName(arg));
            QVERIFY(logLines().contains(QStringLiteral("🎙️ Cancelling recording from source: ") + arg));
        }
        m_clock->runPending();
        QCOMPARE(m_service->isRecording(), !carriedOut);
        QCOMPARE(m_service->currentRecordingSource(), carriedOut ? RecordingSource::unknown : RecordingSource(owner));
        if (!carriedOut) {
            QVERIFY(QFileInfo::exists(path));
            QVERIFY(m_groq->requests.isEmpty());
            return;
        }
        if (kind == QLatin1String("stop")) {
            QCOMPARE(m_groq->requests.size(), 1);
            m_groq->answer(0, QStringLiteral("text"));
            m_clock->runPending();
            QCOMPARE(completions, 1);
            // The notification carries the name given to stopRecording exactly as passed, such as
            // "ChatView" or "FLOWER", not the source parsed from it.
            QCOMPARE(spy.named(VoiceNotifications::TranscriptionCompleted).value(0).userInfo.value(QStringLiteral("source")).toString(), arg);
        } else {
            // A cancel sends nothing, posts nothing, and deletes the file.
            QVERIFY(m_groq->requests.isEmpty());
            QCOMPARE(spy.count(VoiceNotifications::TranscriptionCompleted), 0);
            QVERIFY(m_service->recordingPath().isEmpty());
        }
        QVERIFY(tempFiles().isEmpty());
    }

    // A start while another source is recording only logs a warning. The owner, the path and the
    // recorder count (1) stay as they were.
    void secondStartChangesNothing()
    {
        record(RecordingSource::chat);
        const QString path = m_service->recordingPath();
        record(RecordingSource::flower);
        QCOMPARE(m_service->currentRecordingSource(), RecordingSource::chat);
        QCOMPARE(m_service->recordingPath(), path);
        QCOMPARE(m_backend->recordersCreated(), 1);
        QVERIFY(logLines().contains(QStringLiteral("⚠️ Recording already in progress from source: chat")));
    }

    // Each row makes one step of starting fail, namely permission, creating the recorder or
    // preparing it, and gives the exact log line expected.
    void failuresBeforeRecordingLeaveNoFile_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("log");
        QTest::newRow("permission denied") << "permission" << "Error: Microphone permission denied.";
        QTest::newRow("recorder cannot be made") << "create" << "Error starting recording: no device";
        QTest::newRow("recorder fails to prepare") << "prepare" << "Error: Audio recorder failed to prepare.";
    }

    void failuresBeforeRecordingLeaveNoFile()
    {
        QFETCH(QString, failure);
        QFETCH(QString, log);
        // Access is refused only in the permission row; the other rows grant it and fail later.
        m_backend->grantAccess = failure != QLatin1String("permission");
        if (failure == QLatin1String("create"))
            m_backend->createError = QStringLiteral("no device");
        m_backend->prepareFails = failure == QLatin1String("prepare");

        QSignalSpy failed(m_service.get(), &AudioManagerService::recordingFailed);
        record(RecordingSource::chat);
        QVERIFY(logLines().contains(log));
        QVERIFY(!m_service->isRecording());
        // Whoever asked is told, so it can show why and stop waiting.
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().at(0).value<RecordingSource>(), RecordingSource::chat);
        QVERIFY(!failed.first().at(1).toString().isEmpty());
        // Refused or unprepared, the owner is still on record until the next stop, cancel or start.
        QCOMPARE(m_service->currentRecordingSource(), failure == QLatin1String("create") ? RecordingSource::unknown : RecordingSource::chat);

        // The next stop transcribes nothing usable and leaves nothing behind.
        bool done = false;
        // "ChatView" parses to unknown, so this stop is allowed whoever owns the recording.
        m_service->stopRecording([&] { done = true; }, QStringLiteral("ChatView"));
        m_clock->runPending();
        // Fails whatever uploads were sent, none or more, so the completion can be reached either
        // way before the temp-file check.
        for (int i = 0; i < m_groq->requests.size(); ++i)
            m_groq->fail(i, NetworkError::invalidFile(QStringLiteral("Failed to preprocess audio")));
        m_clock->runPending();
        QVERIFY(done);
        QVERIFY(tempFiles().isEmpty());
    }

    // A failed upload still runs the completion and deletes the file. It sets a fixed error text
    // as the transcription, posts no notification and logs the failure's description.
    void failedTranscriptionStillCleansUp()
    {
        NotificationSpy spy;
        record(RecordingSource::flower);
        bool done = false;
        m_service->stopRecording([&] { done = true; }, QStringLiteral("FlowerWindow"));
        m_clock->runPending();
        m_groq->fail(0, NetworkError::authenticationError());
        m_clock->runPending();
        QVERIFY(done);
        QCOMPARE(m_service->transcription(), QStringLiteral("Error during transcription."));
        QVERIFY(!m_service->isTranscribing());
        QCOMPARE(spy.count(VoiceNotifications::TranscriptionCompleted), 0);
        QVERIFY(logLines().contains(QStringLiteral("❌ [AudioManagerService] Groq Transcription failed: Authentication failed. Check your API key.")));
        QVERIFY(tempFiles().isEmpty());
    }

    // The recorder ends on its own, by an unexpected finish or an encode error. An encode error
    // with an empty reason is logged as "Unknown error".
    void recorderBreakingOffStopsWithoutTranscription_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("log");
        QTest::newRow("unexpected end") << "end" << "Recording finished unexpectedly.";
        QTest::newRow("encode error") << "encode:disk full" << "Audio Recorder Encode Error: disk full";
        QTest::newRow("encode error without reason") << "encode:" << "Audio Recorder Encode Error: Unknown error";
    }

    // Either break ends the recording synchronously with "Success: false". No upload follows even
    // after a queued turn, and the file is removed.
    void recorderBreakingOffStopsWithoutTranscription()
    {
        QFETCH(QString, how);
        QFETCH(QString, log);
        record(RecordingSource::canvas);
        if (how == QLatin1String("end"))
            m_backend->lastRecorder()->breakOff();
        else
            m_backend->lastRecorder()->failEncoding(how.section(u':', 1));
        QVERIFY(logLines().contains(log));
        QVERIFY(logLines().contains(QStringLiteral("Recording stopped. Success: false")));
        QVERIFY(!m_service->isRecording());
        m_clock->runPending();
        QVERIFY(m_groq->requests.isEmpty());
        QVERIFY(tempFiles().isEmpty());
    }

    // Hysteresis: the threshold turns on above -35 dB and off below -40 dB, and inside that band
    // it keeps its last state. The values published while on fit 10^(dB/40): -40 gives 0.1, -20
    // gives 0.3162, 0 gives 1.
    void levelFollowsHysteresis()
    {
        // Readings in dB and the levels published for them, tick by tick.
        const QList<QPair<float, float>> ticks{
            {-38.0f, 0.0f},      // in the band, starting below: stays off
            {-34.0f, 0.1409f},   // above -35: on
            {-38.0f, 0.1122f},   // in the band after on: stays on
            {-40.0f, 0.1f},      // the band's edge counts as inside
            {-41.0f, 0.0f},      // below -40: off
            {-20.0f, 0.3162f},
            {0.0f, 1.0f},
        };
        record(RecordingSource::flower);
        // The spy starts after recording begins, so each advance by kLevelIntervalMs must add
        // exactly one reading.
        QSignalSpy levels(m_service.get(), &AudioManagerService::audioLevel);
        for (const auto &[db, level] : ticks) {
            m_backend->lastRecorder()->power = db;
            m_clock->advance(AudioManagerService::kLevelIntervalMs);
            QCOMPARE(levels.size(), 1);
            QVERIFY2(qAbs(levels.takeFirst().at(0).toFloat() - level) < 0.001f, qPrintable(QString::number(db)));
        }
        // The stop sends one last 0 and the meter goes quiet.
        m_service->cancelRecording(RecordingSource::unknown);
        // Cancelling emits one final 0 synchronously and clears isAboveThreshold. No reading
        // follows a later second of advance, so the meter timer has stopped.
        QCOMPARE(levels.size(), 1);
        QCOMPARE(levels.takeFirst().at(0).toFloat(), 0.0f);
        QVERIFY(!m_service->isAboveThreshold());
        m_clock->advance(1000);
        QCOMPARE(levels.size(), 0);
    }

    // A new recording started while the last one is still being transcribed must keep its file,
    // its path and its recording state when the old upload finishes.
    void newRecordingSurvivesCleanUpOfTheLastOne()
    {
        record(RecordingSource::flower);
        const QString first = m_service->recordingPath();
        // A null completion is accepted by stopRecording.
        m_service->stopRecording(nullptr, QStringLiteral("FlowerWindow"));
        m_clock->runPending();

        // A new recording starts while the first is still being transcribed.
        record(RecordingSource::chat);
        const QString second = m_service->recordingPath();
        QVERIFY(second != first);
        QVERIFY(QFileInfo::exists(first) && QFileInfo::exists(second));

        m_groq->answer(0, QStringLiteral("first"));
        m_clock->runPending();
        // Finishing the first upload deletes only the first file; recordingPath still points at
        // the second.
        QVERIFY(!QFileInfo::exists(first));
        QVERIFY(QFileInfo::exists(second));
        QCOMPARE(m_service->recordingPath(), second);
        QVERIFY(m_service->isRecording());

        m_service->stopRecording(nullptr, QStringLiteral("ChatView"));
        m_clock->runPending();
        QCOMPARE(m_groq->requests.size(), 2);
        QCOMPARE(m_groq->requests[1].path, second);
        m_groq->answer(1, QStringLiteral("second"));
        m_clock->runPending();
        QCOMPARE(m_service->transcription(), QStringLiteral("second"));
        QVERIFY(tempFiles().isEmpty());
    }

    // A second stop while the first upload is pending calls its completion at once. It sends
    // nothing new and does not delete the file still being uploaded.
    void stopDuringTranscriptionDoesNotResendOrDeleteIt()
    {
        record(RecordingSource::flower);
        const QString path = m_service->recordingPath();
        m_service->stopRecording(nullptr, QStringLiteral("FlowerWindow"));
        m_clock->runPending();
        bool done = false;
        m_service->stopRecording([&] { done = true; }, QStringLiteral("FlowerWindow"));
        m_clock->runPending();
        QVERIFY(done);
        QCOMPARE(m_groq->requests.size(), 1);
        QVERIFY(QFileInfo::exists(path));
        QVERIFY(m_service->isTranscribing());
        m_groq->answer(0, QStringLiteral("text"));
        m_clock->runPending();
        QVERIFY(!m_service->isTranscribing());
        QVERIFY(tempFiles().isEmpty());
    }

    // With finalizeOnStop false, the stop leaves the file unfinished, and the service must not
    // upload until the recorder finishes it.
    void transcriptionWaitsForTheFileToBeComplete()
    {
        m_backend->finalizeOnStop = false;
        record(RecordingSource::flower);
        FakeAudioRecorder *recorder = m_backend->lastRecorder();
        m_service->stopRecording(nullptr, QStringLiteral("FlowerWindow"));
        m_clock->runPending();
        QVERIFY(m_groq->requests.isEmpty());
        recorder->finalizeNow();
        // finalizeNow sends the upload synchronously; no runPending is needed here.
        QCOMPARE(m_groq->requests.size(), 1);
    }

    // A stop with nothing recording completes and logs success at once, but the transcription is
    // cleared only on the next queued turn.
    void stopWithNothingRecordedEmptiesTranscription()
    {
        record(RecordingSource::flower);
        m_service->stopRecording(nullptr, QStringLiteral("FlowerWindow"));
        m_clock->runPending();
        m_groq->answer(0, QStringLiteral("old text"));
        m_clock->runPending();
        QCOMPARE(m_service->transcription(), QStringLiteral("old text"));

        bool done = false;
        logLines().clear();
        m_service->stopRecording([&] { done = true; }, QStringLiteral("FlowerWindow"));
        QVERIFY(done);
        QVERIFY(logLines().contains(QStringLiteral("Recording stopped. Success: true")));
        QCOMPARE(m_service->transcription(), QStringLiteral("old text"));
        m_clock->runPending();
        QCOMPARE(m_service->transcription(), QString());

        m_service->startRecording(RecordingSource::chat);
        m_clock->runPending();
        // clearTranscription also works through the queue: its log line appears only after
        // runPending.
        m_service->clearTranscription();
        m_clock->runPending();
        QVERIFY(logLines().contains(QStringLiteral("Transcription Cleared")));
    }

    // While the service is being destroyed, queued work must still see an intact service. The
    // connection records, for each transcriptionChanged, whether the client was still there and
    // the text already empty; exactly one true entry is expected.
    void teardownRunsQueuedWorkOnAWholeService()
    {
        // A panel hiding at quit clears the transcription (queued); then the service goes, and
        // its recorder's teardown runs the queued work, as Qt Multimedia's audio source does.
        record(RecordingSource::flower);
        m_service->stopRecording(nullptr, QStringLiteral("FlowerWindow"));
        m_clock->runPending();
        m_groq->answer(0, QStringLiteral("Book a flight"));
        m_clock->runPending();
        AudioManagerService *service = m_service.get();
        QList<bool> wholeWhenCleared;
        connect(service, &AudioManagerService::transcriptionChanged, this,
                [&] { wholeWhenCleared << (service->groqService() != nullptr && service->transcription().isEmpty()); });
        // Destroying the recorder flushes the scheduler, so the queued clearTranscription runs
        // inside the service's destructor.
        m_backend->onRecorderDestroyed = [this] { m_clock->runPending(); };
        service->clearTranscription();
        m_service.reset();
        QCOMPARE(wholeWhenCleared, QList<bool>{true});
        QVERIFY(tempFiles().isEmpty());
    }

    // View names such as "ChatView" map to unknown rather than a source. "Canvas" maps to canvas,
    // "transcript" to transcript, and the empty string to unknown.
    void recordingSourceNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("source");
        QTest::newRow("FlowerWindow") << "FlowerWindow" << int(RecordingSource::unknown);
        QTest::newRow("ChatView") << "ChatView" << int(RecordingSource::unknown);
        QTest::newRow("CanvasAIOverlayView") << "CanvasAIOverlayView" << int(RecordingSource::unknown);
        QTest::newRow("Canvas") << "Canvas" << int(RecordingSource::canvas);
        QTest::newRow("transcript") << "transcript" << int(RecordingSource::transcript);
        QTest::newRow("empty") << "" << int(RecordingSource::unknown);
    }

    void recordingSourceNames()
    {
        QFETCH(QString, name);
        QFETCH(int, source);
        QCOMPARE(int(RecordingSources::fromName(name)), source);
    }

    // The whole road with the real speech-to-text client against the stand-in.
    void dictationReachesTheServiceAndComesBack()
    {
        // Both the service and the fake clock are dropped, so the event loop runs in real time and
        // network replies can arrive; QTRY_ waits for them.
        m_service.reset();
        m_clock.reset(); // real time: the network has to move
        qputenv("GROQ_API_KEY", "dictation-key");
        SpeechToTextStandin standin;
        QVERIFY(standin.start());
        standin.expectedKey = "dictation-key";
        auto backend = std::make_unique<FakeAudioCaptureBackend>();
        FakeAudioCaptureBackend *fake = backend.get();
        AudioManagerService service(std::move(backend), std::make_unique<GroqService>(standin.endpoint()));
        NotificationSpy spy;
        service.startRecording(RecordingSource::flower);
        QTRY_VERIFY(service.isRecording());
        bool done = false;
        service.stopRecording([&] { done = true; }, QStringLiteral("FlowerWindow"));
        QTRY_VERIFY(done);
        QCOMPARE(standin.uploads().size(), 1);
        QVERIFY2(standin.uploads().first().wellFormed, qPrintable(standin.uploads().first().problem));
        // The multipart file field must hold exactly the bytes the fake backend wrote.
        QCOMPARE(standin.uploads().first().field(QStringLiteral("file")), fake->fileBytes);
        QCOMPARE(service.transcription(), QString::fromUtf8(standin.defaultReply.body));
        QCOMPARE(spy.count(VoiceNotifications::TranscriptionCompleted), 1);
        QVERIFY(tempFiles().isEmpty());
    }
};

TAVO_TEST_MAIN(AudioManagerTest)
#include "tst_audiomanager.moc"
