/*
 * Builds the small widgets the store's pages share and paints the custom ones by hand. The free
 * functions create configured Qt widgets and hand them to the caller's parent: coloured plain-text
 * labels, a frameless scroll area, a scroll page that stacks content from the top, and a centred
 * empty state. StorePillButton keeps a selected flag that picks its fill and text colours; its
 * sizeHint and paintEvent lay out the same leading square, spacing and trailing gap from the
 * constants below. StoreFillRect and StoreRoundedPanel only fill their rectangle, flat or rounded
 * with an outline.
 */
#include "store/StoreViewParts.h"
#include "Platform/Assets.h"
#include "theme/Color.h"
#include "theme/Fonts.h"
#include "theme/TavoButtonStyle.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
// StorePillButton::sizeHint and paintEvent both use these three, so the hinted width and the
// painted layout stay in step when one changes.
constexpr int kLabelSpacing = 8;
constexpr int kLeading = 4;
constexpr int kTrailing = 16;
constexpr qreal kPillRadius = 20;
constexpr qreal kPanelRadius = 34;
}

QColor StoreViewParts::withOpacity(QColor colour, qreal opacity)
{
    colour.setAlphaF(colour.alphaF() * opacity);
    return colour;
}

QLabel *StoreViewParts::label(const QString &text, const QFont &font, const QColor &colour, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setFont(font);
    // A title containing markup characters such as "<" is shown literally, never parsed as rich
    // text.
    l->setTextFormat(Qt::PlainText);
    QPalette p = l->palette();
    // Both roles get the colour, so it holds whichever of the two the style draws the text with.
    p.setColor(QPalette::WindowText, colour);
    p.setColor(QPalette::Text, colour);
    l->setPalette(p);
    return l;
}

QScrollArea *StoreViewParts::verticalScrollArea(QWidget *parent)
{
    auto *area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    // The content widget is resized to the viewport, so it follows the area's width.
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Only the bars are hidden; wheel and touch scrolling still move the content.
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setAttribute(Qt::WA_TranslucentBackground);
    // Transparent by leaving its backgrounds unfilled. A style sheet would do the same, and
    // put every card built inside under the style sheet engine's far costlier polish.
    area->viewport()->setAutoFillBackground(false);
    return area;
}

void StoreViewParts::setTransparentContent(QScrollArea *area, QWidget *content)
{
    content->setAttribute(Qt::WA_TranslucentBackground);
    area->setWidget(content);
    // The scroll area turns on the content's background fill, which makes it count as opaque
    // although it paints nothing: the page behind it would then not be repainted there, and
    // whatever was drawn before (the first-load progress, say) would stay on screen.
    content->setAutoFillBackground(false);
}

StoreViewParts::ScrollPage StoreViewParts::scrollPage(QWidget *page, int spacing)
{
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(24, 0, 24, 0);
    ScrollPage out;
    out.scroll = verticalScrollArea(page);
    outer->addWidget(out.scroll);
    out.content = new QWidget;
    out.stack = new QVBoxLayout(out.content);
    out.stack->setContentsMargins(0, 16, 0, 0);
    out.stack->setSpacing(spacing);
    out.stack->setAlignment(Qt::AlignTop);
    // Runs once the stack exists; the content is transparent and its fill is turned off again
    // after setWidget.
    setTransparentContent(out.scroll, out.content);
    return out;
}

QWidget *StoreViewParts::emptyState(const QString &symbol, const QString &title, const QString &line, QWidget *parent)
{
    auto *w = new QWidget(parent);
    auto *v = new QVBoxLayout(w);
    v->setSpacing(16);
    v->setContentsMargins(24, 24, 24, 24);
    v->setAlignment(Qt::AlignCenter);
    auto *icon = new QLabel(w);
    icon->setObjectName(QStringLiteral("symbol"));
    // The pixmap is made once, at the ratio the widget has when built.
    icon->setPixmap(Assets::pixmap(symbol, QSize(50, 50), w->devicePixelRatioF()));
    icon->setContentsMargins(8, 8, 8, 8);
    icon->setAlignment(Qt::AlignCenter);
    // Parented to the icon, so the effect is deleted with it; 0.4 dims the symbol.
    auto *effect = new QGraphicsOpacityEffect(icon);
    effect->setOpacity(0.4);
    icon->setGraphicsEffect(effect);
    v->addWidget(icon, 0, Qt::AlignHCenter);
    v->addWidget(label(title, Fonts::storeTitleFont(), Color::textPrimary(), w), 0, Qt::AlignHCenter);
    QLabel *second = label(line, Fonts::smallFont(), withOpacity(Color::textPrimary(), 0.7), w);
    v->addWidget(second, 0, Qt::AlignHCenter);
    return w;
}

StorePillButton::StorePillButton(const QString &iconName, const QString &title, Layout layout, QWidget *parent)
    : QAbstractButton(parent)
    , m_iconName(iconName)
    , m_layout(layout)
{
    setText(title);
    setFont(Fonts::bodyFont());
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(title);
    setSizePolicy(layout.expanding ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    TavoButtonStyle::apply(this);
}

void StorePillButton::setSelected(bool selected)
{
    // No repaint when the state does not change.
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

QColor StorePillButton::fillColour() const { return m_selected ? Color::chipFillSelected() : Color::chipFill(); }
QColor StorePillButton::titleColour() const { return m_selected ? Color::chipTextSelected() : Color::chipText(); }

QSize StorePillButton::sizeHint() const
{
    // The leading square fits the larger of icon and badge: iconSide 20 and badgeSide 32 give lead
    // 32 and a width of 4 + 32 + 8 + text advance + 16.
    const int lead = qMax(m_layout.iconSide, m_layout.badgeSide);
    const int w = kLeading + lead + kLabelSpacing + fontMetrics().horizontalAdvance(text()) + kTrailing;
    return QSize(w, m_layout.height);
}

void StorePillButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath pill;
    pill.addRoundedRect(QRectF(rect()), kPillRadius, kPillRadius);
    p.fillPath(pill, fillColour());
    const qreal dpr = devicePixelRatioF();
    const int lead = qMax(m_layout.iconSide, m_layout.badgeSide);
    // Vertically centred: height 40 with lead 32 puts the square at y 4.
    const QRect leadRect(kLeading, (height() - lead) / 2, lead, lead);
    if (m_layout.badgeSide > 0)
        p.drawPixmap(leadRect, Assets::pixmap(QStringLiteral("ic_light_bg"), leadRect.size(), dpr));
    // QRect::center rounds down, so the +1 recentres: a 32 square at x 4 has centre 19, and a 20
    // icon starts at 10, leaving 6 pixels on each side.
    const QRect iconRect(leadRect.center().x() - m_layout.iconSide / 2 + 1, leadRect.center().y() - m_layout.iconSide / 2 + 1,
                         m_layout.iconSide, m_layout.iconSide);
    p.drawPixmap(iconRect, Assets::pixmap(m_iconName, iconRect.size(), dpr));
    p.setPen(titleColour());
    p.setFont(font());
    // Starts right after the leading square plus kLabelSpacing and ends kTrailing short of the
    // right edge.
    const QRect textRect(leadRect.right() + 1 + kLabelSpacing, 0, width() - leadRect.right() - kLabelSpacing - kTrailing, height());
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, text());
}

StoreFillRect::StoreFillRect(const QColor &colour, int height, QWidget *parent)
    : QWidget(parent)
    , m_colour(colour)
{
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void StoreFillRect::paintEvent(QPaintEvent *)
{
    // The temporary painter ends at the end of this statement.
    QPainter(this).fillRect(rect(), m_colour);
}

StoreRoundedPanel::StoreRoundedPanel(QWidget *parent)
    : QWidget(parent)
{
}

void StoreRoundedPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset puts the 1-pixel outline on pixel centres, so it is drawn wholly inside
    // the widget.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kPanelRadius, kPanelRadius);
    // The same warm paper in both appearances.
    p.fillPath(path, QColor::fromRgbF(0.95f, 0.94f, 0.92f));
    p.setPen(QPen(Color::glassBorder(), 1));
    p.drawPath(path);
}
