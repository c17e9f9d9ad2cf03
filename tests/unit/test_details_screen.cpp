// Details page against a loopback catalogue: what it shows for a film, a series and a
// title with a page of its own, its failures, the season and episode choice, and the play
// flow from the watch button to the player's arguments (server choice, templates, titles,
// next and previous episodes).
#include "screens/details_screen.h"
#include "services/watch_lists.h"
#include "support/log_capture.h"
#include "support/screen_fixture.h"
#include "widgets/movie_card.h"
#include "widgets/notice.h"

#include <QApplication>
#include <QAbstractItemView>
#include <QComboBox>
#include <QEventLoop>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <functional>

namespace {

// The ids 550 and 1399 tie these two titles to the catalogue paths World routes. Neither has a web
// address of its own (the last field), so their pages take cast, similar titles and servers from
// the loopback server. The title, rating and date given here are what the tests expect to read
// back from the page.
const Movie fightClub{550,   "Fight Club", "An insomniac office worker...", "/p1.jpg", "/b1.jpg", 7.0, "1999-10-15",
                      false, std::nullopt};
const Movie thrones{1399, "Game of Thrones", "Seven noble families...", "/p2.jpg", "/b2.jpg", 8.4, "2011-04-17",
                    true, std::nullopt};

// A count of -1 leaves the "episode_count" key out altogether instead of writing a negative
// number. For example {{1, -1}} gives one season with just its number, for which the page is
// expected to offer season 1 with no episodes.
QByteArray seasonsBody(const QList<std::pair<int, int>>& seasons) // (number, episode count; -1: absent)
{
    QJsonArray list;
    for (const auto& [number, count] : seasons) {
        QJsonObject s{{"season_number", number}};
        if (count >= 0)
            s.insert("episode_count", count);
        list.append(s);
    }
    return QJsonDocument(QJsonObject{{"id", 1399}, {"name", "Game of Thrones"}, {"seasons", list}}).toJson();
}

QByteArray serverList(const QStringList& names)
{
    QJsonArray list;
    for (const QString& name : names)
        list.append(QJsonObject{{"name", name},
                                {"movie", "https://" + name.toLower() + ".example/movie/{id}"},
                                {"tv", "https://" + name.toLower() + ".example/tv/{id}/{s}/{e}"}});
    return QJsonDocument(list).toJson();
}

// A world with the catalogue answers of one film and one series, two built-in servers and
// the player arguments the page hands over.
struct World {
    // The destructor's body runs before either member is destroyed, so the player opener, which
    // points back at this World, is cleared while `opened` and the fixture are still alive.
    ScreenFixture f;
    QList<PlayerArgs> opened;

    World()
    {
        // The sections are numbered from 1 and "size" tells how many there are. Alpha's series
        // template holds {s} and {e} twice each, so season 1, episode 1 must become
        // 1399-1-1?s=1&e=1, with both occurrences filled in.
        f.env.setSettings({{"fallback_servers/size", 2},
                           {"fallback_servers/1/name", "Alpha"},
                           {"fallback_servers/1/movie", "https://alpha.example/embed/movie/{id}"},
                           {"fallback_servers/1/tv", "https://alpha.example/embed/tv/{id}-{s}-{e}?s={s}&e={e}"},
                           {"fallback_servers/2/name", "Beta"},
                           {"fallback_servers/2/movie", "https://beta.example/m?id={id}"},
                           {"fallback_servers/2/tv", "https://beta.example/t?id={id}&s={s}&e={e}"}});
        f.server.route("/3/movie/550/credits", CannedReply::fixture("movie-credits.json"));
        f.server.route("/3/movie/550/similar", CannedReply::fixture("movie-similar.json"));
        f.server.route("/3/tv/1399/credits", CannedReply::fixture("tv-credits.json"));
        f.server.route("/3/tv/1399/similar", CannedReply::fixture("tv-similar.json"));
        f.server.route("/3/tv/1399", CannedReply::fixture("tv-details.json"));
        // An empty remote list makes the page fall back to the two servers from the settings.
        // Tests that need another answer route the same path again after World is built, and that
        // later route is the one they count on.
        f.server.route("/servers.json", CannedReply::json("[]"));
        // The opener is set on the class, not on one page, so it also serves pages opened later
        // from within a test. It captures `this`; the destructor has to clear it, or a later page
        // would append to a World that is gone.
        DetailsScreen::setPlayerOpener([this](QWidget*, const PlayerArgs& args) { opened << args; });
    }
    ~World() { DetailsScreen::setPlayerOpener({}); }

    // Returns a page whose server list has already arrived, so a test may call watch() straight
    // away. The spy is attached before the page is shown, and its count is looked at before
    // waiting, because wait() reacts just to new signals and would time out on one already
    // emitted.
    DetailsScreen* show(const Movie& movie)
    {
        auto* screen = new DetailsScreen(movie);
        QSignalSpy servers(screen, &DetailsScreen::serversLoaded);
        f.show(screen);
        if (servers.isEmpty() && !servers.wait(5000))
            qFatal("the server list never arrived");
        // Seasons are awaited just for a series without a page of its own; a film or a web title
        // offers none and would use up the whole five seconds. Missing seasons give a warning and
        // the test goes on, whereas a missing server list ends the run.
        if (movie.isTV && !movie.webUrl && !QTest::qWaitFor([&] { return !screen->offeredSeasons().isEmpty(); }, 5000))
            qWarning("no seasons offered");
        return screen;
    }
};

// A label that isn't found gives an empty string, so the calling comparison fails with a readable
// message instead of following a null pointer.
QString labelText(QWidget* screen, const char* name)
{
    auto* label = screen->findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QString();
}

// The names of the cast cards in the page's strip, in their order.
QStringList castNames(QWidget* screen)
{
    QStringList names;
    auto* strip = screen->findChild<QWidget*>(QStringLiteral("castStrip"));
    QList<QWidget*> cards;
    // Cards are recognised by their fixed size of 90 by 160 and a non-empty accessible name, so a
    // change to the card's size must be made here too. isVisibleTo() asks whether the card would
    // show with the strip, so cards scrolled out of view still count.
    for (QWidget* w : strip->findChildren<QWidget*>())
        if (w->size() == QSize(90, 160) && !w->accessibleName().isEmpty() && w->isVisibleTo(strip))
            cards << w;
    // findChildren() returns widgets in object-tree order, which need not be their order on
    // screen, so they are sorted by their left edge.
    std::sort(cards.begin(), cards.end(), [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
    for (QWidget* w : cards)
        names << w->accessibleName();
    return names;
}

// Runs an event loop until `done` holds or `ms` have passed, as the application's own
// loop does: unlike QTest's waits it sends no deferred deletion itself, so a page popped
// in the current pass of the loop is still there.
bool spinUntil(const std::function<bool()>& done, int ms)
{
    // A timer checks `done` every 5 ms and a single shot ends the loop after `ms`. Because the
    // loop is nested, deletions requested with deleteLater() in the surrounding loop wait until
    // control returns there. The result is a fresh call of `done`, so a condition met just as time
    // runs out still counts.
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(5);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

// Scrolls the page down to its cast strip (the portraits are asked for as they are drawn).
void scrollToCast(QWidget* screen)
{
    auto* scroll = screen->findChild<QScrollArea*>(QStringLiteral("detailsScroll"));
    scroll->ensureWidgetVisible(screen->findChild<QWidget*>(QStringLiteral("castStrip")), 0, 0);
}

// The first `count` names of the cast in a recorded credits answer.
QStringList fixtureCast(const QString& name, int count)
{
    // Reads the recorded answer directly, which gives the tests an expectation that doesn't come
    // from the page. If the answer holds fewer members than `count`, the list is simply shorter,
    // so callers that need an exact number must check its size.
    QStringList names;
    for (const QJsonValue& member :
         QJsonDocument::fromJson(FixtureServer::fixtureBody(name)).object().value("cast").toArray())
        if (names.size() < count)
            names << member.toObject().value("name").toString();
    return names;
}

// The text must match in full. A label hidden by itself or by a parent inside the page doesn't
// count, while one merely scrolled out of sight does.
bool shows(QWidget* screen, const QString& text)
{
    for (QLabel* label : screen->findChildren<QLabel*>()) {
        if (label->text() == text && label->isVisibleTo(screen))
            return true;
    }
    return false;
}

} // namespace

// Each test slot that shows a page builds its own World on the stack. QCOMPARE and QVERIFY leave
// the function on failure, and the World's destructor still runs then, so the next test doesn't
// inherit its opener.
class TestDetailsScreen : public QObject {
    Q_OBJECT

private slots:
    void film()
    {
        World w;
        DetailsScreen* screen = w.show(fightClub);
        // These labels come from the Movie passed in, so they are compared without waiting: 7.0
        // keeps its decimal, and 1999-10-15 is cut to its year.
        QCOMPARE(labelText(screen, "detailsTitle"), "Fight Club");
        QCOMPARE(labelText(screen, "detailsRating"), "7.0");
        QCOMPARE(labelText(screen, "detailsYear"), "1999");
        QCOMPARE(labelText(screen, "detailsKind"), "MOVIE");
        QCOMPARE(screen->findChild<QPushButton*>("watchButton")->text(), "WATCH NOW");
        // the cast shows its first ten (the answer has 76), the first one's portrait asked for
        const QStringList firstTen = fixtureCast(QStringLiteral("movie-credits.json"), 10);
        // Guards the expectation itself: with a shorter recording the next comparison would no
        // longer show that the cast is cut at ten.
        QCOMPARE(firstTen.size(), 10);
        // show() waits for the server list and not for the credits, so the cast may still be on
        // its way and the comparison is retried.
        QTRY_COMPARE(castNames(screen), firstTen);
        scrollToCast(screen);
        QTRY_COMPARE(w.f.server.requestsTo("/t/p/w200/5XBzD5WuTyVQZeS4VI25z2moMeY.jpg").size(), 1);
        QTRY_VERIFY(screen->findChild<QWidget*>("similarStrip")->findChild<MovieCard*>());
        QVERIFY(!screen->findChild<QWidget*>("tvSelectors"));
        // Placed after the cast and similar titles have arrived, when a mistaken series request
        // for a film would have had time to reach the server.
        QCOMPARE(w.f.server.requestsTo("/3/tv/1399").size(), 0);
    }

    // Members without a picture (an empty or a null path) show the person sign and ask
    // for no picture; the eleventh member is not shown.
    void castWithoutPictures()
    {
        World w;
        QJsonArray cast;
        for (int i = 1; i <= 11; ++i) {
            QJsonObject member{{"name", QStringLiteral("Member %1").arg(i)}, {"character", "Someone"}};
            // The second member has an empty path and the third a null one, two different forms of
            // "no picture" in the JSON. The others get numbered paths, so each request can be
            // traced back to its member.
            if (i == 2)
                member.insert("profile_path", "");
            else if (i == 3)
                member.insert("profile_path", QJsonValue::Null);
            else
                member.insert("profile_path", QStringLiteral("/member-%1.jpg").arg(i));
            cast.append(member);
        }
        // Replaces the recorded credits before the page is created; the page asks for them once
        // shown, so a later change would come too late.
        w.f.server.route("/3/movie/550/credits",
                         CannedReply::json(QJsonDocument(QJsonObject{{"id", 550}, {"cast", cast}}).toJson()));
        DetailsScreen* screen = w.show(fightClub);
        QStringList firstTen;
        for (int i = 1; i <= 10; ++i)
            firstTen << QStringLiteral("Member %1").arg(i);
        QTRY_COMPARE(castNames(screen), firstTen);
        scrollToCast(screen);
        // the cards on both sides of the two without a picture have asked for theirs
        QTRY_COMPARE(w.f.server.requestsTo("/t/p/w200/member-1.jpg").size(), 1);
        QTRY_COMPARE(w.f.server.requestsTo("/t/p/w200/member-4.jpg").size(), 1);
        // Lets outstanding work finish and its events be handled before the requests are examined,
        // so that a late picture request is not missed by the checks below.
        QVERIFY(ScreenFixture::waitForBackgroundWork());
        QCoreApplication::processEvents();
        // The pattern accepts members 1 to 10 alone. A request built from an empty path would
        // start with /t/p/w200 but lack the member part, and so fail here, as would one for member
        // 11.
        for (const RecordedRequest& r : w.f.server.requests())
            QVERIFY2(!r.path.startsWith("/t/p/w200")
                         || QRegularExpression("^/t/p/w200/member-([1-9]|10)\\.jpg$").match(r.path).hasMatch(),
                     qPrintable(r.path));
        QCOMPARE(w.f.server.requestsTo("/t/p/w200/member-11.jpg").size(), 0);
    }

    void yearOfReleaseDate_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("year");
        QTest::newRow("full date") << "2019-05-03"
                                   << "2019";
        QTest::newRow("no dash") << "2019"
                                 << "2019";
        QTest::newRow("empty") << ""
                               << "";
    }
    void yearOfReleaseDate()
    {
        QFETCH(QString, date);
        // The year is what stands before the first dash: "2019-05-03" gives "2019", a text without
        // a dash comes back whole, and an empty date stays empty.
        QTEST(DetailsScreen::yearOf(date), "year");
    }

    // a title with a page of its own: no catalogue request, both strips empty at once, no
    // season choice; the watch button resolves the page (disabled meanwhile)
    void titleWithItsOwnPage()
    {
        World w;
        // The title is marked as a series on purpose: its own address takes precedence, so no
        // season choice appears and the player's arguments later say it is not a series.
        Movie web{77, "Web Show", "", "", "", 6.0, "", true, w.f.server.url("/watch/77")};
        w.f.server.route("/watch/77", CannedReply::html("<iframe src=\"/embed/77\"></iframe>"));
        // Keeps the answer back until release(), which leaves the page in its fetching state long
        // enough to examine the button. Without it the answer could arrive before the checks.
        w.f.server.hold("/watch/77");
        DetailsScreen* screen = w.show(web);
        // Checked without a retry, because with no catalogue request to wait for, both messages
        // must be there as soon as the page is shown.
        QVERIFY(shows(screen, "Cast info not available"));
        QVERIFY(shows(screen, "No similar content found"));
        QVERIFY(!screen->findChild<QWidget*>("tvSelectors"));
        for (const RecordedRequest& r : w.f.server.requests())
            QVERIFY2(!r.path.startsWith("/3/"), qPrintable(r.path));

        auto* button = screen->findChild<QPushButton*>("watchButton");
        button->click();
        QTRY_COMPARE(w.f.server.heldCount("/watch/77"), 1);
        QVERIFY(screen->isFetching());
        QCOMPARE(button->text(), "FETCHING PLAYER...");
        QVERIFY(!button->isEnabled());
        button->click(); // ignored while fetching
        w.f.server.release("/watch/77");
        QTRY_COMPARE(w.opened.size(), 1);
        // The frame's src is relative, so /embed/77 has to be resolved against the address of the
        // page it was found in.
        QCOMPARE(w.opened[0].url, w.f.server.url("/embed/77"));
        QCOMPARE(w.opened[0].title, "Web Show");
        QVERIFY(!w.opened[0].hasNext && !w.opened[0].hasPrevious && !w.opened[0].isTV);
        // A web title is handed over without a server list or catalogue id, since its address
        // comes from the page itself and not from a server's template.
        QVERIFY(!w.opened[0].servers && !w.opened[0].tmdbId);
        QVERIFY(!screen->isFetching());
        QCOMPARE(button->text(), "WATCH NOW");

        // no frame in the page: the page itself is played
        w.f.server.route("/watch/77", CannedReply::html("<p>nothing</p>"));
        // A finished fetch must leave the page ready for another. The new route has no iframe, so
        // the second player gets the address of the page that was fetched.
        screen->watch();
        QTRY_COMPARE(w.opened.size(), 2);
        QCOMPARE(w.opened[1].url, w.f.server.url("/watch/77"));
    }

    void closedWhileResolvingOpensNoPlayer()
    {
        World w;
        Movie web{78, "Web", "", "", "", 6.0, "", false, w.f.server.url("/watch/78")};
        w.f.server.route("/watch/78", CannedReply::html("<iframe src=\"/embed/78\"></iframe>"));
        w.f.server.hold("/watch/78");
        // An empty page lies at the bottom of the navigator, so popping the details page leaves
        // something beneath it, as when it was opened from another screen.
        w.f.show(new QWidget);
        auto* screen = new DetailsScreen(web);
        w.f.navigator()->push(screen);
        // Called without waiting for the server list: a title with its own page is resolved from
        // that page and doesn't depend on the servers.
        screen->watch();
        QTRY_COMPARE(w.f.server.heldCount("/watch/78"), 1);
        w.f.navigator()->pop();
        // The spy is created before the reply is released, so the signal can't slip by between the
        // two. The player count is checked once the answer has gone out, because checking earlier
        // would pass without testing anything.
        QSignalSpy sent(&w.f.server, &FixtureServer::replySent);
        w.f.server.release("/watch/78");
        QVERIFY(sent.wait());
        QTRY_VERIFY(w.f.waitForAnswers("/watch/78", 1));
        QCOMPARE(w.opened.size(), 0);
    }

    // Closed while its embed page is resolved, the answer taken in before the page is
    // deleted (pop() deletes it later, as when Esc closes it in the middle of a pass of
    // the event loop): no player is opened over the page beneath.
    void closedWhileResolvingAnswerArrivesBeforeTheDeletion()
    {
        World w;
        Movie web{79, "Web", "", "", "", 6.0, "", false, w.f.server.url("/watch/79")};
        w.f.server.route("/watch/79", CannedReply::html("<iframe src=\"/embed/79\"></iframe>"));
        w.f.server.hold("/watch/79");
        w.f.show(new QWidget);
        auto* screen = new DetailsScreen(web);
        w.f.navigator()->push(screen);
        screen->watch();
        QTRY_COMPARE(w.f.server.heldCount("/watch/79"), 1);
        QVERIFY(screen->isFetching());
        // Becomes null when the page is deleted, which lets the code below tell a closed page that
        // still exists from one that is gone.
        QPointer<DetailsScreen> page(screen);
        bool answered = false;
        bool keptUntilTheAnswer = false;
        // Closing, releasing and waiting happen inside one timer callback. The deletion that pop()
        // requests can't run until this callback returns, while the nested loop in spinUntil()
        // still delivers network events, so the answer reaches a page that is closed but not yet
        // deleted.
        QTimer::singleShot(0, [&] {
            w.f.navigator()->pop();
            w.f.server.release("/watch/79");
            answered = spinUntil([&] { return !page || !page->isFetching(); }, 10000);
            // Recorded before the callback returns and the deletion can run. If the page were
            // already gone, the answer would never have met it and the test would prove nothing,
            // so this is verified below.
            keptUntilTheAnswer = !page.isNull();
        });
        QTRY_VERIFY(answered);
        QVERIFY(keptUntilTheAnswer);
        QCOMPARE(w.opened.size(), 0);
        QCOMPARE(w.f.navigator()->depth(), 1);
        // Back in the outer loop the delayed deletion goes through; the closed page must not stay
        // alive because a fetch was under way.
        QTRY_VERIFY(page.isNull());
    }

    void failures()
    {
        World w;
        w.f.server.route("/3/tv/1399/credits", CannedReply::json("oops", 500));
        w.f.server.route("/3/tv/1399/similar", CannedReply::json("oops", 500));
        w.f.server.route("/3/tv/1399", CannedReply::json("oops", 500));
        // Has to exist before the page is shown, since the failing request and its log line follow
        // from that.
        LogCapture log;
        // The page is created by hand instead of through World::show(), which would spend five
        // seconds waiting for seasons that a failed details request never brings.
        auto* screen = new DetailsScreen(thrones);
        QSignalSpy details(screen, &DetailsScreen::tvDetailsLoaded);
        w.f.show(screen);
        // tvDetailsLoaded is expected after a failure as well, so it means that the request is
        // over and not that seasons are available.
        QVERIFY(!details.isEmpty() || details.wait(10000));
        QTRY_VERIFY(shows(screen, "Cast info not available"));
        QTRY_VERIFY(shows(screen, "No similar content found"));
        QVERIFY(!screen->findChild<QWidget*>("tvSelectors"));
        QVERIFY(log.lines().contains("Error loading TV details: Exception: Failed to load data: 500"));
        // playback uses season 1, episode 1
        QTRY_VERIFY(!screen->servers().isEmpty());
        // With no season data the choice stays at season 1, episode 1, so Alpha's template gives
        // 1399-1-1?s=1&e=1. Without known seasons there is no neighbouring episode, hence neither
        // next nor previous.
        screen->watch();
        QTRY_COMPARE(w.opened.size(), 1);
        QCOMPARE(w.opened[0].url, "https://alpha.example/embed/tv/1399-1-1?s=1&e=1");
        QCOMPARE(w.opened[0].title, "Game of Thrones - S1E1");
        QVERIFY(!w.opened[0].hasNext && !w.opened[0].hasPrevious);
    }

    void seasonChoice_data()
    {
        QTest::addColumn<QByteArray>("details");
        QTest::addColumn<QList<int>>("seasons");
        QTest::addColumn<int>("episodes");
        // Season 0 is dropped although it has 270 episodes; the count expected is the 10 of season
        // 1, the first season kept.
        QTest::newRow("specials never offered") << seasonsBody({{0, 270}, {1, 10}, {2, 8}}) << QList<int>{1, 2} << 10;
        QTest::newRow("numbering above 1: the first kept season's episodes")
            << seasonsBody({{3, 6}, {4, 9}}) << QList<int>{3, 4} << 6;
        QTest::newRow("no episode count: no episodes") << seasonsBody({{1, -1}}) << QList<int>{1} << 0;
        QTest::newRow("only specials: no choice") << seasonsBody({{0, 5}}) << QList<int>{} << 0;
    }

    void seasonChoice()
    {
        QFETCH(QByteArray, details);
        QFETCH(QList<int>, seasons);
        QFETCH(int, episodes);
        World w;
        w.f.server.route("/3/tv/1399", CannedReply::json(details));
        // Built by hand because one row offers no seasons at all, a state World::show() would wait
        // for in vain. The selectors are then missing altogether, not just empty.
        auto* screen = new DetailsScreen(thrones);
        QSignalSpy loaded(screen, &DetailsScreen::tvDetailsLoaded);
        w.f.show(screen);
        QVERIFY(!loaded.isEmpty() || loaded.wait(10000));
        QCOMPARE(screen->offeredSeasons(), seasons);
        QCOMPARE(screen->offeredEpisodeCount(), episodes);
        auto* selectors = screen->findChild<QWidget*>("tvSelectors");
        QCOMPARE(selectors != nullptr, !seasons.isEmpty());
        if (!selectors)
            return;
        auto* seasonBox = selectors->findChild<QComboBox*>("seasonDropdown");
        auto* episodeBox = selectors->findChild<QComboBox*>("episodeDropdown");
        QCOMPARE(seasonBox->count(), seasons.size());
        QCOMPARE(seasonBox->itemText(0), QStringLiteral("Season %1").arg(seasons.first()));
        QCOMPARE(episodeBox->count(), episodes);
        // With no episodes the index would be -1, so the last entry is looked at only when there
        // is one.
        if (episodes)
            QCOMPARE(episodeBox->itemText(episodes - 1), QStringLiteral("Episode %1").arg(episodes));
    }

    void seasonChangeResetsTheEpisode()
    {
        World w;
        DetailsScreen* screen = w.show(thrones);
        // The season goes first: choosing a season sets the episode back to 1, so the reverse
        // order would lose the 7.
        screen->selectSeason(3);
        screen->selectEpisode(7);
        QCOMPARE(screen->selectedEpisode(), 7);
        // through the dropdown, as a viewer would
        auto* seasonBox = screen->findChild<QWidget*>("tvSelectors")->findChild<QComboBox*>("seasonDropdown");
        // Setting the index from code doesn't emit activated(), the signal a viewer's pick sends,
        // so it is emitted here directly. The entry is found by its stored season number, which
        // keeps the test independent of its position.
        emit seasonBox->activated(seasonBox->findData(2));
        QTRY_COMPARE(screen->selectedSeason(), 2);
        QCOMPARE(screen->selectedEpisode(), 1);
        // the wheel over the closed box leaves the choice alone
        seasonBox = screen->findChild<QWidget*>("tvSelectors")->findChild<QComboBox*>("seasonDropdown");
        const int before = seasonBox->currentIndex();
        // An angle of -120 is one notch downwards, which a plain QComboBox takes as a step to the
        // next entry. sendEvent() delivers it at once, so the index can be compared right after.
        QWheelEvent wheel(QPointF(5, 5), seasonBox->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(seasonBox, &wheel);
        QCOMPARE(seasonBox->currentIndex(), before);
        QCOMPARE(screen->selectedSeason(), 2);
    }

    // which server is used: the remote list as it is, the built-in one when it is empty
    void serverChoice_data()
    {
        QTest::addColumn<QByteArray>("remote");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("url");
        QTest::newRow("remote list empty: built-in") << QByteArray("[]") << "Alpha"
                                                     << "https://alpha.example/embed/movie/550";
        QTest::newRow("remote list without the name: its first") << serverList({"Gamma", "Delta"}) << "Gamma"
                                                                 << "https://gamma.example/movie/550";
        // Alpha is second in the remote list and is still selected, so position doesn't matter
        // when the preferred name is present. The address /movie/550, without "/embed", shows that
        // the remote entry supplies the template.
        QTest::newRow("remote list with the name anywhere: kept") << serverList({"Gamma", "Alpha"}) << "Alpha"
                                                                  << "https://alpha.example/movie/550";
        // The body "oops" is not valid JSON, so no list can be read from the answer and the
        // built-in servers are used, just as for an empty list.
        QTest::newRow("request fails: built-in") << QByteArray("oops") << "Alpha"
                                                 << "https://alpha.example/embed/movie/550";
    }

    void serverChoice()
    {
        QFETCH(QByteArray, remote);
        World w;
        w.f.server.route("/servers.json", CannedReply::json(remote));
        // show() returns after the server list has arrived, so the selection is final here and can
        // be compared without a retry.
        DetailsScreen* screen = w.show(fightClub);
        QTEST(screen->selectedServer(), "selected");
        screen->watch();
        QTRY_COMPARE(w.opened.size(), 1);
        QTEST(w.opened[0].url, "url");
        QCOMPARE(w.opened[0].title, "Fight Club");
        QCOMPARE(w.opened[0].tmdbId, std::optional<qint64>(550));
        QVERIFY(!w.opened[0].isTV && !w.opened[0].hasNext && !w.opened[0].hasPrevious && !w.opened[0].season);
        QTEST(w.opened[0].selectedServer.value_or(QString()), "selected");
        QCOMPARE(w.opened[0].servers->size(), screen->servers().size());
    }

    void watchBeforeTheServerListDoesNothing()
    {
        World w;
        w.f.server.hold("/servers.json");
        auto* screen = w.f.show(new DetailsScreen(fightClub));
        QTRY_COMPARE(w.f.server.heldCount("/servers.json"), 1);
        screen->watch();
        // Gives a player opened by mistake time to appear; an immediate check could pass too
        // early.
        QTest::qWait(50);
        QCOMPARE(w.opened.size(), 0);
        w.f.server.release("/servers.json");
        QSignalSpy loaded(screen, &DetailsScreen::serversLoaded);
        QVERIFY(loaded.wait());
        // The earlier call is not saved up for when the list arrives: the viewer has to ask again,
        // and one player in total is expected.
        screen->watch();
        QTRY_COMPARE(w.opened.size(), 1);
    }

    // the episode flow: titles, which buttons show, and where next/previous lead
    void episodes_data()
    {
        QTest::addColumn<int>("season");
        QTest::addColumn<int>("episode");
        QTest::addColumn<bool>("hasNext");
        QTest::addColumn<bool>("hasPrevious");
        QTest::addColumn<QString>("next");     // title of the next episode ("" none)
        QTest::addColumn<QString>("previous"); // title of the previous one
        // seasons: 1..6 of 10 episodes, 7 of 7, 8 of 6 (specials left out)
        QTest::newRow("first episode") << 1 << 1 << true << false << "Game of Thrones - S1E2"
                                       << "";
        QTest::newRow("last episode of a season") << 2 << 10 << true << true << "Game of Thrones - S3E1"
                                                  << "Game of Thrones - S2E9";
        // Going back over a season boundary lands on the first episode of the season before, so
        // from S3E1 the previous one is S2E1 and not S2E10. Going forward leads from S2E10 to
        // S3E1.
        QTest::newRow("first of a later season goes back to episode 1")
            << 3 << 1 << true << true << "Game of Thrones - S3E2"
            << "Game of Thrones - S2E1";
        QTest::newRow("last episode of the last season") << 8 << 6 << false << true << ""
                                                         << "Game of Thrones - S8E5";
    }

    void episodes()
    {
        QFETCH(int, season);
        QFETCH(int, episode);
        QFETCH(QString, next);
        QFETCH(QString, previous);
        World w;
        DetailsScreen* screen = w.show(thrones);
        screen->selectSeason(season);
        screen->selectEpisode(episode);
        screen->watch();
        QTRY_COMPARE(w.opened.size(), 1);
        // A copy, because the callbacks append to `opened` and a reference into the list could be
        // left dangling when it grows.
        const PlayerArgs args = w.opened[0];
        QCOMPARE(args.title, QStringLiteral("Game of Thrones - S%1E%2").arg(season).arg(episode));
        QCOMPARE(args.url,
                 QStringLiteral("https://alpha.example/embed/tv/1399-%1-%2?s=%1&e=%2").arg(season).arg(episode));
        QTEST(args.hasNext, "hasNext");
        QTEST(args.hasPrevious, "hasPrevious");
        QVERIFY(args.isTV);
        QCOMPARE(args.season, std::optional<int>(season));
        if (!next.isEmpty()) {
            args.onNext();
            QTRY_COMPARE(w.opened.size(), 2);
            QCOMPARE(w.opened.last().title, next);
        }
        if (!previous.isEmpty()) {
            // Both callbacks belong to the same first player, so each starts from the episode
            // under test: for S2E10, next gives S3E1 and previous gives S2E9, regardless of next
            // having been used before. The expected count is therefore 2 without a next episode
            // and 3 with one.
            args.onPrevious();
            QTRY_COMPARE(w.opened.size(), next.isEmpty() ? 2 : 3);
            QCOMPARE(w.opened.last().title, previous);
        }
        // moving between episodes leaves the page's own choice as it was
        QCOMPARE(screen->selectedSeason(), season);
        QCOMPARE(screen->selectedEpisode(), episode);
    }

    // Next and previous episode from a player page: the player is closed and the new
    // episode's player opened in its place, over the details page.
    void nextAndPreviousReplaceThePlayer()
    {
        World w;
        QList<QPointer<QWidget>> players;
        // Takes the place of World's opener, which merely records, and also pushes a real page,
        // since the replacement of one player by another shows just in the navigator. It still
        // fills w.opened, and it captures the local list `players`, so it is cleared again at the
        // end.
        DetailsScreen::setPlayerOpener([&](QWidget* from, const PlayerArgs& args) {
            w.opened << args;
            auto* player = new QWidget;
            player->setObjectName(args.title);
            Navigator::of(from)->push(player);
            players << player;
        });
        DetailsScreen* screen = w.show(thrones);
        screen->selectSeason(1);
        screen->selectEpisode(10);
        screen->watch();
        QTRY_COMPARE(w.opened.size(), 1);
        QCOMPARE(w.f.navigator()->depth(), 2);
        w.opened.last().onNext();
        QTRY_COMPARE(w.opened.size(), 2);
        QCOMPARE(w.opened.last().title, "Game of Thrones - S2E1");
        // The depth stays at 2, the details page and one player. A new player pushed over the old
        // one would make it 3.
        QCOMPARE(w.f.navigator()->depth(), 2);
        QCOMPARE(w.f.navigator()->top(), players.last().data());
        QCOMPARE(w.f.navigator()->indexOf(players.first()), -1);
        QCOMPARE(w.f.navigator()->widget(0), screen);
        w.opened.last().onPrevious();
        QTRY_COMPARE(w.opened.size(), 3);
        QCOMPARE(w.opened.last().title, "Game of Thrones - S1E1");
        QCOMPARE(w.f.navigator()->depth(), 2);
        QCOMPARE(w.f.navigator()->top()->objectName(), "Game of Thrones - S1E1");
        // Removed players are deleted later and not within the callback that was called on their
        // behalf, so their disappearance is awaited.
        QTRY_VERIFY(players[0].isNull() && players[1].isNull());
        DetailsScreen::setPlayerOpener({});
    }

    // The season and episode boxes stay the same objects across a choice and late data:
    // the keyboard focus stays on the box and an open list stays open.
    void boxesKeptAcrossChoicesAndLateData()
    {
        World w;
        // The server list is held back to serve as the late data further down. That rules out
        // World::show(), which would wait for it.
        w.f.server.hold("/servers.json");
        auto* screen = w.f.show(new DetailsScreen(thrones));
        QTRY_VERIFY(!screen->offeredSeasons().isEmpty());
        QTRY_COMPARE(w.f.server.heldCount("/servers.json"), 1);
        // Guarded pointers turn null if the page deletes a box and builds a new one, so comparing
        // them with a fresh lookup shows whether the same object is still in use.
        QPointer<QComboBox> seasonBox = screen->findChild<QComboBox*>("seasonDropdown");
        QPointer<QComboBox> episodeBox = screen->findChild<QComboBox*>("episodeDropdown");
        QVERIFY(seasonBox && episodeBox);
        // A widget gets keyboard focus only in an active window, so without this the focus checks
        // would fail for reasons unrelated to the page.
        QVERIFY(w.f.activateWindow());
        seasonBox->setFocus();
        QTRY_VERIFY(seasonBox->hasFocus());

        // a choice with the keyboard, through the window
        QTest::keyClick(w.f.window()->windowHandle(), Qt::Key_Down);
        QTRY_COMPARE(screen->selectedSeason(), 2);
        QCoreApplication::processEvents();
        QCOMPARE(screen->findChild<QComboBox*>("seasonDropdown"), seasonBox.data());
        QVERIFY(seasonBox->hasFocus());
        QCOMPARE(seasonBox->currentText(), "Season 2");
        QTest::keyClick(w.f.window()->windowHandle(), Qt::Key_Down);
        QTRY_COMPARE(screen->selectedSeason(), 3);
        QVERIFY(seasonBox->hasFocus());

        // late data (the server list) while the episode list is open
        episodeBox->showPopup();
        QTRY_VERIFY(episodeBox->view()->isVisible());
        QSignalSpy servers(screen, &DetailsScreen::serversLoaded);
        w.f.server.release("/servers.json");
        QVERIFY(servers.wait());
        QCoreApplication::processEvents();
        QCOMPARE(screen->findChild<QComboBox*>("episodeDropdown"), episodeBox.data());
        QVERIFY(episodeBox->view()->isVisible());

        // a choice of season while it is open: its items change, it stays open
        screen->selectSeason(8);
        // Runs any update the page has put off, so that the checks below see the boxes after it.
        // Season 8 has 6 episodes, and the choice returns to the first.
        QCoreApplication::processEvents();
        QCOMPARE(screen->findChild<QComboBox*>("episodeDropdown"), episodeBox.data());
        QVERIFY(episodeBox->view()->isVisible());
        QCOMPARE(episodeBox->count(), 6);
        QCOMPARE(episodeBox->currentText(), "Episode 1");
        QCOMPARE(seasonBox->currentText(), "Season 8");
        episodeBox->hidePopup();
    }

    void similarTitleOpensAnotherDetailsPage()
    {
        World w;
        DetailsScreen* screen = w.show(fightClub);
        QTRY_VERIFY(screen->findChild<QWidget*>("similarStrip")->findChild<MovieCard*>());
        auto* card = screen->findChild<QWidget*>("similarStrip")->findChild<MovieCard*>();
        QVERIFY(card);
        // Copied before the click, so the comparison doesn't depend on the card once another page
        // has been opened.
        const Movie picked = card->movie();
        card->click();
        QTRY_COMPARE(w.f.navigator()->depth(), 2);
        auto* top = qobject_cast<DetailsScreen*>(w.f.navigator()->top());
        QVERIFY(top);
        QCOMPARE(top->movie().id, picked.id);
    }

    // The heart puts the title in "My List" and takes it out; every page of that title
    // shows the same state.
    void myListHeart()
    {
        World w;
        DetailsScreen* first = w.show(fightClub);
        // One shared object holds the lists for all pages, which is how a click on one page's
        // heart reaches the other. The test relies on the film not being in the list at the start.
        WatchLists* lists = WatchLists::instance();
        QToolButton* heart = first->myListButton();
        QVERIFY(!heart->isChecked());
        QCOMPARE(heart->accessibleName(), QStringLiteral("Add to My List"));
        heart->click();
        QVERIFY(lists->inMyList(fightClub));
        QVERIFY(heart->isChecked());
        QCOMPARE(heart->accessibleName(), QStringLiteral("Remove from My List"));
        DetailsScreen::open(first, fightClub);
        auto* second = qobject_cast<DetailsScreen*>(w.f.navigator()->top());
        QVERIFY(second && second != first);
        QVERIFY(second->myListButton()->isChecked());
        second->myListButton()->click();
        QVERIFY(!lists->inMyList(fightClub));
        // The click was on the second page's heart, yet the first page, now beneath it, must
        // follow at once and without being shown again.
        QVERIFY(!heart->isChecked());
        QCOMPARE(heart->accessibleName(), QStringLiteral("Add to My List"));
        QVERIFY(ScreenFixture::waitUntilLoaded(second));
    }

    // The heart on a full "My List": the title goes in, the oldest gives way, and a
    // notice names it.
    void myListHeartWhenFull()
    {
        World w;
        QList<WatchEntry> full;
        // Counts down so that "Kept 1" ends up last, the place of the oldest entry. The ids start
        // at 100001, well away from the film's 550, so adding the film is a real addition and not
        // a repeat.
        for (int id = WatchLists::kMyListLimit; id >= 1; --id) {
            Movie m;
            m.id = 100000 + id;
            m.title = QStringLiteral("Kept %1").arg(id);
            full << WatchEntry{m, std::nullopt, std::nullopt};
        }
        w.f.storeCacheText(WatchLists::kMyListKey, QString::fromUtf8(WatchLists::encode(full)));
        WatchLists* lists = WatchLists::instance();
        // The shared object may have been created before the text was stored, so it is told to
        // read it again; the size check confirms that the list is full.
        lists->reload();
        QCOMPARE(lists->myList().size(), WatchLists::kMyListLimit);
        DetailsScreen* page = w.show(fightClub);
        page->myListButton()->click();
        QVERIFY(lists->inMyList(fightClub));
        QCOMPARE(lists->myList().size(), WatchLists::kMyListLimit);
        Notice* notice = Notice::current(page);
        QVERIFY(notice);
        // The limit is written out as 500 here while the list is built from kMyListLimit, so
        // changing the constant means changing this text too.
        QCOMPARE(notice->text(),
                 QStringLiteral("My List holds up to 500 titles: \u201CKept 1\u201D, the oldest, was removed."));
        // taken out again: nothing to say
        notice->dismiss();
        // The first notice has to be gone before the next click; otherwise the last check couldn't
        // tell it from a new one.
        QTRY_VERIFY(!Notice::current(page));
        page->myListButton()->click();
        QVERIFY(!lists->inMyList(fightClub));
        QVERIFY(!Notice::current(page));
    }

    // Opening a player puts the title at the front of "Continue Watching", a series with
    // the episode opened (also by the next-episode action); a page opened at an episode
    // plays that episode.
    void playingFeedsContinueWatching()
    {
        World w;
        WatchLists* lists = WatchLists::instance();
        DetailsScreen* film = w.show(fightClub);
        film->watch();
        QTRY_COMPARE(w.opened.size(), 1);
        QCOMPARE(lists->continueWatching().first().movie, fightClub);
        QCOMPARE(lists->continueWatching().first().season, std::nullopt);

        DetailsScreen::open(film, thrones, 2, 10);
        auto* series = qobject_cast<DetailsScreen*>(w.f.navigator()->top());
        QVERIFY(series);
        // The episode passed to open() is in place at once, before the series' details have
        // arrived. The boxes are compared further down, once there are seasons to fill them, to
        // see that loading doesn't reset the choice to season 1, episode 1.
        QCOMPARE(series->selectedSeason(), 2);
        QCOMPARE(series->selectedEpisode(), 10);
        QVERIFY(ScreenFixture::waitUntilLoaded(series));
        QTRY_VERIFY(!series->offeredSeasons().isEmpty());
        QCOMPARE(series->findChild<QComboBox*>("seasonDropdown")->currentText(), QStringLiteral("Season 2"));
        QCOMPARE(series->findChild<QComboBox*>("episodeDropdown")->currentText(), QStringLiteral("Episode 10"));
        series->watch();
        QTRY_COMPARE(w.opened.size(), 2);
        QCOMPARE(w.opened.last().title, QStringLiteral("Game of Thrones - S2E10"));
        QCOMPARE(lists->continueWatching().size(), 2);
        QCOMPARE(lists->continueWatching().first().movie, thrones);
        QCOMPARE(lists->continueWatching().first().episode, 10);
        // Season 2 has 10 episodes, so the one after S2E10 is S3E1, and the entry must take over
        // both numbers.
        w.opened.last().onNext();
        QTRY_COMPARE(w.opened.size(), 3);
        const WatchEntry latest = lists->continueWatching().first();
        QCOMPARE(latest.movie, thrones);
        QCOMPARE(std::pair(latest.season, latest.episode), std::pair(std::optional<int>(3), std::optional<int>(1)));
        // Still the film and the series: a new episode updates the series' entry and doesn't add
        // another, so the list keeps one entry per title here.
        QCOMPARE(lists->continueWatching().size(), 2);
    }
};

// Supplies main() with the application object and runs the private slots, calling a slot once per
// row where a matching _data slot exists. The .moc file is included because the class with
// Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestDetailsScreen)
#include "test_details_screen.moc"
