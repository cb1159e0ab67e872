/*
 * Shows the signed-in user's picture inside a circle button, with a loading mark over it while a
 * download runs. The nested Avatar paints the cached image or the grey symbol and calls
 * refreshLook whenever it is resized; refreshLook also follows every state change, placing the
 * mark, setting whether it loads and repainting. Downloads start in loadImage, keyed by
 * m_currentImageURL, and end in applyDownloadedImage, which drops results for an address that is
 * no longer current. identityChanged compares the raw picture text with m_lastPicture, so a new
 * download starts only on a real change while the view is visible.
 */
#include "canvas/ProfilePictureView.h"
#include "account/Auth0Manager.h"
#include "theme/CircleButton.h"
#include "theme/TemplateImage.h"
#include "widgets/LoadingCheckmark.h"
#include "widgets/RemoteImageLoader.h"
#include "Platform/Assets.h"

#include <QHBoxLayout>
#include <QPainter>

namespace {
const QString kPlaceholder = QStringLiteral("person.crop.circle.fill");
}

// The circle's content: the picture scaled to fill, or the grey symbol.
class ProfilePictureView::Avatar : public QWidget {
public:
    explicit Avatar(ProfilePictureView *owner)
        : m_owner(owner)
    {
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void resizeEvent(QResizeEvent *) override { m_owner->refreshLook(); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        const QRectF r(rect());
        // Without a valid picture address the cached image is ignored, so a profile that loses its
        // picture shows the symbol at once.
        const QImage image = m_owner->pictureUrl() ? m_owner->cachedImage() : QImage();
        if (image.isNull()) {
            TemplateImage::draw(p, kPlaceholder, r, QColor(Qt::gray));
            return;
        }
        Assets::drawInCircle(p, image, r);
    }

private:
    ProfilePictureView *m_owner;
};

ProfilePictureView::ProfilePictureView(std::function<void()> onShowProfile, Auth0Manager *identity, RemoteImageLoader *images,
                                       QWidget *parent)
    : QWidget(parent)
    , m_identity(identity)
    , m_images(images)
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_avatar = new Avatar(this);
    m_button = new CircleButton(QString(), m_avatar, QStringLiteral("Profile"), buttonSize, std::move(onShowProfile), this);
    m_button->setObjectName(QStringLiteral("profileButton"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_button);
    // Made a child of the avatar so it sits over the picture inside the button.
    m_loadingMark = new LoadingCheckmark(true, 0, m_avatar);
    m_loadingMark->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (m_identity) {
        // The starting picture text is only recorded here; the download waits for showEvent.
        if (const auto profile = m_identity->userProfile())
            m_lastPicture = profile->picture;
        connect(m_identity, &Auth0Manager::userProfileChanged, this, &ProfilePictureView::identityChanged);
    }
    refreshLook();
}

std::optional<QUrl> ProfilePictureView::pictureUrl() const
{
    if (!m_identity)
        return std::nullopt;
    const auto profile = m_identity->userProfile();
    if (!profile || profile->picture.trimmed().isEmpty())
        return std::nullopt;
    // Strict parsing; a file address, another scheme or an address without a host all give none.
    const QUrl url(profile->picture.trimmed(), QUrl::StrictMode);
    const bool web = url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http");
    if (!url.isValid() || !web || url.host().isEmpty())
        return std::nullopt;
    return url;
}

bool ProfilePictureView::showsLoadingMark() const
{
    // m_isImageLoading starts true, so before any download the mark loads whenever there is an
    // address; after a failure it is false.
    return m_isImageLoading && pictureUrl().has_value();
}

void ProfilePictureView::refreshLook()
{
    // The mark keeps its own 28 pt drawing; it is placed in a 16 pt frame at the centre.
    const QSize mark = m_loadingMark->size();
    // The mark is centred in the avatar, and this runs again on every avatar resize.
    m_loadingMark->move((m_avatar->width() - mark.width()) / 2, (m_avatar->height() - mark.height()) / 2);
    m_loadingMark->setLoading(showsLoadingMark());
    m_avatar->update();
}

void ProfilePictureView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Each showing asks for the picture; loadImage returns early when it is already cached or on
    // its way.
    if (const auto url = pictureUrl())
        loadImage(*url);
    refreshLook();
}

void ProfilePictureView::identityChanged()
{
    const auto profile = m_identity ? m_identity->userProfile() : std::nullopt;
    const std::optional<QString> picture = profile ? std::optional<QString>(profile->picture) : std::nullopt;
    // An optional comparison: going from no profile to a profile with an empty picture text still
    // counts as a change.
    const bool changed = picture != m_lastPicture;
    m_lastPicture = picture;
    // A change while hidden is only recorded; the next showEvent loads it.
    if (changed && isVisible()) {
        if (const auto url = pictureUrl())
            loadImage(*url);
    }
    refreshLook();
}

void ProfilePictureView::loadImage(const QUrl &url)
{
    if (!m_images)
        return;
    const QString address = url.toString(QUrl::FullyEncoded);
    // Same address with a cached image or a download running: nothing to do. After a failure
    // m_currentImageURL is reset, so the same address loads again.
    if (m_currentImageURL == address && (!m_cachedImage.isNull() || m_isImageLoading))
        return;
    m_currentImageURL = address;
    // The old image is dropped before the request, so the symbol and the loading mark show
    // meanwhile.
    m_cachedImage = QImage();
    m_isImageLoading = true;
    refreshLook();
    QPointer<ProfilePictureView> self(this);
    // The picture at the same address may have changed since an earlier presentation: it is
    // kept by this view only, never in the disk cache.
    m_images->load(address, this, [self, address](const QImage &image) {
        // The view may be destroyed before the loader answers; the address goes along so stale
        // results can be recognised.
        if (self)
            self->applyDownloadedImage(address, image);
    }, RemoteImageLoader::Caching::Fresh);
}

void ProfilePictureView::applyDownloadedImage(const QString &address, const QImage &image)
{
    // A later request has taken over; its own result will be applied.
    if (!m_currentImageURL || *m_currentImageURL != address)
        return;
    m_isImageLoading = false;
    // A success replaces the image; only a failure falls through to the reset below.
    if (!image.isNull())
        m_cachedImage = image;
    else
        m_currentImageURL.reset(); // the next showing tries again
    refreshLook();
}
