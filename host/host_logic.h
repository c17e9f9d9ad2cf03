#pragma once

// The host program's decisions that do not depend on the window system: where the main
// window is asked to go on a scaled display, whether its title bar is dark, the order
// in which the native plug-ins are registered, and the program's exit code. Plain C++20
// (no Windows or Qt header): the Windows program and the Linux one share it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace host {

// A window's origin and size, in logical units or in physical pixels.
struct WindowRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const WindowRect&) const = default;
};

// The main window as created, before the application sizes and shows it.
inline constexpr WindowRect mainWindowRect{10, 10, 1280, 720};

// The edges of a monitor, each set or not (where an auto-hidden taskbar waits, say).
struct ScreenEdges {
    bool left = false;
    bool top = false;
    bool right = false;
    bool bottom = false;
};

// What the main window covers when it is maximised on a monitor (the window has no
// system frame, so this is its client area too): the monitor's work area, which leaves
// out the taskbar; where an auto-hidden taskbar waits at an edge the work area reaches,
// one pixel of that edge stays free, so that the pointer can still bring the taskbar up.
WindowRect maximizedArea(const WindowRect& workArea, const WindowRect& monitor, ScreenEdges autoHideBars);

// What the host can tell about the main window once it asked the toolkit for its native
// window.
struct MainWindowState {
    bool platformWindow = false;     // the toolkit made its platform window for it
    std::uintptr_t nativeHandle = 0; // the native handle the toolkit reports (0: none)
    bool nativeWindowLive = false;   // the window system knows that handle as a window of this thread
};

// Why the main window cannot be used, for the line "VELDO+: the main window could not
// be created: <reason>" (the program then ends with exitCodeWindowNotCreated); nothing
// when the window is there.
std::optional<std::string_view> mainWindowFailure(const MainWindowState& state);

// The DPI of an unscaled display.
inline constexpr unsigned baseDpi = 96;

// The physical pixels of a logical rectangle on a display of `dpi`: each value is
// multiplied by dpi / 96 and cut to a whole pixel (towards zero), exactly, without
// floating-point error. A DPI of 0 (the display's DPI is unknown) counts as 96; results
// beyond the range of int are held at its ends.
WindowRect scaleToDpi(const WindowRect& logical, unsigned dpi);

// Whether the title bar is to be dark, from the per-user "AppsUseLightTheme" value:
// dark when it is 0, light for any other number, and no change when it could not be
// read.
std::optional<bool> darkTitleBarFor(std::optional<std::uint32_t> appsUseLightTheme);

// The native plug-ins the host registers on the engine, in their order of
// registration.
enum class NativePlugin {
    FramelessWindow,
    VideoPlayerLibraries,
    VideoPlayerOutput,
    PermissionHandler,
    UrlLauncher,
    VolumeController,
    WebView,
};

inline constexpr std::array<NativePlugin, 7> nativePluginOrder{
    NativePlugin::FramelessWindow,   NativePlugin::VideoPlayerLibraries, NativePlugin::VideoPlayerOutput,
    NativePlugin::PermissionHandler, NativePlugin::UrlLauncher,          NativePlugin::VolumeController,
    NativePlugin::WebView,
};

// The name a plug-in goes by in log lines ("frameless_window", "web_view", ...).
std::string_view nativePluginName(NativePlugin plugin);

using LogLineSink = std::function<void(std::string_view line)>;

// Registers every native plug-in through `registerPlugin`, in nativePluginOrder. Each
// registration is guarded on its own: one that throws is reported by the line
// "Failed to register plugin <name>: <error>" (the exception's what(), or
// "unknown error") and the others still run. Returns how many failed.
std::size_t registerNativePlugins(const std::function<void(NativePlugin)>& registerPlugin, const LogLineSink& log);

// How the program ended, and its exit code.
enum class HostEnd {
    WindowNotCreated, // the main window (or the engine's view in it) could not be made
    EventLoopEnded,   // the event loop ran and ended
};

inline constexpr int exitCodeClosed = 0;
inline constexpr int exitCodeWindowNotCreated = 1;

// 1 when the window could not be created, whatever else; after the event loop, the
// loop's own code: 0 after a normal close, and an error code stays an error.
int exitCode(HostEnd end, int eventLoopResult = exitCodeClosed);

} // namespace host
