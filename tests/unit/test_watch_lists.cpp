// The viewer's lists ("My List", "Continue Watching"): order, limit and one entry per
// title; stored text that cannot be used; a round trip through the preferences store
// across a restart; a store that cannot be written.
#include "platform/preferences.h"
#include "services/watch_lists.h"
#include "support/log_capture.h"
#include "support/task_runner.h"
#include "support/temp_env.h"

#include <QSignalSpy>
#include <QTest>

namespace {
// The same id and flag give equal fields each time, so whole movies can be compared after a round
// trip. The day stays between 01 and 09, which keeps the date two digits wide: id 12 gives 12 % 9
// + 1 = 4, so 2020-01-04.
Movie title(qint64 id, bool isTV = false, const QString& name = QString())
{
    Movie m;
    m.id = id;
    m.isTV = isTV;
    m.title = name.isEmpty() ? QStringLiteral("Title %1").arg(id) : name;
    m.posterPath = QStringLiteral("/p%1.jpg").arg(id);
    m.releaseDate = QStringLiteral("2020-01-0%1").arg(id % 9 + 1);
    m.voteAverage = 7.5;
    return m;
}

WatchEntry entry(qint64 id, bool isTV = false, std::optional<int> season = {}, std::optional<int> episode = {})
{
    return WatchEntry{title(id, isTV), season, episode};
}

// "m12 t7" -> film 12, series 7, in that order
QString ids(const QList<WatchEntry>& entries)
{
    QStringList words;
    for (const WatchEntry& e : entries)
        words << (e.movie.isTV ? QStringLiteral("t") : QStringLiteral("m")) + QString::number(e.movie.id);
    return words.join(QLatin1Char(' '));
}

// Returns at once when nothing is pending, because a spy made after the signal was sent would wait
// its full ten seconds in vain. False means the signal did not come in time, so callers put the
// call in QVERIFY.
bool waitForWrites(WatchLists* lists)
{
    if (!lists->writesPending())
        return true;
    QSignalSpy done(lists, &WatchLists::writesDone);
    return done.wait(10000);
}
} // namespace

// Lets the list travel through a test table column and QFETCH. The macro specialises a Qt
// template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(QList<WatchEntry>)

class TestWatchLists : public QObject {
    Q_OBJECT

private slots:
    void recentOrder_data()
    {
        QTest::addColumn<QList<WatchEntry>>("before");
        QTest::addColumn<WatchEntry>("opened");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("after");
        QTest::newRow("into an empty list") << QList<WatchEntry>{} << entry(1) << 20 << "m1";
        QTest::newRow("newest first") << QList<WatchEntry>{entry(1), entry(2)} << entry(3) << 20 << "m3 m1 m2";
        QTest::newRow("again moves to the front, once")
            << QList<WatchEntry>{entry(1), entry(2), entry(3)} << entry(3) << 20 << "m3 m1 m2";
        // The key of a title is its id together with its kind, so opening series 5 must not push
        // out film 5.
        QTest::newRow("a film and a series with the same id are two titles")
            << QList<WatchEntry>{entry(5, false)} << entry(5, true, 1, 1) << 20 << "t5 m5";
        // Title 4 goes to the front of three entries, which makes four; with a limit of 3 the last
        // one, title 3, is cut.
        QTest::newRow("the oldest falls off at the limit")
            << QList<WatchEntry>{entry(1), entry(2), entry(3)} << entry(4) << 3 << "m4 m1 m2";
        // The old entry of title 2 has to go before the limit is applied. Counting it twice would
        // make four entries and cost title 3 its place.
        QTest::newRow("at the limit, again drops nothing")
            << QList<WatchEntry>{entry(1), entry(2), entry(3)} << entry(2) << 3 << "m2 m1 m3";
    }
    void recentOrder()
    {
        QFETCH(QList<WatchEntry>, before);
        QFETCH(WatchEntry, opened);
        QFETCH(int, limit);
        QFETCH(QString, after);
        QCOMPARE(ids(WatchLists::withRecent(before, opened, limit)), after);
    }

    void episodeOfTheLatestOpening()
    {
        // Series 7 is already listed at season 1, episode 3. Opening it at season 2, episode 5
        // must replace those numbers as well as the position.
        const QList<WatchEntry> list = WatchLists::withRecent({entry(7, true, 1, 3), entry(2)}, entry(7, true, 2, 5),
                                                              20);
        QCOMPARE(ids(list), QStringLiteral("t7 m2"));
        QCOMPARE(list.first().season, 2);
        QCOMPARE(list.first().episode, 5);
        // what goes to disk comes back the same, fields and order
        QCOMPARE(WatchLists::decode(WatchLists::encode(list), 20), list);
    }

    void storedTextThatCannotBeUsed_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("kept");
        const QByteArray good =
            R"({"id":3,"media_type":"movie","title":"Three","poster_path":"/3.jpg","vote_average":6.1})";
        QTest::newRow("empty file") << QByteArray() << "";
        QTest::newRow("not JSON") << QByteArray("[{\"id\":3,") << "";
        QTest::newRow("an object, not a list") << QByteArray(R"({"id":3})") << "";
        QTest::newRow("truncated bytes") << QByteArray("\xff\xfe[") << "";
        // Nine unusable values precede the good one: four that are no objects, then an id that is
        // text, a fractional id, a negative id, an unknown kind and a missing title. The list is
        // decoded with a limit of 2, so skipped entries must not use up places.
        QTest::newRow("bad entries skipped, good kept")
            << QByteArray("[1, \"x\", null, [], {\"id\":\"4\",\"media_type\":\"movie\",\"title\":\"s\"},"
                          " {\"id\":4.5,\"media_type\":\"movie\",\"title\":\"f\"},"
                          " {\"id\":-4,\"media_type\":\"movie\",\"title\":\"n\"},"
                          " {\"id\":4,\"media_type\":\"person\",\"title\":\"p\"},"
                          " {\"id\":4,\"media_type\":\"movie\"}, "
                          + good + "]")
            << "m3";
        QTest::newRow("one entry per title, the first stands")
            << QByteArray("[" + good + R"(, {"id":3,"media_type":"tv","title":"T"}, )" + good + "]") << "m3 t3";
        // Three usable films against the limit of 2 that the test function passes: the cut takes
        // entries from the end, so the newest stay.
        QTest::newRow("cut to the limit")
            << QByteArray(R"([{"id":1,"media_type":"movie","title":"a"},{"id":2,"media_type":"movie","title":"b"},)"
                          R"({"id":3,"media_type":"movie","title":"c"}])")
            << "m1 m2";
    }
    void storedTextThatCannotBeUsed()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, kept);
        QCOMPARE(ids(WatchLists::decode(text, 2)), kept);
    }

    void oddFieldsOfAGoodEntry()
    {
        const QList<WatchEntry> list = WatchLists::decode(
            R"([{"id":9,"media_type":"tv","title":"Nine","vote_average":"high","season":0,"episode":3},
                {"id":8,"media_type":"tv","title":"Eight","season":2},
                {"id":7,"media_type":"movie","title":"Seven","season":2,"episode":4,"poster_path":5}])",
            20);
        QCOMPARE(ids(list), QStringLiteral("t9 t8 m7"));
        // a rating that is no number counts as 0; a half or impossible episode is dropped
        QCOMPARE(list[0].movie.voteAverage, 0.0);
        // Season 0 is not accepted, and it takes its episode 3 with it. The next entry has a
        // season without an episode and loses the season: the two numbers are kept as a pair or
        // not at all.
        QCOMPARE(list[0].season, std::nullopt);
        QCOMPARE(list[1].season, std::nullopt);
        // a film has no episode; a poster path that is no text is empty
        QCOMPARE(list[2].episode, std::nullopt);
        QCOMPARE(list[2].movie.posterPath, QString());
    }

    void survivesARestart()
    {
        TempEnv env;
        WatchLists* lists = WatchLists::instance();
        // No reload is needed here, as the tests before this one use static functions and leave
        // the shared instance alone. The later tests reload first, since the instance still holds
        // the lists of the test before.
        QVERIFY(lists->continueWatching().isEmpty());
        QVERIFY(lists->myList().isEmpty());
        QSignalSpy continueChanged(lists, &WatchLists::continueWatchingChanged);
        // With a limit of 20 this records titles 1 to 22 and leaves 22 down to 3. Series 40 then
        // pushes out title 3, and film 5 moves to the front without dropping anything.
        for (int id = 1; id <= WatchLists::kContinueLimit + 2; ++id)
            lists->recordWatched(title(id), std::nullopt, std::nullopt);
        lists->recordWatched(title(40, true), 3, 8);
        lists->recordWatched(title(5), 2, 2); // a film keeps no episode
        // One signal for each recording: 22 from the loop and two after it, also for film 5, which
        // was already listed.
        QCOMPARE(continueChanged.count(), WatchLists::kContinueLimit + 4);
        QVERIFY(lists->setInMyList(title(11), true));
        QVERIFY(lists->toggleMyList(title(12, true)));
        // The result tells whether the title is in the list afterwards, so taking title 11 out
        // gives false.
        QVERIFY(!lists->toggleMyList(title(11)));
        QVERIFY(lists->toggleMyList(title(13)));
        QVERIFY(lists->setInMyList(title(12, true), true)); // already in: stays where it is
        lists->removeFromContinueWatching(title(22));
        QVERIFY(waitForWrites(lists));

        // Reloading plays the part of a restart. The writes must be finished first, or the lists
        // would be read back from an older state of the store.
        lists->reload();
        // The text is written out for a limit of 20: twenty entries less title 22, removed above,
        // leaves nineteen. Another limit needs another text here.
        QCOMPARE(ids(lists->continueWatching()),
                 QStringLiteral("m5 t40 m21 m20 m19 m18 m17 m16 m15 m14 m13 m12 m11 m10 m9 m8 m7 m6 m4"));
        QCOMPARE(lists->continueEntry(title(40, true))->episode, 8);
        QCOMPARE(lists->continueEntry(title(5))->season, std::nullopt);
        // Series 40 is listed but film 40 is not, so the lookup has to compare the kind too.
        QCOMPARE(lists->continueEntry(title(40)), std::nullopt);
        QCOMPARE(ids(lists->myList()), QStringLiteral("m13 t12"));
        QCOMPARE(lists->myList().first().movie, title(13));
        QVERIFY(lists->inMyList(title(12, true)));
        QVERIFY(!lists->inMyList(title(12, false)));
    }

    // "My List" at its limit: a title added takes the place of the oldest, and the caller
    // learns which (for the notice); a title already in, or one taken out, drops nothing.
    void myListAtItsLimit()
    {
        TempEnv env;
        WatchLists* lists = WatchLists::instance();
        lists->reload();
        // stored oldest last: title 1 is the oldest
        QList<WatchEntry> full;
        for (int id = WatchLists::kMyListLimit; id >= 1; --id)
            full << entry(id);
        Preferences* prefs = runTask(Preferences::getInstance());
        // Writes the full list straight to the store and lets the reload pick it up, instead of
        // adding hundreds of titles one at a time.
        runTask(prefs->setUtf8(WatchLists::kMyListKey, WatchLists::encode(full)));
        lists->reload();
        QCOMPARE(lists->myList().size(), WatchLists::kMyListLimit);

        std::optional<Movie> dropped;
        // This title is the first in the list. Adding it again changes no count, so nothing may be
        // reported as dropped even though the list is full.
        QVERIFY(lists->setInMyList(title(WatchLists::kMyListLimit), true, &dropped)); // already in
        QCOMPARE(dropped, std::nullopt);
        QVERIFY(lists->setInMyList(title(9001, true, QStringLiteral("New Show")), true, &dropped));
        QVERIFY(dropped);
        QCOMPARE(dropped->id, 1);
        QCOMPARE(lists->myList().size(), WatchLists::kMyListLimit);
        QCOMPARE(lists->myList().first().movie.id, 9001);
        QVERIFY(!lists->inMyList(title(1)));
        QCOMPARE(WatchLists::myListFullText(*dropped),
                 QStringLiteral("My List holds up to 500 titles: \u201CTitle 1\u201D, the oldest, was removed."));
        // Clears title 1, left from the add above, so the next check cannot mistake it for a new
        // report.
        dropped.reset();
        QVERIFY(!lists->setInMyList(title(2), false, &dropped));
        QCOMPARE(dropped, std::nullopt);
        // Title 2 has just made room: the list goes from 499 back to 500 entries, so the limit is
        // reached but not passed.
        QVERIFY(lists->setInMyList(title(1), true, &dropped)); // room again
        QCOMPARE(dropped, std::nullopt);
        QVERIFY(waitForWrites(lists));
        lists->reload();
        QCOMPARE(lists->myList().size(), WatchLists::kMyListLimit);
        QCOMPARE(ids(lists->myList().mid(0, 2)), QStringLiteral("m1 t9001"));
    }

    void corruptStoreThenAWrite()
    {
        TempEnv env;
        Preferences* prefs = runTask(Preferences::getInstance());
        // The two keys hold two kinds of damage: JSON cut off inside an object, and valid JSON
        // that is a string instead of a list.
        runTask(prefs->setString(WatchLists::kContinueKey, QStringLiteral("[{\"id\":1,\"media_type\":\"movie\",")));
        runTask(prefs->setString(WatchLists::kMyListKey, QStringLiteral("\"just text\"")));
        WatchLists* lists = WatchLists::instance();
        lists->reload();
        QVERIFY(lists->continueWatching().isEmpty());
        QVERIFY(lists->myList().isEmpty());
        // the next change replaces the unusable text with a good list
        lists->recordWatched(title(2), std::nullopt, std::nullopt);
        QVERIFY(waitForWrites(lists));
        // Reads the store itself, not the list in memory, since that list would show title 2 even
        // if the bad text had stayed.
        QCOMPARE(ids(WatchLists::decode(prefs->getString(WatchLists::kContinueKey)->toUtf8(), 20)),
                 QStringLiteral("m2"));
    }

    void storeThatCannotBeWritten()
    {
        TempEnv env;
        WatchLists* lists = WatchLists::instance();
        lists->reload();
        // Broken after the reload, which still needs a store it can read, and before the change
        // whose write has to fail.
        env.breakPreferences();
        LogCapture log;
        QSignalSpy failed(lists, &WatchLists::writeFailed);
        QVERIFY(lists->setInMyList(title(3), true));
        // A failed write must also end the pending state; otherwise this would run into the
        // timeout.
        QVERIFY(waitForWrites(lists));
        QCOMPARE(failed.count(), 1);
        QCOMPARE(log.lines().size(), 1);
        QVERIFY(log.lines().first().startsWith(QStringLiteral("Error saving list: Exception: ")));
        // the list in memory stands for this run
        QVERIFY(lists->inMyList(title(3)));
        env.restorePreferences();
    }
};

QTEST_MAIN(TestWatchLists)
#include "test_watch_lists.moc"
