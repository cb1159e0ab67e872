/*
 * Shows and hides one owned window by fading its opacity. show() and hide() set m_isAnimating and
 * call runFade(), where a 16 ms repeating task eases the opacity and a single-shot task at 300 ms
 * sets the final value, stops the ticker and runs the completion. Every fade takes a new m_fadeId,
 * and both tasks do nothing once the id has moved on, so a newer fade or a cleanup silences older
 * ones.
 */
#include "widgets/BaseWindowManager.h"
#include "Platform/Scheduler.h"

namespace {
// Ticker interval, roughly 60 opacity updates a second.
constexpr qint64 kFrameMs = 16;
}

BaseWindowManager::BaseWindowManager(QObject *parent)
    : QObject(parent)
{
}

BaseWindowManager::~BaseWindowManager()
{
    BaseWindowManager::cleanup();
}

void BaseWindowManager::setWindow(QWidget *window)
{
    if (m_window == window)
        return;
    // Deleted on a later event-loop turn, so callers still using the old window this turn are
    // unaffected.
    if (m_window)
        m_window->deleteLater();
    m_window = window;
}

void BaseWindowManager::show()
{
    if (m_isAnimating) {
        m_pendingVisibilityState = true;
        return;
    }
    if (!m_window)
        return;
    if (m_window->isVisible()) {
        // Shown but minimised (by the user or the window manager): back where it was.
        unminimise(m_window);
        return;
    }
    m_isAnimating = true;
    // Opacity is zeroed before show() so the window never appears at full opacity before the fade
    // starts.
    m_window->setWindowOpacity(0.0);
    m_window->show();
    m_window->raise();
    positionWindow();
    runFade(1.0, [this] { finishFade(); });
}

void BaseWindowManager::unminimise(QWidget *window)
{
    if (window && window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
}

void BaseWindowManager::hide()
{
    if (m_isAnimating) {
        m_pendingVisibilityState = false;
        return;
    }
    if (!m_window || !m_window->isVisible())
        return;
    m_isAnimating = true;
    // The completion hides only the window the fade began for; a replaced or deleted window is
    // left alone.
    QPointer<QWidget> startedFor = m_window;
    runFade(0.0, [this, startedFor] {
        if (startedFor && startedFor == m_window)
            startedFor->hide();
        finishFade();
    });
}

void BaseWindowManager::positionWindow()
{
}

void BaseWindowManager::cleanup()
{
    if (m_window) {
        QPointer<QWidget> w = m_window;
        // Content first, then the (virtual) hide, then the window itself.
        const auto children = w->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        for (QWidget *child : children)
            child->deleteLater();
        // Runs while m_window is still set, so an override's hide steps still see the window; a
        // request it only queues is discarded by the reset below.
        hide();
        if (w) {
            w->hide();
            w->deleteLater();
        }
    }
    m_window = nullptr;
    m_pendingVisibilityState.reset();
    m_isAnimating = false;
    // A fade still under way belongs to the old window: it must not touch what comes next.
    ++m_fadeId;
    stopFadeTicker();
}

void BaseWindowManager::stopFadeTicker()
{
    Scheduler &s = Scheduler::instance();
    if (m_ticker)
        s.cancel(m_ticker);
    if (m_doneTimer)
        s.cancel(m_doneTimer);
    m_ticker = m_doneTimer = 0;
}

void BaseWindowManager::runFade(qreal to, std::function<void()> done)
{
    stopFadeTicker();
    m_fadingOut = to <= 0.0;
    const quint64 id = ++m_fadeId;
    QPointer<QWidget> w = m_window;
    const qreal from = w ? w->windowOpacity() : 0.0;
    Scheduler &s = Scheduler::instance();
    const qint64 start = s.monotonicMs();
    m_ticker = s.repeating(kFrameMs, this, [this, id, w, from, to, start] {
        if (id != m_fadeId || !w)
            return;
        // Worked values: at 75 ms p is 0.25 and eased is 0.125; at 225 ms p is 0.75 and eased is
        // 0.875.
        const qreal p = std::clamp(qreal(Scheduler::instance().monotonicMs() - start) / fadeDurationMs, 0.0, 1.0);
        // Ease in and out, as the platform's default timing.
        const qreal eased = p < 0.5 ? 2 * p * p : 1 - 2 * (1 - p) * (1 - p);
        w->setWindowOpacity(from + (to - from) * eased);
    });
    m_doneTimer = s.singleShot(fadeDurationMs, this, [this, id, w, to, done = std::move(done)] {
        if (id != m_fadeId)
            return;
        stopFadeTicker();
        // The exact target is set here, since the last tick may land short of p = 1.
        if (w)
            w->setWindowOpacity(to);
        if (done)
            done();
    });
}

void BaseWindowManager::finishFade()
{
    m_isAnimating = false;
    if (const auto pending = m_pendingVisibilityState) {
        // Cleared before the replay, so the fade the replay starts begins with an empty slot.
        m_pendingVisibilityState.reset();
        if (*pending)
            show();
        else
            hide();
    }
}
