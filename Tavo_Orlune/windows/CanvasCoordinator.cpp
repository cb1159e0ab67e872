/*
 * Defines only the out-of-line destructor of the abstract coordinator interface.
 */
#include "windows/CanvasCoordinator.h"

CanvasCoordinator::~CanvasCoordinator() = default;
