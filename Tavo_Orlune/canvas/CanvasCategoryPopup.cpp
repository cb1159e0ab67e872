#include "canvas/CanvasCategoryPopup.h"
#include "canvas/CanvasOverlayFade.h"
#include "categories/CategoryCreationPopupView.h"

#include <QWidget>
#include <algorithm>

CanvasCategoryPopup::CanvasCategoryPopup(Canvas canvas, QWidget *view, QObject *parent)
    : QObject(parent)
    , m_canvas(std::move(canvas))
    , m_view(view)
{
}

void CanvasCategoryPopup::show(const QPointF &point)
{
    if (m_popup || m_isCreating || !m_view)
        return;
    m_isCreating = true;
    const qreal w = m_view->width();
    const qreal h = m_view->height();
    // The card (324 x 228 with its shadow and a margin) stays inside the view; in a view too
    // small for it the lower limit wins.
    const QPointF clamped(std::max(std::min(point.x(), w - 210), 210.0), std::max(std::min(point.y(), h - 152.5), 152.5));
    const QPointF canvasPosition = m_canvas.canvasPoint(clamped);
    QPointer<CanvasCategoryPopup> self(this);
    auto *popup = new CategoryCreationPopupView(
        [self, canvasPosition](const QString &title) {
            if (self)
                self->confirm(title, canvasPosition);
        },
        [self] {
            if (self)
                self->hide();
        },
        clamped, m_view);
    popup->setGeometry(m_view->rect());
    m_popup = popup;
    m_isHiding = false;
    // A child made under a shown parent stays hidden until it is shown itself; the fade only
    // changes its opacity.
    popup->show();
    CanvasOverlayFade::fadeIn(popup, popupFadeInMs);
    popup->raise(); // above the canvas, the overlays and the prompt bar
    Q_EMIT requested(point);
}

void CanvasCategoryPopup::hide()
{
    QWidget *popup = m_popup;
    if (!popup || m_isHiding)
        return;
    m_isHiding = true;
    QPointer<CanvasCategoryPopup> self(this);
    QPointer<QWidget> guard(popup);
    // The whole popup fades and shrinks about its centre to popupHiddenScale.
    CanvasOverlayFade::run(popup, 0.0, popupFadeOutMs, [self, guard] {
        if (guard) {
            guard->hide();
            guard->deleteLater();
        }
        if (self) {
            self->m_popup = nullptr;
            self->m_isHiding = false;
            self->m_isCreating = false;
        }
    }, popupHiddenScale);
}

void CanvasCategoryPopup::confirm(const QString &title, const QPointF &canvasPosition)
{
    // A second Return or Save while the popup fades out would create the category again.
    if (m_isHiding)
        return;
    if (!m_canvas.canCreate())
        return;
    hide();
    m_canvas.create(title, canvasPosition);
}
