#pragma once
#include <QObject>
#include <QPointer>
#include <functional>

// A deadline that counts only the time the event loop ran. A main thread held for a while (a
// long layout) read nothing in that time: the peer it waits on was not silent for it, and a
// connection whose data waits unread is not lost. The deadline ticks every tenth of its limit
// (at most a second) and credits each tick with at most that step, so a held loop brings it at
// most one step closer. A peer that really stays silent still meets it, a little late when
// the machine is busy.
class LoopDeadline {
public:
    LoopDeadline() = default;
    ~LoopDeadline();
    LoopDeadline(const LoopDeadline &) = delete;
    LoopDeadline &operator=(const LoopDeadline &) = delete;

    // (Re)starts the count from zero; `expired` runs once on context's thread when the loop
    // has run for limitMs, unless stopped or restarted before.
    void start(qint64 limitMs, QObject *context, std::function<void()> expired);
    // Counts from zero again (the peer was heard from). No effect when not running.
    void restart();
    void stop();
    bool isRunning() const { return m_timer != 0; }

private:
    void tick();

    quint64 m_timer = 0;
    qint64 m_limitMs = 0;
    qint64 m_stepMs = 0;
    qint64 m_creditedMs = 0;
    qint64 m_lastTickMs = 0;
    std::function<void()> m_expired;
};
