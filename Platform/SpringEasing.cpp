/*
 * Evaluates the closed-form step response of a damped spring and uses it in two ways. apply bakes
 * samples of the response into a linear QVariantAnimation as key values. SpringMotion mixes
 * overlapping spring motions so a number can be sent to a new target without a jump in speed.
 * settleMs turns the decay rate into the duration both paths rely on.
 */
#include "Platform/SpringEasing.h"

#include <QEasingCurve>
#include <algorithm>
#include <cmath>

namespace {
double omega(double response)
{
    // Undamped angular frequency, with the response floored at 1 ms so that a zero or negative
    // response cannot divide by zero. Example: a response of 0.5 gives 4π ≈ 12.57 rad/s.
    return 2.0 * M_PI / std::max(response, 0.001);
}
}

double Spring::value(double t) const
{
    if (t <= 0)
        return 0;
    const double w = omega(response);
    // A negative damping fraction counts as undamped (z = 0), which oscillates around 1 without
    // settling.
    const double z = std::max(dampingFraction, 0.0);
    if (z < 1.0) {
        const double wd = w * std::sqrt(1.0 - z * z);
        return 1.0 - std::exp(-z * w * t) * (std::cos(wd * t) + (z * w / wd) * std::sin(wd * t));
    }
    if (z == 1.0)
        return 1.0 - std::exp(-w * t) * (1.0 + w * t);
    const double r = std::sqrt(z * z - 1.0);
    const double s1 = -w * (z - r), s2 = -w * (z + r);
    // x(t) = 1 + A e^{s1 t} + B e^{s2 t} with x(0)=0, x'(0)=0
    const double a = s2 / (s1 - s2), b = -s1 / (s1 - s2);
    return 1.0 + a * std::exp(s1 * t) + b * std::exp(s2 * t);
}

int Spring::settleMs() const
{
    const double w = omega(response);
    // Damping is floored at 0.05 so an undamped spring still gets a finite time. With the
    // defaults: w = 2π/0.55 ≈ 11.42, decay = 0.825 · 11.42 ≈ 9.42, ln 1000 ≈ 6.91, so t ≈ 0.733 s,
    // which gives 733 ms.
    const double z = std::max(dampingFraction, 0.05);
    // An overdamped spring is governed by its slower root, w(z − √(z² − 1)).
    const double decay = z < 1.0 ? z * w : w * (z - std::sqrt(z * z - 1.0));
    const double t = std::log(1000.0) / std::max(decay, 1e-3);
    // Clamped to between 50 ms and 5 s.
    return int(std::clamp(t, 0.05, 5.0) * 1000.0);
}

void Spring::apply(QVariantAnimation *animation) const
{
    const int ms = settleMs();
    animation->setDuration(ms);
    animation->setEasingCurve(QEasingCurve::Linear);
    const QVariant from = animation->startValue();
    const QVariant to = animation->endValue();
    // Key values are progress samples; Qt interpolates between them with the value type's own
    // interpolator, so "from + (to - from) * p" is expressed by keyframes at step p.
    constexpr int samples = 48;
    // A throwaway animation between the same values does the type-specific interpolation; its long
    // duration gives fine resolution when its time is set from progress p.
    QVariantAnimation probe;
    probe.setStartValue(from);
    probe.setEndValue(to);
    probe.setDuration(1000000);
    for (int i = 1; i < samples; ++i) {
        const double step = double(i) / samples;
        const double p = value(step * ms / 1000.0);
        // Overshoot beyond [0,1] is clamped: Qt cannot extrapolate arbitrary types.
        probe.setCurrentTime(int(std::clamp(p, 0.0, 1.0) * 1000000));
        animation->setKeyValueAt(step, probe.currentValue());
    }
    // Set last so that the ends are exactly the start and end values, whatever the samples gave.
    animation->setKeyValueAt(0.0, from);
    animation->setKeyValueAt(1.0, to);
}

SpringMotion::SpringMotion(const Spring &spring, double blendSeconds, double value)
    : m_spring(spring), m_blend(blendSeconds)
{
    m_motions.append({value, value, 0.0});
}

double SpringMotion::motionValue(const Motion &m, double now) const
{
    return m.from + (m.to - m.from) * m_spring.value(now - m.start);
}

double SpringMotion::value(double now) const
{
    // The oldest motion runs alone; each later one is mixed over the result by a weight that grows
    // from 0 to 1 over m_blend seconds after it starts.
    double v = motionValue(m_motions.first(), now);
    for (qsizetype i = 1; i < m_motions.size(); ++i) {
        const Motion &m = m_motions[i];
        const double w = m_blend <= 0 ? 1.0 : std::clamp((now - m.start) / m_blend, 0.0, 1.0);
        v = v * (1.0 - w) + motionValue(m, now) * w;
    }
    return v;
}

void SpringMotion::retarget(double now, double target)
{
    // Captured before any motion is dropped, so the new motion starts exactly where the mix stood.
    const double from = value(now);
    // Motions wholly blended out no longer count.
    while (m_motions.size() > 1 && now - m_motions[1].start >= m_blend)
        m_motions.removeFirst();
    // With no blend the new motion takes over at once, so every older one goes.
    if (m_blend <= 0)
        m_motions.clear();
    m_motions.append({from, target, now});
}

bool SpringMotion::isAtRest(double now) const
{
    const Motion &last = m_motions.last();
    return now - last.start >= std::max(m_blend, m_spring.settleMs() / 1000.0);
}
