#pragma once

#include "models/iptv_channel.h"
#include "models/movie.h"

#include <QByteArray>
#include <QList>

class QIODevice;

// The stored (disk cache) form of the title lists and of the channel list.
namespace tmdb {

// A cached list file larger than this is not read (it is replaced at the next fetch).
inline constexpr qint64 listCacheMaxBytes = 16 * 1024 * 1024;

QByteArray moviesJsonText(const QList<Movie>& movies);
QByteArray channelsJsonText(const QList<IPTVChannel>& channels);
// The same text written to `out` in parts; false when a write fails.
bool writeChannelsJson(QIODevice& out, const QList<IPTVChannel>& channels);

} // namespace tmdb
