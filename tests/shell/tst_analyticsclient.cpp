/*
 * Checks HttpAnalyticsClient against a local StandinHttpServer, with a FakeScheduler whose advance
 * and runPending fire the client's timers, so batching intervals and retry delays are stepped by
 * hand instead of waited out. Each test gets a fresh server from init that answers POST /events
 * with 200, plus a fresh clock; cleanup deletes both, so request logs never carry over between
 * tests. Tests replace the reply to provoke failures. Timer work is driven by the fake clock, but
 * HTTP replies still arrive through the real event loop, so every send is followed by QTRY_
 * checks.
 */
#include "FakeScheduler.h"
#include "Platform/Analytics/HttpAnalyticsClient.h"
#include "Platform/Log.h"
#include "StandinHttpServer.h"
#include "TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
QString S(const char *text)
{
    return QString::fromUtf8(text);
}
// Log sink that discards every line; installed in initTestCase so the client's logging stays out
// of the test output.
void quiet(const QString &) {}

// A body that is not a JSON object parses to an empty object, so the lookups below yield empty
// values instead of failing.
QJsonObject bodyOf(const StandinHttpServer::Request &r)
{
    return QJsonDocument::fromJson(r.body).object();
}
// Collects the "event" field of each batch entry in the order sent; an entry without that field,
// such as an identify, contributes an empty string.
QStringList eventNames(const StandinHttpServer::Request &r)
{
    QStringList names;
    for (const auto &e : bodyOf(r).value(S("events")).toArray())
        names << e.toObject().value(S("event")).toString();
    return names;
}
}

// The analytics client against a stand-in host: batching, retry, and silence while unconfigured.
class AnalyticsClientTest : public QObject {
    Q_OBJECT
    StandinHttpServer *m_server = nullptr;
    std::unique_ptr<FakeScheduler> m_clock;

    // The timings asserted below come from these numbers: a batch goes at 3 queued entries or
    // after 5000 ms, and the first retry is expected exactly 1000 ms after a failure.
    HttpAnalyticsClient::Options options()
    {
        HttpAnalyticsClient::Options o;
        o.flushAt = 3;
        o.flushIntervalMs = 5000;
        o.maxAttempts = 3;
        o.retryBaseMs = 1000;
        return o;
    }

private Q_SLOTS:
    void initTestCase() { Log::setSink(quiet); }
    // The server must be listening before a client is configured with its baseUrl; unless a test
    // overrides it, the default route accepts every batch with 200.
    void init()
    {
        m_clock = std::make_unique<FakeScheduler>();
        m_server = new StandinHttpServer(this);
        QVERIFY(m_server->start());
        m_server->on("POST", S("/events"), StandinHttpServer::Reply{200, "{}"});
    }
    void cleanup()
    {
        delete m_server;
        m_clock.reset();
    }

    // Calls made before configure, and calls made after configure with an unparseable host, are
    // all dropped: nothing is queued, and a full minute of timer time sends nothing.
    void dropsEverythingWhileUnconfigured()
    {
        HttpAnalyticsClient client(options());
        client.capture(S("a"), {});
        client.identify(S("u1"));
        client.reset();
        client.configure(S("key"), S("not a host ::"));
        QVERIFY(!client.isConfigured());
        client.capture(S("b"), {});
        QCOMPARE(client.queuedCount(), 0);
        m_clock->advance(60000);
        QVERIFY(!client.isSending()); // a batch goes out within the timer's turn
        QVERIFY(m_server->requests().isEmpty());
    }

    // The identify plus one capture are two entries, below flushAt 3, so only the interval sends
    // them: nothing at 4999 ms, one request at 5000 ms. In that request the identify comes first,
    // then the event with the identified distinct_id and its properties unchanged.
    void postsEventsInBatches()
    {
        HttpAnalyticsClient client(options());
        client.configure(S("key-1"), m_server->baseUrl().toString() + u'/');
        QVERIFY(client.isConfigured());
        client.identify(S("user-7"));
        client.capture(S("app_launched"), {{S("app_version"), S("1.0.0")}, {S("timestamp"), 1.5}});
        // Fewer than three events wait for the interval.
        m_clock->advance(4999);
        QVERIFY(!client.isSending());
        QVERIFY(m_server->requests().isEmpty());
        m_clock->advance(1);
        QTRY_COMPARE(m_server->requests().size(), 1);
        const auto request = m_server->requests().first();
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        const QJsonObject body = bodyOf(request);
        QCOMPARE(body.value(S("project_key")).toString(), S("key-1"));
        const QJsonArray events = body.value(S("events")).toArray();
        QCOMPARE(events.size(), 2);
        QCOMPARE(events[0].toObject().value(S("type")).toString(), S("identify"));
        const QJsonObject launched = events[1].toObject();
        QCOMPARE(launched.value(S("event")).toString(), S("app_launched"));
        QCOMPARE(launched.value(S("distinct_id")).toString(), S("user-7"));
        QCOMPARE(launched.value(S("properties")).toObject().value(S("app_version")).toString(), S("1.0.0"));
        QCOMPARE(launched.value(S("properties")).toObject().value(S("timestamp")).toDouble(), 1.5);

        // Three waiting events go at once; after a reset the user is anonymous again. (Once the
        // first batch's answer is in: a batch waits for the one in flight.)
        QTRY_VERIFY(!client.isSending());
        client.reset();
        QVERIFY(client.distinctId() != S("user-7"));
        for (const char *name : {"a", "b", "c"})
            client.capture(S(name), {});
        // Three captures reach flushAt, so the send is already pending and runPending is enough;
        // no interval has to pass.
        m_clock->runPending();
        QTRY_COMPARE(m_server->requests().size(), 2);
        QCOMPARE(eventNames(m_server->requests().at(1)), (QStringList{S("a"), S("b"), S("c")}));
        // The first event of the second batch must carry the anonymous id created by reset, not
        // the earlier user.
        QVERIFY(bodyOf(m_server->requests().at(1)).value(S("events")).toArray()[0].toObject().value(S("distinct_id")).toString() != S("user-7"));
        QTRY_COMPARE(client.queuedCount(), 0);
    }

    // The first POST gets 503 and later ones get 200. The failed event goes back into the queue
    // and is retried exactly at retryBaseMs: nothing at 999 ms, a second request at 1000 ms.
    void retriesServerFailuresAndDropsRefusals()
    {
        int calls = 0;
        m_server->on("POST", S("/events"), [&](const StandinHttpServer::Request &) {
            ++calls;
            return StandinHttpServer::Reply{calls == 1 ? 503 : 200, "{}"};
        });
        HttpAnalyticsClient client(options());
        client.configure(S("key"), m_server->baseUrl().toString());
        client.capture(S("first"), {});
        // flush followed by runPending sends the single event right away, without waiting for the
        // interval.
        client.flush();
        m_clock->runPending();
        QTRY_COMPARE(calls, 1);
        QTRY_VERIFY(!client.isSending());
        QCOMPARE(client.queuedCount(), 1); // back in the queue after the 503
        m_clock->advance(999);
        QVERIFY(!client.isSending());
        QCOMPARE(client.queuedCount(), 1);
        QCOMPARE(calls, 1);
        m_clock->advance(1);
        QTRY_COMPARE(calls, 2);
        const auto first = bodyOf(m_server->requests().at(0)).value(S("events")).toArray()[0].toObject();
        const auto second = bodyOf(m_server->requests().at(1)).value(S("events")).toArray()[0].toObject();
        // Equal uuids show the queued event was resent as it was, not captured again.
        QCOMPARE(second.value(S("uuid")), first.value(S("uuid"))); // the same event, not a copy
        QTRY_COMPARE(client.queuedCount(), 0);
        // The retried batch's reply is in: a flush during a send waits for the next interval.
        QTRY_VERIFY(!client.isSending());

        // A refusal (400) is not retried.
        m_server->on("POST", S("/events"), StandinHttpServer::Reply{400, "{}"});
        // After a 400 the event is dropped at once: two minutes of clock time bring no resend, and
        // the queue is empty.
        client.capture(S("refused"), {});
        client.flush();
        m_clock->runPending();
        QTRY_COMPARE(m_server->requests().size(), 3);
        QTRY_VERIFY(!client.isSending());
        m_clock->advance(120000);
        QVERIFY(!client.isSending());
        QCOMPARE(m_server->requests().size(), 3);
        QCOMPARE(client.queuedCount(), 0);
    }

    // Every reply is 500. Each loop pass expects one more request, so each 10000 ms step must be
    // long enough for the next retry to fire. After the third failure (maxAttempts 3) the event is
    // dropped: another minute passes with still three requests and an empty queue.
    void givesUpAfterTheLastAttempt()
    {
        m_server->on("POST", S("/events"), StandinHttpServer::Reply{500, "{}"});
        HttpAnalyticsClient client(options());
        client.configure(S("key"), m_server->baseUrl().toString());
        client.capture(S("doomed"), {});
        client.flush();
        for (int attempt = 1; attempt <= 3; ++attempt) {
            m_clock->runPending();
            QTRY_COMPARE(m_server->requests().size(), attempt);
            QTRY_VERIFY(!client.isSending());
            m_clock->advance(10000);
        }
        m_clock->advance(60000);
        QVERIFY(!client.isSending());
        QCOMPARE(m_server->requests().size(), 3);
        QCOMPARE(client.queuedCount(), 0);
    }
};

TAVO_TEST_MAIN(AnalyticsClientTest)
#include "tst_analyticsclient.moc"
