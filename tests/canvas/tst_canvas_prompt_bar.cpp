// The canvas prompt bar: where a submission goes, the editor's height and placeholder, and the
// microphone mode over the real recorder with a scripted audio backend and speech client.
#include "FakeAudioCaptureBackend.h"
#include "FakeCanvasCoordinator.h"
#include "FakeScheduler.h"
#include "ManualAnimationDriver.h"
#include "NotificationSpy.h"
#include "RecordingAnalyticsClient.h"
#include "ScriptedSpeechService.h"
#include "TestMain.h"
#include "analytics/AnalyticsService.h"
#include "canvas/CanvasAIOverlayView.h"
#include "canvas/CanvasSearchFieldView.h"
#include "canvas/ControlsRowView.h"
#include "canvas/MiniAppToggleView.h"
#include "canvas/RecordButtonView.h"
#include "theme/CustomToggle.h"
#include "voice/AudioManagerService.h"
#include "voice/RecordingSource.h"
#include "widgets/SearchViewModel.h"
#include "Platform/Log.h"
#include "Platform/NotificationCenter.h"
#include "canvas/Notifications.h"
#include "categories/Notifications.h"
#include "chat/Notifications.h"
#include "voice/Notifications.h"

#include <QLabel>
#include <QPaintEngine>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <limits>

namespace {
void post(const QString &name, const QVariant &object = {}, const QVariantMap &userInfo = {})
{
    NotificationCenter::defaultCenter().post(name, object, userInfo);
}
QStringList logLines;

// A paint device that notes what is drawn on it, text or pictures, and whether in perspective.
class DrawRecorder : public QPaintDevice {
public:
    struct Draw {
        QString what; // "text" or "picture"
        bool inPerspective = false;
        bool operator==(const Draw &) const = default;
    };
    explicit DrawRecorder(QSize size) : m_size(size) {}
    ~DrawRecorder() override = default;
    const QList<Draw> &draws() const { return m_engine.draws; }
    QPaintEngine *paintEngine() const override { return &m_engine; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth: return m_size.width();
        case PdmHeight: return m_size.height();
        case PdmWidthMM: return m_size.width() * 254 / 960;
        case PdmHeightMM: return m_size.height() * 254 / 960;
        case PdmDepth: return 32;
        case PdmNumColors: return std::numeric_limits<int>::max();
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        default: return 96; // the resolutions
        }
    }

private:
    struct Engine : QPaintEngine {
        QList<Draw> draws;
        Engine() : QPaintEngine(AllFeatures) {}
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        Type type() const override { return User; }
        void updateState(const QPaintEngineState &) override {}
        void drawPath(const QPainterPath &) override {}
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override { note(QStringLiteral("picture")); }
        void drawImage(const QRectF &, const QImage &, const QRectF &, Qt::ImageConversionFlags) override { note(QStringLiteral("picture")); }
        void drawTextItem(const QPointF &, const QTextItem &) override { note(QStringLiteral("text")); }
        void note(const QString &what) { draws.append({what, painter()->combinedTransform().type() == QTransform::TxProject}); }
    };
    QSize m_size;
    mutable Engine m_engine;
};
}

// A bar in a window-sized host over a recording coordinator, the real recorder (scripted
// backend and speech client) and recorded analytics, in virtual time.
struct BarFixture {
    FakeScheduler clock;
    RecordingAnalyticsClient analytics;
    FakeAudioCaptureBackend *backend = new FakeAudioCaptureBackend;
    ScriptedSpeechService *speech = new ScriptedSpeechService;
    AudioManagerService audio{std::unique_ptr<AudioCaptureBackend>(backend), std::unique_ptr<GroqService>(speech)};
    FakeCanvasCoordinator coordinator;
    QWidget host;
    CanvasAIOverlayView *bar;

    BarFixture()
    {
        AnalyticsService::instance().setClient(&analytics);
        coordinator.audio = &audio;
        host.resize(1200, 800);
        bar = new CanvasAIOverlayView(&coordinator, &host);
        host.show();
        // Past the focus request of the bar's appearance.
        clock.advance(CanvasAIOverlayView::focusDelayMs);
    }
    ~BarFixture() { AnalyticsService::instance().setClient(nullptr); }

    SearchViewModel *model() { return bar->searchViewModel(); }
    CanvasSearchFieldView *field() { return bar->searchField(); }
    QStringList voiceEvents()
    {
        QStringList out;
        for (const auto &call : analytics.events(QStringLiteral("voice_recording")))
            out << call.properties.value("action").toString() + ":" + call.properties.value("source").toString();
        return out;
    }
    // The flower records first and leaves its transcript in the recorder.
    void earlierFlowerTranscript(const QString &text)
    {
        audio.startRecording(RecordingSource::flower);
        clock.runPending();
        audio.stopRecording([] {}, QStringLiteral("FlowerWindow"));
        clock.runPending();
        speech->answer(int(speech->requests.size()) - 1, text);
        clock.runPending();
        QCOMPARE(audio.transcription(), text);
        analytics.clear();
    }
};

class TestCanvasPromptBar : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        logLines.clear();
        Log::setSink([](const QString &line) { logLines << line; });
    }
    void cleanup() { Log::setSink(nullptr); }

    void submissionGoesToTheCoordinatorWithTheTarget()
    {
        BarFixture f;
        f.bar->setMiniAppEnabled(true);
        post(CategoriesNotifications::focusCanvasAIOverlayWithCategory, {}, {{"categoryTitle", "Research"}});
        QCOMPARE(f.bar->targetCategoryTitle(), QStringLiteral("Research"));
        QCOMPARE(f.field()->placeholderText(), QStringLiteral("Add task to Research"));
        QVERIFY(f.bar->animateBounce());
        f.clock.advance(CanvasAIOverlayView::bounceMs);
        QVERIFY(!f.bar->animateBounce());

        QTest::keyClicks(f.field()->editor(), "Summarise the week");
        QCOMPARE(f.model()->searchText(), QStringLiteral("Summarise the week"));
        QTest::keyClick(f.field()->editor(), Qt::Key_Return);
        QCOMPARE(f.coordinator.submissions.size(), 1);
        QCOMPARE(f.coordinator.submissions[0].query, QStringLiteral("Summarise the week"));
        QCOMPARE(f.coordinator.submissions[0].categoryTitle, QStringLiteral("Research"));
        QCOMPARE(f.coordinator.submissions[0].miniApp, true);
        // The target goes back; the switch keeps its state.
        QCOMPARE(f.bar->targetCategoryTitle(), QStringLiteral("All Tasks"));
        QVERIFY(f.bar->isMiniAppEnabled());
        QCOMPARE(f.model()->searchText(), QString());
        QCOMPARE(f.field()->editor()->toPlainText(), QString());
    }

    // Each row: what happens after a column aimed the bar at "Research", and the target after.
    void targetResets_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("target");
        QTest::newRow("press on empty canvas") << CanvasNotifications::canvasGeneralClick << "All Tasks";
        QTest::newRow("focus request") << CanvasNotifications::focusCanvasAIOverlay << "All Tasks";
        QTest::newRow("category request without a title") << CategoriesNotifications::focusCanvasAIOverlayWithCategory << "All Tasks";
        QTest::newRow("pointer leaves upwards") << "leave:51" << "All Tasks";
        QTest::newRow("pointer leaves at the screen's bottom") << "leave:50" << "Research";
        QTest::newRow("a sample prompt is dropped in") << CanvasNotifications::canvasInsertSearchText << "Research";
    }
    void targetResets()
    {
        QFETCH(QString, event);
        QFETCH(QString, target);
        BarFixture f;
        post(CategoriesNotifications::focusCanvasAIOverlayWithCategory, {}, {{"categoryTitle", "Research"}});
        QVERIFY(f.bar->isHovered());
        const int loweredBefore = f.bar->loweredOffset();
        if (event.startsWith("leave:"))
            f.bar->handleHoverAt(false, event.mid(6).toDouble());
        else if (event == CanvasNotifications::canvasInsertSearchText)
            post(CanvasNotifications::canvasInsertSearchText, QStringLiteral("Draft a memo"));
        else
            post(event.toLatin1().constData());
        QCOMPARE(f.bar->targetCategoryTitle(), target);
        if (event == "leave:51") {
            QVERIFY(!f.bar->isHovered());
            QCOMPARE(f.bar->loweredOffset(), 70);
        } else {
            QCOMPARE(f.bar->loweredOffset(), loweredBefore);
        }
    }

    void insertedTextReplacesTheField()
    {
        BarFixture f;
        f.model()->setSearchText("old");
        post(CanvasNotifications::canvasInsertSearchText, QStringLiteral("Draft a memo"));
        QCOMPARE(f.model()->searchText(), QStringLiteral("Draft a memo"));
        QVERIFY(f.bar->animateBounce());
        // Not a string: only raises the bar.
        f.bar->handleHoverAt(false, 400);
        post(CanvasNotifications::canvasInsertSearchText, 42);
        QCOMPARE(f.model()->searchText(), QStringLiteral("Draft a memo"));
        QVERIFY(f.bar->isHovered());
    }

    void returnAndRecordButtonSubmit()
    {
        BarFixture f;
        QTest::keyClicks(f.field()->editor(), "one");
        QTest::keyClick(f.field()->editor(), Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(f.field()->editor(), "two");
        QCOMPARE(f.model()->searchText(), QStringLiteral("one\ntwo"));
        QVERIFY(f.coordinator.submissions.isEmpty());
        // Keypad Enter is another key.
        QTest::keyClick(f.field()->editor(), Qt::Key_Enter);
        QVERIFY(f.coordinator.submissions.isEmpty());
        f.model()->setSearchText("one\ntwo");
        QTest::keyClick(f.field()->editor(), Qt::Key_Return);
        QTest::keyClick(f.field()->editor(), Qt::Key_Return); // an empty field submits nothing
        QCOMPARE(f.coordinator.submissions.size(), 1);
        QCOMPARE(f.coordinator.submissions[0].query, QStringLiteral("one\ntwo"));

        // The record button sends as soon as the field holds anything, spaces included.
        RecordButtonView *record = f.bar->controlsRow()->recordButton();
        QCOMPARE(record->imageName(), QStringLiteral("btn_mic"));
        f.model()->setSearchText("  ");
        QCOMPARE(record->imageName(), QStringLiteral("btn_send"));
        f.bar->handleMicrophoneTap();
        QCOMPARE(f.coordinator.submissions.size(), 2);
        QCOMPARE(f.coordinator.submissions[1].query, QStringLiteral("  "));
        QCOMPARE(f.model()->searchText(), QString());
        QVERIFY(!f.bar->isMicrophoneMode());
        QVERIFY(f.bar->isControlsVisible());
    }

    void editorHeightFollowsTheText()
    {
        BarFixture f;
        const qreal width = f.field()->width();
        QVERIFY(width > 100);
        QCOMPARE(f.field()->textEditorHeight(), 36.0);
        QCOMPARE(CanvasSearchFieldView::measureTextHeight(QString(), width), 36.0);
        qreal previous = 36;
        QString text;
        QList<qreal> heights;
        for (int line = 0; line < 12; ++line) {
            text += (line ? "\n" : "") + QStringLiteral("line %1").arg(line);
            f.model()->setSearchText(text);
            QVERIFY(f.field()->textEditorHeight() >= previous);
            previous = f.field()->textEditorHeight();
            heights << previous;
        }
        QCOMPARE(heights.first(), 36.0);
        QVERIFY(heights[3] > 36.0 && heights[3] < 140.0);
        QCOMPARE(heights.last(), 140.0);
        QCOMPARE(f.field()->height(), 140);
        // A long line wraps and grows the editor as new lines would.
        QVERIFY(CanvasSearchFieldView::measureTextHeight(QString(400, QLatin1Char('w')), width) > 36.0);
        f.model()->submitSearch();
        QCOMPARE(f.field()->textEditorHeight(), 36.0);
    }

    // Empty and at every height up to its cap the field shows its lines whole and no scroll
    // bar; only text taller than the cap scrolls. Its 18 px editor used to set its one line
    // 4 px down, cut 2 px of it and show a scroll bar over the end of the placeholder.
    void editorShowsItsLinesWholeWithoutAScrollBar()
    {
        BarFixture f;
        QPlainTextEdit *editor = f.field()->editor();
        QScrollBar *bar = editor->verticalScrollBar();
        auto lineRect = [editor](int position) {
            QTextCursor cursor(editor->document());
            cursor.setPosition(position);
            return editor->cursorRect(cursor);
        };
        QString text;
        for (int lines = 0; lines <= 12; ++lines) {
            if (lines > 0)
                text += (lines > 1 ? "\n" : "") + QStringLiteral("line %1").arg(lines);
            f.model()->setSearchText(text);
            QCoreApplication::sendPostedEvents();
            const QString row = QStringLiteral("%1 sentences, field %2").arg(lines).arg(f.field()->height());
            if (f.field()->textEditorHeight() < CanvasSearchFieldView::maxHeight) {
                QVERIFY2(!bar->isVisibleTo(editor), qPrintable(row));
                QVERIFY2(bar->maximum() == 0, qPrintable(row));
                QVERIFY2(lineRect(0).top() >= 0, qPrintable(row));
                QVERIFY2(lineRect(int(text.size())).bottom() < editor->viewport()->height(), qPrintable(row));
            } else {
                QVERIFY2(bar->isVisibleTo(editor) == (bar->maximum() > 0), qPrintable(row));
            }
        }
        QVERIFY(bar->isVisibleTo(editor)); // twelve lines are more than the cap holds
        f.model()->submitSearch();
        QCoreApplication::sendPostedEvents();
        QVERIFY(!bar->isVisibleTo(editor));
    }

    // The bar tells the transcript panel where it stands on screen when raised, and that it is
    // gone once its window hides; asked, it says it again.
    void announcesWhereItStands()
    {
        NotificationSpy spy;
        BarFixture f;
        auto lastFrame = [&spy] {
            const QList<Notification> placed = spy.named(VoiceNotifications::canvasPromptBarPlaced);
            const auto payload = placed.isEmpty() ? std::nullopt
                                                  : NotificationCenter::decode<VoiceNotifications::CanvasPromptBarPlacedPayload>(placed.last());
            return payload ? std::optional<QRect>(payload->frame) : std::nullopt;
        };
        QCoreApplication::processEvents(); // the window's placement on screen
        QVERIFY(lastFrame());
        QCOMPARE(*lastFrame(), QRect(f.host.mapToGlobal(f.bar->pos()), f.bar->size()));
        // Moved with its window.
        f.host.move(f.host.pos() + QPoint(30, 40));
        QCoreApplication::processEvents();
        QCOMPARE(*lastFrame(), QRect(f.host.mapToGlobal(f.bar->pos()), f.bar->size()));
        QVERIFY(f.bar->geometry().bottom() < f.host.height());
        // Asked (by a transcript panel made later), it says so again at once.
        const QRect placed = *lastFrame();
        spy.clear();
        NotificationCenter::defaultCenter().post(VoiceNotifications::canvasPromptBarPlacementRequested);
        QVERIFY(lastFrame());
        QCOMPARE(*lastFrame(), placed);
        f.host.hide();
        QVERIFY(lastFrame());
        QVERIFY(lastFrame()->isEmpty());
        spy.clear();
        NotificationCenter::defaultCenter().post(VoiceNotifications::canvasPromptBarPlacementRequested);
        QVERIFY(lastFrame());
        QVERIFY(lastFrame()->isEmpty());
    }

    // Typed past the height cap, lines keep their first letters: the scroll bar that comes
    // with the cap narrows the editor, and its lines used to slide left under the border by
    // what the bar took ("ast year" for "last year").
    void linesKeepTheirFirstLettersPastTheCap()
    {
        BarFixture f;
        QPlainTextEdit *editor = f.field()->editor();
        editor->setFocus();
        // Typed as one paragraph that wraps, a word at a time.
        const QString line = QStringLiteral("last year the board met every week to plan the offsite in detail ");
        for (int lines = 1; lines <= 12; ++lines) {
            for (const QString &word : line.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                QTest::keyClicks(editor, word + QLatin1Char(' '));
                QCoreApplication::sendPostedEvents();
                QVERIFY2(editor->horizontalScrollBar()->value() == 0, qPrintable(QStringLiteral("after \"%1\"").arg(word)));
            }
            QCoreApplication::sendPostedEvents();
            const QString row = QStringLiteral("%1 sentences, field %2").arg(lines).arg(f.field()->height());
            QVERIFY2(editor->horizontalScrollBar()->value() == 0, qPrintable(row));
            // Every paragraph starts at the editor's left edge, where the first one started.
            for (QTextBlock block = editor->document()->begin(); block.isValid(); block = block.next()) {
                QTextCursor cursor(block);
                QVERIFY2(editor->cursorRect(cursor).left() >= 0, qPrintable(row));
            }
        }
        QVERIFY(f.field()->textEditorHeight() >= CanvasSearchFieldView::maxHeight);
        QVERIFY(editor->verticalScrollBar()->isVisibleTo(editor));
    }

    // Typed text stands on the placeholder's line: its ink spans the same rows.
    void typedTextTakesThePlaceholdersLine()
    {
        BarFixture f;
        CanvasSearchFieldView *field = f.field();
        // The field's fill, between its border and the text.
        const QColor fill = field->grab().toImage().pixelColor(6, field->height() / 2);
        auto inkRows = [field, &fill] {
            const QImage image = field->grab().toImage();
            const qreal dpr = image.devicePixelRatio();
            int top = -1;
            int bottom = -1;
            // Left of the record button's room, inside the border.
            for (int y = 2; y < image.height() - 2; ++y)
                for (int x = int(12 * dpr); x < int(120 * dpr); ++x)
                    if (qAbs(qGray(image.pixel(x, y)) - qGray(fill.rgb())) > 40) {
                        top = top < 0 ? y : top;
                        bottom = y;
                    }
            return QPair<qreal, qreal>(top / dpr, bottom / dpr);
        };
        QVERIFY(field->isPlaceholderShown());
        const auto placeholder = inkRows();
        QVERIFY(placeholder.first > 0);
        f.model()->setSearchText(field->placeholderText());
        QCoreApplication::sendPostedEvents();
        QVERIFY(!field->isPlaceholderShown());
        const auto typed = inkRows();
        QVERIFY2(qAbs(typed.first - placeholder.first) <= 1 && qAbs(typed.second - placeholder.second) <= 1,
                 qPrintable(QStringLiteral("placeholder %1-%2, text %3-%4").arg(placeholder.first).arg(placeholder.second).arg(typed.first).arg(typed.second)));
    }

    void placeholderTurnsEveryTwentySeconds()
    {
        BarFixture f;
        const QStringList &texts = CanvasAIOverlayView::placeholderTexts();
        QCOMPARE(f.field()->placeholderText(), QStringLiteral("Prepare today\u2019s meetings in Google Docs"));
        f.clock.advance(CanvasSearchFieldView::rotationIntervalMs - CanvasAIOverlayView::focusDelayMs - 1);
        QCOMPARE(f.field()->placeholderIndex(), 0);
        f.clock.advance(1);
        QCOMPARE(f.field()->placeholderText(), QStringLiteral("Find all Apple purchases from the last 2 years"));
        f.clock.advance(4 * CanvasSearchFieldView::rotationIntervalMs);
        QCOMPARE(f.field()->placeholderText(), texts.first()); // after the fifth, the first
        QCOMPARE(f.field()->placeholderKey(), QStringLiteral("0"));
        // A tick while text is typed does not advance.
        f.model()->setSearchText("x");
        QVERIFY(!f.field()->isPlaceholderShown());
        f.clock.advance(CanvasSearchFieldView::rotationIntervalMs);
        QCOMPARE(f.field()->placeholderIndex(), 0);
        f.model()->setSearchText("");
        // A category target shows where the task goes; back at "All Tasks" the sample returns.
        post(CategoriesNotifications::focusCanvasAIOverlayWithCategory, {}, {{"categoryTitle", "Research"}});
        QCOMPARE(f.field()->placeholderKey(), QStringLiteral("Research"));
        post(CanvasNotifications::canvasGeneralClick);
        QCOMPARE(f.field()->placeholderText(), texts.first());
    }

    // The placeholder's flip turns pictures of its two texts: text itself turned in perspective
    // is drawn from its glyphs' outlines, a quarter of a second of work per flip. At rest it is
    // drawn as text.
    void placeholderFlipTurnsPicturesOfItsTexts()
    {
        BarFixture f;
        ManualAnimationDriver frames;
        CanvasSearchFieldView *field = f.field();
        auto drawn = [field] {
            DrawRecorder device(field->size());
            field->render(&device);
            return device.draws();
        };
        const DrawRecorder::Draw upright{QStringLiteral("text"), false};
        const DrawRecorder::Draw turnedText{QStringLiteral("text"), true};
        const DrawRecorder::Draw turnedPicture{QStringLiteral("picture"), true};
        QVERIFY(drawn().contains(upright));
        field->advancePlaceholder();
        frames.advanceBy(300);
        const QList<DrawRecorder::Draw> flipping = drawn();
        QCOMPARE(flipping.count(turnedPicture), 2);
        QVERIFY(!flipping.contains(turnedText));
        frames.advanceBy(1000);
        const QList<DrawRecorder::Draw> after = drawn();
        QVERIFY(after.contains(upright));
        QVERIFY(!after.contains(turnedPicture));
    }

    // Each appearance of the editor used to start another rotation: after three uses of the
    // microphone mode the placeholder jumped three entries per tick.
    void onlyOneRotationPerShownEditor()
    {
        BarFixture f;
        for (int use = 0; use < 3; ++use) {
            f.bar->handleMicrophoneTap();
            f.clock.advance(CanvasAIOverlayView::controlsHideMs);
            QVERIFY(!f.field()->isVisible());
            QVERIFY(!f.field()->isRotationRunning());
            f.bar->cancelVoiceInput();
            QVERIFY(f.field()->isVisible());
            f.clock.advance(CanvasAIOverlayView::returnDelayMs);
        }
        const int before = f.field()->placeholderIndex();
        f.clock.advance(CanvasSearchFieldView::rotationIntervalMs);
        QCOMPARE(f.field()->placeholderIndex(), (before + 1) % 5);
        f.host.hide();
        QVERIFY(!f.field()->isRotationRunning());
        f.clock.advance(CanvasSearchFieldView::rotationIntervalMs);
        QCOMPARE(f.field()->placeholderIndex(), (before + 1) % 5);
    }

    void microphoneModeRecordsAndBringsTheTranscript()
    {
        BarFixture f;
        f.model()->setSearchText("");
        f.bar->handleMicrophoneTap();
        QVERIFY(!f.bar->isControlsVisible());
        QVERIFY(!f.bar->isMicrophoneMode());
        f.clock.advance(CanvasAIOverlayView::controlsHideMs);
        QVERIFY(f.bar->isMicrophoneMode());
        QVERIFY(f.bar->microphoneRow()->isVisible());
        QVERIFY(f.voiceEvents().isEmpty());
        f.clock.advance(CanvasAIOverlayView::recordingStartDelayMs - CanvasAIOverlayView::controlsHideMs);
        QCOMPARE(f.voiceEvents(), QStringList{"start:canvas"});
        QVERIFY(f.audio.isRecording());
        QCOMPARE(f.audio.currentRecordingSource(), RecordingSource::canvas);

        f.bar->finishVoiceInput();
        f.clock.runPending();
        QCOMPARE(f.voiceEvents(), (QStringList{"start:canvas", "stop:canvas"}));
        // Until the transcript is back the bar stays in the microphone mode.
        QVERIFY(f.bar->isMicrophoneMode());
        QCOMPARE(f.speech->requests.size(), 1);
        f.speech->answer(0, QStringLiteral("  Book a table for two\n"));
        f.clock.runPending();
        QCOMPARE(f.model()->searchText(), QStringLiteral("Book a table for two"));
        QVERIFY(!f.bar->isMicrophoneMode());
        QVERIFY(!f.bar->isControlsVisible());
        const bool focusBefore = f.bar->shouldFocusTextEditor();
        f.clock.advance(CanvasAIOverlayView::returnDelayMs);
        QVERIFY(f.bar->isControlsVisible());
        QVERIFY(f.bar->shouldFocusTextEditor() != focusBefore);
        QVERIFY(f.coordinator.submissions.isEmpty()); // the transcript is not sent
    }

    void closeDropsTheRecordingAndKeepsTheText()
    {
        BarFixture f;
        f.bar->handleMicrophoneTap();
        f.clock.advance(CanvasAIOverlayView::recordingStartDelayMs);
        QVERIFY(f.audio.isRecording());
        f.model()->setSearchText("kept"); // as a transcript from elsewhere would
        const bool focusBefore = f.bar->shouldFocusTextEditor();
        f.bar->cancelVoiceInput();
        f.clock.runPending();
        QVERIFY(!f.audio.isRecording());
        QVERIFY(f.speech->requests.isEmpty());
        QCOMPARE(f.voiceEvents(), (QStringList{"start:canvas", "stop:canvas"}));
        QVERIFY(!f.bar->isMicrophoneMode());
        QVERIFY(f.bar->isControlsVisible());
        QCOMPARE(f.model()->searchText(), QStringLiteral("kept"));
        f.clock.advance(CanvasAIOverlayView::returnDelayMs - 1);
        QCOMPARE(f.bar->shouldFocusTextEditor(), focusBefore);
        f.clock.advance(1);
        QVERIFY(f.bar->shouldFocusTextEditor() != focusBefore);
    }

    // A close or send after the microphone row came in but before the recording began used to
    // return the bar to typing, and then the recording started anyway with no control left.
    void leavingBeforeTheStartCancelsIt_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("atMs");
        QTest::newRow("close") << "close" << 400;
        QTest::newRow("send") << "send" << 400;
        QTest::newRow("send just before the start") << "send" << 549;
        QTest::newRow("reset by the coordinator") << "reset" << 300;
        QTest::newRow("reset before the row came in") << "reset" << 100;
    }
    void leavingBeforeTheStartCancelsIt()
    {
        QFETCH(QString, how);
        QFETCH(int, atMs);
        BarFixture f;
        f.bar->handleMicrophoneTap();
        f.clock.advance(atMs);
        if (how == "close")
            f.bar->cancelVoiceInput();
        else if (how == "send")
            f.bar->finishVoiceInput();
        else
            post(ChatNotifications::resetMicrophoneMode);
        f.clock.advance(2000);
        QVERIFY(!f.audio.isRecording());
        QVERIFY(!f.voiceEvents().contains("start:canvas"));
        QCOMPARE(f.backend->recordersCreated(), 0);
        QVERIFY(!f.bar->isMicrophoneMode());
        QVERIFY(f.bar->isControlsVisible());
        QVERIFY(f.field()->isVisible());
    }

    // A send with no recording of its own used to bring whatever transcript the recorder last
    // held (another microphone's) into the field.
    void onlyItsOwnRecordingFillsTheField_data()
    {
        QTest::addColumn<bool>("otherOwnerRecording");
        QTest::newRow("send before the recording started") << false;
        QTest::newRow("another microphone holds the recorder") << true;
    }
    void onlyItsOwnRecordingFillsTheField()
    {
        QFETCH(bool, otherOwnerRecording);
        BarFixture f;
        f.earlierFlowerTranscript(QStringLiteral("A flower transcript"));
        f.model()->setSearchText("typed");
        f.model()->setSearchText("");
        if (otherOwnerRecording) {
            f.audio.startRecording(RecordingSource::panel);
            f.clock.runPending();
        }
        f.bar->handleMicrophoneTap();
        f.clock.advance(otherOwnerRecording ? CanvasAIOverlayView::recordingStartDelayMs : 400);
        f.bar->finishVoiceInput();
        f.clock.advance(1000);
        QCOMPARE(f.model()->searchText(), QString());
        QVERIFY(!f.bar->isMicrophoneMode());
        QVERIFY(f.bar->isControlsVisible());
        // Another owner's recording is left to its owner.
        QCOMPARE(f.audio.isRecording(), otherOwnerRecording);
        if (otherOwnerRecording)
            QCOMPARE(f.audio.currentRecordingSource(), RecordingSource::panel);
    }

    void resetEndsTheMicrophoneModeWithoutTheRecorder()
    {
        BarFixture f;
        // While typing nothing visible happens.
        post(ChatNotifications::resetMicrophoneMode);
        QVERIFY(!f.bar->isMicrophoneMode());
        QVERIFY(f.bar->isControlsVisible());

        f.bar->handleMicrophoneTap();
        f.clock.advance(CanvasAIOverlayView::recordingStartDelayMs);
        QVERIFY(f.audio.isRecording());
        const bool focusBefore = f.bar->shouldFocusTextEditor();
        post(ChatNotifications::resetMicrophoneMode);
        QVERIFY(!f.bar->isMicrophoneMode());
        QVERIFY(!f.bar->isControlsVisible());
        QVERIFY(f.audio.isRecording()); // the coordinator deals with the recorder
        f.clock.advance(CanvasAIOverlayView::returnDelayMs);
        QVERIFY(f.bar->isControlsVisible());
        QCOMPARE(f.bar->shouldFocusTextEditor(), focusBefore);
    }

    void appearanceRaisesAndFocusesLater()
    {
        FakeScheduler clock;
        FakeCanvasCoordinator coordinator;
        QWidget host;
        host.resize(1200, 800);
        auto *bar = new CanvasAIOverlayView(&coordinator, &host);
        QVERIFY(!bar->isHovered());
        QCOMPARE(bar->loweredOffset(), 70);
        host.show();
        QVERIFY(bar->isHovered());
        QCOMPARE(bar->loweredOffset(), 0);
        // Centred on the bottom edge, 16 above it.
        QCOMPARE(bar->width(), CanvasAIOverlayView::barWidth);
        QCOMPARE(bar->x() + bar->width() / 2, host.width() / 2);
        QCOMPARE(bar->geometry().bottom() + 1, host.height() - 16);
        QCOMPARE(bar->width(), CanvasAIOverlayView::barWidth);
        const bool focusBefore = bar->shouldFocusTextEditor();
        clock.advance(CanvasAIOverlayView::focusDelayMs - 1);
        QCOMPARE(bar->shouldFocusTextEditor(), focusBefore);
        clock.advance(1);
        QVERIFY(bar->shouldFocusTextEditor() != focusBefore);
        host.resize(1400, 900);
        QCOMPARE(bar->x() + bar->width() / 2, 700);
        QCOMPARE(bar->geometry().bottom() + 1, 900 - 16);
    }

    void switchShowsItsCaptionOnlyUnderThePointer()
    {
        BarFixture f;
        MiniAppToggleView *toggle = f.bar->controlsRow()->miniAppToggle();
        QVERIFY(!toggle->isHovered());
        QVERIFY(!toggle->label()->isVisible());
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(toggle->toggle(), &enter);
        QVERIFY(toggle->label()->isVisible());
        QCOMPARE(toggle->label()->text(), QStringLiteral("Dynamic App"));
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(toggle->toggle(), &leave);
        QVERIFY(!toggle->label()->isVisible());
        QVERIFY(!f.bar->isMiniAppEnabled());
    }

    // The caption widens the capsule inside the bar: the bar keeps its width and place, the
    // editor gives up the room, and the switch stays under the pointer that aims at it.
    void captionWidensTheCapsuleNotTheBar()
    {
        BarFixture f;
        MiniAppToggleView *toggle = f.bar->controlsRow()->miniAppToggle();
        // Each layout asks its parent's on the next round.
        auto settle = [] {
            for (int round = 0; round < 4; ++round)
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        };
        settle();
        const QRect barBefore = f.bar->geometry();
        const int capsuleBefore = toggle->width();
        const int editorBefore = f.field()->width();
        const QPoint switchBefore = toggle->toggle()->mapTo(&f.host, QPoint(0, 0));
        QCOMPARE(barBefore.width(), CanvasAIOverlayView::barWidth);

        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(toggle->toggle(), &enter);
        settle();
        QCOMPARE(f.bar->geometry(), barBefore);
        QVERIFY(toggle->width() > capsuleBefore);
        QCOMPARE(f.field()->width(), editorBefore - (toggle->width() - capsuleBefore));
        QCOMPARE(toggle->toggle()->mapTo(&f.host, QPoint(0, 0)), switchBefore);

        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(toggle->toggle(), &leave);
        settle();
        QCOMPARE(f.bar->geometry(), barBefore);
        QCOMPARE(toggle->width(), capsuleBefore);
        QCOMPARE(f.field()->width(), editorBefore);
    }
};

TAVO_TEST_MAIN(TestCanvasPromptBar)
#include "tst_canvas_prompt_bar.moc"
