#pragma once
#include "Platform/Log.h"

#include <QMutex>
#include <QStringList>
#include <algorithm>
#include <utility>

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

// The lines captured so far, which are cleared in the same step.
inline QStringList take()
{
    QMutexLocker lock(&detail::mutex());
    return std::exchange(detail::lines(), {});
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

// Captures the log while alive: starts from no lines, and sends the log back to the console
// when it goes, on every way out of a test.
class Scope {
public:
    Scope()
    {
        LogCapture::clear();
        start();
    }
    ~Scope()
    {
        Log::setSink(nullptr);
        LogCapture::clear();
    }
    Scope(const Scope &) = delete;
    Scope &operator=(const Scope &) = delete;

    QStringList lines() const { return LogCapture::lines(); }
    bool contains(const QString &line) const { return lines().contains(line); }
    int count(const QString &text) const { return LogCapture::count(text); }
    QStringList take() { return LogCapture::take(); }
    void clear() { LogCapture::clear(); }
};

} // namespace LogCapture
