#include "chat/UpdatePacer.h"

#include <algorithm>

void UpdatePacer::shareWith(std::shared_ptr<Share> share)
{
    if (share)
        m_share = std::move(share);
}

qint64 UpdatePacer::nextUpdateAt() const
{
    if (!m_share->measured)
        return 0;
    // Rounded up: the wait is never shorter than the rule.
    return m_share->shownAt + (kWaitFactor * m_share->costNs + 999'999) / 1'000'000;
}

void UpdatePacer::shown(qint64 now, qsizetype end, qint64 costNs)
{
    m_measured = true;
    m_end = end;
    m_costNs = costNs;
    // An update not held back though the last one's wait had not run out (a view's first) is
    // waited for after that one.
    Share &share = *m_share;
    if (share.measured && now < nextUpdateAt()) {
        share.costNs += costNs;
        return;
    }
    share = Share{true, now, costNs};
}

void UpdatePacer::charge(qint64 costNs)
{
    m_costNs += costNs;
    m_share->costNs += costNs;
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

void UpdatePacer::setPlainFrom(qsizetype at)
{
    m_plainFrom = at;
    if (at < 0)
        m_catchingUp = false;
}

void UpdatePacer::catchUp()
{
    m_plainFrom = 0;
    m_catchingUp = true;
    m_end = 0;
}

qsizetype UpdatePacer::catchUpTo(qsizetype from, qsizetype length) const
{
    if (!m_measured || m_end <= 0)
        return std::min(length, from + kFirstCatchUp);
    const double perCharacter = double(m_costNs) / double(m_end);
    return std::min(length, from + qsizetype(double(kFrameBudgetNs) / std::max(perCharacter, 1.0)));
}

void UpdatePacer::reset()
{
    std::shared_ptr<Share> share = std::move(m_share);
    *this = UpdatePacer();
    m_share = std::move(share);
}
