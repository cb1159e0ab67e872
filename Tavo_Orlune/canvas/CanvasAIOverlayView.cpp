/*
 * A floating prompt bar, centred at the bottom of its parent: a search field and a controls row,
 * replaced by a microphone row while voice input runs. The bar sits raised while hovered and sinks
 * when the pointer leaves other than through its bottom edge. Voice input runs in openings: each
 * step bumps m_opening, and every timer, recording signal and transcript callback checks the
 * opening it began under, so one that outlives it does nothing or cancels its recording.
 * Notifications from elsewhere insert text, focus the bar, set its target category or reset the
 * microphone, each through a guarded pointer. The bar posts its raised frame on screen whenever
 * that changes, so transcript panels can stand by it.
 */
#include "canvas/CanvasAIOverlayView.h"
#include "canvas/CanvasSearchFieldView.h"
#include "canvas/ControlsRowView.h"
#include "canvas/MiniAppToggleView.h"
#include "windows/CanvasCoordinator.h"
#include "widgets/FlowerAnimationView.h"
#include "widgets/SearchViewModel.h"
#include "analytics/AnalyticsService.h"
#include "theme/CircleButton.h"
#include "theme/Gradients.h"
#include "theme/Materials.h"
#include "voice/AudioManagerService.h"
#include "voice/AudioManagerServiceRecorder.h"
#include "voice/RecordingSource.h"
#include "voice/Notifications.h"
#include "Platform/Scheduler.h"
#include "canvas/Notifications.h"
#include "categories/Notifications.h"
#include "chat/Notifications.h"

#include <QCursor>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

namespace {
constexpr qreal kCornerRadius = 32;
constexpr int kBottomPadding = 16;
constexpr int kRaisedLift = 20;
constexpr int kLoweredBottomSpace = 50;
}

// Built once, on first use, and shared by every bar.
const QStringList &CanvasAIOverlayView::placeholderTexts()
{
    static const QStringList texts{
        QStringLiteral("Prepare today\u2019s meetings in Google Docs"),
        QStringLiteral("Find all Apple purchases from the last 2 years"),
        QStringLiteral("Create a $5M financial plan in Google Sheets"),
        QStringLiteral("Write YC answers in Google Sheets"),
        QStringLiteral("Give me a summary of today\u2019s important emails"),
    };
    return texts;
}

// The view model is made before the field that takes it, in declaration order; the controls row
// waits for the body, where a guarded pointer to the bar exists.
CanvasAIOverlayView::CanvasAIOverlayView(CanvasCoordinator *coordinator, QWidget *parent)
    : QWidget(parent)
    , m_coordinator(coordinator)
    , m_searchViewModel(new SearchViewModel(this))
    , m_searchField(new CanvasSearchFieldView(m_searchViewModel, placeholderTexts(), this))
    , m_controlsRow(nullptr)
{
    setObjectName(QStringLiteral("canvasAIOverlay"));
    setAttribute(Qt::WA_Hover);
    QPointer<CanvasAIOverlayView> self(this);
    // The tap goes through the guarded pointer, so a tap delivered after the bar is gone does
    // nothing.
    m_controlsRow = new ControlsRowView(m_searchViewModel, [self] {
        if (self)
            self->handleMicrophoneTap();
    }, this);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(14);
    layout->addWidget(m_searchField, 1, Qt::AlignVCenter);
    layout->addWidget(m_controlsRow, 0, Qt::AlignVCenter);
    // The bar is always barWidth wide and the editor takes what the controls leave: when the
    // switch's caption appears, the capsule widens into the editor's room, so neither the bar
    // nor the switch under the pointer moves.
    m_searchField->setSizePolicy(QSizePolicy::Ignored, m_searchField->sizePolicy().verticalPolicy());

    // Focus is tracked for those reading the state; the field itself reports it.
    connect(m_searchField, &CanvasSearchFieldView::searchFocusChanged, this, [this](bool focused) {
        m_isSearchFocused = focused;
        Q_EMIT stateChanged();
    });

    NotificationCenter &center = NotificationCenter::defaultCenter();
    // Wraps each reaction so it runs only while the bar lives, and keeps the token so the
    // destructor removes the observer.
    auto observe = [&](const QString &name, std::function<void(CanvasAIOverlayView *, const Notification &)> reaction) {
        m_observers.append(center.addObserver(name, this, [self, reaction](const Notification &n) {
            if (self)
                reaction(self, n);
        }));
    };
    m_observers.append(center.observe<CanvasNotifications::CanvasInsertSearchTextPayload>(
        this, [self](const CanvasNotifications::CanvasInsertSearchTextPayload &insert) {
            if (self)
                self->insertSearchText(insert);
        }));
    observe(ChatNotifications::resetMicrophoneMode, [](CanvasAIOverlayView *v, const Notification &) { v->resetMicrophoneMode(); });
    observe(CanvasNotifications::canvasGeneralClick, [](CanvasAIOverlayView *v, const Notification &) { v->setTargetCategoryTitle(kAllTasks); });
    observe(CanvasNotifications::focusCanvasAIOverlay, [](CanvasAIOverlayView *v, const Notification &) { v->focusPromptBar(); });
    // A transcript panel made after the bar was placed asks where it stands.
    observe(VoiceNotifications::canvasPromptBarPlacementRequested, [](CanvasAIOverlayView *v, const Notification &) {
        // Answers with the last announced frame, which is empty while the bar is hidden.
        NotificationCenter::defaultCenter().post(VoiceNotifications::CanvasPromptBarPlacedPayload{v->m_announcedFrame});
    });
    m_observers.append(center.observe<CategoriesNotifications::FocusCanvasAIOverlayWithCategoryPayload>(
        this, [self](const CategoriesNotifications::FocusCanvasAIOverlayWithCategoryPayload &focus) {
            if (self)
                self->focusPromptBarWithCategory(focus);
        }));

    // Watched only when a service exists at construction; a coordinator without one leaves this
    // bar without recording signals.
    if (AudioManagerService *service = audio()) {
        connect(service, &AudioManagerService::isRecordingChanged, this, [this](bool recording) {
            AudioManagerService *recorder = audio();
            // Stops, recordings of other sources, and starts nobody here asked for are ignored.
            if (!recording || !recorder || recorder->currentRecordingSource() != RecordingSource::canvas || !m_startAsked)
                return;
            // The start belongs to the opening still under way: it is marked as that opening's
            // recording, which finishVoiceInput checks before stopping it.
            if (m_startAsked == m_opening && m_isMicrophoneMode && !m_finishing) {
                m_recordingOpening = m_opening;
                return;
            }
            // A start asked for by an opening that has ended came through late (the microphone
            // access answer arrives on a later turn): nobody could stop it, so it goes now.
            m_startAsked = 0;
            recorder->cancelRecording(RecordingSource::canvas);
        });
    }
}

CanvasAIOverlayView::~CanvasAIOverlayView()
{
    for (NotificationCenter::Token token : std::as_const(m_observers))
        NotificationCenter::defaultCenter().removeObserver(token);
    // Timers already asked for would otherwise fire into their guarded pointers for nothing.
    cancelPendingStart();
}

AudioManagerService *CanvasAIOverlayView::audio() const
{
    // Null without a coordinator; every voice step checks for that.
    return m_coordinator ? m_coordinator->audioService() : nullptr;
}

bool CanvasAIOverlayView::isMiniAppEnabled() const
{
    return m_controlsRow->miniAppToggle()->isOn();
}

void CanvasAIOverlayView::setMiniAppEnabled(bool enabled)
{
    m_controlsRow->miniAppToggle()->setOn(enabled);
}

int CanvasAIOverlayView::loweredOffset() const
{
    // For example: hovered, 0 (raised); left in microphone mode, 20; left while typing, 20 + 50 =
    // 70 pixels below the raised position.
    int offset = m_isHovered ? 0 : kRaisedLift;
    if (!m_isHovered && !m_isMicrophoneMode)
        offset += kLoweredBottomSpace;
    return offset;
}

// Appearance, submission and hover

void CanvasAIOverlayView::configureOnAppear()
{
    QPointer<CanvasAIOverlayView> self(this);
    // Set again on each show; a submission goes to the coordinator with the target category and
    // the mini-app switch.
    m_searchViewModel->onSearchSubmit = [self](const QString &text) {
        if (self)
            self->submitPrompt(text);
    };
    setHovered(true);
    // Focus is asked for after focusDelayMs, once the bar is up.
    Scheduler::instance().singleShot(focusDelayMs, this, [self] {
        if (self)
            self->toggleFocusRequest();
    });
}

void CanvasAIOverlayView::submitPrompt(const QString &text)
{
    if (m_coordinator)
        m_coordinator->submitQuery(text, m_targetCategoryTitle, isMiniAppEnabled());
    // Each submission resets the target to all tasks.
    setTargetCategoryTitle(kAllTasks);
}

void CanvasAIOverlayView::handleHover(bool hovering)
{
    // The pointer's height above the bottom of the screen it is on: with a screen bottom at y 1079
    // and the pointer at y 1000, the height is 1079 + 1 - 1000 = 80.
    qreal height = 0;
    if (!hovering) {
        const QPoint pointer = QCursor::pos();
        const QScreen *screen = QGuiApplication::screenAt(pointer);
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        // With no screen at all the height is set just past lowerAboveScreenY, so the bar lowers.
        height = screen ? screen->geometry().bottom() + 1 - pointer.y() : lowerAboveScreenY + 1;
    }
    handleHoverAt(hovering, height);
}

void CanvasAIOverlayView::handleHoverAt(bool hovering, qreal pointerHeightAboveScreenBottom)
{
    if (hovering) {
        setHovered(true);
        toggleFocusRequest();
        return;
    }
    // Left through its bottom edge (towards the screen's edge) the bar stays up.
    if (pointerHeightAboveScreenBottom > lowerAboveScreenY) {
        setHovered(false);
        setTargetCategoryTitle(kAllTasks);
    }
}

// Microphone mode

void CanvasAIOverlayView::handleMicrophoneTap()
{
    // With text typed, the microphone button sends it instead.
    if (!m_searchViewModel->searchText().isEmpty()) {
        m_searchViewModel->submitSearch();
        return;
    }
    if (m_isMicrophoneMode || !m_isControlsVisible)
        return; // an opening is already under way
    // A new opening: the timers below capture it, and any later step that bumps m_opening disowns
    // them.
    const quint64 opening = ++m_opening;
    m_finishing = false;
    // The controls fade out first; the mode switches after controlsHideMs and the recording starts
    // after recordingStartDelayMs.
    setControlsVisible(false);
    cancelPendingStart();
    QPointer<CanvasAIOverlayView> self(this);
    Scheduler &scheduler = Scheduler::instance();
    m_modeTimer = scheduler.singleShot(controlsHideMs, this, [self, opening] {
        if (!self || self->m_opening != opening)
            return;
        // Zeroed once fired, so cancelPendingStart does not cancel an id that has run.
        self->m_modeTimer = 0;
        self->setMicrophoneMode(true);
    });
    m_startTimer = scheduler.singleShot(recordingStartDelayMs, this, [self, opening] {
        if (!self)
            return;
        self->m_startTimer = 0;
        // Left or finished in the meantime: the microphone stays off.
        if (self->m_opening == opening && self->m_isMicrophoneMode && !self->m_finishing)
            self->startVoiceInput();
    });
}

void CanvasAIOverlayView::startVoiceInput()
{
    trackVoiceRecording(QStringLiteral("start"));
    AudioManagerService *service = audio();
    if (!service)
        return;
    // Records which opening asked, for the recording signal handler to match.
    m_startAsked = m_opening;
    service->startRecording(RecordingSource::canvas);
}

void CanvasAIOverlayView::cancelVoiceInput()
{
    trackVoiceRecording(QStringLiteral("stop"));
    if (AudioManagerService *service = audio())
        service->cancelRecording(RecordingSource::canvas);
    // Bumps the opening first, so a transcript or timer still under way for it is ignored.
    leaveMicrophoneMode();
    setMicrophoneMode(false);
    setControlsVisible(true);
    QPointer<CanvasAIOverlayView> self(this);
    // Focus returns to the field after returnDelayMs, once it is visible again.
    Scheduler::instance().singleShot(returnDelayMs, this, [self] {
        if (self)
            self->toggleFocusRequest();
    });
}

void CanvasAIOverlayView::finishVoiceInput()
{
    // The flower and the send button both finish; only the first call in an opening counts.
    if (!m_isMicrophoneMode || m_finishing)
        return;
    m_finishing = true;
    cancelPendingStart();
    trackVoiceRecording(QStringLiteral("stop"));
    const quint64 opening = m_opening;
    AudioManagerService *service = audio();
    // Ours only when this opening's start came through and the recorder is still recording for the
    // canvas.
    const bool ours = service && m_recordingOpening == opening && service->isRecording()
                      && service->currentRecordingSource() == RecordingSource::canvas;
    QPointer<CanvasAIOverlayView> self(this);
    if (!ours) {
        // No recording of this opening runs (it never started, or another microphone owns the
        // recorder): whatever transcript the recorder holds is not this bar's.
        MainQueue::post(this, [self, opening] {
            if (self)
                self->applyTranscription(opening, QString());
        });
        return;
    }
    // Guarded, since the stop callback may come after the coordinator or the audio service has
    // gone; then nothing is applied.
    QPointer<CanvasCoordinator> coordinator = m_coordinator;
    QPointer<AudioManagerService> recorder = service;
    service->stopRecording(
        [self, coordinator, recorder, opening] {
            if (!coordinator || !recorder)
                return;
            // Surrounding blanks are dropped; a transcript of blanks only comes out empty.
            const QString text = recorder->transcription().trimmed();
            MainQueue::post(self, [self, opening, text] {
                if (self)
                    self->applyTranscription(opening, text);
            });
        },
        kStopSourceName);
}

void CanvasAIOverlayView::applyTranscription(quint64 opening, const QString &transcript)
{
    // The mode was left another way while the transcript was under way.
    if (opening != m_opening || !m_finishing)
        return;
    // An empty transcript leaves the field as it is.
    if (!transcript.isEmpty())
        m_searchViewModel->setSearchText(transcript);
    leaveMicrophoneMode();
    setMicrophoneMode(false);
    // The opening after leaving: a new opening started within returnDelayMs keeps the controls
    // hidden.
    const quint64 ended = m_opening;
    QPointer<CanvasAIOverlayView> self(this);
    Scheduler::instance().singleShot(returnDelayMs, this, [self, ended] {
        if (!self || self->m_opening != ended)
            return;
        self->setControlsVisible(true);
        self->toggleFocusRequest();
    });
}

void CanvasAIOverlayView::resetMicrophoneMode()
{
    // Typing with the controls shown: only the opening is bumped and the timers cancelled; the
    // view stays as it is.
    const bool wasTyping = !m_isMicrophoneMode && m_isControlsVisible;
    leaveMicrophoneMode();
    if (wasTyping)
        return;
    setMicrophoneMode(false);
    const quint64 ended = m_opening;
    QPointer<CanvasAIOverlayView> self(this);
    Scheduler::instance().singleShot(returnDelayMs, this, [self, ended] {
        if (self && self->m_opening == ended)
            self->setControlsVisible(true);
    });
}

void CanvasAIOverlayView::leaveMicrophoneMode()
{
    // Every callback of the opening just left now fails its opening check.
    ++m_opening;
    m_finishing = false;
    m_recordingOpening = 0;
    cancelPendingStart();
}

void CanvasAIOverlayView::cancelPendingStart()
{
    Scheduler &scheduler = Scheduler::instance();
    if (m_modeTimer)
        scheduler.cancel(m_modeTimer);
    if (m_startTimer)
        scheduler.cancel(m_startTimer);
    // Zero means no timer pending, so a second call cancels nothing.
    m_modeTimer = m_startTimer = 0;
}

// Notifications

void CanvasAIOverlayView::insertSearchText(const CanvasNotifications::CanvasInsertSearchTextPayload &insert)
{
    // The text is optional; without it the notification only raises the bar.
    if (insert.text) {
        m_searchViewModel->setSearchText(*insert.text);
        toggleFocusRequest();
        // The bounce shows the bar took the text.
        bounce();
    }
    setHovered(true);
}

void CanvasAIOverlayView::focusPromptBar()
{
    setHovered(true);
    setTargetCategoryTitle(kAllTasks);
    toggleFocusRequest();
}

void CanvasAIOverlayView::focusPromptBarWithCategory(const CategoriesNotifications::FocusCanvasAIOverlayWithCategoryPayload &focus)
{
    // A missing category title falls back to all tasks.
    setTargetCategoryTitle(focus.categoryTitle.value_or(kAllTasks));
    setHovered(true);
    bounce();
    toggleFocusRequest();
}

// State

void CanvasAIOverlayView::toggleFocusRequest()
{
    // Flipped, not set: each call changes the value, so every request is a new state even when the
    // last one was never consumed.
    m_shouldFocusTextEditor = !m_shouldFocusTextEditor;
    if (m_searchField->isVisible())
        m_searchField->requestFocus();
    Q_EMIT stateChanged();
}

void CanvasAIOverlayView::setHovered(bool hovered)
{
    // Unchanged, nothing is placed, painted or emitted.
    if (hovered == m_isHovered)
        return;
    m_isHovered = hovered;
    place();
    update();
    Q_EMIT stateChanged();
}

void CanvasAIOverlayView::setTargetCategoryTitle(const QString &title)
{
    if (title == m_targetCategoryTitle)
        return;
    m_targetCategoryTitle = title;
    // The field shows the category the next submission goes to.
    m_searchField->setTargetCategory(title);
    Q_EMIT stateChanged();
}

void CanvasAIOverlayView::setMicrophoneMode(bool on)
{
    if (on == m_isMicrophoneMode)
        return;
    m_isMicrophoneMode = on;
    // The microphone row is built on first use and kept after.
    if (on)
        buildMicrophoneRow();
    // The editor leaves while the microphone row is up; it comes back with the typing mode.
    m_searchField->setVisible(!on);
    if (m_microphoneRow)
        m_microphoneRow->setVisible(on);
    place();
    Q_EMIT stateChanged();
}

void CanvasAIOverlayView::setControlsVisible(bool visible)
{
    if (visible == m_isControlsVisible)
        return;
    m_isControlsVisible = visible;
    // The controls row shows only when visible and out of microphone mode.
    m_controlsRow->setVisible(visible && !m_isMicrophoneMode);
    Q_EMIT stateChanged();
}

void CanvasAIOverlayView::bounce()
{
    // On for bounceMs, then off; each call starts its own timer.
    m_animateBounce = true;
    Q_EMIT stateChanged();
    QPointer<CanvasAIOverlayView> self(this);
    Scheduler::instance().singleShot(bounceMs, this, [self] {
        if (!self)
            return;
        self->m_animateBounce = false;
        Q_EMIT self->stateChanged();
    });
}

void CanvasAIOverlayView::buildMicrophoneRow()
{
    if (m_microphoneRow)
        return;
    m_microphoneRow = new QWidget(this);
    m_microphoneRow->setObjectName(QStringLiteral("microphoneRow"));
    auto *row = new QHBoxLayout(m_microphoneRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(42);
    QPointer<CanvasAIOverlayView> self(this);
    auto *close = new CircleButton(QStringLiteral("btn_close"), nullptr, std::nullopt, 34, [self] {
        if (self)
            self->cancelVoiceInput();
    }, m_microphoneRow);
    close->setObjectName(QStringLiteral("microphoneClose"));
    AudioRecorderInterface *recorder = nullptr;
    // Without an audio service the flower gets no recorder.
    if (AudioManagerService *service = audio())
        recorder = new AudioManagerServiceRecorder(*service, m_microphoneRow);
    FlowerAnimationView::Options options;
    options.showBackground = false;
    options.isCompact = false;
    options.showButtons = false;
    options.showLabels = false;
    options.recordingSource = QStringLiteral("canvas");
    options.alwaysExpanded = false;
    options.showShadow = true;
    options.scale = 1.0;
    options.onTap = [self] {
        if (self)
            self->finishVoiceInput();
    };
    options.onCanvasTap = [] {};
    options.onTranscriptTap = [] {};
    m_flower = new FlowerAnimationView(recorder, options, m_microphoneRow);
    m_flower->setFixedSize(70, 70);
    auto *send = new CircleButton(QStringLiteral("btn_send"), nullptr, std::nullopt, 34, [self] {
        if (self)
            self->finishVoiceInput();
    }, m_microphoneRow);
    send->setObjectName(QStringLiteral("microphoneSend"));
    row->addStretch(1);
    row->addWidget(close, 0, Qt::AlignVCenter);
    row->addWidget(m_flower, 0, Qt::AlignVCenter);
    row->addWidget(send, 0, Qt::AlignVCenter);
    row->addStretch(1);
    // The bar's width less its 16-pixel margins on each side.
    m_microphoneRow->setFixedWidth(barWidth - 32);
    m_microphoneRow->hide();
    // Appended after the controls row in the layout the constructor made.
    static_cast<QHBoxLayout *>(layout())->addWidget(m_microphoneRow, 0, Qt::AlignVCenter);
}

void CanvasAIOverlayView::trackVoiceRecording(const QString &action)
{
    AnalyticsService::instance().trackVoiceRecording(action, std::nullopt, {{QStringLiteral("source"), QStringLiteral("canvas")}});
}

// Placement and drawing

void CanvasAIOverlayView::place()
{
    QWidget *host = parentWidget();
    if (!host)
        return;
    // For example, in a host 800 high with a bar 80 high: raisedY = 800 - 16 - 80 = 704, and while
    // typing and not hovered the bar sits at 704 + 70 = 774.
    const QSize size(barWidth, sizeHint().height());
    const int x = (host->width() - size.width()) / 2;
    const int raisedY = host->height() - kBottomPadding - size.height();
    setGeometry(x, raisedY + loweredOffset(), size.width(), size.height());
    // The frame announced is always the raised one, in global coordinates, and only while the bar
    // is shown.
    if (isVisible())
        announceFrame(QRect(host->mapToGlobal(QPoint(x, raisedY)), size));
}

void CanvasAIOverlayView::announceFrame(const QRect &frame)
{
    // Posted only when the frame changes.
    if (frame == m_announcedFrame)
        return;
    m_announcedFrame = frame;
    NotificationCenter::defaultCenter().post(VoiceNotifications::CanvasPromptBarPlacedPayload{frame});
}

bool CanvasAIOverlayView::event(QEvent *event)
{
    // The base handles the event first; placement follows it.
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::LayoutRequest)
        place();
    else if (event->type() == QEvent::ParentChange && parentWidget()) {
        // A new parent is watched for resizes.
        parentWidget()->installEventFilter(this);
        place();
    }
    return handled;
}

bool CanvasAIOverlayView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    else if (watched == window() && event->type() == QEvent::Move)
        place(); // the same place in the window, elsewhere on screen
    return QWidget::eventFilter(watched, event);
}

void CanvasAIOverlayView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (parentWidget())
        parentWidget()->installEventFilter(this); // installing twice keeps one entry
    window()->installEventFilter(this);
    // Each show sets the submit handler and raises the bar again.
    configureOnAppear();
    place();
}

void CanvasAIOverlayView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // An empty frame tells listeners the bar is gone, and makes the next show post its frame anew.
    announceFrame(QRect());
}

void CanvasAIOverlayView::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    handleHover(true);
}

void CanvasAIOverlayView::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    handleHover(false);
}

void CanvasAIOverlayView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel so the 1-pixel outline falls on whole pixels inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(r, kCornerRadius, kCornerRadius);
    p.fillPath(path, Materials::ultraThin());
    p.save();
    // The glow is stronger while the bar is lowered.
    p.setOpacity(m_isHovered ? 0.07 : 0.3);
    p.fillPath(path, Gradients::promptGlowGradient().in(r));
    p.restore();
    p.setPen(QPen(Qt::white, 1));
    p.drawPath(path);
}
