#pragma once
#include "Platform/EditCommandTarget.h"

#include <QMenu>

// The main menu's "Edit": Undo, Redo, Cut, Copy, Paste and Select All with the desktop's
// standard keys, acting on what has the keyboard focus: a text field, or a widget that takes
// the commands itself (an EditCommandTarget, as an answer view is). A widget inside a graphics
// scene counts as focused when its proxy has the scene's focus. When the menu opens, what the
// focused widget cannot do now is greyed out. Escape closes the menu and goes no further.
class EditMenu : public QMenu {
    Q_OBJECT
public:
    using Command = EditCommandTarget::Command;

    explicit EditMenu(QWidget *parent = nullptr);

    QAction *action(Command command) const;

    // The text field or command target that has the keyboard focus now, or none.
    static QWidget *focusedTarget();
    static bool canPerform(Command command, QWidget *target);
    // Runs the command on the target; false when it cannot.
    static bool perform(Command command, QWidget *target);

private:
    void updateActions();

    QList<QAction *> m_actions; // in Command order
};
