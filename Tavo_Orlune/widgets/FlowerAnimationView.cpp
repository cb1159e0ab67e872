/*
 * Draws and drives a voice control. Collapsed, it is a small pill with three dots; expanded, it is
 * a row holding a petal flower in a disc, with an optional CircleButtonFlower and label on each
 * side. FlowerAnimationView expands when options, hover, a tap or recording for its own source
 * call for it. While expanded and visible, a Scheduler tick recomputes the scale, opacity and
 * offset of 24 petals from the time, the audio level and an accumulated phase; on collapse the
 * petals ease back to rest. layout() gives every rectangle in unscaled coordinates and
 * rootTransform() scales them about the centre, so painting, hit tests and button placement all
 * share one geometry. Observers, the audio-level connection and the tick start in showEvent and
 * are torn down in hideEvent and the destructor.
 */
#include "widgets/FlowerAnimationView.h"
#include "widgets/AudioRecorderInterface.h"
#include "Platform/Assets.h"
#include "Platform/Scheduler.h"
#include "Platform/SpringEasing.h"
#include "theme/Color.h"
#include "theme/Gradients.h"
#include "theme/HoverScaleEffectModifier.h"
#include "theme/Materials.h"
#include "theme/ScaleEffect.h"
#include "widgets/Notifications.h"

#include <QEasingCurve>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <cmath>

namespace {

// 2π, used to spread the twelve petals of each layer evenly around the circle in radians.
constexpr double kTwoPi = 6.283185307179586;
// kSideLabelWidth is the fixed width of the Canvas and Text labels and the minimum width of their
// columns when labels show; kFlowerLabelHPadding pads each side of the flower label's measured
// text.
constexpr qreal kLabelHPadding = 8, kLabelVPadding = 4, kSideLabelWidth = 60, kFlowerLabelHPadding = 12;
// kColumnSpacing is the gap between a column's top item and its label; kRowPadding pads the left
// and right ends of the row.
constexpr qreal kColumnSpacing = 8, kRowPadding = 16;
// The name under which placeButtons sets the opacity and scale on each button's ScaleEffect.
const QString kExpansionChannel = QStringLiteral("expansion");

// layout() measures label sizes with this font and paintEvent draws with it, so the text fits the
// rectangles it was measured for.
QFont labelFont()
{
    QFont f = QGuiApplication::font();
    f.setPixelSize(11);
    f.setWeight(QFont::Medium);
    return f;
}

// The tint pair of the flower's translucent surfaces, at 0.3.
QColor tint()
{
    // Scales the existing alpha rather than replacing it: an opaque colour ends at 0.3, and one at
    // 0.5 ends at 0.15.
    QColor c = Color::textPrimary();
    c.setAlphaF(c.alphaF() * 0.3f);
    return c;
}

// The petal: a leaf from the centre of its w × h frame to the middle of its top edge.
QPainterPath petalPath(qreal w, qreal h)
{
    // Both curves run between the frame centre (w/2, h/2) and the top middle (w/2, 0), bulging
    // right and then left. The leaf therefore fills only the top half of the frame, and its base
    // sits at the frame centre.
    QPainterPath path;
    path.moveTo(w / 2, h / 2);
    path.cubicTo(w, 0.2 * h, 0.8 * w, 0, w / 2, 0);
    path.cubicTo(0.2 * w, 0, 0, 0.2 * h, w / 2, h / 2);
    return path;
}

void paintTranslucentSurface(QPainter &p, const QPainterPath &shape)
{
    // The tint is laid over the material, so the material shows through it.
    p.fillPath(shape, Materials::ultraThin());
    p.fillPath(shape, tint());
}

QRectF centredRect(const QPointF &c, qreal w, qreal h)
{
    // For example, centre (50, 50) with 20 × 10 gives the rectangle (40, 45, 20, 10).
    return QRectF(c.x() - w / 2, c.y() - h / 2, w, h);
}

} // namespace

// ---- CircleButtonFlower ----

CircleButtonFlower::CircleButtonFlower(const QString &buttonImage, std::function<void()> action, QWidget *parent)
    : QAbstractButton(parent)
    , m_buttonImage(buttonImage)
    , m_action(std::move(action))
{
    // NoFocus keeps a click from taking the keyboard focus away from whatever holds it.
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(buttonImage);
    HoverScaleEffectModifier::apply(this, 1.1);
    // The action is called only when one was given, because calling an empty std::function throws.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
}

void CircleButtonFlower::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Using the shorter side keeps the disc round and centred in a widget that is not square.
    const qreal s = std::min(width(), height());
    const QRectF disc = centredRect(QRectF(rect()).center(), s, s);
    // The soft shadow below the disc.
    p.setPen(Qt::NoPen);
    // The shadow is a faint ellipse 4 px lower, inset by 1 px on each side.
    p.setBrush(QColor(0, 0, 0, 10));
    p.drawEllipse(disc.translated(0, 4).adjusted(1, 1, -1, -1));
    QPainterPath circle;
    circle.addEllipse(disc);
    paintTranslucentSurface(p, circle);
    // The icon box is half the disc's side. A null pixmap from Assets draws no icon.
    const QRectF icon = centredRect(disc.center(), s / 2, s / 2);
    const QPixmap src = Assets::pixmap(m_buttonImage, icon.size().toSize(), devicePixelRatioF());
    if (!src.isNull()) {
        // SourceIn keeps the icon's alpha and replaces its colour with white, which recolours it
        // to a white silhouette.
        QImage white = src.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter wp(&white);
        wp.setCompositionMode(QPainter::CompositionMode_SourceIn);
        wp.fillRect(white.rect(), Qt::white);
        wp.end();
        // The ratio is copied back so that size / ratio is in logical pixels. For example, a 40 px
        // image at ratio 2 is 20 logical pixels, then fitted to the icon box keeping its aspect.
        white.setDevicePixelRatio(src.devicePixelRatio());
        const QSizeF fitted = (QSizeF(white.size()) / white.devicePixelRatio()).scaled(icon.size(), Qt::KeepAspectRatio);
        p.drawImage(centredRect(icon.center(), fitted.width(), fitted.height()), white);
    }
}

// ---- FlowerAnimationView ----

FlowerAnimationView::FlowerAnimationView(AudioRecorderInterface *audio, Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_audio(audio)
    , m_geometry(makePetalGeometry())
    , m_expansionAnimation(new QVariantAnimation(this))
    , m_discAnimation(new QVariantAnimation(this))
{
    // Only the painted shapes show; the rest of the widget stays see-through.
    setAttribute(Qt::WA_TranslucentBackground);
    // Tracking delivers moves with no button pressed, so updateHoverAt can follow the pointer
    // across the columns.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover, true);

    // Buttons are re-placed on each step, because their position, opacity and scale depend on
    // m_expansion.
    connect(m_expansionAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_expansion = v.toReal();
        placeButtons();
        update();
    });
    connect(m_discAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_discScale = v.toReal();
        update();
    });
    // The three label fades are indexed 0 for Canvas, 1 for the flower and 2 for Text, matching
    // refreshExpansion and paintEvent.
    for (int i = 0; i < 3; ++i) {
        m_labelAnimations[i] = new QVariantAnimation(this);
        m_labelAnimations[i]->setDuration(400);
        m_labelAnimations[i]->setEasingCurve(QEasingCurve::InOutQuad);
        connect(m_labelAnimations[i], &QVariantAnimation::valueChanged, this, [this, i](const QVariant &v) {
            m_labelOpacity[i] = v.toReal();
            update();
        });
    }

    // Without showButtons both button pointers stay null, and placeButtons returns early.
    if (m_options.showButtons) {
        // Builds a click handler that reaches an Options callback through a pointer to member and
        // reads it when clicked. A destroyed view or an unset callback does nothing.
        const auto call = [this](std::function<void()> FlowerAnimationView::Options::*callback) {
            return [self = QPointer<FlowerAnimationView>(this), callback] {
                if (self && self->m_options.*callback)
                    (self->m_options.*callback)();
            };
        };
        m_canvasButton = new CircleButtonFlower(QStringLiteral("btn_canvas"), call(&Options::onCanvasTap), this);
        m_textButton = new CircleButtonFlower(QStringLiteral("btn_keyboard"), call(&Options::onTranscriptTap), this);
        // Hover events over a button go to the button, so the view filters them to keep its column
        // hover in step.
        for (CircleButtonFlower *b : {m_canvasButton, m_textButton}) {
            b->installEventFilter(this);
            b->setAttribute(Qt::WA_Hover, true);
        }
    }

    if (m_audio) {
        // When recording moves to this view's source or to "unknown", the tap and Fn flags are
        // cleared before the state is recomputed.
        connect(m_audio, &AudioRecorderInterface::currentRecordingSourceChanged, this, [this](const QString &source) {
            if (source == m_options.recordingSource || source == QLatin1String("unknown")) {
                m_isFnKeyTriggered = false;
                m_isTapped = false;
            }
            updateAnimationState();
            refreshExpansion();
        });
        connect(m_audio, &AudioRecorderInterface::isRecordingChanged, this, [this] {
            updateAnimationState();
            refreshExpansion();
        });
        // Stopping first and starting from the current m_discScale lets a change mid-animation
        // spring on from where the disc is.
        connect(m_audio, &AudioRecorderInterface::isTranscribingChanged, this, [this](bool transcribing) {
            m_discAnimation->stop();
            m_discAnimation->setStartValue(m_discScale);
            m_discAnimation->setEndValue(transcribing ? 0.7 : 1.0);
            Spring{0.5, 0.6}.apply(m_discAnimation);
            m_discAnimation->start();
        });
        // The initial disc scale is set directly, with no animation.
        m_discScale = m_audio->isTranscribing() ? 0.7 : 1.0;
    }

    // The starting state jumps into place: expansion is 0 or 1 with no spring.
    m_expanded = shouldExpand();
    m_expansion = m_expanded ? 1.0 : 0.0;
    m_labelOpacity[0] = 0;
    // The flower label starts shown unless compact with no message, as refreshExpansion decides
    // with no hover. The side labels start hidden.
    m_labelOpacity[1] = m_options.isCompact && m_options.message.isEmpty() ? 0 : 1;
    m_labelOpacity[2] = 0;
    resize(sizeHint());
    // Called after the resize so the buttons sit in the new geometry.
    placeButtons();
}

// The same teardown as hideEvent, for a view destroyed while still shown.
FlowerAnimationView::~FlowerAnimationView()
{
    stopTimer();
    removeNotificationObservers();
    cancelAudioLevelSubscription();
}

// Builds 24 petals in two layers of 12. Petal i of a layer points at i × 30°, and the second layer
// turns 10° further. For example, k = 13 is layer 1, i = 1: angle 40°, phase and base angle π/6.
FlowerAnimationView::PetalGeometry FlowerAnimationView::makePetalGeometry()
{
    PetalGeometry g{};
    for (int layer = 0; layer < 2; ++layer) {
        for (int i = 0; i < 12; ++i) {
            const int k = 12 * layer + i;
            g.petalAngles[size_t(k)] = i * 360.0 / 12 + (layer == 0 ? 0 : 10);
            g.positionPhases[size_t(k)] = (i / 12.0) * kTwoPi;
            g.baseAngles[size_t(k)] = (i / 12.0) * kTwoPi;
        }
    }
    return g;
}

FlowerAnimationView::PetalTarget FlowerAnimationView::petalTarget(const PetalGeometry &g, int k, double t, double phase,
                                                                  double wave1, double wave2)
{
    const double e = g.positionPhases[size_t(k)];
    const double m = double(k % 12);
    const double a = g.baseAngles[size_t(k)];
    const double A = std::sin(1.2 * e + phase);
    const double B = std::cos(0.8 * e + 1.5 * phase);
    const double C = std::sin(0.25 * m + 1.5 * t);
    const double D = std::sin(0.1 * m + 0.3 * t);
    const double w = (0.3 * A + wave1 + 0.2 * B + wave2 + 0.7 * C) * 0.5;
    const double r = 3 * D + 3;
    if (k <= 11)
        return {0.7 + 0.3 * w, 0.8 + 0.2 * w, std::cos(a) * r * 0.7, std::sin(a) * r * 0.7};
    return {0.8 + 0.2 * w, 0.9 + 0.1 * w, std::cos(a) * r * 0.7 * 0.7, std::sin(a) * r * 0.7 * 0.7};
}

FlowerAnimationView::PetalTarget FlowerAnimationView::restState(int k)
{
    // resetPetals eases toward these values: 0.8 scale and 0.85 opacity for the first layer, 0.9
    // and 0.9 for the second, with no offset.
    return k <= 11 ? PetalTarget{0.8, 0.85, 0, 0} : PetalTarget{0.9, 0.9, 0, 0};
}

bool FlowerAnimationView::isRecordingForOwnSource() const
{
    // Recording for another source does not count, so that view does not expand this one.
    return m_audio && m_audio->isRecording() && m_audio->currentRecordingSource() == m_options.recordingSource;
}

bool FlowerAnimationView::shouldExpand() const
{
    return m_options.alwaysExpanded || m_isHovered || isRecordingForOwnSource() || m_isTapped;
}

QString FlowerAnimationView::labelText() const
{
    if (!m_options.message.isEmpty())
        return m_options.message;
    // A non-empty message always wins over the recording state.
    return isRecordingForOwnSource() ? QStringLiteral("Listening... Tap to Finish") : QStringLiteral("Talk to Tavo");
}

// ---- animation engine ----

void FlowerAnimationView::startAnimation()
{
    Scheduler &s = Scheduler::instance();
    // Cancelling the old tick keeps a single tick running, and cancelling a pending reset keeps it
    // from fighting the tick over the petals.
    if (m_timer)
        s.cancel(m_timer);
    if (m_resetTimer) {
        s.cancel(m_resetTimer);
        m_resetTimer = 0;
    }
    m_timer = s.repeating(tickMs, this, [this] { updatePetals(); });
}

void FlowerAnimationView::stopTimer()
{
    // Stopping leaves the petals where the last tick put them; only resetPetals moves them back to
    // rest.
    if (m_timer)
        Scheduler::instance().cancel(m_timer);
    m_timer = 0;
}

void FlowerAnimationView::updateAnimationState()
{
    // When the view should expand but is hidden, nothing starts; showEvent calls this again once
    // it is shown.
    if (shouldExpand()) {
        // The tick runs only while the control is on screen.
        if (isVisible())
            startAnimation();
        return;
    }
    stopTimer();
    resetPetals();
}

void FlowerAnimationView::updatePetals()
{
    // The step is (level × 25 + 0.2) / 30 per tick. Level 0 gives about 0.0067 and level 0.1 gives
    // 0.09, so louder input speeds the phase. The phase is never reset.
    const double t = Scheduler::instance().nowSecondsSince1970();
    const double step = (double(m_currentAudioLevel) * 25 + 0.2) * 0.03333333333333333;
    m_phaseAccumulator += step;
    const double phase = m_phaseAccumulator;
    const double wave1 = std::sin(2 * phase) * 0.5;
    const double wave2 = std::sin(0.5 * phase) * 0.4;
    // Targets are written directly, with no smoothing between ticks.
    for (int k = 0; k < petalCount; ++k) {
        const PetalTarget target = petalTarget(m_geometry, k, t, phase, wave1, wave2);
        m_petalScales[size_t(k)] = target.scale;
        m_petalOpacities[size_t(k)] = target.opacity;
        m_petalOffsets[size_t(k)] = QPointF(target.dx, target.dy);
    }
    update();
}

void FlowerAnimationView::resetPetals()
{
    // From wherever the petals are to the rest state over 0.3 s, easing in and out.
    Scheduler &s = Scheduler::instance();
    if (m_resetTimer)
        s.cancel(m_resetTimer);
    // Snapshots of the current values, so each step interpolates from fixed starting points while
    // the members change.
    const auto fromScales = m_petalScales;
    const auto fromOpacities = m_petalOpacities;
    const auto fromOffsets = m_petalOffsets;
    const qint64 start = s.monotonicMs();
    const auto apply = [this, fromScales, fromOpacities, fromOffsets](qreal p) {
        // At half the duration InOutQuad gives 0.5, so every value is halfway to rest. Offsets
        // shrink toward zero by the same eased amount.
        const qreal e = QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(p);
        for (int k = 0; k < petalCount; ++k) {
            const PetalTarget rest = restState(k);
            const size_t i = size_t(k);
            m_petalScales[i] = fromScales[i] + (rest.scale - fromScales[i]) * e;
            m_petalOpacities[i] = fromOpacities[i] + (rest.opacity - fromOpacities[i]) * e;
            m_petalOffsets[i] = fromOffsets[i] * (1 - e);
        }
        update();
    };
    // Steps every 16 ms. The final apply(1.0) lands exactly on rest even when the last step
    // overshoots the duration, and then the timer cancels itself.
    m_resetTimer = s.repeating(16, this, [this, apply, start] {
        const qreal p = qreal(Scheduler::instance().monotonicMs() - start) / resetMs;
        if (p < 1.0) {
            apply(p);
            return;
        }
        apply(1.0);
        Scheduler::instance().cancel(m_resetTimer);
        m_resetTimer = 0;
    });
}

void FlowerAnimationView::subscribeToAudioLevel()
{
    // Cancelling first keeps repeated show events from adding a second connection. The stored
    // level feeds updatePetals' step.
    cancelAudioLevelSubscription();
    if (m_audio)
        m_audioLevelSubscription = connect(m_audio, &AudioRecorderInterface::audioLevel, this, [this](float level) { m_currentAudioLevel = level; });
}

void FlowerAnimationView::cancelAudioLevelSubscription()
{
    if (m_audioLevelSubscription)
        disconnect(m_audioLevelSubscription);
    m_audioLevelSubscription = {};
    // Zeroing the level makes the petals start calm the next time the view is shown.
    m_currentAudioLevel = 0;
}

// ---- interaction ----

void FlowerAnimationView::handleTap()
{
    // The tap flag holds the view expanded for temporaryExpansionMs.
    m_isTapped = true;
    updateAnimationState();
    refreshExpansion();
    Scheduler::instance().singleShot(temporaryExpansionMs, this, [this] { endTemporaryExpansion(&FlowerAnimationView::m_isTapped); });
}

void FlowerAnimationView::handleFnKeyDoubleTap()
{
    // Schedules the same timed clearing as handleTap, for the Fn flag.
    m_isFnKeyTriggered = true;
    Scheduler::instance().singleShot(temporaryExpansionMs, this,
                                     [this] { endTemporaryExpansion(&FlowerAnimationView::m_isFnKeyTriggered); });
}

// Takes the flag as a pointer to member so taps and Fn share this logic. While recording for its
// own source the flag stays set; the source-change handler clears it later.
void FlowerAnimationView::endTemporaryExpansion(bool FlowerAnimationView::*flag)
{
    if (isRecordingForOwnSource())
        return;
    this->*flag = false;
    updateAnimationState();
    refreshExpansion();
}

void FlowerAnimationView::setHovered(bool hovered)
{
    // A repeated value is ignored, so the spring and tick are not restarted for nothing.
    if (hovered == m_isHovered)
        return;
    m_isHovered = hovered;
    updateAnimationState();
    refreshExpansion();
}

void FlowerAnimationView::setupNotificationObservers()
{
    removeNotificationObservers();
    NotificationCenter &nc = NotificationCenter::defaultCenter();
    // The tokens are kept so removeNotificationObservers can undo exactly these registrations.
    m_notificationObservers = {
        nc.addObserver(WidgetsNotifications::FlowerViewWillAppear, this, [this](const Notification &) { updateAnimationState(); }),
        nc.addObserver(WidgetsNotifications::FlowerViewDidDisappear, this, [this](const Notification &) { stopTimer(); }),
        nc.addObserver(WidgetsNotifications::FlowerKeyDoubleTap, this, [this](const Notification &) { handleFnKeyDoubleTap(); }),
    };
}

void FlowerAnimationView::removeNotificationObservers()
{
    for (NotificationCenter::Token token : std::as_const(m_notificationObservers))
        NotificationCenter::defaultCenter().removeObserver(token);
    m_notificationObservers.clear();
}

void FlowerAnimationView::showEvent(QShowEvent *event)
{
    // Show starts what hideEvent stops: observers, audio level, then the animation state.
    QWidget::showEvent(event);
    setupNotificationObservers();
    subscribeToAudioLevel();
    updateAnimationState();
}

void FlowerAnimationView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    stopTimer();
    removeNotificationObservers();
    cancelAudioLevelSubscription();
}

void FlowerAnimationView::refreshExpansion()
{
    // The spring starts only when the expansion target changes, and it starts from the current
    // m_expansion, so a reversal mid-way continues smoothly.
    const bool expand = shouldExpand();
    if (expand != m_expanded) {
        m_expanded = expand;
        m_expansionAnimation->stop();
        m_expansionAnimation->setStartValue(m_expansion);
        m_expansionAnimation->setEndValue(expand ? 1.0 : 0.0);
        Spring{0.4, 0.8}.apply(m_expansionAnimation);
        m_expansionAnimation->start();
    }
    // The flower label shows on flower hover, in the non-compact form, or with a message. Each
    // side label shows only while its column is hovered.
    const bool labelShown = m_isFlowerHovered || !m_options.isCompact || !m_options.message.isEmpty();
    const qreal targets[3] = {m_isCanvasHovered ? 1.0 : 0.0, labelShown ? 1.0 : 0.0,
                              m_isTextModeHovered ? 1.0 : 0.0};
    for (int i = 0; i < 3; ++i)
        animateLabel(i, targets[i]);
    placeButtons();
    update();
}

void FlowerAnimationView::animateLabel(int which, qreal to)
{
    QVariantAnimation *a = m_labelAnimations[which];
    // Returns when the running animation already heads to this value, or when an idle label
    // already has it, so repeated refreshes do not restart the 400 ms fade.
    if (a->state() == QAbstractAnimation::Running ? qFuzzyCompare(a->endValue().toReal(), to) : qFuzzyCompare(m_labelOpacity[which], to))
        return;
    a->stop();
    a->setStartValue(m_labelOpacity[which]);
    a->setEndValue(to);
    a->start();
}

// ---- layout ----

FlowerAnimationView::Layout FlowerAnimationView::layout() const
{
    // All rectangles are in unscaled coordinates around the widget centre. The pill is 46 × 22,
    // and its three 6 px dots start 8 px in, 12 px apart.
    Layout l;
    const QPointF c = QRectF(rect()).center();
    l.pill = centredRect(c, 6 * 3 + 6 * 2 + 16, 6 + 16);

    const bool compact = m_options.isCompact;
    // Compact uses a 32 px button, a 70 px disc and 4 px spacing; otherwise 40, 140 and 8.
    const qreal bs = compact ? 32 : 40;
    const qreal ds = compact ? 70 : 140;
    const qreal spacing = compact ? 4 : 8;
    const QFontMetricsF fm(labelFont());
    const qreal labelH = fm.height() + 2 * kLabelVPadding;
    const qreal flowerLabelW = fm.horizontalAdvance(labelText()) + 2 * kFlowerLabelHPadding;
    const bool labels = m_options.showLabels;
    const bool buttons = m_options.showButtons;

    // With buttons and labels at full size, sideW = max(40, 60) = 60. Without buttons the side
    // columns take no room.
    const qreal sideW = buttons ? std::max(bs, labels ? kSideLabelWidth : 0.0) : 0.0;
    const qreal sideH = buttons ? bs + (labels ? kColumnSpacing + labelH : 0.0) : 0.0;
    const qreal flowerW = std::max(ds, labels ? flowerLabelW : 0.0);
    const qreal flowerH = ds + (labels ? kColumnSpacing + labelH : 0.0);
    // Full size with buttons and a 120 px flower label: flowerW = max(140, 120) = 140, so rowW =
    // 2·60 + 2·8 + 140 + 2·16 = 308.
    const qreal rowW = (buttons ? 2 * sideW + 2 * spacing : 0.0) + flowerW + 2 * kRowPadding;
    const qreal rowH = std::max(sideH, flowerH);
    l.row = centredRect(c, rowW, rowH);

    // Columns run left to right and each is centred vertically on the widget centre. Without
    // buttons, the side columns stay empty rectangles.
    qreal x = l.row.left() + kRowPadding;
    if (buttons) {
        l.canvasColumn = QRectF(x, c.y() - sideH / 2, sideW, sideH);
        x += sideW + spacing;
    }
    l.flowerColumn = QRectF(x, c.y() - flowerH / 2, flowerW, flowerH);
    x += flowerW + spacing;
    if (buttons)
        l.textColumn = QRectF(x, c.y() - sideH / 2, sideW, sideH);

    // Puts a square at the top middle of the column with its label below. Without labels the label
    // rectangle stays empty, and drawLabel skips it.
    const auto stack = [&](const QRectF &column, qreal topSize, qreal labelW, QRectF &top, QRectF &label) {
        top = QRectF(column.center().x() - topSize / 2, column.top(), topSize, topSize);
        if (labels)
            label = QRectF(column.center().x() - labelW / 2, top.bottom() + kColumnSpacing, labelW, labelH);
    };
    if (buttons) {
        stack(l.canvasColumn, bs, kSideLabelWidth, l.canvasButton, l.canvasLabel);
        stack(l.textColumn, bs, kSideLabelWidth, l.textButton, l.textLabel);
    }
    stack(l.flowerColumn, ds, flowerLabelW, l.disc, l.flowerLabel);
    return l;
}

QTransform FlowerAnimationView::rootTransform() const
{
    // Scales about the widget centre by options.scale, so every widget-coordinate use of a layout
    // rectangle must map through this.
    const QPointF c = QRectF(rect()).center();
    QTransform t;
    t.translate(c.x(), c.y());
    t.scale(m_options.scale, m_options.scale);
    t.translate(-c.x(), -c.y());
    return t;
}

QRectF FlowerAnimationView::discRect() const
{
    // Mapped into widget coordinates for hit tests against mouse positions.
    return rootTransform().mapRect(layout().disc);
}

QRectF FlowerAnimationView::flowerLabelRect() const
{
    return rootTransform().mapRect(layout().flowerLabel);
}

QRectF FlowerAnimationView::pillRect() const
{
    return rootTransform().mapRect(layout().pill);
}

void FlowerAnimationView::resizeEvent(QResizeEvent *event)
{
    // Layout depends on rect(), so the buttons move with every resize.
    QWidget::resizeEvent(event);
    placeButtons();
}

void FlowerAnimationView::placeButtons()
{
    // Both buttons are created together, so checking one covers both.
    if (!m_canvasButton)
        return;
    const Layout l = layout();
    const QTransform t = rootTransform();
    // Matches paintEvent's row scale, so the buttons track the painted row. At m_expansion 0.5 it
    // is 0.9.
    const qreal rowScale = 0.8 + 0.2 * m_expansion;
    const QPointF rowCentre = l.row.center();
    const auto place = [&](CircleButtonFlower *b, const QRectF &r) {
        // The button sits where the (scaled) row puts it; the row's entrance fades it in.
        const QPointF centre = t.map(rowCentre + (r.center() - rowCentre) * rowScale);
        // The side uses only options.scale; rowScale reaches the button through its ScaleEffect.
        const qreal side = r.width() * m_options.scale;
        b->setGeometry(centredRect(centre, side, side).toRect());
        // Hiding near zero keeps collapsed buttons from taking clicks, the same 0.01 threshold
        // paintEvent uses.
        b->setVisible(m_expansion > 0.01);
        ScaleEffect *effect = ScaleEffect::of(b);
        effect->setOpacity(kExpansionChannel, std::clamp(m_expansion, 0.0, 1.0));
        effect->setScale(kExpansionChannel, rowScale);
    };
    place(m_canvasButton, l.canvasButton);
    place(m_textButton, l.textButton);
}

// ---- pointer ----

void FlowerAnimationView::updateHoverAt(const QPointF &widgetPos)
{
    // The inverse transform brings the pointer into layout coordinates. Collapsed, only the pill
    // counts as hover, and the columns count only when expanded.
    const QPointF pos = rootTransform().inverted().map(widgetPos);
    const Layout l = layout();
    const bool overControl = m_expanded ? l.row.contains(pos) : l.pill.contains(pos);
    const bool canvas = m_expanded && l.canvasColumn.contains(pos);
    const bool flower = m_expanded && l.flowerColumn.contains(pos);
    const bool text = m_expanded && l.textColumn.contains(pos);
    const bool columnsChanged = canvas != m_isCanvasHovered || flower != m_isFlowerHovered || text != m_isTextModeHovered;
    m_isCanvasHovered = canvas;
    m_isFlowerHovered = flower;
    m_isTextModeHovered = text;
    // A change of overall hover goes through setHovered, which refreshes; otherwise only column
    // changes need the labels refreshed.
    if (overControl != m_isHovered)
        setHovered(overControl);
    else if (columnsChanged)
        refreshExpansion();
}

bool FlowerAnimationView::eventFilter(QObject *watched, QEvent *event)
{
    // Positions from a button are mapped into the view's coordinates. The event is always passed
    // on, so the button still handles it.
    auto *button = qobject_cast<QWidget *>(watched);
    if (button && (watched == m_canvasButton || watched == m_textButton)) {
        if (event->type() == QEvent::HoverMove || event->type() == QEvent::HoverEnter) {
            const auto *hover = static_cast<QHoverEvent *>(event);
            updateHoverAt(button->mapToParent(hover->position()));
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FlowerAnimationView::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    // The pointer may have moved onto one of the buttons, which are part of the row.
    const QPoint inside = mapFromGlobal(QCursor::pos());
    if (childAt(inside))
        return;
    // setHovered refreshes by itself; otherwise refreshExpansion still runs to fade the column
    // labels.
    m_isCanvasHovered = m_isFlowerHovered = m_isTextModeHovered = false;
    if (m_isHovered)
        setHovered(false);
    else
        refreshExpansion();
}

void FlowerAnimationView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    const QPointF pos = event->position();
    // Disc and flower-label presses count only while expanded. The press positions are kept for
    // the drag.
    m_pressOnDisc = m_expanded && discRect().contains(pos);
    m_pressOnLabel = m_expanded && m_options.showLabels && flowerLabelRect().contains(pos);
    m_pressPos = pos;
    m_pressGlobal = event->globalPosition();
    m_pressWindowPos = window()->pos();
    m_isDragging = false;
}

void FlowerAnimationView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_pressOnDisc && (event->buttons() & Qt::LeftButton)) {
        // A drag starts after 3 px of travel. The window follows the global pointer delta from the
        // press, but only with m_movesWindow and when the view is not itself the window.
        if (!m_isDragging && QLineF(event->position(), m_pressPos).length() >= 3)
            m_isDragging = true;
        if (m_isDragging && m_movesWindow && window() != this)
            window()->move(m_pressWindowPos + (event->globalPosition() - m_pressGlobal).toPoint());
        return;
    }
    updateHoverAt(event->position());
}

void FlowerAnimationView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    // A disc tap needs no drag and a release still inside the disc; a label tap needs the release
    // inside the label.
    const bool tapDisc = m_pressOnDisc && !m_isDragging && discRect().contains(event->position());
    const bool tapLabel = m_pressOnLabel && flowerLabelRect().contains(event->position());
    m_pressOnDisc = m_pressOnLabel = false;
    m_isDragging = false;
    if (tapDisc || tapLabel) {
        // onTap runs only if the view still exists after handleTap.
        QPointer<FlowerAnimationView> self(this);
        handleTap();
        if (self && m_options.onTap)
            m_options.onTap();
    }
}

// ---- painting ----

void FlowerAnimationView::paintPetals(QPainter &p, const QRectF &disc)
{
    // The sway term uses the current time, so petal angles change on any repaint even without the
    // tick.
    const bool compact = m_options.isCompact;
    const double t = Scheduler::instance().nowSecondsSince1970();
    const QPointF c = disc.center();
    for (int k = 0; k < petalCount; ++k) {
        const int layer = k / 12;
        const int i = k % 12;
        const size_t ks = size_t(k);
        const qreal opacity = std::clamp(m_petalOpacities[ks], 0.0, 1.0);
        const qreal scale = m_petalScales[ks];
        if (opacity <= 0 || scale <= 0)
            continue;
        // Full-size petals are 54 × 130 on the first layer and 48 × 115 on the second; compact
        // halves these roughly.
        const qreal w = compact ? 27 - 3 * layer : 54 - 6 * layer;
        const qreal h = compact ? 65 - 8 * layer : 130 - 15 * layer;
        const double angle = m_geometry.petalAngles[ks] + 15 * std::sin(0.5 * i + 2 * t);
        // Order matters: move to the disc centre, scale, offset in scaled units, rotate, then
        // shift the frame so the leaf's base sits at the disc centre.
        p.save();
        p.translate(c);
        p.scale(scale, scale);
        p.translate(m_petalOffsets[ks]);
        p.rotate(angle);
        p.translate(-w / 2, -h / 2);
        p.setOpacity(opacity);
        const QPainterPath path = petalPath(w, h);
        if (m_options.showShadow)
            p.fillPath(path.translated(1, 1), QColor(0, 0, 0, 26));
        // Each layer's gradient is spread over its own petal frame.
        p.fillPath(path, Gradients::petalGradient(layer).in(QRectF(0, 0, w, h)));
        p.restore();
    }
}

void FlowerAnimationView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setTransform(rootTransform());
    const Layout l = layout();
    // collapse and expand sum to 1, so mid-animation the pill and row crossfade; each draws only
    // above 0.01.
    const qreal collapse = 1.0 - std::clamp(m_expansion, 0.0, 1.0);
    const qreal expand = std::clamp(m_expansion, 0.0, 1.0);

    if (collapse > 0.01) {
        p.save();
        p.setOpacity(collapse);
        // The pill grows from 0.8 to full size about its own centre as it fully collapses.
        const qreal s = 0.8 + 0.2 * collapse;
        p.translate(l.pill.center());
        p.scale(s, s);
        p.translate(-l.pill.center());
        QPainterPath capsule;
        capsule.addRoundedRect(l.pill, l.pill.height() / 2, l.pill.height() / 2);
        p.fillPath(capsule.translated(0, 4), QColor(0, 0, 0, 14));
        paintTranslucentSurface(p, capsule);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, int(0.9 * 255)));
        for (int i = 0; i < 3; ++i)
            p.drawEllipse(QRectF(l.pill.left() + 8 + i * 12, l.pill.center().y() - 3, 6, 6));
        p.restore();
    }

    if (expand > 0.01) {
        p.save();
        p.setOpacity(expand);
        // The same 0.8 to 1 row scale as placeButtons, so the painted row and the buttons agree.
        const qreal s = 0.8 + 0.2 * expand;
        p.translate(l.row.center());
        p.scale(s, s);
        p.translate(-l.row.center());

        // The disc: background, petals clipped to the circle, shrunk while transcribing.
        p.save();
        // Scaling about the disc centre shrinks the shadow, background and clip together. The clip
        // cuts off petals that reach past the circle.
        p.translate(l.disc.center());
        p.scale(m_discScale, m_discScale);
        p.translate(-l.disc.center());
        QPainterPath circle;
        circle.addEllipse(l.disc);
        if (m_options.showShadow)
            p.fillPath(circle.translated(0, 8), QColor(0, 0, 0, 10));
        if (m_options.showBackground)
            paintTranslucentSurface(p, circle);
        p.setClipPath(circle, Qt::IntersectClip);
        paintPetals(p, l.disc);
        p.restore();

        if (m_options.showLabels) {
            p.setFont(labelFont());
            // The label's opacity multiplies the row fade. The radius is capped at 20 px; a
            // shorter label gets fully round ends.
            const auto drawLabel = [&](const QRectF &r, const QString &text, qreal opacity) {
                if (opacity <= 0.01 || r.isEmpty())
                    return;
                p.save();
                p.setOpacity(p.opacity() * opacity);
                QPainterPath bg;
                const qreal radius = std::min<qreal>(20, r.height() / 2);
                bg.addRoundedRect(r, radius, radius);
                paintTranslucentSurface(p, bg);
                p.setPen(Qt::white);
                p.drawText(r, Qt::AlignCenter | Qt::TextWordWrap, text);
                p.restore();
            };
            // Side labels draw only with buttons. The flower label uses labelText(), the same text
            // layout() measured.
            if (m_options.showButtons) {
                drawLabel(l.canvasLabel, QStringLiteral("Canvas"), m_labelOpacity[0]);
                drawLabel(l.textLabel, QStringLiteral("Text"), m_labelOpacity[2]);
            }
            drawLabel(l.flowerLabel, labelText(), m_labelOpacity[1]);
        }
        p.restore();
    }
}
