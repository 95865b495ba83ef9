#pragma once
// The real Qt dialogs behind the default popup handler, reachable on their own so that
// tests can drive them on the offscreen platform.
#include "platform/userint.h"

namespace ui {
// A modal message box with the request's buttons; the button pressed (1..3), or the
// escape answer after the Escape key or the window's close button.
int showGenericDialog(const PopupRequest& r);
} // namespace ui
