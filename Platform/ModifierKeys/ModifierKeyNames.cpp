/*
 * Maps the design's modifier flags and Qt's keyboard modifiers to the captions a Linux keyboard
 * prints, so each name shown on screen matches the key that is actually watched.
 */
#include "Platform/ModifierKeys/ModifierKeyNames.h"
#include "Platform/ModifierKeys/ModifierEventSource.h"

QString ModifierKeyNames::doubleTap(quint64 flag)
{
    // The switch matches one flag exactly, so a combination of flags or any other value falls to
    // default and gives an empty string.
    switch (flag) {
    case ModifierFlag::Option:
        return QStringLiteral("Alt");
    case ModifierFlag::Command:
        return QStringLiteral("Super");
    case ModifierFlag::Function:
        return QStringLiteral("Shift");
    case ModifierFlag::Control:
        return QStringLiteral("Ctrl");
    default:
        return QString();
    }
}

QString ModifierKeyNames::shortcut(Qt::KeyboardModifier modifier)
{
    switch (modifier) {
    case Qt::ControlModifier:
        return QStringLiteral("Ctrl");
    case Qt::AltModifier:
        return QStringLiteral("Alt");
    case Qt::MetaModifier:
        return QStringLiteral("Super");
    case Qt::ShiftModifier:
        return QStringLiteral("Shift");
    default:
        return QString();
    }
}
