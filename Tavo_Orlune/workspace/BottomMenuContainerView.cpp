/*
 * Frames the dock's row in a rounded bar and paints the row's button shadows onto that bar. The
 * bar's size is fixed at the row's natural size plus the layout margins. setApps changes the row
 * and then either snaps to the new size or runs m_resize along frameSpring, whose values set the
 * fixed size on each frame. The row's selectionWritten is passed on unchanged, and its
 * buttonsMoved triggers a repaint, so the shadows follow buttons that scale, fade or move.
 */
#include "workspace/BottomMenuContainerView.h"

#include "categories/CardShadow.h"
#include "theme/Color.h"
#include "theme/ScaleEffect.h"
#include "workspace/BottomMenuView.h"
#include "workspace/DockTile.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace {
const QColor &fill()
{
    // The colour is built once, on its first use.
    static const QColor c = Color::adaptiveColor(Color::hex(u"#FEFDF9"), Color::hex(u"#343231"));
    return c;
}
// The app-icon mask is a squircle; under an 8-point blur a rounded square of this share of
// the edge casts the same shadow.
constexpr qreal kTileCornerShare = 0.35;
} // namespace

BottomMenuContainerView::BottomMenuContainerView(const QList<AppIconData *> &apps, AppIconData *selectedApp, QWidget *parent)
    : QWidget(parent)
    , m_selectedApp(selectedApp)
    , m_row(new BottomMenuView(apps, selectedApp, selectedApp == nullptr, this))
    , m_resize(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QHBoxLayout(this);
    // Example: the margins are 8 on three sides and 4 at the bottom, so a 300 by 60 row makes the
    // bar 316 by 72.
    layout->setContentsMargins(8, 8, 8, 4);
    layout->setSpacing(0);
    layout->addWidget(m_row, 0, Qt::AlignCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // With a fixed policy and a fixed size, only setFixedSize changes the bar's size; layouts do
    // not.
    setFixedSize(naturalSize());
    connect(m_row, &BottomMenuView::selectionWritten, this, &BottomMenuContainerView::selectionWritten);
    connect(m_row, &BottomMenuView::buttonsMoved, this, qOverload<>(&QWidget::update));
    connect(m_resize, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { setFixedSize(v.toSize()); });
}

const Spring &BottomMenuContainerView::frameSpring()
{
    static const Spring spring{0.5, 0.8};
    return spring;
}

QSize BottomMenuContainerView::naturalSize() const
{
    const QMargins m = layout()->contentsMargins();
    // This uses the row's natural size, not its current size, so the target ignores the row's own
    // resize animation.
    return m_row->naturalSize().grownBy(m);
}

void BottomMenuContainerView::setApps(const QList<AppIconData *> &apps)
{
    // The count is read before the row changes, so it can be compared afterwards.
    const qsizetype before = m_row->apps().size();
    m_row->setApps(apps);
    const QSize target = naturalSize();
    // Any resize in flight stops, and the new one starts from the size reached so far.
    m_resize->stop();
    // The bar snaps when it is hidden, when the number of apps is the same (for example, one app
    // swapped for another), or when it is already at the target.
    if (!isVisible() || m_row->apps().size() == before || size() == target) {
        setFixedSize(target);
        return;
    }
    m_resize->setStartValue(size());
    m_resize->setEndValue(target);
    frameSpring().apply(m_resize);
    m_resize->start();
}

void BottomMenuContainerView::setSelectedApp(AppIconData *app)
{
    m_selectedApp = app;
    // A null app means home is selected.
    m_row->setSelection(app, app == nullptr);
}

void BottomMenuContainerView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The shape is inset by half a pixel so the 1-pixel white stroke stays inside the widget.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(bounds, cornerRadius, cornerRadius);
    p.fillPath(shape, fill());
    // Each button's shadow, drawn as the button is drawn: scaled about its centre and faded
    // with it while it comes, goes or grows under the pointer. The shadow itself is always the
    // resting one, so every frame of those animations reuses one picture.
    const QColor shadow = QColor::fromRgbF(0, 0, 0, float(BottomMenuView::buttonShadowOpacity));
    const QSizeF tileSize(DockTile::tileEdge, DockTile::tileEdge);
    for (QWidget *button : m_row->shadowedButtons()) {
        if (!button->isVisible())
            continue;
        // The button's origin is mapped into this widget's coordinates, because the buttons sit
        // inside the row.
        const QPointF topLeft(button->mapTo(this, QPoint(0, 0)));
        p.save();
        // The painter copies the button's scale effect about the button's centre (offset, scale
        // and opacity), so the shadow moves with the drawn button.
        if (auto *effect = qobject_cast<ScaleEffect *>(button->graphicsEffect())) {
            const QPointF centre = QRectF(topLeft, QSizeF(button->size())).center();
            p.translate(centre + effect->offset());
            p.scale(effect->scale(), effect->scale());
            p.translate(-centre);
            p.setOpacity(p.opacity() * effect->opacity());
        }
        // A fully faded button casts no shadow.
        if (p.opacity() > 0)
            CardShadow::paint(p, QRectF(topLeft, tileSize), kTileCornerShare * DockTile::tileEdge, shadow,
                              BottomMenuView::buttonShadowRadius, QPointF(0, BottomMenuView::buttonShadowOffsetY));
        p.restore();
    }
    // The white edge is drawn last, over the shadows.
    p.setPen(QPen(Qt::white, 1));
    p.drawPath(shape);
}
