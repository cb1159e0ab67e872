#include "AssistantStandin.h"
#include "FakeToolRuntime.h"
#include "Platform/Log.h"
#include "QueryRecorder.h"
#include "TestMain.h"
#include "Controller/session/ControlManager.h"
#include "Controller/session/MessageStream.h"
#include "Controller/session/Session.h"
#include "Controller/session/SessionManager.h"
#include "Controller/session/SessionQuery.h"
#include "Controller/session/WebSocketManager.h"

#include <QJsonArray>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <memory>

namespace {
using Replies = QList<QStringList>;

// Chunks are written with ' for " so the JSON stays readable.
QStringList q(const QStringList &chunks)
{
    QStringList out;
    // Each chunk is taken by value so replace() edits a copy, turning {'a':1} into {"a":1} without
    // touching the caller's list.
    for (QString c : chunks)
        out << c.replace(u'\'', u'"');
    return out;
}

// kLost is the text expected after "out:" whenever a query ends as a lost connection. kCancelled
// is expected only when a running query is cut short by the next message on the same session.
const QString kLost = QStringLiteral("Network Error: 💔 Connection lost. Please check your network and try again.");
const QString kCancelled = QStringLiteral("⏹️ Task cancelled by user");
}

// The query pass against the assistant stand-in: the chunk grammar, the callbacks, the batch
// decisions, tool selection and tool calls, and how queries end.
class SessionQueryTest : public QObject {
    Q_OBJECT
    std::unique_ptr<AssistantStandin> m_service;
    // ControlManager gets a raw pointer to this runtime, so cleanup() resets m_control before
    // m_tools to keep the pointer valid for the manager's whole life.
    std::unique_ptr<FakeToolRuntime> m_tools;
    std::unique_ptr<ControlManager> m_control;

    // Creates a session with no preset id and token "tok", then spins the event loop for up to 5 s
    // until it reports ready. It returns nullptr on timeout, which every caller checks with
    // QVERIFY.
    Session *readySession()
    {
        Session *s = m_control->sessionManager()->session(m_control->createSession(std::nullopt, QStringLiteral("tok")));
        if (!QTest::qWaitFor([s] { return s->isReady(); }, 5000))
            return nullptr;
        return s;
    }

    static AssistantStandin::Reply reply(const QStringList &chunks)
    {
        AssistantStandin::Reply r;
        for (const QString &c : chunks)
            r << (c == QLatin1String("<pause>") ? AssistantStandin::pause() : AssistantStandin::text(c));
        return r;
    }

private Q_SLOTS:
    // Discards all log lines for the whole run. hugeErrorFrameIsCut swaps in a capturing sink and
    // puts this quiet one back afterwards.
    void initTestCase() { Log::setSink([](const QString &) {}); }

    void init()
    {
        m_service = std::make_unique<AssistantStandin>();
        // start() must give a positive value before the URL is read, otherwise the test stops
        // here.
        QVERIFY(m_service->start() > 0);
        qputenv("TAVO_ASSISTANT_SOCKET_URL", m_service->url().toString().toUtf8());
        m_tools = std::make_unique<FakeToolRuntime>();
        // The second client name holds quotes, so the user frame checked in chunkSequences shows
        // how names are escaped in the client list.
        m_tools->clientNames = {QStringLiteral("srv"), QStringLiteral("My \"Box\"")};
        // A single tool, echo, on client srv; registertool frames advertise it as echo-_-srv, the
        // tool name joined to its client name.
        m_tools->tools = {{{QStringLiteral("echo"), QStringLiteral("Echoes"), std::nullopt}, QStringLiteral("srv")}};
        m_control = std::make_unique<ControlManager>(m_tools.get());
        // The wait limit is static and some tests lower it, so each test starts from 30 s again.
        Session::setConnectionWaitLimitMs(30000);
    }

    void cleanup()
    {
        // Destroying the manager first ends its sessions while the service and tool runtime they
        // use still exist.
        m_control.reset();
        m_service.reset();
        m_tools.reset();
    }

    void chunkSequences_data()
    {
        // Each row is a list of replies, one per pass the service should serve, plus the events
        // the query should emit.
        QTest::addColumn<Replies>("replies");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QStringList>("frames"); // what the service got after the opening sequence

        // Thinking text is forwarded piece by piece. The chunk holding ED_OF_TNK_STR emits
        // thinkDone before its own text "done". Anything after the answer's end mark inside the
        // array is not shown.
        QTest::newRow("thinking then answer, split across chunks")
            << Replies{q({"[{'t':'ST_OF_TNK_STRplan", "ning", "doneED_OF_TNK_STR'},", "{'a':'ST_OF_MSG_STRHello", " world",
                          "!ED_OF_MSG_STR'}", ",{'more':'ignored after the answer'}]", "END_OF_MESSAGE"})}
            << QStringList{"think:plan", "think:ning", "thinkDone", "think:done", "out:Hello", "out: world", "out:!", "end"}
            << QStringList{"user"};
        // When start and end marks share a chunk, the text between them comes out as a single
        // event.
        QTest::newRow("answer start and end in one chunk")
            << Replies{q({"[{'a':'ST_OF_MSG_STRHi thereED_OF_MSG_STR'}]", "END_OF_MESSAGE"})}
            << QStringList{"out:Hi there", "end"} << QStringList{"user"};
        // A thinking block closed within its first chunk reports thinkDone before its text, so the
        // order differs from the split case above.
        QTest::newRow("whole thinking in one chunk")
            << Replies{q({"[{'t':'ST_OF_TNK_STRplanED_OF_TNK_STR'},", "{'a':'ST_OF_MSG_STRokED_OF_MSG_STR'}]", "END_OF_MESSAGE"})}
            << QStringList{"thinkDone", "think:plan", "out:ok", "end"} << QStringList{"user"};
        // A chunk that is only a mark still emits an event, with empty text: one for ST_OF_MSG_STR
        // and one for ED_OF_MSG_STR.
        QTest::newRow("answer start alone gives an empty text")
            << Replies{q({"[{'a':'", "ST_OF_MSG_STR", "x", "ED_OF_MSG_STR'}]", "END_OF_MESSAGE"})}
            << QStringList{"out:", "out:x", "out:", "end"} << QStringList{"user"};
        // END_OF_MESSAGE is found inside a chunk with other text around it, and that surrounding
        // text is not shown.
        QTest::newRow("text around the end mark is dropped")
            << Replies{q({"[{'a':'ST_OF_MSG_STRyesED_OF_MSG_STR'}]", "junk END_OF_MESSAGE junk"})}
            << QStringList{"out:yes", "end"} << QStringList{"user"};
        // The second, empty reply is skipped when queuing, so after the first pass no
        // END_OF_MESSAGE arrives and the test has to close the connection itself.
        QTest::newRow("stream end also ends the pass (binary-free, no end mark)")
            << Replies{q({"[{'a':'ST_OF_MSG_STRbyeED_OF_MSG_STR'}]"}), {}}
            << QStringList{} << QStringList{"user"}; // waits: no end mark yet (completed by the test)
        // Text already shown stays; the collected pass is not valid JSON, so the query then ends
        // with the lost-connection text.
        QTest::newRow("pass that is not JSON")
            << Replies{q({"ST_OF_MSG_STRHello", "END_OF_MESSAGE"})} << QStringList{"out:Hello", "out:" + kLost, "end"}
            << QStringList{"user"};
        // The parsed pass must be an array of objects with nothing after it, as the next three
        // rows show; each such failure reads as a lost connection.
        QTest::newRow("JSON object instead of array") << Replies{q({"{'a':1}", "END_OF_MESSAGE"})} << QStringList{"out:" + kLost, "end"}
                                                     << QStringList{"user"};
        QTest::newRow("array of non-objects") << Replies{q({"[1,2]", "END_OF_MESSAGE"})} << QStringList{"out:" + kLost, "end"}
                                             << QStringList{"user"};
        QTest::newRow("data after the array") << Replies{q({"[{'a':1}] x", "END_OF_MESSAGE"})} << QStringList{"out:" + kLost, "end"}
                                             << QStringList{"user"};
        // The text after "Error:" keeps its leading space, which is why two spaces follow the
        // heart in the expected message.
        QTest::newRow("error: network") << Replies{{"Error: network unreachable"}}
                                        << QStringList{"out:Network Error: 💔  network unreachable. Please check your network and try again.", "end"}
                                        << QStringList{"user"};
        // "Rate Limit" in mixed case still counts as overload, so the match ignores case.
        QTest::newRow("error: overload, any case") << Replies{{"Error: Rate Limit hit"}}
                                                   << QStringList{"out:💔 AI server is overloaded. Type 'Retry' to continue.", "end"}
                                                   << QStringList{"user"};
        // The text names both a connection problem and a rate limit; the network message is
        // chosen, so the network check comes first.
        QTest::newRow("error: network wins over overload")
            << Replies{{"Error: connection dropped by rate limit"}}
            << QStringList{"out:Network Error: 💔  connection dropped by rate limit. Please check your network and try again.", "end"}
            << QStringList{"user"};
        // With no space after "Error:", the shown text still gets a single space: "Error:Boom"
        // becomes "💔 Error: Boom".
        QTest::newRow("error: other, no space") << Replies{{"Error:Boom"}} << QStringList{"out:💔 Error: Boom", "end"} << QStringList{"user"};
        // An error chunk in the middle of an answer ends the query at once; the later chunks,
        // END_OF_MESSAGE included, produce nothing.
        QTest::newRow("error after answer text ends at once")
            << Replies{q({"[{'a':'ST_OF_MSG_STRpart", "Error: oops", "ignored", "END_OF_MESSAGE"})}
            << QStringList{"out:part", "out:💔 Error:  oops", "end"} << QStringList{"user"};
        // An empty batch produces no event, and the next pass is served without any further frame
        // from the client.
        QTest::newRow("empty batch starts another pass")
            << Replies{q({"[]", "END_OF_MESSAGE", "[{'a':'ST_OF_MSG_STRsecondED_OF_MSG_STR'}]", "END_OF_MESSAGE"})}
            << QStringList{"out:second", "end"} << QStringList{"user"};
        // A batch with an item but no closed answer starts another pass. In the second batch the
        // answer's end comes before the item, so the query finishes.
        QTest::newRow("item before the answer's end: another pass")
            << Replies{q({"[{'x':1}]", "END_OF_MESSAGE", "[{'a':'ST_OF_MSG_STRdoneED_OF_MSG_STR'},{'x':1}]", "END_OF_MESSAGE"})}
            << QStringList{"out:done", "end"} << QStringList{"user"};
        // An MCP_REQUEST line with output trivial and a non-empty selected_clients list makes the
        // client send one registertool frame before the batch.
        QTest::newRow("MCP_REQUEST trivial registers the tools")
            << Replies{q({"MCP_REQUEST:{'output':'trivial','selected_clients':['srv']}", "[{'a':'ST_OF_MSG_STRokED_OF_MSG_STR'}]",
                          "END_OF_MESSAGE"})}
            << QStringList{"out:ok", "end"} << QStringList{"user", "registertool"};
        // An empty selected_clients list sends nothing, even though output is trivial.
        QTest::newRow("MCP_REQUEST trivial, no clients")
            << Replies{q({"MCP_REQUEST:{'output':'trivial','selected_clients':[]}", "[{'a':'ST_OF_MSG_STRokED_OF_MSG_STR'}]",
                          "END_OF_MESSAGE"})}
            << QStringList{"out:ok", "end"} << QStringList{"user"};
        QTest::newRow("MCP_REQUEST complex is only logged")
            << Replies{q({"MCP_REQUEST:{'output':'complex','selected_clients':['srv']}", "[{'a':'ST_OF_MSG_STRokED_OF_MSG_STR'}]",
                          "END_OF_MESSAGE"})}
            << QStringList{"out:ok", "end"} << QStringList{"user"};
        // Text that is not JSON, a non-object, and an object lacking output are all skipped
        // without ending the query.
        QTest::newRow("MCP_REQUEST invalid is ignored")
            << Replies{q({"MCP_REQUEST:{not json", "MCP_REQUEST:[1]", "MCP_REQUEST:{'selected_clients':['srv']}",
                          "[{'a':'ST_OF_MSG_STRokED_OF_MSG_STR'}]", "END_OF_MESSAGE"})}
            << QStringList{"out:ok", "end"} << QStringList{"user"};
        // Expects two registertool frames in all: one from the MCP_REQUEST line and a single one
        // for the batch, even though the batch holds two mcp_request items.
        QTest::newRow("batch selection registers once a pass")
            << Replies{q({"MCP_REQUEST:{'output':'trivial','selected_clients':['srv']}",
                          "[{'mcp_request':{'output':'trivial','selected_clients':['srv']}},"
                          "{'mcp_request':{'output':'complex','selected_clients':['srv']}},{'a':'ST_OF_MSG_STRokED_OF_MSG_STR'}]",
                          "END_OF_MESSAGE"})}
            << QStringList{"out:ok", "end"} << QStringList{"user", "registertool", "registertool"};
        // Each call is announced as it is read. Both results go back together in one tool frame,
        // including the call that has no id. The second pass then ends on its answer followed by
        // an item.
        QTest::newRow("tool calls, one tool frame, then another pass")
            << Replies{q({"[{'toolcall':[{'id':'c1','name':'echo-_-srv','args':{'m':'hi'}},{'name':'add-_-srv','args':{}}]}]",
                          "END_OF_MESSAGE"}),
                       q({"[{'toolcall_responses':[{'id':'c1','content':'x'}]},{'a':'ST_OF_MSG_STRfinalED_OF_MSG_STR'},{'x':0}]",
                          "END_OF_MESSAGE"})}
            << QStringList{"out:TOOL_CALL_START:echo-_-srv", "out:TOOL_CALL_START:add-_-srv", "out:final", "end"}
            << QStringList{"user", "tool"};
        // The tool frame is still sent, but because an item follows the finished answer the query
        // ends instead of waiting for another pass.
        QTest::newRow("tool calls then a plain item after the answer: finish")
            << Replies{q({"[{'a':'ST_OF_MSG_STRokED_OF_MSG_STR'},{'toolcall':[{'id':'c9','args':{}}]},{'x':0}]", "END_OF_MESSAGE"})}
            << QStringList{"out:ok", "end"} << QStringList{"user", "tool"};
    }

    void chunkSequences()
    {
        QFETCH(Replies, replies);
        QFETCH(QStringList, events);
        QFETCH(QStringList, frames);
        // The data tag selects the one row whose ending has to be driven by the test.
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        Session *session = readySession();
        QVERIFY(session);
        // Replies are queued in order; an empty one stands for a pass the service never answers.
        for (const QStringList &r : replies)
            if (!r.isEmpty())
                m_service->queueReply(reply(r));
        QueryRecorder rec;
        m_control->processCommand(QStringLiteral("question"), session->id(), true, rec.callbacks(), rec.onFinished());
        if (tag.startsWith(QLatin1String("stream end"))) {
            // The pass waits for its end; the service going away ends it, and what it collected
            // is still a whole batch.
            QTRY_COMPARE(rec.events, QStringList{"out:bye"});
            // Closing connection 0 ends the open pass; the expected events are rewritten here
            // because the row could not list them.
            m_service->server().close(0);
            events = QStringList{"out:bye", "end"};
        }
        // finished must reach exactly 1: a second call of onFinished would show up as 2.
        QTRY_COMPARE(rec.finished, 1);
        QCOMPARE(rec.events, events);
        // types(0) starts with "<token>" and "time_notification" (see secondMessageDuringAnswer),
        // so mid(2) keeps only what the query itself sent.
        QTRY_COMPARE(m_service->types(0).mid(2), frames); // frames the client sent may still be in flight
        QVERIFY(!session->isBusy());
        // The message is the question text followed directly by "Available MCP Clients: " and the
        // names as a JSON-style list, with the quotes inside names escaped.
        const QJsonObject user = m_service->json(0, QStringLiteral("user")).first();
        QCOMPARE(user.value(QStringLiteral("message")).toString(),
                 QStringLiteral("questionAvailable MCP Clients: [\"srv\", \"My \\\"Box\\\"\"]"));
        QCOMPARE(user.value(QStringLiteral("html_output")).toBool(), true);
        if (frames.contains(QStringLiteral("tool"))) {
            const QJsonObject tool = m_service->json(0, QStringLiteral("tool")).first();
            const QJsonArray responses = tool.value(QStringLiteral("toolcall_responses")).toArray();
            QVERIFY(responses.size() >= 1);
            // The fake runtime's result text starts with "ran ", and no data field is filled in
            // for it.
            QCOMPARE(responses.at(0).toObject().value(QStringLiteral("content")).toString().startsWith(QStringLiteral("ran ")), true);
            QVERIFY(responses.at(0).toObject().value(QStringLiteral("data")).isNull());
        }
        if (frames.contains(QStringLiteral("registertool"))) {
            const QJsonObject reg = m_service->json(0, QStringLiteral("registertool")).first();
            // Only echo-_-srv is advertised, the one tool the fake runtime has for srv.
            QCOMPARE(reg.value(QStringLiteral("available_tools")).toObject().keys(), QStringList{"echo-_-srv"});
        }
    }

    // Too big a message, too big a pass or too long a silence: the query ends as a lost
    // connection and the session reconnects for the next one.
    void boundedAnswerStream_data()
    {
        QTest::addColumn<QStringList>("chunks");
        // Each 900-character part keeps every chunk under the 1024-byte message cap, so only the
        // total of the pass can trip its own limit.
        const QString part(900, u'x');
        // A single 2000-character frame is larger than the 1024 set below.
        QTest::newRow("message over the cap") << QStringList{QString(2000, u'x')};
        QTest::newRow("pass over the cap") << q({"[{'a':'ST_OF_MSG_STR" + part, part, part, part});
        // The answer never ends and nothing else is sent, so the 400 ms idle limit has to end the
        // query.
        QTest::newRow("silent server") << q({"[{'a':'ST_OF_MSG_STRhi"});
    }

    void boundedAnswerStream()
    {
        QFETCH(QStringList, chunks);
        WebSocketManager::setMaxMessageBytes(1024);
        // Pass cap 4096 bytes, idle limit 400 ms; both are static and stay in force for later
        // tests unless restored.
        SessionQuery::setStreamLimits(4096, 400);
        // The guard also runs when a QVERIFY returns early, so a failing row does not leave small
        // limits behind for other tests.
        auto restore = qScopeGuard([] {
            WebSocketManager::setMaxMessageBytes(WebSocketManager::kMaxMessageBytes);
            SessionQuery::setStreamLimits(SessionQuery::kMaxPassBytes, SessionQuery::kIdleLimitMs);
        });
        Session *session = readySession();
        QVERIFY(session);
        m_service->queueReply(reply(chunks));
        QueryRecorder rec;
        m_control->processCommand(QStringLiteral("question"), session->id(), false, rec.callbacks(), rec.onFinished());
        // The idle case needs the 400 ms silence to pass first, so the wait is longer than the
        // default.
        QTRY_COMPARE_WITH_TIMEOUT(rec.finished, 1, 10000);
        QVERIFY2(rec.events.contains(QStringLiteral("out:") + kLost), qPrintable(rec.events.join(u'|')));
        // A query ended as lost marks the session for reconnection before its next query.
        QVERIFY(session->needsReconnection());
        QVERIFY(!session->isBusy());
    }

    // A 2 MB error frame: what the chat shows and stores, and what the log writes, is cut to a
    // few thousand characters (shown whole, the frame froze the window).
    void hugeErrorFrameIsCut()
    {
        QStringList lines;
        // Captures every log line so their lengths can be checked below.
        Log::setSink([&lines](const QString &line) { lines << line; });
        auto quiet = qScopeGuard([] { Log::setSink([](const QString &) {}); });
        Session *session = readySession();
        QVERIFY(session);
        // The message starts with a space, so the shown text has two spaces after "Error:", as in
        // the split-error row.
        const QString message = QStringLiteral(" broken ") + QString(2 * 1024 * 1024, u'e');
        m_service->queueReply(reply({QStringLiteral("Error:") + message}));
        QueryRecorder rec;
        m_control->processCommand(QStringLiteral("question"), session->id(), false, rec.callbacks(), rec.onFinished());
        QTRY_COMPARE_WITH_TIMEOUT(rec.finished, 1, 20000);
        // Exactly two events are expected: the cut error text and end.
        QCOMPARE(rec.events.size(), 2);
        const QString shown = rec.events.first();
        // The first 100 characters of the message must appear unchanged right after the prefix, so
        // the text is cut at its end, not its start.
        QVERIFY(shown.startsWith(QStringLiteral("out:💔 Error: ") + message.left(100)));
        QVERIFY2(shown.size() < 5000, qPrintable(QString::number(shown.size())));
        for (const QString &line : std::as_const(lines))
            QVERIFY2(line.size() < 5000, qPrintable(line.left(100)));
    }

    void noClientsGiveAnEmptyList()
    {
        // Cleared before the session is created, so its first query sees no client names.
        m_tools->clientNames = {};
        Session *session = readySession();
        QVERIFY(session);
        m_service->queueReply(reply(q({"[{'a':'ST_OF_MSG_STRokED_OF_MSG_STR'}]", "END_OF_MESSAGE"})));
        QueryRecorder rec;
        m_control->processCommand(QStringLiteral("q"), session->id(), false, rec.callbacks(), rec.onFinished());
        QTRY_COMPARE(rec.finished, 1);
        // An empty name list still appears in the message, as "[]", appended directly after the
        // question "q".
        QCOMPARE(m_service->json(0, QStringLiteral("user")).first().value(QStringLiteral("message")).toString(),
                 QStringLiteral("qAvailable MCP Clients: []"));
    }

    void staleToolResponsesArePruned()
    {
        Session *session = readySession();
        QVERIFY(session);
        // First query runs call c1 and finishes; the second reports c1 back: another generation.
        m_service->queueReply(reply(q({"[{'toolcall':[{'id':'c1','name':'echo-_-srv','args':{}}]}]", "END_OF_MESSAGE"})));
        m_service->queueReply(reply(q({"[{'a':'ST_OF_MSG_STRokED_OF_MSG_STR'},{'x':0}]", "END_OF_MESSAGE"})));
        QueryRecorder rec;
        m_control->processCommand(QStringLiteral("one"), session->id(), false, rec.callbacks(), rec.onFinished());
        QTRY_COMPARE(rec.finished, 1);
        // The finished query leaves c1 recorded under the generation that ran it.
        QCOMPARE(session->activeToolCalls().value(QStringLiteral("c1")), session->currentTaskGeneration());
        // The second query runs under a newer generation and gets a response for c1 from the first
        // one.
        m_service->queueReply(reply(q({"[{'toolcall_responses':[{'id':'c1'}]},{'a':'ST_OF_MSG_STRtwoED_OF_MSG_STR'},{'x':0}]",
                                       "END_OF_MESSAGE"})));
        m_control->processCommand(QStringLiteral("two"), session->id(), false, rec.callbacks(), rec.onFinished());
        QTRY_COMPARE(rec.finished, 2);
        // The old entry is dropped and the answer is still shown normally.
        QVERIFY(session->activeToolCalls().isEmpty());
        QCOMPARE(rec.events.last(2), (QStringList{"out:two", "end"}));
    }

    void secondMessageDuringAnswer()
    {
        Session *session = readySession();
        QVERIFY(session);
        // The pause holds back " rest" so the first query is still reading when the second message
        // arrives.
        m_service->queueReply(reply(q({"[{'a':'ST_OF_MSG_STRfirst", "<pause>", " rest'}]", "END_OF_MESSAGE"})));
        QueryRecorder rec;
        // callbacks("1") prefixes this query's events with "1|", keeping the two queries apart in
        // one list.
        m_control->processCommand(QStringLiteral("one"), session->id(), false, rec.callbacks(QStringLiteral("1")), rec.onFinished());
        QTRY_COMPARE(rec.events, QStringList{"1|out:first"});
        m_service->queueReply(reply(q({"[{'a':'ST_OF_MSG_STRsecondED_OF_MSG_STR'}]", "END_OF_MESSAGE"})));
        m_control->processCommand(QStringLiteral("two"), session->id(), false, rec.callbacks(QStringLiteral("2")), rec.onFinished());
        QTRY_COMPARE(rec.finished, 2);
        // The first ends once, as cancelled; the second runs after it on a fresh connection.
        QCOMPARE(rec.events, (QStringList{"1|out:first", "1|out:" + kCancelled, "1|end", "2|out:second", "2|end"}));
        // Cutting the first query costs its connection, so the second query runs on connection
        // index 1.
        QCOMPARE(m_service->connectionCount(), 2);
        // A new connection opens with the token, a time notification, then the user message.
        QCOMPARE(m_service->types(1), (QStringList{"<token>", "time_notification", "user"}));
        QVERIFY(session->isReady());
    }

    void idleDropIsNoticedBeforeSending()
    {
        Session *session = readySession();
        QVERIFY(session);
        // The server closes the idle connection before any query is sent.
        m_service->server().close(0);
        QTRY_VERIFY(m_service->closed(0));
        // The client has seen the close: its stream of the old connection is over.
        QTRY_VERIFY(session->webSocketManager()->messageStream(session->id())->isFinished());
        m_service->queueReply(reply(q({"[{'a':'ST_OF_MSG_STRstill hereED_OF_MSG_STR'}]", "END_OF_MESSAGE"})));
        QueryRecorder rec;
        m_control->processCommand(QStringLiteral("hello"), session->id(), false, rec.callbacks(), rec.onFinished());
        QTRY_COMPARE(rec.finished, 1);
        QCOMPARE(rec.events, (QStringList{"out:still here", "end"}));
        // The query was sent on a new connection rather than written to the closed one.
        QCOMPARE(m_service->types(1), (QStringList{"<token>", "time_notification", "user"}));
    }

    void dropDuringAnswerEndsOnce()
    {
        Session *session = readySession();
        QVERIFY(session);
        m_service->queueReply(reply(q({"[{'a':'ST_OF_MSG_STRpart", "<pause>"})));
        QueryRecorder rec;
        m_control->processCommand(QStringLiteral("q"), session->id(), false, rec.callbacks(), rec.onFinished());
        QTRY_COMPARE(rec.events, QStringList{"out:part"});
        // abort() drops the connection at once, unlike the close used in other tests.
        m_service->server().abort(0);
        QTRY_COMPARE(rec.finished, 1);
        // The short wait lets any late second ending arrive before the event list is compared.
        QTest::qWait(50);
        QCOMPARE(rec.events, (QStringList{"out:part", "out:" + kLost, "end"}));
        QVERIFY(session->needsReconnection());
        QVERIFY(!session->isBusy());
    }

    void closeDuringQueryEndsItOnce()
    {
        Session *session = readySession();
        QVERIFY(session);
        m_service->queueReply(reply(q({"[{'a':'ST_OF_MSG_STRpart", "<pause>"})));
        QueryRecorder rec;
        const QString id = session->id();
        m_control->processCommand(QStringLiteral("q"), id, false, rec.callbacks(), rec.onFinished());
        QTRY_COMPARE(rec.events, QStringList{"out:part"});
        bool closed = false;
        // The callback only sets a flag that is polled below.
        m_control->closeSession(id, [&] { closed = true; });
        QTRY_VERIFY(closed);
        QTRY_COMPARE(rec.finished, 1);
        QTest::qWait(50);
        QCOMPARE(rec.events, (QStringList{"out:part", "out:" + kLost, "end"}));
        // The closed session is gone from the manager, yet its query still finished with the
        // lost-connection text.
        QVERIFY(!m_control->sessionManager()->session(id));
    }

    void closeDuringToolCallStillEndsTheQuery()
    {
        // Each tool call now takes 300 ms, so the close lands while echo-_-srv is still running.
        m_tools->toolCallDelayMs = 300;
        Session *session = readySession();
        QVERIFY(session);
        m_service->queueReply(reply(q({"[{'toolcall':[{'id':'c1','name':'echo-_-srv','args':{}}]}]", "END_OF_MESSAGE"})));
        QueryRecorder rec;
        const QString id = session->id();
        m_control->processCommand(QStringLiteral("q"), id, false, rec.callbacks(), rec.onFinished());
        QTRY_COMPARE(rec.events, QStringList{"out:TOOL_CALL_START:echo-_-srv"});
        bool closed = false;
        m_control->closeSession(id, [&] { closed = true; });
        QTRY_VERIFY(closed);
        // The session is removed before the delayed tool call completes; the query still has to
        // report its end.
        QVERIFY(!m_control->sessionManager()->session(id));
        QTRY_COMPARE(rec.finished, 1);
        QCOMPARE(rec.events, (QStringList{"out:TOOL_CALL_START:echo-_-srv", "out:" + kLost, "end"}));
    }

    void cancelLeavesToolServersOfOtherQueries()
    {
        Session *a = readySession();
        Session *b = readySession();
        QVERIFY(a && b);
        m_service->queueReply(reply(q({"[{'a':'ST_OF_MSG_STRb", "<pause>"})));
        QueryRecorder rec;
        m_control->processCommand(QStringLiteral("q"), b->id(), false, rec.callbacks(QStringLiteral("b")), rec.onFinished());
        QTRY_COMPARE(rec.events, QStringList{"b|out:b"});
        // a has no running query; cancelling it only marks it for reconnection.
        a->cancel();
        QTRY_VERIFY(a->needsReconnection());
        // closeAllCount staying at 0 shows that cancelling a did not close the tool servers while
        // b was still reading.
        QCOMPARE(m_tools->closeAllCount, 0); // b's query may be using them
        // Cancelling b ends its query with end only, without the cancelled text, and then closes
        // all tool servers once.
        b->cancel();
        QTRY_COMPARE(rec.finished, 1);
        QTRY_COMPARE(m_tools->closeAllCount, 1);
        QCOMPARE(rec.events, (QStringList{"b|out:b", "b|end"}));
    }

    // A main thread held longer than every wait (a long layout of an answer) read nothing in
    // that time: the answer, the next task and a connection being opened go on afterwards. A
    // server that closed meanwhile is still a lost connection.
    void heldLoopIsNotALostConnection_data()
    {
        QTest::addColumn<QString>("heldWhile");
        QTest::addColumn<bool>("serverCloses");
        QTest::newRow("an answer is read") << QStringLiteral("reading") << false;
        QTest::newRow("the next task is sent") << QStringLiteral("next task") << false;
        QTest::newRow("the connection opens") << QStringLiteral("opening") << false;
        QTest::newRow("an answer is read, the server closes") << QStringLiteral("reading") << true;
        // The service dropped the idle connection meanwhile: the next task, sent as the hold
        // ends, reads that first and reconnects.
        QTest::newRow("the next task is sent as it ends, the server closes") << QStringLiteral("next task") << true;
    }

    void heldLoopIsNotALostConnection()
    {
        QFETCH(QString, heldWhile);
        QFETCH(bool, serverCloses);
        // The hold lasts 1800 ms, three times the 600 ms limit, so every wait has timed out by the
        // time the loop runs again.
        constexpr int kLimitMs = 600;
        constexpr int kHoldMs = 3 * kLimitMs;
        SessionQuery::setStreamLimits(SessionQuery::kMaxPassBytes, kLimitMs);
        Session::setConnectionWaitLimitMs(kLimitMs);
        // Only the stream limits are restored here; init() resets the connection wait for the next
        // test.
        auto restore = qScopeGuard([] { SessionQuery::setStreamLimits(SessionQuery::kMaxPassBytes, SessionQuery::kIdleLimitMs); });
        // On the loop's next turn, as a layout that takes long; `then` runs right after it.
        const auto holdLoop = [](std::function<void()> then = {}) {
            // A zero-delay timer runs on the next loop turn, so msleep blocks the main thread the
            // way a long layout would.
            QTimer::singleShot(0, qApp, [then] {
                QThread::msleep(kHoldMs);
                if (then)
                    then();
            });
        };
        QueryRecorder rec;
        const auto answer = [](const QString &text) { return q({"[{'a':'ST_OF_MSG_STR" + text + "ED_OF_MSG_STR'}]", "END_OF_MESSAGE"}); };
        // The session is created without waiting until it is ready, so the hold falls while its
        // connection is opening.
        if (heldWhile == QLatin1String("opening")) {
            const QString id = m_control->createSession(std::nullopt, QStringLiteral("tok"));
            m_service->queueReply(reply(answer(QStringLiteral("first"))));
            m_control->processCommand(QStringLiteral("q"), id, false, rec.callbacks(), rec.onFinished());
            holdLoop();
            QTRY_COMPARE_WITH_TIMEOUT(rec.finished, 1, 10000);
            QCOMPARE(rec.events, (QStringList{"out:first", "end"}));
            return;
        }
        Session *session = readySession();
        QVERIFY(session);
        if (heldWhile == QLatin1String("reading")) {
            m_service->queueReply(reply(q({"[{'a':'ST_OF_MSG_STRpart", "<pause>", " restED_OF_MSG_STR'}]", "END_OF_MESSAGE"})));
            m_control->processCommand(QStringLiteral("q"), session->id(), false, rec.callbacks(), rec.onFinished());
            QTRY_COMPARE(rec.events, QStringList{"out:part"});
            if (serverCloses) {
                // The server drops connection 0 before the hold, so the client reads the drop only
                // after the hold ends.
                m_service->server().abort(0);
                holdLoop();
            } else {
                // Resuming right after the hold releases " rest"; the answer must then complete
                // instead of timing out.
                holdLoop([this] { m_service->resume(); });
            }
            QTRY_COMPARE_WITH_TIMEOUT(rec.finished, 1, 10000);
            if (serverCloses) {
                QCOMPARE(rec.events, (QStringList{"out:part", "out:" + kLost, "end"}));
                QVERIFY(session->needsReconnection());
                return;
            }
            QCOMPARE(rec.events, (QStringList{"out:part", "out: rest", "end"}));
        } else {
            m_service->queueReply(reply(answer(QStringLiteral("first"))));
            m_control->processCommand(QStringLiteral("q"), session->id(), false, rec.callbacks(), rec.onFinished());
            QTRY_COMPARE(rec.finished, 1);
        }
        // The next task, held right after it is sent; on the same connection unless the server
        // closed it.
        m_service->queueReply(reply(answer(QStringLiteral("next"))));
        // rec is captured by reference; the lambda runs from the timer while rec is still alive in
        // this scope.
        const auto next = [this, session, &rec] {
            m_control->processCommand(QStringLiteral("q2"), session->id(), false, rec.callbacks(QStringLiteral("2")), rec.onFinished());
        };
        if (serverCloses) {
            // The drop happens first and the next task is sent right after the hold, so that task
            // finds the closed connection and reconnects.
            m_service->server().abort(0);
            holdLoop(next);
        } else {
            next();
            if (heldWhile == QLatin1String("next task"))
                holdLoop();
        }
        QTRY_COMPARE_WITH_TIMEOUT(rec.finished, 2, 10000);
        // Only the last two events are checked, since the first task's events come before them.
        QCOMPARE(rec.events.mid(rec.events.size() - 2), (QStringList{"2|out:next", "2|end"}));
        // Without a server close, every query stays on the one connection even though the loop was
        // held past each limit.
        QCOMPARE(m_service->connectionCount(), serverCloses ? 2 : 1);
        QVERIFY(!session->needsReconnection());
    }

    void waitForConnectionIsBounded()
    {
        // A peer that takes the TCP connection and never answers the handshake.
        QTcpServer silent;
        // Port 0 lets the system pick a free port; this server accepts the TCP connection but
        // never completes the WebSocket handshake.
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        qputenv("TAVO_ASSISTANT_SOCKET_URL", QStringLiteral("ws://127.0.0.1:%1/ws").arg(silent.serverPort()).toUtf8());
        // With a 300 ms limit, the query fails in time instead of waiting for a handshake that
        // never comes.
        Session::setConnectionWaitLimitMs(300);
        // Created without waiting until it is ready, because it never becomes ready.
        const QString id = m_control->createSession();
        QueryRecorder rec;
        m_control->processCommand(QStringLiteral("q"), id, false, rec.callbacks(), rec.onFinished());
        QTRY_COMPARE_WITH_TIMEOUT(rec.finished, 1, 5000);
        QCOMPARE(rec.events, (QStringList{"out:" + kLost, "end"}));
        // The timed-out connection marks the session for reconnection.
        QVERIFY(m_control->sessionManager()->session(id)->needsReconnection());
    }

    void cancelWhileWaitingForConnection()
    {
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        qputenv("TAVO_ASSISTANT_SOCKET_URL", QStringLiteral("ws://127.0.0.1:%1/ws").arg(silent.serverPort()).toUtf8());
        const QString id = m_control->createSession();
        Session *session = m_control->sessionManager()->session(id);
        QueryRecorder rec;
        m_control->processCommand(QStringLiteral("q"), id, false, rec.callbacks(), rec.onFinished());
        // The client's connection reached the server, which never answers its opening.
        QTRY_VERIFY(silent.hasPendingConnections());
        // Cancelling during the handshake ends the query.
        session->cancel();
        QTRY_COMPARE_WITH_TIMEOUT(rec.finished, 1, 3000);
        // The short wait catches any second ending; only end is expected, with no lost-connection
        // text.
        QTest::qWait(50);
        QCOMPARE(rec.events, QStringList{"end"});
    }
};

TAVO_TEST_MAIN(SessionQueryTest)
#include "tst_session_query.moc"
