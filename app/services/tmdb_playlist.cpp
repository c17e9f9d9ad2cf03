#include "models/json_fields.h"
#include "platform/background.h"
#include "models/json_text_writer.h"
#include "base/error.h"
#include "platform/log.h"
#include "platform/preferences.h"
#include "services/tmdb_service_state.h"

#include <QCoro/QCoroFuture>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtConcurrent/QtConcurrentRun>

namespace {

const QString playlistCacheKey = QStringLiteral("iptv_cache");

// The first key form that is present (exists and is not null).
QJsonValue firstPresent(const QJsonObject& object, std::initializer_list<QLatin1String> keys, QLatin1String* which = nullptr)
{
    for (QLatin1String key : keys) {
        QJsonValue v = object.value(key);
        if (JsonFields::isPresent(v)) {
            if (which)
                *which = key;
            return v;
        }
    }
    return QJsonValue(QJsonValue::Undefined);
}

QJsonArray arrayOf(const QJsonObject& object, std::initializer_list<QLatin1String> keys, bool* present)
{
    QLatin1String key;
    const QJsonValue v = firstPresent(object, keys, &key);
    *present = !v.isUndefined();
    if (!*present)
        return {};
    if (!v.isArray())
        JsonFields::wrongKind(key, QStringLiteral("a list"), v);
    return v.toArray();
}

QString textOf(const QJsonObject& object, std::initializer_list<QLatin1String> keys, const QString& fallback)
{
    QLatin1String key;
    const QJsonValue v = firstPresent(object, keys, &key);
    if (v.isUndefined())
        return fallback;
    if (!v.isString())
        JsonFields::wrongKind(key, QStringLiteral("a text"), v);
    return v.toString();
}

QJsonObject objectOf(const QJsonValue& v, const QString& what)
{
    if (!v.isObject())
        throw FormatError(QStringLiteral("%1 must be an object, got %2").arg(what, JsonFields::kindName(v)));
    return v.toObject();
}

void appendChannel(QList<IPTVChannel>& channels, const QJsonObject& entry)
{
    const QString name = textOf(entry, {QLatin1String("Title"), QLatin1String("title")}, QStringLiteral("Unknown Channel"));
    const QString logo = textOf(entry, {QLatin1String("Poster"), QLatin1String("Thumbnail"), QLatin1String("logo")}, QString());
    const QString group = textOf(entry, {QLatin1String("SubCategory"), QLatin1String("subcategory")}, QStringLiteral("Live TV"));
    bool hasServers = false; // an entry without servers gives no channel
    const QJsonArray servers = arrayOf(entry, {QLatin1String("Servers"), QLatin1String("servers")}, &hasServers);
    for (const QJsonValue& serverValue : servers) {
        const QJsonObject server = objectOf(serverValue, QStringLiteral("A server"));
        const QString url = JsonFields::textForm(server.value(QLatin1String("url"))).trimmed();
        if (url.isEmpty())
            continue;
        IPTVChannel channel;
        channel.name = name;
        channel.url = url;
        channel.logo = logo;
        channel.group = group;
        channel.isDrm = server.value(QLatin1String("drm")) == QJsonValue(true)
            || server.value(QLatin1String("is_drm")) == QJsonValue(true);
        QLatin1String licenseKey;
        const QJsonValue license = firstPresent(server, {QLatin1String("license"), QLatin1String("key")}, &licenseKey);
        if (!license.isUndefined()) {
            if (!license.isString())
                JsonFields::wrongKind(licenseKey, QStringLiteral("a text"), license);
            channel.license = license.toString();
        }
        channels.append(std::move(channel));
        return; // later servers of the entry are not used
    }
}

struct DiskRead {
    std::optional<QList<IPTVChannel>> channels;
    QString error;
};

DiskRead decodeStoredChannels(const std::optional<QString>& text)
{
    DiskRead result;
    if (!text)
        return result;
    try {
        const QJsonValue value = tmdb::decodeJson(text->toUtf8());
        if (!value.isArray())
            throw FormatError(QStringLiteral("The stored channel list must be a JSON list, got %1").arg(JsonFields::kindName(value)));
        const QJsonArray array = value.toArray();
        QList<IPTVChannel> channels;
        channels.reserve(array.size());
        for (const QJsonValue& element : array)
            channels.append(IPTVChannel::fromJson(objectOf(element, QStringLiteral("A stored channel"))));
        result.channels = std::move(channels);
    } catch (const std::exception& e) {
        result.error = errorText(e);
    }
    return result;
}

} // namespace

TMDBService::PlaylistParse TMDBService::_parseJSONPlaylist(const QByteArray& body)
{
    PlaylistParse result;
    try {
        const QJsonValue root = tmdb::decodeJson(body);
        const QJsonObject top = objectOf(root, QStringLiteral("The playlist"));
        bool present = false;
        const QJsonArray categories = arrayOf(top, {QLatin1String("Categories"), QLatin1String("categories")}, &present);
        for (const QJsonValue& categoryValue : categories) {
            const QJsonObject category = objectOf(categoryValue, QStringLiteral("A category"));
            const QJsonArray entries = arrayOf(category, {QLatin1String("Entries"), QLatin1String("entries")}, &present);
            for (const QJsonValue& entryValue : entries)
                appendChannel(result.channels, objectOf(entryValue, QStringLiteral("An entry")));
        }
        result.complete = true;
    } catch (const std::exception& e) {
        result.error = errorText(e);
    }
    return result;
}

QCoro::Task<QList<IPTVChannel>> TMDBService::_fetchAndCacheIPTV(StatePtr state)
{
    QList<IPTVChannel> channels;
    bool store = false;
    try {
        QCoro::Task<HttpResponse> request = httpGet(QUrl(state->settings.playlistUrl), state->playlistOptions);
        const HttpResponse response = co_await request;
        if (response.status == 200) {
            // a playlist can hold hundreds of thousands of channels: decode it off the UI thread
            QFuture<PlaylistParse> decoding = QtConcurrent::run(backgroundPool(), &TMDBService::_parseJSONPlaylist, response.body);
            const PlaylistParse parsed = co_await decoding;
            if (!parsed.complete)
                logLine(QStringLiteral("Error parsing JSON IPTV: ") + state->redact(parsed.error));
            channels = parsed.channels; // shared, not copied element by element
            logLine(QStringLiteral("Fetched %1 channels from dralven.json").arg(parsed.channels.size()));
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
        // encoded off the UI thread and stored as UTF-8 as it is (the list may be tens of megabytes)
        QFuture<QByteArray> encoding = QtConcurrent::run(backgroundPool(), &tmdb::channelsJsonText, channels);
        const QByteArray text = co_await encoding;
        QCoro::Task<void> storing = prefs->setUtf8(playlistCacheKey, text);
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
        QFuture<DiskRead> reading = QtConcurrent::run(backgroundPool(), [file] { return decodeStoredChannels(Preferences::readFile(file)); });
        DiskRead read = co_await reading;
        if (read.error.isEmpty())
            co_return std::move(read.channels);
        logLine(QStringLiteral("Error reading IPTV from disk: ") + state->redact(read.error));
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error reading IPTV from disk: ") + state->redact(errorText(e)));
    }
    co_return std::nullopt;
}
