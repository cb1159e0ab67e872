#pragma once
#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;
class QLockFile;

// One running application per user: a second launch hands its request to the running one
// (which shows itself again) and ends. The socket lives in the user's private runtime folder
// ($XDG_RUNTIME_DIR, or a private folder of ours when that is missing or not private), and
// both ends check that the other one is the same user: another user can neither keep the
// program from starting, nor switch the lock off, nor ask it to do anything.
//
// Becoming the running instance is one atomic step: taking a lock file beside the socket
// (held for the process's life; a holder that died leaves a stale lock that the next launch
// takes over). Probing the socket and then binding it was not: two launches at the same
// moment both found no one and both ran.
class SingleInstanceGuard : public QObject {
    Q_OBJECT
public:
    // A socket path in the user's runtime folder, per home folder, so separate test homes never
    // meet.
    static QString defaultName();
    // Whether the process at the other end of the local socket runs as this user.
    static bool peerIsThisUser(qintptr socketDescriptor);
    explicit SingleInstanceGuard(const QString &name = defaultName(), QObject *parent = nullptr);
    ~SingleInstanceGuard() override;

    // True when this process is now the running instance; false when another one holds the
    // lock (it has been asked to reopen once it listens, waiting up to handOverWaitMs).
    bool tryBecomePrimary();
    static constexpr int kHandOverWaitMs = 5000;
    // The lock file of a socket name: beside the socket.
    static QString lockPath(const QString &name);

Q_SIGNALS:
    void reopenRequested();

private:
    bool askPrimaryToReopen();

    QString m_name;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
};
