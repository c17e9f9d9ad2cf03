#include "services/tmdb_service.h"

#include "base/error.h"
#include "platform/log.h"
#include "platform/host_lookup.h"
#include "services/tmdb_service_state.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace tmdb {

QString ServiceState::apiKeyAt(int index) const
{
    const QStringList& keys = settings.apiKeys;
    if (keys.isEmpty())
        return QString();
    return keys.at(index % keys.size());
}

QString ServiceState::redact(const QString& text) const
{
    QString out = redactSecrets(text);
    for (const QString& key : settings.apiKeys) {
        if (!key.isEmpty())
            out.replace(key, QStringLiteral("***"));
    }
    return out;
}

QUrl requestUrl(const ServiceState& state, const QString& path, const QueryParams& params)
{
    QueryParams items = {
        {QStringLiteral("api_key"), state.apiKeyAt(state.keyIndex)},
        {QStringLiteral("include_adult"), QStringLiteral("false")},
    };
    for (const auto& param : params) {
        auto same = std::find_if(items.begin(), items.end(), [&](const auto& item) { return item.first == param.first; });
        if (same != items.end())
            same->second = param.second;
        else
            items.append(param);
    }
    // every name and value fully percent-encoded: "+", "&" or "=" in a search text stay data
    QByteArray query;
    for (const auto& item : items) {
        if (!query.isEmpty())
            query.append('&');
        query.append(QUrl::toPercentEncoding(item.first));
        query.append('=');
        query.append(QUrl::toPercentEncoding(item.second));
    }
    QString base = state.settings.apiBase;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    QUrl url(base + QStringLiteral("/3") + path);
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}

// The result is an array or an object, the two kinds a JSON document holds. Callers must still
// check which one they got.
QJsonValue decodeJson(const QByteArray& body)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        throw FormatError(QStringLiteral("%1 (at offset %2)").arg(error.errorString()).arg(error.offset));
    if (doc.isArray())
        return doc.array();
    return doc.object();
}

QCoro::Task<QJsonValue> get(StatePtr state, QString path, QueryParams params)
{
    for (int attempt = 0; attempt < keyCount; ++attempt) {
        // built afresh for every attempt: it uses the key at the current (shared) index
        const QUrl url = requestUrl(*state, path, params);
        try {
            const HttpResponse response = co_await httpGet(state->client.get(), url, state->requestOptions);
            if (response.status == 200) {
                QJsonValue value = decodeJson(response.body);
                if (value.isObject() && value.toObject().value(QLatin1String("adult")) == QJsonValue(true))
                    throw Exception(QStringLiteral("Content restricted: Adult content is blocked."));
                co_return value;
            }
            if (response.status == 401 || response.status == 429) {
                logLine(QStringLiteral("Key failed: %1. Rotating key...").arg(response.status));
                state->keyIndex = (state->keyIndex + 1) % keyCount;
                continue;
            }
            throw Exception(QStringLiteral("Failed to load data: %1").arg(response.status));
        } catch (const std::exception& e) {
            logLine(QStringLiteral("Error with key: ") + state->redact(errorText(e)) + QStringLiteral(". Rotating key..."));
            state->keyIndex = (state->keyIndex + 1) % keyCount;
            if (attempt == keyCount - 1)
                throw;
        }
    }
    throw Exception(QStringLiteral("All API keys failed. Please check your internet connection or API keys."));
}

QCoro::Task<bool> hasInternet(StatePtr state)
{
    try {
        const std::optional<QHostInfo> info = co_await HostLookup::resolve(state->settings.probeHost, state->probeTimeoutMs);
        co_return info && !info->addresses().isEmpty() && !info->addresses().first().isNull();
    } catch (const std::exception&) {
        co_return false;
    }
}

} // namespace tmdb

TMDBService::TMDBService() : _state(std::make_shared<State>())
{
    _state->settings = Settings::get();
    _state->client = newSharedHttpClient();
}

// In-flight operations hold the state; they finish (or fail) on their own and release it.
TMDBService::~TMDBService() = default;

int TMDBService::keyIndex() const
{
    return _state->keyIndex;
}

QCoro::Task<bool> TMDBService::hasInternet()
{
    return tmdb::hasInternet(_state);
}

QCoro::Task<QList<Movie>> TMDBService::getPopularMovies(int page, std::optional<qint64> providerId, std::optional<int> year)
{
    return tmdb::popularMovies(_state, page, providerId, year);
}

QCoro::Task<QList<Movie>> TMDBService::getPopularTV(int page, std::optional<qint64> providerId, std::optional<int> year)
{
    return tmdb::popularTV(_state, page, providerId, year);
}

QCoro::Task<QList<Movie>> TMDBService::getTrending(int page)
{
    return tmdb::trending(_state, page);
}

QCoro::Task<QList<Movie>> TMDBService::getHighRated()
{
    return tmdb::highRated(_state);
}

QCoro::Task<QList<Movie>> TMDBService::getBrandMoviesAndSeries(int page, qint64 providerId, std::optional<int> year)
{
    return tmdb::brandMoviesAndSeries(_state, page, providerId, year);
}

QCoro::Task<QList<Movie>> TMDBService::search(QString query)
{
    return tmdb::search(_state, std::move(query));
}

QCoro::Task<QJsonObject> TMDBService::getTVDetails(qint64 id)
{
    return tmdb::tvDetails(_state, id);
}

QCoro::Task<QList<Movie>> TMDBService::getSimilar(qint64 id, bool isTV)
{
    return tmdb::similar(_state, id, isTV);
}

QCoro::Task<QList<QJsonObject>> TMDBService::getCredits(qint64 id, bool isTV)
{
    return tmdb::credits(_state, id, isTV);
}

QCoro::Task<std::optional<QList<Movie>>> TMDBService::getFromDisk(QString key)
{
    return tmdb::getFromDisk(_state, std::move(key));
}

QCoro::Task<QList<IPTVChannel>> TMDBService::getIPTVChannels()
{
    return _fetchAndCacheIPTV();
}

QCoro::Task<std::optional<QList<IPTVChannel>>> TMDBService::getIPTVFromDisk()
{
    return tmdb::iptvFromDisk(_state);
}

QCoro::Task<QList<QVariantMap>> TMDBService::getStreamingServers()
{
    return tmdb::streamingServers(_state);
}

QCoro::Task<std::optional<QString>> TMDBService::getEmbedUrl(QString pageUrl)
{
    return tmdb::embedUrl(_state, std::move(pageUrl));
}

QCoro::Task<QJsonValue> TMDBService::_get(QString path, QueryParams params)
{
    return tmdb::get(_state, std::move(path), std::move(params));
}

bool TMDBService::_isSafe(const QJsonValue& item, bool allowBrandMatureTitles) const
{
    return tmdb::isSafe(_state->settings.blockedNames, item, allowBrandMatureTitles);
}

QCoro::Task<void> TMDBService::_saveToDisk(QString key, QList<Movie> movies)
{
    return tmdb::saveToDisk(_state, std::move(key), std::move(movies));
}

QCoro::Task<QList<IPTVChannel>> TMDBService::_fetchAndCacheIPTV()
{
    return tmdb::fetchAndCacheIPTV(_state);
}

TMDBService::PlaylistParse TMDBService::_parseJSONPlaylist(const QByteArray& body)
{
    tmdb::PlaylistParse parsed = tmdb::decodePlaylist(body);
    if (!parsed.complete)
        logLine(QStringLiteral("Error parsing JSON IPTV: ") + parsed.error);
    return PlaylistParse{std::move(parsed.channels), parsed.complete};
}
