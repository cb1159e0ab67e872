#pragma once
#include <QGraphicsEffect>
#include <QHash>
#include <QPointer>

// Draws a widget scaled about its centre, faded and moved, the way the design's scale, opacity
// and offset modifiers do. Several modifiers can act on one widget (hover and press), each
// through a channel of its own; the factors multiply and the offsets add up. One effect per widget: use of() to share it.
// Unlike Qt's own effects it also draws inside content drawn through a scaled painter (a canvas
// container's content, drawn whole or in strips into its kept copy). Even so, labelled circle
// buttons on the running canvas once came out as slivers in the kept copies, for a reason not
// pinned down: widgets inside canvas content draw their own scale and fade (CircleButton).
class ScaleEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    explicit ScaleEffect(QObject *parent = nullptr);
    // The widget's scale effect, installed on first use.
    static ScaleEffect *of(QWidget *widget);
    // Removes the widget's scale effect once every channel is at rest, so the widget paints
    // straight to the screen again (and its parts repaint on their own).
    static void releaseIfIdle(QWidget *widget);
    // Sets a channel's opacity on a widget that shows (or already has the effect), and lets
    // the effect go once it is at rest: a hidden widget gets no effect, since it draws nothing.
    static void fade(QWidget *widget, const QString &channel, qreal opacity);

    void setScale(const QString &channel, qreal scale);
    void setOpacity(const QString &channel, qreal opacity);
    // Moves the drawing (not the widget: it keeps its place in the layout).
    void setOffset(const QString &channel, QPointF offset);
    qreal scale() const;
    qreal opacity() const;
    QPointF offset() const;

    QRectF boundingRectFor(const QRectF &sourceRect) const override;

protected:
    void draw(QPainter *painter) override;

private:
    // Puts the painter's system clip where the painter draws this effect.
    void clipToDrawnBounds(QPainter *painter) const;
    // The widget drawn into m_layer (or, without a target widget, the source's own pixmap).
    QPixmap renderWidget(QPainter *painter);
    // The part of the widget that the painter is about to show, in the widget's coordinates
    // (empty when that cannot be told: then all of it).
    QRegion shownPart(QPainter *painter) const;
    // The widget this effect is installed on (effects are made by of(), parented to it).
    QWidget *targetWidget() const;

    QHash<QString, qreal> m_scales;
    QHash<QString, qreal> m_opacities;
    QHash<QString, QPointF> m_offsets;
    // Kept between frames: a fade or scale redraws every frame, and a fresh buffer each time
    // costs an allocation and its page faults per widget per frame.
    QPixmap m_layer;
    // Whether m_layer holds the widget as it was last shown through this effect: then only the
    // part being painted is drawn again (a video playing on a hovered card redraws its frame,
    // not the whole card).
    bool m_layerValid = false;
};
