#include "title_bar_theme.h"

#include "host/host_logic.h"

#include <dwmapi.h>

#include <cwchar>

namespace host::windows {
namespace {

// DWMWA_USE_IMMERSIVE_DARK_MODE, which older SDK headers do not name
constexpr DWORD immersiveDarkModeAttribute = 20;

} // namespace

std::optional<std::uint32_t> readRegistryNumber(HKEY root, const wchar_t* subKey, const wchar_t* valueName)
{
    DWORD value = 0;
    DWORD size = sizeof value;
    // RRF_RT_REG_DWORD refuses any other type, so a text "0" never reads as 0
    if (RegGetValueW(root, subKey, valueName, RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

std::optional<std::uint32_t> readAppsUseLightTheme()
{
    return readRegistryNumber(HKEY_CURRENT_USER, personalizeKey, appsUseLightThemeValue);
}

bool applyTitleBarTheme(HWND window, std::optional<std::uint32_t> appsUseLightTheme)
{
    const std::optional<bool> dark = host::darkTitleBarFor(appsUseLightTheme);
    if (!dark)
        return false;
    const BOOL enabled = *dark ? TRUE : FALSE;
    return SUCCEEDED(DwmSetWindowAttribute(window, immersiveDarkModeAttribute, &enabled, sizeof enabled));
}

bool applyTitleBarTheme(HWND window)
{
    return applyTitleBarTheme(window, readAppsUseLightTheme());
}

bool isThemeChangeMessage(UINT message, LPARAM lParam)
{
    if (message == WM_DWMCOLORIZATIONCOLORCHANGED)
        return true;
    // the light or dark choice is announced as a change of "ImmersiveColorSet"
    if (message == WM_SETTINGCHANGE && lParam != 0)
        return std::wcscmp(reinterpret_cast<const wchar_t*>(lParam), L"ImmersiveColorSet") == 0;
    return false;
}

} // namespace host::windows
