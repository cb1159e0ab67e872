/*
 * Shows a task as a list row built from child widgets on a rounded card: thumbnail, one-line
 * title, and either a progress bar while streaming or summary and delete buttons.
 * TaskCardBehaviours holds the task's state; its changed signal drives refreshDisplay(), which
 * sets visibility and calls layoutContent(), as resizeEvent() also does. Hover scales the whole
 * row through a QVariantAnimation feeding ScaleEffect, and a collapsed panel suppresses it.
 * Showing the row posts appear() to the next turn; the first appear scales the row in from 0.8
 * after a random 0.1 to 0.3 s delay.
 */
#include "categories/TaskItemView.h"

#include "categories/AppIconRow.h"
#include "theme/BackgroundModifiers.h"
#include "theme/Color.h"
#include "theme/Fonts.h"
#include "theme/HoverScaleEffectModifier.h"
#include "theme/ScaleEffect.h"
#include "Platform/Scheduler.h"
#include "theme/Sizes.h"
#include "categories/ScaleTransition.h"
#include "categories/StreamProgressBar.h"
#include "categories/TaskThumbnailView.h"
#include "categories/TintedImageButton.h"
#include "categories/ViewSummaryButton.h"
#include "model/AppIconData.h"
#include "model/TaskData.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QVariantAnimation>

namespace {
// Keys naming the separate scales this row sets: the appear entrance, the hover lift and the
// status transition.
const QString kAppear = QStringLiteral("appear");
const QString kRowHover = QStringLiteral("rowHover");
const QString kTransition = QStringLiteral("transition");
constexpr int kDeleteEdge = 16;
constexpr int kDeleteHitMargin = 8;
constexpr int kColumnSpacing = 12;
constexpr int kContentSpacing = 12;

// The card: the theme's card background clipped to the row's corner radius.
class RowCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        RoundedBackground bg = CardBackgroundModifier::background();
        bg.cornerRadius = Sizes::cornerRadiusMedium;
        bg.paint(p, QRectF(rect()));
        // findChild searches recursively, but the thumbnail is a direct child of this card, so its
        // geometry is already in card coordinates. The shadow is painted before the children, so
        // it sits beneath the thumbnail, 4 lower.
        if (QWidget *thumb = findChild<TaskThumbnailView *>()) {
            // The thumbnail's soft shadow, below it.
            QPainterPath shadow;
            shadow.addRoundedRect(QRectF(thumb->geometry()).translated(0, 4), Sizes::thumbnailCornerRadius, Sizes::thumbnailCornerRadius);
            p.fillPath(shadow, QColor(0, 0, 0, 20));
        }
    }
};
} // namespace

// Every part is parented to the card, so layoutContent() places them in card coordinates. The
// delete button is 16 square and takes hits 8 beyond its image.
TaskItemView::TaskItemView(TaskData *task, int gradientIndex, bool isPanelCollapsed, ModelContext *modelContext, QWidget *parent)
    : QWidget(parent)
    , m_behaviours(new TaskCardBehaviours(task, modelContext, {QStringLiteral("TaskItemView"), QStringLiteral("TaskItemView"), true}, this))
    , m_gradientIndex(gradientIndex)
    , m_isPanelCollapsed(isPanelCollapsed)
    , m_thumbnailGradient(Gradients::taskCardGradient(gradientIndex))
    , m_card(new RowCard(this))
    , m_thumbnail(new TaskThumbnailView(m_thumbnailGradient, m_card))
    , m_title(new QLabel(m_card))
    , m_progress(new StreamProgressBar(m_card))
    , m_summary(new ViewSummaryButton(m_card))
    , m_delete(new TintedImageButton(QStringLiteral("btn_delete"), kDeleteEdge, Color::hex(u"#FDFEFF", 0.4), kDeleteHitMargin, m_card))
    , m_hoverAnimation(new QVariantAnimation(this))
{
    // WA_Hover makes the hover events handled in event() arrive at all.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_Hover, true);
    m_card->setAttribute(Qt::WA_TranslucentBackground);

    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(Fonts::bodyFont());
    QPalette pal = m_title->palette();
    pal.setColor(QPalette::WindowText, Color::textPrimary());
    m_title->setPalette(pal);
    // Lets clicks on the title fall through to the card beneath.
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);

    HoverScaleEffectModifier::apply(m_summary, 1.05);
    HoverScaleEffectModifier::apply(m_delete, 1.1);
    connect(m_summary, &QAbstractButton::clicked, this, [this] { m_behaviours->summaryAction(); });
    connect(m_delete, &QAbstractButton::clicked, this, &TaskItemView::requestDelete);
    m_thumbnail->setOnTap([this] {
        if (m_onThumbnailTap)
            m_onThumbnailTap();
    });

    // The lift scales the whole row, which its list leaves room around: the card fills the
    // row's height, so a card scaled inside it lost its top and bottom edges to the row.
    connect(m_hoverAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_hoverScale = v.toReal();
        ScaleEffect::of(this)->setScale(kRowHover, m_hoverScale);
    });
    // Once the lift settles, the row's scale effect is handed back if nothing else is using it.
    connect(m_hoverAnimation, &QVariantAnimation::finished, this, [this] { ScaleEffect::releaseIfIdle(this); });

    // Invisible until the row appears.
    ScaleTransition::reset(this, kAppear, 0.8);

    // Every change in the behaviours' state re-lays out and repaints the row.
    connect(m_behaviours, &TaskCardBehaviours::changed, this, &TaskItemView::refreshDisplay);
    refreshDisplay();
    resize(sizeHint());
}

TaskItemView::~TaskItemView() = default;

void TaskItemView::setIsPanelCollapsed(bool collapsed)
{
    if (collapsed == m_isPanelCollapsed)
        return;
    m_isPanelCollapsed = collapsed;
    // Collapsing clears the hover flag directly. animateHover() then moves toward whatever
    // hoverScaleTarget() gives for the new state.
    if (collapsed)
        m_isHovering = false;
    animateHover();
}

void TaskItemView::setOnThumbnailTap(std::function<void()> callback)
{
    m_onThumbnailTap = std::move(callback);
}

void TaskItemView::requestDelete()
{
    m_behaviours->requestDelete(window());
}

QSize TaskItemView::sizeHint() const
{
    // The 20 matches the content margins in layoutContent(): 8 on the left plus 12 on the right.
    return QSize(maxContentWidth + 20 + 2 * outerPadding, rowHeight);
}

QSize TaskItemView::minimumSizeHint() const
{
    // The narrowest row still fits the thumbnail plus its margins.
    return QSize(int(Sizes::thumbnailWidth) + 20 + 2 * outerPadding, rowHeight);
}

QRect TaskItemView::cardRect() const
{
    // Content at most 376 wide with 8 / 12 inner margins, centred between the outer padding.
    const int available = std::max(0, width() - 2 * outerPadding);
    const int w = std::min(available, maxContentWidth + 20);
    // Any width beyond the cap is split evenly on both sides. When available width is below
    // maxContentWidth + 20, the card takes all of it at outerPadding. A widget narrower than the
    // padding gives a zero-width card rather than a negative one.
    return QRect(outerPadding + (available - w) / 2, 0, w, rowHeight);
}

void TaskItemView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutContent();
}

void TaskItemView::layoutContent()
{
    m_card->setGeometry(cardRect());
    // Insets of 8 at the left, top and bottom, and 12 at the right.
    const QRect content = QRect(QPoint(0, 0), m_card->size()).adjusted(8, 8, -12, -8);
    const int cy = content.center().y();
    const QRect thumb(content.left(), cy - int(Sizes::thumbnailHeight) / 2, int(Sizes::thumbnailWidth), int(Sizes::thumbnailHeight));
    m_thumbnail->setGeometry(thumb);

    int columnRight = content.right();
    const bool streaming = m_behaviours->isStreaming();
    // While streaming, the delete button is hidden, and the text column runs on to the content's
    // right edge.
    if (!streaming) {
        // The image sits flush right and vertically centred; the column stops 12 short of it. The
        // -1 is there because QRect's right() is inclusive.
        const QRect image(content.right() - kDeleteEdge + 1, cy - kDeleteEdge / 2, kDeleteEdge, kDeleteEdge);
        m_delete->setImageGeometry(image);
        columnRight = image.left() - kContentSpacing - 1;
    }
    const int columnLeft = thumb.right() + 1 + kContentSpacing;
    const int columnWidth = std::max(0, columnRight - columnLeft + 1);
    const int titleHeight = QFontMetrics(m_title->font()).height();
    const int statusHeight = streaming ? StreamProgressBar::barHeight : ViewSummaryButton::pillSize.height();
    const int columnHeight = titleHeight + kColumnSpacing + statusHeight;
    // Title and status are stacked as one block and centred on the card's middle.
    const int top = cy - columnHeight / 2;
    m_title->setGeometry(columnLeft, top, columnWidth, titleHeight);
    // The title is re-elided on every layout, because the column width changes with the row width
    // and the streaming state.
    m_title->setText(QFontMetrics(m_title->font()).elidedText(currentTask() ? currentTask()->title() : QString(), Qt::ElideRight, columnWidth));
    const int statusTop = top + titleHeight + kColumnSpacing;
    m_progress->setGeometry(columnLeft, statusTop, columnWidth, StreamProgressBar::barHeight);
    // Both the bar and the pill are always placed; visibility, set in refreshDisplay(), decides
    // which one shows.
    m_summary->setPillGeometry(QRect(QPoint(columnLeft, statusTop), ViewSummaryButton::pillSize));
    m_card->update();
}

void TaskItemView::refreshDisplay()
{
    const bool streaming = m_behaviours->isStreaming();
    const QString status = rawValue(m_behaviours->currentStreamStatus());
    // The first refresh never counts as a change, because nothing has been shown yet, so the
    // initial display does not animate.
    const bool statusChanged = !m_shownStatus.isEmpty() && status != m_shownStatus;
    m_shownStatus = status;

    const QList<AppIconData *> apps = m_behaviours->displayedApps();
    m_shownApps = apps;
    m_thumbnail->setApps(apps);

    m_progress->setVisible(streaming);
    m_summary->setVisible(!streaming);
    m_delete->setVisible(!streaming);
    // Animates only when a visible row has just left streaming.
    if (statusChanged && !streaming && isVisible()) {
        transitionIn(m_summary);
        transitionIn(m_delete);
    }
    // The streaming state moves the column's right edge and its status height, so the layout must
    // be redone.
    layoutContent();
    update();
}

void TaskItemView::transitionIn(QWidget *widget)
{
    // Grows from nothing and fades in with the status spring.
    ScaleTransition::enter(widget, kTransition, ScaleTransition::nearlyZero, Spring{0.5, 0.8});
}

void TaskItemView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Repeated shows before the posted call runs schedule only one appear.
    if (m_appearScheduled)
        return;
    m_appearScheduled = true;
    // The appear work runs on the next turn, after this pass has drawn.
    MainQueue::post(this, [this] {
        m_appearScheduled = false;
        appear();
    });
}

void TaskItemView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_isItemVisible = false;
}

void TaskItemView::appear()
{
    // m_isAnimating is never cleared here, so the entrance plays only on the first appear. The
    // behaviours' appear still runs on every show.
    const bool first = !m_isAnimating;
    m_isAnimating = true;
    m_isItemVisible = true;
    m_behaviours->appear();
    if (first)
        startAppearAnimation();
}

void TaskItemView::startAppearAnimation()
{
    // bounded(0.2) gives a value in [0, 0.2), so the delay falls between 0.1 and 0.3 s. For
    // example, 0.25 becomes a 250 ms single shot.
    m_appearDelay = QRandomGenerator::global()->bounded(0.2) + 0.1;
    Scheduler::instance().singleShot(qint64(m_appearDelay * 1000), this,
                                     [this] { ScaleTransition::enter(this, kAppear, 0.8, Spring{0.5, 0.7}); });
}

bool TaskItemView::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::Enter:
        // Entering lifts the row only while the panel is open. A move over a collapsed panel
        // forces the lift off.
        setHovering(!m_isPanelCollapsed);
        break;
    case QEvent::HoverLeave:
    case QEvent::Leave:
        setHovering(false);
        break;
    case QEvent::HoverMove:
        if (m_isPanelCollapsed)
            setHovering(false);
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void TaskItemView::setHovering(bool hovering)
{
    if (hovering == m_isHovering)
        return;
    m_isHovering = hovering;
    animateHover();
}

void TaskItemView::animateHover()
{
    const qreal target = hoverScaleTarget();
    // Skips the restart when the row already sits at the target and is idle. Otherwise it restarts
    // from the current scale, so a reversal mid-lift continues from where it is.
    if (qFuzzyCompare(target, m_hoverScale) && m_hoverAnimation->state() != QAbstractAnimation::Running)
        return;
    m_hoverAnimation->stop();
    m_hoverAnimation->setStartValue(m_hoverScale);
    m_hoverAnimation->setEndValue(target);
    Spring{0.4, 0.6}.apply(m_hoverAnimation);
    m_hoverAnimation->start();
}

// Left empty, with the background translucent, so only the card and its children draw.
void TaskItemView::paintEvent(QPaintEvent *)
{
    // Everything is drawn by the card and its parts.
}
