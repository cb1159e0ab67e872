/*
 * Creates the store view model and an AppStoreView over it, then fills the host edge to edge with
 * the view. Teardown goes view, then view model, then the owned services.
 */
#include "store/AppStoreHost.h"
#include "store/AppStoreView.h"
#include "integrations/AppStoreViewModel.h"
#include "model/SwiftDataService.h"
#include "Platform/Store/ModelContext.h"

#include <QVBoxLayout>

AppStoreHost::AppStoreHost(ModelContext *context, const StoreServices &services, SwiftDataService *databaseService, Owned owned,
                           QWidget *parent)
    : QWidget(parent)
    , m_owned(std::move(owned))
    , m_viewModel(std::make_unique<AppStoreViewModel>(context, services, databaseService))
{
    setObjectName(QStringLiteral("appStoreHost"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new AppStoreView(m_viewModel.get(), services, this);
    layout->addWidget(m_view);
}

AppStoreHost::~AppStoreHost()
{
    // The view is deleted first so it never outlives the view model. m_owned, declared first, is
    // destroyed last.
    delete m_view.data();
    m_viewModel.reset();
}

AppStoreView *AppStoreHost::view() const
{
    return m_view;
}
