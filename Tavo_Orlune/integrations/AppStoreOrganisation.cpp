// Organising the loaded rows into the featured, per-category, installed and updatable lists,
// and matching names against the featured names and the search text.
#include "integrations/AppStoreViewModel.h"

#include "Platform/Store/StoreError.h"
#include "model/AppNameOrder.h"
#include "model/SwiftDataService.h"

#include <algorithm>

namespace {
bool containsId(const QList<AppStoreData *> &rows, const QUuid &id)
{
    // Compares ids, not pointers, so a re-read row object and the one already listed count as the
    // same app.
    return std::any_of(rows.begin(), rows.end(), [&](const AppStoreData *row) { return row->id() == id; });
}

// Rows whose category text names no store category are shown under Productivity.
AppCategory resolvedCategory(const AppStoreData *row)
{
    // Feeds organise's category switch, so a row with an unmapped category lands in the
    // productivity list rather than in none.
    return appCategoryFromRaw(row->category()).value_or(AppCategory::Productivity);
}

QList<AppStoreData *> dedupedById(const QList<AppStoreData *> &rows)
{
    QSet<QUuid> seen;
    QList<AppStoreData *> out;
    out.reserve(rows.size());
    // Keeps the first row seen for each id, in input order; a later row with the same id is
    // dropped even when it is a different object.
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
    // Otherwise a plain substring test: wanted "slack" matches "slack bot", and an empty wanted
    // text matches every name.
    return name.contains(wanted);
}
}

const QStringList &AppStoreViewModel::featuredAppNames()
{
    // Built once on first call; selectFeaturedApps walks it front to back, so this order is the
    // featured order.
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

    // Three passes: named matches, then rows with featuredWeight above zero up to 10, then any
    // rows up to 6. For example, 4 name matches plus 3 weighted rows give 7, so the last pass adds
    // nothing.
    QList<AppStoreData *> featured = selectFeaturedApps(apps);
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

    // Rows whose category reaches default appear in no category list, though they may still be
    // featured.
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

    // These two lists are read from the store; removeDuplicates then re-sorts them plainly.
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
    // For each wanted name, in list order, only the first matching catalog row is taken.
    for (const QString &wanted : featuredAppNames()) {
        const QString query = wanted.toLower();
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

// An empty query matches every app, and "gmail" or "google calendar" match loosely.
bool AppStoreViewModel::matchesSearchQuery(const AppStoreData *app, const QString &query)
{
    return matchesLowered(app->name().toLower(), query.toLower());
}

void AppStoreViewModel::removeDuplicates()
{
    // One row per id, then a plain sort; the setters emit only when the pointers differ.
    QList<AppStoreData *> installed = dedupedById(m_installedApps);
    AppNameOrder::sortPlain(installed);
    setInstalledApps(installed);
    QList<AppStoreData *> updatable = dedupedById(m_updatableApps);
    AppNameOrder::sortPlain(updatable);
    setUpdatableApps(updatable);
}

// fetchAppStoreItems may throw DatabaseError; the load methods below catch it.
QList<AppStoreData *> AppStoreViewModel::fetchLocalizedStandard(const Predicate &predicate)
{
    // The store sorts names by code unit; the user expects dictionary order.
    QList<AppStoreData *> rows = m_databaseService->fetchAppStoreItems({}, predicate);
    AppNameOrder::sortLocalizedStandard(rows);
    return rows;
}

void AppStoreViewModel::loadInstalledApps()
{
    try {
        // On DatabaseError the installed list keeps its rows and only the error message changes.
        setInstalledApps(fetchLocalizedStandard(Predicate::equal(QStringLiteral("isInstalled"), true)));
    } catch (const DatabaseError &e) {
        setErrorMessage(QStringLiteral("Failed to load installed apps: ") + e.localizedDescription());
    }
}

void AppStoreViewModel::loadUpdatableApps()
{
    try {
        // On failure the updatable list stays as it was, and its message replaces any earlier one.
        setUpdatableApps(fetchLocalizedStandard(Predicate::equal(QStringLiteral("isUpdatable"), true)));
    } catch (const DatabaseError &e) {
        setErrorMessage(QStringLiteral("Failed to load updatable apps: ") + e.localizedDescription());
    }
}
