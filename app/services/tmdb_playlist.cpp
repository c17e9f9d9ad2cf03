#include "models/json_fields.h"
#include "platform/background.h"
#include "models/json_text_writer.h"
#include "base/error.h"
#include "platform/log.h"
#include "platform/preferences.h"
#include "services/tmdb_service_state.h"

#include <QCoro/QCoroFuture>
#include "models/json_scan.h"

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

// The stored list's channels, each object decoded on its own: a list of hundreds of
// thousands is never held as one document. Nothing when the text is not a plain valid
// list of objects (the full decoder then gives its verdict).
std::optional<QList<IPTVChannel>> storedChannelsByScan(const QByteArray& text)
{
    QList<IPTVChannel> channels;
    JsonScan scan(text);
    const bool ok = scan.forEachElement([&](QByteArrayView element) {
        if (JsonScan::kind(element) != '{')
            return false;
        const QJsonObject object = QJsonDocument::fromJson(QByteArray::fromRawData(element.data(), element.size())).object();
        channels.append(IPTVChannel::fromJson(object));
        return true;
    });
    if (!ok || !scan.atEnd())
        return std::nullopt;
    return channels;
}

DiskRead decodeStoredChannels(const std::optional<QByteArray>& text)
{
    DiskRead result;
    if (!text)
        return result;
    try {
        if (std::optional<QList<IPTVChannel>> scanned = storedChannelsByScan(*text)) {
            result.channels = std::move(scanned);
            return result;
        }
        const QJsonValue value = tmdb::decodeJson(*text);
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

namespace {

// The value of the first key form that is present (exists, not null), as the full decoder
// picks it. False when the object is not valid JSON or names a key form twice (the full
// decoder then decides).
bool pickMember(JsonScan& scan, QLatin1String first, QLatin1String second, std::optional<QByteArrayView>* picked)
{
    std::optional<QByteArrayView> a;
    std::optional<QByteArrayView> b;
    bool twice = false;
    const bool ok = scan.forEachMember([&](const QString& key, QByteArrayView value) {
        std::optional<QByteArrayView>& slot = key == first ? a : b;
        if (key == first || key == second) {
            twice = twice || slot.has_value();
            slot = value;
        }
        return true;
    });
    if (!ok || twice)
        return false;
    if (a && JsonScan::kind(*a) != 'n')
        *picked = a;
    else if (b && JsonScan::kind(*b) != 'n')
        *picked = b;
    else
        picked->reset();
    return true;
}

// The text of every entry of the playlist, in order, found without building the document;
// nothing unless the whole text is plain valid JSON of the usual shape (an object whose
// categories are objects whose entries are objects), which the full decoder then handles.
std::optional<std::vector<QByteArrayView>> playlistEntries(const QByteArray& body)
{
    if (body.startsWith("\xEF\xBB\xBF"))
        return std::nullopt;
    std::vector<QByteArrayView> entries;
    JsonScan top(body);
    std::optional<QByteArrayView> categories;
    if (!pickMember(top, QLatin1String("Categories"), QLatin1String("categories"), &categories) || !top.atEnd())
        return std::nullopt;
    if (!categories)
        return entries;
    if (JsonScan::kind(*categories) != '[')
        return std::nullopt;
    JsonScan list(*categories);
    const bool ok = list.forEachElement([&](QByteArrayView category) {
        if (JsonScan::kind(category) != '{')
            return false;
        JsonScan members(category);
        std::optional<QByteArrayView> found;
        if (!pickMember(members, QLatin1String("Entries"), QLatin1String("entries"), &found))
            return false;
        if (!found)
            return true;
        if (JsonScan::kind(*found) != '[')
            return false;
        JsonScan items(*found);
        return items.forEachElement([&](QByteArrayView entry) {
            if (JsonScan::kind(entry) != '{')
                return false;
            entries.push_back(entry);
            return true;
        });
    });
    if (!ok)
        return std::nullopt;
    return entries;
}

} // namespace

TMDBService::PlaylistParse TMDBService::_parseJSONPlaylist(const QByteArray& body)
{
    // The usual playlist is decoded entry by entry: a list of 200,000 channels never
    // stands in memory as one document. Anything unusual goes to the full decoder, whose
    // verdict (and error text) is the same for every text.
    if (std::optional<std::vector<QByteArrayView>> entries = playlistEntries(body)) {
        PlaylistParse result;
        try {
            for (QByteArrayView entry : *entries) {
                const QJsonObject object = QJsonDocument::fromJson(QByteArray::fromRawData(entry.data(), entry.size())).object();
                appendChannel(result.channels, object);
            }
            result.complete = true;
        } catch (const std::exception& e) {
            result.error = errorText(e);
        }
        return result;
    }
    return tmdb::decodePlaylistDocument(body);
}

TMDBService::PlaylistParse tmdb::decodePlaylistDocument(const QByteArray& body)
{
    TMDBService::PlaylistParse result;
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
