/*
 * Runs one store surface's catalog load in steps. loadApps resets the progress values and waits
 * for the configuration to be printed. continueLoad then reads the stored rows: it either shows
 * them and refreshes in the background, or fetches the catalog as a fresh install.
 * loadAppsInBatches pages the catalog through requestNextPage, mirroring each page and showing the
 * merged rows; one BatchRun carries a paging's state from page to page. Each property change goes
 * through set, and each callback does nothing once the loader is destroyed.
 */
#include "integrations/AppStoreCatalogLoader.h"

#include "Controller/mcp/FutureDelivery.h"
#include "Platform/Log.h"
#include "Platform/Scheduler.h"
#include "Platform/Store/StoreError.h"
#include "integrations/CatalogMirror.h"
#include "integrations/PipedreamAPIService.h"
#include "mcp/MCPConfigManager.h"
#include "model/AppStoreData.h"
#include "model/SwiftDataService.h"

#include <QFuture>
#include <QPointer>
#include <QSet>
#include <algorithm>

namespace {
QString completeStatus(qsizetype count)
{
    return QStringLiteral("Complete! %1 apps loaded").arg(count);
}

// Database and store errors give their localizedDescription; any other exception gives its what()
// text.
QString describe(const std::exception &e)
{
    if (const auto *db = dynamic_cast<const DatabaseError *>(&e))
        return db->localizedDescription();
    if (const auto *store = dynamic_cast<const StoreError *>(&e))
        return store->localizedDescription();
    return QString::fromUtf8(e.what());
}
}

// The state of one catalog paging, shared by its page callbacks and pause timers through a
// shared_ptr, so it lives while any of them is pending.
struct AppStoreCatalogLoader::BatchRun {
    QList<AppStoreData *> existingApps;
    // Stored rows by catalog id, handed to CatalogMirror::mirrorPage with each page.
    QHash<QString, AppStoreData *> index;
    QList<AppStoreData *> accumulated;
    // The number of the page being requested, counting from 1; shown in the status line.
    int page = 1;
    std::function<void(const std::optional<QString> &)> done;
};

AppStoreCatalogLoader::AppStoreCatalogLoader(Surface surface, SwiftDataService &data, MCPConfigManager &config,
                                             PipedreamAPIService *catalog, QObject *parent)
    : QObject(parent)
    , m_surface(std::move(surface))
    , m_data(data)
    , m_config(config)
    , m_catalog(catalog ? catalog : new PipedreamAPIService(this))
{
    // A passed-in client that already has a parent keeps it and is not owned by the loader.
    if (!m_catalog->parent())
        m_catalog->setParent(this);
}

AppStoreCatalogLoader::~AppStoreCatalogLoader() = default;

template <typename T>
void AppStoreCatalogLoader::set(T &member, const T &value, void (AppStoreCatalogLoader::*changed)())
{
    // Only a value that differs is assigned and announced, so repeated calls with the same value
    // emit nothing.
    if (member == value)
        return;
    member = value;
    Q_EMIT(this->*changed)();
}

// ---- Loading ------------------------------------------------------------------------------

void AppStoreCatalogLoader::loadApps(std::function<void()> done)
{
    set(m_isLoading, true, &AppStoreCatalogLoader::isLoadingChanged);
    set(m_isInitialLoadComplete, false, &AppStoreCatalogLoader::isInitialLoadCompleteChanged);
    set(m_loadingProgress, 0.0, &AppStoreCatalogLoader::loadingProgressChanged);
    set(m_loadingStatus, QStringLiteral("Initializing..."), &AppStoreCatalogLoader::loadingStatusChanged);
    // Clears a message left by an earlier load.
    m_surface.showError(std::nullopt);
    set(m_batchesLoaded, 0, &AppStoreCatalogLoader::batchesLoadedChanged);
    set(m_totalBatches, 17, &AppStoreCatalogLoader::totalBatchesChanged);

    // Printing the configuration also creates the file from the default one when it is missing.
    // The answer comes from the tool runtime's thread; a loader gone before it arrives gets
    // nothing.
    QPointer<AppStoreCatalogLoader> self(this);
    auto next = [self, done] {
        if (self)
            self->continueLoad(done);
    };
    // Both the result handler and the failure handler go on with continueLoad, so a configuration
    // that could not be printed does not stop the load.
    FutureDelivery::deliver<void>(this, m_config.printConfig(), next, [next](const QString &) { next(); });
}

void AppStoreCatalogLoader::continueLoad(std::function<void()> done)
{
    set(m_loadingStatus, QStringLiteral("Loading local data..."), &AppStoreCatalogLoader::loadingStatusChanged);
    set(m_loadingProgress, 0.05, &AppStoreCatalogLoader::loadingProgressChanged);

    QList<AppStoreData *> local;
    try {
        local = m_surface.storedRows();
    } catch (const DatabaseError &e) {
        // A store that cannot be read is not an empty one: mirroring now would insert every
        // catalog app a second time beside the rows already stored.
        m_surface.showError(QStringLiteral("Failed to load apps: ") + e.localizedDescription());
        // The load still ends as complete and done runs; no catalog page is requested.
        finishLoad();
        if (done)
            done();
        return;
    }

    // With stored rows, the load counts as complete at once and done runs right away, while the
    // catalog refresh pages on in the background.
    if (!local.isEmpty()) {
        set(m_isFreshInstall, false, &AppStoreCatalogLoader::isFreshInstallChanged);
        m_surface.showRows(local);
        m_surface.markPreinstalled();
        set(m_isInitialLoadComplete, true, &AppStoreCatalogLoader::isInitialLoadCompleteChanged);
        set(m_isLoading, false, &AppStoreCatalogLoader::isLoadingChanged);
        set(m_loadingProgress, 1.0, &AppStoreCatalogLoader::loadingProgressChanged);
        set(m_loadingStatus, completeStatus(m_surface.rowCount()), &AppStoreCatalogLoader::loadingStatusChanged);
        QPointer<AppStoreCatalogLoader> self(this);
        loadAppsInBatches(local, [self](const std::optional<QString> &failure) {
            if (!self)
                return;
            // A failed refresh is only logged: the rows already shown stay, including pages merged
            // before the failure.
            if (failure) {
                Log::line(QStringLiteral("Background update failed: ") + *failure);
            } else {
                self->m_surface.tidyLists();
                self->m_surface.markPreinstalled();
            }
            Q_EMIT self->backgroundRefreshFinished();
        });
        if (done)
            done();
        return;
    }

    set(m_isFreshInstall, true, &AppStoreCatalogLoader::isFreshInstallChanged);
    set(m_loadingStatus, QStringLiteral("No local data found, fetching from API..."), &AppStoreCatalogLoader::loadingStatusChanged);
    set(m_loadingProgress, 0.1, &AppStoreCatalogLoader::loadingProgressChanged);
    QPointer<AppStoreCatalogLoader> self(this);
    // A fresh install: existingApps is empty, so the run's index starts empty, and the load ends
    // only when paging ends.
    loadAppsInBatches(local, [self, done](const std::optional<QString> &failure) {
        if (!self)
            return;
        // On failure the lists are still tidied, but the preinstalled row is not marked.
        if (failure) {
            self->m_surface.showError(QStringLiteral("Failed to load apps: ") + *failure);
            self->m_surface.tidyLists();
        } else {
            self->m_surface.markPreinstalled();
            self->m_surface.tidyLists();
        }
        self->finishLoad();
        if (done)
            done();
    });
}

void AppStoreCatalogLoader::finishLoad()
{
    set(m_isLoading, false, &AppStoreCatalogLoader::isLoadingChanged);
    set(m_isInitialLoadComplete, true, &AppStoreCatalogLoader::isInitialLoadCompleteChanged);
    set(m_loadingProgress, 1.0, &AppStoreCatalogLoader::loadingProgressChanged);
    set(m_loadingStatus, completeStatus(m_surface.rowCount()), &AppStoreCatalogLoader::loadingStatusChanged);
}

void AppStoreCatalogLoader::loadAppsInBatches(const QList<AppStoreData *> &existingApps,
                                              std::function<void(const std::optional<QString> &)> done)
{
    auto run = std::make_shared<BatchRun>();
    run->existingApps = existingApps;
    for (AppStoreData *row : existingApps)
        if (const auto catalogId = row->pipedreamId())
            run->index.insert(*catalogId, row); // a later row with the same catalog id wins
    run->done = std::move(done);
    // Starts the client from the first page, whatever an earlier run paged through.
    m_catalog->resetPagination();
    set(m_totalBatches, int(kStatusBatchCount), &AppStoreCatalogLoader::totalBatchesChanged);
    requestNextPage(run);
}

void AppStoreCatalogLoader::requestNextPage(std::shared_ptr<BatchRun> run)
{
    // Checked before every request, including the first; the run ends with the client's
    // errorMessage as its result.
    if (!m_catalog->hasMoreData()) {
        // The client stops paging that could never end and says why: the catalog failed.
        run->done(m_catalog->errorMessage());
        return;
    }
    QPointer<AppStoreCatalogLoader> self(this);
    m_catalog->fetchNextPage(kPageSize, this, [self, run](const IntegrationResult<QList<PipedreamApp>> &result) {
        if (!self)
            return;
        if (!result.ok()) {
            run->done(result.failure->localizedDescription());
            return;
        }
        // An empty page ends the run as read to its end.
        if (result.value->isEmpty()) {
            run->done(std::nullopt);
            return;
        }
        QList<AppStoreData *> pageRows;
        try {
            // Any exception from mirroring ends the run with its description; pages already shown
            // stay.
            pageRows = CatalogMirror::mirrorPage(self->m_data, *result.value, run->index);
        } catch (const std::exception &e) {
            run->done(describe(e));
            return;
        }
        run->accumulated.append(pageRows);
        // On each page the whole merge is built again from all stored rows and every page fetched
        // so far.
        self->m_surface.showRows(mergeApps(run->existingApps, run->accumulated));
        const int b = run->page;
        self->set(self->m_batchesLoaded, b, &AppStoreCatalogLoader::batchesLoadedChanged);
        // Progress starts at 0.1, rises by 0.8/30 a page and stops at 0.9: page 1 gives about
        // 0.127, page 30 and any later page give 0.9.
        self->set(self->m_loadingProgress, std::min(0.9, b * 0.8 / kStatusBatchCount + 0.1), &AppStoreCatalogLoader::loadingProgressChanged);
        self->set(self->m_loadingStatus,
                  QStringLiteral("Loaded %1 apps (batch %2 of %3 complete)").arg(self->m_surface.rowCount()).arg(b).arg(kStatusBatchCount),
                  &AppStoreCatalogLoader::loadingStatusChanged);
        ++run->page;
        // The next request waits kPagePauseMs. The timer is bound to the loader, and the check of
        // self covers the loader being gone.
        Scheduler::instance().singleShot(kPagePauseMs, self.data(), [self, run] {
            if (self)
                self->requestNextPage(run);
        });
    });
}

QList<AppStoreData *> AppStoreCatalogLoader::mergeApps(const QList<AppStoreData *> &existingApps, const QList<AppStoreData *> &accumulated)
{
    QList<AppStoreData *> result;
    result.reserve(accumulated.size() + existingApps.size());
    QSet<QString> catalogIds;
    QSet<QUuid> ids;
    catalogIds.reserve(accumulated.size() + existingApps.size());
    ids.reserve(accumulated.size() + existingApps.size());
    // A row with a catalog id is kept only for the first occurrence of that id; a row without one
    // is kept only for the first occurrence of its uuid.
    const auto take = [&](AppStoreData *row) {
        if (const auto catalogId = row->pipedreamId()) {
            if (catalogIds.contains(*catalogId))
                return;
            catalogIds.insert(*catalogId);
            // The uuid is recorded too, so a later row without a catalog id but with the same uuid
            // is dropped.
            ids.insert(row->id());
            result.append(row);
            return;
        }
        const QUuid id = row->id();
        if (ids.contains(id))
            return;
        ids.insert(id);
        result.append(row);
    };
    // Fetched rows come first, so a catalog row wins over a stored row with the same catalog id.
    for (AppStoreData *row : accumulated)
        take(row);
    for (AppStoreData *row : existingApps)
        take(row);
    return result;
}
