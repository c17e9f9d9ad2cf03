#pragma once

#include "models/iptv_channel.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The viewer's own picks among the live channels: favourites (in the order they were
// added) and the channels opened last (newest first, at most kRecentLimit). A channel is
// known by its address and name together, so a pick outlives reloads of the playlist and
// waits, kept, while its channel is missing from it.
class ChannelPicks {
public:
    struct Key {
        QString url;
        QString name;
        bool operator==(const Key&) const = default;
    };
    static constexpr int kRecentLimit = 12;
    // The preferences store keys.
    static const QString favouritesKey; // "iptv_favourites"
    static const QString recentKey;     // "iptv_recent"

    static Key keyOf(const IPTVChannel& channel) { return {channel.url, channel.name}; }

    const QList<Key>& favourites() const { return m_favourites; }
    const QList<Key>& recent() const { return m_recent; }
    bool isFavourite(const IPTVChannel& channel) const { return m_favourites.contains(keyOf(channel)); }
    // Adds or removes the channel; returns whether it is a favourite now.
    bool toggleFavourite(const IPTVChannel& channel);
    // Puts the channel first among the recent ones (once), dropping the oldest past the limit.
    void recordOpened(const IPTVChannel& channel);

    // The stored forms: a JSON list of {"url", "name"} objects. Reading ignores what is
    // not such an object (a damaged file loses only its damaged entries).
    static QByteArray encode(const QList<Key>& keys);
    static QList<Key> decode(const QByteArray& text);
    void setFavourites(QList<Key> keys) { m_favourites = std::move(keys); }
    void setRecent(QList<Key> keys);

private:
    QList<Key> m_favourites;
    QList<Key> m_recent;
};
