/*
 * Watches modifier keys across the whole X session. start() opens a separate Xlib connection,
 * selects XInput 2 raw key press and release events on the root window, and gives the connection's
 * socket to a QSocketNotifier. Whenever that socket is readable, readEvents() drains the queue,
 * keeps the set of held modifier keycodes, and emits flagsChanged with their combined flags, or
 * otherKeyPressed for a non-modifier press. stop() removes the notifier, closes the display and
 * clears the held state; a receiver may call it from inside a signal, so readEvents checks the
 * display after each emission.
 */
#include "Platform/ModifierKeys/XInputModifierEventSource.h"
#include "Platform/Log.h"

#include <QGuiApplication>
#include <QSocketNotifier>

#include <algorithm>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

namespace {
Display *dpy(void *p) { return static_cast<Display *>(p); }

// Callers pass the keycode's base keysym, so the left and right keys and the Meta and Hyper
// variants each fold into one flag; any other key gives 0, which callers read as "not a modifier".
quint64 flagForKeysym(KeySym sym)
{
    switch (sym) {
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Meta_L:
    case XK_Meta_R:
        return ModifierFlag::Option;
    case XK_Super_L:
    case XK_Super_R:
    case XK_Hyper_L:
    case XK_Hyper_R:
        return ModifierFlag::Command;
    case XK_Shift_L:
    case XK_Shift_R:
        return ModifierFlag::Function;
    case XK_Control_L:
    case XK_Control_R:
        return ModifierFlag::Control;
    default:
        return 0;
    }
}
}

XInputModifierEventSource::XInputModifierEventSource(QObject *parent) : ModifierEventSource(parent) {}

XInputModifierEventSource::~XInputModifierEventSource()
{
    stop();
}

void XInputModifierEventSource::unavailable(const QString &why)
{
    // A function-local static, so the warning appears once per process, across instances and
    // repeated start() calls.
    static bool said = false;
    if (said)
        return;
    said = true;
    Log::line(QStringLiteral("⚠️ [KeyboardEventMonitor] Global modifier-key monitor unavailable: ") + why
              + QStringLiteral("; double taps work only while the application is active"));
}

bool XInputModifierEventSource::start()
{
    // Already running: the existing connection and held-key state are kept.
    if (m_display)
        return true;
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        unavailable(QStringLiteral("not an X11 session (platform \"") + QGuiApplication::platformName()
                    + QStringLiteral("\")"));
        return false;
    }
    Display *d = XOpenDisplay(nullptr);
    if (!d) {
        unavailable(QStringLiteral("cannot open the X display"));
        return false;
    }
    int opcode = 0, firstEvent = 0, firstError = 0;
    // XIQueryVersion is given the version this client speaks (2.0) and fails unless the server
    // supports XInput 2.
    int major = 2, minor = 0;
    if (!XQueryExtension(d, "XInputExtension", &opcode, &firstEvent, &firstError)
        || XIQueryVersion(d, &major, &minor) != Success) {
        XCloseDisplay(d);
        unavailable(QStringLiteral("the X server has no XInput 2"));
        return false;
    }
    // One bit per event type up to XI_LASTEVENT; zeroed so that only the two raw key events are
    // selected.
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
    XIEventMask mask;
    mask.deviceid = XIAllMasterDevices;
    mask.mask_len = sizeof(bits);
    mask.mask = bits;
    // Selecting on the root window for all master devices delivers keys whichever window has the
    // focus.
    XISelectEvents(d, DefaultRootWindow(d), &mask, 1);
    XFlush(d);

    m_display = d;
    m_xiOpcode = opcode;
    m_pressedKeycodes.clear();
    m_flags = 0;
    // The notifier belongs to this object; stop() deletes it before the display closes, so it
    // never watches a closed socket.
    m_notifier = new QSocketNotifier(ConnectionNumber(d), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { readEvents(); });
    return true;
}

void XInputModifierEventSource::stop()
{
    if (!m_display)
        return;
    delete m_notifier;
    m_notifier = nullptr;
    XCloseDisplay(dpy(m_display));
    m_display = nullptr;
    m_pressedKeycodes.clear();
    m_flags = 0;
}

void XInputModifierEventSource::readEvents()
{
    Display *d = dpy(m_display);
    if (!d)
        return;
    // Raw key events (of XInput 2.0, as asked for) go only to the program that holds the
    // keyboard while one does (a window manager's shortcut such as Alt+F4, a screen locker), so
    // keys typed there stay its own; but a modifier released then would stay held here. So while
    // one is held, the server is asked which keys are down once the events it sent are read (its
    // answer comes after them), and a key that is up with no release read was released unseen.
    struct RawKey {
        bool press;
        int keycode;
        bool repeat;
        qint64 time;
    };
    QList<RawKey> keys;
    // Drains the queue in the given mode, skipping events that are not XInput generic events, and
    // keeps raw presses and releases in arrival order with their server time and auto-repeat flag.
    const auto read = [&](int mode) {
        while (XEventsQueued(d, mode) > 0) {
            XEvent event;
            XNextEvent(d, &event);
            XGenericEventCookie *cookie = &event.xcookie;
            if (cookie->type != GenericEvent || cookie->extension != m_xiOpcode || !XGetEventData(d, cookie))
                continue;
            if (cookie->evtype == XI_RawKeyPress || cookie->evtype == XI_RawKeyRelease) {
                const auto *raw = static_cast<const XIRawEvent *>(cookie->data);
                keys.append({cookie->evtype == XI_RawKeyPress, raw->detail, (raw->flags & XIKeyRepeat) != 0, qint64(raw->time)});
            }
            XFreeEventData(d, cookie);
        }
    };
    read(QueuedAfterFlush);
    if (!m_pressedKeycodes.isEmpty()) {
        char down[32] = {};
        // XQueryKeymap is a round trip, and its reply arrives after any events the server sent
        // before it, so the QueuedAlready read that follows collects exactly those.
        XQueryKeymap(d, down);
        read(QueuedAlready);
        bool missed = false;
        for (auto it = m_pressedKeycodes.begin(); it != m_pressedKeycodes.end();) {
            const int code = *it;
            // The keymap holds one bit per keycode from 0 to 255: keycode 64 is bit 0 of byte 8.
            const bool isDown = code >= 0 && code < 256 && (down[code / 8] & (1 << (code % 8)));
            const bool releaseRead = std::any_of(keys.cbegin(), keys.cend(), [code](const RawKey &k) { return !k.press && k.keycode == code; });
            if (isDown || releaseRead) {
                ++it;
                continue;
            }
            it = m_pressedKeycodes.erase(it);
            missed = true;
        }
        if (missed) {
            // (Keys went by unseen meanwhile: what was held makes no tap.)
            m_lastEventTime = -1;
            Q_EMIT otherKeyPressed();
            // A receiver may have called stop(), which closed the display; nothing more may be
            // done with it.
            if (!m_display)
                return;
            reportFlags();
            if (!m_display)
                return;
        }
    }
    for (const RawKey &key : std::as_const(keys)) {
        m_lastEventTime = key.time;
        // Level 0 of group 0 is used, so Alt still reads as Alt while Shift is held.
        const bool modifier = flagForKeysym(XkbKeycodeToKeysym(d, KeyCode(key.keycode), 0, 0)) != 0;
        if (!modifier && key.press) {
            Q_EMIT otherKeyPressed();
        } else if (modifier && !key.repeat) {
            if (key.press)
                m_pressedKeycodes.insert(key.keycode);
            else
                m_pressedKeycodes.remove(key.keycode);
            // Emitted on each modifier press or release, even when the combined flags stay the
            // same, for example right Alt pressed while left Alt is held.
            reportFlags();
        }
        if (!m_display) // a receiver stopped the source
            return;
    }
}

void XInputModifierEventSource::reportFlags()
{
    Display *d = dpy(m_display);
    quint64 flags = 0;
    // Rebuilds the flags from the whole set, so releasing left Alt while right Alt is held keeps
    // Option set.
    for (int code : std::as_const(m_pressedKeycodes))
        flags |= flagForKeysym(XkbKeycodeToKeysym(d, KeyCode(code), 0, 0));
    m_flags = flags;
    Q_EMIT flagsChanged(m_flags);
}
