/*
 * Builds the tutorial's app-store card: a header column and a centred install button, laid out on
 * a TutorialCardSurface. The header holds the tinted store icon with its shadow, two titles, a
 * wrapped explanation and a logo area that stretches. resizeEvent centres that surface and caps
 * its size. The floating-logo view belongs to no layout and lies over the whole card. placeIcons
 * keeps it the size of the card and gives it the logo area's rectangle, again after every resize
 * of this view and every move or resize of the logo area. New logo places come in through
 * setIconPositions.
 */
#include "tutorial/AppStoreContentView.h"
#include "tutorial/FloatingAppIconsView.h"
#include "tutorial/TutorialButton.h"
#include "tutorial/TutorialCardSurface.h"

#include "theme/Color.h"
#include "theme/Fonts.h"
#include "theme/LineSpacedLabel.h"
#include "theme/Sizes.h"
#include "theme/TemplateImage.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QVBoxLayout>

namespace {
// Builds a centred, word-wrapped label; a LineSpacedLabel is used only when lineSpacing is
// positive, otherwise a plain QLabel.
QLabel *text(const QString &value, const QString &name, const QFont &font, qreal opacity, QWidget *parent,
             qreal lineSpacing = 0)
{
    auto *label = lineSpacing > 0 ? new LineSpacedLabel(value, lineSpacing, parent) : new QLabel(value, parent);
    label->setObjectName(name);
    // Plain text, so the strings are never read as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    label->setFont(font);
    QPalette palette = label->palette();
    QColor color = Color::textPrimary();
    // Opacity scales the text colour's alpha, not the widget: a colour at alpha 1.0 with opacity
    // 0.7 paints at alpha 0.7.
    color.setAlphaF(color.alphaF() * opacity);
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}
}

AppStoreContentView::AppStoreContentView(std::function<void()> onBrowseApps, TutorialHoverFlag *browseAppsHovered,
                                         TutorialHoverFlag *cardHovered, const QList<FloatingIconPosition> &iconPositions,
                                         const QStringList &appIcons, QWidget *parent)
    : QWidget(parent)
    , m_card(new TutorialCardSurface(cornerRadius, cardHovered, this))
{
    setObjectName(QStringLiteral("appStoreContentView"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    // The layout goes on the card, not on this view, so resizeEvent is free to place the card by
    // hand.
    auto *outer = new QVBoxLayout(m_card);
    outer->setContentsMargins(0, int(Sizes::spacingXL), 0, int(Sizes::spacingXL));
    outer->setSpacing(0);

    // The header: icon, titles, explanation and the logos, which take the height left over.
    auto *header = new QVBoxLayout;
    header->setContentsMargins(int(Sizes::spacingXXL), int(Sizes::spacingXXL), int(Sizes::spacingXXL), 0);
    header->setSpacing(int(Sizes::spacingL));
    auto *icon = new QLabel(m_card);
    icon->setObjectName(QStringLiteral("btn_appstore"));
    icon->setFixedSize(50, 50);
    // Tinted at the icon's device pixel ratio and scaled back into 50 × 50 logical pixels, so it
    // stays sharp on high-density screens.
    icon->setPixmap(QPixmap::fromImage(TemplateImage::tinted(QStringLiteral("btn_appstore"), QSizeF(50, 50), Color::textPrimary(),
                                                             icon->devicePixelRatioF())));
    icon->setScaledContents(true);
    auto *iconShadow = new QGraphicsDropShadowEffect(icon);
    // An alpha of 0.1 becomes qRound(25.5) = 26 out of 255.
    iconShadow->setColor(QColor(0, 0, 0, qRound(0.1 * 255)));
    iconShadow->setBlurRadius(4);
    iconShadow->setOffset(0, 2);
    icon->setGraphicsEffect(iconShadow);
    header->addWidget(icon, 0, Qt::AlignHCenter);

    auto *titles = new QVBoxLayout;
    titles->setSpacing(int(Sizes::spacingS));
    titles->addWidget(text(QStringLiteral("Orlune App Store"), QStringLiteral("title"), Fonts::headlineFont(), 1.0, m_card));
    titles->addWidget(text(QStringLiteral("Get Started with Apps"), QStringLiteral("subtitle"), Fonts::sectionTitleFont(), 0.8, m_card));
    header->addLayout(titles);

    QLabel *explanation = text(QStringLiteral("Install your favorite productivity apps and start building your infinite canvas"),
                               QStringLiteral("explanation"), Fonts::bodyFont(), 0.7, m_card, explanationLineSpacing);
    explanation->setContentsMargins(int(Sizes::spacingM), 0, int(Sizes::spacingM), 0);
    header->addWidget(explanation);

    // The logo area holds the place in the layout; the logos are drawn over the whole card, so
    // one that reaches past the area is not cut at its edge.
    m_iconArea = new QWidget(m_card);
    m_iconArea->setObjectName(QStringLiteral("floatingAppIconsArea"));
    m_iconArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Lets this view see the logo area's resizes and moves, so the logos follow it.
    m_iconArea->installEventFilter(this);
    auto *iconArea = new QVBoxLayout;
    iconArea->setContentsMargins(0, int(Sizes::spacingXL), 0, 0);
    iconArea->addWidget(m_iconArea);
    // Stretch 1 gives the logo area all the height the labels leave in the header; the header in
    // turn takes the card's spare height.
    header->addLayout(iconArea, 1);
    outer->addLayout(header, 1);
    // Parented to the card but added to no layout, so it can cover the whole card.
    m_icons = new FloatingAppIconsView(appIcons, iconPositions, m_card);

    // 20 pt to the button: the logos take all the height the texts and the button leave (a
    // second flexible gap here took it from them).
    outer->addSpacing(int(Sizes::spacingXL));

    TutorialButton::Style style;
    style.horizontalPadding = 28;
    style.verticalPadding = 14;
    style.cornerRadius = Sizes::cornerRadiusSmall + 2;
    style.icon = QStringLiteral("btn_appstore");
    style.iconSize = QSizeF(18, 18);
    style.shadow = true;
    m_install = new TutorialButton(QStringLiteral("Install Apps"), style, browseAppsHovered, std::move(onBrowseApps), m_card);
    m_install->setObjectName(QStringLiteral("installApps"));
    auto *buttons = new QVBoxLayout;
    buttons->setContentsMargins(int(Sizes::spacingXXL), 0, int(Sizes::spacingXXL), int(Sizes::spacingXXL));
    buttons->setSpacing(int(Sizes::spacingM));
    buttons->addWidget(m_install, 0, Qt::AlignHCenter);
    outer->addLayout(buttons);
    // Raised after the button exists, so the logo view sits above every other child of the card,
    // the button included.
    m_icons->raise();
    // Places the logos once before any resize has reached this view.
    placeIcons();
}

void AppStoreContentView::setIconPositions(const QList<FloatingIconPosition> &positions)
{
    m_icons->setPositions(positions);
}

void AppStoreContentView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A 1000 × 800 view gets a 400 × 500 card at (300, 150); a view smaller than the caps is
    // filled by the card.
    const int w = std::min(width(), maxCardWidth);
    const int h = std::min(height(), maxCardHeight);
    m_card->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
    placeIcons();
}

bool AppStoreContentView::eventFilter(QObject *watched, QEvent *event)
{
    // A move counts too: the area's position inside the card changes the rectangle passed on by
    // placeIcons.
    if (watched == m_iconArea && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        placeIcons();
    return QWidget::eventFilter(watched, event);
}

void AppStoreContentView::placeIcons()
{
    m_icons->setGeometry(m_card->rect());
    // The area's geometry is relative to the card, and the logo view starts at the card's origin,
    // so both use the same coordinates.
    m_icons->setArea(m_iconArea->geometry());
}
