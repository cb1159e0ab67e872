#include "workspace/WebView.h"
#include "workspace/WebViewCoordinator.h"
#include "Platform/Log.h"
#include "Platform/Scheduler.h"
#include "workspace/WebContentTextView.h"
#include "workspace/WebViewManager.h"

#include <QShowEvent>
#include <QVBoxLayout>
#include <QWebEngineView>

WebView::WebView(const Content &content, WebViewManager *manager, QWidget *parent)
    : QWidget(parent)
    , m_content(content)
    , m_coordinator(new WebViewCoordinator(manager, this))
    , m_layout(new QVBoxLayout(this))
    , m_asText(manager && !manager->webContentAllowed())
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    setAttribute(Qt::WA_TranslucentBackground);
}

WebView::~WebView()
{
    // The coordinator tears its web view down while this widget is still whole.
    delete m_coordinator;
}

void WebView::setContent(const Content &content)
{
    m_content = content;
    if (isVisible())
        updateHostedView();
}

void WebView::updateHostedView()
{
    if (m_asText) {
        showAsText();
        return;
    }
    const bool hadView = m_coordinator->currentWebView() != nullptr;
    QWebEngineView *view = m_coordinator->webViewFor(m_content.kind == Content::Kind::Html);
    if (!view)
        return;
    if (!hadView) {
        m_layout->addWidget(view);
        // At its place and size, and shown, before anything loads (the layout would size
        // and show it only on a later turn): its first frames are drawn for what it shows.
        view->setGeometry(rect());
        view->show();
        // A page's first frames in a fresh view may never reach the screen (seen in views
        // under the canvas, on a busy machine), which left the panel empty or what was shown
        // before in its place. A size change makes the engine draw the page again and an
        // update takes what it drew; a few after the content's load, the last seconds later,
        // bring the content on screen however late the first frames came.
        QPointer<QWebEngineView> target(view);
        connect(view, &QWebEngineView::loadFinished, this, [this, target] { redrawAfterLoad(target); });
    }
    if (view == m_loadedInto && m_loaded == m_content)
        return;
    m_loaded = m_content;
    m_loadedInto = view;
    m_redrawAwaited = true;
    if (m_content.kind == Content::Kind::Html)
        m_coordinator->loadHTML(m_content.html);
    else
        m_coordinator->loadURL(m_content.url);
}

void WebView::showAsText()
{
    if (!m_textView) {
        m_textView = new WebContentTextView(this);
        m_layout->addWidget(m_textView);
        // At its place and shown now, not on a later turn of the layout.
        m_textView->setGeometry(rect());
        m_textView->show();
    }
    if (m_loaded == m_content)
        return;
    m_loaded = m_content;
    if (m_content.kind == Content::Kind::Html) {
        m_textView->showDocumentSource(m_content.html);
        Log::line(QStringLiteral("WebView: Web content is off, a document is shown as its source"));
    } else {
        m_textView->showAddress(m_content.url);
        Log::line(QStringLiteral("WebView: Web content is off, a page is shown as its address"));
    }
}

void WebView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateHostedView();
}

void WebView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A minimised window keeps its content; being taken off screen lets the view go.
    if (!event->spontaneous()) {
        m_coordinator->cleanup();
        m_loaded.reset();
        m_loadedInto = nullptr;
    }
}

void WebView::redrawAfterLoad(const QPointer<QWebEngineView> &view)
{
    if (!std::exchange(m_redrawAwaited, false))
        return;
    for (const Scheduler::TimerId id : std::as_const(m_redraws))
        Scheduler::instance().cancel(id);
    m_redraws.clear();
    for (const qint64 delay : redrawDelaysMs)
        m_redraws.append(redrawSoon(view, delay));
}

Scheduler::TimerId WebView::redrawSoon(const QPointer<QWebEngineView> &view, qint64 delayMs)
{
    QPointer<WebView> self(this);
    return Scheduler::instance().singleShot(delayMs, this, [self, view] {
        if (!self || !view || view != self->m_coordinator->currentWebView() || !view->isVisible())
            return;
        const QSize size = view->size();
        view->resize(size.width(), std::max(1, size.height() - 1));
        view->resize(size);
        // A frame the engine delivered may wait in the view's surface until the view is
        // painted again: a repaint of the window alone does not take it.
        view->update();
        for (QWidget *child : view->findChildren<QWidget *>())
            child->update();
    });
}
