/*
 * Catches a bare Escape press on the watched menu, hides that menu and consumes the key; other
 * events take the default path.
 */
#include "widgets/MenuEscapeFilter.h"

#include <QKeyEvent>
#include <QMenu>

void MenuEscapeFilter::install(QMenu *menu)
{
    menu->installEventFilter(new MenuEscapeFilter(menu));
}

bool MenuEscapeFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Escape held with any modifier reaches the menu unchanged.
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            if (auto *menu = qobject_cast<QMenu *>(watched))
                menu->hide();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
