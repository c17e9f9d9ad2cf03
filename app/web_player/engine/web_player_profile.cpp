#include "engine/web_player_profile.h"

#include "platform/log.h"
#include "platform/sound_output.h"

#include <QCoreApplication>
#include <QPointer>
#include <QStandardPaths>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

namespace {
QPointer<QWebEngineProfile>& instance()
{
    static QPointer<QWebEngineProfile> profile;
    return profile;
}

// Runs when the application object is destroyed, before the web engine itself shuts down
// (the engine registered its own clean-up when the profile was made, and these routines
// run in the reverse order of their registration).
void releaseProfile()
{
    delete instance().data();
}

void applySafeSettings(QWebEngineSettings* s)
{
    // media starts with sound without a click; the page's own full-screen button works
    s->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    s->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, true);
    // no new windows, no activation of windows, no clipboard
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebEngineSettings::AllowWindowActivationFromJavaScript, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
    // no local files: not from pages, not by dropping a file onto the view
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    s->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    // no screen capture, no plug-ins, no mixed content, no local addresses through WebRTC
    s->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    s->setAttribute(QWebEngineSettings::AllowRunningInsecureContent, false);
    s->setAttribute(QWebEngineSettings::AllowGeolocationOnInsecureOrigins, false);
    s->setAttribute(QWebEngineSettings::WebRTCPublicInterfacesOnly, true);
    s->setAttribute(QWebEngineSettings::HyperlinkAuditingEnabled, false);
    // magnet: and app links are never handed to the desktop
    s->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
}

// Flags for the web engine, set before it starts (it reads them once, with its first
// profile). On a machine with no sound device and no sound server, the engine tries to
// open one for every page that plays, and each try holds up the page's main thread for
// seconds. Told there is no audio output, it plays silently at once.
void prepareEngine()
{
    if (SoundOutput::available())
        return;
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains("--disable-audio-output")) {
        flags += flags.isEmpty() ? "--disable-audio-output" : " --disable-audio-output";
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    }
    logLine(QStringLiteral("No sound device or sound server: web players play without sound"));
}
} // namespace

QString WebPlayerProfile::userAgent()
{
    return QStringLiteral("Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
                          "Chrome/122.0.0.0 Safari/537.36");
}

QString WebPlayerProfile::storagePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/webengine/player");
}

QString WebPlayerProfile::cachePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/webengine/player");
}

bool WebPlayerProfile::exists()
{
    return !instance().isNull();
}

QWebEngineProfile* WebPlayerProfile::get()
{
    QPointer<QWebEngineProfile>& profile = instance();
    if (profile)
        return profile;
    static const bool prepared = [] {
        prepareEngine();
        return true;
    }();
    Q_UNUSED(prepared);
    auto* p = new QWebEngineProfile(QStringLiteral("player"));
    p->setPersistentStoragePath(storagePath());
    p->setCachePath(cachePath());
    p->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
    p->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
    p->setHttpUserAgent(userAgent());
    p->setSpellCheckEnabled(false);
    applySafeSettings(p->settings());
    // embed pages never save anything on the viewer's disk
    QObject::connect(p, &QWebEngineProfile::downloadRequested, p,
                     [](QWebEngineDownloadRequest* download) { download->cancel(); });
    profile = p;
    qAddPostRoutine(releaseProfile);
    return p;
}
