#include "workspace/TaskWorkspaceView.h"

#include "categories/CardShadow.h"
#include "chat/EmbeddedChatView.h"
#include "theme/Animations.h"
#include "theme/Color.h"
#include "workspace/BottomMenuContainerView.h"
#include "workspace/SideChatView.h"
#include "workspace/TaskWorkspaceViewModel.h"
#include "workspace/WebView.h"
#include "workspace/WebViewManager.h"
#include "workspace/WorkspaceContent.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QPainter>
#include <QPainterPath>
#include <QShowEvent>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

QPainterPath roundedRect(const QRectF &rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// The white edge of the content, drawn above whatever the content slot shows.
class ContentFrame : public QWidget {
public:
    explicit ContentFrame(QWidget *parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::white, 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(roundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), TaskWorkspaceView::contentCornerRadius));
    }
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

// Where the dock at geometry casts its shadows.
QRect dockShadowArea(const QRect &geometry)
{
    QRect area = geometry;
    for (const DockShadow &s : kDockShadows)
        area |= geometry.marginsAdded(CardShadow::reach(s.radius, s.offset));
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
    // How far the shadow reaches beyond the panel on each side.
    static QMargins reach() { return CardShadow::reach(kPanelShadowRadius, kPanelShadowOffset); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QRectF panel = QRectF(rect()).marginsRemoved(reach());
        CardShadow::paint(p, panel, TaskWorkspaceView::panelCornerRadius, shadow(0.05), kPanelShadowRadius, kPanelShadowOffset);
    }
};

} // namespace

TaskWorkspaceView::TaskWorkspaceView(const QString &initialUrl, TaskData *selectedTask, ModelContext *modelContext,
                                     ChatCoordinator *coordinator, WebViewManager *webViews, QWidget *parent)
    : QWidget(parent)
    , m_viewModel(new TaskWorkspaceViewModel(initialUrl, selectedTask, modelContext, this))
    , m_webViews(webViews)
    , m_contentSlot(new QWidget(this))
    , m_contentFrame(new ContentFrame(m_contentSlot))
    , m_dock(new BottomMenuContainerView(m_viewModel->taskApps(), m_viewModel->selectedApp(), this))
    , m_sideChat(new SideChatView(selectedTask, modelContext, coordinator, this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    // The host frames the panel with the canvas's scale: the content gets what is left over the
    // dock (its full height at scale 1), so the dock always stands under it inside the panel.
    m_contentSlot->setMinimumHeight(0);
    m_contentSlot->setMaximumHeight(contentHeight);
    m_contentSlot->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_contentSlot->installEventFilter(this);
    // The dock's shadows, painted here, reach past it: they move with its springs.
    m_dock->installEventFilter(this);

    auto *column = new QVBoxLayout;
    column->setSpacing(spacing);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_contentSlot, 1);
    column->addWidget(m_dock, 0, Qt::AlignHCenter);

    auto *row = new QHBoxLayout(this);
    row->setSpacing(spacing);
    row->setContentsMargins(spacing, spacing, spacing, spacing);
    row->addLayout(column, 1);
    row->addWidget(m_sideChat, 0);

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
    m_panelShadow->setGeometry(geometry().marginsAdded(PanelShadow::reach()));
    m_panelShadow->show();
    m_panelShadow->stackUnder(this);
}

void TaskWorkspaceView::layoutContent()
{
    const QRect bounds = m_contentSlot->rect();
    m_contentFrame->setGeometry(bounds);
    if (m_webView) {
        m_webView->setGeometry(bounds);
        m_webView->setMask(QRegion(roundedRect(QRectF(bounds), contentCornerRadius).toFillPolygon().toPolygon()));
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
    // every frame of the dock's springs.
    if (watched == m_dock && event->type() == QEvent::Resize)
        update(QRegion(dockShadowArea(QRect(m_dock->pos(), static_cast<QResizeEvent *>(event)->oldSize())))
               | dockShadowArea(m_dock->geometry()));
    if (watched == m_dock && event->type() == QEvent::Move)
        update(QRegion(dockShadowArea(QRect(static_cast<QMoveEvent *>(event)->oldPos(), m_dock->size())))
               | dockShadowArea(m_dock->geometry()));
    return QWidget::eventFilter(watched, event);
}

void TaskWorkspaceView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        m_viewModel->appear();
    placePanelShadow();
}

void TaskWorkspaceView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        m_viewModel->disappear();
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
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath panel = roundedRect(QRectF(rect()), panelCornerRadius);
    // Opaque: the workspace is a native view over the canvas, and whatever the scene draws
    // beneath it (its column's placeholder, another task's card) must not show through. The
    // tint lies on the canvas's own background, as it would over the column at rest.
    p.fillPath(panel, Color::appBackground());
    p.fillPath(panel, Color::hex(u"#F1F0EC", 0.4));
    // The soft shadows of what lies on the panel: the content (when there is any), the dock
    // (its ground's own and the workspace's around it) and the chat.
    if (m_webView)
        CardShadow::paint(p, QRectF(m_contentSlot->geometry()), contentCornerRadius, shadow(0.02), 6, QPointF(0, 4));
    const QRectF dock = QRectF(m_dock->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
    for (const DockShadow &s : kDockShadows)
        CardShadow::paint(p, dock, BottomMenuContainerView::cornerRadius, shadow(0.02), s.radius, s.offset);
    if (EmbeddedChatView *chat = m_sideChat->chat())
        CardShadow::paint(p, QRectF(chat->geometry().translated(m_sideChat->pos())), 0, shadow(0.02), 6, QPointF(0, 4));
    // The border lies inside the panel's edge.
    p.setPen(QPen(Qt::white, 1));
    p.drawPath(roundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), panelCornerRadius - 0.5));
}
