/*
 * Builds the TMDB requests behind the app's title lists and turns the JSON answers into movies,
 * details and cast entries. List queries await _get and pass the answer through _mapResults, which
 * filters the entries and decodes the rest; popular pages are first looked up in
 * state->memoryCache. Some results are also handed to _startSaveToDisk, which runs on without
 * being awaited. Popular, trending and merged lists leave their page count in
 * state->lastTotalPages, so whoever needs it must read it before another such query runs. An
 * answer of the wrong shape throws out of the query.
 */
#include "models/brand.h"
#include "models/json_fields.h"
#include "base/error.h"
#include "services/catalogue_requests.h"
#include "services/tmdb_service_state.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <algorithm>

namespace {

const QString sortBy = QStringLiteral("sort_by");
const QString popularityDesc = QStringLiteral("popularity.desc");

// An entry that is not an object reads as an empty object here, so its type is undefined and it
// counts as neither.
bool isMovieOrTV(const QJsonValue& entry)
{
    const QJsonValue type = entry.toObject().value(QLatin1String("media_type"));
    return type == QJsonValue(QStringLiteral("movie")) || type == QJsonValue(QStringLiteral("tv"));
}

// A missing key yields an undefined value, which is not an array and so is reported as a wrong
// kind, just like a value of another type.
QJsonArray listUnder(const QJsonValue& answer, QLatin1String key)
{
    if (!answer.isObject())
        throw FormatError(QStringLiteral("The answer must be an object, got %1").arg(JsonFields::kindName(answer)));
    const QJsonValue list = answer.toObject().value(key);
    if (!list.isArray())
        JsonFields::wrongKind(key, QStringLiteral("a list"), list);
    return list.toArray();
}

// The sort is stable, so titles with equal ratings keep the order they came in: a film and a
// series both at 8.0 stay film first when films were appended first.
void sortByRatingDescending(QList<Movie>& movies)
{
    std::stable_sort(movies.begin(), movies.end(),
                     [](const Movie& a, const Movie& b) { return a.voteAverage > b.voteAverage; });
}

struct ListRequest {
    QString path;
    QueryParams params;
};

// Chooses between the plain popular endpoint and a filtered discover query. For example, films,
// page 2, no provider and year 1999 give /discover/movie with page=2, primary_release_year=1999
// and sort_by=popularity.desc.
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
    // Some brands are looked up by the original language of their titles instead of by a watch
    // provider.
    auto byLanguage = [&](const QString& language) {
        r.params.append({QStringLiteral("with_original_language"), language});
        r.params.append({sortBy, popularityDesc});
        addYear();
        r.path = discover;
    };

    // An empty providerId compares unequal to a number, so a request without a provider falls
    // through the brand cases to the last two branches.
    if (providerId == Brand::chineseOriginalsId) {
        byLanguage(QStringLiteral("zh"));
    } else if (providerId == Brand::koreanOriginalsId) {
        byLanguage(QStringLiteral("ko"));
    } else if (providerId == Brand::vivaMaxId) {
        if (tv) {
            byLanguage(QStringLiteral("tl"));
        } else {
            // Films of this brand are found by production company, with the brand's id doubling as
            // the company number; its series are found by language above.
            r.params.append({QStringLiteral("with_companies"), QString::number(Brand::vivaMaxId)});
            r.params.append({sortBy, popularityDesc});
            addYear();
            r.path = discover;
        }
    } else if (!providerId && !year) {
        // This endpoint gets the page alone. A year or a provider needs the discover path, which
        // is why both must be absent.
        r.path = tv ? QStringLiteral("/tv/popular") : QStringLiteral("/movie/popular");
    } else {
        addYear();
        if (providerId) {
            // Provider availability differs by country, so the filter is tied to one region. The
            // bars between the monetization types mean "or": one matching kind of offer is enough.
            r.params.append({QStringLiteral("with_watch_providers"), QString::number(*providerId)});
            r.params.append({QStringLiteral("watch_region"), QStringLiteral("US")});
            r.params.append({QStringLiteral("with_watch_monetization_types"), QStringLiteral("flatrate|rent|buy|ads")});
        }
        r.params.append({sortBy, popularityDesc});
        r.path = discover;
    }
    return r;
}

// No page is named, and the service orders by popularity. The result is therefore the most popular
// titles rated 8 or more by at least 100 votes, which _highRated then reorders by rating.
const QueryParams highRatedParams = {
    {QStringLiteral("vote_average.gte"), QStringLiteral("8")},
    {QStringLiteral("vote_count.gte"), QStringLiteral("100")},
    {QStringLiteral("sort_by"), QStringLiteral("popularity.desc")},
};

} // namespace

// Provider 8 with PopularTV gives "popular_tv_8_cache", and no provider gives "popular_tv_cache".
// Lists are stored under these names, so a changed name leaves lists saved under the old one
// unread.
QString TMDBService::cacheKey(CachedList list, std::optional<qint64> providerId)
{
    QString name;
    switch (list) {
    case CachedList::PopularMovies: name = QStringLiteral("popular_movies"); break;
    case CachedList::PopularTV: name = QStringLiteral("popular_tv"); break;
    case CachedList::Trending: return QStringLiteral("trending_cache"); // one list for every provider
    case CachedList::BrandAll:
        if (!providerId)
            return cacheKey(CachedList::PopularMovies); // without a brand it is the popular films
        name = QStringLiteral("brand_all");
        break;
    }
    if (providerId)
        name += QLatin1Char('_') + QString::number(*providerId);
    return name + QStringLiteral("_cache");
}

// The parameters are taken by value because a coroutine keeps its own copies in its frame;
// references could dangle once it is suspended.
QCoro::Task<QList<Movie>> TMDBService::_popularList(StatePtr state, bool tv, int page, std::optional<qint64> providerId,
                                                    std::optional<int> year)
{
    const QString key = tmdb::listKey(tv, page, providerId, year);
    if (auto cached = state->memoryCache.constFind(key); cached != state->memoryCache.constEnd()) {
        // A hit must restore the page count too, since callers read it after the call whether or
        // not a request was made.
        state->lastTotalPages = cached->totalPages;
        co_return cached->movies;
    }

    const bool allowBrandMatureTitles = providerId == Brand::vivaMaxId;
    const ListRequest request = popularRequest(tv, page, providerId, year);
    QCoro::Task<QJsonValue> fetching = _get(state, request.path, request.params);
    const QJsonValue answer = co_await fetching;
    QList<Movie> movies = _mapResults(*state, answer, allowBrandMatureTitles,
                                      tv ? ResultKind::Series : ResultKind::Films);

    // the cache holds its own copy: callers that append later pages leave it as it is
    const int totalPages = tmdb::totalPagesOf(answer);
    // Reached only when both the request and the decoding succeeded, so a failed answer is neither
    // cached nor saved.
    state->memoryCache.insert(key, {movies, totalPages});
    state->lastTotalPages = totalPages;
    // The disk key carries neither page nor year. Saving page 2 or a year's list would overwrite
    // the general first page.
    if (page == 1 && !year)
        _startSaveToDisk(state, cacheKey(tv ? CachedList::PopularTV : CachedList::PopularMovies, providerId), movies);
    co_return movies;
}

// Keeps the order of the answer and may return fewer titles than it holds. Filtered entries are
// skipped quietly, but one entry that passes the filters and cannot be decoded fails the whole
// list.
QList<Movie> TMDBService::_mapResults(const State& state, const QJsonValue& answer, bool allowBrandMatureTitles,
                                      ResultKind kind, bool onlyMoviesAndTV)
{
    const QJsonArray results = listUnder(answer, QLatin1String("results"));
    QList<Movie> movies;
    movies.reserve(results.size());
    for (const QJsonValue& entry : results) {
        if (onlyMoviesAndTV && !isMovieOrTV(entry))
            continue;
        if (!_isSafe(state, entry, allowBrandMatureTitles))
            continue;
        // With onlyMoviesAndTV set, non-objects were already dropped above, so this error concerns
        // only the other lists.
        if (!entry.isObject())
            throw FormatError(QStringLiteral("A result must be an object, got %1").arg(JsonFields::kindName(entry)));
        const QJsonObject object = entry.toObject();
        // Lists of a single type take it from the caller; only mixed lists rely on each entry's
        // own media_type.
        const bool isTV = kind == ResultKind::Series
                          || (kind == ResultKind::ByMediaType
                              && object.value(QLatin1String("media_type")) == QJsonValue(QStringLiteral("tv")));
        movies.append(Movie::fromJson(object, isTV));
    }
    return movies;
}

// Does not consult the memory cache, so each call makes a request.
QCoro::Task<QList<Movie>> TMDBService::_trending(StatePtr state, int page)
{
    QueryParams params;
    params.append({QStringLiteral("page"), QString::number(page)});
    QCoro::Task<QJsonValue> fetching = _get(state, QStringLiteral("/trending/all/day"), params);
    const QJsonValue answer = co_await fetching;
    // people (and anything else that is not a title) are left out rather than failing the list
    QList<Movie> movies = _mapResults(*state, answer, false, ResultKind::ByMediaType, true);
    state->lastTotalPages = tmdb::totalPagesOf(answer);
    if (page == 1)
        _startSaveToDisk(state, cacheKey(CachedList::Trending), movies);
    co_return movies;
}

// The two requests run one after the other, and a failure of either means nothing is returned or
// saved. The page count is left untouched.
QCoro::Task<QList<Movie>> TMDBService::_highRated(StatePtr state)
{
    QCoro::Task<QJsonValue> fetching = _get(state, QStringLiteral("/discover/movie"), highRatedParams);
    const QJsonValue films = co_await fetching;
    QCoro::Task<QJsonValue> fetchingSeries = _get(state, QStringLiteral("/discover/tv"), highRatedParams);
    const QJsonValue series = co_await fetchingSeries;
    QList<Movie> movies = _mapResults(*state, films, false, ResultKind::Films);
    movies.append(_mapResults(*state, series, false, ResultKind::Series));
    sortByRatingDescending(movies);
    _startSaveToDisk(state, QStringLiteral("high_rated_cache"), movies);
    co_return movies;
}

// Merges the same page of films and series. Both come through _popularList, so each half is cached
// and saved under its own key as well.
QCoro::Task<QList<Movie>> TMDBService::_brandMoviesAndSeries(StatePtr state, int page, qint64 providerId,
                                                             std::optional<int> year)
{
    QCoro::Task<QList<Movie>> filmsPage = _popularList(state, false, page, providerId, year);
    const QList<Movie> films = co_await filmsPage;
    // Must be read before the series are requested, because that call overwrites the shared count.
    // With 12 film pages and 30 series pages the merged list has 30.
    const int filmPages = state->lastTotalPages;
    QCoro::Task<QList<Movie>> seriesPage = _popularList(state, true, page, providerId, year);
    const QList<Movie> series = co_await seriesPage;
    // the merged list goes on while either list has pages
    state->lastTotalPages = std::max(filmPages, state->lastTotalPages);
    QList<Movie> movies;
    movies.reserve(films.size() + series.size());
    QSet<QString> seen;
    for (const QList<Movie>* list : {&films, &series}) {
        for (const Movie& m : *list) {
            // Films and series are numbered separately, so the type is part of the key: film 550
            // and series 550 are both kept, while a repeated film 550 is dropped.
            const QString key = QString::number(m.id) + (m.isTV ? QStringLiteral("_tv") : QStringLiteral("_movie"));
            if (seen.contains(key))
                continue;
            seen.insert(key);
            movies.append(m);
        }
    }
    // The order holds within this page only; a later page may start with a higher rating than this
    // one ends with.
    sortByRatingDescending(movies);
    if (page == 1 && !year)
        _startSaveToDisk(state, cacheKey(CachedList::BrandAll, providerId), movies);
    co_return movies;
}

// Asks for no particular page and leaves the caches and the page count as they are.
QCoro::Task<QList<Movie>> TMDBService::_search(StatePtr state, QString query)
{
    QueryParams params;
    params.append({QStringLiteral("query"), query});
    QCoro::Task<QJsonValue> fetching = _get(state, QStringLiteral("/search/multi"), params);
    const QJsonValue answer = co_await fetching;
    co_return _mapResults(*state, answer, false, ResultKind::ByMediaType, true);
}

QCoro::Task<QJsonObject> TMDBService::_tvDetails(StatePtr state, qint64 id)
{
    QCoro::Task<QJsonValue> fetching = _get(state, QStringLiteral("/tv/") + QString::number(id), QueryParams());
    const QJsonValue answer = co_await fetching;
    if (!answer.isObject())
        throw FormatError(
            QStringLiteral("The series details must be an object, got %1").arg(JsonFields::kindName(answer)));
    co_return answer.toObject();
}

// The similar titles are taken to be of the same type as the title asked about, so isTV decides
// both the path and the decoding.
QCoro::Task<QList<Movie>> TMDBService::_similar(StatePtr state, qint64 id, bool isTV)
{
    const QString path = (isTV ? QStringLiteral("/tv/") : QStringLiteral("/movie/")) + QString::number(id)
                         + QStringLiteral("/similar");
    QCoro::Task<QJsonValue> fetching = _get(state, path, QueryParams());
    const QJsonValue answer = co_await fetching;
    co_return _mapResults(*state, answer, false, isTV ? ResultKind::Series : ResultKind::Films);
}

QCoro::Task<QList<QJsonObject>> TMDBService::_credits(StatePtr state, qint64 id, bool isTV)
{
    const QString path = (isTV ? QStringLiteral("/tv/") : QStringLiteral("/movie/")) + QString::number(id)
                         + QStringLiteral("/credits");
    QCoro::Task<QJsonValue> fetching = _get(state, path, QueryParams());
    const QJsonValue answer = co_await fetching;
    const QJsonArray cast = listUnder(answer, QLatin1String("cast"));
    QList<QJsonObject> people;
    // Takes the first ten in the order of the answer; a malformed entry beyond them is not looked
    // at and cannot fail the call.
    for (qsizetype i = 0; i < cast.size() && i < 10; ++i) {
        const QJsonValue entry = cast.at(i);
        if (!entry.isObject())
            throw FormatError(
                QStringLiteral("A cast entry must be an object, got %1").arg(JsonFields::kindName(entry)));
        const QJsonObject member = entry.toObject();
        const QJsonValue profile = member.value(QLatin1String("profile_path"));
        QJsonObject person;
        // a missing name or character stays in the object as null
        auto valueOrNull = [](const QJsonValue& v) { return v.isUndefined() ? QJsonValue(QJsonValue::Null) : v; };
        person.insert(QLatin1String("name"), valueOrNull(member.value(QLatin1String("name"))));
        // A profile path that is not present becomes an empty string, unlike the name and
        // character, which become null.
        person.insert(QLatin1String("profile_path"), JsonFields::isPresent(profile) ? profile : QJsonValue(QString()));
        person.insert(QLatin1String("character"), valueOrNull(member.value(QLatin1String("character"))));
        people.append(person);
    }
    co_return people;
}
