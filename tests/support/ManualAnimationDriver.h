#pragma once
#include <QAnimationDriver>
#include <QCoreApplication>
#include <QEvent>
#include <QVariantAnimation>
#include <algorithm>

// Drives Qt's animations (QVariantAnimation, QPropertyAnimation) in virtual time while alive:
// they move only when the test advances the clock, so a test sees a spring half-way or at rest
// without waiting.
class ManualAnimationDriver : public QAnimationDriver {
public:
    ManualAnimationDriver()
    {
        install();
        // Qt restarts its animation clock from nothing whenever the last animation ends; one
        // endless animation keeps it going, so every animation reads the same virtual time.
        m_keepAlive.setStartValue(0);
        m_keepAlive.setEndValue(1);
        m_keepAlive.setDuration(1000);
        m_keepAlive.setLoopCount(-1);
        m_keepAlive.start();
        advanceBy(0);
    }
    ~ManualAnimationDriver() override
    {
        m_keepAlive.stop();
        uninstall();
    }

    qint64 elapsed() const override { return m_elapsed; }

    // Moves the clock in frames of at most 16 ms, as a display would.
    void advanceBy(qint64 ms)
    {
        // Animations started since the last call join the timer through posted calls.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        advance();
        while (ms > 0) {
            const qint64 step = std::min<qint64>(ms, 16);
            m_elapsed += step;
            ms -= step;
            advance();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        }
    }

private:
    qint64 m_elapsed = 0;
    QVariantAnimation m_keepAlive;
};
