/*
 * Builds and caches two pictures for one app's icon and paints them. The first is a translucent
 * white square with the app's image fitted over it, cut to the icon shape when the mask asset
 * exists. The second is a soft shadow blurred from that picture. The widget is the icon grown by
 * shadowMargin on every side and centres the icon inside it. On show and whenever the icon name
 * changes, the code checks whether the named image exists and applies the answer through
 * MainQueue::post, using the placeholder until then. paintIcon lets another widget draw the same
 * pictures into any frame.
 */
#include "categories/AppIconView.h"

#include "Platform/Assets.h"
#include "theme/Color.h"
#include "theme/ImageBlur.h"
#include "Platform/Scheduler.h"
#include "theme/Sizes.h"
#include "categories/TaskCardBehaviours.h"
#include "model/AppIconData.h"

#include <QPainter>

namespace {
// Main icons are 8 larger than the theme size and others 8 smaller, but never below 8; with a size
// of 48 that gives 56 and 40.
constexpr int kMainEdge = int(Sizes::appIconSize) + 8;
constexpr int kOtherEdge = std::max(int(Sizes::appIconSize) - 8, 8);
// The shadow's design radius; shadow() passes half of it to the blur.
constexpr qreal kShadowRadius = 12;
constexpr qreal kShadowOffsetY = 8;
// Asset whose alpha trims the composite to the icon shape; without it the square stays uncut.
const QString kMaskName = QStringLiteral("app_icon_mask");

} // namespace

AppIconView::AppIconView(AppIconData *app, bool isMain, std::optional<QSize> customSize, QWidget *parent)
    : QWidget(parent)
    , m_app(app)
    , m_isMain(isMain)
    , m_customSize(customSize)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(sizeHint());
    if (app) {
        // A new name changes pictureName() and so composite()'s cache key, which makes the next
        // paint rebuild the picture.
        connect(app, &AppIconData::iconNameChanged, this, [this] {
            update();
            checkImageExists();
        });
    }
}

void AppIconView::setIsMain(bool isMain)
{
    if (isMain == m_isMain)
        return;
    m_isMain = isMain;
    updateGeometry();
    update();
}

void AppIconView::setCustomSize(std::optional<QSize> size)
{
    if (size == m_customSize)
        return;
    m_customSize = size;
    updateGeometry();
    update();
}

QSize AppIconView::iconSize() const
{
    if (m_customSize)
        return *m_customSize;
    return m_isMain ? QSize(kMainEdge, kMainEdge) : QSize(kOtherEdge, kOtherEdge);
}

QRect AppIconView::iconRect() const
{
    const QSize s = iconSize();
    return QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s);
}

void AppIconView::setIconGeometry(const QRect &frame)
{
    // frame is the icon's own rectangle, grown by shadowMargin each way so the shadow fits inside
    // the widget.
    setGeometry(frame.adjusted(-shadowMargin, -shadowMargin, shadowMargin, shadowMargin));
}

QString AppIconView::pictureName() const
{
    const QString name = m_app ? m_app->iconName() : QString();
    // Uses the placeholder while the image is missing or not yet confirmed, and for an absent app
    // or an empty name.
    return m_imageExists && !name.isEmpty() ? name : TaskCardBehaviours::placeholderIconName;
}

void AppIconView::checkImageExists()
{
    const QString name = m_app ? m_app->iconName() : QString();
    const bool result = !name.isEmpty() && Assets::has(name);
    if (result == m_imageExists)
        return;
    // The result is compared again when the posted call runs, so two checks that post the same
    // change update and emit only once.
    MainQueue::post(this, [this, result] {
        if (result == m_imageExists)
            return;
        m_imageExists = result;
        update();
        Q_EMIT imageExistsChanged(result);
    });
}

QSize AppIconView::sizeHint() const
{
    return iconSize() + QSize(2 * shadowMargin, 2 * shadowMargin);
}

void AppIconView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    checkImageExists();
}

QImage AppIconView::composite(qreal dpr)
{
    const QSize s = iconSize();
    // An icon named mail at 56 by 56 on a 2x screen gives "mail@56x56@2"; any change of picture,
    // size or ratio rebuilds it.
    const QString key = pictureName() + QLatin1Char('@') + QString::number(s.width()) + QLatin1Char('x')
                        + QString::number(s.height()) + QLatin1Char('@') + QString::number(dpr);
    if (key == m_cacheKey && !m_composite.isNull())
        return m_composite;
    m_cacheKey = key;
    QImage img((QSizeF(s) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF bounds(QPointF(0, 0), QSizeF(s));
    p.fillRect(bounds, Color::hex(u"#FFFFFF", 0.8));
    Assets::drawFitted(p, pictureName(), bounds);
    if (Assets::has(kMaskName)) {
        // Keep only what lies inside the icon shape.
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        Assets::drawFitted(p, kMaskName, bounds);
    }
    p.end();
    m_composite = img;
    // Clearing the shadow ties it to this composite, so shadow() remakes it from the new picture.
    m_shadow = QImage();
    return m_composite;
}

QImage AppIconView::shadow(qreal dpr)
{
    if (!m_shadow.isNull())
        return m_shadow;
    const QImage shape = composite(dpr);
    const QSize bounds = iconSize() + QSize(2 * shadowMargin, 2 * shadowMargin);
    QImage img(bounds * dpr, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    img.fill(Qt::transparent);
    QPainter p(&img);
    // The icon is drawn inset by shadowMargin. SourceIn then keeps only its alpha and fills it
    // with the text colour at 8 %, giving the silhouette that is blurred.
    p.drawImage(QPointF(shadowMargin, shadowMargin), shape);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    QColor c = Color::textPrimary();
    c.setAlphaF(0.08f);
    p.fillRect(QRectF(QPointF(0, 0), QSizeF(bounds)), c);
    p.end();
    m_shadow = ImageBlur::blurred(img, kShadowRadius / 2);
    return m_shadow;
}

void AppIconView::paintIcon(QPainter &p, const QRectF &frame)
{
    const qreal dpr = std::max<qreal>(1.0, p.device() ? p.device()->devicePixelRatioF() : 1.0);
    const QImage picture = composite(dpr);
    const QImage s = shadow(dpr);
    const QSizeF edge = iconSize();
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The pictures are made at the icon's own size; a frame of another size scales them.
    p.translate(frame.topLeft());
    p.scale(frame.width() / edge.width(), frame.height() / edge.height());
    p.drawImage(QPointF(-shadowMargin, -shadowMargin + kShadowOffsetY), s);
    p.drawImage(QPointF(0, 0), picture);
    p.restore();
}

void AppIconView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const qreal dpr = devicePixelRatioF();
    const QImage picture = composite(dpr);
    const QRect frame = iconRect();
    // The shadow is drawn only at the natural size, where the margin has room for it; at any other
    // size only the icon is drawn.
    if (size() == iconSize() + QSize(2 * shadowMargin, 2 * shadowMargin)) {
        const QImage s = shadow(dpr);
        p.drawImage(QPointF(frame.left() - shadowMargin, frame.top() - shadowMargin + kShadowOffsetY), s);
    }
    p.drawImage(frame.topLeft(), picture);
}
