// The real program under X against the identity, account API and assistant stand-ins: it
// starts signed out, shows the sign-in window without asking the account API anything, hands
// a second launch over to itself, and quits cleanly on request leaving no process behind;
// signed in with its windows shown, the canvas takes a new user's clicks and keys (a column made
// from a right click, a task sent from its prompt bar and opened in a workspace, keyboard zoom),
// "App Store" from the menu opens the store window with the platform stand-in's catalog, an app
// installed and connected through the browser gets its MCP server entry, and one termination
// signal still ends it; no painter warning on the way. Under a window manager, the canvas keeps
// one full-screen X window through its first task, and the transcript panel opens above its prompt
// bar. Run as root without the choice to run the web engine unsandboxed, it shows a generated
// document as text and starts no web engine.
#include "AccountApiStandin.h"
#include "AssistantStandin.h"
#include "BrowserHook.h"
#include "DisplayPixels.h"
#include "IdentityStandin.h"
#include "PainterWarnings.h"
#include "PipedreamStandin.h"
#include "Platform/AppTermination.h"
#include "Processes.h"
#include "ProgramDrive.h"
#include "ScreenWait.h"
#include "TestMain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>
#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using Endpoint = AccountApiStandin::Endpoint;
using namespace ProgramDrive;

// Spots in the program's windows on the 1920 x 1080 test screen: the application menu's title
// in the canvas window's menu bar; in the store window (fitted to the screen), the action
// button of the first card of the home page and the authorization popup's "Authenticate".
constexpr QPoint kApplicationMenu(30, 10);
constexpr QPoint kInstallButton(145, 915);
constexpr QPoint kAuthenticateButton(1030, 633);
// In the canvas window, a spot of the category popup's black "Save" button when the popup opens
// for a right click at (150, 450), which it keeps clear of the window's edge.
constexpr QPoint kPopupSave(228, 530);

namespace {
// The program's visible window of at least that size whose name is not `notNamed`.
QString programWindow(qint64 pid, const QSize &atLeast, const QString &notNamed)
{
    QProcess p;
    p.start("xdotool", {"search", "--onlyvisible", "--pid", QString::number(pid)});
    p.waitForFinished(5000);
    for (const QString &id : QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
        QProcess n;
        n.start("xdotool", {"getwindowname", id});
        n.waitForFinished(5000);
        if (QString::fromUtf8(n.readAllStandardOutput()).trimmed() == notNamed)
            continue;
        QProcess g;
        g.start("xdotool", {"getwindowgeometry", id});
        g.waitForFinished(5000);
        static const QRegularExpression size(QStringLiteral("Geometry: (\\d+)x(\\d+)"));
        const auto m = size.match(QString::fromUtf8(g.readAllStandardOutput()));
        if (m.hasMatch() && m.captured(1).toInt() >= atLeast.width() && m.captured(2).toInt() >= atLeast.height())
            return id;
    }
    return {};
}

// The share of the points (in the window's coordinates) that the screen shows light: drawn
// content of the floating panel, not its transparent background.
double lightOnScreen(const QRect &window, const QList<QPoint> &points)
{
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0, window.x(), window.y(), window.width(), window.height()).toImage();
    int light = 0;
    for (const QPoint &p : points)
        light += shot.rect().contains(p) && qGray(shot.pixel(p)) > 150;
    return points.isEmpty() ? 0.0 : double(light) / points.size();
}

// Whether the screen comes to show more than 90 % of the points light within 10 s, in two
// readings in a row (what a window showed before it moved may linger for a moment).
bool lightSoon(const QRect &window, const QList<QPoint> &points)
{
    return ScreenWait::showsSteadily([&] { return lightOnScreen(window, points) > 0.9; }, 10000);
}

// Points along a line, every 4 pixels.
QList<QPoint> line(QPoint from, QPoint to)
{
    QList<QPoint> points;
    const int steps = std::max(std::abs(to.x() - from.x()), std::abs(to.y() - from.y())) / 4;
    for (int i = 0; i <= steps; ++i)
        points << from + (to - from) * i / std::max(steps, 1);
    return points;
}

// The web engine's processes among those below pid.
QList<qint64> webEngineProcesses(qint64 pid)
{
    QList<qint64> found;
    for (qint64 process : Processes::descendants(pid)) {
        QFile name(QString("/proc/%1/comm").arg(process));
        if (name.open(QIODevice::ReadOnly) && name.readAll().startsWith("QtWebEngine"))
            found << process;
    }
    return found;
}

// The darkest grey along a short vertical line of the window (in its coordinates).
int darkestOnScreen(const QString &window, int x, int top, int bottom)
{
    const QRect frame = windowGeometry(window);
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0, frame.x() + x, frame.y() + top, 1, bottom - top).toImage();
    int darkest = 255;
    for (int y = 0; y < shot.height(); ++y)
        darkest = std::min(darkest, qGray(shot.pixel(0, y)));
    return darkest;
}

// Whether the canvas shows the first-run tutorial: its close button's cross, drawn dark above
// the card in the middle of the window, where the canvas itself is plain and light (as it is
// beside the button: a window not drawn yet is dark all over).
bool showsTutorial(const QString &canvas)
{
    const int middle = windowGeometry(canvas).width() / 2;
    return darkestOnScreen(canvas, middle, 52, 82) < 100 && darkestOnScreen(canvas, middle - 80, 52, 82) > 150;
}

// Whether the canvas shows the category popup opened by a right click at (150, y), faded in
// all the way (its field has the keyboard focus by then: the popup gives it while it fades in).
bool showsCategoryPopup(const QString &canvas, int y)
{
    const QPoint save = kPopupSave + QPoint(0, y - 450);
    return darkestOnScreen(canvas, save.x(), save.y(), save.y() + 1) < 10;
}

// A right click on empty canvas at (150, y), by default left of the welcome screen and above the
// first column (at the start scale), until the category popup shows. A loaded machine can
// deliver the click while the tutorial's or the last popup's fade still holds the pointer; the
// canvas then never sees it.
bool openCategoryPopup(const QString &canvas, int y = 450)
{
    for (int tries = 0; tries < 4; ++tries) {
        if (!xdotool({"mousemove", "--window", canvas, "150", QString::number(y)}) || !xdotool({"click", "3"}))
            return false;
        if (ScreenWait::showsSteadily([&] { return showsCategoryPopup(canvas, y); }, 10000))
            return true;
    }
    return false;
}

// What the screen shows of the title line of a column drawn at that scale with its top at
// window row `top`: where its first dark pixel lies, from the window's left edge (-1: none in
// the window's left half), and how many of the 200 × scale pixel columns from there hold one.
struct TitleLine {
    int start = -1;
    int inked = 0;
};
TitleLine titleLineOnScreen(const QString &canvas, int top, qreal scale)
{
    const QRect frame = windowGeometry(canvas);
    // The header's row: its title line lies 36 to 100 units below the column's top.
    const int from = top + int(36 * scale);
    const int to = top + int(100 * scale);
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0, frame.x(), frame.y() + from, frame.width() / 2, to - from).toImage();
    QList<bool> dark(shot.width(), false);
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            dark[x] = dark[x] || qGray(shot.pixel(x, y)) < 80;
    TitleLine line;
    line.start = int(dark.indexOf(true));
    for (int x = std::max(line.start, 0); line.start >= 0 && x < std::min(int(dark.size()), line.start + int(200 * scale)); ++x)
        line.inked += dark[x];
    return line;
}

// Whether the program's settings file holds that line.
bool settingsHold(const QString &file, const QByteArray &line)
{
    QFile settings(file);
    return settings.open(QIODevice::ReadOnly) && settings.readAll().contains(line);
}

}

class TestAppExecutable : public QObject {
    Q_OBJECT

    // The canvas as a new user drives it: the first-run tutorial dismissed with Escape, a right
    // click on empty canvas, a column named in the popup, a second popup cancelled, a task sent
    // from the prompt bar that opens in its column's workspace, keyboard zoom steps with that
    // workspace open. Nothing on the way may draw with a painter that failed to begin.
    void driveTheCanvas(const QByteArray &out, AssistantStandin &assistant, const QString &canvas, const QString &settings)
    {
        // A new user's first canvas: the tutorial comes up a second after the canvas and fades
        // in over the prompt bar; Escape dismisses it, which the settings note at once.
        // Seen for a quarter of a second: the canvas window moving into place or drawn late can
        // show a dark spot there for a moment.
        QVERIFY2(ScreenWait::showsSteadily([&] { return showsTutorial(canvas); }, 120000, 5), out.constData());
        QVERIFY(keys(canvas, {"Escape"}));
        QVERIFY2(ScreenWait::showsSteadily([&] { return settingsHold(settings, "HasShownCanvasTutorial1=true") && !showsTutorial(canvas); }, 30000),
                 out.constData());
        QVERIFY2(openCategoryPopup(canvas), out.constData());
        // Typed into the canvas, whichever window had the keyboard.
        QVERIFY(typeInto(canvas, "Work"));
        QVERIFY(keys(canvas, {"Return"}));
        QTRY_VERIFY2_WITH_TIMEOUT(out.contains("Category created: 'Work'"), out.constData(), 15000);
        // The canvas takes a second right click once the popup has gone: a second popup, left
        // with Escape, creates nothing.
        // The popup is drawn gone a moment before the canvas lets it go: a right click the
        // canvas did not take yet is made again.
        QVERIFY(ScreenWait::showsSteadily([&] { return darkestOnScreen(canvas, kPopupSave.x(), kPopupSave.y(), kPopupSave.y() + 1) > 150; }, 15000));
        QVERIFY2(openCategoryPopup(canvas), out.constData());
        QVERIFY(keys(canvas, {"Escape"}));
        QVERIFY(ScreenWait::showsSteadily(
            [&] {
                return darkestOnScreen(canvas, kPopupSave.x(), kPopupSave.y(), kPopupSave.y() + 1) > 150
                    || out.contains("Canvas interaction tracked: close");
            },
            15000));
        QVERIFY2(!out.contains("Canvas interaction tracked: close"), "Escape in the popup minimised the canvas");
        QVERIFY2(!visibleWindowsNamed("Orlune Canvas").isEmpty(), "Escape in the popup minimised the canvas");

        // A task from the prompt bar (Ctrl+N focuses it) opens in the "All Tasks" column.
        assistant.queueReply({AssistantStandin::text("[{\"a\":\"ST_OF_TNK_STR weighing the venues ED_OF_TNK_STR ST_OF_MSG_STR Three venues found ED_OF_MSG_STR\"}"),
                              AssistantStandin::text(",{\"done\":1}]"), AssistantStandin::text("END_OF_MESSAGE")});
        QVERIFY(keys(canvas, {"ctrl+n"}));
        QTest::qWait(500);
        QVERIFY(xdotool({"type", "--delay", "30", "Find a venue"}));
        QVERIFY(keys(canvas, {"Return"}));
        QTRY_VERIFY2_WITH_TIMEOUT(!assistant.json(0, "user").isEmpty(), out.constData(), 30000);
        // The answer streams in; the column opens the task and its workspace, whose page the
        // web engine shows.
        QTRY_VERIFY2_WITH_TIMEOUT(out.contains("Stream end tracked") && out.contains("WebViewManager: Created new WebView"), out.constData(),
                                  30000);
        // Keyboard zoom with the workspace open, out and back in, in the canvas's one window.
        QCOMPARE(visibleWindowsNamed("Orlune Canvas"), QStringList{canvas});
        // The canvas's staying is checked once the floating panel has come: the program takes
        // the keys in turn, so it has zoomed by then. Out with Ctrl pressed afresh for each
        // step (no double tap of Ctrl: the minus goes down between), back in with it held.
        QVERIFY(keys(canvas, {"ctrl+minus", "ctrl+minus", "ctrl+minus"}));
        QVERIFY(withCtrlHeld(canvas, "equal", 3));

        for (const QByteArray &line : out.split('\n'))
            QVERIFY2(!PainterWarnings::isPainterWarning(QString::fromUtf8(line)), line.constData());
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Whatever the program leaves behind is re-parented to this test, where it is counted.
        QCOMPARE(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    }

    void startsShowsSignInAndQuitsCleanly()
    {
        TAVO_REQUIRE(Prerequisite::hasProgram(QStringLiteral("xdotool")), QStringLiteral("xdotool"));
        IdentityStandin identity;
        AccountApiStandin accountApi;
        AssistantStandin assistant;
        QVERIFY(identity.start() && accountApi.start() && assistant.start());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "xcb");
        // Services the program may reach stay on this machine.
        env.insert("TAVO_ANALYTICS_HOST", "http://127.0.0.1:9");
        env.insert("TAVO_ASSISTANT_SOCKET_URL", assistant.url().toString());
        env.insert("TAVO_UPDATE_FEED_URL", "http://127.0.0.1:9/feed.json");
        env.insert("TAVO_IDENTITY_DOMAIN", identity.domain());
        env.insert("TAVO_IDENTITY_CLIENT_ID", "client-1");
        env.insert("TAVO_ACCOUNT_API_URL", accountApi.baseUrl());
        QProcess app;
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start(TAVO_APP_BINARY, {});
        QVERIFY(app.waitForStarted(10000));
        QVERIFY(!shownWindowNamed("Tavo Orlune", 20000).isEmpty());
        QByteArray out = app.readAllStandardOutput();
        QVERIFY2(out.contains("app_launched") || out.contains("App launch tracked"), out.constData());
        // Nobody is signed in (the desktop keychain holds nothing here): the profile it preloads
        // for a signed-in user fails for want of a token, and there is no account check.
        QTRY_VERIFY2_WITH_TIMEOUT((out += app.readAllStandardOutput()).contains("Profile preload failed: No access token available"),
                                  out.constData(), 15000);
        for (auto endpoint : {AccountApiStandin::Endpoint::CreateAuthUser, AccountApiStandin::Endpoint::GetProfile})
            QCOMPARE(accountApi.count(endpoint), 0);

        // A second launch hands over to the running one and ends at once.
        QProcess second;
        second.setProcessEnvironment(env);
        second.start(TAVO_APP_BINARY, {});
        QVERIFY(second.waitForFinished(30000)); // a sanitized start on a busy machine takes seconds
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(app.state(), QProcess::Running);

        const QList<qint64> children = Processes::children(app.processId());
        ::kill(pid_t(app.processId()), SIGTERM);
        QVERIFY(app.waitForFinished(15000));
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
        QVERIFY(app.readAllStandardOutput().contains("App termination tracked"));
        for (qint64 child : children)
            QVERIFY2(!QFile::exists(QString("/proc/%1").arg(child)), "a child process outlived the application");
    }

    // A column made left of "All Tasks" while a task is open in its workspace, as a user makes
    // it: six zoom steps out from the workspace's scale leave room left of the column, then a
    // right click there, a name and Return. Room for the new column is found left of "All
    // Tasks", outside the view, and the canvas brings it in: its title is on screen, whole, as
    // far from the window's edge as the canvas keeps a column it brings into view (40 points).
    void columnMadeLeftOfAllTasksComesIntoView()
    {
        const QString programs = Prerequisite::missingPrograms({QStringLiteral("xdotool"), QStringLiteral("curl")});
        TAVO_REQUIRE(programs.isEmpty(), programs);
        SignInStandins standins;
        QVERIFY(standins.start(QStringLiteral("user-4"), QStringLiteral("lin@example.com"), QStringLiteral("Lin")));
        standins.assistant.queueReply({AssistantStandin::text("[{\"a\":\"ST_OF_MSG_STR Three venues found ED_OF_MSG_STR\"}"),
                                       AssistantStandin::text(",{\"done\":1}]"), AssistantStandin::text("END_OF_MESSAGE")});
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QProcessEnvironment env = signedInEnvironment(home, standins);
        markCanvasTutorialSeen(home);
        ProgramUnderTest program;
        QProcess &app = program.app;
        QByteArray &out = program.out;
        startAndSignIn(this, app, out, env);
        if (QTest::currentTestFailed())
            return;

        // The task opens in the "All Tasks" column with its workspace, which the canvas zooms to,
        // in the canvas's one window.
        QString canvas;
        sendFromCanvas(canvas, "Find a venue", out);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY2_WITH_TIMEOUT(out.contains("Stream end tracked")
                                      && (out.contains("WebViewManager: Created new WebView") || out.contains("WebView: Web content is off")),
                                  out.constData(), 30000);
        QCOMPARE(visibleWindowsNamed("Orlune Canvas"), QStringList{canvas});
        const QString shown = canvas;
        QTest::qWait(2000); // the scroll and the zoom to the open task come a moment after it opens

        // Six steps out from the workspace's scale (0.8); the right click in the window's middle
        // row, left of "All Tasks" and beside it (a column there would reach into it).
        QVERIFY(withCtrlHeld(shown, "minus", 6));
        const qreal scale = 0.8 * std::pow(10.0 / 11.0, 6);
        const int row = windowGeometry(shown).height() / 2;
        QVERIFY2(openCategoryPopup(shown, row), out.constData());
        QVERIFY(typeInto(shown, "Research"));
        QVERIFY(keys(shown, {"Return"}));
        static const QRegularExpression created(QStringLiteral("Category created: 'Research' at position \\((-?[0-9.]+), "));
        QRegularExpressionMatch made;
        QTRY_VERIFY2_WITH_TIMEOUT((made = created.match(QString::fromUtf8(out))).hasMatch(), out.constData(), 15000);
        // Left of "All Tasks", which the first start makes at x 60.
        QVERIFY2(made.captured(1).toDouble() < 60 - 1680, qPrintable(made.captured(0)));

        // The title's first letter about 130 units into the column, whose left edge is 40 points in.
        const ScreenWait::Reading<TitleLine> title = ScreenWait::until([&] { return titleLineOnScreen(shown, row, scale); },
                                                                      [&](const TitleLine &line) {
                                                                          return line.start >= 40 + 100 * scale && line.start <= 40 + 150 * scale
                                                                              && line.inked > 60 * scale;
                                                                      },
                                                                      15000);
        const QRect frame = windowGeometry(shown);
        QGuiApplication::primaryScreen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
            .save(QDir::current().filePath(QStringLiteral("column_left_of_all_tasks.png")));
        QVERIFY2(title.passed, qPrintable(QStringLiteral("the title line starts at %1, %2 columns inked").arg(title.value.start).arg(title.value.inked)));

        ::kill(pid_t(app.processId()), SIGTERM);
        QVERIFY2(app.waitForFinished(AppTermination::processBoundMs + 15000), "one SIGTERM did not end the program");
        out += app.readAll();
        QCOMPARE(app.exitCode(), 0);
        for (const QByteArray &line : out.split('\n'))
            QVERIFY2(!PainterWarnings::isPainterWarning(QString::fromUtf8(line)), line.constData());
    }

    // Signed in, with the flower, the canvas, the floating panel and the store shown: the
    // windows do not get a say, one SIGTERM runs the termination steps and ends the process.
    void signedInQuitsOnOneSignal()
    {
        const QString programs = Prerequisite::missingPrograms({QStringLiteral("xdotool"), QStringLiteral("curl")});
        TAVO_REQUIRE(programs.isEmpty(), programs);
        SignInStandins standins;
        QVERIFY(standins.start(QStringLiteral("user-1"), QStringLiteral("ada@example.com"), QStringLiteral("Ada")));
        AssistantStandin &assistant = standins.assistant;

        QTemporaryDir home;
        QVERIFY(home.isValid());
        QProcessEnvironment env = signedInEnvironment(home, standins);
        // The integration platform's connect page is left to this test, which completes it.
        const QString connectLinks = home.filePath("connect-links");
        // The browser notes the environment it got, which must hold none of the program's secrets.
        const QString browserEnvironment = home.filePath("browser-environment");
        // The store's catalog and connections: one app.
        PipedreamStandin platform;
        QVERIFY(platform.start());
        platform.setCatalogSize(1);
        platform.setCatalogEntry(0, QJsonObject{{"id", "app_evry"}, {"name_slug", "everything"}, {"name", "Everything"},
                                                {"auth_type", "oauth"}, {"description", "Every MCP feature."},
                                                {"img_src", "https://assets.invalid/everything.png"}, {"custom_fields_json", "[]"},
                                                {"categories", QJsonArray{"Developer Tools"}}, {"featured_weight", 0}});
        env.insert("TAVO_PIPEDREAM_API_URL", platform.baseUrl());
        env.insert("TAVO_PIPEDREAM_CONNECT_URL", platform.baseUrl());
        env.insert("TAVO_PIPEDREAM_CLIENT_ID", platform.clientId());
        env.insert("TAVO_PIPEDREAM_CLIENT_SECRET", platform.clientSecret());
        env.insert("TAVO_PIPEDREAM_PROJECT_ID", platform.projectId());
        env.insert("TAVO_PIPEDREAM_ENVIRONMENT", platform.environment());
        env.insert("TAVO_PIPEDREAM_CATALOG_KEY", platform.catalogKey());
        env.insert("TAVO_MCP_SERVER_BASE_URL", "http://127.0.0.1:9/mcp");
        env.insert("GROQ_API_KEY", "speech-key-1");
        const QList<QByteArray> secrets{"GROQ_API_KEY=", "TAVO_PIPEDREAM_CLIENT_ID=", "TAVO_PIPEDREAM_CLIENT_SECRET=",
                                        "TAVO_PIPEDREAM_CATALOG_KEY=", "TAVO_IDENTITY_CLIENT_ID="};
        ProgramUnderTest program;
        QProcess &app = program.app;
        QByteArray &out = program.out;
        startAndSignIn(this, app, out, env);
        if (QTest::currentTestFailed())
            return;
        const QString canvas = shownWindowNamed("Orlune Canvas", 10000);
        QVERIFY2(!canvas.isEmpty(), out.constData());
        driveTheCanvas(out, assistant, canvas, home.filePath("config/TavoOrlune/TavoOrlune.conf"));
        if (QTest::currentTestFailed())
            return;

        // The floating panel by a double tap of Alt.
        QVERIFY(xdotool({"key", "--delay", "200", "alt", "alt"}));
        QTRY_VERIFY2_WITH_TIMEOUT(out.contains("Panel interaction tracked: open"), out.constData(), 15000);
        QVERIFY(!shownWindowNamed("Tasks", 15000).isEmpty());
        QVERIFY2(!out.contains("Canvas interaction tracked: close") && visibleWindowsNamed("Orlune Canvas") == QStringList{canvas},
                 "the canvas went away while zooming");
        QVERIFY2(!out.contains("notification: TranscriptKeyDoubleTap"), "zooming out was taken for a double tap of Ctrl");

        // "App Store" from the application menu (this desktop shows no tray): the store window,
        // fitted to the screen, with the stand-in's catalog.
        QVERIFY(clickAt(canvas, kApplicationMenu));
        QVERIFY(xdotool({"key", "--delay", "100", "Down", "Down", "Down", "Down", "Down", "Return"}));
        QTRY_VERIFY2_WITH_TIMEOUT(out.contains("App store interaction tracked: open"), out.constData(), 10000);
        const QString store = ScreenWait::until([&] { return programWindow(app.processId(), QSize(1880, 1040), "Orlune Canvas"); },
                                                [](const QString &window) { return !window.isEmpty(); }, 10000)
                                  .value;
        QVERIFY2(!store.isEmpty(), "no store window");
        auto catalogReads = [&] {
            int n = 0;
            for (const auto &request : platform.server().requests())
                n += platform.routeOf(request) == PipedreamStandin::Route::Catalog;
            return n;
        };
        QTRY_VERIFY_WITH_TIMEOUT(catalogReads() > 0, 10000);

        // Install the app from its card, "Authenticate" in the popup, the connect page in the
        // browser, back to the program: the app's server is in the MCP configuration.
        BrowserHook connectPage;
        connectPage.onPage = [&](const QUrl &url, const QByteArray &body) {
            if (url.path() == QLatin1String("/_static/connect.html"))
                connectPage.submitForm(platform.completionUrl(), PipedreamStandin::completionForm(body));
        };
        // The cards come in after the catalog: the button is clicked again until the program
        // has taken a click (a loaded machine may draw the card later than the first one).
        for (int tries = 0; tries < 3 && !out.contains("App installation tracked: Everything"); ++tries) {
            QVERIFY(clickAt(store, kInstallButton));
            if (QTest::qWaitFor([&] { return out.contains("App installation tracked: Everything"); }, 10000))
                break;
        }
        QVERIFY2(out.contains("App installation tracked: Everything"), out.constData());
        // The popup comes and fades in: "Authenticate" the same way.
        QTRY_VERIFY2_WITH_TIMEOUT(out.contains("Auth popup appeared. appPendingAuth is: Everything"), out.constData(), 15000);
        const QByteArray started("App authentication tracked: Everything - action: started");
        for (int tries = 0; tries < 3 && !out.contains(started); ++tries) {
            QVERIFY(clickAt(store, kAuthenticateButton));
            if (QTest::qWaitFor([&] { return out.contains(started); }, 10000))
                break;
        }
        QVERIFY2(out.contains(started), out.constData());
        QFile links(connectLinks);
        QTRY_VERIFY_WITH_TIMEOUT(links.exists(), 30000);
        QVERIFY(links.open(QIODevice::ReadOnly));
        connectPage.visit(QUrl(QString::fromUtf8(links.readLine()).trimmed()));
        QTRY_VERIFY_WITH_TIMEOUT(platform.accounts().size() == 1, 10000);
        QCOMPARE(platform.accounts().first().appSlug, QStringLiteral("everything"));
        // The program checks the connection when it becomes active again.
        QWidget elsewhere;
        elsewhere.setWindowTitle("elsewhere");
        elsewhere.show();
        QVERIFY(QTest::qWaitForWindowExposed(&elsewhere));
        const QString mcpConfig = home.filePath("data/TavoOrlune/config.json");
        auto configured = [&] {
            QFile f(mcpConfig);
            return f.open(QIODevice::ReadOnly) && f.readAll().contains("\"Everything\"");
        };
        // The program counts itself inactive only a moment (0.4 s) after its window lost the
        // focus, which a loaded machine stretches: the focus goes away for longer each time
        // until the program has checked.
        for (int away = 1000; away <= 8000 && !configured(); away *= 2) {
            QVERIFY(xdotool({"windowfocus", "--sync", QString::number(elsewhere.winId())}));
            QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
            QTest::qWait(away);
            QVERIFY(xdotool({"windowfocus", "--sync", store}));
            if (QTest::qWaitFor(configured, 10000))
                break;
        }
        QVERIFY(configured());

        // Nothing the program started (the browser, web engine processes, MCP servers)
        // inherited a secret, although the program used them all, or any other of its own
        // settings (an address may carry a key).
        auto ownSetting = [](const QByteArray &entry) { return entry.startsWith("TAVO_") || entry.startsWith("GROQ_"); };
        QFile browserEnv(browserEnvironment);
        QVERIFY(browserEnv.open(QIODevice::ReadOnly));
        const QByteArray seenByBrowser = browserEnv.readAll();
        QVERIFY(seenByBrowser.contains("\nHOME=") || seenByBrowser.startsWith("HOME="));
        for (const QByteArray &secret : secrets)
            QVERIFY2(!seenByBrowser.contains("\n" + secret) && !seenByBrowser.startsWith(secret), secret.constData());
        for (const QByteArray &entry : seenByBrowser.split('\n'))
            QVERIFY2(!ownSetting(entry), entry.constData());
        int descendants = 0;
        for (qint64 child : Processes::descendants(app.processId())) {
            QFile environ(QString("/proc/%1/environ").arg(child));
            if (!environ.open(QIODevice::ReadOnly))
                continue;
            ++descendants;
            for (const QByteArray &entry : environ.readAll().split('\0')) {
                for (const QByteArray &secret : secrets)
                    QVERIFY2(!entry.startsWith(secret), qPrintable(QString("%1 in process %2").arg(QString::fromLatin1(secret)).arg(child)));
                QVERIFY2(!ownSetting(entry), qPrintable(QString("%1 in process %2").arg(QString::fromUtf8(entry)).arg(child)));
            }
        }
        QVERIFY(descendants > 0); // the web engine's processes at least
        // Nor does any process of the user read them in the program's own environment block.
        QFile ownEnvironment(QString("/proc/%1/environ").arg(app.processId()));
        QVERIFY(ownEnvironment.open(QIODevice::ReadOnly));
        const QByteArray ownBlock = ownEnvironment.readAll();
        QVERIFY(ownBlock.contains("HOME="));
        for (const QByteArray &entry : ownBlock.split('\0'))
            QVERIFY2(!ownSetting(entry) || entry.endsWith('='), entry.constData());
        for (const QString &value : {platform.clientSecret(), platform.catalogKey(), QStringLiteral("speech-key-1"),
                                     QStringLiteral("http://127.0.0.1:9/mcp")})
            QVERIFY2(!ownBlock.contains(value.toUtf8()), qPrintable(value));

        // The program ends itself on one signal: in order, or at its own deadline when the machine
        // is too busy for that (the deadline's bound is the termination signal test's to check).
        ::kill(pid_t(app.processId()), SIGTERM);
        QVERIFY2(app.waitForFinished(AppTermination::processBoundMs + 15000), "one SIGTERM did not end the program");
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        out += app.readAll();
        // The deadline's end says so, in its status and in the log.
        QVERIFY2(app.exitCode() == 0 || (app.exitCode() == AppTermination::deadlineExitCode && out.contains("The quit did not finish in time")),
                 qPrintable(QString::number(app.exitCode())));
        QVERIFY(out.contains("App termination tracked"));
        // Nothing on the way drew with a painter that failed to begin.
        for (const QByteArray &line : out.split('\n'))
            QVERIFY2(!PainterWarnings::isPainterWarning(QString::fromUtf8(line)), line.constData());
        // Every picture on the way was there (a missing one draws nothing).
        const qsizetype missing = out.indexOf("Missing image");
        QVERIFY2(missing < 0, out.mid(missing, 80).constData());

        // Nothing it started lives on: its children were re-parented here when it ended.
        QList<qint64> orphans;
        QTRY_VERIFY_WITH_TIMEOUT([&] {
            orphans.clear();
            for (qint64 child : Processes::children(QCoreApplication::applicationPid()))
                if (Processes::alive(child))
                    orphans << child;
            return orphans.isEmpty();
        }(), 2000);
        for (qint64 child : Processes::children(QCoreApplication::applicationPid()))
            ::waitpid(pid_t(child), nullptr, WNOHANG);
    }

    // Tasks added from the floating panel, the way a new user adds them: signed in, the canvas
    // dismissed (Escape), the panel by a double tap of Alt shows its empty state; "Add Task",
    // a request typed into the transcript panel and Return: the panel shows the task's card with
    // its chat above, drawn whole in a window of the panel's height, also after it was closed
    // and opened again; a second task from "+" joins the stack under its own chat; the chevron
    // leads to the list, where both cards, and their buttons, are drawn whole after a close and
    // reopen.
    void panelShowsTheTasksAddedFromIt()
    {
        const QString programs = Prerequisite::missingPrograms({QStringLiteral("xdotool"), QStringLiteral("curl")});
        TAVO_REQUIRE(programs.isEmpty(), programs);
        SignInStandins standins;
        QVERIFY(standins.start(QStringLiteral("user-2"), QStringLiteral("grace@example.com"), QStringLiteral("Grace")));
        AssistantStandin &assistant = standins.assistant;
        // The second answer holds half-way until the test lets it end.
        assistant.queueReply({AssistantStandin::text("[{\"a\":\"ST_OF_MSG_STR Three venues are free ED_OF_MSG_STR\"}"),
                              AssistantStandin::text(",{\"done\":1}]"), AssistantStandin::text("END_OF_MESSAGE")});
        assistant.queueReply({AssistantStandin::text("[{\"a\":\"ST_OF_MSG_STR Two trains"), AssistantStandin::pause(),
                              AssistantStandin::text(" leave before nine ED_OF_MSG_STR\"},{\"done\":1}]"),
                              AssistantStandin::text("END_OF_MESSAGE")});
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QProcessEnvironment env = signedInEnvironment(home, standins);
        ProgramUnderTest program;
        QProcess &app = program.app;
        QByteArray &out = program.out;
        startAndSignIn(this, app, out, env);
        if (QTest::currentTestFailed())
            return;
        const QString canvas = shownWindowNamed("Orlune Canvas", 30000);
        QVERIFY2(!canvas.isEmpty(), out.constData());
        // The first-run tutorial comes up over the canvas; Escape dismisses it, and the next
        // Escape sends the canvas away (minimised; with no window manager its window stays).
        QTest::qWait(2500);
        const QByteArray minimised("\"action_type\":\"minimize\"");
        for (int tries = 0; tries < 6 && !out.contains(minimised); ++tries) {
            QVERIFY(keys(canvas, {"Escape"}));
            for (int i = 0; i < 12 && !out.contains(minimised); ++i)
                QTest::qWait(250);
        }
        QVERIFY2(out.contains(minimised), "Escape did not send the canvas away");

        // Two taps of Alt until the panel shows (or has gone): on a loaded machine xdotool may
        // space the taps too far apart to make a double tap, and the taps are sent again then.
        QString panel;
        auto doubleTapUntil = [&](bool shown) {
            panel = tapUntilWindow({"alt", "alt"}, "Tasks", shown);
            QVERIFY(panel.isEmpty() != shown);
        };
        // The panel's window at rest at that size: it has kept it for 1.5 s (a window being
        // resized shows nothing for a moment, and a loaded machine stretches the moves).
        QRect frame;
        auto restsAt = [&](const QSize &size) {
            QElapsedTimer waited;
            waited.start();
            for (int stable = 0; stable < 6 && waited.elapsed() < 30000;) {
                QTest::qWait(250);
                stable = (frame = windowGeometry(panel)).size() == size ? stable + 1 : 0;
            }
            QCOMPARE(frame.size(), size);
        };

        // The panel by a double tap of Alt: the empty state's card.
        doubleTapUntil(true);
        if (QTest::currentTestFailed())
            return;
        restsAt(QSize(420, 8 + 400 + 8 + 32));
        if (QTest::currentTestFailed())
            return;
        QVERIFY(lightSoon(frame, line({40, 150}, {380, 150}) + line({396, 150}, {396, 330})));

        // The panel at rest with the newest task's chat over the stack of n cards: header buttons
        // at the top, the chat, and the top card whole (its lower edge and its right edge).
        auto showsChatOverStack = [&](int cards) {
            const int list = 80 + 20 * cards;
            const int height = 8 + list + 8 + 32 + 8 + 12 + 600;
            restsAt(QSize(420, height));
            if (QTest::currentTestFailed())
                return;
            const int cardBottom = height - 8 - 12 - (cards == 1 ? 0 : 20); // the first card, offset in a stack of two
            QList<QPoint> header;
            for (int x : {156, 188, 232, 264})
                header << QPoint(x - 7, 9) << QPoint(x + 7, 9) << QPoint(x - 7, 23) << QPoint(x + 7, 23);
            QVERIFY(lightSoon(frame, header));
            QVERIFY(lightSoon(frame, line({40, 60}, {40, 640}) + line({380, 60}, {380, 640})));
            QVERIFY(lightSoon(frame, line({60, cardBottom - 8}, {360, cardBottom - 8}) + line({388, cardBottom - 70}, {388, cardBottom - 20})));
        };

        // "Add Task" opens the transcript panel; a request and Return make the task.
        QVERIFY(clickAt(panel, QPoint(137, 306)));
        QString transcript = shownWindowNamed("Transcript", 10000);
        QVERIFY(!transcript.isEmpty());
        QVERIFY(typeInto(transcript, "Find a venue"));
        QVERIFY(keys(transcript, {"Return"}));
        QTRY_VERIFY2_WITH_TIMEOUT(out.contains("Panel interaction tracked: open - properties: {\"source\":\"auto\"}"), out.constData(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(out.count("Stream end tracked") == 1, 15000);
        showsChatOverStack(1);
        if (QTest::currentTestFailed())
            return;
        // Closed and opened again by two double taps: the same, whole.
        doubleTapUntil(false);
        if (QTest::currentTestFailed())
            return;
        doubleTapUntil(true);
        if (QTest::currentTestFailed())
            return;
        showsChatOverStack(1);
        if (QTest::currentTestFailed())
            return;

        // A second task from "+": its chat over a stack of two, while its answer still comes.
        QVERIFY(clickAt(panel, QPoint(156, 16)));
        transcript = shownWindowNamed("Transcript", 10000);
        QVERIFY(!transcript.isEmpty());
        QVERIFY(typeInto(transcript, "Book the train"));
        QVERIFY(keys(transcript, {"Return"}));
        QTRY_VERIFY_WITH_TIMEOUT(out.count("Panel interaction tracked: open - properties: {\"source\":\"auto\"}") == 2, 15000);
        showsChatOverStack(2);
        if (QTest::currentTestFailed())
            return;

        // The chevron closes the chat, then expands the stack into the list; the answer ends
        // there, and the panel is closed and opened again: both cards whole, each with its
        // "View Summary".
        QVERIFY(clickAt(panel, QPoint(264, 16)));
        restsAt(QSize(420, 8 + 120 + 8 + 32));
        if (QTest::currentTestFailed())
            return;
        QVERIFY(clickAt(panel, QPoint(264, 16)));
        const int listHeight = 8 + 296 + 8 + 32;
        restsAt(QSize(420, listHeight));
        if (QTest::currentTestFailed())
            return;
        assistant.resume();
        QTRY_VERIFY_WITH_TIMEOUT(out.count("Stream end tracked") == 2, 15000);
        QTest::qWait(1500); // the card's status buttons come in
        doubleTapUntil(false);
        if (QTest::currentTestFailed())
            return;
        doubleTapUntil(true);
        if (QTest::currentTestFailed())
            return;
        restsAt(QSize(420, listHeight));
        if (QTest::currentTestFailed())
            return;
        for (int top : {43, 143}) { // the two rows of the list
            QVERIFY(lightSoon(frame, line({60, top + 80}, {360, top + 80}) + line({384, top + 20}, {384, top + 70})));
            const QImage pill = QGuiApplication::primaryScreen()->grabWindow(0, frame.x() + 135, frame.y() + top + 40, 122, 34).toImage();
            int dark = 0;
            for (int y = 0; y < pill.height(); ++y)
                for (int x = 0; x < pill.width(); ++x)
                    dark += qGray(pill.pixel(x, y)) < 110;
            QVERIFY2(dark > 30, qPrintable(QStringLiteral("no \"View Summary\" on the card at %1").arg(top)));
        }
        int asked = 0;
        for (int c = 0; c < assistant.connectionCount(); ++c)
            asked += int(assistant.json(c, "user").size());
        QCOMPARE(asked, 2);

        ::kill(pid_t(app.processId()), SIGTERM);
        QVERIFY(app.waitForFinished(15000));
        out += app.readAll();
        for (const QByteArray &line : out.split('\n'))
            QVERIFY2(!PainterWarnings::isPainterWarning(QString::fromUtf8(line)), line.constData());
    }

    // The canvas under a window manager (openbox, on a display of this test's own, with no
    // compositing manager), as the user sees it: a double tap of Ctrl opens the transcript panel
    // above the canvas's prompt bar, which stays in sight under it; and the run's first task,
    // whose answer brings the run's first web page onto the canvas, leaves the canvas one X
    // window, full screen for the window manager, before, while and after the page comes. (Qt
    // used to make the canvas's window anew for the page: the screen went blank for a moment, and
    // the new window was no longer full screen.)
    void canvasUnderAWindowManager()
    {
        const QString programs = Prerequisite::missingPrograms({"Xvfb", "openbox", "xprop", "xdotool", "curl"});
        TAVO_REQUIRE(programs.isEmpty(), programs);
        ProgramUnderWindowManager run;
        run.start(this, QStringLiteral("user-5"), QStringLiteral("kay@example.com"), QStringLiteral("Kay"));
        if (QTest::currentTestFailed())
            return;
        QProcess &app = run.program.app;
        QByteArray &out = run.program.out;
        AssistantStandin &assistant = run.standins.assistant;
        // Every X window of the canvas (shown or not), and whether the window manager has a
        // window full screen.
        auto canvasWindows = [] { return windowsNamed("Orlune Canvas", false); };
        auto fullScreen = [](const QString &window) {
            return WindowManagerDisplay::windowProperties(window, {"_NET_WM_STATE"}).contains("_NET_WM_STATE_FULLSCREEN");
        };
        QString canvas;
        QVERIFY2(ScreenWait::shows([&] { return !(canvas = windowsNamed("Orlune Canvas", true).value(0)).isEmpty() && fullScreen(canvas); },
                                   60000),
                 out.right(1500).constData());
        QCOMPARE(windowGeometry(canvas), QRect(0, 0, 1920, 1080));
        QCOMPARE(canvasWindows(), QStringList{canvas});

        // The transcript panel by a double tap of Ctrl (sent again while a loaded machine spaces
        // the taps too far apart), at rest where it opened.
        QString transcript;
        auto doubleTapCtrlUntil = [&](bool shown) {
            transcript = tapUntilWindow({"ctrl", "ctrl"}, "Transcript", shown);
            QVERIFY2(transcript.isEmpty() != shown, out.right(1500).constData());
        };
        doubleTapCtrlUntil(true);
        if (QTest::currentTestFailed())
            return;
        QRect panel;
        for (int stable = 0; stable < 4;) {
            QTest::qWait(250);
            const QRect now = windowGeometry(transcript);
            stable = now == panel ? stable + 1 : 0;
            panel = now;
        }
        // The empty prompt bar stands bottom-centred on the canvas, 420 wide; whatever its exact
        // height, the rows 1000 to 1060 of this screen lie inside it. The panel ends 30 above it
        // (it once stood 30 above the screen's bottom, over the bar), and the bar's lower part,
        // which the panel's window (drawn dark where it is clear, with no compositing manager)
        // covered then, still shows light: one reading, the panel at rest.
        QCOMPARE(panel.size(), QSize(408, 500));
        QVERIFY2(panel.bottom() + 30 < 1000, qPrintable(QStringLiteral("the transcript panel ends at %1").arg(panel.bottom())));
        QList<QPoint> barRow;
        for (int x = 800; x <= 1120; x += 16)
            barRow << QPoint(x, 1042);
        const QList<int> greys = DisplayPixels::greys(run.display.name(), barRow);
        QCOMPARE(greys.size(), barRow.size());
        for (int grey : greys)
            QVERIFY2(grey > 150, "the transcript panel covers the prompt bar");
        doubleTapCtrlUntil(false);
        if (QTest::currentTestFailed())
            return;

        // The first task from the prompt bar (Ctrl+N focuses it), typed again while a loaded
        // machine let the keys go elsewhere; its answer opens its workspace, with the run's first
        // web view. The canvas's windows are read every 100 ms until that view has been there
        // for 3 s.
        assistant.queueReply({AssistantStandin::text("[{\"a\":\"ST_OF_MSG_STR Three venues found ED_OF_MSG_STR\"}"),
                              AssistantStandin::text(",{\"done\":1}]"), AssistantStandin::text("END_OF_MESSAGE")});
        QSet<QString> seen{canvas};
        QStringList notFullScreen;
        auto look = [&] {
            for (const QString &window : canvasWindows()) {
                seen.insert(window);
                if (!fullScreen(window))
                    notFullScreen << window;
            }
        };
        for (int tries = 0; tries < 3 && !out.contains("User query tracked"); ++tries) {
            QVERIFY(keys(canvas, {"ctrl+n"}));
            QTest::qWait(500);
            QVERIFY(xdotool({"type", "--delay", "30", "Find a venue"}));
            QVERIFY(keys(canvas, {"Return"}));
            for (int i = 0; i < 40 && !out.contains("User query tracked"); ++i) {
                look();
                QTest::qWait(100);
            }
        }
        QVERIFY2(out.contains("User query tracked"), out.right(1500).constData());
        QElapsedTimer waited;
        waited.start();
        qint64 webViewAt = -1;
        while (waited.elapsed() < 60000 && (webViewAt < 0 || waited.elapsed() - webViewAt < 3000)) {
            look();
            if (webViewAt < 0 && out.contains("WebViewManager: Created new WebView"))
                webViewAt = waited.elapsed();
            QTest::qWait(100);
        }
        QVERIFY2(webViewAt >= 0, out.right(2000).constData());
        look();
        QCOMPARE(seen, QSet<QString>{canvas});
        QVERIFY2(notFullScreen.isEmpty(), qPrintable(QStringLiteral("not full screen %1 times").arg(notFullScreen.size())));

        ::kill(pid_t(app.processId()), SIGTERM);
        QVERIFY(app.waitForFinished(AppTermination::processBoundMs + 15000));
        QCOMPARE(app.exitCode(), 0);
    }

    // Run as root without the choice to run the web engine without its sandbox (a switch of
    // "0" is no such choice), the program starts no web engine process: a task sent from the
    // canvas prompt bar whose answer holds a generated document opens in its workspace, which
    // shows the document's source, and no QtWebEngineProcess ran at any time.
    void asRootShowsADocumentWithoutAWebEngine()
    {
        if (::geteuid() != 0)
            QSKIP("only as root (the test command runs as root under CI)");
        const QString programs = Prerequisite::missingPrograms({QStringLiteral("xdotool"), QStringLiteral("curl")});
        TAVO_REQUIRE(programs.isEmpty(), programs);
        SignInStandins standins;
        QVERIFY(standins.start(QStringLiteral("user-3"), QStringLiteral("root@example.com"), QStringLiteral("Root")));
        standins.assistant.queueReply(
            {AssistantStandin::text("[{\"a\":\"ST_OF_MSG_STR Here is your plan. HTML_DOCUMENT_START<!doctype html><html><head>"
                                    "<title>Generated plan</title></head><body><h1>Day one</h1></body></html>"
                                    "HTML_DOCUMENT_END ED_OF_MSG_STR\"}"),
             AssistantStandin::text(",{\"done\":1}]"), AssistantStandin::text("END_OF_MESSAGE")});
        QTemporaryDir home;
        QVERIFY(home.isValid());
        QProcessEnvironment env = signedInEnvironment(home, standins);
        // Straight to the prompt bar: the canvas tutorial was seen too.
        markCanvasTutorialSeen(home);
        env.insert("QTWEBENGINE_DISABLE_SANDBOX", "0");
        env.insert("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
        ProgramUnderTest program;
        QProcess &app = program.app;
        QByteArray &out = program.out;
        // Watched all along: an engine process started and ended in between counts too.
        QSet<qint64> engines;
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&] {
            if (app.processId() > 0)
                for (qint64 process : webEngineProcesses(app.processId()))
                    engines.insert(process);
        });
        watch.start(50);
        startAndSignIn(this, app, out, env);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(out.contains("Running as root: web content is off"), out.constData());
        QString canvas;
        sendFromCanvas(canvas, "Plan my week", out);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY2_WITH_TIMEOUT(out.contains("WebView: Web content is off, a document is shown as its source"), out.constData(),
                                  30000);
        QTest::qWait(2000); // anything started late would show now
        QVERIFY2(engines.isEmpty(), "a web engine process ran");
        QVERIFY(webEngineProcesses(app.processId()).isEmpty());
        QVERIFY(!out.contains("WebViewManager: Created new WebView"));

        ::kill(pid_t(app.processId()), SIGTERM);
        QVERIFY(app.waitForFinished(15000));
        QCOMPARE(app.exitCode(), 0);
        QVERIFY2(engines.isEmpty(), "a web engine process ran");
    }
};

TAVO_TEST_MAIN(TestAppExecutable)
#include "tst_app_executable.moc"
