#include "Platform/ModifierKeys/LocalModifierEventSource.h"
#include "Platform/KeyMonitor/PendingKeyboardFocus.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QWindow>

LocalModifierEventSource::LocalModifierEventSource(QObject *parent) : ModifierEventSource(parent) {}

LocalModifierEventSource::~LocalModifierEventSource()
{
    stop();
}

bool LocalModifierEventSource::start()
{
    if (m_running)
        return true;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return false;
    app->installEventFilter(this);
    if (auto *gui = qobject_cast<QGuiApplication *>(app))
        m_focusConnection = connect(gui, &QGuiApplication::focusWindowChanged, this, [this] { focusLeft(); });
    m_running = true;
    return true;
}

void LocalModifierEventSource::stop()
{
    if (!m_running)
        return;
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeEventFilter(this);
    disconnect(m_focusConnection);
    m_held = 0;
    m_running = false;
}

void LocalModifierEventSource::focusLeft()
{
    if (!m_held)
        return;
    m_held = 0;
    m_lastEventTime = -1;
    Q_EMIT otherKeyPressed(); // (held over a change of window: no tap)
    Q_EMIT flagsChanged(0);
}

static quint64 flagForKey(int key)
{
    switch (key) {
    case Qt::Key_Alt:
        return ModifierFlag::Option;
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
        return ModifierFlag::Command;
    case Qt::Key_Shift:
        return ModifierFlag::Function;
    case Qt::Key_Control:
        return ModifierFlag::Control;
    default:
        return 0;
    }
}

quint64 LocalModifierEventSource::flagsFor(const QKeyEvent &event)
{
    const Qt::KeyboardModifiers mods = event.modifiers();
    quint64 flags = 0;
    if (mods & Qt::AltModifier)
        flags |= ModifierFlag::Option;
    if (mods & Qt::MetaModifier)
        flags |= ModifierFlag::Command;
    if (mods & Qt::ShiftModifier)
        flags |= ModifierFlag::Function;
    if (mods & Qt::ControlModifier)
        flags |= ModifierFlag::Control;
    if (const quint64 own = flagForKey(event.key())) {
        // A shortcut override is the press itself, asked about first.
        if (event.type() == QEvent::KeyRelease)
            flags &= ~own;
        else
            flags |= own;
    }
    return flags;
}

bool LocalModifierEventSource::eventFilter(QObject *watched, QEvent *event)
{
    // Key events travel through several receivers (window, widget, parents); reporting each
    // is harmless because the monitor only reacts to changes.
    // Every press is first offered as a shortcut override, which passes this filter whoever
    // takes the press itself: a shortcut (the press then never comes), or an application filter
    // installed later, which sees the press first (the canvas's key commands).
    // A key handed to the window it was typed for is seen as its moved copy only.
    if ((event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)
        && !PendingKeyboardFocus::moves(watched, event)) {
        auto *key = static_cast<QKeyEvent *>(event);
        // On X the event carries the server's time; synthesised events carry none.
        m_lastEventTime = key->timestamp() ? qint64(key->timestamp()) : -1;
        if (event->type() != QEvent::KeyRelease && flagForKey(key->key()) == 0 && key->key() != 0)
            Q_EMIT otherKeyPressed();
        if (!key->isAutoRepeat()) {
            m_held = flagsFor(*key);
            Q_EMIT flagsChanged(m_held);
        }
    }
    return ModifierEventSource::eventFilter(watched, event);
}
