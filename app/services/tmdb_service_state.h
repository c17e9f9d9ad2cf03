#pragma once

#include "models/iptv_channel.h"
#include "models/movie.h"
#include "platform/http_client.h"
#include "platform/settings.h"
#include "services/tmdb_service.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QNetworkAccessManager>
#include <QStringList>

#include <memory>
#include <optional>

// The working parts of TMDBService. Every operation runs as a free coroutine that holds
// a shared_ptr to the service's state, never a pointer to the service itself, so a
// screen may drop its service while requests are still in flight.
namespace tmdb {

struct ServiceState {
    Settings settings;                        // deployment values, read when the service is made
    int keyIndex = 0;                         // key the next request uses, 0..3
    QHash<QString, QList<Movie>> memoryCache; // list key -> titles of that page
    std::shared_ptr<QNetworkAccessManager> client;

    HttpOptions requestOptions;       // catalogue, playlist and page requests (30 s without data fails)
    int probeTimeoutMs = 5000;        // connectivity probe
    int serverListTimeoutMs = 10000;  // streaming server list, whole request

    QString apiKeyAt(int index) const;
    // Text safe for a log line or an error shown to the viewer: no API key in it.
    QString redact(const QString& text) const;
};
using StatePtr = std::shared_ptr<ServiceState>;

inline constexpr int keyCount = 4;

// request client
QCoro::Task<QJsonValue> get(StatePtr state, QString path, QueryParams params);
QUrl requestUrl(const ServiceState& state, const QString& path, const QueryParams& params);
QJsonValue decodeJson(const QByteArray& body); // FormatError on malformed text
QCoro::Task<bool> hasInternet(StatePtr state);

// content safety filter
// The fixed words of the filter (lower case).
struct FilterWords {
    QStringList always;   // blocked in every list
    QStringList brand;    // the brand's own name; allowed in the brand's own lists
    QStringList last;     // the last entry of the main list, after the performer names
    QStringList regional; // searched in the title and overview of regional titles only
};
const FilterWords& filterWords();
bool isSafe(const QStringList& blockedNames, const QJsonValue& item, bool allowBrandMatureTitles);

// queries
QCoro::Task<QList<Movie>> popularMovies(StatePtr state, int page, std::optional<qint64> providerId,
                                        std::optional<int> year);
QCoro::Task<QList<Movie>> popularTV(StatePtr state, int page, std::optional<qint64> providerId,
                                    std::optional<int> year);
QCoro::Task<QList<Movie>> trending(StatePtr state, int page);
QCoro::Task<QList<Movie>> highRated(StatePtr state);
QCoro::Task<QList<Movie>> brandMoviesAndSeries(StatePtr state, int page, qint64 providerId,
                                               std::optional<int> year);
QCoro::Task<QList<Movie>> search(StatePtr state, QString query);
QCoro::Task<QJsonObject> tvDetails(StatePtr state, qint64 id);
QCoro::Task<QList<Movie>> similar(StatePtr state, qint64 id, bool isTV);
QCoro::Task<QList<QJsonObject>> credits(StatePtr state, qint64 id, bool isTV);
QString listKey(bool tv, int page, std::optional<qint64> providerId, std::optional<int> year);
enum class ResultKind { Films, Series, ByMediaType };
// "results" of a catalogue answer: the safe entries, in order, as titles. With
// onlyMoviesAndTV, entries whose "media_type" is neither "movie" nor "tv" are left out.
QList<Movie> mapResults(const ServiceState& state, const QJsonValue& answer, bool allowBrandMatureTitles, ResultKind kind,
                        bool onlyMoviesAndTV = false);

// disk cache
QCoro::Task<void> saveToDisk(StatePtr state, QString key, QList<Movie> movies);
// Disk saves still running, of every service instance (UI thread only). Tests wait for
// zero before they take the store away.
int pendingDiskSaves();
void startSaveToDisk(const StatePtr& state, const QString& key, const QList<Movie>& movies);
QCoro::Task<std::optional<QList<Movie>>> getFromDisk(StatePtr state, QString key);
QByteArray moviesJsonText(const QList<Movie>& movies);

// live playlist
struct PlaylistParse {
    QList<IPTVChannel> channels;
    bool complete = false;
    QString error; // text of the error that stopped parsing
};
PlaylistParse decodePlaylist(const QByteArray& body); // thread-safe, prints nothing
QCoro::Task<QList<IPTVChannel>> fetchAndCacheIPTV(StatePtr state);
QCoro::Task<std::optional<QList<IPTVChannel>>> iptvFromDisk(StatePtr state);
QByteArray channelsJsonText(const QList<IPTVChannel>& channels);

// streaming servers and embed pages
QCoro::Task<QList<QVariantMap>> streamingServers(StatePtr state);
QCoro::Task<std::optional<QString>> embedUrl(StatePtr state, QString pageUrl);
// The player frame's address in an HTML page, by the selector rules of the play flow.
std::optional<QString> findEmbedUrl(const QByteArray& html);

} // namespace tmdb

struct TMDBService::State : tmdb::ServiceState {};
