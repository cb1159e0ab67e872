#pragma once
#include "integrations/AppStoreModel.h"
#include "integrations/StoreServices.h"
#include "model/AppStoreData.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

class AppStoreCatalogLoader;
class AppStoreInstaller;
class ModelContext;
class Predicate;
class PipedreamAPIService;
class PendingAppConnections;
class SwiftDataService;

// The state behind the integration store of one surface (the store window, the canvas
// overlay): the catalog mirrored into store rows, the featured and per-category lists, the
// installed and updatable lists and the progress of the first load. Each surface makes its own;
// two are never shared. Main thread only.
//
// Lists hold the row objects of the data service's context, so a row changed through one list
// is changed in all of them. A list's change signal fires only when its sequence of rows
// changed; views keep the list they drew and diff it by row id (AppListDiff), so a page that
// adds rows inserts cards instead of rebuilding them all.
//
// Its two parts work on the lists through it: the catalog load (AppStoreCatalogLoader), which
// starts on the next turn after construction, and the operations on one app
// (AppStoreInstaller), which the cards and the authorization popup call through AppStoreModel.
class AppStoreViewModel : public AppStoreModel {
    Q_OBJECT
    Q_PROPERTY(QList<AppStoreData *> featuredApps READ featuredApps WRITE setFeaturedApps NOTIFY featuredAppsChanged)
    Q_PROPERTY(QList<AppStoreData *> productivityApps READ productivityApps WRITE setProductivityApps NOTIFY productivityAppsChanged)
    Q_PROPERTY(QList<AppStoreData *> utilitiesApps READ utilitiesApps WRITE setUtilitiesApps NOTIFY utilitiesAppsChanged)
    Q_PROPERTY(QList<AppStoreData *> installedApps READ installedApps WRITE setInstalledApps NOTIFY installedAppsChanged)
    Q_PROPERTY(QList<AppStoreData *> updatableApps READ updatableApps WRITE setUpdatableApps NOTIFY updatableAppsChanged)
    Q_PROPERTY(QList<AppStoreData *> allApps READ allApps WRITE setAllApps NOTIFY allAppsChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(std::optional<QString> errorMessage READ errorMessage WRITE setErrorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(QList<AppStoreData *> aiApps READ aiApps WRITE setAiApps NOTIFY aiAppsChanged)
    Q_PROPERTY(QList<AppStoreData *> businessApps READ businessApps WRITE setBusinessApps NOTIFY businessAppsChanged)
    Q_PROPERTY(QList<AppStoreData *> crmApps READ crmApps WRITE setCrmApps NOTIFY crmAppsChanged)
    Q_PROPERTY(QList<AppStoreData *> communicationApps READ communicationApps WRITE setCommunicationApps NOTIFY communicationAppsChanged)
    Q_PROPERTY(QList<AppStoreData *> developmentApps READ developmentApps WRITE setDevelopmentApps NOTIFY developmentAppsChanged)
    Q_PROPERTY(bool isInitialLoadComplete READ isInitialLoadComplete NOTIFY isInitialLoadCompleteChanged)
    Q_PROPERTY(double loadingProgress READ loadingProgress NOTIFY loadingProgressChanged)
    Q_PROPERTY(bool isFreshInstall READ isFreshInstall NOTIFY isFreshInstallChanged)
    Q_PROPERTY(bool showAuthPopup READ showAuthPopup NOTIFY showAuthPopupChanged)
    Q_PROPERTY(AppStoreData *appPendingAuth READ appPendingAuth NOTIFY appPendingAuthChanged)
    Q_PROPERTY(QSet<QUuid> appsCurrentlyInstalling READ appsCurrentlyInstalling NOTIFY appsCurrentlyInstallingChanged)
public:
    // The catalog id of the hosted MCP server the application adds by itself at sign-in.
    static inline const QString kPerplexityCatalogId = QStringLiteral("app_7Lho0v");

    // The wanted names of the featured list, in the order they are searched for.
    static const QStringList &featuredAppNames();

    // services: the connect client, the configuration writer and the activation relay are
    // required, not owned; they outlive the view model. Without a
    // data service the view model builds its own over a new, autosaving context on
    // modelContext's container. A given service is not owned. catalog: tests and benchmarks
    // point it at a stand-in; by default it is the configured catalog client. A catalog client
    // without a parent becomes the catalog loader's child.
    AppStoreViewModel(ModelContext *modelContext, const StoreServices &services, SwiftDataService *databaseService = nullptr,
                      PipedreamAPIService *catalog = nullptr, QObject *parent = nullptr);
    ~AppStoreViewModel() override;

    ModelContext *modelContext() const { return m_modelContext; }
    SwiftDataService *databaseService() const { return m_databaseService; }
    // The catalog load and the operations on one app.
    AppStoreCatalogLoader &catalogLoader() const { return *m_loader; }
    AppStoreInstaller &installer() const { return *m_installer; }

    QList<AppStoreData *> featuredApps() const override { return m_featuredApps; }
    QList<AppStoreData *> productivityApps() const override { return m_productivityApps; }
    QList<AppStoreData *> utilitiesApps() const { return m_utilitiesApps; }
    QList<AppStoreData *> installedApps() const override { return m_installedApps; }
    QList<AppStoreData *> updatableApps() const override { return m_updatableApps; }
    QList<AppStoreData *> allApps() const override { return m_allApps; }
    bool isLoading() const override;
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    QList<AppStoreData *> aiApps() const override { return m_aiApps; }
    QList<AppStoreData *> businessApps() const { return m_businessApps; }
    QList<AppStoreData *> crmApps() const { return m_crmApps; }
    QList<AppStoreData *> communicationApps() const { return m_communicationApps; }
    QList<AppStoreData *> developmentApps() const { return m_developmentApps; }
    bool isInitialLoadComplete() const override;
    double loadingProgress() const override;
    bool isFreshInstall() const override;
    bool showAuthPopup() const override;
    AppStoreData *appPendingAuth() const override;
    QSet<QUuid> appsCurrentlyInstalling() const override;

    void setFeaturedApps(const QList<AppStoreData *> &value);
    void setProductivityApps(const QList<AppStoreData *> &value);
    void setUtilitiesApps(const QList<AppStoreData *> &value);
    void setInstalledApps(const QList<AppStoreData *> &value);
    void setUpdatableApps(const QList<AppStoreData *> &value);
    void setAllApps(const QList<AppStoreData *> &value);
    void setErrorMessage(const std::optional<QString> &value);
    void setAiApps(const QList<AppStoreData *> &value);
    void setBusinessApps(const QList<AppStoreData *> &value);
    void setCrmApps(const QList<AppStoreData *> &value);
    void setCommunicationApps(const QList<AppStoreData *> &value);
    void setDevelopmentApps(const QList<AppStoreData *> &value);

    // Rebuild the featured and category lists from allApps, reload the installed and updatable
    // lists and tidy them. The two are the same step under the names the load uses.
    void refreshCategories();
    void categorizeApps();
    // Installed and updatable lists: one entry per id, in plain name order.
    void removeDuplicates();
    // Installed (updatable) rows from the store in localized standard name order.
    void loadInstalledApps();
    void loadUpdatableApps();
    // Swaps app into every display list in place of the entry with its id, and moves it into or
    // out of the installed and updatable lists as its flags say.
    void replaceAppInAllLists(AppStoreData *app);
    // Marks the stored catalog row of the default hosted server installed and connected.
    void markPerplexityPreinstalled();

    // The operations of AppStoreModel, run by the installer.
    void toggleInstallation(AppStoreData *app) override;
    void updateApp(AppStoreData *app) override;
    void uninstallApp(AppStoreData *app) override;
    void connectInstalledApp(AppStoreData *app) override;
    void authenticatePendingApp() override;
    void cancelAuthentication() override;

    // At most one pick per wanted name, in wanted-name order; at most 13 rows.
    static QList<AppStoreData *> selectFeaturedApps(const QList<AppStoreData *> &apps);
    static bool matchesSearchQuery(const AppStoreData *app, const QString &query);

Q_SIGNALS:
    void utilitiesAppsChanged();
    void errorMessageChanged();
    void businessAppsChanged();
    void crmAppsChanged();
    void communicationAppsChanged();
    void developmentAppsChanged();

private:
    void appRowChanged(const QUuid &id);
    void removeFromInstalled(const QUuid &id);
    void organise();
    QList<AppStoreData *> fetchLocalizedStandard(const Predicate &predicate);
    void setList(QList<AppStoreData *> &member, const QList<AppStoreData *> &value, void (AppStoreViewModel::*changed)());

    ModelContext *m_modelContext;
    std::unique_ptr<SwiftDataService> m_ownedDatabaseService;
    SwiftDataService *m_databaseService;
    PendingAppConnections *m_connections;
    QList<AppStoreData *> m_featuredApps;
    QList<AppStoreData *> m_productivityApps;
    QList<AppStoreData *> m_utilitiesApps;
    QList<AppStoreData *> m_installedApps;
    QList<AppStoreData *> m_updatableApps;
    QList<AppStoreData *> m_allApps;
    std::optional<QString> m_errorMessage;
    QList<AppStoreData *> m_aiApps;
    QList<AppStoreData *> m_businessApps;
    QList<AppStoreData *> m_crmApps;
    QList<AppStoreData *> m_communicationApps;
    QList<AppStoreData *> m_developmentApps;
    // Made after the data service and ended before it.
    std::unique_ptr<AppStoreCatalogLoader> m_loader;
    std::unique_ptr<AppStoreInstaller> m_installer;
};
