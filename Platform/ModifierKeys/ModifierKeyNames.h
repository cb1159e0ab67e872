#pragma once
#include <QString>
#include <Qt>

// The names of the keys that play the design's modifiers on this desktop, as printed on a
// Linux keyboard. Every text that names a key (menus, the tutorial's captions and keycaps)
// takes it from here, so words and pictures name the key the program really watches.
class ModifierKeyNames {
public:
    // The key whose double tap sets the flag (ModifierFlag): Option is Alt, Command Super,
    // Function Shift, Control Ctrl.
    static QString doubleTap(quint64 flag);
    // The key behind a modifier of shortcuts and pointer gestures: Qt::ControlModifier (the
    // design's Command) is Ctrl, Qt::AltModifier (Option) Alt, Qt::MetaModifier (Control) Super.
    static QString shortcut(Qt::KeyboardModifier modifier);
};
