/*
 * Holds the process-wide defaults switch that ServiceSlot::get reads, and stops the program with
 * the class name when a slot is used without a service.
 */
#include "Platform/ProcessServices.h"

#include <QtGlobal>

namespace {
std::atomic<bool> g_defaults{false};
}

void ProcessServices::useDefaults()
{
    g_defaults.store(true);
}

bool ProcessServices::defaultsEnabled()
{
    return g_defaults.load();
}

void ProcessServices::missing(const char *className)
{
    qFatal("%s used before the application created it or after it ended it", className);
}
