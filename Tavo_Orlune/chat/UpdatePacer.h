#pragma once
#include <QtGlobal>

// How often one answer view shows the updates of an answer that is still streaming, and when it
// stops formatting the answer's growing end, so that no answer, whatever its text, holds the GUI
// thread long or keeps it busy. The segment cuts keep realistic answers cheap to update; this
// bounds every other shape.
//
// - An update that cost t (the formatters, the segments' update, the layout of what is on screen
//   and the paint that shows it, on the Scheduler's work clock) is followed by kWaitFactor·t of
//   stream time before the next one: the answer keeps the GUI thread at most about
//   1/(1 + kWaitFactor) of the time, its growing end parsed again each time the stream has run
//   that much longer. An update that costs less than a frame's share of that comes at the next
//   frame, as it would unpaced.
// - Where one parse and layout of the growing end (the text an update parses again) would take
//   longer than kFrameBudgetNs at what it cost per character last time, the end is shown as
//   plain text from there until the answer ends, and the final update formats it. The estimate
//   comes before the work: one update may overrun, never one after another.
//
// Each answer view has its own (held by its row's view model), so the panel's chat, the side
// chat and a chat opened again pace alone. The first update of a view and the answer's end are
// never held back.
class UpdatePacer {
public:
    static constexpr int kWaitFactor = 2;
    static constexpr qint64 kFrameBudgetNs = 50'000'000;
    // A growing end shorter than this is what the cuts leave of a block: what it costs is not its
    // length's (a first paint, the picture of a table), and it is never shown as plain text. Also
    // the fewest characters a cost per character is taken over.
    static constexpr qsizetype kPlainEndMinimum = 8192;

    // The stream time (ms) from which the next update may be shown; at once until one was shown.
    qint64 nextUpdateAt() const;
    // An update was shown at stream time `now`; its growing end was `end` characters long and it
    // cost `costNs` so far.
    void shown(qint64 now, qsizetype end, qint64 costNs);
    // More work of the last update shown: its layout, the paint that shows it.
    void charge(qint64 costNs) { m_costNs += costNs; }
    // Whether one parse and layout of a growing end of `end` characters would take longer than
    // the frame budget, at what the last update's growing end cost per character.
    bool wouldOverrun(qsizetype end) const;

    // Where the answer's end is shown as plain text from; -1 while it is formatted.
    qsizetype plainFrom() const { return m_plainFrom; }
    void setPlainFrom(qsizetype at) { m_plainFrom = at; }
    // The answer ended: nothing is held back or plain any more.
    void reset() { *this = UpdatePacer(); }

private:
    bool m_measured = false;
    qint64 m_shownAt = 0;
    qint64 m_costNs = 0;
    qsizetype m_end = 0;
    qsizetype m_plainFrom = -1;
};
