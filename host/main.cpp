// VELDO+: creates the application and the hidden frameless main window, prepares the
// native components, hands control to the application library and runs the event loop.

#include "main.h"
#include "platform/log.h"
#include "platform/startup_trace.h"
#include "widgets/window_helper.h"

#include "host/host_logic.h"

#include <QApplication>
#include <QWindow>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string_view>

#ifdef _WIN32
#include "host/windows/com_apartment.h"
#include "host/windows/console.h"
#include "host/windows/process_command_line.h"
#include "host/windows/title_bar_theme.h"
#include "host/windows/title_bar_theme_filter.h"
#include "host/windows/window_check.h"
#include "host/windows/window_frame.h"
#include "host/windows/window_placement.h"
#endif

int main(int argc, char** argv)
{
#ifdef _WIN32
    host::windows::attachConsoleForLogs();
    const host::windows::ComApartment com;
#endif
    prepareNativeComponents();
    QApplication application(argc, argv);
    traceStartup(QStringLiteral("application-created"));
    afterApplicationCreated();
    QApplication::setApplicationName(QStringLiteral("VELDO+"));
    QApplication::setOrganizationName(QStringLiteral("VELDO+"));
    QApplication::setWindowIcon(WindowHelper::applicationIcon());
    QApplication::setQuitOnLastWindowClosed(true);

    // the main window: hidden, no system frame, at (10, 10) and 1280 x 720 until the
    // application sizes and shows it
    FramelessWindow window;
    window.setWindowTitle(QStringLiteral("VELDO+"));
    const host::WindowRect logical = host::mainWindowRect;
    window.setGeometry(logical.x, logical.y, logical.width, logical.height);
    // the toolkit's window object exists even when the window system refused the
    // native window: what counts is the platform window and its native handle
    window.winId();
    host::MainWindowState created;
    created.platformWindow = window.windowHandle() && window.windowHandle()->handle();
    created.nativeHandle = created.platformWindow ? static_cast<std::uintptr_t>(window.winId()) : 0;
#ifdef _WIN32
    created.nativeWindowLive = host::windows::isOwnLiveWindow(reinterpret_cast<HWND>(created.nativeHandle));
#else
    created.nativeWindowLive = created.nativeHandle != 0;
#endif
    if (const std::optional<std::string_view> failure = host::mainWindowFailure(created)) {
        std::fprintf(stderr, "VELDO+: the main window could not be created: %.*s\n", int(failure->size()),
                     failure->data());
        return host::exitCode(host::HostEnd::WindowNotCreated);
    }
#ifdef _WIN32
    // the system's window operations (taskbar minimise, Snap, system menu) without its
    // frame, the creation request in physical pixels of the display, and the title bar's
    // theme, kept in step with the system's
    const HWND nativeWindow = reinterpret_cast<HWND>(created.nativeHandle);
    host::windows::useSystemFrameOperations(nativeWindow);
    host::windows::placeForDpi(nativeWindow, logical);
    host::windows::applyTitleBarTheme(nativeWindow);
    host::windows::TitleBarThemeFilter themeFilter(nativeWindow);
    application.installNativeEventFilter(&themeFilter);
#endif

    // The native plug-ins in their order; on this toolkit only the frameless-window
    // helper needs the host: the players' and the web view's native parts are loaded
    // by the application when their first page opens.
    host::registerNativePlugins(
        [&window](host::NativePlugin plugin) {
            if (plugin == host::NativePlugin::FramelessWindow)
                WindowHelper::setMainWindow(&window);
        },
        [](std::string_view line) { logLine(QString::fromUtf8(line.data(), qsizetype(line.size()))); });

    registerPlugins();
    QStringList words;
#ifdef _WIN32
    for (const std::string& word : host::windows::processCommandLineWords())
        words.append(QString::fromStdString(word));
#else
    words = QApplication::arguments();
    if (!words.isEmpty())
        words.removeFirst();
#endif
    auto started = appMain(words);
    return host::exitCode(host::HostEnd::EventLoopEnded, application.exec());
}
