#pragma once
#include "Platform/SpringEasing.h"

#include <QPointF>

class QWidget;

// The entrance of one part of the profile card: the part has a hidden look (a scale about its
// centre, an opacity and an offset of its drawing) and a shown look (scale 1, opacity 1, in
// place), and moves between them along a spring that starts `delayMs` after the change
// (counted on the scheduler), from wherever it is. Drawn through the widget's scale effect,
// released once the part rests in its shown look.
namespace ProfileEntrance {
struct Look {
    double scale = 1.0;
    double opacity = 0.0;
    QPointF offset;
};
// The hidden look at once (a pending or running move is dropped).
void hide(QWidget *part, const Look &hidden);
// Towards the shown look (`shown`) or back to the hidden one.
void animate(QWidget *part, bool shown, int delayMs, const Spring &spring, const Look &hidden);
inline void show(QWidget *part, int delayMs, const Spring &spring, const Look &hidden)
{
    animate(part, true, delayMs, spring, hidden);
}
// The look a part has now: its opacity (1 when it has none of its own).
double opacity(const QWidget *part);
}
