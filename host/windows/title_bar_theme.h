#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>

namespace host::windows {

// Where Windows keeps the current user's light or dark choice for applications.
inline constexpr const wchar_t* personalizeKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
inline constexpr const wchar_t* appsUseLightThemeValue = L"AppsUseLightTheme";

// The 32-bit number `valueName` under `root`\`subKey`; nothing when the key or the
// value is missing or the value is not a 32-bit number.
std::optional<std::uint32_t> readRegistryNumber(HKEY root, const wchar_t* subKey, const wchar_t* valueName);

// The current user's "AppsUseLightTheme", when it can be read.
std::optional<std::uint32_t> readAppsUseLightTheme();

// Sets the window's immersive dark-mode attribute from an "AppsUseLightTheme" value
// (dark when 0); with no value, changes nothing. Returns whether the attribute was set.
bool applyTitleBarTheme(HWND window, std::optional<std::uint32_t> appsUseLightTheme);

// The same with the current user's value, read now.
bool applyTitleBarTheme(HWND window);

// Whether a message to a top-level window says that the colours or the light or dark
// choice may have changed, so the theme value is to be read again.
bool isThemeChangeMessage(UINT message, LPARAM lParam);

} // namespace host::windows
