#pragma once
#include "categories/PaintedTaskCard.h"
#include "theme/Gradients.h"

#include <QStringList>
#include <functional>

class AppIconData;
class AppIconRow;
class ModelContext;
class PaintedAnimation;
class TaskData;

// The wide card at the head of a task opened in a category column: a 500 x 88 strip with the
// thumbnail of the task's app icons on the left, the title above a progress bar (while the answer
// streams) or "View Summary" in the middle, and a delete button on the right, all over a blurred
// copy of the last app's icon under a tinted, outlined rounded rectangle. It grows from 95 % and
// fades in when it appears and lifts slightly under the pointer.
//
// The card paints everything itself (lifts, fades and entrances included): it lives inside canvas
// proxies, where graphics effects draw nothing. The widget is the card grown by `margin` on every
// side, room for the lift and the shadows; place it with setCardGeometry().
//
// With onDeleteTap the confirmed delete is the parent's; without it the card stops a running
// answer, deletes and saves. A click outside the thumbnail and the buttons emits tapped().
class CanvasTaskItemView : public PaintedTaskCard {
    Q_OBJECT
public:
    static constexpr QSize cardSize{500, 88};
    static constexpr int cornerRadius = 26;
    static constexpr qreal hoverScale = 1.03;

    CanvasTaskItemView(TaskData *task, int gradientIndex, bool isPanelCollapsed, ModelContext *modelContext, QWidget *parent = nullptr);

    int gradientIndex() const { return m_gradientIndex; }
    bool isPanelCollapsed() const { return m_isPanelCollapsed; }
    const LinearGradient &thumbnailGradient() const { return m_thumbnailGradient; }
    void setOnThumbnailTap(std::function<void()> callback) { m_onThumbnailTap = std::move(callback); }

    // State.
    bool isAnimating() const { return m_isAnimating; }
    bool isHovering() const { return m_isHovering; }
    bool isItemVisible() const { return m_isItemVisible; }
    QList<AppIconData *> displayedApps() const { return behaviours()->displayedApps(); }
    // The lift: 1.03 while the pointer is over the card, unless it ignores the pointer.
    qreal hoverScaleTarget() const { return !m_isPanelCollapsed && m_isHovering ? hoverScale : 1.0; }
    qreal currentScale() const;
    qreal currentOpacity() const;
    // A host's fade over the card's own (effects draw nothing in proxies).
    qreal paintOpacity() const { return m_paintOpacity; }
    void setPaintOpacity(qreal opacity);

    // What the card draws now.
    QString titleText() const;
    bool showsPlaceholder() const;
    // The icon of the thumbnail's blurred backdrop (the last app's), empty when the gradient shows.
    QString thumbnailBackdropIconName() const;
    bool showsDeleteButton() const { return !showsProgressBar(); }

    // Geometry in widget coordinates.
    // The fill and its edge: the card less 12 at each side.
    QRect fillRect() const;
    QRect thumbnailRect() const;
    QRect titleRect() const;
    QRect progressBarRect() const override;
    QRect summaryPillRect() const;
    // Clicks count 5 beyond the pill.
    QRect summaryHitRect() const;
    QRect deleteButtonRect() const;
    // Clicks count 8 beyond the image.
    QRect deleteHitRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool event(QEvent *event) override;
    void appear() override;
    void refreshDisplay() override;
    Control controlAt(const QPointF &widgetPoint) const override;
    qreal paintedScale() const override { return currentScale(); }
    void thumbnailTap() override;

private:
    void setHovering(bool hovering);
    void setHoveredControl(Control control);
    void paintThumbnail(QPainter &p);
    void paintTextColumn(QPainter &p);

    int m_gradientIndex;
    bool m_isPanelCollapsed;
    LinearGradient m_thumbnailGradient;
    std::function<void()> m_onThumbnailTap;
    bool m_isAnimating = false;
    bool m_isHovering = false;
    bool m_isItemVisible = false;
    Control m_hoveredControl = Control::None;
    PaintedAnimation *m_appear;
    PaintedAnimation *m_hover;
    PaintedAnimation *m_thumbnailHover;
    PaintedAnimation *m_summaryHover;
    PaintedAnimation *m_deleteHover;
    PaintedAnimation *m_appsFade;
    QStringList m_shownIconNames;
    qreal m_paintOpacity = 1;
};
