#pragma once
#include "windows/CanvasCoordinator.h"

#include <QGraphicsProxyWidget>
#include <QPainter>
#include <QImage>
#include <QRegion>
#include <QPointer>
#include <QSizeF>
#include <memory>

class ModelContext;

// Hosts a component's content widget (a category column, the welcome screen) on the canvas
// scene. The widget is laid out once at its size in canvas units; the view's transform scales
// it, so zooming never re-lays it out. What changes with the scale is only how the content is
// drawn:
// - drawn at a scale ("re-render", `updateScale`): the content is painted through the scaled
//   painter once (sharp text and vectors) into the container's own kept copy, and a pan only
//   copies pixels of that copy to the screen;
// - kept while a zoom gesture runs (`applyFrameAndScale` within 0.6 of the drawn scale): the kept
//   copy, scaled by the painter; the contents-scale tier of the ratio between shown and drawn
//   scale is recorded as it moves.
// Drawing at the scale already drawn, with no gesture transform pending, costs nothing. There is
// no item cache: the kept copy is the only image (the scene draws an item cache of a fixed size
// unscaled, so one sized by the tier showed the column at a fraction of its size).
//
// The kept copy is the one image a container holds, at the pixels of the screen; only the parts
// shown are drawn into it, each once, and a content change (the hosted widgets asking to be
// repainted) makes them all be drawn again when next shown. Its buffer is reused across scales
// while it is large enough. A zoom step shows that copy instead of drawing the widgets again, so
// neither the start of a gesture nor a tier change draws the content afresh; only parts the copy
// lacks are drawn into it.
class CanvasProxyContainer : public QGraphicsProxyWidget {
    Q_OBJECT
public:
    enum { Type = UserType + 701 };

    CanvasProxyContainer(QWidget *content, std::shared_ptr<ModelContext> modelContext, CanvasCoordinator *coordinator, qreal width,
                             qreal height, QGraphicsItem *parent = nullptr);

    int type() const override { return Type; }

    QWidget *content() const { return widget(); }
    QSizeF baseSize() const { return m_baseSize; }
    qreal currentScale() const { return m_currentScale; }
    qreal uiDrawScale() const { return m_uiDrawScale; }
    qreal displayScale() const { return m_displayScale; }
    qreal lastContentScale() const { return m_lastContentScale; }
    // How often the content was drawn afresh (a re-render); a kept rendering does not count.
    int renderCount() const { return m_renderCount; }
    std::shared_ptr<ModelContext> modelContext() const { return m_modelContext; }
    CanvasCoordinator *coordinator() const { return m_coordinator; }

    // The screen's device pixel ratio (2 without a screen); tests set their own.
    qreal backingScaleFactor() const { return m_backingScaleFactor; }
    void setBackingScaleFactor(qreal factor) { m_backingScaleFactor = factor; }
    // The contents-scale tier for a shown/drawn ratio x: b × 0.5, 1, 1.5 or 2.
    static qreal contentsScaleTarget(qreal x, qreal backingScaleFactor);

    // Places the container at a frame in canvas units.
    void setCanvasFrame(const QRectF &frame);
    // Draws the content afresh at the scale (nothing when already drawn at it).
    void updateScale(qreal scale);
    // A zoom step: within 0.6 of the drawn scale the last rendering is kept and only scaled;
    // farther away the content is drawn afresh.
    void applyFrameAndScale(const QRectF &canvasFrame, qreal scale);
    // Shows the last rendering at another scale without drawing it afresh.
    void showAtScale(qreal scale);
    // Records the tier of x when it differs from the last by more than 0.2;
    // answers whether it moved.
    bool updateContentsScale(qreal x);

    // Whether the copy kept from drawing at rest covers the whole container.
    bool hasCompleteKeptRendering() const;
    // Draws one strip of what the kept copy lacks (a few milliseconds of drawing); answers
    // whether there was any. After a final pass the canvas completes the copies on screen strip by
    // strip on later turns, so that the next gesture scales complete copies.
    bool drawKeptStrip();
    // Lets the kept copy go (a container far outside the view); it is made again when drawn.
    void releaseKeptRendering();

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void paintAtRest(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget);
    // Draws the widgets into the parts of the kept copy given (its pixels) and marks them drawn.
    void drawIntoKept(const QRegion &missing, const QStyleOptionGraphicsItem *option, QWidget *widget, QPainter::RenderHints hints);
    QRect keptRect() const;
    QRect shownPixels() const;
    // During a gesture: has the parts now on screen that the kept copy lacks drawn.
    void revealShown();
    // Starts a new copy at this density and pixel origin, reusing the buffer when it is large enough.
    void resetKept(qreal density, const QPointF &origin);

    QSizeF m_baseSize;
    qreal m_currentScale = 1;
    qreal m_uiDrawScale = 1;
    qreal m_displayScale = 1;
    qreal m_lastContentScale = 0;
    qreal m_backingScaleFactor;
    bool m_drawn = false;
    int m_renderCount = 0;
    // The copy of what was drawn at rest: item point p is at pixel p × m_keptDensity + m_keptOrigin.
    // The buffer may be larger than the container needs (kept from a larger scale).
    QImage m_kept;
    QRegion m_keptValid;
    qreal m_keptDensity = 0;
    QPointF m_keptOrigin;
    QSizeF m_keptSize;
    QPainter::RenderHints m_keptHints = QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform;
    std::shared_ptr<ModelContext> m_modelContext;
    QPointer<CanvasCoordinator> m_coordinator;
};
