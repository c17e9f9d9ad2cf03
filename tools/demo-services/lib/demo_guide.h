#pragma once

#include <QList>
#include <QString>

class QIODevice;

// The demo's XMLTV programme guide: for each channel, programmes from 6 hours before a
// time to 7 days after it, with titles, sub-titles, descriptions, categories and episode
// numbers that fit the channel's group, and times written in a "+0100" offset (not UTC),
// so time zones show. Written piece by piece: a guide of millions of programmes never
// stands whole in memory.
class DemoGuide {
public:
    struct Channel {
        QString id; // the playlist's tvg-id
        QString name;
        QString group;
        QString logo;
    };

    static constexpr qint64 kBehindSecs = 6 * 3600;
    static constexpr qint64 kAheadSecs = 7 * 24 * 3600;
    // The offset the times are written in.
    static constexpr int kOffsetSecs = 3600;

    // Writes the guide of `channels` around `nowUtcSecs` to `plain` and, gzip-compressed, to
    // `gzip` (either may be null). With programmeCount < 0 each channel gets a schedule of
    // programmes of the lengths its kind has; otherwise exactly programmeCount programmes,
    // shared out evenly over the channels and spread over the window. False when a write
    // fails.
    static bool write(const QList<Channel>& channels, qint64 nowUtcSecs, qint64 programmeCount, QIODevice* plain,
                      QIODevice* gzip);

    // "20261231093000 +0100" for a UTC time.
    static QByteArray timeText(qint64 utcSecs);
};
