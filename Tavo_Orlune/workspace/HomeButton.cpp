/*
 * A dock button that draws the home tile and its selection bar and runs its action on a click. The
 * selected state and the bar's fade are kept in a DockSelectionBar child, and the three selection
 * methods forward to it.
 */
#include "workspace/HomeButton.h"

#include "theme/Color.h"
#include "theme/HoverScaleEffectModifier.h"
#include "workspace/DockSelectionBar.h"
#include "workspace/DockTile.h"

#include <QPainter>

HomeButton::HomeButton(std::function<void()> action, bool isSelected, QWidget *parent)
    : QAbstractButton(parent)
    , m_action(std::move(action))
    , m_selectionBar(new DockSelectionBar(isSelected, this))
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    // The size is fixed to the tile plus the indicator's gap and bar.
    setFixedSize(sizeHint());
    // The button's own click is the one way in: a second handler for the same click would
    // run the action twice.
    connect(this, &QAbstractButton::clicked, this, [this] {
        // An empty action is skipped, because calling an empty std::function throws.
        if (m_action)
            m_action();
    });
    HoverScaleEffectModifier::apply(this, 1.1);
}

bool HomeButton::isSelected() const
{
    return m_selectionBar->isSelected();
}

void HomeButton::setSelected(bool selected)
{
    m_selectionBar->setSelected(selected);
}

qreal HomeButton::indicatorTargetOpacity() const
{
    return m_selectionBar->targetOpacity();
}

QSize HomeButton::sizeHint() const
{
    return DockTile::buttonSize();
}

void HomeButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    DockTile::paintTile(p, QStringLiteral("btn_canvas_home"), Color::hex(u"#E3E2DB"), 20, devicePixelRatioF());
    // The bar is painted after the tile, at its current fade opacity.
    m_selectionBar->paint(p);
}
