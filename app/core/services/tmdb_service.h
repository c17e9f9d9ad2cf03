#pragma once

#include "models/iptv_channel.h"
#include "models/json_playlist.h"
#include "models/movie.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

// Ordered query parameters (order matters on the wire).
using QueryParams = QList<QPair<QString, QString>>;

// The one service for catalogue and content data. Each screen owns its own instance.
// Operations keep the instance's shared state alive while they run, so an instance may
// be dropped with requests in flight.
class TMDBService {
public:
    TMDBService();
    ~TMDBService();
    TMDBService(const TMDBService&) = delete;
    TMDBService& operator=(const TMDBService&) = delete;

    int keyIndex() const;

    // The disk cache key of a list: the general keys for the lists without a provider,
    // and a key of the brand's own (per list and provider) for a brand's page. Lists of
    // one year are not kept, so the year is no part of a key.
    enum class CachedList { PopularMovies, PopularTV, Trending, BrandAll };
    static QString cacheKey(CachedList list, std::optional<qint64> providerId = std::nullopt);

    // How many pages the catalogue holds of the list that the last paged query (popular
    // films or series, trending, a brand's films and series) answered; 0 when unknown.
    int lastTotalPages() const;

    // What the service shares with its operations in flight (defined with them).
    struct State;

    // A decoded live playlist: the channels up to where decoding stopped.
    using PlaylistParse = ::PlaylistParse;

    // connectivity: resolves the probe host within 5 seconds; never fails
    QCoro::Task<bool> hasInternet();

    // catalogue queries (errors of _get pass through)
    QCoro::Task<QList<Movie>> getPopularMovies(int page = 1, std::optional<qint64> providerId = std::nullopt,
                                               std::optional<int> year = std::nullopt);
    QCoro::Task<QList<Movie>> getPopularTV(int page, std::optional<qint64> providerId = std::nullopt,
                                           std::optional<int> year = std::nullopt);
    QCoro::Task<QList<Movie>> getTrending(int page = 1);
    QCoro::Task<QList<Movie>> getHighRated();
    QCoro::Task<QList<Movie>> getBrandMoviesAndSeries(int page, qint64 providerId,
                                                      std::optional<int> year = std::nullopt);
    QCoro::Task<QList<Movie>> search(QString query);
    QCoro::Task<QJsonObject> getTVDetails(qint64 id);
    QCoro::Task<QList<Movie>> getSimilar(qint64 id, bool isTV);
    QCoro::Task<QList<QJsonObject>> getCredits(qint64 id, bool isTV);

    // disk cache (never fails)
    QCoro::Task<std::optional<QList<Movie>>> getFromDisk(QString key);

    // live playlist (never fails)
    QCoro::Task<QList<IPTVChannel>> getIPTVChannels();
    QCoro::Task<std::optional<QList<IPTVChannel>>> getIPTVFromDisk();

    // One playlist of the viewer's sources: an http(s) address or a local file, kept under
    // its own disk copy key; log lines name it `logName`. A playlist of more than
    // `maxChannels` channels (0: no limit) is refused and its disk copy kept. Never fails.
    struct PlaylistOutcome {
        QList<IPTVChannel> channels;
        bool fresh = false; // fetched (or read) whole and stored as its disk copy
        QString result;     // for the viewer: "42 channels", "The server answered 404", ...
    };
    QCoro::Task<PlaylistOutcome> getPlaylist(QString address, QString cacheKey, QString logName,
                                             qsizetype maxChannels = 0);
    QCoro::Task<std::optional<QList<IPTVChannel>>> getPlaylistFromDisk(QString cacheKey);

    // streaming servers and embed pages (never fail)
    QCoro::Task<QList<QVariantMap>> getStreamingServers();
    QCoro::Task<std::optional<QString>> getEmbedUrl(QString pageUrl);

private:
    friend struct TMDBServiceTestAccess;
    using StatePtr = std::shared_ptr<State>;
    StatePtr m_state;

    // The operations run on the service's shared state, never on the service itself, so a
    // screen may drop its service while requests are still in flight.

    // request client: GET under "/3" with key rotation
    static QCoro::Task<QJsonValue> _get(StatePtr state, QString path, QueryParams params);
    // content safety filter
    static bool _isSafe(const State& state, const QJsonValue& item, bool allowBrandMatureTitles);
    // the "results" of a catalogue answer: the safe entries, in order, as titles. With
    // onlyMoviesAndTV, entries whose "media_type" is neither "movie" nor "tv" are left out.
    enum class ResultKind { Films, Series, ByMediaType };
    static QList<Movie> _mapResults(const State& state, const QJsonValue& answer, bool allowBrandMatureTitles,
                                    ResultKind kind, bool onlyMoviesAndTV = false);
    // queries
    static QCoro::Task<QList<Movie>> _popularList(StatePtr state, bool tv, int page, std::optional<qint64> providerId,
                                                  std::optional<int> year);
    static QCoro::Task<QList<Movie>> _trending(StatePtr state, int page);
    static QCoro::Task<QList<Movie>> _highRated(StatePtr state);
    static QCoro::Task<QList<Movie>> _brandMoviesAndSeries(StatePtr state, int page, qint64 providerId,
                                                           std::optional<int> year);
    static QCoro::Task<QList<Movie>> _search(StatePtr state, QString query);
    static QCoro::Task<QJsonObject> _tvDetails(StatePtr state, qint64 id);
    static QCoro::Task<QList<Movie>> _similar(StatePtr state, qint64 id, bool isTV);
    static QCoro::Task<QList<QJsonObject>> _credits(StatePtr state, qint64 id, bool isTV);
    static QCoro::Task<bool> _hasInternet(StatePtr state);
    // disk cache; _startSaveToDisk runs a save in the background (it prints its own errors)
    static QCoro::Task<void> _saveToDisk(StatePtr state, QString key, QList<Movie> movies);
    static void _startSaveToDisk(const StatePtr& state, const QString& key, const QList<Movie>& movies);
    static QCoro::Task<std::optional<QList<Movie>>> _getFromDisk(StatePtr state, QString key);
    // live playlist; _parseJSONPlaylist is thread-safe and prints nothing
    static PlaylistParse _parseJSONPlaylist(const QByteArray& body);
    static QCoro::Task<QList<IPTVChannel>> _fetchAndCacheIPTV(StatePtr state);
    static QCoro::Task<std::optional<QList<IPTVChannel>>> _iptvFromDisk(StatePtr state);
    static QCoro::Task<PlaylistOutcome> _fetchAndCachePlaylist(StatePtr state, QString address, QString cacheKey,
                                                               QString logName, qsizetype maxChannels);
    static QCoro::Task<std::optional<QList<IPTVChannel>>> _playlistFromDisk(StatePtr state, QString cacheKey);
    // streaming servers and embed pages
    static QCoro::Task<QList<QVariantMap>> _streamingServers(StatePtr state);
    static QCoro::Task<std::optional<QString>> _embedUrl(StatePtr state, QString pageUrl);
};
