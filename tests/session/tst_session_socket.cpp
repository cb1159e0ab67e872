#include "AssistantStandin.h"
#include "FakeToolRuntime.h"
#include "Platform/Log.h"
#include "TestMain.h"
#include "Platform/UuidText.h"
#include "Controller/session/AccessTokenProvider.h"
#include "Controller/session/ControlManager.h"
#include "Controller/session/MessageStream.h"
#include "Controller/session/Session.h"
#include "Controller/session/SessionManager.h"
#include "Controller/session/WebSocketManager.h"

#include <QJsonArray>
#include <QScopeGuard>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <ctime>
#include <memory>

namespace {
// Hands out "tok-1", "tok-2", ... so each connect shows which token it took.
class CountingTokenProvider : public AccessTokenProvider {
public:
    // Number of tokens handed out so far; it starts at 0, so the first connect receives "tok-1"
    // and the second "tok-2".
    int calls = 0;
    // Delivers the token through a zero-delay single-shot timer bound to context, so done runs
    // from the event loop after this call returns, and Qt drops the call if context is destroyed
    // first.
    void getValidAccessToken(QObject *context, Callback done) override
    {
        // Pre-increment, so the counter and the token suffix agree: after the first call calls is
        // 1 and the token is "tok-1".
        const QString token = QStringLiteral("tok-%1").arg(++calls);
        QTimer::singleShot(0, context, [done, token] { done(token); });
    }
};

// Builds a tool whose description is "does " plus its name, e.g. tool("plain", "My Server 2.0",
// std::nullopt) gives description "does plain" for client "My Server 2.0" with no schema at all,
// which is distinct from a schema that is JSON null.
SessionClientTool tool(const QString &name, const QString &client, std::optional<SessionToolValue> schema)
{
    return {{name, QStringLiteral("does ") + name, std::move(schema)}, client};
}

// Returns an empty object when the text is not a JSON object, so a malformed expectation string
// shows up as a failed comparison rather than a crash.
QJsonObject parse(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}
}

// Connections, the opening sequence, the outgoing frames, session lifecycle and the registry,
// against the assistant stand-in over a real socket.
class SessionSocketTest : public QObject {
    Q_OBJECT
    std::unique_ptr<AssistantStandin> m_service;
    // Handed to every ControlManager; tests set initializeError or clientNames on it beforehand
    // and read closeAllCount afterwards.
    std::unique_ptr<FakeToolRuntime> m_tools;

    // The id's stream once the stand-in holds its connection (the first); null when none came.
    std::shared_ptr<MessageStream> openStream(WebSocketManager &manager, const QString &id)
    {
        manager.connect(id, m_service->url());
        if (!QTest::qWaitFor([&] { return m_service->connectionCount() == 1; }, 5000))
            return nullptr;
        return manager.messageStream(id);
    }

private Q_SLOTS:
    // Log output is discarded for every test; plainSocketOnlyToLoopback installs its own sink and
    // puts this silent one back when it finishes.
    void initTestCase() { Log::setSink([](const QString &) {}); }

    void init()
    {
        m_service = std::make_unique<AssistantStandin>();
        // The test stops here unless start reports a positive value.
        QVERIFY(m_service->start() > 0);
        qputenv("TAVO_ASSISTANT_SOCKET_URL", m_service->url().toString().toUtf8());
        m_tools = std::make_unique<FakeToolRuntime>();
    }

    void cleanup()
    {
        m_service.reset();
        m_tools.reset();
    }

    void socketAddressComesFromConfiguration()
    {
        QCOMPARE(WebSocketManager::serviceSocketURL(), m_service->url());
        qunsetenv("TAVO_ASSISTANT_SOCKET_URL");
        const QUrl shipped = WebSocketManager::serviceSocketURL();
        QCOMPARE(shipped.scheme(), QStringLiteral("wss"));
        QCOMPARE(shipped.path(), QStringLiteral("/ws"));
        QVERIFY(!shipped.host().isEmpty());
    }

    void openingSequence_data()
    {
        // An optional rather than a plain QString, so that an empty token and no token at all are
        // separate cases.
        QTest::addColumn<std::optional<QString>>("token");
        QTest::addColumn<QStringList>("types");
        QTest::newRow("token first, then time") << std::optional<QString>(QStringLiteral("secret-token"))
                                                << QStringList{"<token>", "time_notification"};
        // An empty string is still a token, so the token frame goes out ahead of the time frame;
        // only the missing optional in the next row skips it.
        QTest::newRow("empty token is still sent") << std::optional<QString>(QString())
                                                   << QStringList{"<token>", "time_notification"};
        QTest::newRow("no token: time first") << std::optional<QString>() << QStringList{"time_notification"};
    }

    void openingSequence()
    {
        QFETCH(std::optional<QString>, token);
        QFETCH(QStringList, types);
        ControlManager control(m_tools.get());
        // Passes a fixed id, and the returned id is what the time frame must carry as session_id
        // below.
        const QString id = control.createSession(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"), token);
        Session *session = control.sessionManager()->session(id);
        QVERIFY(session);
        // Checked straight after createSession, before the event loop has run, which is why the
        // session is not yet initialized and shows only the first output line.
        QVERIFY(!session->isInitialized()); // creation returns before the connection is set up
        QCOMPARE(session->outputText(), QStringLiteral(" Initializing...\n"));
        QTRY_VERIFY(session->isInitialized());
        QCOMPARE(session->outputText(), QStringLiteral(" Initializing...\n✅ Initialized\n"));
        QVERIFY(session->isReady());
        QCOMPARE(m_service->connectionCount(), 1);
        // The socket must be opened on the /ws path of the configured address.
        QCOMPARE(m_service->server().connection(0).requestUrl.path(), QStringLiteral("/ws"));
        QCOMPARE(m_service->types(0), types);
        if (token)
            QCOMPARE(m_service->texts(0).first(), *token);
        // The types check above guarantees that exactly one time frame exists, so first is safe
        // here.
        const QJsonObject time = m_service->json(0, QStringLiteral("time_notification")).first();
        QCOMPARE(time.value(QStringLiteral("session_id")).toString(), id);
    }

    // The tool runtime fails to initialize, so no socket is ever opened (connection count 0); the
    // session keeps the failure in its output and is flagged for reconnection rather than removed.
    void initializationFailureLeavesSessionForReconnect()
    {
        m_tools->initializeError = QStringLiteral("MCP config not found at /x/config.json");
        ControlManager control(m_tools.get());
        Session *session = control.sessionManager()->session(control.createSession());
        QTRY_VERIFY(session->needsReconnection());
        QCOMPARE(session->outputText(), QStringLiteral(" Initializing...\nInitialization failed: MCP config not found at /x/config.json\n"));
        QVERIFY(!session->isInitialized());
        QCOMPARE(m_service->connectionCount(), 0);
    }

    void timeFields_data()
    {
        QTest::addColumn<QTimeZone>("zone");
        QTest::addColumn<int>("hours");
        QTest::addColumn<QString>("localTime");
        QTest::addColumn<QString>("zoneId");
        // 2026-01-15 12:34:56.789 UTC, winter in the north.
        QTest::newRow("+5:30") << QTimeZone("Asia/Kolkata") << 5 << "Thursday, 15 Jan 2026 18:04:56 UTC+0530" << "Asia/Kolkata";
        QTest::newRow("+5:45") << QTimeZone("Asia/Kathmandu") << 5 << "Thursday, 15 Jan 2026 18:19:56 UTC+0545" << "Asia/Kathmandu";
        QTest::newRow("-3:30") << QTimeZone("America/St_Johns") << -3 << "Thursday, 15 Jan 2026 09:04:56 UTC-0330" << "America/St_Johns";
        QTest::newRow("-8") << QTimeZone("America/Los_Angeles") << -8 << "Thursday, 15 Jan 2026 04:34:56 UTC-0800" << "America/Los_Angeles";
        QTest::newRow("UTC") << QTimeZone("UTC") << 0 << "Thursday, 15 Jan 2026 12:34:56 UTC+0000" << "UTC";
        // A fixed -1800 second zone whose hour part is 0; its id is whatever QTimeZone reports for
        // a fixed offset, and the text must still show the minus sign.
        QTest::newRow("-0:30 keeps its sign") << QTimeZone(-1800) << 0 << "Thursday, 15 Jan 2026 12:04:56 UTC-0030" << "UTC-00:30";
        // Adding 14 hours to 12:34:56 on Thursday gives 02:34:56 on Friday the 16th.
        QTest::newRow("+14 crosses the date") << QTimeZone("Pacific/Kiritimati") << 14 << "Friday, 16 Jan 2026 02:34:56 UTC+1400"
                                              << "Pacific/Kiritimati";
    }

    void timeFields()
    {
        QFETCH(QTimeZone, zone);
        QFETCH(int, hours);
        QFETCH(QString, localTime);
        QFETCH(QString, zoneId);
        QVERIFY(zone.isValid());
        // The milliseconds appear in the UTC time field but are dropped from local_time.
        const QDateTime now(QDate(2026, 1, 15), QTime(12, 34, 56, 789), Qt::UTC);
        // A fixed English (US) locale keeps day and month names stable whatever the machine's
        // locale is.
        const QJsonObject f = WebSocketManager::timeNotification(QStringLiteral("S"), now, zone, QLocale(QLocale::English, QLocale::UnitedStates));
        QCOMPARE(f.value(QStringLiteral("msgtype")).toString(), QStringLiteral("time_notification"));
        QCOMPARE(f.value(QStringLiteral("time")).toString(), QStringLiteral("2026-01-15T12:34:56.789Z"));
        QCOMPARE(f.value(QStringLiteral("local_time")).toString(), localTime);
        QCOMPARE(f.value(QStringLiteral("timezone")).toString(), zoneId);
        // The offset must be a JSON number, not a string such as "5".
        QVERIFY(f.value(QStringLiteral("timezone_offset")).isDouble());
        QCOMPARE(f.value(QStringLiteral("timezone_offset")).toInt(), hours);
        QCOMPARE(f.value(QStringLiteral("session_id")).toString(), QStringLiteral("S"));
    }

    void offsetText_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        // 19800 seconds is 5×3600 plus 30×60; the sign has to come from the seconds themselves,
        // since -1800/3600 is 0 and would lose the minus in the -0:30 row.
        QTest::newRow("+5:30") << 19800 << "UTC+0530";
        QTest::newRow("-3:30") << -12600 << "UTC-0330";
        QTest::newRow("0") << 0 << "UTC+0000";
        QTest::newRow("-0:30") << -1800 << "UTC-0030";
        QTest::newRow("-0:45") << -2700 << "UTC-0045";
        QTest::newRow("-1") << -3600 << "UTC-0100";
        // 45900 is 12×3600 plus 45×60, a quarter-hour offset above twelve hours.
        QTest::newRow("+12:45") << 45900 << "UTC+1245";
    }

    void offsetText()
    {
        QFETCH(int, seconds);
        QFETCH(QString, text);
        QCOMPARE(WebSocketManager::offsetText(seconds), text);
    }

    // Each row runs a whole session under a different process TZ.
    void timeFrameFollowsTheProcessZone_data()
    {
        QTest::addColumn<QByteArray>("tz");
        QTest::addColumn<QString>("zoneId");
        QTest::newRow("Kolkata") << QByteArray("Asia/Kolkata") << "Asia/Kolkata";
        QTest::newRow("New York") << QByteArray("America/New_York") << "America/New_York";
        QTest::newRow("Kathmandu") << QByteArray("Asia/Kathmandu") << "Asia/Kathmandu";
    }

    void timeFrameFollowsTheProcessZone()
    {
        QFETCH(QByteArray, tz);
        QFETCH(QString, zoneId);
        // qgetenv returns a null array when TZ is unset, so the restore below can tell "unset"
        // apart from "set to empty".
        const QByteArray old = qgetenv("TZ");
        qputenv("TZ", tz);
        // tzset makes the C library reread TZ, so the session's time frame sees the new zone.
        tzset();
        ControlManager control(m_tools.get());
        Session *session = control.sessionManager()->session(control.createSession());
        QTRY_VERIFY(session->isInitialized());
        const QJsonObject f = m_service->json(0, QStringLiteral("time_notification")).first();
        // TZ is restored before any assertion, because a failing QCOMPARE returns from the test
        // and would otherwise leave the zone changed for later tests.
        if (old.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", old);
        tzset();
        QCOMPARE(f.value(QStringLiteral("timezone")).toString(), zoneId);
        const QDateTime sent = QDateTime::fromString(f.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs);
        QVERIFY(f.value(QStringLiteral("time")).toString().endsWith(u'Z'));
        // The frame must carry the real current time, allowing 30 seconds of slack for slow runs.
        QVERIFY(qAbs(sent.secsTo(QDateTime::currentDateTimeUtc())) < 30);
        // The offset is taken at the sent instant, because New York's offset depends on daylight
        // saving time; the frame's hour field is that offset divided by 3600, truncated.
        const int offset = QTimeZone(zoneId.toUtf8()).offsetFromUtc(sent);
        QCOMPARE(f.value(QStringLiteral("timezone_offset")).toInt(), offset / 3600);
        QVERIFY2(f.value(QStringLiteral("local_time")).toString().endsWith(WebSocketManager::offsetText(offset)),
                 qPrintable(f.value(QStringLiteral("local_time")).toString()));
    }

    void registrationFrame()
    {
        WebSocketManager manager;
        manager.connect(QStringLiteral("S1"), m_service->url());
        // The schema holds one value of each SessionToolValue kind, to check how each one is
        // turned into JSON.
        SessionToolValue::Object nested{
            {QStringLiteral("type"), SessionToolValue::string(QStringLiteral("object"))},
            {QStringLiteral("n"), SessionToolValue::integer(7)},
            {QStringLiteral("d"), SessionToolValue::number(1.5)},
            {QStringLiteral("b"), SessionToolValue::boolean(true)},
            {QStringLiteral("z"), SessionToolValue::null()},
            {QStringLiteral("icon"), SessionToolValue::binary("\x89PNG", QStringLiteral("image/png"))},
            {QStringLiteral("blob"), SessionToolValue::binary("xyz", std::nullopt)},
            {QStringLiteral("list"), SessionToolValue::list({SessionToolValue::integer(1), SessionToolValue::string(QStringLiteral("two"))})},
        };
        // Keys are the tool name, then "-_-", then the client with spaces and dots turned into
        // underscores ("My Server 2.0" becomes "My_Server_2_0"); of the two "dup" tools from the
        // same client, the later one wins.
        manager.registerClientTools({tool(QStringLiteral("plain"), QStringLiteral("My Server 2.0"), std::nullopt),
                                     tool(QStringLiteral("nullschema"), QStringLiteral("srv"), SessionToolValue::null()),
                                     tool(QStringLiteral("rich"), QStringLiteral("srv"), SessionToolValue::object(nested)),
                                     tool(QStringLiteral("dup"), QStringLiteral("srv"), std::nullopt),
                                     {{QStringLiteral("dup"), QStringLiteral("later one"), SessionToolValue::null()}, QStringLiteral("srv")}},
                                    QStringLiteral("S1"));
        // An empty tool list still sends a frame, one whose available_tools is an empty object.
        manager.registerClientTools({}, QStringLiteral("S1"));
        QTRY_COMPARE(m_service->json(0, QStringLiteral("registertool")).size(), 2);
        const QJsonObject frame = m_service->json(0, QStringLiteral("registertool")).first();
        QCOMPARE(frame.value(QStringLiteral("session_id")).toString(), QStringLiteral("S1"));
        const QJsonObject tools = frame.value(QStringLiteral("available_tools")).toObject();
        // QJsonObject sorts its keys, so this order is alphabetical, not the order in which the
        // tools were registered.
        QCOMPARE(tools.keys(), (QStringList{"dup-_-srv", "nullschema-_-srv", "plain-_-My_Server_2_0", "rich-_-srv"}));
        // A tool given no schema gets the default input schema, whereas an explicit null schema
        // stays JSON null, as the check after the next one shows.
        QCOMPARE(tools.value(QStringLiteral("plain-_-My_Server_2_0")).toObject(),
                 (QJsonObject{{"Description", "does plain"}, {"JsonSchema", WebSocketManager::defaultInputSchema()}}));
        QCOMPARE(WebSocketManager::defaultInputSchema(),
                 parse(QStringLiteral("{\"type\":\"object\",\"properties\":{},\"required\":[],\"additionalProperties\":false,"
                                      "\"$schema\":\"http://json-schema.org/draft-07/schema#\"}")));
        QVERIFY(tools.value(QStringLiteral("nullschema-_-srv")).toObject().value(QStringLiteral("JsonSchema")).isNull());
        QCOMPARE(tools.value(QStringLiteral("dup-_-srv")).toObject().value(QStringLiteral("Description")).toString(), QStringLiteral("later one"));
        // Binary values never send their bytes: each becomes an object holding its mimeType (null
        // when none was given) and the placeholder text "<binary data>".
        QCOMPARE(tools.value(QStringLiteral("rich-_-srv")).toObject().value(QStringLiteral("JsonSchema")).toObject(),
                 parse(QStringLiteral("{\"type\":\"object\",\"n\":7,\"d\":1.5,\"b\":true,\"z\":null,"
                                      "\"icon\":{\"mimeType\":\"image/png\",\"data\":\"<binary data>\"},"
                                      "\"blob\":{\"mimeType\":null,\"data\":\"<binary data>\"},\"list\":[1,\"two\"]}")));
        const QJsonObject empty = m_service->json(0, QStringLiteral("registertool")).at(1);
        QVERIFY(empty.value(QStringLiteral("available_tools")).isObject());
        QVERIFY(empty.value(QStringLiteral("available_tools")).toObject().isEmpty());
    }

    // Checks the exact JSON of the user, tool and stop frames, in the order they were sent.
    void outgoingFrames()
    {
        WebSocketManager manager;
        const QString id = QStringLiteral("S2");
        // The exact count of four below also shows that this early stop produced no frame once the
        // connection existed.
        manager.sendStop(id); // no connection: nothing is sent, nothing breaks
        manager.connect(id, m_service->url());
        // The embedded quotes must arrive intact after JSON escaping, and the html flag is sent as
        // html_output.
        manager.sendUserMessage(QStringLiteral("hi \"you\""), id, true);
        // Each response is an id, content and optional data; a missing data value is sent as JSON
        // null.
        manager.sendToolResponses({{QStringLiteral("c1"), QStringLiteral("ok"), QStringLiteral("extra")},
                                   {QStringLiteral("c2"), QStringLiteral("failed"), std::nullopt}},
                                  id);
        // An empty response list still sends a tool frame, with an empty toolcall_responses array.
        manager.sendToolResponses({}, id);
        manager.sendStop(id);
        QTRY_COMPARE(m_service->texts(0).size(), 4);
        QCOMPARE(m_service->json(0).at(0), (QJsonObject{{"msgtype", "user"}, {"message", "hi \"you\""}, {"session_id", id}, {"html_output", true}}));
        QCOMPARE(m_service->json(0).at(1),
                 parse(QStringLiteral("{\"msgtype\":\"tool\",\"session_id\":\"S2\",\"toolcall_responses\":["
                                      "{\"id\":\"c1\",\"content\":\"ok\",\"data\":\"extra\"},{\"id\":\"c2\",\"content\":\"failed\",\"data\":null}]}")));
        QCOMPARE(m_service->json(0).at(2).value(QStringLiteral("toolcall_responses")).toArray().size(), 0);
        QCOMPARE(m_service->json(0).at(3), (QJsonObject{{"msgtype", "stop"}, {"session_id", id}}));
    }

    void receivedFramesBecomeChunks()
    {
        WebSocketManager manager;
        const QString id = QStringLiteral("S3");
        // An id that was never connected has no stream and reports neither connected nor
        // initialized.
        QVERIFY(!manager.messageStream(id));
        QVERIFY(!manager.isConnected(id));
        QVERIFY(!manager.isInitialized(id));
        const auto stream = openStream(manager, id);
        QVERIFY(stream);
        // The two binary frames that are not valid UTF-8 must produce no chunk at all, while the
        // empty text frame produces an empty chunk; the expected list below shows both cases.
        m_service->play(0, {AssistantStandin::text(QStringLiteral("one")),
                            AssistantStandin::binary(QStringLiteral("héllo ✓").toUtf8()),
                            AssistantStandin::binary(QByteArray("\xff\xfe bad", 6)),
                            AssistantStandin::binary(QByteArray("ok \xc3", 4)), // cut inside a character
                            AssistantStandin::text(QString()),
                            AssistantStandin::text(QStringLiteral("last"))});
        QStringList got;
        // QTRY_VERIFY calls this repeatedly, and each call drains everything queued so far, until
        // four chunks have been gathered.
        QTRY_VERIFY(([&] {
            while (stream->hasChunk())
                got << stream->take();
            return got.size() >= 4;
        }()));
        QCOMPARE(got, (QStringList{"one", "héllo ✓", "", "last"}));

        // The service drops the connection: queued text still comes, then the end; the id
        // stays connected in the tables, but no longer usable.
        m_service->play(0, {AssistantStandin::text(QStringLiteral("tail"))});
        // Waiting until the tail text is queued means it is already in the stream when the close
        // arrives.
        QTRY_VERIFY(stream->hasChunk());
        m_service->server().close(0);
        // The stream finishes while a chunk is still unread, so it is finished but not yet at its
        // end until that last chunk has been taken.
        QTRY_VERIFY(stream->isFinished());
        QVERIFY(!stream->atEnd());
        QCOMPARE(stream->take(), QStringLiteral("tail"));
        QVERIFY(stream->atEnd());
        // After the service closes, the id is still listed as connected but is no longer usable;
        // only disconnect removes it and its stream.
        QVERIFY(manager.isConnected(id));
        QVERIFY(!manager.isUsable(id));
        manager.disconnect(id);
        QVERIFY(!manager.isConnected(id));
        QVERIFY(!manager.messageStream(id));
    }

    // Nobody reads while a query's tools run: what waits unread stays under the bound. The
    // messages before it are kept whole and in order, the stream ends as overflowed (its
    // reader ends the answer as lost), and the connection is closed.
    void unreadMessagesAreBounded()
    {
        // A 4096-byte bound; the scope guard restores the default even when a failed check returns
        // from the test early.
        MessageStream::setMaxQueuedBytes(4096);
        auto restore = qScopeGuard([] { MessageStream::setMaxQueuedBytes(MessageStream::kMaxQueuedBytes); });
        WebSocketManager manager;
        const QString id = QStringLiteral("S5");
        const auto stream = openStream(manager, id);
        QVERIFY(stream);
        AssistantStandin::Reply flood;
        // Each message is "NNN:" plus 496 x's, 500 UTF-16 characters or 1000 bytes; four take 4000
        // bytes and fit under 4096, and a fifth would take 5000, so only messages 000 to 003 are
        // kept.
        for (int i = 0; i < 200; ++i)
            flood << AssistantStandin::text(QStringLiteral("%1:").arg(i, 3, 10, QLatin1Char('0')) + QString(496, u'x'));
        m_service->play(0, flood);
        QTRY_VERIFY(stream->isFinished());
        QVERIFY(stream->isOverflowed());
        QTRY_VERIFY(m_service->closed(0));
        QVERIFY(!manager.isUsable(id));
        QStringList got;
        while (stream->hasChunk())
            got << stream->take().left(4);
        QCOMPARE(got, (QStringList{"000:", "001:", "002:", "003:"})); // 4 × 1000 bytes of UTF-16
        QVERIFY(stream->atEnd());
    }

    // A paced stream that runs past two seconds (where a timer set up front is no longer exact)
    // arrives whole and in order: the program is tried by hand against this stand-in's long
    // answers, and a frame out of order shows as garbled rows.
    void pacedFramesArriveInOrder()
    {
        WebSocketManager manager;
        const QString id = QStringLiteral("S4");
        const auto stream = openStream(manager, id);
        QVERIFY(stream);
        // 200 frames 20 ms apart run for about four seconds, well past the two-second mark.
        constexpr int kFrameMs = 20;
        constexpr int kFrames = 4000 / kFrameMs;
        QList<AssistantStandin::Reply> replies;
        QStringList sent;
        for (int i = 0; i < kFrames; ++i) {
            sent << QString::number(i);
            // One reply per number, so the pacing interval separates every frame.
            replies << AssistantStandin::Reply{AssistantStandin::text(sent.last())};
        }
        bool done = false;
        m_service->playPaced(0, replies, kFrameMs, [&done] { done = true; });
        QStringList got;
        // A 60-second limit leaves plenty of room over the four seconds of pacing on a slow
        // machine.
        QTRY_VERIFY_WITH_TIMEOUT(([&] {
            while (stream->hasChunk())
                got << stream->take();
            return got.size() >= kFrames;
        }()), 60000);
        QCOMPARE(got, sent);
        QVERIFY(done);
    }

    void replacedConnectionIsClosed()
    {
        WebSocketManager manager;
        const QString id = QStringLiteral("S4");
        // A frame that reached the service shows the client's end is open too: one still opening
        // is aborted, which sends no close code.
        auto openBothEnds = [&](int connection) {
            manager.connect(id, m_service->url());
            manager.sendStop(id);
            QTRY_COMPARE(m_service->texts(connection).size(), 1);
        };
        openBothEnds(0);
        const auto first = manager.messageStream(id);
        openBothEnds(1);
        // A second connect for the same id finishes the first stream at once, without waiting on
        // the event loop, and gives the id a new stream.
        QVERIFY(first->isFinished());
        QVERIFY(manager.messageStream(id) != first);
        // The replaced socket is closed with GoingAway while the new one stays open; disconnect
        // later closes the new one with the same code.
        QTRY_VERIFY(m_service->closed(0));
        QCOMPARE(m_service->closeCode(0), int(QWebSocketProtocol::CloseCodeGoingAway));
        QVERIFY(!m_service->closed(1));
        manager.disconnect(id);
        QTRY_VERIFY(m_service->closed(1));
        QCOMPARE(m_service->closeCode(1), int(QWebSocketProtocol::CloseCodeGoingAway));
    }

    void everyConnectTakesAFreshToken()
    {
        CountingTokenProvider tokens;
        ControlManager control(m_tools.get());
        // The provider is set before the session is created, so even the first connect asks it for
        // a token and ignores the one passed to createSession.
        control.setAccessTokenProvider(&tokens);
        // The token handed over at creation is old by the time the session connects again.
        Session *session = control.sessionManager()->session(control.createSession(std::nullopt, QStringLiteral("stale")));
        QTRY_VERIFY(session->isInitialized());
        QCOMPARE(m_service->texts(0).first(), QStringLiteral("tok-1"));
        bool reconnected = false;
        // The callback gets true once the new connection has been opened and set up.
        session->forceReconnect([&](bool ok) { reconnected = ok; });
        QTRY_VERIFY(reconnected);
        QVERIFY(session->outputText().endsWith(QStringLiteral("🔄 Reconnecting...\n✅ Reconnected successfully\n")));
        QVERIFY(!session->isBusy());
        // Reconnecting opens a second socket, closes the first with GoingAway and repeats the
        // whole opening sequence, now with the second token.
        QCOMPARE(m_service->connectionCount(), 2);
        QTRY_VERIFY(m_service->closed(0));
        QCOMPARE(m_service->closeCode(0), int(QWebSocketProtocol::CloseCodeGoingAway));
        QCOMPARE(m_service->types(1), (QStringList{"<token>", "time_notification"}));
        QCOMPARE(m_service->texts(1).first(), QStringLiteral("tok-2"));
    }

    void cancelStopsClosesAndNextMessageReconnects()
    {
        // Gives the tool runtime one client, so that cancelling has client tools to close, which
        // closeAllCount counts.
        m_tools->clientNames = {QStringLiteral("srv")};
        ControlManager control(m_tools.get());
        const QString id = control.createSession(std::nullopt, QStringLiteral("t"));
        Session *session = control.sessionManager()->session(id);
        QTRY_VERIFY(session->isReady());

        // The reply ends in a pause, so the query stays open and the session stays busy until it
        // is cancelled.
        m_service->queueReply({AssistantStandin::text(QStringLiteral("[{\"a\":\"ST_OF_MSG_STR Hel")), AssistantStandin::pause()});
        QStringList events;
        bool finished = false;
        // The callbacks are, in order, for output text, thinking text, thinking done and end; each
        // one logs into events so their order can be checked.
        QueryCallbacks cb{[&](const QString &t) { events << "out:" + t; }, [&](const QString &t) { events << "think:" + t; },
                          [&] { events << "thinkDone"; }, [&] { events << "end"; }};
        control.processCommand(QStringLiteral("hello"), id, false, cb, [&] { finished = true; });
        QTRY_COMPARE(events, QStringList{"out: Hel"});
        QVERIFY(session->isBusy());
        // Cancelling sends stop, closes the socket with GoingAway, ends the query exactly once,
        // closes the client tools and marks the session for reconnection, but keeps it in the
        // registry.
        session->cancel();
        QTRY_VERIFY(m_service->closed(0));
        QTRY_VERIFY(finished);
        QTRY_VERIFY(!session->isBusy());
        QCOMPARE(m_service->closeCode(0), int(QWebSocketProtocol::CloseCodeGoingAway));
        QCOMPARE(m_service->types(0), (QStringList{"<token>", "time_notification", "user", "stop"}));
        QCOMPARE(m_service->json(0, QStringLiteral("stop")).first().value(QStringLiteral("session_id")).toString(), id);
        QCOMPARE(events, (QStringList{"out: Hel", "end"})); // one end, from the cancel
        QVERIFY(session->needsReconnection());
        QVERIFY(!session->isReady());
        QCOMPARE(m_tools->closeAllCount, 1);
        QCOMPARE(control.sessionManager()->sessions().size(), 1); // the session stays

        // The next message reconnects first and is answered on the new connection.
        events.clear();
        finished = false;
        // A complete answer, so this query ends without a cancel.
        m_service->queueReply({AssistantStandin::text(QStringLiteral("[{\"a\":\"ST_OF_MSG_STR again ED_OF_MSG_STR\"}")),
                               AssistantStandin::text(QStringLiteral(",{\"done\":1}]")),
                               AssistantStandin::text(QStringLiteral("END_OF_MESSAGE"))});
        // The session needs reconnection, so this opens connection 1 and sends the token and time
        // frames before the user frame.
        control.processCommand(QStringLiteral("next"), id, false, cb, [&] { finished = true; });
        QTRY_VERIFY(finished);
        QCOMPARE(events, (QStringList{"out: again ", "end"}));
        QCOMPARE(m_service->connectionCount(), 2);
        QCOMPARE(m_service->types(1), (QStringList{"<token>", "time_notification", "user"}));
        QVERIFY(session->isReady());
    }

    void cancelWithoutQuery()
    {
        ControlManager control(m_tools.get());
        Session *session = control.sessionManager()->session(control.createSession());
        QTRY_VERIFY(session->isReady());
        // Cancelling with no query running still sends stop and closes the socket.
        session->cancel();
        QTRY_VERIFY(m_service->closed(0));
        QCOMPARE(m_service->types(0).last(), QStringLiteral("stop"));
        QVERIFY(session->needsReconnection());
        QVERIFY(!session->isBusy());
    }

    void registryIdRules()
    {
        ControlManager control(m_tools.get());
        SessionManager *registry = control.sessionManager();
        QSignalSpy changes(registry, &SessionManager::sessionsChanged);
        // Ids made without an argument are upper-case UUID text and differ from each other.
        const QString a = control.createSession();
        const QString b = control.createSession();
        QVERIFY(UuidText::parse(a));
        QCOMPARE(a, a.toUpper());
        QVERIFY(a != b);
        QCOMPARE(registry->sessions().size(), 2);

        // One session per task: the same id gives the same session back.
        Session *first = registry->session(a);
        // Creating with an existing id returns that same id and the same Session, and emits no
        // sessionsChanged, so only the two first creations signalled.
        QCOMPARE(control.createSession(a, QStringLiteral("other")), a);
        QCOMPARE(registry->sessions().size(), 2);
        QCOMPARE(registry->session(a), first);
        QCOMPARE(changes.size(), 2);

        // Removing an unknown id changes nothing and emits nothing.
        registry->removeSession(QStringLiteral("NOT-THERE"));
        QCOMPARE(registry->sessions().size(), 2);
        QCOMPARE(changes.size(), 2);

        bool closed = false;
        // Closing a known session completes asynchronously, hence the QTRY wait.
        control.closeSession(a, [&] { closed = true; });
        QTRY_VERIFY(closed);
        QCOMPARE(registry->sessions().size(), 1);
        QCOMPARE(registry->sessions().first()->id(), b);
        QVERIFY(!registry->session(a));

        bool unknownClosed = false;
        // For an unknown id the callback has already run by the time closeSession returns.
        control.closeSession(QStringLiteral("NOT-THERE"), [&] { unknownClosed = true; });
        QVERIFY(unknownClosed);
        QCOMPARE(registry->sessions().size(), 1);

        // Sessions of one facade are unknown to another.
        ControlManager other(m_tools.get());
        bool done = false;
        QStringList events;
        other.processCommand(QStringLiteral("x"), b, false, {[&](const QString &t) { events << t; }, {}, {}, [&] { events << "end"; }},
                             [&] { done = true; });
        QVERIFY(done);
        QVERIFY(events.isEmpty());
    }

    void closeDisconnectsAndResets()
    {
        ControlManager control(m_tools.get());
        const QString id = control.createSession();
        Session *session = control.sessionManager()->session(id);
        QTRY_VERIFY(session->isReady());
        bool closed = false;
        // Unlike cancel, close leaves the session neither initialized nor flagged for
        // reconnection, though the socket still closes with GoingAway and the tools are closed.
        session->close([&] { closed = true; });
        QTRY_VERIFY(closed);
        QVERIFY(!session->isInitialized());
        QVERIFY(!session->needsReconnection());
        QTRY_VERIFY(m_service->closed(0));
        QCOMPARE(m_service->closeCode(0), int(QWebSocketProtocol::CloseCodeGoingAway));
        QCOMPARE(m_tools->closeAllCount, 1);
    }

    // The first message is the access token: plain ws goes only to a loopback host, and a
    // refused address is never opened.
    void plainSocketOnlyToLoopback()
    {
        // Static, so the captureless sink lambda can reach it; it is cleared on entry because a
        // static keeps its lines from any earlier run.
        static QStringList lines;
        lines.clear();
        Log::setSink([](const QString &l) { lines << l; });
        auto restore = qScopeGuard([] { Log::setSink([](const QString &) {}); });
        WebSocketManager sockets;
        // A plain ws address that is not loopback is refused: the id is listed as connected, but
        // it is not usable, its stream has already ended, and the refusal is logged.
        sockets.connect(QStringLiteral("FAR"), QUrl(QStringLiteral("ws://192.0.2.7:9/ws")));
        QVERIFY(sockets.isConnected(QStringLiteral("FAR")));
        QVERIFY(!sockets.isUsable(QStringLiteral("FAR")));
        QVERIFY(sockets.messageStream(QStringLiteral("FAR"))->isEnded());
        QVERIFY(std::any_of(lines.begin(), lines.end(), [](const QString &l) {
            return l.contains(QStringLiteral("Refused the assistant socket address ws://192.0.2.7"));
        }));
        bool sent = true;
        // For a refused id the callback must still run, either at once or from the event loop.
        sockets.sendAccessToken(QStringLiteral("secret-token"), QStringLiteral("FAR"), [&] { sent = false; });
        QTRY_VERIFY(!sent);
        sockets.connect(QStringLiteral("NEAR"), m_service->url());
        QVERIFY(sockets.isUsable(QStringLiteral("NEAR")));
    }
};

// The moc include is needed because the Q_OBJECT test class is declared in this source file.
TAVO_TEST_MAIN(SessionSocketTest)
#include "tst_session_socket.moc"
