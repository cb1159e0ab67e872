#pragma once
#include "canvas/EnhancedCanvasViewController.h"
#include "canvas/EventBlockingContainer.h"
#include "model/AIStepTransformer.h"
#include "model/SharedModelContainer.h"
#include "tutorial/CanvasTutorialOverlayView.h"
#include "FakeCanvasCoordinator.h"
#include "Platform/Store/ModelContainer.h"
#include "Platform/Store/ModelContext.h"

#include <QVBoxLayout>
#include <QWidget>
#include <memory>

// The canvas filling a shown window of its own, over an in-memory store and the coordinator of
// a user who has installed no apps yet (so the canvas brings its tutorial).
// setUp() hands the canvas its store (or none) and the coordinator, as the program does.
struct TutorialCanvas {
    std::unique_ptr<ModelContainer> store;
    std::shared_ptr<ModelContext> context;
    FakeCanvasCoordinator coordinator;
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
