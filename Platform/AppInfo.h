#pragma once
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>

// The application's information property list (resource ":/Info.plist"). Service addresses
// are keys of it that an environment variable may override.
class AppInfo {
public:
    AppInfo();
    static AppInfo &instance();
    // The composition root installs its list (not owned; nullptr takes it out).
    static void setInstance(AppInfo *info);
    // For tests: replaces the loaded list.
    void setDictionary(const QVariantMap &dictionary) { m_dict = dictionary; }
    const QVariantMap &dictionary() const { return m_dict; }

    QVariant value(const QString &key) const { return m_dict.value(key); }
    // The value when it is text, else empty.
    QString string(const QString &key) const;
    // The environment variable when set and non-empty, else the list's text entry.
    QString configured(const QString &key, const char *environmentVariable) const;

    // The program's own settings given through the environment: every TAVO_* and GROQ_*
    // variable (the service addresses and the keys and secrets of the deployment). Call once at
    // start, before any thread, web engine, browser or child process exists: their values are
    // read, overwritten where the process's environment block holds them, and removed, so that
    // no process started later inherits them and no other process of the user reads them there.
    static void takeSettingsFromEnvironment();
    static bool isOwnSetting(QStringView name);
    // A variable's value: a setting's as taken at start, else the current environment's;
    // none when it is not set (set but empty gives an empty text).
    static std::optional<QString> environmentValue(const char *name);

    QString version() const { return string(QStringLiteral("CFBundleShortVersionString")); }
    QString displayName() const;

private:
    QVariantMap m_dict;
};
