#pragma once
#include <QApplication>
#include <QKeyEvent>
#include <QSpontaneKeyEvent>
#include <QWindow>

// Keys as the window system delivers them: to a window, marked spontaneous, and at once, with
// none of the window system's queued events (a late activation, say) handled in between.
namespace WindowSystemKeys {
inline bool send(QWindow *window, QEvent::Type type, int key, const QString &text = {}, Qt::KeyboardModifiers modifiers = {})
{
    QKeyEvent event(type, key, modifiers, text);
    QSpontaneKeyEvent::setSpontaneous(&event);
    return QApplication::instance()->notify(window, &event);
}
// A press and its release.
inline void type(QWindow *window, int key, const QString &text = {}, Qt::KeyboardModifiers modifiers = {})
{
    send(window, QEvent::KeyPress, key, text, modifiers);
    send(window, QEvent::KeyRelease, key, text, modifiers);
}
// Each character of text in lower-case letters and spaces.
inline void typeText(QWindow *window, const QString &text)
{
    for (QChar c : text)
        type(window, c == u' ' ? Qt::Key_Space : Qt::Key_A + (c.unicode() - u'a'), QString(c));
}
}
