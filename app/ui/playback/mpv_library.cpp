/*
 * Turns a libmpv found at run time into a table of function pointers, or into one stored error
 * text. The first load() does the work under a once flag: it tries the platform's file names,
 * looks up each function, then compares the API version, and stops at the first stage that fails.
 * The outcome sits in a single static record that later calls only read. A separate atomic flag,
 * set last, lets isLoaded() and loadedFileName() answer without starting a load or waiting for
 * one.
 */
#include "playback/mpv_library.h"

#include <QLibrary>

#include <atomic>
#include <mutex>

namespace {
// The outcome of the one attempt. While ok is false, api may be partly filled and name may already
// be set, so neither is to be used before ok is checked.
struct Loaded {
    MpvLibrary api;
    QString error;
    QString name;
    bool ok = false;
};

std::atomic<bool> g_loaded{false};

Loaded& loaded()
{
    static Loaded l;
    return l;
}

// Fn is deduced from the table's member, so the cast takes its signature from mpv's header.
// missing is written only on failure.
template <typename Fn>
bool resolve(QLibrary& lib, Fn& target, const char* symbol, QString* missing)
{
    target = reinterpret_cast<Fn>(lib.resolve(symbol));
    if (!target)
        *missing = QLatin1String(symbol);
    return target != nullptr;
}
} // namespace

MpvLibrary::Platform MpvLibrary::currentPlatform()
{
#if defined(Q_OS_WIN)
    return Platform::Windows;
#elif defined(Q_OS_MACOS)
    return Platform::MacOS;
#else
    return Platform::Linux;
#endif
}

QStringList MpvLibrary::fileNames(Platform platform)
{
    switch (platform) {
    case Platform::Windows: return {QStringLiteral("libmpv-2.dll"), QStringLiteral("mpv-2.dll")};
    case Platform::MacOS: return {QStringLiteral("libmpv.2.dylib")};
    case Platform::Linux: break;
    }
    return {QStringLiteral("libmpv.so.2")};
}

// name is set before the functions and version are checked, so the flag is asked first: a library
// that was then rejected is not reported, and name is not read while load() may be writing it.
QString MpvLibrary::loadedFileName()
{
    return isLoaded() ? loaded().name : QString();
}

bool MpvLibrary::isLoaded()
{
    return g_loaded.load(std::memory_order_acquire);
}

const MpvLibrary* MpvLibrary::load(QString* error)
{
    static std::once_flag once;
    std::call_once(once, [] {
        Loaded& l = loaded();
        // loaded for the life of the process (the object's end does not unload it): mpv's
        // threads may outlive any one player
        static QLibrary library;
        QLibrary* lib = &library;
        QStringList failures;
        for (const QString& name : fileNames()) {
            lib->setFileName(name);
            // Makes a library with unresolvable symbols fail here, where the next name can still
            // be tried, and not at a later call.
            lib->setLoadHints(QLibrary::ResolveAllSymbolsHint);
            if (lib->load()) {
                l.name = name;
                break;
            }
            failures << lib->errorString();
        }
        if (l.name.isEmpty()) {
            l.error = QStringLiteral("Cannot load %1: %2")
                          .arg(fileNames().join(QStringLiteral(" or ")), failures.join(QStringLiteral("; ")));
            return;
        }
        const QString fileName = l.name;
        MpvLibrary& a = l.api;
        QString missing;
        // The && chain stops at the first failed lookup, so missing holds that function's name.
        const bool all = resolve(*lib, a.clientApiVersion, "mpv_client_api_version", &missing)
                         && resolve(*lib, a.errorString, "mpv_error_string", &missing)
                         && resolve(*lib, a.free, "mpv_free", &missing)
                         && resolve(*lib, a.create, "mpv_create", &missing)
                         && resolve(*lib, a.initialize, "mpv_initialize", &missing)
                         && resolve(*lib, a.terminateDestroy, "mpv_terminate_destroy", &missing)
                         && resolve(*lib, a.setOptionString, "mpv_set_option_string", &missing)
                         && resolve(*lib, a.commandAsync, "mpv_command_async", &missing)
                         && resolve(*lib, a.setProperty, "mpv_set_property", &missing)
                         && resolve(*lib, a.setPropertyAsync, "mpv_set_property_async", &missing)
                         && resolve(*lib, a.getProperty, "mpv_get_property", &missing)
                         && resolve(*lib, a.getPropertyAsync, "mpv_get_property_async", &missing)
                         && resolve(*lib, a.observeProperty, "mpv_observe_property", &missing)
                         && resolve(*lib, a.requestLogMessages, "mpv_request_log_messages", &missing)
                         && resolve(*lib, a.waitEvent, "mpv_wait_event", &missing)
                         && resolve(*lib, a.setWakeupCallback, "mpv_set_wakeup_callback", &missing)
                         && resolve(*lib, a.renderContextCreate, "mpv_render_context_create", &missing)
                         && resolve(*lib, a.renderContextSetUpdateCallback, "mpv_render_context_set_update_callback",
                                    &missing)
                         && resolve(*lib, a.renderContextUpdate, "mpv_render_context_update", &missing)
                         && resolve(*lib, a.renderContextRender, "mpv_render_context_render", &missing)
                         && resolve(*lib, a.renderContextReportSwap, "mpv_render_context_report_swap", &missing)
                         && resolve(*lib, a.renderContextFree, "mpv_render_context_free", &missing);
        if (!all) {
            l.error = QStringLiteral("%1 lacks the function %2").arg(fileName, missing);
            return;
        }
        // the headers this was built against must describe the loaded library
        const unsigned long version = a.clientApiVersion();
        // The major version is in the upper 16 bits, the minor in the lower: 0x20003 is 2.3. Only
        // the majors must match, so a different minor is accepted.
        if ((version >> 16) != (MPV_CLIENT_API_VERSION >> 16)) {
            l.error = QStringLiteral("%1 has client API %2.%3, expected %4.x")
                          .arg(fileName)
                          .arg(version >> 16)
                          .arg(version & 0xFFFF)
                          .arg(MPV_CLIENT_API_VERSION >> 16);
            return;
        }
        l.ok = true;
        // Must stay last: the release store pairs with the acquire in isLoaded(), so a thread that
        // sees true also sees the finished name and table.
        g_loaded.store(true, std::memory_order_release);
    });
    // call_once returns only after the attempt has ended, in whichever thread, so the record can
    // be read without a lock.
    const Loaded& l = loaded();
    if (!l.ok && error)
        *error = l.error;
    return l.ok ? &l.api : nullptr;
}
