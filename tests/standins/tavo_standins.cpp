// Every outside service of the program as stand-ins on 127.0.0.1, for trying the real program
// by hand (under Xvfb with a window manager, say): scripts/try-with-standins.sh starts this,
// then the program with the environment it writes. The sign-in succeeds for a known user, each
// message gets a short Markdown answer (or a small generated page when the "Dynamic App"
// switch asked for one), the store has a catalog, and a connect page opened in the browser is
// completed here. Runs until it is ended.
//   tavo_standins ENV_FILE
// ENV_FILE gets one `export NAME=value` line per variable; the browser to use is a script that
// the environment names (BROWSER), which hands connect pages to this program.
// With TAVO_STANDIN_ANSWER_FILE set, every message is answered with that file's Markdown instead,
// streamed as a fast model does (100 characters every 20 ms); the times its last chunk went out
// and each message came in are written to standard error, to see how long the program took to
// send the next task after a long answer. Each message asked is written there too
// ("standins: message: ..."), to check by hand that a typed task arrived whole.

#include "AccountApiStandin.h"
#include "AssistantStandin.h"
#include "BrowserHook.h"
#include "IdentityStandin.h"
#include "PipedreamStandin.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>
#include <QTimer>

#include <csignal>

namespace {
AssistantStandin::Reply answerFor(const QJsonObject &userFrame, int turn)
{
    const QString asked = userFrame.value(QStringLiteral("message")).toString().left(200);
    QString body;
    if (userFrame.value(QStringLiteral("html_output")).toBool())
        body = QStringLiteral("Here is your page. HTML_DOCUMENT_START<!doctype html><html><head><title>Answer %1</title></head>"
                              "<body><h1>Answer %1</h1><p>A generated page.</p></body></html>HTML_DOCUMENT_END")
                   .arg(turn);
    else
        body = QStringLiteral("## Answer %1\\n\\nYou asked: *%2*.\\n\\n- first point\\n- second point\\n\\n| a | b |\\n|---|---|\\n| 1 | 2 |")
                   .arg(turn)
                   .arg(QString::fromUtf8(QJsonDocument(QJsonArray{asked}).toJson(QJsonDocument::Compact)).mid(2).chopped(2));
    return {AssistantStandin::text(QStringLiteral("[{\"a\":\"ST_OF_MSG_STR %1 ED_OF_MSG_STR\"}").arg(body)),
            AssistantStandin::text(QStringLiteral(",{\"done\":1}]")), AssistantStandin::text(QStringLiteral("END_OF_MESSAGE"))};
}

// A long answer in 100-character chunks, one every 20 ms, each escaped whole as the JSON string
// it continues.
void streamAnswer(AssistantStandin &assistant, int connection, const QString &markdown)
{
    constexpr qsizetype kChunk = 100;
    constexpr int kFrameMs = 20;
    const auto escaped = [](const QString &part) {
        return QString::fromUtf8(QJsonDocument(QJsonArray{part}).toJson(QJsonDocument::Compact)).mid(2).chopped(2);
    };
    QList<AssistantStandin::Reply> frames{{AssistantStandin::text(QStringLiteral("[{\"a\":\"ST_OF_MSG_STR "))}};
    for (qsizetype at = 0; at < markdown.size(); at += kChunk)
        frames.append({AssistantStandin::text(escaped(markdown.mid(at, kChunk)))});
    frames.append({AssistantStandin::text(QStringLiteral(" ED_OF_MSG_STR\"}")), AssistantStandin::text(QStringLiteral(",{\"done\":1}]")),
                   AssistantStandin::text(QStringLiteral("END_OF_MESSAGE"))});
    assistant.playPaced(connection, frames, kFrameMs, [] {
        QTextStream(stderr) << "standins: the answer's last chunk went out at "
                            << QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) << Qt::endl;
    });
}

QString quoted(const QString &value)
{
    QString v = value;
    v.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + v + QLatin1Char('\'');
}
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        QTextStream(stderr) << "usage: tavo_standins ENV_FILE\n";
        return 2;
    }
    for (int s : {SIGINT, SIGTERM})
        std::signal(s, [](int) { QCoreApplication::quit(); });

    IdentityStandin identity;
    AccountApiStandin accountApi;
    AssistantStandin assistant;
    PipedreamStandin platform;
    if (!identity.start() || !accountApi.start() || !assistant.start() || !platform.start()) {
        QTextStream(stderr) << "a stand-in could not listen\n";
        return 1;
    }
    identity.claims = QJsonObject{{"sub", "user-1"}, {"email", "ada@example.com"}, {"name", "Ada"}};
    accountApi.setReply(AccountApiStandin::Endpoint::CreateAuthUser, 200,
                        R"({"id": "user-1", "email": "ada@example.com", "is_active": true})");
    platform.setCatalogSize(250);

    QString longAnswer;
    if (const QString path = qEnvironmentVariable("TAVO_STANDIN_ANSWER_FILE"); !path.isEmpty()) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            QTextStream(stderr) << "cannot read the answer file " << path << "\n";
            return 1;
        }
        longAnswer = QString::fromUtf8(file.readAll());
    }
    int turn = 0;
    QObject::connect(&assistant, &AssistantStandin::frame, &assistant, [&](int connection, const QJsonObject &frame) {
        const QString type = frame.value(QStringLiteral("msgtype")).toString();
        if (type != QLatin1String("user") && type != QLatin1String("tool"))
            return;
        if (type == QLatin1String("user"))
            QTextStream(stderr) << "standins: message: " << frame.value(QStringLiteral("message")).toString() << Qt::endl;
        if (longAnswer.isEmpty()) {
            assistant.queueReply(answerFor(frame, ++turn));
            return;
        }
        QTextStream(stderr) << "standins: a message came in at " << QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)
                            << Qt::endl;
        streamAnswer(assistant, connection, longAnswer);
    });

    // Connect pages the browser script hands over, one address a line.
    const QFileInfo envFile(QString::fromLocal8Bit(argv[1]));
    const QString links = envFile.absoluteDir().filePath(QStringLiteral("connect-links"));
    QFile::remove(links);
    BrowserHook connectPage;
    connectPage.onPage = [&](const QUrl &url, const QByteArray &body) {
        if (url.path() == QLatin1String("/_static/connect.html"))
            connectPage.submitForm(platform.completionUrl(), PipedreamStandin::completionForm(body));
    };
    qint64 linksRead = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        QFile f(links);
        if (!f.open(QIODevice::ReadOnly) || f.size() <= linksRead)
            return;
        f.seek(linksRead);
        while (!f.atEnd())
            if (const QString line = QString::fromUtf8(f.readLine()).trimmed(); !line.isEmpty())
                connectPage.visit(QUrl(line));
        linksRead = f.pos();
    });
    poll.start(300);

    const QString browser = envFile.absoluteDir().filePath(QStringLiteral("browser"));
    QFile script(browser);
    if (!script.open(QIODevice::WriteOnly))
        return 1;
    script.write(QStringLiteral("#!/bin/sh\ncase \"$1\" in *_static/connect.html*) echo \"$1\" >> %1; exit 0 ;; esac\n"
                                "exec curl -s -L --max-time 20 -o /dev/null \"$1\"\n")
                     .arg(quoted(links))
                     .toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const QList<QPair<QString, QString>> vars = {
        {"BROWSER", browser},
        {"DEFAULT_BROWSER", browser},
        {"TAVO_ANALYTICS_HOST", "http://127.0.0.1:9"},
        {"TAVO_UPDATE_FEED_URL", "http://127.0.0.1:9/feed.json"},
        {"TAVO_MCP_PERPLEXITY_URL", "http://127.0.0.1:9/mcp"},
        {"TAVO_MCP_SERVER_BASE_URL", "http://127.0.0.1:9/mcp"},
        {"TAVO_ASSISTANT_SOCKET_URL", assistant.url().toString()},
        {"TAVO_IDENTITY_DOMAIN", identity.domain()},
        {"TAVO_IDENTITY_CLIENT_ID", "client-1"},
        {"TAVO_ACCOUNT_API_URL", accountApi.baseUrl()},
        {"TAVO_PIPEDREAM_API_URL", platform.baseUrl()},
        {"TAVO_PIPEDREAM_CONNECT_URL", platform.baseUrl()},
        {"TAVO_PIPEDREAM_CLIENT_ID", platform.clientId()},
        {"TAVO_PIPEDREAM_CLIENT_SECRET", platform.clientSecret()},
        {"TAVO_PIPEDREAM_PROJECT_ID", platform.projectId()},
        {"TAVO_PIPEDREAM_ENVIRONMENT", platform.environment()},
        {"TAVO_PIPEDREAM_CATALOG_KEY", platform.catalogKey()},
    };
    QFile out(envFile.absoluteFilePath() + QStringLiteral(".part"));
    if (!out.open(QIODevice::WriteOnly))
        return 1;
    for (const auto &[name, value] : vars)
        out.write(QStringLiteral("export %1=%2\n").arg(name, quoted(value)).toUtf8());
    out.close();
    // Renamed when complete, so a reader that waits for the file never reads half of it.
    QFile::remove(envFile.absoluteFilePath());
    out.rename(envFile.absoluteFilePath());
    return app.exec();
}
