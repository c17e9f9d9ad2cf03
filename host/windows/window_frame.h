#pragma once

#include <windows.h>

namespace host::windows {

// What the main window needs for the system's own window operations: the taskbar's
// minimise and restore, Snap (Win+arrows, dragging to an edge), the system menu
// (Alt+Space, the taskbar button's menu) and maximising. The toolkit makes a window
// without a system frame a bare pop-up, which has none of them.
inline constexpr LONG_PTR systemFrameStyles = WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

// Adds systemFrameStyles to `window` and takes over the non-client area these styles
// bring: WM_NCCALCSIZE makes the whole window its client area (no border, no title bar
// drawn by the system), and a maximised window covers the work area of its monitor
// (maximizedRect), not the taskbar and not beyond the monitor by the sizing border. Done
// by subclassing the window procedure (every other message goes on unchanged); the frame
// is computed again at once. Returns false, changing nothing, when `window` is not a
// window of this thread.
bool useSystemFrameOperations(HWND window);

// The rectangle a maximised main window covers on `monitor` (host::maximizedArea with
// the monitor's work area and its auto-hidden taskbars); empty when the monitor is
// unknown.
RECT maximizedRect(HMONITOR monitor);

} // namespace host::windows
