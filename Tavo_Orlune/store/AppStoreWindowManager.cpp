/*
 * Owns the store's top-level window and what it shows. createWindow makes a panel sized to the
 * screen, then over two posted turns installs a LoadingView placeholder and then an AppStoreHost
 * built on a fresh ModelContext; each step first checks that the panel is still the managed
 * window. setContent swaps the single child widget. show schedules a fit that eases the window's
 * geometry toward fittedFrame, with a generation counter that stops stale ticks. cleanup stops the
 * fit, drops the content and closes the window, whose Close event is reported through the event
 * filter.
 */
#include "store/AppStoreWindowManager.h"
#include "store/AppStoreHost.h"
#include "store/AppStoreView.h"
#include "analytics/AnalyticsService.h"
#include "integrations/AppStoreViewModel.h"
#include "model/SwiftDataService.h"
#include "theme/Color.h"
#include "theme/Fonts.h"
#include "theme/TavoCircleLoading.h"
#include "Platform/Scheduler.h"
#include "Platform/Store/ModelContext.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// Tick interval of the fit animation, about 62 frames per second.
constexpr qint64 kFrameMs = 16;

// The placeholder shown until the store content is in: a spinner over one line, centred.
class LoadingView : public QWidget {
public:
    explicit LoadingView(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("appStoreLoadingView"));
        auto *layout = new QVBoxLayout(this);
        layout->setAlignment(Qt::AlignCenter);
        auto *spinner = new TavoCircleLoading(32, std::nullopt, this);
        layout->addWidget(spinner, 0, Qt::AlignHCenter);
        auto *text = new QLabel(AppStoreWindowManager::loadingText, this);
        text->setFont(Fonts::headlineFont());
        text->setTextFormat(Qt::PlainText);
        layout->addWidget(text, 0, Qt::AlignHCenter);
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), Color::appBackground()); }
};

// The primary screen, else the first one listed, else null.
QScreen *storeScreen()
{
    if (QScreen *primary = QGuiApplication::primaryScreen())
        return primary;
    const QList<QScreen *> screens = QGuiApplication::screens();
    return screens.isEmpty() ? nullptr : screens.first();
}
}

AppStoreWindowManager::AppStoreWindowManager(ModelContainer *modelContainer, const StoreServices &services,
                                             std::unique_ptr<SwiftDataService> databaseService, QObject *parent)
    : BaseWindowManager(parent)
    , m_modelContainer(modelContainer)
    , m_services(services)
    , m_databaseService(std::move(databaseService))
{
}

AppStoreWindowManager::~AppStoreWindowManager()
{
    cleanup();
}

void AppStoreWindowManager::createWindow()
{
    // Only one window; a second call does nothing.
    if (window())
        return;
    auto *panel = new QWidget(nullptr, Qt::Window);
    panel->setObjectName(QStringLiteral("appStoreWindow"));
    panel->setWindowTitle(QString());
    // A close does not delete the panel or quit the application.
    panel->setAttribute(Qt::WA_DeleteOnClose, false);
    panel->setAttribute(Qt::WA_QuitOnClose, false);
    // Lets eventFilter see the panel's Close event.
    panel->installEventFilter(this);
    setWindow(panel);
    // Without a screen the window keeps the frame of an empty available area.
    const QScreen *screen = storeScreen();
    panel->setGeometry(fittedFrame(screen ? screen->availableGeometry() : QRect()));
    panel->setMinimumSize(minimumWindowSize);

    // Weak pointers: the queued step is skipped if the manager is gone, and installPlaceholder
    // checks the panel.
    QPointer<AppStoreWindowManager> self(this);
    QPointer<QWidget> startedFor(panel);
    MainQueue::post(this, [self, startedFor] {
        if (self)
            self->installPlaceholder(startedFor);
    });
}

void AppStoreWindowManager::installPlaceholder(QWidget *panel)
{
    // A window dropped (or replaced) before this turn gets nothing.
    if (!panel || panel != window())
        return;
    setContent(panel, new LoadingView);
    QPointer<AppStoreWindowManager> self(this);
    QPointer<QWidget> startedFor(panel);
    MainQueue::post(this, [self, startedFor] {
        if (self)
            self->loadContent(startedFor);
    });
}

void AppStoreWindowManager::loadContent(QWidget *panel)
{
    // Same rule: no view model, and so no catalog download, for a window that has gone.
    if (!panel || panel != window())
        return;
    // The raw pointer is taken before ownership of the context moves into the host.
    auto context = std::make_unique<ModelContext>(m_modelContainer);
    ModelContext *modelContext = context.get();
    setContent(panel, new AppStoreHost(modelContext, m_services, m_databaseService.get(), {std::move(context), nullptr}));
}

void AppStoreWindowManager::setContent(QWidget *panel, QWidget *content)
{
    // A layout is created on the first setContent and reused afterwards.
    auto *layout = qobject_cast<QVBoxLayout *>(panel->layout());
    if (!layout) {
        layout = new QVBoxLayout(panel);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    // The previous content (the placeholder, for instance) is removed and deleted later.
    if (m_content) {
        layout->removeWidget(m_content);
        m_content->hide();
        m_content->deleteLater();
    }
    content->setParent(panel);
    layout->addWidget(content);
    content->show();
    m_content = content;
}

void AppStoreWindowManager::show()
{
    BaseWindowManager::show();
    // Every show, also one queued behind a fade or one on a visible window, brings the
    // window back to the screen's area a moment later.
    Scheduler::instance().singleShot(fitDelayMs, this, [this] { fitWindowToScreen(); });
}

void AppStoreWindowManager::fitWindowToScreen()
{
    QWidget *w = window();
    if (!w)
        return;
    const QScreen *screen = storeScreen();
    if (!screen)
        return;
    stopFitAnimation();
    const QRect from = w->geometry();
    const QRect to = fittedFrame(screen->availableGeometry());
    if (from == to)
        return;
    // Any newer fit or cleanup bumps the generation, so ticks from this one return without moving
    // the window.
    const quint64 generation = ++m_fitGeneration;
    QPointer<QWidget> target(w);
    Scheduler &s = Scheduler::instance();
    const qint64 start = s.monotonicMs();
    m_fitTicker = s.repeating(kFrameMs, this, [this, generation, target, from, to, start] {
        if (generation != m_fitGeneration || !target || target != window())
            return;
        // Progress in [0, 1]; the easing is quadratic in and out: p = 0.25 gives 0.125, p = 0.75
        // gives 0.875.
        const qreal p = std::clamp(qreal(Scheduler::instance().monotonicMs() - start) / fitAnimationMs, 0.0, 1.0);
        const qreal eased = p < 0.5 ? 2 * p * p : 1 - 2 * (1 - p) * (1 - p);
        // For example, from x 0 to 100 at eased 0.125, qRound(12.5) gives 13.
        auto mix = [eased](int a, int b) { return a + qRound((b - a) * eased); };
        target->setGeometry(QRect(QPoint(mix(from.x(), to.x()), mix(from.y(), to.y())),
                                  QSize(mix(from.width(), to.width()), mix(from.height(), to.height()))));
        // The last tick sets the target frame exactly, then stops the ticker.
        if (p >= 1.0)
            stopFitAnimation();
    });
}

void AppStoreWindowManager::stopFitAnimation()
{
    if (m_fitTicker)
        Scheduler::instance().cancel(m_fitTicker);
    // The id is cleared even when no ticker ran.
    m_fitTicker = 0;
}

void AppStoreWindowManager::windowWillClose()
{
    AnalyticsService::instance().trackAppStoreInteraction(QStringLiteral("close"), std::nullopt,
                                                        {{QStringLiteral("source"), QStringLiteral("close_button")}});
}

bool AppStoreWindowManager::eventFilter(QObject *watched, QEvent *event)
{
    // A Close on the managed window is reported, then the base filter handles it.
    if (event->type() == QEvent::Close && watched == window())
        windowWillClose();
    return BaseWindowManager::eventFilter(watched, event);
}

void AppStoreWindowManager::cleanup()
{
    stopFitAnimation();
    // Bumped so a tick already queued returns.
    ++m_fitGeneration;
    if (QWidget *w = window()) {
        // The content, with its view model and context, goes first; the close is reported
        // like any other.
        if (m_content) {
            m_content->hide();
            m_content->deleteLater();
        }
        m_content = nullptr;
        w->close();
    }
    BaseWindowManager::cleanup();
}

QWidget *AppStoreWindowManager::placeholder() const
{
    // Any content that is not the host counts as the placeholder.
    return m_content && !qobject_cast<AppStoreHost *>(m_content.data()) ? m_content.data() : nullptr;
}

AppStoreView *AppStoreWindowManager::storeView() const
{
    auto *content = qobject_cast<AppStoreHost *>(m_content.data());
    return content ? content->view() : nullptr;
}

AppStoreViewModel *AppStoreWindowManager::viewModel() const
{
    auto *content = qobject_cast<AppStoreHost *>(m_content.data());
    return content ? content->viewModel() : nullptr;
}
