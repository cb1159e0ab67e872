/*
 * Builds the column that the card's loading, error and empty views share, and runs its entrance
 * through ProfileEntrance. A frame built hidden is put straight into its hidden look; later
 * setShowCard changes animate it after 300 ms. Subclasses fill the column through addText.
 */
#include "onboarding/ProfileStatusFrame.h"
#include "onboarding/ProfileEntrance.h"
#include "theme/Sizes.h"

#include <QLabel>
#include <QVBoxLayout>

ProfileStatusFrame::ProfileStatusFrame(bool showCard, QWidget *parent)
    : QWidget(parent)
    , m_showCard(showCard)
    , m_column(new QVBoxLayout(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_column->setContentsMargins(0, int(Sizes::spacingL), 0, int(Sizes::spacingL));
    m_column->setSpacing(int(Sizes::spacingM));
    // A frame built shown gets no entrance effect at all and draws in place from the start.
    if (!showCard)
        ProfileEntrance::hide(this, hiddenLook());
}

QSize ProfileStatusFrame::sizeHint() const
{
    // The width is never below widest (408 − 56 = 352); the height comes from heightForWidth when
    // the layout gives one, else from the plain hint.
    const int width = std::max(QWidget::sizeHint().width(), widest);
    return {width, heightForWidth(width) > 0 ? heightForWidth(width) : QWidget::sizeHint().height()};
}

ProfileEntrance::Look ProfileStatusFrame::hiddenLook()
{
    return {0.8, 0.0, {}};
}

void ProfileStatusFrame::setShowCard(bool showCard)
{
    // An unchanged value returns early, so it neither restarts the delay nor queues a second move.
    if (m_showCard == showCard)
        return;
    m_showCard = showCard;
    ProfileEntrance::animate(this, showCard, 300, Spring{0.5, 0.8}, hiddenLook());
}

QWidget *ProfileStatusFrame::addText(const QString &text, const QFont &font, const QColor &color)
{
    auto *label = new QLabel(text, this);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    // The whole width of the frame, the lines centred in it: a wrapping label given only its
    // own hint wraps early and is cut.
    m_column->addWidget(label);
    return label;
}
