/*
 * Turns a logical rectangle into pixels, using the DPI of the monitor nearest its origin, and
 * moves the window there.
 */
#include "window_placement.h"

#include <shellscalingapi.h>

namespace host::windows {

unsigned monitorDpiAt(POINT point)
{
    const HMONITOR monitor = MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST);
    UINT dpiX = 0;
    UINT dpiY = 0;
    // dpiX stays 0 unless the query fills it, so a zero also takes the fallback.
    if (!monitor || FAILED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpiX, &dpiY)) || dpiX == 0)
        return host::baseDpi;
    return dpiX;
}

host::WindowRect placeForDpi(HWND window, const host::WindowRect& logical)
{
    const host::WindowRect pixels = host::scaleToDpi(logical, monitorDpiAt(POINT{logical.x, logical.y}));
    SetWindowPos(window, nullptr, pixels.x, pixels.y, pixels.width, pixels.height, SWP_NOZORDER | SWP_NOACTIVATE);
    return pixels;
}

} // namespace host::windows
