#pragma once
#include <QColor>
#include <QObject>
#include <QPointer>

class QPushButton;
class QVariantAnimation;

// The look and motion of the creation popup's two buttons: a 144 × 44 capsule with a 12 pt
// semibold label, drawn at 95 % while pressed, else at 102 % while the pointer is over it,
// else at full size, about its centre. A change of the pressed state eases in and out over
// 0.1 s, a change of hover over 0.2 s. Owned by the button.
class PopupButtonStyle : public QObject {
    Q_OBJECT
public:
    static constexpr qreal hoverScale = 1.02;
    static constexpr qreal pressedScale = 0.95;
    static constexpr int pressMs = 100;
    static constexpr int hoverMs = 200;

    bool isHovered() const { return m_isHovered; }
    bool isPressed() const { return m_isPressed; }
    qreal targetScale() const;
    qreal currentScale() const { return m_current; }

protected:
    PopupButtonStyle(QPushButton *button, const QColor &fill, const QColor &text, const QColor &edge);
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void moveTo(int ms);

    QPointer<QPushButton> m_button;
    bool m_isHovered = false;
    bool m_isPressed = false;
    qreal m_current = 1.0;
    QVariantAnimation *m_animation;
};

// Black with a white label.
class SaveButtonStyle : public PopupButtonStyle {
    Q_OBJECT
public:
    explicit SaveButtonStyle(QPushButton *button);
    static SaveButtonStyle *apply(QPushButton *button) { return new SaveButtonStyle(button); }
};

// White with the text colour and a faint dark edge.
class CancelButtonStyle : public PopupButtonStyle {
    Q_OBJECT
public:
    explicit CancelButtonStyle(QPushButton *button);
    static CancelButtonStyle *apply(QPushButton *button) { return new CancelButtonStyle(button); }
};
