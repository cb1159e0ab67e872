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

    // The deployment secrets that may come through the environment (the speech key, the
    // integration platform's client id, secret, project and catalog key, the identity client
    // id, the analytics key). Call once at start, before any thread, web engine, browser or
    // child process exists: their values are read and then removed from the process
    // environment, so that no process started later inherits them.
    static void takeSecretsFromEnvironment();
    static const QStringList &secretEnvironmentVariables();
    // A variable's value: a secret's as taken at start, else the current environment's;
    // none when it is not set (set but empty gives an empty text).
    static std::optional<QString> environmentValue(const char *name);

    QString version() const { return string(QStringLiteral("CFBundleShortVersionString")); }
    QString displayName() const;

private:
    QVariantMap m_dict;
};
