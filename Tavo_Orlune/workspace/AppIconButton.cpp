/*
 * Draws one dock app as a fixed-size tile button and runs the caller's action on a click. The
 * picture is the placeholder until checkImageExists finds the app's icon name in the assets. The
 * check runs on every non-spontaneous show and whenever the icon name changes, and it applies a
 * changed result through a one-millisecond single shot that repaints. The selection state and its
 * fading bar live in the owned DockSelectionBar, painted over the tile.
 */
#include "workspace/AppIconButton.h"

#include "Platform/Assets.h"
#include "Platform/Scheduler.h"
#include "model/AppIconData.h"
#include "theme/Color.h"
#include "theme/HoverScaleEffectModifier.h"
#include "workspace/DockSelectionBar.h"
#include "workspace/DockTile.h"

#include <QPainter>
#include <QShowEvent>

namespace {
const QString kPlaceholder = QStringLiteral("app_logo_placeholder_1");
}

AppIconButton::AppIconButton(AppIconData *app, bool isSelected, std::function<void()> action, QWidget *parent)
    : QAbstractButton(parent)
    , m_app(app)
    , m_action(std::move(action))
    , m_selectionBar(new DockSelectionBar(isSelected, this))
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    // The button is fixed at the tile's button size, so a layout never stretches it.
    setFixedSize(sizeHint());
    if (app)
        setToolTip(app->name());
    connect(this, &QAbstractButton::clicked, this, [this] {
        // An empty action makes a click do nothing.
        if (m_action)
            m_action();
    });
    if (app)
        connect(app, &AppIconData::iconNameChanged, this, [this] {
            // The repaint happens at once with the current state; the result of the check may
            // repaint again later.
            update();
            checkImageExists();
        });
    HoverScaleEffectModifier::apply(this, 1.1);
}

bool AppIconButton::isSelected() const
{
    return m_selectionBar->isSelected();
}

void AppIconButton::setSelected(bool selected)
{
    m_selectionBar->setSelected(selected);
}

qreal AppIconButton::indicatorTargetOpacity() const
{
    return m_selectionBar->targetOpacity();
}

QString AppIconButton::pictureName() const
{
    const QString name = m_app ? m_app->iconName() : QString();
    // An empty icon name gives the placeholder even when m_imageExists is set.
    return m_imageExists && !name.isEmpty() ? name : kPlaceholder;
}

void AppIconButton::checkImageExists()
{
    const QString name = m_app ? m_app->iconName() : QString();
    const bool found = !name.isEmpty() && Assets::has(name);
    // An unchanged result schedules nothing.
    if (found == m_imageExists)
        return;
    Scheduler::instance().singleShot(1, this, [this, found] {
        // A second single shot queued with the same result finds it already applied and skips the
        // repaint.
        if (found == m_imageExists)
            return;
        m_imageExists = found;
        update();
    });
}

QSize AppIconButton::sizeHint() const
{
    return DockTile::buttonSize();
}

void AppIconButton::showEvent(QShowEvent *event)
{
    QAbstractButton::showEvent(event);
    // Spontaneous shows, which come from the window system, skip the check.
    if (!event->spontaneous())
        checkImageExists();
}

void AppIconButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    DockTile::paintTile(p, pictureName(), Color::hex(u"#FFFFFF", 0.8), 0, devicePixelRatioF());
    m_selectionBar->paint(p);
}
