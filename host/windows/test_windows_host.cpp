// The Windows-only parts of the host, run as a Windows program (under Wine on Linux):
// the process command line end to end, COM initialisation and its balance, the theme
// value read from the registry, the theme-change messages, the window placement at
// the display's DPI, and the program's resources (icon 101, version block, manifest).
// Built with its own copy of the program's resources linked in.
#include "com_apartment.h"
#include "process_command_line.h"
#include "resource_ids.h"
#include "title_bar_theme.h"
#include "window_placement.h"

#include "host/host_logic.h"

#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

namespace {

int passed = 0;
int failed = 0;

// A failed check is counted and printed but does not stop the run, so a caller whose next steps
// depend on the result has to test it again and return.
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
const wchar_t* const childArguments = L" --words \"a b\" c\\\\\\\"d \"\" gr\u00FC\u00DF" L"e x\xD800y \"tail\\\\\"";
// The expected side of childArguments, word by word. Three backslashes and a quote after c give
// one backslash and a literal quote; the pair of quotes gives an empty word; the word with the
// lone surrogate D800 also arrives empty; the two backslashes after tail give one, and the quote
// closes the word. The literal is split before "e" because \x9Fe would be read as a single escape.
const std::vector<std::string> childWords = {
    "--words", "a b", "c\\\"d", "", "gr\xC3\xBC\xC3\x9F" "e", "", "tail\\",
};

std::wstring ownPath()
{
    std::wstring path(MAX_PATH, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    // The returned length leaves out the terminator, so this drops the unused rest of the buffer;
    // a failed call returns 0 and gives an empty path.
    path.resize(length);
    return path;
}

// In the child: the words must be exactly those the parent gave.
int childMain()
{
    const std::vector<std::string> words = host::windows::processCommandLineWords();
    if (words == childWords)
        return 0;
    // The parent judges by the exit code alone; the printed words, bracketed so that empty ones
    // show, only help to find the difference.
    std::printf("child got %zu words:", words.size());
    for (const std::string& w : words)
        std::printf(" [%s]", w.c_str());
    std::printf("\n");
    return 1;
}

// Starts this same executable again with childArguments. Their first word, --words, makes wmain
// run childMain, which compares the words it receives and answers through its exit code.
void testProcessCommandLine()
{
    // Kept in a non-const string because CreateProcessW may write into the command line it is
    // given. The quotes hold a path with spaces together as the program name, which is also where
    // the system finds the program, as no application name is passed.
    std::wstring line = L"\"" + ownPath() + L"\"" + childArguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const bool started =
        CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process);
    check(started, "the child run starts");
    if (!started)
        return;
    // Until the child has ended, its exit code would read as STILL_ACTIVE.
    WaitForSingleObject(process.hProcess, INFINITE);
    // Starts as a failure, so a GetExitCodeProcess that fails cannot pass for a child that
    // returned 0.
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    // The caller owns both handles from CreateProcessW, the thread's as well as the process's.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    check(code == 0, "the command line reaches the program as words, without the program's path");
}

// Runs `body` on a new thread (each thread has its own COM state).
template <typename Body>
void onNewThread(Body body)
{
    // CreateThread takes a plain function pointer and one void pointer. The static member supplies
    // the first for any Body, and the address of body travels as the second.
    struct Call {
        static DWORD WINAPI run(void* parameter)
        {
            (*static_cast<Body*>(parameter))();
            return 0;
        }
    };
    const HANDLE thread = CreateThread(nullptr, 0, &Call::run, &body, 0, nullptr);
    check(thread != nullptr, "a thread starts");
    if (!thread)
        return;
    // The wait keeps body, which lives in this stack frame, alive while the thread uses it. It
    // also means that check() never runs on two threads at once, so the plain counters need no
    // lock.
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
}

void testComApartment()
{
    onNewThread([] {
        {
            const host::windows::ComApartment outer;
            // The second CoInitializeEx on the thread returns S_FALSE, which still counts as
            // success and needs its own CoUninitialize.
            const host::windows::ComApartment inner;
            check(outer.initialized() && inner.initialized(), "COM: a single-threaded apartment, also nested");
        }
        // both released: the thread is free to join the multi-threaded apartment
        const HRESULT again = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        // Had one of the two initialisations been left over, the thread would still be
        // single-threaded and this call would return RPC_E_CHANGED_MODE.
        check(again == S_OK, "COM: every initialisation was undone");
        if (SUCCEEDED(again))
            CoUninitialize();
    });
    onNewThread([] {
        const HRESULT multi = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        check(multi == S_OK, "COM: the thread joins the multi-threaded apartment");
        {
            // Asking for a single-threaded apartment here fails with RPC_E_CHANGED_MODE, so the
            // destructor has nothing to undo.
            const host::windows::ComApartment apartment;
            check(!apartment.initialized(), "COM: a thread of another apartment is not initialised again");
        }
        // the other apartment must still be there: initialising again only counts up
        const HRESULT still = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        // If the destructor had called CoUninitialize, the count would have gone from 1 to 0 and
        // this call would return S_OK instead of S_FALSE.
        check(still == S_FALSE, "COM: a failed initialisation is not undone");
        // One release for each successful call: first the one for still, then the one for multi.
        if (SUCCEEDED(still))
            CoUninitialize();
        if (SUCCEEDED(multi))
            CoUninitialize();
    });
}

// Works on a scratch key under the current user, so the real light or dark choice is neither read
// nor changed.
void testThemeValue()
{
    const wchar_t* const key = L"Software\\VELDO+ host check\\Personalize";
    const wchar_t* const name = host::windows::appsUseLightThemeValue;
    // Removes what an interrupted run may have left; otherwise the missing-key check would find a
    // value.
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\VELDO+ host check");
    check(!host::windows::readRegistryNumber(HKEY_CURRENT_USER, key, name), "theme value: missing key");

    HKEY handle = nullptr;
    check(RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr) ==
              ERROR_SUCCESS,
          "theme value: the test key is made");
    // The key exists by now but holds no value, which has to read the same as no key at all.
    check(!host::windows::readRegistryNumber(HKEY_CURRENT_USER, key, name), "theme value: missing value");

    struct Case {
        const char* name;
        DWORD type;
        // The raw bytes as stored, lowest first: 78 56 34 12 reads as 0x12345678. The text and
        // binary rows are also four bytes long, so only their type sets them apart from a 32-bit
        // number.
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
        // Each case overwrites the same value, type included, so the next read sees only the
        // current row.
        RegSetValueExW(handle, name, 0, c.type, c.data.data(), static_cast<DWORD>(c.data.size()));
        check(host::windows::readRegistryNumber(HKEY_CURRENT_USER, key, name) == c.read,
              std::string("theme value: ") + c.name);
    }
    RegCloseKey(handle);
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\VELDO+ host check");
}

void testThemeMessages()
{
    struct Case {
        const char* name;
        UINT message;
        // Passed on as the message's lParam; a null pointer becomes 0, which must not be compared
        // as a string.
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
    // The point is the origin of mainWindowRect. The DPI found here is what the expected rectangle
    // is scaled by further down.
    const unsigned dpi = host::windows::monitorDpiAt(POINT{10, 10});
    // Checked only when the environment names a DPI, so the number of checks in the last line of
    // output depends on it.
    if (const char* expected = std::getenv("VELDO_EXPECTED_DPI"))
        check(dpi == static_cast<unsigned>(std::atoi(expected)),
              "placement: the display's DPI is " + std::string(expected) + ", got " + std::to_string(dpi));

    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"VELDO_HOST_CHECK";
    RegisterClassW(&windowClass);
    // Made at (0, 0) with 100 x 100, unlike the rectangle asked for later, so a match shows that
    // the window was really moved. WS_VISIBLE is left out to keep it hidden.
    const HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"VELDO+",
                                        WS_POPUP | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, 0,
                                        0, 100, 100, nullptr, nullptr, windowClass.hInstance, nullptr);
    check(window != nullptr, "placement: a hidden window is made (needs a display)");
    if (!window)
        return;
    const host::WindowRect asked = host::windows::placeForDpi(window, host::mainWindowRect);
    // At 144 DPI, for example, (10, 10) 1280 x 720 has to become (15, 15) 1920 x 1080.
    check(asked == host::scaleToDpi(host::mainWindowRect, dpi), "placement: asks for the scaled rectangle");
    // GetWindowRect fills in edges, not a size, hence the subtractions below. If it fails, the
    // zeros stay and the comparison with the asked size fails too.
    RECT r{};
    GetWindowRect(window, &r);
    char text[160];
    std::snprintf(text, sizeof text, "placement: the window is at (%ld, %ld) %ld x %ld, asked (%d, %d) %d x %d",
                  r.left, r.top, r.right - r.left, r.bottom - r.top, asked.x, asked.y, asked.width, asked.height);
    check(r.left == asked.x && r.top == asked.y && r.right - r.left == asked.width &&
              r.bottom - r.top == asked.height,
          text);
    check(!IsWindowVisible(window), "placement: the window stays hidden");
    // With no value, applyTitleBarTheme returns false before it reaches the DWM call.
    check(!host::windows::applyTitleBarTheme(window, std::nullopt), "title bar: no theme value changes nothing");
    DestroyWindow(window);
    UnregisterClassW(windowClass.lpszClassName, windowClass.hInstance);
}

std::wstring versionText(const std::vector<BYTE>& block, const wchar_t* name)
{
    void* value = nullptr;
    UINT length = 0;
    // The middle part names a string table by language and code page; a block whose table goes by
    // another name gives "(missing)" for each field.
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904b0\\") + name;
    if (!VerQueryValueW(block.data(), path.c_str(), &value, &length) || !value)
        return L"(missing)";
    // VerQueryValueW returns a pointer into block; building the std::wstring copies the text, so
    // the result does not depend on the block's lifetime.
    return static_cast<const wchar_t*>(value);
}

void testResources()
{
    // A null name means the running executable, so the checks look at the resources linked into
    // this test program.
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    const HANDLE icon = LoadImageW(instance, MAKEINTRESOURCEW(VELDO_ICON_ID), IMAGE_ICON, 32, 32, 0);
    check(icon != nullptr, "resources: icon 101 loads");
    // Loaded without LR_SHARED, so the icon belongs to the caller and has to be destroyed.
    if (icon)
        DestroyIcon(static_cast<HICON>(icon));
    const HANDLE large = LoadImageW(instance, MAKEINTRESOURCEW(VELDO_ICON_ID), IMAGE_ICON, 256, 256, 0);
    check(large != nullptr, "resources: icon 101 has a 256-pixel image");
    if (large)
        DestroyIcon(static_cast<HICON>(large));

    // Type 24 is RT_MANIFEST.
    const HRSRC manifest = FindResourceW(instance, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    check(manifest != nullptr, "resources: the manifest is resource 1");
    if (manifest) {
        const char* data = static_cast<const char*>(LockResource(LoadResource(instance, manifest)));
        // Resource data has no terminator, so the length must come from SizeofResource. The memory
        // belongs to the loaded module and is not freed here.
        const std::string text(data, SizeofResource(instance, manifest));
        // These are plain text searches: a manifest with the same meaning but other spacing,
        // quotes or attribute order fails them.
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
    check(size > 0 && GetFileVersionInfoW(path.c_str(), 0, size, block.data()), "resources: a version block");
    // With no version block there is nothing for the queries below to look into.
    if (size == 0)
        return;
    struct Field {
        const wchar_t* name;
        const wchar_t* value;
    };
    const Field fields[] = {
        {L"ProductName", L"VELDO+"},       {L"FileDescription", L"VELDO+"},  {L"InternalName", L"VELDO+"},
        {L"OriginalFilename", L"VELDO+.exe"}, {L"FileVersion", L"1.0.1+1"}, {L"ProductVersion", L"1.0.1+1"},
        {L"CompanyName", L"Quellmark"},
    };
    for (const Field& f : fields) {
        const std::wstring value = versionText(block, f.name);
        char text[200];
        std::snprintf(text, sizeof text, "resources: %ls is \"%ls\", expected \"%ls\"", f.name, value.c_str(),
                      f.value);
        check(value == f.value, text);
    }
    check(versionText(block, L"LegalCopyright").find(L"Quellmark") != std::wstring::npos,
          "resources: a copyright line");
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // MAKELONG takes the low word first: MAKELONG(0, 1) holds 1.0 and MAKELONG(1, 1) holds 1.1,
    // together 1.0.1.1. The pointer leads into block, so it is valid only as long as the vector.
    check(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) && fixed &&
              fixed->dwFileVersionMS == MAKELONG(0, 1) && fixed->dwFileVersionLS == MAKELONG(1, 1) &&
              fixed->dwProductVersionMS == MAKELONG(0, 1) && fixed->dwProductVersionLS == MAKELONG(1, 1),
          "resources: numeric version 1.0.1.1");
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    // Must come before the tests: a child that ran them would start a child of its own, and so on
    // without end. argv only selects the mode; childMain gets its words from
    // processCommandLineWords.
    if (argc > 1 && std::wcscmp(argv[1], L"--words") == 0)
        return childMain();
    testProcessCommandLine();
    testComApartment();
    testThemeValue();
    testThemeMessages();
    testWindowPlacement();
    testResources();
    std::printf("test_windows_host: %d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
