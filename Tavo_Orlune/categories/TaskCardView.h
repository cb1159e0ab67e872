#pragma once
#include "categories/PaintedTaskCard.h"

#include <QPointer>

class AppIconData;
class AppIconRow;
class ModelContext;
class PaintedAnimation;
class TaskData;

// The card a category column shows for each of its tasks on the canvas: a 224 x 290 tile with
// the overlapping icons of the task's apps over a blurred copy of the last one, the title, the
// time the task saved, and a bottom panel with a progress bar while the answer streams or
// "View Summary" otherwise. Under the pointer it lifts slightly and shows a delete button in its
// top trailing corner; it fades in when it first appears.
//
// The card paints everything itself (lift, fade and entrances included): it lives inside canvas
// proxies, where graphics effects draw nothing. The widget is the card grown by `margin` on every
// side, room for the lift and the shadow; place it with setCardGeometry().
//
// With onDeleteTap the confirmed delete is the parent's; without it the card stops a running
// answer, deletes and saves. A click outside the buttons emits tapped().
class TaskCardView : public PaintedTaskCard {
    Q_OBJECT
public:
    static constexpr QSize cardSize{224, 290};
    static constexpr int cornerRadius = 34;
    static constexpr int iconSpacing = -12;
    static constexpr qreal hoverScale = 1.02;

    TaskCardView(TaskData *task, ModelContext *modelContext, QWidget *parent = nullptr);

    // State.
    bool isHovered() const { return m_isHovered; }
    bool hasAppeared() const { return m_hasAppeared; }
    QList<AppIconData *> cachedAppIcons() const;
    // The current task's apps, else the last non-empty list seen.
    QList<AppIconData *> displayedApps();

    // What the card draws now.
    // "You Saved " and the time, "00:00:00" when the task has none.
    static QString savedTimeText(const std::optional<QString> &timeRemaining);
    QString savedTime() const;
    // The title as drawn: at most two lines, the second cut with "…" when more is left.
    QStringList titleLines() const;
    static QStringList wrapTitle(const QString &title, const QFont &font, qreal width, int maxLines);
    // The delete button is there only while the pointer is over the card and nothing streams.
    bool showsDeleteButton() const;
    // The lift the card is heading for: 1.02 while the pointer is over it.
    qreal hoverScaleTarget() const { return m_isHovered ? hoverScale : 1.0; }
    qreal currentHoverScale() const;
    qreal currentOpacity() const;

    // Geometry in widget coordinates.
    QRect iconRowRect() const;
    QRect bottomPanelRect() const;
    QRect progressBarRect() const override;
    QRect summaryButtonRect() const;
    QRect deleteButtonRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
    void appear() override;
    void refreshDisplay() override;
    Control controlAt(const QPointF &widgetPoint) const override;
    qreal paintedScale() const override { return currentHoverScale(); }

private:
    void setHovered(bool hovered);
    void paintCard(QPainter &p);
    void paintBottomPanel(QPainter &p);

    bool m_isHovered = false;
    bool m_hasAppeared = false;
    QList<QPointer<AppIconData>> m_cachedAppIcons;
    PaintedAnimation *m_fade;
    PaintedAnimation *m_hover;
    PaintedAnimation *m_hoverControls;
};
