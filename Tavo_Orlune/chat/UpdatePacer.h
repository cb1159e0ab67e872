#pragma once
#include <QtGlobal>

#include <memory>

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
// - A view that first shows an answer while it streams (a chat opened, or shown again, midway)
//   shows all of it at once as plain text, and formats it from its next update on, a part at a
//   time: each update takes in as much more as the frame's budget allows at what the part
//   before cost per character, until it has caught up with the answer's end, or until its
//   formatted end alone would cost more than a frame (then the rest stays plain until the answer
//   ends, as above).
//
// Each answer view has its own (held by its row's view model): its plain end and what its updates
// cost are its own. The wait after an update is shared by the views of one chat (the panel's chat
// and the side chat show the same answer; Share): an update of either is followed by the wait
// for it before the next of either, so two views keep the GUI thread no busier than one, and
// their updates take turns instead of adding up in one frame. The first update of a view and the
// answer's end are never held back: an update shown before the last one's wait ran out adds its
// cost to that wait.
class UpdatePacer {
public:
    static constexpr int kWaitFactor = 3;
    static constexpr qint64 kFrameBudgetNs = 50'000'000;
    // A growing end shorter than this is what the cuts leave of a block: what it costs is not its
    // length's (a first paint, the picture of a table), and it is never shown as plain text. Also
    // the fewest characters a cost per character is taken over, and the longest answer a view
    // formats whole at its first update.
    static constexpr qsizetype kPlainEndMinimum = 8192;
    // What a view catching up formats of the answer first, before it knows what it costs.
    static constexpr qsizetype kFirstCatchUp = 2048;

    // When the next update of the views that share it may be shown.
    struct Share {
        bool measured = false;
        qint64 shownAt = 0;
        qint64 costNs = 0;
    };
    UpdatePacer() : m_share(std::make_shared<Share>()) {}
    // Shares the wait after each update with the other views of the same chat.
    void shareWith(std::shared_ptr<Share> share);

    // The stream time (ms) from which the next update may be shown; at once until one was shown.
    qint64 nextUpdateAt() const;
    // An update was shown at stream time `now`; its growing end was `end` characters long and it
    // cost `costNs` so far.
    void shown(qint64 now, qsizetype end, qint64 costNs);
    // More work of the last update shown: its layout, the paint that shows it.
    void charge(qint64 costNs);
    // Whether one parse and layout of a growing end of `end` characters would take longer than
    // the frame budget, at what the last update's growing end cost per character.
    bool wouldOverrun(qsizetype end) const;

    // Where the answer's end is shown as plain text from; -1 while it is formatted (which ends
    // catching up).
    qsizetype plainFrom() const { return m_plainFrom; }
    void setPlainFrom(qsizetype at);

    // The view shows the answer for the first time while it streams: all of it as plain text,
    // formatted from the next update on.
    void catchUp();
    bool catchingUp() const { return m_catchingUp; }
    // Where the plain end of a catching-up update starts: as far past `from` (where the update
    // parses the text again) as the frame's budget allows, at what the last update's growing end
    // cost per character; at most `length`. At or before plainFrom() when its formatted end alone
    // would pass the budget: it stops catching up, its end plain until the answer ends.
    qsizetype catchUpTo(qsizetype from, qsizetype length) const;
    void stopCatchingUp() { m_catchingUp = false; }

    // The answer ended: nothing is held back or plain any more.
    void reset();

private:
    bool m_measured = false;
    qint64 m_costNs = 0;
    qsizetype m_end = 0;
    qsizetype m_plainFrom = -1;
    bool m_catchingUp = false;
    std::shared_ptr<Share> m_share;
};
