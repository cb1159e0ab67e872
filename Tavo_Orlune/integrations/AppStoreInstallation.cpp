// Installing, updating and uninstalling store apps, and connecting their accounts in the
// browser: the operations of AppStoreViewModel that change whether an app is usable by the
// assistant.
#include "integrations/AppStoreViewModel.h"

#include "Controller/mcp/FutureDelivery.h"
#include "Platform/Log.h"
#include "Platform/NotificationCenter.h"
#include "Platform/Scheduler.h"
#include "Platform/Store/ModelContext.h"
#include "Platform/UuidText.h"
#include "analytics/AnalyticsService.h"
#include "integrations/ApplicationActivation.h"
#include "integrations/PipedreamConnectService.h"
#include "mcp/MCPConfigManager.h"
#include "model/SwiftDataService.h"

#include <QFuture>
#include <QPointer>
#include <memory>

namespace {
const QString kAwaitingBrowserText =
    QStringLiteral("Please complete the account connection in your browser. We'll verify your connection automatically.");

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
    return failure.localizedDescription();
}

// Posted on a later main-queue turn, after the step that decided it has finished, so that the
// tool runtime's observer never runs inside the store's operation.
void postConfigChanged()
{
    // Passing the notification center as the context object ties the deferred post to it rather
    // than to this view model, so the notice goes out even if the view model is destroyed first.
    MainQueue::post(&NotificationCenter::defaultCenter(),
                    [] { NotificationCenter::defaultCenter().post(QStringLiteral("MCPConfigChanged")); });
}
}

// Uses the service held in m_connectService when one is set, otherwise the shared instance; every
// connect-platform call in this file goes through here.
PipedreamConnectService &AppStoreViewModel::connectService() const
{
    return m_connectService ? *m_connectService : PipedreamConnectService::shared();
}

// Copies the identifying fields into a value. Callbacks that run after the row object may be gone
// still know the app's id, name, slug, category and developer, because they capture this value and
// not the pointer.
AppStoreViewModel::AppRef AppStoreViewModel::refOf(const AppStoreData &app)
{
    return AppRef{app.id(), app.name(), app.resolvedSlug(), app.category(), app.developer()};
}

// Re-reads the row by id rather than trusting a pointer held across an asynchronous step; every
// caller treats null as the app being gone.
AppStoreData *AppStoreViewModel::currentRow(const QUuid &id) const
{
    // A row that cannot be read is treated as gone: the operations drop such failures.
    try {
        return m_databaseService->fetchAppStoreItem(id);
    } catch (const std::exception &) {
        return nullptr;
    }
}

// Builds a new set and hands it to the setter rather than editing the member, so each change
// passes through setAppsCurrentlyInstalling.
void AppStoreViewModel::insertInstalling(const QUuid &id)
{
    QSet<QUuid> next = m_appsCurrentlyInstalling;
    next.insert(id);
    setAppsCurrentlyInstalling(next);
}

void AppStoreViewModel::removeInstalling(const QUuid &id)
{
    QSet<QUuid> next = m_appsCurrentlyInstalling;
    next.remove(id);
    setAppsCurrentlyInstalling(next);
}

// Marks the app as busy, runs the optional started hook, then re-reads the row. When app is null,
// done is called and null returned with no busy mark. When the row cannot be read, the mark is
// cleared and done is called. A non-null return leaves the id in the installing set, and the
// caller must remove it on every later path.
AppStoreData *AppStoreViewModel::beginRowOperation(AppStoreData *app, const std::function<void()> &done,
                                                  const std::function<void()> &started)
{
    if (!app) {
        finish(done);
        return nullptr;
    }
    const QUuid id = app->id();
    insertInstalling(id);
    if (started)
        started();
    AppStoreData *row = currentRow(id);
    // The busy mark was set before the read, so it is cleared here; otherwise the app would stay
    // shown as installing.
    if (!row) {
        removeInstalling(id);
        finish(done);
    }
    return row;
}

// Rebuilds the installed list without rows whose id matches. An id that is not present leaves the
// contents as they were, but the setter is still called.
void AppStoreViewModel::removeFromInstalled(const QUuid &id)
{
    QList<AppStoreData *> next;
    for (AppStoreData *row : m_installedApps)
        if (row->id() != id)
            next.append(row);
    setInstalledApps(next);
}

void AppStoreViewModel::trackAuthentication(const AppRef &app, const QString &action)
{
    AnalyticsService::shared().trackAppAuthentication(
        app.name, UuidText::toText(app.id), action,
        {{QStringLiteral("category"), app.category}, {QStringLiteral("developer"), app.developer}});
}

// The server address is looked up by the app's resolved slug, not its name; the name is only used
// as the entry's key in the tool runtime's config.
QString AppStoreViewModel::mcpServerURL(const AppStoreData &app) const
{
    return connectService().appServerURL(app.resolvedSlug());
}

// ---- Install, update, uninstall -----------------------------------------------------------

void AppStoreViewModel::toggleInstallation(AppStoreData *app, std::function<void()> done)
{
    // Uninstalls an installed row and installs otherwise. On either path the busy mark is cleared
    // and done is called when the asynchronous work ends. If the view model is destroyed first,
    // neither happens.
    AppStoreData *row = beginRowOperation(app, done);
    if (!row)
        return;
    const QUuid id = row->id();
    const QVariantMap properties{{QStringLiteral("category"), row->category()}, {QStringLiteral("developer"), row->developer()}};
    QPointer<AppStoreViewModel> self(this);
    if (row->isInstalled()) {
        AnalyticsService::shared().trackAppUninstallation(row->name(), UuidText::toText(id), properties);
        // The flags are cleared before the server entry is removed. If the removal then fails, the
        // row still reads as uninstalled: the failure path reports an error but does not restore
        // them.
        row->setIsInstalled(false);
        row->setMcpInstalled(false);
        row->setMcpConnected(false);
        // Guards against the row object being deleted while the removal runs; a deleted row is
        // simply not refreshed in the lists.
        QPointer<AppStoreData> kept(row);
        FutureDelivery::deliver<void>(
            this, MCPConfigManager::shared().removeServer(row->name()),
            [self, kept, id, done] {
                if (!self)
                    return;
                // The installed list is filtered by id, so this step works even when kept is
                // already null.
                self->removeFromInstalled(id);
                if (kept)
                    self->replaceAppInAllLists(kept);
                self->removeInstalling(id);
                finish(done);
            },
            [self, id, done](const QString &failure) {
                if (!self)
                    return;
                self->setErrorMessage(QStringLiteral("Failed to update app: ") + failure);
                self->removeInstalling(id);
                finish(done);
            });
        return;
    }
    AnalyticsService::shared().trackAppInstallation(row->name(), UuidText::toText(id), properties);
    installApp(row, [self, id, done] {
        if (!self)
            return;
        self->removeInstalling(id);
        finish(done);
    });
}

// Asks the tool runtime whether a server entry already exists under the app's name, then hands the
// answer to finishInstall.
void AppStoreViewModel::installApp(AppStoreData *app, std::function<void()> done)
{
    const QUuid id = app->id();
    QPointer<AppStoreViewModel> self(this);
    QPointer<AppStoreData> row(app);
    // The answers come from the tool runtime's thread; a view model closed before they arrive
    // (the store closed during an install) gets nothing.
    FutureDelivery::deliver<bool>(
        this, MCPConfigManager::shared().isServerInstalled(app->name()),
        [self, row, done](bool exists) {
            if (!self)
                return;
            // The row object was deleted while the query ran. The operation ends through done with
            // no message and no change to the lists.
            if (!row)
                return finish(done);
            self->finishInstall(row, exists, done);
        },
        [self, id, done](const QString &failure) {
            if (!self)
                return;
            self->setErrorMessage(QStringLiteral("Failed to install app: ") + failure);
            self->removeInstalling(id);
            finish(done);
        });
}

// Marks the row installed, and marks its entry present when the runtime already has one. It then
// asks the connect service whether an account is connected for the slug and picks the ending.
// Example: entry missing and account connected leads to a server entry being added first. Entry
// present or no account leads straight to conclude.
void AppStoreViewModel::finishInstall(AppStoreData *app, bool entryExists, std::function<void()> done)
{
    if (entryExists)
        app->setMcpInstalled(true);
    app->setIsInstalled(true);
    replaceAppInAllLists(app);
    const AppRef ref = refOf(*app);
    // The row is checked again before a status request that may take a while. The done given here
    // is the caller's completion; in toggleInstallation that completion also clears the busy mark.
    if (!currentRow(ref.id)) {
        setErrorMessage(QStringLiteral("Failed to retrieve updated app data"));
        return finish(done);
    }
    QPointer<AppStoreViewModel> self(this);
    connectService().checkConnectionStatus(ref.slug, this, [self, ref, entryExists, done](const IntegrationResult<bool> &result) {
        if (!self)
            return;
        // A check that fails counts as no connected account: the user is offered to connect.
        const bool connected = result.ok() && *result.value;
        // Re-read because the row object may have been deleted while the status check ran.
        AppStoreData *row = self->currentRow(ref.id);
        if (!row) {
            self->setErrorMessage(QStringLiteral("Failed to retrieve updated app data"));
            return finish(done);
        }
        row->setMcpConnected(connected);
        self->replaceAppInAllLists(row);
        // The shared ending. A connected app clears any pending popup, while an unconnected one
        // opens the popup for the current row. Both clear the message, drop the busy mark and
        // install the activation observer, so that returning from the browser triggers a check.
        const auto conclude = [self, ref, connected, done] {
            if (!self)
                return;
            if (connected) {
                self->setAppPendingAuth(nullptr);
                self->setErrorMessage(std::nullopt);
            } else {
                self->setShowAuthPopup(true);
                self->setAppPendingAuth(self->currentRow(ref.id));
                self->setErrorMessage(std::nullopt);
            }
            self->removeInstalling(ref.id);
            // Installed even for a connected app; setupAuthObserver returns at once when an
            // observer already exists.
            self->setupAuthObserver();
            finish(done);
        };
        // An account connected earlier (before an uninstall of the entry alone, or from another
        // machine) has no other way to get its server entry back: no check would find it
        // newly connected. It gets one as a new connection does.
        if (!connected || entryExists)
            return conclude();
        self->addServerForConnectedApp(ref, [self, conclude](const std::optional<QString> &failure) {
            if (!self)
                return;
            // conclude clears the message, so it runs first; setting the failure text afterwards
            // keeps that text visible.
            conclude();
            if (failure)
                self->setErrorMessage(QStringLiteral("Failed to install app: ") + *failure);
        });
    });
}

// Writes a server entry named after the app that points at its connect URL. done receives nullopt
// on success or when the row is gone, and the failure text otherwise. Neither outcome calls done
// if the view model was destroyed meanwhile.
void AppStoreViewModel::addServerForConnectedApp(const AppRef &app, std::function<void(const std::optional<QString> &)> done)
{
    AppStoreData *row = currentRow(app.id);
    if (!row)
        return done(std::nullopt);
    QPointer<AppStoreViewModel> self(this);
    FutureDelivery::deliver<void>(
        this, MCPConfigManager::shared().addServer(row->name(), mcpServerURL(*row)),
        [self, app, done] {
            if (!self)
                return;
            // mcpInstalled is set only if the row still exists; the config-changed notice and done
            // follow either way.
            if (AppStoreData *current = self->currentRow(app.id)) {
                current->setMcpInstalled(true);
                self->replaceAppInAllLists(current);
            }
            postConfigChanged();
            done(std::nullopt);
        },
        [self, done](const QString &failure) {
            if (!self)
                return;
            postConfigChanged();
            done(failure);
        });
}

// Clears the updatable flag, reloads the updatable list and refreshes the row. It runs
// synchronously and takes no busy mark.
void AppStoreViewModel::updateApp(AppStoreData *app, std::function<void()> done)
{
    AppStoreData *row = app ? currentRow(app->id()) : nullptr;
    if (!row)
        return finish(done);
    AnalyticsService::shared().trackAppStoreInteraction(
        QStringLiteral("app_updated"), row->name(),
        {{QStringLiteral("app_id"), UuidText::toText(row->id())}, {QStringLiteral("category"), row->category()},
         {QStringLiteral("developer"), row->developer()}});
    row->setIsUpdatable(false);
    loadUpdatableApps();
    replaceAppInAllLists(row);
    finish(done);
}

// When the row has a platform id and is authenticated, the remote connected account is deleted
// first; after that, the local uninstall always runs. Example: getConnectedAccount fails, so the
// failure is logged, the row is uninstalled locally, and the message becomes the "uninstalled
// locally, but failed to remove remote connection" text.
void AppStoreViewModel::uninstallApp(AppStoreData *app, std::function<void()> done)
{
    AppStoreData *row = beginRowOperation(app, done);
    if (!row)
        return;
    if (!row->pipedreamId() || !row->isAuthenticated()) {
        Log::line(QStringLiteral("ℹ️ Skipping Pipedream account deletion"));
        return uninstallLocally(row, std::nullopt, std::move(done));
    }
    const AppRef ref = refOf(*row);
    QPointer<AppStoreViewModel> self(this);
    // The uninstall goes on whatever the platform answers; a failure is only reported.
    auto failed = [self, ref, done](const IntegrationFailure &failure) {
        if (!self)
            return;
        Log::line(QStringLiteral("❌ Failed to delete Pipedream account for ") + ref.name + QStringLiteral(": ") + plainForm(failure));
        Log::line(QStringLiteral("Error details: ") + failure.localizedDescription());
        // The row is re-read after the remote call. A row gone by then ends with the busy mark
        // cleared and no message.
        AppStoreData *current = self->currentRow(ref.id);
        if (!current) {
            self->removeInstalling(ref.id);
            return finish(done);
        }
        self->uninstallLocally(current, failure.localizedDescription(), done);
    };
    auto succeeded = [self, ref, done] {
        if (!self)
            return;
        AppStoreData *current = self->currentRow(ref.id);
        if (!current) {
            self->removeInstalling(ref.id);
            return finish(done);
        }
        self->uninstallLocally(current, std::nullopt, done);
    };
    PipedreamConnectService &connect = connectService();
    QPointer<PipedreamConnectService> client(&connect);
    connect.getConnectedAccount(ref.slug, this, [self, client, failed, succeeded](const IntegrationResult<std::optional<ConnectedAccount>> &r) {
        if (!self)
            return;
        if (!r.ok())
            return failed(*r.failure);
        // The connect client was destroyed while answering, so the remote deletion is skipped and
        // the uninstall proceeds as if it had succeeded.
        if (!client)
            return succeeded();
        if (const std::optional<ConnectedAccount> &account = *r.value) {
            client->deleteConnectedAccount(account->id, self, [failed, succeeded](const IntegrationResult<bool> &deleted) {
                // Not found at the platform counts as deleted.
                if (!deleted.ok())
                    return failed(*deleted.failure);
                succeeded();
            });
            return;
        }
        // No account was found for the slug. Every connected account is logged with a running
        // number, and the uninstall proceeds as succeeded.
        client->getAllConnectedAccounts(self, [failed, succeeded](const IntegrationResult<QList<ConnectedAccount>> &all) {
            if (!all.ok())
                return failed(*all.failure);
            int number = 0;
            for (const ConnectedAccount &account : *all.value)
                Log::line(QStringLiteral("  %1. ID: %2, App: %3, App ID: %4").arg(++number).arg(account.id, account.app.name, account.app.id));
            succeeded();
        });
    });
}

// Clears the installed, entry, connection and authenticated flags, then removes the server entry
// by name. On success the row leaves the installed list, and the message shows either the remote
// error or nothing. On failure only the failure is shown. The busy mark is cleared on both paths.
void AppStoreViewModel::uninstallLocally(AppStoreData *row, const std::optional<QString> &remoteError, std::function<void()> done)
{
    const QUuid id = row->id();
    row->setIsInstalled(false);
    row->setMcpInstalled(false);
    row->setMcpConnected(false);
    // Unlike the uninstall in toggleInstallation, this path also clears isAuthenticated.
    row->setIsAuthenticated(false);
    QPointer<AppStoreViewModel> self(this);
    QPointer<AppStoreData> kept(row);
    FutureDelivery::deliver<void>(
        this, MCPConfigManager::shared().removeServer(row->name()),
        [self, kept, id, remoteError, done] {
            if (!self)
                return;
            self->removeFromInstalled(id);
            if (kept)
                self->replaceAppInAllLists(kept);
            if (remoteError)
                self->setErrorMessage(QStringLiteral("App uninstalled locally, but failed to remove remote connection: ") + *remoteError);
            else
                self->setErrorMessage(std::nullopt);
            self->removeInstalling(id);
            finish(done);
        },
        [self, id, done](const QString &failure) {
            if (!self)
                return;
            self->setErrorMessage(QStringLiteral("Failed to uninstall app: ") + failure);
            self->removeInstalling(id);
            finish(done);
        });
}

// ---- Browser connection -------------------------------------------------------------------

void AppStoreViewModel::handOverToBrowser(const AppRef &app, bool opened)
{
    if (!opened) {
        // Nothing reached the browser: waiting for a connection the user cannot make would end
        // in "not completed" texts. The connect client says what went wrong.
        setErrorMessage(connectService().errorMessage().value_or(QStringLiteral("Failed to open the connect page in your browser")));
        return;
    }
    // Joining the awaiting set lets checkPendingAuthentications, run on each activation, verify
    // this app; verify removes the id only once a new connection is confirmed.
    m_appsAwaitingAuth.insert(app.id);
    setErrorMessage(kAwaitingBrowserText);
    scheduleVerification(app);
}

void AppStoreViewModel::authenticatePendingApp(std::function<void()> done)
{
    // m_isProcessingAuth makes a second request, made while the link is still opening, a no-op.
    // The flag is reset only in the callback, after the handover.
    if (!m_appPendingAuth || m_isProcessingAuth)
        return finish(done);
    m_isProcessingAuth = true;
    const AppRef app = refOf(*m_appPendingAuth);
    trackAuthentication(app, QStringLiteral("started"));
    // The popup and the pending app are cleared before the link opens, so the popup does not stay
    // up while the browser is opening.
    setShowAuthPopup(false);
    setAppPendingAuth(nullptr);
    QPointer<AppStoreViewModel> self(this);
    connectService().openConnectLink(app.slug, this, [self, app, done](bool opened) {
        if (!self)
            return;
        self->handOverToBrowser(app, opened);
        self->m_isProcessingAuth = false;
        finish(done);
    });
}

void AppStoreViewModel::cancelAuthentication()
{
    // The cancel event is tracked only if an app was pending; the resets below happen in every
    // case.
    if (m_appPendingAuth)
        trackAuthentication(refOf(*m_appPendingAuth), QStringLiteral("cancelled"));
    setShowAuthPopup(false);
    setAppPendingAuth(nullptr);
    setErrorMessage(std::nullopt);
    m_isProcessingAuth = false;
}

void AppStoreViewModel::connectInstalledApp(AppStoreData *app, std::function<void()> done)
{
    // The same browser handover, for an app that is already installed, held under the busy mark.
    // The started hook tracks the event right after the mark is set, using the given object rather
    // than the re-read row.
    AppStoreData *row = beginRowOperation(app, done, [this, app] {
        trackAuthentication(refOf(*app), QStringLiteral("started_installed"));
    });
    if (!row)
        return;
    const AppRef ref = refOf(*row);
    QPointer<AppStoreViewModel> self(this);
    connectService().openConnectLink(ref.slug, this, [self, ref, done](bool opened) {
        if (!self)
            return;
        self->handOverToBrowser(ref, opened);
        // Unlike the popup path, this path installs the activation observer itself, and does so
        // only when the page opened.
        if (opened)
            self->setupAuthObserver();
        self->removeInstalling(ref.id);
        finish(done);
    });
}

void AppStoreViewModel::scheduleAuthVerification(AppStoreData *app)
{
    scheduleVerification(refOf(*app));
}

// Checks once after kVerificationDelayMs. If the row is still not authenticated, it checks once
// more after a second delay that counts from the end of the first check. No further retries are
// scheduled here; later checks come from the activation observer.
void AppStoreViewModel::scheduleVerification(const AppRef &ref)
{
    QPointer<AppStoreViewModel> self(this);
    Scheduler::instance().singleShot(kVerificationDelayMs, this, [self, ref] {
        if (!self)
            return;
        self->verify(ref, [self, ref] {
            if (!self)
                return;
            Scheduler::instance().singleShot(kVerificationDelayMs, self.data(), [self, ref] {
                if (!self)
                    return;
                const AppStoreData *row = self->currentRow(ref.id);
                if (row && !row->isAuthenticated())
                    self->verify(ref, {});
            });
        });
    });
}

// Holds at most one connection to the activation signal. Each activation posts
// checkPendingAuthentications to a later main-queue turn. verify disconnects the observer once no
// app is awaiting a connection.
void AppStoreViewModel::setupAuthObserver()
{
    if (m_authObserver)
        return;
    QPointer<AppStoreViewModel> self(this);
    m_authObserver = connect(&ApplicationActivation::instance(), &ApplicationActivation::becameActive, this, [self] {
        MainQueue::post(self.data(), [self] {
            if (self)
                self->checkPendingAuthentications();
        });
    });
}

void AppStoreViewModel::checkPendingAuthentications(std::function<void()> done)
{
    // The set as it is now; apps that start or stop waiting meanwhile do not change this pass.
    auto pass = std::make_shared<PendingPass>();
    pass->ids = m_appsAwaitingAuth.values();
    pass->done = std::move(done);
    checkNextPending(pass);
}

// Walks the snapshot one id at a time. Rows that are gone, unreadable or already authenticated are
// skipped. The first one left is verified, and the pass resumes from verify's completion. done
// runs once the list is empty. Example: ids A then B with A authenticated gives A skipped, B
// verified, then done.
void AppStoreViewModel::checkNextPending(std::shared_ptr<PendingPass> pass)
{
    while (!pass->ids.isEmpty()) {
        const QUuid id = pass->ids.takeFirst();
        AppStoreData *row = nullptr;
        try {
            // Reads through the model context with a limit of one, and a throwing fetch counts as
            // no row.
            const QList<AppStoreData *> rows =
                m_databaseService->context()->fetch<AppStoreData>(Predicate::equal(QStringLiteral("id"), id), {}, 1);
            row = rows.isEmpty() ? nullptr : rows.first();
        } catch (const std::exception &) {
            row = nullptr;
        }
        if (!row || row->isAuthenticated())
            continue;
        QPointer<AppStoreViewModel> self(this);
        verify(refOf(*row), [self, pass] {
            // A view model destroyed mid-pass stops the walk, and the pass's done is never called.
            if (self)
                self->checkNextPending(pass);
        });
        return;
    }
    finish(pass->done);
}

void AppStoreViewModel::verifyAuthentication(AppStoreData *app, std::function<void()> done)
{
    if (!app)
        return finish(done);
    verify(refOf(*app), std::move(done));
}

// Marks the row as verifying, asks the connect service, then writes the answer into both
// mcpConnected and isAuthenticated. A newly connected app gets a success event, leaves the
// awaiting set, and gets a server entry if it has none. A connection already known ends quietly,
// and an unconnected app gets the not-completed text.
void AppStoreViewModel::verify(const AppRef &app, std::function<void()> done)
{
    if (AppStoreData *row = currentRow(app.id)) {
        row->setIsVerifyingAuth(true);
        replaceAppInAllLists(row);
    }
    QPointer<AppStoreViewModel> self(this);
    connectService().checkConnectionStatus(app.slug, this, [self, app, done](const IntegrationResult<bool> &result) {
        if (!self)
            return;
        if (!result.ok())
            return self->verifyFailed(app, result.failure->localizedDescription(), done);
        const bool connected = *result.value;
        AppStoreData *row = self->currentRow(app.id);
        // The row is gone, so done runs without a message.
        if (!row)
            return finish(done);
        const bool wasConnected = row->isAuthenticated();
        row->setMcpConnected(connected);
        row->setIsAuthenticated(connected);
        row->setIsVerifyingAuth(false);
        self->replaceAppInAllLists(row);
        if (!connected) {
            self->setErrorMessage(QStringLiteral("Authentication not completed yet. Please complete the process in your browser."));
            return finish(done);
        }
        // The app was already authenticated before this check: no event, no message, and the id
        // stays in the awaiting set.
        if (wasConnected)
            return finish(done);

        self->trackAuthentication(app, QStringLiteral("success"));
        const auto concluded = [self, app, done] {
            if (!self)
                return;
            self->m_appsAwaitingAuth.remove(app.id);
            // The observer is dropped only when the last awaiting app has been confirmed.
            if (self->m_appsAwaitingAuth.isEmpty() && self->m_authObserver) {
                QObject::disconnect(self->m_authObserver);
                self->m_authObserver = {};
            }
            finish(done);
        };
        if (row->mcpInstalled()) {
            self->setErrorMessage(app.name + QStringLiteral(" has been successfully authenticated!"));
            // The entry already exists, so the runtime is only told to reload its config.
            postConfigChanged();
            return concluded();
        }
        self->addServerForConnectedApp(app, [self, app, concluded](const std::optional<QString> &failure) {
            if (!self)
                return;
            if (failure)
                self->setErrorMessage(QStringLiteral("Authentication successful but failed to add MCP server: ") + *failure);
            else
                self->setErrorMessage(app.name + QStringLiteral(" has been successfully authenticated!"));
            concluded();
        });
    });
}

// Clears the verifying flag if the row still exists and reports the failure. The app stays in the
// awaiting set, so a later activation checks it again.
void AppStoreViewModel::verifyFailed(const AppRef &app, const QString &description, std::function<void()> done)
{
    if (AppStoreData *row = currentRow(app.id)) {
        row->setIsVerifyingAuth(false);
        replaceAppInAllLists(row);
    }
    setErrorMessage(QStringLiteral("Failed to verify authentication status: ") + description);
    finish(done);
}
