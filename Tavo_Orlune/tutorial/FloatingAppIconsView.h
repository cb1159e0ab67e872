#pragma once
#include "tutorial/FloatingIconPosition.h"

#include <QHash>
#include <QImage>
#include <QStringList>
#include <QWidget>

// The cloud of app logos on the tutorial's app-store card: logo i is drawn at positions[i]
// (a logo without a position is not drawn), later ones over earlier ones, each a rounded
// square with a soft shadow, turned by its rotation. No background, and it takes no clicks.
//
// The places are fractions of the logo area; the view may be larger than that area (the card
// lays it over its whole self), so a logo that reaches past the area is drawn whole.
class FloatingAppIconsView : public QWidget {
    Q_OBJECT
public:
    FloatingAppIconsView(const QStringList &icons, const QList<FloatingIconPosition> &positions, QWidget *parent = nullptr);

    const QStringList &icons() const { return m_icons; }
    const QList<FloatingIconPosition> &positions() const { return m_positions; }
    void setPositions(const QList<FloatingIconPosition> &positions);
    // The logo area in the view's coordinates; the whole view until one is set.
    QRectF area() const;
    void setArea(const QRectF &area);

    // Where logo i's centre lies in an area of that size, and its drawing measures.
    static QPointF center(const FloatingIconPosition &p, const QSizeF &area) { return {area.width() * p.x, area.height() * p.y + p.floatingOffset}; }
    // Where a logo's centre lies in the view.
    QPointF centerInView(const FloatingIconPosition &p) const { return area().topLeft() + center(p, area().size()); }
    static qreal cornerRadius(qreal size) { return 0.4 * size; }
    static qreal shadowBlur(qreal size) { return 0.08 * size; }
    static qreal shadowDrop(qreal size) { return 0.05 * size; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage shadowFor(qreal size, qreal dpr);
    // What the logos at these places cover, shadows included.
    QRegion drawnRegion(const QList<FloatingIconPosition> &positions) const;

    QStringList m_icons;
    QList<FloatingIconPosition> m_positions;
    QRectF m_area; // empty: the whole view
    QHash<int, QImage> m_shadows; // by size in hundredths of a point
};
