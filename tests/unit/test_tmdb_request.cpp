// TMDBService request client: key rotation over the four keys, the adult refusal, the
// query form, shared key position among concurrent calls, stalls, key redaction, the
// connectivity probe, and dropping a service with requests in flight.
#include "base/error.h"
#include "services/tmdb_service.h"
#include "support/fixture_server.h"
#include "support/log_capture.h"
#include "support/task_runner.h"
#include "support/temp_env.h"
#include "support/tmdb_test_access.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QHostInfo>
#include <QTest>

using Access = TMDBServiceTestAccess;

namespace {
// The final error when the attempts are refused with 401 or 429. It is compared whole, prefix
// included, so a wording change in the service must be repeated here.
const QString allKeysFailed = QStringLiteral(
    "Exception: All API keys failed. Please check your internet connection or API keys.");
const QString adultRefusal = QStringLiteral("Exception: Content restricted: Adult content is blocked.");

// Translates the recorded requests into positions in the test key list, in recorded order, so
// expectations read as "0", "1". A key outside that list shows up as "-1", because indexOf finds
// nothing.
QStringList keysUsed(const QList<RecordedRequest>& requests)
{
    const QStringList keys = TempEnv::testApiKeys();
    QStringList out;
    for (const RecordedRequest& r : requests)
        out << QString::number(keys.indexOf(r.value("api_key")));
    return out;
}

// Flips only the top-level flag of the ordinary details fixture. The unchanged fixture is the
// "adult false" row of adultFlagOnlyAtTopLevel, so the flag alone separates a refused answer from
// an accepted one.
QByteArray adultDetails()
{
    QJsonObject details = QJsonDocument::fromJson(FixtureServer::fixtureBody("movie-details.json")).object();
    details["adult"] = true;
    return QJsonDocument(details).toJson();
}
} // namespace

// Qt Test runs init and cleanup around each test function and each data row, so routes, recorded
// requests and settings do not carry over. Tests adjust routes and settings first and build their
// TMDBService afterwards.
class TestTmdbRequest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_env = std::make_unique<TempEnv>();
        m_server = std::make_unique<FixtureServer>();
        m_env->useServer(*m_server);
        // A working default for all keys. Tests either replace it by routing the same path again
        // or overrule it for single keys with routeForKey.
        m_server->route("/3/movie/popular", CannedReply::fixture("movie-popular.json"));
    }
    void cleanup()
    {
        // Reverse of the order in init: the environment was pointed at the server, so it is taken
        // down last.
        m_server.reset();
        m_env.reset();
    }

    void failedKeyThenSuccess()
    {
        // Key 0 gets a 401 while the other keys fall through to the popular route from init, so
        // the second attempt succeeds with key 1.
        m_server->routeForKey(TempEnv::testApiKeys()[0], CannedReply::fixture("invalid-api-key.json", 401));
        TMDBService service;
        LogCapture log;
        const QJsonValue value = runTask(Access::get(service, "/movie/popular"));
        QCOMPARE(value.toObject().value("results").toArray().size(), 20);
        // take() also empties the capture, which is what lets the check after the second call
        // expect no lines at all.
        QCOMPARE(log.take(), QStringList{"Key failed: 401. Rotating key..."});
        QCOMPARE(service.keyIndex(), 1);
        QCOMPARE(keysUsed(m_server->requests()), QStringList({"0", "1"}));

        // the next request of the instance starts with the key that last worked
        runTask(Access::get(service, "/movie/popular"));
        // The server keeps recording across calls: the first two entries belong to the call above,
        // and only the last "1" is new.
        QCOMPARE(keysUsed(m_server->requests()), QStringList({"0", "1", "1"}));
        QVERIFY(log.lines().isEmpty());
    }

    void everyKeyRejected_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("startIndex");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("429 from key 0") << 429 << 0 << QStringList{"0", "1", "2", "3"};
        // Starting in the middle shows the wrap-around: 2, 3, then 4 % 4 = 0, then 1.
        QTest::newRow("401 from key 2") << 401 << 2 << QStringList{"2", "3", "0", "1"};
    }

    void everyKeyRejected()
    {
        QFETCH(int, status);
        QFETCH(int, startIndex);
        m_server->route("/3/movie/popular", CannedReply::json(R"({"status_code":25})", status));
        TMDBService service;
        // The index is set in the service's state before the request starts, since the first
        // attempt takes its key from there.
        Access::state(service).keyIndex = startIndex;
        LogCapture log;
        QCOMPARE(failureText(Access::get(service, "/movie/popular")), allKeysFailed);
        const QString line = QStringLiteral("Key failed: %1. Rotating key...").arg(status);
        QCOMPARE(log.lines(), QStringList({line, line, line, line}));
        QTEST(keysUsed(m_server->requests()), "keys");
        QCOMPARE(service.keyIndex(), startIndex); // four advances bring it back
    }

    // Unlike 401 and 429, these failures are logged as "Error with key", and after the fourth
    // attempt the caller receives the last attempt's own error instead of the all-keys text.
    void failedAttemptsPassTheLastErrorOn_data()
    {
        QTest::addColumn<CannedReply>("reply");
        QTest::addColumn<QString>("error");
        QTest::newRow("404") << CannedReply::fixture("resource-not-found.json", 404)
                             << "Exception: Failed to load data: 404";
        // The body is not JSON, yet the expected error names the status: a bad status has to be
        // reported before the body is parsed.
        QTest::newRow("500") << CannedReply::json("oops", 500) << "Exception: Failed to load data: 500";
        QTest::newRow("adult detail") << CannedReply::json(adultDetails()) << adultRefusal;
        // The body is 24 characters long, so offset 24 is the end of the input, just past the
        // opening bracket of the array that is not closed.
        QTest::newRow("malformed JSON") << CannedReply::json(R"({"page": 1, "results": [)")
                                        << "FormatException: unterminated array (at offset 24)";
    }

    void failedAttemptsPassTheLastErrorOn()
    {
        QFETCH(CannedReply, reply);
        QFETCH(QString, error);
        m_server->route("/3/movie/550", reply);
        TMDBService service;
        LogCapture log;
        QCOMPARE(failureText(Access::get(service, "/movie/550")), error);
        const QString line = "Error with key: " + error + ". Rotating key...";
        QCOMPARE(log.lines(), QStringList({line, line, line, line}));
        QCOMPARE(keysUsed(m_server->requests()), QStringList({"0", "1", "2", "3"}));
        // Four failures advance the index from 0 through 1, 2 and 3 back to 0, so it looks
        // untouched although all keys were tried.
        QCOMPARE(service.keyIndex(), 0);
    }

    // Answers that must pass the adult check: flags nested in a list or in an array root do not
    // count, and neither does the text "true", only a boolean at the top level.
    void adultFlagOnlyAtTopLevel_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("list answer") << FixtureServer::fixtureBody("movie-popular.json");
        QTest::newRow("adult entry inside a list") << QByteArray(R"({"page":1,"results":[{"id":1,"adult":true}]})");
        QTest::newRow("adult false") << FixtureServer::fixtureBody("movie-details.json");
        QTest::newRow("adult as text") << QByteArray(R"({"id":1,"adult":"true"})");
        QTest::newRow("array answer") << QByteArray(R"([{"adult":true}])");
    }

    void adultFlagOnlyAtTopLevel()
    {
        QFETCH(QByteArray, body);
        m_server->route("/3/x", CannedReply::json(body));
        TMDBService service;
        LogCapture log;
        const QJsonValue value = runTask(Access::get(service, "/x"));
        // The expected value follows the root type, because object() on an array document returns
        // an empty object and would hide the difference.
        QCOMPARE(value, QJsonDocument::fromJson(body).isArray() ? QJsonValue(QJsonDocument::fromJson(body).array())
                                                                : QJsonValue(QJsonDocument::fromJson(body).object()));
        QVERIFY(log.lines().isEmpty());
        QCOMPARE(m_server->requests().size(), 1);
    }

    void transportErrors_data()
    {
        QTest::addColumn<CannedReply>("reply");
        QTest::newRow("connection dropped") << CannedReply::drop();
        CannedReply cut = CannedReply::fixture("movie-popular.json");
        // The status line says 200 but the body ends early, so success must depend on the complete
        // body and not on the status alone.
        cut.mode = CannedReply::Mode::CutBody;
        QTest::newRow("body cut short after a 200") << cut;
    }

    void transportErrors()
    {
        QFETCH(CannedReply, reply);
        m_server->route("/3/movie/popular", reply);
        TMDBService service;
        LogCapture log;
        // Caught by type instead of through failureText, because the class NetworkError is part of
        // what is checked. QFAIL is reached only if the request unexpectedly succeeds.
        try {
            runTask(Access::get(service, "/movie/popular"));
            QFAIL("the request should fail");
        } catch (const NetworkError& e) {
            const QStringList lines = log.lines();
            QCOMPARE(lines.size(), 4);
            QCOMPARE(lines.last(), "Error with key: " + e.text() + ". Rotating key...");
            for (const QString& line : lines)
                QVERIFY2(line.startsWith("Error with key: ClientException: "), qPrintable(line));
            // The key travels in the query string, so an error text quoting the request URL would
            // expose it. All keys are looked for, in the final error as well as in each log line.
            for (const QString& key : TempEnv::testApiKeys()) {
                QVERIFY2(!e.text().contains(key), qPrintable(e.text()));
                for (const QString& line : lines)
                    QVERIFY2(!line.contains(key), qPrintable(line));
            }
        }
        QCOMPARE(service.keyIndex(), 0);
    }

    void transportErrorThenSuccess()
    {
        // The connection is dropped for key 0 only. A transport error rotates just as a rejected
        // key does, and key 1 gets the normal answer.
        m_server->routeForKey(TempEnv::testApiKeys()[0], CannedReply::drop());
        TMDBService service;
        LogCapture log;
        runTask(Access::get(service, "/movie/popular"));
        QCOMPARE(log.lines().size(), 1);
        QVERIFY(log.lines()[0].startsWith("Error with key: ClientException: "));
        QVERIFY(log.lines()[0].endsWith(". Rotating key..."));
        QCOMPARE(service.keyIndex(), 1);
    }

    void stalledAnswersFailAsTransportErrors_data()
    {
        QTest::addColumn<CannedReply>("reply");
        QTest::newRow("no answer") << CannedReply::stall();
        CannedReply partial = CannedReply::fixture("movie-popular.json");
        partial.mode = CannedReply::Mode::StallAfterHeaders;
        QTest::newRow("body stops half-way") << partial;
    }

    void stalledAnswersFailAsTransportErrors()
    {
        QFETCH(CannedReply, reply);
        m_server->route("/3/movie/popular", reply);
        TMDBService service;
        // Checks the default before replacing it. With 250 ms, four stalled attempts take about
        // one second, far below the 30 s request limit that would otherwise end the call with a
        // different error.
        QCOMPARE(Access::state(service).requestOptions.stallTimeoutMs, 30000);
        Access::state(service).requestOptions.stallTimeoutMs = 250;
        LogCapture log;
        const QString error = failureText(Access::get(service, "/movie/popular"));
        QVERIFY2(error.startsWith("ClientException: No data received"), qPrintable(error));
        QCOMPARE(log.lines().size(), 4);
        QCOMPARE(log.lines().last(), "Error with key: " + error + ". Rotating key...");
        for (const QString& key : TempEnv::testApiKeys())
            QVERIFY(!error.contains(key));
    }

    // a server that drips a byte at a time never trips the no-data limit; the request
    // limit ends it, once for all the keys' attempts
    void drippingAnswerHitsTheRequestLimit()
    {
        m_server->route("/3/movie/popular", CannedReply::drip(FixtureServer::fixtureBody("movie-popular.json"), 20));
        TMDBService service;
        QCOMPARE(Access::state(service).requestOptions.totalTimeoutMs, 30000);
        // Only the total limit is shortened. The stall limit keeps its default, so the timeout can
        // come from nothing but the time the whole request takes.
        Access::state(service).requestOptions.totalTimeoutMs = 300;
        LogCapture log;
        const QString error = failureText(Access::get(service, "/movie/popular"));
        QCOMPARE(error, TimeoutError(300).text());
        // The log line has the usual rotation wording, but no further key is tried once the limit
        // has passed: one line, one request.
        QCOMPARE(log.lines(), QStringList{"Error with key: " + error + ". Rotating key..."});
        QCOMPARE(m_server->requests().size(), 1);
    }

    // quick failures leave the rest of the limit to the next keys
    void requestLimitIsSharedByTheAttempts()
    {
        // Key 0 fails at once with a 500 and key 1 drips until the shared 400 ms are used up,
        // which gives two log lines and two requests; keys 2 and 3 are not reached.
        m_server->routeForKey(TempEnv::testApiKeys()[0], CannedReply::json("{}", 500));
        m_server->routeForKey(TempEnv::testApiKeys()[1],
                              CannedReply::drip(FixtureServer::fixtureBody("movie-popular.json"), 20));
        TMDBService service;
        Access::state(service).requestOptions.totalTimeoutMs = 400;
        LogCapture log;
        // The text names the full 400 ms of the request, not the remainder that was left for the
        // second attempt.
        QCOMPARE(failureText(Access::get(service, "/movie/popular")), TimeoutError(400).text());
        QCOMPARE(log.lines().size(), 2);
        QCOMPARE(m_server->requests().size(), 2);
    }

    void queryForm()
    {
        m_server->route("/3/search/multi", CannedReply::fixture("search-multi.json"));
        TMDBService service;
        // The query holds characters with a meaning in URLs: a raw & or = would split the
        // parameter, a + can be read as a space, % starts an escape, and é needs UTF-8 encoding.
        runTask(Access::get(service, "/search/multi",
                            {{"query", "C++ & \"films\" = 100% é"}, {"include_adult", "true"}, {"page", "2"}}));
        const RecordedRequest r = m_server->requests().last();
        QCOMPARE(r.method, QByteArray("GET"));
        QCOMPARE(r.path, "/3/search/multi");
        // The client's own parameters come first. The caller's include_adult changes the value at
        // its existing position, while new names are appended in the order given.
        QCOMPARE(r.names(), QStringList({"api_key", "include_adult", "query", "page"}));
        QCOMPARE(r.value("api_key"), TempEnv::testApiKeys()[0]);
        QCOMPARE(r.value("include_adult"), "true"); // replaced in place
        QCOMPARE(r.value("query"), "C++ & \"films\" = 100% é");
        QCOMPARE(r.value("page"), "2");
        // The key is sent as a query parameter only. Names are lowered before the search because
        // HTTP header names are case-insensitive.
        for (const auto& header : r.headers)
            QVERIFY2(!header.first.toLower().contains("authorization"), header.first.constData());
    }

    // fewer than four keys: the four attempts go round the keys there are
    void rotationWithFewerKeys_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QStringList>("rejected");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<bool>("succeeds");
        const QStringList k = TempEnv::testApiKeys();
        QTest::newRow("two keys, first rejected")
            << QStringList{k[0], k[1]} << QStringList{k[0]} << QStringList{k[0], k[1]} << true;
        // Attempts 0 to 3 pick a key by position modulo the number of keys, here two, giving k[0],
        // k[1], k[0], k[1].
        QTest::newRow("two keys, both rejected")
            << QStringList{k[0], k[1]} << QStringList{k[0], k[1]} << QStringList{k[0], k[1], k[0], k[1]} << false;
        QTest::newRow("one key, rejected")
            << QStringList{k[2]} << QStringList{k[2]} << QStringList{k[2], k[2], k[2], k[2]} << false;
        QTest::newRow("no key at all") << QStringList{} << QStringList{""} << QStringList{"", "", "", ""} << false;
    }

    void rotationWithFewerKeys()
    {
        QFETCH(QStringList, keys);
        QFETCH(QStringList, rejected);
        QFETCH(QStringList, sent);
        QFETCH(bool, succeeds);
        // Written before the service is built, so that the service starts with this row's keys.
        m_env->setSetting("catalogue/api_keys", keys.join(','));
        for (const QString& key : rejected)
            m_server->routeForKey(key, CannedReply::json("{}", 401));
        TMDBService service;
        const QString error = failureText(Access::get(service, "/movie/popular"));
        QCOMPARE(error, succeeds ? QString() : allKeysFailed);
        QStringList used;
        for (const RecordedRequest& r : m_server->requests())
            used << r.value("api_key");
        QCOMPARE(used, sent);
        // Each failed attempt advances the index once, and it wraps at four whatever the number of
        // keys. Two requests with a success leave (2 - 1) % 4 = 1; four failures leave 4 % 4 = 0.
        QCOMPARE(service.keyIndex(), (sent.size() - (succeeds ? 1 : 0)) % 4);
    }

    // keys are kept out of every line, and only the keys: short keys do not blank out
    // the letters of the rest of the text
    void keysRedactedAsWholeWords()
    {
        m_env->setSetting("catalogue/api_keys", "a,e,k7,secret-key");
        TMDBService service;
        // A key is replaced only where it stands alone: "a" survives inside "after", "e" inside
        // "Exception", and k77 is not k7 plus a digit. Characters such as =, & and / end a word.
        QCOMPARE(Access::state(service).redact("TimeoutException after 30 s: a e k7 k77 uri=h?api_key=e&x=secret-key/"),
                 "TimeoutException after 30 s: *** *** *** k77 uri=h?api_key=***&x=***/");
    }

    void concurrentCallsShareTheKeyPosition()
    {
        const QStringList keys = TempEnv::testApiKeys();
        // the first key is rejected; all three calls start with it, each failure advances the
        // shared index once, so their retries use keys 1, 2 and 3
        m_server->routeForKey(keys[0], CannedReply::json("{}", 401).after(100));
        TMDBService service;
        LogCapture log;
        // All three calls are created before one is awaited, and the 401 for key 0 is held back
        // 100 ms, so each sends its first attempt before a failure can move the index.
        auto a = Access::get(service, "/movie/popular");
        auto b = Access::get(service, "/movie/popular");
        auto c = Access::get(service, "/movie/popular");
        runTask(std::move(a));
        runTask(std::move(b));
        runTask(std::move(c));
        QCOMPARE(log.lines().size(), 3);
        // Three failures move the index from 0 to 3. A success does not write its own key back,
        // even though two of the calls succeeded with keys 1 and 2.
        QCOMPARE(service.keyIndex(), 3);
        QStringList used = keysUsed(m_server->requests());
        QCOMPARE(used.mid(0, 3), QStringList({"0", "0", "0"}));
        QStringList retries = used.mid(3);
        // Which call gets which retry key, and which retry arrives first, depends on timing, so
        // only the set of keys is compared.
        retries.sort();
        QCOMPARE(retries, QStringList({"1", "2", "3"}));
    }

    void hasInternet_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("reachable");
        QTest::newRow("resolvable name") << "localhost" << true;
        QTest::newRow("address literal") << "127.0.0.1" << true;
        // The .invalid top-level domain is reserved and does not resolve, so this row needs no
        // particular network setup.
        QTest::newRow("unresolvable name") << "no-such-host.invalid" << false;
        QTest::newRow("empty name") << "" << false;
    }

    void hasInternet()
    {
        QFETCH(QString, host);
        if (host == QLatin1String("localhost") && QHostInfo::fromName(host).addresses().isEmpty())
            QSKIP("this machine cannot resolve localhost (no hosts file)");
        m_env->setSetting("catalogue/probe_host", host);
        TMDBService service;
        QCOMPARE(Access::state(service).probeTimeoutMs, 5000);
        QTEST(runTask(service.hasInternet()), "reachable");
    }

    // Running out of time is an ordinary "no" from the probe: the task returns false instead of
    // throwing.
    void hasInternetGivesUpAtItsLimit()
    {
        m_env->setSetting("catalogue/probe_host", "no-such-host.invalid");
        TMDBService service;
        Access::state(service).probeTimeoutMs = 0; // the limit passes before any answer
        QCOMPARE(runTask(service.hasInternet()), false);
    }

    void droppedWhileRequestsAreInFlight()
    {
        // The delays keep the operations unfinished while the service is destroyed below.
        m_server->route("/3/movie/popular", CannedReply::fixture("movie-popular.json").after(200));
        m_server->route("/dralven.json", CannedReply::json(R"({"Categories":[]})").after(200));
        m_server->route("/servers.json", CannedReply::json(R"([{"name":"A","movie":"m","tv":"t"}])").after(200));
        m_server->route("/page", CannedReply::html("<iframe src='/embed/1'></iframe>").after(200));
        // Forces the popular list to rotate after the service is gone, so the keys and the index
        // must still be reachable from the running request.
        m_server->routeForKey(TempEnv::testApiKeys()[0], CannedReply::json("{}", 429).after(100));

        auto service = std::make_unique<TMDBService>();
        // A weak pointer does not extend the state's life, so finding it unexpired after the reset
        // shows that the running operations themselves hold it.
        std::weak_ptr<TMDBService::State> state = Access::weakState(*service);
        auto movies = service->getPopularMovies();
        auto channels = service->getIPTVChannels();
        auto servers = service->getStreamingServers();
        auto embed = service->getEmbedUrl(m_server->url("/page"));
        auto probe = service->hasInternet();
        service->getTrending(); // dropped at once; finishes (and fails) on its own
        service.reset();
        QVERIFY(!state.expired());
        QCOMPARE(tmdb::pendingRequests(), 2); // the popular list and the trending list

        LogCapture log;
        QCOMPARE(runTask(std::move(movies)).size(), 20);
        QCOMPARE(runTask(std::move(channels)).size(), 0);
        QCOMPARE(runTask(std::move(servers)).size(), 1);
        // The iframe's src is relative and comes back resolved against the address of the page.
        QCOMPARE(runTask(std::move(embed)), std::optional<QString>(m_server->url("/embed/1")));
        QCOMPARE(runTask(std::move(probe)), true);
        // everything the operations held is released once they have ended
        QVERIFY(Access::waitForRequests());
        // The release may need further turns of the event loop, so it is polled for up to 10 s
        // instead of being checked once.
        QVERIFY(QTest::qWaitFor([&] { return state.expired(); }, 10000));
    }

private:
    std::unique_ptr<TempEnv> m_env;
    std::unique_ptr<FixtureServer> m_server;
};

// Runs the tests under a QCoreApplication, which supplies the event loop without needing a
// display.
QTEST_GUILESS_MAIN(TestTmdbRequest)
#include "test_tmdb_request.moc"
