#pragma once

#include "host/host_logic.h"

#include <windows.h>

namespace host::windows {

// The effective DPI of the monitor nearest to an unscaled point; 96 when it cannot be
// told.
unsigned monitorDpiAt(POINT point);

// Asks for `window` at `logical` scaled for the monitor nearest to the logical origin
// (host::scaleToDpi), without changing its z-order or activating it. Returns the pixel
// rectangle asked for; the window system may still hold the window within the screen.
host::WindowRect placeForDpi(HWND window, const host::WindowRect& logical);

} // namespace host::windows
