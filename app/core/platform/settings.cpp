#include "platform/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <memory>

namespace {
std::unique_ptr<Settings>& current()
{
    static std::unique_ptr<Settings> s;
    return s;
}

// Comma-separated list; blank entries are dropped.
QStringList listValue(const QSettings& ini, const QString& key)
{
    QVariant v = ini.value(key);
    QStringList parts = v.typeId() == QMetaType::QStringList ? v.toStringList() : v.toString().split(QLatin1Char(','));
    QStringList out;
    for (QString& part : parts) {
        part = part.trimmed();
        if (!part.isEmpty())
            out << part;
    }
    return out;
}

QString text(const QSettings& ini, const QString& key, const QString& fallback = {})
{
    const QVariant v = ini.value(key);
    if (!v.isValid())
        return fallback;
    // a value with commas comes back as a list from QSettings; join it back
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList().join(QLatin1Char(','));
    return v.toString();
}
} // namespace

QString Settings::locateFile()
{
    const QString fromEnv = qEnvironmentVariable("VELDO_SETTINGS");
    if (!fromEnv.isEmpty())
        return fromEnv;
    if (QCoreApplication::instance()) {
        const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("settings.ini"));
        if (QFileInfo::exists(beside))
            return beside;
    }
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString user = QDir(config).filePath(QStringLiteral("VELDO+/settings.ini"));
    if (QFileInfo::exists(user))
        return user;
    return {};
}

Settings Settings::fromFile(const QString& path)
{
    Settings s;
    if (path.isEmpty() || !QFileInfo::exists(path))
        return s;
    s.sourceFile = path;
    QSettings ini(path, QSettings::IniFormat);

    s.apiBase = text(ini, QStringLiteral("catalogue/api_base"), s.apiBase);
    s.imageBase = text(ini, QStringLiteral("catalogue/image_base"), s.imageBase);
    s.apiKeys = listValue(ini, QStringLiteral("catalogue/api_keys"));
    s.probeHost = text(ini, QStringLiteral("catalogue/probe_host"), s.probeHost);
    s.logoUrl = text(ini, QStringLiteral("catalogue/logo_url"));
    s.blockedNames = listValue(ini, QStringLiteral("catalogue/blocked_names"));
    s.playlistUrl = text(ini, QStringLiteral("live/playlist_url"));
    s.serverListUrl = text(ini, QStringLiteral("streaming/server_list_url"));
    s.cloudDriveBase = text(ini, QStringLiteral("streaming/cloud_drive_base"));

    const int servers = ini.beginReadArray(QStringLiteral("fallback_servers"));
    for (int i = 0; i < servers; ++i) {
        ini.setArrayIndex(i);
        FallbackServer fs{text(ini, QStringLiteral("name")), text(ini, QStringLiteral("movie")),
                          text(ini, QStringLiteral("tv"))};
        if (!fs.name.isEmpty())
            s.fallbackServers << fs;
    }
    ini.endArray();

    s.userAgent = text(ini, QStringLiteral("native_player/user_agent"));
    s.referer = text(ini, QStringLiteral("native_player/referer"));
    s.requestedWith = text(ini, QStringLiteral("native_player/requested_with"));
    s.updateServerBase = text(ini, QStringLiteral("update/server_base"));
    s.storeAppId = text(ini, QStringLiteral("update/store_app_id"));
    s.publicKey = text(ini, QStringLiteral("update/public_key"));
    s.versionText = text(ini, QStringLiteral("about/version_text"), s.versionText);
    s.copyright = text(ini, QStringLiteral("about/copyright"), s.copyright);
    s.contactEmail = text(ini, QStringLiteral("about/contact_email"));
    s.webPage = text(ini, QStringLiteral("about/web_page"));
    return s;
}

const Settings& Settings::get()
{
    if (!current())
        reload();
    return *current();
}

void Settings::reload()
{
    current() = std::make_unique<Settings>(fromFile(locateFile()));
}
