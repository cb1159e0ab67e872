// The view model's construction and published state, and keeping one changed row in step
// across every list. Loading, organising and installing live beside it in AppStoreCatalogLoading,
// AppStoreOrganisation and AppStoreInstallation.
#include "integrations/AppStoreViewModel.h"

#include "Platform/Log.h"
#include "Platform/Scheduler.h"
#include "Platform/Store/ModelContext.h"
#include "Platform/Store/StoreError.h"
#include "integrations/PipedreamAPIService.h"
#include "model/AppNameOrder.h"
#include "model/SwiftDataService.h"

#include <QPointer>
#include <algorithm>

namespace {
bool sameRows(const QList<AppStoreData *> &a, const QList<AppStoreData *> &b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}
}

AppStoreViewModel::AppStoreViewModel(ModelContext *modelContext, const StoreServices &services, SwiftDataService *databaseService,
                                     PipedreamAPIService *catalog, QObject *parent)
    : AppStoreModel(parent)
    , m_modelContext(modelContext)
    , m_databaseService(databaseService)
    , m_pipedreamService(catalog ? catalog : new PipedreamAPIService(this))
    , m_connections(&PendingAppConnections::of(modelContext->container(), services))
{
    Q_ASSERT(services.connect);
    connect(m_connections, &PendingAppConnections::message, this, [this](const QString &text) { setErrorMessage(text); });
    connect(m_connections, &PendingAppConnections::appChanged, this, &AppStoreViewModel::appRowChanged);
    if (!m_pipedreamService->parent())
        m_pipedreamService->setParent(this);
    if (!m_databaseService) {
        // Its own context, so the store's rows are not tied to the caller's context.
        m_ownedDatabaseService = std::make_unique<SwiftDataService>(modelContext->container());
        m_databaseService = m_ownedDatabaseService.get();
    }
    QPointer<AppStoreViewModel> self(this);
    MainQueue::post(this, [self] {
        if (self)
            self->loadApps();
    });
}

AppStoreViewModel::~AppStoreViewModel() = default;

// ---- Published state ----------------------------------------------------------------------

void AppStoreViewModel::setList(QList<AppStoreData *> &member, const QList<AppStoreData *> &value, void (AppStoreViewModel::*changed)())
{
    // Views diff by id against the list they drew; an unchanged list announces nothing.
    if (sameRows(member, value))
        return;
    member = value;
    Q_EMIT(this->*changed)();
}

void AppStoreViewModel::setFeaturedApps(const QList<AppStoreData *> &value) { setList(m_featuredApps, value, &AppStoreViewModel::featuredAppsChanged); }
void AppStoreViewModel::setProductivityApps(const QList<AppStoreData *> &value) { setList(m_productivityApps, value, &AppStoreViewModel::productivityAppsChanged); }
void AppStoreViewModel::setUtilitiesApps(const QList<AppStoreData *> &value) { setList(m_utilitiesApps, value, &AppStoreViewModel::utilitiesAppsChanged); }
void AppStoreViewModel::setInstalledApps(const QList<AppStoreData *> &value) { setList(m_installedApps, value, &AppStoreViewModel::installedAppsChanged); }
void AppStoreViewModel::setUpdatableApps(const QList<AppStoreData *> &value) { setList(m_updatableApps, value, &AppStoreViewModel::updatableAppsChanged); }
void AppStoreViewModel::setAllApps(const QList<AppStoreData *> &value) { setList(m_allApps, value, &AppStoreViewModel::allAppsChanged); }
void AppStoreViewModel::setAiApps(const QList<AppStoreData *> &value) { setList(m_aiApps, value, &AppStoreViewModel::aiAppsChanged); }
void AppStoreViewModel::setBusinessApps(const QList<AppStoreData *> &value) { setList(m_businessApps, value, &AppStoreViewModel::businessAppsChanged); }
void AppStoreViewModel::setCrmApps(const QList<AppStoreData *> &value) { setList(m_crmApps, value, &AppStoreViewModel::crmAppsChanged); }
void AppStoreViewModel::setCommunicationApps(const QList<AppStoreData *> &value) { setList(m_communicationApps, value, &AppStoreViewModel::communicationAppsChanged); }
void AppStoreViewModel::setDevelopmentApps(const QList<AppStoreData *> &value) { setList(m_developmentApps, value, &AppStoreViewModel::developmentAppsChanged); }

void AppStoreViewModel::setIsLoading(bool value)
{
    if (m_isLoading == value)
        return;
    m_isLoading = value;
    Q_EMIT isLoadingChanged();
}

void AppStoreViewModel::setErrorMessage(const std::optional<QString> &value)
{
    if (m_errorMessage == value)
        return;
    m_errorMessage = value;
    Q_EMIT errorMessageChanged();
}

void AppStoreViewModel::setIsInitialLoadComplete(bool value)
{
    if (m_isInitialLoadComplete == value)
        return;
    m_isInitialLoadComplete = value;
    Q_EMIT isInitialLoadCompleteChanged();
}

void AppStoreViewModel::setLoadingProgress(double value)
{
    if (m_loadingProgress == value)
        return;
    m_loadingProgress = value;
    Q_EMIT loadingProgressChanged();
}

void AppStoreViewModel::setLoadingStatus(const QString &value)
{
    if (m_loadingStatus == value)
        return;
    m_loadingStatus = value;
    Q_EMIT loadingStatusChanged();
}

void AppStoreViewModel::setBatchesLoaded(int value)
{
    if (m_batchesLoaded == value)
        return;
    m_batchesLoaded = value;
    Q_EMIT batchesLoadedChanged();
}

void AppStoreViewModel::setTotalBatches(int value)
{
    if (m_totalBatches == value)
        return;
    m_totalBatches = value;
    Q_EMIT totalBatchesChanged();
}

void AppStoreViewModel::setIsFreshInstall(bool value)
{
    if (m_isFreshInstall == value)
        return;
    m_isFreshInstall = value;
    Q_EMIT isFreshInstallChanged();
}

void AppStoreViewModel::setShowAuthPopup(bool value)
{
    if (m_showAuthPopup == value)
        return;
    m_showAuthPopup = value;
    Q_EMIT showAuthPopupChanged();
}

void AppStoreViewModel::setAppPendingAuth(AppStoreData *value)
{
    if (m_appPendingAuth == value)
        return;
    m_appPendingAuth = value;
    Q_EMIT appPendingAuthChanged();
}

void AppStoreViewModel::setAppsCurrentlyInstalling(const QSet<QUuid> &value)
{
    if (m_appsCurrentlyInstalling == value)
        return;
    m_appsCurrentlyInstalling = value;
    Q_EMIT appsCurrentlyInstallingChanged();
}

// ---- Single rows --------------------------------------------------------------------------

void AppStoreViewModel::replaceAppInAllLists(AppStoreData *app)
{
    const QUuid id = app->id();
    const auto replaceIn = [&](QList<AppStoreData *> &member, void (AppStoreViewModel::*changed)()) {
        for (qsizetype i = 0; i < member.size(); ++i) {
            if (member.at(i)->id() != id)
                continue;
            if (member.at(i) != app) {
                member[i] = app;
                Q_EMIT(this->*changed)();
            }
            return;
        }
    };
    replaceIn(m_featuredApps, &AppStoreViewModel::featuredAppsChanged);
    replaceIn(m_productivityApps, &AppStoreViewModel::productivityAppsChanged);
    replaceIn(m_utilitiesApps, &AppStoreViewModel::utilitiesAppsChanged);
    replaceIn(m_allApps, &AppStoreViewModel::allAppsChanged);
    replaceIn(m_aiApps, &AppStoreViewModel::aiAppsChanged);
    replaceIn(m_businessApps, &AppStoreViewModel::businessAppsChanged);
    replaceIn(m_crmApps, &AppStoreViewModel::crmAppsChanged);
    replaceIn(m_communicationApps, &AppStoreViewModel::communicationAppsChanged);
    replaceIn(m_developmentApps, &AppStoreViewModel::developmentAppsChanged);

    const auto follow = [&](const QList<AppStoreData *> &current, bool member) {
        QList<AppStoreData *> next;
        next.reserve(current.size() + 1);
        for (AppStoreData *row : current)
            if (row->id() != id)
                next.append(row);
        if (member) {
            next.append(app);
            AppNameOrder::sortPlain(next);
        }
        return next;
    };
    setInstalledApps(follow(m_installedApps, app->isInstalled()));
    setUpdatableApps(follow(m_updatableApps, app->isUpdatable()));

    // The popup asks to connect an installed app: one uninstalled meanwhile (while its install
    // still ran, or from another surface) has nothing left to connect.
    if (m_appPendingAuth && m_appPendingAuth->id() == id && !app->isInstalled()) {
        setShowAuthPopup(false);
        setAppPendingAuth(nullptr);
    }
}

void AppStoreViewModel::markPerplexityPreinstalled()
{
    AppStoreData *row = nullptr;
    try {
        row = m_databaseService->findAppByCatalogId(kPerplexityCatalogId);
    } catch (const DatabaseError &e) {
        Log::line(QStringLiteral("❌ Failed to mark Perplexity as pre-installed: ") + e.localizedDescription());
        return;
    }
    if (!row) {
        Log::line(QStringLiteral("⚠️ Perplexity app not found in database yet"));
        return;
    }
    row->setIsInstalled(true);
    row->setIsAuthenticated(true);
    row->setMcpConnected(true);
    row->setMcpInstalled(true);
    replaceAppInAllLists(row);
}
