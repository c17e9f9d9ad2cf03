/*
 * Gives a test its own settings file and config, cache and data folders inside a temporary
 * directory, by redirecting environment variables and then making the app's shared objects read
 * again. Construction saves the old variables before changing them, and destruction puts them back
 * and reloads once more. Settings changes are written to the file first and then reloaded, so they
 * take effect in a running test.
 */
#include "support/temp_env.h"

#include "platform/preferences.h"
#include "platform/settings.h"
#include "services/playlist_sources.h"
#include "services/tmdb_test_counters.h"
#include "support/fixture_server.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTest>

namespace {
const QByteArray envNames[] = {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "VELDO_SETTINGS"};
}

TempEnv::TempEnv()
{
    if (!m_dir.isValid())
        qFatal("TempEnv: cannot create a temporary directory");
    for (const QByteArray& name : envNames) {
        // An unset variable is kept as nullopt, apart from one set to an empty text, so that the
        // destructor can unset it again.
        m_savedEnv.insert(name, qEnvironmentVariableIsSet(name.constData()) ? std::optional(qgetenv(name.constData()))
                                                                            : std::nullopt);
    }
    QDir root(m_dir.path());
    for (const char* sub : {"config", "cache", "data"})
        root.mkpath(QString::fromLatin1(sub));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root.filePath(QStringLiteral("config"))));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(root.filePath(QStringLiteral("cache"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(root.filePath(QStringLiteral("data"))));
    QFile settings(settingsFile());
    if (!settings.open(QIODevice::WriteOnly))
        qFatal("TempEnv: cannot write %s", qPrintable(settingsFile()));
    settings.close();
    qputenv("VELDO_SETTINGS", QFile::encodeName(settingsFile()));
    // Comes last, once the variables and the empty settings file are in place for the reload to
    // find.
    reloadAll();
}

TempEnv::~TempEnv()
{
    // background list saves started by a test must land in this world, not the next one
    if (!QTest::qWaitFor([] { return tmdb::pendingDiskSaves() == 0; }, 10000))
        qWarning("TempEnv: background disk saves still running after 10 s");
    // Follows the wait above, since a save still running could otherwise pick up the restored
    // folders. After a timeout the restoring goes ahead anyway.
    for (auto it = m_savedEnv.cbegin(); it != m_savedEnv.cend(); ++it) {
        if (it.value())
            qputenv(it.key().constData(), *it.value());
        else
            qunsetenv(it.key().constData());
    }
    reloadAll();
}

QString TempEnv::settingsFile() const
{
    return m_dir.filePath(QStringLiteral("settings.ini"));
}

QString TempEnv::configHome() const
{
    return m_dir.filePath(QStringLiteral("config"));
}

void TempEnv::reloadAll()
{
    // keys the viewer stored in an earlier world are not this one's
    Settings::setStoredApiKeys({});
    Settings::reload();
    PlaylistSources::instance()->reload();
    Preferences::resetForTesting();
}

void TempEnv::setSetting(const QString& key, const QVariant& value)
{
    setSettings({{key, value}});
}

void TempEnv::setSettings(const QMap<QString, QVariant>& values)
{
    {
        // Keys not named in the map keep their values in the file. The block closes the QSettings
        // object before the reload reads the file.
        QSettings ini(settingsFile(), QSettings::IniFormat);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            ini.setValue(it.key(), it.value());
        ini.sync();
    }
    // Unlike reloadAll(), this leaves the preferences store and the stored API keys alone, so a
    // setting can change in mid-test without losing them.
    Settings::reload();
    PlaylistSources::instance()->reload();
}

QStringList TempEnv::testApiKeys()
{
    return {QStringLiteral("0a1b2c3d4e5f60718293a4b5c6d7e8f0"), QStringLiteral("1b2c3d4e5f60718293a4b5c6d7e8f0a1"),
            QStringLiteral("2c3d4e5f60718293a4b5c6d7e8f0a1b2"), QStringLiteral("3d4e5f60718293a4b5c6d7e8f0a1b2c3")};
}

void TempEnv::useServer(const FixtureServer& server)
{
    // The addresses contain the server's port, so it must be listening already. API and images
    // share one root, which is why the server routes "/3/..." and "/t/p/w500..." side by side.
    setSettings({
        {QStringLiteral("catalogue/api_base"), server.baseUrl()},
        {QStringLiteral("catalogue/image_base"), server.baseUrl()},
        {QStringLiteral("catalogue/api_keys"), testApiKeys().join(QLatin1Char(','))},
        {QStringLiteral("catalogue/probe_host"), QStringLiteral("127.0.0.1")},
        {QStringLiteral("live/playlist_url"), server.url(QStringLiteral("/dralven.json"))},
        {QStringLiteral("streaming/server_list_url"), server.url(QStringLiteral("/servers.json"))},
    });
}

void TempEnv::breakPreferences()
{
    const QString blocker = m_dir.filePath(QStringLiteral("not-a-folder"));
    QFile file(blocker);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("TempEnv: cannot write %s", qPrintable(blocker));
    file.close();
    // A folder cannot be made beneath a regular file, so creating this config path fails whatever
    // the user's rights are. The settings file has its own variable and stays usable.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(blocker + QStringLiteral("/config")));
    Preferences::resetForTesting();
}

void TempEnv::restorePreferences()
{
    // Leads back to this world's config folder, not to the value saved at construction, which
    // remains for the destructor.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome()));
    Preferences::resetForTesting();
}
