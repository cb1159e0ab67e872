#pragma once
#include "canvas/CanvasViewport.h"
#include "canvas/CanvasComponentType.h"
#include "canvas/CanvasComponent.h"
#include "canvas/CanvasOverlays.h"
#include "canvas/CanvasServices.h"
#include "windows/CanvasControllerInterface.h"
#include "windows/CanvasCoordinator.h"
#include "Platform/NotificationCenter.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class CanvasAIOverlayView;
class CanvasCategoryPopup;
class CanvasKeyHandler;
class CanvasPerformanceMonitor;
class CanvasThreadingManager;
class QAction;
class EnhancedCanvasView;
class ModelContainer;
class ModelContext;
class TaskWorkspacePlacer;

// The content of the canvas window and the owner of everything on the infinite canvas: the
// canvas view, the viewport (scale and offset), the components (category columns, web pages,
// the welcome screen), the notification observers, the off-main frame computation and the
// performance monitor. The overlays over the canvas and the key commands have objects of their
// own (CanvasOverlays, CanvasKeyHandler), and so has the category creation popup
// (CanvasCategoryPopup); it owns them and hands each only what it needs. Main thread only.
class EnhancedCanvasViewController : public QObject, public CanvasControllerInterface {
    Q_OBJECT
public:
    explicit EnhancedCanvasViewController(QObject *parent = nullptr);
    ~EnhancedCanvasViewController() override;

    // CanvasControllerInterface.
    QWidget *view() override;
    QWidget *canvasView() override;
    // Stores the context and the coordinator, (re)registers the observers, empties the canvas
    // and fills it again: the category columns (arriving later) and the welcome component.
    void setup(std::shared_ptr<ModelContext> modelContext, CanvasCoordinator *coordinator) override;
    qreal scale() const override { return m_viewport.scale(); }
    void setScale(qreal scale) override { m_viewport.setScale(scale); }
    void setIsFullscreen(bool fullscreen) override { m_isFullscreen = fullscreen; }
    void updateZoomLevelLabel() override;
    void adjustOffsetForZoom(qreal oldScale, qreal newScale) override;
    void applyTransform() override;
    void resetView() override;
    QMenu *makeAddComponentMenu() override;
    void showAddComponentMenu(QMenu *menu) override;

    EnhancedCanvasView *enhancedCanvasView() const;
    // The signed-in identity and the profile cache that the welcome screen and the profile
    // overlay show; the application gives the shared ones. Without them the welcome avatar is
    // the placeholder symbol and the profile overlay has no profile to load. Not owned. Given
    // before the view goes into a window that has been shown, so that the web view manager
    // readies that window for web views.
    void setServices(const CanvasServices &services);
    const CanvasServices &services() const { return m_services; }
    QPointF offset() const { return m_viewport.offset(); }
    void setOffset(const QPointF &offset) { m_viewport.setOffset(offset); }
    const CanvasViewport &viewport() const { return m_viewport; }
    bool isFullscreen() const { return m_isFullscreen; }
    bool componentDragEnabled() const { return m_componentDragEnabled; }
    CanvasCoordinator *coordinator() const { return m_coordinator; }
    std::shared_ptr<ModelContext> realModelContext() const { return m_realModelContext; }
    CanvasThreadingManager *threadingManager() const { return m_threadingManager; }
    CanvasPerformanceMonitor *performanceMonitor() const { return m_performanceMonitor; }
    // Shows the workspaces of tasks opened in the columns' detail areas.
    TaskWorkspacePlacer *taskWorkspacePlacer() const { return m_taskWorkspacePlacer; }
    // The components the controller added: categories and web pages, not the welcome screen.
    const QList<CanvasComponentPtr> &components() const { return m_components; }
    int notificationObserverCount() const { return int(m_notificationObservers.size()); }
    // The layers over the canvas (the store, the profile, the tutorial, the prompt bar and the
    // help button) and the key commands.
    CanvasOverlays *overlays() const { return m_overlays; }
    CanvasKeyHandler *keyHandler() const { return m_keyHandler; }

    // The start and reset offset: the welcome component centred on the primary screen.
    static QPointF defaultOffset();

    // One zoom step about the view centre, as the toolbar and the Command keys make it.
    void zoomStep(bool zoomIn);
    void scrollToCanvasPoint(qreal x, qreal y, qreal dx, qreal dy);
    void zoomToDetail();
    // Moves the offset by a delta in view points.
    void scrollByDelta(const QPointF &delta);
    // Moves the canvas as little as it takes to show the canvas frame whole, at least
    // bringIntoViewMargin points inside the view's edges and above the prompt bar.
    void bringIntoView(const QRectF &canvasFrame);
    static constexpr qreal bringIntoViewMargin = 40;

    void addComponent(const CanvasComponentType &type, std::optional<QPointF> position = std::nullopt);
    QPointF defaultComponentPosition() const;
    QPointF nextCategoryPosition() const;
    // The column added for the category.
    CanvasComponentPtr addCategoryComponent(const CategoryModel &category, QObject *viewModel);
    void removeCategoryComponent(const QUuid &categoryId);
    // Brings the store up to date with the application version (once per version), then loads
    // the columns; both on later turns.
    void migrateAndLoadCategories();
    // Fetches on the thread pool and adds one column per category, all sharing one new list
    // view model. A load started later supersedes it: only the latest load adds columns.
    void loadCategoryComponents(const std::shared_ptr<ModelContext> &context);
    // Every category, oldest first, as snapshots; an empty store is seeded first. Runs on the
    // calling thread through a context of its own on the container; throws StoreError.
    static QList<CategoryModel> fetchCanvasCategories(ModelContainer *container);
    static inline const QString kLastMigratedAppVersion = QStringLiteral("LastMigratedAppVersion");

    // The add-component menu's actions.
    void addWebView();
    void addCategoryView();
    void addWelcomeView();
    void clearAllDatabasesFromCanvas();
    // Empties the canvas, cleans and seeds the store again, then fills the canvas again.
    void resetCanvasAndDatabase(const std::shared_ptr<ModelContext> &context);

    void setupNotificationObservers();
    void removeObservers();

    // The category creation popup a right press on empty canvas opens.
    CanvasCategoryPopup *categoryPopup() const { return m_categoryPopup; }
    // A column's content asked for another height (canvas units).
    void handleCategoryHeightChange(const QUuid &categoryId, qreal height);

    // The fixed outside page a new web component shows.
    static QUrl webComponentHomePage();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setupContainerView();
    void setupCanvasView();
    void copyViewportToCanvas();
    void setCanvasVisible(bool visible);
    // Creates the category at the canvas point and adds its column once the creation is done.
    void createCategory(const QString &title, const QPointF &canvasPosition);
    // What a user needs in sight of a column to use it (CategoryView::headRect), in canvas
    // units; the whole frame of a component that is no column.
    QRectF columnHead(const CanvasComponent &component) const;
    // The window's toolbar action with that identifier and the widget that shows it, if any.
    static std::pair<QAction *, QWidget *> toolbarItem(QWidget *view, const QString &identifier);

    QPointer<QWidget> m_view;
    QPointer<EnhancedCanvasView> m_canvasView;
    CanvasViewport m_viewport;
    bool m_isFullscreen = false;
    bool m_componentDragEnabled = true;
    QList<CanvasComponentPtr> m_components;
    std::shared_ptr<ModelContext> m_realModelContext;
    std::shared_ptr<ModelContainer> m_inMemoryContainer;
    QPointer<CanvasCoordinator> m_coordinator;
    TaskWorkspacePlacer *m_taskWorkspacePlacer = nullptr;
    CanvasThreadingManager *m_threadingManager;
    CanvasPerformanceMonitor *m_performanceMonitor;
    QList<NotificationCenter::Token> m_notificationObservers;
    // The list view models of the columns on the canvas (and of creations under way).
    QList<QPointer<QObject>> m_categoryViewModels;
    void releaseCategoryViewModels();
    // Category fetches still running on the thread pool: the store they read must outlive them,
    // so the controller waits for them when it goes.
    void loadCategoryComponents(const std::shared_ptr<ModelContext> &context, quint64 generation);
    // Counts the category loads started; a load whose number is no longer the latest adds nothing.
    quint64 m_categoryLoadGeneration = 0;
    struct FetchesInFlight;
    std::shared_ptr<FetchesInFlight> m_fetchesInFlight;
    CanvasOverlays *m_overlays = nullptr;
    CanvasKeyHandler *m_keyHandler = nullptr;
    CanvasCategoryPopup *m_categoryPopup = nullptr;
    CanvasServices m_services;
};
