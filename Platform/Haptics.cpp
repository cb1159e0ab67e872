#include "Platform/Haptics.h"
#include "Platform/ProcessServices.h"

namespace {
ServiceSlot<Haptics> g_slot("Haptics");
}

Haptics &Haptics::instance()
{
    return g_slot.get([] { return new Haptics; });
}

void Haptics::setInstance(Haptics *haptics)
{
    g_slot.install(haptics);
}

void Haptics::perform(const QString &pattern)
{
    ++m_count;
    Q_EMIT performed(pattern);
}
