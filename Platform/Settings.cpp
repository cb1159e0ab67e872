/*
 * Keeps the user's preferences in one INI file through a QSettings object that reopen can replace,
 * reached through a process-wide slot. Every write and every removal emits valueChanged with its
 * key. The typed getters read the raw stored value and answer the caller's fallback when it is
 * missing or cannot be read as the asked type. Reading values as text matters because the INI
 * format hands most values back as text once they have been through the file.
 */
#include "Platform/Settings.h"
#include "Platform/ProcessServices.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
// The file sits in a folder of its own under the platform's generic configuration location.
QString defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/TavoOrlune/TavoOrlune.conf");
}
}

namespace {
ServiceSlot<Settings> g_slot("Settings");
}

Settings &Settings::instance()
{
    return g_slot.get([] { return new Settings; });
}

void Settings::setInstance(Settings *settings)
{
    g_slot.install(settings);
}

Settings::Settings()
{
    // Opens the default path at once, so m_settings is set before any getter dereferences it.
    reopen();
}

void Settings::reopen(const QString &filePath)
{
    // Flushes the outgoing file's unsaved writes before its QSettings is destroyed and replaced;
    // on the first call, from the constructor, there is none yet.
    if (m_settings)
        m_settings->sync();
    const QString path = filePath.isEmpty() ? defaultPath() : filePath;
    // Creates the parent folder so QSettings can write the file; mkpath also succeeds when the
    // folder already exists.
    QDir().mkpath(QFileInfo(path).absolutePath());
    m_settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
}

QString Settings::filePath() const
{
    return m_settings->fileName();
}

bool Settings::contains(const QString &key) const
{
    return m_settings->contains(key);
}

QVariant Settings::value(const QString &key, const QVariant &fallback) const
{
    return m_settings->value(key, fallback);
}

void Settings::setValue(const QString &key, const QVariant &value)
{
    m_settings->setValue(key, value);
    // Emitted after the write, so a listener that reads the key sees the new value.
    Q_EMIT valueChanged(key);
}

void Settings::remove(const QString &key)
{
    m_settings->remove(key);
    // Removal signals too, so listeners treat a removed key as changed and read their fallback.
    Q_EMIT valueChanged(key);
}

void Settings::sync()
{
    m_settings->sync();
}

bool Settings::boolValue(const QString &key, bool fallback) const
{
    const QVariant v = m_settings->value(key);
    if (!v.isValid())
        return fallback;
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    // The INI file stores booleans as text.
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString();
        // Only these exact lowercase spellings count; "1", "True" or "yes" answer the fallback.
        if (s == QLatin1String("true"))
            return true;
        if (s == QLatin1String("false"))
            return false;
    }
    return fallback;
}

qint64 Settings::intValue(const QString &key, qint64 fallback) const
{
    const QVariant v = m_settings->value(key);
    bool ok = false;
    // Going through text covers both a number set this session and the string the INI file gives
    // back; "4.5", an empty value or a missing key fail to parse and answer the fallback.
    const qint64 n = v.toString().toLongLong(&ok);
    return ok ? n : fallback;
}

double Settings::doubleValue(const QString &key, double fallback) const
{
    const QVariant v = m_settings->value(key);
    bool ok = false;
    // The same text route: "4.5" gives 4.5, while a missing key gives an empty string that fails
    // to parse and so answers the fallback.
    const double d = v.toString().toDouble(&ok);
    return ok ? d : fallback;
}

QString Settings::stringValue(const QString &key, const QString &fallback) const
{
    const QVariant v = m_settings->value(key);
    // Only a value held as text counts; a number set this session keeps its numeric type and so
    // answers the fallback.
    return v.typeId() == QMetaType::QString ? v.toString() : fallback;
}

QVariantMap Settings::mapValue(const QString &key) const
{
    const QVariant v = m_settings->value(key);
    // Anything but a QVariantMap, a missing key included, gives an empty map.
    return v.typeId() == QMetaType::QVariantMap ? v.toMap() : QVariantMap{};
}
