#pragma once
// Waits on what the screen shows: a grab of the display or of a widget, a pixel's colour, a
// share of light points. Such a reading may change from one read to the next (a frame drawn in
// between, a fade under way, a window not drawn yet), so these waits decide from the readings
// they took and hand back the one that decided. QTRY_* reads its condition once more after its
// loop and fails when that read disagrees, and a loop that reads again after it has ended may
// see something else than what ended it: never wait on a screen reading that way.
#include <QElapsedTimer>
#include <QTest>

#include <type_traits>
#include <utility>

namespace ScreenWait {

// A reading, and whether it passed.
template <typename T>
struct Reading {
    bool passed = false;
    T value{};
};

// Reads once per try, a try every stepMs, until `agreeing` readings in a row pass or timeoutMs
// has gone by. Answers the last reading taken: the one that passed, or the last that did not.
template <typename Read, typename Pass>
auto until(Read read, Pass pass, int timeoutMs, int agreeing = 1, int stepMs = 50) -> Reading<std::decay_t<std::invoke_result_t<Read &>>>
{
    QElapsedTimer waited;
    waited.start();
    for (int inRow = 0;;) {
        auto value = read();
        inRow = pass(std::as_const(value)) ? inRow + 1 : 0;
        if (inRow >= agreeing || waited.elapsed() >= timeoutMs)
            return {inRow >= agreeing, std::move(value)};
        QTest::qWait(stepMs);
    }
}

// Whether a reading that answers yes or no answers yes within timeoutMs, decided by that one
// reading.
template <typename Read>
bool shows(Read read, int timeoutMs)
{
    return until(read, [](bool yes) { return yes; }, timeoutMs).passed;
}

// Whether `readings` readings in a row (two unless told) answer yes within timeoutMs: for a
// sight that a frame drawn half-way, or a window moving or drawn late, may fake for a moment.
template <typename Read>
bool showsSteadily(Read read, int timeoutMs, int readings = 2)
{
    return until(read, [](bool yes) { return yes; }, timeoutMs, readings).passed;
}

}
