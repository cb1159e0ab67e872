/*
 * Holds one dock button's selection state and fades its indicator's opacity between 0 and 1 over
 * 200 ms, repainting the button on each step; the button draws the indicator by calling paint.
 */
#include "workspace/DockSelectionBar.h"

#include "theme/Animations.h"
#include "workspace/DockTile.h"

#include <QVariantAnimation>
#include <QWidget>

DockSelectionBar::DockSelectionBar(bool selected, QWidget *button)
    : QObject(button)
    , m_button(button)
    , m_selected(selected)
    , m_opacity(selected ? 1.0 : 0.0)
    , m_animation(new QVariantAnimation(this))
{
    m_animation->setDuration(200);
    m_animation->setEasingCurve(Animations::easeInOut());
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_opacity = v.toReal();
        m_button->update();
    });
}

void DockSelectionBar::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    m_animation->stop();
    // The fade starts from the current opacity, so a reversal mid-fade carries on from where it
    // is.
    m_animation->setStartValue(m_opacity);
    m_animation->setEndValue(targetOpacity());
    m_animation->start();
}

void DockSelectionBar::paint(QPainter &painter) const
{
    DockTile::paintIndicator(painter, m_opacity);
}
