#include "integrations/ApplicationActivation.h"
#include "Platform/ProcessServices.h"

#include <QGuiApplication>

namespace {
ServiceSlot<ApplicationActivation> g_slot("ApplicationActivation");
}

ApplicationActivation &ApplicationActivation::instance()
{
    return g_slot.get([] { return new ApplicationActivation; });
}

void ApplicationActivation::setInstance(ApplicationActivation *instance)
{
    g_slot.install(instance);
}

ApplicationActivation::ApplicationActivation()
{
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                announce();
        });
    }
}
