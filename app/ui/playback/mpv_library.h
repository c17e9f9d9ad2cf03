#pragma once

#include <mpv/client.h>
#include <mpv/render.h>
#include <mpv/render_gl.h>

#include <QString>
#include <QStringList>

// The video player library (libmpv), loaded with the dynamic loader the first time a
// player needs it: the app does not link it, so its many dependencies stay out of every
// start. The types come from mpv's headers; the functions are resolved here.
//
//   QString error;
//   const MpvLibrary* mpv = MpvLibrary::load(&error); // nullptr: error says why
//   mpv_handle* h = mpv->create();
struct MpvLibrary {
    decltype(&::mpv_client_api_version) clientApiVersion = nullptr;
    decltype(&::mpv_error_string) errorString = nullptr;
    decltype(&::mpv_free) free = nullptr;
    decltype(&::mpv_create) create = nullptr;
    decltype(&::mpv_initialize) initialize = nullptr;
    decltype(&::mpv_terminate_destroy) terminateDestroy = nullptr;
    decltype(&::mpv_set_option_string) setOptionString = nullptr;
    decltype(&::mpv_command_async) commandAsync = nullptr;
    decltype(&::mpv_set_property) setProperty = nullptr;
    decltype(&::mpv_set_property_async) setPropertyAsync = nullptr;
    decltype(&::mpv_get_property) getProperty = nullptr;
    decltype(&::mpv_get_property_async) getPropertyAsync = nullptr;
    decltype(&::mpv_observe_property) observeProperty = nullptr;
    decltype(&::mpv_request_log_messages) requestLogMessages = nullptr;
    decltype(&::mpv_wait_event) waitEvent = nullptr;
    decltype(&::mpv_set_wakeup_callback) setWakeupCallback = nullptr;
    decltype(&::mpv_render_context_create) renderContextCreate = nullptr;
    decltype(&::mpv_render_context_set_update_callback) renderContextSetUpdateCallback = nullptr;
    decltype(&::mpv_render_context_update) renderContextUpdate = nullptr;
    decltype(&::mpv_render_context_render) renderContextRender = nullptr;
    decltype(&::mpv_render_context_report_swap) renderContextReportSwap = nullptr;
    decltype(&::mpv_render_context_free) renderContextFree = nullptr;

    // Loads the library and resolves its functions once per process (safe from any
    // thread). Returns nullptr when that failed, with the reason in *error (the same
    // reason on every later call).
    static const MpvLibrary* load(QString* error = nullptr);
    // True once load() has succeeded (the library is in the process).
    static bool isLoaded();

    enum class Platform { Linux, Windows, MacOS };
    static Platform currentPlatform();
    // The file names the loader is asked for on `platform`, in order (the first that loads
    // is used): libmpv.so.2 on Linux (the client API these headers describe), libmpv-2.dll
    // then mpv-2.dll on Windows (the names mpv's own builds and others give it),
    // libmpv.2.dylib on macOS.
    static QStringList fileNames(Platform platform = currentPlatform());
    // The name that loaded; empty before load() has succeeded.
    static QString loadedFileName();
};
