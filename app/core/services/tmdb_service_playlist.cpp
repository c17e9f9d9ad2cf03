#include "base/error.h"
#include "models/json_fields.h"
#include "models/json_members.h"
#include "models/json_playlist.h"
#include "models/json_scan.h"
#include "models/live_playlist.h"
#include "models/page_release.h"
#include "platform/background.h"
#include "platform/log.h"
#include "platform/preferences.h"
#include "services/guide_service.h"
#include "services/playlist_sources.h"
#include "services/stored_lists.h"
#include "services/tmdb_service_state.h"

#include <QCoro/QCoroFuture>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryFile>
#include <QtConcurrent/QtConcurrentRun>

#include <array>
#include <memory>

namespace {

const QString playlistCacheKey = QStringLiteral("iptv_cache");

struct DiskRead {
    std::optional<QList<IPTVChannel>> channels;
    QString error;
};

// The stored list decoded as one document (for texts that are not a plain valid list of
// objects: its verdict and error text are the reference).
DiskRead decodeStoredChannels(const std::optional<QByteArray>& text)
{
    DiskRead result;
    if (!text)
        return result;
    try {
        const QJsonValue value = JsonFields::decode(*text);
        if (!value.isArray())
            throw FormatError(
                QStringLiteral("The stored channel list must be a JSON list, got %1").arg(JsonFields::kindName(value)));
        const QJsonArray array = value.toArray();
        QList<IPTVChannel> channels;
        channels.reserve(array.size());
        for (const QJsonValue& element : array)
            channels.append(IPTVChannel::fromJson(JsonFields::objectOf(element, QStringLiteral("A stored channel"))));
        result.channels = std::move(channels);
    } catch (const std::exception& e) {
        result.error = errorText(e);
    }
    return result;
}

// One stored channel decoded straight from its text, as IPTVChannel::fromJson decodes the
// object (the same values, the same errors). Nothing when the object names a key twice.
std::optional<IPTVChannel> decodeStoredChannel(QByteArrayView object, TextPool& groups)
{
    static const std::array<QLatin1String, 10> keys = {
        QLatin1String("name"),   QLatin1String("url"),     QLatin1String("logo"),       QLatin1String("group"),
        QLatin1String("is_drm"), QLatin1String("license"), QLatin1String("user_agent"), QLatin1String("referrer"),
        QLatin1String("tvg_id"), QLatin1String("tvg_name")};
    std::array<std::optional<QByteArrayView>, 10> values;
    if (!JsonMembers::collectMembers(object, keys, values))
        return std::nullopt;
    auto present = [&values](size_t i) {
        return values[i] && JsonScan::kind(*values[i]) != 'n' ? values[i] : std::nullopt;
    };
    IPTVChannel channel;
    channel.name = JsonMembers::textValue(present(0), keys[0], QString());
    channel.url = JsonMembers::textValue(present(1), keys[1], QString());
    channel.logo = JsonMembers::textValue(present(2), keys[2], QString());
    channel.group = groups.shared(JsonMembers::textValue(present(3), keys[3], QStringLiteral("General")));
    if (const std::optional<QByteArrayView> drm = present(4)) {
        if (*drm != QByteArrayView("true") && *drm != QByteArrayView("false"))
            JsonFields::wrongKind(keys[4], QStringLiteral("a boolean"), JsonMembers::documentValue(*drm));
        channel.isDrm = *drm == QByteArrayView("true");
    }
    if (const std::optional<QByteArrayView> license = present(5))
        channel.license = JsonMembers::textValue(license, keys[5], QString());
    channel.userAgent = JsonMembers::textValue(present(6), keys[6], QString());
    channel.referrer = JsonMembers::textValue(present(7), keys[7], QString());
    channel.tvgId = JsonMembers::textValue(present(8), keys[8], QString());
    channel.tvgName = JsonMembers::textValue(present(9), keys[9], QString());
    return channel;
}

// The stored channel list in the file at `path`, read through a mapping whose pages are let
// go behind the decoder and decoded object by object; a text that is not a plain valid
// list of objects goes to the full decoder, whose verdict it then gets.
DiskRead readStoredChannels(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return DiskRead(); // nothing stored
    const qint64 size = file.size();
    uchar* mapped = size > 0 ? file.map(0, size) : nullptr;
    if (!mapped)
        return decodeStoredChannels(file.readAll());
    const QByteArrayView text(reinterpret_cast<const char*>(mapped), qsizetype(size));
    PageRelease release(text);

    DiskRead result;
    qsizetype count = 0;
    JsonScan counting(text);
    counting.setProgress(release.progress());
    const bool plain = counting.forEachElement([&count](QByteArrayView element) {
        ++count;
        return JsonScan::kind(element) == '{';
    }) && counting.atEnd();
    if (plain) {
        try {
            QList<IPTVChannel> channels;
            channels.reserve(count); // grown step by step, a long list would stand twice in memory
            TextPool groups;
            JsonScan scan(text);
            scan.setProgress(release.progress());
            scan.forEachElement([&](QByteArrayView element) {
                std::optional<IPTVChannel> channel = decodeStoredChannel(element, groups);
                if (!channel)
                    channel = IPTVChannel::fromJson(
                        QJsonDocument::fromJson(QByteArray::fromRawData(element.data(), element.size())).object());
                channels.append(std::move(*channel));
                return true;
            });
            result.channels = std::move(channels);
        } catch (const std::exception& e) {
            result.error = errorText(e);
        }
    } else {
        result = decodeStoredChannels(QByteArray::fromRawData(text.data(), text.size()));
    }
    file.unmap(mapped);
    return result;
}

} // namespace

TMDBService::PlaylistParse TMDBService::_parseJSONPlaylist(const QByteArray& body)
{
    return JsonPlaylist::decode(body);
}

bool tmdb::writeChannelsJson(QIODevice& out, const QList<IPTVChannel>& channels)
{
    // the stored form of the list, written in parts of about 256 KB: the text of a long
    // list never stands whole in memory
    constexpr qsizetype part = 256 * 1024;
    QByteArray buffer;
    buffer.reserve(part + 4096);
    buffer.append('[');
    for (qsizetype i = 0; i < channels.size(); ++i) {
        if (i)
            buffer.append(',');
        buffer.append(channels.at(i).toJsonText());
        if (buffer.size() >= part) {
            if (out.write(buffer) != buffer.size())
                return false;
            buffer.clear(); // keeps its capacity
        }
    }
    buffer.append(']');
    return out.write(buffer) == buffer.size();
}

QByteArray tmdb::channelsJsonText(const QList<IPTVChannel>& channels)
{
    QBuffer text;
    text.open(QIODevice::WriteOnly);
    writeChannelsJson(text, channels);
    return text.data();
}

QCoro::Task<QList<IPTVChannel>> TMDBService::_fetchAndCacheIPTV(StatePtr state)
{
    QCoro::Task<PlaylistOutcome> fetching = _fetchAndCachePlaylist(state, state->settings.playlistUrl, playlistCacheKey,
                                                                   QStringLiteral("dralven.json"), 0);
    PlaylistOutcome outcome = co_await fetching;
    co_return std::move(outcome.channels);
}

QCoro::Task<TMDBService::PlaylistOutcome> TMDBService::getPlaylist(QString address, QString cacheKey, QString logName,
                                                                   qsizetype maxChannels)
{
    return _fetchAndCachePlaylist(m_state, std::move(address), std::move(cacheKey), std::move(logName), maxChannels);
}

QCoro::Task<std::optional<QList<IPTVChannel>>> TMDBService::getPlaylistFromDisk(QString cacheKey)
{
    return _playlistFromDisk(m_state, std::move(cacheKey));
}

QCoro::Task<TMDBService::PlaylistOutcome> TMDBService::_fetchAndCachePlaylist(StatePtr state, QString address,
                                                                              QString cacheKey, QString logName,
                                                                              qsizetype maxChannels)
{
    PlaylistOutcome outcome;
    QList<IPTVChannel>& channels = outcome.channels;
    bool store = false;
    // an address without an http(s) scheme is a local file (a path or a file: address)
    const QUrl url(address);
    const bool local = url.isLocalFile() || (url.scheme().size() <= 1 && !address.isEmpty());
    try {
        QFuture<PlaylistParse> decoding;
        int status = 200;
        if (local) {
            const QString path = url.isLocalFile() ? url.toLocalFile() : address;
            QFile probe(path);
            if (!probe.open(QIODevice::ReadOnly))
                throw Exception(QStringLiteral("The file cannot be read: ") + path);
            probe.close();
            decoding = QtConcurrent::run(backgroundPool(), [path] { return LivePlaylist::decodeFile(path); });
        } else {
            // The answer goes to a file as it arrives and is decoded from there off the UI
            // thread: a playlist of tens of megabytes is never held whole, nor copied on the
            // UI thread. Without a temporary folder it is held in memory instead.
            auto spool = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/veldo-playlist-XXXXXX"));
            const bool spooled = spool->open();
            QByteArray body;
            if (spooled) {
                QCoro::Task<HttpResponse> request = httpDownload(url, spool.get(), state->playlistOptions);
                const HttpResponse response = co_await request;
                status = response.status;
            } else {
                QCoro::Task<HttpResponse> request = httpGet(url, state->playlistOptions);
                HttpResponse response = co_await request;
                status = response.status;
                body = std::move(response.body);
            }
            if (status == 200) {
                if (spooled) {
                    if (!spool->flush())
                        throw Exception(QStringLiteral("Cannot write the playlist to ") + spool->fileName()
                                        + QStringLiteral(": ") + spool->errorString());
                    // the decoding job removes the file when it is done (no large file is
                    // dropped on the UI thread)
                    const QString path = spool->fileName();
                    spool->setAutoRemove(false);
                    spool.reset();
                    decoding = QtConcurrent::run(backgroundPool(), [path] {
                        PlaylistParse parsed = LivePlaylist::decodeFile(path);
                        QFile::remove(path);
                        return parsed;
                    });
                } else {
                    // a playlist can hold hundreds of thousands of channels: decode it off the UI thread
                    decoding = QtConcurrent::run(backgroundPool(),
                                                 [text = std::move(body)] { return LivePlaylist::decode(text); });
                }
            } else {
                outcome.result = QStringLiteral("The server answered %1").arg(status);
            }
        }
        if (status == 200) {
            PlaylistParse parsed = co_await decoding;
            if (!parsed.complete)
                logLine(QStringLiteral("Error parsing JSON IPTV: ") + state->redact(parsed.error));
            // the guides the playlist's header names (a playlist that could not be read
            // names none, and leaves those it named before)
            if (const QString sourceId = PlaylistSources::idOfCacheKey(cacheKey);
                !sourceId.isEmpty() && (parsed.complete || !parsed.channels.isEmpty()))
                GuideService::notePlaylistGuides(sourceId, parsed.guideUrls);
            channels = std::move(parsed.channels);
            logLine(QStringLiteral("Fetched %1 channels from %2").arg(channels.size()).arg(logName));
            store = parsed.complete;
            if (!parsed.complete && channels.isEmpty())
                outcome.result = QStringLiteral("Not a playlist (neither M3U nor the JSON playlist form): ")
                                 + state->redact(parsed.error);
            else if (!parsed.complete)
                outcome.result = QStringLiteral("%1 channels, then an error: %2")
                                     .arg(channels.size())
                                     .arg(state->redact(parsed.error));
            else if (channels.isEmpty())
                outcome.result = QStringLiteral("The playlist holds no channels");
            else
                outcome.result = channels.size() == 1 ? QStringLiteral("1 channel")
                                                      : QStringLiteral("%L1 channels").arg(channels.size());
            if (maxChannels > 0 && channels.size() > maxChannels) {
                outcome.result = QStringLiteral(
                                     "Too large: %L1 channels (at most %L2 per playlist); the last copy is kept")
                                     .arg(channels.size())
                                     .arg(maxChannels);
                channels.clear();
                store = false;
            }
        }
    } catch (const std::exception& e) {
        const QString text = state->redact(errorText(e));
        logLine(QStringLiteral("Error fetching %1 IPTV: ").arg(logName) + text);
        outcome.result = local ? text : QStringLiteral("No answer: ") + text;
    }
    if (!store)
        co_return outcome;

    try {
        QCoro::Task<Preferences*> opening = Preferences::getInstance();
        Preferences* prefs = co_await opening;
        // encoded and written in parts off the UI thread (the list may be tens of megabytes)
        QCoro::Task<void> storing = prefs->setUtf8InParts(
            cacheKey, [channels](QIODevice& file) { return tmdb::writeChannelsJson(file, channels); });
        co_await storing;
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error fetching IPTV: ") + state->redact(errorText(e)));
        outcome.result = QStringLiteral("No copy could be kept: ") + state->redact(errorText(e));
        channels.clear();
        co_return outcome;
    }
    outcome.fresh = true;
    co_return outcome;
}

QCoro::Task<std::optional<QList<IPTVChannel>>> TMDBService::_iptvFromDisk(StatePtr state)
{
    return _playlistFromDisk(std::move(state), playlistCacheKey);
}

QCoro::Task<std::optional<QList<IPTVChannel>>> TMDBService::_playlistFromDisk(StatePtr state, QString cacheKey)
{
    try {
        QCoro::Task<Preferences*> opening = Preferences::getInstance();
        Preferences* prefs = co_await opening;
        // read and decode off the UI thread; the job holds the file's path, not the store
        const QString file = prefs->filePath(cacheKey);
        QFuture<DiskRead> reading = QtConcurrent::run(backgroundPool(), [file] { return readStoredChannels(file); });
        DiskRead read = co_await reading;
        if (read.error.isEmpty())
            co_return std::move(read.channels);
        logLine(QStringLiteral("Error reading IPTV from disk: ") + state->redact(read.error));
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error reading IPTV from disk: ") + state->redact(errorText(e)));
    }
    co_return std::nullopt;
}
