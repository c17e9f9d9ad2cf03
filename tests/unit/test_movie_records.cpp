// Catalogue records: Movie, IPTVChannel and the brand table, their JSON forms and the
// derived image addresses.
#include "models/brand.h"
#include "models/iptv_channel.h"
#include "models/json_text_writer.h"
#include "models/movie.h"
#include "models/streaming_server.h"
#include "base/error.h"
#include "support/temp_env.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QFile>
#include <QJsonArray>
#include <QSet>
#include <QTest>

namespace {
// Text that does not parse gives an empty object rather than an error, so a typo in a literal
// shows up later as missing fields.
QJsonObject parseObject(const char* json)
{
    return QJsonDocument::fromJson(json).object();
}
} // namespace

// Qt Test runs initTestCase first, then each private slot in declaration order, and
// cleanupTestCase last. A slot with a twin ending in _data runs once for each row that twin adds;
// QFETCH and QTEST find a value by column name, so the names and types must match on both sides.
class TestMovieRecords : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_env = std::make_unique<TempEnv>();
        m_env->setSetting(QStringLiteral("catalogue/image_base"), QStringLiteral("https://img.example"));
    }
    void cleanupTestCase() { m_env.reset(); }

    // Plain literals streamed into a row are stored as QString, which fits the text columns. The
    // JSON column holds QByteArray, so its literals are wrapped explicitly.
    void movieFromJson_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("isTV");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("releaseDate");
        QTest::addColumn<double>("voteAverage");
        QTest::addColumn<QString>("posterPath");
        QTest::addColumn<bool>("hasWebUrl");

        // Both pairs of keys are present here: title and release_date win over name and
        // first_air_date.
        QTest::newRow("film") << QByteArray(
            R"({"id":550,"title":"Fight Club","release_date":"1999-10-15",)"
            R"("vote_average":8.4,"poster_path":"/p.jpg","name":"ignored","first_air_date":"2000-01-01"})")
                              << false << "Fight Club"
                              << "1999-10-15" << 8.4 << "/p.jpg" << false;
        QTest::newRow("series uses name and first_air_date")
            << QByteArray(R"({"id":1399,"name":"Game of Thrones","first_air_date":"2011-04-17","vote_average":8.4})")
            << true << "Game of Thrones"
            << "2011-04-17" << 8.4 << "" << false;
        // A JSON null counts as absent, so the fallback to name and first_air_date still happens.
        // isTV is false in this row, so the fallback depends on the keys and not on the kind.
        QTest::newRow("null title falls back to name") << QByteArray(
            R"({"id":1,"title":null,"name":"N","release_date":null,"first_air_date":"2020-02-02","vote_average":1.5})")
                                                       << false << "N"
                                                       << "2020-02-02" << 1.5 << "" << false;
        // The expected value must be written 8.0: the column is double, and an int streamed into
        // it would be a type mismatch.
        QTest::newRow("integer rating becomes floating point")
            << QByteArray(R"({"id":2,"title":"T","vote_average":8})") << false << "T"
            << "" << 8.0 << "" << false;
        // Only id and vote_average are needed. A null web_url must leave the optional without a
        // value, not holding an empty string.
        QTest::newRow("missing texts are empty")
            << QByteArray(R"({"id":3,"vote_average":0,"poster_path":null,"web_url":null})") << false << ""
            << "" << 0.0 << "" << false;
        QTest::newRow("web_url") << QByteArray(
            "{\"id\":4,\"title\":\"W\",\"vote_average\":5.5,\"web_url\":\"https://w.example/p\"}")
                                 << false << "W"
                                 << "" << 5.5 << "" << true;
    }

    void movieFromJson()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, isTV);
        const Movie m = Movie::fromJson(QJsonDocument::fromJson(json).object(), isTV);
        QTEST(m.title, "title");
        QTEST(m.releaseDate, "releaseDate");
        QTEST(m.voteAverage, "voteAverage");
        QTEST(m.posterPath, "posterPath");
        QTEST(m.webUrl.has_value(), "hasWebUrl");
        QCOMPARE(m.isTV, isTV);
    }

    // The kind comes only from the second argument, which is false when left out. A caller reading
    // stored JSON has to translate media_type itself, as movieJsonRoundTrip does.
    void movieFromJsonIgnoresMediaType()
    {
        const Movie m = Movie::fromJson(parseObject(R"({"id":5,"name":"S","vote_average":1,"media_type":"tv"})"));
        QVERIFY(!m.isTV);
    }

    // Each row has a single fault, so the expected message does not depend on the order in which
    // fields are decoded. The wording is compared exactly, including the difference between a
    // missing field and one of the wrong type.
    void movieFromJsonRejectsBadData_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("error");
        QTest::newRow("no vote_average") << QByteArray(R"({"id":1,"title":"T"})")
                                         << R"(FormatException: "vote_average" is missing (expected a number))";
        QTest::newRow("text rating") << QByteArray(R"({"id":1,"vote_average":"8"})")
                                     << R"(FormatException: "vote_average" must be a number, got text)";
        QTest::newRow("no id") << QByteArray(R"({"vote_average":1})")
                               << R"(FormatException: "id" is missing (expected an integer))";
        // JSON has one number type, so the decoder itself must tell 1.5 from an integer; it
        // refuses the value instead of rounding it.
        QTest::newRow("fractional id") << QByteArray(R"({"id":1.5,"vote_average":1})")
                                       << R"(FormatException: "id" must be an integer, got number)";
        // Texts may be missing or null, but a value of another type is an error and is not
        // converted to "7".
        QTest::newRow("numeric title") << QByteArray(R"({"id":1,"vote_average":1,"title":7})")
                                       << R"(FormatException: "title" must be a text, got integer)";
    }

    void movieFromJsonRejectsBadData()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, error);
        try {
            Movie::fromJson(QJsonDocument::fromJson(json).object());
            // Reached only when nothing was thrown. Without it, a decoder that accepted the bad
            // data would pass the test.
            QFAIL("decoding should fail");
        } catch (const FormatError& e) {
            QCOMPARE(e.text(), error);
        }
    }

    void movieJsonRoundTrip_data()
    {
        QTest::addColumn<Movie>("movie");
        // The fields are given by position: id, title, overview, poster path, backdrop path,
        // rating, release date, isTV, web address. Swapping two neighbouring texts in Movie would
        // still compile but put these values in the wrong fields.
        QTest::newRow("film") << Movie{550, "Fight Club", "Soap.", "/p.jpg",    "/b.jpg",
                                       8.4, "1999-10-15", false,   std::nullopt};
        QTest::newRow("series") << Movie{1399, "GoT", "", "", "", 8.0, "2011-04-17", true, std::nullopt};
        QTest::newRow("web title") << Movie{7,
                                            "Q \"x\"\n\\ é",
                                            "",
                                            "https://a/p.jpg",
                                            "",
                                            0.0,
                                            "",
                                            false,
                                            QStringLiteral("https://w.example/watch?id=7")};
    }

    void movieJsonRoundTrip()
    {
        QFETCH(Movie, movie);
        // the stored text reads back unchanged
        QJsonParseError error;
        const QJsonObject fromText = QJsonDocument::fromJson(movie.toJsonText(), &error).object();
        // Checked before decoding, because a failed parse yields an empty object and
        // Movie::fromJson would then throw about a missing field, hiding the real cause.
        QCOMPARE(error.error, QJsonParseError::NoError);
        // fromJson ignores media_type, so the flag is worked out here: "tv" gives true, "movie"
        // gives false. Without this the series row would come back as a film and differ.
        QCOMPARE(Movie::fromJson(fromText, fromText.value("media_type") == QJsonValue("tv")), movie);
    }

    // Compares bytes, not parsed values, since parsing would lose both the key order and the
    // difference between 8 and 8.0. The id is written as an integer, the rating keeps its decimal
    // point even when whole, and an absent web address is written as null, not left out.
    void movieJsonTextKeyOrderAndNumberKinds()
    {
        const Movie m{12, "T", "O", "/p", "/b", 8.0, "2024-01-02", true, std::nullopt};
        const QByteArray expected =
            R"({"id":12,"title":"T","overview":"O","poster_path":"/p","backdrop_path":"/b",)"
            R"("vote_average":8.0,"release_date":"2024-01-02","media_type":"tv","web_url":null})";
        QCOMPARE(m.toJsonText(), expected);
        const Movie f{3, "", "", "", "", 7.25, "", false, QStringLiteral("u")};
        const QByteArray rating = R"("vote_average":7.25,)";
        const QByteArray tail = R"("media_type":"movie","web_url":"u"})";
        QVERIFY(f.toJsonText().contains(rating));
        QVERIFY(f.toJsonText().endsWith(tail));
    }

    void imageAddresses_data()
    {
        QTest::addColumn<QString>("posterPath");
        QTest::addColumn<QString>("backdropPath");
        QTest::addColumn<QString>("posterUrl");
        QTest::addColumn<QString>("backdropUrl");
        // A relative path is appended to the base, "/t/p/", and a width: w500 for posters, w1280
        // for backdrops. The path brings its own leading slash.
        QTest::newRow("relative paths") << "/p.jpg"
                                        << "/b.jpg"
                                        << "https://img.example/t/p/w500/p.jpg"
                                        << "https://img.example/t/p/w1280/b.jpg";
        // With no backdrop, a full poster address serves for both. The next row shows that a
        // relative poster is not borrowed this way: the backdrop address then ends at w1280.
        QTest::newRow("full poster address, no backdrop") << "https://cdn.example/p.jpg"
                                                          << ""
                                                          << "https://cdn.example/p.jpg"
                                                          << "https://cdn.example/p.jpg";
        QTest::newRow("relative poster, no backdrop") << "/p.jpg"
                                                      << ""
                                                      << "https://img.example/t/p/w500/p.jpg"
                                                      << "https://img.example/t/p/w1280";
        // The borrowing goes one way only: an empty poster path does not take the full backdrop
        // address.
        QTest::newRow("full backdrop address") << ""
                                               << "http://cdn.example/b.jpg"
                                               << "https://img.example/t/p/w500"
                                               << "http://cdn.example/b.jpg";
        QTest::newRow("prefix test is case-sensitive") << "HTTP://x/p.jpg"
                                                       << ""
                                                       << "https://img.example/t/p/w500HTTP://x/p.jpg"
                                                       << "https://img.example/t/p/w1280";
    }

    void imageAddresses()
    {
        QFETCH(QString, posterPath);
        QFETCH(QString, backdropPath);
        Movie m;
        m.posterPath = posterPath;
        m.backdropPath = backdropPath;
        QTEST(m.posterUrl(QStringLiteral("https://img.example")), "posterUrl");
        QTEST(m.backdropUrl(QStringLiteral("https://img.example")), "backdropUrl");
    }

    void channelFromJson_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<IPTVChannel>("expected");
        QTest::newRow("full") << QByteArray(
            R"({"name":"N","url":"u","logo":"l","group":"G","is_drm":true,"license":"k:v"})")
                              << IPTVChannel{"N", "u", "l", "G", true, QStringLiteral("k:v")};
        // Unlike Movie, a channel has no required field. An absent or null group becomes
        // "General"; the other texts become empty.
        QTest::newRow("defaults") << QByteArray(R"({})") << IPTVChannel{"", "", "", "General", false, std::nullopt};
        QTest::newRow("nulls") << QByteArray(R"({"name":null,"group":null,"is_drm":null,"license":null})")
                               << IPTVChannel{"", "", "", "General", false, std::nullopt};
    }

    void channelFromJson()
    {
        QFETCH(QByteArray, json);
        QFETCH(IPTVChannel, expected);
        QCOMPARE(IPTVChannel::fromJson(QJsonDocument::fromJson(json).object()), expected);
    }

    // The leniency for absent and null values does not extend to wrong types: the text "true" is
    // not taken as a boolean, nor 5 as a name.
    void channelFromJsonRejectsWrongTypes()
    {
        QVERIFY_THROWS_EXCEPTION(FormatError, IPTVChannel::fromJson(parseObject("{\"is_drm\":\"true\"}")));
        QVERIFY_THROWS_EXCEPTION(FormatError, IPTVChannel::fromJson(parseObject("{\"name\":5}")));
    }

    void channelJsonForms()
    {
        const IPTVChannel c{"A \"b\"", "https://s/x.m3u8", "", "News", false, std::nullopt};
        // (no raw string: moc reads "//" inside one as a comment)
        const QByteArray expected =
            "{\"name\":\"A \\\"b\\\"\",\"url\":\"https://s/x.m3u8\",\"logo\":\"\",\"group\":\"News\","
            "\"is_drm\":false,\"license\":null}";
        QCOMPARE(c.toJsonText(), expected);
        QCOMPARE(IPTVChannel::fromJson(QJsonDocument::fromJson(c.toJsonText()).object()), c);
    }

    // every character a text can hold survives the writer: control characters, quotes,
    // backslashes, DEL, line and paragraph separators, characters outside the BMP
    void writerEscapesEveryCharacter()
    {
        QString all;
        for (char16_t c = 0; c < 0x20; ++c)
            all += QChar(c);
        // The hex escape \x7f takes in as many hex digits as follow it; here the next backslash
        // ends it. A digit or a letter from a to f placed right after it would change the
        // character.
        all += QStringLiteral("\"\\/\x7f\u2028\u2029\u00e9\u4e2d");
        // This character lies above U+FFFF, so QString holds it as two surrogate units, which the
        // writer must keep together as one character.
        all += QString::fromUcs4(U"\U0001F600");
        JsonTextWriter w;
        w.beginArray().text(all).text(QString()).endArray();
        const QByteArray text = w.take();
        // The cast matters where char is signed: the UTF-8 bytes of é, 0xC3 0xA9, would be
        // negative and wrongly fall below 0x20.
        for (char c : text)
            QVERIFY2(uchar(c) >= 0x20, "a raw control character in the output");
        QJsonParseError error;
        const QJsonArray back = QJsonDocument::fromJson(text, &error).array();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(back.size(), 2);
        QCOMPARE(back.at(0).toString(), all);
        // A null and an empty QString compare equal, so this checks only that the text is empty;
        // the size check above shows that an element was written for it.
        QCOMPARE(back.at(1).toString(), QString());
    }

    void serverTemplates_data()
    {
        QTest::addColumn<QString>("tmpl");
        QTest::addColumn<int>("season");
        QTest::addColumn<int>("episode");
        QTest::addColumn<QString>("expected");
        QTest::newRow("path segments") << "https://a.example/tv/{id}/{s}/{e}" << 2 << 5
                                       << "https://a.example/tv/550/2/5";
        // Each placeholder is replaced wherever it occurs, not just as a whole path segment: {id}
        // and {e} both appear twice here.
        QTest::newRow("inside segments and query") << "https://a.example/e/{id}-s{s}e{e}?id={id}&ep={e}" << 10 << 12
                                                   << "https://a.example/e/550-s10e12?id=550&ep=12";
        QTest::newRow("film template ignores season and episode")
            << "https://a.example/movie/{id}" << 1 << 1 << "https://a.example/movie/550";
        QTest::newRow("no placeholders") << "https://a.example/x" << 3 << 4 << "https://a.example/x";
        QTest::newRow("empty template") << "" << 1 << 1 << "";
        // Names must match exactly, including case; anything else in braces stays as it is.
        QTest::newRow("unknown placeholder kept")
            << "https://a.example/{ID}/{season}" << 1 << 1 << "https://a.example/{ID}/{season}";
    }

    void serverTemplates()
    {
        QFETCH(QString, tmpl);
        QFETCH(int, season);
        QFETCH(int, episode);
        QTEST(StreamingServer::fill(tmpl, 550, season, episode), "expected");
    }

    void serverRecords()
    {
        const QList<QVariantMap> servers = {
            {{"name", "A"}, {"movie", "m/{id}"}},
            {{"name", "B"}, {"movie", "mb/{id}"}, {"tv", "tb/{id}/{s}/{e}"}},
            {{"name", "B"}, {"movie", "second B"}},
        };
        // With true the "tv" entry is read. Server A has only a "movie" entry, and that is not
        // used in its place.
        QCOMPARE(StreamingServer::addressTemplate(servers[0], true), QString()); // absent counts as empty
        QCOMPARE(StreamingServer::addressTemplate(servers[1], true), "tb/{id}/{s}/{e}");
        // Compares addresses, so find must return a pointer into the caller's list, not to a copy.
        // Such a pointer is good only while that list lives unchanged.
        QCOMPARE(StreamingServer::find(servers, "B"), &servers[1]); // the first of that name
        QCOMPARE(StreamingServer::find(servers, "C"), nullptr);
    }

    // the brands' logos are bundled, their ids distinct, and the two language brands are
    // the markers the queries turn into language filters
    void brandTable()
    {
        const QList<Brand>& brands = Brand::all();
        QCOMPARE(brands.size(), 9);
        QSet<qint64> ids;
        for (const Brand& b : brands) {
            // The set drops duplicates, so comparing its size with the table's after the loop
            // proves the ids distinct.
            ids.insert(b.providerId);
            QVERIFY2(!b.logoUrl.startsWith(QLatin1String("http")), qPrintable(b.logoUrl));
            // The prefix ":/" makes this a Qt resource path, so a logo missing from the
            // compiled-in resources fails here. The file is only looked up, not decoded as an
            // image.
            QVERIFY2(QFile::exists(QStringLiteral(":/") + b.logoUrl), qPrintable(b.logoUrl));
            // This works in one direction: a tagged brand must have one of the two ids, but a
            // brand with such an id is not required here to carry a tag.
            if (b.tag)
                QVERIFY(b.providerId == Brand::chineseOriginalsId || b.providerId == Brand::koreanOriginalsId);
        }
        QCOMPARE(ids.size(), brands.size());
        QVERIFY(ids.contains(Brand::chineseOriginalsId) && ids.contains(Brand::koreanOriginalsId)
                && ids.contains(Brand::vivaMaxId));
    }

private:
    // Held from initTestCase to cleanupTestCase, so the tests share one environment and a setting
    // changed in one would be seen by those after it.
    std::unique_ptr<TempEnv> m_env;
};

// Starts a QCoreApplication without GUI support, so code tested here must not need windows, fonts
// or pixmaps.
QTEST_GUILESS_MAIN(TestMovieRecords)
#include "test_movie_records.moc"
