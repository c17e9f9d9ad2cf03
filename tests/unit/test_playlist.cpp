// Live channel playlist: every key form of the playlist format, parse failures part-way,
// the fetch's failure table with its log lines, and the disk copy.
#include "models/live_playlist.h"
#include "models/m3u_playlist.h"
#include "platform/preferences.h"
#include "services/tmdb_service.h"
#include "services/stored_lists.h"
#include "support/fixture_server.h"
#include "support/log_capture.h"
#include "support/task_runner.h"
#include "support/temp_env.h"
#include "support/tmdb_test_access.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using Access = TMDBServiceTestAccess;
using Channels = QList<IPTVChannel>;
// Feeds playlist texts to the decoders and to the service, and compares the channels, the log
// lines and the stored copy with expected values. A new preferences environment and a new local
// server are made before every test and data row, and the service's downloads go to that server,
// so a route has to be set before the fetch is run. Small builders keep the expected channels
// short, and twoChannels with twoParsed is the body and result that many fetch tests share. The
// stored copy is the iptv_cache preference, which tests write directly and read back through the
// service.
Q_DECLARE_METATYPE(std::optional<Channels>)

namespace {
// The defaults are what the playlist decoders are expected to give an entry that says nothing: no
// logo, the group Live TV, not protected, no license. The stored copy falls back to General
// instead, so rows about it pass the group themselves.
IPTVChannel channel(const QString& name, const QString& url, const QString& logo = {}, const QString& group = "Live TV",
                    bool drm = false, std::optional<QString> license = std::nullopt)
{
    // The values fill the struct in the order its members are declared; the request headers and
    // guide names are not given here and keep their defaults until a caller sets them.
    return IPTVChannel{name, url, logo, group, drm, license};
}

// Takes the channel by value and returns it, so a temporary from channel() can be completed inside
// a table row's initialiser list.
IPTVChannel withTvgName(IPTVChannel c, const QString& tvgName)
{
    c.tvgName = tvgName;
    return c;
}

// Puts the given entry objects into one category. The caller writes the commas between them, and
// the category's name All appears in no expected channel, because the group comes from
// SubCategory.
QByteArray entries(const QByteArray& list)
{
    return R"({"Categories":[{"Name":"All","Entries":[)" + list + "]}]}";
}

// The slashes are written as \/, which JSON allows, and must come out as plain slashes. The second
// entry has no poster, so its logo is expected to be empty and not missing.
const QByteArray twoChannels = entries(
    R"({"Title":"One","Poster":"https:\/\/l\/1.png","SubCategory":"News","Servers":[{"url":"https:\/\/s\/1.m3u8"}]},)"
    R"({"Title":"Two","SubCategory":"Sport","Servers":[{"url":"https:\/\/s\/2.mpd","drm":true,"license":"a:b"}]})");

// Must be kept in step with twoChannels, entry by entry. The license a:b is expected just as
// written: the JSON form does not ask for full-length keys, while the M3U form drops such a short
// pair.
const Channels twoParsed = {channel("One", "https://s/1.m3u8", "https://l/1.png", "News"),
                            channel("Two", "https://s/2.mpd", "", "Sport", true, QStringLiteral("a:b"))};

// No server reply in these tests contains this channel, so finding it in the store after a fetch
// shows that the fetch left the old copy alone.
const Channels previouslyStored = {channel("Old", "https://old/x.m3u8", "", "General")};
} // namespace

class TestPlaylist : public QObject {
    Q_OBJECT

private slots:
    // QTest calls this before each data row as well as each plain test, so a route, a request
    // count or a stored list from one row cannot reach the next.
    void init()
    {
        m_env = std::make_unique<TempEnv>();
        m_server = std::make_unique<FixtureServer>();
        m_env->useServer(*m_server);
    }
    // Taken down in reverse order of creation, so the environment that was pointed at the server
    // outlives it. QTest calls this after a failed row too.
    void cleanup()
    {
        m_server.reset();
        m_env.reset();
    }

    void keyForms_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<Channels>("expected");

        // Shared by the next two rows, so that both spellings of the keys have to give an equal
        // channel.
        const Channels protectedChannel = {
            channel("A", "https://a/x.mpd", "pa", "News", true, QStringLiteral("k1:v1"))};
        // In a raw string \n is still a JSON escape, so the decoded address has a space before it
        // and a line break after it. The expected address has neither: it is trimmed.
        QTest::newRow("capitalised keys")
            << QByteArray(R"({"Categories":[{"Entries":[{"Title":"A","Poster":"pa","SubCategory":"News",)"
                          R"("Servers":[{"url":" https:\/\/a\/x.mpd\n","drm":true,"license":"k1:v1"}]}]}]})")
            << protectedChannel;
        // More than the case differs here: logo stands for Poster, is_drm for drm and key for
        // license.
        QTest::newRow("lower-case keys") << QByteArray(
            R"({"categories":[{"entries":[{"title":"A","logo":"pa","subcategory":"News",)"
            R"("servers":[{"url":"https:\/\/a\/x.mpd","is_drm":true,"key":"k1:v1"}]}]}]})")
                                         << protectedChannel;
        // Both logo keys are present, and Thumbnail is the one that counts: th, not lo.
        QTest::newRow("Thumbnail logo") << entries(
            R"({"Title":"T","Thumbnail":"th","logo":"lo","Servers":[{"url":"u"}]})")
                                        << Channels{channel("T", "u", "th")};
        // A null counts as a missing key, so the next spelling is tried. A value of the wrong type
        // is different: "Title":5 in parseFailures_data() ends the parse.
        QTest::newRow("null Title, title text")
            << entries(R"({"Title":null,"title":"Named","Servers":[{"url":"u"}]})") << Channels{channel("Named", "u")};
        QTest::newRow("no title, logo or sub-category")
            << entries(R"({"Servers":[{"url":"u"}]})") << Channels{channel("Unknown Channel", "u", "", "Live TV")};
        // The blank server is passed over as a whole. Both servers are marked as protected, so the
        // license shows which one was read: k2, not x.
        QTest::newRow("blank first server") << entries(
            R"({"Title":"B","Servers":[{"url":"   ","drm":true,"key":"x"},{"url":"u2","is_drm":true,"key":"k2"}]})")
                                            << Channels{channel("B", "u2", "", "Live TV", true, QStringLiteral("k2"))};
        // The first server with an address wins, and nothing is merged from the later ones, so the
        // drm flag of u2 does not mark the channel as protected.
        QTest::newRow("two usable servers")
            << entries(R"({"Title":"C","Servers":[{"url":"u1"},{"url":"u2","drm":true}]})")
            << Channels{channel("C", "u1")};
        // An entry without a usable address gives no channel but is no error either: keyForms()
        // still expects a complete parse and an empty log for this row and the two after it.
        QTest::newRow("empty Servers") << entries(R"({"Title":"D","Servers":[]})") << Channels{};
        QTest::newRow("no servers") << entries(R"({"Title":"D"})") << Channels{};
        QTest::newRow("all servers blank")
            << entries(R"({"Title":"D","Servers":[{"url":""},{"url":" "},{}]})") << Channels{};
        // Either flag is enough; a false drm does not overrule a true is_drm.
        QTest::newRow("drm false, is_drm true")
            << entries(R"({"Title":"E","Servers":[{"url":"u","drm":false,"is_drm":true}]})")
            << Channels{channel("E", "u", "", "Live TV", true)};
        // Only a JSON boolean sets the flag. The text "true" is ignored without an error, although
        // the stored copy's reader refuses a text for is_drm.
        QTest::newRow("drm as text") << entries(R"({"Title":"F","Servers":[{"url":"u","drm":"true"}]})")
                                     << Channels{channel("F", "u")};
        // The key is kept even though neither flag is set, so a license alone does not make a
        // channel protected.
        QTest::newRow("key without license")
            << entries(R"({"Title":"G","Servers":[{"url":"u","key":"kid:key"}]})")
            << Channels{channel("G", "u", "", "Live TV", false, QStringLiteral("kid:key"))};
        QTest::newRow("license wins over key")
            << entries(R"({"Title":"G","Servers":[{"url":"u","license":"L","key":"K"}]})")
            << Channels{channel("G", "u", "", "Live TV", false, QStringLiteral("L"))};
        // As with the title, null means missing, so the value of key is taken in place of license.
        QTest::newRow("null license, key text")
            << entries(R"({"Title":"G","Servers":[{"url":"u","license":null,"key":"K"}]})")
            << Channels{channel("G", "u", "", "Live TV", false, QStringLiteral("K"))};
        // Unlike a title, an address may be a number and is turned into its text, here 12345.
        QTest::newRow("number as address")
            << entries(R"({"Title":"H","Servers":[{"url":12345}]})") << Channels{channel("H", "12345")};
        // escapes as writers that keep to ASCII produce them (a character outside the basic
        // plane as a pair of escapes)
        QTest::newRow("escaped texts") << entries(
            "{\"Title\":\"Caf\\u00e9 \\ud83d\\ude00 \\\"1\\\"\",\"Po\\u0073ter\":\"p\","
            "\"Servers\":[{\"url\":\"https:\\/\\/s\\/\\u00e9.m3u8\"}]}")
                                       << Channels{channel(QString::fromUtf8("Café 😀 \"1\""),
                                                           QString::fromUtf8("https://s/é.m3u8"), "p")};
        // the JSON decoder keeps the last of a key named twice
        QTest::newRow("key named twice") << entries(R"({"Title":"A","Title":"B","Servers":[{"url":"u","url":"v"}]})")
                                         << Channels{channel("B", "v")};
        QTest::newRow("no categories") << QByteArray(R"({"Name":"x"})") << Channels{};
        QTest::newRow("category without entries") << QByteArray(R"({"Categories":[{"Name":"x"}]})") << Channels{};
        // The two spellings are mixed within one body: the first category uses capitalised keys
        // and the second lower-case ones, so the spelling has to be looked up for each object and
        // not once for the playlist.
        QTest::newRow("order of categories, then entries") << QByteArray(
            R"({"Categories":[{"Entries":[{"Title":"1","Servers":[{"url":"a"}]},{"Title":"2","Servers":[{"url":"b"}]}]},)"
            R"({"entries":[{"title":"3","servers":[{"url":"c"}]}]}]})")
                                                           << Channels{channel("1", "a"), channel("2", "b"),
                                                                       channel("3", "c")};
    }

    void keyForms()
    {
        QFETCH(QByteArray, body);
        QFETCH(Channels, expected);
        LogCapture log;
        const auto [channels, complete, error, guideUrls] = Access::parsePlaylist(body);
        QCOMPARE(channels, expected);
        // Separates a playlist with nothing usable from a failed one. Rows that expect no channels
        // must still count as complete, because a complete result is what lets a fetch replace the
        // stored copy.
        QVERIFY(complete);
        QVERIFY(log.lines().isEmpty());
    }

    // The number is how many channels were read before the fault, and the line is the whole log
    // line the fetch is expected to write for it.
    void parseFailures_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("parsedBefore");
        QTest::addColumn<QString>("line");
        // The offset is the JSON parser's own count: it gives 1 when the very first character is
        // already wrong.
        QTest::newRow("not JSON") << QByteArray("<html>") << 0
                                  << "Error parsing JSON IPTV: FormatException: illegal value (at offset 1)";
        QTest::newRow("top level is a list")
            << QByteArray("[]") << 0
            << "Error parsing JSON IPTV: FormatException: The playlist must be an object, got list";
        QTest::newRow("Categories not a list")
            << QByteArray(R"({"Categories":{"Entries":[]}})") << 0
            << R"(Error parsing JSON IPTV: FormatException: "Categories" must be a list, got object)";
        QTest::newRow("category not an object")
            << QByteArray(R"({"Categories":["x"]})") << 0
            << "Error parsing JSON IPTV: FormatException: A category must be an object, got text";
        // The message repeats the key as this body spells it, "entries" in lower case, and not one
        // fixed name for both spellings.
        QTest::newRow("entries not a list")
            << QByteArray(R"({"categories":[{"entries":"x"}]})") << 0
            << R"(Error parsing JSON IPTV: FormatException: "entries" must be a list, got text)";
        // The entry after the bad one is valid, yet the count is 1 and not 2: reading stops at the
        // first error instead of skipping the entry.
        QTest::newRow("numeric title part-way")
            << entries(
                   R"({"Title":"ok","Servers":[{"url":"u"}]},{"Title":5,"Servers":[{"url":"u"}]},{"Title":"later","Servers":[{"url":"u"}]})")
            << 1 << R"(Error parsing JSON IPTV: FormatException: "Title" must be a text, got integer)";
        QTest::newRow("logo not a text")
            << entries(R"({"Title":"x","Poster":[],"Servers":[{"url":"u"}]})") << 0
            << R"(Error parsing JSON IPTV: FormatException: "Poster" must be a text, got list)";
        QTest::newRow("servers not a list")
            << entries(R"({"Title":"x","Servers":{"url":"u"}})") << 0
            << R"(Error parsing JSON IPTV: FormatException: "Servers" must be a list, got object)";
        QTest::newRow("key not a text")
            << entries(R"({"Title":"x","Servers":[{"url":"u","key":7}]})") << 0
            << R"(Error parsing JSON IPTV: FormatException: "key" must be a text, got integer)";
        // An element of a list has no key of its own, so the message says what it should have
        // been. The channel before it is kept.
        QTest::newRow("entry not an object")
            << entries(R"({"Title":"x","Servers":[{"url":"u"}]},3)") << 1
            << "Error parsing JSON IPTV: FormatException: An entry must be an object, got integer";
    }

    void parseFailures()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, parsedBefore);
        QFETCH(QString, line);
        const auto [channels, complete, error, guideUrls] = Access::parsePlaylist(body);
        QVERIFY(!complete);
        QCOMPARE(channels.size(), parsedBefore);
        // the fetch logs the decoder's error and keeps what came before it
        m_server->route("/dralven.json", CannedReply::json(body));
        TMDBService service;
        // Starting the capture after the direct parse leaves only the fetch's lines in it: the
        // decoder's error first, then the count, which is logged even when it is 0.
        LogCapture log;
        QCOMPARE(runTask(service.getIPTVChannels()).size(), parsedBefore);
        QCOMPARE(log.take(),
                 QStringList({line, QStringLiteral("Fetched %1 channels from dralven.json").arg(parsedBefore)}));
    }

    // storedAfter is the stored copy once the fetch is over, given that previouslyStored was there
    // before. Only the rows with a complete parse expect it to change.
    void fetch_data()
    {
        QTest::addColumn<CannedReply>("reply");
        QTest::addColumn<Channels>("result");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<Channels>("storedAfter");

        QTest::newRow("success") << CannedReply::json(twoChannels) << twoParsed
                                 << QStringList{"Fetched 2 channels from dralven.json"} << twoParsed;
        // The body is a valid playlist, so it is the status alone that makes the result empty. An
        // error status is expected to leave no log line, whereas a transport error leaves one.
        QTest::newRow("status 500") << CannedReply::json(twoChannels, 500) << Channels{} << QStringList{}
                                    << previouslyStored;
        QTest::newRow("status 404") << CannedReply::json("not found", 404) << Channels{} << QStringList{}
                                    << previouslyStored;
        const QByteArray brokenPartWay = entries(
            R"({"Title":"ok","Servers":[{"url":"u"}]},{"Title":"bad","Servers":[{"url":"u","license":false}]})");
        // The caller gets the channels read before the fault, but the store keeps the old list: a
        // partial answer must not replace a whole one.
        QTest::newRow("type error part-way")
            << CannedReply::json(brokenPartWay) << Channels{channel("ok", "u")}
            << QStringList{R"(Error parsing JSON IPTV: FormatException: "license" must be a text, got boolean)",
                           "Fetched 1 channels from dralven.json"}
            << previouslyStored;
        QTest::newRow("not JSON")
            << CannedReply::json("oops") << Channels{}
            << QStringList{"Error parsing JSON IPTV: FormatException: illegal value (at offset 1)",
                           "Fetched 0 channels from dralven.json"}
            << previouslyStored;
        // Returns the same empty list as the row above, with a different effect on the store. {}
        // is a complete parse with no channels, so it replaces the old copy with an empty list,
        // while oops leaves that copy in place.
        QTest::newRow("empty playlist") << CannedReply::json("{}") << Channels{}
                                        << QStringList{"Fetched 0 channels from dralven.json"} << Channels{};
    }

    void fetch()
    {
        QFETCH(CannedReply, reply);
        m_server->route("/dralven.json", reply);
        // The inner runTask waits for the preferences and the outer one for the write, so the old
        // copy is in the store before the fetch starts.
        runTask(runTask(Preferences::getInstance())
                    ->setString("iptv_cache", QString::fromUtf8(tmdb::channelsJsonText(previouslyStored))));
        TMDBService service;
        LogCapture log;
        // QTEST fetches the named column by itself, which is why result and lines have no QFETCH
        // of their own.
        QTEST(runTask(service.getIPTVChannels()), "result");
        QTEST(log.take(), "lines");
        QFETCH(Channels, storedAfter);
        // A stored empty list comes back as an optional holding an empty list, which differs from
        // nullopt for nothing stored. The success and empty playlist rows depend on the write
        // being finished when the fetch's task ends.
        QCOMPARE(runTask(service.getIPTVFromDisk()), std::optional(storedAfter));
        QVERIFY(log.lines().isEmpty());
        // One request in total: a failed status is not tried again, and reading the stored copy
        // does not touch the network.
        QCOMPARE(m_server->requestsTo("/dralven.json").size(), 1);
    }

    void fetchTransportError_data()
    {
        QTest::addColumn<CannedReply>("reply");
        QTest::newRow("connection dropped") << CannedReply::drop();
        // This reply and the stalled one carry a valid playlist, so only the way it is sent can
        // make the fetch fail.
        CannedReply cut = CannedReply::json(twoChannels);
        cut.mode = CannedReply::Mode::CutBody;
        QTest::newRow("body cut short") << cut;
        CannedReply stalled = CannedReply::json(twoChannels);
        stalled.mode = CannedReply::Mode::StallAfterHeaders;
        QTest::newRow("stalled after the headers") << stalled;
    }

    void fetchTransportError()
    {
        QFETCH(CannedReply, reply);
        m_server->route("/dralven.json", reply);
        TMDBService service;
        // Set before the fetch so that the stalled row ends after 300 ms.
        Access::state(service).playlistOptions.stallTimeoutMs = 300;
        LogCapture log;
        QCOMPARE(runTask(service.getIPTVChannels()), Channels{});
        // Exactly one line, so the count of fetched channels is not logged after a transport
        // error, unlike after a parse error.
        QCOMPARE(log.lines().size(), 1);
        QVERIFY2(log.lines()[0].startsWith("Error fetching dralven.json IPTV: ClientException: "),
                 qPrintable(log.lines()[0]));
        // Nothing was stored beforehand. An empty list written by the failed fetch would read back
        // as a list with no channels, not as nullopt.
        QCOMPARE(runTask(service.getIPTVFromDisk()), std::nullopt);
    }

    // a trickle under 1 KB/s fails the download, however long the playlist is
    void drippingPlaylistFails()
    {
        m_server->route("/dralven.json", CannedReply::drip(twoChannels, 20));
        TMDBService service;
        QCOMPARE(Access::state(service).playlistOptions.lowSpeedBytesPerSecond, 1024);
        QCOMPARE(Access::state(service).playlistOptions.lowSpeedWindowMs, 30000);
        // Only the window is shortened, from 30 seconds to 300 ms, which the message gives as 0.3
        // seconds; the limit stays at 1024 bytes per second. The checks of the default values have
        // to come before this change.
        Access::state(service).playlistOptions.lowSpeedWindowMs = 300;
        LogCapture log;
        QCOMPARE(runTask(service.getIPTVChannels()), Channels{});
        QCOMPARE(log.lines().size(), 1);
        QVERIFY2(
            log.lines()[0].startsWith("Error fetching dralven.json IPTV: ClientException: Fewer than 1024 bytes per "
                                      "second for 0.3 seconds"),
            qPrintable(log.lines()[0]));
    }

    // The download and the parse succeed and only the write fails, and still the caller gets an
    // empty list and not the two channels.
    void storeUnavailable()
    {
        m_server->route("/dralven.json", CannedReply::json(twoChannels));
        TMDBService service;
        runTask(runTask(Preferences::getInstance())
                    ->setString("iptv_cache", QString::fromUtf8(tmdb::channelsJsonText(previouslyStored))));
        // Comes after the old copy has been written, as that write needs working preferences.
        m_env->breakPreferences();
        LogCapture log;
        QCOMPARE(runTask(service.getIPTVChannels()), Channels{});
        const QString failure = "Exception: Cannot create the preferences folder " + m_env->path()
                                + "/not-a-folder/config/VELDO+/preferences";
        // The order shows how far the fetch came: the count is logged before the store is tried.
        // The error line lacks the playlist's file name, which tells it from a transport error.
        QCOMPARE(log.take(), QStringList({"Fetched 2 channels from dralven.json", "Error fetching IPTV: " + failure}));
        m_env->restorePreferences();
        // Reading is possible again once the preferences are restored, and the old list shows that
        // the failed write did not damage it.
        QCOMPARE(runTask(service.getIPTVFromDisk()), std::optional(previouslyStored));
    }

    // The same service is used twice, so two requests show that it does not answer the second call
    // from memory or from the copy the first call stored.
    void everyCallFetchesAgain()
    {
        m_server->route("/dralven.json", CannedReply::json(twoChannels));
        TMDBService service;
        runTask(service.getIPTVChannels());
        runTask(service.getIPTVChannels());
        QCOMPARE(m_server->requestsTo("/dralven.json").size(), 2);
    }

    // A text of nullopt leaves the preference unset, an expected nullopt means that no list could
    // be read, and an empty line means that nothing may be logged. Having nothing stored is
    // therefore not an error.
    void diskCopy_data()
    {
        QTest::addColumn<std::optional<QString>>("text");
        QTest::addColumn<std::optional<Channels>>("expected");
        QTest::addColumn<QString>("line");
        QTest::newRow("nothing stored") << std::optional<QString>() << std::optional<Channels>() << "";
        // The fallback group of a stored channel is General, not the Live TV of a freshly parsed
        // one.
        QTest::newRow("group missing") << std::optional<QString>(
            R"([{"name":"N","url":"u","logo":"","is_drm":false,"license":null}])")
                                       << std::optional(Channels{channel("N", "u", "", "General")}) << "";
        QTest::newRow("empty list") << std::optional<QString>("[]") << std::optional(Channels{}) << "";
        QTest::newRow("not JSON") << std::optional<QString>("x") << std::optional<Channels>()
                                  << "Error reading IPTV from disk: FormatException: illegal value (at offset 1)";
        QTest::newRow("object")
            << std::optional<QString>("{}") << std::optional<Channels>()
            << "Error reading IPTV from disk: FormatException: The stored channel list must be a JSON list, got object";
        // The first element is valid, but the expected result is nullopt: one bad element loses
        // the whole stored list, where the playlist parser would keep what came before it.
        QTest::newRow("element not an object")
            << std::optional<QString>(R"([{"name":"N"},"x"])") << std::optional<Channels>()
            << "Error reading IPTV from disk: FormatException: A stored channel must be an object, got text";
        QTest::newRow("is_drm as text")
            << std::optional<QString>(R"([{"name":"N","is_drm":"yes"}])") << std::optional<Channels>()
            << R"(Error reading IPTV from disk: FormatException: "is_drm" must be a boolean, got text)";
        // The message tells fractions from whole numbers: 5.5 is called a number here, while the 5
        // in parseFailures_data() is called an integer.
        QTest::newRow("name as number, later")
            << std::optional<QString>(R"([{"name":"A"},{"name":5.5}])") << std::optional<Channels>()
            << R"(Error reading IPTV from disk: FormatException: "name" must be a text, got number)";
        QTest::newRow("license as list")
            << std::optional<QString>(R"([{"name":"N","license":[]}])") << std::optional<Channels>()
            << R"(Error reading IPTV from disk: FormatException: "license" must be a text, got list)";
        IPTVChannel full = channel("N", "u", "l", "G", true, QStringLiteral("k:v"));
        full.userAgent = "UA";
        full.referrer = "R";
        // The second channel covers the gaps: a null address becomes an empty text, a null is_drm
        // becomes false, and the unknown key extra is ignored.
        QTest::newRow("every key, escaped, nulls")
            << std::optional<QString>(
                   R"([{"name":"N","url":"u","logo":"l","group":"G","is_drm":true,"license":"k:v",)"
                   R"("user_agent":"UA","referrer":"R"},{"name":"B","url":null,"is_drm":null,"extra":{}}])")
            << std::optional(Channels{full, channel("B", "", "", "General")}) << "";
        QTest::newRow("key named twice") << std::optional<QString>(R"([{"name":"A","name":"B","is_drm":false}])")
                                         << std::optional(Channels{channel("B", "", "", "General")}) << "";
    }

    void diskCopy()
    {
        QFETCH(std::optional<QString>, text);
        QFETCH(QString, line);
        // Without this condition the nothing stored row would store an empty text, which is a
        // different case from an unset preference.
        if (text)
            runTask(runTask(Preferences::getInstance())->setString("iptv_cache", *text));
        TMDBService service;
        LogCapture log;
        QTEST(runTask(service.getIPTVFromDisk()), "expected");
        QCOMPARE(log.lines(), line.isEmpty() ? QStringList() : QStringList{line});
    }

    void largePlaylist()
    {
        QByteArray list;
        for (int i = 0; i < 20000; ++i) {
            QJsonObject server{{"url", QString("https://s/%1.m3u8").arg(i)}, {"drm", i % 5 == 0}};
            QJsonObject entry{{"Title", QString("Channel %1").arg(i)},
                              {"SubCategory", QString("G%1").arg(i % 7)},
                              {"Servers", QJsonArray{server}}};
            // The comma goes before each entry except the first, since entries() adds none and
            // JSON allows none after the last.
            if (i)
                list += ',';
            list += QJsonDocument(entry).toJson(QJsonDocument::Compact);
        }
        m_server->route("/dralven.json", CannedReply::json(entries(list)));
        TMDBService service;
        LogCapture log;
        const Channels channels = runTask(service.getIPTVChannels());
        QCOMPARE(channels.size(), 20000);
        // For the last index, 19999 % 7 is 0, which gives the group G0, and 19999 % 5 is 4, so it
        // is not protected. Index 5 gives 5 % 5 == 0 and is protected.
        QCOMPARE(channels.last(), channel("Channel 19999", "https://s/19999.m3u8", "", "G0", false));
        QCOMPARE(channels[5].isDrm, true);
        QCOMPARE(log.lines(), QStringList{"Fetched 20000 channels from dralven.json"});
        QCOMPARE(runTask(service.getIPTVFromDisk()), std::optional(channels));
        // written in parts, the stored text is the list's one JSON text
        const QString file = runTask(Preferences::getInstance())->filePath("iptv_cache");
        // The read above would accept any JSON with the same channels. This one compares the
        // bytes, so a lost or doubled separator between two parts, or another order of keys, shows
        // up.
        QCOMPARE(Preferences::readFile(file), std::optional(tmdb::channelsJsonText(channels)));
    }

    // The answer is kept in a temporary file while it is decoded; the file goes whatever
    // the outcome, and without a usable temporary folder the answer is held in memory.
    void temporaryFile_data()
    {
        QTest::addColumn<CannedReply>("reply");
        QTest::addColumn<bool>("usableFolder");
        QTest::addColumn<Channels>("result");
        QTest::newRow("success") << CannedReply::json(twoChannels) << true << twoParsed;
        QTest::newRow("parse error") << CannedReply::json("[") << true << Channels{};
        QTest::newRow("status 500") << CannedReply::json(twoChannels, 500) << true << Channels{};
        CannedReply cut = CannedReply::json(twoChannels);
        cut.mode = CannedReply::Mode::CutBody;
        QTest::newRow("body cut short") << cut << true << Channels{};
        QTest::newRow("no temporary folder") << CannedReply::json(twoChannels) << false << twoParsed;
    }

    void temporaryFile()
    {
        QFETCH(CannedReply, reply);
        QFETCH(bool, usableFolder);
        QTemporaryDir temp;
        // The name missing is not created inside the temporary folder, so no file can be opened
        // there.
        const QString folder = usableFolder ? temp.path() : temp.filePath("missing");
        const QByteArray previous = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(folder));
        m_server->route("/dralven.json", reply);
        TMDBService service;
        LogCapture log;
        const Channels channels = runTask(service.getIPTVChannels());
        // TMPDIR belongs to the whole process, and a failed comparison returns from the function
        // at once, so it is put back before the first check.
        qputenv("TMPDIR", previous);
        QTEST(channels, "result");
        // the decoding job removes the file once it is done with it; the service waits for it
        QCOMPARE(QDir(temp.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // An M3U playlist (by its content) is read into the same channels; its request headers
    // and clear keys come along and survive the stored copy.
    void m3uFixture()
    {
        // The folder is a string literal supplied by the build and joined to the rest of the path
        // at compile time, so the test does not depend on the working directory.
        QFile file(QStringLiteral(VELDO_FIXTURES_DIR "/live/playlist.m3u"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray body = file.readAll();
        IPTVChannel kestrel = channel("Kestrel Sports", "https://live.example.net/kestrel/master.m3u8",
                                      "https://img.example.net/kestrel.png", "Sports");
        kestrel.userAgent = "Mozilla/5.0 (X11; Linux x86_64) Example/1.0";
        kestrel.referrer = "https://www.example.net/";
        IPTVChannel echo = channel("Echo Hits", "https://live.example.net/echo/index.m3u8", "", "Music");
        echo.referrer = "https://music.example.net/";
        kestrel.tvgId = "kestrel";
        IPTVChannel harbor = channel("Harbor News HD", "https://live.example.net/harbor/index.m3u8",
                                     "https://img.example.net/harbor.png", "News");
        harbor.tvgId = "harbor.news";
        harbor.tvgName = "Harbor News";
        IPTVChannel premiere = channel(
            "Premiere One", "https://live.example.net/premiere/manifest.mpd", "", "Movies", true,
            QStringLiteral("0123456789abcdef0123456789abcdef:fedcba9876543210fedcba9876543210"));
        premiere.tvgName = "Premiere One";
        IPTVChannel lantern = channel("Lantern Kids", "https://live.example.net/lantern/index.m3u8", "", "Kids");
        lantern.tvgName = "Lantern Kids";
        // This order is the playlist's, not the order in which the channels are built above. Wild
        // Frontier is protected but has no usable key, and the channel without a name is called by
        // its address.
        const Channels expected = {
            harbor,
            kestrel,
            premiere,
            channel("Wild Frontier", "https://live.example.net/wild/manifest.mpd", "https://img.example.net/wild.png",
                    "Documentary", true),
            lantern,
            channel("https://live.example.net/unnamed/stream.ts", "https://live.example.net/unnamed/stream.ts"),
            echo,
        };
        QCOMPARE(M3uPlaylist::decode(body), expected);
        QCOMPARE(LivePlaylist::decode(body).guideUrls, QStringList{"https://epg.example.net/guide.xml"});

        // Sent with the html() reply instead of json(), so the playlist has to be recognised by
        // its text. The same seven channels are then expected from the direct decode, the fetch
        // and the stored copy.
        m_server->route("/dralven.json", CannedReply::html(body));
        TMDBService service;
        LogCapture log;
        QCOMPARE(runTask(service.getIPTVChannels()), expected);
        QCOMPARE(log.take(), QStringList{"Fetched 7 channels from dralven.json"});
        QCOMPARE(runTask(service.getIPTVFromDisk()), std::optional(expected));
    }

    void m3uMalformed_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<Channels>("expected");
        const QByteArray h = "#EXTM3U\n";
        // The value of tvg-name is used twice: as the channel's name, because no display name
        // follows, and as the name kept for the guide.
        QTest::newRow("no comma: tvg-name names it")
            << h + "#EXTINF:-1 tvg-name=\"Named\" group-title=\"G\"\nhttp://a\n"
            << Channels{withTvgName(channel("Named", "http://a", "", "G"), "Named")};
        QTest::newRow("no name at all: the address names it") << h + "#EXTINF:-1\nhttp://a\n"
                                                              << Channels{channel("http://a", "http://a")};
        // The value ends at the next quote, so tvg-name is The. The leftover Best" One" is passed
        // over without hiding group-title or the display name after the comma.
        QTest::newRow("quotes inside a value")
            << h
                   + "#EXTINF:-1 tvg-name=\"The \"Best\" One\" "
                     "group-title=\"G\",Display\nhttp://a\n#EXTINF:-1,Next\nhttp://b\n"
            << Channels{withTvgName(channel("Display", "http://a", "", "G"), "The"), channel("Next", "http://b")};
        // The display name starts at the first comma outside quotes. Commas in the quoted values
        // do not count, and the later comma belongs to the name.
        QTest::newRow("comma inside a value")
            << h + "#EXTINF:-1 tvg-name=\"A, B\" group-title=\"G, H\",Name, with comma\nhttp://a\n"
            << Channels{withTvgName(channel("Name, with comma", "http://a", "", "G, H"), "A, B")};
        // Without quotes a value ends at white space or at the comma before the name, so the group
        // is News and not News,Name.
        QTest::newRow("unquoted values") << h + "#EXTINF:-1 tvg-logo=http://l/x.png group-title=News,Name\nhttp://a\n"
                                         << Channels{channel("Name", "http://a", "http://l/x.png", "News")};
        // The open value runs to the end of its line and takes the comma with it. No display name
        // is left, so open,Name serves as the name; the next line is read normally.
        QTest::newRow("quote never closed")
            << h + "#EXTINF:-1 tvg-name=\"open,Name\nhttp://a\n#EXTINF:-1,B\nhttp://b\n"
            << Channels{withTvgName(channel("open,Name", "http://a"), "open,Name"), channel("B", "http://b")};
        // The second address has no #EXTINF of its own and gets the default group: G was used up
        // by the first address.
        QTest::newRow("CRLF") << QByteArray("#EXTM3U\r\n#EXTINF:-1 group-title=\"G\",A\r\nhttp://a\r\n\r\nhttp://b\r\n")
                              << Channels{channel("A", "http://a", "", "G"), channel("http://b", "http://b")};
        QTest::newRow("CR alone") << QByteArray("#EXTM3U\r#EXTINF:-1,A\rhttp://a\r")
                                  << Channels{channel("A", "http://a")};
        QTest::newRow("byte order mark and white space first")
            << QByteArray("\xEF\xBB\xBF \n\t#EXTM3U\n#EXTINF:-1,A\nhttp://a") << Channels{channel("A", "http://a")};
        // The second header, with a byte order mark in mid-text, must be taken neither as an
        // address nor as the end of the playlist.
        QTest::newRow("two playlists joined")
            << QByteArray("\xEF\xBB\xBF#EXTM3U\n#EXTINF:-1,A\nhttp://a\n\xEF\xBB\xBF#EXTM3U\n#EXTINF:-1,B\nhttp://b\n")
            << Channels{channel("A", "http://a"), channel("B", "http://b")};
        QTest::newRow("blank lines before the address") << h + "#EXTINF:-1,A\n\n   \n\t\nhttp://a\n"
                                                        << Channels{channel("A", "http://a")};
        // A new #EXTINF replaces the one still waiting for an address. Kept has the default group,
        // so nothing of Lost is carried over.
        QTest::newRow("EXTINF without address, then another")
            << h + "#EXTINF:-1 group-title=\"Lost\",Lost\n#EXTINF:-1,Kept\nhttp://k\n"
            << Channels{channel("Kept", "http://k")};
        QTest::newRow("EXTINF without address at the end") << h + "#EXTINF:-1,A\nhttp://a\n#EXTINF:-1,Trailing\n"
                                                           << Channels{channel("A", "http://a")};
        QTest::newRow("addresses without EXTINF")
            << h + "http://a\n  http://b  \n"
            << Channels{channel("http://a", "http://a"), channel("http://b", "http://b")};
        // Directive and attribute names are matched in any case and the name is trimmed. With both
        // present, group-title wins over #EXTGRP even though the latter comes later.
        QTest::newRow("directives in lower case, spaces around")
            << h + "  #extinf:-1 GROUP-TITLE=\"G\" , A \n#extgrp: X \nhttp://a\n"
            << Channels{channel("A", "http://a", "", "G")};
        // #EXTGRP holds for one address only: B is back to Live TV.
        QTest::newRow("EXTGRP when no group-title")
            << h + "#EXTINF:-1,A\n#EXTGRP:Radio\nhttp://a\n#EXTINF:-1,B\nhttp://b\n"
            << Channels{channel("A", "http://a", "", "Radio"), channel("B", "http://b")};
        // The user agent goes to the first address and is gone for the second, and the option that
        // is not a request header is ignored.
        QTest::newRow("options belong to the next address only")
            << h + "#EXTVLCOPT:http-user-agent=UA/1\n#EXTVLCOPT:network-caching=1000\nhttp://a\nhttp://b\n"
            << Channels{IPTVChannel{"http://a", "http://a", "", "Live TV", false, std::nullopt, "UA/1"},
                        channel("http://b", "http://b")};
        const QByteArray kid = "00112233445566778899aabbccddeeff";
        const QByteArray key = "ffeeddccbbaa99887766554433221100";
        const QByteArray keyProp = "#KODIPROP:inputstream.adaptive.license_key=";
        const QByteArray typeProp = "#KODIPROP:inputstream.adaptive.license_type=";
        // The properties stand before the #EXTINF line, so that line must not clear what has been
        // gathered for the next address.
        QTest::newRow("clear key before EXTINF")
            << h + typeProp + "org.w3.clearkey\n" + keyProp + kid + ":" + key + "\n#EXTINF:-1,A\nhttp://a\n"
            << Channels{channel("A", "http://a", "", "Live TV", true, QString(kid + ":" + key))};
        QTest::newRow("two key pairs, no type")
            << h + keyProp + kid + ":" + key + "," + key + ":" + kid + "\nhttp://a\n"
            << Channels{channel("http://a", "http://a", "", "Live TV", true,
                                QString(kid + ":" + key + "," + key + ":" + kid))};
        // A server address is not a key pair, so there is no license to keep, but the property
        // still marks the channel as protected.
        QTest::newRow("license server address")
            << h + typeProp + "clearkey\n" + keyProp + "https://l.example/k?id=1\nhttp://a\n"
            << Channels{channel("http://a", "http://a", "", "Live TV", true)};
        // The pair is well formed, and it is the license type that rules it out: the channel is
        // protected and has no license.
        QTest::newRow("keys under another license type")
            << h + typeProp + "com.widevine.alpha\n" + keyProp + kid + ":" + key + "\nhttp://a\n"
            << Channels{channel("http://a", "http://a", "", "Live TV", true)};
        QTest::newRow("short key") << h + keyProp + "abcd:ef01\nhttp://a\n"
                                   << Channels{channel("http://a", "http://a", "", "Live TV", true)};
        // Each long text is 1 << 20, or 1,048,576, bytes. The first #EXTINF has an open quote and
        // no address, so it is dropped; the name on the second must come out uncut.
        const QByteArray longName(1 << 20, 'n');
        QTest::newRow("very long lines") << h + "#EXTINF:-1 tvg-logo=\"" + QByteArray(1 << 20, 'x') + ",\n#EXTINF:-1,"
                                                + longName + "\nhttp://a\n"
                                         << Channels{channel(QString::fromLatin1(longName), "http://a")};
        QTest::newRow("only the header") << QByteArray("#EXTM3U") << Channels{};
    }

    void m3uMalformed()
    {
        QFETCH(QByteArray, text);
        // Checked first because the service decodes a text as M3U only if it is recognised as
        // such. Even a lone header counts, and gives no channels.
        QVERIFY(M3uPlaylist::isM3u(text));
        QTEST(M3uPlaylist::decode(text), "expected");
        // the service reads it the same (and never logs a parse error)
        QCOMPARE(LivePlaylist::decode(text).channels, M3uPlaylist::decode(text));
        QVERIFY(LivePlaylist::decode(text).complete);
    }

    // The Clear Key forms a #KODIPROP license_key is written in: every one comes out as
    // the normal form the DASH page reads (lower-case hex pairs, comma-separated).
    void m3uClearKeyForms_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<std::optional<QString>>("license");
        const QString a = QStringLiteral("00112233445566778899aabbccddeeff:ffeeddccbbaa99887766554433221100");
        const QString b = QStringLiteral("0123456789abcdef0123456789abcdef:fedcba9876543210fedcba9876543210");
        // A 16-byte value takes 22 characters in base64url, or 24 with its == padding. The first
        // pair is written without the padding and the second with it, and both must be accepted.
        const QByteArray aB64 = "ABEiM0RVZneImaq7zN3u_w:_-7dzLuqmYh3ZlVEMyIRAA";
        const QByteArray bB64 = "ASNFZ4mrze8BI0VniavN7w==:_ty6mHZUMhD-3LqYdlQyEA==";
        // QTest wants a streamed value to have exactly the column's type, so a plain QString has
        // to be wrapped in the optional.
        const auto keys = [](const QString& text) { return std::optional<QString>(text); };
        QTest::newRow("hex") << QByteArray("00112233445566778899aabbccddeeff:ffeeddccbbaa99887766554433221100")
                             << keys(a);
        QTest::newRow("hex in upper case")
            << QByteArray("00112233445566778899AABBCCDDEEFF:FFEEDDCCBBAA99887766554433221100") << keys(a);
        QTest::newRow("hex in the UUID form")
            << QByteArray("00112233-4455-6677-8899-aabbccddeeff:ffeeddcc-bbaa-9988-7766-554433221100") << keys(a);
        QTest::newRow("base64url") << aB64 << keys(a);
        QTest::newRow("base64url, padded") << bB64 << keys(b);
        QTest::newRow("two, comma") << QByteArray(aB64 + "," + bB64) << keys(a + "," + b);
        QTest::newRow("two, semicolon") << QByteArray(aB64 + ";" + bB64) << keys(a + "," + b);
        QTest::newRow("two, spaces") << QByteArray(aB64 + "   " + bB64) << keys(a + "," + b);
        // The two halves of a pair may be in different forms, here a hex id with a base64url key,
        // and a run of mixed separators counts as one.
        QTest::newRow("mixed forms and separators")
            << QByteArray("00112233445566778899aabbccddeeff:_-7dzLuqmYh3ZlVEMyIRAA ; ,\t" + bB64) << keys(a + "," + b);
        // Only the two full pairs remain. The others have no colon, halves that are too short, a
        // second colon, or nothing on either side of the colon, and none of them spoils its
        // neighbours.
        QTest::newRow("malformed pairs skipped")
            << QByteArray("junk;abcd:ef01," + aB64 + ",0011:2233:4455,ABEiM0RVZneImaq7zN3u:x," + bB64 + ",:,")
            << keys(a + "," + b);
        // The id is written in hex first and in base64url the second time, so ids have to be
        // compared by their value. The later key replaces the first, and one pair comes out.
        QTest::newRow("a key id twice keeps its last key")
            << QByteArray("00112233445566778899aabbccddeeff:00000000000000000000000000000001," + aB64) << keys(a);
        QTest::newRow("base64 with + and / is not base64url")
            << QByteArray("ABEiM0RVZneImaq7zN3u/w:/+7dzLuqmYh3ZlVEMyIRAA") << std::optional<QString>();
        // The id has 31 digits instead of 32. It is refused, not filled up, although its key is
        // well formed.
        QTest::newRow("hex one digit short")
            << QByteArray("00112233445566778899aabbccddeef:ffeeddccbbaa99887766554433221100")
            << std::optional<QString>();
        QTest::newRow("only malformed pairs") << QByteArray("a:b;c:d") << std::optional<QString>();
    }
    void m3uClearKeyForms()
    {
        QFETCH(QByteArray, key);
        QFETCH(std::optional<QString>, license);
        const QByteArray text = "#EXTM3U\n#KODIPROP:inputstream.adaptive.license_type=clearkey\n"
                                "#KODIPROP:inputstream.adaptive.license_key="
                                + key + "\n#EXTINF:-1,A\nhttps://s/a.mpd\n";
        const Channels channels = M3uPlaylist::decode(text);
        QCOMPARE(channels.size(), 1);
        // Holds for the rows without a usable key as well: the channel stays marked as protected
        // even when the license is nullopt.
        QVERIFY(channels[0].isDrm);
        QCOMPARE(channels[0].license, license);
    }

    // The guide addresses of the header line: every key form, lists, and what is not an
    // address of the web.
    void m3uGuideUrls_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("expected");
        // Holds exactly one channel, which the last check of m3uGuideUrls() counts on. Rows that
        // write out their whole text need exactly one address too.
        const QByteArray rest = "\n#EXTINF:-1,A\nhttp://a\n";
        QTest::newRow("url-tvg") << "#EXTM3U url-tvg=\"https://g/1.xml\"" + rest << QStringList{"https://g/1.xml"};
        // Each address in the list is trimmed, and the comma at the end does not add an empty one.
        QTest::newRow("x-tvg-url list, spaces around")
            << "#EXTM3U x-tvg-url=\" https://g/1.xml , http://g/2.xml.gz,\"" + rest
            << QStringList{"https://g/1.xml", "http://g/2.xml.gz"};
        // The addresses follow their place on the line, not a ranking of the keys, so 3.xml comes
        // first and its repeat is dropped. Single quotes work like double ones.
        QTest::newRow("several keys in order, repeats once")
            << "#EXTM3U tvg-url=\"https://g/3.xml\" url-tvg=\"https://g/1.xml,https://g/3.xml\" "
               "x-tvg-url='https://g/2.xml'"
                   + rest
            << QStringList{"https://g/3.xml", "https://g/1.xml", "https://g/2.xml"};
        // In the header an unquoted value ends at white space only, so the comma separates two
        // addresses. On an #EXTINF line the comma would end the value.
        QTest::newRow("unquoted list") << "#EXTM3U url-tvg=https://g/1.xml,https://g/2.xml refresh=3600" + rest
                                       << QStringList{"https://g/1.xml", "https://g/2.xml"};
        // The scheme is recognised in any case, but the address is kept as written.
        QTest::newRow("keys in upper case")
            << "#EXTM3U URL-TVG=\"HTTPS://g/1.xml\"" + rest << QStringList{"HTTPS://g/1.xml"};
        QTest::newRow("not of the web")
            << "#EXTM3U url-tvg=\"file:///etc/passwd,ftp://g/1.xml,guide.xml,https://,javascript:x,http://g/ok\"" + rest
            << QStringList{"http://g/ok"};
        QTest::newRow("byte order mark, blank lines, CRLF")
            << QByteArray("\xEF\xBB\xBF\r\n \r\n#EXTM3U url-tvg=\"https://g/1.xml\"\r\nhttp://a\r\n")
            << QStringList{"https://g/1.xml"};
        QTest::newRow("other keys only") << "#EXTM3U refresh=\"3600\" catchup=append" + rest << QStringList();
        QTest::newRow("empty value") << "#EXTM3U url-tvg=\"\"" + rest << QStringList();
        QTest::newRow("only on a later line")
            << QByteArray("#EXTM3U\n#EXTINF:-1 url-tvg=\"https://g/1.xml\",A\nhttp://a\n") << QStringList();
        // The open value stops at the end of the header line, so the channel that follows is still
        // found.
        QTest::newRow("quote never closed")
            << "#EXTM3U url-tvg=\"https://g/1.xml" + rest << QStringList{"https://g/1.xml"};
    }
    void m3uGuideUrls()
    {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, expected);
        QCOMPARE(M3uPlaylist::guideUrls(text), expected);
        const PlaylistParse parse = LivePlaylist::decode(text);
        QCOMPARE(parse.guideUrls, expected);
        QCOMPARE(parse.channels.size(), 1);
    }

    // The header must be complete and come first. Only a byte order mark and white space may stand
    // before it, as the rows in m3uMalformed_data() show; a comment line may not.
    void notM3u_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("JSON") << twoChannels;
        QTest::newRow("header not first") << QByteArray("# x\n#EXTM3U\nhttp://a\n");
        QTest::newRow("cut header") << QByteArray("#EXTM3");
        QTest::newRow("no hash") << QByteArray("EXTM3U\nhttp://a\n");
        QTest::newRow("empty") << QByteArray();
    }

    void notM3u()
    {
        QFETCH(QByteArray, text);
        QVERIFY(!M3uPlaylist::isM3u(text));
    }

    // Request headers are stored only when a channel has them: a list without them is
    // stored exactly as before, and a stored list with them reads back whole.
    void storedHeaders()
    {
        // Written out in full because the comparison is by bytes: it fixes the order of the keys,
        // the null for a missing license, and the absence of header and guide keys when a channel
        // has none.
        const QByteArray withoutHeadersText =
            R"([{"name":"One","url":"https://s/1.m3u8","logo":"https://l/1.png","group":"News","is_drm":false,"license":null},)"
            R"({"name":"Two","url":"https://s/2.mpd","logo":"","group":"Sport","is_drm":true,"license":"a:b"}])";
        QCOMPARE(tmdb::channelsJsonText(twoParsed), withoutHeadersText);
        IPTVChannel withHeaders = channel("H", "u");
        withHeaders.userAgent = "UA";
        withHeaders.referrer = "https://r/";
        const QByteArray text = tmdb::channelsJsonText({withHeaders});
        const QByteArray withHeadersText =
            R"([{"name":"H","url":"u","logo":"","group":"Live TV","is_drm":false,"license":null,)"
            R"("user_agent":"UA","referrer":"https://r/"}])";
        QCOMPARE(text, withHeadersText);
        runTask(runTask(Preferences::getInstance())->setString("iptv_cache", QString::fromUtf8(text)));
        TMDBService service;
        QCOMPARE(runTask(service.getIPTVFromDisk()), std::optional(Channels{withHeaders}));

        // the guide's names of a channel, likewise
        IPTVChannel withGuideNames = channel("G", "u");
        // The address and group are plain defaults, so the only keys added to the stored text are
        // tvg_id and tvg_name.
        withGuideNames.tvgId = "g.uk";
        withGuideNames.tvgName = "G One";
        QCOMPARE(tmdb::channelsJsonText({withGuideNames}),
                 QByteArray(R"([{"name":"G","url":"u","logo":"","group":"Live TV","is_drm":false,"license":null,)"
                            R"("tvg_id":"g.uk","tvg_name":"G One"}])"));
        // Goes through a single channel's JSON object and back, without the store, to show that
        // the guide names are read as well as written.
        QCOMPARE(IPTVChannel::fromJson(withGuideNames.toJson()), withGuideNames);
        QCOMPARE(LivePlaylist::decode(twoChannels).guideUrls, QStringList());
    }

private:
    std::unique_ptr<TempEnv> m_env;
    // Declared after the environment, so it is also destroyed first if cleanup() has not reset it.
    std::unique_ptr<FixtureServer> m_server;
};

// Gives the tests a QCoreApplication, enough for events and network work, so they run without a
// display.
QTEST_GUILESS_MAIN(TestPlaylist)
#include "test_playlist.moc"
