#pragma once
#include <QDir>
#include <QFile>
#include <QHash>
#include <QList>
#include <QStringList>

// The processes below a process, read from /proc, for tests that check what a program started
// and that nothing outlives it.
namespace Processes {

namespace detail {
struct Stat {
    qint64 parent = 0;
    char state = '?'; // 'Z' for a zombie: ended, waiting for its parent to reap it
};

// What /proc/<pid>/stat says of the process, false once it is gone.
inline bool readStat(qint64 pid, Stat *out)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = file.readAll();
    const qsizetype close = text.lastIndexOf(')'); // the name in parentheses may hold spaces
    if (close < 0)
        return false;
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    if (fields.size() < 2 || fields[0].isEmpty())
        return false;
    out->state = fields[0][0];
    out->parent = fields[1].toLongLong();
    return true;
}

// The processes below root in breadth-first order: its children, then theirs, and so on
// (its children alone with `deep` false).
inline QList<qint64> below(qint64 root, bool deep, bool withZombies)
{
    QHash<qint64, Stat> stats;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        Stat stat;
        if (ok && readStat(pid, &stat))
            stats.insert(pid, stat);
    }
    QList<qint64> out;
    QList<qint64> frontier{root};
    while (!frontier.isEmpty()) {
        const qint64 parent = frontier.takeFirst();
        for (auto it = stats.cbegin(); it != stats.cend(); ++it) {
            if (it.value().parent != parent)
                continue;
            if (deep)
                frontier.append(it.key());
            if (withZombies || it.value().state != 'Z')
                out.append(it.key());
        }
    }
    return out;
}
} // namespace detail

// Whether the process runs (a zombie has ended).
inline bool alive(qint64 pid)
{
    detail::Stat stat;
    return detail::readStat(pid, &stat) && stat.state != 'Z';
}

// The children of root, zombies included: they are what a wait reaps.
inline QList<qint64> children(qint64 root)
{
    return detail::below(root, false, true);
}

// Every living process below root, its children's children included.
inline QList<qint64> descendants(qint64 root)
{
    return detail::below(root, true, false);
}

} // namespace Processes
