#pragma once
#include "Platform/SpringEasing.h"

#include <QEasingCurve>
#include <functional>

class QVariantAnimation;
class QWidget;

// The design's insertion and removal transition that combines opacity with a scale about the
// centre: a widget comes in from opacity 0 at `scale` to opacity 1 at scale 1, or goes out the
// other way. A widget on its way out takes no clicks and gives up the keyboard focus; `done`
// runs once it has gone (the caller hides or deletes it). A new transition of the same widget
// replaces a running one (a pending `done` is dropped). Drawn through the widget's ScaleEffect,
// which is let go when the widget comes to rest.
namespace ScaleFadeTransition {
QVariantAnimation *insert(QWidget *widget, qreal scale, int durationMs, const QEasingCurve &curve);
QVariantAnimation *remove(QWidget *widget, qreal scale, int durationMs, const QEasingCurve &curve,
                          std::function<void()> done);
// The same along a spring.
QVariantAnimation *insert(QWidget *widget, qreal scale, const Spring &spring);
QVariantAnimation *remove(QWidget *widget, qreal scale, const Spring &spring, std::function<void()> done);
}
