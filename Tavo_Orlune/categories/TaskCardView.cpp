/*
 * Paints a task's tile entirely by itself: an icon row over a blurred backdrop, the title, the
 * saved time, a bottom panel holding either a progress bar or a "View Summary" label, and a delete
 * button while hovered. refreshDisplay() is the hub: it gives the icon row its apps, updates
 * status tracking, retargets the controls animation and repaints. Three PaintedAnimations (fade,
 * hover lift, controls opacity) repaint the card on every change. The rect helpers all derive from
 * cardRect(), and both painting and controlAt() use them, so what is drawn and what is hit always
 * agree.
 */
#include "categories/TaskCardView.h"

#include "Platform/Assets.h"
#include "Platform/Scheduler.h"
#include "categories/AppIconRow.h"
#include "categories/AppIconView.h"
#include "categories/BlurredIconCache.h"
#include "categories/CardShadow.h"
#include "categories/PaintedAnimation.h"
#include "categories/ScaleTransition.h"
#include "categories/StreamProgressBar.h"
#include "model/AppIconData.h"
#include "model/TaskData.h"
#include "theme/Color.h"
#include "theme/Fonts.h"
#include "theme/TemplateImage.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace {
constexpr int kRowPaddingV = 24;
constexpr int kRowPaddingH = 20;
constexpr int kTextPadding = 16;
constexpr int kTitleLineSpacing = 3;
constexpr int kTitleMaxLines = 2;
constexpr int kTextSpacing = 8;
constexpr int kPanelHeight = 56;
constexpr int kPanelRadius = 24;
constexpr int kPanelInset = 12;
constexpr int kStatusPadding = 12;
constexpr int kDeleteEdge = 16;
constexpr int kDeletePadding = 12;
constexpr int kControlsInset = 4;
constexpr int kSummaryIconEdge = 16;
constexpr int kSummaryGap = 4;
constexpr int kHoverMs = 200;
constexpr int kFadeMs = 300;

// Maps apps to their ids in order, with a null QUuid for a null entry, so two lists compare
// position by position. A reorder or a swapped app therefore counts as a change, while the same
// apps in new objects do not.
QList<QUuid> idsOf(const QList<AppIconData *> &apps)
{
    QList<QUuid> ids;
    for (const AppIconData *a : apps)
        ids.append(a ? a->id() : QUuid());
    return ids;
}
} // namespace

// The fade starts at 0, so the card stays invisible until appear(). The lift starts at 1.0 (no
// lift) and the controls at 0 (hidden).
TaskCardView::TaskCardView(TaskData *task, ModelContext *modelContext, QWidget *parent)
    : PaintedTaskCard(cardSize, task, modelContext, {QStringLiteral("TaskCardView"), QStringLiteral("TaskCardView"), false, false},
                      AppIconRow::Sizing::Standard, iconSpacing, parent)
    , m_fade(new PaintedAnimation(0.0, this))
    , m_hover(new PaintedAnimation(1.0, this))
    , m_hoverControls(new PaintedAnimation(0.0, this))
{
    // Each tick of any of the three animations schedules a repaint, since nothing else redraws the
    // card while they run.
    repaintOn({m_fade, m_hover, m_hoverControls});
    // Loads apps and status before the first size and paint, so the card never shows up empty.
    refreshDisplay();
    resize(sizeHint());
}

QRect TaskCardView::iconRowRect() const
{
    // The icons' padded row: as tall as the tallest icon, 24 above and below, 20 at the sides.
    int tallest = 0;
    // Only the heights of the frames are used. For example, if the tallest icon is 40, the row is
    // 88 high, starting at the card's top.
    for (const QRect &f : iconRow()->iconFrames(QSize(0, 0)))
        tallest = std::max(tallest, f.height());
    const QRect card = cardRect();
    return QRect(card.left(), card.top(), card.width(), tallest + 2 * kRowPaddingV);
}

QRect TaskCardView::bottomPanelRect() const
{
    const QRect card = cardRect();
    // 56 high and inset 12 from the left, right and bottom. For a 224 x 290 card at the origin,
    // the panel spans x 12..211, and its top is 290 - 12 - 56 = 222, since bottom() + 1 is the
    // exclusive edge.
    return QRect(card.left() + kPanelInset, card.bottom() + 1 - kPanelInset - kPanelHeight, card.width() - 2 * kPanelInset, kPanelHeight);
}

QRect TaskCardView::progressBarRect() const
{
    const QRect panel = bottomPanelRect();
    // Centred vertically in the panel, with 12 kept clear at each side. A 200-wide panel gives a
    // 176-wide bar.
    return QRect(panel.left() + kStatusPadding, panel.center().y() - StreamProgressBar::barHeight / 2 + 1,
                 panel.width() - 2 * kStatusPadding, StreamProgressBar::barHeight);
}

QRect TaskCardView::summaryButtonRect() const
{
    // The label (16 high) with 12 all round, filling the panel's width.
    const QRect panel = bottomPanelRect();
    // h is 16 + 2 * 12 = 40, centred on the panel's middle like the progress bar.
    const int h = kSummaryIconEdge + 2 * kStatusPadding;
    return QRect(panel.left(), panel.center().y() - h / 2 + 1, panel.width(), h);
}

QRect TaskCardView::deleteButtonRect() const
{
    const QRect card = cardRect();
    // A 16 x 16 square, 4 + 12 = 16 in from the top and right edges. For a card at the origin that
    // is x = 224 - 4 - 12 - 16 = 192 and y = 16.
    return QRect(card.right() + 1 - kControlsInset - kDeletePadding - kDeleteEdge, card.top() + kControlsInset + kDeletePadding, kDeleteEdge,
                 kDeleteEdge);
}

// Apps deleted since they were cached show up as null QPointers and are dropped, so the result can
// be shorter than the list that was stored.
QList<AppIconData *> TaskCardView::cachedAppIcons() const
{
    QList<AppIconData *> out;
    for (const QPointer<AppIconData> &a : m_cachedAppIcons)
        if (a)
            out.append(a.data());
    return out;
}

// Non-const because it may post a cache update. The current apps win whenever there are any; the
// cache only stands in when the current task has none, so the icons never vanish while the apps
// are briefly empty.
QList<AppIconData *> TaskCardView::displayedApps()
{
    const TaskData *current = currentTask();
    const QList<AppIconData *> apps = current ? current->apps() : QList<AppIconData *>{};
    if (apps.isEmpty())
        return cachedAppIcons();
    // The posted call runs refreshDisplay() again, which calls this method again. By then the ids
    // match the cache, so no further update is posted and the loop stops after one round.
    if (idsOf(apps) != idsOf(cachedAppIcons())) {
        // Kept on a later turn, never while the card draws.
        QPointer<TaskCardView> self(this);
        QList<QPointer<AppIconData>> keep(apps.begin(), apps.end());
        MainQueue::post(this, [self, keep] {
            // The card may be destroyed before the queue runs the call. The QPointer then reads
            // null and the update is skipped.
            if (!self)
                return;
            self->m_cachedAppIcons = keep;
            self->refreshDisplay();
        });
    }
    return apps;
}

QString TaskCardView::savedTimeText(const std::optional<QString> &timeRemaining)
{
    // With no time this gives "You Saved 00:00:00"; with "01:02:03" it gives "You Saved 01:02:03".
    return QStringLiteral("You Saved ") + timeRemaining.value_or(QStringLiteral("00:00:00"));
}

QString TaskCardView::savedTime() const
{
    const TaskData *current = currentTask();
    return savedTimeText(current ? current->timeRemaining() : std::nullopt);
}

// QTextLayout wraps at word boundaries, or inside a word when one is too long. Every line gets the
// full width. Each line before the last keeps its own wrapped slice, trimmed. When maxLines is 0
// or less, the size check never matches and every wrapped line is kept.
QStringList TaskCardView::wrapTitle(const QString &title, const QFont &font, qreal width, int maxLines)
{
    QTextLayout layout(title, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // The check runs before appending. With maxLines 2, the first line is appended as wrapped;
        // on the second pass the size is 1, so that line takes the whole rest of the title.
        if (lines.size() == maxLines - 1) {
            // The last line takes the rest of the title, cut with "…" when it does not fit.
            const QString rest = title.mid(line.textStart()).simplified();
            lines.append(QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width));
            break;
        }
        lines.append(title.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

QStringList TaskCardView::titleLines() const
{
    const TaskData *current = currentTask();
    // Uses the fixed card size, not the current geometry: 224 - 2 * 16 = 192 wide, so the wrapping
    // does not shift with the lift.
    return wrapTitle(current ? current->title() : QString(), Fonts::emphasisFont(), cardSize.width() - 2 * kTextPadding, kTitleMaxLines);
}

bool TaskCardView::showsDeleteButton() const
{
    // Also serves as the target for the controls animation and as the gate for delete hits in
    // controlAt().
    return m_isHovered && !showsProgressBar();
}

qreal TaskCardView::currentHoverScale() const
{
    return m_hover->value();
}

qreal TaskCardView::currentOpacity() const
{
    return m_fade->value();
}

void TaskCardView::refreshDisplay()
{
    iconRow()->setApps(displayedApps());
    trackStatus();
    // Retargeted on every refresh, because the stream can start or stop while the pointer stays
    // over the card.
    m_hoverControls->animateTo(showsDeleteButton() ? 1.0 : 0.0, kHoverMs, QEasingCurve::InOutQuad);
    updateTicking();
    update();
}

void TaskCardView::appear()
{
    // The fade-in runs only on the first appear. Later calls still run the behaviours' appear step
    // and refresh.
    if (!m_hasAppeared) {
        m_hasAppeared = true;
        m_fade->animateTo(1.0, kFadeMs, QEasingCurve::InQuad);
    }
    // The callback seeds the cache from task(), the task the card was given, rather than
    // currentTask().
    behaviours()->appear([this] {
        // The handed-over task's apps are the first list the card keeps.
        if (TaskData *given = task(); given && !given->apps().isEmpty()) {
            const QList<AppIconData *> apps = given->apps();
            m_cachedAppIcons = QList<QPointer<AppIconData>>(apps.begin(), apps.end());
        }
    });
    refreshDisplay();
}

void TaskCardView::setHovered(bool hovered)
{
    if (hovered == m_isHovered)
        return;
    m_isHovered = hovered;
    // Heads for 1.02 or back to 1.0 over 200 ms. The delete button follows with the same timing.
    m_hover->animateTo(hovered ? hoverScale : 1.0, kHoverMs, QEasingCurve::InOutQuad);
    m_hoverControls->animateTo(showsDeleteButton() ? 1.0 : 0.0, kHoverMs, QEasingCurve::InOutQuad);
}

TaskCardView::Control TaskCardView::controlAt(const QPointF &widgetPoint) const
{
    // The widget point is mapped into card coordinates first, because the widget is larger than
    // the card by its margin. Delete is tested before Summary, so delete wins wherever the two
    // overlap. Points in the margin give None.
    const QPointF p = toCard(widgetPoint);
    if (!QRectF(cardRect()).contains(p))
        return Control::None;
    if (showsDeleteButton() && QRectF(deleteButtonRect()).contains(p))
        return Control::Delete;
    if (showsSummaryButton() && QRectF(summaryButtonRect()).contains(p))
        return Control::Summary;
    return Control::Card;
}

bool TaskCardView::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove: {
        const QPointF pos = static_cast<QHoverEvent *>(event)->position();
        // Only the card itself counts as hovered, not the margin around it. The pointing hand
        // shows over the two buttons only.
        setHovered(QRectF(cardRect()).contains(toCard(pos)));
        const Control c = controlAt(pos);
        setCursor(c == Control::Delete || c == Control::Summary ? Qt::PointingHandCursor : Qt::ArrowCursor);
        break;
    }
    case QEvent::HoverLeave:
    case QEvent::Leave:
        setHovered(false);
        break;
    default:
        break;
    }
    // The event is still passed on, so Qt's own handling of hover and leave events goes on.
    return QWidget::event(event);
}

void TaskCardView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The fade value goes to beginPaint, which decides whether the card is drawn at all.
    if (beginPaint(p, m_fade->value()))
        paintCard(p);
}

void TaskCardView::paintCard(QPainter &p)
{
    const QRectF card = cardRect();
    // The shadow is drawn before the clip, so it can spill past the rounded shape. The save here
    // is matched by the restore at the end of this method.
    CardShadow::paint(p, card, cornerRadius, QColor(0, 0, 0, 5), 10, QPointF(0, 8));
    const QPainterPath shape = rounded(card, cornerRadius);
    p.save();
    p.setClipPath(shape, Qt::IntersectClip);

    // Back layer: the blurred last icon under the translucent fill and its edge.
    const QList<AppIconData *> apps = iconRow()->apps();
    // The backdrop is built for the full card size at the screen's pixel ratio. A null image is
    // skipped, leaving only the fill.
    const QImage backdrop = behaviours()->blurredBackground(apps, cardSize, BlurredIconCache::Edges::Extend, devicePixelRatioF());
    if (!backdrop.isNull())
        p.drawImage(card.topLeft(), backdrop);
    QColor fill = Color::cardHighlight();
    // The fill keeps 98% of the theme's alpha, so the blurred backdrop shows through it faintly.
    fill.setAlphaF(fill.alphaF() * 0.98f);
    p.fillPath(shape, fill);
    p.setPen(QPen(Color::cardOutline(), 2));
    p.drawPath(shape);
    p.setPen(Qt::NoPen);

    // The icon row.
    const QRect row = iconRowRect();
    // The row rect includes its padding; the icons are drawn inside it, 20 in at the sides and 24
    // at the top and bottom.
    iconRow()->paint(p, QRectF(row).adjusted(kRowPaddingH, kRowPaddingV, -kRowPaddingH, -kRowPaddingV));

    // Title and saved time.
    const QFont &titleFont = Fonts::emphasisFont();
    const QFontMetricsF titleMetrics(titleFont);
    const qreal textLeft = card.left() + kTextPadding;
    const qreal textWidth = card.width() - 2 * kTextPadding;
    // Text starts right under the icon row's padded bottom.
    qreal y = row.bottom() + 1;
    p.setPen(Color::textPrimary());
    p.setFont(titleFont);
    const QStringList lines = titleLines();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        p.drawText(QRectF(textLeft, y, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, lines[i]);
        // The spacing goes only between lines: two lines of height h move y by 2h + 3, and one
        // line moves it by h.
        y += titleMetrics.height() + (i + 1 < lines.size() ? kTitleLineSpacing : 0);
    }
    y += kTextSpacing;
    const QFont &timeFont = Fonts::captionFont();
    QColor timeColour = Color::textPrimary();
    // The time uses 60% of the primary text alpha and is elided to the same 192 width as the
    // title.
    timeColour.setAlphaF(timeColour.alphaF() * 0.6f);
    p.setPen(timeColour);
    p.setFont(timeFont);
    p.drawText(QRectF(textLeft, y, textWidth, QFontMetricsF(timeFont).height()), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(timeFont).elidedText(savedTime(), Qt::ElideRight, textWidth));

    // Drawn while the card clip is still active, so the panel's shadow is cut to the card's
    // rounded shape.
    paintBottomPanel(p);

    // Hover controls: the delete button in the top trailing corner.
    if (m_hoverControls->value() > 0 && !showsProgressBar()) {
        p.save();
        p.setOpacity(p.opacity() * m_hoverControls->value());
        // The image as it is: only the panel row and the expanded card tint it.
        const QRect button = deleteButtonRect();
        const QPixmap image = Assets::pixmap(QStringLiteral("btn_delete"), button.size(), devicePixelRatioF());
        if (!image.isNull())
            p.drawPixmap(button.topLeft(), image);
        p.restore();
    }
    p.restore();
}

void TaskCardView::paintBottomPanel(QPainter &p)
{
    const QRectF panel = bottomPanelRect();
    // The panel's shadow and surface are always drawn. Only its contents wait for the status
    // entrance.
    CardShadow::paint(p, panel, kPanelRadius, QColor(0, 0, 0, 15), 8, QPointF(0, 8));
    p.fillPath(rounded(panel, kPanelRadius), Color::cardSurface());

    const qreal t = statusEntrance()->value();
    if (t <= 0)
        return;
    p.save();
    // Clamped so the entrance value can never push the opacity past the painter's own, or below
    // zero.
    p.setOpacity(p.opacity() * std::clamp(t, 0.0, 1.0));
    if (showsProgressBar()) {
        // The phase comes from the scheduler's monotonic clock, so the bar's motion follows time,
        // not how often the card is painted.
        StreamProgressBar::paint(p, progressBarRect(), Scheduler::instance().monotonicMs());
    } else {
        const QRectF button = summaryButtonRect();
        // Grows from nothing about its centre.
        if (t < 1)
            scaleAbout(p, button.center(), std::max(ScaleTransition::nearlyZero, t));
        const QFont &font = Fonts::captionBoldFont();
        const QString text = QStringLiteral("View Summary");
        const qreal textWidth = QFontMetricsF(font).horizontalAdvance(text);
        // Icon, gap and text are centred as one block. With text 80 wide, the total is 16 + 4 + 80
        // = 100, and x sits 50 left of the button's centre.
        const qreal total = kSummaryIconEdge + kSummaryGap + textWidth;
        const qreal x = button.center().x() - total / 2;
        TemplateImage::draw(p, QStringLiteral("ic_summary"),
                            QRectF(x, button.center().y() - kSummaryIconEdge / 2.0, kSummaryIconEdge, kSummaryIconEdge), Color::textPrimary());
        p.setFont(font);
        p.setPen(Color::textPrimary());
        // One pixel of slack beyond the measured width keeps the text from being clipped by
        // rounding.
        p.drawText(QRectF(x + kSummaryIconEdge + kSummaryGap, button.top(), textWidth + 1, button.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   text);
    }
    p.restore();
}
