#pragma once
#include <QEvent>
#include <QHash>
#include <QObject>
#include <QWidget>

// Counts the paint events of each widget it watches.
class PaintCounter : public QObject {
public:
    QHash<QObject *, int> paints;
    void watch(QWidget *w) { w->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints[watched];
        return false;
    }
};
