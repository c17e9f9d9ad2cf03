// veldo-demo-services: key checks, paging, discover filters, search, the settings file it
// writes (read back by the app), the live playlist (parsed by the app), the content filter
// seeing the titles planted for it, failure injection, pictures, the test streams, and the
// update server's answers, installer and signing key (checked by the app's own check).
#include "demo_catalogue.h"
#include "demo_media.h"
#include "demo_services.h"
#include "demo_signer.h"
#include "demo_test_streams.h"
#include "models/live_playlist.h"
#include "platform/settings.h"
#include "platform/signature_check.h"
#include "services/app_update_service.h"
#include "services/tmdb_service.h"
#include "support/fixture_server.h"
#include "support/log_capture.h"
#include "support/task_runner.h"
#include "support/temp_env.h"
#include "support/tmdb_test_access.h"

#include <QDateTime>
#include <QEventLoop>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTest>
#include <QUrlQuery>
#include <QXmlStreamReader>

#include <zlib.h>

namespace {

// What fetch() brings back. Status and error are separate facts: a 404 has a status and a Qt error
// too, while a request that timed out before an answer has status 0 and only the error.
struct Answer {
    int status = 0;
    QByteArray body;
    QByteArray contentType;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    bool headersArrived = false;
    QList<QNetworkReply::RawHeaderPair> headers;

    // Header names are compared without case, as HTTP asks, and the first match wins. A missing
    // header and an empty one both give an empty value, which the installer test uses to see that
    // Content-Length was left out.
    QByteArray header(const QByteArray& name) const
    {
        for (const auto& [n, v] : headers)
            if (n.compare(name, Qt::CaseInsensitive) == 0)
                return v;
        return QByteArray();
    }
    // A body that is not a JSON object gives an empty one, and a field read from that is 0, empty
    // or false. Answers that are arrays, such as the server list, have to be parsed by the test
    // itself.
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

// The whole of a gzip stream, inflated (empty when it is not one or is cut short).
QByteArray gunzip(const QByteArray& packed)
{
    z_stream z{};
    // 15 is the largest window and the added 16 makes zlib accept a gzip header and trailer only,
    // so a bare zlib stream fails.
    if (inflateInit2(&z, 15 + 16) != Z_OK)
        return {};
    QByteArray out;
    char buffer[64 * 1024];
    // zlib's input pointer is not const by default, but inflate only reads through it.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.constData()));
    z.avail_in = uInt(packed.size());
    int result = Z_OK;
    // Each pass offers the whole buffer again. The loop ends at the end of the stream or on an
    // error. Input that is cut short ends it too: once no progress can be made, inflate reports a
    // buffer error instead of Z_OK.
    while (result == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        result = inflate(&z, Z_NO_FLUSH);
        // avail_out is what inflate left unused, so the difference is what this pass produced.
        out.append(buffer, qsizetype(sizeof buffer - z.avail_out));
    }
    inflateEnd(&z);
    // Reaching the end is not enough: bytes left behind the stream also make the result empty, so
    // a caller comparing texts notices both a short and an overlong file.
    return result == Z_STREAM_END && z.avail_in == 0 ? out : QByteArray();
}

// What a test reads from an XMLTV guide.
struct ReadGuide {
    // Stays false unless the reader reached the end of the document without an error.
    bool wellFormed = false;
    QString error;
    QStringList channelIds;
    QSet<QString> programmeChannels;
    qint64 programmes = 0;
    qint64 withSubTitle = 0, withDescription = 0, withCategory = 0, withEpisode = 0;
    QStringList badTimes;           // start or stop values not in "YYYYMMDDhhmmss +0100"
    qint64 earliest = 0, latest = 0; // UTC seconds
    QSet<QString> onNow;             // channels with a programme on at the time given
};

// Reads the guide once, element by element, collecting counts and sets instead of keeping the
// programmes, so a long guide costs little memory. The checks are left to the caller; bad times
// are collected and not reported here.
ReadGuide readGuide(const QByteArray& text, qint64 now)
{
    static const QRegularExpression timeForm("^\\d{14} \\+0100$");
    // The 14 digits are a wall clock in +0100. setTimeZone keeps the clock reading and only says
    // which zone it belongs to, so 20240101010000 becomes midnight UTC on that day. The offset is
    // fixed at 3600 seconds, and timeForm checks apart from this that the text says the same.
    auto utc = [](const QString& value) {
        QDateTime t = QDateTime::fromString(value.left(14), "yyyyMMddHHmmss");
        t.setTimeZone(QTimeZone(3600));
        return t.toSecsSinceEpoch();
    };
    ReadGuide g;
    QXmlStreamReader xml(text);
    // Remembers which channel the current programme belongs to.
    QString programmeChannel;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = xml.name();
        if (name == u"channel") {
            g.channelIds << xml.attributes().value("id").toString();
        } else if (name == u"programme") {
            ++g.programmes;
            const QString start = xml.attributes().value("start").toString();
            const QString stop = xml.attributes().value("stop").toString();
            for (const QString& t : {start, stop})
                if (!timeForm.match(t).hasMatch())
                    g.badTimes << t;
            const qint64 from = utc(start), to = utc(stop);
            // The first programme sets the start value, since a minimum begun at 0 would stay 0
            // for ever. The maximum below can begin at 0.
            g.earliest = g.programmes == 1 ? from : std::min(g.earliest, from);
            g.latest = std::max(g.latest, to);
            programmeChannel = xml.attributes().value("channel").toString();
            g.programmeChannels.insert(programmeChannel);
            // The start belongs to a programme and the stop does not, so at the moment one ends
            // and the next begins only the next is on.
            if (from <= now && now < to)
                g.onNow.insert(programmeChannel);
        } else if (name == u"sub-title") {
            ++g.withSubTitle;
        } else if (name == u"desc") {
            // Adds 1 for a description with text and 0 for an empty one. The call moves the reader
            // to the closing tag, and an element nested inside would count as an error and make
            // the guide not well-formed.
            g.withDescription += !xml.readElementText().isEmpty();
        } else if (name == u"category") {
            ++g.withCategory;
        } else if (name == u"episode-num" && xml.attributes().value("system") == u"xmltv_ns") {
            ++g.withEpisode;
        }
    }
    // A document that stops before its root element is closed counts as an error too.
    g.wellFormed = !xml.hasError();
    g.error = xml.errorString();
    return g;
}

} // namespace

// One demo server runs for the whole class, and most tests talk to it over real HTTP through
// fetch(). Failure switches are cleared before each test by init(), but nothing else is. A test
// that changes the channel count, the ffmpeg program or the server's lifetime therefore makes a
// DemoServices of its own. Slots run in the order they stand in, and a few of them count on that.
class TestDemoServices : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TempEnv> m_env;
    // Declared before m_services and so destroyed after it: the media folder is still there while
    // the server shuts down.
    std::unique_ptr<QTemporaryDir> m_media;
    std::unique_ptr<DemoServices> m_services;
    QNetworkAccessManager m_nam;

    QString base() const { return m_services->baseUrl(); }
    // The four valid catalogue keys have the indexes 0 to 3; any other index is out of range.
    QString key(int i = 0) const { return DemoServices::apiKeys().at(i); }

    // One request; stalled answers are given up after transferTimeoutMs without data.
    Answer fetch(const QString& url, const QByteArray& method = "GET", int transferTimeoutMs = 10000,
                 const QList<QNetworkReply::RawHeaderPair>& headers = {})
    {
        QNetworkRequest request{QUrl(url)};
        request.setTransferTimeout(transferTimeoutMs);
        for (const auto& [name, value] : headers)
            request.setRawHeader(name, value);
        // The tests' POST requests have no body. What they want to say stands in the query, so the
        // type is only there to make the request complete.
        if (method == "POST")
            request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        // GET, HEAD and POST have calls of their own in Qt; the others used here, PUT and OPTIONS,
        // go out as custom requests.
        QNetworkReply* reply = method == "POST"   ? m_nam.post(request, QByteArray())
                               : method == "GET"  ? m_nam.get(request)
                               : method == "HEAD" ? m_nam.head(request)
                                                  : m_nam.sendCustomRequest(request, method);
        Answer a;
        // Notes whether a real HTTP status came, which tells a server that is silent from one that
        // stalls after its headers. The answer is captured by reference, and that holds because
        // the loop below does not end before the reply has finished.
        connect(reply, &QNetworkReply::metaDataChanged, reply, [&a, reply] {
            a.headersArrived = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
        });
        // The server was created in this process too, so waiting has to keep events running; a
        // blocking wait on this thread could keep the answer from being made. The transfer timeout
        // also ends the reply, so the loop always gets its finished signal.
        QEventLoop loop;
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // A reply given up by the timeout is closed, and reading from a closed device only gives a
        // warning.
        if (reply->isOpen())
            a.body = reply->readAll();
        a.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
        a.error = reply->error();
        a.headers = reply->rawHeaderPairs();
        // The answer holds copies of all that is needed, so the reply can go once control is back
        // in the event loop.
        reply->deleteLater();
        return a;
    }

    // Adds the two parameters the catalogue insists on: without a key it answers 401, without
    // include_adult 422. A path with a query already gets "&", one without gets "?". The caller
    // has to percent-encode its own part.
    Answer catalogue(const QString& pathAndQuery, int keyIndex = 0)
    {
        const QString sep = pathAndQuery.contains('?') ? "&" : "?";
        return fetch(base() + "/3" + pathAndQuery + sep + "api_key=" + key(keyIndex) + "&include_adult=false");
    }

    // All pages of a list, in order.
    QList<QJsonObject> allPages(const QString& pathAndQuery)
    {
        QList<QJsonObject> out;
        const QString sep = pathAndQuery.contains('?') ? "&" : "?";
        for (int page = 1;; ++page) {
            const QJsonObject o = catalogue(pathAndQuery + sep + "page=" + QString::number(page)).json();
            for (const QJsonValue& v : o["results"].toArray())
                out.append(v.toObject());
            // A failed answer has no total_pages, which reads as 0, so the loop ends after the
            // first page with what it has instead of asking for ever.
            if (page >= o["total_pages"].toInt())
                break;
        }
        return out;
    }

private slots:
    void initTestCase()
    {
        // The order matters. The temporary environment supplies the settings path, the media
        // folder must be set before requests can arrive, and the settings can only be written once
        // the server listens, since every address in them holds its port. The app's settings are
        // read last.
        m_env = std::make_unique<TempEnv>();
        m_media = std::make_unique<QTemporaryDir>();
        m_services = std::make_unique<DemoServices>();
        m_services->setMediaDir(m_media->path());
        // Port 0 lets the system choose a free one, so test runs side by side do not collide.
        QVERIFY(m_services->listen(0));
        QVERIFY(m_services->port() != 0);
        QCOMPARE(base(), QStringLiteral("http://127.0.0.1:%1").arg(m_services->port()));
        // The app in this process reads the settings the demo services write.
        QVERIFY(m_services->writeSettingsFile(m_env->settingsFile()));
        Settings::reload();
    }
    void cleanupTestCase()
    {
        // The server goes while the environment it was started in is still in place.
        m_services.reset();
        m_env.reset();
    }
    // Runs before every test and every data row. A failed check leaves its test at once, so
    // switches cannot be relied on to be put back at the end of the test that set them.
    void init() { m_services->failures().reset(); }

    void apiKeys_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("forcedKey"); // key given a status with setKeyStatus
        QTest::addColumn<int>("forcedStatus");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("statusCode"); // the catalogue's own "status_code", 0 for a success

        const QStringList keys = DemoServices::apiKeys();
        for (int i = 0; i < 4; ++i)
            QTest::addRow("valid key %d", i)
                << "api_key=" + keys[i] + "&include_adult=false" << QString() << 0 << 200 << 0;
        // Has the right form, 32 hex digits, so it is refused for being unknown and not for its
        // shape.
        QTest::newRow("unknown key") << "api_key=0123456789abcdef0123456789abcdef&include_adult=false" << QString() << 0
                                     << 401 << 7;
        QTest::newRow("no key") << "include_adult=false" << QString() << 0 << 401 << 7;
        // Keys are compared with their case, so a valid key in capitals is as unknown as any
        // other.
        QTest::newRow("upper-case key") << "api_key=" + keys[0].toUpper() + "&include_adult=false" << QString() << 0
                                        << 401 << 7;
        QTest::newRow("no include_adult") << "api_key=" + keys[0] << QString() << 0 << 422 << 5;
        QTest::newRow("key made to fail 429")
            << "api_key=" + keys[1] + "&include_adult=false" << keys[1] << 429 << 429 << 25;
        QTest::newRow("key made to fail 401")
            << "api_key=" + keys[2] + "&include_adult=false" << keys[2] << 401 << 401 << 7;
        // A forced status belongs to one key: the third is made to fail while the fourth, used in
        // the same row, still gets its page. The app can therefore be tested moving from one key
        // to another.
        QTest::newRow("other key still works")
            << "api_key=" + keys[3] + "&include_adult=false" << keys[2] << 401 << 200 << 0;
    }
    void apiKeys()
    {
        QFETCH(QString, query);
        QFETCH(QString, forcedKey);
        QFETCH(int, forcedStatus);
        QFETCH(int, status);
        QFETCH(int, statusCode);
        if (!forcedKey.isEmpty())
            m_services->failures().setKeyStatus(forcedKey, forcedStatus);
        const Answer a = fetch(base() + "/3/movie/popular?" + query);
        QCOMPARE(a.status, status);
        QVERIFY(a.contentType.startsWith("application/json"));
        // Success has no status_code, so the row's 0 stands for "look at the results instead", and
        // a full page must come back.
        if (statusCode == 0) {
            QCOMPARE(a.json()["results"].toArray().size(), DemoCatalogue::pageSize);
        } else {
            QCOMPARE(a.json()["status_code"].toInt(), statusCode);
            if (status == 401) // the recorded body of the real service
                QCOMPARE(a.json(),
                         QJsonDocument::fromJson(FixtureServer::fixtureBody("invalid-api-key.json")).object());
        }
    }

    // The minimums are lower bounds, so titles can be added to the catalogue without touching
    // these rows; the exact totals come from the answers.
    void paging_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("minimumTotal");
        QTest::newRow("popular films") << "/movie/popular" << 150;
        QTest::newRow("popular series") << "/tv/popular" << 80;
        QTest::newRow("trending") << "/trending/all/day" << 230;
    }
    void paging()
    {
        QFETCH(QString, path);
        QFETCH(int, minimumTotal);
        const QJsonObject first = catalogue(path).json();
        const int totalPages = first["total_pages"].toInt();
        const int totalResults = first["total_results"].toInt();
        QCOMPARE(first["page"].toInt(), 1);
        QVERIFY2(totalResults >= minimumTotal, qPrintable(QString::number(totalResults)));
        // Division rounded up: 150 results make 169 / 20 = 8 pages, 160 also 8, and 161 make 9.
        QCOMPARE(totalPages, (totalResults + 19) / 20);

        QSet<QString> seen;
        int count = 0;
        for (int page = 1; page <= totalPages; ++page) {
            const QJsonObject o = catalogue(path + "?page=" + QString::number(page)).json();
            QCOMPARE(o["page"].toInt(), page);
            QCOMPARE(o["total_results"].toInt(), totalResults);
            const QJsonArray results = o["results"].toArray();
            // Every page but the last is full. With 150 results on 8 pages the last one holds 150
            // - 140 = 10.
            QCOMPARE(results.size(), page < totalPages ? 20 : totalResults - 20 * (totalPages - 1));
            // Begins again on each page, so the falling order is checked within a page and not
            // from one page to the next. The high start value lets the first title through.
            double lastPopularity = 1e12;
            for (const QJsonValue& v : results) {
                const QJsonObject r = v.toObject();
                // A film and a series may have the same number, so the kind is part of the id.
                // Lists of one kind have no media_type, and there the number stands alone.
                const QString id = r["media_type"].toString() + QString::number(r["id"].toInteger());
                QVERIFY2(!seen.contains(id), qPrintable(id));
                seen.insert(id);
                if (r["media_type"] != "person") { // titles in order of popularity
                    QVERIFY(r["popularity"].toDouble() <= lastPopularity);
                    lastPopularity = r["popularity"].toDouble();
                }
                // people carry no rating; every title does, with the fields the app reads
                if (r["media_type"] == "person")
                    QVERIFY(!r.contains("vote_average"));
                else
                    QVERIFY(r["vote_average"].isDouble() && r["poster_path"].toString().startsWith('/')
                            && (r.contains("title") || r.contains("name")));
            }
            count += int(results.size());
        }
        // Together with the check for repeats this shows that the pages cover the whole list, with
        // nothing left out and nothing shown twice.
        QCOMPARE(count, totalResults);
        // past the end: an empty page; outside 1..500: the catalogue's error
        QCOMPARE(catalogue(path + "?page=" + QString::number(totalPages + 1)).json()["results"].toArray().size(), 0);
        QCOMPARE(catalogue(path + "?page=0").status, 422);
        QCOMPARE(catalogue(path + "?page=501").status, 422);
    }

    void trendingPeopleStayOffPageOne()
    {
        // The app fails a whole trending page that holds a person, so people stay off page 1.
        const QJsonObject first = catalogue("/trending/all/day?page=1").json();
        for (const QJsonValue& v : first["results"].toArray())
            QVERIFY(v["media_type"] == "movie" || v["media_type"] == "tv");
        int people = 0;
        // Walks every page, as the people must still occur somewhere. The exact number below has
        // to follow when the demo's trending list changes.
        for (const QJsonObject& r : allPages("/trending/all/day"))
            people += r["media_type"] == "person";
        QCOMPARE(people, 4);
    }

    void discover_data()
    {
        QTest::addColumn<bool>("isTV");
        QTest::addColumn<QString>("query");
        // Conditions are separated by commas, each a kind with its value after a colon, such as
        // "provider:337,year:2024". "rated" stands alone, and "none" means that no title may come
        // back.
        QTest::addColumn<QString>("property"); // what every result must have, checked on the catalogue's own record
        // %7C is an encoded "|", the catalogue's "or" between the ways of watching. The string
        // literals are cut in the middle of words only for their length and join into one query.
        QTest::newRow("provider 8") << false
                                    << "with_watch_providers=8&watch_region=US&with_watch_monetization_types=flatrate%"
                                       "7Crent%7Cbuy%7Cads&sort_by=popularity.desc"
                                    << "provider:8";
        QTest::newRow("provider 1899 series") << true
                                              << "with_watch_providers=1899&watch_region=US&with_watch_monetization_"
                                                 "types=flatrate%7Crent%7Cbuy%7Cads&sort_by=popularity.desc"
                                              << "provider:1899";
        QTest::newRow("provider 337 in 2024")
            << false
            << "primary_release_year=2024&with_watch_providers=337&watch_region=US&with_watch_monetization_types="
               "flatrate%7Crent%7Cbuy%7Cads&sort_by=popularity.desc"
            << "provider:337,year:2024";
        QTest::newRow("year only") << false << "primary_release_year=2023&sort_by=popularity.desc"
                                   << "year:2023";
        QTest::newRow("series year") << true << "first_air_date_year=2024&sort_by=popularity.desc"
                                     << "year:2024";
        QTest::newRow("chinese films") << false << "with_original_language=zh&sort_by=popularity.desc"
                                       << "language:zh";
        QTest::newRow("korean series") << true << "with_original_language=ko&sort_by=popularity.desc"
                                       << "language:ko";
        QTest::newRow("tagalog series") << true << "with_original_language=tl&sort_by=popularity.desc"
                                        << "language:tl";
        QTest::newRow("brand company") << false << "with_companies=149142&sort_by=popularity.desc"
                                       << "company:149142";
        QTest::newRow("high rated films") << false << "vote_average.gte=8&vote_count.gte=100&sort_by=popularity.desc"
                                          << "rated";
        QTest::newRow("high rated series") << true << "vote_average.gte=8&vote_count.gte=100&sort_by=popularity.desc"
                                           << "rated";
        // The provider is one that has films in the US row above; only the region differs, and
        // that must empty the list.
        QTest::newRow("other region") << false << "with_watch_providers=8&watch_region=GB"
                                      << "none";
    }
    void discover()
    {
        QFETCH(bool, isTV);
        QFETCH(QString, query);
        QFETCH(QString, property);
        const DemoCatalogue& cat = m_services->catalogue();
        // Says whether a title of the catalogue's own data fits the row. All conditions must hold,
        // so the first that fails settles it. A condition of a kind not named here would be passed
        // over without an error, so a new kind in the rows needs a line here.
        auto matches = [&](const DemoCatalogue::Title& t) {
            for (const QString& p : property.split(',')) {
                const QString value = p.section(':', 1);
                if (p == "none")
                    return false;
                if (p.startsWith("provider:") && !t.providers.contains(value.toInt()))
                    return false;
                // The hyphen ties the value to the year at the start of a date: "2024-" fits
                // 2024-05-01.
                if (p.startsWith("year:") && !t.date.startsWith(value + '-'))
                    return false;
                if (p.startsWith("language:") && t.language != value)
                    return false;
                if (p.startsWith("company:") && !t.companies.contains(value.toInt()))
                    return false;
                if (p == "rated" && (t.voteAverage < 8 || t.voteCount < 100))
                    return false;
            }
            return true;
        };
        // Built from the records in memory and not from an answer, so the server's filter is
        // measured against a second, separate one.
        QSet<qint64> expected;
        for (const DemoCatalogue::Title& t : cat.titles())
            if (t.isTV == isTV && matches(t))
                expected.insert(t.id);

        const QList<QJsonObject> results = allPages(QString(isTV ? "/discover/tv?" : "/discover/movie?") + query);
        QSet<qint64> got;
        // Films carry a title and series a name, so this also shows that the right kind came back.
        for (const QJsonObject& r : results) {
            QVERIFY(r.contains(isTV ? "name" : "title"));
            got.insert(r["id"].toInteger());
        }
        // Equal sets rule out both a title too few and a title too many. A title sent twice would
        // not show here; the paging test looks for that on its own lists.
        QCOMPARE(got, expected);
        // Two empty sets would also be equal, so a filter for which the catalogue holds nothing
        // could pass unnoticed without this.
        if (property != "none")
            QVERIFY2(expected.size() >= 3, "each filter of the app should show a few titles");
    }

    void search_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("mediaType"); // one kind that must be among the results
        QTest::newRow("lower case") << "harbor"
                                    << "movie";
        QTest::newRow("mixed case") << "hArBoR"
                                    << "tv";
        // Searches for the part of the first person's name after the first space, so the row
        // follows the catalogue. The rows are made after initTestCase, which is why m_services can
        // be used here.
        QTest::newRow("person") << m_services->catalogue().people().first().name.section(' ', 1) << "person";
    }
    void search()
    {
        QFETCH(QString, query);
        QFETCH(QString, mediaType);
        const QJsonObject o =
            catalogue("/search/multi?query=" + QString::fromLatin1(QUrl::toPercentEncoding(query))).json();
        const QJsonArray results = o["results"].toArray();
        QVERIFY(!results.isEmpty());
        QSet<QString> kinds;
        for (const QJsonValue& v : results) {
            const QJsonObject r = v.toObject();
            kinds.insert(r["media_type"].toString());
            // Films have titles, series and people have names, and a field that is missing adds
            // nothing. Joining them lets one check serve all kinds, and a hit in the original
            // title counts as well.
            const QString text = r["title"].toString() + r["name"].toString() + r["original_title"].toString()
                                 + r["original_name"].toString();
            QVERIFY2(text.contains(query, Qt::CaseInsensitive), qPrintable(text));
        }
        QVERIFY(kinds.contains(mediaType));
        // What is left after taking away the three known kinds must be nothing.
        QVERIFY((kinds - QSet<QString>{"movie", "tv", "person"}).isEmpty());
        QCOMPARE(catalogue("/search/multi?query=").json()["total_results"].toInt(), 0);
        QCOMPARE(catalogue("/search/multi?query=zzqqxx").json()["results"].toArray().size(), 0);
    }

    void seriesDetailsSeasonsAndCredits()
    {
        const DemoCatalogue& cat = m_services->catalogue();
        int withSpecials = 0;
        bool startsAboveOne = false;
        for (const DemoCatalogue::Title& t : cat.titles()) {
            // Titles planted for the content filter are left out;
            // contentFilterSeesThePlantedTitles asks for those.
            if (!t.isTV || t.meantToBeFiltered)
                continue;
            const QJsonObject d = catalogue("/tv/" + QString::number(t.id)).json();
            QCOMPARE(d["id"].toInteger(), t.id);
            QCOMPARE(d["name"].toString(), t.title);
            const QJsonArray seasons = d["seasons"].toArray();
            QVERIFY(!seasons.isEmpty());
            // Counts the numbered seasons. Season 0 holds the specials and is counted apart,
            // because number_of_seasons leaves it out.
            int regular = 0;
            for (const QJsonValue& s : seasons) {
                const int n = s["season_number"].toInt();
                withSpecials += n == 0;
                regular += n > 0;
                // True when the first numbered season listed is not season 1. With the seasons 0,
                // 2, 3 the count reaches 1 at season 2, and 2 is greater than 1. The app must not
                // assume that a series starts at 1.
                startsAboveOne = startsAboveOne || (n > 0 && regular == 1 && n > 1);
                // the season's own answer lists as many episodes as the summary says
                const QJsonObject season = catalogue(QStringLiteral("/tv/%1/season/%2").arg(t.id).arg(n)).json();
                QCOMPARE(season["episodes"].toArray().size(), s["episode_count"].toInt());
                QCOMPARE(season["episodes"][0]["episode_number"].toInt(), 1);
            }
            QCOMPARE(d["number_of_seasons"].toInt(), regular);
        }
        QVERIFY(withSpecials >= 10);
        QVERIFY(startsAboveOne);
        // The first asks for a series that does not exist, the next for a season that a known
        // series does not have; both are 404.
        QCOMPARE(catalogue("/tv/1").status, 404);
        QCOMPARE(catalogue("/tv/800017/season/99").status, 404);

        // credits: a film with 25 cast members, some without portraits (null or no key at all)
        int nullProfiles = 0, missingProfiles = 0, maxCast = 0;
        for (const DemoCatalogue::Title& t : cat.titles().mid(0, 40)) {
            const QJsonArray cast = catalogue(QStringLiteral("/%1/%2/credits").arg(t.isTV ? "tv" : "movie").arg(t.id))
                                        .json()["cast"]
                                        .toArray();
            maxCast = std::max(maxCast, int(cast.size()));
            for (const QJsonValue& c : cast) {
                QVERIFY(c["name"].isString() && c["character"].isString());
                // isNull holds only for a field that is there with the value null. A missing field
                // is undefined and not null, so the two counters keep the two cases apart, and
                // both have to occur.
                nullProfiles += c["profile_path"].isNull();
                missingProfiles += !c.toObject().contains("profile_path");
            }
        }
        QCOMPARE(maxCast, 25);
        QVERIFY(nullProfiles > 0);
        QVERIFY(missingProfiles > 0);
        const QJsonObject similar = catalogue("/movie/900011/similar").json();
        // A full first page with a second one behind it, so the app's loading of more similar
        // titles has something to load.
        QCOMPARE(similar["results"].toArray().size(), 20);
        QCOMPARE(similar["total_pages"].toInt(), 2);
        QVERIFY(similar["total_pages"].toInt() >= 1);
    }

    void contentFilterSeesThePlantedTitles()
    {
        // The app's own filter, with the blocked names of the settings file written above.
        TMDBService service;
        int planted = 0;
        for (const DemoCatalogue::Title& t : m_services->catalogue().titles()) {
            const QString path = QStringLiteral("/%1/%2").arg(t.isTV ? "tv" : "movie").arg(t.id);
            const QJsonObject details = catalogue(path).json();
            QVERIFY2(!details.isEmpty(), qPrintable(path));
            // Equality works both ways: each planted title must be stopped, and each other title
            // of the catalogue must pass. An ordinary title that happens to trip the filter fails
            // the test as well.
            QCOMPARE(TMDBServiceTestAccess::isSafe(service, details), !t.meantToBeFiltered);
            planted += t.meantToBeFiltered;
        }
        // With no planted titles the loop above would say nothing about what the filter stops.
        QVERIFY(planted >= 5);
        // the brand allowance lets its own titles through
        const QJsonObject brandFilm = catalogue("/movie/990057").json();
        const QJsonObject regionalSeries = catalogue("/tv/990071").json();
        QVERIFY(TMDBServiceTestAccess::isSafe(service, brandFilm, true));
        QVERIFY(TMDBServiceTestAccess::isSafe(service, regionalSeries, true));
        // and page 1 of the popular films shows the filter at work
        int dropped = 0;
        for (const QJsonValue& v : catalogue("/movie/popular").json()["results"].toArray())
            dropped += !TMDBServiceTestAccess::isSafe(service, v);
        // At least two of the first page's entries are stopped, so the filter can be seen working
        // without turning pages.
        QVERIFY(dropped >= 2);
    }

    void settingsFile()
    {
        // Reads the file afresh instead of using the settings loaded for the process, so what is
        // compared is what stands on disk.
        const Settings s = Settings::fromFile(m_env->settingsFile());
        QCOMPARE(s.sourceFile.isEmpty(), false);
        QCOMPARE(s.apiBase, base());
        QCOMPARE(s.imageBase, base());
        QCOMPARE(s.apiKeys, DemoServices::apiKeys());
        QCOMPARE(s.apiKeys.size(), 4);
        for (const QString& k : s.apiKeys)
            QVERIFY(QRegularExpression("^[0-9a-f]{32}$").match(k).hasMatch());
        QCOMPARE(s.probeHost, QStringLiteral("127.0.0.1"));
        QCOMPARE(s.logoUrl, base() + "/logo/tmdb.png");
        QCOMPARE(s.blockedNames.size(), 5);
        // Two lower-case words with one space between them, the second of which may have hyphens.
        for (const QString& n : s.blockedNames)
            QVERIFY(QRegularExpression("^[a-z]+ [a-z-]+$").match(n).hasMatch());
        QCOMPARE(s.playlistUrl, base() + "/live/dralven.json");
        QCOMPARE(s.guideUrl, base() + "/live/guide.xml.gz");
        QCOMPARE(s.serverListUrl, base() + "/streaming/servers.json");
        QCOMPARE(s.cloudDriveBase, base() + "/drive");
        QCOMPARE(s.fallbackServers.size(), 8);
        QCOMPARE(s.userAgent, DemoServices::playerUserAgent());
        QCOMPARE(s.referer, base() + "/");
        QCOMPARE(s.requestedWith, DemoServices::playerRequestedWith());
        // This base ends in a slash while apiBase does not; the difference is part of what the
        // file has to say.
        QCOMPARE(s.updateServerBase, base() + "/");
        QVERIFY(!s.storeAppId.isEmpty());
        QCOMPARE(s.publicKey, m_services->signer().publicKeyBase64());
        // minisign's public key line: "Ed", the key id, the key
        const std::optional<SignatureCheck::MinisignKey> key = SignatureCheck::MinisignKey::parse(s.publicKey);
        QVERIFY(key);
        // The text must parse as a minisign key, and the id inside it must be the signer's, so the
        // string is not merely copied correctly but also means the right key.
        QCOMPARE(key->keyId, m_services->signer().keyId());
        QCOMPARE(s.versionText, QStringLiteral("Version 1.0.1+1"));
        QVERIFY(!s.copyright.isEmpty() && !s.contactEmail.isEmpty() && s.webPage.startsWith(base()));

        // every key is written, also the empty one
        QSettings ini(m_env->settingsFile(), QSettings::IniFormat);
        const QStringList expected = {"about/contact_email",
                                      "about/copyright",
                                      "about/version_text",
                                      "about/web_page",
                                      "catalogue/api_base",
                                      "catalogue/api_keys",
                                      "catalogue/blocked_names",
                                      "catalogue/image_base",
                                      "catalogue/logo_url",
                                      "catalogue/probe_host",
                                      "live/guide_url",
                                      "live/playlist_url",
                                      "native_player/referer",
                                      "native_player/requested_with",
                                      "native_player/user_agent",
                                      "streaming/cloud_drive_base",
                                      "streaming/server_list_url",
                                      "update/public_key",
                                      "update/server_base",
                                      "update/store_app_id"};
        // A key written with an empty value counts as contained, a key left out does not. A new
        // setting belongs in the list above, or its absence goes unnoticed.
        for (const QString& k : expected)
            QVERIFY2(ini.contains(k), qPrintable(k));
        // QSettings stores an array with its length under "size", so this is the number of
        // fallback servers again, read without the app's code.
        QCOMPARE(ini.value("fallback_servers/size").toInt(), 8);

        // the logo and the about page answer
        const Answer logo = fetch(s.logoUrl);
        QCOMPARE(logo.status, 200);
        QVERIFY(!QImage::fromData(logo.body, "PNG").isNull());
        QCOMPARE(fetch(s.webPage).status, 200);
    }

    void embedTemplates()
    {
        // Every template, built-in or listed, filled like the play flow does, opens a page of
        // that server for that title, season and episode; the watch page points at one of them.
        const Settings s = Settings::fromFile(m_env->settingsFile());
        // Pairs of the film template and the episode template, from the settings first and from
        // the served list after them, so both sources go through the same checks.
        QList<std::pair<QString, QString>> templates;
        for (const FallbackServer& f : s.fallbackServers)
            templates.append({f.movie, f.tv});
        const Answer list = fetch(s.serverListUrl);
        QCOMPARE(list.status, 200);
        const QJsonArray servers = QJsonDocument::fromJson(list.body).array();
        QVERIFY(servers.size() >= 3);
        for (const QJsonValue& v : servers) {
            QVERIFY(v["name"].isString());
            templates.append({v["movie"].toString(), v["tv"].toString()});
        }
        QSet<QString> seen;
        for (const auto& [movie, tv] : templates) {
            // A film needs only the id; an episode also needs the season and the episode number. A
            // template without its mark would open the same page for every title.
            QVERIFY(movie.contains("{id}") && tv.contains("{id}") && tv.contains("{s}") && tv.contains("{e}"));
            // Each film template may occur once over both lists, so the built-in servers and the
            // listed ones do not repeat each other.
            QVERIFY2(!seen.contains(movie), qPrintable(movie));
            seen.insert(movie);
            // replace() changes the string it is called on, so each template is copied first.
            const QString film = QString(movie).replace("{id}", "900011");
            const QString episode = QString(tv).replace("{id}", "800017").replace("{s}", "2").replace("{e}", "5");
            const Answer a = fetch(film);
            QCOMPARE(a.status, 200);
            QVERIFY(a.body.contains("data-kind=\"movie\" data-id=\"900011\""));
            QVERIFY(a.body.contains("<video"));
            const Answer b = fetch(episode);
            QCOMPARE(b.status, 200);
            // All four values are compared in one string, so a season and an episode in exchanged
            // places would be noticed: season 2, episode 5 is not season 5, episode 2.
            QVERIFY2(b.body.contains("data-kind=\"tv\" data-id=\"800017\" data-season=\"2\" data-episode=\"5\""),
                     qPrintable(episode));
        }
        const Answer watch = fetch(base() + "/pages/watch/900011");
        QCOMPARE(watch.status, 200);
        QVERIFY(watch.body.contains("<iframe src=\"" + base().toUtf8() + "/embed/"));
        // This page gives the frame's address as data-src and not as src, so a reader that looks
        // for src alone finds nothing on it.
        QVERIFY(fetch(base() + "/pages/lazy/900011").body.contains("data-src=\"" + base().toUtf8() + "/embed/"));
        QCOMPARE(fetch(base() + "/drive/file/d/AbC_12-x/preview").status, 200);
        QCOMPARE(fetch(base() + "/embed/alpha/movie/1").status, 404);
        QCOMPARE(fetch(base() + "/api/app-update?platform=pc").status, 200);
    }

    void playlist()
    {
        const Answer a = fetch(Settings::fromFile(m_env->settingsFile()).playlistUrl);
        QCOMPARE(a.status, 200);
        // The app's own parser reads it to the end.
        const auto [channels, complete, error, guideUrls] = TMDBServiceTestAccess::parsePlaylist(a.body);
        QVERIFY(complete);
        const QList<DemoServices::LiveChannel> live = m_services->liveChannels();
        // the native player's test streams come last, in their own category
        const int tests = int(DemoTestStreams::playlistEntries(base()).size());
        // The total is fixed from two counts, so no channel can be lost in parsing without notice.
        QCOMPARE(channels.size(), live.size() + tests);
        // Starts where the ordinary channels end; the order of the two groups is what makes the
        // index meaningful.
        for (int i = int(live.size()); i < channels.size(); ++i) {
            QCOMPARE(channels[i].group, QStringLiteral("Test"));
            QVERIFY2(channels[i].url.startsWith(base() + "/live/test/"), qPrintable(channels[i].url));
        }
        QVERIFY(live.size() >= 24);
        QSet<QString> groups;
        int hls = 0, dash = 0, drm = 0;
        // Position i must be the same channel on both sides, so the order of the playlist is
        // checked along with the names.
        for (int i = 0; i < live.size(); ++i) {
            const IPTVChannel& c = channels[i];
            QCOMPARE(c.name, live[i].name);
            groups.insert(c.group);
            QVERIFY2(c.url.startsWith(base() + "/live/"), qPrintable(c.url));
            hls += c.url.endsWith(".m3u8");
            dash += c.url.endsWith(".mpd");
            if (c.isDrm) {
                ++drm;
                // The licence of a protected channel is the key id and the key, each 32 hex
                // digits, with a colon between.
                QVERIFY(c.license && QRegularExpression("^[0-9a-f]{32}:[0-9a-f]{32}$").match(*c.license).hasMatch());
            }
        }
        QVERIFY(groups.size() >= 6);
        QVERIFY(groups.contains("Live TV")); // an entry without a sub-category
        // Lower bounds for each kind of stream, so the demo always has examples of HLS, DASH and
        // protected DASH to play.
        QVERIFY(hls >= 10 && dash >= 6 && drm >= 3);
        // the key forms the app accepts all occur
        for (const char* k :
             {"\"Categories\"", "\"Entries\"", "\"entries\"", "\"Title\"", "\"title\"", "\"Poster\"", "\"Thumbnail\"",
              "\"logo\"", "\"Servers\"", "\"servers\"", "\"is_drm\"", "\"key\"", "\"license\""})
            QVERIFY2(a.body.contains(k), k);
        const Answer logo = fetch(channels.first().logo);
        QCOMPARE(logo.status, 200);
        QCOMPARE(QImage::fromData(logo.body).size(), QSize(256, 256));
    }

    // The M3U form of the playlist gives the app the same channels as the JSON form.
    void playlistAsM3u()
    {
        const Answer json = fetch(base() + "/live/dralven.json");
        const Answer m3u = fetch(base() + "/live/dralven.m3u");
        QCOMPARE(m3u.status, 200);
        const QList<IPTVChannel> fromJson = TMDBServiceTestAccess::parsePlaylist(json.body).channels;
        const TMDBService::PlaylistParse fromM3u = LivePlaylist::decode(m3u.body);
        QVERIFY(fromM3u.complete);
        // The sizes are compared before the loop, since it uses one index for both lists.
        QCOMPARE(fromM3u.channels.size(), fromJson.size());
        int withHeaders = 0;
        for (qsizetype i = 0; i < fromJson.size(); ++i) {
            // A copy, because the M3U can say more than the JSON. The additional fields are
            // checked and then cleared one by one, and after that the whole channel must equal its
            // JSON twin.
            IPTVChannel c = fromM3u.channels[i];
            withHeaders += !c.userAgent.isEmpty();
            // Headers come in pairs here: an entry that names a user agent must name the server's
            // referrer too.
            if (!c.userAgent.isEmpty())
                QCOMPARE(c.referrer, m_services->playerReferer());
            c.userAgent.clear();
            c.referrer.clear();
            // the M3U names each channel's guide entry; the JSON playlist has no such field
            QCOMPARE(c.tvgId.isEmpty(), c.url.contains("/test/"));
            c.tvgId.clear();
            QCOMPARE(c, fromJson[i]);
        }
        // Without a few entries that carry headers, the check of the referrer above would never
        // run.
        QVERIFY(withHeaders >= 2);
    }

    // --channels: the hand-made channels first (or the first of them), then made-up ones
    // with names of their own on the same streams and groups, each stream reachable.
    void channelCount_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("fewer than the hand-made ones") << 5;
        QTest::newRow("none") << 0;
        QTest::newRow("many") << 5000;
    }

    void channelCount()
    {
        QFETCH(int, count);
        // A server of its own, because the channel count stays changed and the shared server's
        // later tests rely on the usual list.
        DemoServices local;
        QTemporaryDir dir;
        local.setMediaDir(dir.path());
        // An empty program name stands for "no ffmpeg": streams answer 503 at once and nothing is
        // encoded.
        local.setFfmpegProgram(QString());
        QVERIFY(local.listen(0));
        // Taken before the count is changed, as liveChannels() afterwards gives the new list.
        const QList<DemoServices::LiveChannel> handMade = local.liveChannels();
        local.setChannelCount(count);
        const Answer a = fetch(local.baseUrl() + "/live/dralven.json");
        QCOMPARE(a.status, 200);
        const auto [channels, complete, error, guideUrls] = TMDBServiceTestAccess::parsePlaylist(a.body);
        QVERIFY(complete);
        QCOMPARE(channels.size(), count);
        QSet<QString> names, groups;
        for (int i = 0; i < channels.size(); ++i) {
            names.insert(channels[i].name);
            groups.insert(channels[i].group);
            // With a count of 5 only the first five are compared; with 5000 the comparison stops
            // where the made-up ones begin.
            if (i < handMade.size())
                QCOMPARE(channels[i].name, handMade[i].name);
        }
        // As many different names as channels means that no name occurs twice, also among the
        // made-up ones.
        QCOMPARE(names.size(), count);
        // The rest looks at made-up channels, of which there are none when fewer than the
        // hand-made ones are asked for. Taking the first handMade.size() channels would also go
        // past the end.
        if (count < handMade.size())
            return;
        QSet<QString> handMadeGroups;
        for (const IPTVChannel& c : channels.first(handMade.size()))
            handMadeGroups.insert(c.group);
        QCOMPARE(groups, handMadeGroups);
        // a made-up channel of every kind: its stream route knows it (no ffmpeg here: 503),
        // a protected one carries a key of its own
        QSet<QString> kinds;
        for (const IPTVChannel& c : channels.sliced(handMade.size())) {
            // Protected channels are DASH too, so isDrm decides between the last two kinds.
            const QString kind = c.url.endsWith(".m3u8") ? "hls" : c.isDrm ? "drm" : "dash";
            // The first channel of each kind stands for the others, which keeps the number of
            // requests at a few instead of thousands.
            if (kinds.contains(kind))
                continue;
            kinds.insert(kind);
            // 503 and not 404: the route knows the channel and only lacks ffmpeg. An unknown
            // channel would give 404.
            QCOMPARE(fetch(c.url).status, 503);
            QCOMPARE(fetch(c.logo).status, 200);
            if (c.isDrm)
                QVERIFY(c.license && !handMade.isEmpty()
                        && QRegularExpression("^[0-9a-f]{32}:[0-9a-f]{32}$").match(*c.license).hasMatch());
        }
        QCOMPARE(kinds.size(), 3);
        // One more than the maximum is cut down to the maximum instead of being refused.
        local.setChannelCount(DemoServices::maxChannelCount + 1);
        QCOMPARE(local.liveChannels().size(), DemoServices::maxChannelCount);
    }

    // The programme guide, plain and gzip: well-formed XMLTV whose channels are the M3U's
    // tvg-ids, times in a "+0100" offset, the usual schedule around now, or exactly the
    // chosen number of programmes over the chosen channels.
    void guide_data()
    {
        QTest::addColumn<int>("channels"); // -1: the hand-made ones
        QTest::addColumn<qint64>("programmes"); // -1: the schedule
        QTest::newRow("schedule") << -1 << qint64(-1);
        QTest::newRow("chosen count") << 50 << qint64(1234);
        // With 7 programmes for 40 channels some channels have none, yet all 40 must still be
        // listed in the guide.
        QTest::newRow("fewer programmes than channels") << 40 << qint64(7);
    }

    void guide()
    {
        QFETCH(int, channels);
        QFETCH(qint64, programmes);
        DemoServices local;
        QTemporaryDir dir;
        local.setMediaDir(dir.path());
        local.setFfmpegProgram(QString());
        QVERIFY(local.listen(0));
        // Left alone for the schedule row, where the hand-made channels are wanted; the programme
        // count below, in contrast, is passed on even when it is -1.
        if (channels >= 0)
            local.setChannelCount(channels);
        local.setGuideProgrammeCount(programmes);
        // One moment for all comparisons, taken before the guide is asked for, so a slow answer
        // does not move the goal.
        const qint64 now = QDateTime::currentSecsSinceEpoch();

        const Answer m3u = fetch(local.baseUrl() + "/live/dralven.m3u");
        QVERIFY(m3u.body.startsWith("#EXTM3U url-tvg=\"" + local.baseUrl().toUtf8() + "/live/guide.xml.gz\"\n"));
        // the app's playlist reader finds the guide address and each channel's tvg-id
        const TMDBService::PlaylistParse parsed = LivePlaylist::decode(m3u.body);
        QCOMPARE(parsed.guideUrls, QStringList{local.baseUrl() + "/live/guide.xml.gz"});
        QStringList tvgIds;
        for (const IPTVChannel& c : parsed.channels)
            if (!c.tvgId.isEmpty()) // the native player's test streams carry none
                tvgIds << c.tvgId;
        // Counts only channels with a guide entry, so the test streams at the end of the playlist
        // do not upset the number.
        QCOMPARE(tvgIds.size(), channels >= 0 ? channels : int(local.liveChannels().size()));

        const Answer plain = fetch(local.baseUrl() + "/live/guide.xml");
        const Answer packed = fetch(local.baseUrl() + "/live/guide.xml.gz");
        QCOMPARE(plain.status, 200);
        QCOMPARE(packed.status, 200);
        QVERIFY(plain.contentType.startsWith("application/xml"));
        QCOMPARE(packed.contentType, QByteArray("application/gzip"));
        QCOMPARE(plain.header("Content-Length").toLongLong(), plain.body.size());
        // The two bytes with which every gzip file starts.
        QVERIFY(packed.body.startsWith("\x1f\x8b"));
        QVERIFY(packed.body.size() < plain.body.size());
        // Both forms must hold the same text to the last byte. gunzip() gives nothing for a stream
        // that is cut short, so a broken file cannot pass as a shorter guide.
        QCOMPARE(gunzip(packed.body), plain.body);

        const ReadGuide g = readGuide(plain.body, now);
        QVERIFY2(g.wellFormed, qPrintable(g.error));
        // The order counts as well: the guide lists its channels as the playlist does.
        QCOMPARE(g.channelIds, tvgIds);
        QVERIFY2(g.badTimes.isEmpty(), qPrintable(g.badTimes.mid(0, 3).join(", ")));
        // Programmes may only name channels that the guide declares; not every channel needs one
        // here.
        QVERIFY(QSet<QString>(tvgIds.begin(), tvgIds.end()).contains(g.programmeChannels));
        if (programmes >= 0) {
            QCOMPARE(g.programmes, programmes);
            // Programmes are spread before they repeat: 7 over 40 channels reach 7 of them, and
            // 1234 over 50 reach all 50.
            QCOMPARE(g.programmeChannels.size(), std::min<qint64>(programmes, channels));
        } else {
            // every channel has a programme on now, from 6 hours ago to 7 days ahead
            QCOMPARE(g.onNow.size(), tvgIds.size());
            // Works out as five hours ago at the latest, so the first programme may begin up to an
            // hour later than the six hours aimed at.
            QVERIFY(g.earliest <= now - 6 * 3600 + 3600);
            QVERIFY(g.latest >= now + 7 * 24 * 3600);
            // More than one programme an hour for each channel over the seven days: with 24
            // channels that is over 24 * 168 = 4032.
            QVERIFY(g.programmes > tvgIds.size() * 7 * 24);
            QVERIFY(g.withSubTitle > 0 && g.withEpisode > 0);
            QCOMPARE(g.withDescription, g.programmes);
            QCOMPARE(g.withCategory, g.programmes);
        }
        // HEAD: the length without the body
        const Answer head = fetch(local.baseUrl() + "/live/guide.xml.gz", "HEAD");
        QCOMPARE(head.header("Content-Length").toLongLong(), packed.body.size());
    }

    void failureInjection()
    {
        const QString popular = base() + "/3/movie/popular?api_key=" + key() + "&include_adult=false";

        // malformed JSON: a 200 whose body does not parse
        m_services->failures().setMalformedJson(true);
        Answer a = fetch(popular);
        QCOMPARE(a.status, 200);
        QJsonParseError err{};
        QJsonDocument::fromJson(a.body, &err);
        // The status alone cannot show this failure, as the app meets a good answer whose text
        // breaks its parser.
        QVERIFY(err.error != QJsonParseError::NoError);
        m_services->failures().setMalformedJson(false);
        QCOMPARE(fetch(popular).json()["page"].toInt(), 1);

        // a long delay on the catalogue: nothing arrives in time, other paths answer at once
        m_services->failures().setDelayMs(60000, "/3/");
        // Gives up after 400 ms, far short of the minute's delay, so the test shows the waiting
        // without sitting through it.
        a = fetch(popular, "GET", 400);
        QCOMPARE(a.error, QNetworkReply::OperationCanceledError);
        QCOMPARE(fetch(base() + "/streaming/servers.json").status, 200);
        // A new delay takes the place of the old one. With 5 ms the same request succeeds, so the
        // delay holds an answer back and does not spoil it.
        m_services->failures().setDelayMs(5, "/3/");
        QCOMPARE(fetch(popular).status, 200);
        m_services->failures().setDelayMs(0);

        // a silent stall: the connection is accepted and stays open without an answer
        m_services->failures().setStall(true, "/streaming/");
        a = fetch(base() + "/streaming/servers.json", "GET", 400);
        QCOMPARE(a.error, QNetworkReply::OperationCanceledError);
        QVERIFY(!a.headersArrived);
        // a stall after the headers: the status arrives, the body never ends
        m_services->failures().setStallMode(DemoFailures::StallMode::HeadersOnly, "/streaming/");
        a = fetch(base() + "/streaming/servers.json", "GET", 400);
        // The status has come and the client still has to give up, since the body is missing. This
        // is the only difference from the silent stall above.
        QVERIFY(a.headersArrived);
        QCOMPARE(a.error, QNetworkReply::OperationCanceledError);
        QCOMPARE(fetch(popular).status, 200); // outside the prefix
        m_services->failures().setStall(false);

        // a route answered with another status
        m_services->failures().setRouteOverride("/live/", 500, "{}");
        QCOMPARE(fetch(base() + "/live/dralven.json").status, 500);
        m_services->failures().clearRouteOverrides();
        QCOMPARE(fetch(base() + "/live/dralven.json").status, 200);

        // the same switches over HTTP
        QCOMPARE(fetch(base() + "/control/key-status?key=" + key(0) + "&status=429", "POST").status, 200);
        // The switch made over HTTP acts on the first key only; the next line shows the second
        // still working.
        QCOMPARE(fetch(popular).status, 429);
        QCOMPARE(fetch(base() + "/3/movie/popular?api_key=" + key(1) + "&include_adult=false").status, 200);
        QCOMPARE(fetch(base() + "/control/route?path=/streaming/&status=404", "POST").status, 200);
        QCOMPARE(fetch(base() + "/streaming/servers.json").status, 404);
        QCOMPARE(fetch(base() + "/control/malformed-json?on=1", "POST").json()["malformed_json"].toBool(), true);
        // One request undoes all three switches set above, the key, the route and the malformed
        // JSON, as the answers after it show.
        QCOMPARE(fetch(base() + "/control/reset", "POST").status, 200);
        QCOMPARE(fetch(popular).status, 200);
        QCOMPARE(fetch(base() + "/streaming/servers.json").status, 200);
        QCOMPARE(fetch(base() + "/control/reset").status, 405); // changes need POST
        QVERIFY(m_services->failures().state()["key_status"].toObject().isEmpty());
        // Requests are counted by the start of their path, so the query with the key does not
        // matter.
        QVERIFY(m_services->requestCount("/3/movie/popular") > 0);
    }

    void routes_data()
    {
        // Each row is one request, with the status, the start of the content type and a piece of
        // the body it must give. An empty body part fits any body, for rows where the status and
        // the type say enough.
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path"); // KEY stands for a valid catalogue key
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType"); // how the type starts
        QTest::addColumn<QByteArray>("bodyPart");

        QTest::newRow("index") << QByteArray("GET") << "/" << 200 << QByteArray("application/json")
                               << QByteArray("/control/state");
        QTest::newRow("unknown path") << QByteArray("GET") << "/nothing/here" << 404 << QByteArray("text/plain")
                                      << QByteArray("not found");
        QTest::newRow("POST to a page") << QByteArray("POST") << "/live/dralven.json" << 405
                                        << QByteArray("application/json") << QByteArray("method not allowed");
        // The method is looked at before the path, so this is 405 although a GET for an unknown
        // path gives 404.
        QTest::newRow("PUT to an unknown path") << QByteArray("PUT") << "/nothing" << 405
                                                << QByteArray("application/json") << QByteArray("method not allowed");
        QTest::newRow("catalogue: unknown path")
            << QByteArray("GET") << "/3/nothing?api_key=KEY&include_adult=false" << 404
            << QByteArray("application/json") << QByteArray("\"status_code\":34");
        QTest::newRow("favicon") << QByteArray("GET") << "/favicon.ico" << 200 << QByteArray("image/png")
                                 << QByteArray("PNG");
        QTest::newRow("channel logo") << QByteArray("GET") << "/live/logos/capital-desk.png" << 200
                                      << QByteArray("image/png") << QByteArray("PNG");
        QTest::newRow("logo of no channel") << QByteArray("GET") << "/live/logos/off-air.png" << 404
                                            << QByteArray("text/plain") << QByteArray("no such logo");
        QTest::newRow("stream of no kind") << QByteArray("GET") << "/live/mp4/capital-desk/index.m3u8" << 404
                                           << QByteArray("text/plain") << QByteArray("not found");
        QTest::newRow("stream of no channel") << QByteArray("GET") << "/live/hls/off-air/index.m3u8" << 404
                                              << QByteArray("text/plain") << QByteArray("no such channel");
        // The channel exists, but as DASH; a channel is known only under its own kind of stream.
        QTest::newRow("DASH channel asked as HLS") << QByteArray("GET") << "/live/hls/meridian-world/index.m3u8" << 404
                                                   << QByteArray("text/plain") << QByteArray("no such channel");
        QTest::newRow("unknown clip") << QByteArray("GET") << "/media/clips/clip.avi" << 404 << QByteArray("text/plain")
                                      << QByteArray("no such clip");
        // Differs from a working address only in its capital letter, so server names are matched
        // with their case.
        QTest::newRow("embed: unknown server") << QByteArray("GET") << "/embed/Alpha/movie/900011" << 404
                                               << QByteArray("text/html") << QByteArray("Unknown server");
        // An episode page needs a season and an episode number; without them nothing is assumed.
        QTest::newRow("embed: episode without numbers") << QByteArray("GET") << "/embed/alpha/tv/800017" << 404
                                                        << QByteArray("text/html") << QByteArray("not available");
        QTest::newRow("embed: query without id")
            << QByteArray("GET") << "/embed/beacon/" << 404 << QByteArray("text/html") << QByteArray("not available");
        QTest::newRow("embed: film of a series id") << QByteArray("GET") << "/embed/cobalt/movie-800017.html" << 404
                                                    << QByteArray("text/html") << QByteArray("not available");
        // The watch page for a series does have a starting point: season 1, episode 1.
        QTest::newRow("watch page of an episode")
            << QByteArray("GET") << "/pages/watch/tv/800017" << 200 << QByteArray("text/html")
            << QByteArray("/embed/alpha/tv/800017/1/1\"");
        QTest::newRow("watch page of another kind") << QByteArray("GET") << "/pages/watch/film/900011" << 404
                                                    << QByteArray("text/html") << QByteArray("Not found");
        QTest::newRow("page of no kind") << QByteArray("GET") << "/pages/other/900011" << 404
                                         << QByteArray("text/plain") << QByteArray("not found");
        QTest::newRow("drive preview of a bad id") << QByteArray("GET") << "/drive/file/d/a.b/preview" << 404
                                                   << QByteArray("text/plain") << QByteArray("no such file");
        QTest::newRow("ad script") << QByteArray("GET") << "/ads/tracker.js" << 200
                                   << QByteArray("application/javascript") << QByteArray();
        QTest::newRow("ad frame") << QByteArray("GET") << "/ads/frame?slot=top" << 200 << QByteArray("text/html")
                                  << QByteArray();
        QTest::newRow("control: state") << QByteArray("GET") << "/control/state" << 200
                                        << QByteArray("application/json") << QByteArray("\"stall\":\"off\"");
        QTest::newRow("control: unknown") << QByteArray("POST") << "/control/nothing" << 404
                                          << QByteArray("application/json") << QByteArray("unknown control nothing");
        QTest::newRow("control: relative route") << QByteArray("POST") << "/control/route?path=live&status=500" << 400
                                                 << QByteArray("application/json") << QByteArray("must start with /");
    }
    void routes()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, bodyPart);
        // The log is shared by all tests, so it is emptied here to let the last check count this
        // one request.
        m_services->clearRequests();
        // The mark is replaced here, so the rows show KEY instead of a real key. The copy is
        // needed because replace() changes its string.
        const Answer a = fetch(base() + QString(path).replace("KEY", key()), method);
        QCOMPARE(a.status, status);
        QVERIFY2(a.contentType.startsWith(contentType), a.contentType.constData());
        QVERIFY2(a.body.contains(bodyPart), a.body.left(200).constData());
        QCOMPARE(a.header("Access-Control-Allow-Origin"), QByteArray("*"));
        QCOMPARE(a.header("Cache-Control"), QByteArray("no-store"));
        // every request is logged but the control ones
        QCOMPARE(m_services->requestCount("/"), path.startsWith("/control/") ? 0 : 1);
    }

    void headAndPreflight()
    {
        // HEAD: the headers of GET without the body
        const QString playlist = base() + "/live/dralven.json";
        const Answer get = fetch(playlist);
        const Answer head = fetch(playlist, "HEAD");
        QCOMPARE(head.status, 200);
        QVERIFY(head.body.isEmpty());
        QCOMPARE(head.contentType, get.contentType);
        // The length is that of the body a GET would bring, though none is sent.
        QCOMPARE(head.header("Content-Length").toLongLong(), get.body.size());

        // preflight requests of pages and of the control paths
        for (const char* path : {"/3/movie/popular", "/control/state"}) {
            const Answer o = fetch(base() + path, "OPTIONS", 10000, {{"Access-Control-Request-Headers", "x-demo"}});
            QCOMPARE(o.status, 204);
            QCOMPARE(o.header("Access-Control-Allow-Methods"), QByteArray("GET, HEAD, POST, OPTIONS"));
            // The answer allows just the header the preflight asked about, so it repeats the
            // request's list instead of giving a fixed one.
            QCOMPARE(o.header("Access-Control-Allow-Headers"), QByteArray("x-demo"));
            QCOMPARE(o.header("Access-Control-Allow-Origin"), QByteArray("*"));
        }

        // an overridden route answers with its status whatever the method; the longest prefix wins
        m_services->failures().setRouteOverride("/live/", 503);
        // "/live/" and "/live/d" both fit the playlist's path, and the longer decides: 418. The
        // logo's path fits only the shorter one and gets 503.
        m_services->failures().setRouteOverride("/live/d", 418, "teapot", "text/plain");
        // Without the override a POST to this path is refused with 405, so the 418 shows that
        // overrides are looked at before the method.
        const Answer post = fetch(playlist, "POST");
        QCOMPARE(post.status, 418);
        QCOMPARE(post.body, QByteArray("teapot"));
        QCOMPARE(fetch(playlist, "HEAD").status, 418);
        QCOMPARE(fetch(base() + "/live/logos/capital-desk.png").status, 503);
    }

    void streamHeaders()
    {
        // Switched on, live streams are refused unless all three headers of the native player come.
        DemoServices local;
        QTemporaryDir dir;
        local.setMediaDir(dir.path());
        local.setFfmpegProgram(QString());
        QVERIFY(local.listen(0));
        local.failures().setRequireStreamHeaders(true);
        const QString stream = local.baseUrl() + "/live/dash/meridian-world/manifest.mpd";
        // The three headers of the app's player, with the referrer taken from this server, since
        // its address holds the port.
        const QList<QNetworkReply::RawHeaderPair> player = {
            {"User-Agent", DemoServices::playerUserAgent().toUtf8()},
            {"Referer", local.playerReferer().toUtf8()},
            {"X-Requested-With", DemoServices::playerRequestedWith().toUtf8()}};
        QCOMPARE(fetch(stream).status, 403);
        // Leaves out one header at a time, so each is shown to be needed by itself. Without the
        // user agent given here Qt sends a default one, which has to be refused as well.
        for (int i = 0; i < player.size(); ++i) {
            QList<QNetworkReply::RawHeaderPair> oneMissing = player;
            oneMissing.removeAt(i);
            QCOMPARE(fetch(stream, "GET", 10000, oneMissing).status, 403);
        }
        QCOMPARE(fetch(stream, "GET", 10000, player).status, 503);           // past the check; no ffmpeg here
        QCOMPARE(fetch(local.baseUrl() + "/live/dralven.json").status, 200); // the playlist needs none
        QCOMPARE(
            fetch(local.baseUrl() + "/control/stream-headers?on=0", "POST").json()["require_stream_headers"].toBool(),
            false);
        QCOMPARE(fetch(stream).status, 503);
    }

    void closesWithHeldRequests()
    {
        // Requests held by a stall or a delay go with the server that holds them; the clients
        // see their connections end.
        QTemporaryDir dir;
        // Held by a pointer so that the server can be destroyed in the middle of the test. The
        // folder is declared first and outlives it.
        auto local = std::make_unique<DemoServices>();
        local->setMediaDir(dir.path());
        local->setFfmpegProgram(QString());
        QVERIFY(local->listen(0));
        local->failures().setStall(true, "/streaming/");
        local->failures().setDelayMs(60000, "/live/");
        // These requests are not sent through fetch(), which would wait for an answer that never
        // comes. The pointers delete the replies when the test ends.
        std::unique_ptr<QNetworkReply> stalled(
            m_nam.get(QNetworkRequest(QUrl(local->baseUrl() + "/streaming/servers.json"))));
        std::unique_ptr<QNetworkReply> delayed(
            m_nam.get(QNetworkRequest(QUrl(local->baseUrl() + "/live/dralven.json"))));
        // Waits until the server really holds both. If it were destroyed sooner, the clients would
        // meet a refused connection, and nothing would be shown about held requests.
        QVERIFY(QTest::qWaitFor(
            [&] { return local->failures().stalledCount() == 1 && local->requestCount("/live/") == 1; }));
        local.reset();
        // Both replies must end by themselves; a connection left open would let this wait run out.
        QVERIFY(QTest::qWaitFor([&] { return stalled->isFinished() && delayed->isFinished(); }));
        QVERIFY(stalled->error() != QNetworkReply::NoError);
        QVERIFY(delayed->error() != QNetworkReply::NoError);
    }

    void images_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("size");
        QTest::newRow("poster") << "/t/p/w500/poster-movie-900011.jpg" << QSize(500, 750);
        QTest::newRow("backdrop") << "/t/p/w1280/backdrop-tv-800017.jpg" << QSize(1280, 720);
        QTest::newRow("small poster") << "/t/p/w200/poster-tv-800017.jpg" << QSize(200, 300);
        QTest::newRow("season poster") << "/t/p/w500/season-800017-1.jpg" << QSize(500, 750);
        // The rows without a size are those for which a 404 is expected: a title not in the
        // catalogue, a width not offered and a name of another form.
        QTest::newRow("unknown title") << "/t/p/w500/poster-movie-1.jpg" << QSize();
        QTest::newRow("odd size") << "/t/p/w99999/poster-movie-900011.jpg" << QSize();
        QTest::newRow("not a name of ours") << "/t/p/w500/..%2Fsecret.jpg" << QSize();
    }
    void images()
    {
        QFETCH(QString, path);
        QFETCH(QSize, size);
        const Answer a = fetch(base() + path);
        // A default QSize is invalid, which is how a row says that there must be no picture.
        if (!size.isValid()) {
            QCOMPARE(a.status, 404);
            return;
        }
        QCOMPARE(a.status, 200);
        QCOMPARE(a.contentType, QByteArray("image/jpeg"));
        QCOMPARE(QImage::fromData(a.body, "JPG").size(), size);
        // Asks a second time: equal bytes mean that a picture depends on its address alone, so
        // comparisons and caches in the app can rely on it.
        QCOMPARE(fetch(base() + path).body, a.body); // the same picture every time
    }

    void appIconIsServed()
    {
        const Answer a = fetch(base() + "/icon/app_icon.png");
        QCOMPARE(a.status, 200);
        QCOMPARE(a.contentType, QByteArray("image/png"));
        // The macro is a string literal with the source folder, joined with the path while
        // compiling, so the test does not depend on the folder it is run in.
        QFile asset(QStringLiteral(VELDO_SOURCE_DIR "/app/core/assets/icon/app_icon.png"));
        QVERIFY(asset.open(QIODevice::ReadOnly));
        QCOMPARE(a.body, asset.readAll());
    }

    void profileImagesFollowCredits()
    {
        // A portrait exists exactly for people the credits list with a profile_path.
        const QJsonArray cast = catalogue("/movie/900011/credits").json()["cast"].toArray();
        int withImage = 0, without = 0;
        for (const QJsonValue& c : cast) {
            const QString path = c["profile_path"].toString();
            // People without a path are asked for all the same, under the name their portrait
            // would have, to see that the server does not serve one the credits do not mention.
            const QString name = path.isEmpty() ? QStringLiteral("/profile-%1.jpg").arg(c["id"].toInteger()) : path;
            const Answer a = fetch(base() + "/t/p/w200" + name);
            QCOMPARE(a.status, path.isEmpty() ? 404 : 200);
            (path.isEmpty() ? without : withImage)++;
            if (!path.isEmpty())
                QCOMPARE(QImage::fromData(a.body).size(), QSize(200, 300));
        }
        // Both kinds have to occur among this film's cast, or one half of the check above would be
        // empty.
        QVERIFY(withImage > 0 && without > 0);
    }

    void streamsWithoutFfmpeg()
    {
        DemoServices local;
        QTemporaryDir dir;
        local.setMediaDir(dir.path());
        // Works the same whether or not the machine has ffmpeg, so the behaviour without it is
        // tested everywhere.
        local.setFfmpegProgram(QString());
        QVERIFY(local.listen(0));
        QCOMPARE(fetch(local.baseUrl() + "/live/dralven.json").status, 200);
        QCOMPARE(fetch(local.baseUrl() + "/live/hls/capital-desk/index.m3u8").status, 503);
        QCOMPARE(fetch(local.baseUrl() + "/live/dash/meridian-world/manifest.mpd").status, 503);
        QCOMPARE(fetch(local.baseUrl() + "/media/clips/clip.mp4").status, 503);
        // The page itself is still served and says so in its text, while the clip it would play
        // answers 503.
        QVERIFY(fetch(local.baseUrl() + "/embed/alpha/movie/900011").body.contains("not available"));
    }

    void liveHlsStream()
    {
        if (QStandardPaths::findExecutable("ffmpeg").isEmpty())
            QSKIP("ffmpeg is not installed");
        DemoMedia& media = m_services->media();
        // Streams are made for each variant and not for each channel, so the state has to be asked
        // for under the variant's name.
        QString variant;
        for (const DemoServices::LiveChannel& c : m_services->liveChannels())
            if (c.slug == "capital-desk")
                variant = c.variant;
        const QString playlist = base() + "/live/hls/capital-desk/index.m3u8";
        Answer a = fetch(playlist);
        // Holds only while nobody has asked for this stream before. nativePlayerTestStreams asks
        // for it too, so it has to stay below this test.
        QCOMPARE(a.status, 503); // being made on first request
        // Either outcome ends the wait, so a failed encoding is reported with its reason at once
        // and not after the full time.
        QVERIFY(QTest::qWaitFor(
            [&] {
                return media.state(variant) == DemoMedia::State::Ready
                       || media.state(variant) == DemoMedia::State::Failed;
            },
            15000));
        QVERIFY2(media.state(variant) == DemoMedia::State::Ready, qPrintable(media.failure(variant)));

        a = fetch(playlist);
        QCOMPARE(a.status, 200);
        QVERIFY(a.body.startsWith("#EXTM3U\n"));
        const QRegularExpressionMatch seq =
            QRegularExpression("#EXT-X-MEDIA-SEQUENCE:(\\d+)").match(QString::fromUtf8(a.body));
        QVERIFY(seq.hasMatch());
        // Keeps only the lines that name a segment; tags start with "#" and do not fit.
        const QStringList segments = QString::fromUtf8(a.body).split('\n').filter(QRegularExpression("^\\d+\\.ts$"));
        QVERIFY(!segments.isEmpty());
        // The first segment's name is the media sequence number itself. A player that loads the
        // list again can thus tell which segments it already has.
        QCOMPARE(segments.first(), seq.captured(1) + ".ts");
        // any sequence number maps onto the looping segments; TS packets start with 0x47
        for (const QString& n : {segments.first(), QStringLiteral("0.ts"), QStringLiteral("123457.ts")}) {
            const Answer seg = fetch(base() + "/live/hls/capital-desk/" + n);
            QCOMPARE(seg.status, 200);
            QVERIFY(seg.body.size() > 1000 && seg.body.at(0) == 0x47);
        }
        // The name leads out of this channel's folder once decoded, and it gives 404 like any name
        // that is not a segment.
        QCOMPARE(fetch(base() + "/live/hls/capital-desk/..%2F..%2Fhls-a%2Findex.m3u8").status, 404);
        // the loop restarts with a discontinuity
        QVERIFY(media.liveHlsPlaylist(variant, 1000).contains("#EXT-X-MEDIA-SEQUENCE:0\n"));
        // The second argument is the moment for which the list is made, so the loop can be tested
        // without waiting. At 1000 the list starts with segment 0 and has no break; by 13000 it
        // has reached the place where the loop starts over.
        QVERIFY(!media.liveHlsPlaylist(variant, 1000).contains("#EXT-X-DISCONTINUITY\n"));
        QVERIFY(media.liveHlsPlaylist(variant, 13000).contains("#EXT-X-DISCONTINUITY\n"));
    }

    // The native player's test streams: a report of the headers HLS requests carried, a
    // missing stream, unreadable bytes, a stream that never answers and a subtitled one.
    void nativePlayerTestStreams()
    {
        const QString test = base() + "/live/test/";
        // Values that nothing else in the tests sends, so the report can only have them from this
        // request.
        const QList<QNetworkReply::RawHeaderPair> headers = {{"User-Agent", "Agent/1.0 (X, Y)"},
                                                             {"Referer", "http://ref.example/"},
                                                             {"X-Requested-With", "com.example"}};
        // The stream is missing on purpose, yet its request is noted: the report below is read
        // from it.
        QCOMPARE(fetch(test + "missing/index.m3u8", "GET", 10000, headers).status, 404);
        const QJsonObject report = fetch(base() + "/live/report/headers").json();
        QCOMPARE(report.value("user_agent").toString(), QStringLiteral("Agent/1.0 (X, Y)"));
        QCOMPARE(report.value("referer").toString(), QStringLiteral("http://ref.example/"));
        QCOMPARE(report.value("requested_with").toString(), QStringLiteral("com.example"));
        // Taken after one reading of the report. The next reading is one higher because of the
        // stream between them, so reading the report does not count itself.
        const int seen = report.value("requests").toInt();
        fetch(base() + "/live/hls/capital-desk/index.m3u8"); // the channels' own streams are reported too
        QCOMPARE(fetch(base() + "/live/report/headers").json().value("requests").toInt(), seen + 1);

        for (const char* file : {"index.m3u8", "manifest.mpd"}) {
            const Answer garbage = fetch(test + "garbage/" + file);
            QCOMPARE(garbage.status, 200);
            QCOMPARE(garbage.body, DemoTestStreams::garbageBytes());
            // The bytes must not look like either format, so a player has to fail on the content
            // and not on the status, which is 200.
            QVERIFY(!garbage.body.startsWith("#EXTM3U") && !garbage.body.contains("<MPD"));
        }

        // the silent stream keeps the request open and sends nothing
        const Answer silent = fetch(test + "silent/index.m3u8", "GET", 700);
        QVERIFY(!silent.headersArrived);
        QCOMPARE(silent.error, QNetworkReply::OperationCanceledError);
        // The server learns of the closed connection only when its events run, so the count is
        // tried again for a while instead of once.
        QTRY_COMPARE(m_services->testStreams().silentCount(), 0); // the client went away

        const QByteArray vtt = DemoTestStreams::subtitles(12.0);
        QVERIFY(vtt.startsWith("WEBVTT\n\n1\n00:00:00.000 --> 00:00:01.800\nSubtitle line 1 of the demo stream\n"));
        // Cues start every 2 seconds and last 1.8: the sixth starts at 5 * 2 = 10 seconds and is
        // the last that starts within the 12.
        QVERIFY(vtt.contains("6\n00:00:10.000 --> 00:00:11.800\n"));
        // Returns instead of skipping, so that the checks above, which need no ffmpeg, still count
        // as passed.
        if (QStandardPaths::findExecutable("ffmpeg").isEmpty())
            return;
        DemoMedia& media = m_services->media();
        // The answer is not looked at. The request is made because it starts the stream's making,
        // and the wait below follows it.
        fetch(test + "subtitled/index.m3u8");
        QVERIFY(QTest::qWaitFor(
            [&] {
                return media.state("hls-a") == DemoMedia::State::Ready
                       || media.state("hls-a") == DemoMedia::State::Failed;
            },
            15000));
        const Answer master = fetch(test + "subtitled/index.m3u8");
        QCOMPARE(master.status, 200);
        QVERIFY(master.body.contains("TYPE=SUBTITLES") && master.body.contains("SUBTITLES=\"subs\""));
        QCOMPARE(fetch(test + "subtitled/subs.vtt").body, vtt);
        const Answer video = fetch(test + "subtitled/video.m3u8");
        // Unlike the live channels this list is closed, so the player knows its end and the
        // subtitles' times fit the video from its start.
        QVERIFY(video.body.contains("seg_000.ts") && video.body.contains("#EXT-X-ENDLIST"));
        const Answer segment = fetch(test + "subtitled/seg_000.ts");
        QVERIFY(segment.body.size() > 1000 && segment.body.at(0) == 0x47);
        QCOMPARE(fetch(test + "subtitled/..%2Fhls-b%2Findex.m3u8").status, 404);
    }

    void updateAnswers_data()
    {
        QTest::addColumn<QString>("mode");
        // The app's check returns nothing in several quite different cases, so the version alone
        // could not tell them apart. The log line shows which way was taken.
        QTest::addColumn<QString>("version"); // what the app's check offers (empty: nothing)
        QTest::addColumn<QString>("logLine"); // a line the app's check writes
        QTest::newRow("newer") << "newer"
                               << "1.0.2"
                               << "[AppUpdate] Comparing Server Version: 1.0.2 with Local Version: 1.0.1+1";
        // 1.0.1 against 1.0.1+1 offers nothing: the part after the plus sign does not make the
        // local version older.
        QTest::newRow("up to date") << "up-to-date"
                                    << ""
                                    << "[AppUpdate] up to date (server=1.0.1 local=1.0.1+1)";
        QTest::newRow("not successful")
            << "not-successful"
            << ""
            << "[AppUpdate] not successful (ok=false success=null): The update service is under maintenance.";
        QTest::newRow("only inside data") << "data-only"
                                          << "1.0.2"
                                          << "[AppUpdate] Comparing Server Version: 1.0.2 with Local Version: 1.0.1+1";
        QTest::newRow("bad address") << "bad-url"
                                     << ""
                                     << "[AppUpdate] no valid http(s) download URL in JSON";
        QTest::newRow("404") << "not-found"
                             << ""
                             << "[AppUpdate] Status: 404";
        QTest::newRow("not JSON") << "not-json"
                                  << ""
                                  << "[AppUpdate] Failed with error: FormatException: illegal value (at character 1)";
    }
    void updateAnswers()
    {
        // switched over HTTP, read by the app's own check with the settings the demo wrote
        QFETCH(QString, mode);
        QFETCH(QString, version);
        QFETCH(QString, logLine);
        // The control answers with the new state, so a switch that did not take shows here and not
        // in the app's result.
        QCOMPARE(fetch(base() + "/control/update?mode=" + mode, "POST").json()["update"].toString(), mode);
        // Has to be there before the check runs, so that its lines are caught.
        LogCapture log;
        const std::optional<AppUpdateInfo> info = runTask(AppUpdateService::checkForUpdate());
        QVERIFY2(log.lines().contains(logLine), qPrintable(log.lines().join('\n')));
        // No offer is compared as an empty version, the way the rows write it.
        QCOMPARE(info ? info->version : QString(), version);
        if (info)
            QCOMPARE(info->downloadUrl, m_services->installerUrl());
        // The check's request is the last one the server has logged; control requests are not
        // logged, so the switch above does not get in the way.
        const QUrl asked = m_services->requests().last();
        QCOMPARE(QUrlQuery(asked).queryItemValue("id"), QStringLiteral("27"));
    }

    void slowUpdateAnswerAndModes()
    {
        // the slow answer comes after the app's 20 s; other paths answer at once
        m_services->failures().setUpdateMode(DemoFailures::UpdateMode::Slow);
        // Ties the demo's delay to the app's limit. A shorter delay would turn the slow answer
        // into an ordinary one.
        QVERIFY(DemoFailures::slowUpdateMs > 20000);
        // This test waits 400 ms only; that the answer has not begun by then is enough, with the
        // delay's length checked above.
        const Answer a = fetch(base() + "/api/app-update", "GET", 400);
        QCOMPARE(a.error, QNetworkReply::OperationCanceledError);
        QVERIFY(!a.headersArrived);
        QCOMPARE(fetch(base() + "/downloads/nothing").status, 404);
        // every mode has a name both ways; an unknown one is refused
        for (const QString& name : DemoFailures::updateModeNames())
            QCOMPARE(DemoFailures::updateModeName(*DemoFailures::updateModeFromName(name)), name);
        // An unknown name gives 400, so a mistyped mode is seen at once.
        QCOMPARE(fetch(base() + "/control/update?mode=sometimes", "POST").status, 400);
        // The reset also brings back the usual answer, "newer".
        QCOMPARE(fetch(base() + "/control/reset", "POST").json()["update"].toString(), QStringLiteral("newer"));
    }

    void installer_data()
    {
        QTest::addColumn<QString>("mode");
        // The three columns are independent facts. A download can be whole and still be refused,
        // as with the wrong signature, and it can be accepted without having announced its length.
        QTest::addColumn<bool>("whole");     // the body arrives whole
        QTest::addColumn<bool>("hasLength"); // with a Content-Length
        QTest::addColumn<bool>("trusted");   // the app's check accepts it
        QTest::newRow("signed") << "newer" << true << true << true;
        QTest::newRow("wrong signature") << "bad-signature" << true << true << false;
        QTest::newRow("tampered") << "tampered" << false << true << false;
        QTest::newRow("replayed older installer") << "replayed" << false << true << false;
        QTest::newRow("no length") << "no-length" << true << false << true;
        // The length is announced and the body ends before it, which is how a client can notice
        // the break.
        QTest::newRow("cut mid-way") << "cut-download" << false << true << false;
    }
    void installer()
    {
        QFETCH(QString, mode);
        QFETCH(bool, whole);
        QFETCH(bool, hasLength);
        QFETCH(bool, trusted);
        m_services->failures().setUpdateMode(*DemoFailures::updateModeFromName(mode));
        const Answer a = fetch(m_services->installerUrl());
        QCOMPARE(a.status, 200);
        // Whole means that Qt saw no error and that the bytes are the demo's installer. A tampered
        // file may arrive without an error, so the bytes have to be compared too.
        QCOMPARE(a.error == QNetworkReply::NoError && a.body == DemoServices::installerBytes(), whole);
        QCOMPARE(!a.header("Content-Length").isEmpty(), hasLength);
        const Answer sig = fetch(m_services->installerUrl() + ".minisig");
        QCOMPARE(sig.status, 200);
        // Also in the failing modes the signature is well formed, so a refusal comes from the
        // check itself and not from an unreadable file.
        QVERIFY(SignatureCheck::MinisignSignature::parse(sig.body));
        QTemporaryDir dir;
        // The check reads a file by its name, so the body goes to disk first, and it is closed so
        // that all bytes have been written.
        QFile file(dir.filePath("installer"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(a.body);
        file.close();
        // The key comes from the settings file, as it does in the app. The version offered is
        // passed along as well, so the signature has to fit the version and not only the file.
        const SignatureCheck::Result check = SignatureCheck::verifyMinisign(
            file.fileName(), sig.body, Settings::fromFile(m_env->settingsFile()).publicKey,
            DemoServices::offeredVersion());
        QVERIFY2(check.trusted == trusted, qPrintable(check.reason));
    }

    void signaturesCheckWithMinisign()
    {
        // the demo's signer writes what the minisign tool reads: its key file and signature
        // pass `minisign -V`, which shows the trusted comment
        QTemporaryDir dir;
        // True only when every byte was written. The file closes as the lambda returns, before
        // minisign opens it.
        const auto write = [&dir](const char* name, const QByteArray& bytes) {
            QFile f(dir.filePath(QString::fromLatin1(name)));
            return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
        };
        const DemoSigner& signer = m_services->signer();
        QVERIFY(write("key.pub", signer.publicKeyFile()));
        QVERIFY(write("setup.exe", DemoServices::installerBytes()));
        QVERIFY(write("setup.exe.minisig", fetch(m_services->installerUrl() + ".minisig").body));
        // A proper signature by the same key over other bytes. It has to fail on the content,
        // which shows that the tool really compares the file.
        QVERIFY(write("other.minisig", signer.sign("other bytes", "version=1.0.2")));
        const auto verify = [&dir](const char* signature) {
            QProcess p;
            p.start("minisign", {"-V", "-p", dir.filePath("key.pub"), "-m", dir.filePath("setup.exe"), "-x",
                                 dir.filePath(QString::fromLatin1(signature))});
            // Closes the tool's input, so it meets the end of it instead of waiting for somebody
            // to type.
            p.closeWriteChannel();
            // Also true when the program could not be started. It ends the whole run, since
            // without minisign the exit code read below would mean nothing.
            if (!p.waitForFinished())
                qFatal("minisign did not run (scripts/packages.txt names it)");
            return std::make_pair(p.exitCode(), p.readAllStandardOutput() + p.readAllStandardError());
        };
        const auto [status, output] = verify("setup.exe.minisig");
        QVERIFY2(status == 0, output.constData());
        QVERIFY2(output.contains("Trusted comment: version=" + DemoServices::offeredVersion().toUtf8()),
                 output.constData());
        QVERIFY(verify("other.minisig").first != 0);
    }

    void installerFileFromPublisher()
    {
        // a file signed with the minisign tool is served as it is, with its signature, and
        // the settings file names the tool's key
        QTemporaryDir dir;
        // Works in the test's folder, so the short file names below are found there. True means
        // that the tool ran to its end and reported success.
        const auto minisign = [&dir](const QStringList& args) {
            QProcess p;
            p.setWorkingDirectory(dir.path());
            p.start("minisign", args);
            p.closeWriteChannel();
            return p.waitForFinished() && p.exitCode() == 0;
        };
        QFile file(dir.filePath("setup.exe"));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("a publisher's installer") > 0);
        file.close();
        // -G makes a key pair, and -W leaves out the password, which nobody could type here. The
        // next call signs, and its -t sets the trusted comment with the version that the check
        // reads.
        QVERIFY(minisign({"-G", "-W", "-p", "key.pub", "-s", "key.sec"}));
        QVERIFY(minisign({"-S", "-s", "key.sec", "-m", "setup.exe", "-t", "version=1.0.2"}));
        QString error;
        // Given the secret key file by mistake, the call refuses and names the reason; the right
        // file is then accepted by the next call.
        QVERIFY(!m_services->setInstallerFile(file.fileName(), dir.filePath("key.sec"), &error));
        QVERIFY2(error.endsWith("is not a minisign public key file"), qPrintable(error));
        QVERIFY(m_services->setInstallerFile(file.fileName(), dir.filePath("key.pub"), &error));
        // The settings name the signing key, so they have to be written again after the key has
        // changed. From here on the shared server serves this publisher's file, and only a test
        // with servers of its own follows. A test that needs the demo's installer belongs above
        // this one.
        QVERIFY(m_services->writeSettingsFile(m_env->settingsFile()));

        const Answer a = fetch(m_services->installerUrl());
        QCOMPARE(a.body, QByteArray("a publisher's installer"));
        const Answer sig = fetch(m_services->installerUrl() + ".minisig");
        QFile written(dir.filePath("setup.exe.minisig"));
        QVERIFY(written.open(QIODevice::ReadOnly));
        // The signature goes out byte for byte as the tool wrote it; it is not made again with the
        // demo's key.
        QCOMPARE(sig.body, written.readAll());
        const QString key = Settings::fromFile(m_env->settingsFile()).publicKey;
        QFile pub(dir.filePath("key.pub"));
        QVERIFY(pub.open(QIODevice::ReadOnly));
        QCOMPARE(key.toLatin1(), pub.readAll().split('\n').value(1));
        const SignatureCheck::Result check = SignatureCheck::verifyMinisign(file.fileName(), sig.body, key, "1.0.2");
        QVERIFY2(check.trusted, qPrintable(check.reason));
    }

    void signingKeyIsKept()
    {
        // made once, kept for its owner only, and the same on the next start
        QTemporaryDir dir;
        DemoServices first;
        // The folder has to be set before signer() is first asked for its key, since the key is
        // kept in it.
        first.setDataDir(dir.path());
        const QString key = first.signer().publicKeyBase64();
        QVERIFY(first.signer().error().isEmpty());
        // Only the bits of the group and of others are looked at, and none may be set: mode 0600
        // passes, while 0640 would leave ReadGroup over.
        QCOMPARE(QFile::permissions(first.signer().keyFile())
                     & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
                 QFile::Permissions());
        // The second server finds the key file of the first and must use it instead of making
        // another. A new key on every start would make the public key already in a settings file
        // useless.
        DemoServices second;
        second.setDataDir(dir.path());
        QCOMPARE(second.signer().publicKeyBase64(), key);
        QTemporaryDir other;
        // Another folder gives another key, so the equal keys above come from the file and are not
        // one key built into the program.
        DemoSigner fresh(other.path());
        QVERIFY(fresh.publicKeyBase64() != key);
    }
};

// Unlike the guiless main of the other two tests, this one sets up a GUI application when Qt's GUI
// module is linked; the tests here decode images.
QTEST_MAIN(TestDemoServices)
#include "test_demo_services.moc"
