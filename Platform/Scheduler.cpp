/*
 * Provides the scheduler's process-wide access through a ServiceSlot, conversions between
 * QDateTime and seconds since 2001-01-01 UTC, and RealScheduler, which runs callbacks on Qt
 * timers. Each timer lives in its context's thread as the context's child. It is also kept by id
 * in a mutex-guarded table, so cancel and isActive can be called from any thread.
 */
#include "Platform/Scheduler.h"
#include "Platform/ProcessServices.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMetaObject>
#include <QMutex>
#include <QPointer>
#include <QTimer>
#include <atomic>

Scheduler::~Scheduler() = default;

namespace {
ServiceSlot<Scheduler> g_slot("Scheduler");
// UTC, so no local time zone enters the arithmetic.
const QDateTime kReferenceDate(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
}

Scheduler &Scheduler::instance()
{
    return g_slot.get([] { return new RealScheduler; });
}

void Scheduler::setInstance(Scheduler *scheduler)
{
    g_slot.install(scheduler);
}

double Scheduler::nowSecondsSince2001() const
{
    return secondsSince2001(now());
}

double Scheduler::secondsSince2001(const QDateTime &t)
{
    // For example, 2001-01-01 00:01:30.500 UTC gives 90.5; earlier times give negative values.
    return (t.toMSecsSinceEpoch() - kReferenceDate.toMSecsSinceEpoch()) / 1000.0;
}

QDateTime Scheduler::fromSecondsSince2001(double s)
{
    // Rounded to the nearest millisecond: 1.0004 gives 2001-01-01 00:00:01.000 UTC.
    return QDateTime::fromMSecsSinceEpoch(kReferenceDate.toMSecsSinceEpoch() + qint64(std::llround(s * 1000.0)), Qt::UTC);
}

struct RealScheduler::Impl {
    QElapsedTimer monotonic;
    mutable QMutex mutex;
    QHash<TimerId, QPointer<QTimer>> timers;
    // Atomic, so ids stay unique when timers are started from several threads.
    std::atomic<TimerId> next{1};
};

RealScheduler::RealScheduler()
    : d(new Impl)
{
    d->monotonic.start();
}

RealScheduler::~RealScheduler()
{
    delete d;
}

QDateTime RealScheduler::now() const
{
    return QDateTime::currentDateTimeUtc();
}

qint64 RealScheduler::monotonicMs() const
{
    return d->monotonic.elapsed();
}

qint64 RealScheduler::workNs() const
{
    return d->monotonic.nsecsElapsed();
}

Scheduler::TimerId RealScheduler::start(qint64 ms, bool repeat, QObject *context, std::function<void()> fn)
{
    const TimerId id = d->next++;
    // The timer is a child of the context: it dies with it, so fn never runs on a dead object.
    auto *timer = new QTimer;
    timer->setSingleShot(!repeat);
    // Negative delays become 0, and delays above the int range are cut to its maximum, because
    // QTimer takes an int.
    timer->setInterval(int(std::clamp<qint64>(ms, 0, std::numeric_limits<int>::max())));
    timer->setTimerType(Qt::PreciseTimer);
    // The timer is created without a parent so that it can move to the context's thread first; a
    // parent must live in the same thread.
    timer->moveToThread(context->thread());
    timer->setParent(context);
    Impl *impl = d;
    QPointer<QTimer> guard(timer);
    // The context is the receiver, so fn runs in the context's thread and the connection goes away
    // with the context.
    QObject::connect(timer, &QTimer::timeout, context, [impl, id, repeat, guard, fn = std::move(fn)] {
        // A single shot leaves the table before fn runs, so isActive is already false inside fn.
        if (!repeat) {
            QMutexLocker lock(&impl->mutex);
            impl->timers.remove(id);
        }
        fn();
        // fn may have destroyed the context, and the timer with it.
        if (!repeat && guard)
            guard->deleteLater();
    });
    {
        QMutexLocker lock(&d->mutex);
        d->timers.insert(id, timer);
    }
    // The timer may now belong to another thread, so start goes through the event loop; on the
    // timer's own thread it is called at once.
    QMetaObject::invokeMethod(timer, qOverload<>(&QTimer::start), Qt::AutoConnection);
    return id;
}

Scheduler::TimerId RealScheduler::singleShot(qint64 ms, QObject *context, std::function<void()> fn)
{
    return start(ms, false, context, std::move(fn));
}

Scheduler::TimerId RealScheduler::repeating(qint64 intervalMs, QObject *context, std::function<void()> fn)
{
    return start(intervalMs, true, context, std::move(fn));
}

void RealScheduler::cancel(TimerId id)
{
    QPointer<QTimer> timer;
    {
        QMutexLocker lock(&d->mutex);
        // take removes the id even when the timer is gone, so a second cancel of the same id does
        // nothing.
        timer = d->timers.take(id);
    }
    if (timer) {
        // Stop and deletion run in the timer's thread; the check covers a timer that was deleted
        // with its context in the meantime.
        QMetaObject::invokeMethod(timer, [t = timer] {
            if (t) {
                t->stop();
                t->deleteLater();
            }
        }, Qt::AutoConnection);
    }
}

bool RealScheduler::isActive(TimerId id) const
{
    QMutexLocker lock(&d->mutex);
    auto it = d->timers.constFind(id);
    // An id stays in the table after its context is destroyed; the null QPointer then reports it
    // as inactive.
    return it != d->timers.constEnd() && !it.value().isNull();
}

void RealScheduler::nextTurn(QObject *context, std::function<void()> fn)
{
    // Always queued, even on the context's own thread, so fn runs on a later turn of the event
    // loop, never before this call returns.
    QMetaObject::invokeMethod(context, std::move(fn), Qt::QueuedConnection);
}
