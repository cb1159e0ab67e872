#include "FakeAudioCaptureBackend.h"
#include "FakeScheduler.h"
#include "FakeTranscriptCoordinator.h"
#include "Platform/NotificationCenter.h"
#include "NotificationSpy.h"
#include "RecordingAnalyticsClient.h"
#include "TestMain.h"
#include "VoiceTestHelpers.h"
#include "WindowSystemKeys.h"
#include "analytics/AnalyticsService.h"
#include "theme/CircleButton.h"
#include "voice/AudioManagerService.h"
#include "voice/TranscriptView.h"
#include "voice/TranscriptWindowManager.h"
#include "voice/Notifications.h"
#include "widgets/Notifications.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>

namespace {

// Shows a window of ours and gives it the keyboard, on one of its fields.
bool showWithKeyboard(QWidget &window, QWidget *field)
{
    window.show();
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window))
        return false;
    field->setFocus();
    return true;
}

}

class TranscriptPanelTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeScheduler> m_clock;
    std::unique_ptr<AudioManagerService> m_audio;
    std::unique_ptr<FakeTranscriptCoordinator> m_coordinator;
    std::unique_ptr<TranscriptWindowManager> m_manager;
    RecordingAnalyticsClient m_analytics;

    QPoint expectedOrigin() const
    {
        return TranscriptWindowManager::panelOrigin(QGuiApplication::primaryScreen()->availableGeometry(), QSize(408, 500));
    }
    void showAndSettle()
    {
        m_manager->show();
        m_clock->advance(BaseWindowManager::fadeDurationMs);
    }
    QPlainTextEdit *editor() const { return m_manager->content()->editor(); }

private Q_SLOTS:
    void initTestCase()
    {
        VoiceTest::captureLog();
        AnalyticsService::instance().setClient(&m_analytics);
    }
    void cleanupTestCase() { AnalyticsService::instance().setClient(nullptr); }

    void init()
    {
        m_analytics.clear();
        VoiceTest::logLines().clear();
        m_clock = std::make_unique<FakeScheduler>();
        m_audio = std::make_unique<AudioManagerService>(std::make_unique<FakeAudioCaptureBackend>(),
                                                        std::make_unique<GroqService>(QStringLiteral("https://speech.invalid/x")));
        m_coordinator = std::make_unique<FakeTranscriptCoordinator>();
        m_manager = std::make_unique<TranscriptWindowManager>(m_coordinator.get(), m_audio.get());
    }

    void cleanup()
    {
        m_manager.reset();
        m_coordinator.reset();
        m_audio.reset();
        m_clock.reset();
    }

    // Bottom centre, and above the canvas prompt bar when that stands where the panel would.
    void panelOriginIsBottomCentre_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QRect>("promptBar");
        QTest::addColumn<QPoint>("origin");
        QTest::newRow("whole screen") << QRect(0, 0, 1920, 1080) << QRect() << QPoint(756, 550);
        QTest::newRow("menu bar and dock") << QRect(0, 25, 1440, 795) << QRect() << QPoint(516, 290);
        QTest::newRow("second screen to the right") << QRect(1920, 0, 1280, 1000) << QRect() << QPoint(2356, 470);
        QTest::newRow("odd width") << QRect(0, 0, 1025, 768) << QRect() << QPoint(309, 238);
        QTest::newRow("over the prompt bar") << QRect(0, 0, 1920, 1080) << QRect(750, 960, 420, 104) << QPoint(756, 430);
        QTest::newRow("prompt bar on another screen") << QRect(0, 0, 1920, 1080) << QRect(2670, 960, 420, 104) << QPoint(756, 550);
        QTest::newRow("prompt bar above the panel's bottom edge") << QRect(0, 0, 1920, 1080) << QRect(750, 1070, 420, 10)
                                                                    << QPoint(756, 550);
    }

    void panelOriginIsBottomCentre()
    {
        QFETCH(QRect, available);
        QFETCH(QRect, promptBar);
        QFETCH(QPoint, origin);
        const QPoint got = TranscriptWindowManager::panelOrigin(available, QSize(408, 500), promptBar);
        QVERIFY2(qAbs(got.x() - origin.x()) <= 1 && got.y() == origin.y(),
                 qPrintable(QStringLiteral("%1,%2").arg(got.x()).arg(got.y())));
    }

    void showAndHideRunTheirSteps()
    {
        NotificationSpy spy;
        QVERIFY(!m_manager->window()); // no panel before the first show
        m_manager->show();
        QWidget *panel = m_manager->window();
        QVERIFY(panel && panel->isVisible());
        QCOMPARE(panel->size(), QSize(408, 500));
        QCOMPARE(panel->pos(), expectedOrigin());
        QVERIFY(panel->windowFlags() & Qt::Tool);
        QVERIFY(panel->windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(panel->windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(!(panel->windowFlags() & Qt::WindowDoesNotAcceptFocus)); // the editor must take typing
        QVERIFY(m_manager->isWindowVisible());
        QCOMPARE(spy.names(), QStringList{VoiceNotifications::TranscriptViewWillAppear});
        m_clock->advance(BaseWindowManager::fadeDurationMs);
        QCOMPARE(panel->windowOpacity(), 1.0);

        // A second show replaces the view and announces itself again; still one panel.
        TranscriptView *first = m_manager->content();
        m_manager->show();
        QVERIFY(m_manager->content() != first);
        QCOMPARE(spy.count(VoiceNotifications::TranscriptViewWillAppear), 2);
        QCOMPARE(m_manager->window(), panel);

        // Hiding lets the audio service's transcription go, but never a recording.
        m_audio->startRecording(RecordingSource::flower);
        m_clock->runPending();
        m_manager->hide();
        QVERIFY(!m_manager->isWindowVisible());
        QCOMPARE(spy.count(VoiceNotifications::TranscriptViewDidDisappear), 1);
        m_clock->advance(BaseWindowManager::fadeDurationMs);
        QVERIFY(!panel->isVisible());
        QVERIFY(m_audio->isRecording());
        QVERIFY(VoiceTest::logLines().contains(QStringLiteral("Transcription Cleared")));
        m_audio->cancelRecording(RecordingSource::unknown);

        // A hide of a hidden panel does nothing at all.
        m_manager->hide();
        QCOMPARE(spy.count(VoiceNotifications::TranscriptViewDidDisappear), 1);
    }

    void cleanupWhileShownDeletesTheViewQuietly()
    {
        // At quit the window's content is deleted on a later turn while the manager, which
        // watches the view's events, is still alive; the view's last events must not be
        // taken for a live view's (the sanitizer stops the test when they are).
        showAndSettle();
        QPointer<TranscriptView> view = m_manager->content();
        QVERIFY(view);
        m_manager->cleanup();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!view);
    }

    void hideDuringFadeInRunsAgainAfterIt()
    {
        NotificationSpy spy;
        m_manager->show();
        m_clock->advance(100);
        m_manager->hide();
        QCOMPARE(spy.count(VoiceNotifications::TranscriptViewDidDisappear), 1);
        QVERIFY(m_manager->window()->isVisible());
        m_clock->advance(200); // the fade-in ends and the queued hide runs all its steps again
        QCOMPARE(spy.count(VoiceNotifications::TranscriptViewDidDisappear), 2);
        m_clock->advance(BaseWindowManager::fadeDurationMs);
        QVERIFY(!m_manager->window()->isVisible());
    }

    void flowerRecordingStartHidesWithoutReport()
    {
        NotificationSpy spy;
        NotificationCenter::defaultCenter().post(WidgetsNotifications::FlowerViewWillAppear);
        QCOMPARE(spy.count(VoiceNotifications::TranscriptViewDidDisappear), 0);
        showAndSettle();
        NotificationCenter::defaultCenter().post(WidgetsNotifications::FlowerViewWillAppear);
        m_clock->advance(BaseWindowManager::fadeDurationMs);
        QVERIFY(!m_manager->window()->isVisible());
        QCOMPARE(spy.count(VoiceNotifications::TranscriptViewDidDisappear), 1);
        QCOMPARE(m_analytics.count(QStringLiteral("transcription_interaction")), 0);
    }

    void panelFollowsTranscriptionAndHeightChanges()
    {
        showAndSettle();
        QWidget *panel = m_manager->window();
        panel->move(10, 10);
        // The transcription is debounced by 100 ms: a failed dictation changes it.
        m_audio->startRecording(RecordingSource::flower);
        m_clock->runPending();
        m_audio->stopRecording(nullptr, QStringLiteral("FlowerWindow"));
        QTRY_VERIFY([&] {
            m_clock->runPending();
            return m_audio->transcription() == AudioManagerService::kTranscriptionFailedText;
        }());
        QCOMPARE(panel->pos(), QPoint(10, 10));
        m_clock->advance(99);
        QCOMPARE(panel->pos(), QPoint(10, 10));
        m_clock->advance(1);
        QCOMPARE(panel->pos(), expectedOrigin());

        panel->move(10, 10);
        NotificationCenter::defaultCenter().post(VoiceNotifications::transcriptHeightChanged);
        QCOMPARE(panel->pos(), expectedOrigin());
    }

    // The canvas prompt bar says where it stands; the panel opens above it, and at the bottom
    // again once the bar is gone.
    void panelOpensAboveTheCanvasPromptBar()
    {
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        const QRect bar(available.center().x() - 210, available.bottom() - 120, 420, 104);
        NotificationCenter::defaultCenter().post(VoiceNotifications::CanvasPromptBarPlacedPayload{bar});
        showAndSettle();
        QWidget *panel = m_manager->window();
        QCOMPARE(panel->geometry().bottom(), bar.top() - 1 - TranscriptWindowManager::kBottomMargin);
        m_manager->hide();
        m_clock->advance(BaseWindowManager::fadeDurationMs);
        NotificationCenter::defaultCenter().post(VoiceNotifications::CanvasPromptBarPlacedPayload{QRect()});
        showAndSettle();
        QCOMPARE(panel->pos(), expectedOrigin());
    }

    // A panel made after the bar was placed (the coordinator makes its panel on first use) asks
    // the bar where it stands, and opens above it all the same.
    void panelMadeAfterTheBarOpensAboveIt()
    {
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        const QRect bar(available.center().x() - 210, available.bottom() - 120, 420, 104);
        QObject standIn; // the canvas prompt bar, answering as it does
        NotificationCenter::defaultCenter().addObserver(VoiceNotifications::canvasPromptBarPlacementRequested, &standIn,
                                                        [bar](const Notification &) {
                                                            NotificationCenter::defaultCenter().post(
                                                                VoiceNotifications::CanvasPromptBarPlacedPayload{bar});
                                                        });
        m_manager = std::make_unique<TranscriptWindowManager>(m_coordinator.get(), m_audio.get());
        showAndSettle();
        QCOMPARE(m_manager->window()->geometry().bottom(), bar.top() - 1 - TranscriptWindowManager::kBottomMargin);
    }

    void closeAndSendReportAndHide_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("source");
        QTest::newRow("close button") << "close" << "transcript";
        QTest::newRow("send button") << "send" << "auto";
        QTest::newRow("return key") << "return" << "auto";
    }

    void closeAndSendReportAndHide()
    {
        QFETCH(QString, how);
        QFETCH(QString, source);
        m_coordinator->setTranscriptInput(QStringLiteral("  Book a flight  "));
        showAndSettle();
        if (how == QLatin1String("close"))
            m_manager->content()->closeButton()->click();
        else if (how == QLatin1String("send"))
            m_manager->content()->sendButton()->click();
        else
            QTest::keyClick(editor(), Qt::Key_Return);
        QVERIFY(!m_manager->isWindowVisible());
        QCOMPARE(m_analytics.count(QStringLiteral("transcription_interaction")), 0); // reported on a later turn
        m_clock->runPending();
        const QVariantMap event = m_analytics.lastProperties(QStringLiteral("transcription_interaction"));
        QCOMPARE(event.value(QStringLiteral("action")).toString(), QStringLiteral("close"));
        QCOMPARE(event.value(QStringLiteral("source")).toString(), source);
        QVERIFY(!event.contains(QStringLiteral("word_count")));
        if (how == QLatin1String("close")) {
            QVERIFY(m_coordinator->submissions.isEmpty());
            QVERIFY(VoiceTest::logLines().contains(QStringLiteral("Close button tapped in TranscriptView - Triggering window close")));
        } else {
            QCOMPARE(m_coordinator->submissions, QStringList{QStringLiteral("All Tasks:  Book a flight  ")});
            QCOMPARE(m_coordinator->transcriptInput(), QStringLiteral("Book a flight"));
        }
    }

    void failedSendKeepsPanelAndText()
    {
        m_coordinator->failTaskCreation = true;
        m_coordinator->setTranscriptInput(QStringLiteral("Keep me"));
        showAndSettle();
        QTest::keyClick(editor(), Qt::Key_Return);
        m_clock->runPending();
        QCOMPARE(m_coordinator->submissions.size(), 1);
        QVERIFY(m_manager->isWindowVisible());
        QCOMPARE(editor()->toPlainText(), QStringLiteral("Keep me"));
        QCOMPARE(m_analytics.count(QStringLiteral("transcription_interaction")), 0);
    }

    void keysEditAndSend()
    {
        showAndSettle();
        NotificationSpy spy;
        QTest::keyClicks(editor(), QStringLiteral("a"));
        QCOMPARE(m_coordinator->transcriptInput(), QStringLiteral("a"));
        QCOMPARE(spy.count(VoiceNotifications::transcriptHeightChanged), 1); // once per change, even at the same height
        QTest::keyClick(editor(), Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(m_coordinator->transcriptInput(), QStringLiteral("a\n"));
        QTest::keyClick(editor(), Qt::Key_Enter); // keypad Enter is not Return: a plain new line
        QVERIFY(m_coordinator->submissions.isEmpty());
        QTest::keyClicks(editor(), QStringLiteral("b"));
        QTest::keyClick(editor(), Qt::Key_Return);
        QCOMPARE(m_coordinator->submissions.size(), 1);
        QVERIFY(m_coordinator->submissions.first().startsWith(QStringLiteral("All Tasks:a\n")));
        QVERIFY(!m_coordinator->submissions.first().endsWith(u'\n')); // Return inserted nothing
    }

    // Opened by a double tap over the canvas, the panel is typed into at once; on a busy machine
    // the window system makes it the focus window late, and the keys typed until then reached
    // the canvas's prompt bar: the text stayed there and its Return, typed after the panel got
    // the focus, sent nothing.
    void keysTypedBeforeThePanelHasTheFocusReachIt()
    {
        QWidget canvas;
        auto *bar = new QPlainTextEdit(&canvas);
        QVERIFY(showWithKeyboard(canvas, bar));
        QWindow *canvasWindow = canvas.windowHandle();
        auto type = [canvasWindow](int key, const QString &text) { WindowSystemKeys::type(canvasWindow, key, text); };
        showAndSettle();
        // The activation has not come yet: the keys still reach the canvas's window.
        QCOMPARE(QGuiApplication::focusWindow(), canvasWindow);
        type(Qt::Key_H, QStringLiteral("h"));
        type(Qt::Key_I, QStringLiteral("i"));
        type(Qt::Key_Return, QStringLiteral("\r"));
        QVERIFY(bar->toPlainText().isEmpty());
        QCOMPARE(m_coordinator->submissions.size(), 1);
        QVERIFY(m_coordinator->submissions.first().startsWith(QStringLiteral("All Tasks:hi")));
        // Once the panel has the focus, a window the user goes back to keeps its own keys.
        QVERIFY(QTest::qWaitForWindowActive(m_manager->window()));
        canvas.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&canvas));
        type(Qt::Key_A, QStringLiteral("a"));
        QCOMPARE(bar->toPlainText(), QStringLiteral("a"));
    }

    // Right after the sign-in the coordinator is still starting up when a double tap opens the
    // panel: the card shows "Initializing…" and no editor. The task typed at once (handed over
    // from the canvas, whose window still has the keyboard) reached no widget and was lost; it
    // is kept and typed into the editor once it shows, Return included.
    void keysTypedWhileInitializingReachTheEditor()
    {
        QWidget canvas;
        auto *bar = new QPlainTextEdit(&canvas);
        QVERIFY(showWithKeyboard(canvas, bar));
        m_coordinator->setInitializing(true);
        showAndSettle();
        QCOMPARE(QGuiApplication::focusWindow(), canvas.windowHandle());
        WindowSystemKeys::typeText(canvas.windowHandle(), QStringLiteral("hi there"));
        WindowSystemKeys::type(canvas.windowHandle(), Qt::Key_Return, QStringLiteral("\r"));
        QVERIFY(bar->toPlainText().isEmpty());
        QVERIFY(m_coordinator->submissions.isEmpty());
        m_coordinator->setInitializing(false);
        QCOMPARE(m_coordinator->submissions.size(), 1);
        QVERIFY2(m_coordinator->submissions.first().startsWith(QStringLiteral("All Tasks:hi there")),
                 qPrintable(m_coordinator->submissions.first()));
    }

    void editorHeightFollowsText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qreal>("min");
        QTest::addColumn<qreal>("max");
        QTest::newRow("empty") << QString() << 44.0 << 44.0;
        QTest::newRow("one short line") << QStringLiteral("Hi") << 44.0 << 52.0;
        QTest::newRow("three lines") << QStringLiteral("one\ntwo\nthree") << 80.0 << 110.0;
        QTest::newRow("long text is capped") << QString(3000, u'w') << 300.0 << 300.0;
        QTest::newRow("many lines are capped") << QStringLiteral("line\n").repeated(40) << 300.0 << 300.0;
    }

    void editorHeightFollowsText()
    {
        QFETCH(QString, text);
        QFETCH(qreal, min);
        QFETCH(qreal, max);
        const qreal h = TranscriptView::measureTextHeight(text);
        QVERIFY2(h >= min && h <= max, qPrintable(QString::number(h)));
    }

    void textFromTheCoordinatorReachesTheOpenEditor()
    {
        m_coordinator->setTranscriptInput(QStringLiteral("first"));
        showAndSettle();
        TranscriptView *view = m_manager->content();
        QCOMPARE(editor()->toPlainText(), QStringLiteral("first"));
        QCOMPARE(view->textEditorHeight(), TranscriptView::measureTextHeight(QStringLiteral("first")));
        NotificationSpy spy;
        const QString longer = QStringLiteral("a dictated request\n").repeated(6);
        m_coordinator->setTranscriptInput(longer);
        QCOMPARE(editor()->toPlainText(), longer);
        QCOMPARE(view->textEditorHeight(), TranscriptView::measureTextHeight(longer));
        QVERIFY(view->textEditorHeight() > 100);
        QCOMPARE(spy.count(VoiceNotifications::transcriptHeightChanged), 1);
        // The card still sits at the bottom of the panel once the height has settled.
        QTRY_COMPARE(view->card()->geometry().bottom(), 500 - 16 - 1);
    }

    void initializingShowsPlaceholder()
    {
        m_coordinator->setInitializing(true);
        m_coordinator->setTranscriptInput(QStringLiteral("waiting"));
        showAndSettle();
        TranscriptView *view = m_manager->content();
        QVERIFY(!view->isEditorShown());
        QVERIFY(view->placeholder()->isVisible());
        QCOMPARE(view->placeholder()->text(), QStringLiteral("Initializing\u2026"));
        QVERIFY(!view->sendButton()->isEnabled());
        view->sendButton()->click();
        view->send();
        QVERIFY(m_coordinator->submissions.isEmpty());

        m_coordinator->setInitializing(false);
        QVERIFY(view->isEditorShown());
        QVERIFY(!view->placeholder()->isVisible());
        QCOMPARE(editor()->toPlainText(), QStringLiteral("waiting"));
        QVERIFY(view->sendButton()->isEnabled());

        // The close button works throughout.
        m_coordinator->setInitializing(true);
        view->closeButton()->click();
        QVERIFY(!m_manager->isWindowVisible());
    }

    void entranceAnimationEndsAtFullSize()
    {
        showAndSettle();
        TranscriptView *view = m_manager->content();
        QCOMPARE(view->animationOpacity(), 0.0);
        QCOMPARE(view->animationScale(), 0.8);
        m_clock->advance(100);
        QTRY_COMPARE_WITH_TIMEOUT(view->animationScale(), 1.0, 3000);
        QCOMPARE(view->animationOpacity(), 1.0);
    }

    void twoManagersShareTheTextButNotTheirPanels()
    {
        TranscriptWindowManager other(m_coordinator.get(), m_audio.get());
        showAndSettle();
        other.show();
        m_clock->advance(BaseWindowManager::fadeDurationMs);
        QCOMPARE(other.window()->pos(), m_manager->window()->pos());
        QTest::keyClicks(editor(), QStringLiteral("shared"));
        QCOMPARE(other.content()->editor()->toPlainText(), QStringLiteral("shared"));
        m_manager->hide();
        m_clock->advance(BaseWindowManager::fadeDurationMs);
        QVERIFY(!m_manager->window()->isVisible());
        QVERIFY(other.window()->isVisible());
    }
};

TAVO_TEST_MAIN(TranscriptPanelTest)
#include "tst_transcriptpanel.moc"
