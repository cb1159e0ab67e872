#pragma once
#include "Platform/ModifierKeys/ModifierEventSource.h"

class QKeyEvent;

// Watches the key events that reach this application's own windows, through an event filter
// on the application object: every press, also one that a shortcut, a widget or another
// application filter takes. Every event passes on unchanged. When the keyboard focus leaves a
// window (it closes, hides, or another window or program takes the keyboard, as on Alt+F4), a
// modifier held there may be released where these events never come: it is reported released
// then, as no tap.
class LocalModifierEventSource : public ModifierEventSource {
    Q_OBJECT
public:
    explicit LocalModifierEventSource(QObject *parent = nullptr);
    ~LocalModifierEventSource() override;

    bool start() override;
    void stop() override;
    bool isRunning() const override { return m_running; }
    bool isGlobal() const override { return false; }

    // The flags after a key event (a press, its shortcut override or a release): the event's
    // modifiers, with the pressed or released modifier key itself applied (X11 reports the
    // state from before the event).
    static quint64 flagsFor(const QKeyEvent &event);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void focusLeft();

    bool m_running = false;
    quint64 m_held = 0; // the flags last reported
    QMetaObject::Connection m_focusConnection;
};
