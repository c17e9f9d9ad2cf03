/*
 * Keeps the favourite and recently opened channels as address-and-name keys and converts such key
 * lists to and from JSON. Both lists change in memory only; encode and decode are static and touch
 * neither, so a caller must pass the lists across itself.
 */
#include "models/channel_picks.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

const QString ChannelPicks::favouritesKey = QStringLiteral("iptv_favourites");
const QString ChannelPicks::recentKey = QStringLiteral("iptv_recent");

bool ChannelPicks::toggleFavourite(const IPTVChannel& channel)
{
    const Key key = keyOf(channel);
    // One call both tests and removes, and it also clears repeats, which setFavourites does not
    // filter out.
    if (m_favourites.removeAll(key) > 0)
        return false;
    m_favourites.append(key);
    return true;
}

void ChannelPicks::recordOpened(const IPTVChannel& channel)
{
    const Key key = keyOf(channel);
    // Removing first means reopening a listed channel moves it to the front without pushing
    // another one out.
    m_recent.removeAll(key);
    m_recent.prepend(key);
    while (m_recent.size() > kRecentLimit)
        m_recent.removeLast();
}

void ChannelPicks::setRecent(QList<Key> keys)
{
    m_recent.clear();
    // The first occurrence wins, so a repeated key keeps its newest place.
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
    const QJsonDocument doc = QJsonDocument::fromJson(text);
    // Text that does not parse gives an empty array, hence an empty list.
    for (const QJsonValue& value : doc.array()) {
        const QJsonObject object = value.toObject();
        const QJsonValue url = object.value(QLatin1String("url"));
        const QJsonValue name = object.value(QLatin1String("name"));
        // An entry that is not an object became an empty one above, so it is skipped here too.
        if (!url.isString() || !name.isString())
            continue;
        const Key key{url.toString(), name.toString()};
        if (!keys.contains(key))
            keys.append(key);
    }
    return keys;
}
