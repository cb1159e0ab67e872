/*
 * Runs the store's install, update, uninstall and browser-connect operations for one surface and
 * reports results through m_surface (showRow, showError, dropInstalled, reloadUpdatable). Work
 * that must outlive the surface goes through PendingAppConnections, including server entry
 * changes, awaiting connections and the sign-in generation. Each public operation is handed to the
 * connections' runForApp through inTurn, re-reads its row and usually takes a busy mark. Rows are
 * saved before the connections act on them, because the connections read through a context of
 * their own.
 */
#include "integrations/AppStoreInstaller.h"

#include "Controller/mcp/FutureDelivery.h"
#include "Platform/Log.h"
#include "Platform/Store/ModelContext.h"
#include "Platform/UuidText.h"
#include "analytics/AnalyticsService.h"
#include "integrations/PipedreamConnectService.h"
#include "mcp/MCPConfigManager.h"
#include "model/AppStoreData.h"
#include "model/SwiftDataService.h"

#include <QFuture>
#include <QPointer>
#include <memory>

namespace {
// Calls a completion only when one was given, so every path can end with finish(done) even when
// the caller passed an empty function.
void finish(const std::function<void()> &done)
{
    if (done)
        done();
}

// The plain textual form of a failure for log lines: a connect error's case name.
QString plainForm(const IntegrationFailure &failure)
{
    if (const auto error = failure.connectError())
        return caseName(*error);
    // A failure without a connect error falls back to its localized description.
    return failure.localizedDescription();
}

}

AppStoreInstaller::AppStoreInstaller(Surface surface, SwiftDataService &data, PendingAppConnections &connections, QObject *parent)
    : QObject(parent)
    , m_surface(std::move(surface))
    , m_data(data)
    , m_connections(connections)
{
}

AppStoreInstaller::~AppStoreInstaller() = default;

// Borrowed from the connections, so this installer and the connections always use the same connect
// client.
PipedreamConnectService &AppStoreInstaller::connectService() const
{
    return m_connections.connectService();
}

void AppStoreInstaller::setAppsCurrentlyInstalling(const QSet<QUuid> &value)
{
    // Emits only on a real change, so adding an id already present or removing one that is absent
    // signals nothing.
    if (m_appsCurrentlyInstalling == value)
        return;
    m_appsCurrentlyInstalling = value;
    Q_EMIT appsCurrentlyInstallingChanged();
}

void AppStoreInstaller::setShowAuthPopup(bool value)
{
    if (m_showAuthPopup == value)
        return;
    m_showAuthPopup = value;
    Q_EMIT showAuthPopupChanged();
}

void AppStoreInstaller::setAppPendingAuth(AppStoreData *value)
{
    // Compares pointers only; setting the same row again does not emit.
    if (m_appPendingAuth == value)
        return;
    m_appPendingAuth = value;
    Q_EMIT appPendingAuthChanged();
}

// Called when a row is displayed. If it is the app behind the popup and it is no longer installed,
// the popup is withdrawn.
void AppStoreInstaller::rowShown(const AppStoreData &app)
{
    if (m_appPendingAuth && m_appPendingAuth->id() == app.id() && !app.isInstalled()) {
        setShowAuthPopup(false);
        setAppPendingAuth(nullptr);
    }
}

void AppStoreInstaller::saveRows()
{
    // The connections read rows through a context of their own: they must find what this
    // surface has set, not what the next autosave would write.
    try {
        m_data.context()->save();
    } catch (const std::exception &e) {
        // A failed save is only logged, and the operation goes on with whatever the connections
        // can read.
        Log::line(QStringLiteral("❌ [Store] Could not save the store's rows: ") + QString::fromUtf8(e.what()));
    }
}

// Runs operation for the app through runForApp, which hands back an ended callback. ended is
// called in every case: at once if the installer is gone, after done if the row object was deleted
// while waiting, or after the operation's own completion.
void AppStoreInstaller::inTurn(AppStoreData *app, std::function<void()> done,
                               std::function<void(AppStoreData *, std::function<void()>)> operation)
{
    if (!app)
        return finish(done);
    QPointer<AppStoreInstaller> self(this);
    QPointer<AppStoreData> given(app);
    m_connections.runForApp(app->id(), [self, given, done, operation](std::function<void()> ended) {
        if (!self)
            return ended();
        if (!given) {
            ended();
            return finish(done);
        }
        // The wrapper forwards done only while the installer exists, but it always calls ended.
        operation(given, [self, ended, done] {
            if (self)
                finish(done);
            ended();
        });
    });
}

// Delegates to PendingAppConnections::readRow with this installer's data service; null means the
// row is gone or unreadable.
AppStoreData *AppStoreInstaller::currentRow(const QUuid &id) const
{
    return PendingAppConnections::readRow(m_data, id);
}

void AppStoreInstaller::insertInstalling(const QUuid &id)
{
    QSet<QUuid> next = m_appsCurrentlyInstalling;
    next.insert(id);
    setAppsCurrentlyInstalling(next);
}

void AppStoreInstaller::removeInstalling(const QUuid &id)
{
    QSet<QUuid> next = m_appsCurrentlyInstalling;
    next.remove(id);
    setAppsCurrentlyInstalling(next);
}

AppStoreData *AppStoreInstaller::beginRowOperation(AppStoreData *app, const std::function<void()> &done,
                                                  const std::function<void()> &started)
{
    // A null app gets done and no busy mark. An unreadable row gets its mark cleared and done
    // called. A non-null return leaves the mark for the caller to clear.
    if (!app) {
        finish(done);
        return nullptr;
    }
    const QUuid id = app->id();
    insertInstalling(id);
    if (started)
        started();
    AppStoreData *row = currentRow(id);
    if (!row) {
        removeInstalling(id);
        finish(done);
    }
    return row;
}

void AppStoreInstaller::trackAuthentication(const AppRef &app, const QString &action)
{
    AnalyticsService::instance().trackAppAuthentication(
        app.name, UuidText::toText(app.id), action,
        {{QStringLiteral("category"), app.category}, {QStringLiteral("developer"), app.developer}});
}

// ---- Install, update, uninstall -----------------------------------------------------------

void AppStoreInstaller::toggleInstallation(AppStoreData *app, std::function<void()> done)
{
    // Within the app's turn, marks the row busy and hands it to toggleRow. A row that cannot be
    // read ends the turn through beginRowOperation's call to done.
    inTurn(app, std::move(done), [this](AppStoreData *given, std::function<void()> done) {
        AppStoreData *row = beginRowOperation(given, done);
        if (row)
            toggleRow(row, std::move(done));
    });
}

void AppStoreInstaller::toggleRow(AppStoreData *row, std::function<void()> done)
{
    const QUuid id = row->id();
    const QVariantMap properties{{QStringLiteral("category"), row->category()}, {QStringLiteral("developer"), row->developer()}};
    QPointer<AppStoreInstaller> self(this);
    if (row->isInstalled()) {
        AnalyticsService::instance().trackAppUninstallation(row->name(), UuidText::toText(id), properties);
        row->setIsInstalled(false);
        row->setMcpInstalled(false);
        row->setMcpConnected(false);
        // Saved now: another surface's popup for the app reads the row before it connects one.
        saveRows();
        QPointer<AppStoreData> kept(row);
        // The connections remove the entry by name and slug. The row leaves the installed list
        // only on success; a failure leaves it listed with its flags already cleared.
        m_connections.removeServer(row->name(), row->resolvedSlug(), [self, kept, id, done](const std::optional<QString> &failure) {
            if (!self)
                return;
            if (failure) {
                self->m_surface.showError(QStringLiteral("Failed to update app: ") + *failure);
            } else {
                self->m_surface.dropInstalled(id);
                if (kept)
                    self->m_surface.showRow(kept);
            }
            self->removeInstalling(id);
            finish(done);
        });
        return;
    }
    AnalyticsService::instance().trackAppInstallation(row->name(), UuidText::toText(id), properties);
    installApp(row, [self, id, done] {
        if (!self)
            return;
        self->removeInstalling(id);
        finish(done);
    });
}

void AppStoreInstaller::installApp(AppStoreData *app, std::function<void()> done)
{
    const QUuid id = app->id();
    QPointer<AppStoreInstaller> self(this);
    QPointer<AppStoreData> row(app);
    // The answers come from the tool runtime's thread; an installer gone before they arrive
    // (the store closed during an install) gets nothing.
    FutureDelivery::deliver<bool>(
        this, m_connections.config().isServerInstalled(app->name()),
        [self, row, done](bool exists) {
            if (!self)
                return;
            // The row object was deleted while the query ran, so the operation ends without a
            // message.
            if (!row)
                return finish(done);
            self->finishInstall(row, exists, done);
        },
        [self, id, done](const QString &failure) {
            if (!self)
                return;
            self->m_surface.showError(QStringLiteral("Failed to install app: ") + failure);
            self->removeInstalling(id);
            finish(done);
        });
}

void AppStoreInstaller::finishInstall(AppStoreData *app, bool entryExists, std::function<void()> done)
{
    // Marks the row installed, and its entry present when the runtime has one, then checks the
    // account status for the slug and picks the ending. Example: entry missing and account
    // connected leads to the row being saved and a server entry added. Otherwise the flow goes
    // straight to conclude.
    if (entryExists)
        app->setMcpInstalled(true);
    app->setIsInstalled(true);
    m_surface.showRow(app);
    const AppRef ref = PendingAppConnections::appOf(*app);
    if (!currentRow(ref.id)) {
        m_surface.showError(QStringLiteral("Failed to retrieve updated app data"));
        return finish(done);
    }
    QPointer<AppStoreInstaller> self(this);
    // Read before the request so that an answer arriving after the signed-in user changed can be
    // recognised by a different generation.
    const quint64 signIn = m_connections.signInGeneration();
    connectService().checkConnectionStatus(ref.slug, this, [self, ref, entryExists, signIn, done](const IntegrationResult<bool> &result) {
        if (!self)
            return;
        if (signIn != self->m_connections.signInGeneration()) {
            // Signed out while the platform answered: the answer is about the earlier user's
            // account, and no entry is written from it.
            self->removeInstalling(ref.id);
            return finish(done);
        }
        // A check that fails counts as no connected account: the user is offered to connect.
        const bool connected = result.ok() && *result.value;
        AppStoreData *row = self->currentRow(ref.id);
        // Unlike the sign-in branch, this path leaves the busy mark to the caller's done.
        if (!row) {
            self->m_surface.showError(QStringLiteral("Failed to retrieve updated app data"));
            return finish(done);
        }
        row->setMcpConnected(connected);
        self->m_surface.showRow(row);
        const auto conclude = [self, ref, connected, done] {
            if (!self)
                return;
            if (connected) {
                self->setAppPendingAuth(nullptr);
                self->m_surface.showError(std::nullopt);
            } else {
                self->setShowAuthPopup(true);
                self->setAppPendingAuth(self->currentRow(ref.id));
                self->m_surface.showError(std::nullopt);
            }
            self->removeInstalling(ref.id);
            // Installed even for a connected app, so returning from the browser triggers a check.
            self->m_connections.setupObserver();
            finish(done);
        };
        // An account connected earlier (before an uninstall of the entry alone, or from another
        // machine) has no other way to get its server entry back: no check would find it
        // newly connected. It gets one as a new connection does.
        if (!connected || entryExists)
            return conclude();
        // Saved so the connections, reading through their own context, see mcpConnected before
        // they write the entry.
        self->saveRows();
        self->m_connections.addServer(ref, [self, conclude](const std::optional<QString> &failure) {
            if (!self)
                return;
            // conclude clears the message, so it runs first; the failure text set afterwards stays
            // visible.
            conclude();
            if (failure)
                self->m_surface.showError(QStringLiteral("Failed to install app: ") + *failure);
        });
    });
}

void AppStoreInstaller::updateApp(AppStoreData *app, std::function<void()> done)
{
    // Runs in the app's turn but takes no busy mark; updateRow finishes synchronously.
    inTurn(app, std::move(done), [this](AppStoreData *given, std::function<void()> done) {
        AppStoreData *row = currentRow(given->id());
        if (!row)
            return finish(done);
        updateRow(row);
        finish(done);
    });
}

// Clears the updatable flag, asks the surface to reload the updatable list, then refreshes the
// row.
void AppStoreInstaller::updateRow(AppStoreData *row)
{
    AnalyticsService::instance().trackAppStoreInteraction(
        QStringLiteral("app_updated"), row->name(),
        {{QStringLiteral("app_id"), UuidText::toText(row->id())}, {QStringLiteral("category"), row->category()},
         {QStringLiteral("developer"), row->developer()}});
    row->setIsUpdatable(false);
    m_surface.reloadUpdatable();
    m_surface.showRow(row);
}

void AppStoreInstaller::uninstallApp(AppStoreData *app, std::function<void()> done)
{
    inTurn(app, std::move(done), [this](AppStoreData *given, std::function<void()> done) {
        // The busy mark taken here is cleared by uninstallLocally, or earlier if the row cannot be
        // read.
        AppStoreData *row = beginRowOperation(given, done);
        if (row)
            uninstallRow(row, std::move(done));
    });
}

void AppStoreInstaller::uninstallRow(AppStoreData *row, std::function<void()> done)
{
    const AppRef ref = PendingAppConnections::appOf(*row);
    // Without a platform id or an authenticated account there is no remote account to delete, so
    // it goes straight to the local uninstall.
    if (!row->pipedreamId() || !row->isAuthenticated()) {
        Log::line(QStringLiteral("ℹ️ Skipping Pipedream account deletion"));
        return uninstallLocally(ref, std::nullopt, std::move(done));
    }
    QPointer<AppStoreInstaller> self(this);
    QPointer<PendingAppConnections> connections(&m_connections);
    // The answers go to the connections, which outlive this surface: a store closed while the
    // platform deletes the account still clears the row and its entry.
    auto local = [self, connections, ref, done](const std::optional<QString> &remoteError) {
        // The installer is preferred so the surface is updated. With the installer gone, the
        // connections still clear the row and its entry, and only done is called.
        if (self)
            return self->uninstallLocally(ref, remoteError, done);
        if (connections)
            connections->uninstallLocally(ref, [done](const std::optional<QString> &) { finish(done); });
    };
    // The uninstall goes on whatever the platform answers; a failure is only reported.
    auto failed = [ref, local](const IntegrationFailure &failure) {
        Log::line(QStringLiteral("❌ Failed to delete Pipedream account for ") + ref.name + QStringLiteral(": ") + plainForm(failure));
        Log::line(QStringLiteral("Error details: ") + failure.localizedDescription());
        local(failure.localizedDescription());
    };
    auto succeeded = [local] { local(std::nullopt); };
    PipedreamConnectService &connect = connectService();
    QPointer<PipedreamConnectService> client(&connect);
    // The connections, not this installer, are the callback context, so the answer still arrives
    // after the installer is destroyed.
    connect.getConnectedAccount(ref.slug, &m_connections, [connections, client, failed, succeeded](const IntegrationResult<std::optional<ConnectedAccount>> &r) {
        if (!r.ok())
            return failed(*r.failure);
        // The connect client or the connections are gone, so the remote deletion is skipped and
        // the uninstall goes on as succeeded.
        if (!client || !connections)
            return succeeded();
        if (const std::optional<ConnectedAccount> &account = *r.value) {
            client->deleteConnectedAccount(account->id, connections, [failed, succeeded](const IntegrationResult<bool> &deleted) {
                // Not found at the platform counts as deleted.
                if (!deleted.ok())
                    return failed(*deleted.failure);
                succeeded();
            });
            return;
        }
        // No account was found for the slug. Every connected account is logged with a running
        // number, and the uninstall proceeds.
        client->getAllConnectedAccounts(connections, [failed, succeeded](const IntegrationResult<QList<ConnectedAccount>> &all) {
            if (!all.ok())
                return failed(*all.failure);
            int number = 0;
            for (const ConnectedAccount &account : *all.value)
                Log::line(QStringLiteral("  %1. ID: %2, App: %3, App ID: %4").arg(++number).arg(account.id, account.app.name, account.app.id));
            succeeded();
        });
    });
}

// Saves first so the connections see the current row, then lets them clear the row and remove its
// entry. On success the row leaves the installed list and is refreshed if still readable. The
// message shows the remote error or is cleared. With the installer gone, only done runs.
void AppStoreInstaller::uninstallLocally(const AppRef &app, const std::optional<QString> &remoteError, std::function<void()> done)
{
    QPointer<AppStoreInstaller> self(this);
    saveRows();
    m_connections.uninstallLocally(app, [self, app, remoteError, done](const std::optional<QString> &failure) {
        if (!self)
            return finish(done);
        if (failure) {
            self->m_surface.showError(QStringLiteral("Failed to uninstall app: ") + *failure);
            self->removeInstalling(app.id);
            return finish(done);
        }
        self->m_surface.dropInstalled(app.id);
        // Re-read rather than kept, since the row may have been deleted while the connections
        // worked.
        if (AppStoreData *row = self->currentRow(app.id))
            self->m_surface.showRow(row);
        if (remoteError)
            self->m_surface.showError(QStringLiteral("App uninstalled locally, but failed to remove remote connection: ") + *remoteError);
        else
            self->m_surface.showError(std::nullopt);
        self->removeInstalling(app.id);
        finish(done);
    });
}

// ---- Browser connection -------------------------------------------------------------------

void AppStoreInstaller::handOverToBrowser(const AppRef &app, bool opened)
{
    if (!opened) {
        // Nothing reached the browser: waiting for a connection the user cannot make would end
        // in "not completed" texts. The connect client says what went wrong.
        m_surface.showError(connectService().errorMessage().value_or(QStringLiteral("Failed to open the connect page in your browser")));
        return;
    }
    // Saved before the handover so the connections, reading through their own context, find the
    // rows this surface changed. From here the app is held as awaiting by the connections.
    saveRows();
    m_connections.await(app);
}

void AppStoreInstaller::authenticatePendingApp(std::function<void()> done)
{
    if (!m_appPendingAuth || m_isProcessingAuth)
        return finish(done);
    // Uninstalled meanwhile (from another surface, say): there is no app to connect any more.
    const AppStoreData *current = currentRow(m_appPendingAuth->id());
    if (!current || !current->isInstalled()) {
        setShowAuthPopup(false);
        setAppPendingAuth(nullptr);
        return finish(done);
    }
    // m_isProcessingAuth makes a second request, made while the link is still opening, a no-op.
    // The flag is reset only in the callback.
    m_isProcessingAuth = true;
    const AppRef app = PendingAppConnections::appOf(*m_appPendingAuth);
    trackAuthentication(app, QStringLiteral("started"));
    // The popup and the pending app are cleared before the link opens, so the popup does not stay
    // up while the browser is opening.
    setShowAuthPopup(false);
    setAppPendingAuth(nullptr);
    QPointer<AppStoreInstaller> self(this);
    connectService().openConnectLink(app.slug, this, [self, app, done](bool opened) {
        if (!self)
            return;
        self->handOverToBrowser(app, opened);
        self->m_isProcessingAuth = false;
        finish(done);
    });
}

void AppStoreInstaller::cancelAuthentication()
{
    // The cancel event is tracked only if an app was pending; the resets below happen in every
    // case.
    if (m_appPendingAuth)
        trackAuthentication(PendingAppConnections::appOf(*m_appPendingAuth), QStringLiteral("cancelled"));
    setShowAuthPopup(false);
    setAppPendingAuth(nullptr);
    m_surface.showError(std::nullopt);
    m_isProcessingAuth = false;
}

void AppStoreInstaller::connectInstalledApp(AppStoreData *app, std::function<void()> done)
{
    // Unlike the popup path, this runs in the app's turn under the busy mark, which is cleared
    // once the link has opened or failed. The started hook tracks the event using the given
    // object.
    inTurn(app, std::move(done), [this](AppStoreData *given, std::function<void()> done) {
        AppStoreData *row = beginRowOperation(given, done, [this, given] {
            trackAuthentication(PendingAppConnections::appOf(*given), QStringLiteral("started_installed"));
        });
        if (!row)
            return;
        const AppRef ref = PendingAppConnections::appOf(*row);
        QPointer<AppStoreInstaller> self(this);
        connectService().openConnectLink(ref.slug, this, [self, ref, done](bool opened) {
            if (!self)
                return;
            self->handOverToBrowser(ref, opened);
            self->removeInstalling(ref.id);
            finish(done);
        });
    });
}
