#pragma once
#include <QImage>
#include <QRectF>
#include <QWidget>

// The floating panel's list area: paints the soft backdrop under the list, centred on the
// list's own part of the widget. The widget reaches higher than that part so that stacked
// cards may overflow it.
class PanelListArea : public QWidget {
public:
    explicit PanelListArea(QWidget *parent);

    QRectF contentRect; // the list's own part of the widget
    double backdropHeight = 0;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_backdrop;
    QSizeF m_backdropSize;
};
