/*
 * Lays out buttons in a fixed-height row and paints a gradient background behind them, clipped to
 * rounded corners, with a soft drop shadow on the whole widget.
 */
#include "windows/PanelHeaderGroup.h"
#include "theme/BlurredGradientBackground.h"
#include "theme/Sizes.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

PanelHeaderGroup::PanelHeaderGroup(qreal height, QWidget *parent)
    : QWidget(parent)
    , m_background(new BlurredGradientBackground(std::nullopt, 68, 0.3, this))
{
    // Hidden so it never draws as a child; paintEvent borrows it only to paint, inside the rounded
    // clip.
    m_background->hide();
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(8);
    setFixedHeight(int(height));
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(0, 0, 0, int(0.07 * 255)));
    shadow->setBlurRadius(14);
    shadow->setOffset(0, 8);
    setGraphicsEffect(shadow);
}

void PanelHeaderGroup::addButton(QWidget *button)
{
    // Relies on the constructor having set a QHBoxLayout as this widget's layout.
    static_cast<QHBoxLayout *>(layout())->addWidget(button);
}

void PanelHeaderGroup::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), Sizes::cornerRadiusMedium, Sizes::cornerRadiusMedium);
    p.setClipPath(clip);
    m_background->paintBackground(p, QRectF(rect()));
}
