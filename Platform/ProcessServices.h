#pragma once
#include <atomic>
#include <mutex>

// The ambient services (the scheduler, the settings, the information list, analytics) are the
// only ones with a process-wide slot; every other service is handed to its users by the
// application's composition root. The root creates, installs and ends the ambient ones: a
// class's instance() answers the instance the root installed; used before the root installed it
// or after the root ended it, the program stops with a message naming the class instead of
// quietly making a second instance of its own.
//
// Programs without a root (tests, benchmarks, fuzz targets, the stand-in servers) switch on
// defaults with useDefaults(): an ambient service nobody installed is then made on first use and
// kept to the end of the process.
namespace ProcessServices {
void useDefaults();
bool defaultsEnabled();
[[noreturn]] void missing(const char *className);
}

template<class T>
class ServiceSlot {
public:
    explicit constexpr ServiceSlot(const char *className) : m_className(className) {}
    ServiceSlot(const ServiceSlot &) = delete;
    ServiceSlot &operator=(const ServiceSlot &) = delete;

    // The installed instance; else, with defaults on, the one makeDefault() made on first use.
    template<class Make>
    T &get(Make &&makeDefault)
    {
        if (T *installed = m_installed.load(std::memory_order_acquire))
            return *installed;
        if (T *made = m_default.load(std::memory_order_acquire))
            return *made;
        if (!ProcessServices::defaultsEnabled())
            ProcessServices::missing(m_className);
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_default.load(std::memory_order_relaxed))
            m_default.store(makeDefault(), std::memory_order_release);
        return *m_default.load(std::memory_order_relaxed);
    }
    // Not owned; nullptr takes it out again.
    void install(T *instance) { m_installed.store(instance, std::memory_order_release); }

private:
    const char *m_className;
    std::atomic<T *> m_installed{nullptr};
    std::atomic<T *> m_default{nullptr};
    std::mutex m_mutex;
};
