/*
 * Checks that tapping the flower records through the application's real recorder: an
 * AudioManagerService with a fake capture backend and a transcription service that holds requests,
 * wrapped in AudioManagerServiceRecorder for the flower. FakeScheduler drives time, so the
 * microphone answer and the stop settle only when the clock runs. The flower stays expanded until
 * the held transcription is answered. Then the recording-ended notification is posted once and the
 * recorder's source reads "unknown".
 */
#include "FakeAudioCaptureBackend.h"
#include "FakeScheduler.h"
#include "NotificationSpy.h"
#include "Platform/Settings.h"
#include "TestMain.h"
#include "voice/AudioManagerService.h"
#include "voice/AudioManagerServiceRecorder.h"
#include "widgets/FlowerAnimationView.h"
#include "windows/FlowerWindowManager.h"
#include "windows/Notifications.h"

#include <QFile>
#include <QSignalSpy>

namespace {
// Holds each transcription request until the test answers it.
class HeldGroqService : public GroqService {
public:
    HeldGroqService()
        : GroqService(QStringLiteral("https://speech.invalid/openai/v1/audio/transcriptions"))
    {
    }
    void transcribeAudio(const QString &, TranscriptionModel, const std::optional<QString> &, Completion completion) override
    {
        // The completion is kept rather than called, so the test decides when each transcription
        // finishes.
        pending.append(std::move(completion));
    }
    void answer(const QString &text)
    {
        Result r;
        r.ok = true;
        r.text = text;
        // Answers the oldest held request first, in the order the requests arrived.
        pending.takeFirst()(r);
    }
    QList<Completion> pending;
};
}

// The flower driving the application's real recorder (over a scripted microphone).
class TestFlowerRecorder : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void flowerRecordsThroughTheRealRecorder()
    {
        FakeScheduler clock;
        NotificationSpy spy;
        auto groq = std::make_unique<HeldGroqService>();
        // Kept before ownership moves into the service, so the test can still reach the held
        // requests afterwards.
        HeldGroqService *held = groq.get();
        AudioManagerService service(std::make_unique<FakeAudioCaptureBackend>(), std::move(groq));
        AudioManagerServiceRecorder recorder(service);
        QSignalSpy sources(&recorder, &AudioRecorderInterface::currentRecordingSourceChanged);

        FlowerWindowManager flower(&recorder);
        flower.showFlowerWindow();
        clock.runPending();

        flower.handleFlowerTap();
        clock.runPending(); // microphone access is answered on a later turn
        QVERIFY(service.isRecording());
        QCOMPARE(service.currentRecordingSource(), RecordingSource::flower);
        QCOMPARE(recorder.currentRecordingSource(), QStringLiteral("flower"));
        // The first emission's first argument, so the source was reported as "flower" from the
        // start.
        QCOMPARE(sources.first().first().toString(), QStringLiteral("flower"));
        QVERIFY(flower.flowerView()->isRecordingForOwnSource());
        QCOMPARE(flower.flowerView()->labelText(), QStringLiteral("Listening... Tap to Finish"));

        flower.handleFlowerTap();
        // Stopping settles on the clock; the request is now held, so the recording has ended but
        // the transcription has not.
        clock.advance(1000);
        QVERIFY(!service.isRecording());
        QCOMPARE(held->pending.size(), 1);
        QVERIFY(flower.isExpanded()); // until the transcription ends
        QCOMPARE(spy.count(WindowsNotifications::FlowerRecordingDidEnd), 0);
        held->answer(QStringLiteral("hello"));
        // Lets the answered completion reach the service and the flower before the collapse and
        // notification are checked.
        clock.advance(1000);
        QCOMPARE(service.transcription(), QStringLiteral("hello"));
        QVERIFY(!flower.isExpanded());
        QCOMPARE(spy.count(WindowsNotifications::FlowerRecordingDidEnd), 1);
        QCOMPARE(recorder.currentRecordingSource(), QStringLiteral("unknown"));
    }
};

TAVO_TEST_MAIN(TestFlowerRecorder)
#include "tst_flower_recorder.moc"
