// Catalogue disk cache: round trip through the preferences store, the filter applied
// again on reading, and every bad-data and unavailable-store case.
#include "platform/preferences.h"
#include "services/tmdb_service.h"
#include "support/log_capture.h"
#include "support/task_runner.h"
#include "support/temp_env.h"
#include "support/tmdb_test_access.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using Access = TMDBServiceTestAccess;

namespace {
// Saves lists of titles through TMDBService, reads them back, and puts hand-written text in the
// store to see how reading copes with it. The helpers store() and stored() go straight to
// Preferences, past the service, so tests can plant or inspect raw text. A read has three outcomes
// that the tests keep apart: a list, nothing without a log line for an unwritten key, and nothing
// with one log line for a failure. Each test function and data row gets its own TempEnv from
// init(), which must exist before the store is used.
QList<Movie> sampleList()
{
    // The records differ where the stored form could lose something: a film, a series without a
    // backdrop, and a title with a web address but no overview or date.
    return {
        Movie{550, "Fight Club", "An insomniac office worker...", "/p1.jpg", "/b1.jpg", 8.4, "1999-10-15", false,
              std::nullopt},
        Movie{1399, "Game of Thrones", "Seven noble families...", "/p2.jpg", "", 8.0, "2011-04-17", true, std::nullopt},
        Movie{7, "Web Title", "", "https://cdn.example/p.jpg", "", 6.0, "", false,
              QStringLiteral("https://w.example/7")},
    };
}

// Writes the text as it is, with no check that it is a list, which is how malformed entries get
// in. runTask() finishes the write before the caller goes on.
void store(const QString& key, const QString& text)
{
    Preferences* prefs = runTask(Preferences::getInstance());
    runTask(prefs->setString(key, text));
}

std::optional<QString> stored(const QString& key)
{
    return runTask(Preferences::getInstance())->getString(key);
}
} // namespace

class TestTmdbDiskCache : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and each data row, so no stored key carries
    // over from one to the next.
    void init() { m_env = std::make_unique<TempEnv>(); }
    void cleanup() { m_env.reset(); }

    // A key that was not written is an ordinary case at first start. It gives no list and, unlike
    // unreadable data, no log line.
    void neverWrittenKey()
    {
        TMDBService service;
        LogCapture log;
        QCOMPARE(runTask(service.getFromDisk("popular_movies_cache")), std::nullopt);
        QVERIFY(log.lines().isEmpty());
    }

    void roundTrip()
    {
        TMDBService service;
        LogCapture log;
        runTask(Access::saveToDisk(service, "trending_cache", sampleList()));
        const auto back = runTask(service.getFromDisk("trending_cache"));
        QVERIFY(back);
        QCOMPARE(*back, sampleList());
        // isTV is stored as the text of media_type, so both values are checked after the trip
        // through that text.
        QCOMPARE((*back)[1].isTV, true);
        QCOMPARE((*back)[0].isTV, false);
        QVERIFY(log.lines().isEmpty());

        // the stored text: a JSON array of the records' cached form, keys in their fixed order
        const QString text = stored("trending_cache").value();
        QVERIFY(text.startsWith(QStringLiteral("[{\"id\":550,\"title\":\"Fight Club\",\"overview\":")));
        // A whole-number rating keeps its decimal (8.0) and a missing web address is written as
        // null, not left out. Code that changes the writer must keep this exact text.
        QVERIFY(text.contains(QStringLiteral(
            "\"vote_average\":8.0,\"release_date\":\"2011-04-17\",\"media_type\":\"tv\",\"web_url\":null}")));
        QCOMPARE(QJsonDocument::fromJson(text.toUtf8()).array().size(), 3);

        // a newer save replaces the older one; an empty list is a value too
        runTask(Access::saveToDisk(service, "trending_cache", {}));
        // The empty list reads back as a list with no entries, which differs from the std::nullopt
        // of an unwritten key.
        QCOMPARE(runTask(service.getFromDisk("trending_cache")), std::optional(QList<Movie>()));
    }

    void filterRunsAgainOnReading()
    {
        // Written by hand because the filter works on the title: of ids 1, 2 and 3, the second
        // must vanish on reading. The third has just id, title and rating, which shows that the
        // other fields may be missing. Without media_type it becomes a film, and its integer 6
        // reads as 6.0.
        store("popular_tv_cache",
              QStringLiteral(
                  R"([{"id":1,"title":"Keep","overview":"","poster_path":"","backdrop_path":"","vote_average":7.0,)"
                  R"("release_date":"","media_type":"tv","web_url":null},)"
                  R"({"id":2,"title":"Porn Star","overview":"","poster_path":"","backdrop_path":"","vote_average":5.0,)"
                  R"("release_date":"","media_type":"movie","web_url":null},)"
                  R"({"id":3,"title":"Also kept","vote_average":6})"
                  "]"));
        TMDBService service;
        const auto back = runTask(service.getFromDisk("popular_tv_cache"));
        QVERIFY(back);
        QCOMPARE(back->size(), 2);
        QCOMPARE((*back)[0].id, 1);
        QCOMPARE((*back)[0].isTV, true);
        QCOMPARE((*back)[1].id, 3);
        QCOMPARE((*back)[1].isTV, false);
        QCOMPARE((*back)[1].voteAverage, 6.0);
    }

    void badData_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("line");
        // The first element is valid, yet the whole list is given up. A partly readable list is
        // not returned.
        QTest::newRow("element is a number")
            << R"([{"id":1,"title":"A","vote_average":1.0},5])"
            << "Error reading from disk: FormatException: A cached title must be an object, got integer";
        QTest::newRow("not JSON") << "popular movies"
                                  << "Error reading from disk: FormatException: illegal value (at offset 1)";
        QTest::newRow("object instead of list")
            << R"({"id":1})"
            << "Error reading from disk: FormatException: The cached list must be a JSON list, got object";
        // The rating is required, unlike overview or media_type, which filterRunsAgainOnReading()
        // leaves out without an error.
        QTest::newRow("element without rating")
            << R"([{"id":1,"title":"A","vote_average":1.0},{"id":2,"title":"B"}])"
            << R"(Error reading from disk: FormatException: "vote_average" is missing (expected a number))";
        QTest::newRow("empty text") << ""
                                    << "Error reading from disk: FormatException: illegal value (at offset 0)";
        // a valid list, but larger than any list the app writes: not read at all
        const QString title =
            QStringLiteral(R"({"id":1,"title":"A","vote_average":1.0,"overview":"%1"})").arg(QString(1000, 'x'));
        QString huge = "[" + title;
        // 17 * 1024 * 1024 is 17,825,792, above the 16 MB limit. Each step adds 1,054 characters,
        // a title of 1,053 and a comma, so the loop ends after roughly 16,900 titles. All
        // characters are ASCII, which makes huge.size() equal to the byte count in the message.
        while (huge.size() <= 17 * 1024 * 1024)
            huge += "," + title;
        // The closing bracket keeps the text valid JSON, so size is the one reason left to refuse
        // it.
        huge += "]";
        QTest::newRow("larger than 16 MB")
            << huge
            << QStringLiteral("Error reading from disk: Exception: The cached list is too large (%1 bytes); "
                              "it is replaced at the next fetch")
                   .arg(huge.size());
    }

    void badData()
    {
        QFETCH(QString, text);
        store("high_rated_cache", text);
        TMDBService service;
        LogCapture log;
        QCOMPARE(runTask(service.getFromDisk("high_rated_cache")), std::nullopt);
        // value(0) gives empty text when nothing was logged, so the row fails in the comparison
        // and not on an index out of range. The next check makes sure the failure is reported
        // once.
        QTEST(log.lines().value(0), "line");
        QCOMPARE(log.lines().size(), 1);
    }

    void storeUnavailable()
    {
        TMDBService service;
        // This save happens while the store still works. It is the copy that must survive the
        // failed save below.
        runTask(Access::saveToDisk(service, "popular_movies_cache", sampleList()));
        m_env->breakPreferences();
        LogCapture log;
        // A shorter list is saved on purpose: had this write got through, the final read would
        // return one title and not three.
        runTask(Access::saveToDisk(service, "popular_movies_cache", sampleList().mid(0, 1)));
        const QString failure = "Exception: Cannot create the preferences folder " + m_env->path()
                                + "/not-a-folder/config/VELDO+/preferences";
        QCOMPARE(log.take(), QStringList{"Error saving to disk: " + failure});
        // Neither call throws when the store is unavailable. Saving logs and goes on, reading logs
        // and gives no list, both with the same cause in the text.
        QCOMPARE(runTask(service.getFromDisk("popular_movies_cache")), std::nullopt);
        QCOMPARE(log.take(), QStringList{"Error reading from disk: " + failure});

        m_env->restorePreferences();
        // The same service object reads again without being rebuilt, so the earlier failure was
        // not remembered.
        QCOMPARE(runTask(service.getFromDisk("popular_movies_cache")), std::optional(sampleList()));
        QVERIFY(log.lines().isEmpty());
    }

private:
    std::unique_ptr<TempEnv> m_env;
};

QTEST_GUILESS_MAIN(TestTmdbDiskCache)
#include "test_tmdb_disk_cache.moc"
