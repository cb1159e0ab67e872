#include "theme/BackdropBlur.h"
#include "Platform/Scheduler.h"
#include "theme/ImageBlur.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace {
QList<BackdropBlur *> &instances()
{
    static QList<BackdropBlur *> list;
    return list;
}
int g_captures = 0;
// A capture renders widgets, which may post changes of their own: those are not news. The
// surface whose picture is being made, while one is.
bool g_capturing = false;
const QWidget *g_capturedSurface = nullptr;

const char *const kExcluded = "tavoBackdropExcluded";

bool isGeometryEvent(QEvent::Type type)
{
    return type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show || type == QEvent::Hide;
}
}

BackdropBlur::BackdropBlur(QWidget *surface, Extent extent, qreal radius)
    : QObject(surface), m_surface(surface), m_radius(radius), m_wholeSurface(extent == Extent::WholeSurface)
{
    instances().append(this);
    surface->installEventFilter(this);
    if (surface->isVisible())
        schedule(0);
}

BackdropBlur::~BackdropBlur()
{
    instances().removeAll(this);
    unwatchAll();
    // The layers around the surface may stay and paint again.
    dropComposed();
}

void BackdropBlur::dropComposed()
{
    m_composed = QPixmap();
    setPaintsOpaque(false);
}

void BackdropBlur::setOpaqueShape(qreal cornerRadius)
{
    m_opaqueCornerRadius = cornerRadius;
}

void BackdropBlur::setComposer(Composer composer)
{
    m_composer = std::move(composer);
}

void BackdropBlur::setPaintsOpaque(bool opaque)
{
    for (const QPointer<QWidget> &w : std::as_const(m_madeOpaque)) {
        if (!w)
            continue;
        w->setAttribute(Qt::WA_OpaquePaintEvent, false);
        w->removeEventFilter(this);
    }
    m_madeOpaque.clear();
    if (!opaque || !m_surface)
        return;
    // The layers the surface fills wholly: their own drawing is inside the picture. The surface
    // itself stays translucent, and so does a layer inside another's effect: Qt paints an opaque
    // widget that updates on its own straight into the window, past the effects around it (a
    // fade). A layer's own effect is no matter: Qt counts a widget with one as translucent.
    QList<QWidget *> layers;
    for (QWidget *w = m_surface; !w->isWindow();) {
        QWidget *parent = w->parentWidget();
        if (!parent || parent->isWindow() || w->geometry() != parent->rect())
            break;
        layers.append(parent);
        w = parent;
    }
    for (QWidget *w = m_surface; w; w = w->isWindow() ? nullptr : w->parentWidget())
        if (w->graphicsEffect())
            layers.erase(std::remove_if(layers.begin(), layers.end(), [w](QWidget *layer) { return layer != w && w->isAncestorOf(layer); }),
                         layers.end());
    for (QWidget *layer : std::as_const(layers)) {
        if (layer->testAttribute(Qt::WA_OpaquePaintEvent))
            continue;
        layer->setAttribute(Qt::WA_OpaquePaintEvent);
        // Its own drawing would go under the picture, to be covered at once.
        layer->installEventFilter(this);
        m_madeOpaque.append(layer);
    }
}

void BackdropBlur::excludeFromBackdrops(QWidget *widget)
{
    widget->setProperty(kExcluded, true);
}

bool BackdropBlur::isCapturing()
{
    return g_capturing;
}

int BackdropBlur::captureCount()
{
    return g_captures;
}

void BackdropBlur::contentChanged(const QWidget *inWindow)
{
    if (!inWindow || g_capturing)
        return;
    const QWidget *window = inWindow->window();
    for (BackdropBlur *blur : instances()) {
        if (blur->m_surface && blur->m_surface->window() == window && !blur->m_surface->isAncestorOf(inWindow))
            blur->invalidate();
    }
}

void BackdropBlur::invalidate()
{
    if (g_capturing)
        return;
    // A composed picture no longer shows what lies beneath: until the next one the surface
    // paints its material over the live window again, so that the change shows at once.
    dropComposed();
    // A first picture (or one after a pause) comes at once; a stream of changes is followed at
    // a steady pace.
    const qint64 now = Scheduler::instance().monotonicMs();
    const qint64 since = m_lastCaptureMs < 0 ? refreshMs : now - m_lastCaptureMs;
    schedule(since >= refreshMs ? 0 : int(refreshMs - since));
}

void BackdropBlur::schedule(int delayMs)
{
    if (m_scheduled)
        return;
    m_scheduled = true;
    QPointer<BackdropBlur> self(this);
    auto run = [self] {
        if (!self)
            return;
        self->m_scheduled = false;
        self->capture();
    };
    if (delayMs <= 0)
        MainQueue::post(this, run);
    else
        Scheduler::instance().singleShot(delayMs, this, run);
}

bool BackdropBlur::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Paint && !g_capturing && watched != m_surface
        && std::any_of(m_madeOpaque.cbegin(), m_madeOpaque.cend(), [watched](const QPointer<QWidget> &w) { return w.data() == watched; }))
        return true;
    if (isGeometryEvent(event->type())) {
        if (watched == m_surface && event->type() == QEvent::Hide) {
            // Hidden, the surface draws nothing: let the picture and the watches go.
            unwatchAll();
            dropComposed();
            m_picture = QPixmap();
            m_shaped = QPixmap();
        } else if (watched == m_surface) {
            // Moved or resized, the surface may no longer fill the layers around it, and its
            // picture no longer fits: translucent until the next one.
            if (event->type() != QEvent::Show)
                dropComposed();
            schedule(0);
        } else {
            invalidate();
        }
    }
    return QObject::eventFilter(watched, event);
}

void BackdropBlur::watch(QWidget *widget)
{
    for (const QPointer<QObject> &w : std::as_const(m_watched))
        if (w == widget)
            return;
    m_watched.append(widget);
    widget->installEventFilter(this);
    auto *view = qobject_cast<QGraphicsView *>(widget);
    if (!view)
        return;
    // A graphics view repaints what its scene changes, and what it scrolls to.
    if (QGraphicsScene *scene = view->scene())
        m_connections << connect(scene, &QGraphicsScene::changed, this, [this] { invalidate(); });
    m_connections << connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { invalidate(); });
    m_connections << connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { invalidate(); });
}

void BackdropBlur::unwatchAll()
{
    for (const QPointer<QObject> &w : std::as_const(m_watched))
        if (w)
            w->removeEventFilter(this);
    m_watched.clear();
    for (const QMetaObject::Connection &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
}

namespace {
// render() fills a widget's background whenever it is asked to, also for a layer that fills
// none on screen (the full-window layer that keeps clicks from the canvas): such a layer would
// hide everything beneath it behind a flat tint. Only what the screen fills is filled.
QWidget::RenderFlags backgroundAsOnScreen(const QWidget *widget)
{
    if (widget->testAttribute(Qt::WA_NoSystemBackground))
        return {};
    const bool fills = widget->isWindow() ? !widget->testAttribute(Qt::WA_TranslucentBackground)
                                          : widget->autoFillBackground() || widget->testAttribute(Qt::WA_StyledBackground);
    return fills ? QWidget::DrawWindowBackground : QWidget::RenderFlags();
}
}

void BackdropBlur::renderBeneath(QPainter &painter, QWidget *surface, const QRect &area, QSet<QWidget *> *seen)
{
    // The chain of widgets from the window down to the surface. An ancestor that paints a kept
    // backdrop over the whole of itself hides all that lies beneath it: the chain starts there.
    QList<QWidget *> chain;
    for (QWidget *w = surface; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        chain.prepend(w);
        if (w != surface && coversWholly(w))
            break;
    }
    const QRect inWindow(surface->mapTo(chain.first(), area.topLeft()), area.size());
    for (qsizetype level = 0; level + 1 < chain.size(); ++level) {
        QWidget *ancestor = chain[level];
        QWidget *next = chain[level + 1];
        const QPoint at = ancestor->mapTo(chain.first(), QPoint(0, 0)) - inWindow.topLeft();
        const QRect local = inWindow.translated(-ancestor->mapTo(chain.first(), QPoint(0, 0)));
        // The ancestor's own drawing, without its children.
        const QRect own = local.intersected(ancestor->rect());
        if (!own.isEmpty())
            ancestor->render(&painter, at + own.topLeft(), QRegion(own), backgroundAsOnScreen(ancestor));
        // Then its children stacked under the next link of the chain, with theirs.
        for (QObject *object : ancestor->children()) {
            auto *child = qobject_cast<QWidget *>(object);
            if (!child)
                continue;
            if (child == next)
                break;
            if (child->isWindow() || !child->isVisible() || !child->geometry().intersects(local)
                || child->property(kExcluded).toBool())
                continue;
            const QRect childArea = local.translated(-child->pos()).intersected(child->rect());
            child->render(&painter, at + child->pos() + childArea.topLeft(), QRegion(childArea),
                          backgroundAsOnScreen(child) | QWidget::DrawChildren);
            if (seen)
                seen->insert(child);
        }
    }
}

void BackdropBlur::capture()
{
    QWidget *surface = m_surface;
    if (!surface || !surface->isVisible() || surface->size().isEmpty())
        return;
    ++g_captures;
    m_lastCaptureMs = Scheduler::instance().monotonicMs();
    const qreal dpr = surface->devicePixelRatioF();
    const QSize size = surface->size();
    QImage full(size * dpr, QImage::Format_ARGB32_Premultiplied);
    full.setDevicePixelRatio(dpr);
    full.fill(Qt::transparent);
    QSet<QWidget *> seen;
    {
        // Pictures show the layers as the screen draws them unmarked.
        const QList<QPointer<QWidget>> lifted = liftMarks();
        g_capturing = true;
        g_capturedSurface = surface;
        QPainter painter(&full);
        renderBeneath(painter, surface, surface->rect(), &seen);
        g_capturing = false;
        g_capturedSurface = nullptr;
        restoreMarks(lifted);
    }
    for (QWidget *w : std::as_const(seen))
        watch(w);

    // Blurred on a copy a quarter of the size: a blur has no fine detail to keep.
    const QSize small((QSizeF(full.size()) / (downscale * dpr)).toSize().expandedTo(QSize(1, 1)));
    QImage reduced = full.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    reduced.setDevicePixelRatio(1.0);
    // Clamped at the edges: a material never lets what lies beneath it show through along its
    // border.
    const QImage blurred = ImageBlur::blurred(reduced, m_radius / downscale, ImageBlur::Edges::Clamp);
    // Kept at the surface's own size, so that a paint only copies.
    QImage picture = blurred.scaled(full.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    picture.setDevicePixelRatio(dpr);
    if (m_composer) {
        // What the window shows beneath the surface is the picture already taken, with the
        // marks lifted. The layers the surface fills are marked from now on: they draw nothing
        // on screen that the composed picture does not hold.
        setPaintsOpaque(true);
        QImage composed = m_composer(full, picture);
        composed.setDevicePixelRatio(dpr);
        m_composed = QPixmap::fromImage(std::move(composed));
    }
    m_picture = QPixmap::fromImage(std::move(picture));
    m_shaped = QPixmap();
    surface->update();
    // Surfaces inside this one see its picture beneath them.
    for (BackdropBlur *inner : instances()) {
        if (inner != this && inner->m_surface && surface->isAncestorOf(inner->m_surface))
            inner->invalidate();
    }
}

QRegion BackdropBlur::hiddenBy(const QWidget *surface, const QWidget *in)
{
    if (!surface || g_capturing || !surface->isVisible())
        return {};
    const auto blur = std::find_if(instances().cbegin(), instances().cend(), [surface](const BackdropBlur *b) {
        return b->m_surface == surface && b->isReady() && b->m_opaqueCornerRadius >= 0;
    });
    if (blur == instances().cend())
        return {};
    // The rounded rectangle's inside, as a cross of two rectangles clear of its corners; after a
    // change of size only as far as the picture of the old size reaches, until the next one.
    const int r = int(std::ceil((*blur)->m_opaqueCornerRadius));
    QRegion inside(surface->rect().adjusted(r, 0, -r, 0));
    inside += surface->rect().adjusted(0, r, 0, -r);
    inside &= QRect(QPoint(), (*blur)->m_picture.deviceIndependentSize().toSize());
    if (in && in != surface)
        inside.translate(surface->mapTo(surface->window(), QPoint()) - in->mapTo(in->window(), QPoint()));
    return inside;
}

bool BackdropBlur::coversWholly(const QWidget *widget)
{
    // A composed picture is all the surface paints for its material, opaque: while it is ready
    // the surface hides what lies beneath it from the surfaces inside it.
    return std::any_of(instances().cbegin(), instances().cend(), [widget](const BackdropBlur *blur) {
        return blur->m_surface == widget && blur->isReady() && (blur->m_wholeSurface || !blur->m_composed.isNull());
    });
}

bool BackdropBlur::paintComposed(QPainter &painter, const QRectF &area) const
{
    // A picture of what lies beneath the surface itself never shows its composed picture (it is
    // made from that picture); those of the surfaces inside it see it as the screen does.
    if (m_composed.isNull() || (g_capturing && g_capturedSurface == m_surface))
        return false;
    const qreal dpr = m_composed.devicePixelRatio();
    painter.drawPixmap(area, m_composed, QRectF(area.topLeft() * dpr, area.size() * dpr));
    return true;
}

QList<QPointer<QWidget>> BackdropBlur::liftMarks()
{
    QList<QPointer<QWidget>> lifted;
    for (const BackdropBlur *blur : instances())
        for (const QPointer<QWidget> &w : blur->m_madeOpaque)
            if (w) {
                w->setAttribute(Qt::WA_OpaquePaintEvent, false);
                lifted.append(w);
            }
    return lifted;
}

void BackdropBlur::restoreMarks(const QList<QPointer<QWidget>> &lifted)
{
    for (const QPointer<QWidget> &w : lifted)
        if (w)
            w->setAttribute(Qt::WA_OpaquePaintEvent, true);
}

void BackdropBlur::paint(QPainter &painter, const QRectF &area) const
{
    if (m_picture.isNull())
        return;
    const qreal dpr = m_picture.devicePixelRatio();
    painter.drawPixmap(area, m_picture, QRectF(area.topLeft() * dpr, area.size() * dpr));
}

void BackdropBlur::paint(QPainter &painter, const QPainterPath &shape) const
{
    if (m_picture.isNull())
        return;
    // Cut to the shape once per picture and shape: a card repaints often (a video in it, its
    // hover), and an antialiased clip on every paint costs more than the copy.
    if (m_shaped.isNull() || m_shapedFor != shape) {
        const qreal dpr = m_picture.devicePixelRatio();
        const QRect bounds = shape.boundingRect().toAlignedRect().intersected(QRect(QPoint(), m_picture.deviceIndependentSize().toSize()));
        QPixmap shaped(bounds.size() * dpr);
        shaped.setDevicePixelRatio(dpr);
        shaped.fill(Qt::transparent);
        QPainter p(&shaped);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(-bounds.topLeft());
        p.setClipPath(shape);
        p.drawPixmap(QRectF(bounds), m_picture, QRectF(QPointF(bounds.topLeft()) * dpr, QSizeF(bounds.size()) * dpr));
        p.end();
        m_shaped = shaped;
        m_shapedAt = bounds.topLeft();
        m_shapedFor = shape;
    }
    painter.drawPixmap(m_shapedAt, m_shaped);
}
