#pragma once
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class AppStoreData;
class MCPConfigManager;
class PipedreamAPIService;
class SwiftDataService;

// The catalog load of one store surface: its stored rows first, then the catalog page by page,
// mirrored into store rows (CatalogMirror), with the load's progress. A store with rows shows
// them at once and refreshes the catalog in the background. The surface lists the rows and
// organises its lists from them; the load tells it what to show through Surface. The surface
// owns its loader. Main thread only.
class AppStoreCatalogLoader : public QObject {
    Q_OBJECT
public:
    static constexpr int kPageSize = 100;
    // The number of pages the status line counts to; the catalog may hold more.
    static constexpr int kStatusBatchCount = 30;
    static constexpr int kPagePauseMs = 50;

    // What the load asks of its surface.
    struct Surface {
        // The stored rows in the order the user reads them; throws DatabaseError when the store
        // cannot be read.
        std::function<QList<AppStoreData *>()> storedRows;
        // How many rows the surface lists now.
        std::function<qsizetype()> rowCount;
        // The surface lists these rows and organises its lists from them.
        std::function<void(const QList<AppStoreData *> &)> showRows;
        // Marks the stored row of the default hosted server installed and connected.
        std::function<void()> markPreinstalled;
        // Leaves one entry per id in the installed and updatable lists.
        std::function<void()> tidyLists;
        // The message the surface shows; none clears it.
        std::function<void(const std::optional<QString> &)> showError;
    };

    // data: the surface's data service; config: the configuration writer. Both not owned and
    // outliving the loader. catalog: tests and benchmarks point it at a stand-in; by default it
    // is the configured catalog client. A catalog client without a parent becomes the loader's
    // child.
    AppStoreCatalogLoader(Surface surface, SwiftDataService &data, MCPConfigManager &config, PipedreamAPIService *catalog = nullptr,
                          QObject *parent = nullptr);
    ~AppStoreCatalogLoader() override;

    // The load: running, its first result shown, no stored rows at its start, its progress from
    // 0 to 1 and the status line's text and page counts.
    bool isLoading() const { return m_isLoading; }
    bool isInitialLoadComplete() const { return m_isInitialLoadComplete; }
    bool isFreshInstall() const { return m_isFreshInstall; }
    double loadingProgress() const { return m_loadingProgress; }
    QString loadingStatus() const { return m_loadingStatus; }
    int batchesLoaded() const { return m_batchesLoaded; }
    int totalBatches() const { return m_totalBatches; }

    // The first load; the surface starts it once. done runs when the load is complete (a
    // background refresh may still be running then).
    void loadApps(std::function<void()> done = {});
    // Pages the whole catalog into rows, matching catalog apps to existingApps (then to the
    // store) by catalog id, and shows the merged rows after every page. done gets the
    // description of the first failure (a page request, or the store), or nothing when the
    // catalog was read to its end. Nothing runs after the loader is gone.
    void loadAppsInBatches(const QList<AppStoreData *> &existingApps, std::function<void(const std::optional<QString> &failure)> done);

    // Catalog rows of the fetched pages first (first occurrence of each catalog id), then the
    // stored rows they did not match, then stored rows without a catalog id.
    static QList<AppStoreData *> mergeApps(const QList<AppStoreData *> &existingApps, const QList<AppStoreData *> &accumulated);

Q_SIGNALS:
    void isLoadingChanged();
    void isInitialLoadCompleteChanged();
    void isFreshInstallChanged();
    void loadingProgressChanged();
    void loadingStatusChanged();
    void batchesLoadedChanged();
    void totalBatchesChanged();
    // The catalog refresh that follows a load from stored rows has ended, read to its end or not.
    void backgroundRefreshFinished();

private:
    struct BatchRun;
    void continueLoad(std::function<void()> done);
    void finishLoad();
    void requestNextPage(std::shared_ptr<BatchRun> run);

    // Sets one value of the load and announces a change.
    template <typename T>
    void set(T &member, const T &value, void (AppStoreCatalogLoader::*changed)());

    Surface m_surface;
    SwiftDataService &m_data;
    MCPConfigManager &m_config;
    PipedreamAPIService *m_catalog;
    bool m_isLoading = false;
    bool m_isInitialLoadComplete = false;
    bool m_isFreshInstall = false;
    double m_loadingProgress = 0.0;
    QString m_loadingStatus = QStringLiteral("Initializing...");
    int m_batchesLoaded = 0;
    int m_totalBatches = 0;
};
