#include "Platform/KeyMonitor/PendingKeyboardFocus.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QWindow>

void PendingKeyboardFocus::hold(QWindow *window)
{
    if (!window || !window->isVisible() || QGuiApplication::focusWindow() == window || !QCoreApplication::instance())
        return;
    // Owned by the window: it goes with it.
    new PendingKeyboardFocus(window);
}

PendingKeyboardFocus::PendingKeyboardFocus(QWindow *window)
    : QObject(window)
    , m_window(window)
{
    QCoreApplication::instance()->installEventFilter(this);
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow *focus) {
        if (focus == m_window)
            release();
    });
    connect(window, &QWindow::visibleChanged, this, [this](bool visible) {
        if (!visible)
            release();
    });
}

void PendingKeyboardFocus::release()
{
    if (!m_window)
        return;
    m_window = nullptr;
    QCoreApplication::instance()->removeEventFilter(this);
    deleteLater();
}

bool PendingKeyboardFocus::eventFilter(QObject *watched, QEvent *event)
{
    // A key event from the window system arrives at its window first; only that copy is moved,
    // so each press is handed over once.
    if (!m_window || !watched->isWindowType() || watched == m_window)
        return QObject::eventFilter(watched, event);
    // An open menu keeps its keys.
    if (static_cast<QWindow *>(watched)->type() == Qt::Popup)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const auto *key = static_cast<QKeyEvent *>(event);
        QKeyEvent moved(key->type(), key->key(), key->modifiers(), key->nativeScanCode(), key->nativeVirtualKey(),
                        key->nativeModifiers(), key->text(), key->isAutoRepeat(), key->count(), key->device());
        moved.setTimestamp(key->timestamp());
        QCoreApplication::sendEvent(m_window, &moved);
        return true;
    }
    case QEvent::MouseButtonPress:
        release();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
