#pragma once
#include "categories/CanvasTaskItemView.h"
#include "categories/PaintedAnimation.h"
#include "categories/TaskWebContentView.h"
#include "model/TaskData.h"
#include "theme/CircleButton.h"

#include <QPointer>
#include <QRect>

// One open task in a column's detail area: its wide card, its close button and its web
// content, with the row's fade and its entrance.
struct CategoryDetailRow {
    QPointer<TaskData> task;
    CanvasTaskItemView *card = nullptr;
    CircleButton *close = nullptr;
    TaskWebContentView *web = nullptr;
    // The row's fade: 0 while its close fades it out.
    PaintedAnimation *opacity = nullptr;
    // The row's own entrance and exit (0 gone, 1 in place): it moves in from its bottom edge
    // while it fades in, and back out the same way. Painted by each widget, with the fade.
    PaintedAnimation *presence = nullptr;
    QRect rect; // its place at rest, column coordinates, set by the area's layout
    ~CategoryDetailRow()
    {
        // The row may go from inside one of its own animations' signals: they go on a later turn.
        for (PaintedAnimation *a : {opacity, presence}) {
            if (a) {
                QObject::disconnect(a, nullptr, nullptr, nullptr);
                a->deleteLater();
            }
        }
        // Dropped on a later turn: a row can go while its own card's handler runs.
        for (QWidget *w : {static_cast<QWidget *>(card), static_cast<QWidget *>(close), static_cast<QWidget *>(web)}) {
            if (w) {
                w->hide();
                w->deleteLater();
            }
        }
    }
};
