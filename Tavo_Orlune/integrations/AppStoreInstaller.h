#pragma once
#include "integrations/PendingAppConnections.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>

class AppStoreData;
class PipedreamConnectService;
class SwiftDataService;

// Installing, updating and uninstalling the apps of one store surface, and connecting their
// accounts in the browser: the operations that change whether an app is usable by the
// assistant. An install asks the platform whether the user's account is connected and raises
// the authorization popup when it is not; a connection started in the browser is handed to
// PendingAppConnections, which outlives the surface and checks it about 30 s and 60 s later and
// whenever the application becomes active; a newly connected app gets its remote MCP server
// entry, after which "MCPConfigChanged" is posted for the tool runtime. Operations on one app
// run one at a time, in the order they were asked for, across every surface.
//
// It keeps the busy set and the popup's state; the surface keeps the lists, and hears of each
// changed row through Surface. The surface owns its installer. Main thread only.
class AppStoreInstaller : public QObject {
    Q_OBJECT
public:
    // What the operations ask of their surface.
    struct Surface {
        // The row changed: the surface shows it in its lists in place of the entry with its id.
        std::function<void(AppStoreData *)> showRow;
        // The app leaves the surface's installed list.
        std::function<void(const QUuid &)> dropInstalled;
        // The surface reads its updatable list again.
        std::function<void()> reloadUpdatable;
        // The message the surface shows; none clears it.
        std::function<void(const std::optional<QString> &)> showError;
    };

    // data: the surface's data service; connections: the store's awaited connections. Both not
    // owned and outliving the installer.
    AppStoreInstaller(Surface surface, SwiftDataService &data, PendingAppConnections &connections, QObject *parent = nullptr);
    ~AppStoreInstaller() override;

    // The ids of the apps an operation is running on.
    QSet<QUuid> appsCurrentlyInstalling() const { return m_appsCurrentlyInstalling; }
    // The authorization popup shows while showAuthPopup is true, asking about appPendingAuth.
    bool showAuthPopup() const { return m_showAuthPopup; }
    AppStoreData *appPendingAuth() const { return m_appPendingAuth; }
    bool isProcessingAuth() const { return m_isProcessingAuth; }
    // Apps whose browser connection is awaited, from whichever surface it was started.
    QSet<QUuid> appsAwaitingAuth() const { return m_connections.awaiting(); }
    bool hasAuthObserver() const { return m_connections.hasObserver(); }

    // The operations of AppStoreModel; done runs once the operation has ended (nothing runs
    // after the installer is gone).
    void toggleInstallation(AppStoreData *app, std::function<void()> done = {});
    void updateApp(AppStoreData *app, std::function<void()> done = {});
    void uninstallApp(AppStoreData *app, std::function<void()> done = {});
    void connectInstalledApp(AppStoreData *app, std::function<void()> done = {});
    void authenticatePendingApp(std::function<void()> done = {});
    void cancelAuthentication();

    // The surface shows app's row anew: a popup asking to connect an app that is no longer
    // installed (uninstalled while its install still ran, or from another surface) closes.
    void rowShown(const AppStoreData &app);

Q_SIGNALS:
    void appsCurrentlyInstallingChanged();
    void showAuthPopupChanged();
    void appPendingAuthChanged();

private:
    using AppRef = PendingAppConnections::App;
    PipedreamConnectService &connectService() const;
    AppStoreData *currentRow(const QUuid &id) const;
    void setAppsCurrentlyInstalling(const QSet<QUuid> &value);
    void setShowAuthPopup(bool value);
    void setAppPendingAuth(AppStoreData *value);
    void insertInstalling(const QUuid &id);
    void removeInstalling(const QUuid &id);
    // How an operation on one app begins: the app joins the busy set (then `started` runs) and
    // its stored row is read again. Without an app or a row the operation ends here: the app
    // leaves the busy set, done runs and the answer is null.
    AppStoreData *beginRowOperation(AppStoreData *app, const std::function<void()> &done,
                                    const std::function<void()> &started = {});
    void trackAuthentication(const AppRef &app, const QString &action);
    // Marks app installed, notes whether its MCP entry exists and whether its account is
    // connected, and raises the popup when it is not.
    void installApp(AppStoreData *app, std::function<void()> done);
    void finishInstall(AppStoreData *app, bool entryExists, std::function<void()> done);
    void handOverToBrowser(const AppRef &app, bool opened);
    void toggleRow(AppStoreData *row, std::function<void()> done);
    void updateRow(AppStoreData *row);
    void uninstallRow(AppStoreData *row, std::function<void()> done);
    void uninstallLocally(const AppRef &app, const std::optional<QString> &remoteError, std::function<void()> done);
    // Runs an operation on app in its turn; `done` of the operation ends the turn.
    void inTurn(AppStoreData *app, std::function<void()> done, std::function<void(AppStoreData *, std::function<void()>)> operation);
    void saveRows();

    Surface m_surface;
    SwiftDataService &m_data;
    PendingAppConnections &m_connections;
    bool m_showAuthPopup = false;
    AppStoreData *m_appPendingAuth = nullptr;
    QSet<QUuid> m_appsCurrentlyInstalling;
    bool m_isProcessingAuth = false;
};
