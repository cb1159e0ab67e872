/*
 * Wraps its own ControlManager so that every console call is posted to a later turn of the main
 * queue. Registry changes and the end of initialization become the `changed` and
 * `isInitializedChanged` signals that redraw the console.
 */
#include "Controller/session/ControlManagerViewModel.h"

#include "Controller/session/ControlManager.h"
#include "Platform/Scheduler.h"
#include "Controller/session/SessionManager.h"

ControlManagerViewModel::ControlManagerViewModel(SessionToolRuntime *toolRuntime, QObject *parent)
    : QObject(parent)
    , m_controlManager(new ControlManager(toolRuntime, this))
{
    // A tile must go when its session leaves the registry, also when the close finishes late.
    connect(m_controlManager->sessionManager(), &SessionManager::sessionsChanged, this, &ControlManagerViewModel::changed);
    // Initialization is posted, not run here, so its signals fire after the creator has had a
    // chance to connect to them.
    MainQueue::post(this, [this] {
        m_controlManager->initialize([this] {
            m_isInitialized = true;
            Q_EMIT isInitializedChanged();
            Q_EMIT changed();
        });
    });
}

ControlManagerViewModel::~ControlManagerViewModel() = default;

void ControlManagerViewModel::createSession(const std::optional<QString> &id, const std::optional<QString> &accessToken)
{
    MainQueue::post(this, [this, id, accessToken] {
        m_controlManager->createSession(id, accessToken);
        // Emitted after the session exists, so the redraw shows it. The id that the manager
        // returns is dropped.
        Q_EMIT changed();
    });
}

void ControlManagerViewModel::processCommand(const QString &command, const QString &sessionId, const QueryCallbacks &callbacks)
{
    MainQueue::post(this, [this, command, sessionId, callbacks] {
        // The console always asks for plain output (htmlOutput false) and passes no `finished`.
        m_controlManager->processCommand(command, sessionId, false, callbacks);
    });
}

void ControlManagerViewModel::closeSession(const QString &id)
{
    MainQueue::post(this, [this, id] { m_controlManager->closeSession(id); });
}
