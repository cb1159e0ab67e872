#pragma once
#include "categories/AppIconRow.h"
#include "categories/TaskCardBehaviours.h"

#include <QWidget>
#include <functional>
#include <initializer_list>

class ModelContext;
class PaintedAnimation;
class QPainter;
class QPainterPath;
class TaskData;

// What the task cards that paint themselves have in common: the widget is the card grown by
// `margin` on every side (room for the lift and the shadows), the behaviours the card shares with
// its task, the icon row, the progress bar's ticking while the answer streams, the appear work on
// the turn after the card shows, the status element's spring and the press/release of its controls.
class PaintedTaskCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int margin = 12;

    ~PaintedTaskCard() override;

    TaskData *task() const { return m_behaviours->task(); }
    void setOnSummaryTap(std::function<void(TaskData *)> callback) { m_behaviours->setOnSummaryTap(std::move(callback)); }
    void setOnDeleteTap(std::function<void(TaskData *)> callback) { m_behaviours->setOnDeleteTap(std::move(callback)); }

    bool showDeleteConfirmation() const { return m_behaviours->showDeleteConfirmation(); }
    TaskData *cachedCurrentTask() const { return m_behaviours->cachedCurrentTask(); }
    TaskData *currentTask() const { return m_behaviours->currentTask(); }
    StreamStatus currentStreamStatus() const { return m_behaviours->currentStreamStatus(); }
    QString lastBackgroundIconName() const { return m_behaviours->lastBackgroundIconName(); }
    bool showsProgressBar() const { return m_behaviours->isStreaming(); }
    bool showsSummaryButton() const { return !showsProgressBar(); }
    bool isTicking() const { return m_ticker != 0; }

    // Geometry in widget coordinates.
    QRect cardRect() const;
    virtual QRect progressBarRect() const = 0;
    // Moves and sizes the widget so that its card fills frame (parent coordinates).
    void setCardGeometry(const QRect &frame);
    AppIconRow *iconRow() const { return m_iconRow; }
    TaskCardBehaviours *behaviours() const { return m_behaviours; }

    // Actions of the card's controls.
    void summaryTap() { m_behaviours->summaryAction(); }
    void requestDelete();
    void deleteTask() { m_behaviours->deleteTask(); }

    QSize sizeHint() const override;

Q_SIGNALS:
    // A click on the card outside its controls.
    void tapped();

protected:
    enum class Control { None, Card, Thumbnail, Summary, Delete };

    PaintedTaskCard(QSize cardSize, TaskData *task, ModelContext *modelContext, const TaskCardBehaviours::Tags &tags,
                    AppIconRow::Sizing iconSizing, int iconSpacing, QWidget *parent);

    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

    virtual void appear() = 0;
    virtual void refreshDisplay() = 0;
    virtual Control controlAt(const QPointF &widgetPoint) const = 0;
    // The lift the card is painted with now, about its centre.
    virtual qreal paintedScale() const = 0;
    // A tap on the thumbnail; cards without one never see it.
    virtual void thumbnailTap() {}

    // Repaints whenever one of the animations moves.
    void repaintOn(std::initializer_list<PaintedAnimation *> animations);
    void updateTicking();
    // The status element springs in anew when the stream's status changes while the card shows.
    void trackStatus();
    PaintedAnimation *statusEntrance() const { return m_statusEntrance; }
    QPointF toCard(const QPointF &widgetPoint) const;
    // Sets up the painter for the card at the given opacity and its lift; false when nothing shows.
    bool beginPaint(QPainter &p, qreal opacity) const;
    static void scaleAbout(QPainter &p, const QPointF &centre, qreal scale);
    static QPainterPath rounded(const QRectF &r, qreal radius);

private:
    const QSize m_cardSize;
    TaskCardBehaviours *m_behaviours;
    AppIconRow *m_iconRow;
    PaintedAnimation *m_statusEntrance;
    bool m_appearScheduled = false;
    QString m_shownStatus;
    Control m_pressed = Control::None;
    quint64 m_ticker = 0;
};
