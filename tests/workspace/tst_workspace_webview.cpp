#include "TestMain.h"

#include "FakeScheduler.h"
#include "shell/ApplicationSetup.h"
#include "Platform/Log.h"
#include "Platform/UrlOpener.h"
#include "StandinHttpServer.h"
#include "workspace/WebView.h"
#include "workspace/WebViewCoordinator.h"
#include "workspace/WebViewManager.h"
#include "workspace/WorkspacePage.h"
#include "Platform/ProcessServices.h"

#include <QSignalSpy>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <atomic>

namespace {

constexpr int kLoadTimeoutMs = 20000;
// The first page of a fresh process also starts the web engine's processes; on a busy machine
// that alone takes half of a load's bound.
constexpr int kFirstLoadTimeoutMs = 60000;

QByteArray page(const QByteArray &title, const QByteArray &script = {})
{
    return "<!doctype html><html><head><title>" + title + "</title></head><body>" + title
        + (script.isEmpty() ? QByteArray() : "<script>" + script + "</script>") + "</body></html>";
}

StandinHttpServer::Reply html(const QByteArray &body, QList<QPair<QByteArray, QByteArray>> headers = {})
{
    StandinHttpServer::Reply reply;
    reply.body = body;
    reply.contentType = "text/html; charset=utf-8";
    reply.headers = std::move(headers);
    return reply;
}

// Runs script in page and answers its (synchronous) result; an invalid value when the page
// never answered.
QVariant evaluate(QWebEnginePage *page, const QString &script)
{
    auto result = std::make_shared<std::optional<QVariant>>();
    page->runJavaScript(script, [result](const QVariant &value) { *result = value; });
    if (!QTest::qWaitFor([&] { return result->has_value(); }, kLoadTimeoutMs))
        qWarning("the page did not answer a script");
    return result->value_or(QVariant());
}

#define WAIT_LOADED(coordinator) QTRY_VERIFY_WITH_TIMEOUT(!(coordinator).isLoading(), kLoadTimeoutMs)

// The coordinator's view, shown in a window of its own; null when it never came on screen.
QWebEngineView *shownWebView(WebViewCoordinator &coordinator)
{
    QWebEngineView *web = coordinator.webView();
    web->resize(480, 360);
    web->show();
    return QTest::qWaitForWindowExposed(web) ? web : nullptr;
}

// A real click of the user's (not a script's) on the element with that id, in a shown view.
void clickElement(QWebEngineView *web, const QString &id)
{
    const QVariantList centre =
        evaluate(web->page(), QStringLiteral("(() => { const r = document.getElementById('%1').getBoundingClientRect();"
                                             " return [r.x + r.width / 2, r.y + r.height / 2]; })()")
                                  .arg(id))
            .toList();
    QCOMPARE(centre.size(), 2);
    QWidget *surface = web->focusProxy();
    QVERIFY(surface);
    QTest::mouseClick(surface, Qt::LeftButton, Qt::NoModifier, QPoint(centre[0].toInt(), centre[1].toInt()));
}

// Log lines about refused navigations.
std::atomic<int> g_refusals{0};
void countRefusals(const QString &line)
{
    if (line.contains(QLatin1String("Refused a document's navigation")))
        ++g_refusals;
}

// Counts the modal dialogs that come up while it lives, and closes each.
struct DialogWatch {
    int seen = 0;
    QTimer timer;
    DialogWatch()
    {
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                ++seen;
                modal->close();
            }
        });
        timer.start();
    }
};

} // namespace

class TestWorkspaceWebView : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    StandinHttpServer m_server;
    QList<QUrl> m_opened;

    QUrl at(const QString &path) const { return m_server.baseUrl().resolved(QUrl(path)); }
    int requestsTo(const QString &path) const { return int(m_server.requestsTo(path).size()); }
    QByteArray lastCookieTo(const QString &path) const
    {
        const auto requests = m_server.requestsTo(path);
        return requests.isEmpty() ? QByteArray("<no request>") : requests.last().header("cookie");
    }
    WebViewManager::Options options(const QString &name) const { return {m_dir.filePath(name)}; }

    // Runs the web layer in a process of its own over dir (see webRun below): its report
    // lines and its exit code.
    QStringList webRun(const QString &dir, const QString &steps)
    {
        QProcess run;
        run.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--web-run"), dir, m_server.baseUrl().toString(), steps});
        // The stand-in answers on this thread's event loop while the run goes on.
        if (!QTest::qWaitFor([&] { return run.state() == QProcess::NotRunning; }, 150000)) {
            run.kill();
            run.waitForFinished();
        }
        QStringList report;
        for (const QByteArray &line : run.readAllStandardOutput().split('\n'))
            if (line.contains(" storage="))
                report << QString::fromUtf8(line);
        report << QStringLiteral("exit=%1").arg(run.exitStatus() == QProcess::NormalExit ? run.exitCode() : -1);
        if (report.last() != QLatin1String("exit=0")) // what went wrong, for the failure that follows
            qWarning().noquote() << "the run" << steps << "ended with" << report.join(QLatin1Char(' ')) << run.errorString()
                                 << QString::fromLocal8Bit(run.readAllStandardError().right(2000));
        return report;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(m_server.start() != 0);
        m_server.on("GET", "/page", html(page("page")));
        StandinHttpServer::Reply redirect;
        redirect.status = 302;
        redirect.contentType.clear();
        redirect.headers = {{"Location", "/page"}};
        m_server.on("GET", "/redirect", redirect);
        // A signed-in page: a persistent cookie and a value in the site's local storage.
        m_server.on("GET", "/login",
                    html(page("login", "localStorage.setItem('kept', '1');"),
                         {{"Set-Cookie", "session=abc; Max-Age=3600; Path=/; SameSite=None; Secure"}}));
        m_server.on("GET", "/echo", html(page("echo")));
        m_server.on("GET", "/linked", html(page("linked")));
        m_server.on("GET", "/popup", html(page("popup")));
        StandinHttpServer::Reply slow = html(page("slow"));
        slow.delayMs = 3000;
        m_server.on("GET", "/slow", slow);
        UrlOpener::setHandler([this](const QUrl &url) {
            m_opened << url;
            return true;
        });
    }

    void cleanupTestCase() { UrlOpener::setHandler({}); }

    void init()
    {
        m_server.clearRequests();
        m_opened.clear();
    }

    // An address already shown is not requested again; a redirected one is, because the
    // view then shows another address.
    void addressesLoadOnceUnlessRedirected()
    {
        WebViewManager manager(options("addresses"));
        WebViewCoordinator coordinator(&manager);
        coordinator.loadURL(at("/page"));
        QVERIFY(coordinator.isLoading());
        WAIT_LOADED(coordinator);
        QCOMPARE(requestsTo("/page"), 1);

        QSignalSpy flag(&coordinator, &WebViewCoordinator::isLoadingChanged);
        coordinator.loadURL(at("/page"));
        QTest::qWait(300);
        QCOMPARE(requestsTo("/page"), 1);
        QCOMPARE(flag.count(), 0);

        coordinator.loadURL(at("/redirect"));
        WAIT_LOADED(coordinator);
        QCOMPARE(coordinator.currentWebView()->url(), at("/page"));
        QCOMPARE(requestsTo("/redirect"), 1);
        coordinator.loadURL(at("/redirect"));
        QVERIFY(coordinator.isLoading());
        QTRY_COMPARE_WITH_TIMEOUT(requestsTo("/redirect"), 2, kLoadTimeoutMs);
        WAIT_LOADED(coordinator);

        // A document shown while an address is still loading ends the loading state at once.
        coordinator.loadURL(at("/slow"));
        QVERIFY(coordinator.isLoading());
        coordinator.loadHTML(QString::fromUtf8(page("document")));
        QVERIFY(!coordinator.isLoading());
    }

    // The host updates its web view on every re-evaluation (every stored chat message): the
    // same content must neither reload the page nor wipe a running document's state.
    void hostUpdatesLoadOnlyNewContent()
    {
        WebViewManager manager(options("updates"));
        QWidget host;
        auto *layout = new QVBoxLayout(&host);
        const auto one = WebView::Content::fromHtml(QString::fromUtf8(page("one")));
        auto *view = new WebView(one, &manager);
        layout->addWidget(view);
        host.resize(480, 360);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QWebEngineView *web = view->coordinator()->currentWebView();
        QVERIFY(web);
        QTRY_COMPARE_WITH_TIMEOUT(web->title(), QStringLiteral("one"), kLoadTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(!web->page()->isLoading(), kLoadTimeoutMs);
        evaluate(web->page(), QStringLiteral("window.appState = 42"));

        QSignalSpy starts(web, &QWebEngineView::loadStarted);
        QSignalSpy finished(web, &QWebEngineView::loadFinished);
        for (int i = 0; i < 3; ++i)
            view->setContent(one);
        QTest::qWait(500);
        QCOMPARE(starts.count(), 0);
        QCOMPARE(evaluate(web->page(), QStringLiteral("window.appState")).toInt(), 42);

        // New content loads into the same view; an explicit load always loads.
        const auto two = WebView::Content::fromHtml(QString::fromUtf8(page("two")));
        view->setContent(two);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kLoadTimeoutMs);
        QCOMPARE(web->title(), QStringLiteral("two"));
        view->coordinator()->loadHTML(two.html);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, kLoadTimeoutMs);
        QCOMPARE(starts.count(), 2);

        // An address: the first update requests it, the same address again does not.
        view->setContent(WebView::Content::fromUrl(at("/page")));
        QTRY_COMPARE_WITH_TIMEOUT(web->title(), QStringLiteral("page"), kLoadTimeoutMs);
        view->setContent(WebView::Content::fromUrl(at("/page")));
        view->setContent(WebView::Content::fromUrl(at("/page")));
        QTest::qWait(300);
        QCOMPARE(requestsTo("/page"), 1);

        // Ctrl+wheel over the page does not zoom it.
        QWidget *surface = web->focusProxy();
        QVERIFY(surface);
        const QPointF point(40, 40);
        QWheelEvent wheel(point, surface->mapToGlobal(point), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(surface, &wheel);
        QTest::qWait(500);
        QCOMPARE(web->zoomFactor(), 1.0);
    }

    // One persistent store for every page: a cookie set in one view is sent by another and
    // survives a restart; clearing the website data, although asked for while a page is
    // open, keeps the cookie and drops the site's local storage. Each run is a process of its
    // own, as each launch of the application is.
    void cookiesSharedKeptAndSparedByClearing()
    {
        const QString dir = m_dir.filePath(QStringLiteral("persistent"));
        QCOMPARE(webRun(dir, QStringLiteral("/login,/echo")),
                 (QStringList{QStringLiteral("/login storage=1"), QStringLiteral("/echo storage=1"), QStringLiteral("exit=0")}));
        QCOMPARE(lastCookieTo("/echo"), QByteArray("session=abc"));

        m_server.clearRequests();
        QCOMPARE(webRun(dir, QStringLiteral("/echo,clear")),
                 (QStringList{QStringLiteral("/echo storage=1"), QStringLiteral("exit=0")}));
        QCOMPARE(lastCookieTo("/echo"), QByteArray("session=abc"));

        m_server.clearRequests();
        QCOMPARE(webRun(dir, QStringLiteral("/echo")),
                 (QStringList{QStringLiteral("/echo storage=null"), QStringLiteral("exit=0")}));
        QCOMPARE(lastCookieTo("/echo"), QByteArray("session=abc"));
    }

    // A generated document is untrusted: it cannot read the web pages' cookies, open a
    // window, reach files or a script bridge, or navigate away; a link leaves for the system
    // browser. It is served from its own origin, so no size limit of inline HTML applies.
    void documentsAreIsolated()
    {
        WebViewManager manager(options("documents"));
        WebViewCoordinator signedIn(&manager);
        signedIn.loadURL(at("/login"));
        WAIT_LOADED(signedIn);

        WebViewCoordinator coordinator(&manager);
        coordinator.loadHTML(QStringLiteral("<!doctype html><html><head><title>doc</title></head>"
                                            "<body><a id=out href='%1'>out</a></body></html>")
                                 .arg(at("/linked").toString()));
        QWebEngineView *web = coordinator.currentWebView();
        QTRY_COMPARE_WITH_TIMEOUT(web->title(), QStringLiteral("doc"), kLoadTimeoutMs);
        QWebEnginePage *doc = web->page();
        const QUrl origin = doc->url();
        QCOMPARE(origin.scheme(), QString::fromLatin1(WebViewManager::documentScheme()));

        QCOMPARE(evaluate(doc, QStringLiteral("document.cookie")).toString(), QString());
        QCOMPARE(evaluate(doc, QStringLiteral("typeof qt")).toString(), QStringLiteral("undefined"));
        // A request of its own to the signed-in site carries no cookie of the web profile.
        evaluate(doc, QStringLiteral("fetch('%1', {credentials: 'include'}).finally(() => document.title = 'fetched')")
                          .arg(at("/echo").toString()));
        QTRY_COMPARE_WITH_TIMEOUT(web->title(), QStringLiteral("fetched"), kLoadTimeoutMs);
        QCOMPARE(lastCookieTo("/echo"), QByteArray());
        evaluate(doc, QStringLiteral("fetch('file:///etc/hostname').then(() => document.title = 'read', "
                                     "() => document.title = 'refused')"));
        QTRY_COMPARE_WITH_TIMEOUT(web->title(), QStringLiteral("refused"), kLoadTimeoutMs);

        QVERIFY(evaluate(doc, QStringLiteral("window.open('%1') === null").arg(at("/popup").toString())).toBool());
        // A click made by script is no click of the user's: nothing leaves.
        evaluate(doc, QStringLiteral("document.getElementById('out').click()"));
        evaluate(doc, QStringLiteral("location.href = 'file:///etc/hostname'"));
        QTest::qWait(500);
        QCOMPARE(requestsTo("/popup"), 0);
        QCOMPARE(requestsTo("/linked"), 0);
        QCOMPARE(web->page(), doc);
        QCOMPARE(doc->url(), origin);
        QCOMPARE(m_opened, QList<QUrl>());

        // Far beyond the 2 MB that inline HTML may have.
        const QByteArray padding(3 * 1024 * 1024, 'x');
        coordinator.loadHTML(QString::fromUtf8(page("large") + "<!--" + padding + "-->"));
        QTRY_COMPARE_WITH_TIMEOUT(web->title(), QStringLiteral("large"), kLoadTimeoutMs);
    }

    // Only the user's own click on a link sends a document to the system browser, once per
    // click and only where the link points: navigations started by script (a timer, a loop
    // once a second), a meta refresh, window.open and script-made clicks are dropped.
    void documentsLeaveOnlyOnTheUsersClick()
    {
        WebViewManager manager(options("leaving"));
        WebViewCoordinator coordinator(&manager);
        QWebEngineView *web = shownWebView(coordinator);
        QVERIFY(web);
        const QString doc = QStringLiteral(
            "<!doctype html><html><head><title>doc</title><meta http-equiv='refresh' content='0; url=%1'></head><body>"
            "<a id=out href='%2'>out</a><p><a id=tab target=_blank href='%3'>tab</a><p>"
            "<button id=open onclick=\"window.open('%4')\">open</button>"
            "<script>setTimeout(() => location.href = '%5', 100);"
            "setInterval(() => location.href = '%6', 150);</script></body></html>")
            .arg(at("/meta").toString(), at("/linked").toString(), at("/tab").toString(), at("/popup").toString(),
                 at("/timer").toString(), at("/loop").toString());
        g_refusals = 0;
        Log::setSink(countRefusals);
        auto restore = qScopeGuard([] { Log::setSink(nullptr); });
        coordinator.loadHTML(doc);
        QTRY_COMPARE_WITH_TIMEOUT(web->title(), QStringLiteral("doc"), kLoadTimeoutMs);
        QTest::qWait(1000);
        QCOMPARE(m_opened, QList<QUrl>());
        QCOMPARE(g_refusals.load(), 1); // a loop does not fill the log

        clickElement(web, QStringLiteral("out"));
        QTRY_COMPARE_WITH_TIMEOUT(m_opened, QList<QUrl>{at("/linked")}, kLoadTimeoutMs);
        clickElement(web, QStringLiteral("open"));
        clickElement(web, QStringLiteral("tab"));
        QTRY_COMPARE_WITH_TIMEOUT(m_opened.size(), 2, kLoadTimeoutMs);
        QCOMPARE(m_opened.last(), at("/tab"));
        // The loop goes on; without another click nothing more leaves.
        QTest::qWait(1000);
        QCOMPARE(m_opened.size(), 2);
        QCOMPARE(m_server.requests().size(), 0);
    }

    // A click of the user's on a link lets one navigation to where it points leave, and only
    // within 2 s of the click: a second one there, or one later than that, stays in.
    void aClickLetsOneNavigationOut_data()
    {
        QTest::addColumn<QList<int>>("afterMs"); // the document's own navigations to the link's address
        QTest::addColumn<int>("opened");
        QTest::newRow("soon after the click") << QList<int>{300} << 1;
        QTest::newRow("twice") << QList<int>{200, 700} << 1;
        QTest::newRow("later than 2 s") << QList<int>{2600} << 0;
    }
    void aClickLetsOneNavigationOut()
    {
        QFETCH(QList<int>, afterMs);
        QFETCH(int, opened);
        WebViewManager manager(options("once"));
        WebViewCoordinator coordinator(&manager);
        QWebEngineView *web = shownWebView(coordinator);
        QVERIFY(web);
        QStringList delays;
        for (int ms : afterMs)
            delays << QString::number(ms);
        // The link's own navigation is held back; the document's script goes there instead.
        coordinator.loadHTML(QStringLiteral("<!doctype html><html><head><title>doc</title></head><body>"
                                            "<a id=out href='%1' onclick=\"event.preventDefault(); const to = this.href;"
                                            " [%2].forEach((ms) => setTimeout(() => location.href = to, ms));\">out</a>"
                                            "</body></html>")
                                 .arg(at("/linked").toString(), delays.join(u',')));
        QTRY_COMPARE_WITH_TIMEOUT(web->title(), QStringLiteral("doc"), kLoadTimeoutMs);
        g_refusals = 0;
        Log::setSink(countRefusals);
        auto restore = qScopeGuard([] { Log::setSink(nullptr); });
        clickElement(web, QStringLiteral("out"));
        // Each navigation is let out or refused (a page logs its first refusal only).
        const int refused = int(afterMs.size()) - opened;
        QTRY_VERIFY_WITH_TIMEOUT(m_opened.size() == opened && g_refusals.load() == refused, kLoadTimeoutMs);
        QCOMPARE(m_opened, QList<QUrl>(opened, at("/linked")));
        QCOMPARE(m_server.requests().size(), 0);
    }

    // A page asking for a password is refused once: it is not answered with empty credentials
    // again and again (about ten requests a second).
    void passwordRequestsAreRefusedOnce()
    {
        StandinHttpServer::Reply locked = html(page("locked"), {{"WWW-Authenticate", "Basic realm=\"private\""}});
        locked.status = 401;
        m_server.on("GET", "/locked", locked);
        WebViewManager manager(options("password"));
        WebViewCoordinator coordinator(&manager);
        coordinator.loadURL(at("/locked"));
        QTRY_COMPARE_WITH_TIMEOUT(requestsTo("/locked"), 1, kLoadTimeoutMs);
        WAIT_LOADED(coordinator);
        QTest::qWait(1000);
        QCOMPARE(requestsTo("/locked"), 1);
        QCOMPARE(m_server.requestsTo("/locked").first().header("authorization"), QByteArray());
    }

    // A page or document that objects to being left (a beforeunload handler, once the user
    // has touched it) is still replaced by what the program loads.
    void theProgramsLoadsReplaceAPageThatObjects_data()
    {
        QTest::addColumn<bool>("document");
        QTest::newRow("web page") << false;
        QTest::newRow("document") << true;
    }
    void theProgramsLoadsReplaceAPageThatObjects()
    {
        QFETCH(bool, document);
        const QByteArray stay = "<!doctype html><html><head><title>stay</title></head><body><button id=touch>touch</button>"
                                "<script>addEventListener('beforeunload', (e) => { e.preventDefault(); e.returnValue = 'stay'; });"
                                "</script></body></html>";
        m_server.on("GET", "/stay", html(stay));
        WebViewManager manager(options("objecting"));
        WebViewCoordinator coordinator(&manager);
        QWebEngineView *web = shownWebView(coordinator);
        QVERIFY(web);
        if (document)
            coordinator.loadHTML(QString::fromUtf8(stay));
        else
            coordinator.loadURL(at("/stay"));
        QTRY_COMPARE_WITH_TIMEOUT(web->title(), QStringLiteral("stay"), kLoadTimeoutMs);
        clickElement(web, QStringLiteral("touch")); // the engine asks only for a page the user touched
        DialogWatch dialogs;
        if (document)
            coordinator.loadHTML(QString::fromUtf8(page("next")));
        else
            coordinator.loadURL(at("/page"));
        QTRY_COMPARE_WITH_TIMEOUT(web->title(), document ? QStringLiteral("next") : QStringLiteral("page"), kLoadTimeoutMs);
        QCOMPARE(dialogs.seen, 0);
    }

    // A page that ends while it still checks a navigation for a click (the loop above, as the
    // view goes) lets the check go unanswered: nothing is opened and nothing touches the page.
    void pageEndingDuringAClickCheck()
    {
        struct Page : WorkspacePage {
            using WorkspacePage::WorkspacePage;
            using WorkspacePage::acceptNavigationRequest;
        };
        WebViewManager manager(options("ending"));
        g_refusals = 0;
        Log::setSink(countRefusals);
        auto restore = qScopeGuard([] { Log::setSink(nullptr); });
        auto *document = new Page(manager.documentProfile(), WorkspacePage::Kind::Document,
                                  QUrl(QStringLiteral("tavo-document://ending/")));
        QVERIFY(!document->acceptNavigationRequest(at("/away"), QWebEnginePage::NavigationTypeLinkClicked, true));
        delete document; // the check is still pending here
        QCoreApplication::processEvents();
        QCOMPARE(m_opened, QList<QUrl>());
        QCOMPARE(g_refusals.load(), 0);
    }

    // alert, confirm and prompt of a page or a document never put up a dialog of the program.
    void javaScriptDialogsDoNothing_data()
    {
        QTest::addColumn<bool>("document");
        QTest::newRow("web page") << false;
        QTest::newRow("document") << true;
    }
    void javaScriptDialogsDoNothing()
    {
        QFETCH(bool, document);
        WebViewManager manager(options("dialogs"));
        WebViewCoordinator coordinator(&manager);
        QWebEngineView *web = shownWebView(coordinator);
        QVERIFY(web);
        if (document)
            coordinator.loadHTML(QString::fromUtf8(page("page")));
        else
            coordinator.loadURL(at("/page"));
        QTRY_COMPARE_WITH_TIMEOUT(web->title(), QStringLiteral("page"), kLoadTimeoutMs);
        DialogWatch dialogs;
        const QString answers = evaluate(web->page(), QStringLiteral("[alert('Update'), confirm('Sure?'), "
                                                                     "prompt('Your password', 'x')].map(String).join()"))
                                    .toString();
        QCOMPARE(dialogs.seen, 0);
        QCOMPARE(answers, QStringLiteral("undefined,false,null"));
    }

    // A document that reloads itself every moment: its view's redraws are the one set that
    // followed the content's own load, not one more set per reload.
    void aDocumentReloadingItselfAddsNoRedraws()
    {
        FakeScheduler clock; // the redraws wait in virtual time; the reloads run in real time
        WebViewManager manager(options("reloads"));
        auto host = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(host.get());
        auto *view = new WebView(WebView::Content::fromHtml(QString::fromUtf8(page("again", "setTimeout(() => location.reload(), 20);"))),
                                 &manager);
        layout->addWidget(view);
        host->resize(480, 360);
        host->show();
        QVERIFY(QTest::qWaitForWindowExposed(host.get()));
        QWebEngineView *web = view->coordinator()->currentWebView();
        QVERIFY(web);
        QSignalSpy finished(web, &QWebEngineView::loadFinished);
        QTRY_VERIFY_WITH_TIMEOUT(finished.count() >= 4, kLoadTimeoutMs);

        // A redraw nudges the view one pixel shorter and back.
        struct NudgeCount : QObject {
            int height = 0;
            int nudges = 0;
            bool eventFilter(QObject *, QEvent *event) override
            {
                if (event->type() == QEvent::Resize && static_cast<QResizeEvent *>(event)->size().height() == height - 1)
                    ++nudges;
                return false;
            }
        } count;
        count.height = web->height();
        web->installEventFilter(&count);
        clock.advance(10000);
        QCOMPARE(count.nudges, int(std::size(WebView::redrawDelaysMs)));
        web->removeEventFilter(&count);

        // New content gets its own set, in place of any still waiting.
        view->setContent(WebView::Content::fromHtml(QString::fromUtf8(page("still"))));
        QTRY_COMPARE_WITH_TIMEOUT(web->title(), QStringLiteral("still"), kLoadTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(!web->page()->isLoading(), kLoadTimeoutMs);
        count.nudges = 0;
        web->installEventFilter(&count);
        clock.advance(10000);
        QCOMPARE(count.nudges, int(std::size(WebView::redrawDelaysMs)));
        web->removeEventFilter(&count);
        host.reset();
        clock.advance(1000); // the released view's own end
    }

    // With the sandbox switched off (the opt-in as root), the program's set-up runs renderers
    // without the JIT compiler: without it the engine offers no WebAssembly. The same page in
    // an engine started without that set-up shows that the probe tells the two apart.
    void renderersRunWithoutTheJitUnderTheOptIn_data()
    {
        QTest::addColumn<bool>("programSetUp");
        QTest::addColumn<QString>("typeofWebAssembly");
        QTest::newRow("the program's set-up") << true << QStringLiteral("undefined");
        QTest::newRow("without it") << false << QStringLiteral("object");
    }
    void renderersRunWithoutTheJitUnderTheOptIn()
    {
        QFETCH(bool, programSetUp);
        QFETCH(QString, typeofWebAssembly);
        QProcess run;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        run.setProcessEnvironment(environment);
        run.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--jit-probe"), m_dir.filePath(QStringLiteral("jit")), programSetUp ? QStringLiteral("1") : QStringLiteral("0")});
        if (!QTest::qWaitFor([&] { return run.state() == QProcess::NotRunning; }, 90000)) {
            run.kill();
            run.waitForFinished();
        }
        const QByteArray output = run.readAllStandardOutput();
        QVERIFY2(output.contains("WebAssembly="), output.constData());
        QCOMPARE(QString::fromUtf8(output.mid(output.indexOf("WebAssembly=") + 12)).section(u'\n', 0, 0), typeofWebAssembly);
    }

    // A released view leaves no page behind, and at the end pages go before the profiles.
    void releasedViewsLeaveNoPage()
    {
        QTest::failOnWarning(QRegularExpression(QStringLiteral("still not deleted")));
        WebViewManager manager(options("release"));
        WebViewCoordinator coordinator(&manager);
        coordinator.loadHTML(QString::fromUtf8(page("doc")));
        QPointer<QWebEngineView> released = coordinator.currentWebView();
        coordinator.loadURL(at("/page"));
        WAIT_LOADED(coordinator);
        QTRY_COMPARE(manager.livePageCount(), 1); // the replaced pages are gone

        coordinator.cleanup();
        QVERIFY(!coordinator.currentWebView());
        QVERIFY(released); // held a moment after its tear-down
        QTRY_VERIFY_WITH_TIMEOUT(!released, kLoadTimeoutMs);
        QCOMPARE(manager.livePageCount(), 0);

        // A load after cleanup takes a fresh view; the manager's end takes it before the profiles.
        coordinator.loadURL(at("/page"));
        QPointer<QWebEngineView> fresh = coordinator.currentWebView();
        QVERIFY(fresh && fresh != released);
        WAIT_LOADED(coordinator);
        manager.shutdown();
        QVERIFY(!fresh);
        QCOMPARE(manager.livePageCount(), 0);
    }
};

// One run of the web layer, as one launch of the application: each path of steps is loaded
// in a view of its own and the site's local storage value reported; "clear" clears the
// website data. The manager then ends, and so does the process.
static int webRun(int argc, char *argv[])
{
    WebViewManager::registerSchemes();
    QApplication app(argc, argv);
    const QUrl base(QString::fromLocal8Bit(argv[3]));
    int status = 0;
    WebViewManager manager({QString::fromLocal8Bit(argv[2])});
    std::vector<std::unique_ptr<WebViewCoordinator>> views;
    for (const QString &step : QString::fromLocal8Bit(argv[4]).split(QLatin1Char(','))) {
        if (step == u"clear") {
            manager.clearWebsiteData();
            continue;
        }
        auto &view = views.emplace_back(std::make_unique<WebViewCoordinator>(&manager));
        view->loadURL(base.resolved(QUrl(step)));
        if (!QTest::qWaitFor([&] { return !view->isLoading(); }, views.size() == 1 ? kFirstLoadTimeoutMs : kLoadTimeoutMs)) {
            status = 1;
            break;
        }
        const QVariant kept = evaluate(view->currentWebView()->page(), QStringLiteral("localStorage.getItem('kept')"));
        std::printf("%s storage=%s\n", qPrintable(step), kept.isNull() ? "null" : qPrintable(kept.toString()));
    }
    std::fflush(stdout);
    views.clear();
    manager.shutdown();
    return status;
}

// One launch of the web layer that reports what a page finds of WebAssembly, after the
// program's web engine set-up ("1") or without it ("0").
static int jitProbe(int argc, char *argv[])
{
    if (qstrcmp(argv[3], "1") == 0)
        ApplicationSetup::prepareWebEngine();
    WebViewManager::registerSchemes();
    QApplication app(argc, argv);
    WebViewManager manager({QString::fromLocal8Bit(argv[2])});
    WebViewCoordinator view(&manager);
    view.loadHTML(QStringLiteral("<!doctype html><title>probe</title>"));
    if (!QTest::qWaitFor([&] { return view.currentWebView() && !view.currentWebView()->page()->isLoading(); }, kLoadTimeoutMs))
        return 1;
    const QVariant kind = evaluate(view.currentWebView()->page(), QStringLiteral("typeof WebAssembly"));
    std::printf("WebAssembly=%s\n", qPrintable(kind.toString()));
    std::fflush(stdout);
    manager.shutdown();
    return 0;
}

// The document scheme must be known before the application object exists.
int main(int argc, char *argv[])
{
    // No composition root here: process-wide services are made on first use.
    ProcessServices::useDefaults();
    if (argc == 5 && qstrcmp(argv[1], "--web-run") == 0)
        return webRun(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], "--jit-probe") == 0)
        return jitProbe(argc, argv);
    WebViewManager::registerSchemes();
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    TestWorkspaceWebView tc;
    return Prerequisite::exitCode(QTest::qExec(&tc, argc, argv));
}

#include "tst_workspace_webview.moc"
