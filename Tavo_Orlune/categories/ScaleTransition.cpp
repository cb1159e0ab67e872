#include "categories/ScaleTransition.h"

#include "theme/ScaleEffect.h"

#include <QVariantAnimation>
#include <QWidget>

namespace ScaleTransition {

void reset(QWidget *widget, const QString &channel, double fromScale)
{
    ScaleEffect *effect = ScaleEffect::of(widget);
    effect->setScale(channel, fromScale);
    effect->setOpacity(channel, 0);
}

void enter(QWidget *widget, const QString &channel, double fromScale, const Spring &spring)
{
    reset(widget, channel, fromScale);
    auto *animation = new QVariantAnimation(widget);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    spring.apply(animation);
    // The effect is looked up at each step: once at rest it is let go, and another transition
    // may have made a new one since.
    QObject::connect(animation, &QVariantAnimation::valueChanged, widget, [widget, channel, fromScale](const QVariant &v) {
        const double t = v.toDouble();
        ScaleEffect *effect = ScaleEffect::of(widget);
        effect->setScale(channel, std::max(nearlyZero, fromScale + (1.0 - fromScale) * t));
        effect->setOpacity(channel, std::clamp(t, 0.0, 1.0));
    });
    // A spring may overshoot on its way: it always comes to rest exactly at full size, and then
    // the widget draws without the effect (an effect left on a widget inside another one's
    // drawing shows it cut off or not at all).
    QObject::connect(animation, &QVariantAnimation::finished, widget, [widget, channel] {
        if (auto *effect = qobject_cast<ScaleEffect *>(widget->graphicsEffect())) {
            effect->setScale(channel, 1.0);
            effect->setOpacity(channel, 1.0);
        }
        ScaleEffect::releaseIfIdle(widget);
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

}
