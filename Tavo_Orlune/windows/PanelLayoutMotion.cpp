/*
 * Animates a progress value from 0 to 1 and, on each step, rebuilds the current layout from the
 * saved start and target through between(), then calls onChange.
 */
#include "windows/PanelLayoutMotion.h"
#include "Platform/SpringEasing.h"

#include <QVariantAnimation>

namespace {
double lerp(double a, double b, double p)
{
    return a + (b - a) * p;
}
}

PanelLayoutMotion::Params PanelLayoutMotion::between(const Params &from, const Params &to, double p)
{
    Params out;
    out.listHeight = lerp(from.listHeight, to.listHeight, p);
    out.backdropHeight = lerp(from.backdropHeight, to.backdropHeight, p);
    for (auto it = to.rows.cbegin(); it != to.rows.cend(); ++it) {
        // A row new to the target starts at rest: going to scale 0.9, it is at 0.95 when p is 0.5.
        const Row start = from.rows.value(it.key(), Row{});
        out.rows.insert(it.key(), Row{lerp(start.offset, it->offset, p), lerp(start.scale, it->scale, p),
                                      lerp(start.opacity, it->opacity, p)});
    }
    return out;
}

PanelLayoutMotion::PanelLayoutMotion(std::function<void()> onChange, QObject *parent)
    : QObject(parent)
    , m_onChange(std::move(onChange))
    , m_animation(new QVariantAnimation(this))
{
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_current = between(m_from, m_to, value.toDouble());
        m_onChange();
    });
}

void PanelLayoutMotion::moveTo(const Params &target, const Spring *spring)
{
    m_to = target;
    // Stopped first in both branches so a running motion cannot overwrite the new state.
    m_animation->stop();
    if (!spring) {
        m_current = m_to;
        m_onChange();
        return;
    }
    // Starting from the current layout lets an interrupted motion carry on from where it is.
    m_from = m_current;
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    spring->apply(m_animation);
    m_animation->start();
}
