/*
 * Keeps the list of playlists in memory in step with the settings file. Each edit copies
 * m_sources, changes the copy and passes it to _save, which writes it first and takes it over only
 * when the write succeeded; sourcesChanged follows, then a more exact signal for an added or
 * removed entry. Edits return an empty string on success and otherwise a sentence to show. Refresh
 * results take another path: setStatus changes the entry in place and stores it in a separate JSON
 * file, matched by id.
 */
#include "services/playlist_sources.h"

#include "platform/preferences.h"
#include "platform/settings_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSettings>
#include <QUrl>
#include <QUuid>

// Marks the entry made from playlistUrl. The first edit writes that entry into the saved list
// under the same id.
const QString PlaylistSources::settingsSourceId = QStringLiteral("playlist");

namespace {

bool isWebAddress(const QUrl& url)
{
    return (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) && !url.host().isEmpty();
}

// The local file an address names (empty when it names none).
QString localPath(const QString& address)
{
    // A Windows path such as C:/tv/list.m3u parses with the one-letter scheme c and is returned as
    // it stands, as is a relative path. An ftp address has a longer scheme and gives an empty
    // string.
    const QUrl url(address);
    if (url.isLocalFile())
        return url.toLocalFile();
    if (url.scheme().size() <= 1) // a plain path (a drive letter is no scheme)
        return address;
    return QString();
}

} // namespace

PlaylistSources* PlaylistSources::instance()
{
    static PlaylistSources* sources = new PlaylistSources;
    return sources;
}

PlaylistSources::PlaylistSources(QObject* parent) : QObject(parent)
{
    reload();
}

// A saved list wins even when it is empty; playlistUrl counts only without one and gives a single
// entry. The status comes last, since it is matched to the ids just read. No signal is sent here;
// replaceAll adds it.
void PlaylistSources::reload()
{
    const Settings& settings = Settings::get();
    m_sources.clear();
    if (settings.hasLiveSources) {
        for (const Settings::LiveSource& entry : settings.liveSources) {
            Source s;
            s.id = entry.id;
            s.name = entry.name.isEmpty() ? defaultName(entry.address) : entry.name;
            s.address = entry.address;
            s.guideAddress = entry.guideAddress;
            m_sources << s;
        }
    } else if (!settings.playlistUrl.isEmpty()) {
        Source s;
        s.id = settingsSourceId;
        s.name = QStringLiteral("Playlist");
        s.address = settings.playlistUrl;
        m_sources << s;
    }
    _loadStatus();
}

void PlaylistSources::replaceAll()
{
    reload();
    emit listReplaced();
}

std::optional<PlaylistSources::Source> PlaylistSources::source(const QString& id) const
{
    const int i = indexOf(id);
    if (i < 0)
        return std::nullopt;
    return m_sources.at(i);
}

int PlaylistSources::indexOf(const QString& id) const
{
    for (int i = 0; i < m_sources.size(); ++i)
        if (m_sources.at(i).id == id)
            return i;
    return -1;
}

QString PlaylistSources::problem(const QString& rawAddress) const
{
    const QString address = rawAddress.trimmed();
    if (address.isEmpty())
        return QStringLiteral("Type the playlist's address, or choose a file.");
    const QUrl url(address);
    if (!isWebAddress(url)) {
        const QString path = localPath(address);
        if (path.isEmpty())
            return QStringLiteral("Give an http:// or https:// address, or a playlist file on this computer.");
        const QFileInfo info(path);
        if (!info.exists())
            return QStringLiteral("This is neither an http(s) address nor a file on this computer.");
        if (!info.isFile() || !info.isReadable())
            return QStringLiteral("The file %1 cannot be read.").arg(QDir::toNativeSeparators(path));
    }
    for (const Source& s : m_sources)
        if (s.address == address)
            return QStringLiteral("This playlist is already in the list (%1).").arg(s.name);
    return QString();
}

// Takes the file name without its last suffix, else the host, else a fixed word. A web path
// /lists/sport.hd.m3u gives sport.hd; a path with no file name gives the host. The query takes no
// part.
QString PlaylistSources::defaultName(const QString& address)
{
    const QUrl url(address.trimmed());
    const QString path = isWebAddress(url) ? url.path() : localPath(address.trimmed());
    QString name = QFileInfo(path).completeBaseName();
    if (name.isEmpty())
        name = url.host();
    return name.isEmpty() ? QStringLiteral("Playlist") : name;
}

QString PlaylistSources::cacheKey(const QString& id)
{
    // the first playlist keeps the disk copy it always had
    return id == settingsSourceId ? QStringLiteral("iptv_cache") : QStringLiteral("iptv_cache_") + id;
}

// Gives the file name alone where there is one, so folders and query stay out of it. An unknown id
// is returned as it is.
QString PlaylistSources::logName(const QString& id) const
{
    if (id == settingsSourceId)
        return QStringLiteral("dralven.json");
    const std::optional<Source> s = source(id);
    if (!s)
        return id;
    const QUrl url(s->address);
    const QString file = QFileInfo(isWebAddress(url) ? url.path() : localPath(s->address)).fileName();
    return file.isEmpty() ? s->name : file;
}

QString PlaylistSources::_save(const QList<Source>& next)
{
    const SettingsWriter::Result written = SettingsWriter::apply(
        QStringLiteral("live_sources"), [&next](QSettings& ini) {
            // The old array is cleared first; entries past the end of a shorter list, or a
            // guide_url no longer set, would otherwise stay behind.
            ini.remove(QStringLiteral("live_sources"));
            ini.beginWriteArray(QStringLiteral("live_sources"), int(next.size()));
            for (int i = 0; i < next.size(); ++i) {
                ini.setArrayIndex(i);
                ini.setValue(QStringLiteral("id"), next.at(i).id);
                ini.setValue(QStringLiteral("name"), next.at(i).name);
                ini.setValue(QStringLiteral("address"), next.at(i).address);
                if (!next.at(i).guideAddress.isEmpty())
                    ini.setValue(QStringLiteral("guide_url"), next.at(i).guideAddress);
            }
            ini.endArray();
        });
    if (!written.ok)
        return written.message;
    m_saveNote = written.message;
    m_sources = next;
    emit sourcesChanged();
    return QString();
}

QString PlaylistSources::add(const QString& rawAddress, const QString& name, QString* newId)
{
    const QString address = rawAddress.trimmed();
    if (const QString bad = problem(address); !bad.isEmpty())
        return bad;
    Source s;
    // The first 12 hex digits of a random UUID. Renaming keeps the id, which also names the disk
    // copy through cacheKey.
    s.id = QUuid::createUuid().toString(QUuid::Id128).left(12);
    const QString path = localPath(address);
    // A file is stored with its absolute path, so that it does not depend on the working folder; a
    // file: address becomes a plain path.
    s.address = !path.isEmpty() && !isWebAddress(QUrl(address)) ? QFileInfo(path).absoluteFilePath() : address;
    s.name = name.trimmed().isEmpty() ? defaultName(address) : name.trimmed();
    QList<Source> next = m_sources;
    next << s;
    if (const QString error = _save(next); !error.isEmpty())
        return error;
    if (newId)
        *newId = s.id;
    emit sourceAdded(s.id);
    return QString();
}

QString PlaylistSources::rename(const QString& id, const QString& name)
{
    const int i = indexOf(id);
    const QString trimmed = name.trimmed();
    if (i < 0)
        return QStringLiteral("This playlist is no longer in the list.");
    if (trimmed.isEmpty())
        return QStringLiteral("A playlist needs a name.");
    if (trimmed == m_sources.at(i).name)
        return QString();
    QList<Source> next = m_sources;
    next[i].name = trimmed;
    return _save(next);
}

QString PlaylistSources::setGuideAddress(const QString& id, const QString& rawAddress)
{
    const int i = indexOf(id);
    if (i < 0)
        return QStringLiteral("This playlist is no longer in the list.");
    const QString address = rawAddress.trimmed();
    // Several addresses may be given, split at commas, and one bad part refuses the whole text. An
    // empty text has no parts and clears the address, after which GuideService falls back to the
    // header's addresses.
    for (const QString& part : address.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (!isWebAddress(QUrl(part.trimmed())))
            return QStringLiteral("A guide address is an http:// or https:// address.");
    if (address == m_sources.at(i).guideAddress)
        return QString();
    QList<Source> next = m_sources;
    next[i].guideAddress = address;
    return _save(next);
}

// The reverse of cacheKey: iptv_cache gives the settings entry's id, iptv_cache_ab12 gives ab12,
// and other keys give an empty string.
QString PlaylistSources::idOfCacheKey(const QString& key)
{
    const QString prefix = QStringLiteral("iptv_cache_");
    if (key == cacheKey(settingsSourceId))
        return settingsSourceId;
    return key.startsWith(prefix) ? key.mid(prefix.size()) : QString();
}

QString PlaylistSources::remove(const QString& id, std::optional<std::pair<Source, int>>* removed)
{
    const int i = indexOf(id);
    if (i < 0)
        return QStringLiteral("This playlist is no longer in the list.");
    QList<Source> next = m_sources;
    const Source gone = next.takeAt(i);
    if (const QString error = _save(next); !error.isEmpty())
        return error;
    // The entry, its status included, and its old position are what restore needs to undo the
    // removal.
    if (removed)
        *removed = std::pair{gone, i};
    emit sourceRemoved(id);
    return QString();
}

QString PlaylistSources::restore(const Source& source, int index)
{
    if (indexOf(source.id) >= 0)
        return QString();
    QList<Source> next = m_sources;
    // The list may have shrunk since the removal: index 4 for a list of 2 is brought down to 2,
    // which appends.
    next.insert(qBound(0, index, int(next.size())), source);
    if (const QString error = _save(next); !error.isEmpty())
        return error;
    emit sourceAdded(source.id);
    return QString();
}

// A step past either end is no error and changes nothing: with 3 entries, moving index 2 by 1
// gives 3 and returns. The order matters beyond display, as GuideService::addresses follows it.
QString PlaylistSources::move(const QString& id, int delta)
{
    const int i = indexOf(id);
    const int to = i + delta;
    if (i < 0 || to < 0 || to >= m_sources.size())
        return QString();
    QList<Source> next = m_sources;
    next.move(i, to);
    return _save(next);
}

void PlaylistSources::requestRefresh(const QString& id)
{
    if (indexOf(id) >= 0)
        emit refreshRequested(id);
}

void PlaylistSources::setStatus(const QString& id, int channelCount, const QString& result, bool ok)
{
    const int i = indexOf(id);
    // The playlist may have been removed while its refresh ran; the late result is dropped.
    if (i < 0)
        return;
    Source& s = m_sources[i];
    // A failed refresh keeps the last known count: 120 stays 120 when a failure reports 0. A count
    // below 0 is not known yet, so the given one is taken.
    if (ok || s.channelCount < 0)
        s.channelCount = channelCount;
    s.lastRefresh = QDateTime::currentDateTime();
    s.lastResult = result;
    s.lastOk = ok;
    _saveStatus();
    emit statusChanged(id);
}

QString PlaylistSources::_statusFile()
{
    return Preferences::filePathIn(Preferences::folderPath(), QStringLiteral("live_sources_status"));
}

void PlaylistSources::_loadStatus()
{
    QFile file(_statusFile());
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QJsonObject all = QJsonDocument::fromJson(file.readAll()).object();
    // Entries without a saved status keep the values of a new Source. A missing channels value
    // becomes -1, which setStatus treats as not known.
    for (Source& s : m_sources) {
        const QJsonObject one = all.value(s.id).toObject();
        if (one.isEmpty())
            continue;
        s.channelCount = one.value(QLatin1String("channels")).toInt(-1);
        s.lastRefresh = QDateTime::fromString(one.value(QLatin1String("refreshed")).toString(), Qt::ISODate);
        s.lastResult = one.value(QLatin1String("result")).toString();
        s.lastOk = one.value(QLatin1String("ok")).toBool();
    }
}

void PlaylistSources::_saveStatus() const
{
    QJsonObject all;
    // Only playlists in the current list that have been refreshed are written, so the status of a
    // removed one drops out of the file at the next save.
    for (const Source& s : m_sources) {
        if (!s.lastRefresh.isValid())
            continue;
        all.insert(s.id, QJsonObject{{QStringLiteral("channels"), s.channelCount},
                                     {QStringLiteral("refreshed"), s.lastRefresh.toString(Qt::ISODate)},
                                     {QStringLiteral("result"), s.lastResult},
                                     {QStringLiteral("ok"), s.lastOk}});
    }
    QDir().mkpath(QFileInfo(_statusFile()).absolutePath());
    QSaveFile out(_statusFile());
    if (out.open(QIODevice::WriteOnly)) {
        out.write(QJsonDocument(all).toJson(QJsonDocument::Compact));
        out.commit();
    }
}
