// The Windows-only parts of the host, run as a Windows program (under Wine on Linux):
// the process command line end to end, COM initialisation and its balance, the theme
// value read from the registry, the theme-change messages, the window placement at
// the display's DPI, the program's resources (icon 101, version block, manifest), and
// the installer's Authenticode check on programs signed by scripts/windows-host.sh.
// Built with its own copy of the program's resources linked in.
#include "com_apartment.h"
#include "process_command_line.h"
#include "resource_ids.h"
#include "title_bar_theme.h"
#include "window_check.h"
#include "window_frame.h"
#include "window_placement.h"

#include "host/host_logic.h"
#include "platform/signature_check_windows.h"

#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Changed only by check(). They are plain ints with no lock, so checks must not run at the same
// time on two threads. A body given to onNewThread may call check() because the starting thread
// waits until that body has ended.
int passed = 0;
int failed = 0;

// Counts one result and prints only failures. It neither stops the run nor returns the result, so
// a caller that cannot go on after a failure tests the condition again and leaves by itself. The
// text in `what` is built for passing checks too, so calls inside it run every time.
void check(bool ok, const std::string& what)
{
    if (ok) {
        ++passed;
        return;
    }
    ++failed;
    std::printf("FAIL: %s\n", what.c_str());
}

// The words a child run is started with, as a command line and as they must arrive.
const wchar_t* const childArguments = L" --words \"a b\" c\\\\\\\"d \"\" gr\u00FC\u00DF"
                                      L"e x\xD800y \"tail\\\\\"";
// Three backslashes and a quote become one backslash and a literal quote, so c\\\"d arrives as
// c\"d. Two backslashes before a closing quote become one, so "tail\\" arrives as tail\. A bare ""
// stays a word of its own, and the word with the lone surrogate D800 arrives empty. The "e" is a
// separate literal because \x9Fe would be read as one hex escape.
const std::vector<std::string> childWords = {
    "--words",
    "a b",
    "c\\\"d",
    "",
    "gr\xC3\xBC\xC3\x9F"
    "e",
    "",
    "tail\\",
};

// The full path of the running test program. The child run, the version block check and
// besideProgram() all build on it, so the program has to lie at a path shorter than MAX_PATH. If
// the system call fails, the length is 0 and the result is empty.
std::wstring ownPath()
{
    std::wstring path(MAX_PATH, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    // Cuts off the unused zero characters. Left in, they would sit in the middle of any text built
    // from the path, and the system would read a command line or file name only up to the first of
    // them.
    path.resize(length);
    return path;
}

// In the child: the words must be exactly those the parent gave.
int childMain()
{
    // The words are read again from the process's own command line, not from wmain's argv. Only
    // the program name is dropped, so "--words" itself is the first word to compare.
    const std::vector<std::string> words = host::windows::processCommandLineWords();
    // The exit code is the only answer the parent evaluates: 0 for an exact match in number, order
    // and bytes, 1 for anything else. The listing below is for whoever reads the output.
    if (words == childWords)
        return 0;
    std::printf("child got %zu words:", words.size());
    for (const std::string& w : words)
        std::printf(" [%s]", w.c_str());
    std::printf("\n");
    return 1;
}

// Starts this same program again with childArguments. wmain in the child sees "--words" and goes
// to childMain, whose exit code comes back here. Quoting, escapes and invalid UTF-16 thus pass
// through a real process start instead of a prepared string.
void testProcessCommandLine()
{
    // The path is quoted because it may contain spaces, and childArguments begins with the space
    // that separates it from the first word. The string is not const because CreateProcessW may
    // write to the command line buffer it is given.
    std::wstring line = L"\"" + ownPath() + L"\"" + childArguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // With no application name given, the system takes the program from the first quoted part of
    // the line. Handles are not inherited.
    const bool started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                        &process);
    check(started, "the child run starts");
    if (!started)
        return;
    WaitForSingleObject(process.hProcess, INFINITE);
    // Starts as a failure, so that an exit code that cannot be read does not pass for a success.
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    // CreateProcessW hands over two handles, for the process and for its first thread, and both
    // have to be closed here. The exit code is read before the process handle goes.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    check(code == 0, "the command line reaches the program as words, without the program's path");
}

// Runs `body` on a new thread (each thread has its own COM state).
template <typename Body>
void onNewThread(Body body)
{
    // CreateThread needs a plain function with the WINAPI calling convention, which a capturing
    // lambda cannot be. This local type offers one and gets the body back from the untyped
    // parameter.
    struct Call {
        static DWORD WINAPI run(void* parameter)
        {
            (*static_cast<Body*>(parameter))();
            return 0;
        }
    };
    // Only the address of `body` is passed, and `body` lives in this function's frame. That holds
    // because the function does not return before the thread has ended.
    const HANDLE thread = CreateThread(nullptr, 0, &Call::run, &body, 0, nullptr);
    check(thread != nullptr, "a thread starts");
    if (!thread)
        return;
    // Keeps `body` alive for the thread and puts the thread's checks before whatever the caller
    // does next. Returning earlier would break both. It also means that windows made by the thread
    // are gone once onNewThread returns.
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
}

// Each half runs on a fresh thread, so the apartment chosen in one cannot influence the other or
// the main thread. The return codes of further CoInitializeEx calls show whether ComApartment kept
// the count balanced.
void testComApartment()
{
    onNewThread([] {
        {
            // The outer object gets S_OK and the inner one S_FALSE, and both count as initialised.
            // They are released in reverse order at the end of this block, which must come before
            // the next call.
            const host::windows::ComApartment outer;
            const host::windows::ComApartment inner;
            check(outer.initialized() && inner.initialized(), "COM: a single-threaded apartment, also nested");
        }
        // both released: the thread is free to join the multi-threaded apartment
        const HRESULT again = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        // S_OK means that this was the thread's first initialisation. Had one of the two objects
        // not released its own, the thread would still be single-threaded and the answer would be
        // RPC_E_CHANGED_MODE.
        check(again == S_OK, "COM: every initialisation was undone");
        if (SUCCEEDED(again))
            CoUninitialize();
    });
    onNewThread([] {
        const HRESULT multi = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        check(multi == S_OK, "COM: the thread joins the multi-threaded apartment");
        {
            // The constructor gets RPC_E_CHANGED_MODE here, so m_initialized stays false and the
            // destructor must not call CoUninitialize.
            const host::windows::ComApartment apartment;
            check(!apartment.initialized(), "COM: a thread of another apartment is not initialised again");
        }
        // the other apartment must still be there: initialising again only counts up
        const HRESULT still = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        // S_FALSE means that COM was still initialised on this thread. If the destructor had
        // released the count taken by `multi`, the count would have dropped to zero and this call
        // would have answered S_OK.
        check(still == S_FALSE, "COM: a failed initialisation is not undone");
        // S_FALSE also counts as a success and has to be balanced, so up to two releases follow:
        // one for `still` and one for `multi`.
        if (SUCCEEDED(still))
            CoUninitialize();
        if (SUCCEEDED(multi))
            CoUninitialize();
    });
}

// Works on a key of its own below HKEY_CURRENT_USER, so the user's real theme setting is neither
// read nor changed. The steps go from no key, to a key without the value, to the value in several
// types.
void testThemeValue()
{
    const wchar_t* const key = L"Software\\VELDO+ host check\\Personalize";
    const wchar_t* const name = host::windows::appsUseLightThemeValue;
    // Removes what an interrupted earlier run may have left. Otherwise the check for a missing key
    // would find one.
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\VELDO+ host check");
    // The negation asks whether the optional is empty, not whether the number is zero. A stored 0
    // gives an optional that holds 0, which counts as found.
    check(!host::windows::readRegistryNumber(HKEY_CURRENT_USER, key, name), "theme value: missing key");

    HKEY handle = nullptr;
    check(RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr)
              == ERROR_SUCCESS,
          "theme value: the test key is made");
    check(!host::windows::readRegistryNumber(HKEY_CURRENT_USER, key, name), "theme value: missing value");

    // `data` holds the bytes as they are stored, lowest first: 78 56 34 12 is read as 0x12345678.
    // An empty `read` means that the value exists but must be refused because of its type, even
    // when, as with the binary case, its size would fit.
    struct Case {
        const char* name;
        DWORD type;
        std::vector<BYTE> data;
        std::optional<std::uint32_t> read;
    };
    const Case cases[] = {
        {"0 (dark)", REG_DWORD, {0, 0, 0, 0}, 0u},
        {"1 (light)", REG_DWORD, {1, 0, 0, 0}, 1u},
        {"a large number", REG_DWORD, {0x78, 0x56, 0x34, 0x12}, 0x12345678u},
        {"a text \"0\" is no number", REG_SZ, {'0', 0, 0, 0}, std::nullopt},
        {"a 64-bit number is not read", REG_QWORD, {0, 0, 0, 0, 0, 0, 0, 0}, std::nullopt},
        {"four bytes of binary are not read", REG_BINARY, {0, 0, 0, 0}, std::nullopt},
    };
    for (const Case& c : cases) {
        // Each round overwrites the same value, type included, so no clean-up is needed between
        // the cases.
        RegSetValueExW(handle, name, 0, c.type, c.data.data(), static_cast<DWORD>(c.data.size()));
        check(host::windows::readRegistryNumber(HKEY_CURRENT_USER, key, name) == c.read,
              std::string("theme value: ") + c.name);
    }
    RegCloseKey(handle);
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\VELDO+ host check");
}

// No window is needed, as the function judges only the message and its LPARAM. For
// WM_SETTINGCHANGE that parameter points to the name of the setting and may be null, which must be
// answered with no and not be read as text.
void testThemeMessages()
{
    struct Case {
        const char* name;
        UINT message;
        const wchar_t* setting;
        bool change;
    };
    const Case cases[] = {
        {"colourisation change", WM_DWMCOLORIZATIONCOLORCHANGED, nullptr, true},
        {"light or dark choice", WM_SETTINGCHANGE, L"ImmersiveColorSet", true},
        {"another setting", WM_SETTINGCHANGE, L"intl", false},
        {"a setting without a name", WM_SETTINGCHANGE, nullptr, false},
        {"a size change", WM_SIZE, nullptr, false},
    };
    for (const Case& c : cases)
        check(host::windows::isThemeChangeMessage(c.message, reinterpret_cast<LPARAM>(c.setting)) == c.change,
              std::string("theme message: ") + c.name);
}

void testWindowPlacement()
{
    // Asked for separately from placeForDpi, so that the rectangle expected further down is worked
    // out from a value the tested function did not supply.
    const unsigned dpi = host::windows::monitorDpiAt(POINT{10, 10});
    // The DPI itself is checked only if the environment names one. Without the variable the
    // placement is still tested, at whatever DPI the display has.
    if (const char* expected = std::getenv("VELDO_EXPECTED_DPI"))
        check(dpi == static_cast<unsigned>(std::atoi(expected)),
              "placement: the display's DPI is " + std::string(expected) + ", got " + std::to_string(dpi));

    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"VELDO_HOST_CHECK";
    RegisterClassW(&windowClass);
    // WS_VISIBLE is left out, so the window starts hidden. The check near the end relies on this
    // to show that placing the window does not reveal it.
    const HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"VELDO+",
                                        WS_POPUP | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, 0, 0,
                                        100, 100, nullptr, nullptr, windowClass.hInstance, nullptr);
    check(window != nullptr, "placement: a hidden window is made (needs a display)");
    if (!window)
        return;
    // placeForDpi returns the rectangle it asked for. That is compared first with the scaling rule
    // and then with where the system really put the window, so a failure tells a wrong calculation
    // from a refused move.
    const host::WindowRect asked = host::windows::placeForDpi(window, host::mainWindowRect);
    check(asked == host::scaleToDpi(host::mainWindowRect, dpi), "placement: asks for the scaled rectangle");
    RECT r{};
    GetWindowRect(window, &r);
    char text[160];
    std::snprintf(text, sizeof text, "placement: the window is at (%ld, %ld) %ld x %ld, asked (%d, %d) %d x %d", r.left,
                  r.top, r.right - r.left, r.bottom - r.top, asked.x, asked.y, asked.width, asked.height);
    check(r.left == asked.x && r.top == asked.y && r.right - r.left == asked.width && r.bottom - r.top == asked.height,
          text);
    check(!IsWindowVisible(window), "placement: the window stays hidden");
    check(!host::windows::applyTitleBarTheme(window, std::nullopt), "title bar: no theme value changes nothing");
    DestroyWindow(window);
    UnregisterClassW(windowClass.lpszClassName, windowClass.hInstance);
}

// Gives position and size instead of the four edges: {100, 80, 900, 680} becomes "(100, 80) 800 x
// 600".
std::string showRect(const RECT& r)
{
    char text[80];
    std::snprintf(text, sizeof text, "(%ld, %ld) %ld x %ld", r.left, r.top, r.right - r.left, r.bottom - r.top);
    return text;
}

bool sameRect(const RECT& a, const RECT& b)
{
    return EqualRect(&a, &b) != 0;
}

// The client area in screen coordinates.
RECT clientOnScreen(HWND window)
{
    RECT client{};
    GetClientRect(window, &client);
    // A RECT is laid out as two points, left/top and right/bottom, so a count of 2 converts the
    // whole rectangle. GetClientRect alone gives a rectangle starting at (0, 0), which could not
    // be compared with a window rectangle.
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
    return client;
}

// A window as the toolkit makes one without a system frame: a bare, hidden pop-up.
HWND makeFramelessWindow(const wchar_t* className, const RECT& at)
{
    // `at` holds edges while the call wants a width and a height, hence the subtractions. The
    // window belongs to the calling thread, which the ownership checks depend on. The result is
    // null if the class is not registered.
    return CreateWindowExW(0, className, L"VELDO+", WS_POPUP, at.left, at.top, at.right - at.left, at.bottom - at.top,
                           nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

// Takes one window through its states in order: hidden, minimised, restored, maximised, restored.
// Later steps compare with `at`, so each state has to be left again before the next begins, and
// the WM_NCCALCSIZE check for a maximised window has to run while it is maximised.
void testWindowFrame()
{
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"VELDO_FRAME_CHECK";
    RegisterClassW(&windowClass);
    const RECT at{100, 80, 900, 680};
    const HWND window = makeFramelessWindow(windowClass.lpszClassName, at);
    check(window != nullptr, "frame: a pop-up window is made (needs a display)");
    if (!window)
        return;

    check(host::windows::useSystemFrameOperations(window), "frame: the window is taken over");
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    check((style & host::windows::systemFrameStyles) == host::windows::systemFrameStyles,
          "frame: sizing border, system menu, minimise and maximise boxes");
    // WS_CAPTION consists of two bits, WS_BORDER and WS_DLGFRAME. The negated test requires both
    // to be clear, not just one of them.
    check((style & WS_POPUP) && !(style & WS_CAPTION) && !(style & WS_VISIBLE),
          "frame: still a pop-up without a caption, hidden");

    RECT windowRect{};
    GetWindowRect(window, &windowRect);
    check(sameRect(windowRect, at), "frame: the window did not move: " + showRect(windowRect));
    check(sameRect(clientOnScreen(window), windowRect),
          "frame: the client area is the whole window: " + showRect(clientOnScreen(window)) + " in "
              + showRect(windowRect));

    // the same styles without the non-client handling would show the system's border
    const HWND plain = CreateWindowExW(0, windowClass.lpszClassName, L"plain",
                                       WS_POPUP | host::windows::systemFrameStyles, at.left, at.top, at.right - at.left,
                                       at.bottom - at.top, nullptr, nullptr, windowClass.hInstance, nullptr);
    // Shows that the comparison of client area and window can fail at all: DefWindowProcW alone
    // handles this window, and its client area must differ from `at`. If it cannot be made, the
    // control is left out without a failure.
    if (plain) {
        check(!sameRect(clientOnScreen(plain), at), "frame: the system's own sizing border takes room (control)");
        DestroyWindow(plain);
    }

    NCCALCSIZE_PARAMS params{};
    // On the way in, rgrc[0] is the proposed window rectangle, and on the way out it is the client
    // area. The numbers differ from the window's present position, so an answer taken from the
    // current window would be noticed.
    params.rgrc[0] = RECT{200, 150, 1000, 750};
    params.rgrc[1] = windowRect;
    params.rgrc[2] = clientOnScreen(window);
    const LRESULT calc = SendMessageW(window, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&params));
    check(calc == 0 && sameRect(params.rgrc[0], RECT{200, 150, 1000, 750}),
          "frame: WM_NCCALCSIZE answers 0 and leaves the proposed rectangle as the client area, got "
              + std::to_string(calc) + ", " + showRect(params.rgrc[0]));
    // With FALSE, the LPARAM points to a single RECT and not to NCCALCSIZE_PARAMS. Treating it as
    // the larger structure would reach beyond this variable.
    RECT single{10, 20, 30, 40};
    check(SendMessageW(window, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&single)) == 0
              && sameRect(single, RECT{10, 20, 30, 40}),
          "frame: WM_NCCALCSIZE without the valid-area request keeps the rectangle");

    // the system menu and the taskbar's operations
    const HMENU menu = GetSystemMenu(window, FALSE);
    check(menu != nullptr, "frame: a system menu");
    for (const UINT command : {SC_MINIMIZE, SC_MAXIMIZE, SC_SIZE, SC_CLOSE}) {
        char text[80];
        std::snprintf(text, sizeof text, "frame: the system menu has command 0x%04X", command);
        // GetMenuState answers -1 for a command the menu does not have. Testing `menu` first turns
        // a missing menu into failed checks instead of a call without a menu.
        check(menu && GetMenuState(menu, command, MF_BYCOMMAND) != static_cast<UINT>(-1), text);
    }

    // Shows the window without activating it, before the system commands are sent. SendMessageW
    // returns only when a command has been handled, so the state can be checked straight after
    // each one.
    ShowWindow(window, SW_SHOWNOACTIVATE);
    SendMessageW(window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    check(IsIconic(window) != 0, "frame: the system minimises the window");
    SendMessageW(window, WM_SYSCOMMAND, SC_RESTORE, 0);
    GetWindowRect(window, &windowRect);
    check(!IsIconic(window) && sameRect(windowRect, at), "frame: restored where it was: " + showRect(windowRect));

    // maximised: on the work area of its monitor (Wine keeps a monitor's work area at the
    // whole monitor: the taskbar's cases are the host logic's), neither over the taskbar
    // nor beyond the monitor's edges
    const HMONITOR monitor = MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
    MONITORINFO info{};
    // GetMonitorInfoW requires the size to be filled in before the call.
    info.cbSize = sizeof info;
    GetMonitorInfoW(monitor, &info);
    const RECT expected = info.rcWork;
    std::printf("frame: monitor %s, work area %s\n", showRect(info.rcMonitor).c_str(), showRect(info.rcWork).c_str());
    check(sameRect(host::windows::maximizedRect(monitor), expected),
          "frame: the maximised area is the work area: " + showRect(host::windows::maximizedRect(monitor)));
    SendMessageW(window, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    GetWindowRect(window, &windowRect);
    check(IsZoomed(window) != 0, "frame: the system maximises the window");
    // The client area has to match the work area exactly, while the window rectangle is only
    // required to stay within the monitor.
    check(sameRect(clientOnScreen(window), expected),
          "frame: maximised, the client area is the work area: " + showRect(clientOnScreen(window)));
    check(windowRect.left >= info.rcMonitor.left && windowRect.top >= info.rcMonitor.top
              && windowRect.right <= info.rcMonitor.right && windowRect.bottom <= info.rcMonitor.bottom,
          "frame: maximised, the window stays on its monitor: " + showRect(windowRect));
    // the system's proposal for a captionless window with a sizing border: the monitor
    // grown by the border
    params.rgrc[0] = info.rcMonitor;
    // Moves each edge out by 8: a monitor of (0, 0) 1920 x 1080 gives a proposal of (-8, -8) 1936
    // x 1096, which the window has to bring back to the work area. The same message left the
    // proposal alone earlier, when the window was not maximised.
    InflateRect(&params.rgrc[0], 8, 8);
    check(SendMessageW(window, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&params)) == 0
              && sameRect(params.rgrc[0], expected),
          "frame: maximised, WM_NCCALCSIZE keeps the client area in the work area: " + showRect(params.rgrc[0]));
    SendMessageW(window, WM_SYSCOMMAND, SC_RESTORE, 0);
    GetWindowRect(window, &windowRect);
    check(!IsZoomed(window) && sameRect(windowRect, at) && sameRect(clientOnScreen(window), at),
          "frame: restored from maximised where it was: " + showRect(windowRect));

    // a window of another thread is not taken over
    HWND foreign = nullptr;
    // Window classes are registered per process, so the new thread can use the one registered
    // above. Only the handle in `foreign` outlives the thread.
    onNewThread([&] {
        foreign = makeFramelessWindow(L"VELDO_FRAME_CHECK", at);
        check(!host::windows::useSystemFrameOperations(nullptr), "frame: no window, nothing taken over");
    });
    check(foreign && !host::windows::isOwnLiveWindow(foreign) && !host::windows::useSystemFrameOperations(foreign),
          "frame: another thread's window is not taken over");
    // (the other thread has ended: its window went with it)
    DestroyWindow(window);
    // A class cannot be unregistered while a window of it exists, so this comes after
    // DestroyWindow.
    UnregisterClassW(windowClass.lpszClassName, windowClass.hInstance);
}

// The check the program makes before it goes on with its main window.
void testWindowCheck()
{
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"VELDO_WINDOW_CHECK";
    RegisterClassW(&windowClass);
    const RECT at{10, 10, 1290, 730};
    const HWND window = makeFramelessWindow(windowClass.lpszClassName, at);
    HWND otherThreads = nullptr;
    // Both events are manual-reset and start unset. `made` tells this thread that the other window
    // exists, and `release` tells the other thread that it may end.
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE made = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Keeps a window alive on a second thread while the cases run. onNewThread would not do, as it
    // returns only after the thread and its windows are gone. The members point into
    // testWindowCheck's frame, so that function must wait for the thread before it returns.
    struct Other {
        HWND* window;
        HANDLE made;
        HANDLE release;
        static DWORD WINAPI run(void* parameter)
        {
            auto* self = static_cast<Other*>(parameter);
            *self->window = makeFramelessWindow(L"VELDO_WINDOW_CHECK", RECT{0, 0, 100, 100});
            // Set only after the handle has been stored, so the wait for `made` guarantees that
            // `otherThreads` holds its final value when the table is built.
            SetEvent(self->made);
            WaitForSingleObject(self->release, INFINITE);
            // A window can be destroyed only by the thread that created it, so this cannot be left
            // to the clean-up in testWindowCheck.
            DestroyWindow(*self->window);
            return 0;
        }
    } other{&otherThreads, made, release};
    const HANDLE thread = CreateThread(nullptr, 0, &Other::run, &other, 0, nullptr);
    WaitForSingleObject(made, INFINITE);
    // Made after the other thread's window and destroyed at once. No further window is
    // successfully made before the cases run, so this test does not itself give the old handle a
    // new window.
    const HWND destroyed = makeFramelessWindow(windowClass.lpszClassName, at);
    DestroyWindow(destroyed);
    // a window that could not be made: no such class
    const HWND refused = makeFramelessWindow(L"VELDO_NO_SUCH_CLASS", at);

    struct Case {
        const char* name;
        HWND window;
        bool live;
    };
    const Case cases[] = {
        {"a window of this thread", window, true},
        {"a window that could not be made", refused, false},
        {"a destroyed window", destroyed, false},
        {"a window of another thread", otherThreads, false},
        {"the desktop", GetDesktopWindow(), false},
        {"a made-up handle", reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x7ffe1234)), false},
    };
    for (const Case& c : cases) {
        const bool live = host::windows::isOwnLiveWindow(c.window);
        check(live == c.live, std::string("window check: ") + c.name + (live ? " is" : " is not") + " usable");
        host::MainWindowState state;
        // Set in every case, so the outcome depends on the handle and on whether it is live. The
        // handle is 0 for the window that could not be made.
        state.platformWindow = true;
        state.nativeHandle = reinterpret_cast<std::uintptr_t>(c.window);
        state.nativeWindowLive = live;
        // mainWindowFailure returns a value exactly when the program must not go on, so having a
        // value has to be the opposite of `live`.
        check(host::mainWindowFailure(state).has_value() != c.live,
              std::string("window check: the program ") + (c.live ? "goes on" : "ends") + " with " + c.name);
    }
    // The other thread waits for this event without a time limit, so it has to be set before the
    // wait for that thread. The events are closed only afterwards, because the thread still uses
    // `release`.
    SetEvent(release);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    CloseHandle(made);
    CloseHandle(release);
    DestroyWindow(window);
    UnregisterClassW(windowClass.lpszClassName, windowClass.hInstance);
}

// Looks up one named text in the version block. The pointer it gets leads into `block`, and the
// returned string is a copy that does not depend on it. A missing entry gives "(missing)", which
// then shows up in the failed comparison.
std::wstring versionText(const std::vector<BYTE>& block, const wchar_t* name)
{
    void* value = nullptr;
    UINT length = 0;
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904b0\\") + name;
    if (!VerQueryValueW(block.data(), path.c_str(), &value, &length) || !value)
        return L"(missing)";
    return static_cast<const wchar_t*>(value);
}

void testResources()
{
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    const HANDLE icon = LoadImageW(instance, MAKEINTRESOURCEW(VELDO_ICON_ID), IMAGE_ICON, 32, 32, 0);
    check(icon != nullptr, "resources: icon 101 loads");
    if (icon)
        DestroyIcon(static_cast<HICON>(icon));
    const HANDLE large = LoadImageW(instance, MAKEINTRESOURCEW(VELDO_ICON_ID), IMAGE_ICON, 256, 256, 0);
    check(large != nullptr, "resources: icon 101 has a 256-pixel image");
    if (large)
        DestroyIcon(static_cast<HICON>(large));

    const HRSRC manifest = FindResourceW(instance, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    check(manifest != nullptr, "resources: the manifest is resource 1");
    if (manifest) {
        const char* data = static_cast<const char*>(LockResource(LoadResource(instance, manifest)));
        // Resource data has no terminating zero, so the length must come from SizeofResource. The
        // memory belongs to the loaded module and is not freed.
        const std::string text(data, SizeofResource(instance, manifest));
        // The parts are searched for as exact text. A change in spacing or attribute order in the
        // manifest fails here even if its meaning stays the same.
        for (const char* part : {"<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">"
                                 "PerMonitorV2</dpiAwareness>",
                                 "<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>",
                                 "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>"})
            check(text.find(part) != std::string::npos, std::string("resources: the manifest holds ") + part);
    }

    const std::wstring path = ownPath();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    std::vector<BYTE> block(size);
    // The block is filled inside the check itself, and the reads further down depend on that. A
    // size of 0 skips the call and leads to the early return.
    check(size > 0 && GetFileVersionInfoW(path.c_str(), 0, size, block.data()), "resources: a version block");
    if (size == 0)
        return;
    struct Field {
        const wchar_t* name;
        const wchar_t* value;
    };
    // These texts and the numeric version further down have to change together with the version
    // resource, or the test fails.
    const Field fields[] = {
        {L"ProductName", L"VELDO+"},          {L"FileDescription", L"VELDO+"}, {L"InternalName", L"VELDO+"},
        {L"OriginalFilename", L"VELDO+.exe"}, {L"FileVersion", L"1.0.1+1"},    {L"ProductVersion", L"1.0.1+1"},
        {L"CompanyName", L"Quellmark"},
    };
    for (const Field& f : fields) {
        const std::wstring value = versionText(block, f.name);
        char text[200];
        std::snprintf(text, sizeof text, "resources: %ls is \"%ls\", expected \"%ls\"", f.name, value.c_str(), f.value);
        check(value == f.value, text);
    }
    check(versionText(block, L"LegalCopyright").find(L"Quellmark") != std::wstring::npos,
          "resources: a copyright line");
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The path "\" gives the fixed part of the block. MAKELONG takes the low half first, so
    // MAKELONG(0, 1) is 0x00010000, read as 1.0, and MAKELONG(1, 1) is 0x00010001, read as 1.1.
    // Together they make 1.0.1.1.
    check(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) && fixed
              && fixed->dwFileVersionMS == MAKELONG(0, 1) && fixed->dwFileVersionLS == MAKELONG(1, 1)
              && fixed->dwProductVersionMS == MAKELONG(0, 1) && fixed->dwProductVersionLS == MAKELONG(1, 1),
          "resources: numeric version 1.0.1.1");
}

// Keeps the program's path up to and including the last backslash. If there is none, npos + 1
// wraps to 0 and the bare name is left, relative to the current directory.
std::wstring besideProgram(const wchar_t* name)
{
    const std::wstring path = ownPath();
    return path.substr(0, path.find_last_of(L'\\') + 1) + name;
}

const char* verdictName(authenticode::Verdict verdict)
{
    // There is no default, so a compiler can warn when a new verdict is not handled. CannotCheck
    // and values outside the enumeration both reach the return at the end.
    switch (verdict) {
    case authenticode::Verdict::Trusted: return "trusted";
    case authenticode::Verdict::NotSigned: return "not signed";
    case authenticode::Verdict::BadSignature: return "bad signature";
    case authenticode::Verdict::UntrustedSigner: return "untrusted signer";
    case authenticode::Verdict::Revoked: return "revoked";
    case authenticode::Verdict::Expired: return "expired";
    case authenticode::Verdict::CannotCheck: break;
    }
    return "cannot check";
}

// The same program unsigned and signed with a self-signed code-signing certificate (made
// by scripts/windows-host.sh beside this program), and here a copy of the signed one with
// one byte of its DOS stub changed after signing.
void testAuthenticode()
{
    const std::wstring unsignedPath = besideProgram(L"authenticode-unsigned.exe");
    const std::wstring signedPath = besideProgram(L"authenticode-signed.exe");
    const std::wstring alteredPath = besideProgram(L"authenticode-altered.exe");
    std::vector<char> bytes;
    {
        std::ifstream in(signedPath.c_str(), std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The size is tested first, so the byte is not read from a shorter file. If the signed program
    // is missing, `bytes` stays empty, this check fails and the function returns before any
    // verdict is asked for.
    check(bytes.size() > 0x200 && bytes[0x4E] == 'T', "authenticode: the signed program is there (its DOS stub)");
    if (bytes.size() <= 0x200)
        return;
    bytes[0x4E] = 't'; // "this program cannot be run in DOS mode": hashed by the signature
    {
        // The inner block closes the stream, so the altered copy is written out completely and no
        // longer held open here when it is checked and later deleted.
        std::ofstream out(alteredPath.c_str(), std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    // A verdict passes if it equals either of the two. `status` is compared only where both are
    // the same, so the 0 for the self-signed program is not tested. A null `reason` means that the
    // wording is not compared.
    struct Case {
        const char* name;
        std::wstring path;
        authenticode::Verdict expected;
        authenticode::Verdict orOnWindows; // a self-signed signer is trusted by Wine only
        std::uint32_t status;
        const char* reason;
    };
    using authenticode::Verdict;
    const Case cases[] = {
        {"an unsigned program", unsignedPath, Verdict::NotSigned, Verdict::NotSigned, 0x800B0100,
         "the installer is not signed (0x800b0100)"},
        {"a self-signed program", signedPath, Verdict::Trusted, Verdict::UntrustedSigner, 0, nullptr},
        {"the signed program changed after signing", alteredPath, Verdict::BadSignature, Verdict::BadSignature,
         0x80096010, "the installer's signature does not match its contents (0x80096010)"},
        {"a file of no signable kind", besideProgram(L"authenticode-note.txt"), Verdict::NotSigned, Verdict::NotSigned,
         0x800B0003, nullptr},
        {"a missing file", besideProgram(L"authenticode-missing.exe"), Verdict::CannotCheck, Verdict::CannotCheck,
         ERROR_FILE_NOT_FOUND, "the installer's signature could not be checked (0x00000002)"},
    };
    {
        // The table holds only paths, so it is enough that the note exists before the loop runs.
        std::ofstream note(besideProgram(L"authenticode-note.txt").c_str(), std::ios::trunc);
        note << "not a program\n";
    }
    for (const Case& c : cases) {
        const authenticode::Result result = authenticode::check(c.path);
        char text[300];
        std::snprintf(text, sizeof text, "authenticode: %s is \"%s\" (0x%08lx, \"%s\")", c.name,
                      verdictName(result.verdict), static_cast<unsigned long>(result.status), result.reason.c_str());
        std::printf("%s\n", text);
        check(result.verdict == c.expected || result.verdict == c.orOnWindows, text);
        if (c.expected == c.orOnWindows)
            check(result.status == c.status, std::string(text) + ": the code");
        if (c.reason)
            check(result.reason == c.reason, std::string(text) + ": the reason");
        check((result.verdict == Verdict::Trusted) == result.reason.empty(),
              std::string(text) + ": a reason exactly when not trusted");
    }
    // the check leaves nothing open: the installer can be replaced or removed right after
    check(DeleteFileW(alteredPath.c_str()) != 0, "authenticode: the checked file is not held open");
    DeleteFileW(besideProgram(L"authenticode-note.txt").c_str());

    // a signature check answer the system gives for a file it could not open
    check(authenticode::verdictFor(0x800B0100, ERROR_ACCESS_DENIED) == Verdict::CannotCheck,
          "authenticode: no signature because the file could not be read is no verdict");
    // The same status as in the check before; only the second argument differs. With
    // ERROR_ACCESS_DENIED there the result is CannotCheck, and here it is NotSigned.
    check(authenticode::verdictFor(0x800B0100, 0x800B0100) == Verdict::NotSigned, "authenticode: no signature");
    struct Code {
        std::uint32_t status;
        Verdict verdict;
    };
    const Code codes[] = {
        {0x800B0109, Verdict::UntrustedSigner}, // CERT_E_UNTRUSTEDROOT
        {0x800B010A, Verdict::UntrustedSigner}, // CERT_E_CHAINING
        {0x800B0111, Verdict::UntrustedSigner}, // TRUST_E_EXPLICIT_DISTRUST
        {0x800B0004, Verdict::UntrustedSigner}, // TRUST_E_SUBJECT_NOT_TRUSTED
        {0x800B010C, Verdict::Revoked},         // CERT_E_REVOKED
        {0x80092010, Verdict::Revoked},         // CRYPT_E_REVOKED
        {0x800B0101, Verdict::Expired},         // CERT_E_EXPIRED
        {0x80092013, Verdict::CannotCheck},     // CRYPT_E_REVOCATION_OFFLINE
        {0x80096010, Verdict::BadSignature},    // TRUST_E_BAD_DIGEST
    };
    for (const Code& c : codes) {
        char text[100];
        std::snprintf(text, sizeof text, "authenticode: 0x%08lx is \"%s\"", static_cast<unsigned long>(c.status),
                      verdictName(c.verdict));
        // The second argument is ERROR_SUCCESS throughout, so the verdict has to follow from the
        // status alone.
        check(authenticode::verdictFor(c.status, ERROR_SUCCESS) == c.verdict, text);
    }
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    // Has to come before the tests: a child that ran them would start another child, and so on.
    // argv serves only to choose the branch, and childMain reads the words again for itself.
    if (argc > 1 && std::wcscmp(argv[1], L"--words") == 0)
        return childMain();
    testProcessCommandLine();
    testComApartment();
    testThemeValue();
    testThemeMessages();
    testWindowPlacement();
    testWindowFrame();
    testWindowCheck();
    testResources();
    testAuthenticode();
    std::printf("test_windows_host: %d passed, %d failed\n", passed, failed);
    // Hands the outcome to the caller as the exit code: 0 only if no check failed.
    return failed == 0 ? 0 : 1;
}
