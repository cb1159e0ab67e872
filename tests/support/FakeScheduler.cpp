/*
 * Keeps timers in a map keyed by increasing ids, each holding a due time in virtual ms, an
 * interval, a guarded context and a callback. Time moves only in advance, which repeatedly picks
 * the earliest entry due by the target, moves the clock to it, reschedules or drops it, and then
 * runs it. runTurn runs only one-shot entries due now that were queued before the call. Entries
 * whose context has been destroyed are dropped without running.
 */
#include "FakeScheduler.h"

#include <algorithm>

FakeScheduler::FakeScheduler(const QDateTime &start)
    : m_thread(QThread::currentThread())
    , m_startEpochMs(start.toMSecsSinceEpoch())
{
    Scheduler::setInstance(this);
}

FakeScheduler::~FakeScheduler()
{
    Scheduler::setInstance(nullptr);
}

QDateTime FakeScheduler::now() const
{
    return QDateTime::fromMSecsSinceEpoch(m_startEpochMs + monotonicMs(), Qt::UTC);
}

Scheduler::TimerId FakeScheduler::add(qint64 due, qint64 interval, QObject *context, std::function<void()> fn)
{
    const TimerId id = m_next++;
    m_entries.emplace(id, Entry{due, interval, context, std::move(fn)});
    return id;
}

Scheduler::TimerId FakeScheduler::singleShot(qint64 ms, QObject *context, std::function<void()> fn)
{
    // A negative delay is clamped to 0, so the timer is due at the current virtual time.
    return add(m_nowMs + std::max<qint64>(ms, 0), 0, context, std::move(fn));
}

Scheduler::TimerId FakeScheduler::repeating(qint64 intervalMs, QObject *context, std::function<void()> fn)
{
    // Clamped to at least 1 so the entry stays repeating (0 marks a one-shot) and each firing
    // moves its due time forward.
    const qint64 interval = std::max<qint64>(intervalMs, 1);
    return add(m_nowMs + interval, interval, context, std::move(fn));
}

void FakeScheduler::cancel(TimerId id)
{
    m_entries.erase(id);
}

bool FakeScheduler::isActive(TimerId id) const
{
    auto it = m_entries.find(id);
    // A timer whose context is gone counts as inactive even before advance drops it.
    return it != m_entries.end() && !it->second.context.isNull();
}

void FakeScheduler::nextTurn(QObject *context, std::function<void()> fn)
{
    // A worker's own objects (a store context of a background fetch) take their turns on their
    // thread, as with the real scheduler: run on the test's thread, the turn would race the
    // worker and outlive the object it was queued for.
    if (QThread::currentThread() != m_thread) {
        QMetaObject::invokeMethod(context, std::move(fn), Qt::QueuedConnection);
        return;
    }
    add(m_nowMs, 0, context, std::move(fn));
}

int FakeScheduler::pendingCount() const
{
    int n = 0;
    for (const auto &[id, e] : m_entries)
        if (!e.context.isNull())
            ++n;
    return n;
}

void FakeScheduler::advance(qint64 ms)
{
    // Entries added by callbacks also run in this call if they are due by the target. Example:
    // advance(100) from 0 with a repeating 40 ms timer fires it at 40 and 80, ends at 100, and
    // leaves it due at 120.
    const qint64 target = m_nowMs.load() + std::max<qint64>(ms, 0);
    for (;;) {
        // Earliest due entry; ids grow with creation, so ties keep FIFO order.
        auto best = m_entries.end();
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (it->second.due <= target && (best == m_entries.end() || it->second.due < best->second.due))
                best = it;
        }
        if (best == m_entries.end())
            break;
        const TimerId id = best->first;
        // Copied because the entry may be erased below, and the callback may cancel or add
        // entries.
        Entry entry = best->second;
        m_nowMs.store(std::max(m_nowMs.load(), entry.due), std::memory_order_release);
        // The reschedule happens before the callback, so a cancel inside the callback removes the
        // timer for good.
        if (entry.interval > 0)
            best->second.due += entry.interval;
        else
            m_entries.erase(best);
        if (entry.context.isNull()) {
            // Erased by id because a one-shot entry was already erased above; erasing a missing id
            // does nothing.
            m_entries.erase(id);
            continue;
        }
        entry.fn();
    }
    // The clock lands on the target even when nothing was due.
    m_nowMs.store(target, std::memory_order_release);
}

void FakeScheduler::runTurn()
{
    // Snapshotting the next id means entries queued by these callbacks wait for a later turn;
    // repeating timers are never run here.
    const TimerId last = m_next;
    for (;;) {
        auto it = std::find_if(m_entries.begin(), m_entries.end(),
                               [&](const auto &e) { return e.first < last && e.second.due <= m_nowMs && e.second.interval == 0; });
        if (it == m_entries.end())
            break;
        Entry entry = it->second;
        m_entries.erase(it);
        if (!entry.context.isNull())
            entry.fn();
    }
}
