#pragma once
#include "onboarding/ProfileEntrance.h"

#include <QWidget>

class QVBoxLayout;

// The frame the profile card's loading, error and empty views share: a centred column, 12 pt
// apart, as wide as the card allows, 16 pt above and below. Built hidden, it arrives (scale
// 0.8 → 1, fading in) 0.3 s after setShowCard(true) and leaves the same way; built shown, it is
// there at once.
class ProfileStatusFrame : public QWidget {
    Q_OBJECT
public:
    ProfileStatusFrame(bool showCard, QWidget *parent = nullptr);
    bool showCard() const { return m_showCard; }
    void setShowCard(bool showCard);
    // As wide as the card lets it be (the card's 408 pt less its 28 pt sides): the frame has
    // no width limit of its own, so the card takes its widest.
    static constexpr int widest = 408 - 2 * 28;
    QSize sizeHint() const override;

protected:
    QVBoxLayout *column() const { return m_column; }
    // A label of the frame: plain text, centred, wrapping.
    QWidget *addText(const QString &text, const QFont &font, const QColor &color);

private:
    static ProfileEntrance::Look hiddenLook();
    bool m_showCard;
    QVBoxLayout *m_column;
};
