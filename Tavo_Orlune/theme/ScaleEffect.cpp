#include "theme/ScaleEffect.h"
#include "theme/BackdropBlur.h"

#include <QPaintEngine>
#include <QPainter>
#include <QWidget>

namespace {
// What of the widget shows: all of it, or what its mask leaves. render() draws a region with
// its top-left corner at the offset it is given, so a masked widget is drawn from there.
QRegion shownRegion(const QWidget *widget)
{
    return widget->mask().isEmpty() ? QRegion(widget->rect()) : QRegion(widget->rect()) & widget->mask();
}
} // namespace

ScaleEffect::ScaleEffect(QObject *parent)
    : QGraphicsEffect(parent)
{
}

ScaleEffect *ScaleEffect::of(QWidget *widget)
{
    if (auto *existing = qobject_cast<ScaleEffect *>(widget->graphicsEffect()))
        return existing;
    auto *effect = new ScaleEffect(widget);
    widget->setGraphicsEffect(effect);
    return effect;
}

void ScaleEffect::setScale(const QString &channel, qreal scale)
{
    if (qFuzzyCompare(m_scales.value(channel, 1.0), scale))
        return;
    m_scales.insert(channel, scale);
    updateBoundingRect();
    update();
}

void ScaleEffect::setOpacity(const QString &channel, qreal opacity)
{
    if (qFuzzyCompare(m_opacities.value(channel, 1.0), opacity))
        return;
    m_opacities.insert(channel, opacity);
    update();
}

void ScaleEffect::setOffset(const QString &channel, QPointF offset)
{
    if (m_offsets.value(channel) == offset)
        return;
    m_offsets.insert(channel, offset);
    updateBoundingRect();
    update();
}

QPointF ScaleEffect::offset() const
{
    QPointF sum;
    for (const QPointF &v : m_offsets)
        sum += v;
    return sum;
}

qreal ScaleEffect::scale() const
{
    qreal s = 1.0;
    for (qreal v : m_scales)
        s *= v;
    return s;
}

qreal ScaleEffect::opacity() const
{
    qreal o = 1.0;
    for (qreal v : m_opacities)
        o *= v;
    return std::clamp(o, 0.0, 1.0);
}

QRectF ScaleEffect::boundingRectFor(const QRectF &sourceRect) const
{
    const qreal s = scale();
    const QRectF moved = sourceRect.translated(offset());
    if (s <= 1.0)
        return moved | sourceRect;
    const QPointF c = moved.center();
    const QSizeF size = moved.size() * s;
    return QRectF(c - QPointF(size.width() / 2, size.height() / 2), size) | sourceRect;
}

void ScaleEffect::draw(QPainter *painter)
{
    if (BackdropBlur::isCapturing()) {
        drawSource(painter);
        return;
    }
    clipToDrawnBounds(painter);
    const qreal s = scale();
    const qreal o = opacity();
    const QPointF moved = offset();
    if (qFuzzyCompare(s, 1.0) && qFuzzyCompare(o, 1.0) && moved.isNull()) {
        m_layerValid = false; // the widget changes from now on without the layer
        // Through the shared painter, for the reason given in renderWidget().
        if (QWidget *widget = targetWidget()) {
            const QRegion shown = shownRegion(widget);
            widget->render(painter, shown.boundingRect().topLeft(), shown, QWidget::DrawChildren);
        } else
            drawSource(painter);
        return;
    }
    if (o <= 0.0) {
        m_layerValid = false;
        return;
    }
    const QPixmap pixmap = renderWidget(painter);
    if (pixmap.isNull())
        return;
    const QRectF source = sourceBoundingRect(Qt::LogicalCoordinates);
    const QPointF c = source.center();
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setOpacity(painter->opacity() * o);
    painter->translate(moved);
    painter->translate(c);
    painter->scale(s, s);
    painter->translate(-c);
    painter->drawPixmap(source.topLeft(), pixmap);
    painter->restore();
}

void ScaleEffect::clipToDrawnBounds(QPainter *painter) const
{
    // A widget inside a widget drawn through a scaled painter (a canvas container's content,
    // drawn at the canvas scale) gets from Qt a system clip of its unscaled place, which misses
    // where the scaled painter puts it: the effect would draw nothing there. The clip is moved
    // to where the painter draws the effect; the painter's own clip still bounds it to the
    // part being drawn. An unscaled painter is left alone: its clip is in place.
    QPaintEngine *engine = painter->paintEngine();
    if (!engine || engine->systemClip().isEmpty() || painter->worldTransform().type() <= QTransform::TxTranslate)
        return;
    engine->setSystemClip(painter->worldTransform().map(QRegion(boundingRect().toAlignedRect())));
}

QPixmap ScaleEffect::renderWidget(QPainter *painter)
{
    // Rendered through a painter rather than sourcePixmap() or drawSource(): those paint the
    // widget without a shared painter, and a child with an effect of its own then opens a
    // second painter on the same device ("one painter at a time") and draws nothing. With
    // render(QPainter *) every effect inside shares the one painter.
    QWidget *widget = targetWidget();
    if (!widget) {
        QPoint offset;
        return sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    }
    const QSize size = widget->size();
    if (size.isEmpty())
        return {};
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
    const QSize pixels = size * dpr;
    if (m_layer.size() != pixels || !qFuzzyCompare(m_layer.devicePixelRatio(), dpr)) {
        m_layer = QPixmap(pixels);
        m_layer.setDevicePixelRatio(dpr);
        m_layerValid = false;
    }
    const QRegion shown = shownRegion(widget);
    const QRegion part = m_layerValid ? shownPart(painter) & QRegion(widget->rect()) : QRegion();
    if (part.isEmpty()) {
        m_layer.fill(Qt::transparent);
        QPainter p(&m_layer);
        widget->render(&p, shown.boundingRect().topLeft(), shown, QWidget::DrawChildren);
    } else {
        // What changed in the widget is repainted where it shows; the rest of the layer holds.
        QPainter p(&m_layer);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect &r : part)
            p.fillRect(r, Qt::transparent);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        const QRegion drawn = part & shown;
        if (!drawn.isEmpty())
            widget->render(&p, drawn.boundingRect().topLeft(), drawn, QWidget::DrawChildren);
    }
    m_layerValid = true;
    return m_layer;
}

QRegion ScaleEffect::shownPart(QPainter *painter) const
{
    QPaintEngine *engine = painter->paintEngine();
    if (!engine || engine->systemClip().isEmpty())
        return {};
    // Where the drawing puts a point q of the widget: offset + c + s (q - c), then the painter's
    // own transform to the device, in whose pixels the clip is.
    const QPointF c = sourceBoundingRect(Qt::LogicalCoordinates).center();
    const qreal s = scale();
    QTransform drawn;
    drawn.translate(offset().x() + c.x(), offset().y() + c.y());
    drawn.scale(s, s);
    drawn.translate(-c.x(), -c.y());
    bool invertible = false;
    const QTransform back = (drawn * painter->deviceTransform()).inverted(&invertible);
    if (!invertible)
        return {};
    QRegion part;
    // Two pixels around each piece: smooth scaling reads the neighbours of what it shows.
    for (const QRect &r : engine->systemClip())
        part += back.mapRect(QRectF(r)).toAlignedRect().adjusted(-2, -2, 2, 2);
    return part;
}

QWidget *ScaleEffect::targetWidget() const
{
    auto *widget = qobject_cast<QWidget *>(parent());
    return widget && widget->graphicsEffect() == this ? widget : nullptr;
}

void ScaleEffect::fade(QWidget *widget, const QString &channel, qreal opacity)
{
    if (!qobject_cast<ScaleEffect *>(widget->graphicsEffect()) && (widget->isHidden() || qFuzzyCompare(opacity, 1.0)))
        return;
    of(widget)->setOpacity(channel, opacity);
    releaseIfIdle(widget);
}

void ScaleEffect::releaseIfIdle(QWidget *widget)
{
    auto *effect = qobject_cast<ScaleEffect *>(widget->graphicsEffect());
    if (effect && qFuzzyCompare(effect->scale(), 1.0) && qFuzzyCompare(effect->opacity(), 1.0) && effect->offset().isNull())
        widget->setGraphicsEffect(nullptr); // deletes it
}
