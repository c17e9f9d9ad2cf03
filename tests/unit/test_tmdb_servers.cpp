// Streaming server list (fetch, errors, time limit) and the player-frame address found in
// a web page (selector order, document order, attribute values as written).
#include "base/error.h"
#include "services/embed_page_scanner.h"
#include "services/tmdb_service.h"
#include "support/fixture_server.h"
#include "support/log_capture.h"
#include "support/task_runner.h"
#include "support/temp_env.h"
#include "support/tmdb_test_access.h"

#include <QTest>

using Access = TMDBServiceTestAccess;

// Checks two fetches of the service against a local fixture server, and the page scanner on its
// own. Each test or table row gets a fresh environment and server, sets a canned reply on a route,
// then builds a service, runs its task to the end and compares both the result and the captured
// log lines. The fetches report failure through an empty result, so the log is what tells a quiet
// failure, such as a bad status, from a reported one. The scanner tests need no route, as they
// pass the page's bytes straight in.
class TestTmdbServers : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_env = std::make_unique<TempEnv>();
        m_server = std::make_unique<FixtureServer>();
        // Has to come after both objects exist and before a test builds its service.
        m_env->useServer(*m_server);
    }
    void cleanup()
    {
        // The server goes first, while the environment that was pointed at it still exists.
        m_server.reset();
        m_env.reset();
    }

    void serverList()
    {
        // The placeholders {id}, {s} and {e} must come back untouched; fetching the list does not
        // fill them in.
        m_server->route("/servers.json",
                        CannedReply::json("[{\"name\":\"Alpha\",\"movie\":\"https://a.example/m/{id}\","
                                          "\"tv\":\"https://a.example/t/{id}/{s}/{e}\",\"quality\":\"HD\",\"rank\":2},"
                                          "{\"name\":\"Beta\",\"movie\":\"https://b.example/{id}\"}]"));
        TMDBService service;
        LogCapture log;
        const QList<QVariantMap> servers = runTask(service.getStreamingServers());
        QCOMPARE(servers.size(), 2);
        QCOMPARE(servers[0].value("name"), QVariant("Alpha"));
        QCOMPARE(servers[0].value("tv"), QVariant("https://a.example/t/{id}/{s}/{e}"));
        QCOMPARE(servers[0].value("quality"), QVariant("HD")); // further keys are kept
        // Read through toInt(), so the check does not depend on which number type the variant
        // holds.
        QCOMPARE(servers[0].value("rank").toInt(), 2);
        QCOMPARE(servers[1].value("name"), QVariant("Beta")); // listed without "tv"
        // value() would give an invalid variant for a missing key too, so contains() is what shows
        // that no empty "tv" was added.
        QVERIFY(!servers[1].contains("tv"));
        QVERIFY(log.lines().isEmpty());
        QCOMPARE(m_server->requestsTo("/servers.json").size(), 1);
    }

    void serverListFailures_data()
    {
        QTest::addColumn<CannedReply>("reply");
        // The whole expected log line; empty means that nothing may be logged.
        QTest::addColumn<QString>("line");
        QTest::newRow("status 404") << CannedReply::json("[]", 404) << "";
        // The status decides before the body does: a well-formed list sent with a 500 is still
        // dropped, and without a log line.
        QTest::newRow("status 500 with a list") << CannedReply::json("[{\"name\":\"A\"}]", 500) << "";
        QTest::newRow("object instead of list")
            << CannedReply::json("{\"servers\":[]}")
            << "Error fetching streaming servers: FormatException: The server list must be a JSON list, got object";
        // One bad element discards the whole list, including the valid entry "A" before it.
        QTest::newRow("element not an object")
            << CannedReply::json("[{\"name\":\"A\"},\"B\"]")
            << "Error fetching streaming servers: FormatException: A server must be an object, got text";
        QTest::newRow("not JSON") << CannedReply::html("<html></html>")
                                  << "Error fetching streaming servers: FormatException: illegal value (at offset 1)";
    }

    void serverListFailures()
    {
        QFETCH(CannedReply, reply);
        QFETCH(QString, line);
        m_server->route("/servers.json", reply);
        TMDBService service;
        LogCapture log;
        QCOMPARE(runTask(service.getStreamingServers()), QList<QVariantMap>());
        // An empty column has to become a list with no lines, not a list holding one empty line.
        QCOMPARE(log.lines(), line.isEmpty() ? QStringList() : QStringList{line});
    }

    void serverListTransportError_data()
    {
        QTest::addColumn<CannedReply>("reply");
        QTest::newRow("connection dropped") << CannedReply::drop();
        CannedReply cut = CannedReply::json(R"([{"name":"A","movie":"m","tv":"t"},{"name":"B","movie":"m","tv":"t"}])");
        // The promised body never arrives whole, so the result must be empty rather than a shorter
        // server list.
        cut.mode = CannedReply::Mode::CutBody;
        QTest::newRow("body cut short") << cut;
    }

    void serverListTransportError()
    {
        QFETCH(CannedReply, reply);
        m_server->route("/servers.json", reply);
        TMDBService service;
        LogCapture log;
        QCOMPARE(runTask(service.getStreamingServers()), QList<QVariantMap>());
        QCOMPARE(log.lines().size(), 1);
        // Only the start of the line is fixed; the detail after it may vary with the way the
        // connection failed.
        QVERIFY2(log.lines()[0].startsWith("Error fetching streaming servers: ClientException: "),
                 qPrintable(log.lines()[0]));
    }

    void serverListTimeLimit_data()
    {
        QTest::addColumn<CannedReply>("reply");
        // Answers after 5000 ms, well past the 300 ms limit that the test sets.
        QTest::newRow("slow answer") << CannedReply::json("[]").after(5000);
        QTest::newRow("no answer") << CannedReply::stall();
        CannedReply partial = CannedReply::json("[{\"name\":\"A\",\"movie\":\"m\",\"tv\":\"t\"}]");
        // The headers do arrive here, so this row passes only if the limit also covers reading the
        // body.
        partial.mode = CannedReply::Mode::StallAfterHeaders;
        QTest::newRow("body never completes") << partial;
    }

    void serverListTimeLimit()
    {
        QFETCH(CannedReply, reply);
        m_server->route("/servers.json", reply);
        TMDBService service;
        // The default is checked before it is shortened; otherwise the override would hide a
        // changed limit.
        QCOMPARE(Access::state(service).serverListTimeoutMs, 10000);
        Access::state(service).serverListTimeoutMs = 300; // the real limit is 10 s
        LogCapture log;
        QCOMPARE(runTask(service.getStreamingServers()), QList<QVariantMap>());
        QCOMPARE(log.lines(), QStringList{"Error fetching streaming servers: " + TimeoutError(300).text()});
        // The limit is shown in seconds, so 10000 ms reads as "10 s". This checks the text for the
        // real limit without waiting for it.
        QCOMPARE(TimeoutError(10000).text(), "TimeoutException after 10 s: Future not completed");
    }

    void embedUrl_data()
    {
        QTest::addColumn<QByteArray>("page");
        // An optional without a value means that no frame matched, which is different from an
        // empty address.
        QTest::addColumn<std::optional<QString>>("expected");
        using V = std::optional<QString>;
        // Together with the next row this shows that neither word outranks the other: whichever
        // matching frame stands first in the page wins.
        QTest::newRow("player before embed, document order")
            << QByteArray("<body><div><iframe src=\"https://p.example/player/1\"></iframe></div>"
                          "<iframe src=\"https://e.example/embed/2\"></iframe></body>")
            << V("https://p.example/player/1");
        QTest::newRow("embed before player")
            << QByteArray("<iframe src=\"/embed/2\"></iframe><iframe src=\"/player/1\"></iframe>") << V("/embed/2");
        // Document order follows the opening tags, so a deeply nested frame beats a later one at
        // the top level.
        QTest::newRow("nested frame comes first in the document")
            << QByteArray("<div><section><p><iframe src=\"x/embed/deep\"></iframe></p></section></div>"
                          "<iframe src=\"x/player/top\"></iframe>")
            << V("x/embed/deep");
        QTest::newRow("only data-src") << QByteArray("<iframe data-src=\"https://d.example/embed/3\"></iframe>")
                                       << V("https://d.example/embed/3");
        QTest::newRow("src wins over data-src on the same frame")
            << QByteArray("<iframe src=\"/embed/src\" data-src=\"/embed/data\"></iframe>") << V("/embed/src");
        // All frames are tried by src before any is tried by data-src, so the later frame wins
        // although the lazy one stands first.
        QTest::newRow("src group wins over an earlier data-src")
            << QByteArray("<iframe data-src=\"/embed/lazy\"></iframe><iframe src=\"/player/now\"></iframe>")
            << V("/player/now");
        // A src that does not match does not rule the frame out; its data-src is still tried.
        QTest::newRow("data-src when src does not match")
            << QByteArray("<iframe src=\"about:blank\" data-src=\"/embed/lazy\"></iframe>") << V("/embed/lazy");
        // For data-src only "embed" counts, while src accepts "player" too.
        QTest::newRow("data-src with player only does not match")
            << QByteArray("<iframe data-src=\"/player/lazy\"></iframe>") << V();
        QTest::newRow("match is case-sensitive") << QByteArray("<iframe src=\"/EMBED/1\"></iframe>") << V();
        QTest::newRow("not an iframe") << QByteArray("<div src=\"/embed/1\"></div><embed src=\"/embed/2\">") << V();
        // Tag and attribute names match in any letter case, unlike the values. The scanner turns
        // &amp; into & but adds no scheme; making the address absolute is left to getEmbedUrl().
        QTest::newRow("address as written, entities decoded")
            << QByteArray("<IFRAME SRC=\"//cdn.example/embed/9?a=1&amp;b=2\"></IFRAME>")
            << V("//cdn.example/embed/9?a=1&b=2");
        QTest::newRow("no frames") << QByteArray("<html><body><p>Nothing</p></body></html>") << V();
        QTest::newRow("empty page") << QByteArray() << V();
    }

    void embedUrl()
    {
        QFETCH(QByteArray, page);
        QTEST(tmdb::findEmbedUrl(page), "expected");
    }

    // the address handed to the player is absolute, taken relative to the page's own
    void embedAddressResolution_data()
    {
        QTest::addColumn<QString>("src");
        QTest::addColumn<QString>("expected"); // "BASE" stands for the fixture server's origin
        QTest::newRow("absolute") << "https://e.example/embed/3"
                                  << "https://e.example/embed/3";
        QTest::newRow("root-relative") << "/embed/1"
                                       << "BASE/embed/1";
        // The scheme comes from the page, which the fixture server delivers over http. The entity
        // is decoded before the address is resolved.
        QTest::newRow("scheme-relative") << "//cdn.example/embed/9?a=1&amp;b=2"
                                         << "http://cdn.example/embed/9?a=1&b=2";
        // The page is /watch/title. Its last segment is dropped, which leaves /watch/ as the
        // folder the address is added to.
        QTest::newRow("path-relative") << "embed/2"
                                       << "BASE/watch/embed/2";
        // From the folder /watch/ the two dots lead up to the root, which gives /embed/4.
        QTest::newRow("dot segments") << "../embed/4"
                                      << "BASE/embed/4";
    }

    void embedAddressResolution()
    {
        QFETCH(QString, src);
        QFETCH(QString, expected);
        m_server->route("/watch/title", CannedReply::html("<iframe src=\"" + src.toUtf8() + "\"></iframe>"));
        TMDBService service;
        LogCapture log;
        // The server's origin is known only at run time, so the placeholder is replaced here and
        // not in the table.
        QCOMPARE(runTask(service.getEmbedUrl(m_server->url("/watch/title"))),
                 std::optional(expected.replace("BASE", m_server->baseUrl())));
        QVERIFY(log.lines().isEmpty());
    }

    // pages of any shape end in an address or one error line: nothing crashes or hangs
    void hostileEmbedPages_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QString>("line"); // empty: no line
        QTest::addColumn<bool>("found");
        // Used as the start of the line, so further text may follow it.
        const QString tooDeep = "Error getting embed URL: Exception: The page nests its elements more than 1024 deep";
        QTest::newRow("300,000 nested <b>") << "<html><body>" + QByteArray("<b>").repeated(300000) << tooDeep << false;
        QTest::newRow("nested <b> without a document") << QByteArray("<b>").repeated(300000) << tooDeep << false;
        QTest::newRow("100,000 nested <div>") << QByteArray("<div>").repeated(100000) << tooDeep << false;
        // The end tag </x> matches no open element and must not lower the depth. The 5000 divs
        // therefore stay open and pass the bound of 1024.
        QTest::newRow("stray end tags close nothing") << QByteArray("<div></x>").repeated(5000) << tooDeep << false;
        // 900 open elements stay below 1024 even with the few that surround them, so the frame is
        // still found.
        QTest::newRow("deep but within the bound")
            << QByteArray("<div>").repeated(900) + "<iframe src=\"/embed/deep\"></iframe>" << QString() << true;
        // Each paragraph is closed before the next one opens: the bound is on depth, not on the
        // number of elements.
        QTest::newRow("many siblings") << QByteArray("<p>x</p>").repeated(200000) + "<iframe src=\"/embed/1\"></iframe>"
                                       << QString() << true;
        // Either run of 5000 tags would pass the bound if it were counted, yet both are plain text
        // to an HTML parser.
        QTest::newRow("markup in scripts and comments is not counted")
            << "<script>" + QByteArray("<div>").repeated(5000) + "</script><!--" + QByteArray("<div>").repeated(5000)
                   + "--><iframe src=\"/embed/ok\"></iframe>"
            << QString() << true;
        // A page without a frame is a normal outcome: no address and no log line.
        QTest::newRow("a frame inside a script is no frame")
            << QByteArray("<script>var s='<iframe src=\"/embed/no\"></iframe>';</script>") << QString() << false;
        // 5 * 1024 * 1024 is 5242880 bytes, above the limit of 4194304. The error comes from the
        // download, not from the nesting check.
        QTest::newRow("larger than 4 MB")
            << QByteArray(5 * 1024 * 1024, 'x')
            << "Error getting embed URL: ClientException: The answer is larger than 4194304 bytes" << false;
    }

    void hostileEmbedPages()
    {
        QFETCH(QByteArray, page);
        QFETCH(QString, line);
        QFETCH(bool, found);
        m_server->route("/watch", CannedReply::html(page));
        TMDBService service;
        LogCapture log;
        const std::optional<QString> url = runTask(service.getEmbedUrl(m_server->url("/watch")));
        // Only the presence of an address is compared, since its exact form is covered by the
        // tests above.
        QCOMPARE(url.has_value(), found);
        if (line.isEmpty()) {
            QVERIFY(log.lines().isEmpty());
        } else {
            QCOMPARE(log.lines().size(), 1);
            QVERIFY2(log.lines()[0].startsWith(line), qPrintable(log.lines()[0]));
        }
    }

    void embedUrlFailures_data()
    {
        QTest::addColumn<CannedReply>("reply");
        QTest::addColumn<QString>("linePrefix"); // empty: no line
        // The error page holds a matching frame, which must be ignored because of the status.
        QTest::newRow("status 404") << CannedReply::html("<iframe src=\"/embed/1\"></iframe>", 404) << QString();
        QTest::newRow("connection dropped") << CannedReply::drop() << "Error getting embed URL: ClientException: ";
        // the frame is in the half that arrives: a cut page must not yield its address
        CannedReply cut = CannedReply::html("<iframe src=\"/embed/1\"></iframe>" + QByteArray(400, ' '));
        // The frame takes 32 of the 432 bytes, so it lies well inside the first half. Without the
        // padding the cut could fall within the tag, and the row would prove nothing.
        cut.mode = CannedReply::Mode::CutBody;
        QTest::newRow("page cut short") << cut << "Error getting embed URL: ClientException: ";
    }

    void embedUrlFailures()
    {
        QFETCH(CannedReply, reply);
        QFETCH(QString, linePrefix);
        m_server->route("/watch", reply);
        TMDBService service;
        LogCapture log;
        QCOMPARE(runTask(service.getEmbedUrl(m_server->url("/watch"))), std::nullopt);
        if (linePrefix.isEmpty()) {
            QVERIFY(log.lines().isEmpty());
        } else {
            QCOMPARE(log.lines().size(), 1);
            QVERIFY2(log.lines()[0].startsWith(linePrefix), qPrintable(log.lines()[0]));
        }
    }

private:
    std::unique_ptr<TempEnv> m_env;
    // Declared after the environment, so it is also destroyed before it, in the same order as in
    // cleanup().
    std::unique_ptr<FixtureServer> m_server;
};

QTEST_GUILESS_MAIN(TestTmdbServers)
#include "test_tmdb_servers.moc"
