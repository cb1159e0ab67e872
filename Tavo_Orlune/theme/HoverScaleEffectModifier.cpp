/*
 * Gives a widget a hover scale. An event filter on the target turns enter and leave events, and
 * hover events, into setHovered. setHovered springs m_current from its present value towards
 * targetScale(), and each frame writes it into the target's ScaleEffect. When an animation
 * finishes, the effect is released if it is idle.
 */
#include "theme/HoverScaleEffectModifier.h"
#include "theme/ScaleEffect.h"
#include "Platform/SpringEasing.h"

#include <QEvent>
#include <QVariantAnimation>
#include <QWidget>

namespace {
// The key under which this modifier's scale is stored in the target's ScaleEffect.
const QString kChannel = QStringLiteral("hover");
}

// Parenting to the target deletes the modifier with its widget.
HoverScaleEffectModifier::HoverScaleEffectModifier(QWidget *target, qreal scale)
    : QObject(target)
    , m_target(target)
    , m_scale(scale)
    , m_animation(new QVariantAnimation(this))
{
    target->setAttribute(Qt::WA_Hover, true);
    target->installEventFilter(this);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_current = v.toReal();
        if (m_target)
            ScaleEffect::of(m_target)->setScale(kChannel, m_current);
    });
    // Back at rest the target draws without the effect again.
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        if (m_target)
            ScaleEffect::releaseIfIdle(m_target);
    });
}

void HoverScaleEffectModifier::setHovered(bool hovered)
{
    // Enter and HoverEnter often arrive as a pair; this check makes the second one do nothing.
    if (hovered == m_isHovered)
        return;
    m_isHovered = hovered;
    m_animation->stop();
    // Starting from the current value lets a reversal mid-spring carry on from where the scale is.
    m_animation->setStartValue(m_current);
    m_animation->setEndValue(targetScale());
    Spring{0.4, 1.0}.apply(m_animation);
    m_animation->start();
}

bool HoverScaleEffectModifier::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_target) {
        if (event->type() == QEvent::Enter || event->type() == QEvent::HoverEnter)
            setHovered(true);
        else if (event->type() == QEvent::Leave || event->type() == QEvent::HoverLeave)
            setHovered(false);
    }
    // Events are only watched, never consumed, so the target still handles its own enter and
    // leave.
    return QObject::eventFilter(watched, event);
}
