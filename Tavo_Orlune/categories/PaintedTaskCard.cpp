/*
 * Implements the common base of the self-painting task cards. The widget is the card grown by
 * margin on every side, and cardRect centres the card inside it. Showing and hiding start or stop
 * a scheduler ticker that redraws only the progress bar while the task streams. A show also posts
 * the subclass's appear() to the next main-queue turn, at most once. A tap fires only when a left
 * press and its release land on the same control. Painting begins with beginPaint, which applies
 * the opacity and the subclass's lift scale about the card centre, and toCard undoes that scale
 * for hit points.
 */
#include "categories/PaintedTaskCard.h"

#include "Platform/Scheduler.h"
#include "categories/PaintedAnimation.h"
#include "categories/StreamProgressBar.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace {
// The spring trackStatus uses to bring the status element from 0 back to 1.
const Spring kStatusSpring{0.5, 0.8};
} // namespace

PaintedTaskCard::PaintedTaskCard(QSize cardSize, TaskData *task, ModelContext *modelContext, const TaskCardBehaviours::Tags &tags,
                                 AppIconRow::Sizing iconSizing, int iconSpacing, QWidget *parent)
    : QWidget(parent)
    , m_cardSize(cardSize)
    , m_behaviours(new TaskCardBehaviours(task, modelContext, tags, this))
    , m_iconRow(new AppIconRow(iconSizing, iconSpacing, this, AppIconRow::Presentation::Painted))
    , m_statusEntrance(new PaintedAnimation(1.0, this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_Hover, true);
    setMouseTracking(true);
    // Every step of the status entrance repaints the whole widget; subclasses hook their own
    // animations in the same way.
    repaintOn({m_statusEntrance});
    connect(m_iconRow, &AppIconRow::repaintNeeded, this, qOverload<>(&QWidget::update));
    connect(m_behaviours, &TaskCardBehaviours::changed, this, &PaintedTaskCard::refreshDisplay);
}

PaintedTaskCard::~PaintedTaskCard()
{
    // A non-zero m_ticker is a live Scheduler id; it is cancelled so the repeating callback stops
    // with the card.
    if (m_ticker)
        Scheduler::instance().cancel(m_ticker);
}

void PaintedTaskCard::repaintOn(std::initializer_list<PaintedAnimation *> animations)
{
    for (PaintedAnimation *a : animations)
        connect(a, &PaintedAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

QSize PaintedTaskCard::sizeHint() const
{
    // Example: a 200×80 card gives a 224×104 hint with margin 12.
    return m_cardSize + QSize(2 * margin, 2 * margin);
}

void PaintedTaskCard::setCardGeometry(const QRect &frame)
{
    // Example: frame (100,50, 200×80) becomes (88,38, 224×104), so cardRect afterwards falls
    // exactly on frame.
    setGeometry(frame.adjusted(-margin, -margin, margin, margin));
}

QRect PaintedTaskCard::cardRect() const
{
    // Integer division: an odd leftover puts the extra pixel on the right or bottom side.
    return QRect(QPoint((width() - m_cardSize.width()) / 2, (height() - m_cardSize.height()) / 2), m_cardSize);
}

void PaintedTaskCard::requestDelete()
{
    m_behaviours->requestDelete(window());
}

void PaintedTaskCard::trackStatus()
{
    const QString status = rawValue(currentStreamStatus());
    // The first status seen only gets recorded, and a hidden card updates silently; only a visible
    // card whose status really changed restarts the spring from 0.
    if (!m_shownStatus.isEmpty() && status != m_shownStatus && isVisible()) {
        m_statusEntrance->setValue(0.0);
        m_statusEntrance->animateTo(1.0, kStatusSpring);
    }
    m_shownStatus = status;
}

void PaintedTaskCard::updateTicking()
{
    const bool tick = showsProgressBar() && isVisible();
    if (tick && !m_ticker) {
        // Only the progress bar's rectangle is redrawn, at the bar's frame rate; stopping resets
        // m_ticker to 0 so isTicking reports it.
        m_ticker = Scheduler::instance().repeating(StreamProgressBar::frameMs, this, [this] { update(progressBarRect()); });
    } else if (!tick && m_ticker) {
        Scheduler::instance().cancel(m_ticker);
        m_ticker = 0;
    }
}

void PaintedTaskCard::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateTicking();
    // A second show before the posted turn runs does not post again.
    if (m_appearScheduled)
        return;
    m_appearScheduled = true;
    // The appear work runs on the next turn, after this pass has drawn.
    QPointer<PaintedTaskCard> self(this);
    // The QPointer lets the queued call skip a card destroyed in the meantime.
    MainQueue::post(this, [self] {
        if (!self)
            return;
        self->m_appearScheduled = false;
        self->appear();
    });
}

void PaintedTaskCard::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    updateTicking();
}

QPointF PaintedTaskCard::toCard(const QPointF &point) const
{
    // Undo the painted lift about the card's centre.
    const QPointF c = QRectF(cardRect()).center();
    // Example: centre (112,52) and scale 1.1 map the point (123,52) to (122,52).
    return c + (point - c) / paintedScale();
}

void PaintedTaskCard::mousePressEvent(QMouseEvent *event)
{
    // Only a left press on a control is claimed; anything else goes on to QWidget, and m_pressed
    // stays None.
    m_pressed = event->button() == Qt::LeftButton ? controlAt(event->position()) : Control::None;
    if (m_pressed == Control::None) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
}

void PaintedTaskCard::mouseReleaseEvent(QMouseEvent *event)
{
    const Control pressed = m_pressed;
    m_pressed = Control::None;
    // The release must be left, follow a claimed press and land on the same control, so dragging
    // off a control cancels its tap.
    if (event->button() != Qt::LeftButton || pressed == Control::None || controlAt(event->position()) != pressed) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    switch (pressed) {
    case Control::Thumbnail:
        thumbnailTap();
        break;
    case Control::Summary:
        summaryTap();
        break;
    case Control::Delete:
        requestDelete();
        break;
    case Control::Card:
        Q_EMIT tapped();
        break;
    case Control::None:
        break;
    }
}

bool PaintedTaskCard::beginPaint(QPainter &p, qreal opacity) const
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setOpacity(opacity);
    // At zero opacity the painter is left unscaled and the caller draws nothing.
    if (p.opacity() <= 0)
        return false;
    scaleAbout(p, QRectF(cardRect()).center(), paintedScale());
    return true;
}

void PaintedTaskCard::scaleAbout(QPainter &p, const QPointF &centre, qreal scale)
{
    if (scale == 1.0)
        return;
    p.translate(centre);
    p.scale(scale, scale);
    p.translate(-centre);
}

QPainterPath PaintedTaskCard::rounded(const QRectF &r, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    return path;
}
