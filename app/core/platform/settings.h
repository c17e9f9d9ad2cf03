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
// user's config folder. A missing file or key gives the defaults below.
struct Settings {
    // [catalogue]
    QString apiBase = QStringLiteral("https://api.themoviedb.org");
    QString imageBase = QStringLiteral("https://image.tmdb.org");
    QStringList apiKeys;
    QString probeHost = QStringLiteral("api.themoviedb.org");
    QString logoUrl;
    QStringList blockedNames;
    // [live]
    QString playlistUrl;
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

    // The file the values came from (empty when none was found).
    QString sourceFile;

    // The process-wide values; loaded on first use.
    static const Settings& get();
    // Reads the file again (tests change VELDO_SETTINGS between cases).
    static void reload();
    // Reads one file; a missing file gives the defaults.
    static Settings fromFile(const QString& path);
    // Where the settings file is looked for, in order, given the environment.
    static QString locateFile();
};
