#pragma once
#include <QMenu>

// The main menu's "Edit": Undo, Redo, Cut, Copy, Paste and Select All with the desktop's
// standard keys, acting on the text field that has the keyboard focus (a field inside a
// graphics scene counts as focused when its proxy has the scene's focus). When the menu opens,
// what the field cannot do now is greyed out. Escape closes the menu and goes no further.
class EditMenu : public QMenu {
    Q_OBJECT
public:
    enum class Command { undo, redo, cut, copy, paste, selectAll };

    explicit EditMenu(QWidget *parent = nullptr);

    QAction *action(Command command) const;

    // The text field that has the keyboard focus now, or none.
    static QWidget *focusedTextField();
    static bool canPerform(Command command, QWidget *field);
    // Runs the command on the field; false when it cannot.
    static bool perform(Command command, QWidget *field);

private:
    void updateActions();

    QList<QAction *> m_actions; // in Command order
};
