/*
 * Owns the small frameless flower panel and the FlowerAnimationView inside it, and drives voice
 * recording through the audio service. Recording starts and stops from a tap on the flower or from
 * the start and stop notifications. Each change of the expanded, message or recording state
 * rebuilds the view and re-places the panel. Placement goes through WindowPlacement using the
 * current screen frames. An event filter catches moves of the panel, and only moves the user makes
 * save the panel's origin to Settings; the manager's own placements are kept out by a short quiet
 * period.
 */
#include "windows/FlowerWindowManager.h"
#include "widgets/AudioRecorderInterface.h"
#include "widgets/FlowerAnimationView.h"
#include "Platform/Log.h"
#include "Platform/NotificationCenter.h"
#include "Platform/PayloadValue.h"
#include "Platform/Scheduler.h"
#include "Platform/Settings.h"
#include "Platform/WindowLevel.h"
#include "analytics/AnalyticsService.h"
#include "widgets/Notifications.h"
#include "windows/Notifications.h"

#include <QEvent>

namespace {
constexpr qreal kPanelSize = WindowPlacement::flowerPanelSize;

void post(const QString &name)
{
    NotificationCenter::defaultCenter().post(name);
}
}

// The screen frames default to the main screen's frames, so placement works without any setup.
FlowerWindowManager::FlowerWindowManager(AudioRecorderInterface *audioManagerService, QObject *parent)
    : BaseWindowManager(parent)
    , m_audioManagerService(audioManagerService)
    , m_screenFrames(&WindowPlacement::mainScreenFrames)
{
    setupObservers();
    if (audioManagerService) {
        connect(audioManagerService, &AudioRecorderInterface::recordingFailed, this,
                [this](const QString &source, const QString &message) { recordingFailed(source, message); });
    }
}

// A failure is taken when its source is "flower" or while the flower is recording, and its message
// shows for messageMs. A second failure cancels the first timer, so the message stays messageMs
// after the latest failure.
void FlowerWindowManager::recordingFailed(const QString &source, const QString &message)
{
    // Only a recording the flower asked for is the flower's to report.
    if (source != QLatin1String("flower") && !m_isRecording)
        return;
    m_message = message;
    if (m_messageTimer)
        Scheduler::instance().cancel(m_messageTimer);
    QPointer<FlowerWindowManager> self(this);
    // The timer clears the message and rebuilds the view; the QPointer keeps it from touching a
    // destroyed manager.
    m_messageTimer = Scheduler::instance().singleShot(messageMs, this, [self] {
        if (!self)
            return;
        self->m_messageTimer = 0;
        self->m_message.clear();
        self->updateFlowerContent();
    });
    // Back to rest: no recording will come of this request.
    if (m_isRecording) {
        m_isRecording = false;
        collapse();
    } else {
        updateFlowerContent();
    }
}

FlowerWindowManager::~FlowerWindowManager()
{
    // The overriding hide() runs inside cleanup: a running flower recording is stopped.
    cleanup();
}

void FlowerWindowManager::setupObservers()
{
    NotificationCenter &nc = NotificationCenter::defaultCenter();
    nc.addObserver(WindowsNotifications::startFlowerRecording, this, [this](const Notification &) { startRecording(); });
    // The stop request is ignored unless the flower itself started a recording.
    nc.addObserver(WindowsNotifications::stopFlowerRecording, this, [this](const Notification &) {
        if (m_isRecording)
            stopRecording();
    });
}

void FlowerWindowManager::createFlowerPanel()
{
    // At most one panel exists, so repeated calls do nothing.
    if (window())
        return;
    // The tool, no-focus flags and show-without-activating keep the panel from taking focus from
    // the window the user is working in.
    auto *panel = new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    panel->setObjectName(QStringLiteral("FlowerPanel"));
    panel->setAttribute(Qt::WA_TranslucentBackground);
    panel->setAttribute(Qt::WA_ShowWithoutActivating);
    panel->setFixedSize(int(kPanelSize), int(kPanelSize));
    // Over the canvas too, when it is full screen and has the focus.
    WindowLevel::floatAboveApplication(panel);
    // Moves reach windowDidMove through eventFilter.
    panel->installEventFilter(this);
    setWindow(panel);
    positionWindow();
    setupFlowerContent();
}

void FlowerWindowManager::setupFlowerContent()
{
    QWidget *panel = window();
    if (!panel)
        return;
    QPointer<FlowerWindowManager> self(this);
    FlowerAnimationView::Options options;
    options.showBackground = true;
    // The content is compact except while expanded, which is only between startRecording and
    // collapse.
    options.isCompact = !m_isExpanded;
    options.showButtons = true;
    options.showLabels = true;
    options.recordingSource = QStringLiteral("flower");
    options.alwaysExpanded = false;
    options.showShadow = true;
    options.scale = 1.0;
    options.message = m_message;
    // Each callback captures a QPointer, so a tap that arrives after the manager is gone does
    // nothing.
    options.onTap = [self] {
        if (self)
            self->handleFlowerTap();
    };
    options.onCanvasTap = [self] {
        if (self)
            post(WindowsNotifications::showCanvasWindow);
    };
    options.onTranscriptTap = [self] {
        if (self)
            post(WindowsNotifications::toggleTranscriptWindowFromFlower);
    };
    // The old view is deleted later, not at once, because this can run from inside its own tap
    // callback, through handleFlowerTap and startRecording.
    if (m_flowerView)
        m_flowerView->deleteLater();
    m_flowerView = new FlowerAnimationView(m_audioManagerService, std::move(options), panel);
    m_flowerView->setMovesWindow(true);
    m_flowerView->setGeometry(panel->rect());
    m_flowerView->show();
}

void FlowerWindowManager::updateFlowerContent()
{
    if (window())
        setupFlowerContent();
}

void FlowerWindowManager::showFlowerWindow()
{
    if (m_isVisible) {
        // Shown already, but perhaps minimised: back where it was.
        unminimise(window());
        return;
    }
    m_isVisible = true;
    // Each fresh showing starts compact.
    m_isExpanded = false;
    createFlowerPanel();
    if (!window())
        return;
    if (isAnimating()) {
        // A fade-out is still under way: show again when it ends (replayed through show()).
        setPendingVisibilityState(true);
        return;
    }
    fadeIn();
}

void FlowerWindowManager::fadeIn()
{
    QWidget *panel = window();
    // Opacity is set to zero before show so the fade starts from invisible. Placement is posted
    // again after show because flowerFrame is passed whether the panel is visible.
    panel->setWindowOpacity(0.0);
    panel->show();
    panel->raise();
    unminimise(panel);
    MainQueue::post(this, [this] { positionWindow(); });
    // The flower's own fade: not counted as a base fade, nothing queued behind it.
    runFade(1.0, {});
}

void FlowerWindowManager::show()
{
    // A hidden flower takes the full path, which creates the panel if needed.
    if (!m_isVisible) {
        showFlowerWindow();
        return;
    }
    // Replayed after a fade-out that ran while the flower was asked to show: bring it back.
    if (window() && !window()->isVisible() && !isAnimating())
        fadeIn();
    else
        unminimise(window());
}

void FlowerWindowManager::hide()
{
    if (!m_isVisible)
        return;
    // The flag is cleared first, so a second hide while the base fade runs returns early. A
    // running recording stops before the panel goes away.
    m_isVisible = false;
    if (m_isRecording)
        stopRecording();
    BaseWindowManager::hide();
}

void FlowerWindowManager::handleFlowerTap()
{
    // The state is read before toggling, so analytics reports the action taken and not the state
    // that follows.
    const bool stopping = m_isRecording;
    if (stopping)
        stopRecording();
    else
        startRecording();
    MainQueue::post(this, [stopping] {
        AnalyticsService::instance().trackVoiceRecording(stopping ? QStringLiteral("stop") : QStringLiteral("start"), std::nullopt,
                                                       {{QStringLiteral("source"), QStringLiteral("flower")}});
    });
}

void FlowerWindowManager::startRecording()
{
    if (m_isRecording)
        return;
    // A new recording drops any failure message still on screen.
    if (m_messageTimer) {
        Scheduler::instance().cancel(m_messageTimer);
        m_messageTimer = 0;
    }
    m_message.clear();
    m_isRecording = true;
    m_isExpanded = true;
    updateFlowerContent();
    positionWindow();
    post(WidgetsNotifications::FlowerViewWillAppear);
    // If the service is already recording, no second start is sent, but the flower still shows as
    // expanded.
    if (m_audioManagerService && !m_audioManagerService->isRecording())
        m_audioManagerService->startRecording(QStringLiteral("flower"));
}

void FlowerWindowManager::stopRecording()
{
    if (!m_isRecording)
        return;
    m_isRecording = false;
    // While audio is running, collapse waits for the service's completion, posted to the main
    // queue. Without running audio, it collapses at once.
    if (m_audioManagerService && m_audioManagerService->isRecording()) {
        QPointer<FlowerWindowManager> self(this);
        m_audioManagerService->stopRecording(
            [self] {
                if (self)
                    MainQueue::post(self, [self] {
                        if (self)
                            self->collapse();
                    });
            },
            QStringLiteral("FlowerWindow"));
        return;
    }
    collapse();
}

void FlowerWindowManager::collapse()
{
    m_isExpanded = false;
    updateFlowerContent();
    positionWindow();
    // Posted on every collapse, including one that follows a failed start.
    post(WindowsNotifications::FlowerRecordingDidEnd);
}

void FlowerWindowManager::positionWindow()
{
    QWidget *panel = window();
    if (!panel)
        return;
    // The flag marks the Move events caused by setGeometry below, so windowDidMove doesn't save
    // them as a user drag.
    m_isProgrammaticallyResizing = true;
    // Without a provider or a screen, the fallback frame serves as both the primary and the
    // visible frame.
    const std::optional<ScreenFrames> frames = m_screenFrames ? m_screenFrames() : std::nullopt;
    const QRectF primary = frames ? frames->primary : WindowPlacement::fallbackVisibleFrame();
    const QRectF vf = frames ? WindowPlacement::toDesign(frames->available, primary) : WindowPlacement::fallbackVisibleFrame();
    const WindowPlacement::FlowerPlacement placement =
        WindowPlacement::flowerFrame(vf, panel->isVisible(), m_intendedCenterX, loadSavedOrigin());
    // The center x that is returned is kept, so the next placement keeps the same horizontal
    // position when the frame's size changes.
    m_intendedCenterX = placement.intendedCenterX;
    panel->setGeometry(WindowPlacement::toQt(placement.frame, primary).toRect());
    // Only the latest placement ends the quiet period, 0.4 s after it.
    const quint64 id = ++m_placementId;
    Scheduler::instance().singleShot(programmaticMoveMs, this, [this, id] {
        if (id == m_placementId)
            m_isProgrammaticallyResizing = false;
    });
}

void FlowerWindowManager::windowDidMove()
{
    QWidget *panel = window();
    if (!panel || m_isProgrammaticallyResizing)
        return;
    // A user drag moves the remembered center and saves the top-left in design coordinates, so
    // later placements start from there.
    const QRectF frame = panel->frameGeometry();
    m_intendedCenterX = frame.center().x();
    const std::optional<ScreenFrames> frames = m_screenFrames ? m_screenFrames() : std::nullopt;
    const QRectF primary = frames ? frames->primary : WindowPlacement::fallbackVisibleFrame();
    saveOrigin(WindowPlacement::toDesign(frame, primary).topLeft());
}

bool FlowerWindowManager::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == window() && event->type() == QEvent::Move)
        windowDidMove();
    // The event is still passed on, so the base class sees every event as well.
    return BaseWindowManager::eventFilter(watched, event);
}

std::optional<QPointF> FlowerWindowManager::loadSavedOrigin()
{
    // A saved origin counts only as a map with both "x" and "y" keys and every value numeric. For
    // example, {"x": 10, "y": "a"} gives none, and the default placement is used.
    const QVariant stored = Settings::instance().value(originKey);
    if (stored.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = stored.toMap();
    if (!map.contains(QStringLiteral("x")) || !map.contains(QStringLiteral("y")))
        return std::nullopt;
    for (const QVariant &v : map)
        if (!PayloadValue::number(v))
            return std::nullopt;
    return QPointF(map.value(QStringLiteral("x")).toDouble(), map.value(QStringLiteral("y")).toDouble());
}

void FlowerWindowManager::saveOrigin(const QPointF &origin)
{
    Settings::instance().setValue(originKey, QVariantMap{{QStringLiteral("x"), origin.x()}, {QStringLiteral("y"), origin.y()}});
    // The value is synced at once, so a drag is kept even if the app ends before the next save.
    Settings::instance().sync();
}
