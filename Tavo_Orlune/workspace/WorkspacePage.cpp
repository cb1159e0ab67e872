#include "workspace/WorkspacePage.h"
#include "Platform/Log.h"
#include "Platform/UrlOpener.h"

#include <QAuthenticator>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <memory>
#include <utility>

namespace {
// Runs in a world of its own that the document's scripts cannot reach. Only a click the user
// made (a trusted event: a pointer click or a link activated from the keyboard; script-made
// clicks are untrusted) is noted, with where its link points; a navigation away is let out
// only when it goes there, within a moment, once.
const char kLinkClickScript[] = R"JS(
(() => {
  let last = null;
  window.addEventListener('click', (event) => {
    if (!event.isTrusted)
      return;
    const target = event.target instanceof Element ? event.target : null;
    const link = target ? target.closest('a[href], area[href]') : null;
    last = link && typeof link.href === 'string' ? { href: link.href, at: performance.now() } : null;
  }, true);
  window.tavoTakeLinkClick = (address) => {
    const click = last;
    if (!click || performance.now() - click.at > 2000)
      return false;
    try {
      if (new URL(address).href !== new URL(click.href).href)
        return false;
    } catch (e) {
      return false;
    }
    last = null;
    return true;
  };
})();
)JS";

bool isWebScheme(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == u"http" || scheme == u"https";
}

bool isBlank(const QUrl &url)
{
    return url.scheme() == u"about" && url.path() == u"blank";
}

// What a frame inside a page may show: web content, or content the page made itself.
bool isFrameContent(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return isWebScheme(url) || scheme == u"about" || scheme == u"data" || scheme == u"blob";
}
}

WorkspacePage::WorkspacePage(QWebEngineProfile *profile, Kind kind, const QUrl &documentUrl, QObject *parent)
    : QWebEnginePage(profile, parent)
    , m_kind(kind)
    , m_documentUrl(documentUrl)
{
    // The workspace paints its own background behind the content.
    setBackgroundColor(Qt::transparent);
    connect(this, &QWebEnginePage::featurePermissionRequested, this,
            [this](const QUrl &origin, QWebEnginePage::Feature feature) {
                setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
            });
    connect(this, &QWebEnginePage::fullScreenRequested, this,
            [](QWebEngineFullScreenRequest request) { request.reject(); });
    // No one is asked for a password here. An answer left as it comes would be sent as empty
    // credentials, refused, and asked for again without end; a null one refuses at once.
    connect(this, &QWebEnginePage::authenticationRequired, this,
            [](const QUrl &, QAuthenticator *credentials) { *credentials = QAuthenticator(); });
    connect(this, &QWebEnginePage::proxyAuthenticationRequired, this,
            [](const QUrl &, QAuthenticator *credentials, const QString &) { *credentials = QAuthenticator(); });
    // A window the page asks for is never made. A link a document's user clicks into a new
    // tab leaves for the system browser, like a link in the same tab; window.open does not.
    connect(this, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest &request) {
        if (m_kind == Kind::Document && isWebScheme(request.requestedUrl()))
            leaveIfUserClicked(request.requestedUrl());
    });
    if (m_kind == Kind::Document) {
        QWebEngineScript clicks;
        clicks.setName(QStringLiteral("tavo-link-clicks"));
        clicks.setWorldId(QWebEngineScript::ApplicationWorld);
        clicks.setInjectionPoint(QWebEngineScript::DocumentCreation);
        clicks.setRunsOnSubFrames(false);
        clicks.setSourceCode(QString::fromUtf8(kLinkClickScript));
        scripts().insert(clicks);
    }
}

void WorkspacePage::leaveIfUserClicked(const QUrl &url)
{
    const QString address = url.toString(QUrl::FullyEncoded);
    // The address as a JSON string literal, so nothing in it is read as script.
    const QByteArray literal = QJsonDocument(QJsonArray{address}).toJson(QJsonDocument::Compact);
    const QString call = QStringLiteral("typeof tavoTakeLinkClick === 'function' && tavoTakeLinkClick(%1[0])")
                             .arg(QString::fromUtf8(literal));
    // The engine answers a check still pending when the page ends from its own destructor,
    // after this class is gone; the token has expired by then, so nothing is opened or logged.
    std::weak_ptr<const bool> alive = m_alive;
    runJavaScript(call, QWebEngineScript::ApplicationWorld, [this, alive, url](const QVariant &clicked) {
        if (alive.expired())
            return;
        if (clicked.toBool())
            UrlOpener::open(url);
        else
            logRefusal(QStringLiteral("⚠️ [WorkspacePage] Refused a document's navigation without a click on its link"));
    });
}

void WorkspacePage::blank()
{
    triggerAction(QWebEnginePage::Stop);
    load(QUrl(QStringLiteral("about:blank")));
}

bool WorkspacePage::isOwnDocument(const QUrl &url) const
{
    return url.scheme() == m_documentUrl.scheme() && url.host() == m_documentUrl.host()
        && url.path() == m_documentUrl.path();
}

bool WorkspacePage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    if (isBlank(url))
        return true;
    if (!isMainFrame)
        return isFrameContent(url);
    if (m_kind == Kind::Web)
        return isWebScheme(url);
    if (isOwnDocument(url))
        return true;
    // A script setting the location is reported as a link click too: only the user's own
    // click on a link to that address lets it out.
    if (type == NavigationTypeLinkClicked && isWebScheme(url))
        leaveIfUserClicked(url);
    else
        logRefusal(QStringLiteral("⚠️ [WorkspacePage] Refused a document's navigation (scheme \"%1\")").arg(url.scheme()));
    return false;
}

void WorkspacePage::logRefusal(const QString &line)
{
    // A document that retries without end (a timer, a loop) must not fill the log.
    if (std::exchange(m_refusalLogged, true))
        return;
    Log::line(line);
}

QWebEnginePage *WorkspacePage::createWindow(WebWindowType)
{
    return nullptr;
}

QStringList WorkspacePage::chooseFiles(FileSelectionMode, const QStringList &, const QStringList &)
{
    return {};
}

// A page or document must not put up a dialog that looks like the application's own.
void WorkspacePage::javaScriptAlert(const QUrl &, const QString &)
{
}

bool WorkspacePage::javaScriptConfirm(const QUrl &, const QString &msg)
{
    // The engine asks the page's "leave this page?" question (a beforeunload handler) through
    // here too, with its own words. Leaving always wins: a page must not keep what the program
    // loads from replacing it. A page's own confirm() answers false.
    return msg == leavePageQuestion();
}

QString WorkspacePage::leavePageQuestion()
{
    return QCoreApplication::translate("QWebEnginePage",
                                       "Are you sure you want to leave this page? Changes that you made may not be saved.");
}

bool WorkspacePage::javaScriptPrompt(const QUrl &, const QString &, const QString &, QString *)
{
    return false;
}
