/*
 * Pages through the integration platform's app catalog with authenticated GET requests. It keeps a
 * cursor, counts and a loading and error state, and announces each change through its own signal.
 * fetchNextPage hands the current cursor to request, which builds the address, sends it and turns
 * the outcome into a decoded page or a failure. On success, updatePagination moves the cursor on
 * and decides whether more pages remain. A generation counter, bumped by resetPagination, lets a
 * reply that arrives after a reset still answer its caller without touching the new paging.
 * fetchApps uses the same request but never touches the published state.
 */
#include "integrations/PipedreamAPIService.h"

#include "integrations/IntegrationHttp.h"
#include "integrations/PipedreamConfig.h"

#include <QNetworkAccessManager>
#include <QPointer>
#include <QtNumeric>
#include <limits>

namespace {
using Http = IntegrationHttp::Outcome;

// Adds two counts and clamps the result to the largest or smallest qint64 instead of wrapping. An
// overflow needs both values to have the same sign, so the sign of b picks the bound: max + 5
// gives max, and min + (-1) gives min.
qint64 saturatingAdd(qint64 a, qint64 b)
{
    qint64 sum = 0;
    if (qAddOverflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return sum;
}
}

// Loads the configuration twice, once for the address and once for the key, and hands both to the
// two-argument constructor.
PipedreamAPIService::PipedreamAPIService(QObject *parent)
    : PipedreamAPIService(PipedreamConfig::load().catalogURL(), PipedreamConfig::load().catalogApiKey, parent)
{
}

PipedreamAPIService::PipedreamAPIService(const QString &baseURL, const QString &apiKey, QObject *parent)
    : QObject(parent)
    , m_baseURL(baseURL)
    , m_apiKey(apiKey)
    , m_network(new QNetworkAccessManager(this))
{
}

PipedreamAPIService::~PipedreamAPIService() = default;

// Checks the base address alone, before request appends the limit and cursor query to it.
bool PipedreamAPIService::isConfigured() const
{
    return !m_apiKey.isEmpty() && IntegrationHttp::usableUrl(m_baseURL).has_value();
}

void PipedreamAPIService::setIsLoading(bool value)
{
    m_isLoading = value;
    Q_EMIT isLoadingChanged();
}

void PipedreamAPIService::setErrorMessage(const std::optional<QString> &value)
{
    m_errorMessage = value;
    Q_EMIT errorMessageChanged();
}

void PipedreamAPIService::resetPagination()
{
    // The generation is bumped first, so a reply still in flight answers its caller but no longer
    // moves this paging run. The seen cursors and received counts restart, so the loop and size
    // limits count each run from zero.
    ++m_generation;
    m_currentCursor.reset();
    Q_EMIT currentCursorChanged();
    m_seenCursors.clear();
    m_pagesRead = 0;
    m_appsReceived = 0;
    m_hasMoreData = true;
    Q_EMIT hasMoreDataChanged();
    m_totalCount = 0;
    Q_EMIT totalCountChanged();
    m_loadedCount = 0;
    Q_EMIT loadedCountChanged();
    setIsLoading(false);
    setErrorMessage(std::nullopt);
}

void PipedreamAPIService::fetchNextPage(qint64 limit, QObject *context, Callback<QList<PipedreamApp>> done)
{
    // When the caller gives no context, this service is used as the context.
    auto answer = deliverTo(context ? context : this, std::move(done));
    // Once paging has ended, the call answers with an empty success and sends nothing, so a caller
    // may keep asking.
    if (!m_hasMoreData) {
        answer(IntegrationResult<QList<PipedreamApp>>::success({}));
        return;
    }
    setIsLoading(true);
    setErrorMessage(std::nullopt);
    // The reply compares this value to the current generation to tell whether a reset happened
    // while it was in flight. The cursor is copied, so the request uses the value it had at this
    // moment.
    const quint64 generation = m_generation;
    const std::optional<QString> sentCursor = m_currentCursor;
    request(limit, sentCursor, [this, generation, answer](const IntegrationResult<PipedreamResponse> &r) {
        if (generation != m_generation) {
            // Paging was reset meanwhile: the caller still hears back, the new paging stays as is.
            answer(r.ok() ? IntegrationResult<QList<PipedreamApp>>::success(r.value->data)
                          : IntegrationResult<QList<PipedreamApp>>::failed(*r.failure));
            return;
        }
        if (r.ok()) {
            // Only a reply from the current run updates the pagination, and it does so before
            // isLoading turns false, so the counts are already current when loading ends.
            updatePagination(*r.value);
            setIsLoading(false);
            answer(IntegrationResult<QList<PipedreamApp>>::success(r.value->data));
            return;
        }
        // A failure leaves the cursor and counts untouched, so the next call asks for the same
        // page again.
        setIsLoading(false);
        setErrorMessage(r.failure->localizedDescription());
        answer(IntegrationResult<QList<PipedreamApp>>::failed(*r.failure));
    });
}

void PipedreamAPIService::fetchApps(qint64 limit, const std::optional<QString> &after, QObject *context, Callback<PipedreamResponse> done)
{
    request(limit, after, deliverTo(context ? context : this, std::move(done)));
}

void PipedreamAPIService::request(qint64 limit, const std::optional<QString> &after, Callback<PipedreamResponse> done)
{
    using Result = IntegrationResult<PipedreamResponse>;
    // The limit is written as a plain number, and only the cursor is percent-encoded.
    QString address = m_baseURL + QStringLiteral("?limit=") + QString::number(limit);
    if (after)
        address += QStringLiteral("&after=") + IntegrationHttp::encoded(*after);
    const auto url = IntegrationHttp::usableUrl(address);
    // An address that usableUrl rejects fails as invalidURL, and no request is sent.
    if (!url) {
        done(Result::failed(IntegrationFailure::api(PipedreamAPIError::invalidURL())));
        return;
    }
    IntegrationHttp::Request request;
    request.method = "GET";
    request.url = *url;
    request.headers = {{"Authorization", "Bearer " + m_apiKey.toUtf8()}, {"Accept", "application/json"}};
    request.maxReplyBytes = kMaxReplyBytes;
    // Transport failures keep their own code and text, and a reply that is not HTTP becomes
    // invalidResponse. Only an HTTP reply goes on to the status check.
    IntegrationHttp::send(*m_network, request, this, [done](const Http &outcome) {
        switch (outcome.kind) {
        case Http::Kind::Transport:
            done(Result::failed(IntegrationFailure::transport(outcome.transportCode, outcome.error)));
            return;
        case Http::Kind::NotHttp:
            done(Result::failed(IntegrationFailure::api(PipedreamAPIError::invalidResponse())));
            return;
        case Http::Kind::Http:
            break;
        }
        // Every status outside 200–299 fails as httpError carrying that status; for example, a 404
        // is reported as httpError(404).
        if (outcome.status < 200 || outcome.status > 299) {
            done(Result::failed(IntegrationFailure::api(PipedreamAPIError::httpError(outcome.status))));
            return;
        }
        QString error;
        // A body that does not decode fails with the decoder's own error text.
        auto page = PipedreamResponse::decode(outcome.body, &error);
        if (!page) {
            done(Result::failed(IntegrationFailure::api(PipedreamAPIError::decodingError(error))));
            return;
        }
        done(Result::success(std::move(*page)));
    });
}

void PipedreamAPIService::updatePagination(const PipedreamResponse &page)
{
    // Counts the pages read and the apps that actually arrived, apart from the counts each page
    // reports, so the limits below do not rest on a page's own claims.
    ++m_pagesRead;
    m_appsReceived += page.data.size();
    const std::optional<QString> &cursor = page.pageInfo.endCursor;
    m_currentCursor = cursor;
    Q_EMIT currentCursorChanged();
    m_totalCount = page.pageInfo.totalCount;
    Q_EMIT totalCountChanged();
    // loadedCount sums the counts the pages report, and saturates, so a huge claimed count cannot
    // wrap around.
    m_loadedCount = saturatingAdd(m_loadedCount, page.pageInfo.count);
    Q_EMIT loadedCountChanged();
    // More pages are expected only when there is an end cursor and the page reports at least 50
    // apps. A page with count 49 and a cursor ends paging.
    bool more = cursor.has_value() && page.pageInfo.count >= kFullPageThreshold;
    // A cursor handed out before leads back to pages already read (a→b→a would go on
    // forever). The reported total is no end: a catalog that grew while it was paged hands out
    // more apps than it said, with fresh cursors.
    if (more && m_seenCursors.contains(*cursor)) {
        more = false;
        setErrorMessage(QStringLiteral("The catalog returned a page cursor it had returned before; paging stopped after %1 pages")
                            .arg(m_pagesRead));
    } else if (more && (m_appsReceived >= kMaxCatalogApps || m_pagesRead >= kMaxCatalogPages)) {
        // A catalog claiming a huge total with a fresh cursor on every page.
        more = false;
        // kMaxCatalogPages is 20000 / 50 = 400. A catalog that sends 50 apps a page with a fresh
        // cursor each time therefore stops after page 400, with 20000 apps received.
        setErrorMessage(QStringLiteral("The catalog did not end within %1 apps or %2 pages; paging stopped after %3 pages with %4 apps")
                            .arg(kMaxCatalogApps)
                            .arg(kMaxCatalogPages)
                            .arg(m_pagesRead)
                            .arg(m_appsReceived));
    }
    // The cursor is recorded only after the check, so the check sees earlier pages alone. A cursor
    // that comes back on a later page stops paging there.
    if (cursor)
        m_seenCursors.insert(*cursor);
    m_hasMoreData = more;
    Q_EMIT hasMoreDataChanged();
}
