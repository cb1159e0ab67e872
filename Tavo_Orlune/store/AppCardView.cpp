/*
 * Builds and paints one store app card, and keeps a soft shadow widget in step with it as a
 * sibling beneath it. The card's look is cached in layers: a tile and a blurred backdrop, each
 * kept per card under a key and also held in a process-wide cache when no fetched logo is in them;
 * these are composited into a ground image, and the texts go on a strip of their own. paintEvent
 * only blits the ground and the strip at the fade-in opacity. refresh() is where app field
 * changes, hover and icon loading land: it shows or hides the delete control and the tile spinner
 * and asks for a repaint, and the layer keys decide what is actually redrawn. On the first show,
 * the fade-in is scheduled after a random delay and the logo fetch starts.
 */
#include "store/AppCardView.h"
#include "Platform/Assets.h"
#include "Platform/ModalPrompt.h"
#include "Platform/Scheduler.h"
#include "integrations/AppStoreModel.h"
#include "model/AppCategory.h"
#include "model/AppStoreData.h"
#include "theme/Animations.h"
#include "theme/Color.h"
#include "theme/Fonts.h"
#include "theme/ImageBlur.h"
#include "theme/ScaleEffect.h"
#include "theme/ScaleFadeTransition.h"
#include "theme/TavoCircleLoading.h"
#include "theme/TemplateImage.h"
#include "widgets/RemoteImageLoader.h"
#include "widgets/SVGMaskModifier.h"

#include <QEvent>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRandomGenerator>
#include <QVariantAnimation>
#include <functional>

namespace {
// Channel names passed to ScaleEffect: the hover spring sets the card's scale on one, and the
// fade-in sets the tile spinner's opacity on the other.
const QString kHoverChannel = QStringLiteral("hover");
const QString kAppearChannel = QStringLiteral("appear");
// Symbol drawn by TemplateImage on tiles and backdrops that have neither a fetched logo nor a
// resource image.
const QString kSymbol = QStringLiteral("app.fill");
constexpr qreal kHoverScale = 1.02;
// Upper bound of the random stagger: the delay is drawn from 0 to 200 ms inclusive, because
// bounded() excludes its argument and the code adds 1.
constexpr int kAppearMaxDelayMs = 200;
constexpr int kAppearMs = 300;
// The tile sits 16 in from the card's top and left edges, and small tiles are further cut to
// rounded corners of radius 20.
constexpr int kTileInset = 16;
constexpr qreal kSmallTileRadius = 20;
// The delete control is a square of 16 + 2 × 16 = 48, placed at the card's top-right corner with
// the icon in its middle.
constexpr int kDeleteIcon = 16;
constexpr int kDeletePadding = 16;
// The card's shadow: black at 0.02, radius 10 (a blur of half of it), 8 down.
constexpr qreal kShadowOpacity = 0.02;
constexpr qreal kShadowRadius = 10;
constexpr qreal kShadowDrop = 8;
// The shadow widget reaches 24 past the card on every side, so the blur of radius 5 and the 8 px
// drop both stay inside it.
constexpr int kShadowMargin = 24;

// A resource image filling rect (aspect ratio kept, the overflow cut by the caller's clip).
void drawFilled(QPainter &p, const QString &name, const QRectF &rect, qreal dpr)
{
    // Asked for first at its natural size, only to learn the aspect ratio; a null pixmap (no such
    // resource) draws nothing.
    const QPixmap natural = Assets::pixmap(name, QSize());
    if (natural.isNull())
        return;
    // Example: a 100 × 50 image filling a 200 × 200 rect scales to 400 × 200 and is placed from x
    // = −100, so 100 spills over each side.
    const QSize filled = natural.size().scaled(rect.size().toSize(), Qt::KeepAspectRatioByExpanding);
    // Requested again at the filled size and device pixel ratio, so it is rendered sharp instead
    // of being stretched by the painter.
    const QPixmap pm = Assets::pixmap(name, filled, dpr);
    p.drawPixmap(QPointF(rect.center().x() - filled.width() / 2.0, rect.center().y() - filled.height() / 2.0), pm);
}

QRectF filledSquare(const QRectF &rect)
{
    // The square's side is the larger of the two; e.g. a 300 × 200 rect gives a 300 × 300 square
    // starting at y = −50, which overflows top and bottom.
    const qreal side = qMax(rect.width(), rect.height());
    return QRectF(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
}

QColor withOpacity(QColor c, qreal opacity)
{
    // Scales the existing alpha rather than replacing it: a colour at alpha 0.8 with opacity 0.3
    // ends at 0.24.
    c.setAlphaF(c.alphaF() * opacity);
    return c;
}

// Tiles and backdrops made without a fetched logo look the same on every card that shares
// the key, and blurring one costs about a millisecond: a page of new cards makes them once.
QImage sharedImage(const QString &key, const std::function<QImage()> &make)
{
    // Function-local static, so every card in the process shares it; callers separate kinds of
    // image by a prefix in the key.
    static QHash<QString, QImage> cache;
    const auto found = cache.constFind(key);
    if (found != cache.constEnd())
        return *found;
    // At 128 entries the whole cache is dropped rather than one entry evicted; QImage is
    // implicitly shared, so images already handed out stay valid.
    if (cache.size() >= 128)
        cache.clear();
    const QImage image = make();
    cache.insert(key, image);
    return image;
}

// One of a card's images, kept while its key stays; a non-empty shared key shares it.
QImage keptImage(QImage &kept, QString &keptKey, const QString &key, const QString &sharedKey,
                 const std::function<QImage()> &make)
{
    // The null check makes the first call draw even when the key happens to match.
    if (key == keptKey && !kept.isNull())
        return kept;
    // An empty shared key marks an image made from this card's own logo, which is drawn privately
    // and never enters the shared cache.
    kept = sharedKey.isEmpty() ? make() : sharedImage(sharedKey, make);
    // The card's own key is remembered, not the shared key, so the next call compares like with
    // like.
    keptKey = key;
    return kept;
}
} // namespace

// The card's soft shadow, a sibling right under the card and a little larger than it (a card
// cannot draw outside itself). One blurred picture serves every card of a size.
class AppCardView::Shadow : public QWidget {
public:
    // Parented to the card's parent, which makes it a sibling that can reach outside the card; it
    // is only built once the card has a parent.
    explicit Shadow(AppCardView *card)
        : QWidget(card->parentWidget()), m_card(card)
    {
        // Ignores the mouse, so clicks on the margin it covers reach whatever lies beneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
    }
    // Called on every move, resize, show, hide and reparent of the card: it matches the card's
    // rectangle grown by the margin and its visibility, and restacks right under the card.
    void follow()
    {
        setGeometry(m_card->geometry().adjusted(-kShadowMargin, -kShadowMargin, kShadowMargin, kShadowMargin));
        setVisible(m_card->isVisible());
        stackUnder(m_card);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Fades in with the card and draws nothing before the card's delay has passed.
        if (m_card->appearOpacity() <= 0.0)
            return;
        QPainter p(this);
        p.setOpacity(m_card->appearOpacity());
        p.drawImage(QPointF(0, kShadowDrop), picture(m_card->size(), devicePixelRatioF()));
    }

private:
    static QImage picture(QSize card, qreal dpr)
    {
        // One picture per card size and device pixel ratio, never cleared; cards of one size share
        // it.
        static QHash<QString, QImage> pictures;
        const QString key = QStringLiteral("%1x%2@%3").arg(card.width()).arg(card.height()).arg(dpr);
        // operator[] inserts a null image on first use, so the reference is filled in place below
        // and stays in the hash.
        QImage &image = pictures[key];
        if (image.isNull()) {
            // The picture is the card plus 48 in each dimension, times dpr: a 300 × 200 card at
            // dpr 2 gives 696 × 496 pixels.
            QImage shape((QSizeF(card + QSize(2 * kShadowMargin, 2 * kShadowMargin)) * dpr).toSize(),
                         QImage::Format_ARGB32_Premultiplied);
            shape.setDevicePixelRatio(dpr);
            shape.fill(Qt::transparent);
            QPainter p(&shape);
            p.setRenderHint(QPainter::Antialiasing);
            QPainterPath path;
            path.addRoundedRect(QRectF(QPointF(kShadowMargin, kShadowMargin), QSizeF(card)), AppCardView::cornerRadius,
                                AppCardView::cornerRadius);
            p.fillPath(path, QColor::fromRgbF(0, 0, 0, kShadowOpacity));
            p.end();
            // Blurred at radius 5, half of kShadowRadius.
            image = ImageBlur::blurred(shape, kShadowRadius / 2);
        }
        return image;
    }

    AppCardView *m_card;
};

// The button must exist before refresh() and textRects(), which places a large card's lines from
// the button's y.
AppCardView::AppCardView(AppStoreData *app, bool isFeatured, AppCardSize size, const QString &iconMaskName,
                         AppStoreModel *viewModel, const StoreServices &services, QWidget *parent)
    : QWidget(parent)
    , m_app(app)
    , m_isFeatured(isFeatured)
    , m_size(size)
    , m_iconMaskName(iconMaskName)
    , m_viewModel(viewModel)
    , m_images(services.images)
{
    // The card is built inside a store view that provides its model; without one it is a
    // programming error, not a state to draw.
    if (!viewModel || !app)
        qFatal("AppCardView needs an app and the store model");

    // Fixed size: every later position (button, tile, spinner, delete control, texts) is worked
    // out from this size.
    setFixedSize(AppCardMetrics::cardSize(size));
    m_button = new AppCardActionButton(app, viewModel, AppCardMetrics::buttonWidth(size), this);
    // The button row is 24 wider than the button; like the design, it overhangs the card
    // equally on both sides and the card's clip decides what shows.
    m_button->move((width() - m_button->width()) / 2, height() - m_button->height());

    // The spinner ignores the mouse so the tile stays hoverable, and it is hidden until refresh()
    // finds the icon loading.
    m_tileSpinner = new TavoCircleLoading(20, Color::accentBlue(), this);
    m_tileSpinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    const QSize spin = m_tileSpinner->sizeHint();
    m_tileSpinner->setGeometry(QRect(tileRect().center() - QPoint(spin.width() / 2, spin.height() / 2), spin));
    m_tileSpinner->hide();

    // Hover scale runs on its own animation, driving the hover channel of the card's ScaleEffect.
    m_hoverAnimation = new QVariantAnimation(this);
    connect(m_hoverAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { ScaleEffect::of(this)->setScale(kHoverChannel, v.toReal()); });
    // At rest the card paints straight to the screen: drawn through the effect, a page of cards
    // costs several times as much on every repaint.
    connect(m_hoverAnimation, &QVariantAnimation::finished, this, [this] { ScaleEffect::releaseIfIdle(this); });
    // The fade-in is painted by the card and its button themselves: drawn through an effect,
    // every card of a new page is rendered twice over on every frame of its fade.
    m_appearAnimation = new QVariantAnimation(this);
    // InQuad: opacity rises slowly at first and then faster over the 300 ms.
    m_appearAnimation->setDuration(kAppearMs);
    m_appearAnimation->setEasingCurve(QEasingCurve::InQuad);
    connect(m_appearAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { setAppearOpacity(v.toReal()); });
    // The button starts invisible, in step with m_appearOpacity at 0.
    m_button->setOpacity(0.0);

    // Each app field that changes what the card shows triggers refresh(); the image keys then pick
    // which layers are redrawn.
    for (auto signal : {&AppStoreData::nameChanged, &AppStoreData::developerChanged, &AppStoreData::categoryChanged,
                        &AppStoreData::iconNameChanged, &AppStoreData::pipedreamIdChanged, &AppStoreData::isInstalledChanged})
        connect(app, signal, this, &AppCardView::refresh);
    refresh();
    // Without a parent yet, the shadow is made later, on the ParentChange event.
    if (parentWidget())
        m_shadow = new Shadow(this);
}

AppCardView::~AppCardView()
{
    // The shadow belongs to the card's parent, not to the card, so it is not destroyed with the
    // card; the QPointer is null if the parent already deleted it.
    delete m_shadow.data();
}

bool AppCardView::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::ParentChange:
        // The old shadow belongs to the old parent; a new one is made under the new parent, then
        // falls through to be placed.
        delete m_shadow.data();
        if (parentWidget())
            m_shadow = new Shadow(this);
        [[fallthrough]];
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        // Null while the card has no parent.
        if (m_shadow)
            m_shadow->follow();
        break;
    default:
        break;
    }
    // Always passed on, so show, move and the other handlers still run.
    return QWidget::event(event);
}

QSize AppCardView::sizeHint() const
{
    return AppCardMetrics::cardSize(m_size);
}

AppCardView::IconContent AppCardView::tileContent() const
{
    // Priority: fetched logo, then the spinner while a fetch runs, then the symbol for catalog
    // apps, then a named resource, then the symbol.
    if (!m_appIcon.isNull())
        return IconContent::Logo;
    if (m_isLoadingIcon)
        return IconContent::Spinner;
    // A catalog app without its logo shows the symbol, even when it names a resource image:
    // only apps outside the catalog show theirs.
    if (m_app && m_app->pipedreamId())
        return IconContent::Symbol;
    if (m_app && !m_app->iconName().isEmpty())
        return IconContent::Resource;
    return IconContent::Symbol;
}

// Same order as the tile but without the spinner, so while the logo loads the backdrop shows the
// fallback.
AppCardView::IconContent AppCardView::backdropContent() const
{
    if (!m_appIcon.isNull())
        return IconContent::Logo;
    if (m_app && m_app->pipedreamId())
        return IconContent::Symbol;
    if (m_app && !m_app->iconName().isEmpty())
        return IconContent::Resource;
    return IconContent::Symbol;
}

QString AppCardView::secondLine() const
{
    if (!m_app)
        return {};
    // Large cards show the developer, or "Integration" when it is empty; small ones show the
    // category, with an unknown raw value shown as Productivity.
    if (m_size == AppCardSize::Large)
        return m_app->developer().isEmpty() ? QStringLiteral("Integration") : m_app->developer();
    return rawValue(appCategoryFromRaw(m_app->category()).value_or(AppCategory::Productivity));
}

bool AppCardView::isDeleteControlShown() const
{
    // Needs all four: hover, a live app, installed, and a catalog id other than the preinstalled
    // one.
    return m_isHovered && m_app && m_app->isInstalled() && m_app->pipedreamId() != preinstalledCatalogId();
}

void AppCardView::setHovered(bool hovered)
{
    // Repeats are ignored so the spring is not restarted on each enter or leave of the same state.
    if (hovered == m_isHovered)
        return;
    m_isHovered = hovered;
    m_hoverAnimation->stop();
    // Starts from the current scale, so reversing mid-spring goes on from where the card is.
    m_hoverAnimation->setStartValue(ScaleEffect::of(this)->scale());
    m_hoverAnimation->setEndValue(hovered ? kHoverScale : 1.0);
    Animations::standardSpring().apply(m_hoverAnimation);
    m_hoverAnimation->start();
    // Brings the delete control in or out with the hover.
    refresh();
}

void AppCardView::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    setHovered(true);
}

void AppCardView::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    setHovered(false);
}

void AppCardView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Both guard against repeats, so later shows cost little.
    appear();
    loadIconIfNeeded();
}

void AppCardView::appear()
{
    // The scheduled flag stops a second timer while one is pending; the appeared flag also covers
    // appearNow().
    if (m_hasAppeared || m_appearScheduled)
        return;
    m_appearScheduled = true;
    // Cards of one grid come in staggered, each after its own delay.
    const int delay = int(QRandomGenerator::global()->bounded(kAppearMaxDelayMs + 1));
    // The card may be destroyed during the delay; the guard turns the timer into a no-op then.
    QPointer<AppCardView> guard(this);
    Scheduler::instance().singleShot(delay, this, [guard] {
        // appearNow() may have run meanwhile; skipping keeps an already visible card from fading
        // in again from 0.
        if (!guard || guard->m_hasAppeared)
            return;
        guard->m_hasAppeared = true;
        guard->m_appearAnimation->setStartValue(0.0);
        guard->m_appearAnimation->setEndValue(1.0);
        guard->m_appearAnimation->start();
    });
}

void AppCardView::appearNow()
{
    // Stopped so a running fade cannot later set a lower opacity over this one.
    m_appearAnimation->stop();
    m_hasAppeared = true;
    setAppearOpacity(1.0);
}

void AppCardView::setAppearOpacity(qreal opacity)
{
    if (qFuzzyCompare(opacity, m_appearOpacity))
        return;
    m_appearOpacity = opacity;
    // Carries the fade to the button, the shadow and the spinner; the card itself repaints at the
    // new opacity.
    m_button->setOpacity(opacity);
    if (m_shadow)
        m_shadow->update();
    ScaleEffect::fade(m_tileSpinner, kAppearChannel, opacity);
    update();
}

void AppCardView::loadIconIfNeeded()
{
    if (!m_app)
        return;
    const std::optional<QString> address = m_app->iconURL();
    // Nothing to do without an address, with a logo already in place, or with a fetch already
    // running.
    if (!address || address->isEmpty() || !m_appIcon.isNull() || m_isLoadingIcon)
        return;
    // The address comes from the catalog: one it may not name shows the placeholder.
    if (!m_images || !m_viewModel || !m_viewModel->allowsCatalogImage(*address))
        return;
    // Set before refresh() so the tile shows the spinner while the fetch runs.
    m_isLoadingIcon = true;
    refresh();
    // The catalog rule goes along so the loader can also judge each redirect.
    loadIcon(*address, m_viewModel->catalogImageRule());
}

void AppCardView::loadIcon(const QString &address, const std::function<bool(const QUrl &)> &allows)
{
    QPointer<AppCardView> guard(this);
    m_images->load(address, this, [guard](const QImage &image) {
        if (!guard)
            return;
        // A null image is a failed fetch: the flag is cleared and the placeholder stays; the next
        // show tries again.
        if (!image.isNull()) {
            // Kept only as a small square bitmap; a logo that is not square is stretched to it.
            const qreal dpr = guard->devicePixelRatioF();
            // The side in device pixels, e.g. a side of 64 at dpr 1.5 gives 96.
            const int side = qRound(AppCardMetrics::iconTileSide * dpr);
            QImage icon = image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                              .scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            icon.setDevicePixelRatio(dpr);
            // A new image has a new cacheKey, which changes the tile and backdrop keys so both are
            // redrawn.
            guard->m_appIcon = icon;
        }
        guard->m_isLoadingIcon = false;
        guard->refresh();
    }, RemoteImageLoader::Caching::Kept, allows);
}

void AppCardView::confirmUninstall()
{
    // A second tap while the prompt is open does nothing.
    if (!m_app || m_showDeleteConfirmation)
        return;
    m_showDeleteConfirmation = true;
    PromptRequest request;
    request.title = tr("Uninstall App");
    request.text = tr("Are you sure you want to uninstall '%1'?\n\nThis will remove the app and all its data.").arg(m_app->name());
    request.buttons = {tr("Cancel"), tr("Uninstall")};
    request.style = PromptRequest::Style::Warning;
    // Cancel is button 0, and only choice 1, "Uninstall", acts.
    request.cancelIndex = 0;
    QPointer<AppCardView> guard(this);
    ModalPrompt::askAsync(request, this, [guard](int choice) {
        if (!guard)
            return;
        guard->m_showDeleteConfirmation = false;
        // Model and app are checked again, since either may be gone by the time the answer comes.
        if (choice == 1 && guard->m_viewModel && guard->m_app)
            guard->m_viewModel->uninstallApp(guard->m_app);
    }, window());
}

void AppCardView::refresh()
{
    // Made at its first showing: most cards are never hovered, and a styled button per card
    // is a good part of what a page of new cards costs.
    const bool deleteShown = isDeleteControlShown();
    // Built only the first time it has to show.
    if (deleteShown && !m_deleteControl) {
        m_deleteControl = new QPushButton(this);
        m_deleteControl->setFlat(true);
        m_deleteControl->setFocusPolicy(Qt::NoFocus);
        m_deleteControl->setCursor(Qt::PointingHandCursor);
        m_deleteControl->setIcon(Assets::icon(QStringLiteral("btn_delete")));
        m_deleteControl->setIconSize(QSize(kDeleteIcon, kDeleteIcon));
        m_deleteControl->setAccessibleName(tr("Uninstall App"));
        m_deleteControl->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
        // 48 × 48 at the card's top-right corner.
        const int side = kDeleteIcon + 2 * kDeletePadding;
        m_deleteControl->setGeometry(width() - side, 0, side, side);
        connect(m_deleteControl, &QPushButton::clicked, this, &AppCardView::confirmUninstall);
    }
    // The control comes and goes with a fade, on the hover spring; going, it takes no click.
    if (m_deleteControl && deleteShown != m_deleteControlShown) {
        m_deleteControlShown = deleteShown;
        QWidget *control = m_deleteControl;
        if (deleteShown) {
            control->show();
            control->raise();
            ScaleFadeTransition::insert(control, 1.0, Animations::standardSpring());
        } else {
            ScaleFadeTransition::remove(control, 1.0, Animations::standardSpring(), [control] { control->hide(); });
        }
    }
    // The fade is applied again because a spinner just shown must take the card's current opacity.
    m_tileSpinner->setVisible(tileContent() == IconContent::Spinner);
    ScaleEffect::fade(m_tileSpinner, kAppearChannel, m_appearOpacity);
    update();
}

QRect AppCardView::tileRect() const
{
    return QRect(kTileInset, kTileInset, AppCardMetrics::iconTileSide, AppCardMetrics::iconTileSide);
}

QImage AppCardView::tileImage(qreal dpr)
{
    const IconContent content = tileContent();
    const QString iconName = m_app ? m_app->iconName() : QString();
    // The per-card key: content kind, logo cacheKey, resource name and dpr.
    const QString key = QStringLiteral("%1|%2|%3|%4").arg(int(content)).arg(m_appIcon.cacheKey()).arg(iconName).arg(dpr);
    // Sharing also keys on the mask and the card size, which change the drawn tile but are fixed
    // for one card.
    const QString shared =
        content == IconContent::Logo ? QString() : QStringLiteral("tile|%1|%2|%3").arg(key, m_iconMaskName).arg(int(m_size));
    return keptImage(m_tile, m_tileKey, key, shared, [&] { return drawTile(content, iconName, dpr); });
}

QImage AppCardView::drawTile(IconContent content, const QString &iconName, qreal dpr) const
{
    const qreal side = AppCardMetrics::iconTileSide;
    const QRectF frame(0, 0, side, side);
    // White fill, so the masked tile is white wherever the content leaves it bare.
    QImage tile(QSize(qRound(side * dpr), qRound(side * dpr)), QImage::Format_ARGB32_Premultiplied);
    tile.setDevicePixelRatio(dpr);
    tile.fill(Qt::white);
    QPainter p(&tile);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const qreal logo = AppCardMetrics::logoSide;
    // The logo square, centred in the tile.
    const QRectF inner(frame.center().x() - logo / 2, frame.center().y() - logo / 2, logo, logo);
    switch (content) {
    case IconContent::Logo:
        p.drawImage(inner, m_appIcon);
        break;
    case IconContent::Spinner:
        break; // the spinner widget turns above the white tile
    case IconContent::Symbol:
        TemplateImage::draw(p, kSymbol, frame, Color::textPrimary());
        break;
    case IconContent::Resource:
        // A resource image sits at logo size on a large card and fills the whole tile on a small
        // one.
        Assets::drawFitted(p, iconName, m_size == AppCardSize::Large ? inner : frame);
        break;
    }
    p.end();
    // The mask shapes the whole tile after its content is drawn.
    tile = SVGMaskModifier(m_iconMaskName).apply(tile);
    if (m_size == AppCardSize::Small) {
        QImage clipped(tile.size(), QImage::Format_ARGB32_Premultiplied);
        clipped.setDevicePixelRatio(dpr);
        clipped.fill(Qt::transparent);
        QPainter c(&clipped);
        c.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(frame, kSmallTileRadius, kSmallTileRadius);
        c.setClipPath(path);
        c.drawImage(QPointF(0, 0), tile);
        c.end();
        tile = clipped;
    }
    return tile;
}

QImage AppCardView::backdropImage(qreal dpr)
{
    const IconContent content = backdropContent();
    const QString iconName = m_app ? m_app->iconName() : QString();
    const QString key = QStringLiteral("%1|%2|%3|%4").arg(int(content)).arg(m_appIcon.cacheKey()).arg(iconName).arg(dpr);
    // The backdrop covers the whole card, so the shared key includes the card's size.
    const QString shared =
        content == IconContent::Logo ? QString() : QStringLiteral("backdrop|%1|%2x%3").arg(key).arg(width()).arg(height());
    return keptImage(m_backdrop, m_backdropKey, key, shared, [&] { return drawBackdrop(content, iconName, dpr); });
}

QImage AppCardView::drawBackdrop(IconContent content, const QString &iconName, qreal dpr) const
{
    const QRectF frame(QPointF(0, 0), QSizeF(size()));
    QImage source((frame.size() * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    source.setDevicePixelRatio(dpr);
    source.fill(Qt::transparent);
    QPainter p(&source);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    switch (content) {
    case IconContent::Logo:
        p.drawImage(filledSquare(frame), m_appIcon);
        break;
    case IconContent::Resource:
        drawFilled(p, iconName, frame, dpr);
        break;
    case IconContent::Spinner:
    // backdropContent() never returns Spinner; the case sits here with Symbol so the switch covers
    // every value.
    case IconContent::Symbol:
        TemplateImage::draw(p, kSymbol, filledSquare(frame), withOpacity(Color::textPrimary(), 0.3));
        break;
    }
    p.end();
    // Blurred at radius backdropBlur (30), which spreads the logo into a soft tint.
    return ImageBlur::blurred(source, backdropBlur);
}

void AppCardView::paintEvent(QPaintEvent *)
{
    // Nothing is painted before the delay passes.
    if (m_appearOpacity <= 0.0)
        return;
    const qreal dpr = devicePixelRatioF();
    // Both layers are made before the painter opens on the card.
    const QImage ground = groundImage(dpr);
    const QImage texts = textsImage(dpr);
    QPainter p(this);
    p.setOpacity(m_appearOpacity);
    p.drawImage(QPointF(0, 0), ground);
    if (!texts.isNull())
        p.drawImage(m_textsRect.topLeft(), texts);
}

QImage AppCardView::groundImage(qreal dpr)
{
    // Built first, so m_backdropKey and m_tileKey are current when the ground key is made.
    const QImage backdrop = backdropImage(dpr);
    const QImage tile = tileImage(dpr);
    const QChar bar(u'|');
    // The card without its texts: backdrop, panel, outline and tile, cut to the card's shape.
    const QString key = m_backdropKey + bar + m_tileKey + bar + QString::number(Color::cardHighlight().rgba()) + bar
        + QString::number(Color::cardOutline().rgba()) + bar + QString::number(width()) + u'x' + QString::number(height())
        + bar + QString::number(int(m_size)) + bar + m_iconMaskName;
    // Same key and a kept image: the ground is reused as is.
    if (key == m_groundKey && !m_ground.isNull())
        return m_ground;

    // Captures the two layers by reference; it runs at once, here or inside sharedImage().
    const auto drawGround = [this, &backdrop, &tile, dpr] {
        QImage ground((QSizeF(size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        ground.setDevicePixelRatio(dpr);
        ground.fill(Qt::transparent);
        QPainter p(&ground);
        p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
        p.setClipPath(shape);
        // The blurred logo under a 90 % panel tints the card with the app's colours.
        p.drawImage(QPointF(0, 0), backdrop);
        p.fillPath(shape, Color::cardHighlight());
        p.strokePath(shape, QPen(Color::cardOutline(), 2));
        p.drawImage(QPointF(tileRect().topLeft()), tile);
        return ground;
    };
    // Without a fetched logo the ground is the same on every card of a page, and is shared
    // rather than copied: the texts go on a strip of their own.
    m_ground = backdropContent() == IconContent::Logo || tileContent() == IconContent::Logo
        ? drawGround()
        : sharedImage(QStringLiteral("ground|") + key, drawGround);
    // Only recorded after a redraw, so the check above sees the key of the image it holds.
    m_groundKey = key;
    return m_ground;
}

QImage AppCardView::textsImage(qreal dpr)
{
    // Without the app there is no strip, and paintEvent skips it.
    if (!m_app)
        return {};
    const QString name = m_app->name();
    const QString line = secondLine();
    const QChar bar(u'|');
    // The key holds both lines, text colour, card size, kind and dpr.
    const QString key = name + bar + line + bar + QString::number(Color::textPrimary().rgba()) + bar
        + QString::number(width()) + u'x' + QString::number(height()) + bar + QString::number(int(m_size)) + bar
        + QString::number(dpr);
    if (key == m_textsKey && !m_texts.isNull())
        return m_texts;
    QRectF nameRect, lineRect;
    textRects(nameRect, lineRect);
    // A little room around the lines for antialiased edges.
    m_textsRect = nameRect.united(lineRect).adjusted(-4, -4, 4, 4).toAlignedRect();
    QImage texts((QSizeF(m_textsRect.size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    texts.setDevicePixelRatio(dpr);
    texts.fill(Qt::transparent);
    QPainter p(&texts);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    // Shifts the painter so rects in card coordinates land inside the strip.
    p.translate(-m_textsRect.topLeft());
    paintTexts(p, name, line, nameRect, lineRect);
    p.end();
    m_texts = texts;
    m_textsKey = key;
    return m_texts;
}

void AppCardView::textRects(QRectF &nameRect, QRectF &lineRect) const
{
    const QRectF card(rect());
    const QFontMetricsF nameMetrics(Fonts::emphasisFont());
    const QFontMetricsF lineMetrics(m_size == AppCardSize::Large ? Fonts::bodyFont() : Fonts::captionFont());
    if (m_size == AppCardSize::Large) {
        // Low in the card: 44 above the button, 8 between the lines.
        const qreal left = 16;
        const qreal w = card.width() - 2 * left;
        // Example: with the button at y 200, a line height of 20 and a name height of 24, the line
        // spans 136 to 156 and the name starts at 104.
        const qreal bottom = m_button->y() - 44;
        lineRect = QRectF(left, bottom - lineMetrics.height(), w, lineMetrics.height());
        nameRect = QRectF(left, lineRect.top() - 8 - nameMetrics.height(), w, nameMetrics.height());
    } else {
        // Beside the tile, 12 from it, the block centred on the tile, 4 between the lines.
        const qreal left = tileRect().right() + 1 + 12;
        const qreal w = card.width() - 16 - left;
        const qreal blockHeight = nameMetrics.height() + 4 + lineMetrics.height();
        // QRect::center() returns integers; the 0.5 moves toward the tile's true middle.
        const qreal top = tileRect().center().y() + 0.5 - blockHeight / 2;
        nameRect = QRectF(left, top, w, nameMetrics.height());
        lineRect = QRectF(left, nameRect.bottom() + 4, w, lineMetrics.height());
    }
}

void AppCardView::paintTexts(QPainter &p, const QString &name, const QString &line, const QRectF &nameRect,
                             const QRectF &lineRect) const
{
    const QFont &nameFont = Fonts::emphasisFont();
    const QFont &lineFont = m_size == AppCardSize::Large ? Fonts::bodyFont() : Fonts::captionFont();
    const QFontMetricsF nameMetrics(nameFont);
    const QFontMetricsF lineMetrics(lineFont);
    p.setFont(nameFont);
    p.setPen(Color::textPrimary());
    // Trailing ellipsis when the name is wider than its rect.
    p.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter, nameMetrics.elidedText(name, Qt::ElideRight, nameRect.width()));
    p.setFont(lineFont);
    // The second line is drawn in the text colour at 60 % of its alpha.
    p.setPen(withOpacity(Color::textPrimary(), 0.6));
    p.drawText(lineRect, Qt::AlignLeft | Qt::AlignVCenter, lineMetrics.elidedText(line, Qt::ElideRight, lineRect.width()));
}
