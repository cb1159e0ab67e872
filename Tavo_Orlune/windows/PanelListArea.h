#pragma once
#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <QWidget>

// The floating panel's list area: paints the soft backdrop under the list, centred on the
// list's own part of the widget, and the panel's surface under the stacked cards. The widget
// reaches higher than that part so that stacked cards may overflow it.
class PanelListArea : public QWidget {
public:
    explicit PanelListArea(QWidget *parent);

    QRectF contentRect; // the list's own part of the widget
    double backdropHeight = 0;
    // Where the stacked cards' bodies are drawn, in this widget's coordinates: the cards are
    // tints over the panel, which a window cannot take from what lies behind it, so the panel's
    // own surface lies under them there.
    QPainterPath cardBodies;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void paintBackdrop();

    QImage m_backdrop;
    QSizeF m_backdropSize;
};
