#pragma once
#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

#include "integrations/StoreServices.h"

class AppStoreData;
class ModelContainer;
class PipedreamConnectService;
class SwiftDataService;

// What outlives a store surface: the connections the user started in the browser, checked
// about 30 s and 60 s later and on every activation of the application until found (a newly
// connected app gets its remote MCP server entry and "MCPConfigChanged" is posted), and the
// order of the store's operations on one app, which run one at a time whichever surface
// started them. One per model container, living as long as it (the signed-in program's store):
// closing the store window or the canvas overlay loses no check, and a reopened store sees the
// same state. Sign-out ("logoutCompleted") ends every wait. It reads and writes rows through a context of its own and saves each change at
// once, so every surface's rows follow. Main thread only.
class PendingAppConnections : public QObject {
    Q_OBJECT
public:
    // What an operation keeps of a row: rows are read again by id at each step.
    struct App {
        QUuid id;
        QString name;
        QString slug;
        QString category;
        QString developer;
    };
    static App appOf(const AppStoreData &row);
    // The row of id in data's context, or null when it is gone or cannot be read.
    static AppStoreData *readRow(SwiftDataService &data, const QUuid &id);

    static constexpr qint64 kVerificationDelayMs = 30000;

    // The container's one instance, made on first use with the services of the first surface
    // (not owned: the connect client, the configuration writer, the activation relay); every
    // later surface over the container hands over those same services.
    static PendingAppConnections &of(ModelContainer *container, const StoreServices &services);
    ~PendingAppConnections() override;

    PipedreamConnectService &connectService() const;
    // The configuration writer the store's operations go through.
    MCPConfigManager &config() const { return *m_config; }
    // The remote MCP server of an app for the signed-in user: base, external user id, slug.
    QString mcpServerURL(const QString &slug) const;

    // Runs operation once every earlier operation on the app has ended; it calls `ended` when
    // it has. An operation whose callbacks are all dropped (its surface closed) ends too.
    void runForApp(const QUuid &id, std::function<void(std::function<void()> ended)> operation);

    // The app's connection was handed to the browser: it is awaited, checked at about 30 s and
    // 60 s, and on activations.
    void await(const App &app);
    // Checks the app about 30 s from now and, while still unconnected, 30 s after that answer.
    void schedule(const App &app);
    // An uninstalled app is no longer awaited.
    void forget(const QUuid &id);
    QSet<QUuid> awaiting() const;
    // Follows application activations (once) while connections are awaited.
    void setupObserver();
    bool hasObserver() const { return bool(m_observer); }
    // Bumped at every sign-out: an answer to a request made under an earlier value belongs to a
    // user who has signed out, and nothing is written from it.
    quint64 signInGeneration() const { return m_generation; }
    // Verifies every awaited app that is not connected yet, one after another.
    void checkPending(std::function<void()> done = {});
    // Asks the platform whether the app's account is connected; a newly connected app that is
    // still installed gets its MCP server entry.
    void verify(const App &app, std::function<void()> done = {});
    // Writes the app's MCP server entry and marks the row; done gets the failure, if any.
    void addServer(const App &app, std::function<void(const std::optional<QString> &failure)> done);
    // Clears the row's install flags and removes the entry the store wrote for it (the local
    // end of an uninstall); done gets the failure of the configuration write, if any.
    void uninstallLocally(const App &app, std::function<void(const std::optional<QString> &failure)> done);
    // Removes the app's MCP server entry when it is one the store wrote (for whichever user was
    // signed in), then tells the tool runtime ("MCPConfigChanged"), which stops the app's
    // server and drops its tools; done gets the failure of the configuration write, if any.
    void removeServer(const QString &name, const QString &slug, std::function<void(const std::optional<QString> &failure)> done);

Q_SIGNALS:
    // A verification's text for the user.
    void message(const QString &text);
    // The app's row was changed and saved.
    void appChanged(const QUuid &id);

private:
    explicit PendingAppConnections(ModelContainer *container);
    AppStoreData *row(const QUuid &id) const;
    void saved(const QUuid &id);
    void say(const QString &text);
    // read: the app's row, when the caller read it in this same turn (else it is read here).
    void verify(const App &app, AppStoreData *read, std::function<void()> done);
    // generation: the sign-in the check was asked for under.
    void verifyNow(const App &app, AppStoreData *read, quint64 generation, std::function<void()> done);
    void addServer(const App &app, AppStoreData *read, std::function<void(const std::optional<QString> &failure)> done);
    void concluded(const QUuid &id);
    void runNext(const QUuid &id);
    struct Pass {
        QList<QUuid> ids;
        quint64 generation = 0;
        std::function<void()> done;
    };
    void checkNext(std::shared_ptr<Pass> pass);

    std::unique_ptr<SwiftDataService> m_data;
    QPointer<PipedreamConnectService> m_connect;
    MCPConfigManager *m_config = nullptr;
    ApplicationActivation *m_activation = nullptr;
    QHash<QUuid, App> m_awaiting;
    QMetaObject::Connection m_observer;
    QHash<QUuid, QList<std::function<void()>>> m_queues;
    // Bumped at sign-out: checks scheduled before it do not run.
    quint64 m_generation = 0;
};
