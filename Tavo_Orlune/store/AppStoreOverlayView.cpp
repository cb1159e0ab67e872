/*
 * Shows one content widget in a rounded panel over a dimmed backdrop, with a round close button
 * centred above it. resizeEvent places the panel and the button from the static rect helpers.
 * paintEvent draws the backdrop, then a layered shadow that follows the panel's current scale and
 * opacity. On the first show a ticker drives setEntranceProgress, which pushes scale and opacity
 * into the panel's ScaleEffect on one channel and repaints. The close button, a left click on the
 * backdrop and Escape all reach the owner through requestClose.
 */
#include "store/AppStoreOverlayView.h"
#include "theme/CircleButton.h"
#include "theme/Color.h"
#include "theme/ScaleEffect.h"
#include "Platform/Scheduler.h"

#include <QEasingCurve>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// One tick every 16 ms is about 60 updates per second.
constexpr qint64 kFrameMs = 16;
const QString kEntranceChannel = QStringLiteral("overlayEntrance");

// The panel: the content on the app background, clipped to rounded corners. It takes the
// presses its content leaves, so that a click inside the panel never reaches the backdrop.
class OverlayPanel : public QWidget {
public:
    explicit OverlayPanel(QWidget *content, QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("appStoreOverlayPanel"));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), AppStoreOverlayView::panelRadius, AppStoreOverlayView::panelRadius);
        p.fillPath(path, Color::appBackground());
    }
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), AppStoreOverlayView::panelRadius, AppStoreOverlayView::panelRadius);
        // The mask also clips the child content to the rounded shape, which the fill in paintEvent
        // alone would not.
        setMask(QRegion(path.toFillPolygon().toPolygon()));
    }
    // Accepting here keeps presses inside the panel from reaching the overlay, whose
    // mousePressEvent would ask to close.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
};
}

AppStoreOverlayView::AppStoreOverlayView(QWidget *appStoreView, std::function<void()> onClose, QWidget *parent)
    : QWidget(parent)
    , m_appStoreView(appStoreView)
    , m_onClose(std::move(onClose))
{
    setObjectName(QStringLiteral("appStoreOverlay"));
    setFocusPolicy(Qt::StrongFocus);
    m_panel = new OverlayPanel(appStoreView, this);
    // The guard makes a click that arrives after the overlay is destroyed do nothing.
    QPointer<AppStoreOverlayView> self(this);
    m_closeButton = new CircleButton(QStringLiteral("btn_close"), nullptr, std::nullopt, closeButtonSize, [self] {
        if (self)
            self->requestClose();
    }, this);
    // Hidden look until the entrance: the backdrop and the button already show.
    ScaleEffect *effect = ScaleEffect::of(m_panel);
    // The panel starts at scale 0.9 and opacity 0, so it stays unseen until the entrance.
    effect->setScale(kEntranceChannel, m_scale);
    effect->setOpacity(kEntranceChannel, m_opacity);
}

QRect AppStoreOverlayView::closeButtonRect(const QSize &size)
{
    // For width 1000 the button sits at x 488, y 20.
    return QRect((size.width() - closeButtonSize) / 2, closeRowPadding, closeButtonSize, closeButtonSize);
}

QRect AppStoreOverlayView::panelRect(const QSize &size)
{
    // With 20 of padding on each side of a 24 button, the panel starts at y 64.
    const int top = closeRowPadding * 2 + closeButtonSize;
    // For an overlay of 1000x800 this gives (40, 64, 920, 696). The max(0, ...) keeps the size
    // non-negative in small windows.
    return QRect(panelMargin, top, std::max(0, size.width() - 2 * panelMargin), std::max(0, size.height() - top - panelMargin));
}

void AppStoreOverlayView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_panel->setGeometry(panelRect(size()));
    m_closeButton->setGeometry(closeButtonRect(size()));
}

void AppStoreOverlayView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The backdrop is black at alpha 102 (0.4 of 255).
    p.fillRect(rect(), QColor(0, 0, 0, qRound(0.4 * 255)));
    // Before the entrance starts the opacity is 0, so no shadow is drawn.
    if (m_opacity <= 0)
        return;
    // The panel's shadow (black at 0.3, radius 20, 10 down), drawn as soft layers under the
    // panel's current look.
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF panel = m_panel->geometry();
    const QPointF centre = panel.center();
    // The shadow takes the panel's scaled size about its centre, then moves 10 down.
    QRectF look(QPointF(), panel.size() * m_scale);
    look.moveCenter(centre + QPointF(0, 10));
    constexpr int layers = 10;
    // Ten rings are drawn from the widest (spread 20) to the narrowest, each about 8 of 255 alpha
    // at full opacity. They stack, so the centre is darkest.
    for (int i = layers; i >= 1; --i) {
        const qreal spread = 2.0 * i;
        p.setBrush(QColor(0, 0, 0, qRound(255 * 0.3 * m_opacity / layers)));
        p.drawRoundedRect(look.adjusted(-spread, -spread, spread, spread), panelRadius + spread, panelRadius + spread);
    }
}

void AppStoreOverlayView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!focusWidget())
        setFocus(Qt::OtherFocusReason);
    // m_isVisible lets only the first show run the entrance.
    if (!m_isVisible)
        startEntrance();
}

void AppStoreOverlayView::startEntrance()
{
    m_isVisible = true;
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // An ease-out curve that levels off at 1, so most of the movement comes early.
    curve.addCubicBezierSegment(QPointF(0.33, 1.0), QPointF(0.68, 1.0), QPointF(1.0, 1.0));
    Scheduler &s = Scheduler::instance();
    const qint64 start = s.monotonicMs();
    QPointer<AppStoreOverlayView> self(this);
    m_entranceTicker = s.repeating(kFrameMs, this, [self, start, curve] {
        if (!self)
            return;
        // t runs from 0 to 1 over entranceMs, so 150 ms gives 0.5. The clamp stops a late tick
        // from overshooting.
        const qreal t = std::clamp(qreal(Scheduler::instance().monotonicMs() - start) / entranceMs, 0.0, 1.0);
        // The last tick sets exactly 1, then the ticker is cancelled.
        self->setEntranceProgress(t >= 1.0 ? 1.0 : curve.valueForProgress(t));
        if (t >= 1.0) {
            Scheduler::instance().cancel(self->m_entranceTicker);
            self->m_entranceTicker = 0;
            ScaleEffect::releaseIfIdle(self->m_panel);
        }
    });
}

void AppStoreOverlayView::setEntranceProgress(qreal progress)
{
    // Progress 0.5 gives scale 0.95 and opacity 0.5.
    m_scale = hiddenScale + (1.0 - hiddenScale) * progress;
    m_opacity = progress;
    ScaleEffect *effect = ScaleEffect::of(m_panel);
    effect->setScale(kEntranceChannel, m_scale);
    effect->setOpacity(kEntranceChannel, m_opacity);
    update();
}

void AppStoreOverlayView::mousePressEvent(QMouseEvent *event)
{
    // Only presses that reach the overlay itself: the backdrop, the panel's margins and the
    // empty parts of the close row. The panel and the button take their own.
    event->accept();
    // Every press is accepted, but only the left button asks to close.
    if (event->button() == Qt::LeftButton)
        requestClose();
}

void AppStoreOverlayView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Escape) {
        // Ignoring other keys lets them travel on to the parent.
        event->ignore();
        return;
    }
    // Each press and each auto-repeat asks again; the owner decides what a repeat means.
    event->accept();
    requestClose();
}

void AppStoreOverlayView::requestClose()
{
    // With no callback, close requests do nothing.
    if (!m_onClose)
        return;
    auto onClose = m_onClose; // the owner may delete this overlay
    onClose();
}
