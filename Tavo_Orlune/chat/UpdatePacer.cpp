#include "chat/UpdatePacer.h"

#include <algorithm>

qint64 UpdatePacer::nextUpdateAt() const
{
    if (!m_measured)
        return 0;
    // Rounded up: the wait is never shorter than the rule.
    return m_shownAt + (kWaitFactor * m_costNs + 999'999) / 1'000'000;
}

void UpdatePacer::shown(qint64 now, qsizetype end, qint64 costNs)
{
    m_measured = true;
    m_shownAt = now;
    m_end = end;
    m_costNs = costNs;
}

bool UpdatePacer::wouldOverrun(qsizetype end) const
{
    if (!m_measured || end < kPlainEndMinimum)
        return false;
    // Taken over no fewer characters than a plain end has: what any update costs whatever its
    // length does not make a short end look dear.
    const double perCharacter = double(m_costNs) / double(std::max(m_end, kPlainEndMinimum));
    return perCharacter * double(end) > double(kFrameBudgetNs);
}
