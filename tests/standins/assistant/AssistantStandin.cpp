/*
 * Scripts a WebSocket peer for tests. Every incoming frame is parsed as JSON and emitted through
 * frame(), and a "user" or "tool" frame plays the next queued reply on the same connection. play()
 * sends chunks until a pause chunk, and keeps the remainder in m_held for resume(). playPaced()
 * spreads replies over one timer. texts(), types() and json() read back the server's recorded
 * frames.
 */
#include "AssistantStandin.h"

#include <QJsonDocument>
#include <QTimer>

AssistantStandin::AssistantStandin(QObject *parent)
    : QObject(parent)
{
    m_server.setFrameHandler([this](int c, const StandinWebSocketServer::Frame &f) {
        const QJsonObject o = QJsonDocument::fromJson(f.data).object();
        // The signal goes out before the queue is checked, so a slot that calls queueReply() here
        // gets that reply played for this very frame. A frame that is not JSON, such as the bare
        // token, yields an empty object and no msgtype.
        Q_EMIT frame(c, o);
        const QString type = o.value(QStringLiteral("msgtype")).toString();
        // One queued reply per trigger; with the queue empty the frame is only recorded.
        if ((type == QLatin1String("user") || type == QLatin1String("tool")) && !m_replies.isEmpty())
            play(c, m_replies.takeFirst());
    });
}

void AssistantStandin::play(int connection, const Reply &reply)
{
    for (int i = 0; i < reply.size(); ++i) {
        const Chunk &chunk = reply.at(i);
        if (chunk.pause) {
            // For [A, pause, B, C], A is sent and [B, C] is kept, replacing any remainder an
            // earlier pause held.
            m_held = reply.mid(i + 1);
            m_heldConnection = connection;
            return;
        }
        if (chunk.binary)
            m_server.sendBinary(connection, chunk.data);
        else
            m_server.sendText(connection, QString::fromUtf8(chunk.data));
    }
}

void AssistantStandin::playPaced(int connection, const QList<Reply> &replies, int frameMs, std::function<void()> done)
{
    if (replies.isEmpty())
        return;
    play(connection, replies.first());
    if (replies.size() == 1) {
        if (done)
            done();
        return;
    }
    // One exact timer that plays the next reply on each tick: a timer per reply, each set up
    // front, is coarse from two seconds on, and may then fire before the one due just before it.
    auto *timer = new QTimer(this);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(frameMs);
    // replies is captured by copy. With three replies and frameMs 20, the second goes out about 20
    // ms and the third about 40 ms after the first, then done runs.
    connect(timer, &QTimer::timeout, this, [this, timer, connection, replies, done, next = qsizetype(1)]() mutable {
        play(connection, replies.at(next++));
        if (next < replies.size())
            return;
        timer->stop();
        timer->deleteLater();
        if (done)
            done();
    });
    timer->start();
}

void AssistantStandin::resume()
{
    // m_held is emptied before play(), so a further pause in the remainder holds the rest again.
    const Reply held = std::exchange(m_held, {});
    if (m_heldConnection >= 0)
        play(m_heldConnection, held);
}

QStringList AssistantStandin::texts(int connection) const
{
    QStringList list;
    if (connection < m_server.connectionCount())
        for (const auto &f : m_server.connection(connection).frames)
            list << f.text();
    return list;
}

QStringList AssistantStandin::types(int connection) const
{
    QStringList list;
    for (const QString &t : texts(connection)) {
        const QJsonDocument d = QJsonDocument::fromJson(t.toUtf8());
        list << (d.isObject() ? d.object().value(QStringLiteral("msgtype")).toString() : QStringLiteral("<token>"));
    }
    return list;
}

QList<QJsonObject> AssistantStandin::json(int connection, const QString &msgtype) const
{
    QList<QJsonObject> list;
    for (const QString &t : texts(connection)) {
        const QJsonDocument d = QJsonDocument::fromJson(t.toUtf8());
        if (d.isObject() && (msgtype.isEmpty() || d.object().value(QStringLiteral("msgtype")).toString() == msgtype))
            list << d.object();
    }
    return list;
}
