/*
 * Tests for null first, then for existence, then for ownership.
 */
#include "window_check.h"

namespace host::windows {

bool isOwnLiveWindow(HWND window)
{
    return window && IsWindow(window) && GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId();
}

} // namespace host::windows
