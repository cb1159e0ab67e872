#include "shell/SingleInstanceGuard.h"
#include "Platform/AppPaths.h"
#include "Platform/Log.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLockFile>
#include <QLocalSocket>
#include <QThread>

#include <sys/socket.h>
#include <unistd.h>

namespace {
const QByteArray kReopen = QByteArrayLiteral("reopen\n");
}

QString SingleInstanceGuard::defaultName()
{
    const QByteArray home = QCryptographicHash::hash(QDir::homePath().toUtf8(), QCryptographicHash::Sha1).toHex().left(12);
    // A folder only this user can reach: in a shared one another user could take the lock
    // first, or remove it, and so keep the program from starting or let two run.
    const QString runtime = AppPaths::runtimeDir();
    return runtime + QStringLiteral("/TavoOrlune-%1.sock").arg(QString::fromLatin1(home));
}

bool SingleInstanceGuard::peerIsThisUser(qintptr socketDescriptor)
{
    struct ucred credentials {};
    socklen_t size = sizeof credentials;
    if (::getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return false;
    return credentials.uid == ::getuid();
}

QString SingleInstanceGuard::lockPath(const QString &name)
{
    // A name without a folder is a socket in the temporary folder, as for QLocalServer.
    const QString socket = QFileInfo(name).isAbsolute() ? name : QDir::tempPath() + QLatin1Char('/') + name;
    return socket + QStringLiteral(".lock");
}

SingleInstanceGuard::SingleInstanceGuard(const QString &name, QObject *parent) : QObject(parent), m_name(name) {}

SingleInstanceGuard::~SingleInstanceGuard() = default;

bool SingleInstanceGuard::askPrimaryToReopen()
{
    QLocalSocket probe;
    probe.connectToServer(m_name);
    if (!probe.waitForConnected(500))
        return false;
    if (!peerIsThisUser(probe.socketDescriptor())) {
        Log::line(QStringLiteral("⚠️ [App] The single-instance socket belongs to another user; ignored"));
        probe.abort();
        return false;
    }
    probe.write(kReopen);
    probe.waitForBytesWritten(1000);
    probe.disconnectFromServer();
    return true;
}

bool SingleInstanceGuard::tryBecomePrimary()
{
    auto lock = std::make_unique<QLockFile>(lockPath(m_name));
    // Held for the whole run: never stale by age, only when its holder has died.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) {
        if (lock->error() != QLockFile::LockFailedError) {
            Log::line(QStringLiteral("⚠️ [App] Cannot take the single-instance lock; running without it"));
        } else {
            // The running instance may still be starting: its socket follows its lock.
            const QDeadlineTimer deadline(kHandOverWaitMs);
            bool asked = askPrimaryToReopen();
            while (!asked && !deadline.hasExpired()) {
                QThread::msleep(50); // before the event loop runs: nothing else waits on it
                asked = askPrimaryToReopen();
            }
            if (asked)
                Log::line(QStringLiteral("ℹ️ [App] Already running; asked the running instance to show itself"));
            else
                Log::line(QStringLiteral("ℹ️ [App] Already running; the running instance did not answer"));
            return false;
        }
    }
    m_lock = std::move(lock);
    // The lock is ours: a socket file there was left by a run that crashed.
    QLocalServer::removeServer(m_name);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_name)) {
        Log::line(QStringLiteral("⚠️ [App] Cannot watch for a second launch: ") + m_server->errorString());
        return true;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *client = m_server->nextPendingConnection()) {
            connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
            if (!peerIsThisUser(client->socketDescriptor())) {
                Log::line(QStringLiteral("⚠️ [App] Refused a second-launch request from another user"));
                client->abort();
                client->deleteLater();
                continue;
            }
            connect(client, &QLocalSocket::readyRead, this, [this, client] {
                const QByteArray line = client->readLine(64);
                if (line == kReopen)
                    Q_EMIT reopenRequested();
                client->disconnectFromServer();
            });
        }
    });
    return true;
}
