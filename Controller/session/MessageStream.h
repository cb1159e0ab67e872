#pragma once
#include <QObject>
#include <QQueue>
#include <QString>

// The received text of one connection, in arrival order. The connection is the producer; one
// reader (the running query) consumes it. `readable` fires whenever a chunk arrives or the
// stream ends, so a reader never polls.
//
// What waits unread is bounded (between a query's passes nobody reads while tools run): a
// chunk that would take the unread text past kMaxQueuedBytes is not queued, and the stream
// ends there as overflowed. The chunks queued before it are still delivered; the reader then
// ends the answer as lost, and the connection closes.
class MessageStream : public QObject {
    Q_OBJECT
public:
    explicit MessageStream(QObject *parent = nullptr);

    // As much as one answer pass may hold (64 MiB, counted as UTF-16). Tests lower it.
    static constexpr qint64 kMaxQueuedBytes = 64 * 1024 * 1024;
    static void setMaxQueuedBytes(qint64 bytes);
    static qint64 maxQueuedBytes();

    // Producer end. Adding to a finished or abandoned stream has no effect.
    void add(const QString &chunk);
    void finish();
    bool isFinished() const { return m_finished; }
    // Finished because a chunk would have taken the unread text past the bound.
    bool isOverflowed() const { return m_overflowed; }

    // Consumer end. After finish the queued chunks are still delivered, then the end.
    bool hasChunk() const { return !m_abandoned && !m_queue.isEmpty(); }
    QString take();
    bool atEnd() const { return m_abandoned || (m_finished && m_queue.isEmpty()); }

    // A reader gave up on the stream (its query was cancelled): it counts as ended from now on,
    // so no later reader picks up the rest of an answer that was abandoned.
    void abandon();
    bool isAbandoned() const { return m_abandoned; }

    // True when nothing further can come: the connection ended or a reader gave up on it.
    bool isEnded() const { return m_finished || m_abandoned; }

Q_SIGNALS:
    void readable();

private:
    QQueue<QString> m_queue;
    qint64 m_queuedBytes = 0;
    bool m_finished = false;
    bool m_overflowed = false;
    bool m_abandoned = false;
};
