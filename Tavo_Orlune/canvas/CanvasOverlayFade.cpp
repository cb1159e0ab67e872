/*
 * Runs one fade per widget. A CanvasOverlayFade child, found by its object name, holds the opacity
 * and scale the widget is drawn with now, and run restarts from those values while fadeIn restarts
 * from 0. start cancels the previous ticker and end timer and bumps a generation counter. A
 * repeating Scheduler tick then eases both values into the widget's ScaleEffect channel, and a
 * single shot at ms sets the target, releases the effect if it is idle and runs done. Callbacks
 * left over from a replaced fade see an older generation and return at once.
 */
#include "canvas/CanvasOverlayFade.h"
#include "Platform/Scheduler.h"
#include "theme/ScaleEffect.h"

#include <QWidget>
#include <algorithm>

namespace {
const QString kChannel = QStringLiteral("canvasOverlayFade");
}

CanvasOverlayFade::CanvasOverlayFade(QWidget *widget)
    : QObject(widget)
    , m_widget(widget)
{
    setObjectName(QStringLiteral("canvasOverlayFade"));
}

CanvasOverlayFade *CanvasOverlayFade::of(const QWidget *widget)
{
    // Only direct children with this exact name are searched, so a fade attached to a nested child
    // widget is not found; a null widget gives null.
    return widget ? widget->findChild<CanvasOverlayFade *>(QStringLiteral("canvasOverlayFade"), Qt::FindDirectChildrenOnly) : nullptr;
}

void CanvasOverlayFade::run(QWidget *widget, qreal to, int ms, std::function<void()> done, qreal toScale)
{
    if (!widget)
        return;
    CanvasOverlayFade *fade = of(widget);
    if (!fade)
        fade = new CanvasOverlayFade(widget);
    // Starting from the values drawn now lets a fade-out that interrupts a fade-in continue from
    // the partly shown opacity instead of jumping to 1.
    fade->start(fade->m_opacity, to, fade->m_scale, toScale, ms, std::move(done));
}

void CanvasOverlayFade::fadeIn(QWidget *widget, int ms)
{
    if (!widget)
        return;
    CanvasOverlayFade *fade = of(widget);
    if (!fade)
        fade = new CanvasOverlayFade(widget);
    fade->start(0.0, 1.0, 1.0, 1.0, ms, {});
}

qreal CanvasOverlayFade::opacity(const QWidget *widget)
{
    const CanvasOverlayFade *fade = of(widget);
    return fade ? fade->m_opacity : 1.0;
}

qreal CanvasOverlayFade::scale(const QWidget *widget)
{
    const CanvasOverlayFade *fade = of(widget);
    return fade ? fade->m_scale : 1.0;
}

void CanvasOverlayFade::stop()
{
    Scheduler &s = Scheduler::instance();
    if (m_ticker)
        s.cancel(m_ticker);
    if (m_doneTimer)
        s.cancel(m_doneTimer);
    m_ticker = m_doneTimer = 0;
}

void CanvasOverlayFade::start(qreal from, qreal to, qreal fromScale, qreal toScale, int ms, std::function<void()> done)
{
    stop();
    // Each start's tick and end callbacks capture this number; once a newer start bumps it, the
    // older callbacks do nothing.
    const quint64 generation = ++m_generation;
    // Not Qt's opacity effect: it draws the layer into a pixmap of its own without the shared
    // painter, and an effect inside the layer then opens a second painter on the same device
    // ("one painter at a time") and draws nothing.
    auto apply = [this, from, to, fromScale, toScale](qreal eased) {
        m_opacity = from + (to - from) * eased;
        m_scale = fromScale + (toScale - fromScale) * eased;
        if (m_widget) {
            ScaleEffect *effect = ScaleEffect::of(m_widget);
            effect->setOpacity(kChannel, m_opacity);
            effect->setScale(kChannel, m_scale);
        }
    };
    apply(0.0);
    Scheduler &s = Scheduler::instance();
    const qint64 start = s.monotonicMs();
    m_ticker = s.repeating(frameMs, this, [this, generation, start, ms, apply] {
        if (generation != m_generation)
            return;
        // An ms of 0 or less divides by 1, so p is 1 at the first tick. Example: with ms 300, 75
        // ms in gives p 0.25 and eased 0.125; 225 ms in gives p 0.75 and eased 0.875.
        const qreal p = std::clamp(qreal(Scheduler::instance().monotonicMs() - start) / std::max(ms, 1), 0.0, 1.0);
        const qreal eased = p < 0.5 ? 2 * p * p : 1 - 2 * (1 - p) * (1 - p);
        apply(eased);
    });
    QPointer<CanvasOverlayFade> self(this);
    m_doneTimer = s.singleShot(ms, this, [self, generation, to, apply, done = std::move(done)] {
        if (!self || generation != self->m_generation)
            return;
        // The ticker is cancelled before the final apply, so no later tick can overwrite the exact
        // end values.
        self->stop();
        apply(1.0);
        // Fully shown: no effect stays on the overlay's content.
        if (self->m_widget)
            ScaleEffect::releaseIfIdle(self->m_widget);
        if (done)
            done(); // may delete the widget, and this with it
    });
}
