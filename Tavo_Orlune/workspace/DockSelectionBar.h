#pragma once
#include <QObject>

class QPainter;
class QVariantAnimation;
class QWidget;

// The selection bar under a dock button: its opacity follows the selection with a 200 ms fade
// and each step repaints the button. A child of the button it belongs to.
class DockSelectionBar : public QObject {
public:
    DockSelectionBar(bool selected, QWidget *button);

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    // Where the opacity is heading (1 selected, 0 not).
    qreal targetOpacity() const { return m_selected ? 1.0 : 0.0; }
    qreal opacity() const { return m_opacity; }
    // Paints the bar under the tile at its current opacity.
    void paint(QPainter &painter) const;

private:
    QWidget *m_button;
    bool m_selected;
    qreal m_opacity;
    QVariantAnimation *m_animation;
};
