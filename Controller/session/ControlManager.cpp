/*
 * Forwards session work to a SessionManager that it creates as its own child, and logs each step.
 * A command for an unknown id only logs and calls `finished`. Closing waits for the session's own
 * close before it removes the id from the registry.
 */
#include "Controller/session/ControlManager.h"

#include "Platform/Log.h"
#include "Controller/session/Session.h"
#include "Controller/session/SessionManager.h"

ControlManager::ControlManager(SessionToolRuntime *toolRuntime, QObject *parent)
    : QObject(parent)
    , m_sessionManager(new SessionManager(toolRuntime, this))
{
    // The SessionManager has already been built with this pointer by now. Q_ASSERT checks only in
    // debug builds.
    Q_ASSERT(toolRuntime);
}

ControlManager::~ControlManager() = default;

void ControlManager::setAccessTokenProvider(AccessTokenProvider *provider)
{
    m_sessionManager->setAccessTokenProvider(provider);
}

void ControlManager::initialize(std::function<void()> done)
{
    Log::line(QStringLiteral("🚀 [ControlManager] Initializing…"));
    // `done` runs synchronously, before initialize returns.
    if (done)
        done();
}

QString ControlManager::createSession(const std::optional<QString> &id, const std::optional<QString> &accessToken)
{
    return m_sessionManager->createSession(id, accessToken);
}

void ControlManager::processCommand(const QString &command, const QString &sessionId, bool htmlOutput,
                                    const QueryCallbacks &callbacks, std::function<void()> finished)
{
    Log::line(QStringLiteral("📝 [ControlManager] Processing command: ") + Log::content(command));
    Session *session = m_sessionManager->session(sessionId);
    if (!session) {
        Log::line(QStringLiteral("⚠️ [ControlManager] Session not found for id: ") + sessionId);
        if (finished)
            finished();
        return;
    }
    session->send(command, htmlOutput, callbacks, std::move(finished));
}

void ControlManager::closeSession(const QString &id, std::function<void()> done)
{
    Log::line(QStringLiteral("👋 [ControlManager] Closing session ") + id + QStringLiteral("..."));
    // The lambda copies id and done, so it stays valid when the session's close completes later,
    // after the caller's arguments are gone.
    auto remove = [this, id, done] {
        m_sessionManager->removeSession(id);
        Log::line(QStringLiteral("✅ [ControlManager] Closed session ") + id + QStringLiteral(" successfully"));
        if (done)
            done();
    };
    // With no session under that id, the removal runs at once, so `done` is still called.
    if (Session *session = m_sessionManager->session(id))
        session->close(remove);
    else
        remove();
}
