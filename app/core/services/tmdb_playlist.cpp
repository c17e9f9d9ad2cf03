#include "models/json_fields.h"
#include "platform/background.h"
#include "models/json_text_writer.h"
#include "base/error.h"
#include "platform/log.h"
#include "platform/preferences.h"
#include "services/tmdb_service_state.h"

#include <QCoro/QCoroFuture>
#include "models/json_scan.h"
#include "models/m3u_playlist.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryFile>
#include <QtConcurrent/QtConcurrentRun>

#include <array>
#include <limits>
#include <memory>
#include <span>

#ifdef Q_OS_UNIX
#include <sys/mman.h>
#include <unistd.h>
#endif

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

// The stored list decoded as one document (for texts that are not a plain valid list of
// objects: its verdict and error text are the reference).
DiskRead decodeStoredChannels(const std::optional<QByteArray>& text)
{
    DiskRead result;
    if (!text)
        return result;
    try {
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
    const bool ok = scan.forEachRawMember([&](QByteArrayView key, QByteArrayView value) {
        const bool isFirst = JsonScan::keyIs(key, first);
        if (isFirst || JsonScan::keyIs(key, second)) {
            std::optional<QByteArrayView>& slot = isFirst ? a : b;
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

// Where one entry's text lies in the playlist (kept small: a playlist has hundreds of
// thousands).
struct EntrySpan {
    quint32 offset;
    quint32 size;
};

// Where the text of every entry of the playlist lies, in order, found without building the
// document; nothing unless the whole text is plain valid JSON of the usual shape (an object
// whose categories are objects whose entries are objects), which the full decoder then
// handles.
std::optional<std::vector<EntrySpan>> playlistEntries(QByteArrayView body, const std::function<void(const char*)>* progress)
{
    if (body.startsWith("\xEF\xBB\xBF") || body.size() > qsizetype(std::numeric_limits<quint32>::max()))
        return std::nullopt;
    std::vector<EntrySpan> entries;
    JsonScan top(body);
    top.setProgress(progress);
    std::optional<QByteArrayView> categories;
    if (!pickMember(top, QLatin1String("Categories"), QLatin1String("categories"), &categories) || !top.atEnd())
        return std::nullopt;
    if (!categories)
        return entries;
    if (JsonScan::kind(*categories) != '[')
        return std::nullopt;
    JsonScan list(*categories);
    list.setProgress(progress);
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
            entries.push_back({quint32(entry.data() - body.data()), quint32(entry.size())});
            return true;
        });
    });
    if (!ok)
        return std::nullopt;
    return entries;
}

// One value's text decoded as the full decoder sees it (for the rare values the entry
// decoder does not read itself: numbers, lists and objects where a text is expected).
QJsonValue documentValue(QByteArrayView value)
{
    QByteArray list;
    list.reserve(value.size() + 2);
    list.append('[').append(value.data(), value.size()).append(']');
    return QJsonDocument::fromJson(list).array().at(0);
}

// The members of one object the decoder wants, each at most once: values[i] holds the
// value of keys[i]. False when a wanted key is named twice (the full decoder then decides).
bool collectMembers(QByteArrayView object, std::span<const QLatin1String> keys, std::span<std::optional<QByteArrayView>> values)
{
    bool twice = false;
    JsonScan scan(object);
    scan.forEachRawMember([&](QByteArrayView key, QByteArrayView value) {
        for (size_t i = 0; i < keys.size(); ++i) {
            if (JsonScan::keyIs(key, keys[i])) {
                twice = twice || values[i].has_value();
                values[i] = value;
                break;
            }
        }
        return !twice;
    });
    return !twice;
}

// The first of the values (by index, in the given order) that is present (not null), with
// its key.
std::optional<QByteArrayView> firstPresentOf(std::span<const QLatin1String> keys, std::span<const std::optional<QByteArrayView>> values,
                                             std::initializer_list<size_t> order, QLatin1String* which)
{
    for (size_t i : order) {
        if (values[i] && JsonScan::kind(*values[i]) != 'n') {
            *which = keys[i];
            return values[i];
        }
    }
    return std::nullopt;
}

QString textValue(std::optional<QByteArrayView> value, QLatin1String key, const QString& fallback)
{
    if (!value)
        return fallback;
    if (JsonScan::kind(*value) != '"')
        JsonFields::wrongKind(key, QStringLiteral("a text"), documentValue(*value));
    return JsonScan::decodeString(*value);
}

// Equal texts (the few group names of a playlist) share one copy.
class TextPool {
public:
    QString shared(QString text)
    {
        const auto it = m_texts.constFind(text);
        if (it != m_texts.constEnd())
            return *it;
        m_texts.insert(text);
        return text;
    }

private:
    QSet<QString> m_texts;
};

// One entry decoded straight from its text, exactly as appendChannel decodes the
// document's object (the same channel, the same errors). False when the entry names a
// wanted key twice: the caller decodes that entry as a document.
bool decodeEntry(QByteArrayView entry, QList<IPTVChannel>& channels, TextPool& groups)
{
    static const std::array<QLatin1String, 9> entryKeys = {
        QLatin1String("Title"),       QLatin1String("title"),       QLatin1String("Poster"),
        QLatin1String("Thumbnail"),   QLatin1String("logo"),        QLatin1String("SubCategory"),
        QLatin1String("subcategory"), QLatin1String("Servers"),     QLatin1String("servers")};
    std::array<std::optional<QByteArrayView>, 9> members;
    if (!collectMembers(entry, entryKeys, members))
        return false;

    QLatin1String key;
    std::optional<QByteArrayView> value = firstPresentOf(entryKeys, members, {0, 1}, &key);
    const QString name = textValue(value, key, QStringLiteral("Unknown Channel"));
    value = firstPresentOf(entryKeys, members, {2, 3, 4}, &key);
    const QString logo = textValue(value, key, QString());
    value = firstPresentOf(entryKeys, members, {5, 6}, &key);
    const QString group = groups.shared(textValue(value, key, QStringLiteral("Live TV")));

    const std::optional<QByteArrayView> servers = firstPresentOf(entryKeys, members, {7, 8}, &key);
    if (!servers)
        return true; // an entry without servers gives no channel
    if (JsonScan::kind(*servers) != '[')
        JsonFields::wrongKind(key, QStringLiteral("a list"), documentValue(*servers));

    static const std::array<QLatin1String, 5> serverKeys = {QLatin1String("url"), QLatin1String("drm"), QLatin1String("is_drm"),
                                                           QLatin1String("license"), QLatin1String("key")};
    bool usual = true;
    JsonScan list(*servers);
    list.forEachElement([&](QByteArrayView server) {
        if (JsonScan::kind(server) != '{')
            throw FormatError(QStringLiteral("A server must be an object, got %1").arg(JsonFields::kindName(documentValue(server))));
        std::array<std::optional<QByteArrayView>, 5> fields;
        if (!collectMembers(server, serverKeys, fields)) {
            usual = false;
            return false;
        }
        QString url;
        if (fields[0] && JsonScan::kind(*fields[0]) == '"')
            url = JsonScan::decodeString(*fields[0]).trimmed();
        else if (fields[0] && JsonScan::kind(*fields[0]) != 'n')
            url = JsonFields::textForm(documentValue(*fields[0])).trimmed();
        if (url.isEmpty())
            return true;
        IPTVChannel channel;
        channel.name = name;
        channel.url = std::move(url);
        channel.logo = logo;
        channel.group = group;
        channel.isDrm = (fields[1] && *fields[1] == QByteArrayView("true")) || (fields[2] && *fields[2] == QByteArrayView("true"));
        QLatin1String licenseKey;
        if (const std::optional<QByteArrayView> license = firstPresentOf(serverKeys, fields, {3, 4}, &licenseKey)) {
            if (JsonScan::kind(*license) != '"')
                JsonFields::wrongKind(licenseKey, QStringLiteral("a text"), documentValue(*license));
            channel.license = JsonScan::decodeString(*license);
        }
        channels.append(std::move(channel));
        return false; // later servers of the entry are not used
    });
    return usual;
}

// Lets go of the pages of a mapped text behind the decoder, so a playlist read from a
// file never stands whole in memory. The pages are clean copies of the file: the system
// reads them again should anything look back.
class PageRelease {
public:
    explicit PageRelease(QByteArrayView text) : m_start(text.data()), m_released(text.data()) {}

    void upTo(const char* position)
    {
#ifdef Q_OS_UNIX
        static const qsizetype page = qsizetype(sysconf(_SC_PAGESIZE));
        constexpr qsizetype step = 256 * 1024;
        if (position < m_released)
            m_released = m_start; // the next walk through the text
        if (position - m_released < step)
            return;
        const qsizetype offset = (position - m_start) / page * page;
        const char* until = m_start + offset;
        if (until <= m_released)
            return;
        madvise(const_cast<char*>(m_released), size_t(until - m_released), MADV_DONTNEED);
        m_released = until;
#else
        // elsewhere the system trims clean file pages from the working set itself
        Q_UNUSED(position);
#endif
    }

private:
    const char* m_start;
    const char* m_released;
};

// A JSON playlist's text decoded: entry by entry when it has the usual shape, else as one
// document. `release` (when given) sees the decoder's progress through the text.
TMDBService::PlaylistParse decodeJsonPlaylistText(QByteArrayView text, PageRelease* release)
{
    const std::function<void(const char*)> progress = [release](const char* position) { release->upTo(position); };
    const std::function<void(const char*)>* progressHook = release ? &progress : nullptr;
    if (std::optional<std::vector<EntrySpan>> entries = playlistEntries(text, progressHook)) {
        TMDBService::PlaylistParse result;
        TextPool groups;
        try {
            result.channels.reserve(qsizetype(entries->size()));
            for (const EntrySpan& span : *entries) {
                const QByteArrayView entry = text.sliced(span.offset, span.size);
                if (!decodeEntry(entry, result.channels, groups)) {
                    const QJsonObject object = QJsonDocument::fromJson(QByteArray::fromRawData(entry.data(), entry.size())).object();
                    appendChannel(result.channels, object);
                }
                if (release)
                    release->upTo(entry.data() + entry.size());
            }
            result.complete = true;
        } catch (const std::exception& e) {
            result.error = errorText(e);
        }
        // room kept for entries that gave no channel goes back when it is much (a copy of a
        // nearly full list would cost more at its peak than it saves)
        if (result.channels.capacity() - result.channels.size() > result.channels.capacity() / 4)
            result.channels.squeeze();
        return result;
    }
    return tmdb::decodePlaylistDocument(QByteArray::fromRawData(text.data(), text.size()));
}

// The playlist's text decoded: an M3U playlist line by line; JSON entry by entry when it
// has the usual shape, else as one document. `release` (when given) sees the decoder's
// progress through the text.
TMDBService::PlaylistParse decodePlaylistText(QByteArrayView text, PageRelease* release)
{
    const std::function<void(const char*)> progress = [release](const char* position) { release->upTo(position); };
    const std::function<void(const char*)>* progressHook = release ? &progress : nullptr;
    if (M3uPlaylist::isM3u(text)) {
        TMDBService::PlaylistParse result;
        result.channels = M3uPlaylist::decode(text, progressHook);
        result.complete = true; // a malformed line loses only what it cannot say
        return result;
    }
    return decodeJsonPlaylistText(text, release);
}

// One stored channel decoded straight from its text, as IPTVChannel::fromJson decodes the
// object (the same values, the same errors). Nothing when the object names a key twice.
std::optional<IPTVChannel> decodeStoredChannel(QByteArrayView object, TextPool& groups)
{
    static const std::array<QLatin1String, 8> keys = {
        QLatin1String("name"),   QLatin1String("url"),     QLatin1String("logo"),       QLatin1String("group"),
        QLatin1String("is_drm"), QLatin1String("license"), QLatin1String("user_agent"), QLatin1String("referrer")};
    std::array<std::optional<QByteArrayView>, 8> values;
    if (!collectMembers(object, keys, values))
        return std::nullopt;
    auto present = [&values](size_t i) {
        return values[i] && JsonScan::kind(*values[i]) != 'n' ? values[i] : std::nullopt;
    };
    IPTVChannel channel;
    channel.name = textValue(present(0), keys[0], QString());
    channel.url = textValue(present(1), keys[1], QString());
    channel.logo = textValue(present(2), keys[2], QString());
    channel.group = groups.shared(textValue(present(3), keys[3], QStringLiteral("General")));
    if (const std::optional<QByteArrayView> drm = present(4)) {
        if (*drm != QByteArrayView("true") && *drm != QByteArrayView("false"))
            JsonFields::wrongKind(keys[4], QStringLiteral("a boolean"), documentValue(*drm));
        channel.isDrm = *drm == QByteArrayView("true");
    }
    if (const std::optional<QByteArrayView> license = present(5))
        channel.license = textValue(license, keys[5], QString());
    channel.userAgent = textValue(present(6), keys[6], QString());
    channel.referrer = textValue(present(7), keys[7], QString());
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
    const std::function<void(const char*)> progress = [&release](const char* position) { release.upTo(position); };

    DiskRead result;
    qsizetype count = 0;
    JsonScan counting(text);
    counting.setProgress(&progress);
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
            scan.setProgress(&progress);
            scan.forEachElement([&](QByteArrayView element) {
                std::optional<IPTVChannel> channel = decodeStoredChannel(element, groups);
                if (!channel)
                    channel = IPTVChannel::fromJson(QJsonDocument::fromJson(QByteArray::fromRawData(element.data(), element.size())).object());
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
    // The usual playlist is decoded entry by entry: a list of 200,000 channels never
    // stands in memory as one document. Anything unusual goes to the full decoder, whose
    // verdict (and error text) is the same for every text.
    return decodeJsonPlaylistText(body, nullptr);
}

TMDBService::PlaylistParse tmdb::decodePlaylist(const QByteArray& body)
{
    return decodePlaylistText(body, nullptr);
}

TMDBService::PlaylistParse tmdb::decodePlaylistFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return decodePlaylistText(QByteArrayView(), nullptr); // as an empty answer
    const qint64 size = file.size();
    if (size == 0)
        return decodePlaylistText(QByteArrayView(), nullptr);
    if (uchar* mapped = file.map(0, size)) {
        const QByteArrayView text(reinterpret_cast<const char*>(mapped), qsizetype(size));
        PageRelease release(text);
        TMDBService::PlaylistParse result = decodePlaylistText(text, &release);
        file.unmap(mapped);
        return result;
    }
    const QByteArray body = file.readAll();
    return decodePlaylistText(body, nullptr);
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
    QCoro::Task<PlaylistOutcome> fetching =
        _fetchAndCachePlaylist(state, state->settings.playlistUrl, playlistCacheKey, QStringLiteral("dralven.json"), 0);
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
            decoding = QtConcurrent::run(backgroundPool(), [path] { return tmdb::decodePlaylistFile(path); });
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
                        throw Exception(QStringLiteral("Cannot write the playlist to ") + spool->fileName() + QStringLiteral(": ")
                                        + spool->errorString());
                    // the decoding job removes the file when it is done (no large file is
                    // dropped on the UI thread)
                    const QString path = spool->fileName();
                    spool->setAutoRemove(false);
                    spool.reset();
                    decoding = QtConcurrent::run(backgroundPool(), [path] {
                        PlaylistParse parsed = tmdb::decodePlaylistFile(path);
                        QFile::remove(path);
                        return parsed;
                    });
                } else {
                    // a playlist can hold hundreds of thousands of channels: decode it off the UI thread
                    decoding = QtConcurrent::run(backgroundPool(), [text = std::move(body)] { return tmdb::decodePlaylist(text); });
                }
            } else {
                outcome.result = QStringLiteral("The server answered %1").arg(status);
            }
        }
        if (status == 200) {
            PlaylistParse parsed = co_await decoding;
            if (!parsed.complete)
                logLine(QStringLiteral("Error parsing JSON IPTV: ") + state->redact(parsed.error));
            channels = std::move(parsed.channels);
            logLine(QStringLiteral("Fetched %1 channels from %2").arg(channels.size()).arg(logName));
            store = parsed.complete;
            if (!parsed.complete && channels.isEmpty())
                outcome.result = QStringLiteral("Not a playlist (neither M3U nor the JSON playlist form): ")
                                 + state->redact(parsed.error);
            else if (!parsed.complete)
                outcome.result = QStringLiteral("%1 channels, then an error: %2").arg(channels.size()).arg(state->redact(parsed.error));
            else if (channels.isEmpty())
                outcome.result = QStringLiteral("The playlist holds no channels");
            else
                outcome.result = channels.size() == 1 ? QStringLiteral("1 channel") : QStringLiteral("%L1 channels").arg(channels.size());
            if (maxChannels > 0 && channels.size() > maxChannels) {
                outcome.result = QStringLiteral("Too large: %L1 channels (at most %L2 per playlist); the last copy is kept")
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
        QCoro::Task<void> storing = prefs->setUtf8InParts(cacheKey, [channels](QIODevice& file) {
            return tmdb::writeChannelsJson(file, channels);
        });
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
