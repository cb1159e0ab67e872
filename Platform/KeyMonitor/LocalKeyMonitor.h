#pragma once
#include <QObject>
#include <functional>

class QKeyEvent;
class QWidget;

// Sees every key press that reaches one of this application's windows, before the focused
// widget does, except those an open menu takes. A press being handed to the window it was typed
// for (PendingKeyboardFocus) is seen once, at that window; PendingKeyboardFocus::windowForKeys()
// tells which window the keys are for. The handler answers true to consume the press
// (the widget never sees it) or false to let it pass on unchanged. Active from construction until remove() or destruction.
//
// Key codes follow Qt: Return is Qt::Key_Return only; keypad Enter (Qt::Key_Enter) is another
// key and passes unless a handler asks for it.
class LocalKeyMonitor : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<bool(QKeyEvent &event)>;

    explicit LocalKeyMonitor(Handler handler, QObject *parent = nullptr);
    ~LocalKeyMonitor() override;

    void remove();
    bool isActive() const { return m_active; }

    static bool isReturn(const QKeyEvent &event);
    static bool isEscape(const QKeyEvent &event);
    // Whether the keys typed now are for the window the widget is shown in (through the view of
    // a graphics proxy that holds it): the window being handed the keyboard, else the focus
    // window. A handler acts only on the keys of its own window: the focus window may still be
    // another while the keys are handed over (a Return typed for the transcript panel reached
    // the sign-in window's handler, which signed in again).
    // (Whether the widget itself is shown is the caller's to ask.)
    static bool isTypedFor(const QWidget *widget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static bool menuIsOpen();

    Handler m_handler;
    bool m_active = false;
};
