#include "AssistantStandin.h"
#include "Platform/Log.h"
#include "McpTestSupport.h"
#include "QueryRecorder.h"
#include "TestMain.h"
#include "Controller/mcp/McpServerConfiguration.h"
#include "Controller/mcp/ToolServices.h"
#include "Controller/session/ControlManager.h"
#include "Controller/session/McpSessionToolRuntime.h"
#include "Controller/session/Session.h"
#include "Controller/session/SessionManager.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTest>

// A tool-call batch from the assistant stand-in run through the real tool runtime against the
// real server-everything (a local server: socat on 127.0.0.1:4000 in front of it).
class SessionToolsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Log lines go to a sink that drops them, so the test's output holds only QTest's own.
    void initTestCase() { Log::setSink([](const QString &) {}); }

    void toolCallBatchAgainstServerEverything()
    {
        // Both programs are needed by the server command written below; missing names the absent
        // ones and must be empty for the test to go on.
        const QString missing = Prerequisite::missingPrograms({QStringLiteral("socat"), QStringLiteral("node")});
        TAVO_REQUIRE(missing.isEmpty(), missing);
        // The message tells how to get the server script when it is absent.
        TAVO_REQUIRE(QFile::exists(McpTestSupport::serverEverything()), QStringLiteral("the npm test programs (run the test command)"));
        // The program's MCP configuration file is overwritten so that it holds only the one
        // server, named everything.
        const QString configPath = McpConfigLocation::configFilePath();
        QVERIFY(QDir().mkpath(QFileInfo(configPath).path()));
        QFile config(configPath);
        QVERIFY(config.open(QIODevice::WriteOnly));
        const QJsonObject server{
            {QStringLiteral("command"), QStandardPaths::findExecutable(QStringLiteral("socat"))},
            {QStringLiteral("args"), QJsonArray{QStringLiteral("TCP-LISTEN:4000,bind=127.0.0.1,reuseaddr"),
                                                QStringLiteral("EXEC:%1 %2 stdio").arg(McpTestSupport::node(), McpTestSupport::serverEverything())}},
            {QStringLiteral("env"), QJsonObject()}};
        config.write(QJsonDocument(QJsonObject{{QStringLiteral("McpServers"), QJsonObject{{QStringLiteral("everything"), server}}}}).toJson());
        config.close();

        AssistantStandin service;
        QVERIFY(service.start() > 0);
        qputenv("TAVO_ASSISTANT_SOCKET_URL", service.url().toString().toUtf8());
        {
            // A client manager and tool repository of the test's own, as the program's root makes them.
            ToolServices toolServices;
            // The block ends the runtime, the control manager and the session before the child
            // check that follows it.
            McpSessionToolRuntime toolRuntime(toolServices.clients(), toolServices.tools());
            ControlManager control(&toolRuntime);
            // The session is made with no given id and the token tok, and it is usable only once
            // isReady turns true, waited for up to 10 s.
            const QString id = control.createSession(std::nullopt, QStringLiteral("tok"));
            Session *session = control.sessionManager()->session(id);
            QTRY_VERIFY_WITH_TIMEOUT(session->isReady(), 10000);

            // The first reply comes in three text pieces: it picks the everything client, asks in
            // one batch for echo, get-sum with 2 and 3, and nope, a tool the server lacks, and
            // END_OF_MESSAGE closes it.
            service.queueReply({AssistantStandin::text(QStringLiteral("MCP_REQUEST:{\"output\":\"trivial\",\"selected_clients\":[\"everything\"]}")),
                                AssistantStandin::text(QStringLiteral("[{\"toolcall\":[{\"id\":\"C1\",\"name\":\"echo-_-everything\",\"args\":{\"message\":\"hi\"}},"
                                                                      "{\"id\":\"C2\",\"name\":\"get-sum-_-everything\",\"args\":{\"a\":2,\"b\":3}},"
                                                                      "{\"id\":\"C3\",\"name\":\"nope-_-everything\",\"args\":{}}]}]")),
                                AssistantStandin::text(QStringLiteral("END_OF_MESSAGE"))});
            // The second reply answers the tool results and gives the done output that the events
            // below expect.
            service.queueReply({AssistantStandin::text(QStringLiteral("[{\"a\":\"ST_OF_MSG_STRdoneED_OF_MSG_STR\"},{\"x\":0}]")),
                                AssistantStandin::text(QStringLiteral("END_OF_MESSAGE"))});
            QueryRecorder rec;
            control.processCommand(QStringLiteral("use tools"), id, false, rec.callbacks(), rec.onFinished());
            // Up to 60 s for the single finish, since three calls go to a real server first.
            QTRY_COMPARE_WITH_TIMEOUT(rec.finished, 1, 60000);
            // Each call is announced by name in batch order before the final output, and end comes
            // last.
            QCOMPARE(rec.events, (QStringList{"out:TOOL_CALL_START:echo-_-everything", "out:TOOL_CALL_START:get-sum-_-everything",
                                              "out:TOOL_CALL_START:nope-_-everything", "out:done", "end"}));
            QCOMPARE(service.types(0), (QStringList{"<token>", "time_notification", "user", "registertool", "tool"}));
            // The user message ends by listing the MCP clients as available, here only everything.
            QVERIFY(service.json(0, QStringLiteral("user")).first().value(QStringLiteral("message")).toString().endsWith(
                QStringLiteral("Available MCP Clients: [\"everything\"]")));
            // Registered tools are keyed by the same name-_-client form the calls use, each with a
            // JsonSchema object.
            const QJsonObject tools = service.json(0, QStringLiteral("registertool")).first().value(QStringLiteral("available_tools")).toObject();
            QVERIFY(tools.contains(QStringLiteral("echo-_-everything")));
            QVERIFY(tools.value(QStringLiteral("echo-_-everything")).toObject().value(QStringLiteral("JsonSchema")).isObject());
            // The three responses keep the call ids and order: C2's sum of 2 and 3 shows as is 5
            // in its text, and C3, the unknown tool, still gets non-empty content instead of being
            // dropped.
            const QJsonArray responses = service.json(0, QStringLiteral("tool")).first().value(QStringLiteral("toolcall_responses")).toArray();
            QCOMPARE(responses.size(), 3);
            QCOMPARE(responses.at(0).toObject().value(QStringLiteral("id")).toString(), QStringLiteral("C1"));
            QCOMPARE(responses.at(0).toObject().value(QStringLiteral("content")).toString(), QStringLiteral("Echo: hi"));
            QCOMPARE(responses.at(1).toObject().value(QStringLiteral("id")).toString(), QStringLiteral("C2"));
            QVERIFY(responses.at(1).toObject().value(QStringLiteral("content")).toString().contains(QStringLiteral("is 5")));
            QCOMPARE(responses.at(2).toObject().value(QStringLiteral("id")).toString(), QStringLiteral("C3"));
            QVERIFY(!responses.at(2).toObject().value(QStringLiteral("content")).toString().isEmpty());

            bool closed = false;
            // Closing is asynchronous: the callback sets closed, which is waited for up to 15 s.
            control.closeSession(id, [&] { closed = true; });
            QTRY_VERIFY_WITH_TIMEOUT(closed, 15000);
        }
        // Every object that ran the server is gone by now, so a child process still present means
        // a server outlived its session.
        QVERIFY2(McpTestSupport::noChildLeft(), "a tool server outlived its session");
    }
};

TAVO_TEST_MAIN(SessionToolsTest)
#include "tst_session_tools.moc"
