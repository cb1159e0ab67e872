#pragma once
#include <QWidget>

class BlurredGradientBackground;

// One of the floating panel header's two button groups: a pill of round buttons over a soft
// gradient, with a light shadow below.
class PanelHeaderGroup : public QWidget {
public:
    PanelHeaderGroup(qreal height, QWidget *parent);
    void addButton(QWidget *button);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    BlurredGradientBackground *m_background;
};
