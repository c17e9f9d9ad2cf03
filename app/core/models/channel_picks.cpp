/*
 * Holds the favourites and the recently opened channels and converts such lists to JSON bytes and
 * back. The order of the favourites lives in a list and membership in a set, so each change has to
 * touch both. Decoding drops damaged and repeated entries but knows no limits; those are applied
 * by the setters and when a channel is added.
 */
#include "models/channel_picks.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

const QString ChannelPicks::favouritesKey = QStringLiteral("iptv_favourites");
const QString ChannelPicks::recentKey = QStringLiteral("iptv_recent");

bool ChannelPicks::toggleFavourite(const IPTVChannel& channel, std::optional<Key>* dropped)
{
    const Key key = keyOf(channel);
    // The set's answer decides the path: a key it held is also taken out of the list, and nothing
    // is added.
    if (m_favouriteSet.remove(key)) {
        m_favourites.removeOne(key);
        return false;
    }
    // Room is made before the append, so the list stays within 500. Additions go to the back,
    // which makes the front the oldest.
    if (m_favourites.size() >= kFavouritesLimit) {
        const Key oldest = m_favourites.takeFirst();
        m_favouriteSet.remove(oldest);
        if (dropped)
            *dropped = oldest;
    }
    m_favourites.append(key);
    m_favouriteSet.insert(key);
    return true;
}

QString ChannelPicks::favouritesFullText(const Key& dropped)
{
    return QStringLiteral("Favourites hold up to %1 channels: \u201C%2\u201D, the oldest, was removed.")
        .arg(kFavouritesLimit)
        .arg(dropped.name);
}

void ChannelPicks::setFavourites(const QList<Key>& keys)
{
    m_favourites.clear();
    m_favouriteSet.clear();
    // from the newest back, so that a list past the limit keeps its newest
    for (qsizetype i = keys.size() - 1; i >= 0 && m_favourites.size() < kFavouritesLimit; --i) {
        // Walking backwards, a repeated key keeps its last place: A, B, A becomes B, A once
        // reversed.
        if (m_favouriteSet.contains(keys[i]))
            continue;
        m_favouriteSet.insert(keys[i]);
        m_favourites.append(keys[i]);
    }
    std::reverse(m_favourites.begin(), m_favourites.end());
}

void ChannelPicks::recordOpened(const IPTVChannel& channel)
{
    const Key key = keyOf(channel);
    // Removed first, so reopening a channel moves it to the front instead of listing it twice.
    m_recent.removeAll(key);
    m_recent.prepend(key);
    while (m_recent.size() > kRecentLimit)
        m_recent.removeLast();
}

void ChannelPicks::setRecent(QList<Key> keys)
{
    m_recent.clear();
    for (const Key& key : keys)
        if (!m_recent.contains(key) && m_recent.size() < kRecentLimit)
            m_recent.append(key);
}

QByteArray ChannelPicks::encode(const QList<Key>& keys)
{
    QJsonArray list;
    for (const Key& key : keys)
        list.append(QJsonObject{{QStringLiteral("url"), key.url}, {QStringLiteral("name"), key.name}});
    return QJsonDocument(list).toJson(QJsonDocument::Compact);
}

QList<ChannelPicks::Key> ChannelPicks::decode(const QByteArray& text)
{
    QList<Key> keys;
    QSet<Key> seen;
    // Malformed text yields a document with an empty array, so the result is an empty list.
    const QJsonDocument doc = QJsonDocument::fromJson(text);
    for (const QJsonValue& value : doc.array()) {
        const QJsonObject object = value.toObject();
        const QJsonValue url = object.value(QLatin1String("url"));
        const QJsonValue name = object.value(QLatin1String("name"));
        if (!url.isString() || !name.isString())
            continue;
        const Key key{url.toString(), name.toString()};
        if (!seen.contains(key)) {
            seen.insert(key);
            keys.append(key);
        }
    }
    return keys;
}
