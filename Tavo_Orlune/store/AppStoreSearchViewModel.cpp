/*
 * Filters and ranks a list of apps against a search text, with a delay between typing and
 * searching. Each setSearchText restarts one single-shot timer held in m_debounce; when it fires,
 * performSearch sets the searching flag and, over two scheduler turns, runs search on the stored
 * catalog and then publishes the matches, clears the flag and reports the query with its result
 * count. updateAllApps replaces the catalog and reruns a non-empty query at once. search keeps
 * apps whose name, developer, description or category contains the lowercased query, and orders
 * them by name prefix, then featured weight, then name.
 */
#include "store/AppStoreSearchViewModel.h"
#include "Platform/Scheduler.h"
#include "analytics/AnalyticsService.h"

#include <QPointer>
#include <algorithm>
#include <vector>

namespace {
// Plain string order by Unicode code point: UTF-16 units order the same except where a
// surrogate pair meets a unit above U+D7FF, which the code-point walk gets right.
bool codePointLess(const QString &a, const QString &b)
{
    // Example: U+FF01 against the surrogate 0xD83D compares 0xFF01 > 0xD83D by unit, but the
    // surrogate starts a code point above U+FFFF, so the surrogate side sorts after.
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const QChar x = a.at(i), y = b.at(i);
        if (x == y)
            continue;
        const bool xs = x.isSurrogate(), ys = y.isSurrogate();
        // Both surrogates or both plain units: raw unit order already equals code-point order.
        if (xs == ys)
            return x.unicode() < y.unicode();
        return xs ? false : true; // a surrogate starts a code point above every BMP unit
    }
    // Equal over the shorter length: the shorter string first, so "ab" precedes "abc".
    return a.size() < b.size();
}
}

AppStoreSearchViewModel::AppStoreSearchViewModel(QObject *parent)
    : QObject(parent)
{
    // The text is delivered once at subscription: an empty search runs 300 ms after creation.
    restartDebounce();
}

AppStoreSearchViewModel::~AppStoreSearchViewModel()
{
    // Cancels a pending debounce, whose callback captures this.
    if (m_debounce)
        Scheduler::instance().cancel(m_debounce);
}

void AppStoreSearchViewModel::setSearchText(const QString &text)
{
    // The debounce restarts even for unchanged text, so setting the same text again still delays
    // and reruns the search; only the signal depends on a change.
    const bool changed = text != m_searchText;
    m_searchText = text;
    if (changed)
        Q_EMIT searchTextChanged();
    restartDebounce();
}

void AppStoreSearchViewModel::setSearchActive(bool active)
{
    if (active == m_isSearchActive)
        return;
    m_isSearchActive = active;
    Q_EMIT isSearchActiveChanged();
}

void AppStoreSearchViewModel::restartDebounce()
{
    Scheduler &s = Scheduler::instance();
    if (m_debounce)
        s.cancel(m_debounce);
    // The id is cleared before the search runs, so a later restart or the destructor does not
    // cancel a timer that has already fired.
    m_debounce = s.singleShot(debounceMs, this, [this] {
        m_debounce = 0;
        performSearch(m_searchText);
    });
}

void AppStoreSearchViewModel::updateAllApps(const QList<AppStoreData *> &apps)
{
    m_allApps = apps;
    // With an empty text the current results stay as they are.
    if (!m_searchText.isEmpty())
        performSearch(m_searchText);
}

void AppStoreSearchViewModel::performSearch(const QString &query)
{
    // An empty query clears the results synchronously, with no analytics event.
    if (query.isEmpty()) {
        setResults({});
        setSearching(false);
        return;
    }
    setSearching(true);
    // The query is captured by value, so this search uses the text given now even if m_searchText
    // changes before the turn runs.
    Scheduler::instance().nextTurn(this, [this, query] {
        // Matches are held as QPointer so an app deleted before the second turn is dropped from
        // the published list.
        QList<QPointer<AppStoreData>> found;
        for (AppStoreData *app : search(m_allApps, query))
            found.append(app);
        Scheduler::instance().nextTurn(this, [this, query, found] {
            QList<AppStoreData *> results;
            results.reserve(found.size());
            for (const QPointer<AppStoreData> &app : found)
                if (app)
                    results.append(app.data());
            setResults(results);
            setSearching(false);
            AnalyticsService::instance().trackAppStoreSearch(query, int(results.size()));
        });
    });
}

void AppStoreSearchViewModel::submitSearch()
{
    // Runs at once, without waiting for the debounce; a debounce already pending is left running
    // and searches again when it fires.
    performSearch(m_searchText);
    AnalyticsService::instance().trackAppStoreInteraction(QStringLiteral("search_submitted"), std::nullopt,
                                                        {{QStringLiteral("query"), m_searchText}});
}

void AppStoreSearchViewModel::clearSearch()
{
    // Setting the text to empty also restarts the debounce, so an empty search still runs after
    // the delay.
    setSearchActive(false);
    setSearchText(QString());
    setResults({});
    setSearching(false);
}

void AppStoreSearchViewModel::setSearching(bool searching)
{
    if (searching == m_isSearching)
        return;
    m_isSearching = searching;
    Q_EMIT isSearchingChanged();
}

void AppStoreSearchViewModel::setResults(const QList<AppStoreData *> &results)
{
    // Only an empty-to-empty update is skipped; an equal non-empty list still emits.
    if (results.isEmpty() && m_searchResults.isEmpty())
        return;
    m_searchResults = results;
    Q_EMIT searchResultsChanged();
}

bool AppStoreSearchViewModel::matches(const AppStoreData &app, const QString &q)
{
    return app.name().toLower().contains(q) || app.developer().toLower().contains(q)
        || app.appDescription().toLower().contains(q) || app.category().toLower().contains(q);
}

QList<AppStoreData *> AppStoreSearchViewModel::search(const QList<AppStoreData *> &apps, const QString &query)
{
    // Both sides are lowercased, so matching ignores case.
    const QString q = query.toLower();
    struct Match {
        AppStoreData *app;
        bool prefix;
        qint64 weight;
        QString name;
    };
    std::vector<Match> kept;
    for (AppStoreData *app : apps) {
        if (!app)
            continue;
        const QString lowerName = app->name().toLower();
        if (lowerName.contains(q) || app->developer().toLower().contains(q) || app->appDescription().toLower().contains(q)
            || app->category().toLower().contains(q))
            kept.push_back({app, lowerName.startsWith(q), app->featuredWeight(), app->name()});
    }
    // stable_sort keeps catalog order among equal keys. Example for query "no": "Notes" (prefix,
    // weight 0) comes before "Canon" (no prefix, weight 10), because a prefix match outranks
    // weight.
    std::stable_sort(kept.begin(), kept.end(), [](const Match &a, const Match &b) {
        if (a.prefix != b.prefix)
            return a.prefix;
        if (a.weight != b.weight)
            return a.weight > b.weight;
        return codePointLess(a.name, b.name);
    });
    QList<AppStoreData *> out;
    out.reserve(qsizetype(kept.size()));
    for (const Match &m : kept)
        out.append(m.app);
    return out;
}
