/*
 * Relays the desktop's application state turning active as becameActive; when the running
 * application is no QGuiApplication, nothing is connected and only announce emits it.
 */
#include "integrations/ApplicationActivation.h"

#include <QGuiApplication>

ApplicationActivation::ApplicationActivation()
{
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                announce();
        });
    }
}
