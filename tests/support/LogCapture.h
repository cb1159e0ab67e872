#pragma once
#include "Platform/Log.h"

#include <QMutex>
#include <QStringList>
#include <algorithm>

// The program's log captured for a test. Lines come from every thread (the tool runtime logs
// the configuration it has just written after the file is already there for a test to see; a
// background fetch logs its pages), so they are read and cleared under the lock that adds them.
namespace LogCapture {

namespace detail {
inline QMutex &mutex()
{
    static QMutex m;
    return m;
}
inline QStringList &lines()
{
    static QStringList l;
    return l;
}
inline void add(const QString &line)
{
    QMutexLocker lock(&mutex());
    lines().append(line);
}
} // namespace detail

// Sends every log line here from now on.
inline void start()
{
    Log::setSink(&detail::add);
}

inline void clear()
{
    QMutexLocker lock(&detail::mutex());
    detail::lines().clear();
}

// A copy of the lines captured so far.
inline QStringList lines()
{
    QMutexLocker lock(&detail::mutex());
    return detail::lines();
}

// How many captured lines contain text.
inline int count(const QString &text)
{
    QMutexLocker lock(&detail::mutex());
    const QStringList &all = detail::lines();
    return int(std::count_if(all.cbegin(), all.cend(), [&](const QString &line) { return line.contains(text); }));
}

} // namespace LogCapture
