#include "Controller/mcp/ToolRuntime.h"

#include "Platform/ManagedProcess.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QMutex>
#include <QPointer>

namespace {
QMutex g_trackedMutex;
QList<QPointer<ManagedProcess>> g_tracked;
}

ToolRuntime::ToolRuntime()
    : m_thread(new QThread), m_context(new QObject)
{
    m_thread->setObjectName(QStringLiteral("ToolRuntime"));
    m_context->moveToThread(m_thread);
    m_thread->start();
}

ToolRuntime::~ToolRuntime()
{
    shutdown();
    // A thread that did not end in time is left to the end of the process: destroying it
    // running would abort.
    if (m_thread->isRunning())
        return;
    // The context's thread has ended: it goes from here, with nothing left to deliver to it.
    delete m_context;
    delete m_thread;
}

void ToolRuntime::runAndWait(std::function<void()> fn)
{
    if (isCurrentThread() || !m_thread->isRunning()) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(m_context, std::move(fn), Qt::BlockingQueuedConnection);
}

void ToolRuntime::post(std::function<void()> fn)
{
    if (isCurrentThread()) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(m_context, std::move(fn), Qt::QueuedConnection);
}

void ToolRuntime::track(ManagedProcess *process)
{
    QMutexLocker lock(&g_trackedMutex);
    g_tracked.removeAll(QPointer<ManagedProcess>());
    g_tracked.append(process);
}

void ToolRuntime::stopProcesses()
{
    auto stopAll = [] {
        QList<QPointer<ManagedProcess>> tracked;
        {
            QMutexLocker lock(&g_trackedMutex);
            tracked.swap(g_tracked);
        }
        QList<ManagedProcess *> processes;
        for (const auto &process : tracked) {
            if (process)
                processes.append(process);
        }
        // All at once, so quitting waits for the slowest server, not for their sum.
        ManagedProcess::stopAllAndWait(processes, 700);
    };
    if (isCurrentThread())
        stopAll();
    else if (m_thread->isRunning())
        QMetaObject::invokeMethod(m_context, stopAll, Qt::BlockingQueuedConnection);
}

void ToolRuntime::shutdown()
{
    if (m_shutDown)
        return;
    m_shutDown = true;
    stopProcesses();
    m_thread->quit();
    if (!isCurrentThread())
        m_thread->wait(5000);
}
