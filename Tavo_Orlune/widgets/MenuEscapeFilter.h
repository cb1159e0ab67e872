#pragma once
#include <QObject>

class QMenu;

// Makes Escape close an open menu of the main menu bar and do nothing else. Left to itself, a
// menu that Escape closes hands the keyboard to its menu bar, which keeps it from the field
// being typed in until a second Escape, and that one reaches the window (the canvas takes
// Escape to minimise itself).
class MenuEscapeFilter : public QObject {
    Q_OBJECT
public:
    // Installs the filter on the menu; it lives as long as the menu.
    static void install(QMenu *menu);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
};
