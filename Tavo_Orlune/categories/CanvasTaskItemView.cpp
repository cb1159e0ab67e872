/*
 * Lays out and paints the wide task card: a blurred backdrop under an inset rounded fill, a
 * thumbnail of the app icons or a gradient placeholder, a one-line title over a progress bar or a
 * summary pill, and a delete button. Every rectangle is derived from fillRect less the same
 * padding, so hit testing and painting use the same geometry. Hover events go through controlAt,
 * which picks the part under the pointer and drives both the card's lift and each control's own
 * spring scale. refreshDisplay pushes the current apps into the icon row and fades the backdrops
 * in when the shown icon names change.
 */
#include "categories/CanvasTaskItemView.h"

#include "Platform/Assets.h"
#include "Platform/Scheduler.h"
#include "categories/AppIconRow.h"
#include "categories/BlurredIconCache.h"
#include "categories/CardShadow.h"
#include "categories/PaintedAnimation.h"
#include "categories/ScaleTransition.h"
#include "categories/StreamProgressBar.h"
#include "categories/TaskThumbnailView.h"
#include "categories/ViewSummaryButton.h"
#include "model/AppIconData.h"
#include "model/TaskData.h"
#include "theme/Color.h"
#include "theme/Fonts.h"
#include "theme/Sizes.h"
#include "theme/TemplateImage.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kSideInset = 12;
constexpr int kPadLeading = 8;
constexpr int kPadTrailing = 12;
constexpr int kPadTop = 8;
constexpr int kPadBottom = 8;
constexpr int kRowSpacing = 12;
constexpr int kColumnSpacing = 16;
constexpr int kDeleteEdge = 16;
constexpr int kDeleteHitMargin = 8;
constexpr QSize kThumbnail(int(Sizes::thumbnailWidth), int(Sizes::thumbnailHeight));
constexpr qreal kThumbnailRadius = Sizes::thumbnailCornerRadius;
constexpr int kPlaceholderEdge = 40;
constexpr qreal kPlaceholderRadius = 12;
constexpr int kHoverMs = 200;
constexpr int kAppearMs = 300;
constexpr int kAppsMs = 300;
// The spring used by the thumbnail, summary and delete hover scales in setHoveredControl.
const Spring kControlHoverSpring{0.4, 1.0};
} // namespace

CanvasTaskItemView::CanvasTaskItemView(TaskData *task, int gradientIndex, bool isPanelCollapsed, ModelContext *modelContext, QWidget *parent)
    : PaintedTaskCard(cardSize, task, modelContext, {QStringLiteral("TaskItemView"), QStringLiteral("TaskCardView"), true, true},
                      AppIconRow::Sizing::ByCount, 0, parent)
    , m_gradientIndex(gradientIndex)
    , m_isPanelCollapsed(isPanelCollapsed)
    , m_thumbnailGradient(Gradients::taskCardGradient(gradientIndex))
    , m_appear(new PaintedAnimation(0.0, this))
    , m_hover(new PaintedAnimation(1.0, this))
    , m_thumbnailHover(new PaintedAnimation(1.0, this))
    , m_summaryHover(new PaintedAnimation(1.0, this))
    , m_deleteHover(new PaintedAnimation(1.0, this))
    , m_appsFade(new PaintedAnimation(1.0, this))
{
    repaintOn({m_appear, m_hover, m_thumbnailHover, m_summaryHover, m_deleteHover, m_appsFade});
    // Runs before the widget is shown, so the icon row is filled but no fade starts.
    refreshDisplay();
    resize(sizeHint());
}

QRect CanvasTaskItemView::fillRect() const
{
    return cardRect().adjusted(kSideInset, 0, -kSideInset, 0);
}

QRect CanvasTaskItemView::thumbnailRect() const
{
    const QRect content = fillRect().adjusted(kPadLeading, kPadTop, -kPadTrailing, -kPadBottom);
    // If the content spans rows 8 to 79, which is the 88-high card less 8 above and below,
    // center() rounds down to 43; the +1 gives the exact middle, 44.
    return QRect(QPoint(content.left(), content.center().y() - kThumbnail.height() / 2 + 1), kThumbnail);
}

QRect CanvasTaskItemView::deleteButtonRect() const
{
    const QRect content = fillRect().adjusted(kPadLeading, kPadTop, -kPadTrailing, -kPadBottom);
    // content.right() + 1 is the content's exclusive right edge, so the 16-pixel button ends flush
    // with it.
    return QRect(content.right() + 1 - kDeleteEdge, content.center().y() - kDeleteEdge / 2 + 1, kDeleteEdge, kDeleteEdge);
}

QRect CanvasTaskItemView::deleteHitRect() const
{
    return deleteButtonRect().adjusted(-kDeleteHitMargin, -kDeleteHitMargin, kDeleteHitMargin, kDeleteHitMargin);
}

QRect CanvasTaskItemView::titleRect() const
{
    // The text column fills what the thumbnail and the delete button leave, centred vertically.
    const QRect content = fillRect().adjusted(kPadLeading, kPadTop, -kPadTrailing, -kPadBottom);
    // The title starts 12 past the thumbnail.
    const int left = thumbnailRect().right() + 1 + kRowSpacing;
    // It stops 12 before the delete button, or runs to the content edge when the progress bar
    // replaces the button.
    const int right = showsDeleteButton() ? deleteButtonRect().left() - kRowSpacing : content.right() + 1;
    const int titleHeight = QFontMetrics(Fonts::emphasisFont()).height();
    const int statusHeight = showsProgressBar() ? StreamProgressBar::barHeight : ViewSummaryButton::pillSize.height();
    // Centring the whole column of title, 16 spacing and bar or pill places the title at its top;
    // for example, a 20-high title over a 28-high pill makes a 64 column whose top is 32 above the
    // middle.
    const int columnHeight = titleHeight + kColumnSpacing + statusHeight;
    // The width is clamped at 0 when the thumbnail and button leave no room between them.
    return QRect(left, content.center().y() + 1 - columnHeight / 2, std::max(0, right - left), titleHeight);
}

QRect CanvasTaskItemView::progressBarRect() const
{
    const QRect title = titleRect();
    // Sits 16 below the title at the same width; the pill below is placed the same way at its own
    // fixed size.
    return QRect(title.left(), title.bottom() + 1 + kColumnSpacing, title.width(), StreamProgressBar::barHeight);
}

QRect CanvasTaskItemView::summaryPillRect() const
{
    const QRect title = titleRect();
    return QRect(QPoint(title.left(), title.bottom() + 1 + kColumnSpacing), ViewSummaryButton::pillSize);
}

QRect CanvasTaskItemView::summaryHitRect() const
{
    const int m = ViewSummaryButton::hitMargin;
    return summaryPillRect().adjusted(-m, -m, m, m);
}

QString CanvasTaskItemView::titleText() const
{
    const TaskData *current = currentTask();
    const QString title = current ? current->title() : QString();
    // One line: breaks are drawn as spaces and the end is cut with "…" when it does not fit.
    QString flat = title;
    flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // Elided against the current titleRect width, so the title gets the extra room when the delete
    // button is hidden.
    return QFontMetrics(Fonts::emphasisFont()).elidedText(flat, Qt::ElideRight, titleRect().width());
}

bool CanvasTaskItemView::showsPlaceholder() const
{
    // When this is true, paintThumbnail draws the gradient and placeholder instead of icons.
    return iconRow()->apps().isEmpty();
}

QString CanvasTaskItemView::thumbnailBackdropIconName() const
{
    const QList<AppIconData *> apps = iconRow()->apps();
    // Empty when there are no apps or the last entry is null.
    return apps.isEmpty() || !apps.last() ? QString() : apps.last()->iconName();
}

qreal CanvasTaskItemView::currentScale() const
{
    // Appearing grows the card from 95 % to 100 % and hover multiplies on top: fully appeared and
    // hovered gives 1.03, half appeared and at rest gives 0.975.
    return m_hover->value() * (0.95 + 0.05 * m_appear->value());
}

qreal CanvasTaskItemView::currentOpacity() const
{
    return m_appear->value();
}

void CanvasTaskItemView::setPaintOpacity(qreal opacity)
{
    // An unchanged value returns early to avoid a needless repaint.
    if (opacity == m_paintOpacity)
        return;
    m_paintOpacity = opacity;
    update();
}

void CanvasTaskItemView::refreshDisplay()
{
    const QList<AppIconData *> apps = displayedApps();
    iconRow()->setApps(apps);
    QStringList iconNames;
    for (const AppIconData *a : apps)
        iconNames.append(a ? a->iconName() : QString());
    // Only a visible card fades; a hidden one just records the names.
    if (iconNames != m_shownIconNames && isVisible()) {
        // New icons: the backdrops fade in over 0.3 s.
        m_appsFade->setValue(0.0);
        m_appsFade->animateTo(1.0, kAppsMs, QEasingCurve::InOutQuad);
    }
    m_shownIconNames = iconNames;
    trackStatus();
    // When the progress bar removes the delete button under the pointer, the hover is reset so its
    // scale and pointing cursor don't linger.
    if (!showsDeleteButton() && m_hoveredControl == Control::Delete)
        setHoveredControl(Control::None);
    updateTicking();
    update();
}

void CanvasTaskItemView::hideEvent(QHideEvent *event)
{
    PaintedTaskCard::hideEvent(event);
    // Cleared here and set again only by appear().
    m_isItemVisible = false;
}

void CanvasTaskItemView::appear()
{
    m_isAnimating = true;
    m_isItemVisible = true;
    // Grows and fades in over 0.3 s, while the behaviours run their own entrance.
    m_appear->animateTo(1.0, kAppearMs, QEasingCurve::OutQuad);
    behaviours()->appear();
}

void CanvasTaskItemView::setHovering(bool hovering)
{
    // A collapsed panel ignores the pointer, so the card never lifts there.
    hovering = hovering && !m_isPanelCollapsed;
    if (hovering == m_isHovering)
        return;
    m_isHovering = hovering;
    // Reads the m_isHovering just set and animates to 1.03 or 1.0 over 0.2 s.
    m_hover->animateTo(hoverScaleTarget(), kHoverMs, QEasingCurve::InOutQuad);
}

void CanvasTaskItemView::setHoveredControl(Control control)
{
    if (control == m_hoveredControl)
        return;
    m_hoveredControl = control;
    // Each control's own hover lift, whatever the card's.
    m_thumbnailHover->animateTo(control == Control::Thumbnail ? 1.1 : 1.0, kControlHoverSpring);
    m_summaryHover->animateTo(control == Control::Summary ? 1.05 : 1.0, kControlHoverSpring);
    m_deleteHover->animateTo(control == Control::Delete ? 1.1 : 1.0, kControlHoverSpring);
    // Arrow over the card body or outside it; pointing hand over the thumbnail and the buttons.
    setCursor(control == Control::Card || control == Control::None ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

CanvasTaskItemView::Control CanvasTaskItemView::controlAt(const QPointF &widgetPoint) const
{
    const QPointF p = toCard(widgetPoint);
    // Delete and summary are tested before the card shape because their hit areas extend beyond
    // their images and may reach past the rounded card.
    if (showsDeleteButton() && QRectF(deleteHitRect()).contains(p))
        return Control::Delete;
    if (showsSummaryButton() && QRectF(summaryHitRect()).contains(p))
        return Control::Summary;
    // Points in the cut corners count as outside the card.
    if (!rounded(cardRect(), cornerRadius).contains(p))
        return Control::None;
    if (QRectF(thumbnailRect()).contains(p))
        return Control::Thumbnail;
    return Control::Card;
}

bool CanvasTaskItemView::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove: {
        const QPointF pos = static_cast<QHoverEvent *>(event)->position();
        const Control c = controlAt(pos);
        // Any part, including the plain body, lifts the card; only None drops it.
        setHovering(c != Control::None);
        setHoveredControl(c);
        break;
    }
    case QEvent::HoverLeave:
    // Both leave events reset the hover, whichever one the widget receives.
    case QEvent::Leave:
        setHovering(false);
        setHoveredControl(Control::None);
        break;
    default:
        break;
    }
    // Always passed on, so the base class still handles every event.
    return QWidget::event(event);
}

void CanvasTaskItemView::thumbnailTap()
{
    // Without a handler the thumbnail swallows the tap: it never opens the task.
    if (m_onThumbnailTap)
        m_onThumbnailTap();
}

void CanvasTaskItemView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Opacity is the appear value times the host's fade; when beginPaint refuses, nothing is
    // painted.
    if (!beginPaint(p, m_appear->value() * m_paintOpacity))
        return;
    const QRectF card = cardRect();

    // The shadow is drawn before the clip, because it lies outside the card shape.
    CardShadow::paint(p, card, cornerRadius, QColor(0, 0, 0, 8), 6, QPointF(0, 6));
    const QPainterPath shape = rounded(card, cornerRadius);
    p.save();
    // Everything up to the final restore is clipped to the rounded card.
    p.setClipPath(shape, Qt::IntersectClip);

    // Backdrop: the blurred last icon over the whole card, then the inset fill and its edge.
    const QList<AppIconData *> apps = iconRow()->apps();
    const QImage backdrop = behaviours()->blurredBackground(apps, cardSize, BlurredIconCache::Edges::FadeOut, devicePixelRatioF());
    if (!backdrop.isNull()) {
        p.save();
        // The backdrop follows the apps fade, so new icons blend in instead of popping.
        p.setOpacity(p.opacity() * m_appsFade->value());
        p.drawImage(card.topLeft(), backdrop);
        p.restore();
    }
    const QPainterPath fill = rounded(fillRect(), cornerRadius);
    // The fill is 12 narrower on each side, so the backdrop still shows at the ends; a 2-wide
    // mitred outline strokes it.
    p.fillPath(fill, Color::canvasCardBorder());
    QPen edge(Color::cardOutline(), 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    edge.setMiterLimit(10);
    p.strokePath(fill, edge);

    paintThumbnail(p);
    paintTextColumn(p);

    if (showsDeleteButton()) {
        p.save();
        const QRectF button = deleteButtonRect();
        // Scaled about its own centre by the delete hover spring, 1.1 under the pointer.
        scaleAbout(p, button.center(), m_deleteHover->value());
        TemplateImage::draw(p, QStringLiteral("btn_delete"), button, Color::hex(u"#FDFEFF", 0.4));
        p.restore();
    }
    p.restore();
}

void CanvasTaskItemView::paintThumbnail(QPainter &p)
{
    const QRectF r = thumbnailRect();
    p.save();
    // The hover scale is applied first, so the shadow, clip, content and border all grow together.
    scaleAbout(p, r.center(), m_thumbnailHover->value());
    CardShadow::paint(p, r, kThumbnailRadius, QColor(0, 0, 0, 26), 4, QPointF(0, 4));
    const QPainterPath clip = rounded(r, kThumbnailRadius);
    p.setClipPath(clip, Qt::IntersectClip);
    const QList<AppIconData *> apps = iconRow()->apps();
    if (!apps.isEmpty()) {
        const QImage backdrop = BlurredIconCache::image(thumbnailBackdropIconName(), kThumbnail, TaskThumbnailView::blurRadius,
                                                        devicePixelRatioF());
        if (!backdrop.isNull()) {
            p.save();
            p.setOpacity(p.opacity() * m_appsFade->value());
            p.drawImage(r.topLeft(), backdrop);
            p.restore();
        }
        iconRow()->paint(p, r);
    } else {
        // With no apps, the gradient fills the thumbnail and a 40-pixel placeholder icon with
        // 12-radius corners sits in the centre.
        p.fillPath(clip, m_thumbnailGradient.in(r));
        const QRectF placeholder(r.center() - QPointF(kPlaceholderEdge / 2.0, kPlaceholderEdge / 2.0), QSizeF(kPlaceholderEdge, kPlaceholderEdge));
        p.save();
        p.setClipPath(rounded(placeholder, kPlaceholderRadius), Qt::IntersectClip);
        const QPixmap picture = Assets::pixmap(TaskCardBehaviours::placeholderIconName, placeholder.size().toSize(), devicePixelRatioF());
        // A missing placeholder asset leaves only the gradient.
        if (!picture.isNull())
            p.drawPixmap(placeholder.topLeft(), picture);
        p.restore();
    }
    QPen border(QColor(255, 255, 255, 204), 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    border.setMiterLimit(10);
    p.setPen(border);
    p.setBrush(Qt::NoBrush);
    // The half-pixel inset puts the 1-wide border on whole pixels just inside the clip.
    p.drawPath(rounded(r.adjusted(0.5, 0.5, -0.5, -0.5), kThumbnailRadius));
    p.restore();
}

void CanvasTaskItemView::paintTextColumn(QPainter &p)
{
    p.save();
    p.setFont(Fonts::emphasisFont());
    p.setPen(Color::textPrimary());
    p.drawText(titleRect(), Qt::AlignLeft | Qt::AlignVCenter, titleText());

    // Clamped to 0..1 before use as an opacity; at 0 the status line is skipped.
    const qreal t = std::clamp(statusEntrance()->value(), 0.0, 1.0);
    if (t > 0) {
        p.setOpacity(p.opacity() * t);
        if (showsProgressBar()) {
            // The bar's motion is computed from the monotonic clock at paint time.
            StreamProgressBar::paint(p, progressBarRect(), Scheduler::instance().monotonicMs());
        } else {
            const QRectF pill = summaryPillRect();
            // The pill grows with its entrance, floored at nearlyZero so the scale is never
            // exactly zero, then times its hover lift of 1.05.
            scaleAbout(p, pill.center(), std::max(ScaleTransition::nearlyZero, t) * m_summaryHover->value());
            CardShadow::paint(p, pill, Sizes::cornerRadiusSmall, QColor(0, 0, 0, 13), 4, QPointF(0, 4));
            ViewSummaryButton::paintPill(p, pill, QStringLiteral("View Summary"));
        }
    }
    p.restore();
}
