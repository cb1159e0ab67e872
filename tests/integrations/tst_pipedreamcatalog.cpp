#include "FakeScheduler.h"
#include "PipedreamStandin.h"
#include "Platform/Log.h"
#include "TestMain.h"
#include "integrations/IntegrationHttp.h"
#include "integrations/PipedreamAPIService.h"
#include "integrations/PipedreamConfig.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QEventLoop>
#include <QSet>
#include <QTimer>

#include <limits>

// Declared before the test class, whose data tables use it.
Q_DECLARE_METATYPE(std::optional<QString>)

using Route = PipedreamStandin::Route;
using BadRow = PipedreamStandin::BadRow;

namespace {
// Turns a UTF-8 literal into a QString; used for JSON keys and expected texts throughout.
QString S(const char *text)
{
    return QString::fromUtf8(text);
}

// A page of `count` valid apps; the end cursor is left out when empty.
QByteArray page(int count, const QString &endCursor, qint64 total = 3000, const PipedreamStandin *apps = nullptr)
{
    PipedreamStandin local;
    if (!apps)
        apps = &local;
    QJsonArray data;
    // The rows are always catalogApp(0) through catalogApp(count - 1), whatever page is being
    // built.
    for (int i = 0; i < count; ++i)
        data.append(apps->catalogApp(i));
    // The reported count is the number of rows actually placed. For example, page(40, "", 100)
    // reports a count of 40 out of a total of 100.
    QJsonObject info{{S("total_count"), total}, {S("count"), count}};
    // An empty endCursor leaves the key out instead of sending an empty string; the tests use this
    // to model a last page.
    if (!endCursor.isEmpty())
        info.insert(S("end_cursor"), endCursor);
    return QJsonDocument(QJsonObject{{S("page_info"), info}, {S("data"), data}}).toJson(QJsonDocument::Compact);
}
}

// The catalog client against a stand-in of the integration platform's catalog.
class PipedreamCatalogTest : public QObject {
    Q_OBJECT
    std::unique_ptr<PipedreamStandin> m_platform;
    // The client under test, rebuilt by init for every case; unusableAddressesAreRefused replaces
    // it with one built on a bad address.
    std::unique_ptr<PipedreamAPIService> m_catalog;

    // Blocks until fetchNextPage answers and returns that result. The default limit of 100 shows
    // up in the request targets as limit=100.
    IntegrationResult<QList<PipedreamApp>> next(int limit = 100)
    {
        // Held in an optional so that "no answer yet" can be told apart from any result.
        std::optional<IntegrationResult<QList<PipedreamApp>>> out;
        // Passed as the callback's context object; it lives only as long as this call.
        QObject context;
        // An event loop of its own: the answer ends it at once (polling would add a pause to
        // each of the hundreds of pages some cases read).
        QEventLoop loop;
        m_catalog->fetchNextPage(limit, &context, [&](const IntegrationResult<QList<PipedreamApp>> &r) {
            out = r;
            loop.quit();
        });
        // The callback may already have run inside fetchNextPage, for instance past the end of
        // paging, where no request is sent. exec is then skipped, because QEventLoop::exec clears
        // an earlier quit and would wait for the full guard timer.
        if (!out) {
            // A ten-second guard quits the loop if no answer comes; the check below then aborts
            // the whole run with qFatal.
            QTimer::singleShot(10000, &loop, &QEventLoop::quit);
            loop.exec();
        }
        if (!out)
            qFatal("no answer");
        return *out;
    }
    // Raw request target of the latest catalog request, or an empty string when none was sent.
    QString lastTarget() const
    {
        const auto sent = m_platform->requests(Route::Catalog);
        return sent.isEmpty() ? QString() : PipedreamStandin::rawTarget(sent.last());
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The sink drops every log line, which keeps test output quiet.
        Log::setSink([](const QString &) {});
    }
    void init()
    {
        m_platform = std::make_unique<PipedreamStandin>();
        QVERIFY(m_platform->start());
        m_catalog = std::make_unique<PipedreamAPIService>(m_platform->baseUrl() + S("/v1/apps"), m_platform->catalogKey());
    }
    void cleanup()
    {
        m_catalog.reset();
        m_platform.reset();
    }

    void pagesThroughTheWholeCatalog()
    {
        QVERIFY(m_catalog->isConfigured());
        QSet<QString> ids;
        int pages = 0;
        while (m_catalog->hasMoreData()) {
            const auto r = next();
            QVERIFY2(r.ok(), qPrintable(r.failure ? r.failure->localizedDescription() : QString()));
            for (const PipedreamApp &app : *r.value)
                ids.insert(app.id);
            QVERIFY(!m_catalog->isLoading());
            // Bounds the loop, so a client that never reports the end fails the test instead of
            // hanging.
            QVERIFY(++pages <= 30);
        }
        QCOMPARE(pages, 30);
        QCOMPARE(ids.size(), 3000);
        QCOMPARE(m_catalog->loadedCount(), 3000);
        QCOMPARE(m_catalog->totalCount(), 3000);
        // Once the last page is in, no cursor remains.
        QVERIFY(!m_catalog->currentCursor());

        const auto sent = m_platform->requests(Route::Catalog);
        QCOMPARE(PipedreamStandin::rawTarget(sent.at(0)), S("/v1/apps?limit=100"));
        QCOMPARE(PipedreamStandin::rawTarget(sent.at(1)), S("/v1/apps?limit=100&after=") + PipedreamStandin::cursorFor(100));
        QCOMPARE(sent.at(0).header("Authorization"), "Bearer " + m_platform->catalogKey().toUtf8());
        QCOMPARE(sent.at(0).header("Accept"), QByteArray("application/json"));
        QVERIFY(sent.at(0).body.isEmpty());

        // Past the end: an empty list and no request.
        const auto after = next();
        // Once paging has ended, next answers with an empty list at once. The count staying at 30
        // shows that no 31st request was sent.
        QVERIFY(after.ok() && after.value->isEmpty());
        QCOMPARE(m_platform->count(Route::Catalog), 30);
    }

    // isLoading turns true inside the fetchNextPage call itself, and the change signal fires
    // exactly twice: true, then false.
    void loadingIsPublishedWhileAPageIsOut()
    {
        QList<bool> seen;
        connect(m_catalog.get(), &PipedreamAPIService::isLoadingChanged, this, [&] { seen << m_catalog->isLoading(); });
        QObject context;
        bool done = false;
        m_catalog->fetchNextPage(100, &context, [&](const auto &) { done = true; });
        // Checked straight after the call, before any event loop has run.
        QVERIFY(m_catalog->isLoading());
        QVERIFY(QTest::qWaitFor([&] { return done; }, 10000));
        QCOMPARE(seen, (QList<bool>{true, false}));
    }

    // Paging goes on only with a cursor and a page that is not short. With limit 100, 50 rows
    // still continue but 49 end it, so the threshold lies between 49 and 50; a page without a
    // cursor always ends paging.
    void pagingEndsByCountOrCursor_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("endCursor");
        QTest::addColumn<bool>("more");
        QTest::newRow("50 with a cursor goes on") << 50 << S("c50") << true;
        QTest::newRow("49 with a cursor ends") << 49 << S("c49") << false;
        QTest::newRow("100 without a cursor ends") << 100 << QString() << false;
    }
    void pagingEndsByCountOrCursor()
    {
        QFETCH(int, count);
        QFETCH(QString, endCursor);
        QFETCH(bool, more);
        m_platform->queueReply(Route::Catalog, PipedreamStandin::reply(200, page(count, endCursor)));
        const auto r = next();
        QVERIFY(r.ok());
        QCOMPARE(r.value->size(), count);
        QCOMPARE(m_catalog->hasMoreData(), more);
        // When paging has ended, the next call answers empty without sending a second request.
        if (!more) {
            QVERIFY(next().value->isEmpty());
            QCOMPARE(m_platform->count(Route::Catalog), 1);
        }
    }

    // The counts follow page_info. After pages of 100 and 37, loadedCount is 137, and totalCount
    // takes the latest report (137), not the first page's 500.
    void countsAreTheReportedOnes()
    {
        m_platform->queueReply(Route::Catalog, PipedreamStandin::reply(200, page(100, S("c1"), 500)));
        m_platform->queueReply(Route::Catalog, PipedreamStandin::reply(200, page(37, QString(), 137)));
        QVERIFY(next().ok());
        QCOMPARE(lastTarget(), S("/v1/apps?limit=100"));
        QVERIFY(next().ok());
        QCOMPARE(lastTarget(), S("/v1/apps?limit=100&after=c1"));
        QCOMPARE(m_catalog->loadedCount(), 137);
        QCOMPARE(m_catalog->totalCount(), 137);
    }

    // A page whose cursor equals the previous page's cursor ends paging after that page.
    void aPageThatRepeatsItsCursorEndsPaging()
    {
        m_platform->queueReply(Route::Catalog, PipedreamStandin::reply(200, page(100, S("same"))));
        m_platform->queueReply(Route::Catalog, PipedreamStandin::reply(200, page(100, S("same"))));
        QVERIFY(next().ok());
        QVERIFY(m_catalog->hasMoreData());
        QVERIFY(next().ok());
        QVERIFY(!m_catalog->hasMoreData());
    }

    // Cursors that lead back (a→b→a) would page forever; fresh cursors past the catalog's
    // total are followed (a catalog grows while it is paged) until a page ends it.
    void pagingThatCannotEndStops_data()
    {
        QTest::addColumn<QStringList>("cursors"); // "" ends with a short page without a cursor
        QTest::addColumn<qint64>("total");
        QTest::addColumn<int>("pagesRead");
        QTest::addColumn<std::optional<QString>>("error");
        // The third page repeats cursor "a" from two pages earlier, so paging stops after 3 pages
        // with the quoted message. The fourth queued reply is never asked for.
        QTest::newRow("a, b, a") << QStringList{S("a"), S("b"), S("a"), S("b")} << qint64(3000) << 3
                                 << std::optional(S("The catalog returned a page cursor it had returned before; paging stopped after 3 pages"));
        // Fresh cursors c1, c2 and c3 are followed even past the total of 100. The fourth reply,
        // 40 rows with no cursor, ends paging with no error.
        QTest::newRow("new cursors past a total of 100")
            << QStringList{S("c1"), S("c2"), S("c3"), QString()} << qint64(100) << 4 << std::optional<QString>();
    }
    void pagingThatCannotEndStops()
    {
        QFETCH(QStringList, cursors);
        QFETCH(qint64, total);
        QFETCH(int, pagesRead);
        QFETCH(std::optional<QString>, error);
        // An empty entry becomes a short page of 40 rows without a cursor; every other entry
        // becomes a full page of 100 carrying that cursor.
        for (const QString &cursor : cursors)
            m_platform->queueReply(Route::Catalog, PipedreamStandin::reply(200, page(cursor.isEmpty() ? 40 : 100, cursor, total)));
        int pages = 0;
        // The limit of 10 pages only keeps the test itself from looping.
        while (m_catalog->hasMoreData() && pages < 10) {
            QVERIFY(next().ok());
            ++pages;
        }
        QCOMPARE(pages, pagesRead);
        QCOMPARE(m_catalog->errorMessage(), error);
        // After paging stops, the next call answers empty at once, and the request count equals
        // pagesRead.
        QVERIFY(next().value->isEmpty());
        QCOMPARE(m_platform->count(Route::Catalog), pagesRead);
        // A new run starts clean.
        m_catalog->resetPagination();
        QCOMPARE(m_catalog->errorMessage(), std::nullopt);
    }

    // A catalog claiming a huge total with a fresh cursor on every page would be paged for
    // ever: paging stops far above any real catalog, counting the apps that arrived (pages that
    // claim 100 apps but hold one are stopped by their number).
    void aCatalogWithoutEndIsCapped_data()
    {
        QTest::addColumn<bool>("thinPages");
        QTest::addColumn<int>("pagesRead");
        QTest::addColumn<int>("appsReceived");
        QTest::newRow("full pages") << false << int(PipedreamAPIService::kMaxCatalogApps / 100) << int(PipedreamAPIService::kMaxCatalogApps);
        // Each page holds one app but claims a count of 100, so the short-page rule never ends
        // paging. The 400-page cap stops it, with 400 apps received.
        QTest::newRow("pages of one app claiming 100") << true << int(PipedreamAPIService::kMaxCatalogPages)
                                                       << int(PipedreamAPIService::kMaxCatalogPages);
    }
    void aCatalogWithoutEndIsCapped()
    {
        QFETCH(bool, thinPages);
        QFETCH(int, pagesRead);
        QFETCH(int, appsReceived);
        // Five more pages than the page cap are queued and allowed in the loop, so the cap ends
        // paging, not the supply of replies.
        const int bound = int(PipedreamAPIService::kMaxCatalogPages) + 5;
        if (thinPages) {
            for (int i = 0; i < bound; ++i) {
                // A huge total sent as a double, and a new cursor cN on every page, so neither the
                // total nor a repeated cursor ends paging.
                const QJsonObject info{{S("total_count"), 1e15}, {S("count"), 100}, {S("end_cursor"), S("c%1").arg(i)}};
                const QJsonObject body{{S("page_info"), info}, {S("data"), QJsonArray{m_platform->catalogApp(i)}}};
                m_platform->queueReply(Route::Catalog, PipedreamStandin::reply(200, QJsonDocument(body).toJson(QJsonDocument::Compact)));
            }
        } else {
            m_platform->setCatalogSize(std::numeric_limits<int>::max());
        }
        int pages = 0;
        int apps = 0;
        while (m_catalog->hasMoreData() && pages < bound) {
            const auto r = next();
            QVERIFY(r.ok());
            apps += int(r.value->size());
            ++pages;
        }
        QCOMPARE(pages, pagesRead);
        QCOMPARE(apps, appsReceived);
        // The message reports the pages read and apps received: 200 and 20000 for full pages, 400
        // and 400 for thin ones.
        QCOMPARE(m_catalog->errorMessage(),
                 std::optional<QString>(S("The catalog did not end within 20000 apps or 400 pages; paging stopped after %1 pages with %2 apps")
                                            .arg(pagesRead)
                                            .arg(appsReceived)));
        QVERIFY(next().value->isEmpty());
        QCOMPARE(m_platform->count(Route::Catalog), pagesRead);
    }

    // Each row makes the second page fail, through an HTTP status, a bad body or one broken row;
    // message is the expected start of the error text.
    void failedPagesKeepTheCursor_data()
    {
        QTest::addColumn<StandinHttpServer::Reply>("reply");
        QTest::addColumn<int>("badRow"); // a broken row on the second page, or -1
        QTest::addColumn<QString>("message");
        // A placeholder for the broken-row cases, which queue no reply. Its status of -1 keeps the
        // status-code check below from applying.
        const StandinHttpServer::Reply none{-1, {}, {}, {}, 0, false};
        QTest::newRow("401") << PipedreamStandin::reply(401, R"({"error":"unauthorized"})") << -1 << S("HTTP Error: 401");
        QTest::newRow("300") << PipedreamStandin::reply(300, "{}") << -1 << S("HTTP Error: 300");
        // A 500 fails even when its body is a valid page.
        QTest::newRow("500 with a page body") << PipedreamStandin::reply(500, page(10, S("x"))) << -1 << S("HTTP Error: 500");
        QTest::newRow("no page_info") << PipedreamStandin::reply(200, R"({"data":[]})") << -1 << S("Decoding error: ");
        QTest::newRow("not JSON") << PipedreamStandin::reply(200, "<html>") << -1 << S("Decoding error: ");
        // Keeping only the first 120 bytes cuts the JSON off partway through.
        QTest::newRow("cut short") << PipedreamStandin::reply(200, page(3, S("x")).left(120)) << -1 << S("Decoding error: ");
        // A count sent as text must fail decoding rather than be converted to a number.
        QTest::newRow("count as text") << PipedreamStandin::reply(200, R"({"page_info":{"total_count":1,"count":"1"},"data":[]})") << -1
                                       << S("Decoding error: ");
        const QList<QPair<const char *, BadRow>> rows{{"row without id", BadRow::missingId},
                                                      {"row with a null name", BadRow::nullName},
                                                      {"row with a number as slug", BadRow::numberAsSlug},
                                                      {"row with the weight as text", BadRow::weightAsText},
                                                      {"row with one category as text", BadRow::categoriesNotList},
                                                      {"row that is not an object", BadRow::notAnObject}};
        // Every broken-row kind becomes a case with the placeholder reply and the kind passed as
        // an int.
        for (const auto &[name, kind] : rows)
            QTest::newRow(name) << none << int(kind) << S("Decoding error: ");
    }
    void failedPagesKeepTheCursor()
    {
        QFETCH(StandinHttpServer::Reply, reply);
        QFETCH(int, badRow);
        QFETCH(QString, message);
        QVERIFY(next().ok());
        const auto cursor = m_catalog->currentCursor();
        QCOMPARE(cursor, std::optional<QString>(PipedreamStandin::cursorFor(100)));
        // Row 150 falls on the second page, so only that page is broken.
        if (badRow >= 0)
            m_platform->setBadRow(150, BadRow(badRow));
        else
            m_platform->queueReply(Route::Catalog, reply);

        const auto r = next();
        // One bad row fails the whole page, and the failure has the api kind.
        QVERIFY(!r.ok());
        QCOMPARE(r.failure->kind(), IntegrationFailure::Kind::api);
        QVERIFY2(m_catalog->errorMessage()->startsWith(message), qPrintable(*m_catalog->errorMessage()));
        // The client's error message is the same text as the failure's localized description.
        QCOMPARE(*m_catalog->errorMessage(), r.failure->localizedDescription());
        // For 401 and 300, the api error carries the HTTP status code.
        if (reply.status == 401 || reply.status == 300)
            QCOMPARE(r.failure->apiError()->statusCode(), qint64(reply.status));
        QVERIFY(!m_catalog->isLoading());
        // The cursor, the more-data flag and the loaded count stay as they were after page one, so
        // asking again repeats the same page.
        QCOMPARE(m_catalog->currentCursor(), cursor);
        QVERIFY(m_catalog->hasMoreData());
        QCOMPARE(m_catalog->loadedCount(), 100);

        // The whole page failed; asking again asks for the same page.
        m_platform->clearBadRows();
        const auto again = next();
        QVERIFY(again.ok());
        QCOMPARE(again.value->size(), 100);
        QCOMPARE(lastTarget(), S("/v1/apps?limit=100&after=") + PipedreamStandin::cursorFor(100));
        // A successful page clears the earlier error.
        QVERIFY(!m_catalog->errorMessage());
    }

    // A well-formed row whose slug would take the app's server address to another path is
    // left out alone: the rest of its page comes in and paging goes on.
    void rowWithUnusableSlugIsLeftOut_data()
    {
        QTest::addColumn<int>("badRow");
        QTest::newRow("slug \".\"") << int(BadRow::dotSlug);
        QTest::newRow("slug \"..\"") << int(BadRow::dotDotSlug);
    }
    // A dot slug drops only its own row: 99 of 100 apps arrive, no error is set and paging goes
    // on.
    void rowWithUnusableSlugIsLeftOut()
    {
        QFETCH(int, badRow);
        QVERIFY(next().ok());
        m_platform->setBadRow(150, BadRow(badRow));
        const auto r = next();
        QVERIFY(r.ok());
        QCOMPARE(r.value->size(), 99);
        QVERIFY(std::none_of(r.value->begin(), r.value->end(), [](const PipedreamApp &a) { return a.id == S("app_00150"); }));
        QVERIFY(!m_catalog->errorMessage());
        QVERIFY(m_catalog->hasMoreData());
        // This page was asked for with the cursor from after 100 apps; the next one uses the
        // cursor from after 200, so dropping a row does not hold the cursor back.
        QCOMPARE(lastTarget(), S("/v1/apps?limit=100&after=") + PipedreamStandin::cursorFor(100));
        QVERIFY(next().ok());
        QCOMPARE(lastTarget(), S("/v1/apps?limit=100&after=") + PipedreamStandin::cursorFor(200));
    }

    // Logos come from the catalog: they may not lead the program to services on this machine.
    void catalogImageAddresses_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("allowed");
        const QString real = S("https://api.platform.invalid");
        const QString test = S("http://127.0.0.1:8123");
        QTest::newRow("https logo") << real << S("https://assets.invalid/a.png") << true;
        QTest::newRow("http logo") << real << S("http://assets.invalid/a.png") << false;
        QTest::newRow("http to this machine") << real << S("http://127.0.0.1:9000/admin") << false;
        QTest::newRow("https to this machine") << real << S("https://localhost:9000/a.png") << false;
        QTest::newRow("https to 0.0.0.0") << real << S("https://0.0.0.0/a.png") << false;
        QTest::newRow("ftp") << real << S("ftp://assets.invalid/a.png") << false;
        QTest::newRow("no host") << real << S("https:///a.png") << false;
        QTest::newRow("loopback test platform, loopback logo") << test << S("http://127.0.0.1:9000/a.png") << true;
        QTest::newRow("loopback test platform, http elsewhere") << test << S("http://assets.invalid/a.png") << false;
        // Nor beside this machine: its own names and the local network.
        QTest::newRow("https to localhost.") << real << S("https://localhost./a.png") << false;
        QTest::newRow("https to 127.1") << real << S("https://127.1/a.png") << false;
        QTest::newRow("https to a LAN address") << real << S("https://192.168.1.10/a.png") << false;
        QTest::newRow("https to link-local") << real << S("https://169.254.169.254/a.png") << false;
        QTest::newRow("https to an IPv6 unique local") << real << S("https://[fd00::1]/a.png") << false;
        QTest::newRow("https to a one-label name") << real << S("https://printer/a.png") << false;
        QTest::newRow("https to a public address") << real << S("https://203.0.114.7/a.png") << true;
        QTest::newRow("loopback test platform, https to the LAN") << test << S("https://10.0.0.7/a.png") << false;
        QTest::newRow("loopback test platform, https logo") << test << S("https://assets.invalid/a.png") << true;
    }
    void catalogImageAddresses()
    {
        QFETCH(QString, platform);
        QFETCH(QString, address);
        QFETCH(bool, allowed);
        // Only apiHost is set, so the verdict depends on it and on the address alone.
        PipedreamConfig config;
        config.apiHost = platform;
        QCOMPARE(config.allowsCatalogImage(address), allowed);
    }

    // Status 299 still counts as a page, while 300 in the failure cases counts as an HTTP error.
    void status299IsAPage()
    {
        m_platform->queueReply(Route::Catalog, PipedreamStandin::reply(299, page(60, S("c"))));
        const auto r = next();
        QVERIFY(r.ok());
        QCOMPARE(r.value->size(), 60);
    }

    void transportFailures_data()
    {
        QTest::addColumn<StandinHttpServer::Reply>("reply");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        StandinHttpServer::Reply silent;
        silent.noReply = true;
        QTest::newRow("no answer within 60 s") << silent << int(QNetworkReply::TimeoutError) << S("The request timed out.");
        // One byte over the size cap, all spaces.
        QTest::newRow("a reply over the size cap")
            << PipedreamStandin::reply(200, QByteArray(PipedreamAPIService::kMaxReplyBytes + 1, ' '))
            << int(QNetworkReply::OperationCanceledError) << S("The reply is larger than %1 bytes").arg(PipedreamAPIService::kMaxReplyBytes);
    }
    void transportFailures()
    {
        QFETCH(StandinHttpServer::Reply, reply);
        QFETCH(int, code);
        QFETCH(QString, text);
        // The timeout is driven by clock.advance instead of waiting the full time in real life.
        FakeScheduler clock;
        m_platform->queueReply(Route::Catalog, reply);
        std::optional<IntegrationResult<QList<PipedreamApp>>> out;
        QObject context;
        m_catalog->fetchNextPage(100, &context, [&](const auto &r) { out = r; });
        QVERIFY(QTest::qWaitFor([&] { return out.has_value() || m_platform->count(Route::Catalog) == 1; }, 10000));
        if (reply.noReply) {
            // A timeout ends the exchange within the timer's turn; the answer is then posted
            // to the caller's thread.
            clock.advance(IntegrationHttp::kTimeoutMs - 1);
            // Flushing posted events makes sure any early answer would already have reached out.
            QCoreApplication::sendPostedEvents();
            QVERIFY(!out);
            clock.advance(1);
        }
        QVERIFY(QTest::qWaitFor([&] { return out.has_value(); }, 10000));
        QCOMPARE(out->failure->kind(), IntegrationFailure::Kind::transport);
        QCOMPARE(out->failure->transportCode(), code);
        QCOMPARE(m_catalog->errorMessage(), std::optional<QString>(text));
        QVERIFY(!m_catalog->isLoading());
        // A transport failure leaves the same page available to try again.
        QVERIFY(m_catalog->hasMoreData());
    }

    // After a failed page and then a final one, a reset clears the error, cursor and counts and
    // reopens paging. The next request again carries no cursor.
    void resetStartsOver()
    {
        m_platform->queueReply(Route::Catalog, PipedreamStandin::reply(500, "{}"));
        QVERIFY(!next().ok());
        QVERIFY(m_catalog->errorMessage());
        m_platform->queueReply(Route::Catalog, PipedreamStandin::reply(200, page(10, QString())));
        QVERIFY(next().ok());
        QVERIFY(!m_catalog->hasMoreData());

        m_catalog->resetPagination();
        QVERIFY(m_catalog->hasMoreData());
        QVERIFY(!m_catalog->currentCursor());
        QVERIFY(!m_catalog->errorMessage());
        QCOMPARE(m_catalog->loadedCount(), 0);
        QCOMPARE(m_catalog->totalCount(), 0);
        QVERIFY(next().ok());
        QCOMPARE(lastTarget(), S("/v1/apps?limit=100"));
    }

    void aPageAskedForBeforeAResetLeavesThePagingAlone()
    {
        StandinHttpServer::Reply late = PipedreamStandin::reply(200, page(100, S("old")));
        // The 200 ms delay makes the reply arrive after the reset below.
        late.delayMs = 200;
        m_platform->queueReply(Route::Catalog, late);
        std::optional<IntegrationResult<QList<PipedreamApp>>> out;
        QObject context;
        m_catalog->fetchNextPage(100, &context, [&](const auto &r) { out = r; });
        m_catalog->resetPagination();
        QVERIFY(QTest::qWaitFor([&] { return out.has_value(); }, 10000));
        // The reply is still handed to the caller, but the client's reset state is kept and
        // loading ends.
        QVERIFY(out->ok()); // the caller still hears back
        QVERIFY(!m_catalog->currentCursor());
        QCOMPARE(m_catalog->loadedCount(), 0);
        QVERIFY(!m_catalog->isLoading());
    }

    void unusableAddressesAreRefused_data()
    {
        QTest::addColumn<QString>("address");
        // The rows cover plain http to a host off this machine, an empty address and an address
        // containing a space.
        QTest::newRow("plain http off this machine") << S("http://api.example.com/v1/apps");
        QTest::newRow("no address") << QString();
        QTest::newRow("not an address") << S("https://exa mple.com/v1/apps");
    }
    void unusableAddressesAreRefused()
    {
        QFETCH(QString, address);
        // Replaces the client built by init.
        m_catalog = std::make_unique<PipedreamAPIService>(address, m_platform->catalogKey());
        QVERIFY(!m_catalog->isConfigured());
        const auto r = next();
        // The call fails with invalidURL and no request reaches the server at all.
        QCOMPARE(r.failure->apiError(), std::optional<PipedreamAPIError>(PipedreamAPIError::invalidURL()));
        QCOMPARE(m_catalog->errorMessage(), std::optional<QString>(S("Invalid URL")));
        QVERIFY(m_platform->server().requests().isEmpty());
    }

    // The fixed error texts; a decoding error appends its detail after "Decoding error: ".
    void errorTexts()
    {
        QCOMPARE(PipedreamAPIError::httpError(404).description(), S("HTTP Error: 404"));
        QCOMPARE(PipedreamAPIError::decodingError(S("\"id\" must be text")).description(), S("Decoding error: \"id\" must be text"));
        QCOMPARE(PipedreamAPIError::invalidURL().description(), S("Invalid URL"));
        QCOMPARE(PipedreamAPIError::invalidResponse().description(), S("Invalid response"));
    }
};

TAVO_TEST_MAIN(PipedreamCatalogTest)
#include "tst_pipedreamcatalog.moc"
