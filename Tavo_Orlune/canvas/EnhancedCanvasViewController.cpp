/*
 * Runs the canvas: it builds a root widget that holds an EnhancedCanvasView, the category creation
 * popup, the overlays and a key handler, and it keeps the viewport and component list that the
 * view copies. setup takes the store context and coordinator, registers notification observers
 * again, empties the canvas and starts a category load. Each load increments
 * m_categoryLoadGeneration, runs migrations on a later main-queue turn, fetches category snapshots
 * in the background through the threading manager, and adds one column per snapshot only if no
 * later load has started. Every running fetch is counted in a shared FetchesInFlight so that the
 * destructor can wait for them. Zooms, resets and scrolls change m_viewport, copy it to the view
 * and place the component views again; with many components the frames are also computed off the
 * main thread.
 */
#include "canvas/EnhancedCanvasViewController.h"
#include "canvas/CanvasAIOverlayView.h"
#include "canvas/CanvasCategoryPopup.h"
#include "canvas/ColumnPlacement.h"
#include "canvas/CanvasConstants.h"
#include "canvas/CanvasKeyHandler.h"
#include "canvas/CanvasOverlays.h"
#include "canvas/CanvasProxyContainer.h"
#include "canvas/CanvasPerformanceMonitor.h"
#include "canvas/CanvasThreadingManager.h"
#include "canvas/CategoryViewWrapper.h"
#include "canvas/EnhancedCanvasView.h"
#include "canvas/EventBlockingContainer.h"
#include "canvas/TaskWorkspacePlacer.h"
#include "categories/CategoryColumnActions.h"
#include "categories/CategoryDetailArea.h"
#include "categories/CategoryView.h"
#include "categories/CategoryViewModel.h"
#include "categories/TaskWebContentView.h"
#include "chat/ChatCoordinator.h"
#include "model/CategoryData.h"
#include "model/DummyData.h"
#include "model/MigrationService.h"
#include "model/TaskData.h"
#include "model/SharedModelContainer.h"
#include "theme/Color.h"
#include "workspace/TaskWorkspaceView.h"
#include "workspace/WebViewManager.h"
#include "Platform/Log.h"
#include "Platform/ModalPrompt.h"
#include "Platform/ModifierKeys/ModifierKeyNames.h"
#include "Platform/Scheduler.h"
#include "Platform/Settings.h"
#include "Platform/Store/ModelContainer.h"
#include "Platform/Store/ModelContext.h"
#include "canvas/Notifications.h"
#include "categories/Notifications.h"
#include "tutorial/Notifications.h"

#include <QAction>
#include <QCursor>
#include <QEvent>
#include <QLineEdit>
#include <QMenu>
#include <QToolBar>
#include <QMutex>
#include <QWaitCondition>
#include <QWidget>
#include <algorithm>
#include <cmath>

// Shared through a shared_ptr with the worker lambdas, so the counter stays alive if a fetch
// finishes after the controller is gone. running counts fetches started and not yet finished, and
// finished is signalled each time one ends.
struct EnhancedCanvasViewController::FetchesInFlight {
    QMutex mutex;
    QWaitCondition finished;
    int running = 0;
};

EnhancedCanvasViewController::EnhancedCanvasViewController(QObject *parent)
    : QObject(parent)
    , m_viewport(CanvasViewport::defaultScale, defaultOffset())
    , m_threadingManager(new CanvasThreadingManager(this))
    , m_performanceMonitor(new CanvasPerformanceMonitor(this))
    , m_fetchesInFlight(std::make_shared<FetchesInFlight>())
{
    // The root view has to exist first: the popup, the overlays and the canvas view are all
    // created with it as their parent.
    setupContainerView();
    // Every callback handed to the popup, overlays, key handler and placer may run after the
    // controller is destroyed, so each one checks this guard first.
    QPointer<EnhancedCanvasViewController> self(this);
    // Converts a view point to a canvas point as (point − offset) / scale. For example, offset
    // (100, 50), scale 0.5 and point (300, 250) give (400, 400); with no controller the point
    // comes back unchanged. The second callback reports whether creation is possible (a context
    // and a coordinator are both set).
    m_categoryPopup = new CanvasCategoryPopup({[self](const QPointF &point) {
                                                   return self ? (point - self->offset()) / self->scale() : point;
                                               },
                                               [self] {
                                                   return self && self->m_realModelContext && self->m_coordinator;
                                               },
                                               [self](const QString &title, const QPointF &canvasPosition) {
                                                   if (self)
                                                       self->createCategory(title, canvasPosition);
                                               }},
                                              m_view, this);
    // The overlays read the context, coordinator and services through getters at the moment they
    // need them, so they see values that setup and setServices assign later.
    m_overlays = new CanvasOverlays({[self] { return self ? self->m_realModelContext : nullptr; },
                                     [self]() -> CanvasCoordinator * { return self ? self->m_coordinator.data() : nullptr; },
                                     [self] { return self ? self->m_services : CanvasServices(); }},
                                    m_view, this);
    setupCanvasView();
    setCanvasVisible(false); // until the window shows it
    // The key handler gets the root view, whether an editor inside a component has focus (its keys
    // are then its own), and whether the popup is busy creating a category; its actions are zoom
    // steps, reset and the database clear.
    m_keyHandler = new CanvasKeyHandler({[self]() -> QWidget * { return self ? self->m_view.data() : nullptr; },
                                         [self] { return self && self->m_canvasView && self->m_canvasView->focusedContentEditor(); },
                                         [self] { return self && self->m_categoryPopup->isCreatingCategory(); },
                                         [self](bool zoomIn) {
                                             if (self)
                                                 self->zoomStep(zoomIn);
                                         },
                                         [self] {
                                             if (self)
                                                 self->resetView();
                                         },
                                         [self] {
                                             if (self)
                                                 self->clearAllDatabasesFromCanvas();
                                         }},
                                        m_overlays, this);
}

EnhancedCanvasViewController::~EnhancedCanvasViewController()
{
    // Observers go first so that no notification reaches a controller that is partly torn down;
    // the background work is then cleaned up before the wait below.
    removeObservers();
    m_threadingManager->cleanup();
    {
        // Bounded: a fetch blocked for longer than this is a store failure, not a reason to hang.
        QMutexLocker lock(&m_fetchesInFlight->mutex);
        // A single deadline covers the whole loop: each wake re-checks running, and wait returns
        // false once the 10 s have passed, which ends the loop even if fetches are still counted.
        QDeadlineTimer deadline(10000);
        while (m_fetchesInFlight->running > 0 && m_fetchesInFlight->finished.wait(&m_fetchesInFlight->mutex, deadline)) {
        }
    }
    // Removed before the delete so that events sent while m_view is destroyed do not reach
    // eventFilter, whose Show and Hide cases call into the threading manager.
    if (m_view)
        m_view->removeEventFilter(this);
    delete m_view; // nothing when the window already deleted it
}

QPointF EnhancedCanvasViewController::defaultOffset()
{
    // The starting offset depends on the primary screen's size; resetView returns to the same
    // offset.
    return CanvasViewport::defaultOffset(CanvasViewport::primaryScreenSize());
}

QUrl EnhancedCanvasViewController::webComponentHomePage()
{
    // The fixed start page for new web components; addWebView adds nothing if this URL is not
    // valid.
    return QUrl(QStringLiteral("https://duckduckgo.com/"));
}

void EnhancedCanvasViewController::setupContainerView()
{
    // The root widget the window embeds: it paints the app background and is watched by
    // eventFilter for resize, show and hide.
    m_view = new QWidget;
    m_view->setObjectName(QStringLiteral("canvasRootView"));
    m_view->setAutoFillBackground(true);
    QPalette palette = m_view->palette();
    palette.setColor(QPalette::Window, Color::appBackground());
    m_view->setPalette(palette);
    m_view->installEventFilter(this);
}

void EnhancedCanvasViewController::setupCanvasView()
{
    // A child of the root sized to it at once. It gets the controller and threading manager before
    // the viewport is copied in, so its first placement already uses this controller's scale and
    // offset.
    m_canvasView = new EnhancedCanvasView(m_view);
    m_canvasView->setViewController(this);
    m_canvasView->setThreadingManager(m_threadingManager);
    m_canvasView->setGeometry(m_view->rect());
    copyViewportToCanvas();
    QPointer<EnhancedCanvasViewController> self(this);
    // An opened task's workspace is a native view over its column's placeholder.
    m_taskWorkspacePlacer = new TaskWorkspacePlacer(m_canvasView, [self](TaskWebContentView *placeholder, QWidget *parent) -> TaskWorkspaceView * {
        // A null return leaves the placeholder in place of the workspace.
        if (!self)
            return nullptr;
        ModelContext *context = self->m_realModelContext.get();
        ChatCoordinator *coordinator = self->m_coordinator ? self->m_coordinator->chatCoordinator() : nullptr;
        // The workspace's chat cannot be without a coordinator, nor its pages without a
        // manager: the placeholder shows instead.
        if (!context || !coordinator || !self->m_services.webViews)
            return nullptr;
        return new TaskWorkspaceView(placeholder->pageURL(), placeholder->task(), context, coordinator, self->m_services.webViews,
                                     parent);
    }, this);
    // Task workspaces are native widgets rather than scene items, so every viewport or component
    // move has to place them again.
    connect(m_canvasView, &EnhancedCanvasView::viewsMoved, m_taskWorkspacePlacer, &TaskWorkspacePlacer::placeAll);
    // Each category component shows its column, over the canvas's own store context.
    m_canvasView->setCategoryContentFactory([self](const CanvasComponent &component) -> QWidget * {
        // Columns created after the controller is gone get no content.
        if (!self)
            return nullptr;
        ModelContext *context = self->m_realModelContext.get();
        // The column's actions work through the component's view model, and the column reads the
        // store through the canvas's context.
        auto actions = std::make_shared<ViewModelCategoryActions>(qobject_cast<CategoryViewModel *>(component.type().categoryViewModel()));
        auto *column = new CategoryView(component.type().category(), std::move(actions), context);
        // Web content opened in a column's detail area is handed to the placer, which then keeps a
        // workspace over it.
        QObject::connect(column->detailArea(), &CategoryDetailArea::webContentCreated, self->m_taskWorkspacePlacer,
                         &TaskWorkspacePlacer::track);
        return column;
    });
}

QWidget *EnhancedCanvasViewController::view()
{
    return m_view;
}

QWidget *EnhancedCanvasViewController::canvasView()
{
    return m_canvasView;
}

EnhancedCanvasView *EnhancedCanvasViewController::enhancedCanvasView() const
{
    return m_canvasView;
}

void EnhancedCanvasViewController::setServices(const CanvasServices &services)
{
    // Services are stored before the host is prepared, so a later call replaces them completely.
    m_services = services;
    // The canvas shows web pages and task workspaces: its window is made for them from the
    // start, and keeps one native window, full screen, when the first one comes.
    if (m_services.webViews)
        m_services.webViews->prepareHost(m_view);
}

bool EnhancedCanvasViewController::eventFilter(QObject *watched, QEvent *event)
{
    // Only the root view is handled here; the event always continues to the base filter, so
    // nothing is swallowed.
    if (watched == m_view) {
        switch (event->type()) {
        case QEvent::Resize:
            // The canvas view and any overlay always fill the root view.
            for (QWidget *child : m_view->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
                // Only the canvas view, blocking overlays and the popup are stretched to the
                // root's size; other children, such as the help button, are placed by their own
                // code.
                if (child == m_canvasView || qobject_cast<EventBlockingContainer *>(child) || child == m_categoryPopup->popup())
                    child->setGeometry(m_view->rect());
            }
            m_overlays->placeHelpButton();
            break;
        case QEvent::Show:
            // Background work and performance monitoring follow whether the root view is shown.
            setCanvasVisible(true);
            break;
        case QEvent::Hide:
            setCanvasVisible(false);
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void EnhancedCanvasViewController::setCanvasVisible(bool visible)
{
    // Both helpers are told together, so neither keeps working while the other is paused.
    m_threadingManager->setCanvasVisible(visible);
    m_performanceMonitor->setCanvasVisible(visible);
}

void EnhancedCanvasViewController::setup(std::shared_ptr<ModelContext> modelContext, CanvasCoordinator *coordinator)
{
    // The view gets the context before any load starts, so columns created by that load use it.
    m_realModelContext = std::move(modelContext);
    m_coordinator = coordinator;
    m_canvasView->setRealModelContext(m_realModelContext);
    // A second setup replaces the observers of the first: side by side they would act twice
    // on every notification (a scroll delta would move the canvas twice as far).
    removeObservers();
    setupNotificationObservers();
    m_canvasView->removeAllComponentViews();
    m_components.clear();
    // Old view models are deleted later, once the columns that used them have been removed.
    releaseCategoryViewModels();
    // The columns arrive on later turns, while the welcome view is added straight away, so it is
    // placed before them.
    migrateAndLoadCategories();
    addWelcomeView();
    m_overlays->setupCanvasAIOverlay();
    m_overlays->setupHelpButton();
    m_overlays->showTutorialIfNeeded();
}

// Components

void EnhancedCanvasViewController::addComponent(const CanvasComponentType &type, std::optional<QPointF> position)
{
    // Origin chosen in this order: the caller's position; for a category, to the right of the
    // rightmost column at y 1540; otherwise defaultComponentPosition.
    QPointF origin;
    if (position)
        origin = *position;
    else if (type.isCategoryView())
        origin = QPointF(nextCategoryPosition().x(), 1540);
    else
        origin = defaultComponentPosition();
    QSizeF size;
    // Each of the three kinds has a default size from CanvasConstants.
    switch (type.kind()) {
    case CanvasComponentType::Kind::webView:
        size = CanvasConstants::defaultWebViewSize;
        break;
    case CanvasComponentType::Kind::categoryView:
        size = CanvasConstants::defaultCategoryViewSize;
        break;
    case CanvasComponentType::Kind::welcomeView:
        size = CanvasConstants::defaultWelcomeViewSize;
        break;
    }
    // The same shared component goes into the controller's list and the view's list, so a change
    // to its frame is seen through both; the view is created after it is listed.
    auto component = std::make_shared<CanvasComponent>(QUuid::createUuid(), type, QRectF(origin, size), 0, 0);
    m_components.append(component);
    m_canvasView->appendComponent(component);
    m_canvasView->addComponentView(component);
}

QPointF EnhancedCanvasViewController::defaultComponentPosition() const
{
    // The centre of the canvas view's bounds less its origin, taken as a canvas point as it is.
    const QRect bounds = m_canvasView->rect();
    const QPoint origin = m_canvasView->geometry().topLeft();
    return QPointF(bounds.width() / 2.0 - origin.x(), bounds.height() / 2.0 - origin.y());
}

QPointF EnhancedCanvasViewController::nextCategoryPosition() const
{
    // std::max with value_or makes the first column's x its own maximum. Columns at x 60 and 2240
    // give a next column at 4420; with no column at all it starts at (60, 1540).
    std::optional<qreal> maxX;
    for (const CanvasComponentPtr &c : m_components) {
        if (c->type().isCategoryView())
            maxX = std::max(maxX.value_or(c->frame().x()), c->frame().x());
    }
    return maxX ? QPointF(*maxX + 2180, 1540) : QPointF(60, 1540);
}

CanvasComponentPtr EnhancedCanvasViewController::addCategoryComponent(const CategoryModel &category, QObject *viewModel)
{
    // The stored position with the default column width and height; the column's content can
    // change that height later through handleCategoryHeightChange.
    const QRectF frame(category.position, QSizeF(CanvasConstants::defaultCategoryViewSize.width(), CanvasConstants::defaultCategoryHeight));
    auto component = std::make_shared<CanvasComponent>(QUuid::createUuid(), CanvasComponentType::categoryView(category, viewModel), frame, 0, 0);
    m_components.append(component);
    m_canvasView->appendComponent(component);
    m_canvasView->addComponentView(component);
    return component;
}

// Removes the first matching column from each list. The lists differ: the welcome view is only in
// the view's list, so each is searched on its own.
void EnhancedCanvasViewController::removeCategoryComponent(const QUuid &categoryId)
{
    auto matches = [&categoryId](const CanvasComponentPtr &c) {
        return c->type().isCategoryView() && c->type().category().id == categoryId;
    };
    for (qsizetype i = 0; i < m_components.size(); ++i) {
        if (matches(m_components[i])) {
            m_components.removeAt(i);
            break;
        }
    }
    std::optional<QUuid> shown;
    for (const CanvasComponentPtr &c : m_canvasView->components()) {
        if (matches(c)) {
            shown = c->id();
            break;
        }
    }
    // Removed outside the loop: removal shrinks the list being walked.
    if (shown)
        m_canvasView->removeComponent(*shown);
}

void EnhancedCanvasViewController::migrateAndLoadCategories()
{
    // This load replaces any still under way (the canvas was emptied for it, or it is asked for
    // again): only its columns come.
    const quint64 generation = ++m_categoryLoadGeneration;
    // Without a context nothing is loaded, but the generation above has already been incremented,
    // so any load still under way is cancelled.
    if (!m_realModelContext)
        return;
    Settings &defaults = Settings::instance();
    const QVariant stored = defaults.value(kLastMigratedAppVersion);
    const QString current = MigrationService::currentAppVersion();
    QPointer<EnhancedCanvasViewController> self(this);
    // Migrations already ran for this app version: the load goes straight to a later main-queue
    // turn. It is still posted, so setup finishes (and adds the welcome view) first.
    if (stored.typeId() == QMetaType::QString && stored.toString() == current) {
        MainQueue::post(this, [self, generation] {
            if (self && generation == self->m_categoryLoadGeneration)
                self->loadCategoryComponents(self->m_realModelContext, generation);
        });
        return;
    }
    // Otherwise the migrations run first on that later turn; if they fail, the error is logged and
    // the columns are loaded anyway.
    MainQueue::post(this, [self, generation] {
        if (!self || generation != self->m_categoryLoadGeneration)
            return;
        if (ModelContext *context = self->m_realModelContext.get()) {
            try {
                MigrationService(Settings::instance(), kLastMigratedAppVersion).runMigrationsIfNeeded(context);
            } catch (const StoreError &e) {
                Log::line(QStringLiteral("❌ [EnhancedCanvasViewController] Migration failed: ") + e.localizedDescription());
            }
        }
        self->loadCategoryComponents(self->m_realModelContext, generation);
    });
}

// Returns snapshots oldest first by createdAt. An empty store is seeded with dummy data and
// fetched again, so a first launch shows columns.
QList<CategoryModel> EnhancedCanvasViewController::fetchCanvasCategories(ModelContainer *container)
{
    // A context of this thread's own: the canvas's context belongs to the main thread, and the
    // records never leave this thread, only their snapshots do.
    ModelContext context(container);
    const QList<SortDescriptor> oldestFirst{{QStringLiteral("createdAt"), true}};
    QList<CategoryData *> categories = context.fetch<CategoryData>({}, oldestFirst);
    if (categories.isEmpty()) {
        seedDummyData(&context);
        categories = context.fetch<CategoryData>({}, oldestFirst);
    }
    QList<CategoryModel> snapshots;
    snapshots.reserve(categories.size());
    for (const CategoryData *category : std::as_const(categories))
        snapshots.append(CategoryModel(category));
    return snapshots;
}

// This overload starts a new generation itself, cancelling any load already under way.
void EnhancedCanvasViewController::loadCategoryComponents(const std::shared_ptr<ModelContext> &context)
{
    loadCategoryComponents(context, ++m_categoryLoadGeneration);
}

void EnhancedCanvasViewController::loadCategoryComponents(const std::shared_ptr<ModelContext> &context, quint64 generation)
{
    if (!context)
        return;
    ModelContainer *container = context->container();
    QPointer<EnhancedCanvasViewController> self(this);
    std::shared_ptr<FetchesInFlight> inFlight = m_fetchesInFlight;
    {
        // The count is raised before the work is scheduled, so the destructor's wait cannot miss a
        // fetch that has not started yet.
        QMutexLocker lock(&inFlight->mutex);
        ++inFlight->running;
    }
    m_threadingManager->performInBackground<QList<CategoryModel>>(
        [container, inFlight] {
            // Lowered in a destructor, so the count drops and the waiter wakes even when the fetch
            // throws.
            struct Done {
                FetchesInFlight &gate;
                ~Done()
                {
                    QMutexLocker lock(&gate.mutex);
                    --gate.running;
                    gate.finished.wakeAll();
                }
            } done{*inFlight};
            return fetchCanvasCategories(container);
        },
        [self, generation, weakContext = std::weak_ptr<ModelContext>(context)](std::variant<QList<CategoryModel>, std::exception_ptr> result) {
            // Whoever owns the context decides how long it lives; a canvas reset meanwhile or a
            // context gone with its store ends the load here. So does a later load (a reset, a
            // second setup, "Category View" before this one came back): it shows the columns,
            // and this one would show every column a second time.
            const std::shared_ptr<ModelContext> context = weakContext.lock();
            if (!self || !context || generation != self->m_categoryLoadGeneration)
                return;
            // The error is rethrown only to read its message: a StoreError's localized
            // description, a std::exception's what(), or "Unknown error" for anything else. It is
            // logged and no column is added.
            if (auto *failure = std::get_if<std::exception_ptr>(&result)) {
                QString description = QStringLiteral("Unknown error");
                try {
                    std::rethrow_exception(*failure);
                } catch (const StoreError &e) {
                    description = e.localizedDescription();
                } catch (const std::exception &e) {
                    description = QString::fromUtf8(e.what());
                } catch (...) {
                }
                Log::line(QStringLiteral("Failed to load categories from database: ") + description);
                return;
            }
            // One view model per load, shared by all of its columns. It is parented to the
            // controller and listed so that releaseCategoryViewModels can delete it.
            CategoryViewModel *viewModel = nullptr;
            if (self->m_coordinator) {
                // The canvas's context lies on the coordinator's (the one shared) container.
                viewModel = new CategoryViewModel(context->container()->mainContext(), self);
            } else {
                Log::line(QStringLiteral("⚠️ MainViewModel not available, using provided context"));
                viewModel = new CategoryViewModel(context.get(), self);
            }
            self->m_categoryViewModels.append(viewModel);
            for (const CategoryModel &category : std::get<QList<CategoryModel>>(result))
                self->addCategoryComponent(category, viewModel);
        });
}

void EnhancedCanvasViewController::releaseCategoryViewModels()
{
    // QPointer entries skip view models already gone, such as one a failed creation deleted;
    // deleteLater delays the delete to the event loop.
    for (const QPointer<QObject> &viewModel : std::as_const(m_categoryViewModels)) {
        if (viewModel)
            viewModel->deleteLater();
    }
    m_categoryViewModels.clear();
}

void EnhancedCanvasViewController::addWebView()
{
    const QUrl url = webComponentHomePage();
    // An invalid home page adds nothing.
    if (!url.isValid())
        return;
    addComponent(CanvasComponentType::webView(url));
}

void EnhancedCanvasViewController::addCategoryView()
{
    // Adds columns only while the canvas has none, so the menu cannot show every column twice.
    for (const CanvasComponentPtr &c : std::as_const(m_components)) {
        if (c->type().isCategoryView())
            return;
    }
    if (!m_realModelContext) {
        // The context keeps only a raw pointer to the container, so m_inMemoryContainer holds the
        // container for as long as the context is used; if it cannot be built, no column is added.
        try {
            // A private store that lives as long as the canvas: the same schema as the shared one.
            ModelConfiguration configuration;
            configuration.inMemory = true;
            auto container = std::make_shared<ModelContainer>(ModelStore::schema(), configuration);
            m_realModelContext = std::make_shared<ModelContext>(container.get());
            m_inMemoryContainer = std::move(container);
        } catch (const StoreError &) {
            return;
        }
    }
    migrateAndLoadCategories();
}

void EnhancedCanvasViewController::addWelcomeView()
{
    // The welcome view is listed only in the view, not in m_components, so nextCategoryPosition
    // and the off-main-thread frame updates ignore it; setup and reset add it again.
    const QRectF frame(QPointF(CanvasConstants::welcomeViewX, CanvasConstants::welcomeViewY), CanvasConstants::defaultWelcomeViewSize);
    auto component = std::make_shared<CanvasComponent>(QUuid::createUuid(), CanvasComponentType::welcomeView(), frame, 0, 0);
    m_canvasView->appendComponent(component);
    m_canvasView->addComponentView(component);
}
// Notifications

void EnhancedCanvasViewController::setupNotificationObservers()
{
    // Each registration's token is kept for removeObservers; the wrapper drops notifications that
    // arrive after the controller is gone.
    NotificationCenter &center = NotificationCenter::defaultCenter();
    QPointer<EnhancedCanvasViewController> self(this);
    auto observe = [&](const QString &name, std::function<void(EnhancedCanvasViewController *, const Notification &)> reaction) {
        m_notificationObservers.append(center.addObserver(name, this, [self, reaction](const Notification &n) {
            if (self)
                reaction(self, n);
        }));
    };
    observe(CanvasNotifications::showCanvasAppStoreOverlay, [](EnhancedCanvasViewController *c, const Notification &) {
        c->m_overlays->openAppStoreOverlay();
    });
    observe(CanvasNotifications::showCanvasProfileOverlay, [](EnhancedCanvasViewController *c, const Notification &) {
        c->m_overlays->showProfileOverlay();
    });
    using namespace CategoriesNotifications;
    // Typed payloads are observed directly; their tokens go into the same list, so removeObservers
    // ends them too.
    m_notificationObservers.append(center.observe<CanvasScrollToCategoryPayload>(this, [self](const CanvasScrollToCategoryPayload &target) {
        if (self)
            self->scrollToCanvasPoint(target.x, target.y, target.dx, target.dy);
    }));
    m_notificationObservers.append(center.observe<CanvasScrollDeltaPayload>(this, [self](const CanvasScrollDeltaPayload &delta) {
        if (self)
            self->scrollByDelta(QPointF(delta.dx, delta.dy));
    }));
    observe(CategoriesNotifications::canvasZoomToDetail, [](EnhancedCanvasViewController *c, const Notification &) { c->zoomToDetail(); });
    m_notificationObservers.append(center.observe<CategoryDeletedPayload>(this, [self](const CategoryDeletedPayload &deleted) {
        if (self)
            self->removeCategoryComponent(deleted.categoryId);
    }));
    observe(TutorialNotifications::showTutorialOverlay, [](EnhancedCanvasViewController *c, const Notification &) {
        c->m_overlays->showTutorialOverlay();
    });
}

void EnhancedCanvasViewController::removeObservers()
{
    // The list is emptied afterwards, so a second call does nothing.
    for (NotificationCenter::Token token : std::as_const(m_notificationObservers))
        NotificationCenter::defaultCenter().removeObserver(token);
    m_notificationObservers.clear();
}

// Viewport: the scale and offset the canvas is seen at, the zoom steps and the scrolls the
// columns ask for, and the window toolbar's zoom label.

namespace {
const QString kZoomLevel = QStringLiteral("zoom.level");
}

std::pair<QAction *, QWidget *> EnhancedCanvasViewController::toolbarItem(QWidget *view, const QString &identifier)
{
    // A view not yet in a window, or one that is its own window, has no toolbar.
    QWidget *window = view ? view->window() : nullptr;
    if (!window || window == view)
        return {nullptr, nullptr};
    // The first action with that object name in any of the window's toolbars wins; the widget is
    // the one the toolbar shows for it, if any.
    for (QToolBar *toolbar : window->findChildren<QToolBar *>()) {
        for (QAction *action : toolbar->actions()) {
            if (action->objectName() == identifier)
                return {action, toolbar->widgetForAction(action)};
        }
    }
    return {nullptr, nullptr};
}

void EnhancedCanvasViewController::copyViewportToCanvas()
{
    // setViewport copies the value, so later changes to m_viewport reach the view only through
    // this call.
    if (m_canvasView)
        m_canvasView->setViewport(m_viewport);
}

void EnhancedCanvasViewController::updateZoomLevelLabel()
{
    const auto [action, widget] = toolbarItem(m_view, kZoomLevel);
    // The label is written only when the toolbar item is a line edit.
    if (auto *field = qobject_cast<QLineEdit *>(widget))
        field->setText(CanvasViewport::zoomLabel(scale()));
}

void EnhancedCanvasViewController::adjustOffsetForZoom(qreal oldScale, qreal newScale)
{
    // Keeps the canvas point under the root view's centre fixed on screen while the scale changes;
    // both scales are passed explicitly, so the caller may change the scale before or after this
    // call.
    const QPointF centre(m_view->width() / 2.0, m_view->height() / 2.0);
    m_viewport.setOffset(CanvasViewport::anchoredOffset(offset(), centre, oldScale, newScale));
}

void EnhancedCanvasViewController::applyTransform()
{
    // A non-final pass: containers keep their renderings during the step.
    copyViewportToCanvas();
    m_canvasView->updateComponentFrames(false, scale());
    updateZoomLevelLabel();
    // At or below the threshold the pass above is enough; above it, id, frame and z-index
    // snapshots go to the threading manager for exact frames.
    if (m_components.size() <= CanvasConstants::offMainComponentThreshold)
        return;
    QList<ThreadSafeComponentData> snapshots;
    snapshots.reserve(m_components.size());
    for (const CanvasComponentPtr &c : std::as_const(m_components))
        snapshots.append({c->id(), c->frame(), c->zIndex()});
    QPointer<EnhancedCanvasViewController> self(this);
    // The frames are computed for the scale and offset at scheduling time, but are applied with
    // the scale in effect when they come back; nothing happens if the controller or view is gone
    // by then.
    m_threadingManager->scheduleComponentUpdate(snapshots, scale(), offset(), [self](const CanvasThreadingManager::Frames &frames) {
        if (self && self->m_canvasView)
            self->m_canvasView->applyComputedFrames(frames, self->scale());
    });
}

void EnhancedCanvasViewController::zoomStep(bool zoomIn)
{
    const qreal old = scale();
    // The new scale is set first, and the offset is then adjusted from the old scale to the new
    // one about the centre.
    setScale(CanvasViewport::zoomStep(old, zoomIn));
    updateZoomLevelLabel();
    adjustOffsetForZoom(old, scale());
    applyTransform();
}

void EnhancedCanvasViewController::resetView()
{
    // The first pass places every view and the final pass draws the visible containers afresh at
    // the default scale.
    setScale(CanvasViewport::defaultScale);
    updateZoomLevelLabel();
    setOffset(defaultOffset());
    copyViewportToCanvas();
    m_canvasView->updateComponentFrames(false, CanvasViewport::defaultScale);
    m_canvasView->updateComponentFrames(true, CanvasViewport::defaultScale);
}

void EnhancedCanvasViewController::scrollToCanvasPoint(qreal x, qreal y, qreal dx, qreal dy)
{
    // The offset comes from the root view's size and the point and deltas the notification gives;
    // only a non-final pass follows, so the renderings are kept.
    setOffset(m_viewport.scrolledOffset(QSizeF(m_view->size()), x, y, dx, dy));
    copyViewportToCanvas();
    m_canvasView->updateComponentFrames(false, scale());
}

void EnhancedCanvasViewController::zoomToDetail()
{
    // Already at the detail scale, within 0.0001, nothing changes, which avoids a redraw.
    if (std::abs(scale() - CanvasViewport::detailScale) <= 0.0001)
        return;
    adjustOffsetForZoom(scale(), CanvasViewport::detailScale);
    setScale(CanvasViewport::detailScale);
    updateZoomLevelLabel();
    copyViewportToCanvas();
    m_canvasView->updateComponentFrames(false, scale());
    m_canvasView->updateComponentFrames(true, scale());
}

void EnhancedCanvasViewController::scrollByDelta(const QPointF &delta)
{
    // The delta is in view points and is added to the offset as it stands.
    setOffset(offset() + delta);
    copyViewportToCanvas();
    m_canvasView->updateComponentFrames(false, scale());
}

void EnhancedCanvasViewController::bringIntoView(const QRectF &canvasFrame)
{
    if (!m_view)
        return;
    // The room is the root rect inset by the margin on every side. For a 1000 × 700 root and a
    // margin of 40, it runs from (40, 40) to (960, 660).
    QRectF room = QRectF(m_view->rect()).adjusted(bringIntoViewMargin, bringIntoViewMargin, -bringIntoViewMargin, -bringIntoViewMargin);
    // The prompt bar lies over the canvas's lower edge; where it is lowered now, it rises again
    // under the pointer.
    if (const CanvasAIOverlayView *bar = m_overlays->canvasAIOverlayView(); bar && bar->isVisible())
        room.setBottom(std::min(room.bottom(), bar->y() - bar->loweredOffset() - bringIntoViewMargin));
    const QPointF shown = m_viewport.offsetShowing(canvasFrame, room);
    // The canvas scrolls only when the frame is not already shown within the room.
    if (shown != offset())
        scrollByDelta(shown - offset());
}

// Menu and reset: the window toolbar's add-component menu and the reset of the canvas and its
// store.

namespace {
const QString kAddComponent = QStringLiteral("add.component");
}

QMenu *EnhancedCanvasViewController::makeAddComponentMenu()
{
    // Has no parent: showAddComponentMenu gives it delete-on-close.
    auto *menu = new QMenu(QStringLiteral("Add Component"));
    QPointer<EnhancedCanvasViewController> self(this);
    auto add = [menu, self](const QString &title, void (EnhancedCanvasViewController::*action)()) {
        QAction *item = menu->addAction(title);
        // Connected with the menu as context, so the connections end with the menu; the member is
        // called only while the controller exists.
        QObject::connect(item, &QAction::triggered, menu, [self, action] {
            if (self)
                (self.data()->*action)();
        });
    };
    add(QStringLiteral("WebView"), &EnhancedCanvasViewController::addWebView);
    add(QStringLiteral("Category View"), &EnhancedCanvasViewController::addCategoryView);
    add(QStringLiteral("Welcome View"), &EnhancedCanvasViewController::addWelcomeView);
    menu->addSeparator();
    // A disabled entry that only shows the shortcut.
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
    if (widget) {
        // Opens under the centre of the toolbar button; without that button, at the pointer.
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
    // Index 0 is Reset. The context is captured when the user answers, and the reset is posted to
    // a later turn, so it runs after the prompt has closed.
    auto answer = [self](int index) {
        if (!self || index != 0 || !self->m_realModelContext)
            return;
        const std::shared_ptr<ModelContext> context = self->m_realModelContext;
        MainQueue::post(self, [self, context] {
            if (self)
                self->resetCanvasAndDatabase(context);
        });
    };
    QWidget *window = m_view ? m_view->window() : nullptr;
    // Inside a window the prompt is a non-blocking sheet; otherwise it blocks and is answered at
    // once.
    if (window && window != m_view.data())
        ModalPrompt::askAsync(request, this, answer, window);
    else
        answer(ModalPrompt::ask(request));
}

void EnhancedCanvasViewController::resetCanvasAndDatabase(const std::shared_ptr<ModelContext> &context)
{
    if (!context)
        return;
    // The canvas is emptied and the view models released before the store changes, so no column
    // shows records that are being deleted.
    m_canvasView->removeAllComponentViews();
    m_components.clear();
    releaseCategoryViewModels();
    try {
        // A failed save leaves its changes pending, so the saves here report what the clean-up
        // and the seeding (which only log) could not write.
        cleanDatabase(context.get());
        context->save();
        seedDummyData(context.get());
        context->save();
    } catch (const StoreError &e) {
        Log::line(QStringLiteral("Error during database reset: ") + e.localizedDescription());
        // On a store error the canvas stays empty and no load starts.
        return;
    }
    // A new generation: columns from any earlier load are ignored.
    migrateAndLoadCategories();
    addWelcomeView();
    Log::line(QStringLiteral("Successfully reset database and canvas"));
}

// Category creation and heights: the creation the popup confirms, and the heights the columns
// ask for.

void EnhancedCanvasViewController::createCategory(const QString &title, const QPointF &canvasPosition)
{
    ModelContext *context = m_realModelContext.get();
    if (!context || !m_coordinator)
        return;
    // A view model for this creation alone, listed so that a reset releases it too.
    auto *viewModel = new CategoryViewModel(context->container()->mainContext(), this);
    m_categoryViewModels.append(viewModel);
    QPointer<EnhancedCanvasViewController> self(this);
    QPointer<CategoryViewModel> guard(viewModel);
    // The column is the one of the category this creation stored, found by what the creation
    // returns: titles are not unique, and a creation may fail. The user has just asked for it:
    // its title and "+" card come into view wherever room was found for it (left of the
    // leftmost column, say); the canvas stays where it is while they are in sight.
    connect(viewModel, &CategoryViewModel::categoryCreated, this, [self, guard](CategoryData *created) {
        // The column is built from the stored record, and its head is brought into view once the
        // view exists.
        if (self && guard)
            self->bringIntoView(self->columnHead(*self->addCategoryComponent(CategoryModel(created), guard)));
    });
    connect(viewModel, &CategoryViewModel::categoryCreationFailed, this, [self, guard](const QString &) {
        // On failure the view model is unlisted and deleted, since no column uses it.
        Log::line(QStringLiteral("🎯 ❌ Failed to find newly created category in database"));
        if (self)
            self->m_categoryViewModels.removeAll(QPointer<QObject>(guard.data()));
        if (guard)
            guard->deleteLater();
    });
    // Where it overlaps no other column, so that it is seen whole.
    QList<QRectF> columns;
    // Only column frames count: the welcome view and web views may be overlapped.
    for (const CanvasComponentPtr &c : m_canvasView->components())
        if (c->type().isCategoryView())
            columns.append(c->frame());
    const QPointF origin = ColumnPlacement::freeOrigin(canvasPosition, CanvasConstants::defaultCategoryViewSize, columns);
    viewModel->createCategory(title, origin.x(), origin.y());
}

QRectF EnhancedCanvasViewController::columnHead(const CanvasComponent &component) const
{
    // Null when the view is not a proxy container wrapping a category column; the whole frame is
    // then returned.
    auto *container = qgraphicsitem_cast<CanvasProxyContainer *>(m_canvasView->componentView(component.id()));
    const auto *wrapper = container ? qobject_cast<const CategoryViewWrapper *>(container->widget()) : nullptr;
    const auto *column = wrapper ? qobject_cast<const CategoryView *>(wrapper->content()) : nullptr;
    if (!column)
        return component.frame();
    // The head rect moves from column coordinates to wrapper coordinates, then by the component's
    // canvas origin. For example, head (0, 0, 400, 60), column at (8, 8) in the wrapper and frame
    // origin (2240, 1540) give (2248, 1548, 400, 60).
    const QRect head = column->headRect().translated(column->mapTo(wrapper, QPoint(0, 0)));
    return QRectF(head).translated(component.frame().topLeft());
}

void EnhancedCanvasViewController::handleCategoryHeightChange(const QUuid &categoryId, qreal height)
{
    // Only the first column of that category is checked.
    for (const CanvasComponentPtr &c : m_canvasView->components()) {
        if (c->type().isCategoryView() && c->type().category().id == categoryId) {
            // The second filter: only a change of more than 10 points resizes the column.
            if (std::abs(height - c->frame().height()) > 10)
                m_canvasView->updateCategoryHeight(c->id(), height, c->frame().y());
            return;
        }
    }
}
