#include "canvas/ScalableSwiftUIContainer.h"

#include <QGuiApplication>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QScreen>
#include <QWidget>
#include <cmath>

namespace {
qreal screenBackingFactor()
{
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        return screen->devicePixelRatio();
    return 2;
}
}

ScalableSwiftUIContainer::ScalableSwiftUIContainer(QWidget *content, std::shared_ptr<QObject> modelContext, QObject *mainViewModel,
                                                   qreal width, qreal height, QGraphicsItem *parent)
    : QGraphicsProxyWidget(parent)
    , m_baseSize(width, height)
    , m_backingScaleFactor(screenBackingFactor())
    , m_modelContext(std::move(modelContext))
    , m_mainViewModel(mainViewModel)
{
    setAcceptHoverEvents(true);
    setWidget(content);
    setCanvasFrame(QRectF(0, 0, width, height));
}

qreal ScalableSwiftUIContainer::contentsScaleTarget(qreal x, qreal b)
{
    if (x <= 0.5)
        return b * 0.5;
    if (x <= 1)
        return b;
    if (x <= 2)
        return b * 1.5;
    return b * 2;
}

void ScalableSwiftUIContainer::setCanvasFrame(const QRectF &frame)
{
    setPos(frame.topLeft());
    if (size() != frame.size())
        resize(frame.size());
}

void ScalableSwiftUIContainer::updateScale(qreal scale)
{
    // A pan asks every container to draw at the current scale: when that is what it shows
    // already, nothing may be invalidated, or every pan step would repaint every column.
    if (m_drawn && m_uiDrawScale == scale && m_currentScale == scale && m_displayScale == 1)
        return;
    m_drawn = true;
    m_currentScale = scale;
    m_uiDrawScale = scale;
    m_displayScale = 1;
    ++m_renderCount;
    applyCacheMode();
    update();
    updateContentsScale(scale);
}

void ScalableSwiftUIContainer::applyFrameAndScale(const QRectF &canvasFrame, qreal scale)
{
    if (std::abs(m_uiDrawScale - scale) > 0.6) {
        setCanvasFrame(canvasFrame);
        updateScale(scale);
        return;
    }
    setPos(canvasFrame.topLeft()); // keeps its size: nothing is laid out during a gesture
    showAtScale(scale);
}

void ScalableSwiftUIContainer::showAtScale(qreal scale)
{
    m_currentScale = scale;
    m_displayScale = scale / m_uiDrawScale;
    applyCacheMode();
    updateContentsScale(m_displayScale);
}

bool ScalableSwiftUIContainer::updateContentsScale(qreal x)
{
    const qreal target = contentsScaleTarget(x, m_backingScaleFactor);
    if (std::abs(target - m_lastContentScale) <= 0.2)
        return false;
    m_lastContentScale = target;
    applyCacheMode();
    return true;
}

void ScalableSwiftUIContainer::applyCacheMode()
{
    if (m_displayScale == 1) {
        if (cacheMode() != DeviceCoordinateCache)
            setCacheMode(DeviceCoordinateCache);
        m_itemCacheSize = QSize();
        return;
    }
    // The kept rendering: as many pixels per canvas unit as the drawn scale times the tier.
    const qreal density = m_uiDrawScale * std::max<qreal>(m_lastContentScale, 0.5);
    const QSize cacheSize(std::max(1, int(std::ceil(size().width() * density))), std::max(1, int(std::ceil(size().height() * density))));
    if (cacheMode() == ItemCoordinateCache && m_itemCacheSize == cacheSize)
        return;
    m_itemCacheSize = cacheSize;
    setCacheMode(ItemCoordinateCache, cacheSize);
}

QRect ScalableSwiftUIContainer::keptRect() const
{
    return QRectF(m_keptOrigin, m_keptSize * m_keptDensity).toAlignedRect() & m_kept.rect();
}

bool ScalableSwiftUIContainer::hasCompleteKeptRendering() const
{
    if (m_kept.isNull() || m_keptSize != size())
        return false;
    return QRegion(keptRect()).subtracted(m_keptValid).isEmpty();
}

void ScalableSwiftUIContainer::releaseKeptRendering()
{
    m_kept = QPixmap();
    m_keptValid = QRegion();
    m_keptDensity = 0;
}

void ScalableSwiftUIContainer::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget)
{
    if (m_displayScale != 1 && hasCompleteKeptRendering()) {
        // A zoom step: the kept copy, scaled; the widgets are not drawn.
        painter->save();
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF source(keptRect());
        const QRectF target((source.topLeft() - m_keptOrigin) / m_keptDensity, source.size() / m_keptDensity);
        painter->drawPixmap(target, m_kept, source);
        painter->restore();
        return;
    }
    if (m_displayScale == 1)
        paintAtRest(painter, option, widget);
    else
        QGraphicsProxyWidget::paint(painter, option, widget);
}

void ScalableSwiftUIContainer::paintAtRest(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget)
{
    const QTransform t = painter->worldTransform();
    const qreal density = t.m11();
    // Kept only for plain scaled painting onto pixels of one device pixel per point; anything
    // else is drawn as it comes.
    const bool plain = painter->device() && painter->device()->devicePixelRatioF() == 1;
    if (!plain || t.type() > QTransform::TxScale || density <= 0 || !qFuzzyCompare(density, t.m22())) {
        QGraphicsProxyWidget::paint(painter, option, widget);
        return;
    }
    if (m_kept.isNull() || !qFuzzyCompare(density, m_keptDensity) || m_keptSize != size()) {
        // Drawn at another scale or size: a new copy, aligned to the pixels of this painter.
        m_keptDensity = density;
        m_keptSize = size();
        m_keptOrigin = QPointF(t.dx() - std::floor(t.dx()), t.dy() - std::floor(t.dy()));
        // Not cleared as a whole: each part is cleared as it is drawn, and only drawn parts
        // (m_keptValid) are ever shown.
        m_kept = QPixmap((m_keptSize * density).toSize() + QSize(2, 2));
        m_keptValid = QRegion();
    }
    const QTransform toKept(m_keptDensity, 0, 0, m_keptDensity, m_keptOrigin.x(), m_keptOrigin.y());
    // Whole pixels of the copy, so that a later part drawn beside this one leaves no seam.
    const QRect pixels = toKept.mapRect(option->exposedRect & QRectF(QPointF(0, 0), size())).toAlignedRect() & m_kept.rect();
    if (pixels.isEmpty())
        return;
    QStyleOptionGraphicsItem exposed(*option);
    exposed.exposedRect = toKept.inverted().mapRect(QRectF(pixels));
    {
        QPainter copy(&m_kept);
        copy.setRenderHints(painter->renderHints());
        copy.setCompositionMode(QPainter::CompositionMode_Source);
        copy.fillRect(pixels, Qt::transparent);
        copy.setCompositionMode(QPainter::CompositionMode_SourceOver);
        copy.setClipRect(pixels);
        copy.setTransform(toKept);
        QGraphicsProxyWidget::paint(&copy, &exposed, widget);
    }
    m_keptValid += pixels;
    // The same pixels into the painter, whole pixel for whole pixel.
    painter->save();
    painter->setWorldTransform(QTransform::fromTranslate(std::round(t.dx() - m_keptOrigin.x()), std::round(t.dy() - m_keptOrigin.y())));
    painter->drawPixmap(pixels.topLeft(), m_kept, pixels);
    painter->restore();
}
