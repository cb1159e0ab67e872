/*
 * Keeps a connection's unread chunks in a queue with a running byte count. It emits `readable` on
 * every add, finish and abandon, so a single reader can drain it without polling.
 */
#include "Controller/session/MessageStream.h"

#include <atomic>

namespace {
// Shared by every stream in the process, and atomic so setMaxQueuedBytes can change it from any
// thread.
std::atomic<qint64> g_maxQueuedBytes{MessageStream::kMaxQueuedBytes};

qint64 bytesOf(const QString &chunk)
{
    // Counts UTF-16 code units at two bytes each: a 10-character chunk counts 20 bytes.
    return qint64(chunk.size()) * qint64(sizeof(QChar));
}
}

MessageStream::MessageStream(QObject *parent)
    : QObject(parent)
{
}

void MessageStream::setMaxQueuedBytes(qint64 bytes)
{
    g_maxQueuedBytes.store(bytes);
}

qint64 MessageStream::maxQueuedBytes()
{
    return g_maxQueuedBytes.load();
}

void MessageStream::add(const QString &chunk)
{
    if (m_finished || m_abandoned)
        return;
    // The count covers only unread text, so taking chunks frees room. A chunk that does not fit is
    // dropped, and the stream finishes.
    if (m_queuedBytes + bytesOf(chunk) > g_maxQueuedBytes.load()) {
        m_overflowed = true;
        finish();
        return;
    }
    m_queuedBytes += bytesOf(chunk);
    m_queue.enqueue(chunk);
    Q_EMIT readable();
}

QString MessageStream::take()
{
    // Precondition: hasChunk() is true. This method does no empty-queue check of its own.
    QString chunk = m_queue.dequeue();
    m_queuedBytes -= bytesOf(chunk);
    return chunk;
}

void MessageStream::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    Q_EMIT readable();
}

void MessageStream::abandon()
{
    if (m_abandoned)
        return;
    m_abandoned = true;
    m_queue.clear();
    m_queuedBytes = 0;
    Q_EMIT readable();
}
