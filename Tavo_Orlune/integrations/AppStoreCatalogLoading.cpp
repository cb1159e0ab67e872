// Loading the store: stored rows first, then the catalog page by page, mirrored into rows.
#include "integrations/AppStoreViewModel.h"

#include "Controller/mcp/FutureDelivery.h"
#include "Platform/Log.h"
#include "Platform/Scheduler.h"
#include "Platform/Store/StoreError.h"
#include "integrations/CatalogMirror.h"
#include "integrations/PipedreamAPIService.h"
#include "mcp/MCPConfigManager.h"
#include "model/SwiftDataService.h"

#include <QFuture>
#include <QPointer>
#include <algorithm>

namespace {
QString completeStatus(qsizetype count)
{
    return QStringLiteral("Complete! %1 apps loaded").arg(count);
}

// Database and store errors give their localized description; anything else gives its what() text.
QString describe(const std::exception &e)
{
    if (const auto *db = dynamic_cast<const DatabaseError *>(&e))
        return db->localizedDescription();
    if (const auto *store = dynamic_cast<const StoreError *>(&e))
        return store->localizedDescription();
    return QString::fromUtf8(e.what());
}
}

// Carried from page to page through a shared_ptr held by each callback and timer, so one paging's
// state outlives the call that started it.
struct AppStoreViewModel::BatchRun {
    QList<AppStoreData *> existingApps;
    // Stored rows keyed by catalog id: the lookup mirrorPage gets with each page.
    QHash<QString, AppStoreData *> index;
    QList<AppStoreData *> accumulated;
    // Counts from 1; the number of the page now being asked for.
    int page = 1;
    std::function<void(const std::optional<QString> &)> done;
};

// ---- Loading ------------------------------------------------------------------------------

void AppStoreViewModel::loadApps(std::function<void()> done)
{
    setIsLoading(true);
    setIsInitialLoadComplete(false);
    setLoadingProgress(0.0);
    setLoadingStatus(QStringLiteral("Initializing..."));
    // Drops any message from a previous load before this one starts.
    setErrorMessage(std::nullopt);
    setBatchesLoaded(0);
    setTotalBatches(17);

    // Printing the configuration also creates the file from the default one when it is missing.
    // The answer comes from the tool runtime's thread; a view model closed before it arrives
    // gets nothing.
    QPointer<AppStoreViewModel> self(this);
    auto next = [self, done] {
        if (self)
            self->continueLoad(done);
    };
    // The failure handler and the result handler both lead to continueLoad: the load goes on
    // whether or not the configuration was printed.
    FutureDelivery::deliver<void>(this, m_connections->config().printConfig(), next, [next](const QString &) { next(); });
}

void AppStoreViewModel::continueLoad(std::function<void()> done)
{
    setLoadingStatus(QStringLiteral("Loading local data..."));
    setLoadingProgress(0.05);

    QList<AppStoreData *> local;
    try {
        local = fetchLocalizedStandard({});
    } catch (const DatabaseError &e) {
        // A store that cannot be read is not an empty one: mirroring now would insert every
        // catalog app a second time beside the rows already stored.
        setErrorMessage(QStringLiteral("Failed to load apps: ") + e.localizedDescription());
        // Ends as complete without asking the catalog and runs done, so callers waiting on the
        // load are not left hanging.
        finishLoad();
        if (done)
            done();
        return;
    }

    if (!local.isEmpty()) {
        setIsFreshInstall(false);
        // The stored rows are shown and sorted into categories before the load is marked complete.
        // The refresh then runs in the background while done is called at once.
        setAllApps(local);
        categorizeApps();
        markPerplexityPreinstalled();
        setIsInitialLoadComplete(true);
        setIsLoading(false);
        setLoadingProgress(1.0);
        setLoadingStatus(completeStatus(m_allApps.size()));
        QPointer<AppStoreViewModel> self(this);
        loadAppsInBatches(local, [self](const std::optional<QString> &failure) {
            if (!self)
                return;
            // A failed background refresh is only logged; rows merged before it stay shown.
            if (failure) {
                Log::line(QStringLiteral("Background update failed: ") + *failure);
            } else {
                self->removeDuplicates();
                self->markPerplexityPreinstalled();
            }
            Q_EMIT self->backgroundRefreshFinished();
        });
        if (done)
            done();
        return;
    }

    setIsFreshInstall(true);
    setLoadingStatus(QStringLiteral("No local data found, fetching from API..."));
    setLoadingProgress(0.1);
    QPointer<AppStoreViewModel> self(this);
    // No stored rows: the load stays running until the catalog paging ends, and done waits for it.
    loadAppsInBatches(local, [self, done](const std::optional<QString> &failure) {
        if (!self)
            return;
        // Duplicates are removed either way; the preinstalled mark is set only after a full read.
        if (failure) {
            self->setErrorMessage(QStringLiteral("Failed to load apps: ") + *failure);
            self->removeDuplicates();
        } else {
            self->markPerplexityPreinstalled();
            self->removeDuplicates();
        }
        self->finishLoad();
        if (done)
            done();
    });
}

// Reads the count of m_allApps at that moment, after whatever pages were merged.
void AppStoreViewModel::finishLoad()
{
    setIsLoading(false);
    setIsInitialLoadComplete(true);
    setLoadingProgress(1.0);
    setLoadingStatus(completeStatus(m_allApps.size()));
}

void AppStoreViewModel::loadAppsInBatches(const QList<AppStoreData *> &existingApps,
                                          std::function<void(const std::optional<QString> &)> done)
{
    auto run = std::make_shared<BatchRun>();
    run->existingApps = existingApps;
    for (AppStoreData *row : existingApps)
        if (const auto catalogId = row->pipedreamId())
            run->index.insert(*catalogId, row); // a later row with the same catalog id wins
    run->done = std::move(done);
    // Each run starts paging again from the first page.
    m_pipedreamService->resetPagination();
    setTotalBatches(kStatusBatchCount);
    requestNextPage(run);
}

void AppStoreViewModel::requestNextPage(std::shared_ptr<BatchRun> run)
{
    // Checked before each request, the first one too; the run then ends with the service's
    // errorMessage.
    if (!m_pipedreamService->hasMoreData()) {
        // The client stops paging that could never end and says why: the catalog failed.
        run->done(m_pipedreamService->errorMessage());
        return;
    }
    QPointer<AppStoreViewModel> self(this);
    m_pipedreamService->fetchNextPage(kPageSize, this, [self, run](const IntegrationResult<QList<PipedreamApp>> &result) {
        if (!self)
            return;
        if (!result.ok()) {
            run->done(result.failure->localizedDescription());
            return;
        }
        // An empty page is the end of the catalog: the run ends without a failure.
        if (result.value->isEmpty()) {
            run->done(std::nullopt);
            return;
        }
        QList<AppStoreData *> pageRows;
        try {
            // An exception from mirroring ends the run with its described message.
            pageRows = CatalogMirror::mirrorPage(*self->m_databaseService, *result.value, run->index);
        } catch (const std::exception &e) {
            run->done(describe(e));
            return;
        }
        run->accumulated.append(pageRows);
        // Everything fetched so far is merged with the stored rows again on each page. The
        // categories are then refreshed from the new list.
        self->setAllApps(mergeApps(run->existingApps, run->accumulated));
        self->refreshCategories();
        const int b = run->page;
        self->setBatchesLoaded(b);
        // Page 1 gives 0.8/30 + 0.1, about 0.127; from page 30 on the value stays at 0.9.
        self->setLoadingProgress(std::min(0.9, b * 0.8 / kStatusBatchCount + 0.1));
        self->setLoadingStatus(QStringLiteral("Loaded %1 apps (batch %2 of %3 complete)")
                                   .arg(self->m_allApps.size())
                                   .arg(b)
                                   .arg(kStatusBatchCount));
        ++run->page;
        // kPagePauseMs passes between pages; the self check stops the next request once the view
        // model is gone.
        Scheduler::instance().singleShot(kPagePauseMs, self.data(), [self, run] {
            if (self)
                self->requestNextPage(run);
        });
    });
}

QList<AppStoreData *> AppStoreViewModel::mergeApps(const QList<AppStoreData *> &existingApps, const QList<AppStoreData *> &accumulated)
{
    QList<AppStoreData *> result;
    result.reserve(accumulated.size() + existingApps.size());
    QSet<QString> catalogIds;
    QSet<QUuid> ids;
    catalogIds.reserve(accumulated.size() + existingApps.size());
    ids.reserve(accumulated.size() + existingApps.size());
    // First occurrence wins: by catalog id for rows that have one, by uuid for the rest.
    const auto take = [&](AppStoreData *row) {
        if (const auto catalogId = row->pipedreamId()) {
            if (catalogIds.contains(*catalogId))
                return;
            catalogIds.insert(*catalogId);
            // A catalog row's uuid is noted as well, so a later row without a catalog id that
            // shares it is skipped.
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
    // Fetched rows are taken first, so they win over stored rows with the same catalog id; stored
    // rows left unmatched follow.
    for (AppStoreData *row : accumulated)
        take(row);
    for (AppStoreData *row : existingApps)
        take(row);
    return result;
}
