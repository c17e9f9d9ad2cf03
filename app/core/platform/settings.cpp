/*
 * Finds the settings file, reads it with the per-user override on top into one Settings value, and
 * holds that value for the whole process. get() loads it on first use through reload(), which
 * joins locateFile(), overrideFilePath() and fromFile(). Keys handed to setStoredApiKeys() are
 * held apart from that value, so that reload() can lay them over the file's keys again. Each
 * reload() or replace() puts a new object in place of the old one, so a reference from get() must
 * not be kept across them.
 */
#include "platform/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <memory>
#include <vector>

namespace {
std::unique_ptr<Settings>& current()
{
    static std::unique_ptr<Settings> s;
    return s;
}

// Held outside the Settings object because reload() builds that anew from disk; an empty list
// means the file's keys are in use.
QStringList& storedKeys()
{
    static QStringList keys;
    return keys;
}

// The settings file with the override file on top: a key the override file holds wins.
class Layers {
public:
    // The order of the two pushes is the priority: lookups start at the back, so the override must
    // come last. An empty path adds no layer.
    Layers(const QString& base, const QString& over)
    {
        if (!base.isEmpty())
            m_files.push_back(std::make_unique<QSettings>(base, QSettings::IniFormat));
        if (!over.isEmpty())
            m_files.push_back(std::make_unique<QSettings>(over, QSettings::IniFormat));
    }
    QVariant value(const QString& key) const
    {
        // contains() decides, not the value: a key the override holds with an empty text still
        // hides the one below it.
        for (auto it = m_files.rbegin(); it != m_files.rend(); ++it)
            if ((*it)->contains(key))
                return (*it)->value(key);
        return {};
    }
    // The file whose array `name` is read: the top one that holds it.
    QSettings* arrayHolder(const QString& name) const
    {
        // An array comes whole from one file and is not merged: three entries in the base and
        // "size=1" in the override give one entry. The pointer stays owned by this object.
        for (auto it = m_files.rbegin(); it != m_files.rend(); ++it)
            if ((*it)->contains(name + QStringLiteral("/size")))
                return it->get();
        return nullptr;
    }

private:
    std::vector<std::unique_ptr<QSettings>> m_files;
};

// Comma-separated list; blank entries are dropped.
QStringList listValue(const Layers& ini, const QString& key)
{
    QVariant v = ini.value(key);
    // QSettings hands back an unquoted INI value with commas as a list already split, and other
    // values as one string. Both end alike: "a, ,b" gives "a" and "b", and a missing key gives an
    // empty list.
    QStringList parts = v.typeId() == QMetaType::QStringList ? v.toStringList() : v.toString().split(QLatin1Char(','));
    QStringList out;
    for (QString& part : parts) {
        part = part.trimmed();
        if (!part.isEmpty())
            out << part;
    }
    return out;
}

QString textOf(const QVariant& v, const QString& fallback = {})
{
    // Only a missing key takes the fallback; a key that is present but empty gives an empty text.
    if (!v.isValid())
        return fallback;
    // a value with commas comes back as a list from QSettings; join it back
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList().join(QLatin1Char(','));
    return v.toString();
}

QString text(const Layers& ini, const QString& key, const QString& fallback = {})
{
    return textOf(ini.value(key), fallback);
}

// Reads one file directly, so that the key is taken relative to the array entry chosen with
// setArrayIndex().
QString text(const QSettings& ini, const QString& key)
{
    return textOf(ini.value(key));
}
} // namespace

QString Settings::locateFile()
{
    const QString fromEnv = qEnvironmentVariable("VELDO_SETTINGS");
    // Returned without a check that the file exists, so a wrong path here does not fall through to
    // the places below.
    if (!fromEnv.isEmpty())
        return fromEnv;
    // applicationDirPath() needs the application object; before there is one, this place is
    // skipped.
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

QString Settings::userFilePath()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(config).filePath(QStringLiteral("VELDO+/settings.ini"));
}

QString Settings::overrideFilePath()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(config).filePath(QStringLiteral("VELDO+/settings-override.ini"));
}

QString Settings::demoFilePath()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir(data).filePath(QStringLiteral("VELDO+/demo-services.ini"));
}

Settings Settings::fromFile(const QString& path, const QString& overridePath)
{
    Settings s;
    const bool hasBase = !path.isEmpty() && QFileInfo::exists(path);
    // When both paths are the same text, the file is read once, as the base.
    const bool hasOverride = !overridePath.isEmpty() && QFileInfo::exists(overridePath) && overridePath != path;
    if (!hasBase && !hasOverride)
        return s;
    if (hasBase)
        s.sourceFile = path;
    if (hasOverride)
        s.overrideFile = overridePath;
    const Layers ini(hasBase ? path : QString(), hasOverride ? overridePath : QString());

    // Passing the member as its own fallback keeps the default from the struct when neither file
    // has the key.
    s.apiBase = text(ini, QStringLiteral("catalogue/api_base"), s.apiBase);
    s.imageBase = text(ini, QStringLiteral("catalogue/image_base"), s.imageBase);
    s.apiKeys = listValue(ini, QStringLiteral("catalogue/api_keys"));
    // A second copy, because stored keys may take the place of apiKeys; setStoredApiKeys() goes
    // back to this one when its list is empty.
    s.fileApiKeys = s.apiKeys;
    s.probeHost = text(ini, QStringLiteral("catalogue/probe_host"), s.probeHost);
    s.logoUrl = text(ini, QStringLiteral("catalogue/logo_url"));
    s.blockedNames = listValue(ini, QStringLiteral("catalogue/blocked_names"));
    s.playlistUrl = text(ini, QStringLiteral("live/playlist_url"));
    s.guideUrl = text(ini, QStringLiteral("live/guide_url"));
    s.serverListUrl = text(ini, QStringLiteral("streaming/server_list_url"));
    s.cloudDriveBase = text(ini, QStringLiteral("streaming/cloud_drive_base"));

    if (QSettings* holder = ini.arrayHolder(QStringLiteral("fallback_servers"))) {
        const int servers = holder->beginReadArray(QStringLiteral("fallback_servers"));
        for (int i = 0; i < servers; ++i) {
            holder->setArrayIndex(i);
            FallbackServer fs{text(*holder, QStringLiteral("name")), text(*holder, QStringLiteral("movie")),
                              text(*holder, QStringLiteral("tv"))};
            if (!fs.name.isEmpty())
                s.fallbackServers << fs;
        }
        holder->endArray();
    }
    if (QSettings* holder = ini.arrayHolder(QStringLiteral("live_sources"))) {
        // Set before the entries are read, so a list the viewer emptied can be told from an array
        // that is absent.
        s.hasLiveSources = true;
        const int sources = holder->beginReadArray(QStringLiteral("live_sources"));
        for (int i = 0; i < sources; ++i) {
            holder->setArrayIndex(i);
            LiveSource source{text(*holder, QStringLiteral("id")), text(*holder, QStringLiteral("name")),
                              text(*holder, QStringLiteral("address")), text(*holder, QStringLiteral("guide_url"))};
            // Name and guide address may be empty; an entry without an id or an address is
            // dropped.
            if (!source.id.isEmpty() && !source.address.isEmpty())
                s.liveSources << source;
        }
        holder->endArray();
    }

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
    current() = std::make_unique<Settings>(fromFile(locateFile(), overrideFilePath()));
    if (!storedKeys().isEmpty())
        current()->apiKeys = storedKeys();
}

void Settings::setStoredApiKeys(const QStringList& keys)
{
    storedKeys() = keys;
    Settings s = get();
    // With "a" in the file, storing "b" puts "b" in use, and storing an empty list brings "a" back
    // without reading the file again.
    s.apiKeys = keys.isEmpty() ? s.fileApiKeys : keys;
    replace(s);
}

QStringList Settings::storedApiKeys()
{
    return storedKeys();
}

void Settings::replace(const Settings& settings)
{
    // The copy is made before the old object is destroyed, so the argument may refer to the
    // current values. Nothing is written to disk: the next reload() drops what was set here.
    current() = std::make_unique<Settings>(settings);
}
