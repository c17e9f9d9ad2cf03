#include "services/tmdb_service.h"

#include "base/error.h"
#include "platform/log.h"
#include "platform/host_lookup.h"
#include "platform/http_client.h"
#include "services/catalogue_requests.h"
#include "services/tmdb_service_state.h"
#include "services/tmdb_test_counters.h"

#include "platform/background.h"

#include <QCoro/QCoroFuture>
#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QHostAddress>
#include <QtConcurrent/QtConcurrentRun>
#include <QJsonObject>
#include <QUrl>

QString TMDBService::State::apiKeyAt(int index) const
{
    const QStringList& keys = settings.apiKeys;
    if (keys.isEmpty())
        return QString();
    return keys.at(index % keys.size());
}

QString TMDBService::State::redact(const QString& text) const
{
    QString out = redactSecrets(text);
    // a key standing anywhere else in the text, as a whole word (a short key must not
    // blank out the letters of ordinary words)
    for (const QString& key : settings.apiKeys) {
        if (key.isEmpty())
            continue;
        const QRegularExpression word(QStringLiteral("(?<![A-Za-z0-9])") + QRegularExpression::escape(key)
                                      + QStringLiteral("(?![A-Za-z0-9])"));
        out.replace(word, QStringLiteral("***"));
    }
    return out;
}

namespace tmdb {

namespace {
int runningRequests = 0;
} // namespace

int pendingRequests()
{
    return runningRequests;
}

} // namespace tmdb

QCoro::Task<QJsonValue> TMDBService::_get(StatePtr state, QString path, QueryParams params)
{
    ++tmdb::runningRequests;
    struct Done {
        ~Done() { --tmdb::runningRequests; }
    } done;
    // The whole request, every key's attempt included, ends within the request limit: a
    // server that drips its answer costs that limit once, not once per key.
    const int budgetMs = state->requestOptions.totalTimeoutMs;
    const QDeadlineTimer deadline = budgetMs > 0 ? QDeadlineTimer(budgetMs) : QDeadlineTimer(QDeadlineTimer::Forever);
    for (int attempt = 0; attempt < tmdb::keyCount; ++attempt) {
        if (attempt > 0 && deadline.hasExpired())
            throw TimeoutError(budgetMs);
        // built afresh for every attempt: it uses the key at the current (shared) index
        const QUrl url = tmdb::requestUrl(*state, path, params);
        HttpOptions options = state->requestOptions;
        if (budgetMs > 0)
            options.totalTimeoutMs = int(qMax<qint64>(1, deadline.remainingTime()));
        try {
            QCoro::Task<HttpResponse> request = httpGet(url, options);
            const HttpResponse response = co_await request;
            if (response.status == 200) {
                // a page can be tens of megabytes: decoded off the UI thread
                QFuture<tmdb::DecodedAnswer> decoding = QtConcurrent::run(backgroundPool(), &tmdb::decodeAnswer,
                                                                          response.body);
                const tmdb::DecodedAnswer decoded = co_await decoding;
                if (!decoded.error.isEmpty())
                    throw FormatError(decoded.error);
                if (decoded.dropped > 0)
                    logLine(QStringLiteral("Kept the first %1 results of %2; %3 dropped")
                                .arg(tmdb::maxResults)
                                .arg(tmdb::maxResults + decoded.dropped)
                                .arg(decoded.dropped));
                const QJsonValue& value = decoded.value;
                if (value.isObject() && value.toObject().value(QLatin1String("adult")) == QJsonValue(true))
                    throw Exception(QStringLiteral("Content restricted: Adult content is blocked."));
                co_return value;
            }
            if (response.status == 401 || response.status == 429) {
                logLine(QStringLiteral("Key failed: %1. Rotating key...").arg(response.status));
                state->keyIndex = (state->keyIndex + 1) % tmdb::keyCount;
                continue;
            }
            throw HttpStatusError(response.status, QStringLiteral("Failed to load data: %1").arg(response.status));
        } catch (const std::exception& e) {
            // an attempt cut short by the request limit reports the limit itself
            const bool timedOut = dynamic_cast<const TimeoutError*>(&e) != nullptr && budgetMs > 0;
            const QString text = timedOut ? TimeoutError(budgetMs).text() : errorText(e);
            logLine(QStringLiteral("Error with key: ") + state->redact(text) + QStringLiteral(". Rotating key..."));
            state->keyIndex = (state->keyIndex + 1) % tmdb::keyCount;
            if (attempt == tmdb::keyCount - 1 || deadline.hasExpired()) {
                if (timedOut)
                    throw TimeoutError(budgetMs);
                throw;
            }
        }
    }
    throw Exception(QStringLiteral("All API keys failed. Please check your internet connection or API keys."));
}

QCoro::Task<bool> TMDBService::_hasInternet(StatePtr state)
{
    try {
        QCoro::Task<std::optional<QHostInfo>> lookup = HostLookup::resolve(state->settings.probeHost,
                                                                           state->probeTimeoutMs);
        const std::optional<QHostInfo> info = co_await lookup;
        co_return info && !info->addresses().isEmpty() && !info->addresses().first().isNull();
    } catch (const std::exception&) {
        co_return false;
    }
}

TMDBService::TMDBService() : m_state(std::make_shared<State>())
{
    m_state->settings = Settings::get();
}

// In-flight operations hold the state; they finish (or fail) on their own and release it.
TMDBService::~TMDBService() = default;

int TMDBService::keyIndex() const
{
    return m_state->keyIndex;
}

int TMDBService::lastTotalPages() const
{
    return m_state->lastTotalPages;
}

QCoro::Task<bool> TMDBService::hasInternet()
{
    return _hasInternet(m_state);
}

QCoro::Task<QList<Movie>> TMDBService::getPopularMovies(int page, std::optional<qint64> providerId,
                                                        std::optional<int> year)
{
    return _popularList(m_state, false, page, providerId, year);
}

QCoro::Task<QList<Movie>> TMDBService::getPopularTV(int page, std::optional<qint64> providerId, std::optional<int> year)
{
    return _popularList(m_state, true, page, providerId, year);
}

QCoro::Task<QList<Movie>> TMDBService::getTrending(int page)
{
    return _trending(m_state, page);
}

QCoro::Task<QList<Movie>> TMDBService::getHighRated()
{
    return _highRated(m_state);
}

QCoro::Task<QList<Movie>> TMDBService::getBrandMoviesAndSeries(int page, qint64 providerId, std::optional<int> year)
{
    return _brandMoviesAndSeries(m_state, page, providerId, year);
}

QCoro::Task<QList<Movie>> TMDBService::search(QString query)
{
    return _search(m_state, std::move(query));
}

QCoro::Task<QJsonObject> TMDBService::getTVDetails(qint64 id)
{
    return _tvDetails(m_state, id);
}

QCoro::Task<QList<Movie>> TMDBService::getSimilar(qint64 id, bool isTV)
{
    return _similar(m_state, id, isTV);
}

QCoro::Task<QList<QJsonObject>> TMDBService::getCredits(qint64 id, bool isTV)
{
    return _credits(m_state, id, isTV);
}

QCoro::Task<std::optional<QList<Movie>>> TMDBService::getFromDisk(QString key)
{
    return _getFromDisk(m_state, std::move(key));
}

QCoro::Task<QList<IPTVChannel>> TMDBService::getIPTVChannels()
{
    return _fetchAndCacheIPTV(m_state);
}

QCoro::Task<std::optional<QList<IPTVChannel>>> TMDBService::getIPTVFromDisk()
{
    return _iptvFromDisk(m_state);
}

QCoro::Task<QList<QVariantMap>> TMDBService::getStreamingServers()
{
    return _streamingServers(m_state);
}

QCoro::Task<std::optional<QString>> TMDBService::getEmbedUrl(QString pageUrl)
{
    return _embedUrl(m_state, std::move(pageUrl));
}
