#include "workspace/TaskWorkspaceView.h"

#include "workspace/WebContentTextView.h"

#include "categories/CardShadow.h"
#include "chat/EmbeddedChatView.h"
#include "theme/Animations.h"
#include "theme/Color.h"
#include "workspace/BottomMenuContainerView.h"
#include "workspace/ScaledLayer.h"
#include "workspace/SideChatView.h"
#include "workspace/TaskWorkspaceViewModel.h"
#include "workspace/WebContentTextView.h"
#include "workspace/WebView.h"
#include "workspace/WebViewManager.h"
#include "workspace/WorkspaceContent.h"

#include <QEvent>
#include <QGraphicsProxyWidget>
#include <QHideEvent>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QPainter>
#include <QPainterPath>
#include <QShowEvent>
#include <QVariantAnimation>
#include <QWebEngineView>
#include <algorithm>
#include <cmath>

namespace {

QPainterPath roundedRect(const QRectF &rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// The engine's smallest content zoom: the host hides the workspace below it.
constexpr qreal kSmallestContentZoom = 0.25;

// The white edge of the content, drawn above whatever the content slot shows, at the panel's scale.
class ContentFrame : public QWidget {
public:
    explicit ContentFrame(QWidget *parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
    }
    void setScale(qreal scale)
    {
        m_scale = scale;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(m_scale, m_scale);
        p.setPen(QPen(Qt::white, 1));
        p.setBrush(Qt::NoBrush);
        const QRectF bounds(QPointF(0, 0), QSizeF(size()) / m_scale);
        p.drawPath(roundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), TaskWorkspaceView::contentCornerRadius));
    }

private:
    qreal m_scale = 1;
};

// The soft shadows, black at the design's opacities.
QColor shadow(qreal opacity)
{
    return QColor(0, 0, 0, qRound(255 * opacity));
}

constexpr qreal kPanelShadowRadius = 20;
const QPointF kPanelShadowOffset(0, 20);

// The dock's two shadows: its ground's own and the workspace's around it.
struct DockShadow {
    qreal radius;
    QPointF offset;
};
constexpr DockShadow kDockShadows[] = {{6.5, QPointF(0, 11)}, {6, QPointF(0, 4)}};

// Where the dock at geometry (in points at scale 1) casts its shadows.
QRectF dockShadowArea(const QRectF &geometry)
{
    QRectF area = geometry;
    for (const DockShadow &s : kDockShadows)
        area |= geometry.marginsAdded(QMarginsF(CardShadow::reach(s.radius, s.offset)));
    return area;
}

// The old content as it was last drawn, fading out over the new one.
class CrossFade : public QWidget {
public:
    CrossFade(const QPixmap &picture, QWidget *parent) : QWidget(parent), m_picture(picture)
    {
        setObjectName(QStringLiteral("contentCrossFade"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
    }
    void setOpacity(qreal opacity)
    {
        m_opacity = opacity;
        update();
    }
    qreal opacity() const { return m_opacity; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setOpacity(m_opacity);
        p.drawPixmap(0, 0, m_picture);
    }

private:
    QPixmap m_picture;
    qreal m_opacity = 1;
};

// The panel's shadow, on the workspace's parent beneath the workspace: the panel itself is
// opaque, so only what falls around it shows. It takes no input, so a press beside the panel
// still reaches the canvas.
class PanelShadow : public QWidget {
public:
    explicit PanelShadow(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("workspacePanelShadow"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
    }
    // How far the shadow of a panel shown at the scale reaches beyond it on each side, in pixels.
    static QMargins reach(qreal scale)
    {
        const QMargins r = CardShadow::reach(kPanelShadowRadius, kPanelShadowOffset);
        const auto scaled = [scale](int v) { return int(std::ceil(v * scale)); };
        return {scaled(r.left()), scaled(r.top()), scaled(r.right()), scaled(r.bottom())};
    }
    void setScale(qreal scale)
    {
        m_scale = scale;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QRectF panel = QRectF(rect()).marginsRemoved(reach(m_scale));
        p.translate(panel.topLeft());
        p.scale(m_scale, m_scale);
        CardShadow::paint(p, QRectF(QPointF(0, 0), panel.size() / m_scale), TaskWorkspaceView::panelCornerRadius, shadow(0.05),
                          kPanelShadowRadius, kPanelShadowOffset);
    }

private:
    qreal m_scale = 1;
};

} // namespace

TaskWorkspaceView::TaskWorkspaceView(const QString &initialUrl, TaskData *selectedTask, ModelContext *modelContext,
                                     ChatCoordinator *coordinator, WebViewManager *webViews, QWidget *parent)
    : QWidget(parent)
    , m_viewModel(new TaskWorkspaceViewModel(initialUrl, selectedTask, modelContext, this))
    , m_webViews(webViews)
    , m_contentSlot(new QWidget(this))
    , m_contentFrame(new ContentFrame(m_contentSlot))
    , m_dock(new BottomMenuContainerView(m_viewModel->taskApps(), m_viewModel->selectedApp()))
    , m_sideChat(new SideChatView(selectedTask, modelContext, coordinator))
    , m_dockLayer(new ScaledLayer(m_dock, [this](QPainter &p, const QRectF &) { paintPanel(p); }, this))
    , m_sideChatLayer(new ScaledLayer(m_sideChat, [this](QPainter &p, const QRectF &) { paintPanel(p); }, this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    // The dock and the chat are shown from the start, so that their layers have nothing left
    // to draw again after the panel's first frame; they are hidden while the panel is.
    m_dock->show();
    m_sideChat->show();
    m_contentSlot->installEventFilter(this);
    // The dock's shadows, painted here, reach past it: they move with its springs, and the
    // dock stays centred under the content at every size.
    m_dock->installEventFilter(this);
    // The chat and its placeholder ask for different widths.
    m_sideChat->installEventFilter(this);

    if (parent)
        m_panelShadow = new PanelShadow(parent);
    connect(m_viewModel, &TaskWorkspaceViewModel::changed, this, &TaskWorkspaceView::updateContent);
    connect(m_dock, &BottomMenuContainerView::selectionWritten, m_viewModel, &TaskWorkspaceViewModel::setSelectedApp);
    updateContent();
}

TaskWorkspaceView::~TaskWorkspaceView()
{
    // The web view goes first, while the manager it came from is surely there.
    delete m_webView;
    delete m_panelShadow.data();
}

QSize TaskWorkspaceView::sizeHint() const
{
    const QSize dock = m_dock->sizeHint();
    return {858 + SideChatView::chatWidth + 3 * spacing, contentHeight + dock.height() + 3 * spacing};
}

void TaskWorkspaceView::setFrame(const QRect &frame, qreal scale, const QSize &logicalSize)
{
    if (scale <= 0)
        return;
    const bool rescaled = !qFuzzyCompare(scale, m_scale) || logicalSize != m_logicalSize;
    m_scale = scale;
    m_logicalSize = logicalSize;
    static_cast<ContentFrame *>(m_contentFrame)->setScale(scale);
    if (m_panelShadow)
        static_cast<PanelShadow *>(m_panelShadow.data())->setScale(scale);
    setGeometry(frame);
    if (rescaled) {
        layoutPanel();
        placePanelShadow();
        update();
    }
    zoomContent();
}

QSize TaskWorkspaceView::logicalSize() const
{
    return m_logicalSize.isValid() ? m_logicalSize : (QSizeF(size()) / m_scale).toSize();
}

QRect TaskWorkspaceView::toView(const QRectF &logical) const
{
    const QPoint topLeft(qRound(logical.left() * m_scale), qRound(logical.top() * m_scale));
    const QPoint bottomRight(qRound(logical.right() * m_scale), qRound(logical.bottom() * m_scale));
    return QRect(topLeft, bottomRight - QPoint(1, 1));
}

void TaskWorkspaceView::layoutPanel()
{
    // Laid out at the panel's size at scale 1, as the column holds it: the chat as wide as it
    // asks beside the column, the content at its height (what is left over the dock when the
    // panel is shorter), the dock centred under it.
    const QSize logical = logicalSize();
    const QRect inner = QRect(QPoint(0, 0), logical).adjusted(spacing, spacing, -spacing, -spacing);
    const int sideWidth = std::clamp(m_sideChat->sizeHint().width(), 0, std::max(0, inner.width()));
    const QRect side(inner.right() + 1 - sideWidth, inner.top(), sideWidth, std::max(0, inner.height()));
    const QRect column(inner.left(), inner.top(), std::max(0, side.left() - spacing - inner.left()), std::max(0, inner.height()));
    const QSize dock = m_dock->size();
    const int contentHeight = std::clamp(column.height() - spacing - dock.height(), 0, int(TaskWorkspaceView::contentHeight));
    m_contentRect = QRectF(column.left(), column.top(), column.width(), contentHeight);
    const QRect dockArea(QPoint(column.left() + (column.width() - dock.width()) / 2, column.top() + contentHeight + spacing), dock);
    m_sideChatLayer->place(QRectF(side), m_scale, toView(QRectF(side)));
    m_dockLayer->place(QRectF(dockArea), m_scale, toView(QRectF(dockArea)));
    m_contentSlot->setGeometry(toView(m_contentRect));
}

void TaskWorkspaceView::zoomContent()
{
    const qreal zoom = std::max(m_scale, kSmallestContentZoom);
    for (QWebEngineView *web : m_contentSlot->findChildren<QWebEngineView *>()) {
        if (!qFuzzyCompare(web->zoomFactor(), zoom))
            web->setZoomFactor(zoom);
    }
    // With web content off the content is text, and it follows the same zoom.
    for (WebContentTextView *text : m_contentSlot->findChildren<WebContentTextView *>())
        text->setZoomFactor(zoom);
}

void TaskWorkspaceView::updateContent()
{
    m_dock->setApps(m_viewModel->taskApps());
    m_dock->setSelectedApp(m_viewModel->selectedApp());

    const std::optional<WebView::Content> content = m_viewModel->currentContent();
    const QString identity = WorkspaceContent::contentIdentity(content);
    // What is shown now, drawn as it looks (a fade still running included), fades out over
    // whatever comes next. Only on screen: nothing to see otherwise.
    if (identity != m_shownIdentity && isVisible() && !m_shownIdentity.isEmpty())
        startCrossFade(grab(m_contentSlot->geometry()));
    if (!content) {
        if (m_webView) {
            delete m_webView;
            m_webView = nullptr;
        }
    } else if (identity != m_shownIdentity || !m_webView) {
        // What is shown changed: a fresh view with its own coordinator; the old one is torn down.
        delete m_webView;
        m_webView = new WebView(*content, m_webViews, m_contentSlot);
        layoutContent();
        m_webView->setVisible(true);
        // A fresh page shows at the panel's scale from its first frame.
        zoomContent();
        if (m_crossFade)
            m_crossFade->raise();
        m_contentFrame->raise();
    } else if (m_webView->content() != *content) {
        // The same identity for other content (two documents whose hashes meet) still loads.
        m_webView->setContent(*content);
    }
    m_shownIdentity = identity;
    m_contentSlot->update();
    // The content's shadow lies on the panel and only under content.
    update();
}

void TaskWorkspaceView::startCrossFade(const QPixmap &old)
{
    delete m_crossFade.data();
    auto *fade = new CrossFade(old, m_contentSlot);
    m_crossFade = fade;
    fade->setGeometry(m_contentSlot->rect());
    fade->show();
    fade->raise();
    m_contentFrame->raise();
    auto *animation = new QVariantAnimation(fade);
    animation->setStartValue(1.0);
    animation->setEndValue(0.0);
    animation->setDuration(crossFadeMs);
    animation->setEasingCurve(Animations::easeInOut());
    connect(animation, &QVariantAnimation::valueChanged, fade, [fade](const QVariant &v) { fade->setOpacity(v.toDouble()); });
    // At rest the new content alone is left.
    connect(animation, &QVariantAnimation::finished, fade, [fade] { fade->deleteLater(); fade->hide(); });
    animation->start();
}

void TaskWorkspaceView::placePanelShadow()
{
    if (!m_panelShadow)
        return;
    if (m_panelShadow->parentWidget() != parentWidget() || !isVisible()) {
        m_panelShadow->hide();
        return;
    }
    m_panelShadow->setGeometry(geometry().marginsAdded(PanelShadow::reach(m_scale)));
    m_panelShadow->show();
    m_panelShadow->stackUnder(this);
}

void TaskWorkspaceView::layoutContent()
{
    const QRect bounds = m_contentSlot->rect();
    m_contentFrame->setGeometry(bounds);
    if (m_webView) {
        m_webView->setGeometry(bounds);
        m_webView->setMask(QRegion(roundedRect(QRectF(bounds), contentCornerRadius * m_scale).toFillPolygon().toPolygon()));
    }
}

bool TaskWorkspaceView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_contentSlot && event->type() == QEvent::Resize) {
        layoutContent();
        if (m_crossFade)
            m_crossFade->setGeometry(m_contentSlot->rect());
    }
    // Only where the dock's shadows were and are now is drawn again, not the whole panel on
    // every frame of the dock's springs. The dock's own place is in points at scale 1.
    if (watched == m_dock && event->type() == QEvent::Resize) {
        update(QRegion(toView(dockShadowArea(QRectF(m_dock->pos(), QSizeF(static_cast<QResizeEvent *>(event)->oldSize())))))
               | toView(dockShadowArea(QRectF(m_dock->geometry()))));
        layoutPanel();
    }
    if (watched == m_dock && event->type() == QEvent::Move)
        update(QRegion(toView(dockShadowArea(QRectF(static_cast<QMoveEvent *>(event)->oldPos(), QSizeF(m_dock->size())))))
               | toView(dockShadowArea(QRectF(m_dock->geometry()))));
    if (watched == m_sideChat && event->type() == QEvent::LayoutRequest)
        layoutPanel();
    return QWidget::eventFilter(watched, event);
}

void TaskWorkspaceView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous()) {
        m_dock->setVisible(true);
        m_sideChat->setVisible(true);
        m_viewModel->appear();
    }
    placePanelShadow();
    // A page shown again is a fresh web view.
    zoomContent();
}

void TaskWorkspaceView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous()) {
        m_dock->hide();
        m_sideChat->hide();
        m_viewModel->disappear();
    }
    placePanelShadow();
}

void TaskWorkspaceView::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    placePanelShadow();
}

void TaskWorkspaceView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutPanel();
    placePanelShadow();
}

void TaskWorkspaceView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Raised over other views of the parent: the shadow follows, beneath.
    if (event->type() == QEvent::ZOrderChange)
        placePanelShadow();
}

void TaskWorkspaceView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Everything in points at scale 1, drawn at the panel's scale.
    p.scale(m_scale, m_scale);
    paintPanel(p);
}

void TaskWorkspaceView::paintPanel(QPainter &p) const
{
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(QPointF(0, 0), QSizeF(size()) / m_scale);
    const QPainterPath panel = roundedRect(bounds, panelCornerRadius);
    // Opaque: the workspace is a native view over the canvas, and whatever the scene draws
    // beneath it (its column's placeholder, another task's card) must not show through. The
    // tint lies on the canvas's own background, as it would over the column at rest.
    p.fillPath(panel, Color::appBackground());
    p.fillPath(panel, Color::hex(u"#F1F0EC", 0.4));
    // The soft shadows of what lies on the panel: the content (when there is any), the dock
    // (its ground's own and the workspace's around it) and the chat.
    if (m_webView)
        CardShadow::paint(p, m_contentRect, contentCornerRadius, shadow(0.02), 6, QPointF(0, 4));
    const QRectF dock = m_dockLayer->proxy()->geometry().adjusted(0.5, 0.5, -0.5, -0.5);
    for (const DockShadow &s : kDockShadows)
        CardShadow::paint(p, dock, BottomMenuContainerView::cornerRadius, shadow(0.02), s.radius, s.offset);
    if (EmbeddedChatView *chat = m_sideChat->chat())
        CardShadow::paint(p, QRectF(chat->geometry()).translated(m_sideChatLayer->proxy()->pos()), 0, shadow(0.02), 6, QPointF(0, 4));
    // The border lies inside the panel's edge.
    p.setPen(QPen(Qt::white, 1));
    p.drawPath(roundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), panelCornerRadius - 0.5));
}
