/*
 * Resolves image names to resources under :/assets/ and renders them to pixmaps at a requested
 * device-independent size and pixel ratio. An .svg is preferred over a .png. Each lookup's answer,
 * a miss included, is kept in a mutex-guarded table. has() and icon() only look up the path.
 * drawFitted() calls pixmap() twice: once at natural size to learn the aspect ratio, then at the
 * fitted size. Renders made on the GUI thread go through QPixmapCache, keyed by name, device size
 * and ratio; other threads render afresh each time.
 */
#include "Platform/Assets.h"
#include "Platform/Log.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QSet>
#include <QSvgRenderer>
#include <algorithm>
#include <QThread>

namespace {
// Guards both g_reportedMissing and g_paths, as path() and pixmap() may run on any thread.
QMutex g_mutex;
QSet<QString> g_reportedMissing;
// Name to resource path (empty: none). The resources never change while the program runs.
QHash<QString, QString> g_paths;

// An SVG is painted into a transparent pixmap of the device size, or its default size when device
// is empty; a raster image is loaded and scaled. Both are tagged with dpr, so a 48x48 device
// pixmap at ratio 2 paints as 24x24.
QPixmap render(const QString &p, const QSize &device, qreal dpr)
{
    if (p.endsWith(u".svg")) {
        QSvgRenderer renderer(p);
        QPixmap pm(device.isEmpty() ? renderer.defaultSize() : device);
        pm.fill(Qt::transparent);
        QPainter painter(&pm);
        renderer.render(&painter);
        painter.end();
        pm.setDevicePixelRatio(dpr);
        return pm;
    }
    QPixmap pm(p);
    // Aspect ratio is kept, so the result can be smaller than device in one dimension.
    if (!device.isEmpty())
        pm = pm.scaled(device, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    pm.setDevicePixelRatio(dpr);
    return pm;
}

// False before a QCoreApplication exists, so no cache is touched then.
bool onGuiThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}
}

namespace Assets {

QString path(const QString &name)
{
    // A name with a slash would reach into subfolders, and an empty one would probe bare
    // extensions; both answer no path.
    if (name.isEmpty() || name.contains(u'/'))
        return {};
    {
        QMutexLocker lock(&g_mutex);
        // The file probe below runs outside the lock: two threads may both probe the same name,
        // and both store the same answer.
        const auto found = g_paths.constFind(name);
        if (found != g_paths.constEnd())
            return *found;
    }
    QString found;
    for (const char *ext : {".svg", ".png"}) {
        const QString p = QStringLiteral(":/assets/") + name + QLatin1String(ext);
        if (QFile::exists(p)) {
            found = p;
            break;
        }
    }
    QMutexLocker lock(&g_mutex);
    // An empty answer is stored too, so a missing name is probed only once.
    g_paths.insert(name, found);
    return found;
}

bool has(const QString &name)
{
    return !path(name).isEmpty();
}

QPixmap pixmap(const QString &name, const QSize &size, qreal dpr)
{
    const QString p = path(name);
    if (p.isEmpty()) {
        QMutexLocker lock(&g_mutex);
        // The set makes the warning appear once per name, not on every paint.
        if (!g_reportedMissing.contains(name)) {
            g_reportedMissing.insert(name);
            Log::line(QStringLiteral("⚠️ [Assets] Missing image \"%1\"").arg(name));
        }
        return {};
    }
    // Rounded to device pixels: 24x24 at ratio 1.5 gives 36x36. An empty size stays empty and
    // means natural size.
    const QSize device = (QSizeF(size) * dpr).toSize();
    // Painters ask for the same few images at the same sizes on every paint, and an SVG
    // render costs far more than the drawing itself: renders are kept in the pixmap cache,
    // which only the GUI thread may use.
    if (!onGuiThread())
        return render(p, device, dpr);
    // The ratio is part of the key, as the same device size at another ratio paints at another
    // logical size.
    const QString key = QStringLiteral("assets|%1|%2x%3|%4").arg(name).arg(device.width()).arg(device.height()).arg(dpr);
    QPixmap pm;
    if (QPixmapCache::find(key, &pm))
        return pm;
    pm = render(p, device, dpr);
    QPixmapCache::insert(key, pm);
    return pm;
}

QIcon icon(const QString &name)
{
    const QString p = path(name);
    return p.isEmpty() ? QIcon() : QIcon(p);
}

void drawFitted(QPainter &p, const QString &name, const QRectF &rect)
{
    // Painted on every frame of an animation: the picture comes from the cache of renders.
    const QPixmap natural = pixmap(name, QSize());
    if (natural.isNull())
        return;
    // With no device the painter is taken to be at ratio 1.
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // A natural 100x50 image in a 40x40 rect fits as 40x20 and is drawn 10 units below the rect's
    // top. It is rendered at fitted×dpr device pixels, so it paints at the fitted logical size.
    const QSize fitted = natural.size().scaled(rect.size().toSize(), Qt::KeepAspectRatio);
    p.drawPixmap(QPointF(rect.center().x() - fitted.width() / 2.0, rect.center().y() - fitted.height() / 2.0), pixmap(name, fitted, dpr));
}

} // namespace Assets

// The scale is the larger ratio, so the image covers the whole rect. A 200x100 image in 50x50
// scales by 0.5 to 100x50, and its sides are cut by the circle clip; save/restore undo the clip.
void Assets::drawInCircle(QPainter &painter, const QImage &image, const QRectF &rect)
{
    painter.save();
    QPainterPath circle;
    circle.addEllipse(rect);
    painter.setClipPath(circle, Qt::IntersectClip);
    const QSizeF size = image.size();
    const qreal fill = std::max(rect.width() / size.width(), rect.height() / size.height());
    const QSizeF drawn = size * fill;
    painter.drawImage(QRectF(rect.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn), image);
    painter.restore();
}
