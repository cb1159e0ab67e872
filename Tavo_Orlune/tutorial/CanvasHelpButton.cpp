/*
 * Shows a round help button in the bottom-right corner that bounces when tapped. A tap gives
 * optional haptic feedback, starts a bounce, posts the show-tutorial notification and records the
 * tap. A SpringMotion drives the bounce. It is sampled on each frame of a QVariantAnimation that
 * serves only as a clock and written to the button's ScaleEffect on its own channel.
 * setAnimateBounce either retargets the running spring or starts it again from the current scale.
 * The observer for bounce notifications exists only while the widget is shown.
 */
#include "tutorial/CanvasHelpButton.h"

#include "analytics/AnalyticsService.h"
#include "Platform/Haptics.h"
#include "Platform/Scheduler.h"
#include "Platform/SpringEasing.h"
#include "theme/CircleButton.h"
#include "theme/BackdropBlur.h"
#include "theme/ScaleEffect.h"
#include "tutorial/Notifications.h"

#include <QPointer>
#include <QVariantAnimation>

namespace {
const QString kChannel = QStringLiteral("helpBounce");
// Response 0.2 s, damping fraction 0.6; a new target blends in over 0.1 s.
const Spring kBounceSpring{0.2, 0.6};
constexpr double kBlendSeconds = 0.1;
// One hour of clock; the frames stop much sooner, as soon as the spring comes to rest.
constexpr int kClockMs = 3600 * 1000;
}

CanvasHelpButton::CanvasHelpButton(const Services &services, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
    , m_motion(kBounceSpring, kBlendSeconds, 1.0)
    , m_animation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("canvasHelpButton"));
    setAttribute(Qt::WA_TranslucentBackground);
    QPointer<CanvasHelpButton> self(this);
    // The QPointer makes a tap that arrives after the widget is gone do nothing.
    m_button = new CircleButton(QStringLiteral("btn_help"), nullptr, std::nullopt, buttonSize, [self] {
        if (self)
            self->handleTap();
    }, this);
    m_button->setObjectName(QStringLiteral("helpButton"));
    // The animation is only the clock the motion is read on, frame by frame.
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(double(kClockMs));
    m_animation->setDuration(kClockMs);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this] {
        // The clock's milliseconds become the seconds the spring is measured in.
        const double now = m_animation->currentTime() / 1000.0;
        m_scale = m_motion.value(now);
        const bool resting = m_motion.isAtRest(now);
        if (resting) {
            // Snaps to the exact target and stops the clock, so no small remainder is left on the
            // scale.
            m_scale = m_motion.target();
            m_animation->stop();
        }
        ScaleEffect::of(m_button)->setScale(kChannel, m_scale);
        // A frosted surface over the button (the tutorial) shows it as it rests again.
        if (resting)
            BackdropBlur::contentChanged(this);
    });
}

CanvasHelpButton::~CanvasHelpButton()
{
    // Removes the observer here in case the widget is destroyed while still shown.
    if (m_bounceObserver)
        NotificationCenter::defaultCenter().removeObserver(m_bounceObserver);
}

void CanvasHelpButton::handleTap()
{
    if (m_services.haptics)
        m_services.haptics->perform(QStringLiteral("generic"));
    triggerBounce();
    NotificationCenter::defaultCenter().post(TutorialNotifications::showTutorialOverlay);
    AnalyticsService::instance().trackButtonTap(QStringLiteral("canvas_help_button"), {{QStringLiteral("source"), QStringLiteral("canvas_floating")}});
}

void CanvasHelpButton::triggerBounce()
{
    setAnimateBounce(true);
    // Each bounce schedules its own return and none is cancelled: the first return ends both.
    QPointer<CanvasHelpButton> self(this);
    // Two taps 100 ms apart: the first return, at 200 ms, clears the bounce; the second, at 300
    // ms, finds it already cleared and does nothing.
    Scheduler::instance().singleShot(bounceMs, this, [self] {
        if (self)
            self->setAnimateBounce(false);
    });
}

void CanvasHelpButton::setAnimateBounce(bool bounce)
{
    if (bounce == m_animateBounce)
        return;
    m_animateBounce = bounce;
    const double target = bounce ? bouncedScale : 1.0;
    if (m_animation->state() == QAbstractAnimation::Running) {
        // A running spring is retargeted at the current clock time, so the new target blends in
        // from where the scale is now.
        m_motion.retarget(m_animation->currentTime() / 1000.0, target);
        return;
    }
    // Otherwise the spring starts afresh from the current scale, with its time at 0, because
    // start() restarts the clock at 0.
    m_motion = SpringMotion(kBounceSpring, kBlendSeconds, m_scale);
    m_motion.retarget(0.0, target);
    m_animation->start();
}

void CanvasHelpButton::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const QSize size = m_button->sizeHint();
    // A 100 × 100 widget with a 40 × 40 hint puts the button at (44, 44).
    m_button->setGeometry(width() - padding - size.width(), height() - padding - size.height(), size.width(), size.height());
}

void CanvasHelpButton::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A second show does not add a second observer.
    if (m_bounceObserver)
        return;
    QPointer<CanvasHelpButton> self(this);
    m_bounceObserver = NotificationCenter::defaultCenter().addObserver(TutorialNotifications::triggerHelpButtonBounce, this, [self](const Notification &) {
        if (self)
            self->triggerBounce();
    });
}

void CanvasHelpButton::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (!m_bounceObserver)
        return;
    NotificationCenter::defaultCenter().removeObserver(m_bounceObserver);
    // Zero marks "no observer", which the destructor and showEvent test.
    m_bounceObserver = 0;
}
