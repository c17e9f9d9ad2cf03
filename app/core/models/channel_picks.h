#pragma once

#include "models/iptv_channel.h"

#include <QByteArray>
#include <QHashFunctions>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// The viewer's own picks among the live channels: favourites (in the order they were
// added, at most kFavouritesLimit) and the channels opened last (newest first, at most
// kRecentLimit). A channel is known by its address and name together, so a pick outlives
// reloads of the playlist and waits, kept, while its channel is missing from it.
class ChannelPicks {
public:
    struct Key {
        QString url;
        QString name;
        bool operator==(const Key&) const = default;
        friend size_t qHash(const Key& key, size_t seed = 0) noexcept { return qHashMulti(seed, key.url, key.name); }
    };
    static constexpr int kRecentLimit = 12;
    static constexpr int kFavouritesLimit = 500;
    // The preferences store keys.
    static const QString favouritesKey; // "iptv_favourites"
    static const QString recentKey;     // "iptv_recent"

    static Key keyOf(const IPTVChannel& channel) { return {channel.url, channel.name}; }

    const QList<Key>& favourites() const { return m_favourites; }
    const QList<Key>& recent() const { return m_recent; }
    // Asked for every card painted: a look-up in a set.
    bool isFavourite(const IPTVChannel& channel) const { return m_favouriteSet.contains(keyOf(channel)); }
    // Adds or removes the channel; returns whether it is a favourite now. Added to a full
    // list, it takes the place of the oldest favourite, which `dropped` (when given) receives.
    bool toggleFavourite(const IPTVChannel& channel, std::optional<Key>* dropped = nullptr);
    // The viewer's notice when adding a favourite took the place of `dropped`.
    static QString favouritesFullText(const Key& dropped);
    // Puts the channel first among the recent ones (once), dropping the oldest past the limit.
    void recordOpened(const IPTVChannel& channel);

    // The stored forms: a JSON list of {"url", "name"} objects. Reading ignores what is
    // not such an object (a damaged file loses only its damaged entries).
    static QByteArray encode(const QList<Key>& keys);
    static QList<Key> decode(const QByteArray& text);
    // Each key once, oldest first; past the limit, the newest are kept.
    void setFavourites(const QList<Key>& keys);
    void setRecent(QList<Key> keys);

private:
    QList<Key> m_favourites;
    QSet<Key> m_favouriteSet; // the same keys
    QList<Key> m_recent;
};
