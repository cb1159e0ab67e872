/*
 * Implements the loop-time deadline with a repeating scheduler timer. Each tick adds the elapsed
 * time, capped at one step, to a credit, and the deadline fires once that credit reaches the
 * limit.
 */
#include "Controller/session/LoopDeadline.h"

#include "Platform/Scheduler.h"

#include <algorithm>

LoopDeadline::~LoopDeadline()
{
    stop();
}

void LoopDeadline::start(qint64 limitMs, QObject *context, std::function<void()> expired)
{
    stop();
    // A negative limit becomes 0, so the first tick already expires.
    m_limitMs = std::max<qint64>(limitMs, 0);
    // Example: a 30000 ms limit gives 3000, clamped to a 1000 ms step. A 5 ms limit gives 0,
    // raised to 1 ms.
    m_stepMs = std::clamp<qint64>(m_limitMs / 10, 1, 1000);
    m_expired = std::move(expired);
    m_creditedMs = 0;
    m_lastTickMs = Scheduler::instance().monotonicMs();
    m_timer = Scheduler::instance().repeating(m_stepMs, context, [this] { tick(); });
}

void LoopDeadline::restart()
{
    m_creditedMs = 0;
    m_lastTickMs = Scheduler::instance().monotonicMs();
}

void LoopDeadline::stop()
{
    if (m_timer)
        Scheduler::instance().cancel(std::exchange(m_timer, 0));
    m_expired = {};
}

void LoopDeadline::tick()
{
    const qint64 now = Scheduler::instance().monotonicMs();
    // A tick that comes late found the loop held: that wait is not the peer's.
    m_creditedMs += std::min(now - m_lastTickMs, m_stepMs);
    m_lastTickMs = now;
    if (m_creditedMs < m_limitMs)
        return;
    // The callback is moved out before stop() clears m_expired, so it survives the clear and may
    // itself call start again.
    auto expired = std::move(m_expired);
    stop();
    if (expired)
        expired();
}
