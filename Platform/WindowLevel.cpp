#include "Platform/WindowLevel.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <X11/Xlib.h>

namespace {
// Sets the window's transient parent, just before each show maps it (the native window may
// have been made anew since the last one), to the root window.
class GroupTransient : public QObject {
public:
    explicit GroupTransient(QWidget *window) : QObject(window) { window->installEventFilter(this); }
    ~GroupTransient() override { delete m_root; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched == parent()) {
            QWindow *handle = static_cast<QWidget *>(watched)->windowHandle();
            if (QWindow *root = rootWindow(); handle && root && handle->transientParent() != root)
                handle->setTransientParent(root);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWindow *rootWindow()
    {
        if (!m_root) {
            auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
            Display *display = x11 ? x11->display() : nullptr;
            if (!display)
                return nullptr;
            // A foreign window: Qt only names it (as the transient parent); it never changes it.
            m_root = QWindow::fromWinId(WId(DefaultRootWindow(display)));
        }
        return m_root;
    }

    QPointer<QWindow> m_root;
};
}

namespace WindowLevel {

void floatAboveApplication(QWidget *window)
{
    if (window && QGuiApplication::platformName() == QLatin1String("xcb"))
        new GroupTransient(window);
}

}
