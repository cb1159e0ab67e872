#pragma once
// Driving the real program under X with xdotool: its windows found by name, keys and clicks,
// and a sign-in against the identity, account API and assistant stand-ins. The program and
// the tools run on the display that DISPLAY names. The test defines TAVO_APP_BINARY.
#include "AccountApiStandin.h"
#include "AssistantStandin.h"
#include "IdentityStandin.h"
#include "ScreenWait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace ProgramDrive {
// The windows whose name holds `name`, only those shown or all. xdotool's search ends with an X
// error when a window goes while it looks (the sign-in window, a panel hiding): it is asked
// again then, so that a window that stays is never missed.
inline QStringList windowsNamed(const QString &name, bool shownOnly)
{
    QStringList args{"search"};
    if (shownOnly)
        args << "--onlyvisible";
    args << "--name" << name;
    QByteArray found;
    for (int tries = 0; tries < 10; ++tries) {
        QProcess p;
        p.start("xdotool", args);
        p.waitForFinished(5000);
        found = p.readAllStandardOutput();
        if (!p.readAllStandardError().contains("X Error"))
            break;
    }
    return QString::fromUtf8(found).split('\n', Qt::SkipEmptyParts);
}

inline QStringList visibleWindowsNamed(const QString &name) { return windowsNamed(name, true); }

// Waits until a window whose name holds `name` is shown; answers the one that the deciding
// reading found, or none when none came within timeoutMs.
inline QString shownWindowNamed(const QString &name, int timeoutMs)
{
    return ScreenWait::until([&] { return visibleWindowsNamed(name).value(0); }, [](const QString &window) { return !window.isEmpty(); },
                             timeoutMs)
        .value;
}

inline bool xdotool(const QStringList &args)
{
    QProcess p;
    p.start("xdotool", args);
    return p.waitForFinished(10000) && p.exitCode() == 0;
}

// Presses the keys (a double tap) until a window whose name holds `name` is shown, or with
// `shown` false has gone: pressed again while a loaded machine spaces the taps too far apart to
// make a double tap, three times at most, each waited on for 10 s. Answers the window that the
// deciding reading found (none when it has gone).
inline QString tapUntilWindow(const QStringList &keyNames, const QString &name, bool shown)
{
    QString window = visibleWindowsNamed(name).value(0);
    for (int tries = 0; tries < 3 && window.isEmpty() == shown; ++tries) {
        if (!xdotool(QStringList{"key", "--delay", "200"} + keyNames))
            break;
        window = ScreenWait::until([&] { return visibleWindowsNamed(name).value(0); },
                                   [shown](const QString &found) { return found.isEmpty() != shown; }, 10000)
                     .value;
    }
    return window;
}

// A window's place and size on the screen, as xdotool reports them.
inline QRect windowGeometry(const QString &window)
{
    QProcess p;
    p.start("xdotool", {"getwindowgeometry", window});
    p.waitForFinished(5000);
    static const QRegularExpression place(QStringLiteral("Position: (-?\\d+),(-?\\d+).*Geometry: (\\d+)x(\\d+)"),
                                          QRegularExpression::DotMatchesEverythingOption);
    const auto m = place.match(QString::fromUtf8(p.readAllStandardOutput()));
    return m.hasMatch() ? QRect(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt()) : QRect();
}

// The services a sign-in reaches, on 127.0.0.1: the identity service, whose ID tokens name the
// user, the account API, which knows the user as active, and the assistant.
struct SignInStandins {
    IdentityStandin identity;
    AccountApiStandin accountApi;
    AssistantStandin assistant;

    bool start(const QString &sub, const QString &email, const QString &name)
    {
        identity.claims = QJsonObject{{"sub", sub}, {"email", email}, {"name", name}};
        accountApi.setReply(AccountApiStandin::Endpoint::CreateAuthUser, 200,
                            QJsonDocument(QJsonObject{{"id", sub}, {"email", email}, {"is_active", true}}).toJson());
        return identity.start() && accountApi.start() && assistant.start();
    }
};

// A home of the program's own under `home`: the intro seen, and a browser that follows the
// identity service's redirects back to the program. The browser leaves the integration
// platform's connect pages to the test (their links in home/connect-links) and notes the
// environment it got (home/browser-environment). Answers the environment that points the
// program at it and at the stand-ins, every service on this machine.
inline QProcessEnvironment signedInEnvironment(const QTemporaryDir &home, SignInStandins &standins)
{
    QDir().mkpath(home.filePath("config/TavoOrlune"));
    QFile conf(home.filePath("config/TavoOrlune/TavoOrlune.conf"));
    if (conf.open(QIODevice::WriteOnly))
        conf.write("[General]\nhasSeenIntro=true\n");
    conf.close();
    QFile browser(home.filePath("browser"));
    if (browser.open(QIODevice::WriteOnly))
        browser.write(QString("#!/bin/sh\nenv >> '%2'\n"
                              "case \"$1\" in *_static/connect.html*) echo \"$1\" >> '%1'; exit 0 ;; esac\n"
                              "exec curl -s -L --max-time 20 -o /dev/null \"$1\"\n")
                          .arg(home.filePath("connect-links"), home.filePath("browser-environment"))
                          .toUtf8());
    browser.close();
    browser.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto &[key, value] : std::initializer_list<std::pair<QString, QString>>{
             {"QT_QPA_PLATFORM", "xcb"}, {"XDG_CONFIG_HOME", home.filePath("config")}, {"XDG_DATA_HOME", home.filePath("data")},
             {"BROWSER", browser.fileName()}, {"DEFAULT_BROWSER", browser.fileName()}, {"TAVO_ANALYTICS_HOST", "http://127.0.0.1:9"},
             {"TAVO_ASSISTANT_SOCKET_URL", standins.assistant.url().toString()}, {"TAVO_UPDATE_FEED_URL", "http://127.0.0.1:9/feed.json"},
             {"TAVO_MCP_PERPLEXITY_URL", "http://127.0.0.1:9/mcp"}, {"TAVO_IDENTITY_DOMAIN", standins.identity.domain()},
             {"TAVO_IDENTITY_CLIENT_ID", "client-1"}, {"TAVO_ACCOUNT_API_URL", standins.accountApi.baseUrl()}})
        env.insert(key, value);
    return env;
}

// An X display with openbox on it, named in DISPLAY (for the program and the X tools this test
// runs) while it lives.
class WindowManagerDisplay {
public:
    ~WindowManagerDisplay()
    {
        stop();
        if (m_started)
            qputenv("DISPLAY", m_previous);
    }

    // Tried three times: a display number just given up by another server (tests run side by
    // side) can lose its socket to that server's cleanup after this one took it.
    bool start()
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (startOnce())
                return true;
            stop();
        }
        return false;
    }

    // Why start() failed, with what the servers said.
    QByteArray failure() const { return m_failure; }

    // The display's name (":N"), as DISPLAY gives it to the program.
    QByteArray name() const { return qgetenv("DISPLAY"); }
    static QByteArray rootProperty(const char *name) { return property({"-root", name}); }
    static QByteArray windowProperties(const QString &window, const QStringList &names)
    {
        return property(QStringList{"-id", window} + names);
    }

private:
    bool startOnce()
    {
        // The server picks a free display number and tells it once it listens.
        m_server.start(QStringLiteral("Xvfb"), {"-displayfd", "1", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"});
        if (!m_server.waitForStarted(10000))
            return fail("Xvfb did not start");
        QByteArray number;
        QElapsedTimer waited;
        waited.start();
        while (!number.contains('\n') && waited.elapsed() < 20000 && m_server.state() == QProcess::Running) {
            m_server.waitForReadyRead(500);
            number += m_server.readAllStandardOutput();
        }
        if (number.trimmed().isEmpty())
            return fail("Xvfb named no display");
        if (!m_started)
            m_previous = qgetenv("DISPLAY");
        m_started = true;
        qputenv("DISPLAY", ":" + number.trimmed());
        m_windowManager.setProcessChannelMode(QProcess::MergedChannels);
        m_windowManager.start(QStringLiteral("openbox"), {});
        if (!m_windowManager.waitForStarted(10000))
            return fail("openbox did not start");
        // Ready once it names itself on the root window (it quits at once on a display it cannot
        // open).
        const bool named = ScreenWait::until([] { return rootProperty("_NET_SUPPORTING_WM_CHECK").contains("window id"); },
                                             [&](bool named) { return named || m_windowManager.state() == QProcess::NotRunning; }, 20000)
                               .value;
        if (!named)
            return fail("openbox did not name itself on " + name());
        return true;
    }

    void stop()
    {
        for (QProcess *p : {&m_windowManager, &m_server}) {
            if (p->state() != QProcess::NotRunning) {
                p->terminate();
                if (!p->waitForFinished(5000)) {
                    p->kill();
                    p->waitForFinished(5000);
                }
            }
        }
    }

    bool fail(const QByteArray &why)
    {
        m_failure = why + "\nXvfb: " + m_server.readAllStandardError() + "\nopenbox: " + m_windowManager.readAll();
        return false;
    }

    static QByteArray property(const QStringList &args)
    {
        QProcess p;
        p.start(QStringLiteral("xprop"), args);
        p.waitForFinished(5000);
        return p.readAllStandardOutput();
    }

    QProcess m_server;
    QProcess m_windowManager;
    QByteArray m_previous;
    QByteArray m_failure;
    bool m_started = false;
};

// A click at a point of the window.
inline bool clickAt(const QString &window, const QPoint &at)
{
    return xdotool({"mousemove", "--window", window, QString::number(at.x()), QString::number(at.y())}) && xdotool({"click", "1"});
}

// Focuses the window and sends keys to whatever has the keyboard focus there.
inline bool keys(const QString &window, const QStringList &keyNames)
{
    return xdotool({"windowfocus", "--sync", window}) && xdotool(QStringList{"key", "--delay", "30"} + keyNames);
}

// Focuses the window and presses the key that many times with Ctrl held down, as one holds it
// for a run of zoom steps.
inline bool withCtrlHeld(const QString &window, const QString &keyName, int times)
{
    if (!xdotool({"windowfocus", "--sync", window}) || !xdotool({"keydown", "ctrl"}))
        return false;
    const bool pressed = xdotool(QStringList{"key", "--delay", "100"} + QStringList(times, keyName));
    return xdotool({"keyup", "ctrl"}) && pressed;
}

// Focuses the window and types the text into whatever has the keyboard focus there.
inline bool typeInto(const QString &window, const QString &text)
{
    return xdotool({"windowfocus", "--sync", window}) && xdotool({"type", "--delay", "30", text});
}

// Notes in the program's settings under `home` that the canvas tutorial was seen: a signed-in
// start goes straight to the prompt bar.
inline void markCanvasTutorialSeen(const QTemporaryDir &home)
{
    QFile conf(home.filePath("config/TavoOrlune/TavoOrlune.conf"));
    QVERIFY(conf.open(QIODevice::Append) && conf.write("HasShownCanvasTutorial1=true\n") > 0);
}

// Finds the canvas window that a signed-in start opens (into `canvas`), lets its columns load,
// and sends a task from its prompt bar (Ctrl+N focuses it), typed again while a loaded machine
// let the keys go elsewhere, until the program has taken it (its first one: the test reads the
// program's output for that).
inline void sendFromCanvas(QString &canvas, const QString &text, const QByteArray &out)
{
    canvas = shownWindowNamed("Orlune Canvas", 30000);
    QVERIFY2(!canvas.isEmpty(), out.constData());
    QTest::qWait(1500); // the columns load and the canvas settles
    for (int tries = 0; tries < 3 && !out.contains("User query tracked"); ++tries) {
        QVERIFY(keys(canvas, {"ctrl+n"}));
        QTest::qWait(500);
        QVERIFY(xdotool({"type", "--delay", "30", text}));
        QVERIFY(keys(canvas, {"Return"}));
        for (int i = 0; i < 40 && !out.contains("User query tracked"); ++i)
            QTest::qWait(250);
    }
    QVERIFY2(out.contains("User query tracked"), out.constData());
}

// The program a test starts, and its output; killed when the test leaves, however it leaves.
struct ProgramUnderTest {
    QByteArray out; // before the program: its output may still arrive while the program is ended
    QProcess app;
    ~ProgramUnderTest()
    {
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished(5000);
        }
    }
};

// Starts the program with that environment, its output collected in `out` (while context
// lives), and signs in: the invitation code, then the Google login through the browser (a
// known, active user). Done once the canvas that a signed-in start opens is tracked.
inline void startAndSignIn(QObject *context, QProcess &app, QByteArray &out, const QProcessEnvironment &env)
{
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(&app, &QProcess::readyRead, context, [&app, &out] { out += app.readAll(); });
    app.start(TAVO_APP_BINARY, {});
    QVERIFY(app.waitForStarted(10000));
    const QString window = shownWindowNamed("Tavo Orlune", 20000);
    QVERIFY2(!window.isEmpty(), out.constData());
    QTRY_VERIFY_WITH_TIMEOUT(out.contains("Invitation window opened tracked"), 10000);
    QVERIFY(keys(window, {"Tab"}));
    QVERIFY(xdotool({"type", "--delay", "30", "ABCD-EFGH-IJ"}));
    QVERIFY(keys(window, {"Return"}));
    QTRY_VERIFY_WITH_TIMEOUT(out.contains("Login window opened tracked"), 10000);
    QVERIFY(keys(window, {"Return"}));
    QTRY_VERIFY2_WITH_TIMEOUT(out.contains("Canvas interaction tracked: open"), out.constData(), 30000);
}
// The program signed in (a known, active user) on an X display of its own with openbox, the
// canvas tutorial seen. The program ends first, then the stand-ins, then the display.
struct ProgramUnderWindowManager {
    WindowManagerDisplay display;
    SignInStandins standins;
    QTemporaryDir home;
    QProcessEnvironment env;
    ProgramUnderTest program;

    // Fails the running test when a step fails: the caller checks QTest::currentTestFailed().
    void start(QObject *context, const QString &sub, const QString &email, const QString &name)
    {
        QVERIFY2(display.start(), ("Xvfb with openbox did not start: " + display.failure()).constData());
        QVERIFY(standins.start(sub, email, name));
        QVERIFY(home.isValid());
        env = signedInEnvironment(home, standins);
        markCanvasTutorialSeen(home);
        startAndSignIn(context, program.app, program.out, env);
    }
};
}
