// Prints how long turning one catalogue answer (a 20-result page) into the filtered list
// of titles takes: JSON decoding, the safety filter and the record decoding, per page;
// and one whole query through the loopback HTTP server for comparison.
#include "bench_util.h"
#include "models/json_fields.h"
#include "services/tmdb_service.h"
#include "support/fixture_server.h"
#include "support/task_runner.h"
#include "support/temp_env.h"
#include "support/tmdb_test_access.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>
#include <cstdio>

namespace {

// Returns the mean time of one `work` call within the fastest round, so a round slowed by other
// load on the machine does not count.
template <typename F>
double microsecondsPer(int iterations, F&& work)
{
    // best of five rounds
    double best = 1e300;
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < iterations; ++i)
            work();
        // Nanoseconds become microseconds, then are shared among the calls: 3,000,000 ns over 2000
        // iterations is 1.5.
        best = std::min(best, double(timer.nsecsElapsed()) / 1000.0 / iterations);
    }
    return best;
}

// A write to a volatile must be carried out, so the optimiser cannot drop the measured work as
// unused.
volatile qsizetype sink = 0;

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    TempEnv env;
    FixtureServer server;
    env.useServer(server);
    // The server address and five blocked names are set before the service is constructed.
    env.setSetting("catalogue/blocked_names", "jane doe,john roe,maria cruz,ana reyes,lito perez");
    TMDBService service;

    std::printf("Catalogue page -> filtered titles (best of 5 rounds, microseconds per page)\n");
    std::printf("%-22s %8s %10s %10s %10s %8s\n", "answer", "results", "decode", "filter", "total", "kept");
    for (const char* name : {"movie-popular.json", "discover-tv.json", "discover-movie.json", "tv-similar.json"}) {
        const QByteArray body = FixtureServer::fixtureBody(name);
        // The fixture's file name decides the kind: "tv-similar.json" matches by its start,
        // "discover-tv.json" by "-tv", and the two movie files by neither.
        const bool tv = QByteArray(name).startsWith("tv") || QByteArray(name).contains("-tv");
        const auto kind = tv ? TMDBServiceTestAccess::ResultKind::Series : TMDBServiceTestAccess::ResultKind::Films;
        // Decoded once outside the clock, so the filter figure below covers the checks alone and
        // not the JSON decoding.
        const QJsonValue answer = JsonFields::decode(body);
        const QJsonArray results = answer.toObject().value("results").toArray();
        const int iterations = 2000;
        const double decode = microsecondsPer(iterations, [&] { sink = JsonFields::decode(body).toObject().size(); });
        const double filter = microsecondsPer(iterations, [&] {
            qsizetype kept = 0;
            for (const QJsonValue& entry : results)
                kept += TMDBServiceTestAccess::isSafe(service, entry);
            sink = kept;
        });
        // Decodes afresh on each iteration and maps the result, so this is a measurement of the
        // whole way and not the sum of the two columns before it.
        const double total = microsecondsPer(iterations, [&] {
            sink = TMDBServiceTestAccess::mapResults(service, JsonFields::decode(body), kind).size();
        });
        const qsizetype kept = TMDBServiceTestAccess::mapResults(service, answer, kind).size();
        std::printf("%-22s %8lld %10.1f %10.1f %10.1f %8lld\n", name, qlonglong(results.size()), decode, filter, total,
                    qlonglong(kept));
        // Drops the five characters of ".json", so "movie-popular.json" is reported as
        // catalogue.page_to_titles.movie-popular.
        const QByteArray figureName = "catalogue.page_to_titles." + QByteArray(name).chopped(5);
        bench::figure(figureName.constData(), total, "us");
    }

    // the whole query: request over loopback HTTP, decoding, filtering (new instance each
    // time so the memory cache does not answer)
    server.route("/3/discover/movie", CannedReply::fixture("discover-movie.json"));
    const int queries = 200;
    QElapsedTimer timer;
    timer.start();
    // The clock also covers constructing and destroying the service on each pass.
    for (int i = 0; i < queries; ++i) {
        TMDBService fresh;
        sink = runTask(fresh.getPopularMovies(1, 8)).size();
    }
    // This is a plain mean over all 200 queries, unlike the best-of-five figures above, so a
    // single slow call raises it.
    const double perCall = double(timer.nsecsElapsed()) / 1000.0 / queries;
    std::printf("\ngetPopularMovies(page 1, provider 8) over loopback HTTP: %.0f microseconds per call (%d calls)\n",
                perCall, queries);
    bench::figure("catalogue.popular_movies_query_loopback", perCall, "us");
#ifdef NDEBUG
    // States the build beside the figures, since timings from an unoptimised build do not compare
    // with release ones.
    std::printf("build: release\n");
#else
    std::printf("build: debug (the application library is compiled without optimisation)\n");
#endif
    return 0;
}
