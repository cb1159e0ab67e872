#include "Platform/AppInfo.h"
#include "Platform/PlistReader.h"
#include "Platform/ProcessServices.h"

#include <QHash>

#include <cstring>

extern char **environ;

namespace {
// Written once at start, before any other thread exists; read-only afterwards.
QHash<QString, QString> &takenSettings()
{
    static QHash<QString, QString> taken;
    return taken;
}

// Blanks the value of every entry of that name where it lies. Removing the entry from the
// list is not enough: the kernel shows the block the process started with to anyone of the
// same user (/proc/<pid>/environ), and the original strings stay in it.
void overwriteInPlace(const QByteArray &name)
{
    const QByteArray prefix = name + '=';
    for (char **entry = environ; entry && *entry; ++entry) {
        if (std::strncmp(*entry, prefix.constData(), size_t(prefix.size())) == 0) {
            char *value = *entry + prefix.size();
            std::memset(value, 0, std::strlen(value));
        }
    }
}
}

bool AppInfo::isOwnSetting(QStringView name)
{
    return name.startsWith(QLatin1String("TAVO_")) || name.startsWith(QLatin1String("GROQ_"));
}

void AppInfo::takeSettingsFromEnvironment()
{
    QList<QByteArray> names;
    for (char **entry = environ; entry && *entry; ++entry) {
        const QByteArray text(*entry);
        const qsizetype equals = text.indexOf('=');
        if (equals > 0 && isOwnSetting(QString::fromLatin1(text.left(equals))))
            names << text.left(equals);
    }
    for (const QByteArray &name : std::as_const(names)) {
        if (!qEnvironmentVariableIsSet(name.constData()))
            continue; // a second entry of a name already taken
        takenSettings().insert(QString::fromLatin1(name), qEnvironmentVariable(name.constData()));
        overwriteInPlace(name);
        qunsetenv(name.constData());
    }
}

std::optional<QString> AppInfo::environmentValue(const char *name)
{
    const auto taken = takenSettings().constFind(QLatin1String(name));
    if (taken != takenSettings().constEnd())
        return *taken;
    if (!qEnvironmentVariableIsSet(name))
        return std::nullopt;
    return qEnvironmentVariable(name);
}

namespace {
ServiceSlot<AppInfo> g_slot("AppInfo");
}

AppInfo &AppInfo::instance()
{
    return g_slot.get([] { return new AppInfo; });
}

void AppInfo::setInstance(AppInfo *info)
{
    g_slot.install(info);
}

AppInfo::AppInfo()
{
    if (auto dict = PlistReader::readDictionary(QStringLiteral(":/Info.plist")))
        m_dict = *dict;
}

QString AppInfo::string(const QString &key) const
{
    const QVariant v = m_dict.value(key);
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

QString AppInfo::configured(const QString &key, const char *environmentVariable) const
{
    if (environmentVariable) {
        const QString env = environmentValue(environmentVariable).value_or(QString());
        if (!env.isEmpty())
            return env;
    }
    return string(key);
}

QString AppInfo::displayName() const
{
    const QString display = string(QStringLiteral("CFBundleDisplayName"));
    if (!display.isEmpty())
        return display;
    const QString name = string(QStringLiteral("CFBundleName"));
    return name.isEmpty() ? QStringLiteral("Tavo Orlune") : name;
}
