/*
 * Draws a white holder item on the scene and keeps a native web view, made by the manager, over it
 * in viewport coordinates. place sets the native view's geometry and content zoom from the canvas
 * scale; below the minimum zoom it grabs a snapshot, hides the view, and the item paints the
 * snapshot instead. setCanvasFrame moves and resizes only the item. hideNativeView sets a removed
 * flag that makes every later place do nothing.
 */
#include "canvas/WebComponentView.h"
#include "theme/Color.h"
#include "theme/Fonts.h"
#include "workspace/WebViewManager.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <algorithm>

WebComponentView::WebComponentView(const QUrl &url, const QSizeF &size, QWidget *viewport, WebViewManager &webViews)
    : m_url(url)
    , m_size(size)
{
    // From the shared web-data store: the page sees the workspace's sign-ins, and the store
    // ends it before its profile when the application quits.
    m_webView = webViews.createWebView(viewport);
    // Without a view the item paints the off reason and the address, and place does nothing.
    if (!m_webView)
        return; // web content is off: the holder says so and shows the address
    m_webView->setObjectName(QStringLiteral("canvasWebComponent"));
    // Closing the view does not delete it; the destructor does.
    m_webView->setAttribute(Qt::WA_DeleteOnClose, false);
    webViews.loadPage(m_webView, url);
}

WebComponentView::~WebComponentView()
{
    delete m_webView; // nothing when the viewport already took it
}

QRectF WebComponentView::boundingRect() const
{
    return QRectF(QPointF(0, 0), m_size);
}

void WebComponentView::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const QRectF r = boundingRect();
    // White first, so the holder is never transparent under the snapshot or the text.
    painter->fillRect(r, Qt::white);
    // The snapshot is stretched over the whole bounds, where the native view was.
    if (m_showingSnapshot && !m_snapshot.isNull())
        painter->drawPixmap(r, m_snapshot, QRectF(m_snapshot.rect()));
    if (!m_webView) {
        // Text inset 16 on each side; the address line starts 8 below the caption's height.
        const QRectF text = r.adjusted(16, 16, -16, -16);
        const QFontMetricsF caption(Fonts::captionFont());
        painter->setFont(Fonts::captionFont());
        painter->setPen(Color::textSecondary());
        painter->drawText(text, Qt::AlignLeft | Qt::AlignTop,
                          caption.elidedText(WebViewManager::offReason(), Qt::ElideRight, text.width()));
        painter->setFont(Fonts::bodyFont());
        painter->setPen(Color::messageText());
        painter->drawText(text.adjusted(0, caption.height() + 8, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                          QFontMetricsF(Fonts::bodyFont()).elidedText(m_url.toDisplayString(), Qt::ElideMiddle, text.width()));
    }
}

void WebComponentView::setCanvasFrame(const QRectF &frame)
{
    setPos(frame.topLeft());
    // prepareGeometryChange is needed before the bounding rect changes, and only then.
    if (frame.size() != m_size) {
        prepareGeometryChange();
        m_size = frame.size();
    }
}

void WebComponentView::place(const QRectF &viewFrame, qreal scale)
{
    // A removed component stays hidden whatever the viewport does.
    if (!m_webView || m_removed)
        return;
    if (scale < minimumZoomFactor) {
        if (!m_showingSnapshot) {
            // The last picture of the page at the smallest zoom the engine allows.
            if (m_webView->isVisible())
                m_snapshot = m_webView->grab();
            m_webView->hide();
            m_showingSnapshot = true;
            // Repaint so the item draws the snapshot.
            update();
        }
        return;
    }
    if (m_showingSnapshot) {
        // Leaving snapshot mode repaints the holder without the picture.
        m_showingSnapshot = false;
        update();
    }
    m_webView->setGeometry(viewFrame.toAlignedRect());
    // Example: scale 6 gives zoom 5, scale 0.3 stays 0.3; scales below 0.25 never reach here.
    const qreal zoom = std::clamp(scale, minimumZoomFactor, maximumZoomFactor);
    // Skips setting an unchanged zoom on every pan.
    if (!qFuzzyCompare(m_webView->zoomFactor(), zoom))
        m_webView->setZoomFactor(zoom);
    if (!m_webView->isVisible())
        m_webView->show();
}

void WebComponentView::hideNativeView()
{
    // Set before hiding, so no later place shows the view again.
    m_removed = true;
    if (m_webView)
        m_webView->hide();
}
