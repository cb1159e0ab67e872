#pragma once

class QRegion;
class QWidget;

// The standard edit commands (the main menu's "Edit" items and their keys), and a widget other
// than a text field that takes them while it has the keyboard focus: a read-only view with a
// selection of its own (an answer) copies it and selects all. The menu finds the focused widget
// and asks it; text fields answer through their own interface.
class EditCommandTarget {
public:
    enum class Command { undo, redo, cut, copy, paste, selectAll };

    virtual ~EditCommandTarget() = default;

    // Whether the command would do something now: the menu greys out the item otherwise.
    virtual bool canPerformEditCommand(Command command) const = 0;
    // Runs the command, as the widget's own key for it does.
    virtual void performEditCommand(Command command) = 0;
    // Whether its selection is drawn anywhere in `area` (its own coordinates): the menu's Copy
    // takes the selection of a target without the focus only where the user sees it.
    virtual bool selectionShownIn(const QRegion &area) const = 0;

    // The target that got a selection last (told through selectionMade), while it lives, or
    // none: with the focus on a field that has nothing to copy, the menu's Copy takes the
    // selection the user sees.
    static QWidget *lastSelection();

protected:
    EditCommandTarget() = default;
    EditCommandTarget(const EditCommandTarget &) = default;
    EditCommandTarget &operator=(const EditCommandTarget &) = default;

    // A target calls this, itself as `widget`, each time it gets a new selection.
    static void selectionMade(QWidget *widget);
};
