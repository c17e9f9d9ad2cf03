#include "window_frame.h"

#include "window_check.h"

#include "host/host_logic.h"

#include <commctrl.h>
#include <shellapi.h>

namespace host::windows {
namespace {

constexpr UINT_PTR subclassId = 1;

host::WindowRect toWindowRect(const RECT& r)
{
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

bool hasSizingBorder(HWND window)
{
    // the toolkit's full-screen style has none: full screen then covers the whole monitor
    return (GetWindowLongPtrW(window, GWL_STYLE) & WS_THICKFRAME) != 0;
}

LRESULT CALLBACK frameProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR)
{
    switch (message) {
    case WM_NCCALCSIZE:
        if (wParam == TRUE && IsZoomed(window) && hasSizingBorder(window)) {
            // maximised, the system proposes the monitor grown by the sizing border on
            // every side: what is shown stays in the work area
            auto* params = reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam);
            const RECT area = maximizedRect(MonitorFromRect(&params->rgrc[0], MONITOR_DEFAULTTONEAREST));
            if (area.right > area.left && area.bottom > area.top)
                params->rgrc[0] = area;
        }
        // otherwise the proposed window rectangle is the client rectangle as it is: no
        // non-client area at all
        return 0;
    case WM_GETMINMAXINFO: {
        // the toolkit puts its minimum and maximum sizes in first
        const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
        if (!hasSizingBorder(window))
            return result;
        const HMONITOR monitor = MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
        MONITORINFO info{};
        info.cbSize = sizeof info;
        const RECT area = maximizedRect(monitor);
        if (GetMonitorInfoW(monitor, &info) && area.right > area.left && area.bottom > area.top) {
            // a window without a caption would be maximised over the whole monitor, and
            // the taskbar would take it for a full-screen program; the values are
            // relative to the monitor, as the window manager moves them to the monitor
            // the window is maximised on (a size as large as the primary monitor or
            // larger it also grows by the difference of the monitors: there,
            // WM_NCCALCSIZE still holds what is shown to the work area)
            auto* minMax = reinterpret_cast<MINMAXINFO*>(lParam);
            minMax->ptMaxPosition = {area.left - info.rcMonitor.left, area.top - info.rcMonitor.top};
            minMax->ptMaxSize = {area.right - area.left, area.bottom - area.top};
        }
        return result;
    }
    case WM_NCDESTROY: RemoveWindowSubclass(window, frameProcedure, id); break;
    default: break;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

} // namespace

RECT maximizedRect(HMONITOR monitor)
{
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!monitor || !GetMonitorInfoW(monitor, &info))
        return RECT{};
    // the taskbar that hides itself at an edge of this monitor, if any
    const auto autoHideBarAt = [&info](UINT edge) {
        APPBARDATA bar{};
        bar.cbSize = sizeof bar;
        bar.uEdge = edge;
        bar.rc = info.rcMonitor;
        return SHAppBarMessage(ABM_GETAUTOHIDEBAREX, &bar) != 0;
    };
    host::ScreenEdges autoHide;
    autoHide.left = autoHideBarAt(ABE_LEFT);
    autoHide.top = autoHideBarAt(ABE_TOP);
    autoHide.right = autoHideBarAt(ABE_RIGHT);
    autoHide.bottom = autoHideBarAt(ABE_BOTTOM);
    const host::WindowRect area = host::maximizedArea(toWindowRect(info.rcWork), toWindowRect(info.rcMonitor),
                                                      autoHide);
    return RECT{area.x, area.y, area.x + area.width, area.y + area.height};
}

bool useSystemFrameOperations(HWND window)
{
    if (!isOwnLiveWindow(window))
        return false;
    if (!SetWindowSubclass(window, frameProcedure, subclassId, 0))
        return false;
    SetWindowLongPtrW(window, GWL_STYLE, GetWindowLongPtrW(window, GWL_STYLE) | systemFrameStyles);
    // the styles' frame is computed again (WM_NCCALCSIZE), without moving the window
    SetWindowPos(window, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_NOACTIVATE);
    return true;
}

} // namespace host::windows
