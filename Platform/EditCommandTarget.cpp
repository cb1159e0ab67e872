#include "Platform/EditCommandTarget.h"

#include <QPointer>
#include <QWidget>

namespace {
// One for the application, as the desktop has one selection the user made last.
QPointer<QWidget> &last()
{
    static QPointer<QWidget> widget;
    return widget;
}
}

QWidget *EditCommandTarget::lastSelection() { return last(); }

void EditCommandTarget::selectionMade(QWidget *widget) { last() = widget; }
