#pragma once

#include "models/iptv_channel.h"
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

    // streaming servers and embed pages (never fail)
    QCoro::Task<QList<QVariantMap>> getStreamingServers();
    QCoro::Task<std::optional<QString>> getEmbedUrl(QString pageUrl);

private:
    friend struct TMDBServiceTestAccess;
    struct State;
    std::shared_ptr<State> _state;

    QCoro::Task<QJsonValue> _get(QString path, QueryParams params = {});
    bool _isSafe(const QJsonValue& item, bool allowBrandMatureTitles = false) const;
    QCoro::Task<void> _saveToDisk(QString key, QList<Movie> movies);
    QCoro::Task<QList<IPTVChannel>> _fetchAndCacheIPTV();
    struct PlaylistParse {
        QList<IPTVChannel> channels;
        bool complete = false;
    };
    static PlaylistParse _parseJSONPlaylist(const QByteArray& body);
};
