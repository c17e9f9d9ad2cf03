// Catalogue queries against recorded answers: paths and parameters for every query and
// brand marker, result mapping and filtering, the in-memory list cache, which lists are
// written to disk, the joined lists, credits, and failures passed on.
#include "base/error.h"
#include "platform/preferences.h"
#include "services/catalogue_requests.h"
#include "services/tmdb_service.h"
#include "support/fixture_server.h"
#include "support/log_capture.h"
#include "support/task_runner.h"
#include "support/temp_env.h"
#include "support/tmdb_test_access.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QDir>
#include <QTest>

using Access = TMDBServiceTestAccess;

namespace {
// Runs TMDBService against a local FixtureServer and checks both ends: the requests that arrive
// and the lists, errors and stored keys that come out. init() gives each test a fresh environment
// and server with recorded answers, and a test that needs another answer replaces the route before
// it makes its call. Request counts show whether an answer came from the network or from the
// service's memory. Tests that look at the disk call Access::waitForSaves() first and then list
// the keys in the store.
const QString watchMonetization = QStringLiteral("with_watch_monetization_types=flatrate|rent|buy|ads");

// "name=value" of the items after api_key and include_adult
QStringList queryAfterKey(const RecordedRequest& r)
{
    QStringList out;
    // Starts at 2 because the first two items are the same in these requests;
    // popularListRequests() checks that separately. A request with just those two gives an empty
    // list.
    for (qsizetype i = 2; i < r.query.size(); ++i)
        out << r.query[i].first + "=" + r.query[i].second;
    return out;
}

// Order and repeats are kept, so a comparison of ids also checks sorting and the removal of
// duplicates.
QList<qint64> ids(const QList<Movie>& movies)
{
    QList<qint64> out;
    for (const Movie& m : movies)
        out << m.id;
    return out;
}

// Wraps ready-made JSON objects, joined by commas, as a one-page answer. The entries are not
// checked, which lets decodingFailuresReachTheCaller_data() pass a bare 3.
QByteArray results(const QByteArray& entries)
{
    return R"({"page":1,"total_pages":1,"results":[)" + entries + "]}";
}

// every key in the preferences store, sorted
QStringList storedKeys()
{
    QStringList out;
    for (const QString& file : QDir(Preferences::folderPath()).entryList(QDir::Files)) {
        // A file is named after its key's UTF-8 bytes in hex, plus ".txt". For example 74765f.txt
        // loses its last four characters, and 74 76 5f decodes to "tv_". Files with another ending
        // are not keys and are skipped.
        if (file.endsWith(QLatin1String(".txt")))
            out << QString::fromUtf8(QByteArray::fromHex(file.chopped(4).toLatin1()));
    }
    // The expected lists in diskWrites_data() are written in this sorted order, and a new row has
    // to follow it.
    out.sort();
    return out;
}

// Looks for a rise between neighbours, so equal ratings are allowed and a list of none or one
// passes.
bool sortedByRating(const QList<Movie>& movies)
{
    for (qsizetype i = 1; i < movies.size(); ++i) {
        if (movies[i - 1].voteAverage < movies[i].voteAverage)
            return false;
    }
    return true;
}
} // namespace

class TestTmdbQueries : public QObject {
    Q_OBJECT

private slots:
    // The server has to exist before the environment can be pointed at it. The routes are
    // defaults: setting a path again in a test replaces the answer given here.
    void init()
    {
        m_env = std::make_unique<TempEnv>();
        m_server = std::make_unique<FixtureServer>();
        m_env->useServer(*m_server);
        m_server->route("/3/movie/popular", CannedReply::fixture("movie-popular.json"));
        m_server->route("/3/tv/popular", CannedReply::fixture("tv-popular.json"));
        m_server->route("/3/discover/movie", CannedReply::fixture("discover-movie.json"));
        m_server->route("/3/discover/tv", CannedReply::fixture("discover-tv.json"));
        m_server->route("/3/trending/all/day", CannedReply::fixture("trending-all.json"));
        m_server->route("/3/search/multi", CannedReply::fixture("search-multi.json"));
        m_server->route("/3/tv/1399", CannedReply::fixture("tv-details.json"));
        m_server->route("/3/movie/550/similar", CannedReply::fixture("movie-similar.json"));
        m_server->route("/3/tv/1399/similar", CannedReply::fixture("tv-similar.json"));
        m_server->route("/3/movie/550/credits", CannedReply::fixture("movie-credits.json"));
        m_server->route("/3/tv/1399/credits", CannedReply::fixture("tv-credits.json"));
    }
    // Takes things down in the reverse order of init(): the server first, then the environment
    // that refers to it.
    void cleanup()
    {
        m_server.reset();
        m_env.reset();
    }

    // The zeros stand for "not given" and are turned into std::nullopt by the test. The params
    // column is compared in order, so it fixes the sequence of the query items as well as their
    // values.
    void popularListRequests_data()
    {
        QTest::addColumn<bool>("tv");
        QTest::addColumn<int>("page");
        QTest::addColumn<qint64>("provider"); // 0: none
        QTest::addColumn<int>("year");        // 0: none
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("params");

        const QString sortBy = "sort_by=popularity.desc";
        // With neither provider nor year the ready-made popular list is asked for, and page is the
        // one item needed. Either filter moves the query to the discover path, where the sort
        // order must be stated.
        QTest::newRow("films") << false << 1 << qint64(0) << 0 << "/3/movie/popular" << QStringList{"page=1"};
        // A provider id is sent together with a region and the kinds of offer, and sort_by closes
        // the query.
        QTest::newRow("films, provider 8")
            << false << 1 << qint64(8) << 0 << "/3/discover/movie"
            << QStringList{"page=1", "with_watch_providers=8", "watch_region=US", watchMonetization, sortBy};
        QTest::newRow("films, year") << false << 3 << qint64(0) << 2023 << "/3/discover/movie"
                                     << QStringList{"page=3", "primary_release_year=2023", sortBy};
        // With both filters the year comes before the provider items, and sort_by is still last.
        QTest::newRow("films, provider and year")
            << false << 2 << qint64(337) << 2020 << "/3/discover/movie"
            << QStringList{"page=2",          "primary_release_year=2020", "with_watch_providers=337",
                           "watch_region=US", watchMonetization,           sortBy};
        // 8888 is a marker and not a provider: it turns into an original language, and no
        // with_watch_providers item is sent. 9999 works the same way for Korean.
        QTest::newRow("films, Chinese") << false << 1 << qint64(8888) << 0 << "/3/discover/movie"
                                        << QStringList{"page=1", "with_original_language=zh", sortBy};
        // For markers the year follows sort_by, whereas an ordinary provider has it before. The
        // two cases differ in order, not in the name of the item.
        QTest::newRow("films, Korean, year")
            << false << 1 << qint64(9999) << 2021 << "/3/discover/movie"
            << QStringList{"page=1", "with_original_language=ko", sortBy, "primary_release_year=2021"};
        // For films this marker is sent as a company id. The series row with the same number asks
        // for the original language tl instead.
        QTest::newRow("films, VivaMax, year")
            << false << 2 << qint64(149142) << 2022 << "/3/discover/movie"
            << QStringList{"page=2", "with_companies=149142", sortBy, "primary_release_year=2022"};
        QTest::newRow("series") << true << 2 << qint64(0) << 0 << "/3/tv/popular" << QStringList{"page=2"};
        QTest::newRow("series, provider 8")
            << true << 1 << qint64(8) << 0 << "/3/discover/tv"
            << QStringList{"page=1", "with_watch_providers=8", "watch_region=US", watchMonetization, sortBy};
        // Series use first_air_date_year where films use primary_release_year.
        QTest::newRow("series, year") << true << 1 << qint64(0) << 2024 << "/3/discover/tv"
                                      << QStringList{"page=1", "first_air_date_year=2024", sortBy};
        QTest::newRow("series, Chinese") << true << 1 << qint64(8888) << 0 << "/3/discover/tv"
                                         << QStringList{"page=1", "with_original_language=zh", sortBy};
        QTest::newRow("series, VivaMax, year")
            << true << 1 << qint64(149142) << 2019 << "/3/discover/tv"
            << QStringList{"page=1", "with_original_language=tl", sortBy, "first_air_date_year=2019"};
    }

    void popularListRequests()
    {
        QFETCH(bool, tv);
        QFETCH(int, page);
        QFETCH(qint64, provider);
        QFETCH(int, year);
        TMDBService service;
        const auto providerId = provider ? std::optional<qint64>(provider) : std::nullopt;
        const auto y = year ? std::optional<int>(year) : std::nullopt;
        // One call per row on a new service, so its memory is empty and the row causes a real
        // request.
        const QList<Movie> movies = runTask(tv ? service.getPopularTV(page, providerId, y)
                                               : service.getPopularMovies(page, providerId, y));
        QCOMPARE(m_server->requests().size(), 1);
        const RecordedRequest r = m_server->requests().first();
        QTEST(r.path, "path");
        // These are the two items that queryAfterKey() skips. If their number or order changes,
        // the params comparison below shifts with it.
        QCOMPARE(r.names().mid(0, 2), QStringList({"api_key", "include_adult"}));
        QCOMPARE(r.value("include_adult"), "false");
        QTEST(queryAfterKey(r), "params");
        // The loop below would pass on an empty list without checking a single title.
        QVERIFY(!movies.isEmpty());
        for (const Movie& m : movies)
            QCOMPARE(m.isTV, tv);
    }

    void recordedListsAreFiltered()
    {
        TMDBService service;
        // one recorded discover result mentions "racy" inside a longer word and is dropped
        const QList<Movie> films = runTask(service.getPopularMovies(1, 8));
        QCOMPARE(films.size(), 19);
        QVERIFY(!ids(films).contains(758323));
        QCOMPARE(films.first().id, 640146);
        QCOMPARE(films.first().title, "Ant-Man and the Wasp: Quantumania");
        QCOMPARE(films.first().voteAverage, 6.5);
        // Without a provider this goes to /3/movie/popular and reads a different recorded answer,
        // one from which the filter removes nothing.
        const QList<Movie> popular = runTask(service.getPopularMovies());
        QCOMPARE(popular.size(), 20);
        QCOMPARE(popular.first().id, 787699);
        QCOMPARE(popular.first().posterPath, "/qhb1qOilapbapxWQn9jtRCMwXJF.jpg");
    }

    // an answer with far more results than a page: the first ones are kept, the rest dropped
    // with a line, and the titles kept are the answer's first
    void oversizedAnswerKeepsItsFirstResults()
    {
        QByteArray body = R"({"page":1,"total_pages":1,"results":[)";
        // Ids run from 1 to 200000 in order, so the ids that come back show which part of the
        // answer was kept.
        for (int i = 0; i < 200000; ++i) {
            if (i)
                body += ',';
            body += QByteArray(R"({"id":)") + QByteArray::number(i + 1) + R"(,"title":"T","vote_average":5.0})";
        }
        body += "]}";
        // Replaces the recorded answer that init() set for this path.
        m_server->route("/3/movie/popular", CannedReply::json(body));
        TMDBService service;
        LogCapture log;
        const QList<Movie> films = runTask(service.getPopularMovies());
        // The limit is 500 titles. With first id 1 and last id 500 the kept part is the unbroken
        // start of the answer, and 200000 - 500 gives the 199500 in the log line.
        QCOMPARE(films.size(), 500);
        QCOMPARE(films.first().id, 1);
        QCOMPARE(films.last().id, 500);
        QCOMPARE(log.lines(), QStringList{"Kept the first 500 results of 200000; 199500 dropped"});
    }

    void brandAllowance()
    {
        // Both calls for films below use this same answer, since a provider and a marker each lead
        // to the discover path. A difference in the result can come from the filter alone.
        m_server->route(
            "/3/discover/movie",
            CannedReply::json(results(
                R"({"id":1,"title":"VivaMax Presents","vote_average":7},{"id":2,"title":"Other","vote_average":6})")));
        m_server->route(
            "/3/discover/tv",
            CannedReply::json(results(
                R"({"id":3,"name":"Temptation","origin_country":["PH"],"vote_average":5},{"id":4,"name":"Plain","vote_average":4})")));
        TMDBService service;
        // Film 1 is kept when 149142 was asked for and dropped for provider 8, while film 2 passes
        // both times. The filter therefore depends on the query and not just on the title.
        QCOMPARE(ids(runTask(service.getPopularMovies(1, 149142))), QList<qint64>({1, 2}));
        QCOMPARE(ids(runTask(service.getPopularMovies(1, 8))), QList<qint64>({2}));
        // The same holds for series: 3 passes under 149142 and is dropped under 9999, while 4
        // passes under both.
        QCOMPARE(ids(runTask(service.getPopularTV(1, 149142))), QList<qint64>({3, 4}));
        QCOMPARE(ids(runTask(service.getPopularTV(1, 9999))), QList<qint64>({4}));
    }

    void memoryCacheIsTheInstancesOwnCopy()
    {
        TMDBService service;
        // The list is changed by its caller further down, as happens when more pages are loaded.
        // The copy kept by the service must not grow with it.
        QList<Movie> first = runTask(service.getPopularMovies(1));
        QCOMPARE(first.size(), 20);
        // the caller appends page 2 to its list
        first.append(runTask(service.getPopularMovies(2)));
        QCOMPARE(first.size(), 40);
        QCOMPARE(m_server->requests().size(), 2);

        // If the service shared its list with the caller, this would hold 40 titles. It must be
        // the first 20 again, without a third request.
        const QList<Movie> again = runTask(service.getPopularMovies(1));
        QCOMPARE(again.size(), 20);
        QCOMPARE(again, first.mid(0, 20));
        QCOMPARE(m_server->requests().size(), 2); // answered from memory

        // Two more requests bring the count from 2 to 4: the provider is part of the key, and so
        // is the choice of films or series.
        runTask(service.getPopularMovies(1, 8)); // another key: a new request
        runTask(service.getPopularTV(1));        // films and series never share entries
        QCOMPARE(m_server->requests().size(), 4);

        // The memory belongs to the instance, not to the class, so even a page that the first
        // service holds is fetched again.
        TMDBService other; // a new instance starts empty
        runTask(other.getPopularMovies(1));
        QCOMPARE(m_server->requests().size(), 5);
    }

    // how many pages the last paged query's list holds: from the answer, from the memory
    // cache, and the larger of a brand's two lists
    void lastTotalPages()
    {
        TMDBService service;
        // Zero means that no paged query has been answered yet.
        QCOMPARE(service.lastTotalPages(), 0);
        runTask(service.getPopularMovies(1));
        QCOMPARE(service.lastTotalPages(), 42471);
        runTask(service.getPopularTV(1));
        QCOMPARE(service.lastTotalPages(), 8098);
        // The page count is kept with the cached list. Otherwise this call would leave the 8098 of
        // the series query in place, although the caller now has films.
        runTask(service.getPopularMovies(1)); // the memory cache answers
        QCOMPARE(service.lastTotalPages(), 42471);
        // The brand query fetches a film list and a series list with page counts of their own. The
        // larger is reported, so paging can go on until the longer list ends.
        runTask(service.getBrandMoviesAndSeries(1, 8));
        QCOMPARE(service.lastTotalPages(), 38020);
        runTask(service.getTrending(1));
        QCOMPARE(service.lastTotalPages(), 1000);
        // Without a provider the brand list shares the key of the popular films. The trending list
        // has one key, and the provider 8 passed below makes no difference to it.
        QCOMPARE(TMDBService::cacheKey(TMDBService::CachedList::BrandAll), "popular_movies_cache");
        QCOMPARE(TMDBService::cacheKey(TMDBService::CachedList::Trending, 8), "trending_cache");
    }

    void listKeys()
    {
        // The key reads kind, year, provider, page, with "all" for a missing filter. The arguments
        // come in another order: (true, 2, 8, 2024) is page 2, provider 8, year 2024 and gives
        // "tv_2024_8_2".
        QCOMPARE(tmdb::listKey(false, 1, std::nullopt, std::nullopt), "movies_all_all_1");
        QCOMPARE(tmdb::listKey(true, 2, 8, 2024), "tv_2024_8_2");
        QCOMPARE(tmdb::listKey(true, 1, 149142, std::nullopt), "tv_all_149142_1");
    }

    // The rows show one rule for the paged lists: page 1 without a year is written, later pages
    // and lists of a year are not. The operation is a label that diskWrites() turns into a call.
    void diskWrites_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QStringList>("written");
        QTest::newRow("films page 1") << "films 1" << QStringList{"popular_movies_cache"};
        QTest::newRow("films page 2") << "films 2" << QStringList{};
        // The provider becomes part of the stored key, so a provider's list does not overwrite the
        // general one.
        QTest::newRow("films of a provider") << "films 1 provider" << QStringList{"popular_movies_8_cache"};
        QTest::newRow("films of a year") << "films 1 year" << QStringList{};
        QTest::newRow("series page 1") << "series 1" << QStringList{"popular_tv_cache"};
        QTest::newRow("series page 2") << "series 2" << QStringList{};
        QTest::newRow("trending page 1") << "trending 1" << QStringList{"trending_cache"};
        QTest::newRow("trending page 3") << "trending 3" << QStringList{};
        QTest::newRow("high rated") << "high rated" << QStringList{"high_rated_cache"};
        QTest::newRow("series of a provider, page 1") << "series 1 provider" << QStringList{"popular_tv_337_cache"};
        // The year prevents the write even though this is page 1 of a provider whose plain list is
        // stored in the row above.
        QTest::newRow("series of a provider and a year") << "series 1 provider year" << QStringList{};
        // the brand's page keeps its merged list (its films and series lists are kept too)
        QTest::newRow("brand list") << "brand"
                                    << QStringList{"brand_all_8_cache", "popular_movies_8_cache", "popular_tv_8_cache"};
        // Page 2 writes none of the three keys, as the film and series lists beneath it are also
        // at page 2.
        QTest::newRow("brand list page 2") << "brand 2" << QStringList{};
        QTest::newRow("search") << "search" << QStringList{};
    }

    void diskWrites()
    {
        QFETCH(QString, operation);
        TMDBService service;
        QList<Movie> movies;
        // Each label in the table needs its branch here. A label with no match makes no call and
        // leaves the list empty.
        if (operation == "films 1")
            movies = runTask(service.getPopularMovies(1));
        else if (operation == "films 2")
            movies = runTask(service.getPopularMovies(2));
        else if (operation == "films 1 provider")
            movies = runTask(service.getPopularMovies(1, 8));
        else if (operation == "films 1 year")
            movies = runTask(service.getPopularMovies(1, std::nullopt, 2020));
        else if (operation == "series 1")
            movies = runTask(service.getPopularTV(1));
        else if (operation == "series 2")
            movies = runTask(service.getPopularTV(2));
        else if (operation == "trending 1")
            movies = runTask(service.getTrending(1));
        else if (operation == "trending 3")
            movies = runTask(service.getTrending(3));
        else if (operation == "high rated")
            movies = runTask(service.getHighRated());
        else if (operation == "brand")
            movies = runTask(service.getBrandMoviesAndSeries(1, 8));
        else if (operation == "brand 2")
            movies = runTask(service.getBrandMoviesAndSeries(2, 8));
        else if (operation == "series 1 provider")
            movies = runTask(service.getPopularTV(1, 337));
        else if (operation == "series 1 provider year")
            movies = runTask(service.getPopularTV(1, 337, 2021));
        else if (operation == "search")
            movies = runTask(service.search("star wars"));
        // A query can return before its list is on disk. Listing the keys without this wait could
        // miss a write that is still under way.
        QVERIFY(Access::waitForSaves());
        QTEST(storedKeys(), "written");
        // The first key is the one whose content the caller received. For the brand row, sorting
        // puts brand_all_8_cache first, and that is the merged list and not one of its two parts.
        QFETCH(QStringList, written);
        if (!written.isEmpty()) // the stored copy reads back as the list the caller got
            QCOMPARE(runTask(service.getFromDisk(written.first())), std::optional(movies));
    }

    // The recorded answer mixes films, series and people. Each entry's own media type decides
    // whether it is kept and how isTV is set, since the query does not name a kind.
    void trendingDropsWhatIsNotATitle()
    {
        TMDBService service;
        const QList<Movie> movies = runTask(service.getTrending());
        QCOMPARE(ids(movies), QList<qint64>({934433, 103768})); // the person between them is left out
        QCOMPARE(movies[0].isTV, false);
        QCOMPARE(movies[1].isTV, true);
        QCOMPARE(movies[1].title, "Sweet Tooth");
        const RecordedRequest r = m_server->requests().last();
        QCOMPARE(r.path, "/3/trending/all/day");
        QCOMPARE(queryAfterKey(r), QStringList{"page=1"});
    }

    // A person is skipped, but a title without a rating is an error. It fails the whole query
    // although entry 1 is complete, and no partial list is stored.
    void trendingFailsOnATitleWithoutRating()
    {
        m_server->route(
            "/3/trending/all/day",
            CannedReply::json(results(
                R"({"id":1,"media_type":"movie","title":"A","vote_average":5},{"id":2,"media_type":"tv","name":"B"})")));
        TMDBService service;
        const QString error = R"(FormatException: "vote_average" is missing (expected a number))";
        QCOMPARE(failureText(service.getTrending()), error);
        QVERIFY(Access::waitForSaves());
        QCOMPARE(storedKeys(), QStringList());
    }

    void searchKeepsFilmsAndSeries()
    {
        TMDBService service;
        // The ampersand would end the query item if it were sent unescaped. The server must see
        // one item with the full text, which the params comparison below confirms.
        const QList<Movie> movies = runTask(service.search("star wars & more"));
        QCOMPARE(ids(movies), QList<qint64>({11, 83867}));
        QCOMPARE(movies[0].isTV, false);
        QCOMPARE(movies[1].isTV, true);
        const RecordedRequest r = m_server->requests().last();
        QCOMPARE(r.path, "/3/search/multi");
        QCOMPARE(queryAfterKey(r), QStringList{"query=star wars & more"});
    }

    void highRated()
    {
        TMDBService service;
        // One call makes two requests, films before series, with the same three items. No page is
        // sent.
        const QList<Movie> movies = runTask(service.getHighRated());
        const QList<RecordedRequest> requests = m_server->requests();
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests[0].path, "/3/discover/movie");
        QCOMPARE(requests[1].path, "/3/discover/tv");
        const QStringList params{"vote_average.gte=8", "vote_count.gte=100", "sort_by=popularity.desc"};
        QCOMPARE(queryAfterKey(requests[0]), params);
        QCOMPARE(queryAfterKey(requests[1]), params);
        // The film answer is the one that recordedListsAreFiltered() reads, where the filter
        // leaves 19 titles. All 20 series pass, which makes 39.
        QCOMPARE(movies.size(), 19 + 20);
        // Both answers arrive sorted by popularity. The order by rating is made after joining
        // them, so films and series are mixed.
        QVERIFY(sortedByRating(movies));
        QCOMPARE(std::count_if(movies.begin(), movies.end(), [](const Movie& m) { return m.isTV; }), 20);
        // Film 640146 has a rating of 6.5 in this recorded answer and is still in the list. The
        // minimum of 8 is left to the server and not checked again here.
        QVERIFY(ids(movies).contains(202250) && ids(movies).contains(640146));
    }

    void highRatedStopsAtTheFirstFailure()
    {
        // The film request comes first, so its failure must stop the query before a series request
        // is sent. Nothing is written either, as the list would lack half of its titles.
        m_server->route("/3/discover/movie", CannedReply::json("{}", 500));
        TMDBService service;
        LogCapture log;
        QCOMPARE(failureText(service.getHighRated()), "Exception: Failed to load data: 500");
        QCOMPARE(m_server->requestsTo("/3/discover/tv").size(), 0);
        QVERIFY(Access::waitForSaves());
        QCOMPARE(storedKeys(), QStringList());
    }

    void brandMoviesAndSeries()
    {
        // Film 1 appears twice and the series below has id 1 as well. Films and series are
        // numbered separately, so the repeated film is a duplicate and the series is not.
        m_server->route("/3/discover/movie",
                        CannedReply::json(results(
                            R"({"id":1,"title":"F1","vote_average":5},{"id":1,"title":"F1 again","vote_average":5},)"
                            R"({"id":2,"title":"F2","vote_average":9})")));
        m_server->route("/3/discover/tv", CannedReply::json(results(R"({"id":1,"name":"S1","vote_average":7})")));
        TMDBService service;
        const QList<Movie> movies = runTask(service.getBrandMoviesAndSeries(2, 8, 2024));
        // Ratings 9, 7 and 5 give film 2, series 1, film 1. Of the two films with id 1 the first
        // one stays, as its title "F1" shows below.
        QCOMPARE(ids(movies), QList<qint64>({2, 1, 1}));
        QCOMPARE(movies[1].isTV, true);
        QCOMPARE(movies[2].isTV, false);
        QCOMPARE(movies[2].title, "F1");
        const QList<RecordedRequest> requests = m_server->requests();
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests[0].path, "/3/discover/movie");
        QCOMPARE(requests[1].path, "/3/discover/tv");
        // Page and year must reach the second request too, with the year under the name that
        // series use.
        QCOMPARE(requests[1].value("first_air_date_year"), "2024");
        QCOMPARE(requests[1].value("page"), "2");
        // the two underlying lists are in the memory cache
        runTask(service.getPopularTV(2, 8, 2024));
        // The brand query left its series list in memory under the same page, provider and year.
        // Asking for it directly adds no request, and the count stays at 2.
        QCOMPARE(m_server->requests().size(), 2);
    }

    void tvDetails()
    {
        TMDBService service;
        // The answer is handed on as the JSON object it is, with no mapping to Movie, so it must
        // equal the recorded file field for field.
        const QJsonObject details = runTask(service.getTVDetails(1399));
        QCOMPARE(details, QJsonDocument::fromJson(FixtureServer::fixtureBody("tv-details.json")).object());
        const RecordedRequest r = m_server->requests().last();
        QCOMPARE(r.path, "/3/tv/1399");
        QCOMPARE(r.names(), QStringList({"api_key", "include_adult"}));
    }

    // The dropped column holds the id that must be missing from the result for that title.
    void similar_data()
    {
        QTest::addColumn<bool>("tv");
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("path");
        QTest::addColumn<qint64>("dropped");
        QTest::newRow("film") << false << qint64(550) << "/3/movie/550/similar" << qint64(16998);
        QTest::newRow("series") << true << qint64(1399) << "/3/tv/1399/similar" << qint64(225265);
    }

    void similar()
    {
        QFETCH(bool, tv);
        QFETCH(qint64, id);
        QFETCH(qint64, dropped);
        TMDBService service;
        const QList<Movie> movies = runTask(service.getSimilar(id, tv));
        QCOMPARE(movies.size(), 19);
        QVERIFY(!ids(movies).contains(dropped));
        // Each result must be of the kind that was asked for, because ids alone do not tell a film
        // from a series.
        for (const Movie& m : movies)
            QCOMPARE(m.isTV, tv);
        QTEST(m_server->requests().last().path, "path");
    }

    void credits()
    {
        TMDBService service;
        const QList<QJsonObject> cast = runTask(service.getCredits(550, false));
        QCOMPARE(cast.size(), 10);
        // Whole objects are compared, so a field beyond these three would fail the test as well as
        // a wrong value.
        QCOMPARE(cast[0], QJsonObject({{"name", "Edward Norton"},
                                       {"profile_path", "/5XBzD5WuTyVQZeS4VI25z2moMeY.jpg"},
                                       {"character", "Narrator"}}));
        QCOMPARE(m_server->requests().last().path, "/3/movie/550/credits");
        QCOMPARE(runTask(service.getCredits(1399, true)).size(), 10);
        QCOMPARE(m_server->requests().last().path, "/3/tv/1399/credits");
    }

    void creditsOfALargeCast()
    {
        QJsonArray members;
        // Three forms of the picture path are covered: member 1 has none, member 2 has null and
        // the others have a text. The id is there to show that extra fields are left behind.
        for (int i = 0; i < 25; ++i) {
            QJsonObject m{{"name", QString("P%1").arg(i)}, {"character", QString("C%1").arg(i)}, {"id", i}};
            if (i == 2)
                m["profile_path"] = QJsonValue::Null;
            else if (i != 1)
                m["profile_path"] = QString("/p%1.jpg").arg(i);
            members.append(m);
        }
        m_server->route("/3/movie/9/credits",
                        CannedReply::json(QJsonDocument(QJsonObject{{"id", 9}, {"cast", members}}).toJson()));
        TMDBService service;
        const QList<QJsonObject> cast = runTask(service.getCredits(9, false));
        // 25 members are sent and the first ten are kept, in the order of the answer.
        QCOMPARE(cast.size(), 10);
        // A missing path and a null one both become empty text, so whoever reads the list finds a
        // string under profile_path in either case.
        QCOMPARE(cast[1], QJsonObject({{"name", "P1"}, {"profile_path", ""}, {"character", "C1"}}));
        QCOMPARE(cast[2].value("profile_path"), QJsonValue(""));
        // QJsonObject returns its keys in alphabetical order, which is why this list differs from
        // the order used above.
        QCOMPARE(cast[9].keys(), QStringList({"character", "name", "profile_path"}));
    }

    // Each body is valid JSON with one thing of the wrong shape, from the outer object down to a
    // field of an entry. The messages name the field and the type found.
    void decodingFailuresReachTheCaller_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        QTest::newRow("no results") << QByteArray(R"({"page":1})")
                                    << R"(FormatException: "results" is missing (expected a list))";
        QTest::newRow("results not a list")
            << QByteArray(R"({"results":{}})") << R"(FormatException: "results" must be a list, got object)";
        // A number in quotes is not converted, so "7" is refused as an id although it could be
        // read as one.
        QTest::newRow("text id") << QByteArray(results(R"({"id":"7","vote_average":1})"))
                                 << R"(FormatException: "id" must be an integer, got text)";
        QTest::newRow("entry not an object")
            << QByteArray(results("3")) << "FormatException: A result must be an object, got integer";
        QTest::newRow("origin country as text")
            << QByteArray(results(R"({"id":7,"vote_average":1,"origin_country":"PH"})"))
            << R"(FormatException: "origin_country" must be a list, got text)";
    }

    // The query is made twice on one service. Had the failed answer been kept as an empty list,
    // the second call would succeed and the server would have seen one request, not two.
    void decodingFailuresReachTheCaller()
    {
        QFETCH(QByteArray, body);
        m_server->route("/3/movie/popular", CannedReply::json(body));
        TMDBService service;
        QTEST(failureText(service.getPopularMovies()), "error");
        QTEST(failureText(service.getPopularMovies()), "error"); // nothing was kept in memory
        QCOMPARE(m_server->requests().size(), 2);
        QVERIFY(Access::waitForSaves());
        QCOMPARE(storedKeys(), QStringList());
    }

    // The caller gets one general message that does not mention status 429. Compare
    // highRatedStopsAtTheFirstFailure(), where status 500 appears in the text. The four log lines
    // are what was reported on the way to that message.
    void requestFailuresReachTheCaller()
    {
        m_server->route("/3/tv/popular", CannedReply::json("{}", 429));
        TMDBService service;
        LogCapture log;
        QCOMPARE(failureText(service.getPopularTV(1)),
                 "Exception: All API keys failed. Please check your internet connection or API keys.");
        QCOMPARE(log.lines().size(), 4);
    }

private:
    // Members are destroyed in reverse order of declaration, so the server goes before the
    // environment here too, as in cleanup().
    std::unique_ptr<TempEnv> m_env;
    std::unique_ptr<FixtureServer> m_server;
};

QTEST_GUILESS_MAIN(TestTmdbQueries)
#include "test_tmdb_queries.moc"
