#pragma once
#include "Platform/Scheduler.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>

class QEvent;
class QWindow;

// Hands the keys typed for a window that was just asked to take the keyboard to that window
// until the window system has made it the focus window. The activation arrives late on a busy
// machine, or not at all while the window manager is stopped: keys typed meanwhile reach the
// window that had the focus, and the text went there while its Return, typed a moment later,
// went to the new one (each field then held half of the task and neither sent it).
//
// One hand-over at a time: a newer one ends the one under way (the newest window wins). Only key
// events that come from the window system are moved, each once, to the window's focus widget
// in the order typed; a moved copy is never moved again, so no two windows can pass a key back
// and forth. Keys that reach a popup or a modal window stay there, and none is moved while a
// modal window blocks the others. The hand-over ends when the window or any other window of
// ours becomes the focus window (the user or the window manager chose it), when the window
// hides or goes, when a pointer press reaches another window (the user chose where to type), and
// after limitMs at the latest. The late activation of a window whose hand-over a newer one ended
// does not end it: the window is asked for again instead. Main thread only.
//
// The application's other key watchers see a moved key only as its moved copy, at the window
// it was typed for: they skip what moves() answers true for, and take windowForKeys() for the
// window that has the keyboard.
class PendingKeyboardFocus : public QObject {
public:
    static constexpr qint64 limitMs = 5000;

    // Ends the hand-over under way, and starts one to the window when it is shown and not the
    // focus window yet.
    static void hold(QWindow *window);
    // The window being handed the keys, or null.
    static QWindow *target();
    // The window that the keys typed now are for: the one being handed the keys, else the
    // focus window.
    static QWindow *windowForKeys();
    // Whether this event, arriving at this receiver, is moved to another window.
    static bool moves(const QObject *receiver, const QEvent *event);
    // Runs fn once no hand-over is under way: now, or on a turn after the one under way ends
    // (and never once context has gone). The window the keys arrive at waits with it before
    // it goes: gone, it would leave the keys to nobody while the window manager is late.
    static void whenOver(QObject *context, std::function<void()> fn);

    ~PendingKeyboardFocus() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit PendingKeyboardFocus(QWindow *window);
    bool movesFrom(const QObject *receiver, const QEvent *event) const;
    void end();

    void releaseWaiters();

    QPointer<QWindow> m_window;
    // The windows of the hand-overs this one ended, whose activation may still come.
    QList<QPointer<QWindow>> m_superseded;
    Scheduler::TimerId m_limit = 0;
    QList<std::pair<QPointer<QObject>, std::function<void()>>> m_whenOver;
};
