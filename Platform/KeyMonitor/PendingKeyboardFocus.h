#pragma once
#include <QObject>
#include <QPointer>

class QWindow;

// Hands the keys typed for a window that was just asked to take the keyboard to that window
// until the window system has made it the focus window. The activation arrives late on a busy
// machine: keys typed meanwhile reach the window that had the focus, and the text went there
// while its Return, typed a moment later, went to the new one (each field then held half of
// the task and neither sent it). Key presses and releases that reach another window of the
// application go to the window instead, to its focus widget, in the order typed. It lets go
// once the window is the focus window, hides or goes, or a pointer press reaches another
// window (the user chose where to type); then it deletes itself. Main thread only.
class PendingKeyboardFocus : public QObject {
public:
    // Starts at once for a shown window that is not the focus window yet; for any other it
    // does nothing.
    static void hold(QWindow *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit PendingKeyboardFocus(QWindow *window);
    void release();

    QPointer<QWindow> m_window;
};
