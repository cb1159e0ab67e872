/*
 * Builds the store's home page on a scroll page: a banner on top, then three card rows. Each row
 * is a titled, horizontally scrolling StoreCardGrid followed by a divider. sync(row) fills a row
 * once per row at construction, and again whenever the model signals that row's list changed. It
 * caps Productivity and AI at rowCap and hides a section while its list is empty. The banner keeps
 * the banner image's aspect ratio at whatever width the page gives it.
 */
#include "store/AppStoreHomeView.h"
#include "Platform/Assets.h"
#include "store/StoreViewParts.h"
#include "theme/Color.h"
#include "theme/Fonts.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
// The banner: the bundle image at the full width, its aspect ratio kept, in rounded corners.
class Banner : public QWidget {
public:
    explicit Banner(QWidget *parent)
        : QWidget(parent)
    {
        const QPixmap natural = Assets::pixmap(QStringLiteral("img_appstore_banner"), QSize());
        // The aspect is height over width, so a 1600x400 image gives 0.25. A missing or zero-width
        // image also falls back to 0.25.
        m_aspect = natural.isNull() || natural.width() == 0 ? 0.25 : qreal(natural.height()) / natural.width();
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    // At width 1000 and aspect 0.25 the height is 250.
    int heightForWidth(int w) const override { return qRound(w * m_aspect); }
    // The height for the width it has now: the page stacks its parts from the top by their
    // hints, so a hint for another width would crop the image (or pad it).
    QSize sizeHint() const override { return QSize(800, heightForWidth(width() > 0 ? width() : 800)); }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        // Only a width change alters the needed height, so only then is the layout asked to read
        // the hints again.
        if (event->size().width() != event->oldSize().width())
            updateGeometry();
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(0, 0, width(), heightForWidth(width())), 26, 26);
        p.setClipPath(clip);
        // The cached pixmap is reused while its size equals the target times the device pixel
        // ratio, for example 2000x500 for 1000x250 at ratio 2. Any other size reloads it.
        const QSize target(width(), heightForWidth(width()));
        // Drawn once per size into one bitmap, so scrolling repaints a flat image.
        if (m_cache.size() != target * devicePixelRatioF())
            m_cache = Assets::pixmap(QStringLiteral("img_appstore_banner"), target, devicePixelRatioF());
        p.drawPixmap(QRect(QPoint(0, 0), target), m_cache);
    }

private:
    qreal m_aspect;
    QPixmap m_cache;
};
}

AppStoreHomeView::AppStoreHomeView(AppStoreModel *viewModel, const StoreServices &services, StoreCardGrid::Columns,
                                   QWidget *parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
{
    // A missing model aborts the process through qFatal rather than leaving sync with nothing to
    // read.
    if (!viewModel)
        qFatal("AppStoreHomeView needs the store model");
    const StoreViewParts::ScrollPage page = StoreViewParts::scrollPage(this, 20);
    m_scroll = page.scroll;
    QWidget *content = page.content;
    QVBoxLayout *stack = page.stack;

    m_banner = new Banner(content);
    auto *bannerBox = new QWidget(content);
    auto *bannerLayout = new QVBoxLayout(bannerBox);
    bannerLayout->setContentsMargins(0, 0, 0, 20);
    bannerLayout->addWidget(m_banner);
    stack->addWidget(bannerBox);

    // Both arrays are indexed by Row (Featured 0, Productivity 1, Ai 2), and the loop below walks
    // them in that order.
    const QString titles[3] = {tr("Featured"), tr("Productivity"), tr("Artificial Intelligence")};
    const AppCardSize sizes[3] = {AppCardSize::Large, AppCardSize::Large, AppCardSize::Small};
    for (int r = Featured; r <= Ai; ++r) {
        auto *section = new QWidget(content);
        auto *v = new QVBoxLayout(section);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        QLabel *title = StoreViewParts::label(titles[r], Fonts::storeTitleFont(), Color::textPrimary(), section);
        title->setContentsMargins(32, 0, 32, 8);
        v->addWidget(title);
        auto *rowScroll = new QScrollArea(section);
        rowScroll->setFrameShape(QFrame::NoFrame);
        rowScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        rowScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The row box is not stretched to the viewport; its layout's SetFixedSize keeps it at its
        // content's width, and the area scrolls across it.
        rowScroll->setWidgetResizable(false);
        rowScroll->setAttribute(Qt::WA_TranslucentBackground);
        rowScroll->viewport()->setAutoFillBackground(false);
        auto *rowBox = new QWidget;
        rowBox->setAttribute(Qt::WA_TranslucentBackground);
        auto *rowLayout = new QHBoxLayout(rowBox);
        rowLayout->setContentsMargins(8, 8, 8, 8);
        rowLayout->setSizeConstraint(QLayout::SetFixedSize);
        // Only the Featured row passes true as the fourth argument. Each row lays out its cards in
        // one line with spacing 16.
        m_rows[r] = new StoreCardGrid(viewModel, services, sizes[r], r == Featured, {0, 0, 16}, 0, StoreCardGrid::Flow::Row, rowBox);
        rowLayout->addWidget(m_rows[r]);
        StoreViewParts::setTransparentContent(rowScroll, rowBox);
        // The height is the card height plus the row box's 8 top and 8 bottom margins.
        rowScroll->setFixedHeight(AppCardMetrics::cardSize(sizes[r]).height() + 16);
        v->addWidget(rowScroll);
        m_sections[r] = section;
        stack->addWidget(section);

        auto *divider = new QWidget(content);
        auto *d = new QVBoxLayout(divider);
        d->setContentsMargins(16, 8, 16, 8);
        d->addWidget(new StoreFillRect(Color::cardHighlight(), 1, divider));
        // Each section gets its own divider, and dividers stay shown when their section is hidden.
        m_dividers.append(divider);
        stack->addWidget(divider);
    }

    connect(viewModel, &AppStoreModel::featuredAppsChanged, this, [this] { sync(Featured); });
    connect(viewModel, &AppStoreModel::productivityAppsChanged, this, [this] { sync(Productivity); });
    connect(viewModel, &AppStoreModel::aiAppsChanged, this, [this] { sync(Ai); });
    // The first fill of all three rows, before any change signal arrives.
    for (int r = Featured; r <= Ai; ++r)
        sync(Row(r));
}

bool AppStoreHomeView::isSectionShown(Row row) const
{
    return !m_sections[row]->isHidden();
}

void AppStoreHomeView::sync(Row row)
{
    // Nothing changes once the model has been destroyed.
    if (!m_viewModel)
        return;
    static const QString prefixes[3] = {QStringLiteral("featured-"), QStringLiteral("productivity-"), QStringLiteral("ai-")};
    QList<AppStoreData *> apps;
    switch (row) {
    case Featured:
        // The model keeps it at 13 at most; the page shows it whole.
        apps = m_viewModel->featuredApps();
        break;
    case Productivity:
        // mid(0, rowCap) keeps at most the first 10; a list of 4 stays at 4.
        apps = m_viewModel->productivityApps().mid(0, rowCap);
        break;
    case Ai:
        apps = m_viewModel->aiApps().mid(0, rowCap);
        break;
    }
    m_rows[row]->setApps(apps, prefixes[row]);
    // The section reappears as soon as a later signal brings a non-empty list.
    m_sections[row]->setHidden(apps.isEmpty());
}
