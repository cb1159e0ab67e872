#include "Platform/AppPaths.h"
#include "TranscriptRoad.h"
#include "Platform/ManagedProcess.h"
#include "NotificationSpy.h"
#include "Platform/Audio/QtAudioCaptureBackend.h"
#include "SpeechToTextStandin.h"
#include "TestMain.h"
#include "VoiceTestHelpers.h"
#include "app/ProductServices.h"
#include "voice/AudioManagerService.h"
#include "voice/TranscriptView.h"
#include "voice/Notifications.h"

#include <QApplication>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QStandardPaths>

using VoiceTest::logLines;


// A real recording through Qt Multimedia: a private sound server whose only input is the
// monitor of a silent output, a speech synthesizer talking into that output, and the
// recorder's upload checked by the speech-to-text stand-in, and its text brought by the
// coordinator into the transcript panel.
class RealRecordingTest : public QObject {
    Q_OBJECT

    ManagedProcess m_soundServer;
    // Path of espeak-ng, found once in initTestCase and run afresh by each recording test.
    QString m_speaker;

private Q_SLOTS:
    void initTestCase()
    {
        m_speaker = QStandardPaths::findExecutable(QStringLiteral("espeak-ng"));
        TAVO_REQUIRE(!m_speaker.isEmpty(), QStringLiteral("espeak-ng"));
        // The install script leaves pulseaudio out where a desktop's PipeWire sound server
        // conflicts with it, so its absence is a machine without a sound server of our own.
        const QString server = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
        // An absent pulseaudio skips the test rather than failing it.
        if (server.isEmpty())
            TAVO_SKIP_UNAVAILABLE(QStringLiteral("a sound server of the test's own (pulseaudio is not installed)"));
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        TAVO_REQUIRE(!runtime.isEmpty(), QStringLiteral("a private XDG_RUNTIME_DIR for the test's sound server (run the test through ctest)"));
        // With -n no default configuration loads, so this socket exists only because of the
        // module-native-protocol-unix given below.
        const QString socket = runtime + QStringLiteral("/pulse/native");
        m_soundServer.process()->setStandardOutputFile(QProcess::nullDevice());
        // The null sink "speaker" plays nowhere; its monitor is remapped as the source
        // "microphone", so the speech written to "speaker" is the only input. --exit-idle-time=-1
        // and --disallow-exit keep the server up between tests.
        m_soundServer.start(server, {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                                     QStringLiteral("--disallow-exit"), QStringLiteral("--use-pid-file=no"), QStringLiteral("--system=no"),
                                     QStringLiteral("-L"), QStringLiteral("module-native-protocol-unix"),
                                     QStringLiteral("-L"), QStringLiteral("module-null-sink sink_name=speaker"),
                                     QStringLiteral("-L"), QStringLiteral("module-remap-source master=speaker.monitor source_name=microphone")});
        if (!m_soundServer.waitForStarted(5000))
            TAVO_SKIP_UNAVAILABLE(QStringLiteral("a sound server: pulseaudio did not start here"));
        // Waits until the socket appears or the server dies; the trailing isRunning check also
        // skips when the wait ended because the server exited.
        if (!QTest::qWaitFor([&] { return QFileInfo::exists(socket) || !m_soundServer.isRunning(); }, 10000) || !m_soundServer.isRunning())
            TAVO_SKIP_UNAVAILABLE(QStringLiteral("a sound server: pulseaudio offers no socket here"));
        // Set only once the socket exists, so later audio clients in this process connect to this
        // server alone.
        qputenv("PULSE_SERVER", "unix:" + socket.toUtf8());
        VoiceTest::captureLog();
    }

    // Stops the private sound server, giving it up to 2000 ms.
    void cleanupTestCase() { m_soundServer.stopAndWait(2000); }

    void spokenRequestIsUploadedAndTranscribed()
    {
        qputenv("GROQ_API_KEY", "real-recording-key");
        SpeechToTextStandin standin;
        QVERIFY(standin.start());
        // Matches the key put in the environment above; the queued reply keeps its leading space
        // and newline so the trimming at the end can be checked.
        standin.expectedKey = "real-recording-key";
        standin.queueReply(200, " create a task to book a flight to Lisbon\n");
        CoordinatorFixture f;
        VoiceTest::captureLog();
        AudioManagerService service(std::make_unique<QtAudioCaptureBackend>(), std::make_unique<GroqService>(standin.endpoint()));
        QSignalSpy levels(&service, &AudioManagerService::audioLevel);
        NotificationSpy notifications;
        // The coordinator, with the product's transcript panel.
        RealTranscriptFactory windows;
        std::unique_ptr<MainViewModel> coordinator = startedCoordinator(f, &service, &windows);
        MainViewModel &vm = *coordinator;
        QVERIFY(!vm.isInitializing());

        service.startRecording(RecordingSource::flower);
        (void)QTest::qWaitFor([&] { return service.isRecording(); }, 5000);
        // A recording that never starts skips only when the log names a denied microphone
        // permission; any other cause fails, with every captured log line joined by " | ".
        if (!service.isRecording()) {
            if (logLines().contains(QStringLiteral("Error: Microphone permission denied.")))
                TAVO_SKIP_UNAVAILABLE(QStringLiteral("an audio input: the sound server offers none to Qt Multimedia here"));
            QFAIL(qPrintable(QStringLiteral("recording did not start: ") + logLines().join(QStringLiteral(" | "))));
        }
        // Read now, because the file at this path must be gone once the upload is done.
        const QString recording = service.recordingPath();

        // The media pipeline takes a moment to start writing, more so on a busy machine.
        QTest::qWait(1000);
        ManagedProcess speaker;
        speaker.process()->setStandardOutputFile(QProcess::nullDevice());
        speaker.start(m_speaker, {QStringLiteral("-s"), QStringLiteral("150"), QStringLiteral("Create a task to book a flight to Lisbon")});
        QVERIFY(speaker.waitForStarted(5000));
        // Up to 20 s for the speech to finish; the extra 500 ms below lets its tail reach the
        // recording before the stop.
        QVERIFY(QTest::qWaitFor([&] { return !speaker.isRunning(); }, 20000));
        QTest::qWait(500);

        bool done = false;
        // The callback only sets done, and QTRY_VERIFY_WITH_TIMEOUT keeps the event loop turning
        // until the stop has completed.
        service.stopRecording([&] { done = true; }, QStringLiteral("FlowerWindow"));
        QTRY_VERIFY_WITH_TIMEOUT(done, 20000);

        QCOMPARE(standin.uploads().size(), 1);
        const auto upload = standin.uploads().first();
        QVERIFY2(upload.wellFormed, qPrintable(upload.problem));
        const QByteArray audio = upload.field(QStringLiteral("file"));
        QVERIFY2(audio.size() > 2000, qPrintable(QString::number(audio.size())));
        // An MPEG-4 file starts with a 4-byte box size followed by the box type "ftyp", hence
        // bytes 4 to 7.
        QCOMPARE(audio.mid(4, 4), QByteArray("ftyp")); // an MPEG-4 file
        QCOMPARE(upload.field(QStringLiteral("language")), QByteArray("en"));

        // The speech moved the level meter.
        float loudest = 0;
        // Each audioLevel emission puts its level in argument 0; the loudest one shows the
        // synthesized speech got through.
        for (const auto &args : std::as_const(levels))
            loudest = std::max(loudest, args.at(0).toFloat());
        QVERIFY2(loudest > 0.05f, qPrintable(QString::number(loudest)));

        // The service keeps the reply as it came, untrimmed; only the panel's text below is
        // trimmed and capitalised.
        QCOMPARE(service.transcription(), QStringLiteral(" create a task to book a flight to Lisbon\n"));
        QCOMPARE(notifications.count(VoiceNotifications::TranscriptionCompleted), 1);
        // The coordinator put the text, trimmed and capitalised, into the panel's editor.
        QVERIFY(vm.windowRouter()->transcriptManager());
        QTRY_VERIFY(vm.windowRouter()->transcriptManager()->isWindowVisible());
        TranscriptView *view = shownTranscript();
        QVERIFY(view && view->isEditorShown());
        QCOMPARE(view->editor()->toPlainText(), QStringLiteral("Create a task to book a flight to Lisbon"));
        QCOMPARE(vm.transcriptInput(), view->editor()->toPlainText());
        // Text that came from a recording is reported with source "auto".
        QCOMPARE(f.analytics.lastProperties(QStringLiteral("transcription_interaction")).value(QStringLiteral("source")).toString(),
                 QStringLiteral("auto"));
        // The local recording is deleted after the upload, and no temporary files are left.
        QVERIFY(!QFileInfo::exists(recording));
        QTRY_VERIFY(VoiceTest::tempFiles().isEmpty());
    }
};

TAVO_TEST_MAIN(RealRecordingTest)
#include "tst_realrecording.moc"
