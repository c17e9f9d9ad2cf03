#pragma once

#include <windows.h>

namespace host::windows {

// Whether `window` is a window the system knows, made on this thread (the thread whose
// message loop serves it). A handle of a window that failed or was destroyed, of another
// thread's window, or none, is not.
bool isOwnLiveWindow(HWND window);

} // namespace host::windows
