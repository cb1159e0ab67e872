#pragma once
#include "Platform/EditCommandTarget.h"

#include <QMenu>

// The main menu's "Edit": Undo, Redo, Cut, Copy, Paste and Select All with the desktop's
// standard keys, acting on what has the keyboard focus: a text field, or a widget that takes
// the commands itself (an EditCommandTarget, as an answer view is). A widget inside a graphics
// scene counts as focused when its proxy has the scene's focus. Copy acts on the selection the
// user sees: when the focused field or target has nothing to copy, on the command target that
// got a selection last, while it still has it, shows in the menu's window and draws it where the
// user sees it (not scrolled out of sight, nor under an overlay such as the store or the
// profile); the focus may have gone to a field by itself, as the canvas prompt bar takes it when
// the canvas comes back. When
// the menu opens, what cannot be done now is greyed out. Escape closes the menu and goes no
// further.
class EditMenu : public QMenu {
    Q_OBJECT
public:
    using Command = EditCommandTarget::Command;

    explicit EditMenu(QWidget *parent = nullptr);

    QAction *action(Command command) const;

    // The text field or command target that has the keyboard focus now, or none.
    static QWidget *focusedTarget();
    // What the command acts on now: the focused target, or for Copy the selection shown instead.
    QWidget *target(Command command) const;
    static bool canPerform(Command command, QWidget *target);
    // Runs the command on the target; false when it cannot.
    static bool perform(Command command, QWidget *target);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateActions();
    // The window the menu bar holding the menu is in.
    QWidget *hostWindow() const;

    QList<QAction *> m_actions; // in Command order
};
