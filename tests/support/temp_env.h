#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <optional>
#include <utility>

class FixtureServer;

// A private world for one test: XDG_CONFIG_HOME, XDG_CACHE_HOME and XDG_DATA_HOME point
// at folders of a temporary directory, VELDO_SETTINGS at a settings file in it, and
// Settings / the preferences store are reloaded. The destructor puts the environment
// back (and reloads again), after waiting for the catalogue's background disk saves.
//
//   TempEnv env;
//   env.useServer(server);                        // catalogue, playlist, server list -> server
//   env.setSetting("catalogue/blocked_names", "jane doe,john roe");
class TempEnv {
public:
    TempEnv();
    ~TempEnv();
    TempEnv(const TempEnv&) = delete;
    TempEnv& operator=(const TempEnv&) = delete;

    QString path() const { return m_dir.path(); }
    QString settingsFile() const;
    QString configHome() const;

    // Writes "group/key" = value into the settings file and reloads Settings (and the
    // viewer's playlists, which follow them).
    void setSetting(const QString& key, const QVariant& value);
    void setSettings(const QMap<QString, QVariant>& values);

    // Four made-up catalogue API keys (32 lower-case hex characters each).
    static QStringList testApiKeys();
    // api_base, image_base, api_keys (testApiKeys), probe_host (127.0.0.1),
    // live/playlist_url = <server>/dralven.json, streaming/server_list_url = <server>/servers.json.
    void useServer(const FixtureServer& server);

    // Makes the preferences store impossible to create (its folder would lie below a
    // plain file) until restorePreferences(); values stored before stay on disk.
    void breakPreferences();
    void restorePreferences();

private:
    void reloadAll();
    QTemporaryDir m_dir;
    QMap<QByteArray, std::optional<QByteArray>> m_savedEnv;
};
