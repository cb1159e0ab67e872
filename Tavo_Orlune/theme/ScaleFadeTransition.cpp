/*
 * Runs a scale-and-fade transition through one QVariantAnimation per widget, found by its object
 * name. The animation's value, 0 to 1, drives both the opacity and a scale from `scale` to 1 on
 * the widget's ScaleEffect. start() replaces a running animation, makes a leaving widget
 * click-through and takes its focus, applies the starting state, and lets a Timing set a duration
 * and curve or a spring.
 */
#include "theme/ScaleFadeTransition.h"
#include "theme/ScaleEffect.h"

#include <QApplication>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

namespace {
const QString kChannel = QStringLiteral("scaleFadeTransition");

void apply(QWidget *widget, qreal scale, qreal progress)
{
    ScaleEffect *effect = ScaleEffect::of(widget);
    // Example: scale 0.9 at progress 0.5 gives 0.95 at opacity 0.5.
    effect->setScale(kChannel, scale + (1.0 - scale) * progress);
    effect->setOpacity(kChannel, progress);
}

using Timing = std::function<void(QVariantAnimation *)>;

QVariantAnimation *start(QWidget *widget, qreal scale, const Timing &timing, bool in, std::function<void()> done)
{
    if (auto *running = widget->findChild<QVariantAnimation *>(kChannel, Qt::FindDirectChildrenOnly)) {
        // Disconnecting before stop() keeps the old animation's finished handler from running.
        running->disconnect();
        running->stop();
        delete running;
    }
    widget->setAttribute(Qt::WA_TransparentForMouseEvents, !in);
    if (!in) {
        QWidget *focus = QApplication::focusWidget();
        if (focus && widget->isAncestorOf(focus))
            focus->clearFocus();
    }
    auto *animation = new QVariantAnimation(widget);
    animation->setObjectName(kChannel);
    animation->setStartValue(in ? 0.0 : 1.0);
    animation->setEndValue(in ? 1.0 : 0.0);
    timing(animation);
    // Applied before the first tick, so the widget shows the starting state at once.
    apply(widget, scale, in ? 0.0 : 1.0);
    QObject::connect(animation, &QVariantAnimation::valueChanged, widget,
                     [widget, scale](const QVariant &v) { apply(widget, scale, v.toDouble()); });
    QObject::connect(animation, &QVariantAnimation::finished, widget, [widget, scale, in, done = std::move(done)] {
        // The end state is set exactly, then an insertion lets the effect go; a removal leaves the
        // widget invisible at `scale` for done.
        apply(widget, scale, in ? 1.0 : 0.0);
        if (in) {
            ScaleEffect::releaseIfIdle(widget);
            return;
        }
        if (done)
            done();
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    return animation;
}


Timing eased(int durationMs, const QEasingCurve &curve)
{
    return [durationMs, curve](QVariantAnimation *animation) {
        animation->setDuration(durationMs);
        animation->setEasingCurve(curve);
    };
}

Timing sprung(const Spring &spring)
{
    return [spring](QVariantAnimation *animation) { spring.apply(animation); };
}
}

QVariantAnimation *ScaleFadeTransition::insert(QWidget *widget, qreal scale, int durationMs, const QEasingCurve &curve)
{
    return start(widget, scale, eased(durationMs, curve), true, {});
}

QVariantAnimation *ScaleFadeTransition::remove(QWidget *widget, qreal scale, int durationMs, const QEasingCurve &curve,
                                               std::function<void()> done)
{
    return start(widget, scale, eased(durationMs, curve), false, std::move(done));
}

QVariantAnimation *ScaleFadeTransition::insert(QWidget *widget, qreal scale, const Spring &spring)
{
    return start(widget, scale, sprung(spring), true, {});
}

QVariantAnimation *ScaleFadeTransition::remove(QWidget *widget, qreal scale, const Spring &spring, std::function<void()> done)
{
    return start(widget, scale, sprung(spring), false, std::move(done));
}
