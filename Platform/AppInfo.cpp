#include "Platform/AppInfo.h"
#include "Platform/PlistReader.h"
#include "Platform/ProcessServices.h"

#include <QHash>

namespace {
// Written once at start, before any other thread exists; read-only afterwards.
QHash<QString, QString> &takenSecrets()
{
    static QHash<QString, QString> taken;
    return taken;
}
}

const QStringList &AppInfo::secretEnvironmentVariables()
{
    static const QStringList names{
        QStringLiteral("GROQ_API_KEY"),
        QStringLiteral("TAVO_PIPEDREAM_CLIENT_ID"),
        QStringLiteral("TAVO_PIPEDREAM_CLIENT_SECRET"),
        QStringLiteral("TAVO_PIPEDREAM_PROJECT_ID"),
        QStringLiteral("TAVO_PIPEDREAM_CATALOG_KEY"),
        QStringLiteral("TAVO_IDENTITY_CLIENT_ID"),
        QStringLiteral("TAVO_ANALYTICS_PROJECT_KEY"),
    };
    return names;
}

void AppInfo::takeSecretsFromEnvironment()
{
    for (const QString &name : secretEnvironmentVariables()) {
        const QByteArray key = name.toLatin1();
        if (!qEnvironmentVariableIsSet(key.constData()))
            continue;
        takenSecrets().insert(name, qEnvironmentVariable(key.constData()));
        qunsetenv(key.constData());
    }
}

std::optional<QString> AppInfo::environmentValue(const char *name)
{
    const auto taken = takenSecrets().constFind(QLatin1String(name));
    if (taken != takenSecrets().constEnd())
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
