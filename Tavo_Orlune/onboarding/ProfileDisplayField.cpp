/*
 * Builds one read-only profile row at a fixed size: an icon, a faded caption and a word-wrapped
 * value, drawn over the login field background. When the value is empty, the placeholder is shown
 * in a lighter colour instead. The row has four animated parts: the row itself, the caption, the
 * icon and the value. Each part enters and leaves through ProfileEntrance with its own hidden
 * look, spring and extra delay, staggered after the row's own delay.
 */
#include "onboarding/ProfileDisplayField.h"
#include "onboarding/ProfileEntrance.h"
#include "theme/BackgroundModifiers.h"
#include "theme/Color.h"
#include "theme/Fonts.h"
#include "theme/Sizes.h"
#include "Platform/Assets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {
constexpr int iconSize = 20;

class Icon : public QWidget {
public:
    Icon(const QString &name, QWidget *parent)
        : QWidget(parent)
        , m_name(name)
    {
        setFixedSize(iconSize, iconSize);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawPixmap(rect(), Assets::pixmap(m_name, size(), devicePixelRatioF()));
    }

private:
    QString m_name;
};

QLabel *plainLabel(const QFont &font, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// Multiplies the alpha instead of replacing it. For example, an opaque colour at 0.4 ends at 0.4,
// while a colour already at 0.5 ends at 0.2.
QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(color.alphaF() * alpha);
    return color;
}
}

ProfileDisplayField::ProfileDisplayField(const QString &iconName, const QString &label, const QString &value,
                                         const QString &placeholder, bool showCard, double animationDelay, QWidget *parent)
    : QWidget(parent)
    , m_iconName(iconName)
    , m_label(label)
    , m_value(value)
    , m_placeholder(placeholder)
    , m_animationDelay(animationDelay)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(rowSize);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(int(Sizes::spacingL), 0, int(Sizes::spacingL), 0);
    row->setSpacing(int(Sizes::spacingM));
    m_icon = new Icon(iconName, this);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    auto *column = new QVBoxLayout;
    column->setSpacing(int(Sizes::spacingXS));
    column->setContentsMargins(0, 0, 0, 0);
    m_caption = plainLabel(Fonts::smallFont(), withAlpha(Color::textPrimary(), 0.4), this);
    m_caption->setText(label);
    const QFont valueFont = Fonts::system(13, QFont::DemiBold);
    // The colour is chosen from showsPlaceholder: half-strength text for the placeholder,
    // full-strength for a real value.
    m_valueLabel = plainLabel(valueFont, showsPlaceholder() ? withAlpha(Color::textPrimary(), 0.5) : Color::textPrimary(), this);
    m_valueLabel->setText(shownText());
    m_valueLabel->setWordWrap(true);
    m_valueLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_valueLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    column->addStretch(1);
    column->addWidget(m_caption);
    column->addWidget(m_valueLabel);
    column->addStretch(1);
    row->addLayout(column, 1);
    // Built hidden it waits for showCard; built shown it is there at once.
    m_showCard = showCard;
    // Building hidden puts every part into its hidden look without animation, so a later
    // setShowCard(true) has a starting state to animate from.
    if (!showCard) {
        for (const Part &part : parts())
            ProfileEntrance::hide(part.widget, part.hidden);
    }
}

QList<ProfileDisplayField::Part> ProfileDisplayField::parts() const
{
    using Look = ProfileEntrance::Look;
    // The row rises 10 pt into place; the caption and the value slide 20 and 30 pt in from
    // the leading side. Each starts at its own offset from the row's delay.
    return {
        {const_cast<ProfileDisplayField *>(this), Look{0.95, 0.0, QPointF(0, 10)}, Spring{0.6, 0.8}, 0},
        {m_caption, Look{1.0, 0.0, QPointF(-20, 0)}, Spring{0.5, 0.8}, 50},
        {m_icon, Look{0.5, 0.0, QPointF()}, Spring{0.4, 0.8}, 100},
        {m_valueLabel, Look{1.0, 0.0, QPointF(-30, 0)}, Spring{0.6, 0.8}, 150},
    };
}

QString ProfileDisplayField::shownText() const
{
    // Only an empty value switches to the placeholder; a value made only of spaces is shown as it
    // is.
    return m_value.isEmpty() ? m_placeholder : m_value;
}

void ProfileDisplayField::setShowCard(bool showCard)
{
    // Asking for the state already in effect starts no animation.
    if (m_showCard == showCard)
        return;
    m_showCard = showCard;
    // Hiding runs the same springs with the same delays, towards the hidden looks.
    const int d = int(m_animationDelay * 1000);
    for (const Part &part : parts())
        ProfileEntrance::animate(part.widget, showCard, d + part.delayMs, part.spring, part.hidden);
}

void ProfileDisplayField::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    LoginInputFieldBackgroundModifier::paint(p, QRectF(rect()));
}
