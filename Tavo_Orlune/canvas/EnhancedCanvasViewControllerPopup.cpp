// Category popup and heights: the category creation popup a right press on empty canvas opens,
// the creation it confirms, and the heights the columns ask for.
#include "canvas/EnhancedCanvasViewController.h"
#include "canvas/CanvasOverlayFade.h"
#include "canvas/EnhancedCanvasView.h"
#include "categories/CategoryCreationPopupView.h"
#include "categories/CategoryViewModel.h"
#include "model/CategoryData.h"
#include "Platform/Log.h"
#include "Platform/Store/ModelContainer.h"
#include "Platform/Store/ModelContext.h"

#include <QWidget>
#include <algorithm>
#include <cmath>

void EnhancedCanvasViewController::showCategoryCreationPopup(const QPointF &point)
{
    if (m_categoryCreationPopup || m_isCreatingCategory)
        return;
    m_isCreatingCategory = true;
    const qreal w = m_view->width();
    const qreal h = m_view->height();
    // The card (324 x 228 with its shadow and a margin) stays inside the view; in a view too
    // small for it the lower limit wins.
    const QPointF clamped(std::max(std::min(point.x(), w - 210), 210.0), std::max(std::min(point.y(), h - 152.5), 152.5));
    const QPointF canvasPosition = (clamped - offset()) / scale();
    QPointer<EnhancedCanvasViewController> self(this);
    auto *popup = new CategoryCreationPopupView(
        [self, canvasPosition](const QString &title) {
            if (self)
                self->confirmCategoryCreation(title, canvasPosition);
        },
        [self] {
            if (self)
                self->hideCategoryCreationPopup();
        },
        clamped, m_view);
    popup->setGeometry(m_view->rect());
    m_categoryCreationPopup = popup;
    m_isHidingCategoryPopup = false;
    // A child made under a shown parent stays hidden until it is shown itself; the fade only
    // changes its opacity.
    popup->show();
    CanvasOverlayFade::fadeIn(popup, popupFadeInMs);
    popup->raise(); // above the canvas, the overlays and the prompt bar
    Q_EMIT categoryCreationPopupRequested(point);
}

void EnhancedCanvasViewController::hideCategoryCreationPopup()
{
    QWidget *popup = m_categoryCreationPopup;
    if (!popup || m_isHidingCategoryPopup)
        return;
    m_isHidingCategoryPopup = true;
    QPointer<EnhancedCanvasViewController> self(this);
    QPointer<QWidget> guard(popup);
    // The whole popup fades and shrinks about its centre to popupHiddenScale.
    CanvasOverlayFade::run(popup, 0.0, popupFadeOutMs, [self, guard] {
        if (guard) {
            guard->hide();
            guard->deleteLater();
        }
        if (self) {
            self->m_categoryCreationPopup = nullptr;
            self->m_isHidingCategoryPopup = false;
            self->m_isCreatingCategory = false;
        }
    }, popupHiddenScale);
}

void EnhancedCanvasViewController::confirmCategoryCreation(const QString &title, const QPointF &canvasPosition)
{
    // A second Return or Save while the popup fades out would create the category again.
    if (m_isHidingCategoryPopup)
        return;
    auto *context = qobject_cast<ModelContext *>(m_realModelContext.get());
    if (!context || !m_mainViewModel)
        return;
    hideCategoryCreationPopup();
    auto *viewModel = new CategoryViewModel(context->container()->mainContext(), this);
    m_categoryViewModels.append(viewModel);
    QPointer<EnhancedCanvasViewController> self(this);
    QPointer<CategoryViewModel> guard(viewModel);
    // The column is the one of the category this creation stored, found by what the creation
    // returns: titles are not unique, and a creation may fail.
    connect(viewModel, &CategoryViewModel::categoryCreated, this, [self, guard](CategoryData *created) {
        if (self && guard)
            self->addCategoryComponent(CategoryModel(created), guard);
    });
    connect(viewModel, &CategoryViewModel::categoryCreationFailed, this, [self, guard](const QString &) {
        Log::line(QStringLiteral("🎯 ❌ Failed to find newly created category in database"));
        if (self)
            self->m_categoryViewModels.removeAll(QPointer<QObject>(guard.data()));
        if (guard)
            guard->deleteLater();
    });
    viewModel->createCategory(title, canvasPosition.x(), canvasPosition.y());
}

void EnhancedCanvasViewController::handleCategoryHeightChange(const QUuid &categoryId, qreal height)
{
    for (const CanvasComponentPtr &c : m_canvasView->components()) {
        if (c->type().isCategoryView() && c->type().category().id == categoryId) {
            // The second filter: only a change of more than 10 points resizes the column.
            if (std::abs(height - c->frame().height()) > 10)
                m_canvasView->updateCategoryHeight(c->id(), height, c->frame().y());
            return;
        }
    }
}
