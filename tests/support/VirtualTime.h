#pragma once
#include "FakeScheduler.h"
#include "ManualAnimationDriver.h"

#include <QCoreApplication>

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
