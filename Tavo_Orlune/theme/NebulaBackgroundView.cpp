/*
 * Builds four tinted, blurred discs from the platform colours and paints them as one
 * low-resolution frame, scaled up over the widget. showEvent records the first appearance, which
 * scale() uses to shrink the nebula from 2 to 1 along an out-quad curve. It also starts a frame
 * timer whose ticks mark the frame stale and repaint only what the covering surface leaves
 * visible. paintEvent recomposes the frame when it is stale or its size or scale changed;
 * composeFrame builds the masks once, then tints and places each one. A process-wide set, guarded
 * by a mutex, records which notification names have been posted.
 */
#include "theme/NebulaBackgroundView.h"
#include "theme/ImageBlur.h"
#include "theme/BackdropBlur.h"
#include "theme/Materials.h"
#include "Platform/NotificationCenter.h"
#include "Platform/Scheduler.h"

#include <QEasingCurve>
#include <QMutex>
#include <QPaintEvent>
#include <QPainter>
#include <QSet>
#include <cmath>

namespace {
constexpr int kDownscale = 4;       // frames are composed at a quarter of the resolution
constexpr qint64 kEntranceMs = 1000; // shrink from 2x and post the notification after this

// The mutex guards every read and write of g_posted, which all nebulas in the process share.
QMutex g_postedMutex;
QSet<QString> g_posted;

// The platform's named colours.
const QColor kPurple(175, 82, 222);
const QColor kBlue(0, 122, 255);
const QColor kCyan(50, 173, 230);
const QColor kPink(255, 45, 85);
}

NebulaView::NebulaView(const QString &notificationName, const qreal sizes[4], double colorOpacity, QWidget *parent)
    : QWidget(parent)
    , m_notificationName(notificationName)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The rest points sit at the corners of a 400 × 200 box around the centre: purple top left,
    // blue top right, cyan bottom right, pink bottom left.
    const QColor colors[4] = {kPurple, kBlue, kCyan, kPink};
    const qreal xs[4] = {-200, 200, 200, -200};
    const qreal ys[4] = {-100, -100, 100, 100};
    const qreal blurs[4] = {120, 100, 130, 110};
    for (int i = 0; i < 4; ++i) {
        QColor c = colors[i];
        // colorOpacity replaces each colour's own alpha: 0.3 for the root background, 0.1 for the
        // canvas one.
        c.setAlphaF(float(colorOpacity));
        m_blobs.push_back(Blob{QUuid::createUuid(), c, sizes[i], xs[i], ys[i], blurs[i]});
    }
}

bool NebulaView::hasPosted(const QString &notificationName)
{
    QMutexLocker lock(&g_postedMutex);
    return g_posted.contains(notificationName);
}

qreal NebulaView::scale() const
{
    // Before the first show the nebula stays at double size.
    if (m_scaleStartMs < 0)
        return 2.0;
    const qint64 elapsed = Scheduler::instance().monotonicMs() - m_scaleStartMs;
    if (elapsed >= kEntranceMs)
        return 1.0;
    // Example: 500 ms in, OutQuad gives 1 - (1 - 0.5)^2 = 0.75, so the scale is 1.25.
    const double progress = QEasingCurve(QEasingCurve::OutQuad).valueForProgress(double(elapsed) / kEntranceMs);
    return 2.0 - progress;
}

QPointF NebulaView::blobCenter(int i, const QSizeF &size, double t) const
{
    const Blob &b = m_blobs[size_t(i)];
    // Each blob circles its rest point at radius 40 and 0.05 radians a second; adding i puts the
    // blobs one radian apart in phase, so they do not move in step.
    const double theta = 0.05 * t + i;
    return QPointF(size.width() / 2 + b.x + 40 * std::cos(theta), size.height() / 2 + b.y + 40 * std::sin(theta));
}

double NebulaView::hueRotation(int i, double t)
{
    // Example: blob 2 at t = 40 s turns 60 + 400 = 460, wrapped to 100 degrees.
    return std::fmod(30.0 * i + 10.0 * t, 360.0);
}

void NebulaView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    Scheduler &s = Scheduler::instance();
    // Only the first show sets the start, so a nebula shown again after its entrance stays at
    // scale 1.
    if (m_scaleStartMs < 0)
        m_scaleStartMs = s.monotonicMs();
    startFrames();
    // Every appearance schedules the check; only the first one posts.
    s.singleShot(kEntranceMs, this, [this] {
        // The entrance is over: the slow drift from now on.
        if (isVisible())
            startFrames();
        // Frosted surfaces over the nebula saw it still growing: they look again. (Its slow
        // drift of hue afterwards is left to them as it was.)
        BackdropBlur::contentChanged(this);
        // The flag stops a nebula shown several times from posting twice. The name enters the set
        // before the post, so a listener reacting to it already sees it as posted.
        if (m_notificationSent)
            return;
        m_notificationSent = true;
        {
            QMutexLocker lock(&g_postedMutex);
            g_posted.insert(m_notificationName);
        }
        NotificationCenter::defaultCenter().post(m_notificationName);
    });
}

void NebulaView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    stopFrames();
}

qint64 NebulaView::frameIntervalMs() const
{
    return m_frameTimer ? m_frameIntervalMs : 0;
}

void NebulaView::startFrames()
{
    Scheduler &s = Scheduler::instance();
    // m_scaleStartMs is -1 before any show, so an unshown nebula is never entering.
    const bool entering = m_scaleStartMs >= 0 && s.monotonicMs() - m_scaleStartMs < kEntranceMs;
    const qint64 interval = entering ? entranceFrameMs : restFrameMs;
    // A running timer at the right rate is kept; otherwise it is replaced, which is how the
    // single-shot in showEvent slows the frames from 16 to 100 ms.
    if (m_frameTimer && s.isActive(m_frameTimer) && interval == m_frameIntervalMs)
        return;
    stopFrames();
    m_frameIntervalMs = interval;
    m_frameTimer = s.repeating(interval, this, [this] {
        // The tick only marks the frame stale; paintEvent composes it, so paints in between reuse
        // the same frame.
        m_frameStale = true;
        update(frameRegion());
    });
}

void NebulaView::stopFrames()
{
    if (m_frameTimer)
        Scheduler::instance().cancel(m_frameTimer);
    // Cleared in every case, so frameIntervalMs() reports 0 while hidden.
    m_frameTimer = 0;
}

void NebulaView::setCoveredBy(QWidget *surface)
{
    m_coveredBy = surface;
}

QRegion NebulaView::frameRegion() const
{
    return QRegion(rect()) - coveredRegion();
}

QRegion NebulaView::coveredRegion() const
{
    // Only a sibling counts as covering; a deleted surface turns null through the QPointer and
    // covers nothing.
    if (!m_coveredBy || m_coveredBy->parentWidget() != parentWidget())
        return {};
    return BackdropBlur::hiddenBy(m_coveredBy, this);
}

void NebulaView::ensureMasks()
{
    // Masks depend only on each blob's size and blur, fixed at construction, so they are built
    // once per view.
    if (!m_masks.empty())
        return;
    for (const Blob &b : m_blobs) {
        // A white disc (the colour is applied per frame), blurred, with room for the blur.
        const qreal pad = 3 * b.blur;
        const int side = int(std::ceil((b.size + 2 * pad) / kDownscale));
        QImage disc(side, side, QImage::Format_ARGB32_Premultiplied);
        disc.fill(Qt::transparent);
        QPainter p(&disc);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        const qreal d = b.size / kDownscale;
        p.drawEllipse(QRectF((side - d) / 2, (side - d) / 2, d, d));
        p.end();
        // The blur radius shrinks by kDownscale too, to match the disc drawn at a quarter of its
        // size.
        m_masks.push_back(ImageBlur::blurred(disc, b.blur / kDownscale));
        m_tinted.emplace_back(side, side, QImage::Format_ARGB32_Premultiplied);
    }
}

void NebulaView::renderFrame(QPainter &painter, const QRectF &rect, double t)
{
    composeFrame(rect.size(), t);
    drawFrame(painter, rect);
}

void NebulaView::composeFrame(const QSizeF &size, double t)
{
    ensureMasks();
    const QRectF rect(QPointF(0, 0), size);
    // At least 1 × 1, so an empty view still gets a valid image. Example: 1000 × 601 gives 250 ×
    // 151.
    const QSize low(std::max(1, int(std::ceil(rect.width() / kDownscale))), std::max(1, int(std::ceil(rect.height() / kDownscale))));
    if (m_frame.size() != low)
        m_frame = QImage(low, QImage::Format_ARGB32_Premultiplied);
    m_frame.fill(Qt::transparent);

    QPainter fp(&m_frame);
    fp.setRenderHint(QPainter::SmoothPixmapTransform);
    const qreal s = scale();
    // Scaling about the frame's centre makes the blobs spread out from the middle of the view.
    const QPointF c(low.width() / 2.0, low.height() / 2.0);
    fp.translate(c);
    fp.scale(s, s);
    fp.translate(-c);
    const QColor veil = Materials::ultraThin();
    for (int i = 0; i < int(m_blobs.size()); ++i) {
        const Blob &b = m_blobs[size_t(i)];
        // The disc's colour under the thin material, then turned in hue.
        const double va = veil.alphaF(), ca = b.color.alphaF();
        // Source-over with the veil on top. Example: a veil alpha of about 0.25 and a colour alpha
        // of 0.3 give about 0.25 + 0.3 × 0.75 = 0.475.
        const double alpha = va + ca * (1 - va);
        auto channel = [&](double colour, double veilColour) {
            // Dividing by alpha turns the premultiplied sum back into a straight colour; a fully
            // transparent mix gives black.
            return alpha > 0 ? (veilColour * va + colour * ca * (1 - va)) / alpha : 0.0;
        };
        QColor mixed = QColor::fromRgbF(float(channel(b.color.redF(), veil.redF())), float(channel(b.color.greenF(), veil.greenF())),
                                        float(channel(b.color.blueF(), veil.blueF())), float(alpha));
        float h, sat, v, a;
        mixed.getHsvF(&h, &sat, &v, &a);
        // getHsvF gives -1 for an achromatic colour, hence the clamp to 0; the rotation is added
        // as a fraction of a turn and wrapped.
        h = float(std::fmod(double(std::max(h, 0.0f)) + hueRotation(i, t) / 360.0, 1.0));
        const QColor tint = QColor::fromHsvF(h, sat, v, a);

        QImage &tinted = m_tinted[size_t(i)];
        // The tint is then kept only where the mask is, by DestinationIn: the result is the tint
        // with the mask's alpha.
        tinted.fill(tint);
        {
            QPainter tp(&tinted);
            tp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            tp.drawImage(0, 0, m_masks[size_t(i)]);
        }
        // Positions are reckoned at full size and divided down to the frame; the tinted image is
        // centred there.
        const QPointF centre = blobCenter(i, rect.size(), t) / kDownscale;
        fp.drawImage(QPointF(centre.x() - tinted.width() / 2.0, centre.y() - tinted.height() / 2.0), tinted);
    }
    fp.end();
}

void NebulaView::drawFrame(QPainter &painter, const QRectF &rect) const
{
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Because of the rounding up, the scaled frame can reach up to 3 pixels past rect on each
    // axis; it is drawn at that size rather than stretched to fit.
    painter.drawImage(QRectF(rect.topLeft(), QSizeF(m_frame.size()) * kDownscale), m_frame);
    painter.restore();
}

void NebulaView::paintEvent(QPaintEvent *event)
{
    // What repaints over the covering surface (a video playing on the card) is no business of
    // the nebula's: nothing of it shows there.
    const QRegion visible = event->region() - coveredRegion();
    if (visible.isEmpty())
        return;
    const qreal s = scale();
    // Recomposed only after a tick, on the first paint, or when the size or the entrance scale
    // changed; other paints reuse the frame.
    if (m_frameStale || m_frame.isNull() || m_frameFor != size() || m_frameScale != s) {
        // Drift and hue take their time from the clock, not from the frame count, so a slower
        // frame rate does not slow them.
        composeFrame(QSizeF(size()), Scheduler::instance().nowSecondsSince2001());
        m_frameStale = false;
        m_frameFor = size();
        m_frameScale = s;
        ++m_composedFrames;
    }
    QPainter p(this);
    // The clip keeps the pixels under the covering surface untouched.
    p.setClipRegion(visible);
    drawFrame(p, rect());
}

namespace {
// The canvas nebula's discs are each 100 smaller.
const qreal kNebulaSizes[4] = {700, 650, 700, 650};
const qreal kCanvasNebulaSizes[4] = {600, 550, 600, 550};
}

NebulaBackgroundView::NebulaBackgroundView(QWidget *parent)
    : NebulaView(animationFinishedNotification(), kNebulaSizes, 0.3, parent)
{
}

CanvasNebulaBackgroundView::CanvasNebulaBackgroundView(QWidget *parent)
    : NebulaView(animationFinishedNotification(), kCanvasNebulaSizes, 0.1, parent)
{
}
