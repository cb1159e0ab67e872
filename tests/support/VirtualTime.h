#pragma once
#include "FakeScheduler.h"
#include "ManualAnimationDriver.h"

#include <QCoreApplication>
#include <QThreadPool>

// Moves the scheduler's virtual clock and Qt's animations on together, 100 ms at a time, with
// the events of each step handled: windows reach the state they have `ms` later, however loaded
// the machine is, without a real wait.
inline void settleVirtualTime(FakeScheduler &clock, ManualAnimationDriver &frames, int ms)
{
    for (int t = 0; t < ms; t += 100) {
        clock.advance(100);
        frames.advanceBy(100);
        QCoreApplication::processEvents();
    }
}

// Lets every job on the global thread pool end and delivers what they posted here: an answer
// one of them would give has arrived once this returns.
inline void drainThreadPool()
{
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();
}
