#pragma once
#include <QPointer>
#include <QWidget>
#include <memory>

#include "integrations/StoreServices.h"

class AppStoreView;
class AppStoreViewModel;
class ModelContext;
class PipedreamConnectService;
class SwiftDataService;

// One surface's store: an AppStoreView over a new AppStoreViewModel (whose creation starts the
// catalog load), kept together so that they go together. Destruction order: the view, then the
// view model, then the data service and context the host was given to own, whose rows the view
// model holds. Main thread only.
class AppStoreHost : public QWidget {
    Q_OBJECT
public:
    // What the host owns besides the view model, released after it.
    struct Owned {
        std::unique_ptr<ModelContext> context;
        std::unique_ptr<SwiftDataService> databaseService;
    };

    // context: the view model's model context; services: the view model's and the view's
    // (the connect client, configuration writer and activation relay required);
    // databaseService: its data service (without one the view model makes its own over the
    // context's container).
    AppStoreHost(ModelContext *context, const StoreServices &services, SwiftDataService *databaseService, Owned owned = {},
                 QWidget *parent = nullptr);
    ~AppStoreHost() override;

    AppStoreView *view() const;
    AppStoreViewModel *viewModel() const { return m_viewModel.get(); }

private:
    Owned m_owned;
    std::unique_ptr<AppStoreViewModel> m_viewModel;
    QPointer<AppStoreView> m_view;
};
