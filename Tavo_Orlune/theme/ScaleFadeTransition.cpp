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
    effect->setScale(kChannel, scale + (1.0 - scale) * progress);
    effect->setOpacity(kChannel, progress);
}

QVariantAnimation *start(QWidget *widget, qreal scale, int durationMs, const QEasingCurve &curve, bool in,
                         std::function<void()> done)
{
    if (auto *running = widget->findChild<QVariantAnimation *>(kChannel, Qt::FindDirectChildrenOnly)) {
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
    animation->setDuration(durationMs);
    animation->setEasingCurve(curve);
    animation->setStartValue(in ? 0.0 : 1.0);
    animation->setEndValue(in ? 1.0 : 0.0);
    apply(widget, scale, in ? 0.0 : 1.0);
    QObject::connect(animation, &QVariantAnimation::valueChanged, widget,
                     [widget, scale](const QVariant &v) { apply(widget, scale, v.toDouble()); });
    QObject::connect(animation, &QVariantAnimation::finished, widget, [widget, scale, in, done = std::move(done)] {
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
}

QVariantAnimation *ScaleFadeTransition::insert(QWidget *widget, qreal scale, int durationMs, const QEasingCurve &curve)
{
    return start(widget, scale, durationMs, curve, true, {});
}

QVariantAnimation *ScaleFadeTransition::remove(QWidget *widget, qreal scale, int durationMs, const QEasingCurve &curve,
                                               std::function<void()> done)
{
    return start(widget, scale, durationMs, curve, false, std::move(done));
}
