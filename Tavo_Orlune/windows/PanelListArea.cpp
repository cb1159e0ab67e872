/*
 * Paints a blurred rounded backdrop, cached per size and centred on contentRect, then fills
 * cardBodies with the panel colour made opaque. The public fields are read afresh on each paint.
 */
#include "windows/PanelListArea.h"
#include "theme/Color.h"
#include "theme/ImageBlur.h"
#include "theme/Materials.h"
#include "theme/Sizes.h"

#include <QPainter>
#include <cmath>

namespace {
constexpr double kBackdropInset = 100;
}

PanelListArea::PanelListArea(QWidget *parent)
    : QWidget(parent)
{
}

void PanelListArea::paintEvent(QPaintEvent *)
{
    paintBackdrop();
    if (cardBodies.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor surface = Color::panelFill();
    // Opaque whatever alpha panelFill has, so the bodies fully cover what lies beneath.
    surface.setAlpha(255);
    p.fillPath(cardBodies, surface);
}

void PanelListArea::paintBackdrop()
{
    // Half a pixel or less draws nothing and keeps the cached image.
    if (backdropHeight <= 0.5)
        return;
    const QSizeF size(Sizes::panelWidth - kBackdropInset, backdropHeight);
    if (m_backdrop.isNull() || m_backdropSize != size) {
        // Rendered once per size: a rounded veil blurred by 25.
        const qreal margin = 60;
        const qreal dpr = devicePixelRatioF();
        // Device pixels, rounded up: a 300 by 200 backdrop at ratio 2 gives an 840 by 640 image.
        QImage image(QSize(int(std::ceil((size.width() + 2 * margin) * dpr)), int(std::ceil((size.height() + 2 * margin) * dpr))),
                     QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::transparent);
        QPainter ip(&image);
        ip.setRenderHint(QPainter::Antialiasing);
        ip.setPen(Qt::NoPen);
        ip.setBrush(Materials::ultraThin());
        ip.drawRoundedRect(QRectF(QPointF(margin, margin), size), Sizes::cornerRadiusLarge, Sizes::cornerRadiusLarge);
        ip.end();
        m_backdrop = ImageBlur::blurred(image, 25);
        m_backdropSize = size;
    }
    QPainter p(this);
    const QPointF centre = contentRect.center();
    // Logical size, margins included, so the veil itself lands centred.
    const QSizeF full = QSizeF(m_backdrop.size()) / m_backdrop.devicePixelRatio();
    p.drawImage(QPointF(centre.x() - full.width() / 2, centre.y() - full.height() / 2), m_backdrop);
}
