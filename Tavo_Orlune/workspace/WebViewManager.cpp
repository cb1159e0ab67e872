#include "workspace/WebViewManager.h"
#include "Platform/AppPaths.h"
#include "Platform/Log.h"
#include "Platform/WebEnginePolicy.h"
#include "workspace/DocumentSchemeHandler.h"
#include "workspace/WorkspacePage.h"
#include "workspace/ZoomBlocker.h"

#include <QDir>
#include <QFile>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QUuid>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlScheme>
#include <QWebEngineView>
#include <algorithm>

namespace {
// Everything in dir but the cookie database; a "Network" folder (where newer engines keep it)
// is searched the same way.
void removeAllButCookies(const QString &dir)
{
    const QFileInfoList entries =
        QDir(dir).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (entry.isDir() && !entry.isSymLink()) {
            if (entry.fileName() == u"Network")
                removeAllButCookies(entry.filePath());
            else
                QDir(entry.filePath()).removeRecursively();
        } else if (!entry.fileName().startsWith(u"Cookies")) {
            QFile::remove(entry.filePath());
        }
    }
}

// Settings both profiles share: no plugins, no windows opened by script, no full screen, no
// reaching local files from a page.
void restrictSettings(QWebEngineSettings *settings)
{
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::AllowWindowActivationFromJavaScript, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
    settings->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
    settings->setAttribute(QWebEngineSettings::AllowRunningInsecureContent, false);
    settings->setAttribute(QWebEngineSettings::AllowGeolocationOnInsecureOrigins, false);
}
}

WebViewManager::WebViewManager(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
{
}

WebViewManager::~WebViewManager()
{
    shutdown();
}

WebViewManager::Options WebViewManager::defaultOptions()
{
    Options options{AppPaths::appDataDir() + QStringLiteral("/WebData")};
    options.webContent = WebEnginePolicy::ofThisProcess().webContentAllowed();
    return options;
}

QByteArray WebViewManager::documentScheme()
{
    return QByteArrayLiteral("tavo-document");
}

void WebViewManager::registerSchemes()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    // One host per document: each document is an origin of its own. Secure, so a document
    // gets what a web page over https gets (and no insecure content).
    QWebEngineUrlScheme scheme(documentScheme());
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme);
    QWebEngineUrlScheme::registerScheme(scheme);
}

QString WebViewManager::offReason()
{
    return QStringLiteral("Web content is off: the program runs as root, where the web engine's sandbox cannot run.");
}

QString WebViewManager::storagePath() const
{
    return m_options.dataDir + QStringLiteral("/Storage");
}

QString WebViewManager::cachePath() const
{
    return m_options.dataDir + QStringLiteral("/Cache");
}

QString WebViewManager::pendingClearMarker() const
{
    return m_options.dataDir + QStringLiteral("/clear-website-data");
}

bool WebViewManager::isSoftwareRenderer(const QString &renderer)
{
    // Mesa's rasterizers on the processor (llvmpipe, softpipe, the older swrast) and the
    // engine's own SwiftShader.
    static const QStringList marks{QStringLiteral("llvmpipe"), QStringLiteral("softpipe"), QStringLiteral("swrast"),
                                   QStringLiteral("software rasterizer"), QStringLiteral("swiftshader")};
    return std::any_of(marks.begin(), marks.end(), [&](const QString &mark) { return renderer.contains(mark, Qt::CaseInsensitive); });
}

QString WebViewManager::openGLRenderer()
{
    static const QString renderer = [] {
        QOpenGLContext context;
        if (!context.create())
            return QString();
        QOffscreenSurface surface;
        surface.setFormat(context.format());
        surface.create();
        if (!context.makeCurrent(&surface))
            return QString();
        const auto *name = reinterpret_cast<const char *>(context.functions()->glGetString(GL_RENDERER));
        const QString read = name ? QString::fromLatin1(name) : QString();
        context.doneCurrent();
        return read;
    }();
    return renderer;
}

bool WebViewManager::webViewsDrawInSoftware()
{
    static const bool software = [] {
        const QString named = qEnvironmentVariable("QT_QUICK_BACKEND");
        if (!named.isEmpty())
            return named == u"software";
        const QString renderer = openGLRenderer();
        const bool inSoftware = renderer.isEmpty() || isSoftwareRenderer(renderer);
        // Before the first Qt Quick window and the engine's start: the engine draws pages
        // without the graphics processor when Qt Quick does.
        if (inSoftware)
            QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        Log::line(QStringLiteral("WebViewManager: Web views draw %1 (OpenGL renderer: %2)")
                      .arg(inSoftware ? QStringLiteral("in software") : QStringLiteral("through OpenGL"),
                           renderer.isEmpty() ? QStringLiteral("none") : renderer));
        return inSoftware;
    }();
    return software;
}

QWebEngineProfile *WebViewManager::webProfile()
{
    if (m_webProfile || !m_options.webContent)
        return m_webProfile;
    webViewsDrawInSoftware();
    // A removal asked for while the last profile was alive runs now, before anything opens
    // the files again.
    if (QFile::exists(pendingClearMarker())) {
        removeWebsiteDataExceptCookies();
        QFile::remove(pendingClearMarker());
        Log::line(QStringLiteral("WebViewManager: Cleared WebView data except cookies"));
    }
    AppPaths::ensurePrivateDir(m_options.dataDir);
    AppPaths::ensurePrivateDir(storagePath());
    AppPaths::ensurePrivateDir(cachePath());
    m_webProfile = new QWebEngineProfile(m_options.profileName, this);
    m_webProfile->setPersistentStoragePath(storagePath());
    m_webProfile->setCachePath(cachePath());
    m_webProfile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
    m_webProfile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
    restrictSettings(m_webProfile->settings());
    return m_webProfile;
}

QWebEngineProfile *WebViewManager::documentProfile()
{
    if (m_documentProfile || !m_options.webContent)
        return m_documentProfile;
    webViewsDrawInSoftware();
    registerSchemes();
    // Off the record and apart from the web profile: a document keeps nothing on disk and
    // shares no cookie or storage with the signed-in pages.
    m_documentProfile = new QWebEngineProfile(this);
    m_documentProfile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    m_documentProfile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    QWebEngineSettings *settings = m_documentProfile->settings();
    restrictSettings(settings);
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    settings->setAttribute(QWebEngineSettings::WebRTCPublicInterfacesOnly, true);
    m_documents = new DocumentSchemeHandler(this);
    m_documentProfile->installUrlSchemeHandler(documentScheme(), m_documents);
    return m_documentProfile;
}

WorkspacePage *WebViewManager::makePage(QWebEngineView *view, bool document)
{
    WorkspacePage *page = nullptr;
    if (document) {
        QWebEngineProfile *profile = documentProfile();
        const QString host = QLatin1Char('d') + QUuid::createUuid().toString(QUuid::Id128);
        const QUrl url(QString::fromLatin1(documentScheme()) + QStringLiteral("://") + host + QLatin1Char('/'));
        page = new WorkspacePage(profile, WorkspacePage::Kind::Document, url, view);
        connect(page, &QObject::destroyed, m_documents, [handler = m_documents, host] { handler->removeDocument(host); });
    } else {
        page = new WorkspacePage(webProfile(), WorkspacePage::Kind::Web, QUrl(), view);
    }
    m_pages.removeAll(nullptr);
    m_pages.append(page);
    return page;
}

QWebEngineView *WebViewManager::createWebView(QWidget *parent)
{
    return makeView(parent, false);
}

QWebEngineView *WebViewManager::createDocumentView(QWidget *parent)
{
    return makeView(parent, true);
}

QWebEngineView *WebViewManager::makeView(QWidget *parent, bool document)
{
    // The first web engine object would start the engine's processes.
    if (!m_options.webContent)
        return nullptr;
    webViewsDrawInSoftware();
    auto *view = new QWebEngineView(parent);
    view->setPage(makePage(view, document));
    view->setContextMenuPolicy(Qt::NoContextMenu);
    ZoomBlocker::install(view);
    m_views.removeAll(nullptr);
    m_views.append(view);
    Log::line(QStringLiteral("WebViewManager: Created new WebView"));
    return view;
}

void WebViewManager::loadDocument(QWebEngineView *view, const QString &html)
{
    if (!view)
        return;
    auto *page = qobject_cast<WorkspacePage *>(view->page());
    if (!page || page->kind() != WorkspacePage::Kind::Document) {
        QWebEnginePage *old = view->page();
        page = makePage(view, true);
        view->setPage(page);
        if (old)
            old->deleteLater();
    }
    m_documents->setDocument(page->documentUrl().host(), html.toUtf8());
    page->load(page->documentUrl());
}

void WebViewManager::loadPage(QWebEngineView *view, const QUrl &url)
{
    if (!view)
        return;
    auto *page = qobject_cast<WorkspacePage *>(view->page());
    if (!page || page->kind() != WorkspacePage::Kind::Web) {
        QWebEnginePage *old = view->page();
        page = makePage(view, false);
        view->setPage(page);
        if (old)
            old->deleteLater();
    }
    page->load(url);
}

void WebViewManager::releaseWebView(QWebEngineView *view)
{
    if (view) {
        view->hide();
        view->setParent(nullptr);
        view->deleteLater();
    }
    Log::line(QStringLiteral("WebViewManager: Released WebView memory"));
}

void WebViewManager::prepareHost(QWidget *host) const
{
    if (!m_options.webContent || !host || host->window()->testAttribute(Qt::WA_WState_Created) || webViewsDrawInSoftware())
        return;
    static const QString name = QStringLiteral("webSurfaceStandIn");
    if (host->findChild<QQuickWidget *>(name, Qt::FindDirectChildrenOnly))
        return;
    // A web view's content is a Qt Quick widget: Qt chooses a new window's surface for the
    // widgets in it, shown or not, and a hidden one of the same kind asks for the very surface
    // the views will need. Hidden, it draws nothing and makes no graphics context; the window
    // composes through OpenGL from then on, which a graphics processor does cheaply.
    auto *standIn = new QQuickWidget(host);
    standIn->setObjectName(name);
    standIn->hide();
}

void WebViewManager::clearWebsiteData()
{
    if (!m_webProfile) {
        removeWebsiteDataExceptCookies();
        QFile::remove(pendingClearMarker());
        Log::line(QStringLiteral("WebViewManager: Cleared WebView data except cookies"));
        return;
    }
    // The engine holds the storage open until its profile is gone; removing files under it
    // would race with its writes. The marker makes the next opening remove them first.
    AppPaths::ensurePrivateDir(m_options.dataDir);
    AppPaths::writePrivateFile(pendingClearMarker(), QByteArray());
    Log::line(QStringLiteral("WebViewManager: WebView data except cookies is cleared before the next opening"));
}

void WebViewManager::removeWebsiteDataExceptCookies()
{
    QDir(cachePath()).removeRecursively();
    removeAllButCookies(storagePath());
}

int WebViewManager::livePageCount() const
{
    int count = 0;
    for (const auto &page : m_pages)
        count += page ? 1 : 0;
    return count;
}

void WebViewManager::shutdown()
{
    // Pages before profiles: a profile destroyed under a live page takes the engine down.
    const auto views = std::exchange(m_views, {});
    for (const auto &view : views)
        delete view.data();
    const auto pages = std::exchange(m_pages, {});
    for (const auto &page : pages)
        delete page.data();
    delete m_webProfile;
    m_webProfile = nullptr;
    delete m_documentProfile;
    m_documentProfile = nullptr;
    delete m_documents;
    m_documents = nullptr;
}
