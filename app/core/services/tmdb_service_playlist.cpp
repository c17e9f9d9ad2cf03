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
    static const std::array<QLatin1String, 8> keys = {
        QLatin1String("name"),   QLatin1String("url"),     QLatin1String("logo"),       QLatin1String("group"),
        QLatin1String("is_drm"), QLatin1String("license"), QLatin1String("user_agent"), QLatin1String("referrer")};
    std::array<std::optional<QByteArrayView>, 8> values;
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
    QList<IPTVChannel> channels;
    bool store = false;
    try {
        // The answer goes to a file as it arrives and is decoded from there off the UI
        // thread: a playlist of tens of megabytes is never held whole, nor copied on the
        // UI thread. Without a temporary folder it is held in memory instead.
        auto spool = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/veldo-playlist-XXXXXX"));
        const bool spooled = spool->open();
        int status = 0;
        QByteArray body;
        if (spooled) {
            QCoro::Task<HttpResponse> request = httpDownload(QUrl(state->settings.playlistUrl), spool.get(),
                                                             state->playlistOptions);
            const HttpResponse response = co_await request;
            status = response.status;
        } else {
            QCoro::Task<HttpResponse> request = httpGet(QUrl(state->settings.playlistUrl), state->playlistOptions);
            HttpResponse response = co_await request;
            status = response.status;
            body = std::move(response.body);
        }
        if (status == 200) {
            QFuture<PlaylistParse> decoding;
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
            PlaylistParse parsed = co_await decoding;
            if (!parsed.complete)
                logLine(QStringLiteral("Error parsing JSON IPTV: ") + state->redact(parsed.error));
            channels = std::move(parsed.channels);
            logLine(QStringLiteral("Fetched %1 channels from dralven.json").arg(channels.size()));
            store = parsed.complete;
        }
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error fetching dralven.json IPTV: ") + state->redact(errorText(e)));
    }
    if (!store)
        co_return channels;

    try {
        QCoro::Task<Preferences*> opening = Preferences::getInstance();
        Preferences* prefs = co_await opening;
        // encoded and written in parts off the UI thread (the list may be tens of megabytes)
        QCoro::Task<void> storing = prefs->setUtf8InParts(
            playlistCacheKey, [channels](QIODevice& file) { return tmdb::writeChannelsJson(file, channels); });
        co_await storing;
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error fetching IPTV: ") + state->redact(errorText(e)));
        co_return QList<IPTVChannel>();
    }
    co_return channels;
}

QCoro::Task<std::optional<QList<IPTVChannel>>> TMDBService::_iptvFromDisk(StatePtr state)
{
    try {
        QCoro::Task<Preferences*> opening = Preferences::getInstance();
        Preferences* prefs = co_await opening;
        // read and decode off the UI thread; the job holds the file's path, not the store
        const QString file = prefs->filePath(playlistCacheKey);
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
