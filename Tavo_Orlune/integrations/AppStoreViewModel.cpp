/*
 * Builds the store's view model from two helpers, a catalog loader and an installer, each given a
 * Surface of callbacks into this object, and republishes their state signals as its own. The
 * loader publishes fetched rows through setAllApps and organise, which derives the featured,
 * category, installed and updatable lists. The installer reports each changed row through
 * replaceAppInAllLists, which swaps that row in by id in every list. Rows saved by the shared
 * pending connections arrive through appRowChanged. Every list setter emits only when the list's
 * pointers differ, and the first catalog load is posted so that it starts after the constructor
 * has returned.
 */
#include "integrations/AppStoreViewModel.h"

#include "Platform/Log.h"
#include "Platform/Scheduler.h"
#include "Platform/Store/ModelContext.h"
#include "Platform/Store/StoreError.h"
#include "integrations/AppStoreCatalogLoader.h"
#include "integrations/AppStoreInstaller.h"
#include "integrations/PendingAppConnections.h"
#include "model/AppNameOrder.h"
#include "model/SwiftDataService.h"

#include <QPointer>
#include <algorithm>

namespace {
bool sameRows(const QList<AppStoreData *> &a, const QList<AppStoreData *> &b)
{
    // Same size and the same pointers in the same order; a re-read row with an unchanged id but a
    // new object counts as a change.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

bool containsId(const QList<AppStoreData *> &rows, const QUuid &id)
{
    return std::any_of(rows.begin(), rows.end(), [&](const AppStoreData *row) { return row->id() == id; });
}

// Rows whose category text names no store category are shown under Productivity.
AppCategory resolvedCategory(const AppStoreData *row)
{
    return appCategoryFromRaw(row->category()).value_or(AppCategory::Productivity);
}

QList<AppStoreData *> dedupedById(const QList<AppStoreData *> &rows)
{
    QSet<QUuid> seen;
    QList<AppStoreData *> out;
    out.reserve(rows.size());
    for (AppStoreData *row : rows) {
        const QUuid id = row->id();
        if (seen.contains(id))
            continue;
        seen.insert(id);
        out.append(row);
    }
    return out;
}

// Both sides already lower-cased.
bool matchesLowered(const QString &name, const QString &wanted)
{
    if (name == wanted)
        return true;
    // Two wanted names are matched loosely: the platform lists them under longer names.
    if (wanted == QLatin1String("google calendar"))
        return name.contains(QLatin1String("calendar")) && name.contains(QLatin1String("google"));
    if (wanted == QLatin1String("gmail"))
        return name.contains(QLatin1String("google")) && name.contains(QLatin1String("mail"));
    return name.contains(wanted);
}
}

AppStoreViewModel::AppStoreViewModel(ModelContext *modelContext, const StoreServices &services, SwiftDataService *databaseService,
                                     PipedreamAPIService *catalog, QObject *parent)
    : AppStoreModel(parent)
    , m_modelContext(modelContext)
    , m_databaseService(databaseService)
    , m_connections(&PendingAppConnections::of(modelContext->container(), services))
{
    // The loader and the installer below reach the connect service through the connections, so a
    // model built without one stops here in debug builds.
    Q_ASSERT(services.connect);
    // Connection messages share the single error message with load and install failures, so
    // whichever arrives last is the one shown.
    connect(m_connections, &PendingAppConnections::message, this, [this](const QString &text) { setErrorMessage(text); });
    connect(m_connections, &PendingAppConnections::appChanged, this, &AppStoreViewModel::appRowChanged);
    // Without a caller-supplied service the model creates one on the context's container and owns
    // it; m_databaseService points at whichever is in use.
    if (!m_databaseService) {
        // Its own context, so the store's rows are not tied to the caller's context.
        m_ownedDatabaseService = std::make_unique<SwiftDataService>(modelContext->container());
        m_databaseService = m_ownedDatabaseService.get();
    }
    const auto showError = [this](const std::optional<QString> &text) { setErrorMessage(text); };

    // The loader's callbacks, in Surface order: read the stored rows in dictionary order, count
    // the published rows, publish a new catalog, mark Perplexity as pre-installed, and collapse
    // the installed and updatable lists.
    m_loader = std::make_unique<AppStoreCatalogLoader>(
        AppStoreCatalogLoader::Surface{
            [this] { return fetchLocalizedStandard({}); },
            [this] { return m_allApps.size(); },
            [this](const QList<AppStoreData *> &rows) {
                // setAllApps comes first because organise reads m_allApps; if the rows are the
                // same pointers, only organise's derived lists may change.
                setAllApps(rows);
                organise();
            },
            [this] { markPerplexityPreinstalled(); },
            [this] { removeDuplicates(); },
            showError,
        },
        *m_databaseService, m_connections->config(), catalog);
    // The loader holds the loading state, so these signals are forwarded unchanged, and the
    // getters below read straight from the loader.
    connect(m_loader.get(), &AppStoreCatalogLoader::isLoadingChanged, this, &AppStoreModel::isLoadingChanged);
    connect(m_loader.get(), &AppStoreCatalogLoader::isInitialLoadCompleteChanged, this, &AppStoreModel::isInitialLoadCompleteChanged);
    connect(m_loader.get(), &AppStoreCatalogLoader::isFreshInstallChanged, this, &AppStoreModel::isFreshInstallChanged);
    connect(m_loader.get(), &AppStoreCatalogLoader::loadingProgressChanged, this, &AppStoreModel::loadingProgressChanged);

    // The installer changes rows one at a time: each changed row is swapped in everywhere, an
    // uninstalled id leaves the installed list, and the updatable list is read again from the
    // store.
    m_installer = std::make_unique<AppStoreInstaller>(
        AppStoreInstaller::Surface{
            [this](AppStoreData *row) { replaceAppInAllLists(row); },
            [this](const QUuid &id) { removeFromInstalled(id); },
            [this] { loadUpdatableApps(); },
            showError,
        },
        *m_databaseService, *m_connections);
    connect(m_installer.get(), &AppStoreInstaller::appsCurrentlyInstallingChanged, this, &AppStoreModel::appsCurrentlyInstallingChanged);
    connect(m_installer.get(), &AppStoreInstaller::showAuthPopupChanged, this, &AppStoreModel::showAuthPopupChanged);
    connect(m_installer.get(), &AppStoreInstaller::appPendingAuthChanged, this, &AppStoreModel::appPendingAuthChanged);

    // The posted load runs on a later turn of the main queue; if the model has been destroyed by
    // then, the guard turns it into a no-op.
    QPointer<AppStoreViewModel> self(this);
    MainQueue::post(this, [self] {
        if (self)
            self->m_loader->loadApps();
    });
}

// Defaulted here, where AppStoreCatalogLoader and AppStoreInstaller are complete types, because
// std::unique_ptr needs them complete when it deletes.
AppStoreViewModel::~AppStoreViewModel() = default;

// ---- Published state ----------------------------------------------------------------------

void AppStoreViewModel::setList(QList<AppStoreData *> &member, const QList<AppStoreData *> &value, void (AppStoreViewModel::*changed)())
{
    // Views diff by id against the list they drew; an unchanged list announces nothing.
    if (sameRows(member, value))
        return;
    // Assigns only when a row pointer differs, so each change signal means the list really
    // changed.
    member = value;
    Q_EMIT(this->*changed)();
}

// One setter per published list, each paired with its own change signal through setList.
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

// Comparing the optionals means clearing an already-empty message, or repeating the same text,
// emits nothing.
void AppStoreViewModel::setErrorMessage(const std::optional<QString> &value)
{
    if (m_errorMessage == value)
        return;
    m_errorMessage = value;
    Q_EMIT errorMessageChanged();
}

bool AppStoreViewModel::isLoading() const { return m_loader->isLoading(); }
bool AppStoreViewModel::isInitialLoadComplete() const { return m_loader->isInitialLoadComplete(); }
double AppStoreViewModel::loadingProgress() const { return m_loader->loadingProgress(); }
bool AppStoreViewModel::isFreshInstall() const { return m_loader->isFreshInstall(); }
// The popup and busy state live in the installer; these getters forward to it, and the installer's
// signals were forwarded in the constructor.
bool AppStoreViewModel::showAuthPopup() const { return m_installer->showAuthPopup(); }
AppStoreData *AppStoreViewModel::appPendingAuth() const { return m_installer->appPendingAuth(); }
QSet<QUuid> AppStoreViewModel::appsCurrentlyInstalling() const { return m_installer->appsCurrentlyInstalling(); }

// ---- Operations on one app ------------------------------------------------------------------

void AppStoreViewModel::toggleInstallation(AppStoreData *app) { m_installer->toggleInstallation(app); }
// Each operation goes straight to the installer, which reports back through the Surface callbacks.
void AppStoreViewModel::updateApp(AppStoreData *app) { m_installer->updateApp(app); }
void AppStoreViewModel::uninstallApp(AppStoreData *app) { m_installer->uninstallApp(app); }
void AppStoreViewModel::connectInstalledApp(AppStoreData *app) { m_installer->connectInstalledApp(app); }
void AppStoreViewModel::authenticatePendingApp() { m_installer->authenticatePendingApp(); }
void AppStoreViewModel::cancelAuthentication() { m_installer->cancelAuthentication(); }

// ---- Single rows --------------------------------------------------------------------------

void AppStoreViewModel::replaceAppInAllLists(AppStoreData *app)
{
    const QUuid id = app->id();
    // Only the first entry with the id is touched, and a signal fires only when a different object
    // takes its place; the same object, already changed in place, emits nothing here.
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

    // Drops every entry with the id, then adds app back only when its flag holds and re-sorts
    // plainly. For example, an app just uninstalled has isInstalled false, so it leaves the
    // installed list and is not added back.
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
    // Membership follows the row's current flags, so a row can join or leave the installed and
    // updatable lists here, unlike in the lists above, where it is only replaced.
    setInstalledApps(follow(m_installedApps, app->isInstalled()));
    setUpdatableApps(follow(m_updatableApps, app->isUpdatable()));

    // Lets the installer close an authorization popup that is asking about an app no longer
    // installed.
    m_installer->rowShown(*app);
}

void AppStoreViewModel::markPerplexityPreinstalled()
{
    AppStoreData *row = nullptr;
    try {
        // A DatabaseError is only logged: the lists and the error message are left untouched.
        row = m_databaseService->findAppByCatalogId(kPerplexityCatalogId);
    } catch (const DatabaseError &e) {
        Log::line(QStringLiteral("❌ Failed to mark Perplexity as pre-installed: ") + e.localizedDescription());
        return;
    }
    // A null answer means the catalog has not stored the row yet; the method returns and changes
    // nothing.
    if (!row) {
        Log::line(QStringLiteral("⚠️ Perplexity app not found in database yet"));
        return;
    }
    // The four flags are set on the stored row object; this method calls no save itself, and the
    // change reaches the lists through replaceAppInAllLists.
    row->setIsInstalled(true);
    row->setIsAuthenticated(true);
    row->setMcpConnected(true);
    row->setMcpInstalled(true);
    replaceAppInAllLists(row);
}

void AppStoreViewModel::removeFromInstalled(const QUuid &id)
{
    // Drops every entry with the id; the setter emits only if one was actually removed.
    QList<AppStoreData *> next;
    for (AppStoreData *row : m_installedApps)
        if (row->id() != id)
            next.append(row);
    setInstalledApps(next);
}

void AppStoreViewModel::appRowChanged(const QUuid &id)
{
    // Saved by the connections' own context and merged into this one's rows by now: a stored
    // row this context holds already shows the change, and a fetch would answer that same
    // object. Others (not held here, or gone) are read.
    ModelContext *context = m_databaseService->context();
    const auto held = std::find_if(m_allApps.cbegin(), m_allApps.cend(), [context, &id](const AppStoreData *app) {
        return app->id() == id && app->modelContext() == context && !app->isDeleted() && !app->persistentModelID().isTemporary();
    });
    // A null answer from readRow (the row is gone) leaves every list as it is.
    if (AppStoreData *row = held != m_allApps.cend() ? *held : PendingAppConnections::readRow(*m_databaseService, id))
        replaceAppInAllLists(row);
}

const QStringList &AppStoreViewModel::featuredAppNames()
{
    // Built once on first call; the order here is the order in which selectFeaturedApps fills the
    // featured row.
    static const QStringList names{
        QStringLiteral("Google Calendar"), QStringLiteral("Google Sheets"), QStringLiteral("Google Docs"),
        QStringLiteral("Google Drive"), QStringLiteral("Gmail"), QStringLiteral("LinkedIn"), QStringLiteral("Slack"),
        QStringLiteral("Notion"), QStringLiteral("Asana"), QStringLiteral("Jira"), QStringLiteral("Perplexity"),
        QStringLiteral("Hubspot"), QStringLiteral("GitHub"),
    };
    return names;
}

// ---- Organisation -------------------------------------------------------------------------

void AppStoreViewModel::refreshCategories()
{
    organise();
}

void AppStoreViewModel::categorizeApps()
{
    organise();
}

void AppStoreViewModel::organise()
{
    const QList<AppStoreData *> apps = m_allApps;

    QList<AppStoreData *> featured = selectFeaturedApps(apps);
    // Tops up the named matches in catalog order: first rows with featuredWeight above zero, up to
    // 10 in all, then any rows, up to 6. For example, 2 name matches and no weighted rows end with
    // 4 more catalog rows. A name pass that already gives more than 10 is kept whole.
    if (featured.size() < 10) {
        for (AppStoreData *row : apps) {
            if (featured.size() >= 10)
                break;
            if (row->featuredWeight() > 0 && !containsId(featured, row->id()))
                featured.append(row);
        }
    }
    if (featured.size() < 6) {
        for (AppStoreData *row : apps) {
            if (featured.size() >= 6)
                break;
            if (!containsId(featured, row->id()))
                featured.append(row);
        }
    }
    setFeaturedApps(featured);

    // An unmapped category counts as Productivity through resolvedCategory; DeveloperTools and
    // WebAppDevelopment share one list; a category that reaches default is in no category list.
    QList<AppStoreData *> productivity, ai, business, crm, communication, development;
    for (AppStoreData *row : apps) {
        switch (resolvedCategory(row)) {
        case AppCategory::Productivity: productivity.append(row); break;
        case AppCategory::ArtificialIntelligence: ai.append(row); break;
        case AppCategory::BusinessManagement: business.append(row); break;
        case AppCategory::Crm: crm.append(row); break;
        case AppCategory::Communication: communication.append(row); break;
        case AppCategory::DeveloperTools:
        case AppCategory::WebAppDevelopment: development.append(row); break;
        default: break;
        }
    }
    setProductivityApps(productivity);
    setAiApps(ai);
    setBusinessApps(business);
    setCrmApps(crm);
    setCommunicationApps(communication);
    setDevelopmentApps(development);

    // Installed and updatable are read from the store rather than taken from apps;
    // removeDuplicates then re-sorts both plainly, replacing the dictionary order the fetch gave.
    loadInstalledApps();
    loadUpdatableApps();
    removeDuplicates();
}

QList<AppStoreData *> AppStoreViewModel::selectFeaturedApps(const QList<AppStoreData *> &apps)
{
    // Lower-case every name once rather than once per wanted name.
    QStringList lowered;
    lowered.reserve(apps.size());
    for (const AppStoreData *row : apps)
        lowered.append(row->name().toLower());

    QList<AppStoreData *> result;
    for (const QString &wanted : featuredAppNames()) {
        const QString query = wanted.toLower();
        // Only the first catalog row that matches each wanted name is taken, and the names are
        // tried in featuredAppNames order.
        for (qsizetype i = 0; i < apps.size(); ++i) {
            const bool match = matchesLowered(lowered.at(i), query);
            if (match) {
                result.append(apps.at(i));
                break;
            }
        }
        if (result.size() >= 13)
            break;
    }
    return result;
}

bool AppStoreViewModel::matchesSearchQuery(const AppStoreData *app, const QString &query)
{
    // Both sides are lower-cased; an empty query matches every app because QString::contains
    // returns true for an empty needle.
    return matchesLowered(app->name().toLower(), query.toLower());
}

void AppStoreViewModel::removeDuplicates()
{
    // Keeps the first row for each id, then sorts plainly; the setter emits only if the result
    // differs.
    QList<AppStoreData *> installed = dedupedById(m_installedApps);
    AppNameOrder::sortPlain(installed);
    setInstalledApps(installed);
    QList<AppStoreData *> updatable = dedupedById(m_updatableApps);
    AppNameOrder::sortPlain(updatable);
    setUpdatableApps(updatable);
}

QList<AppStoreData *> AppStoreViewModel::fetchLocalizedStandard(const Predicate &predicate)
{
    // The store sorts names by code unit; the user expects dictionary order.
    QList<AppStoreData *> rows = m_databaseService->fetchAppStoreItems({}, predicate);
    // fetchAppStoreItems may throw DatabaseError; the two load methods below catch it.
    AppNameOrder::sortLocalizedStandard(rows);
    return rows;
}

void AppStoreViewModel::loadInstalledApps()
{
    try {
        // On DatabaseError the installed list keeps its previous rows and only the error message
        // changes.
        setInstalledApps(fetchLocalizedStandard(Predicate::equal(QStringLiteral("isInstalled"), true)));
    } catch (const DatabaseError &e) {
        setErrorMessage(QStringLiteral("Failed to load installed apps: ") + e.localizedDescription());
    }
}

void AppStoreViewModel::loadUpdatableApps()
{
    try {
        // A failure here leaves the updatable list as it was, and its message replaces any earlier
        // one, including an installed-list failure from the same organise pass.
        setUpdatableApps(fetchLocalizedStandard(Predicate::equal(QStringLiteral("isUpdatable"), true)));
    } catch (const DatabaseError &e) {
        setErrorMessage(QStringLiteral("Failed to load updatable apps: ") + e.localizedDescription());
    }
}
