#pragma once
#include <QColor>

// The tints of the platform's translucent materials. Inside our own windows a surface paints
// the blurred picture of what lies beneath it (BackdropBlur) under its tint; behind a window
// (the panel, the flower) the desktop cannot be blurred, and the tint alone is a light veil.
struct Materials {
    static QColor regular() { return QColor(246, 246, 244, 184); }
    static QColor ultraThin() { return QColor(255, 255, 255, 64); }
};
