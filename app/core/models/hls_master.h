#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// One picture of an HLS master list (#EXT-X-STREAM-INF and the address on the next line).
struct HlsVariant {
    qint64 bandwidth = 0;        // BANDWIDTH, bits/s (the peak)
    qint64 averageBandwidth = 0; // AVERAGE-BANDWIDTH, bits/s (0: not given)
    int width = 0;               // RESOLUTION (0: not given)
    int height = 0;
    QString codecs;
    double frameRate = 0;
    QString audioGroup;    // AUDIO: the group of sound renditions it plays with
    QString subtitleGroup; // SUBTITLES
    QUrl url;              // resolved against the master's address

    // What a menu shows: "720p · 1.5 Mbit/s", "240p · 436 kbit/s", or the rate alone
    // without a resolution.
    QString label() const;
};

// One #EXT-X-MEDIA rendition (a sound track or subtitles kept apart from the pictures).
struct HlsRendition {
    enum class Type { Audio, Subtitles, Other };
    Type type = Type::Other;
    QString group;
    QString name;
    QString language;
    bool isDefault = false;
    QUrl url; // empty: carried inside the variant's own segments
};

// An HLS master list: its variants in the list's order and its renditions.
//
//   if (auto master = HlsMaster::parse(body, address)) ... master->variants ...
struct HlsMaster {
    QList<HlsVariant> variants;
    QList<HlsRendition> renditions;

    // nullopt for anything else than a master list with at least one variant (a media
    // list, text that is no HLS list). Lines that are not understood are passed over;
    // a variant without an address after it, or one whose address does not resolve to
    // http(s), is left out.
    static std::optional<HlsMaster> parse(const QByteArray& text, const QUrl& base);
    // The body begins like an HLS list ("#EXTM3U", a byte order mark and blanks before it allowed).
    static bool looksLikeList(const QByteArray& start);

    // The renditions of `type` in `group` that have an address of their own.
    QList<HlsRendition> separate(HlsRendition::Type type, const QString& group) const;

    // The variant automatic quality starts with: of those not taller than `windowHeight`
    // pixels (any, when none is that small) and, when `bandwidth` (bits/s) is known (> 0),
    // not above four fifths of it, the one of the highest rate; variants without a
    // resolution count as fitting. -1 without variants.
    int automaticChoice(int windowHeight, qint64 bandwidth = 0) const;
};
