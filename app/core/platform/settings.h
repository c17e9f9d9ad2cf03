#pragma once

#include "platform/app_version.h"

#include <QList>
#include <QString>
#include <QStringList>

// One entry of the built-in fallback server list.
struct FallbackServer {
    QString name;
    QString movie;
    QString tv;
};

// Deployment values read once from the settings file. The file is the one named by
// VELDO_SETTINGS, else settings.ini beside the program, else settings.ini in the
// user's config folder. A missing file or key gives the defaults below. The per-user
// override file (overrideFilePath()), where the app keeps the viewer's changes when the
// settings file cannot be written, is read on top of it: a key it holds wins.
struct Settings {
    // [catalogue]
    QString apiBase = QStringLiteral("https://api.themoviedb.org");
    QString imageBase = QStringLiteral("https://image.tmdb.org");
    QStringList apiKeys;     // the keys in use: the viewer's stored ones, else the file's
    QStringList fileApiKeys; // the keys the settings file names
    QString probeHost = QStringLiteral("api.themoviedb.org");
    QString logoUrl;
    QStringList blockedNames;
    // [live]
    QString playlistUrl;
    // guide_url: XMLTV programme guides (http(s), comma-separated) used after those the
    // playlists name
    QString guideUrl;
    // [live_sources]: the viewer's playlists in order (a QSettings array of id, name,
    // address: an http(s) address or a local file, and guide_url: the viewer's guide
    // address for it, empty for the one its header names). Without the array the one
    // source is [live] playlist_url.
    struct LiveSource {
        QString id; // names the source's disk copy; stays when it is renamed or moved
        QString name;
        QString address;
        QString guideAddress;
        bool operator==(const LiveSource&) const = default;
    };
    QList<LiveSource> liveSources;
    bool hasLiveSources = false; // the file holds the array (it may be empty)
    // [streaming]
    QString serverListUrl;
    QString cloudDriveBase;
    QList<FallbackServer> fallbackServers;
    // [native_player]
    QString userAgent;
    QString referer;
    QString requestedWith;
    // [update]
    QString updateServerBase;
    QString storeAppId;
    QString publicKey;
    // [about]
    QString versionText = QStringLiteral("Version ") + QLatin1String(kAppVersion); // "Version 1.0.1+1"
    QString copyright = QStringLiteral("© 2026 Quellmark. All rights reserved.");
    QString contactEmail;
    QString webPage;

    // The file the values came from (empty when none was found), and the override file
    // read on top of it (empty when there is none).
    QString sourceFile;
    QString overrideFile;

    // The process-wide values; loaded on first use.
    static const Settings& get();
    // Reads the file again (tests change VELDO_SETTINGS between cases).
    static void reload();
    // Reads one file (and the override file on top, when given); a missing file gives
    // the defaults.
    static Settings fromFile(const QString& path, const QString& overridePath = QString());
    // Replaces the process-wide values (the settings page applies a change at once).
    static void replace(const Settings& settings);
    // The catalogue keys the viewer stored (in the credential store): while there are
    // any, they are the keys in use in place of the file's. Kept over reload().
    static void setStoredApiKeys(const QStringList& keys);
    static QStringList storedApiKeys();
    // Where the settings file is looked for, in order, given the environment.
    static QString locateFile();
    // The per-user settings file the app writes when no settings file was found, and the
    // per-user override file (both in the user's config folder).
    static QString userFilePath();
    static QString overrideFilePath();
    // Where the local demo services leave, while they run, a settings file that points at
    // them (the welcome page offers it as "Try the demo").
    static QString demoFilePath();
};
