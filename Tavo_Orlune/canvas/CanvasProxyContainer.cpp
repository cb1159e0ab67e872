#include "canvas/CanvasProxyContainer.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {
// Buffers of kept copies let go, for the next copy to take (GUI thread only): a fresh buffer costs
// a page fault per page on its first drawing, which on a column is most of a frame.
class KeptBufferPool {
public:
    QImage take(const QSize &needed)
    {
        auto best = m_images.end();
        for (auto it = m_images.begin(); it != m_images.end(); ++it) {
            if (it->width() >= needed.width() && it->height() >= needed.height()
                && (best == m_images.end() || it->sizeInBytes() < best->sizeInBytes()))
                best = it;
        }
        if (best == m_images.end())
            return QImage(needed, QImage::Format_ARGB32_Premultiplied);
        QImage image = std::move(*best);
        m_images.erase(best);
        m_bytes -= image.sizeInBytes();
        return image;
    }
    void give(QImage &&image)
    {
        if (image.isNull() || image.sizeInBytes() > capBytes)
            return;
        // The oldest go first.
        while (!m_images.empty() && m_bytes + image.sizeInBytes() > capBytes) {
            m_bytes -= m_images.front().sizeInBytes();
            m_images.erase(m_images.begin());
        }
        m_bytes += image.sizeInBytes();
        m_images.push_back(std::move(image));
    }

private:
    static constexpr qsizetype capBytes = qsizetype(32) << 20;
    std::vector<QImage> m_images;
    qsizetype m_bytes = 0;
};

KeptBufferPool &keptBuffers()
{
    static KeptBufferPool pool;
    return pool;
}

qreal screenBackingFactor()
{
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        return screen->devicePixelRatio();
    return 2;
}
}

CanvasProxyContainer::CanvasProxyContainer(QWidget *content, std::shared_ptr<ModelContext> modelContext, CanvasCoordinator *coordinator,
                                                   qreal width, qreal height, QGraphicsItem *parent)
    : QGraphicsProxyWidget(parent)
    , m_baseSize(width, height)
    , m_backingScaleFactor(screenBackingFactor())
    , m_modelContext(std::move(modelContext))
    , m_coordinator(coordinator)
{
    setAcceptHoverEvents(true);
    setWidget(content);
    setCanvasFrame(QRectF(0, 0, width, height));
}

qreal CanvasProxyContainer::contentsScaleTarget(qreal x, qreal b)
{
    if (x <= 0.5)
        return b * 0.5;
    if (x <= 1)
        return b;
    if (x <= 2)
        return b * 1.5;
    return b * 2;
}

void CanvasProxyContainer::setCanvasFrame(const QRectF &frame)
{
    setPos(frame.topLeft());
    if (size() != frame.size())
        resize(frame.size());
}

void CanvasProxyContainer::updateScale(qreal scale)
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
    update();
    updateContentsScale(scale);
}

void CanvasProxyContainer::applyFrameAndScale(const QRectF &canvasFrame, qreal scale)
{
    if (std::abs(m_uiDrawScale - scale) > 0.6) {
        setCanvasFrame(canvasFrame);
        updateScale(scale);
        return;
    }
    setPos(canvasFrame.topLeft()); // keeps its size: nothing is laid out during a gesture
    showAtScale(scale);
}

void CanvasProxyContainer::showAtScale(qreal scale)
{
    m_currentScale = scale;
    m_displayScale = scale / m_uiDrawScale;
    updateContentsScale(m_displayScale);
    revealShown();
}

bool CanvasProxyContainer::updateContentsScale(qreal x)
{
    const qreal target = contentsScaleTarget(x, m_backingScaleFactor);
    if (std::abs(target - m_lastContentScale) <= 0.2)
        return false;
    m_lastContentScale = target;
    return true;
}

QRect CanvasProxyContainer::keptRect() const
{
    return QRectF(m_keptOrigin, m_keptSize * m_keptDensity).toAlignedRect() & m_kept.rect();
}

bool CanvasProxyContainer::hasCompleteKeptRendering() const
{
    if (m_kept.isNull() || m_keptSize != size())
        return false;
    return QRegion(keptRect()).subtracted(m_keptValid).isEmpty();
}

bool CanvasProxyContainer::drawKeptStrip()
{
    if (m_kept.isNull() || m_keptSize != size())
        return false;
    const QRegion lacking = QRegion(keptRect()).subtracted(m_keptValid);
    if (lacking.isEmpty())
        return false;
    // A few milliseconds of drawing at a time, so that input between strips is not held up.
    constexpr int stripPixels = 192 * 1024;
    QRect strip = *lacking.begin();
    strip.setHeight(std::max(1, std::min(strip.height(), stripPixels / std::max(1, strip.width()))));
    QStyleOptionGraphicsItem option;
    drawIntoKept(QRegion(strip), &option, nullptr, m_keptHints);
    if (m_displayScale != 1) {
        // A gesture shows the copy: the new part is shown too.
        const QTransform fromKept = QTransform(m_keptDensity, 0, 0, m_keptDensity, m_keptOrigin.x(), m_keptOrigin.y()).inverted();
        update(fromKept.mapRect(QRectF(strip)));
    }
    return true;
}

void CanvasProxyContainer::releaseKeptRendering()
{
    keptBuffers().give(std::move(m_kept));
    m_kept = QImage();
    m_keptValid = QRegion();
    m_keptDensity = 0;
}

void CanvasProxyContainer::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget)
{
    if (m_displayScale == 1) {
        paintAtRest(painter, option, widget);
        return;
    }
    // A zoom step: the kept copy, scaled. Only the parts on screen that the copy lacks (not shown
    // at rest, or the copy let go) are drawn into it, once, at the drawn scale; parts that come
    // on screen later in the gesture are asked for by showAtScale.
    if (m_kept.isNull() || m_keptSize != size()) {
        const qreal dpr = widget ? widget->devicePixelRatioF() : 1;
        resetKept(m_uiDrawScale * dpr, QPointF());
    }
    const QTransform toKept(m_keptDensity, 0, 0, m_keptDensity, m_keptOrigin.x(), m_keptOrigin.y());
    const QRect exposed = toKept.mapRect(option->exposedRect & QRectF(QPointF(0, 0), size())).toAlignedRect() & keptRect();
    drawIntoKept(QRegion(exposed & shownPixels()).subtracted(m_keptValid), option, widget, painter->renderHints());
    // Undrawn parts of the buffer hold anything: only drawn ones are shown. Scaled with the
    // view's own hints: unfiltered while a zoom runs.
    for (const QRect &source : m_keptValid & exposed) {
        const QRectF target((QPointF(source.topLeft()) - m_keptOrigin) / m_keptDensity, QSizeF(source.size()) / m_keptDensity);
        painter->drawImage(target, m_kept, source);
    }
}

QRect CanvasProxyContainer::shownPixels() const
{
    // The part of the container on the views' screens, in pixels of the kept copy.
    QRectF shown;
    if (const QGraphicsScene *s = scene()) {
        for (const QGraphicsView *view : s->views())
            shown |= mapRectFromScene(view->mapToScene(view->viewport()->rect()).boundingRect());
    }
    const QTransform toKept(m_keptDensity, 0, 0, m_keptDensity, m_keptOrigin.x(), m_keptOrigin.y());
    return toKept.mapRect(shown & QRectF(QPointF(0, 0), size())).toAlignedRect() & keptRect();
}

void CanvasProxyContainer::revealShown()
{
    if (m_displayScale == 1 || m_kept.isNull() || m_keptSize != size())
        return;
    const QRegion lacking = QRegion(shownPixels()).subtracted(m_keptValid);
    if (lacking.isEmpty())
        return;
    // Only this part is repainted, which draws it into the copy.
    const QTransform fromKept = QTransform(m_keptDensity, 0, 0, m_keptDensity, m_keptOrigin.x(), m_keptOrigin.y()).inverted();
    update(fromKept.mapRect(QRectF(lacking.boundingRect())));
}

void CanvasProxyContainer::resetKept(qreal density, const QPointF &origin)
{
    m_keptDensity = density;
    m_keptSize = size();
    m_keptOrigin = origin;
    m_keptValid = QRegion();
    // The buffer of a larger scale serves a smaller one: a zoom then allocates nothing. It is not
    // cleared as a whole: each part is cleared as it is drawn, and only drawn parts (m_keptValid)
    // are ever shown.
    const QSize needed = (m_keptSize * density).toSize() + QSize(2, 2);
    if (m_kept.isNull() || m_kept.width() < needed.width() || m_kept.height() < needed.height()) {
        keptBuffers().give(std::move(m_kept));
        m_kept = keptBuffers().take(needed);
    }
}

void CanvasProxyContainer::paintAtRest(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget)
{
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 0;
    // Item points to device pixels.
    const QTransform t = painter->worldTransform() * QTransform::fromScale(dpr, dpr);
    const qreal density = t.m11();
    // Kept only for plain scaled painting; anything else is drawn as it comes.
    if (dpr <= 0 || t.type() > QTransform::TxScale || density <= 0 || !qFuzzyCompare(density, t.m22())) {
        QGraphicsProxyWidget::paint(painter, option, widget);
        return;
    }
    // Drawn at another scale or size: a new copy, aligned to the device pixels of this painter.
    if (m_kept.isNull() || !qFuzzyCompare(density, m_keptDensity) || m_keptSize != size())
        resetKept(density, QPointF(t.dx() - std::floor(t.dx()), t.dy() - std::floor(t.dy())));
    const QTransform toKept(m_keptDensity, 0, 0, m_keptDensity, m_keptOrigin.x(), m_keptOrigin.y());
    // Whole pixels of the copy, so that a later part drawn beside this one leaves no seam.
    const QRect pixels = toKept.mapRect(option->exposedRect & QRectF(QPointF(0, 0), size())).toAlignedRect() & keptRect();
    if (pixels.isEmpty())
        return;
    m_keptHints = painter->renderHints();
    // Only what the copy lacks is drawn: a pan step draws the strip it brings in, if any.
    drawIntoKept(QRegion(pixels).subtracted(m_keptValid), option, widget, painter->renderHints());
    // The same pixels into the painter, whole device pixel for whole device pixel.
    painter->save();
    painter->setWorldTransform(QTransform(1 / dpr, 0, 0, 1 / dpr, std::round(t.dx() - m_keptOrigin.x()) / dpr,
                                          std::round(t.dy() - m_keptOrigin.y()) / dpr));
    painter->drawImage(pixels.topLeft(), m_kept, pixels);
    painter->restore();
}

void CanvasProxyContainer::drawIntoKept(const QRegion &missing, const QStyleOptionGraphicsItem *option, QWidget *widget,
                                            QPainter::RenderHints hints)
{
    if (missing.isEmpty())
        return;
    const QTransform toKept(m_keptDensity, 0, 0, m_keptDensity, m_keptOrigin.x(), m_keptOrigin.y());
    const QTransform fromKept = toKept.inverted();
    QPainter copy(&m_kept);
    copy.setRenderHints(hints);
    auto drawPart = [&](const QRect &part) {
        QStyleOptionGraphicsItem exposed(*option);
        exposed.exposedRect = fromKept.mapRect(QRectF(part));
        copy.save();
        copy.setCompositionMode(QPainter::CompositionMode_Source);
        copy.fillRect(part, Qt::transparent);
        copy.setCompositionMode(QPainter::CompositionMode_SourceOver);
        copy.setClipRect(part);
        copy.setTransform(toKept);
        QGraphicsProxyWidget::paint(&copy, &exposed, widget);
        copy.restore();
    };
    // A ragged region is drawn as its bounding rectangle: one pass over the widgets.
    if (missing.rectCount() > 4) {
        drawPart(missing.boundingRect());
        m_keptValid += missing.boundingRect();
        return;
    }
    for (const QRect &part : missing)
        drawPart(part);
    m_keptValid += missing;
}

bool CanvasProxyContainer::eventFilter(QObject *watched, QEvent *event)
{
    // The hosted widgets' repaints reach the proxy through an update request to the top of their
    // tree: from here on nothing kept of them is current, and each part is drawn again when next
    // shown (only the parts shown, so a change costs what it would cost without the copy).
    if (event->type() == QEvent::UpdateRequest && watched == widget())
        m_keptValid = QRegion();
    return QGraphicsProxyWidget::eventFilter(watched, event);
}
