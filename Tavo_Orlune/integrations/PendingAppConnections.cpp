/*
 * Tracks the apps whose account connection the user completes in the browser, and runs every
 * operation on one app through a per-id queue so that only one runs at a time. Rows are read and
 * written through this object's own data service; each write is saved and then reported as
 * appChanged, and user messages go out as message. Awaited apps are checked twice after fixed
 * delays and again each time the application becomes active. A confirmed connection gets its MCP
 * server added through the configuration writer, and the tool runtime is notified on a later turn.
 * A generation counter, raised at sign-out, makes checks scheduled, queued or answered before it
 * drop their results.
 */
#include "integrations/PendingAppConnections.h"

#include "Controller/mcp/FutureDelivery.h"
#include "Platform/Log.h"
#include "Platform/NotificationCenter.h"
#include "Platform/Scheduler.h"
#include "Platform/Store/ModelContainer.h"
#include "Platform/Store/ModelContext.h"
#include "Platform/UuidText.h"
#include "analytics/AnalyticsService.h"
#include "integrations/ApplicationActivation.h"
#include "integrations/IntegrationHttp.h"
#include "integrations/PipedreamConnectService.h"
#include "mcp/MCPConfigManager.h"
#include "model/AppStoreData.h"
#include "model/SwiftDataService.h"
#include "Controller/mcp/Notifications.h"
#include "account/Notifications.h"

#include <QFuture>

namespace {
// Every path of the operations below ends through this, so a caller may pass an empty callback.
void finish(const std::function<void()> &done)
{
    if (done)
        done();
}

// Posted on a later main-queue turn, after the step that decided it has finished, so that the
// tool runtime's observer never runs inside the store's operation.
void postConfigChanged()
{
    MainQueue::post(&NotificationCenter::defaultCenter(),
                    [] { NotificationCenter::defaultCenter().post(McpNotifications::MCPConfigChanged); });
}

// Ends an operation's turn once: when it says so, or when the last of its callbacks is dropped
// (its surface closed), then on a later turn.
struct Turn {
    // Cleared by end before it is called, so a second end, including the one from the destructor,
    // does nothing.
    std::function<void(bool now)> ended;
    void end(bool now)
    {
        if (auto e = std::exchange(ended, {}))
            e(now);
    }
    // Ending here passes false, so the next queued operation starts on a later turn rather than
    // inside the release of the last callback copy.
    ~Turn() { end(false); }
};
}

// Takes the fields an awaited check needs from the row, so checks keep working from the App when
// the row is read again later or is gone.
PendingAppConnections::App PendingAppConnections::appOf(const AppStoreData &row)
{
    return App{row.id(), row.name(), row.resolvedSlug(), row.category(), row.developer()};
}

// One instance per container, found among its direct children; later calls must pass the same
// configuration writer and activation relay, and a connect client may only fill an empty slot,
// never replace a different one.
PendingAppConnections &PendingAppConnections::of(ModelContainer *container, const StoreServices &services)
{
    Q_ASSERT(services.config && services.activation);
    if (auto *existing = container->findChild<PendingAppConnections *>(QString(), Qt::FindDirectChildrenOnly)) {
        Q_ASSERT(!existing->m_connect || existing->m_connect == services.connect);
        Q_ASSERT(existing->m_config == services.config && existing->m_activation == services.activation);
        // Only a client that is gone is replaced.
        if (!existing->m_connect)
            existing->m_connect = services.connect;
        return *existing;
    }
    // Its data service works on the given container, and the parent makes it end with that
    // container.
    auto *made = new PendingAppConnections(container);
    made->m_connect = services.connect;
    made->m_config = services.config;
    made->m_activation = services.activation;
    made->setParent(container);
    return *made;
}

PendingAppConnections::PendingAppConnections(ModelContainer *container)
    : m_data(std::make_unique<SwiftDataService>(container))
{
    // The connections were the signed-in user's: after sign-out nobody awaits them.
    NotificationCenter::defaultCenter().addObserver(AccountNotifications::logoutCompleted, this, [this](const Notification &) {
        // After this increment, every scheduled check, queued verify and answer still in flight
        // compares unequal to the generation and drops its result.
        ++m_generation;
        m_awaiting.clear();
        QObject::disconnect(m_observer);
        m_observer = {};
    });
}

PendingAppConnections::~PendingAppConnections()
{
    // Turns still queued end with the object: nothing runs them any more.
    m_queues.clear();
    QObject::disconnect(m_observer);
}

// Every use of the connect client goes through here: server addresses, status checks and server
// removal.
PipedreamConnectService &PendingAppConnections::connectService() const
{
    Q_ASSERT(m_connect);
    return *m_connect;
}

QString PendingAppConnections::mcpServerURL(const QString &slug) const
{
    return connectService().appServerURL(slug);
}

// A throwing fetch gives null, so callers handle it the same way as a deleted row.
AppStoreData *PendingAppConnections::readRow(SwiftDataService &data, const QUuid &id)
{
    // A row that cannot be read is treated as gone: the operations drop such failures.
    try {
        return data.fetchAppStoreItem(id);
    } catch (const std::exception &) {
        return nullptr;
    }
}

AppStoreData *PendingAppConnections::row(const QUuid &id) const
{
    return readRow(*m_data, id);
}

// A failed save is only logged; appChanged is still emitted so listeners read the row again.
void PendingAppConnections::saved(const QUuid &id)
{
    try {
        m_data->context()->save();
    } catch (const std::exception &e) {
        Log::line(QStringLiteral("❌ [Store] Could not save an app's connection state: ") + QString::fromUtf8(e.what()));
    }
    Q_EMIT appChanged(id);
}

void PendingAppConnections::say(const QString &text)
{
    Q_EMIT message(text);
}

// ---- One operation per app at a time ----------------------------------------------------------

void PendingAppConnections::runForApp(const QUuid &id, std::function<void(std::function<void()>)> operation)
{
    // Queues the operation behind any earlier one for the same id; only the head of the queue
    // runs. For example, if a verify arrives while an uninstall of the same app runs, the queue
    // holds two entries and the verify starts only when the uninstall calls its ended callback.
    QPointer<PendingAppConnections> self(this);
    auto start = [self, id, operation] {
        auto turn = std::make_shared<Turn>();
        turn->ended = [self, id](bool now) {
            if (!self)
                return;
            if (now)
                return self->runNext(id);
            MainQueue::post(self.data(), [self, id] {
                if (self)
                    self->runNext(id);
            });
        };
        // Each copy of this callback shares one Turn; if every copy is dropped without being
        // called, the Turn's destructor still advances the queue.
        operation([turn] { turn->end(true); });
    };
    QList<std::function<void()>> &queue = m_queues[id];
    queue.append(start);
    // Only a queue that was empty starts its new entry here; runNext starts the others as each
    // earlier one ends.
    if (queue.size() == 1)
        start();
}

void PendingAppConnections::runNext(const QUuid &id)
{
    auto it = m_queues.find(id);
    if (it == m_queues.end())
        return;
    // Removes the finished head. An empty queue is erased, so m_queues.contains(id) means exactly
    // that an operation on the app is running or waiting, which verify relies on.
    it->removeFirst();
    if (it->isEmpty()) {
        m_queues.erase(it);
        return;
    }
    const std::function<void()> next = it->first();
    next();
}

// ---- Awaited connections ---------------------------------------------------------------------

void PendingAppConnections::await(const App &app)
{
    // A second await for the same id replaces the earlier entry and schedules a further pair of
    // checks.
    m_awaiting.insert(app.id, app);
    say(QStringLiteral("Please complete the account connection in your browser. We'll verify your connection automatically."));
    schedule(app);
    setupObserver();
}

void PendingAppConnections::forget(const QUuid &id)
{
    m_awaiting.remove(id);
}

QSet<QUuid> PendingAppConnections::awaiting() const
{
    const QList<QUuid> ids = m_awaiting.keys();
    return QSet<QUuid>(ids.begin(), ids.end());
}

// First check after kVerificationDelayMs; once it is done, a second one after another delay, but
// only while the row exists and is not yet authenticated. Either is dropped after a sign-out.
void PendingAppConnections::schedule(const App &app)
{
    QPointer<PendingAppConnections> self(this);
    const quint64 generation = m_generation;
    Scheduler::instance().singleShot(kVerificationDelayMs, this, [self, app, generation] {
        if (!self || generation != self->m_generation)
            return;
        self->verify(app, [self, app, generation] {
            if (!self)
                return;
            Scheduler::instance().singleShot(kVerificationDelayMs, self.data(), [self, app, generation] {
                if (!self || generation != self->m_generation)
                    return;
                AppStoreData *current = self->row(app.id);
                if (current && !current->isAuthenticated())
                    self->verify(app, current, {});
            });
        });
    });
}

// Holds at most one connection; the check itself runs on a later main-queue turn.
void PendingAppConnections::setupObserver()
{
    if (m_observer)
        return;
    QPointer<PendingAppConnections> self(this);
    m_observer = connect(m_activation, &ApplicationActivation::becameActive, this, [self] {
        MainQueue::post(self.data(), [self] {
            if (self)
                self->checkPending();
        });
    });
}

void PendingAppConnections::checkPending(std::function<void()> done)
{
    // The set as it is now; apps that start or stop waiting meanwhile do not change this pass.
    auto pass = std::make_shared<Pass>();
    pass->ids = m_awaiting.keys();
    pass->generation = m_generation;
    pass->done = std::move(done);
    checkNext(pass);
}

void PendingAppConnections::checkNext(std::shared_ptr<Pass> pass)
{
    // A sign-out ends the pass: its apps were the earlier user's.
    while (!pass->ids.isEmpty() && pass->generation == m_generation) {
        const QUuid id = pass->ids.takeFirst();
        AppStoreData *current = row(id);
        if (!current || current->isAuthenticated())
            continue;
        QPointer<PendingAppConnections> self(this);
        verify(appOf(*current), current, [self, pass] {
            if (self)
                self->checkNext(pass);
        });
        return;
    }
    finish(pass->done);
}

void PendingAppConnections::verify(const App &app, std::function<void()> done)
{
    verify(app, nullptr, std::move(done));
}

void PendingAppConnections::verify(const App &app, AppStoreData *read, std::function<void()> done)
{
    QPointer<PendingAppConnections> self(this);
    // With no operation on the app running, runForApp starts this one before it returns: the
    // caller's row is still current then. One that waits for its turn reads the row again.
    QPointer<AppStoreData> current(m_queues.contains(app.id) ? nullptr : read);
    // A check asked for before a sign-out and still waiting for its turn after it is dropped.
    const quint64 generation = m_generation;
    runForApp(app.id, [self, app, current, generation, done](std::function<void()> ended) {
        if (!self)
            return ended();
        // A dropped check still calls done, so a pass waiting on it moves on.
        if (generation != self->m_generation) {
            finish(done);
            return ended();
        }
        // The caller's done runs before ended, so its effects come before the next queued
        // operation on the app starts.
        self->verifyNow(app, current, generation, [ended, done] {
            finish(done);
            ended();
        });
    });
}

void PendingAppConnections::verifyNow(const App &app, AppStoreData *read, quint64 generation, std::function<void()> done)
{
    // The verifying flag is saved before the request, so cards can show it while the answer is
    // pending.
    if (AppStoreData *current = read ? read : row(app.id)) {
        current->setIsVerifyingAuth(true);
        saved(app.id);
    }
    QPointer<PendingAppConnections> self(this);
    connectService().checkConnectionStatus(app.slug, this, [self, app, generation, done](const IntegrationResult<bool> &result) {
        if (!self)
            return;
        if (generation != self->m_generation) {
            // Asked before a sign-out: the answer is about the earlier user's account.
            if (AppStoreData *current = self->row(app.id)) {
                current->setIsVerifyingAuth(false);
                self->saved(app.id);
            }
            return finish(done);
        }
        if (!result.ok()) {
            if (AppStoreData *current = self->row(app.id)) {
                current->setIsVerifyingAuth(false);
                self->saved(app.id);
            }
            self->say(QStringLiteral("Failed to verify authentication status: ") + result.failure->localizedDescription());
            return finish(done);
        }
        const bool connected = *result.value;
        // Read again after the answer, since the row may have changed or been deleted while the
        // request ran.
        AppStoreData *current = self->row(app.id);
        if (!current)
            return finish(done);
        // Taken before the flags are overwritten; an app that was already authenticated ends
        // without analytics or a server addition.
        const bool wasConnected = current->isAuthenticated();
        current->setMcpConnected(connected);
        current->setIsAuthenticated(connected);
        current->setIsVerifyingAuth(false);
        const bool installed = current->isInstalled();
        self->saved(app.id);
        if (!connected) {
            self->say(QStringLiteral("Authentication not completed yet. Please complete the process in your browser."));
            return finish(done);
        }
        if (wasConnected)
            return finish(done);
        if (!installed) {
            // Uninstalled while the browser was open: the connection no longer gets an entry.
            self->concluded(app.id);
            return finish(done);
        }
        AnalyticsService::instance().trackAppAuthentication(
            app.name, UuidText::toText(app.id), QStringLiteral("success"),
            {{QStringLiteral("category"), app.category}, {QStringLiteral("developer"), app.developer}});
        const QString success = app.name + QStringLiteral(" has been successfully authenticated!");
        // The server is already configured: only the tool runtime needs to hear of the change.
        if (current->mcpInstalled()) {
            self->say(success);
            postConfigChanged();
            self->concluded(app.id);
            return finish(done);
        }
        self->addServer(app, current, [self, app, success, done](const std::optional<QString> &failure) {
            if (!self)
                return finish(done);
            self->say(failure ? QStringLiteral("Authentication successful but failed to add MCP server: ") + *failure : success);
            self->concluded(app.id);
            finish(done);
        });
    });
}

void PendingAppConnections::concluded(const QUuid &id)
{
    // The activation observer is disconnected once no app is awaited; the next await connects it
    // again.
    m_awaiting.remove(id);
    if (m_awaiting.isEmpty() && m_observer) {
        QObject::disconnect(m_observer);
        m_observer = {};
    }
}

void PendingAppConnections::addServer(const App &app, std::function<void(const std::optional<QString> &)> done)
{
    addServer(app, nullptr, std::move(done));
}

void PendingAppConnections::addServer(const App &app, AppStoreData *read, std::function<void(const std::optional<QString> &)> done)
{
    // A missing row counts as success and leaves the configuration untouched; an unusable slug
    // fails before anything is written.
    AppStoreData *current = read ? read : row(app.id);
    if (!current)
        return done(std::nullopt);
    if (!AppStoreData::isUsableSlug(app.slug))
        return done(QStringLiteral("The app's slug \"%1\" cannot name its server address").arg(app.slug));
    QPointer<PendingAppConnections> self(this);
    FutureDelivery::deliver<void>(
        this, m_config->addServer(current->name(), mcpServerURL(app.slug)),
        [self, app, done] {
            if (!self)
                return;
            // On success the row is read again and marked as having its server; both outcomes post
            // the configuration change.
            if (AppStoreData *written = self->row(app.id)) {
                written->setMcpInstalled(true);
                self->saved(app.id);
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

void PendingAppConnections::uninstallLocally(const App &app, std::function<void(const std::optional<QString> &)> done)
{
    // Stops awaiting the app and clears its four flags when the row exists; the server is removed
    // under the row's current name, or under the App's name if the row is gone.
    forget(app.id);
    QString name = app.name;
    if (AppStoreData *current = row(app.id)) {
        name = current->name();
        current->setIsInstalled(false);
        current->setMcpInstalled(false);
        current->setMcpConnected(false);
        current->setIsAuthenticated(false);
        saved(app.id);
    }
    removeServer(name, app.slug, std::move(done));
}

void PendingAppConnections::removeServer(const QString &name, const QString &slug, std::function<void(const std::optional<QString> &)> done)
{
    QPointer<PendingAppConnections> self(this);
    // The added server is identified by the connect client's server address together with the slug
    // as one path segment; a failed removal posts no configuration change.
    FutureDelivery::deliver<void>(
        this, m_config->removeAddedServer(name, {connectService().mcpServerURL(), IntegrationHttp::pathSegment(slug)}),
        [self, done] {
            if (!self)
                return;
            postConfigChanged();
            done(std::nullopt);
        },
        [self, done](const QString &failure) {
            if (self)
                done(failure);
        });
}
