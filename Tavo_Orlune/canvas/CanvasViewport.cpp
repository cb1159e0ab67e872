/*
 * Does the viewport's arithmetic: clamping and stepping the zoom, its label, the start offset near
 * the welcome component, mapping canvas frames to view rectangles, and offsets that keep a point
 * fixed during zoom or bring a frame into view. Each method works only on its arguments and the
 * scale and offset; primaryScreenSize alone reads the screen.
 */
#include "canvas/CanvasViewport.h"
#include "canvas/CanvasConstants.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>

qreal CanvasViewport::clampScale(qreal scale)
{
    return std::max(std::min(scale, maximumScale), minimumScale);
}

qreal CanvasViewport::zoomStep(qreal scale, bool zoomIn)
{
    return clampScale(scale * (zoomIn ? zoomInFactor : zoomOutFactor));
}

QString CanvasViewport::zoomLabel(qreal scale)
{
    // Truncated, not rounded: 0.999 shows "99%".
    return QString::number(static_cast<long long>(std::trunc(scale * 100))) + QLatin1Char('%');
}

QPointF CanvasViewport::defaultOffset(std::optional<QSizeF> screenSize)
{
    const QSizeF screen = screenSize.value_or(QSizeF(1920, 1080));
    const QPointF half(screen.width() / 2, screen.height() / 2);
    const QSizeF welcome = CanvasConstants::defaultWelcomeViewSize;
    const QPointF focus(CanvasConstants::welcomeViewX + welcome.width() * 0.5,
                        CanvasConstants::welcomeViewY + welcome.height() * 0.5 + 100);
    // Makes toView(focus) equal the screen's half point: at 1920 × 1080, focus lands at (960,
    // 540).
    return half - defaultScale * focus;
}

std::optional<QSizeF> CanvasViewport::primaryScreenSize()
{
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        return QSizeF(screen->geometry().size());
    return std::nullopt;
}

QRectF CanvasViewport::viewRect(const QRectF &frame) const
{
    return QRectF(m_offset.x() + frame.x() * m_scale, m_offset.y() + frame.y() * m_scale, frame.width() * m_scale,
                  frame.height() * m_scale);
}

QPointF CanvasViewport::anchoredOffset(const QPointF &offset, const QPointF &anchor, qreal oldScale, qreal newScale)
{
    // The canvas point under anchor is (anchor − offset) / oldScale; drawn at newScale it must
    // fall on anchor again. Anchor (100, 0), offset 0, scale 1 → 2 gives offset (−100, 0).
    return anchor - newScale * ((anchor - offset) / oldScale);
}

QPointF CanvasViewport::scrolledOffset(const QSizeF &viewSize, qreal x, qreal y, qreal dx, qreal dy) const
{
    const QPointF centre(viewSize.width() / 2, viewSize.height() / 2);
    // Point (x, y) lands at centre + (dx, dy) × scale, so a positive dx draws it right of the
    // centre.
    return centre - QPointF(x, y) * m_scale + QPointF(dx, dy) * m_scale;
}

QPointF CanvasViewport::offsetShowing(const QRectF &canvasFrame, const QRectF &room) const
{
    // Along one axis: the shift that brings [low, high] inside [roomLow, roomHigh], its low end
    // first.
    auto shift = [](qreal low, qreal high, qreal roomLow, qreal roomHigh) -> qreal {
        // A frame starting before room, or wider than it, aligns its low end: [50, 400] in [100,
        // 300] shifts by +50.
        if (low < roomLow || high - low > roomHigh - roomLow)
            return roomLow - low;
        if (high > roomHigh)
            return roomHigh - high;
        return 0;
    };
    const QRectF shown = viewRect(canvasFrame);
    return m_offset + QPointF(shift(shown.left(), shown.right(), room.left(), room.right()),
                              shift(shown.top(), shown.bottom(), room.top(), room.bottom()));
}
