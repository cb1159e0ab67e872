#include "Platform/KeyMonitor/PendingKeyboardFocus.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QWindow>
#include <utility>

namespace {
// The hand-over under way; there is never more than one.
QPointer<PendingKeyboardFocus> s_current;
}

void PendingKeyboardFocus::hold(QWindow *window)
{
    // The newest request wins, also one for a window that has the keyboard already. The windows
    // of the hand-overs it ends are still to be activated by the window system.
    QList<QPointer<QWindow>> superseded;
    if (s_current) {
        superseded = s_current->m_superseded;
        if (s_current->m_window && s_current->m_window != window)
            superseded.append(s_current->m_window);
        s_current->end();
    }
    if (!window || !window->isVisible() || QGuiApplication::focusWindow() == window || !QCoreApplication::instance())
        return;
    // Owned by the window: it goes with it.
    s_current = new PendingKeyboardFocus(window);
    s_current->m_superseded = std::move(superseded);
}

QWindow *PendingKeyboardFocus::target()
{
    return s_current ? s_current->m_window.data() : nullptr;
}

QWindow *PendingKeyboardFocus::windowForKeys()
{
    if (QWindow *window = target())
        return window;
    return QGuiApplication::focusWindow();
}

bool PendingKeyboardFocus::moves(const QObject *receiver, const QEvent *event)
{
    return s_current && s_current->movesFrom(receiver, event);
}

void PendingKeyboardFocus::whenOver(QObject *context, std::function<void()> fn)
{
    if (!target()) {
        fn();
        return;
    }
    s_current->m_whenOver.append({context, std::move(fn)});
}

void PendingKeyboardFocus::releaseWaiters()
{
    // On a later turn, which a newer hand-over may have started by then: they wait for it too.
    for (auto &[context, fn] : std::exchange(m_whenOver, {})) {
        if (QObject *alive = context.data())
            Scheduler::instance().nextTurn(alive, [alive, fn = std::move(fn)] { whenOver(alive, fn); });
    }
}

PendingKeyboardFocus::PendingKeyboardFocus(QWindow *window)
    : QObject(window)
    , m_window(window)
{
    QCoreApplication::instance()->installEventFilter(this);
    // Any window of ours that becomes the focus window ends it: the one it waited for, or one
    // the user or the window manager chose instead. A window whose hand-over this one ended
    // does not count: the window system only now activates it as it was asked before (the
    // canvas after the sign-in, when a double tap opened the panel meanwhile). Our application
    // then has the keyboard, and the window is asked for again.
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow *focus) {
        if (!focus || !m_window)
            return;
        if (focus != m_window && m_superseded.contains(focus)) {
            m_superseded.removeAll(focus);
            m_window->requestActivate();
            return;
        }
        end();
    });
    connect(window, &QWindow::visibleChanged, this, [this](bool visible) {
        if (!visible)
            end();
    });
    m_limit = Scheduler::instance().singleShot(limitMs, this, [this] {
        m_limit = 0;
        end();
    });
}

PendingKeyboardFocus::~PendingKeyboardFocus()
{
    // Gone with its window, perhaps while under way (its time limit goes with it, its context).
    if (auto *app = QCoreApplication::instance())
        app->removeEventFilter(this);
    releaseWaiters();
}

void PendingKeyboardFocus::end()
{
    if (!m_window)
        return;
    m_window = nullptr;
    QCoreApplication::instance()->removeEventFilter(this);
    if (m_limit) {
        Scheduler::instance().cancel(m_limit);
        m_limit = 0;
    }
    releaseWaiters();
    // Ended from within an event it filters, or from a signal of its window.
    deleteLater();
}

bool PendingKeyboardFocus::movesFrom(const QObject *receiver, const QEvent *event) const
{
    // Only the window's copy of an event that came from the window system: its widgets' copies
    // and a moved copy (sent, not spontaneous) are never moved.
    if (!m_window || !event->spontaneous() || !receiver->isWindowType() || receiver == m_window)
        return false;
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease && event->type() != QEvent::ShortcutOverride)
        return false;
    const auto *window = static_cast<const QWindow *>(receiver);
    // A popup menu and a modal dialog keep their keys.
    if (window->type() == Qt::Popup || window->modality() != Qt::NonModal)
        return false;
    const QWindow *modal = QGuiApplication::modalWindow();
    return !modal || modal == m_window;
}

bool PendingKeyboardFocus::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress && event->spontaneous() && m_window && watched->isWindowType()
        && watched != m_window) {
        end();
        return QObject::eventFilter(watched, event);
    }
    if (!movesFrom(watched, event))
        return QObject::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    QKeyEvent moved(key->type(), key->key(), key->modifiers(), key->nativeScanCode(), key->nativeVirtualKey(),
                    key->nativeModifiers(), key->text(), key->isAutoRepeat(), key->count(), key->device());
    moved.setTimestamp(key->timestamp());
    if (event->type() == QEvent::ShortcutOverride) {
        // Every press is first offered as a shortcut override: the copy asks the window's
        // widgets, as the press would. Taken here, no shortcut of the window the key reached
        // acts on a key typed for another; the press then comes and is moved.
        moved.ignore();
        event->accept();
    }
    // Kept: a receiver of the copy may end this hand-over.
    const QPointer<QWindow> window = m_window;
    QCoreApplication::sendEvent(window, &moved);
    return true;
}
