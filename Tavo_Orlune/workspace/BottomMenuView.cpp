/*
 * Keeps the dock row's buttons in step with a list of apps and turns taps into delayed selection
 * writes. setApps reuses the button of each app still listed and builds new ones. Dropped buttons
 * are deleted at once when the row is still being built or is hidden; otherwise they move to
 * m_leaving while a scale-fade plays. Then the kept buttons are put back in list order and the row
 * resizes. Every entering, leaving and resizing animation emits buttonsMoved. m_populated is false
 * only inside the constructor, so the starting apps appear without a transition.
 */
#include "workspace/BottomMenuView.h"

#include "Platform/NotificationCenter.h"
#include "Platform/Scheduler.h"
#include "model/AppIconData.h"
#include "workspace/AppIconButton.h"
#include "workspace/HomeButton.h"
#include "theme/ScaleFadeTransition.h"
#include "workspace/Notifications.h"

#include <QHBoxLayout>
#include <QVariantAnimation>

BottomMenuView::BottomMenuView(const QList<AppIconData *> &apps, AppIconData *selectedApp, bool isHomeSelected, QWidget *parent)
    : QWidget(parent)
    , m_layout(new QHBoxLayout(this))
    , m_home(new HomeButton([this] { selectHome(); }, isHomeSelected, this))
    , m_selectedApp(selectedApp)
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(24);
    // Centred between two stretches, so the buttons keep their places while the width moves.
    m_layout->addStretch();
    m_layout->addWidget(m_home, 0, Qt::AlignVCenter);
    m_layout->addStretch();
    setApps(apps);
    // This is set only after the first setApps, so the starting apps neither animate nor resize
    // along the spring.
    m_populated = true;
}

QSize BottomMenuView::naturalSize() const
{
    const QSize tile = m_home->sizeHint();
    const int n = int(m_buttons.size());
    // Example: a tile 60 wide with 3 apps and spacing 24 gives 60 × 4 + 24 × 3 = 312. The home
    // button is the extra tile.
    return {tile.width() * (n + 1) + int(m_layout->spacing()) * n, tile.height()};
}

QList<QWidget *> BottomMenuView::shadowedButtons() const
{
    QList<QWidget *> out{m_home};
    for (AppIconButton *b : m_buttons)
        out.append(b);
    // A leaving button that has already been deleted is skipped.
    for (const QPointer<AppIconButton> &b : m_leaving)
        if (b)
            out.append(b);
    return out;
}

void BottomMenuView::resizeToFit(bool animated)
{
    const QSize target = naturalSize();
    // A run in flight stops, so the new run starts from the current size.
    if (m_resize)
        m_resize->stop();
    if (!animated || size() == target) {
        setFixedSize(target);
        return;
    }
    // The animation is created on first need and then reused.
    if (!m_resize) {
        m_resize = new QVariantAnimation(this);
        connect(m_resize, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            setFixedSize(v.toSize());
            Q_EMIT buttonsMoved();
        });
    }
    m_resize->setStartValue(size());
    m_resize->setEndValue(target);
    rowSpring().apply(m_resize);
    m_resize->start();
}

const Spring &BottomMenuView::rowSpring()
{
    static const Spring spring{0.4, 0.7};
    return spring;
}

QList<AppIconData *> BottomMenuView::apps() const
{
    QList<AppIconData *> out;
    for (AppIconButton *b : m_buttons)
        out.append(b->app());
    return out;
}

void BottomMenuView::setApps(const QList<AppIconData *> &apps)
{
    // The same apps in the same order change nothing.
    if (apps == this->apps())
        return;
    QList<AppIconButton *> kept;
    for (AppIconData *app : apps) {
        AppIconButton *button = nullptr;
        // Apps are matched by pointer, and a button already kept is not taken twice, so an app
        // listed twice gets two buttons.
        for (AppIconButton *b : std::as_const(m_buttons))
            if (b->app() == app && !kept.contains(b))
                button = b;
        if (!button) {
            // A new button starts selected when its app's id matches the selected app's id.
            const bool selected = m_selectedApp && app && m_selectedApp->id() == app->id();
            // The action holds the app weakly, so a tap after the app is gone does nothing.
            QPointer<AppIconData> target(app);
            button = new AppIconButton(app, selected, [this, target] {
                if (target)
                    selectApp(target);
            }, this);
        }
        kept.append(button);
    }
    for (AppIconButton *b : std::as_const(m_buttons)) {
        if (kept.contains(b))
            continue;
        // While the row is being built, or when it is hidden, a dropped button is deleted at once
        // with no transition.
        if (!m_populated || !isVisible()) {
            delete b;
            continue;
        }
        // Leaves the row shrinking and fading; it takes no clicks on the way.
        // Out of the layout at once (the others close up), drawn where it was until it goes.
        QPointer<AppIconButton> leaving(b);
        m_layout->removeWidget(b);
        m_leaving.append(leaving);
        QVariantAnimation *out = ScaleFadeTransition::remove(b, enteringScale, rowSpring(), [this, leaving] {
            // When the exit ends, the button leaves m_leaving and is deleted later, and one last
            // buttonsMoved clears its shadow.
            m_leaving.removeAll(leaving);
            if (leaving)
                leaving->deleteLater();
            Q_EMIT buttonsMoved();
        });
        // Each frame of the exit redraws the shadows.
        connect(out, &QVariantAnimation::valueChanged, this, &BottomMenuView::buttonsMoved);
    }
    const QList<AppIconButton *> before = m_buttons;
    m_buttons = kept;
    for (AppIconButton *b : std::as_const(m_buttons)) {
        // Each button is taken out and put back before the trailing stretch, so the row's order
        // follows the apps list.
        m_layout->removeWidget(b);
        m_layout->insertWidget(m_layout->count() - 1, b, 0, Qt::AlignVCenter);
        b->show();
        // Only buttons new to the row animate in; kept buttons just take their new places.
        if (m_populated && !before.contains(b))
            connect(ScaleFadeTransition::insert(b, enteringScale, rowSpring()), &QVariantAnimation::valueChanged,
                    this, &BottomMenuView::buttonsMoved);
    }
    // The resize animates only after construction and while the row is visible.
    resizeToFit(m_populated && isVisible());
}

void BottomMenuView::setSelection(AppIconData *selectedApp, bool isHomeSelected)
{
    m_selectedApp = selectedApp;
    m_home->setSelected(isHomeSelected);
    for (AppIconButton *b : std::as_const(m_buttons))
        b->setSelected(selectedApp && b->app() && selectedApp->id() == b->app()->id());
}

void BottomMenuView::writeLater(AppIconData *app)
{
    QPointer<AppIconData> target(app);
    // Home is recorded separately, because a null target later could mean home or an app that is
    // gone.
    const bool home = app == nullptr;
    Scheduler::instance().singleShot(selectionDelayMs, this, [this, target, home] {
        // An app whose record is gone by then selects nothing rather than something else.
        if (home || target)
            Q_EMIT selectionWritten(target);
    });
}

void BottomMenuView::selectHome()
{
    writeLater(nullptr);
    // "resetToHome" is posted at once, a tenth of a second before the delayed write.
    NotificationCenter::defaultCenter().post(WorkspaceNotifications::resetToHome);
}

void BottomMenuView::selectApp(AppIconData *app)
{
    writeLater(app);
}
