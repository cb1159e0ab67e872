/*
 * Draws one app's rounded square icon tile and decides what fills it. content() ranks four cases:
 * a fetched logo first, then a spinner while a fetch runs, then the placeholder for apps with a
 * pipedream id, then the app's named resource, and otherwise the placeholder. loadIcon() starts a
 * fetch through the image loader when the view is shown and after an address change. Its callback
 * stores the image, clears m_isLoadingIcon and calls refresh(), which syncs the spinner child with
 * content() and repaints. m_generation ties each answer to the address it was requested for.
 */
#include "store/AppIconViewForPopup.h"
#include "Platform/Assets.h"
#include "integrations/AppStoreModel.h"
#include "model/AppStoreData.h"
#include "theme/Color.h"
#include "theme/TavoCircleLoading.h"
#include "theme/TemplateImage.h"
#include "widgets/RemoteImageLoader.h"

#include <QPainter>
#include <QPainterPath>

namespace {
const QString kSymbol = QStringLiteral("app.fill");
constexpr qreal kSpinnerSize = 24;

// Scales content to fit frame with its aspect ratio kept, then centres it; for example, 100x50 in
// a 64x64 frame gives a 64x32 rect at y 16.
QRectF fitted(const QSizeF &content, const QRectF &frame)
{
    const QSizeF s = content.scaled(frame.size(), Qt::KeepAspectRatio);
    return QRectF(frame.center().x() - s.width() / 2, frame.center().y() - s.height() / 2, s.width(), s.height());
}
} // namespace

AppIconViewForPopup::AppIconViewForPopup(AppStoreData *app, const AppStoreModel *viewModel, const StoreServices &services,
                                         QWidget *parent)
    : QWidget(parent)
    , m_app(app)
    , m_viewModel(viewModel)
    , m_images(services.images)
{
    setFixedSize(side, side);
    QColor tint = Color::textPrimary();
    // The spinner uses the primary text colour at 60% of that colour's own alpha.
    tint.setAlphaF(tint.alphaF() * 0.6);
    m_spinner = new TavoCircleLoading(kSpinnerSize, tint, this);
    m_spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    const QSize spin = m_spinner->sizeHint();
    // Centres the spinner in the side x side tile: a w x h hint lands at ((64-w)/2, (64-h)/2).
    m_spinner->setGeometry((side - spin.width()) / 2, (side - spin.height()) / 2, spin.width(), spin.height());
    m_spinner->hide();
    if (app) {
        connect(app, &AppStoreData::iconURLChanged, this, &AppIconViewForPopup::iconAddressChanged);
        // An icon name or pipedream id change can switch the content() case, so it only needs a
        // repaint; an address change also needs a new fetch.
        for (auto signal : {&AppStoreData::iconNameChanged, &AppStoreData::pipedreamIdChanged})
            connect(app, signal, this, &AppIconViewForPopup::refresh);
    }
}

AppIconViewForPopup::Content AppIconViewForPopup::content() const
{
    if (!m_appIcon.isNull())
        return Content::Logo;
    if (m_isLoadingIcon)
        return Content::Spinner;
    // An app with a pipedream id gets the placeholder, not its resource image, until a logo
    // arrives.
    if (m_app && m_app->pipedreamId())
        return Content::Placeholder;
    if (m_app && !m_app->iconName().isEmpty())
        return Content::Resource;
    return Content::Placeholder;
}

void AppIconViewForPopup::loadIcon()
{
    if (!m_app)
        return;
    const std::optional<QString> address = m_app->iconURL();
    // Only catalog apps fetch a logo; the others never touch the network.
    if (!address || address->isEmpty() || !m_app->pipedreamId() || !m_images || !m_viewModel || !m_viewModel->allowsCatalogImage(*address))
        return;
    // A held logo or a fetch in flight stops a second request when the view is shown again.
    if (!m_appIcon.isNull() || m_isLoadingIcon)
        return;
    m_isLoadingIcon = true;
    const quint64 generation = m_generation;
    QPointer<AppIconViewForPopup> guard(this);
    m_images->load(*address, this, [guard, generation](const QImage &image) {
        // Answers are dropped once the view is destroyed or the address has changed since the
        // request. A null image still ends loading, so the tile falls back to the placeholder or
        // resource.
        if (!guard || generation != guard->m_generation)
            return;
        if (!image.isNull() && guard->m_appIcon.isNull())
            guard->m_appIcon = image;
        guard->m_isLoadingIcon = false;
        guard->refresh();
    }, RemoteImageLoader::Caching::Kept, m_viewModel->catalogImageRule());
    // Shows the spinner now, since m_isLoadingIcon is set and no logo is held.
    refresh();
}

void AppIconViewForPopup::iconAddressChanged()
{
    // Bumping the generation first makes any pending answer for the old address be ignored.
    // Clearing m_isLoadingIcon lets loadIcon start the new fetch at once.
    ++m_generation;
    m_appIcon = QImage();
    m_isLoadingIcon = false;
    loadIcon();
    refresh();
}

void AppIconViewForPopup::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    loadIcon();
}

void AppIconViewForPopup::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // The logo is dropped off screen and fetched again on the next show. A fetch already in flight
    // keeps its generation, so its answer still sets the logo.
    m_appIcon = QImage();
    refresh();
}

void AppIconViewForPopup::refresh()
{
    m_spinner->setVisible(content() == Content::Spinner);
    update();
}

void AppIconViewForPopup::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QRectF frame(rect());
    QPainterPath shape;
    shape.addRoundedRect(frame, cornerRadius, cornerRadius);
    // One clip gives every content case the same rounded corners.
    p.setClipPath(shape);
    switch (content()) {
    case Content::Logo:
        p.drawImage(fitted(m_appIcon.deviceIndependentSize(), frame), m_appIcon);
        break;
    case Content::Spinner:
        // Nothing is drawn here; the spinner child widget paints itself over the tile.
        break;
    case Content::Placeholder: {
        QColor faint = Qt::white;
        faint.setAlphaF(0.1);
        p.fillRect(frame, faint);
        TemplateImage::draw(p, kSymbol, frame, Color::textPrimary());
        break;
    }
    case Content::Resource: {
        p.fillRect(frame, Qt::white);
        // The natural-size pixmap only supplies the aspect ratio. The drawn pixmap is requested at
        // the fitted size and the device pixel ratio.
        const QPixmap natural = Assets::pixmap(m_app->iconName(), QSize());
        if (!natural.isNull()) {
            const QRectF target = fitted(natural.size(), frame);
            p.drawPixmap(target.topLeft(), Assets::pixmap(m_app->iconName(), target.size().toSize(), devicePixelRatioF()));
        }
        break;
    }
    }
}
