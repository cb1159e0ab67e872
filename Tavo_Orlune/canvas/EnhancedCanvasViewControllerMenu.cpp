// Menu and reset: the window toolbar's add-component menu and the reset of the canvas and its
// store.
#include "canvas/EnhancedCanvasViewController.h"
#include "canvas/EnhancedCanvasView.h"
#include "model/DummyData.h"
#include "Platform/ModifierKeys/ModifierKeyNames.h"
#include "Platform/Log.h"
#include "Platform/ModalPrompt.h"
#include "Platform/Scheduler.h"
#include "Platform/Store/ModelContext.h"

#include <QCursor>
#include <QMenu>
#include <QWidget>

namespace {
// Identifier of the window toolbar item that the menu pops up below; toolbarItem looks it up.
const QString kAddComponent = QStringLiteral("add.component");
}

QMenu *EnhancedCanvasViewController::makeAddComponentMenu()
{
    auto *menu = new QMenu(QStringLiteral("Add Component"));
    QPointer<EnhancedCanvasViewController> self(this);
    // Each entry calls its member through a guarded pointer, so an entry triggered after the
    // controller is gone does nothing. The connection's context is the menu, so it ends when the
    // menu is deleted.
    auto add = [menu, self](const QString &title, void (EnhancedCanvasViewController::*action)()) {
        QAction *item = menu->addAction(title);
        QObject::connect(item, &QAction::triggered, menu, [self, action] {
            if (self)
                (self.data()->*action)();
        });
    };
    add(QStringLiteral("WebView"), &EnhancedCanvasViewController::addWebView);
    add(QStringLiteral("Category View"), &EnhancedCanvasViewController::addCategoryView);
    add(QStringLiteral("Welcome View"), &EnhancedCanvasViewController::addWelcomeView);
    menu->addSeparator();
    // A disabled entry that only shows the modifier hint.
    menu->addAction(QStringLiteral("Use %1+Drag to move categories").arg(ModifierKeyNames::shortcut(Qt::MetaModifier)))
        ->setEnabled(false);
    menu->addSeparator();
    add(QStringLiteral("🧹 Clear All Databases"), &EnhancedCanvasViewController::clearAllDatabasesFromCanvas);
    return menu;
}

void EnhancedCanvasViewController::showAddComponentMenu(QMenu *menu)
{
    if (!menu)
        return;
    // The menu belongs to nobody once it is up; it goes when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const auto [action, widget] = toolbarItem(m_view, kAddComponent);
    // With a toolbar widget, the menu opens below its horizontal centre: for a widget 80 wide and
    // 30 high, that is local point (40, 30) mapped to the screen. Otherwise it opens at the
    // cursor.
    if (widget) {
        menu->popup(widget->mapToGlobal(QPoint(widget->rect().center().x(), widget->height())));
        return;
    }
    menu->popup(QCursor::pos());
}

void EnhancedCanvasViewController::clearAllDatabasesFromCanvas()
{
    PromptRequest request;
    request.title = QStringLiteral("Reset Canvas & Database?");
    request.text = QStringLiteral("This will remove all data and reset the canvas. This action cannot be undone.");
    request.buttons = {QStringLiteral("Reset"), QStringLiteral("Cancel")};
    request.style = PromptRequest::Style::Warning;
    request.cancelIndex = 1;
    QPointer<EnhancedCanvasViewController> self(this);
    // Only button 0 ("Reset") with a live context goes on. The reset is posted to the main queue,
    // so it runs on a later turn after the prompt has returned, and the closure keeps the context
    // alive until then.
    auto answer = [self](int index) {
        if (!self || index != 0 || !self->m_realModelContext)
            return;
        const std::shared_ptr<QObject> context = self->m_realModelContext;
        MainQueue::post(self, [self, context] {
            if (self)
                self->resetCanvasAndDatabase(context);
        });
    };
    // The asynchronous prompt needs a window apart from the view. When there is none, or the view
    // is its own window, the blocking prompt's answer goes to the same handler.
    QWidget *window = m_view ? m_view->window() : nullptr;
    if (window && window != m_view.data())
        ModalPrompt::askAsync(request, this, answer, window);
    else
        answer(ModalPrompt::ask(request));
}

void EnhancedCanvasViewController::resetCanvasAndDatabase(const std::shared_ptr<QObject> &contextObject)
{
    // A context object that is not a ModelContext is ignored and the canvas stays as it was.
    auto *context = qobject_cast<ModelContext *>(contextObject.get());
    if (!context)
        return;
    // The canvas is emptied before the store work, so it stays emptied even if that work throws.
    m_canvasView->removeAllComponentViews();
    m_components.clear();
    releaseCategoryViewModels();
    try {
        // A failed save leaves its changes pending, so the saves here report what the clean-up
        // and the seeding (which only log) could not write.
        cleanDatabase(context);
        context->save();
        seedDummyData(context);
        context->save();
    } catch (const StoreError &e) {
        Log::line(QStringLiteral("Error during database reset: ") + e.localizedDescription());
        // After a store error the canvas stays empty: neither the columns nor the welcome
        // component come back.
        return;
    }
    // The columns arrive on later turns, while the welcome component is added at once.
    migrateAndLoadCategories();
    addWelcomeView();
    Log::line(QStringLiteral("Successfully reset database and canvas"));
}
