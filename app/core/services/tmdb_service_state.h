#pragma once

#include "models/iptv_channel.h"
#include "models/movie.h"
#include "platform/http_client.h"
#include "platform/settings.h"
#include "services/tmdb_service.h"

#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QStringList>
#include <QVariantMap>

class QIODevice;

#include <optional>

// The state one TMDBService shares with its operations in flight.
struct TMDBService::State {
    Settings settings;                        // deployment values, read when the service is made
    int keyIndex = 0;                         // key the next request uses, 0..3
    struct CachedPage {
        QList<Movie> movies;
        int totalPages = 0;
    };
    QHash<QString, CachedPage> memoryCache; // list key -> titles of that page
    int lastTotalPages = 0;                 // of the last paged query that finished

    // catalogue and embed page requests: 30 s without data, or 30 s in all, fails
    HttpOptions requestOptions = withLimits(30000, 30000);
    // the playlist may be tens of megabytes: no deadline, but a trickle under 1 KB/s over
    // 30 s fails (and so do 30 s without data)
    HttpOptions playlistOptions = withLowSpeedLimit(30000, 1024, 30000);
    int probeTimeoutMs = 5000;        // connectivity probe
    int serverListTimeoutMs = 10000;  // streaming server list, whole request

    static HttpOptions withLimits(int stallMs, int totalMs)
    {
        HttpOptions o;
        o.stallTimeoutMs = stallMs;
        o.totalTimeoutMs = totalMs;
        return o;
    }
    static HttpOptions withLowSpeedLimit(int stallMs, qint64 bytesPerSecond, int windowMs)
    {
        HttpOptions o;
        o.stallTimeoutMs = stallMs;
        o.lowSpeedBytesPerSecond = bytesPerSecond;
        o.lowSpeedWindowMs = windowMs;
        return o;
    }

    QString apiKeyAt(int index) const;
    // Text safe for a log line or an error shown to the viewer: no API key in it.
    QString redact(const QString& text) const;
};

// Helpers of the service's operations that need no state.
namespace tmdb {

inline constexpr int keyCount = 4;

QUrl requestUrl(const TMDBService::State& state, const QString& path, const QueryParams& params);
QJsonValue decodeJson(const QByteArray& body); // FormatError on malformed text

// A catalogue answer decoded (off the UI thread): a "results" list longer than any page
// the app asks for is cut to its first maxResults entries.
inline constexpr qsizetype maxResults = 500;
struct DecodedAnswer {
    QJsonValue value;
    QString error;          // the FormatError's message when the body is not JSON
    qsizetype dropped = 0;  // results left out past the first maxResults
};
DecodedAnswer decodeAnswer(const QByteArray& body);

// A cached list file larger than this is not read (it is replaced at the next fetch).
inline constexpr qint64 listCacheMaxBytes = 16 * 1024 * 1024;
QString listKey(bool tv, int page, std::optional<qint64> providerId, std::optional<int> year);
// "total_pages" of a catalogue answer (0 when absent or not a number)
int totalPagesOf(const QJsonValue& answer);

// The fixed words of the content filter (lower case).
struct FilterWords {
    QStringList always;   // blocked in every list
    QStringList brand;    // the brand's own name; allowed in the brand's own lists
    QStringList last;     // the last entry of the main list, after the performer names
    QStringList regional; // searched in the title and overview of regional titles only
};
const FilterWords& filterWords();

// The live playlist decoded as one document (the reference for every text; the service
// decodes the usual playlists entry by entry and comes here for anything else).
TMDBService::PlaylistParse decodePlaylistDocument(const QByteArray& body);
// The live playlist's text, JSON (as _parseJSONPlaylist decodes it) or M3U (by its content:
// M3uPlaylist), and the same from a file, read through a mapping whose pages are let go
// behind the decoder.
TMDBService::PlaylistParse decodePlaylist(const QByteArray& body);
TMDBService::PlaylistParse decodePlaylistFile(const QString& path);

// Disk saves still running, of every service instance (UI thread only). Tests wait for
// zero before they take the store away.
int pendingDiskSaves();
// Catalogue requests (with their decoding) still running, of every service instance
// (UI thread only): zero once every answer has been taken in, shown or dropped.
int pendingRequests();
QByteArray moviesJsonText(const QList<Movie>& movies);
QByteArray channelsJsonText(const QList<IPTVChannel>& channels);
// The same text written to `out` in parts; false when a write fails.
bool writeChannelsJson(QIODevice& out, const QList<IPTVChannel>& channels);

// The streaming server list: a JSON list of objects (FormatError otherwise).
QList<QVariantMap> decodeServerList(const QByteArray& body);

// The player frame's address in an HTML page, by the selector rules of the play flow, as
// written in the page. A page larger or deeper than any real embed page is refused
// (Exception).
inline constexpr qint64 embedPageMaxBytes = 4 * 1024 * 1024;
inline constexpr int embedPageMaxDepth = 1024;
std::optional<QString> findEmbedUrl(const QByteArray& html);
// How deep the page's elements nest at most, counted without a tree (an upper bound of
// the parsed tree's depth); counting stops once past stopAt.
int elementDepth(const QByteArray& html, int stopAt);

} // namespace tmdb
