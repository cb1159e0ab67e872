#pragma once
#include "Controller/mcp/McpResult.h"

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QThread>
#include <memory>

class ManagedProcess;

// The one worker thread of the tool runtime. MCPClientManager, ToolRepository, every MCP
// client and every child process they start live on it, so their tables are only ever touched
// there (one at a time, like an actor). Public operations post their work here and answer with
// a QFuture; a caller whose context may be deleted before the answer (a view model) takes it
// with FutureDelivery::deliver, which delivers on the context's thread (the main thread for the
// user interface) and drops it once the context has gone. Failures arrive as MCPError.
class ToolRuntime {
public:
    // Starts the thread. The composition root makes the program's one; ending it stops the
    // tracked processes and then the thread.
    ToolRuntime();
    ~ToolRuntime();
    ToolRuntime(const ToolRuntime &) = delete;
    ToolRuntime &operator=(const ToolRuntime &) = delete;

    QThread *thread() const { return m_thread; }
    // A long-lived object on the runtime's thread: the context of its timers and observers.
    QObject *context() const { return m_context; }
    bool isCurrentThread() const { return QThread::currentThread() == m_thread; }
    // Runs fn on the runtime's thread: at once when called there, else on its next turn.
    void post(std::function<void()> fn);
    // Runs fn on the runtime's thread and waits for it; at once when called there or when the
    // thread has ended.
    void runAndWait(std::function<void()> fn);

    // Child processes started by the runtime; all of them are stopped at quit.
    void track(ManagedProcess *process);
    // Stops every tracked process (SIGINT, SIGTERM, SIGKILL with short bounds). Runs at
    // application quit; safe to call more than once.
    void stopProcesses();
    // Stops every tracked process, then the thread. Safe to call more than once.
    void shutdown();

private:
    QThread *m_thread;
    QObject *m_context;
    bool m_shutDown = false;
};

// Runs op on the runtime's thread and answers through a future.
template <typename T>
QFuture<T> runOnToolRuntime(ToolRuntime &runtime, std::function<void(McpCallback<T>)> op)
{
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    QFuture<T> future = promise->future();
    runtime.post([promise, op = std::move(op)] {
        auto done = std::make_shared<bool>(false);
        op([promise, done](McpResult<T> r) {
            if (*done)
                return;
            *done = true;
            if (!r.ok()) {
                promise->setException(std::make_exception_ptr(r.error()));
            } else {
                if constexpr (!std::is_void_v<T>)
                    promise->addResult(r.value());
            }
            promise->finish();
        });
    });
    return future;
}
