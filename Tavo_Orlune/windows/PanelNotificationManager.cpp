/*
 * Forwards the panel's appear, disappear and open-chat notifications to optional callbacks. Each
 * observer token is kept so that teardown, which also runs on destruction, can remove them.
 */
#include "windows/PanelNotificationManager.h"
#include "windows/Notifications.h"

PanelNotificationManager::PanelNotificationManager(QObject *parent)
    : QObject(parent)
{
}

PanelNotificationManager::~PanelNotificationManager()
{
    teardown();
}

void PanelNotificationManager::setup()
{
    NotificationCenter &nc = NotificationCenter::defaultCenter();
    // The callbacks are tied to this object: nothing runs once it is gone.
    m_observers.append(nc.addObserver(WindowsNotifications::PanelViewWillAppear, this, [this](const Notification &) {
        // Callbacks are read when a notification arrives, so they may be set or changed after
        // setup.
        if (onAppear)
            onAppear();
    }));
    m_observers.append(nc.addObserver(WindowsNotifications::PanelViewDidDisappear, this, [this](const Notification &) {
        if (onDisappear)
            onDisappear();
    }));
    // Only a decoded payload reaches here, so onOpenChat gets the task id text.
    m_observers.append(nc.observe<WindowsNotifications::OpenChatForTaskPayload>(this, [this](const WindowsNotifications::OpenChatForTaskPayload &open) {
        if (onOpenChat)
            onOpenChat(open.taskId);
    }));
}

void PanelNotificationManager::teardown()
{
    NotificationCenter &nc = NotificationCenter::defaultCenter();
    for (NotificationCenter::Token token : std::as_const(m_observers))
        nc.removeObserver(token);
    // Emptied so a second teardown, such as the destructor's after an explicit one, removes
    // nothing twice.
    m_observers.clear();
}
