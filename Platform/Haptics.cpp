/*
 * Counts each perform() call and emits the pattern, nothing more.
 */
#include "Platform/Haptics.h"

void Haptics::perform(const QString &pattern)
{
    ++m_count;
    Q_EMIT performed(pattern);
}
