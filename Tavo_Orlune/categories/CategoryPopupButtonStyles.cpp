/*
 * Gives a popup button a fixed capsule look and animates its scale. The event filter tracks hover
 * and the button's pressed and released signals track the press. Each change restarts one
 * QVariantAnimation from the current scale toward targetScale, with pressMs or hoverMs. Every
 * animated value goes to the button's ScaleEffect under one channel, and the effect is released
 * when an animation finishes.
 */
#include "categories/CategoryPopupButtonStyles.h"
#include "theme/Animations.h"
#include "theme/Color.h"
#include "theme/Fonts.h"
#include "theme/ScaleEffect.h"

#include <QEvent>
#include <QPushButton>
#include <QVariantAnimation>

namespace {
const QString kChannel = QStringLiteral("popupButton");
}

PopupButtonStyle::PopupButtonStyle(QPushButton *button, const QColor &fill, const QColor &text, const QColor &edge)
    : QObject(button)
    , m_button(button)
    , m_animation(new QVariantAnimation(this))
{
    // The 22 px radius is half the 44 px height, so the ends are fully round. The hover rule
    // repeats the fill so hovering changes only the scale.
    button->setFixedSize(144, 44);
    button->setFont(Fonts::captionBoldFont());
    button->setCursor(Qt::PointingHandCursor);
    button->setAttribute(Qt::WA_Hover, true);
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 22px; }"
                                         "QPushButton:hover { background: %1; }")
                              .arg(fill.name(QColor::HexArgb), text.name(QColor::HexArgb), edge.name(QColor::HexArgb)));
    button->installEventFilter(this);
    m_animation->setEasingCurve(Animations::easeInOut());
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_current = v.toReal();
        if (m_button)
            ScaleEffect::of(m_button)->setScale(kChannel, m_current);
    });
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        if (m_button)
            ScaleEffect::releaseIfIdle(m_button);
    });
    connect(button, &QPushButton::pressed, this, [this] {
        m_isPressed = true;
        moveTo(pressMs);
    });
    connect(button, &QPushButton::released, this, [this] {
        m_isPressed = false;
        moveTo(pressMs);
    });
}

qreal PopupButtonStyle::targetScale() const
{
    // Press outranks hover: a button both pressed and hovered targets 0.95.
    if (m_isPressed)
        return pressedScale;
    return m_isHovered ? hoverScale : 1.0;
}

void PopupButtonStyle::moveTo(int ms)
{
    // Starting from m_current lets a change mid-animation carry on from the scale now shown.
    // Already at the target, nothing starts.
    m_animation->stop();
    if (qFuzzyCompare(m_current, targetScale()))
        return;
    m_animation->setStartValue(m_current);
    m_animation->setEndValue(targetScale());
    m_animation->setDuration(ms);
    m_animation->start();
}

bool PopupButtonStyle::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_button) {
        const QEvent::Type type = event->type();
        const bool enter = type == QEvent::Enter || type == QEvent::HoverEnter;
        const bool leave = type == QEvent::Leave || type == QEvent::HoverLeave;
        // Enter and HoverEnter can both arrive for one entry; the state check lets only the first
        // move the scale.
        if ((enter && !m_isHovered) || (leave && m_isHovered)) {
            m_isHovered = enter;
            moveTo(hoverMs);
        }
    }
    return QObject::eventFilter(watched, event);
}

SaveButtonStyle::SaveButtonStyle(QPushButton *button)
    : PopupButtonStyle(button, Qt::black, Qt::white, Qt::black)
{
}

CancelButtonStyle::CancelButtonStyle(QPushButton *button)
    : PopupButtonStyle(button, Qt::white, Color::textPrimary(), QColor(0, 0, 0, 13))
{
}
