#include "Platform/Assets.h"
#include "Platform/Log.h"

#include <QCache>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QSet>
#include <QSvgRenderer>

namespace {
QMutex g_mutex;
QSet<QString> g_reportedMissing;
// Drawn images by name, size and ratio: painted views ask for their icons on every paint, and an
// SVG image is parsed and rendered afresh otherwise. Cost in KB.
QCache<QString, QPixmap> g_drawn(16 * 1024);

QPixmap draw(const QString &p, const QSize &device, qreal dpr)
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
    if (!device.isEmpty())
        pm = pm.scaled(device, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    pm.setDevicePixelRatio(dpr);
    return pm;
}
}

namespace Assets {

QString path(const QString &name)
{
    if (name.isEmpty() || name.contains(u'/'))
        return {};
    for (const char *ext : {".svg", ".png"}) {
        const QString p = QStringLiteral(":/assets/") + name + QLatin1String(ext);
        if (QFile::exists(p))
            return p;
    }
    return {};
}

bool has(const QString &name)
{
    return !path(name).isEmpty();
}

QPixmap pixmap(const QString &name, const QSize &size, qreal dpr)
{
    const QSize device = (QSizeF(size) * dpr).toSize();
    const QString key = QStringLiteral("%1|%2x%3|%4").arg(name).arg(device.width()).arg(device.height()).arg(dpr);
    {
        QMutexLocker lock(&g_mutex);
        if (const QPixmap *kept = g_drawn.object(key))
            return *kept;
    }
    const QString p = path(name);
    if (p.isEmpty()) {
        QMutexLocker lock(&g_mutex);
        if (!g_reportedMissing.contains(name)) {
            g_reportedMissing.insert(name);
            Log::line(QStringLiteral("⚠️ [Assets] Missing image \"%1\"").arg(name));
        }
        return {};
    }
    QPixmap pm = draw(p, device, dpr);
    if (!pm.isNull()) {
        QMutexLocker lock(&g_mutex);
        g_drawn.insert(key, new QPixmap(pm), std::max<qsizetype>(1, qsizetype(pm.width()) * pm.height() * 4 / 1024));
    }
    return pm;
}

QIcon icon(const QString &name)
{
    const QString p = path(name);
    return p.isEmpty() ? QIcon() : QIcon(p);
}

} // namespace Assets
