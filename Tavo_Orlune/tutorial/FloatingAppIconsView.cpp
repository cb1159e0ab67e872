/*
 * Paints app logos at fractional places inside a logo area, each as a rotated rounded square over
 * a soft shadow, in list order. setPositions repaints only the region the old and new places
 * cover, because positions change every frame. Shadows are built once per rounded size and device
 * pixel ratio, then cached. paintEvent translates and rotates to each logo, draws its cached
 * shadow unclipped, then clips to the rounded square and draws the logo over it.
 */
#include "tutorial/FloatingAppIconsView.h"

#include "Platform/Assets.h"
#include "theme/ImageBlur.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

FloatingAppIconsView::FloatingAppIconsView(const QStringList &icons, const QList<FloatingIconPosition> &positions, QWidget *parent)
    : QWidget(parent), m_icons(icons), m_positions(positions)
{
    setObjectName(QStringLiteral("floatingAppIcons"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void FloatingAppIconsView::setPositions(const QList<FloatingIconPosition> &positions)
{
    // An unchanged list triggers no repaint at all.
    if (positions == m_positions)
        return;
    // The logos move every frame: only where they were and where they go is drawn again.
    const QRegion dirty = drawnRegion(m_positions) + drawnRegion(positions);
    m_positions = positions;
    update(dirty);
}

QRectF FloatingAppIconsView::area() const
{
    return m_area.isEmpty() ? QRectF(rect()) : m_area;
}

void FloatingAppIconsView::setArea(const QRectF &area)
{
    if (area == m_area)
        return;
    m_area = area;
    update();
}

QRegion FloatingAppIconsView::drawnRegion(const QList<FloatingIconPosition> &positions) const
{
    QRegion region;
    // Only indices present in both lists count, so extra logos or extra places are ignored, as in
    // paintEvent.
    for (int i = 0; i < m_icons.size() && i < positions.size(); ++i) {
        // A logo turned by any angle, with its shadow, stays within its size of its centre.
        const qreal s = positions[i].size;
        // A square of side 2s about the centre: s = 40 at centre (100, 80) covers (60, 40) to
        // (140, 120).
        region += QRectF(centerInView(positions[i]) - QPointF(s, s), QSizeF(2 * s, 2 * s)).toAlignedRect();
    }
    return region;
}

QImage FloatingAppIconsView::shadowFor(qreal size, qreal dpr)
{
    // The key rounds to hundredths: 45.126 gives 4513, so sizes closer than about 0.005 share one
    // image.
    const int key = int(std::lround(size * 100));
    QImage image = m_shadows.value(key);
    // An entry made at another device pixel ratio is rebuilt and overwritten by the insert below.
    if (!image.isNull() && qFuzzyCompare(image.devicePixelRatio(), dpr))
        return image;
    // Twice the blur, rounded up: size 50 gives blur 4, margin 8, a 66 pt square image.
    const qreal margin = std::ceil(shadowBlur(size) * 2);
    const QSizeF bounds(size + 2 * margin, size + 2 * margin);
    QImage source((bounds * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    source.setDevicePixelRatio(dpr);
    source.fill(Qt::transparent);
    QPainter p(&source);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(margin, margin, size, size), cornerRadius(size), cornerRadius(size));
    p.fillPath(path, QColor(0, 0, 0, qRound(0.12 * 255)));
    p.end();
    image = ImageBlur::blurred(source, shadowBlur(size) / 2);
    m_shadows.insert(key, image);
    return image;
}

void FloatingAppIconsView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const qreal dpr = devicePixelRatioF();
    for (int i = 0; i < m_icons.size() && i < m_positions.size(); ++i) {
        const FloatingIconPosition &pos = m_positions[i];
        const qreal s = pos.size;
        // A logo with no size draws nothing, shadow included.
        if (s <= 0)
            continue;
        p.save();
        p.translate(centerInView(pos));
        p.rotate(pos.rotation);
        const QRectF frame(-s / 2, -s / 2, s, s);
        const QImage shadow = shadowFor(s, dpr);
        // Recovers the margin from the cached image: 66 pt wide for s = 50 gives 8, so the
        // shadow's square lines up with the frame before it drops by shadowDrop (2.5).
        const qreal margin = (shadow.width() / dpr - s) / 2;
        p.drawImage(frame.topLeft() + QPointF(-margin, -margin + shadowDrop(s)), shadow);
        QPainterPath mask;
        mask.addRoundedRect(frame, cornerRadius(s), cornerRadius(s));
        // The clip is set only after the shadow so the shadow spreads past the rounded square.
        p.setClipPath(mask);
        // Filling the square: the picture keeps its aspect ratio and overflows rather than
        // leaving bars.
        const QPixmap logo = Assets::pixmap(m_icons[i], QSize(qCeil(s), qCeil(s)), dpr);
        if (!logo.isNull()) {
            QSizeF picture = logo.deviceIndependentSize();
            // A 100×50 picture covering a 50×50 frame becomes 100×50; centred, its overflowing
            // sides fall outside the clip.
            picture.scale(frame.size(), Qt::KeepAspectRatioByExpanding);
            p.drawPixmap(QRectF(QPointF(-picture.width() / 2, -picture.height() / 2), picture), logo, QRectF(logo.rect()));
        }
        // Undoes the transform and clip so the next logo starts from the view's own coordinates.
        p.restore();
    }
}
