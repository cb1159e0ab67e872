#pragma once
#include "canvas/EnhancedCanvasViewController.h"
#include "canvas/EventBlockingContainer.h"
#include "model/AIStepTransformer.h"
#include "model/SharedModelContainer.h"
#include "tutorial/CanvasTutorialOverlayView.h"
#include "windows/CanvasCoordinator.h"
#include "Platform/Store/ModelContainer.h"
#include "Platform/Store/ModelContext.h"

#include <QVBoxLayout>
#include <QWidget>
#include <memory>

// A coordinator of a user who has installed no apps yet: the canvas brings its tutorial.
class NoAppsCoordinator : public QObject, public CanvasCoordinator {
public:
    AudioManagerService *audioService() const override { return nullptr; }
    void submitQuery(const QString &, const QString &, bool) override {}
    bool hasInstalledApps() override { return false; }
};

// The canvas filling a shown window of its own, over an in-memory store and that coordinator.
// setUp() hands the canvas its store (or none) and the coordinator, as the program does.
struct TutorialCanvas {
    std::unique_ptr<ModelContainer> store;
    std::shared_ptr<ModelContext> context;
    NoAppsCoordinator coordinator;
    QWidget window;
    EnhancedCanvasViewController controller;

    explicit TutorialCanvas(QSize size)
    {
        AIStepTransformer::registerTransformer();
        ModelConfiguration configuration;
        configuration.inMemory = true;
        store = std::make_unique<ModelContainer>(ModelStore::schema(), configuration);
        context = std::make_shared<ModelContext>(store.get());
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(controller.view());
        window.resize(size);
        window.show();
    }
    void setUp(bool withStore = true) { controller.setup(withStore ? context : nullptr, &coordinator); }
    // The tutorial on the canvas now, if any.
    CanvasTutorialOverlayView *tutorial() const
    {
        auto *container = qobject_cast<EventBlockingContainer *>(controller.overlays()->tutorialOverlayView());
        return container ? qobject_cast<CanvasTutorialOverlayView *>(container->content()) : nullptr;
    }
};
