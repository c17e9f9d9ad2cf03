/*
 * Builds the requests for title lists, details and credits, sends them through get and decodes the
 * JSON answers. Films and series share popularList, which looks in the state's memory cache before
 * asking the network, and brandMoviesAndSeries merges its two lists. Title lists are decoded by
 * mapResults, which filters entries and settles whether each is a film or a series. Some lists are
 * also saved to disk in the background. A malformed answer raises an error that passes through the
 * awaiting coroutines to the caller.
 */
#include "models/brand.h"
#include "models/json_fields.h"
#include "base/error.h"
#include "services/tmdb_service_state.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <algorithm>

namespace tmdb {
namespace {

const QString sortBy = QStringLiteral("sort_by");
const QString popularityDesc = QStringLiteral("popularity.desc");

using Kind = ResultKind;

// An entry that is not an object reads as an empty one here, so it counts as no title instead of
// raising an error.
bool isMovieOrTV(const QJsonValue& entry)
{
    const QJsonValue type = entry.toObject().value(QLatin1String("media_type"));
    return type == QJsonValue(QStringLiteral("movie")) || type == QJsonValue(QStringLiteral("tv"));
}

// A missing or non-list value goes to wrongKind, because toArray alone would make a malformed
// answer look like an empty list.
QJsonArray listUnder(const QJsonValue& answer, QLatin1String key)
{
    if (!answer.isObject())
        throw FormatError(QStringLiteral("The answer must be an object, got %1").arg(JsonFields::kindName(answer)));
    const QJsonValue list = answer.toObject().value(key);
    if (!list.isArray())
        JsonFields::wrongKind(key, QStringLiteral("a list"), list);
    return list.toArray();
}

// The sort is stable, so titles of equal rating keep their order: ratings 7, 9, 7 become 9
// followed by the two 7s as they stood.
void sortByRatingDescending(QList<Movie>& movies)
{
    std::stable_sort(movies.begin(), movies.end(),
                     [](const Movie& a, const Movie& b) { return a.voteAverage > b.voteAverage; });
}

struct ListRequest {
    QString path;
    QueryParams params;
};

// Picks path and parameters by brand first, then by year. Film page 2 without brand or year asks
// /movie/popular with page=2; adding the year 2020 switches to /discover/movie with
// primary_release_year=2020 and the popularity sort.
ListRequest popularRequest(bool tv, int page, std::optional<qint64> providerId, std::optional<int> year)
{
    const QString yearParam = tv ? QStringLiteral("first_air_date_year") : QStringLiteral("primary_release_year");
    const QString discover = tv ? QStringLiteral("/discover/tv") : QStringLiteral("/discover/movie");
    ListRequest r;
    r.params.append({QStringLiteral("page"), QString::number(page)});
    auto addYear = [&] {
        if (year)
            r.params.append({yearParam, QString::number(*year)});
    };
    auto byLanguage = [&](const QString& language) {
        r.params.append({QStringLiteral("with_original_language"), language});
        r.params.append({sortBy, popularityDesc});
        addYear();
        r.path = discover;
    };

    // These brands are found by language or company rather than by watch provider, so they must be
    // tested before the general provider branch. An empty providerId equals none of them and falls
    // through.
    if (providerId == Brand::chineseOriginalsId) {
        byLanguage(QStringLiteral("zh"));
    } else if (providerId == Brand::koreanOriginalsId) {
        byLanguage(QStringLiteral("ko"));
    } else if (providerId == Brand::vivaMaxId) {
        // Series of this brand are chosen by language, films by company.
        if (tv) {
            byLanguage(QStringLiteral("tl"));
        } else {
            r.params.append({QStringLiteral("with_companies"), QString::number(Brand::vivaMaxId)});
            r.params.append({sortBy, popularityDesc});
            addYear();
            r.path = discover;
        }
    } else if (!providerId && !year) {
        // This path gets only the page parameter; any filter needs the discover path instead.
        r.path = tv ? QStringLiteral("/tv/popular") : QStringLiteral("/movie/popular");
    } else {
        addYear();
        if (providerId) {
            r.params.append({QStringLiteral("with_watch_providers"), QString::number(*providerId)});
            // The provider filter is evaluated per country, so it needs a region beside it. The
            // bars in the next parameter mean "or": one matching kind of offer is enough.
            r.params.append({QStringLiteral("watch_region"), QStringLiteral("US")});
            r.params.append({QStringLiteral("with_watch_monetization_types"), QStringLiteral("flatrate|rent|buy|ads")});
        }
        r.params.append({sortBy, popularityDesc});
        r.path = discover;
    }
    return r;
}

// Serves both films and series. A cached page is returned without a request, and errors thrown by
// the request or the decoding leave the cache untouched, so a later call tries again.
QCoro::Task<QList<Movie>> popularList(StatePtr state, bool tv, int page, std::optional<qint64> providerId,
                                      std::optional<int> year)
{
    const QString key = listKey(tv, page, providerId, year);
    // The iterator is used up before the first co_await, so changes other calls make to the cache
    // while this one waits cannot invalidate it.
    if (auto cached = state->memoryCache.constFind(key); cached != state->memoryCache.constEnd())
        co_return *cached;

    const bool allowBrandMatureTitles = providerId == Brand::vivaMaxId;
    const ListRequest request = popularRequest(tv, page, providerId, year);
    const QJsonValue answer = co_await get(state, request.path, request.params);
    QList<Movie> movies = mapResults(*state, answer, allowBrandMatureTitles, tv ? Kind::Series : Kind::Films);

    // the cache holds its own copy: callers that append later pages leave it as it is
    state->memoryCache.insert(key, movies);
    // The disk keys carry no page, brand or year, so only the unfiltered first page may be stored;
    // another list would overwrite it.
    if (page == 1 && !providerId && !year)
        startSaveToDisk(state, tv ? QStringLiteral("popular_tv_cache") : QStringLiteral("popular_movies_cache"), movies);
    co_return movies;
}

// Shared by the film and the series request: a rating of at least 8 from at least 100 votes.
const QueryParams highRatedParams = {
    {QStringLiteral("vote_average.gte"), QStringLiteral("8")},
    {QStringLiteral("vote_count.gte"), QStringLiteral("100")},
    {QStringLiteral("sort_by"), QStringLiteral("popularity.desc")},
};

} // namespace

// Entries are dropped first and decoded afterwards, so a skipped entry cannot fail the list, while
// one malformed entry that gets past the filters fails all of it. With onlyMoviesAndTV set, an
// entry that is not an object is skipped; without it, such an entry that passes isSafe throws.
QList<Movie> mapResults(const ServiceState& state, const QJsonValue& answer, bool allowBrandMatureTitles, Kind kind,
                        bool onlyMoviesAndTV)
{
    const QJsonArray results = listUnder(answer, QLatin1String("results"));
    QList<Movie> movies;
    movies.reserve(results.size());
    for (const QJsonValue& entry : results) {
        if (onlyMoviesAndTV && !isMovieOrTV(entry))
            continue;
        if (!isSafe(state.settings.blockedNames, entry, allowBrandMatureTitles))
            continue;
        if (!entry.isObject())
            throw FormatError(QStringLiteral("A result must be an object, got %1").arg(JsonFields::kindName(entry)));
        const QJsonObject object = entry.toObject();
        // Answers holding a single sort of title get a fixed kind; only ByMediaType looks at the
        // entry's own media_type.
        const bool isTV = kind == Kind::Series
            || (kind == Kind::ByMediaType && object.value(QLatin1String("media_type")) == QJsonValue(QStringLiteral("tv")));
        movies.append(Movie::fromJson(object, isTV));
    }
    return movies;
}

// Each filter needs its own place in the key, or different lists would share a cache entry. Films
// of provider 8 without a year, page 2, give "movies_all_8_2"; series of 2020 without a provider,
// page 3, give "tv_2020_all_3".
QString listKey(bool tv, int page, std::optional<qint64> providerId, std::optional<int> year)
{
    return QStringLiteral("%1%2_%3_%4")
        .arg(tv ? QStringLiteral("tv_") : QStringLiteral("movies_"),
             year ? QString::number(*year) : QStringLiteral("all"),
             providerId ? QString::number(*providerId) : QStringLiteral("all"), QString::number(page));
}

// Not a coroutine itself: it hands popularList's task straight to the caller.
QCoro::Task<QList<Movie>> popularMovies(StatePtr state, int page, std::optional<qint64> providerId, std::optional<int> year)
{
    return popularList(std::move(state), false, page, providerId, year);
}

QCoro::Task<QList<Movie>> popularTV(StatePtr state, int page, std::optional<qint64> providerId, std::optional<int> year)
{
    return popularList(std::move(state), true, page, providerId, year);
}

// Unlike popularList, this asks the network on each call and does not use the memory cache.
QCoro::Task<QList<Movie>> trending(StatePtr state, int page)
{
    QueryParams params;
    params.append({QStringLiteral("page"), QString::number(page)});
    const QJsonValue answer = co_await get(state, QStringLiteral("/trending/all/day"), params);
    // people (and anything else that is not a title) are left out rather than failing the list
    QList<Movie> movies = mapResults(*state, answer, false, Kind::ByMediaType, true);
    // The disk key names no page, so saving a later page would replace the first.
    if (page == 1)
        startSaveToDisk(state, QStringLiteral("trending_cache"), movies);
    co_return movies;
}

// The two requests run one after the other, and if either fails the whole list fails. Each answer
// arrives by popularity; the joined list is then ordered by rating, with films ahead of series at
// equal ratings.
QCoro::Task<QList<Movie>> highRated(StatePtr state)
{
    const QJsonValue films = co_await get(state, QStringLiteral("/discover/movie"), highRatedParams);
    const QJsonValue series = co_await get(state, QStringLiteral("/discover/tv"), highRatedParams);
    QList<Movie> movies = mapResults(*state, films, false, Kind::Films);
    movies.append(mapResults(*state, series, false, Kind::Series));
    sortByRatingDescending(movies);
    startSaveToDisk(state, QStringLiteral("high_rated_cache"), movies);
    co_return movies;
}

// Both halves come from popularList and so use its memory cache. Sorting covers this page only: a
// title on page 2 may be rated higher than one on page 1.
QCoro::Task<QList<Movie>> brandMoviesAndSeries(StatePtr state, int page, qint64 providerId, std::optional<int> year)
{
    const QList<Movie> films = co_await popularList(state, false, page, providerId, year);
    const QList<Movie> series = co_await popularList(state, true, page, providerId, year);
    QList<Movie> movies;
    movies.reserve(films.size() + series.size());
    QSet<QString> seen;
    for (const QList<Movie>* list : {&films, &series}) {
        for (const Movie& m : *list) {
            // Films and series are numbered separately, so the id alone is not unique: film 100
            // and series 100 become "100_movie" and "100_tv" and both stay.
            const QString key = QString::number(m.id) + (m.isTV ? QStringLiteral("_tv") : QStringLiteral("_movie"));
            if (seen.contains(key))
                continue;
            seen.insert(key);
            movies.append(m);
        }
    }
    sortByRatingDescending(movies);
    co_return movies;
}

// The multi search also finds people, so entries are limited to films and series and each is
// decoded by its own media_type.
QCoro::Task<QList<Movie>> search(StatePtr state, QString query)
{
    QueryParams params;
    params.append({QStringLiteral("query"), query});
    const QJsonValue answer = co_await get(state, QStringLiteral("/search/multi"), params);
    co_return mapResults(*state, answer, false, Kind::ByMediaType, true);
}

QCoro::Task<QJsonObject> tvDetails(StatePtr state, qint64 id)
{
    const QJsonValue answer = co_await get(state, QStringLiteral("/tv/") + QString::number(id), QueryParams());
    // Without this check toObject would turn a malformed answer into empty details.
    if (!answer.isObject())
        throw FormatError(QStringLiteral("The series details must be an object, got %1").arg(JsonFields::kindName(answer)));
    co_return answer.toObject();
}

// The kind of the given title decides how the entries are decoded; their media_type is not
// consulted.
QCoro::Task<QList<Movie>> similar(StatePtr state, qint64 id, bool isTV)
{
    const QString path = (isTV ? QStringLiteral("/tv/") : QStringLiteral("/movie/")) + QString::number(id)
        + QStringLiteral("/similar");
    const QJsonValue answer = co_await get(state, path, QueryParams());
    co_return mapResults(*state, answer, false, isTV ? Kind::Series : Kind::Films);
}

// Returns at most the first 10 cast members in the answer's order, each cut down to three fields.
// Entries after the tenth are not looked at, so a malformed one there does no harm.
QCoro::Task<QList<QJsonObject>> credits(StatePtr state, qint64 id, bool isTV)
{
    const QString path = (isTV ? QStringLiteral("/tv/") : QStringLiteral("/movie/")) + QString::number(id)
        + QStringLiteral("/credits");
    const QJsonValue answer = co_await get(state, path, QueryParams());
    const QJsonArray cast = listUnder(answer, QLatin1String("cast"));
    QList<QJsonObject> people;
    for (qsizetype i = 0; i < cast.size() && i < 10; ++i) {
        const QJsonValue entry = cast.at(i);
        if (!entry.isObject())
            throw FormatError(QStringLiteral("A cast entry must be an object, got %1").arg(JsonFields::kindName(entry)));
        const QJsonObject member = entry.toObject();
        const QJsonValue profile = member.value(QLatin1String("profile_path"));
        QJsonObject person;
        // a missing name or character stays in the object as null
        auto valueOrNull = [](const QJsonValue& v) { return v.isUndefined() ? QJsonValue(QJsonValue::Null) : v; };
        // Inserting an undefined value into a QJsonObject removes the key, so it is turned into
        // null first to keep the key present.
        person.insert(QLatin1String("name"), valueOrNull(member.value(QLatin1String("name"))));
        person.insert(QLatin1String("profile_path"), JsonFields::isPresent(profile) ? profile : QJsonValue(QString()));
        person.insert(QLatin1String("character"), valueOrNull(member.value(QLatin1String("character"))));
        people.append(person);
    }
    co_return people;
}

} // namespace tmdb
