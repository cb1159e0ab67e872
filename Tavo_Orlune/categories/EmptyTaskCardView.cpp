/*
 * Draws an "add" card as a rounded, outlined tile with a plus image, and reports a left-button tap
 * through the callback it was built with. Hover changes run a spring-timed animation whose value
 * becomes the paint scale around the widget's centre.
 */
#include "categories/EmptyTaskCardView.h"

#include "theme/Animations.h"
#include "theme/Color.h"
#include "theme/TemplateImage.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

EmptyTaskCardView::EmptyTaskCardView(std::function<void()> onTap, QWidget *parent)
    : QWidget(parent)
    , m_onTap(std::move(onTap))
    , m_hover(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_Hover);
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
    Animations::standardSpring().apply(m_hover);
    connect(m_hover, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_scale = v.toReal();
        update();
    });
}

void EmptyTaskCardView::tap()
{
    // The callback is copied before it runs, so the running function stays alive even if the call
    // reassigns m_onTap.
    if (m_onTap) {
        const std::function<void()> action = m_onTap;
        action();
    }
}

void EmptyTaskCardView::setHovered(bool hovered)
{
    if (m_isHovered == hovered)
        return;
    m_isHovered = hovered;
    m_hover->stop();
    // Starting from the current scale lets a quick leave reverse the growth smoothly instead of
    // jumping.
    m_hover->setStartValue(m_scale);
    m_hover->setEndValue(hoverScaleTarget());
    m_hover->start();
}

bool EmptyTaskCardView::event(QEvent *event)
{
    // Hover and enter/leave events both arrive; setHovered ignores the repeat.
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::Enter:
        setHovered(true);
        break;
    case QEvent::HoverLeave:
    case QEvent::Leave:
        setHovered(false);
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void EmptyTaskCardView::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void EmptyTaskCardView::mouseReleaseEvent(QMouseEvent *event)
{
    const bool inside = rect().contains(event->position().toPoint());
    // Releasing outside the widget, or with another button, cancels the tap.
    if (m_pressed && inside && event->button() == Qt::LeftButton)
        tap();
    m_pressed = false;
    event->accept();
}

void EmptyTaskCardView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    // Translating to the centre, scaling and translating back scales the drawing about the centre
    // rather than the top-left corner.
    p.translate(centre);
    p.scale(m_scale, m_scale);
    p.translate(-centre);
    const QRectF card = QRectF(QPointF(0, 0), QSizeF(cardSize)).translated((width() - cardSize.width()) / 2.0,
                                                                           (height() - cardSize.height()) / 2.0);
    QPainterPath shape;
    shape.addRoundedRect(card.adjusted(1, 1, -1, -1), 34, 34);
    p.fillPath(shape, Color::hex(u"#FEFDF9", 0.6));
    p.setPen(QPen(Color::cardOutline(), 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    p.drawPath(shape);
    const QRect plus(int(card.center().x()) - 32, int(card.center().y()) - 32, 64, 64);
    // Tinted only when the picture is there: a painter on a missing (null) pixmap draws nothing
    // and warns on every repaint.
    TemplateImage::draw(p, QStringLiteral("btn_add 1"), plus, Color::textPrimary());
}
