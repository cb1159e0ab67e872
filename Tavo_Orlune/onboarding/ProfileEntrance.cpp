/*
 * Moves a widget between a hidden look and its natural look by writing a progress from 0 (hidden)
 * to 1 (shown) into the "profileEntrance" channel of its ScaleEffect. Each hide or animate call
 * first stops the part's running animation and raises a generation counter kept as a dynamic
 * property. A delayed start queued by an older call then sees a newer generation and does nothing.
 * animate starts from the progress stored on the part, so reversing mid-move carries on from where
 * it is.
 */
#include "onboarding/ProfileEntrance.h"
#include "theme/ScaleEffect.h"
#include "Platform/Scheduler.h"

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

namespace {
const QString kChannel = QStringLiteral("profileEntrance");
const QString kAnimation = QStringLiteral("profileEntranceAnimation");
// Kept on the part: where it is between hidden (0) and shown (1), and which move is the latest
// (a delayed start that a newer change has overtaken does nothing).
const char *const kProgress = "profileEntranceProgress";
const char *const kGeneration = "profileEntranceGeneration";

void stopRunning(QWidget *part)
{
    // Searching direct children by object name finds only the animation that animate attached to
    // this part; disconnecting first keeps its handlers from writing progress while it stops.
    if (auto *running = part->findChild<QVariantAnimation *>(kAnimation, Qt::FindDirectChildrenOnly)) {
        running->disconnect();
        running->stop(); // deletes it
    }
}

int nextGeneration(QWidget *part)
{
    // A part never touched has no property, so toInt yields 0 and the first generation is 1.
    const int generation = part->property(kGeneration).toInt() + 1;
    part->setProperty(kGeneration, generation);
    return generation;
}

void apply(QWidget *part, const ProfileEntrance::Look &hidden, double progress)
{
    part->setProperty(kProgress, progress);
    ScaleEffect *effect = ScaleEffect::of(part);
    // Linear blend of each value; for example hidden scale 0.8 at progress 0.5 gives 0.8 + 0.2 ×
    // 0.5 = 0.9.
    effect->setScale(kChannel, hidden.scale + (1.0 - hidden.scale) * progress);
    // The opacity is clamped because the spring may carry progress outside 0 to 1.
    effect->setOpacity(kChannel, std::clamp(hidden.opacity + (1.0 - hidden.opacity) * progress, 0.0, 1.0));
    effect->setOffset(kChannel, hidden.offset * (1.0 - progress));
    if (progress >= 1.0)
        ScaleEffect::releaseIfIdle(part);
}
}

void ProfileEntrance::hide(QWidget *part, const Look &hidden)
{
    stopRunning(part);
    // Raising the generation voids any start still waiting on the scheduler.
    nextGeneration(part);
    apply(part, hidden, 0.0);
}

void ProfileEntrance::animate(QWidget *part, bool shown, int delayMs, const Spring &spring, const Look &hidden)
{
    stopRunning(part);
    const int generation = nextGeneration(part);
    // The part may be deleted before the delay runs out; the guard turns into null then.
    QPointer<QWidget> guard(part);
    Scheduler::instance().singleShot(delayMs, part, [guard, generation, shown, spring, hidden] {
        if (!guard || guard->property(kGeneration).toInt() != generation)
            return;
        const QVariant now = guard->property(kProgress);
        // No stored progress means the part was never hidden, so it counts as shown:
        // animate(false) on a fresh part runs 1 → 0.
        const double from = now.isValid() ? now.toDouble() : 1.0;
        const double to = shown ? 1.0 : 0.0;
        // Parented to the part and named, so the next stopRunning on this part finds and stops it.
        auto *animation = new QVariantAnimation(guard);
        animation->setObjectName(kAnimation);
        animation->setStartValue(from);
        animation->setEndValue(to);
        spring.apply(animation);
        QObject::connect(animation, &QVariantAnimation::valueChanged, guard,
                         [guard, hidden](const QVariant &v) { apply(guard, hidden, v.toDouble()); });
        // The end value is applied once more on finish, so the part rests exactly at 0 or 1 even
        // if the last valueChanged fell short.
        QObject::connect(animation, &QVariantAnimation::finished, guard, [guard, hidden, to] { apply(guard, hidden, to); });
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

double ProfileEntrance::opacity(const QWidget *part)
{
    const auto *effect = qobject_cast<const ScaleEffect *>(part->graphicsEffect());
    // A part without a ScaleEffect, never animated or already released, counts as fully opaque.
    return effect ? effect->opacity() : 1.0;
}
