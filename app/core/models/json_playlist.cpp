/*
 * Turns a JSON playlist text into a list of channels, stopping at the first value of a wrong kind
 * but keeping the channels found before it. decode first scans the whole text to check it and note
 * where each entry lies, then decodes the entries one by one from those positions; a text the scan
 * turns away goes to decodeDocument, which builds the full document. decodeEntry and appendChannel
 * do the same work on raw text and on a JSON object, so a change to the keys, fallbacks or order
 * of checks in one must be made in the other.
 */
#include "models/json_playlist.h"

#include "base/error.h"
#include "models/json_fields.h"
#include "models/json_members.h"
#include "models/json_scan.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <array>
#include <limits>
#include <optional>
#include <vector>

namespace {

// The first key form that is present (exists and is not null).
QJsonValue firstPresent(const QJsonObject& object, std::initializer_list<QLatin1String> keys,
                        QLatin1String* which = nullptr)
{
    // Null counts as absent, so {"Title": null, "title": "A"} gives "A" and puts title in `which`;
    // when both hold values, the key listed first wins.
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

// An absent or null list gives an empty array, so callers can loop over the result without a test.
// wrongKind ends the decoding by throwing, so toArray is reached only for a real list.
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

// The fallback stands in for an absent or null value only: an empty text is present and is
// returned as it is.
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

// Adds at most one channel. Name, logo and group are read before the servers, so a wrong kind in
// one of them stops decoding even when the entry has no usable server; decodeEntry keeps the same
// order so that the same error is met first.
void appendChannel(QList<IPTVChannel>& channels, const QJsonObject& entry)
{
    const QString name = textOf(entry, {QLatin1String("Title"), QLatin1String("title")},
                                QStringLiteral("Unknown Channel"));
    const QString logo = textOf(entry, {QLatin1String("Poster"), QLatin1String("Thumbnail"), QLatin1String("logo")},
                                QString());
    const QString group = textOf(entry, {QLatin1String("SubCategory"), QLatin1String("subcategory")},
                                 QStringLiteral("Live TV"));
    bool hasServers = false; // an entry without servers gives no channel
    const QJsonArray servers = arrayOf(entry, {QLatin1String("Servers"), QLatin1String("servers")}, &hasServers);
    for (const QJsonValue& serverValue : servers) {
        const QJsonObject server = JsonFields::objectOf(serverValue, QStringLiteral("A server"));
        const QString url = JsonFields::textForm(server.value(QLatin1String("url"))).trimmed();
        // A server with no address is passed over before its license is looked at, so a license of
        // a wrong kind there raises no error.
        if (url.isEmpty())
            continue;
        IPTVChannel channel;
        channel.name = name;
        channel.url = url;
        channel.logo = logo;
        channel.group = group;
        // Only the JSON value true marks the channel: the text "true" or the number 1 compares
        // unequal.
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

// The value of the first key form that is present (exists, not null), as the full decoder
// picks it. False when the object is not valid JSON or names a key form twice (the full
// decoder then decides).
bool pickMember(JsonScan& scan, QLatin1String first, QLatin1String second, std::optional<QByteArrayView>* picked)
{
    // Both forms are collected before choosing, as the second may come first in the text. With
    // {"categories": [1], "Categories": null} the null in a is passed over and b gives [1].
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
        // Going on after a match walks the object to its closing brace, so success also means that
        // its whole text is valid.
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
    // True with `picked` empty means that neither form holds a value, which playlistEntries treats
    // as an empty list and not as a failure.
    return true;
}

// Where one entry's text lies in the playlist (kept small: a playlist has hundreds of
// thousands).
struct EntrySpan {
    // Two 32-bit numbers take 8 bytes an entry, 1.6 MB for 200,000 entries; a view of pointer and
    // length takes 16 bytes on a 64-bit platform.
    quint32 offset;
    quint32 size;
};

// Where the text of every entry of the playlist lies, in order, found without building the
// document; nothing unless the whole text is plain valid JSON of the usual shape (an object
// whose categories are objects whose entries are objects), which the full decoder then
// handles.
std::optional<std::vector<EntrySpan>> playlistEntries(QByteArrayView body,
                                                      const std::function<void(const char*)>* progress)
{
    // Offsets are kept in 32 bits, so a longer text cannot be described here. One that starts with
    // a UTF-8 byte order mark is left to the full decoder as well.
    if (body.startsWith("\xEF\xBB\xBF") || body.size() > qsizetype(std::numeric_limits<quint32>::max()))
        return std::nullopt;
    std::vector<EntrySpan> entries;
    JsonScan top(body);
    top.setProgress(progress);
    std::optional<QByteArrayView> categories;
    // This pass checks the entire text, with atEnd refusing anything but white space after the
    // closing brace. The later walks go over text already known to be valid and refuse it only for
    // its shape or a doubled key.
    if (!pickMember(top, QLatin1String("Categories"), QLatin1String("categories"), &categories) || !top.atEnd())
        return std::nullopt;
    // An empty vector is still a result: decode then reports a complete playlist without channels.
    // Only nullopt sends the text to decodeDocument.
    if (!categories)
        return entries;
    if (JsonScan::kind(*categories) != '[')
        return std::nullopt;
    JsonScan list(*categories);
    list.setProgress(progress);
    // One category or entry of another shape gives up the whole scan. No channel has been made by
    // then, so decodeDocument starts from an empty list.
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
            // The view points into body, so the pointer difference is the entry's offset; the size
            // check at the top keeps both numbers within 32 bits.
            entries.push_back({quint32(entry.data() - body.data()), quint32(entry.size())});
            return true;
        });
    });
    if (!ok)
        return std::nullopt;
    return entries;
}

// One entry decoded straight from its text, exactly as appendChannel decodes the
// document's object (the same channel, the same errors). False when the entry names a
// wanted key twice: the caller decodes that entry as a document.
bool decodeEntry(QByteArrayView entry, QList<IPTVChannel>& channels, TextPool& groups)
{
    // The numbers in braces further down are positions in this array, so adding or moving a key
    // means changing them too: {2, 3, 4} is Poster, Thumbnail, logo in order of preference.
    static const std::array<QLatin1String, 9> entryKeys = {
        QLatin1String("Title"),       QLatin1String("title"),   QLatin1String("Poster"),
        QLatin1String("Thumbnail"),   QLatin1String("logo"),    QLatin1String("SubCategory"),
        QLatin1String("subcategory"), QLatin1String("Servers"), QLatin1String("servers")};
    std::array<std::optional<QByteArrayView>, 9> members;
    // Title and title are different keys and may both appear; only the same key twice gives up
    // here, before anything is added to channels.
    if (!JsonMembers::collectMembers(entry, entryKeys, members))
        return false;

    QLatin1String key;
    std::optional<QByteArrayView> value = JsonMembers::firstPresentOf(entryKeys, members, {0, 1}, &key);
    const QString name = JsonMembers::textValue(value, key, QStringLiteral("Unknown Channel"));
    value = JsonMembers::firstPresentOf(entryKeys, members, {2, 3, 4}, &key);
    const QString logo = JsonMembers::textValue(value, key, QString());
    value = JsonMembers::firstPresentOf(entryKeys, members, {5, 6}, &key);
    const QString group = groups.shared(JsonMembers::textValue(value, key, QStringLiteral("Live TV")));

    const std::optional<QByteArrayView> servers = JsonMembers::firstPresentOf(entryKeys, members, {7, 8}, &key);
    if (!servers)
        return true; // an entry without servers gives no channel
    if (JsonScan::kind(*servers) != '[')
        JsonFields::wrongKind(key, QStringLiteral("a list"), JsonMembers::documentValue(*servers));

    static const std::array<QLatin1String, 5> serverKeys = {QLatin1String("url"), QLatin1String("drm"),
                                                            QLatin1String("is_drm"), QLatin1String("license"),
                                                            QLatin1String("key")};
    // forEachElement also returns false when the visitor stops at the first usable server, so its
    // result cannot reveal a doubled key; this flag does.
    bool usual = true;
    JsonScan list(*servers);
    list.forEachElement([&](QByteArrayView server) {
        if (JsonScan::kind(server) != '{')
            throw FormatError(QStringLiteral("A server must be an object, got %1")
                                  .arg(JsonFields::kindName(JsonMembers::documentValue(server))));
        std::array<std::optional<QByteArrayView>, 5> fields;
        if (!JsonMembers::collectMembers(server, serverKeys, fields)) {
            // Servers passed before this one had no address, or the walk would have ended there.
            // No channel has been added yet, so the caller's second decoding of the entry cannot
            // double one.
            usual = false;
            return false;
        }
        QString url;
        // A missing or null url matches neither branch and stays empty, so the server is passed
        // over.
        if (fields[0] && JsonScan::kind(*fields[0]) == '"')
            url = JsonScan::decodeString(*fields[0]).trimmed();
        else if (fields[0] && JsonScan::kind(*fields[0]) != 'n')
            url = JsonFields::textForm(JsonMembers::documentValue(*fields[0])).trimmed();
        if (url.isEmpty())
            return true;
        IPTVChannel channel;
        channel.name = name;
        channel.url = std::move(url);
        channel.logo = logo;
        channel.group = group;
        // The raw text is compared, so the text "true" does not match: its quotes are part of the
        // view.
        channel.isDrm = (fields[1] && *fields[1] == QByteArrayView("true"))
                        || (fields[2] && *fields[2] == QByteArrayView("true"));
        QLatin1String licenseKey;
        if (const std::optional<QByteArrayView> license = JsonMembers::firstPresentOf(serverKeys, fields, {3, 4},
                                                                                      &licenseKey)) {
            if (JsonScan::kind(*license) != '"')
                JsonFields::wrongKind(licenseKey, QStringLiteral("a text"), JsonMembers::documentValue(*license));
            channel.license = JsonScan::decodeString(*license);
        }
        channels.append(std::move(channel));
        return false; // later servers of the entry are not used
    });
    return usual;
}

} // namespace

PlaylistParse JsonPlaylist::decode(QByteArrayView text, const std::function<void(const char*)>* progress)
{
    if (std::optional<std::vector<EntrySpan>> entries = playlistEntries(text, progress)) {
        PlaylistParse result;
        TextPool groups;
        try {
            // An entry gives at most one channel, so this room is enough and the list does not
            // grow while entries are decoded.
            result.channels.reserve(qsizetype(entries->size()));
            for (const EntrySpan& span : *entries) {
                const QByteArrayView entry = text.sliced(span.offset, span.size);
                if (!decodeEntry(entry, result.channels, groups)) {
                    // Only this entry is built as a document, from bytes wrapped without a copy,
                    // so a doubled key does not cost a document of the whole playlist.
                    const QJsonObject object =
                        QJsonDocument::fromJson(QByteArray::fromRawData(entry.data(), entry.size())).object();
                    appendChannel(result.channels, object);
                }
                // The scans have already reported positions further on, so these go back towards
                // the front: a caller cannot rely on positions only rising.
                if (progress)
                    (*progress)(entry.data() + entry.size());
            }
            // Reached only when no entry threw; otherwise `complete` stays false and the channels
            // of the entries before the failing one are kept.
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
    // The QByteArray borrows the caller's bytes, so they must stay in place until the call
    // returns.
    return decodeDocument(QByteArray::fromRawData(text.data(), text.size()));
}

// Errors about a playlist, category or entry that is not an object arise here, since
// playlistEntries turns such texts away.
PlaylistParse JsonPlaylist::decodeDocument(const QByteArray& text)
{
    PlaylistParse result;
    try {
        const QJsonValue root = JsonFields::decode(text);
        const QJsonObject top = JsonFields::objectOf(root, QStringLiteral("The playlist"));
        bool present = false;
        const QJsonArray categories = arrayOf(top, {QLatin1String("Categories"), QLatin1String("categories")},
                                              &present);
        for (const QJsonValue& categoryValue : categories) {
            const QJsonObject category = JsonFields::objectOf(categoryValue, QStringLiteral("A category"));
            const QJsonArray entries = arrayOf(category, {QLatin1String("Entries"), QLatin1String("entries")},
                                               &present);
            // Each entry's kind is checked just before its use, so the entries ahead of a wrong
            // one have already given their channels.
            for (const QJsonValue& entryValue : entries)
                appendChannel(result.channels, JsonFields::objectOf(entryValue, QStringLiteral("An entry")));
        }
        result.complete = true;
    } catch (const std::exception& e) {
        result.error = errorText(e);
    }
    return result;
}
