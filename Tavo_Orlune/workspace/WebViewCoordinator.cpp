/*
 * Owns one web view on behalf of a host: the view is taken from the manager on the first call that
 * needs it, and addresses and HTML documents are then loaded into it. Loading an address raises
 * the loading flag and arms a stop timeout. The view's loadFinished signal cancels that timeout
 * and lowers the flag on a later turn. cleanup disconnects and blanks the view, then hands it back
 * to the manager after a short delay.
 */
#include "workspace/WebViewCoordinator.h"
#include "Platform/Log.h"
#include "workspace/WebViewManager.h"
#include "workspace/WorkspacePage.h"

#include <QWebEngineView>

WebViewCoordinator::WebViewCoordinator(WebViewManager *manager, QObject *parent)
    : QObject(parent)
    , m_manager(manager)
{
    Q_ASSERT(manager);
}

WebViewCoordinator::~WebViewCoordinator()
{
    Log::line(QStringLiteral("WebViewCoordinator: Coordinator deallocated"));
    cleanup();
}

QWebEngineView *WebViewCoordinator::webView()
{
    return webViewFor(false);
}

QWebEngineView *WebViewCoordinator::webViewFor(bool document)
{
    // The view is made once, so the first caller's flag decides whether it starts as a document or
    // a web view. Later calls return that same view whatever flag they pass.
    if (!m_webView && m_manager) {
        m_webView = document ? m_manager->createDocumentView() : m_manager->createWebView();
        if (m_webView) // none while web content is off
            connect(m_webView, &QWebEngineView::loadFinished, this, &WebViewCoordinator::loadEnded);
    }
    return m_webView;
}

void WebViewCoordinator::setLoading(bool loading)
{
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    Q_EMIT isLoadingChanged(loading);
}

void WebViewCoordinator::loadEnded()
{
    Scheduler::instance().cancel(std::exchange(m_timeout, 0));
    // A finished or failed navigation clears the flag on the next turn.
    QPointer<WebViewCoordinator> self(this);
    // The QPointer guard turns the posted call into a no-op if the coordinator is destroyed before
    // the next turn.
    MainQueue::post(this, [self] {
        if (self)
            self->setLoading(false);
    });
}

void WebViewCoordinator::loadURL(const QUrl &url)
{
    QWebEngineView *view = webView();
    if (!view)
        return;
    const auto *page = qobject_cast<WorkspacePage *>(view->page());
    const bool showsPage = page && page->kind() == WorkspacePage::Kind::Web;
    // Both addresses are compared in fully encoded form, and only while the page is a web page. A
    // document page pointed at the same address still loads, and a skipped load leaves the flag
    // and the timeout untouched.
    if (showsPage && !view->url().isEmpty() && view->url().toString(QUrl::FullyEncoded) == url.toString(QUrl::FullyEncoded))
        return;
    setLoading(true);
    m_manager->loadPage(view, url);
    // Any earlier timeout is cancelled first, so only the latest address can be stopped.
    Scheduler::instance().cancel(m_timeout);
    QPointer<QWebEngineView> target(view);
    m_timeout = Scheduler::instance().singleShot(requestTimeoutMs, this, [target] {
        if (target)
            target->triggerPageAction(QWebEnginePage::Stop);
    });
}

void WebViewCoordinator::loadHTML(const QString &html)
{
    QWebEngineView *view = webViewFor(true);
    if (!view)
        return;
    // A document arms no timeout and clears the flag at once.
    Scheduler::instance().cancel(std::exchange(m_timeout, 0));
    m_manager->loadDocument(view, html);
    setLoading(false);
}

void WebViewCoordinator::cleanup()
{
    if (!m_webView)
        return;
    // Swapping the view out first makes currentWebView null during teardown, and a second cleanup
    // returns at once.
    QPointer<QWebEngineView> view = std::exchange(m_webView, nullptr);
    Scheduler::instance().cancel(std::exchange(m_timeout, 0));
    auto *page = qobject_cast<WorkspacePage *>(view->page());
    // A document's address is a private origin of ours, not something to log.
    const bool document = !page || page->kind() == WorkspacePage::Kind::Document || view->url().isEmpty();
    // Query and fragment may carry a user's data; the log keeps the page's place only.
    const QUrl place = view->url().adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
    Log::line(QStringLiteral("WebViewCoordinator: Cleaning up WebView for URL: ")
              + (document ? QStringLiteral("html-document") : place.toString()));
    // Disconnecting before blanking keeps the blank page's load from reaching loadEnded.
    disconnect(view, nullptr, this, nullptr);
    view->hide();
    if (page) {
        page->blank();
        page->runJavaScript(QStringLiteral("window.stop(); document.body.innerHTML = '';"));
    }
    if (!m_manager)
        return;
    WebViewManager *manager = m_manager;
    // The 200 ms delay gives the blank load and the stop script time to run before the view is
    // freed. The QPointer guard skips the release if the view is already gone.
    Scheduler::instance().singleShot(200, manager, [manager, view] {
        if (view)
            manager->releaseWebView(view);
    });
}
