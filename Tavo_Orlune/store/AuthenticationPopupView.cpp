/*
 * Runs the store's authorization popup: a dimming overlay over its parent, with a card rebuilt
 * from the model's pending app. sync follows the model's showAuthPopup flag, calling buildCard
 * when the popup appears and dropCard when it goes. placeCard centres the card whenever the
 * overlay resizes, and the overlay follows its parent's size through an event filter. The Later
 * button and clicks on the backdrop cancel through the model; Authenticate posts
 * authenticatePendingApp to the next turn. paintEvent draws the dim, the card's shadow, blurred
 * backdrop, material and border, and the icon's shadow, all beneath the card's own child widgets.
 */
#include "store/AuthenticationPopupView.h"
#include "Platform/Log.h"
#include "Platform/Scheduler.h"
#include "integrations/AppStoreModel.h"
#include "model/AppStoreData.h"
#include "store/AppIconViewForPopup.h"
#include "store/AuthenticationPopupButton.h"
#include "theme/Color.h"
#include "theme/Fonts.h"
#include "theme/ImageBlur.h"
#include "theme/BackdropBlur.h"
#include "theme/LineSpacedLabel.h"
#include "theme/Materials.h"
#include "theme/TemplateImage.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {
constexpr qreal kBackdropOpacity = 0.3;
constexpr qreal kBorderOpacity = 0.8;
constexpr int kPlaceholderSymbol = 64;
// The platform's default padding around the placeholder symbol and beside the explanation.
constexpr int kDefaultPadding = 16;
// The explanation's lines stand 3 pt further apart than the font's own.
constexpr qreal kExplanationLineSpacing = 3;

QColor withOpacity(QColor c, qreal opacity)
{
    // Scales the colour's existing alpha instead of replacing it: a colour at alpha 0.5 with
    // opacity 0.3 ends at 0.15.
    c.setAlphaF(c.alphaF() * opacity);
    return c;
}

QColor black(qreal opacity)
{
    return withOpacity(Color::workspaceShade(), opacity);
}

// A soft shadow of a rounded rectangle, drawn under it.
void drawShadow(QPainter &p, const QRectF &shape, qreal radius, qreal blur, QPointF offset, qreal opacity)
{
    // The margin of twice the blur leaves room for the blurred edge inside the image: blur 20
    // around a 380x200 card gives a 460x280 image, drawn 40 up and left of the card plus the
    // offset.
    const qreal margin = blur * 2;
    const QRectF area = shape.adjusted(-margin, -margin, margin, margin);
    QImage image(area.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter s(&image);
    s.setRenderHint(QPainter::Antialiasing);
    s.setPen(Qt::NoPen);
    s.setBrush(black(opacity));
    s.drawRoundedRect(QRectF(QPointF(margin, margin), shape.size()), radius, radius);
    s.end();
    // The blur radius is half the blur argument, so a blur of 20 blurs by 10.
    p.drawImage(area.topLeft() + offset, ImageBlur::blurred(image, blur / 2));
}

QLabel *centredLine(const QString &text, const QFont &font, const QColor &colour, QWidget *parent, qreal lineSpacing = 0)
{
    // A LineSpacedLabel is made only for a positive spacing; the text is set after the format, so
    // it is never read as rich text.
    auto *label = lineSpacing > 0 ? new LineSpacedLabel(QString(), lineSpacing, parent) : new QLabel(parent);
    // The app's name comes from the catalog: never markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
    return label;
}
} // namespace

AuthenticationPopupView::AuthenticationPopupView(AppStoreModel *viewModel, const StoreServices &services, QWidget *parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_services(services)
{
    // qFatal ends the process, so a popup without a model is never built.
    if (!viewModel)
        qFatal("AuthenticationPopupView needs the store model");
    m_backdrop = new BackdropBlur(this);
    // A popup without a parent keeps its own geometry; with one, it covers the parent from the
    // start and eventFilter keeps it covering it.
    if (parent) {
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }
    connect(viewModel, &AppStoreModel::showAuthPopupChanged, this, &AuthenticationPopupView::sync);
    // A new pending app while the popup shows gets a new card, one turn later: a model that
    // clears the app just before it hides the popup then never shows an empty card.
    connect(viewModel, &AppStoreModel::appPendingAuthChanged, this, [this] {
        QPointer<AuthenticationPopupView> guard(this);
        MainQueue::post(this, [guard] {
            // The guard covers a view deleted before the posted call runs; a repeated signal for
            // the app already on the card builds nothing.
            if (guard && !guard->isHidden() && guard->m_viewModel && guard->m_viewModel->showAuthPopup()
                && guard->m_viewModel->appPendingAuth() != guard->m_cardApp)
                guard->buildCard();
        });
    });
    // Starting hidden makes sync's comparison with isHidden match reality, so sync shows the popup
    // at once if the model already asks for it.
    setVisible(false);
    sync();
}

void AuthenticationPopupView::sync()
{
    const bool shown = m_viewModel && m_viewModel->showAuthPopup();
    // Returns when the visibility already matches, so a repeated showAuthPopupChanged neither
    // rebuilds nor drops the card.
    if (shown == !isHidden())
        return;
    if (shown) {
        buildCard();
        // Raised so it lies above siblings added to the parent after it.
        raise();
        show();
    } else {
        hide();
        // The next showing starts from a new card: hover flags and the icon's state included.
        dropCard();
    }
}

void AuthenticationPopupView::dropCard()
{
    // Later, not now: the change that drops the card may come from a click on its own button.
    if (m_card) {
        m_card->hide();
        m_card->deleteLater();
    }
    m_card = nullptr;
    // The card's children go with it later; clearing the pointers and lines now leaves texts()
    // empty and paintEvent drawing only the dim.
    m_later = m_authenticate = nullptr;
    m_iconView = nullptr;
    m_cardApp = nullptr;
    m_lines.clear();
}

void AuthenticationPopupView::buildCard()
{
    // A rebuild while showing replaces the old card rather than stacking a second one.
    dropCard();
    AppStoreData *app = m_viewModel ? m_viewModel->appPendingAuth() : nullptr;
    m_cardApp = app;
    Log::line(QStringLiteral("DEBUG: Auth popup appeared. appPendingAuth is: ") + (app ? app->name() : QStringLiteral("nil")));

    m_card = new QWidget(this);
    auto *column = new QVBoxLayout(m_card);
    column->setContentsMargins(16, 24, 16, 16);
    column->setSpacing(16);

    // The icon, 12 above the text.
    auto *iconRow = new QVBoxLayout;
    iconRow->setContentsMargins(0, 0, 0, 12);
    if (app) {
        m_iconView = new AppIconViewForPopup(app, m_viewModel, m_services, m_card);
        iconRow->addWidget(m_iconView, 0, Qt::AlignHCenter);
    } else {
        auto *placeholder = new QLabel(m_card);
        // The symbol is rendered at the screen's pixel ratio so it stays sharp on high-density
        // displays.
        const qreal dpr = devicePixelRatioF();
        QPixmap symbol = QPixmap::fromImage(TemplateImage::tinted(QStringLiteral("app.fill"), QSizeF(kPlaceholderSymbol, kPlaceholderSymbol),
                                                                  Color::textPrimary(), dpr));
        placeholder->setPixmap(symbol);
        placeholder->setContentsMargins(kDefaultPadding, kDefaultPadding, kDefaultPadding, kDefaultPadding);
        placeholder->setAutoFillBackground(false);
        placeholder->setObjectName(QStringLiteral("placeholderTile"));
        const QColor fill = Color::cardFill();
        // The style sheet takes the card fill's alpha as a fraction from 0 to 1, as alphaF gives
        // it.
        placeholder->setStyleSheet(QStringLiteral("QLabel#placeholderTile { background: rgba(%1,%2,%3,%4); border-radius: 16px; }")
                                       .arg(fill.red()).arg(fill.green()).arg(fill.blue()).arg(fill.alphaF()));
        iconRow->addWidget(placeholder, 0, Qt::AlignHCenter);
    }
    column->addLayout(iconRow);

    auto *textBlock = new QVBoxLayout;
    textBlock->setSpacing(12);
    // Without a pending app there is no name line, so texts() holds two lines instead of three.
    if (app)
        m_lines << centredLine(app->name(), Fonts::sectionTitleFont(), Color::textPrimary(), m_card);
    m_lines << centredLine(QStringLiteral("Authorize the App"), Fonts::emphasisFont(), Color::textPrimary(), m_card);
    QLabel *explanation = centredLine(QStringLiteral("You need to authenticate your account to access and use all features of this app"),
                                      Fonts::bodyFont(), withOpacity(Color::textPrimary(), 0.8), m_card, kExplanationLineSpacing);
    explanation->setContentsMargins(kDefaultPadding, 0, kDefaultPadding, 0);
    m_lines << explanation;
    for (QLabel *line : m_lines)
        textBlock->addWidget(line);
    column->addLayout(textBlock);

    auto *divider = new QWidget(m_card);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette pal = divider->palette();
    pal.setColor(QPalette::Window, Color::glassBorder());
    divider->setPalette(pal);
    column->addWidget(divider);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    m_later = new AuthenticationPopupButton(QStringLiteral("Later"), 0.7, m_card);
    m_authenticate = new AuthenticationPopupButton(QStringLiteral("Authenticate"), 1.0, m_card);
    buttons->addWidget(m_later, 1);
    buttons->addWidget(m_authenticate, 1);
    column->addLayout(buttons);

    // Connected with this view as context, so the lambda is dropped together with the view.
    connect(m_later, &QAbstractButton::clicked, this, [this] {
        if (m_viewModel)
            m_viewModel->cancelAuthentication();
    });
    connect(m_authenticate, &QAbstractButton::clicked, this, [this] {
        // Started on the next turn and not awaited: the model closes the popup itself, and
        // the work goes on whatever becomes of this view.
        QPointer<AppStoreModel> model = m_viewModel;
        if (model)
            MainQueue::post(model, [model] {
                if (model)
                    model->authenticatePendingApp();
            });
    });
    m_card->show();
    placeCard();
}

QStringList AuthenticationPopupView::texts() const
{
    QStringList out;
    for (QLabel *line : m_lines)
        out << line->text();
    return out;
}

void AuthenticationPopupView::placeCard()
{
    if (!m_card)
        return;
    // The card is at most maxCardWidth wide and is centred: in a 1000x700 overlay with a height of
    // 300, it lands at (310, 200, 380, 300).
    const int w = qMin(maxCardWidth, width());
    // Activating the layout first makes heightForWidth and sizeHint count the widgets buildCard
    // just added.
    m_card->layout()->activate();
    const int h = m_card->hasHeightForWidth() ? m_card->heightForWidth(w) : m_card->sizeHint().height();
    m_card->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
    // Repainted because paintEvent draws the card's shadow, material and border at the card's
    // geometry.
    update();
}

void AuthenticationPopupView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeCard();
}

bool AuthenticationPopupView::eventFilter(QObject *watched, QEvent *event)
{
    // Every resize of the parent resizes the overlay to cover it, and resizeEvent then centres the
    // card again.
    if (watched == parent() && event->type() == QEvent::Resize)
        setGeometry(static_cast<QWidget *>(watched)->rect());
    return QWidget::eventFilter(watched, event);
}

void AuthenticationPopupView::mousePressEvent(QMouseEvent *event)
{
    // Presses on the card (its text, its icon) land here too and do nothing.
    m_pressOnBackdrop = event->button() == Qt::LeftButton && m_card && !m_card->geometry().contains(event->position().toPoint());
    // Accepted, so presses on the overlay never reach the store beneath it.
    event->accept();
}

void AuthenticationPopupView::mouseReleaseEvent(QMouseEvent *event)
{
    // A click cancels only when both press and release fall outside the card; a press outside
    // released on the card does nothing.
    const bool click = m_pressOnBackdrop && m_card && !m_card->geometry().contains(event->position().toPoint());
    m_pressOnBackdrop = false;
    event->accept();
    if (click && m_viewModel)
        m_viewModel->cancelAuthentication();
}

void AuthenticationPopupView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The whole overlay is dimmed first; the card is drawn over the dim.
    p.fillRect(rect(), black(kBackdropOpacity));
    if (!m_card)
        return;
    const QRectF card = m_card->geometry();
    // A shadow blurred by 20, lying 10 below the card at 0.1 opacity.
    drawShadow(p, card, cardCornerRadius, 20, QPointF(0, 10), 0.1);
    QPainterPath shape;
    shape.addRoundedRect(card, cardCornerRadius, cardCornerRadius);
    // The regular material: the store beneath the dimming, blurred, under the material's tint.
    if (m_backdrop->isReady()) {
        m_backdrop->paint(p, shape);
        // The blurred copy of the store gets the same dim as the backdrop around the card.
        p.fillPath(shape, black(kBackdropOpacity));
    }
    p.fillPath(shape, Materials::regular());
    p.strokePath(shape, QPen(withOpacity(Color::cardBorder(), kBorderOpacity), 1));
    if (m_iconView) {
        // The icon is a child of the card, so its position is mapped into the overlay's
        // coordinates before its shadow is drawn.
        const QRectF icon(m_iconView->mapTo(this, QPoint(0, 0)), m_iconView->size());
        drawShadow(p, icon, AppIconViewForPopup::cornerRadius, 8, QPointF(0, 4), 0.1);
    }
}
