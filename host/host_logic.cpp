/*
 * Turns plain values handed in by the host program into decisions: pixel rectangles, a reason for
 * failure, a title bar choice, an exit code. Nothing is kept between calls and no window system is
 * touched, so the results depend on the arguments alone. Only plug-in registration acts on the
 * outside, through the two callbacks it is given.
 */
#include "host_logic.h"

#include <exception>
#include <limits>
#include <string>

namespace host {
namespace {

// At 144 DPI, 10 becomes 1440 / 96 = 15; at 120 DPI, -5 becomes -600 / 96, cut to -6.
int scaled(int value, unsigned dpi)
{
    // int * unsigned fits in 64 bits; integer division cuts towards zero
    const std::int64_t pixels = static_cast<std::int64_t>(value) * dpi / baseDpi;
    // 2,000,000,000 at 192 DPI would be 4,000,000,000, beyond a 32-bit int, so it is held at the
    // maximum.
    if (pixels > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (pixels < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return static_cast<int>(pixels);
}

} // namespace

WindowRect scaleToDpi(const WindowRect& logical, unsigned dpi)
{
    // Without this every value would be multiplied by 0 and the window would have no size.
    if (dpi == 0)
        dpi = baseDpi;
    return {scaled(logical.x, dpi), scaled(logical.y, dpi), scaled(logical.width, dpi), scaled(logical.height, dpi)};
}

WindowRect maximizedArea(const WindowRect& workArea, const WindowRect& monitor, ScreenEdges autoHideBars)
{
    WindowRect area = workArea;
    // An empty work area is taken as unknown, and the whole monitor is used.
    if (area.width <= 0 || area.height <= 0)
        area = monitor;
    // Origin and size change together, so the right edge stays put and the later test against it
    // still holds. The size check keeps at least one pixel.
    if (autoHideBars.left && area.x == monitor.x && area.width > 1) {
        ++area.x;
        --area.width;
    }
    if (autoHideBars.top && area.y == monitor.y && area.height > 1) {
        ++area.y;
        --area.height;
    }
    if (autoHideBars.right && area.x + area.width == monitor.x + monitor.width && area.width > 1)
        --area.width;
    // On a 1920 x 1080 monitor with a bar hidden at the bottom, a full-height area becomes 1079
    // high.
    if (autoHideBars.bottom && area.y + area.height == monitor.y + monitor.height && area.height > 1)
        --area.height;
    return area;
}

// The checks run from cause to consequence, so the earliest failure is the one named.
std::optional<std::string_view> mainWindowFailure(const MainWindowState& state)
{
    if (!state.platformWindow)
        return "the window system refused the window";
    if (state.nativeHandle == 0)
        return "the window has no native handle";
    if (!state.nativeWindowLive)
        return "the native window is gone";
    return std::nullopt;
}

std::optional<bool> darkTitleBarFor(std::optional<std::uint32_t> appsUseLightTheme)
{
    if (!appsUseLightTheme)
        return std::nullopt;
    return *appsUseLightTheme == 0;
}

std::string_view nativePluginName(NativePlugin plugin)
{
    switch (plugin) {
    case NativePlugin::FramelessWindow: return "frameless_window";
    case NativePlugin::VideoPlayerLibraries: return "video_player_libs";
    case NativePlugin::VideoPlayerOutput: return "video_player_output";
    case NativePlugin::PermissionHandler: return "permission_handler";
    case NativePlugin::UrlLauncher: return "url_launcher";
    case NativePlugin::VolumeController: return "volume_controller";
    case NativePlugin::WebView: return "web_view";
    }
    // Reached only by a value outside the enumeration.
    return "unknown";
}

// An empty `log` is allowed: failures are then only counted. The log call stands outside the
// guard, so an exception from it leaves this function and the remaining plug-ins are not
// registered.
std::size_t registerNativePlugins(const std::function<void(NativePlugin)>& registerPlugin, const LogLineSink& log)
{
    std::size_t failed = 0;
    for (const NativePlugin plugin : nativePluginOrder) {
        std::string error;
        try {
            registerPlugin(plugin);
            continue;
        } catch (const std::exception& e) {
            error = e.what();
        } catch (...) {
            error = "unknown error";
        }
        ++failed;
        if (log)
            log(std::string("Failed to register plugin ").append(nativePluginName(plugin)).append(": ").append(error));
    }
    return failed;
}

int exitCode(HostEnd end, int eventLoopResult)
{
    return end == HostEnd::WindowNotCreated ? exitCodeWindowNotCreated : eventLoopResult;
}

} // namespace host
